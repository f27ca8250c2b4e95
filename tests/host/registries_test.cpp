// The room, font and background registries, the language table, asset tags and extension
// packages, loaded from builder fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/hashmap.h"
#include "host/extension.h"
#include "host/fonts.h"
#include "host/language.h"
#include "host/rooms.h"
#include "host/tags.h"
#include "host_fixture.h"
#include "timeline_data.h"
#include "path/path.h"
#include "room/object.h"
#include "runtime/code.h"
#include "runtime/constant.h"
#include "timeline/timeline.h"

namespace {

using builder::AssetType;
using builder::GameDataBuilder;
using hosttest::BodyOf;
using hosttest::Build;
using hosttest::Get32;
using hosttest::HostTest;
using hosttest::Put32;

GameDataBuilder FourRooms() {
  GameDataBuilder b;
  b.rooms = {{.name = "rm_0"}, {.name = "rm_1"}, {.name = "rm_2"}, {.empty = true}};
  b.header.room_order = std::vector<int32_t>{2, 0, 1};
  return b;
}

TEST_F(HostTest, RoomsWithAnEmptySlot) {
  ASSERT_TRUE(Load(FourRooms()));
  EXPECT_EQ(Room_Count(), 4);
  EXPECT_EQ(Room_CountUsed(), 3);
  EXPECT_FALSE(Room_Exists(3));
  EXPECT_STREQ(Room_GetName(3), "<undefined>");
  EXPECT_STREQ(Room_GetName(-1), "<undefined>");
  EXPECT_EQ(Room_Get(4), nullptr);
  EXPECT_EQ(Room_FindByName("rm_2"), 2);
  EXPECT_EQ(Room_FindByName("RM_2"), -1);  // case-sensitive
  EXPECT_EQ(Room_FindByName("<undefined>"), -1);
}

TEST_F(HostTest, RoomOrderAndNeighbours) {
  ASSERT_TRUE(Load(FourRooms()));
  EXPECT_EQ(Room_First(), 2);
  EXPECT_EQ(Room_Last(), 1);
  EXPECT_EQ(Room_Next(2), 0);
  EXPECT_EQ(Room_Next(1), -1);      // the last room has no next
  EXPECT_EQ(Room_Previous(2), -1);  // the first has no previous
  EXPECT_EQ(Room_Previous(1), 0);

  // Repeated entries: the last appearance before the end decides Next, the first after the
  // start decides Previous.
  SetUp();
  GameDataBuilder b = FourRooms();
  b.header.room_order = std::vector<int32_t>{5, 7, 5, 9};
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Room_Next(5), 9);
  EXPECT_EQ(Room_Previous(5), 7);

  // Fewer than two rooms in the order: no neighbours at all.
  SetUp();
  b.header.room_order = std::vector<int32_t>{1};
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Room_Next(1), -1);
  EXPECT_EQ(Room_Previous(1), -1);

  // Older header versions keep the order at their own place.
  for (uint8_t version : {7, 9, 10, 11, 12, 13}) {
    SetUp();
    b.header.version = version;
    b.header.room_order = std::vector<int32_t>{3, 1};
    ASSERT_TRUE(Load(b)) << int{version};
    EXPECT_EQ(Room_First(), 3) << int{version};
    EXPECT_EQ(Room_Last(), 1) << int{version};
  }
}

TEST_F(HostTest, RoomAddDuplicateAndAssign) {
  GameDataBuilder b;
  for (int i = 0; i < 12; ++i)
    b.rooms.push_back({.name = "rm_" + std::to_string(i), .width = 100 + i});
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Room_Add(), 12);
  EXPECT_STREQ(Room_GetName(12), "__newroom12");
  EXPECT_EQ(Room_Get(12)->speed, 30);
  EXPECT_EQ(Room_Duplicate(2), 13);
  EXPECT_STREQ(Room_GetName(13), "__newroom13");
  EXPECT_EQ(Room_Get(13)->width, 102);
  EXPECT_EQ(Room_Duplicate(99), -1);
  EXPECT_EQ(Room_Next(12), -1);  // run-time rooms are not in the order
  EXPECT_EQ(Room_OrderCount(), 12);

  CRoom* before = Room_Get(5);
  EXPECT_TRUE(Room_Assign(5, 3));
  EXPECT_EQ(Room_Get(5)->width, 103);
  EXPECT_NE(Room_Get(5), before);
  EXPECT_STREQ(Room_GetName(5), "rm_5");  // the slot keeps its name
  EXPECT_TRUE(Room_Assign(4, 4));         // onto itself: unchanged
  EXPECT_EQ(Room_Get(4)->width, 104);
  EXPECT_FALSE(Room_Assign(40, 3));
  EXPECT_EQ(before->width, 105) << "a replaced room stays until the registry is freed";

  // Later loads of more rooms, then of fewer, each get every room whole (the second reuses the
  // first one's rooms' memory).
  for (int n : {20, 3}) {
    GameDataBuilder next;
    for (int i = 0; i < n; ++i)
      next.rooms.push_back({.name = "next_" + std::to_string(i), .width = 200 + i});
    ASSERT_TRUE(Load(next)) << n;
    ASSERT_EQ(Room_Count(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(Room_Get(i)->width, 200 + i) << n;
      EXPECT_EQ(Room_Get(i)->speed, 60) << n;
      EXPECT_EQ(Room_Get(i)->views[7].portWidth, 640) << n;
    }
    EXPECT_EQ(Room_FindByName(("next_" + std::to_string(n - 1)).c_str()), n - 1);
  }
}

// The room name table past its load's size: names repeated across many slots (the lowest
// wins), run-time rooms that outgrow the table, and rooms whose data names collide with the
// run-time names, each answered as a scan of the slots would.
TEST_F(HostTest, RoomNamesAcrossManySlotsAnswerAsAScan) {
  GameDataBuilder b;
  for (int i = 0; i < 60; ++i) {
    if (i % 7 == 3)
      b.rooms.push_back({.empty = true});
    else
      b.rooms.push_back({.name = i == 50 ? "__newroom61" : "rm_" + std::to_string(i % 13)});
  }
  ASSERT_TRUE(Load(b));
  for (int i = 0; i < 40; ++i)
    Room_Add();
  auto scan = [](const std::string& name) {
    for (int32_t i = 0; i < Room_Count(); ++i)
      if (Room_Exists(i) && name == Room_GetName(i)) return i;
    return -1;
  };
  std::vector<std::string> names = {"rm_13", "nothing", "__newroom3"};
  for (int i = 0; i < 13; ++i)
    names.push_back("rm_" + std::to_string(i));
  for (int i = 55; i < 100; ++i)
    names.push_back("__newroom" + std::to_string(i));
  for (const std::string& n : names)
    EXPECT_EQ(Room_FindByName(n.c_str()), scan(n)) << n;
  EXPECT_EQ(Room_FindByName("__newroom61"), 50) << "the loaded room comes first";
  EXPECT_EQ(Room_FindByName("rm_1"), 1);
}

TEST_F(HostTest, FontsAndBackgrounds) {
  GameDataBuilder b;
  b.fonts = {{.name = "fnt_a", .size = 14}, {.empty = true}, {.name = "fnt_c"}};
  b.backgrounds = {{.name = "bg_a"}, {.empty = true}};
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Font_Count(), 3);
  EXPECT_EQ(Font_Get(0)->size, 14);
  EXPECT_FALSE(Font_Exists(1));
  EXPECT_EQ(Font_FindByName("fnt_c"), 2);
  EXPECT_EQ(Background_Count(), 2);
  EXPECT_FALSE(Background_Exists(1));
  EXPECT_STREQ(Background_GetName(1), "<undefined>");

  // Capacity 3: a successful addition takes slot 3 and grows the capacity to 8.
  auto font = [](bool loaded) {
    auto f = std::make_unique<CFontTK>();
    f->SetLoaded(loaded);
    return f;
  };
  EXPECT_EQ(Font_AddBuilt(font(false)), -1);
  EXPECT_EQ(Font_AddBuilt(font(true)), 3);
  EXPECT_STREQ(Font_GetName(3), "__newfont3");
  EXPECT_EQ(Font_Capacity(), 8);
  EXPECT_TRUE(Font_Delete(2));
  EXPECT_FALSE(Font_Delete(2));
  EXPECT_STREQ(Font_GetName(2), "<undefined>");
  EXPECT_EQ(Font_AddBuilt(font(true)), 4);  // a deleted slot is never reused
  EXPECT_EQ(Font_Count(), 5);
  EXPECT_FALSE(Font_ReplaceBuilt(7, font(true)));
  EXPECT_TRUE(Font_ReplaceBuilt(0, font(true)));
  EXPECT_STREQ(Font_GetName(0), "fnt_a");
}

// Kinds of a stricter alignment than the heap's that count their live objects.
struct CountedFont : CFontTK {
  CountedFont() { ++live; }
  ~CountedFont() override { --live; }
  alignas(64) char tail[72] = {};
  static inline int live = 0;
};
struct CountedBackground : BackgroundAsset {
  CountedBackground() { ++live; }
  ~CountedBackground() override { --live; }
  alignas(64) char tail[40] = {};
  static inline int live = 0;
};

// A load builds its fonts and backgrounds in place, many to a block: across several blocks each
// object reads its own record, sits at its kind's alignment, and is destroyed exactly once
// whether it is deleted, replaced, dropped by a load that fails part way or by the next load.
TEST_F(HostTest, LoadedFontsAndBackgroundsLiveOnceAcrossBlocks) {
  FontMakers makers;
  makers.gameData = InPlaceMakerOf<CountedFont, CFontTK>();
  Font_SetMakers(&makers);
  static constexpr InPlaceMaker<BackgroundAsset> kBackgrounds =
      InPlaceMakerOf<CountedBackground, BackgroundAsset>();
  Background_SetFactory(&kBackgrounds);
  struct Restore {
    ~Restore() {
      Font_SetMakers(nullptr);
      Background_SetFactory(nullptr);
    }
  } restore;
  auto balanced = [](const char* step) {
    EXPECT_EQ(CountedFont::live, Font_CountUsed()) << step;
    int32_t backgrounds = 0;
    for (int32_t i = 0; i < Background_Count(); ++i) backgrounds += Background_Exists(i) ? 1 : 0;
    EXPECT_EQ(CountedBackground::live, backgrounds) << step;
  };

  constexpr int kCount = 2500;  // more than two blocks
  GameDataBuilder b;
  for (int i = 0; i < kCount; ++i) {
    const bool empty = i % 7 == 3;
    b.fonts.push_back({.name = "fnt_" + std::to_string(i), .size = i % 50 + 1, .empty = empty});
    b.backgrounds.push_back({.name = "bg_" + std::to_string(i), .empty = empty});
  }
  ASSERT_TRUE(Load(b));
  ASSERT_EQ(Font_Count(), kCount);
  ASSERT_EQ(Background_Count(), kCount);
  for (int i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    if (i % 7 == 3) {
      EXPECT_FALSE(Font_Exists(i));
      EXPECT_FALSE(Background_Exists(i));
      continue;
    }
    ASSERT_NE(dynamic_cast<CountedFont*>(Font_Get(i)), nullptr) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Font_Get(i)) % 64, 0u) << i;
    EXPECT_EQ(Font_Get(i)->size, static_cast<float>(i % 50 + 1)) << i;
    EXPECT_STREQ(Font_GetName(i), ("fnt_" + n).c_str());
    EXPECT_EQ(Font_FindByName(("fnt_" + n).c_str()), i);
    ASSERT_NE(dynamic_cast<CountedBackground*>(Background_Get(i)), nullptr) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Background_Get(i)) % 64, 0u) << i;
    EXPECT_STREQ(Background_GetName(i), ("bg_" + n).c_str());
  }
  balanced("loaded");

  EXPECT_TRUE(Font_Delete(1500));
  auto built = std::make_unique<CountedFont>();
  built->SetLoaded(true);
  EXPECT_TRUE(Font_ReplaceBuilt(1502, std::move(built)));
  built = std::make_unique<CountedFont>();
  built->SetLoaded(true);
  EXPECT_EQ(Font_AddBuilt(std::move(built)), kCount);
  EXPECT_STREQ(Font_GetName(1502), "fnt_1502");
  balanced("deleted, replaced and added at run time");

  // The same table with record 2000's name outside the file: the load fails, and nothing it
  // built is left alive.
  std::vector<uint8_t> bytes = Build(b);
  Put32(bytes, Get32(bytes, BodyOf(bytes, "FONT") + 4 + 4 * 2000), 0xFFFFFF00u);
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("Bad chunk FONT: fonts 2000: record at"), std::string::npos) << Log();
  balanced("after a failed load");

  GameDataBuilder small;
  small.fonts = {{.name = "fnt_a"}};
  small.backgrounds = {{.name = "bg_a"}};
  ASSERT_TRUE(Load(small));
  EXPECT_EQ(Font_Count(), 1);
  EXPECT_EQ(Font_FindByName("fnt_1"), -1);
  EXPECT_EQ(Background_FindByName("bg_a"), 0);
  balanced("replaced by a small load");
  Font_FreeAll();
  Background_FreeAll();
  EXPECT_EQ(CountedFont::live, 0);
  EXPECT_EQ(CountedBackground::live, 0);
}

// Every registry answers a lookup by name as a scan of its slots would (the first live slot of
// that name; the last constant), whatever adds, duplicates and deletes went before: the name
// indexes follow each change, including a time-line delete that moves later slots down.
TEST_F(HostTest, NameLookupsAnswerAsAScanThroughAddsAndDeletes) {
  GameDataBuilder b;
  b.rooms = {{.name = "rm_a"}, {.name = "dup"}, {.empty = true}, {.name = "dup"}};
  b.objects = {{.name = "dup"}, {.name = "obj_a"}, {.name = "dup"}};
  b.paths = {{.name = std::string("pth_a")}, {.name = std::string("dup")}};
  b.fonts = {{.name = "dup"}, {.name = "fnt_a"}};
  b.backgrounds = {{.name = "bg_a"}, {.name = "dup"}, {.name = "dup"}};
  ASSERT_TRUE(Load(b));
  // The time-line chunk's loader hook belongs to the sequences; its reader is called here.
  std::string error;
  ASSERT_TRUE(hosttest::BuildTimeLines({{.name = "tl_a"}, {.name = "dup"}, {.name = "tl_b"},
                                        {.name = "dup"}})
                  .Load(&error))
      << error;
  struct Registry {
    const char* what;
    int32_t (*find)(const char*);
    int32_t (*count)();
    bool (*exists)(int32_t);
    const char* (*name)(int32_t);
  };
  const Registry registries[] = {
      {"rooms", Room_FindByName, Room_Count, Room_Exists, Room_GetName},
      {"objects", Object_FindByName, Object_Count, Object_Exists, Object_GetName},
      {"paths", Path_FindByName, Path_GetCount, Path_Exists, Path_GetName},
      {"time lines", TimeLine_FindByName, TimeLine_Count, TimeLine_Exists, TimeLine_GetName},
      {"fonts", Font_FindByName, Font_Count, Font_Exists, Font_GetName},
      {"backgrounds", Background_FindByName, Background_Count, Background_Exists,
       Background_GetName},
  };
  const std::vector<std::string> names = {
      "dup",       "rm_a",      "obj_a",       "pth_a",           "tl_a",      "tl_b",
      "fnt_a",     "bg_a",      "__newroom4",  "__newroom5",      "__newpath2", "__newpath3",
      "__newtimeline4", "__newtimeline3", "nothing", "",     "__KZInternalObject__3"};
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    for (const Registry& r : registries) {
      for (const std::string& n : names) {
        int32_t scan = -1;
        for (int32_t i = 0; i < r.count() && scan < 0; ++i) {
          const char* at = r.exists(i) ? r.name(i) : nullptr;
          if (at != nullptr && !n.empty() && n == at) scan = i;
        }
        EXPECT_EQ(r.find(n.c_str()), scan) << r.what << " \"" << n << "\"";
      }
    }
  };
  check("loaded");
  EXPECT_EQ(Object_FindByName("dup"), 0);
  EXPECT_EQ(Room_FindByName("__newroom4"), -1);

  const struct {
    const char* step;
    void (*run)();
  } steps[] = {
      {"first objects and fonts of a name deleted",
       [] {
         Object_Delete(0);
         Font_Delete(0);
       }},
      {"rooms added and duplicated", [] { Room_Duplicate(Room_Add()); }},
      {"paths added, duplicated and deleted",
       [] {
         Path_Duplicate(Path_Add());
         Path_Delete(1);
         Path_Delete(2);
       }},
      {"time lines added, then one deleted below them",
       [] {
         TimeLine_Add();
         TimeLine_Delete(1);
       }},
      {"an object made at run time", [] { Object_Create(); }},
  };
  for (const auto& s : steps) {
    s.run();
    check(s.step);
  }
  EXPECT_EQ(Object_FindByName("dup"), 2);
  EXPECT_EQ(TimeLine_FindByName("tl_b"), 1);
  EXPECT_EQ(TimeLine_FindByName("__newtimeline4"), 3);

  // Scripts: the last slot bearing the name, by itself or after the script prefix.
  Script_Free();
  for (const char* name : {"tkl_Script_a", "b", "tkl_Script_a", "tkl_Script_b", "c"})
    Script_Add(name, -1);
  const struct {
    const char* name;
    int32_t bare, full;
  } scripts[] = {{"a", -1, 100002}, {"tkl_Script_a", 2, 100002}, {"b", 1, 100003},
                 {"c", 4, 100004},  {"tkl_Script_c", -1, -1},     {"d", -1, -1}};
  for (const auto& c : scripts) {
    EXPECT_EQ(Script_FindByName(c.name), c.bare) << c.name;
    EXPECT_EQ(Script_FindByFullName(c.name), c.full) << c.name;
  }
  Script_Free();
  EXPECT_EQ(Script_FindByFullName("a"), -1);

  // Constants: the last of a name, compared exactly.
  RValue v;
  Constant_AddReal("k_dup", 1);
  Constant_AddReal("k_dup", 2);
  ASSERT_TRUE(Constant_LookupAssetOrConstant("k_dup", &v));
  EXPECT_EQ(v.real, 2);
  EXPECT_FALSE(Constant_LookupAssetOrConstant("K_DUP", &v));
  EXPECT_EQ(v.real, -1);
}

// A load's names are indexed when first needed; a change that comes before any look-up (a
// delete, an add) still leaves the answers a scan gives.
TEST_F(HostTest, NameChangesBeforeTheFirstLookUpAnswerAsAScan) {
  GameDataBuilder b;
  b.rooms = {{.name = "dup"}, {.empty = true}, {.name = "dup"}};
  b.fonts = {{.name = "dup"}, {.name = "fnt_a"}, {.name = "dup"}};
  ASSERT_TRUE(Load(b));
  ASSERT_TRUE(Font_Delete(0));
  EXPECT_EQ(Room_Add(), 3);
  EXPECT_EQ(Font_FindByName("dup"), 2);
  EXPECT_EQ(Font_FindByName("fnt_a"), 1);
  EXPECT_EQ(Room_FindByName("dup"), 0);
  EXPECT_EQ(Room_FindByName("__newroom3"), 3);
  // A second load replaces every name of the first, looked up or not.
  b.rooms = {{.name = "rm_b"}};
  b.fonts = {};
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Room_FindByName("dup"), -1);
  EXPECT_EQ(Room_FindByName("__newroom3"), -1);
  EXPECT_EQ(Room_FindByName("rm_b"), 0);
  EXPECT_EQ(Font_FindByName("fnt_a"), -1);
}

TEST_F(HostTest, LanguageTableWordPositions) {
  GameDataBuilder b;
  b.languages.entry_ids = {"e0", "e1", "e2"};
  b.languages.languages = {{.name = "English", .region = "GB", .texts = {"a", "b", "c"}},
                           {.name = "Deutsch", .region = std::nullopt, .texts = {"x", "y"}}};
  std::vector<uint8_t> bytes = hosttest::Build(b);
  // The second language's name lies at word 3 + 3 + 5 = 11, its texts at words 13 to 15.
  size_t lang = hosttest::BodyOf(bytes, "LANG");
  uint32_t nameAt = hosttest::Get32(bytes, lang + 11 * 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + nameAt), "Deutsch");
  ASSERT_TRUE(LoadBytes(bytes));
  EXPECT_EQ(Language_Count(), 2);
  EXPECT_EQ(Language_EntryCount(), 3);
  EXPECT_EQ(Language_Current(), 0);
  EXPECT_STREQ(Language_EntryId(2), "e2");
  const LanguageRecord* de = Language_Get(1);
  ASSERT_NE(de, nullptr);
  EXPECT_STREQ(de->name, "Deutsch");
  EXPECT_EQ(de->region, nullptr);
  EXPECT_STREQ(de->texts[1], "y");
  EXPECT_EQ(de->texts[2], nullptr);

  // L = 0 with E = 5: an empty table and no current language.
  SetUp();
  b.languages.entry_ids = {"a", "b", "c", "d", "e"};
  b.languages.languages.clear();
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Language_Count(), 0);
  EXPECT_EQ(Language_EntryCount(), 0);
  EXPECT_EQ(Language_Current(), -1);

  // Counts beyond the body fail the load.
  SetUp();
  bytes = hosttest::Build(FourRooms());
  b.languages.languages = {{.name = "English"}};
  bytes = hosttest::Build(b);
  hosttest::Put32(bytes, hosttest::BodyOf(bytes, "LANG") + 4, 0x10000000);
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("Bad chunk LANG:"), std::string::npos);
}

std::vector<std::string> TagsOf(int32_t index, int32_t type) {
  std::vector<std::string> out;
  if (const TagList* l = Tags_GetAssetTagList(index, type)) {
    for (int32_t i = 0; i < l->count; ++i)
      out.emplace_back(l->tags[i]);
  }
  return out;
}

TEST_F(HostTest, TagsFromTheChunkAndAtRunTime) {
  GameDataBuilder b = FourRooms();
  b.fonts = {{.name = "fnt_ui"}};
  b.tags.extra_tags = {"unused"};
  b.tags.assets = {{.type = AssetType::kRoom, .index = 1, .tags = {"level", "outdoor"}},
                   {.type = AssetType::kFont, .index = 0, .tags = {"ui"}},
                   {.type = AssetType::kRoom, .index = 2, .tags = {"level"}},
                   {.type = AssetType::kSprite, .index = 1, .tags = {"level"}}};
  ASSERT_TRUE(Load(b));
  // asset_get_tags
  EXPECT_EQ(TagsOf(1, ASSET_ROOM), (std::vector<std::string>{"level", "outdoor"}));
  EXPECT_TRUE(TagsOf(0, ASSET_ROOM).empty());
  // tag_get_asset_ids: by type, and any type (index 1 twice: a room and a sprite).
  const char* level[] = {"level"};
  std::vector<int32_t> rooms = Tags_GetAssetIds(level, ASSET_ROOM, 1);
  std::sort(rooms.begin(), rooms.end());
  EXPECT_EQ(rooms, (std::vector<int32_t>{1, 2}));
  std::vector<int32_t> any = Tags_GetAssetIds(level, -1, 1);
  std::sort(any.begin(), any.end());
  EXPECT_EQ(any, (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(Tags_GetAssetIds(level, ASSET_SPRITE, 1), (std::vector<int32_t>{1}));
  // tag_get_assets: names of existing assets only (no sprite registry yet).
  std::vector<std::string> names = Tags_GetAssetNames(level, 1);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"rm_1", "rm_2"}));
  int32_t type = -1;
  EXPECT_EQ(Asset_FindByName("fnt_ui", &type), 0);
  EXPECT_EQ(type, ASSET_FONT);

  // Adding [hero, hero, ""] adds one tag; the same call again adds nothing.
  const char* hero[] = {"hero", "hero", ""};
  EXPECT_TRUE(Tags_AddToAsset(0, ASSET_FONT, hero, 3));
  EXPECT_FALSE(Tags_AddToAsset(0, ASSET_FONT, hero, 3));
  EXPECT_EQ(TagsOf(0, ASSET_FONT), (std::vector<std::string>{"ui", "hero"}));
  // Never-interned tags are dropped before the test.
  const char* mixed[] = {"hero", "never"};
  const char* never[] = {"never"};
  EXPECT_TRUE(Tags_AssetHasTags(0, ASSET_FONT, mixed, 2, true));
  EXPECT_FALSE(Tags_AssetHasTags(0, ASSET_FONT, never, 1, false));
  EXPECT_TRUE(Tags_AssetHasTags(0, ASSET_FONT, never, 1, true));
  EXPECT_FALSE(Tags_AddToAsset(-1, ASSET_FONT, hero, 1));

  // Removing b from [a, b, c, d] gives [a, d, c].
  const char* abcd[] = {"a", "b", "c", "d"};
  const char* bOnly[] = {"b"};
  ASSERT_TRUE(Tags_AddToAsset(3, ASSET_SHADER, abcd, 4));
  EXPECT_TRUE(Tags_RemoveFromAsset(3, ASSET_SHADER, bOnly, 1));
  EXPECT_EQ(TagsOf(3, ASSET_SHADER), (std::vector<std::string>{"a", "d", "c"}));
  // Clearing keeps the list; a later addition reuses it.
  EXPECT_TRUE(Tags_ClearAsset(3, ASSET_SHADER));
  EXPECT_TRUE(TagsOf(3, ASSET_SHADER).empty());
  EXPECT_NE(Tags_GetAssetTagList(3, ASSET_SHADER), nullptr);
  EXPECT_FALSE(Tags_ClearAsset(4, ASSET_SHADER));
}

TEST_F(HostTest, TagsChunkOfAnotherVersionAndBadRecords) {
  GameDataBuilder b = FourRooms();
  b.tags.version = 2;
  b.tags.assets = {{.type = AssetType::kRoom, .index = 1, .tags = {"level"}}};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Load(b));  // only logged; the load goes on
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos);
  EXPECT_EQ(Tags_GetAssetTagList(1, ASSET_ROOM), nullptr);

  SetUp();
  b.tags.version = 1;
  std::vector<uint8_t> bytes = hosttest::Build(b);
  size_t tags = hosttest::BodyOf(bytes, "TAGS");
  uint32_t record = hosttest::Get32(bytes, tags + 4 * 4);  // version, T=1, tag, A=1, record
  hosttest::Put32(bytes, record + 4, 0x20000000);          // n far beyond the file
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("Bad chunk TAGS: asset record 0"), std::string::npos);
  EXPECT_EQ(Tags_GetAssetTagList(1, ASSET_ROOM), nullptr);
}

// A load with many records, asset repeats (their tags merge), key 0 and a tag named through a
// second copy of its text answers as inserting every record at load did: the same lists, and
// the asset table's slot order (which tag queries return) is that of a table that took the
// keys in the file's first-occurrence order, before and after a run-time addition.
TEST_F(HostTest, LoadedTagsAnswerAsTheFileOrderBuildsThem) {
  GameDataBuilder b = FourRooms();
  const AssetType kinds[] = {AssetType::kObject, AssetType::kSprite, AssetType::kRoom,
                             AssetType::kFont};
  std::vector<uint32_t> order;                              // first occurrence of each key
  std::map<uint32_t, std::vector<std::string>> expected;  // merged lists
  for (int r = 0; r < 3000; ++r) {
    const AssetType type = kinds[r % 4];
    const int32_t index = (r / 4) % 600;  // records r and r + 2400 name one asset
    std::vector<std::string> tags = {"t" + std::to_string(r % 40),
                                     "t" + std::to_string((r * 3) % 40)};
    b.tags.assets.push_back({.type = type, .index = index, .tags = tags});
    if (r == 0) tags[0] = "t7";  // patched below
    const uint32_t key = Asset_Key(index, static_cast<int32_t>(type));
    auto [it, fresh] = expected.try_emplace(key);
    if (fresh) order.push_back(key);
    for (const std::string& t : tags) {
      if (std::find(it->second.begin(), it->second.end(), t) == it->second.end())
        it->second.push_back(t);
    }
  }
  b.AddString("copy_t7");
  std::vector<uint8_t> bytes = Build(b);
  // Record 0's first tag ("t0") is pointed at the "t7" inside "copy_t7", a text of its own.
  auto copy = std::search(bytes.begin(), bytes.end(), "copy_t7", "copy_t7" + 8);
  ASSERT_NE(copy, bytes.end());
  const size_t tagsBody = BodyOf(bytes, "TAGS");
  const uint32_t tagCount = Get32(bytes, tagsBody + 4);
  const uint32_t record0 = Get32(bytes, tagsBody + 12 + 4 * size_t{tagCount});
  Put32(bytes, record0 + 8, static_cast<uint32_t>(copy - bytes.begin()) + 5);
  ASSERT_TRUE(LoadBytes(bytes));

  // The reference: the asset table as insertion at load filled it.
  CHashMap<int32_t, IntKeyPolicy> model;
  model.capacity = 128;
  CHashMap_Init(&model);
  auto modelOrder = [&](const std::string& tag) {
    std::vector<int32_t> ids;
    int32_t pos = 0, key = 0;
    while (CHashMap_NextEntry(&model, &pos, &key)) {
      const auto& tags = expected[static_cast<uint32_t>(key)];
      if (std::find(tags.begin(), tags.end(), tag) != tags.end()) ids.push_back(key & 0xFFFFFF);
    }
    return ids;
  };
  for (uint32_t key : order)
    CHashMap_Insert(&model, static_cast<int32_t>(key), 0);
  for (const char* tag : {"t0", "t7", "t13", "t39"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(Tags_GetAssetIds(&tag, -1, 1), modelOrder(tag));
  }
  for (uint32_t key : order) {
    ASSERT_EQ(TagsOf(static_cast<int32_t>(key & 0xFFFFFF), static_cast<int32_t>(key >> 24)),
              expected[key])
        << "key " << key;
  }
  // One canonical text: the copy's tag is the table's "t7".
  const char* t7[] = {"t7"};
  EXPECT_TRUE(Tags_AssetHasTags(0, ASSET_OBJECT, t7, 1, false));

  // A run-time asset enters after the loaded ones.
  const char* t5[] = {"t5"};
  ASSERT_TRUE(Tags_AddToAsset(5, ASSET_SHADER, t5, 1));
  CHashMap_Insert(&model, static_cast<int32_t>(Asset_Key(5, ASSET_SHADER)), 0);
  expected[Asset_Key(5, ASSET_SHADER)] = {"t5"};
  EXPECT_EQ(Tags_GetAssetIds(t5, -1, 1), modelOrder("t5"));
  CHashMap_Free(&model);
}

// Records that name one asset merge, wherever the repeat comes: at once, after rising keys,
// or for key 0 (an object at index 0).
TEST_F(HostTest, TagRecordsOfOneAssetMerge) {
  using Rec = builder::AssetTagsDef;
  struct Case {
    const char* what;
    std::vector<Rec> records;
    Rec asset;  // the asset checked
    std::vector<std::string> tags;
  } cases[] = {
      {"repeat at once",
       {{AssetType::kRoom, 1, {"a", "b"}}, {AssetType::kRoom, 1, {"b", "c"}}},
       {AssetType::kRoom, 1},
       {"a", "b", "c"}},
      {"repeat of the last rising key",
       {{AssetType::kRoom, 0, {"a"}}, {AssetType::kRoom, 2, {"b"}}, {AssetType::kRoom, 2, {"c"}}},
       {AssetType::kRoom, 2},
       {"b", "c"}},
      {"key 0 twice",
       {{AssetType::kObject, 0, {"a"}}, {AssetType::kObject, 0, {"d"}}},
       {AssetType::kObject, 0},
       {"a", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    GameDataBuilder b = FourRooms();
    b.tags.assets = c.records;
    ASSERT_TRUE(Load(b));
    EXPECT_EQ(TagsOf(c.asset.index, static_cast<int32_t>(c.asset.type)), c.tags);
  }
}

// Loads that end before any tag query free their merged lists (LeakSanitizer checks), and a
// bad record after merged ones leaves no lists behind.
TEST_F(HostTest, TagLoadsThatNobodyQueriedAreFreedWhole) {
  GameDataBuilder b = FourRooms();
  for (int r = 0; r < 200; ++r) {
    // Every asset twice, the second time with more tags than its first list holds.
    b.tags.assets.push_back({.type = AssetType::kRoom, .index = r % 100,
                             .tags = {"a" + std::to_string(r), "b" + std::to_string(r)}});
  }
  ASSERT_TRUE(Load(b));
  ASSERT_TRUE(Load(b));  // the first load's lists go unqueried
  std::vector<uint8_t> bytes = Build(b);
  const size_t tagsBody = BodyOf(bytes, "TAGS");
  const uint32_t tagCount = Get32(bytes, tagsBody + 4);
  const uint32_t last = Get32(bytes, tagsBody + 12 + 4 * size_t{tagCount} + 4 * 199);
  Put32(bytes, last + 8, static_cast<uint32_t>(bytes.size()) + 100);  // a tag past the file
  SetUp();
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("Bad chunk TAGS: asset record 199 names a text outside the file"),
            std::string::npos);
  EXPECT_EQ(Tags_GetAssetTagList(0, ASSET_ROOM), nullptr);
  const char* a0[] = {"a0"};
  EXPECT_TRUE(Tags_GetAssetIds(a0, -1, 1).empty());
}

int32_t g_defines = 0;
int32_t CountingDefine(const std::string& path, const std::string& externalName, bool cdecl,
                       int32_t argumentCount, const bool* stringArgs, bool) {
  ++g_defines;
  EXPECT_EQ(path.substr(path.size() - 7), "ext.dll");
  EXPECT_EQ(externalName, "ext_" + std::to_string(argumentCount));
  EXPECT_TRUE(cdecl);
  EXPECT_TRUE(stringArgs[0]);
  return 40 + g_defines;
}

TEST_F(HostTest, ExtensionPackages) {
  GameDataBuilder b;
  builder::ExtensionFunctionDef f1{
      .name = "ext_a", .external_name = "ext_1", .id = 3, .argument_types = {1}};
  builder::ExtensionFunctionDef f2{.name = "ext_b",
                                   .external_name = "ext_2",
                                   .id = 1,
                                   .argument_types = std::vector<int32_t>(20, 1)};
  f2.argument_types.resize(2);
  builder::ExtensionFunctionDef many{.name = "ext_many",
                                     .external_name = "ext_20",
                                     .id = 2,
                                     .argument_types = {1, 2, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                                                        7, 2, 1, 1, 1, 1, 1}};
  builder::ExtensionFunctionDef vanto{.name = "ext_a", .id = 9};
  b.extensions = {
      {.name = "VantoGames", .files = {{.file_name = "v.dll", .functions = {vanto}}}},
      {.name = "Pkg",
       .second_text = "2nd",
       .files = {{.file_name = "ext.dll", .init_name = "init", .functions = {f1, f2, many}}}},
      {.name = "Other",
       .files = {{.file_name = "ext.dll", .functions = {{.name = "ext_b", .id = 4}}}}},
  };
  ASSERT_TRUE(Load(b));
  ASSERT_EQ(Extension_PackageCount(), 3);
  CExtensionPackage* pkg = Extension_GetPackage(1);
  EXPECT_EQ(pkg->name, "Pkg");
  EXPECT_STREQ(pkg->secondText, "2nd");
  EXPECT_EQ(pkg->thirdText, nullptr);
  EXPECT_STREQ(pkg->files[0]->initName, "init");
  EXPECT_EQ(pkg->files[0]->finalName, nullptr);
  CExtensionFunction* m = pkg->FindFunction("ext_many");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->argumentCount, 20);  // only the first 16 types are kept
  EXPECT_EQ(m->stringArguments, 0x8019);  // type 1 at 0, 3, 4 and 15

  g_defines = 0;
  Extension_SetDefine(nullptr);
  ASSERT_TRUE(Extension_Prepare());
  // The maker's package is dropped entirely; the first package wins a shared name.
  EXPECT_EQ(Extension_GetPackage(0), nullptr);
  EXPECT_EQ(Extension_FindFunctionId("ext_a"), 3);
  EXPECT_EQ(Extension_FindFunctionId("ext_b"), 1);
  EXPECT_EQ(Extension_FindFunctionId("nope"), -1);
  const auto& table = Extension_FunctionTable();
  ASSERT_EQ(table.size(), 5u);  // largest id 4
  EXPECT_STREQ(table[3].function->name, "ext_a");
  EXPECT_EQ(table[3].libraryEntry, -1);  // no native binding installed
  EXPECT_EQ(table[3].kind, 0);
  EXPECT_EQ(table[0].kind, -1);

  Extension_SetDefine(CountingDefine);
  b.extensions.erase(b.extensions.begin() + 2);
  SetUp();
  ASSERT_TRUE(Load(b));
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(g_defines, 3);
  EXPECT_GT(Extension_FunctionTable()[3].libraryEntry, 40);
  Extension_SetDefine(nullptr);

  // No packages: a table of one entry.
  SetUp();
  b.extensions.clear();
  ASSERT_TRUE(Load(b));
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_FunctionTable().size(), 1u);
}

TEST_F(HostTest, MalformedExtensionChunk) {
  GameDataBuilder b;
  b.extensions = {{.name = "Pkg", .files = {{.file_name = "x.dll", .functions = {{.name = "f"}}}}}};
  std::vector<uint8_t> bytes = hosttest::Build(b);
  size_t extn = hosttest::BodyOf(bytes, "EXTN");
  uint32_t pkg = hosttest::Get32(bytes, extn + 4);
  hosttest::Put32(bytes, pkg + 12, 0x3FFFFFFF);  // file count far beyond the file
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("Bad chunk EXTN: package 0"), std::string::npos);
}

}  // namespace
