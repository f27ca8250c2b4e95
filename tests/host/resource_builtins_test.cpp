// The resource built-ins: the "Resource.." list's order and its header conditions, and the
// sprite rows as scripts call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>
#include <memory>

#include "data/files.h"
#include "data/paths.h"
#include "host/events.h"
#include "image/bitmap.h"
#include "image/codecs.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"
#include "host/rooms.h"
#include "host/resource_builtins.h"
#include "host_fixture.h"
#include "runtime/value_support.h"
#include "support/registry_call.h"
#include "runtime/array.h"
#include "runtime/code.h"
#include "runtime/constant.h"
#include "runtime/link.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "sequence/sequence.h"
#include "sprite/sprite.h"
#include "texture/texture.h"
#include "timeline/timeline.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace resource_builtins_test {

namespace {

using test::Real;
using test::Str;

using builder::GameDataBuilder;

class ResourceBuiltinsTest : public hosttest::HostTest {
 protected:
  void TearDown() override {
    Sprite_FreeAll();
    Function_FreeAll();
    Error_Shutdown();
    HostTest::TearDown();
  }

  // Loads a builder game, its header retagged GEN7 when asked.
  bool LoadGame(bool gen7, int32_t majorVersion) {
    GameDataBuilder b;
    b.header.major_version = majorVersion;
    b.rooms = {{.name = "rm"}};
    std::vector<uint8_t> bytes = hosttest::Build(b);
    if (gen7) {
      for (size_t i = 8; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "GEN8", 4) == 0) {
          std::memcpy(&bytes[i], "GEN7", 4);
          break;
        }
    }
    return LoadBytes(std::move(bytes));
  }

  static int32_t IndexOf(const char* name) {
    int32_t id = -1;
    return Function_FindByName(name, &id) ? id : -1;
  }
  static int32_t ArgCount(const char* name) {
    int32_t count = -99;
    Function_GetInfo(IndexOf(name), nullptr, nullptr, &count);
    return count;
  }
  static std::string NameAt(int32_t index) {
    const char* name = nullptr;
    Function_GetInfo(index, &name, nullptr, nullptr);
    return name != nullptr ? name : "";
  }

  // The error text a call raises, "" when none.
  static std::string Raised(const char* name, std::vector<RValue> args) {
    try {
      test::RegistryCall(name, std::move(args));
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  }
};

TEST_F(ResourceBuiltinsTest, ListFollowsHeaderGenerationAndVersion) {
  struct Case {
    bool gen7;
    int32_t major;
    int32_t add, fromSurface, replace;
    bool saveStrip, speed;
  };
  const Case cases[] = {
      {false, 2, 6, 8, 7, true, true},
      {false, 1, 6, 8, 7, true, false},
      {true, 2, 8, 6, 9, false, true},
      {true, 1, 8, 6, 9, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gen7 " << c.gen7 << " major " << c.major);
    Function_FreeAll();
    ASSERT_TRUE(LoadGame(c.gen7, c.major));
    EXPECT_EQ(ArgCount("sprite_add"), c.add);
    EXPECT_EQ(ArgCount("sprite_replace"), c.replace);
    EXPECT_EQ(IndexOf("sprite_get_speed") >= 0, c.speed);
    EXPECT_EQ(IndexOf("sprite_set_speed") >= 0, c.speed);
    // The family order: sprites, then paths, the tag rows closing the list.
    const int32_t first = IndexOf("sprite_name");
    ASSERT_GE(first, 0);
    EXPECT_EQ(NameAt(first + 13), "sprite_set_offset");
    EXPECT_EQ(NameAt(first + 19), c.speed ? "sprite_get_speed" : "sprite_add");
    EXPECT_LT(IndexOf("sprite_collision_mask"), IndexOf("path_name"));
    EXPECT_EQ(IndexOf("asset_add_tags"), IndexOf("tileset_get_name") + 1);
    EXPECT_EQ(NameAt(IndexOf("asset_add_tags") + 7), "tag_get_asset_ids");
  }
}

class SpriteRowsTest : public ResourceBuiltinsTest {
 protected:
  void SetUp() override {
    ResourceBuiltinsTest::SetUp();
    ASSERT_TRUE(LoadGame(false, 2));
    bitmap_ = Sprite_CreateFromSurface();
    Sprite_Get(bitmap_)->width = 16;
    vector_ = Sprite_CreateFromSurface();
    Sprite_Get(vector_)->kind = SPRITE_KIND_VECTOR;
    skeleton_ = Sprite_CreateFromSurface();
    Sprite_Get(skeleton_)->kind = SPRITE_KIND_SKELETON;
  }
  int32_t bitmap_ = -1, vector_ = -1, skeleton_ = -1;
};

TEST_F(SpriteRowsTest, AbsentSpritesAnswerDefaults) {
  EXPECT_EQ(test::RegistryCall("sprite_get_width", {Real(bitmap_)}).real, 16);
  EXPECT_EQ(test::RegistryCall("sprite_get_width", {Real(999)}).real, -1);
  EXPECT_EQ(test::RegistryCall("sprite_get_bbox_right", {Real(-1)}).real, -1);
  EXPECT_EQ(test::RegistryCall("sprite_exists", {Real(999)}).real, 0);
  EXPECT_EQ(test::RegistryCall("sprite_exists", {Real(bitmap_)}).real, 1);
  EXPECT_EQ(test::RegistryCall("sprite_get_speed", {Real(999)}).real, -1);
  EXPECT_NE(Log().find("Sprite id 999 not found\n"), std::string::npos);
  EXPECT_EQ(test::RegistryCall("sprite_delete", {Real(999)}).real, -1);
}

TEST_F(SpriteRowsTest, AddOfMissingFileKeepsTheTable) {
  const int32_t before = Sprite_GetCount();
  EXPECT_EQ(test::RegistryCall("sprite_add", {Str("no_such.png"), Real(1), Real(0), Real(0),
                                              Real(0), Real(0)})
                .real,
            -1);
  EXPECT_EQ(Sprite_GetCount(), before);
  // Neither 7 nor 9 arguments: nothing is replaced.
  std::vector<RValue> eight(8, Real(0));
  eight[0] = Real(bitmap_);
  eight[1] = Str("no_such.png");
  EXPECT_EQ(test::RegistryCall("sprite_replace", eight).real, -1);
}

TEST_F(SpriteRowsTest, AssignAndMergeCheckKindsInOrder) {
  struct Case {
    const char* name;
    int32_t target, source;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"sprite_assign", 999, vector_, "Cannot assign to or from non-existing sprite"},
      {"sprite_assign", vector_, skeleton_,
       "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
      {"sprite_assign", skeleton_, vector_,
       "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
      {"sprite_assign", skeleton_, bitmap_,
       "sprite_assign: not supported for skeleton based sprites - destination sprite is a "
       "skeleton sprite"},
      {"sprite_merge", bitmap_, 999, "Cannot merge to or from non-existing sprite"},
      {"sprite_merge", bitmap_, skeleton_,
       "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton "
       "sprite"},
      {"sprite_duplicate", vector_, -1, "sprite_duplicate: not supported for vector sprites"},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args = {Real(c.target)};
    if (c.source != -1) args.push_back(Real(c.source));
    EXPECT_EQ(Raised(c.name, args), c.text) << c.name << " " << c.target << " " << c.source;
  }
}

// A game-data sprite (frames without bitmaps), a three-frame sprite holding bitmaps whose
// columns are a pixel wider than its frames, and the save area in the test's folder.
class SpriteSaveTest : public ResourceBuiltinsTest {
 protected:
  void SetUp() override {
    ResourceBuiltinsTest::SetUp();
    GameDataBuilder b;
    b.rooms = {{.name = "rm"}};
    b.sprites = {{.name = "gd", .width = 2, .height = 2, .frames = {-1, -1}}};
    ASSERT_TRUE(LoadBytes(hosttest::Build(b)));
    save_ = dir_.file("save");
    std::filesystem::create_directories(save_);
    Paths_Reset();
    Paths_SetGameDirectory(dir_.file("game"));
    Paths_SetSaveAreaRoot(save_);
    Files_Init();
    strip_ = Sprite_CreateFromSurface();
    std::vector<std::unique_ptr<CBitmap32>> frames;
    // Blue, green, red: the colour argument has red and blue exchanged.
    for (uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF0000u})
      frames.push_back(std::make_unique<CBitmap32>(2, 2, colour));
    frames[1]->Pixels()[3] = 0x00000000;  // one transparent pixel stays transparent
    Sprite_Get(strip_)->SetBitmaps(std::move(frames));
    Sprite_Get(strip_)->width = 3;
    vector_ = Sprite_CreateFromSurface();
    Sprite_Get(vector_)->kind = SPRITE_KIND_VECTOR;
  }
  // The saved PNG's pixels as words (red in the low byte); empty when no file was written.
  std::vector<uint32_t> Saved(const std::string& name, int32_t* w, int32_t* h) {
    const std::string path = save_ + "/" + name;
    if (!std::filesystem::exists(path)) return {};
    const std::string bytes = test::ReadFile(path);
    uint8_t* p = PNG_DecodeImage(bytes.data(), bytes.size(), w, h, false);
    std::vector<uint32_t> out;
    if (p != nullptr) {
      out.resize(size_t(*w) * size_t(*h));
      std::memcpy(out.data(), p, out.size() * 4);
    }
    ReadPNG_Cleanup(p);
    return out;
  }
  std::string save_;
  int32_t strip_ = -1, vector_ = -1;
};

TEST_F(SpriteSaveTest, FramesAndStripsBecomePngFilesOnlyFromBitmaps) {
  const int32_t gd = Sprite_FindByName("gd");
  ASSERT_GE(gd, 0);
  ASSERT_EQ(Sprite_Get(gd)->frameCount, 2);
  const uint32_t r = 0xFF0000FFu, g = 0xFF00FF00u, b = 0xFFFF0000u, k = 0xFF000000u;
  const struct {
    const char* name;
    std::vector<RValue> args;
    std::string error, log, file;
    int32_t w, h;
    std::vector<uint32_t> pixels;  // empty: no file
  } cases[] = {
      {"sprite_save_strip", {Real(gd), Str("gd.png")}, "",
       "sprite_save_strip() failed - Missing bitmap data\n", "gd.png", 0, 0, {}},
      {"sprite_save", {Real(gd), Real(0), Str("gd0.png")}, "",
       "sprite_save() failed - no bitmap data available\n", "gd0.png", 0, 0, {}},
      {"sprite_save", {Real(strip_), Real(7), Str("f7.png")}, "",
       "sprite_save() failed - no bitmap data available\n", "f7.png", 0, 0, {}},
      {"sprite_save_strip", {Real(vector_), Str("v.png")},
       "sprite_save_strip: not supported for vector sprites", "", "v.png", 0, 0, {}},
      {"sprite_save", {Real(vector_), Real(0), Str("v.png")},
       "sprite_save: not supported for vector sprites", "", "v.png", 0, 0, {}},
      {"sprite_save", {Real(999), Real(0), Str("none.png")}, "", "", "none.png", 0, 0, {}},
      // Frames side by side in columns of the sprite's width, on opaque black.
      {"sprite_save_strip", {Real(strip_), Str("strip.png")}, "", "", "strip.png", 9, 2,
       {b, b, k, g, g, k, r, r, k, b, b, k, g, 0, k, r, r, k}},
      {"sprite_save", {Real(strip_), Real(1), Str("f1.png")}, "", "", "f1.png", 2, 2,
       {g, g, g, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ClearLog();
    EXPECT_EQ(Raised(c.name, c.args), c.error);
    if (!c.log.empty()) {
      EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
    }
    int32_t w = 0, h = 0;
    EXPECT_EQ(Saved(c.file, &w, &h), c.pixels);
    if (!c.pixels.empty()) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h));
    }
  }
}

TEST_F(SpriteSaveTest, StripsPastThirtyTwoBitsAndNamesOutsideTheSaveAreaWriteNothing) {
  // 70000 frames of 40000 pixels: a strip width past 32 bits, refused before any allocation.
  CSprite* wide = Sprite_Get(Sprite_CreateFromSurface());
  wide->frameCount = 70000;
  wide->width = 40000;
  test::RegistryCall("sprite_save_strip", {Real(wide->index), Str("wide.png")});
  EXPECT_NE(Log().find("sprite_save_strip() failed - strip of 2800000000 x 1 pixels is too "
                       "large\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(save_ + "/wide.png"));
  test::RegistryCall("sprite_save_strip", {Real(strip_), Str("../escape.png")});
  test::RegistryCall("sprite_save", {Real(strip_), Real(0), Str("/tmp/escape_sprite_save.png")});
  EXPECT_NE(Log().find("not allowing file operation with filename"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("escape.png")));
  EXPECT_FALSE(std::filesystem::exists("/tmp/escape_sprite_save.png"));
}

}  // namespace

namespace {

TEST_F(ResourceBuiltinsTest, ScriptNamesCoverBuiltinsAndUnknownIds) {
  ASSERT_TRUE(LoadGame(false, 2));
  auto name = [](double id) {
    RValue r = test::RegistryCall("script_get_name", {Real(id)});
    return std::string(RValue_StringOrEmpty(r));
  };
  EXPECT_EQ(name(5), NameAt(5));
  EXPECT_EQ(name(99999), "<unknown>");
  EXPECT_EQ(name(-1), "<unknown>");
  EXPECT_EQ(name(100000 + 500), "<undefined>");
  EXPECT_EQ(test::RegistryCall("script_exists", {Real(100000 + 500)}).real, 0);
}

TEST_F(ResourceBuiltinsTest, FontRowsAnswerDefaultsAndRaiseOnlyOnDeleteAndReplace) {
  GameDataBuilder b;
  b.rooms = {{.name = "rm"}};
  b.fonts = {{.name = "fnt", .size = 12, .bold = true}};
  ASSERT_TRUE(LoadBytes(hosttest::Build(b)));
  EXPECT_EQ(RValue_StringOrEmpty(test::RegistryCall("font_get_name", {Real(0)})),
            std::string("fnt"));
  EXPECT_EQ(test::RegistryCall("font_get_size", {Real(0)}).real, 12);
  EXPECT_EQ(test::RegistryCall("font_get_bold", {Real(0)}).real, 1);
  // An absent font: the defaults, no error.
  EXPECT_EQ(test::RegistryCall("font_exists", {Real(7)}).real, 0);
  EXPECT_EQ(test::RegistryCall("font_get_first", {Real(7)}).real, -1);
  EXPECT_EQ(test::RegistryCall("font_get_size", {Real(7)}).real, 0);
  EXPECT_EQ(RValue_StringOrEmpty(test::RegistryCall("font_get_fontname", {Real(7)})),
            std::string(""));
  // The replace forms check the font first, then the sprite.
  EXPECT_EQ(Raised("font_replace_sprite", {Real(7), Real(9), Real(32), Real(1), Real(0)}),
            "Trying to replace non-existing font.");
  EXPECT_EQ(Raised("font_replace_sprite_ext", {Real(0), Real(9), Str("ab"), Real(1), Real(0)}),
            "Trying to replace font from non-existing sprite.");
  EXPECT_EQ(Raised("font_add_sprite", {Real(9), Real(32), Real(1), Real(0)}),
            "Trying to create font from non-existing sprite.");
  EXPECT_EQ(Raised("font_delete", {Real(7)}), "Trying to delete non-existing font.");
  EXPECT_EQ(test::RegistryCall("font_exists", {Real(0)}).real, 1);
  // The antialias switch is on at start and reads back what was stored.
  EXPECT_EQ(test::RegistryCall("font_add_get_enable_aa", {}).real, 1);
  test::RegistryCall("font_add_enable_aa", {Real(0)});
  EXPECT_EQ(test::RegistryCall("font_add_get_enable_aa", {}).real, 0);
  test::RegistryCall("font_add_enable_aa", {Real(1)});
  // Fonts sit between the sprite and script families.
  EXPECT_EQ(IndexOf("font_set_cache_size") + 1, IndexOf("script_exists"));
}

TEST_F(ResourceBuiltinsTest, AssetLookupPrefersAssetsThenConstants) {
  GameDataBuilder b;
  b.rooms = {{.name = "rm"}};
  b.objects = {{.name = "other"}, {.name = "both"}};
  b.sprites = {{.name = "both"}};
  b.backgrounds = {{.name = "bg_tiles"}};
  ASSERT_TRUE(LoadBytes(hosttest::Build(b)));
  // The runner joins objects and scripts to the asset lookup at start-up; a test run alone must
  // do the same.
  Events_InstallServices();
  Constant_RegisterBuiltins();
  struct Case {
    const char* name;
    double index, type;
  };
  const Case cases[] = {
      {"both", 1, 0},        // object before sprite
      {"rm", 0, 3},
      {"c_red", 255, -1},    // a constant, no asset
      {"nope", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::RegistryCall("asset_get_index", {Str(c.name)}).real, c.index);
    EXPECT_EQ(test::RegistryCall("asset_get_type", {Str(c.name)}).real, c.type);
  }
  // A tile set's name is its background's.
  EXPECT_STREQ(RValue_StringOrEmpty(test::RegistryCall("tileset_get_name", {Real(0)})),
               "bg_tiles");
  EXPECT_STREQ(RValue_StringOrEmpty(test::RegistryCall("tileset_get_name", {Real(5)})),
               "<undefined>");
  // Asset lookup follows the room family.
  EXPECT_EQ(IndexOf("room_instance_clear") + 1, IndexOf("asset_get_index"));
  Constant_FreeAll();
}

// A compiled script that records its arguments and the argument count it sees, and returns
// their sum; a first argument of -1 makes it raise a runtime error instead.
std::vector<double> g_seenArgs;
int32_t g_seenCount = -1;
RValue* ProbeScript(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
  g_seenCount = Script_RunningArguments().count;
  g_seenArgs.clear();
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i) {
    g_seenArgs.push_back(RValue_ToReal(*args[i]));
    sum += g_seenArgs.back();
  }
  if (argc > 0 && g_seenArgs[0] == -1) Error_RuntimeText("probe failed");
  RValue_SetReal(*result, sum);
  return result;
}
const CodeTableEntry kProbeEntry{"tkl_Script_probe", ProbeScript, nullptr};

class ScriptExecuteTest : public ResourceBuiltinsTest {
 protected:
  void SetUp() override {
    ResourceBuiltinsTest::SetUp();
    ASSERT_TRUE(LoadGame(false, 2));
    for (int i = 0; i < 3; ++i) Script_Add("tkl_Script_filler", -1);
    probe_ = 100000 + Script_Add("tkl_Script_probe", -1);
    Script_GetByIndex(probe_ - 100000)->compiledEntry = &kProbeEntry;
  }
  void TearDown() override {
    Code_Shutdown();
    ResourceBuiltinsTest::TearDown();
  }
  // A real array 0, 10, 20, ... of `n` elements.
  static RValue Array(int32_t n) {
    RValue v;
    RValue_SetNewArray(v, n);
    for (int32_t i = 0; i < n; ++i) RValue_SetReal(*Array_GetElement(v.arr, i), i * 10);
    return v;
  }
  int32_t probe_ = -1;
};

TEST_F(ScriptExecuteTest, RunsScriptsAndBuiltinsByIdAndRestoresTheArgumentCount) {
  ASSERT_EQ(probe_, 100003);
  EXPECT_EQ(test::RegistryCall("script_execute", {Real(probe_), Real(1), Real(2)}).real, 3);
  EXPECT_EQ(g_seenCount, 2);
  EXPECT_EQ(Script_RunningArguments().count, 0);
  // The count is restored also when the script throws.
  EXPECT_EQ(Raised("script_execute", {Real(probe_), Real(-1), Real(5), Real(6)}), "probe failed");
  EXPECT_EQ(g_seenCount, 3);
  EXPECT_EQ(Script_RunningArguments().count, 0);
  // A built-in id calls that built-in with the arguments after the id.
  RValue name = test::RegistryCall("script_execute", {Real(IndexOf("script_get_name")), Real(5)});
  EXPECT_EQ(RValue_StringOrEmpty(name), NameAt(5));
  EXPECT_EQ(Raised("script_execute", {Real(100000 + 77)}),
            "Trying to execute non-existing script.");
  EXPECT_EQ(Raised("script_execute", {Real(-4)}), "Trying to execute non-existing script.");
  // The script family: exists, get_name, execute, execute_ext, then the paths.
  EXPECT_EQ(IndexOf("script_get_name") + 1, IndexOf("script_execute"));
  EXPECT_EQ(ArgCount("script_execute_ext"), -1);
  EXPECT_EQ(IndexOf("script_execute_ext") + 1, IndexOf("path_name"));
}

TEST_F(ScriptExecuteTest, ExtPassesTheArraySliceWithinItsBounds) {
  struct Case {
    int32_t arrayLength;
    std::vector<RValue> tail;  // offset and count, when given
    std::vector<double> passed;
    std::string error;
  };
  const std::vector<Case> cases = {
      {5, {}, {0, 10, 20, 30, 40}, ""},
      {5, {Real(2), Real(10)}, {20, 30, 40}, ""},
      {5, {Real(1), Real(2)}, {10, 20}, ""},
      {5, {Real(5)}, {}, ""},
      {5, {Real(0), Real(-1)}, {}, ""},
      {5, {Real(6)}, {}, "array base offset 6 is out of range 0..5"},
      {5, {Real(-1)}, {}, "array base offset -1 is out of range 0..5"},
      {0, {Real(0), Real(3)}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arrayLength << " " << c.tail.size() << " " << c.error);
    std::vector<RValue> args = {Real(probe_), Array(c.arrayLength)};
    for (const RValue& v : c.tail) args.push_back(v);
    g_seenArgs = {-99};
    g_seenCount = -1;
    EXPECT_EQ(Raised("script_execute_ext", args), c.error);
    if (!c.error.empty()) {
      EXPECT_EQ(g_seenCount, -1);  // the script never ran
      continue;
    }
    EXPECT_EQ(g_seenArgs, c.passed);
    EXPECT_EQ(g_seenCount, static_cast<int32_t>(c.passed.size()));
  }
  // The script's value is the call's result.
  EXPECT_EQ(test::RegistryCall("script_execute_ext", {Real(probe_), Array(3)}).real, 30);
  EXPECT_EQ(Raised("script_execute_ext", {Real(100000 + 77), Array(1)}),
            "Trying to execute non-existing script.");
}

}  // namespace


namespace {

// Objects: A has Create and Step, B (child of A) has Step and Draw, C (child of B) has none, D
// has none and no parent.
class ObjectRowsTest : public ResourceBuiltinsTest {
 protected:
  enum { A, B, C, D };
  static constexpr int32_t kCreate = 0, kStep = 3, kDraw = 8;
  void SetUp() override {
    ResourceBuiltinsTest::SetUp();
    GameDataBuilder b;
    b.rooms = {{.name = "rm"}};
    b.objects = {
        {.name = "A", .events = {{kCreate, 0, -1}, {kStep, 0, -1}}},
        {.name = "B", .parent = A, .events = {{kStep, 0, -1}, {kDraw, 0, -1}}},
        {.name = "C", .parent = B},
        {.name = "D", .solid = true},
    };
    ASSERT_TRUE(LoadBytes(hosttest::Build(b)));
    ObjectLists_Rebuild();
  }
  // The index of the object that defines o's event, -1 when o has none.
  static int32_t Definer(int32_t o, int32_t type) {
    const CEvent* e = Object_Get(o)->FindEvent(type, 0);
    return e != nullptr ? e->objectIndex : -1;
  }
  static bool Listed(int32_t type, int32_t o) {
    const std::vector<int32_t>& list = ObjectLists_Get(type, 0);
    return std::find(list.begin(), list.end(), o) != list.end();
  }
  static double Call(const char* name, std::vector<RValue> args) {
    return test::RegistryCall(name, std::move(args)).real;
  }
};

TEST_F(ObjectRowsTest, QueriesAndAncestryAnswerAbsentObjectsWithDefaults) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  const Case cases[] = {
      {"object_is_ancestor", {C, A}, 1}, {"object_is_ancestor", {C, -1}, 1},
      {"object_is_ancestor", {D, -1}, 1}, {"object_is_ancestor", {C, C}, 0},
      {"object_is_ancestor", {A, B}, 0}, {"object_is_ancestor", {99, -1}, 0},
      {"object_get_parent", {C}, B},     {"object_get_parent", {99}, -1},
      {"object_get_solid", {D}, 1},      {"object_get_solid", {99}, 0},
      {"object_get_sprite", {99}, -1},   {"object_exists", {99}, 0},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double a : c.args) args.push_back(Real(a));
    EXPECT_EQ(Call(c.name, args), c.expected) << c.name << " " << c.args[0];
  }
  Call("object_set_solid", {Real(D), Real(0)});
  Call("object_set_visible", {Real(D), Real(1)});
  EXPECT_EQ(Object_Get(D)->flags & (OBJECT_DEF_SOLID | OBJECT_DEF_VISIBLE), OBJECT_DEF_VISIBLE);
  Call("object_set_sprite", {Real(99), Real(3)});  // nothing to change, nothing raised
  EXPECT_EQ(RValue_StringOrEmpty(test::RegistryCall("object_get_name", {Real(99)})),
            std::string("<undefined>"));
}

TEST_F(ObjectRowsTest, SetParentRefusesCyclesAndCollectsEventsFromTheNewChain) {
  ASSERT_EQ(Definer(C, kCreate), A);
  // A cycle is refused before anything changes.
  EXPECT_EQ(Raised("object_set_parent", {Real(A), Real(C)}),
            "Creating a cycle in the parent relation.");
  EXPECT_EQ(Object_Get(A)->parent, -1);
  EXPECT_EQ(Definer(A, kStep), A);
  EXPECT_EQ(Raised("object_set_parent", {Real(C), Real(42)}), "Setting a non-existing parent.");
  EXPECT_EQ(Definer(C, kStep), B);
  EXPECT_EQ(Raised("object_set_parent", {Real(C), Real(C)}), "");
  // Cut loose, B keeps only its own events; C below it loses A's as well.
  Call("object_set_parent", {Real(B), Real(-1)});
  EXPECT_EQ(Definer(B, kCreate), -1);
  EXPECT_EQ(Definer(B, kStep), B);
  EXPECT_EQ(Definer(C, kCreate), -1);
  // D under B: B's Step is nearest, and the event lists know D has a Step now.
  EXPECT_FALSE(Listed(kStep, D));
  Call("object_set_parent", {Real(D), Real(B)});
  EXPECT_EQ(Definer(D, kStep), B);
  EXPECT_TRUE(Listed(kStep, D));
  EXPECT_EQ(Call("object_is_ancestor", {Real(D), Real(B)}), 1);
}

TEST_F(ObjectRowsTest, AddAndDeleteChangeTheTableAndTheEventLists) {
  const int32_t made = static_cast<int32_t>(Call("object_add", {}));
  EXPECT_EQ(made, Object_Count() - 1);
  EXPECT_EQ(RValue_StringOrEmpty(test::RegistryCall("object_get_name", {Real(made)})),
            "__KZInternalObject__" + std::to_string(made));
  EXPECT_EQ(Raised("object_delete", {Real(99)}), "Trying to delete non-existing object.");
  ASSERT_TRUE(Listed(kCreate, A));
  // Deleting A: its children let go of the events they inherited from it.
  EXPECT_EQ(Call("object_delete", {Real(A)}), 1);
  EXPECT_EQ(Call("object_exists", {Real(A)}), 0);
  EXPECT_EQ(Definer(B, kCreate), -1);
  EXPECT_EQ(Definer(C, kCreate), -1);
  EXPECT_EQ(Definer(C, kStep), B);
  EXPECT_FALSE(Listed(kCreate, A));
  EXPECT_FALSE(Listed(kCreate, C));
  // Clearing an own event leaves it in place; an inherited one is not cleared.
  Call("object_event_clear", {Real(B), Real(kStep), Real(0)});
  Call("object_event_clear", {Real(C), Real(kStep), Real(0)});
  EXPECT_EQ(Definer(C, kStep), B);
  Call("object_event_add", {Real(B), Real(0), Real(0), Real(0)});
  EXPECT_NE(Log().find("object_event_add :: deprecated function\n"), std::string::npos);
}

}  // namespace

namespace {

class RoomRowsTest : public ResourceBuiltinsTest {
 protected:
  void SetUp() override {
    ResourceBuiltinsTest::SetUp();
    GameDataBuilder b;
    b.objects = {{.name = "obj"}};
    b.rooms = {{.name = "rm"}, {.name = "rm_two"}};
    ASSERT_TRUE(LoadBytes(hosttest::Build(b)));
  }
  static double Call(const char* name, std::vector<RValue> args) {
    return test::RegistryCall(name, std::move(args)).real;
  }
  static std::vector<double> Viewport(double room, double view) {
    RValue v = test::RegistryCall("room_get_viewport", {Real(room), Real(view)});
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < Array_GetLength(v.arr); ++i)
      out.push_back(RValue_ToReal(*Array_GetElement(v.arr, i)));
    return out;
  }
};

TEST_F(RoomRowsTest, ViewportsTakeOnlyViewsZeroToSeven) {
  Call("room_set_viewport", {Real(0), Real(2), Real(1), Real(10), Real(20), Real(300), Real(200)});
  EXPECT_EQ(Viewport(0, 2), (std::vector<double>{1, 10, 20, 300, 200}));
  const CRoom before = {};  // the defaults every other view keeps
  for (double view : {8.0, -1.0}) {
    Call("room_set_viewport", {Real(0), Real(view), Real(1), Real(5), Real(5), Real(5), Real(5)});
    EXPECT_EQ(Viewport(0, view), (std::vector<double>{0, 0, 0, 0, 0})) << view;
  }
  for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k)
    if (k != 2) {
      EXPECT_EQ(Room_Get(0)->views[k].portX, before.views[k].portX) << k;
    }
  EXPECT_EQ(Viewport(99, 0), (std::vector<double>{0, 0, 0, 0, 0}));
  Call("room_set_camera", {Real(0), Real(3), Real(7)});
  EXPECT_EQ(Call("room_get_camera", {Real(0), Real(3)}), 7);
  EXPECT_EQ(Call("room_get_camera", {Real(0), Real(8)}), -1);
  EXPECT_EQ(Call("room_get_camera", {Real(99), Real(0)}), -1);
  // Settings go to the stored room; a bad index changes nothing and raises nothing.
  Call("room_set_width", {Real(1), Real(333)});
  Call("room_set_background_colour", {Real(1), Real(0x123456), Real(0)});
  Call("room_set_width", {Real(99), Real(1)});
  EXPECT_EQ(Room_Get(1)->width, 333);
  EXPECT_EQ(Room_Get(1)->colour, 0x123456u);
  EXPECT_FALSE(Room_Get(1)->showColour);
  // Caption twice: the second stays and the first is freed (the leak checker sees the rest).
  Call("room_set_caption", {Real(1), Str("first")});
  Call("room_set_caption", {Real(1), Str("second")});
  EXPECT_STREQ(Room_Get(1)->caption, "second");
}

TEST_F(RoomRowsTest, AddDuplicateAndInstanceRecords) {
  const int32_t count = Room_Count();
  EXPECT_EQ(Call("room_duplicate", {Real(count + 5)}), -1);
  EXPECT_EQ(Room_Count(), count);
  Call("room_set_width", {Real(0), Real(777)});
  const int32_t copy = static_cast<int32_t>(Call("room_duplicate", {Real(0)}));
  EXPECT_EQ(copy, count);
  EXPECT_EQ(Room_Get(copy)->width, 777);
  const int32_t made = static_cast<int32_t>(Call("room_add", {}));
  EXPECT_EQ(made, count + 1);
  EXPECT_EQ(Call("room_exists", {Real(made)}), 1);
  EXPECT_EQ(Raised("room_assign", {Real(made), Real(99)}), "Error assigning a room.");

  // Instance records take ids from the live-instance counter and are made at room start.
  const int32_t last = Instance_LastId();
  const int32_t id = static_cast<int32_t>(
      Call("room_instance_add", {Real(made), Real(12.9), Real(4), Real(0)}));
  EXPECT_EQ(id, last + 1);
  EXPECT_EQ(Call("room_instance_add", {Real(99), Real(0), Real(0), Real(0)}), -1);
  Call("room_instance_clear", {Real(made)});  // the records stay
  ASSERT_EQ(Room_Get(made)->instanceRecords.size(), 1u);
  CRoom running;
  running.CopyFrom(*Room_Get(made), false, false);
  Room_SetCurrent(&running);
  running.CreateInstances();
  ASSERT_NE(running.activeFirst, nullptr);
  EXPECT_EQ(running.activeFirst->id, id);
  EXPECT_EQ(running.activeFirst->x, 12);
  Room_SetCurrent(nullptr);
}

}  // namespace

namespace {

TEST_F(ResourceBuiltinsTest, TimeLineRowsKeepTheFirstScriptOfAMomentAndAnswerAbsentLines) {
  ASSERT_TRUE(LoadGame(false, 2));
  auto call = [](const char* name, std::vector<RValue> args) {
    return test::RegistryCall(name, std::move(args)).real;
  };
  const int32_t t = static_cast<int32_t>(call("timeline_add", {}));
  EXPECT_EQ(RValue_StringOrEmpty(test::RegistryCall("timeline_get_name", {Real(t)})),
            "__newtimeline" + std::to_string(t));
  EXPECT_EQ(call("timeline_max_moment", {Real(t)}), 0);
  EXPECT_EQ(call("timeline_max_moment", {Real(t + 1)}), -1);
  EXPECT_EQ(call("timeline_size", {Real(t + 1)}), -1);
  call("timeline_moment_add_script", {Real(t), Real(10), Real(4)});
  call("timeline_moment_add_script", {Real(t), Real(10), Real(6)});
  call("timeline_moment_add_script", {Real(t), Real(3), Real(5)});
  EXPECT_EQ(call("timeline_size", {Real(t)}), 2);
  EXPECT_EQ(call("timeline_max_moment", {Real(t)}), 10);
  const CTimeLine* line = TimeLine_Get(t);
  EXPECT_EQ(line->GetMomentTime(0), 3);
  EXPECT_EQ(line->GetMomentEvent(1), 2 * 4 + 1);  // the first script stays
  call("timeline_moment_clear", {Real(t), Real(4)});  // no moment there
  call("timeline_moment_clear", {Real(t), Real(3)});
  EXPECT_EQ(call("timeline_size", {Real(t)}), 1);
  call("timeline_clear", {Real(t)});
  EXPECT_EQ(call("timeline_size", {Real(t)}), 0);
  EXPECT_EQ(Raised("timeline_delete", {Real(t + 1)}), "Trying to delete non-existing timeline.");
  EXPECT_EQ(call("timeline_delete", {Real(t)}), 1);
  EXPECT_EQ(call("timeline_exists", {Real(t)}), 0);
  call("timeline_moment_add", {Real(0), Real(0), Real(0)});
  EXPECT_NE(Log().find("timeline_moment_add :: deprecated function\n"), std::string::npos);
  // Time lines follow the path rows, objects follow them.
  EXPECT_EQ(IndexOf("path_shift") + 1, IndexOf("timeline_name"));
  EXPECT_EQ(IndexOf("timeline_max_moment") + 1, IndexOf("object_name"));
}

}  // namespace

namespace {

// The whole "Resource.." list as the tables give it, family by family. Rows marked for data
// version 2 only or by generation are filtered below; kNotBuilt lists the rows no library
// registers here yet, which the list must then lack (and nothing else).
struct ListRow {
  const char* name;
  int32_t args;  // -1 any count
  enum When { kAlways, kVersion2, kGen8 } when = kAlways;
};
// sprite_add, sprite_replace, sprite_create_from_surface and sprite_add_from_surface take their
// count from the generation: 800 first, 700 second.
struct GenCounts {
  const char* name;
  int32_t gen8, gen7;
};
const GenCounts kGenCounts[] = {{"sprite_add", 6, 8},
                                {"sprite_replace", 7, 9},
                                {"sprite_create_from_surface", 9, 11},
                                {"sprite_add_from_surface", 8, 6}};
const ListRow kWholeList[] = {
    // Sprites.
    {"sprite_name", 1}, {"sprite_get_name", 1}, {"sprite_exists", 1}, {"sprite_get_number", 1},
    {"sprite_get_width", 1}, {"sprite_get_height", 1}, {"sprite_get_xoffset", 1},
    {"sprite_get_yoffset", 1}, {"sprite_get_bbox_mode", 1}, {"sprite_get_bbox_left", 1},
    {"sprite_get_bbox_top", 1}, {"sprite_get_bbox_right", 1}, {"sprite_get_bbox_bottom", 1},
    {"sprite_set_offset", 3}, {"sprite_set_bbox_mode", 2}, {"sprite_set_bbox", 5},
    {"sprite_get_tpe", 2}, {"sprite_set_cache_size", 2}, {"sprite_set_cache_size_ext", 3},
    {"sprite_get_speed", 1, ListRow::kVersion2}, {"sprite_get_speed_type", 1, ListRow::kVersion2},
    {"sprite_set_speed", 3, ListRow::kVersion2}, {"sprite_add", 0}, {"sprite_replace", 0},
    {"sprite_create_from_surface", 0}, {"sprite_add_from_surface", 0}, {"sprite_delete", 1},
    {"sprite_duplicate", 1}, {"sprite_assign", 2}, {"sprite_merge", 2},
    {"sprite_set_alpha_from_sprite", 2}, {"sprite_collision_mask", 9}, {"sprite_save", 3},
    {"sprite_save_strip", 2, ListRow::kGen8}, {"sprite_prefetch", 1}, {"sprite_flush", 1},
    {"sprite_prefetch_multi", 1}, {"sprite_flush_multi", 1},
    // Textures.
    {"texture_prefetch", 1, ListRow::kVersion2}, {"texture_flush", 1, ListRow::kVersion2},
    {"texture_is_ready", 1, ListRow::kVersion2},
    {"texturegroup_get_textures", 1, ListRow::kVersion2},
    {"texturegroup_get_sprites", 1, ListRow::kVersion2},
    {"texturegroup_get_fonts", 1, ListRow::kVersion2},
    {"texturegroup_get_tilesets", 1, ListRow::kVersion2},
    {"texture_debug_messages", 1, ListRow::kVersion2},
    // Fonts.
    {"font_name", 1}, {"font_get_name", 1}, {"font_exists", 1}, {"font_get_fontname", 1},
    {"font_get_size", 1}, {"font_get_bold", 1}, {"font_get_italic", 1}, {"font_get_first", 1},
    {"font_get_last", 1}, {"font_add_enable_aa", 1}, {"font_add_get_enable_aa", 0},
    {"font_add", 6}, {"font_add_sprite", 4}, {"font_add_sprite_ext", 4},
    {"font_replace_sprite", 5}, {"font_replace_sprite_ext", 5}, {"font_delete", 1},
    {"font_set_cache_size", 2},
    // Scripts.
    {"script_exists", 1}, {"script_get_name", 1}, {"script_execute", -1},
    {"script_execute_ext", -1},
    // Paths and time lines.
    {"path_name", 1}, {"path_get_name", 1}, {"path_exists", 1}, {"path_get_length", 1},
    {"path_get_kind", 1}, {"path_get_closed", 1}, {"path_get_precision", 1},
    {"path_get_number", 1}, {"path_get_point_x", 2}, {"path_get_point_y", 2},
    {"path_get_point_speed", 2}, {"path_get_x", 2}, {"path_get_y", 2}, {"path_get_speed", 2},
    {"path_set_kind", 2}, {"path_set_closed", 2}, {"path_set_precision", 2}, {"path_add", 0},
    {"path_duplicate", 1}, {"path_assign", 2}, {"path_append", 2}, {"path_delete", 1},
    {"path_add_point", 4}, {"path_insert_point", 5}, {"path_change_point", 5},
    {"path_delete_point", 2}, {"path_clear_points", 1}, {"path_reverse", 1}, {"path_mirror", 1},
    {"path_flip", 1}, {"path_rotate", 2}, {"path_rescale", 3}, {"path_shift", 3},
    {"timeline_name", 1}, {"timeline_get_name", 1}, {"timeline_exists", 1}, {"timeline_add", 0},
    {"timeline_delete", 1}, {"timeline_clear", 1}, {"timeline_moment_clear", 2},
    {"timeline_moment_add_script", 3}, {"timeline_moment_add", 3}, {"timeline_size", 1},
    {"timeline_max_moment", 1},
    // Objects.
    {"object_name", 1}, {"object_get_name", 1}, {"object_exists", 1}, {"object_get_sprite", 1},
    {"object_get_mask", 1}, {"object_get_parent", 1}, {"object_get_solid", 1},
    {"object_get_visible", 1}, {"object_get_persistent", 1}, {"object_get_physics", 1},
    {"object_is_ancestor", 2}, {"object_set_sprite", 2}, {"object_set_mask", 2},
    {"object_set_solid", 2}, {"object_set_visible", 2}, {"object_set_persistent", 2},
    {"object_set_parent", 2}, {"object_add", 0}, {"object_delete", 1},
    {"object_event_clear", 3}, {"object_event_add", 4},
    // Rooms.
    {"room_name", 1}, {"room_get_name", 1}, {"room_exists", 1}, {"room_set_width", 2},
    {"room_set_height", 2}, {"room_set_caption", 2}, {"room_set_persistent", 2},
    {"room_set_background_color", 3}, {"room_set_background_colour", 3},
    {"room_set_view_enabled", 2}, {"room_set_viewport", 7, ListRow::kVersion2},
    {"room_get_viewport", 2, ListRow::kVersion2}, {"room_get_camera", 2, ListRow::kVersion2},
    {"room_set_camera", 3, ListRow::kVersion2}, {"room_add", 0}, {"room_duplicate", 1},
    {"room_assign", 2}, {"room_instance_add", 4}, {"room_instance_clear", 1},
    // Asset lookup.
    {"asset_get_index", 1}, {"asset_get_type", 1}, {"tileset_get_name", 1},
    // Sequences and animation curves (all version 2).
    {"sequence_create", 0, ListRow::kVersion2}, {"sequence_destroy", 1, ListRow::kVersion2},
    {"sequence_exists", 1, ListRow::kVersion2}, {"sequence_get", 1, ListRow::kVersion2},
    {"sequence_get_length", 1, ListRow::kVersion2}, {"sequence_get_fps", 1, ListRow::kVersion2},
    {"sequence_get_loopmode", 1, ListRow::kVersion2},
    {"sequence_get_name", 1, ListRow::kVersion2}, {"sequence_length", 2, ListRow::kVersion2},
    {"sequence_fps", 2, ListRow::kVersion2}, {"sequence_loopmode", 2, ListRow::kVersion2},
    {"sequence_name", 2, ListRow::kVersion2}, {"sequence_get_tracks", 1, ListRow::kVersion2},
    {"sequence_get_objects", 1, ListRow::kVersion2},
    {"sequence_instance_override_object", 3, ListRow::kVersion2},
    {"sequence_track_get_name", 1, ListRow::kVersion2},
    {"sequence_track_get_type", 1, ListRow::kVersion2},
    {"sequence_track_get_numkeyframes", 1, ListRow::kVersion2},
    {"sequence_track_get_tracks", 1, ListRow::kVersion2},
    {"sequence_track_get_animcurves", 1, ListRow::kVersion2},
    {"sequence_track_get_keyframe", 2, ListRow::kVersion2},
    {"sequence_track_new", 1, ListRow::kVersion2}, {"sequence_keyframe_new", 1, ListRow::kVersion2},
    {"sequence_keyframedata_new", 1, ListRow::kVersion2},
    {"animcurve_create", 0, ListRow::kVersion2}, {"animcurve_destroy", 1, ListRow::kVersion2},
    {"animcurve_exists", 1, ListRow::kVersion2}, {"animcurve_get", 1, ListRow::kVersion2},
    {"animcurve_get_channel", 2, ListRow::kVersion2},
    {"animcurve_get_channel_index", 2, ListRow::kVersion2},
    {"animcurve_channel_evaluate", 2, ListRow::kVersion2},
    {"animcurve_channel_new", 0, ListRow::kVersion2}, {"animcurve_point_new", 0, ListRow::kVersion2},
    // Tags.
    {"asset_add_tags", 2}, {"asset_remove_tags", 2}, {"asset_has_tags", 2},
    {"asset_has_any_tag", 2}, {"asset_clear_tags", 1}, {"asset_get_tags", 1},
    {"tag_get_assets", 1}, {"tag_get_asset_ids", 2},
};
// Rows not registered by this list yet (none: every library hands in its rows).
const std::vector<std::string> kNotBuilt = {};

TEST_F(ResourceBuiltinsTest, TheWholeListFollowsTheTablesInOrder) {
  // The texture and sequence libraries hand their rows to the list as the runner's start-up
  // has them do.
  Texture_InstallBuiltins();
  Sequence_InstallBuiltins();
  struct Unhook {
    ~Unhook() {
      ResourceBuiltins_SetTextureRows(nullptr);
      ResourceBuiltins_SetSequenceRows(nullptr);
    }
  } unhook;
  const struct {
    bool gen7;
    int32_t major;
  } headers[] = {{false, 2}, {false, 1}, {true, 2}, {true, 1}};
  for (const auto& h : headers) {
    SCOPED_TRACE(testing::Message() << "gen7 " << h.gen7 << " major " << h.major);
    Function_FreeAll();
    ASSERT_TRUE(LoadGame(h.gen7, h.major));
    std::vector<std::string> expected;
    for (const ListRow& row : kWholeList) {
      if (row.when == ListRow::kVersion2 && h.major < 2) continue;
      if (row.when == ListRow::kGen8 && h.gen7) continue;
      std::string name = row.name;
      if (std::find(kNotBuilt.begin(), kNotBuilt.end(), name) != kNotBuilt.end()) continue;
      int32_t args = row.args;
      for (const GenCounts& g : kGenCounts)
        if (name == g.name) args = h.gen7 ? g.gen7 : g.gen8;
      expected.push_back(name + "/" + std::to_string(args));
    }
    std::vector<std::string> registered;
    const int32_t first = IndexOf("sprite_name");
    ASSERT_GE(first, 0);
    for (int32_t i = first; i < first + static_cast<int32_t>(expected.size()); ++i)
      registered.push_back(NameAt(i) + "/" + std::to_string(ArgCount(NameAt(i).c_str())));
    EXPECT_EQ(registered, expected);
  }
  // The tables name 196 rows (195 without sprite_save_strip).
  EXPECT_EQ(sizeof(kWholeList) / sizeof(kWholeList[0]), 196u);
}

}  // namespace

}  // namespace resource_builtins_test
