// The texture table from builder-made game data read by the real loader: pages of both record
// layouts and every image kind, entries remapped in place, embedded images, texture groups,
// slot reuse, hostile chunks, script handles, and the runner using it all.
#include "texture/texture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdarg>
#include <cstdio>
#include <functional>

#include "core/console.h"
#include "graphics/background.h"
#include "host/host_fixture.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "sprite/sprite.h"
#include "support/registry_call.h"

namespace {

using builder::GameDataBuilder;
using builder::TexturePageEntryDef;
using hosttest::BodyOf;
using hosttest::Build;
using hosttest::Get32;
using hosttest::Put32;

// A w x h PNG of one colour, made with libpng.
std::vector<uint8_t> MakePng(int32_t w, int32_t h, uint32_t rgba) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), rgba);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

std::vector<uint8_t> Raw32(int32_t w, int32_t h) {
  return builder::RawImage32(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xFF336699));
}
std::vector<uint8_t> Raw16(int32_t w, int32_t h) {
  return builder::RawImage16(w, h, std::vector<uint16_t>(size_t(w) * size_t(h), 0xF800));
}

TexturePageEntryDef EntryOn(int16_t page, int16_t w = 4, int16_t h = 4) {
  return {.source_width = w, .source_height = h, .target_width = w, .target_height = h,
          .frame_width = w, .frame_height = h, .page = page};
}

// The entry at index i of the loaded file's TPAG chunk.
const CTexturePageEntry* LoadedEntry(size_t i) {
  const ChunkView tpag = Loader_TexturePageChunk();
  uint32_t at = 0;
  EXPECT_TRUE(tpag.Word(1 + i, &at));
  return reinterpret_cast<const CTexturePageEntry*>(Loader_Image().data + at);
}

int16_t PageField(size_t i) {
  return LoadedEntry(i)->Get(CTexturePageEntry::kTexture);
}

// Skeleton sprites 3 and 5 have two atlas pages each, with texture ids 0-3 (inside the page
// table, so a remap of them would show).
const SkeletonPageOps kTwoSkeletons = {
    [](int32_t sprite) { return sprite == 3 || sprite == 5 ? 2 : 0; },
    [](int32_t sprite, int32_t page) { return (sprite == 3 ? 0 : 2) + page; },
};

class TextureTableTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Texture_Install();
    Texture_FreeAll();
    TextureNative_ResetCounts();
  }
  void TearDown() override {
    TextureGroup_SetSkeletonPageOps(nullptr);
    Background_SetTextureOps(nullptr);
    BackgroundTextures_SetRecording(false);
    HostTest::TearDown();
    EXPECT_EQ(TextureNative_Counts().live, 0) << "native textures left after shut-down";
  }

  static GameDataBuilder Game(int32_t major) {
    GameDataBuilder b;
    b.header.major_version = major;
    b.rooms.push_back({.name = "rm_a"});
    return b;
  }
  // Two textures made before the load, so that page indices and texture ids differ.
  static void TwoTexturesFirst() {
    const uint32_t pixel = 0xFFFFFFFF;
    ASSERT_EQ(Texture_CreateFromPixels(1, 1, &pixel, 4), 0);
    ASSERT_EQ(Texture_CreateFromPixels(1, 1, &pixel, 4), 1);
  }
};

// The recording set, noting each page's option flag and extra word as the renderer gets them.
std::vector<std::pair<bool, uint32_t>> g_pageCalls;
const TextureNativeOps& Recording() {
  static const TextureNativeOps ops = (Texture_SetNativeOps(nullptr), Texture_NativeOps());
  return ops;
}
const TextureNativeOps kNoting = [] {
  TextureNativeOps o = Recording();
  o.createFromImageData = [](const uint8_t* data, size_t size, TextureInfoRecord* info, bool option) {
    g_pageCalls.push_back({option, 0});
    return Recording().createFromImageData(data, size, info, option);
  };
  o.setExtra = [](CNativeTexture*, uint32_t extra) { g_pageCalls.back().second = extra; };
  return o;
}();

TEST_F(TextureTableTest, PagesOfBothLayoutsBecomeTexturesAndEntriesTakeTheirIds) {
  for (int32_t major : {1, 2}) {
    SCOPED_TRACE(major);
    Texture_FreeAll();
    ClearLog();
    TwoTexturesFirst();
    g_pageCalls.clear();
    Texture_SetNativeOps(&kNoting);
    GameDataBuilder b = Game(major);
    b.texture_pages = {{.data = Raw32(3, 2), .flags = 1, .extra = 4},
                       {.data = Raw16(4, 4)},
                       {.data = MakePng(5, 7, 0xFF0000FF)}};
    b.texture_entries = {EntryOn(2), EntryOn(0), EntryOn(1), EntryOn(7), EntryOn(-1)};
    ASSERT_TRUE(Load(b)) << Log();
    Texture_SetNativeOps(nullptr);
    // Bit 0 of the flags is the loader's option; only version-2 records carry the extra word.
    EXPECT_EQ(g_pageCalls, (std::vector<std::pair<bool, uint32_t>>{
                               {true, major >= 2 ? 4u : 0u}, {false, 0}, {false, 0}}));

    EXPECT_EQ(Texture_PageIds(), (std::vector<int32_t>{2, 3, 4}));
    const struct {
      int32_t id, width, height;
    } sizes[] = {{2, 3, 2}, {3, 4, 4}, {4, 5, 7}};
    for (const auto& s : sizes) {
      const CTexture* t = Texture_GetEntry(s.id);
      ASSERT_NE(t, nullptr) << s.id;
      EXPECT_NE(t->native, nullptr);
      EXPECT_EQ(t->width, s.width);
      EXPECT_EQ(t->height, s.height);
      EXPECT_FLOAT_EQ(Texture_GetUVWidth(s.id), 1.0f);
    }
    // Indices inside the page table become texture ids in place; others stay and are logged.
    EXPECT_EQ(PageField(0), 4);
    EXPECT_EQ(PageField(1), 2);
    EXPECT_EQ(PageField(2), 3);
    EXPECT_EQ(PageField(3), 7);
    EXPECT_EQ(PageField(4), -1);
    std::string log = Log();
    size_t whats = 0;
    for (size_t at = log.find("what!!!!\n"); at != std::string::npos;
         at = log.find("what!!!!\n", at + 1)) {
      ++whats;
    }
    EXPECT_EQ(whats, 2u) << log;
  }
}

TEST_F(TextureTableTest, EmbeddedImagesByNameAndOnlyVersionOneIsRead) {
  GameDataBuilder b = Game(2);
  b.texture_pages = {{.data = Raw32(2, 2)}};
  b.texture_entries = {EntryOn(0, 1, 1), EntryOn(0, 2, 2), EntryOn(0, 3, 3)};
  b.embedded_images = {{.name = "spr_pt_shape_pixel_big", .entry = 0},
                       {.name = "pt_shape_pixel", .entry = 1},
                       {.name = "pt_shape_pixel_2", .entry = 2},
                       {.name = std::nullopt, .entry = -1}};
  ASSERT_TRUE(Load(b)) << Log();
  const EmbeddedImage* exact = EmbeddedImage_Find("pt_shape_pixel", false);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->image, LoadedEntry(1));
  const EmbeddedImage* contains = EmbeddedImage_Find("pt_shape_pixel", true);
  ASSERT_NE(contains, nullptr);
  EXPECT_EQ(contains->image, LoadedEntry(0));
  EXPECT_EQ(EmbeddedImage_Find("pt_shape", false), nullptr);
  EXPECT_EQ(EmbeddedImage_Find("nothing", true), nullptr);

  // Version 2 of either chunk is left unread; the load goes on.
  b.embedded_images_version = 2;
  b.texture_groups = {{.name = "grp", .textures = {0}}};
  b.texture_groups_version = 2;
  Texture_FreeAll();
  ASSERT_TRUE(Load(b)) << Log();
  EXPECT_EQ(EmbeddedImage_Find("pt_shape_pixel", false), nullptr);
  EXPECT_EQ(TextureGroup_Count(), 0);
  EXPECT_EQ(Texture_PageIds().size(), 1u);
}

TEST_F(TextureTableTest, GroupsListFileTexturesThenAtlasPagesAndRemapOnlyTheFilesOnes) {
  TwoTexturesFirst();
  TextureGroup_SetSkeletonPageOps(&kTwoSkeletons);
  GameDataBuilder b = Game(2);
  b.texture_pages = {{.data = Raw32(1, 1)}, {.data = Raw32(1, 1)}, {.data = Raw32(1, 1)}};
  b.texture_groups = {{.name = "Default", .textures = {1, 0, 9}, .sprites = {7},
                       .skeleton_sprites = {3, 4, 5}, .fonts = {1, 2}, .tilesets = {0}},
                      {.name = "Level", .textures = {2}}};
  ASSERT_TRUE(Load(b)) << Log();
  ASSERT_EQ(TextureGroup_Count(), 2);
  const TextureGroup* g = TextureGroup_FindByName("Default");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->fileTextureCount, 3);
  // Pages 1 and 0 are textures 3 and 2; 9 is outside the page table; atlas ids stay 0-3.
  EXPECT_EQ(g->textures, (std::vector<int32_t>{3, 2, 9, 0, 1, 2, 3}));
  EXPECT_EQ(g->sprites, (std::vector<int32_t>{7}));
  EXPECT_EQ(g->skeletonSprites, (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(g->fonts, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(g->tilesets, (std::vector<int32_t>{0}));
  EXPECT_EQ(TextureGroup_FindByTexture(4), TextureGroup_FindByName("Level"));
  EXPECT_EQ(TextureGroup_FindByTexture(1), g);
  EXPECT_EQ(TextureGroup_FindByTexture(5), nullptr);
  EXPECT_EQ(TextureGroup_FindByName("level"), nullptr);
}

TEST_F(TextureTableTest, SlotsAreReusedLowestFirstAndFreeIdsAnswerAbsent) {
  const uint32_t pixels[100 * 60] = {};
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(Texture_CreateFromPixels(100, 60, pixels, sizeof pixels), i);
  // The native texture is a power of two; the uv size is the used part of it.
  EXPECT_FLOAT_EQ(Texture_GetUVWidth(0), 100.0f / 128.0f);
  EXPECT_FLOAT_EQ(Texture_GetUVHeight(0), 60.0f / 64.0f);
  Texture_Free(3);
  Texture_Free(1);
  EXPECT_FALSE(Texture_Exists(3));
  EXPECT_EQ(Texture_GetNativeTexture(3), nullptr);
  for (int32_t absent : {3, 1, -1, 5, 99, INT32_MIN}) {
    EXPECT_FLOAT_EQ(Texture_GetUVWidth(absent), 1.0f) << absent;
    EXPECT_FLOAT_EQ(Texture_GetUVHeight(absent), 1.0f) << absent;
    EXPECT_EQ(Texture_GetEntry(absent), nullptr) << absent;
  }
  EXPECT_EQ(Texture_CreateFromPixels(100, 60, pixels, sizeof pixels), 1);
  EXPECT_EQ(Texture_CreateFromPixels(100, 60, pixels, sizeof pixels), 3);
  EXPECT_EQ(Texture_CreateFromPixels(100, 60, pixels, sizeof pixels), 5);
  EXPECT_EQ(Texture_Count(), 6);
  EXPECT_EQ(TextureNative_Counts().freed, 2);

  // The other makers: alpha pages, empty targets, encoded data (not pixels by its size).
  const uint8_t alpha[6] = {0, 1, 2, 3, 4, 5};
  EXPECT_EQ(Texture_CreateFromAlpha8(3, 2, alpha), 6);
  EXPECT_EQ(Texture_CreateEmpty(64, 32, true, false, 4), 7);
  const std::vector<uint8_t> png = MakePng(3, 3, 0xFFFFFFFF);
  EXPECT_EQ(Texture_CreateFromPixels(3, 3, png.data(), png.size()), 8);
  EXPECT_EQ(Texture_GetEntry(8)->width, 3);
  EXPECT_EQ(Texture_CreateFromEncoded(reinterpret_cast<const uint8_t*>("junk"), 4), -1);
  EXPECT_EQ(Texture_CreateFromBitmap(nullptr), -1);
  CBitmap32 bitmap(4, 2, 0xFF);
  EXPECT_EQ(Texture_CreateFromBitmap(&bitmap), 9);

  // Bulk releases skip render targets unless asked.
  for (int32_t id = 0; id < Texture_Count(); ++id) {
    if (Texture_Exists(id)) Texture_NativeOps().ensureGPU(Texture_GetNativeTexture(id));
  }
  Texture_ReleaseNativeAll(false);
  EXPECT_EQ(TextureNative_Counts().released, 9);
  Texture_ReleaseNativeAll(true);
  EXPECT_EQ(TextureNative_Counts().released, 10);
}

TEST_F(TextureTableTest, PagesThatAreNotImagesKeepTheirIdsAndDrawNothing) {
  TwoTexturesFirst();
  std::vector<uint8_t> truncated = Raw32(100, 100);
  truncated.resize(16 + 4);
  std::vector<uint8_t> zeroWide = Raw32(1, 1);
  Put32(zeroWide, 4, 0);
  GameDataBuilder b = Game(2);
  b.texture_pages = {{.data = {'G', 'I', 'F', '8', '9', 'a'}},
                     {.data = truncated},
                     {.data = zeroWide},
                     {.data = Raw32(2, 2)}};
  b.texture_entries = {EntryOn(0), EntryOn(1), EntryOn(2), EntryOn(3)};
  b.backgrounds = {{.name = "bg_bad", .texture_entry = 1}, {.name = "bg_good", .texture_entry = 3}};
  ASSERT_TRUE(Load(b)) << Log();
  EXPECT_EQ(Texture_PageIds(), (std::vector<int32_t>{2, 3, 4, 5}));
  for (int32_t id : {2, 3, 4}) {
    EXPECT_TRUE(Texture_Exists(id)) << id;
    EXPECT_EQ(Texture_GetNativeTexture(id), nullptr) << id;
  }
  EXPECT_NE(Texture_GetNativeTexture(5), nullptr);
  EXPECT_EQ(PageField(1), 3);

  Background_UseTileSets();
  Background_UseTextureTable();
  BackgroundTextures_SetRecording(true);
  ASSERT_TRUE(Load(b)) << Log();
  Background_GetTileSet(0)->DrawTile(0, 0, 4, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
  Background_GetTileSet(1)->DrawTile(0, 0, 4, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
  Background_GetTileSet(0)->DrawExt(0, 0, 4, 4, 0, 0, 1, 1, 0, 1);
  Background_GetTileSet(0)->DrawTiled(0, 0, 1, 1, true, true, 0, 0, 10, 10, 0, 1);
  EXPECT_EQ(BackgroundTextures_Calls(),
            (std::vector<BackgroundTextureCall>{{"DrawGeneral", -2}}));
  Background_SetFactory(nullptr);
}

TEST_F(TextureTableTest, MalformedChunksFailTheLoadClearly) {
  GameDataBuilder b = Game(2);
  b.texture_pages = {{.data = Raw32(2, 2)}};
  b.texture_entries = {EntryOn(0)};
  b.embedded_images = {{.name = "img", .entry = 0}};
  b.texture_groups = {{.name = "grp", .textures = {0}, .sprites = {1, 2}}};
  const std::vector<uint8_t> good = Build(b);
  auto body = [&](const char* tag) { return BodyOf(good, tag); };
  auto groupRecord = [&] { return Get32(good, body("TGIN") + 8); };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* tag;
    const char* message;
  } cases[] = {
      {"absurd page count", [&](auto& f) { Put32(f, body("TXTR"), 0x40000000); }, "TXTR",
       "pages do not fit the body"},
      {"page record past the end", [&](auto& f) { Put32(f, body("TXTR") + 4, f.size() - 4); },
       "TXTR", "record at offset"},
      {"page image past the end",
       [&](auto& f) { Put32(f, Get32(f, body("TXTR") + 4) + 8, f.size() + 100); }, "TXTR",
       "image at offset"},
      {"entry past the end", [&](auto& f) { Put32(f, body("TPAG") + 4, f.size() - 10); }, "TPAG",
       "lies outside the file"},
      {"absurd entry count", [&](auto& f) { Put32(f, body("TPAG"), 0xFFFFFFFF); }, "TPAG",
       "entries do not fit the body"},
      {"absurd image count", [&](auto& f) { Put32(f, body("EMBI") + 4, 0x7FFFFFFF); }, "EMBI",
       "images do not fit the body"},
      {"image entry past the end", [&](auto& f) { Put32(f, body("EMBI") + 12, f.size() - 2); },
       "EMBI", "entry at offset"},
      {"image name past the end", [&](auto& f) { Put32(f, body("EMBI") + 8, f.size() + 8); },
       "EMBI", "text outside the file"},
      {"absurd group count", [&](auto& f) { Put32(f, body("TGIN") + 4, 0x3FFFFFFF); }, "TGIN",
       "groups do not fit the body"},
      {"group record past the end", [&](auto& f) { Put32(f, body("TGIN") + 8, f.size() - 8); },
       "TGIN", "record at offset"},
      {"absurd id count", [&](auto& f) { Put32(f, Get32(f, groupRecord() + 8), 0x7FFFFFFF); },
       "TGIN", "sprite list of 2147483647 ids runs past the end"},
      {"list past the end", [&](auto& f) { Put32(f, groupRecord() + 4, f.size() - 2); }, "TGIN",
       "texture list at offset"},
      {"truncated chunk", [&](auto& f) { Put32(f, body("TGIN") - 4, 6); }, "TGIN",
       "body of 6 bytes is too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture_FreeAll();
    ClearLog();
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(LoadBytes(bytes));
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("Bad chunk ") + c.tag), std::string::npos) << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
  ClearLog();
  EXPECT_TRUE(LoadBytes(good)) << Log();

  // Many page offsets sharing one record cannot make a small file demand unbounded slots.
  constexpr uint32_t kShared = 100000;
  std::vector<uint8_t> txtr(4 + 4 * kShared + 12);
  Put32(txtr, 0, kShared);
  const std::vector<uint8_t> raw = Raw32(1, 1);
  txtr.insert(txtr.end(), raw.begin(), raw.end());
  GameDataBuilder shared = Game(2);
  shared.SetRawChunk("TXTR", txtr);
  std::vector<uint8_t> bytes = Build(shared);
  const size_t at = BodyOf(bytes, "TXTR");
  const size_t record = at + 4 + 4 * size_t{kShared};
  for (uint32_t i = 0; i < kShared; ++i)
    Put32(bytes, at + 4 + 4 * size_t{i}, uint32_t(record));
  Put32(bytes, record + 8, uint32_t(record + 12));
  Texture_FreeAll();
  ClearLog();
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("records repeat"), std::string::npos) << Log();
  EXPECT_LT(Texture_Count(), int32_t{kShared});
}

// A pointer-kind value carrying `bits` as a script could make one.
RValue PointerValue(int64_t bits) {
  RValue v;
  v.kind = VALUE_PTR;
  v.v64 = bits;
  return v;
}

TEST_F(TextureTableTest, HandlesNameLiveEntriesOnly) {
  TwoTexturesFirst();
  GameDataBuilder b = Game(2);
  b.texture_pages = {{.data = Raw32(2, 2)}};
  b.texture_entries = {EntryOn(0)};
  ASSERT_TRUE(Load(b)) << Log();
  const CTexturePageEntry* gameEntry = LoadedEntry(0);

  // A background made from a bitmap owns a run-time entry; Reset frees it.
  Background_UseTextureTable();
  CBackground runtime;
  runtime.SetBitmap(std::make_unique<CBitmap32>(4, 2, 0xFF));
  runtime.CreateTexture();
  runtime.BuildTextureEntry();
  const CTexturePageEntry* runtimeEntry = runtime.GetTexture().entry;
  ASSERT_NE(runtimeEntry, nullptr);
  RValue runtimeValue;
  TextureEntry_ToValue(runtimeEntry, &runtimeValue);
  EXPECT_EQ(Texture_ResolveArgument(runtimeValue).entry, runtimeEntry);
  EXPECT_EQ(Texture_ResolveArgument(runtimeValue).texture, 3);
  runtime.Reset();

  RValue gameValue;
  TextureEntry_ToValue(gameEntry, &gameValue);
  EXPECT_EQ(gameValue.Kind(), uint32_t{VALUE_PTR});
  const struct {
    const char* name;
    RValue value;
    const CTexturePageEntry* entry;
    int32_t texture;
  } cases[] = {
      {"game data entry", gameValue, gameEntry, 2},
      {"freed run-time entry", runtimeValue, nullptr, -1},
      {"pointer 16385", PointerValue(16385), nullptr, -1},
      {"pointer 2147483647", PointerValue(2147483647), nullptr, -1},
      {"pointer -5", PointerValue(-5), nullptr, -1},
      {"number 16385", RValue_Real(16385), nullptr, -1},
      {"number 2147483647", RValue_Real(2147483647.0), nullptr, -1},
      {"number -5", RValue_Real(-5), nullptr, -1},
      {"number 1e300", RValue_Real(1e300), nullptr, -1},
      {"texture id 2", RValue_Real(2), nullptr, 2},
      {"texture id 0", RValue_Real(0), nullptr, 0},
      {"freed texture id 3", RValue_Real(3), nullptr, -1},
      {"-1", RValue_Real(-1), nullptr, -1},
      {"pointer-kind texture id 2", PointerValue(2), nullptr, 2},
      {"pointer-kind freed texture id 3", PointerValue(3), nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TextureArgument arg = Texture_ResolveArgument(c.value);
    EXPECT_EQ(arg.entry, c.entry);
    EXPECT_EQ(arg.texture, c.texture);
  }
  // Handles are stable per entry and a freed one is not handed out again.
  EXPECT_EQ(TextureEntry_Handle(gameEntry), TextureEntry_Handle(gameEntry));
  int16_t fields[11] = {};
  auto* fresh = reinterpret_cast<const CTexturePageEntry*>(fields);
  const TextureEntryHandle h = TextureEntry_Register(fresh);
  EXPECT_NE(h, static_cast<TextureEntryHandle>(runtimeValue.v64));
  EXPECT_EQ(TextureEntry_Resolve(h), fresh);
  TextureEntry_Forget(fresh);
  EXPECT_EQ(TextureEntry_Resolve(h), nullptr);
}

// The runner loads the pages through the table: bad pages end the run, good ones run to the end
// and every native texture is freed at shut-down (the sanitizer build checks for leaks).
TEST_F(TextureTableTest, RunnerLoadsPagesThroughTheTable) {
  GameDataBuilder b = hosttest::GameTableData(dir_.str());
  b.texture_pages = {{.data = MakePng(8, 8, 0xFF00FF00)}, {.data = Raw16(2, 2)}};
  b.texture_entries = {EntryOn(1), EntryOn(5)};
  b.texture_groups = {{.name = "Default", .textures = {0, 1}}};
  b.backgrounds = {{.name = "bg", .texture_entry = 0}};
  const std::string game = dir_.file("game.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string out = dir_.file("out.txt");
  std::string log = dir_.file("good.log");
  EXPECT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, out), 0)
      << test::ReadFile(log) << test::ReadFile(out);
  EXPECT_NE(test::ReadFile(log).find("what!!!!"), std::string::npos) << test::ReadFile(log);

  std::vector<uint8_t> bytes = Build(b);
  Put32(bytes, BodyOf(bytes, "TXTR"), 0x7FFFFFFF);
  test::WriteFile(game, std::string(bytes.begin(), bytes.end()));
  log = dir_.file("bad.log");
  EXPECT_NE(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, out), 0);
  EXPECT_NE(test::ReadFile(log).find("Bad chunk TXTR"), std::string::npos)
      << test::ReadFile(log) << test::ReadFile(out);
}

}  // namespace

namespace {

// The game-output console's lines, captured for one test.
std::vector<std::string>* g_outputLines = nullptr;
struct OutputCapture : tagIConsole {
  void Print(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char buffer[512];
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    g_outputLines->push_back(buffer);
  }
};

// Textures 0 and 1 belong to no group; page 0 (texture 2) is in "grp", page 1 (texture 3) not.
TEST_F(TextureTableTest, DebugLevelLogsFlushesOfGroupedTexturesThenOfAll) {
  TwoTexturesFirst();
  GameDataBuilder b = Game(2);
  b.texture_pages = {{.data = Raw32(2, 1)}, {.data = Raw32(1, 1)}};
  b.texture_groups = {{.name = "grp", .textures = {0}, .sprites = {4, 5}}};
  ASSERT_TRUE(Load(b)) << Log();
  std::vector<std::string> lines;
  g_outputLines = &lines;
  OutputCapture capture;
  tagIConsole* saved = OutputConsole;
  OutputConsole = &capture;
  auto call = [](const char* name, RValue arg) {
    return test::RegistryCall(name, {arg});
  };
  RValue group;
  RValue_SetString(group, "grp");
  call("texture_flush", RValue_Real(1));  // level 0: silent
  EXPECT_TRUE(lines.empty());
  call("texture_debug_messages", RValue_Real(1));
  call("texture_flush", RValue_Real(1));
  call("texture_flush", group);
  call("texture_prefetch", RValue_Real(2));
  call("texture_debug_messages", RValue_Real(2));
  call("texture_flush", RValue_Real(3));
  call("texture_flush", RValue_Real(77));  // no such texture
  Texture_SetDebugLevel(0);
  OutputConsole = saved;
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Texture flushed - Group: \"grp\", Texture ID: 2, Width: 2, Height 1\n",
                       "Texture unpacked - Group: \"grp\", Texture ID: 2, Width: 2, Height 1\n",
                       "Texture flushed - Group: None, Texture ID: 3, Width: 1, Height 1\n"}));
  // A name of no group: a diagnostic line, nothing flushed.
  RValue nope;
  RValue_SetString(nope, "nope");
  EXPECT_EQ(call("texture_prefetch", nope).real, -1);
  EXPECT_NE(Log().find("texture_prefetch(): Texture group nope not found\n"), std::string::npos);
  // Group contents as arrays; an unknown name gives an empty one.
  RValue sprites = call("texturegroup_get_sprites", group);
  ASSERT_EQ(sprites.Kind(), VALUE_ARRAY);
  ASSERT_EQ(Array_GetLength(sprites.arr), 2);
  EXPECT_EQ(Array_GetElement(sprites.arr, 1)->real, 5);
  RValue none = call("texturegroup_get_sprites", nope);
  ASSERT_EQ(none.Kind(), VALUE_ARRAY);
  EXPECT_EQ(Array_GetLength(none.arr), 0);
  // Any other argument count raises the built-in's own text.
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("texturegroup_get_fonts", &id));
  RValue args[2] = {group, group};
  RValue* pointers[2] = {&args[0], &args[1]};
  RValue result;
  std::string raised;
  try {
    Function_CallByIndex(nullptr, nullptr, result, 2, id, pointers);
  } catch (const KZTKLException& e) {
    raised = e.Message();
  }
  EXPECT_EQ(raised, "texturegroup_get_fonts() - needs the name of the texture group");
  // The family sits between the sprite and font rows.
  int32_t first = -1, last = -1, font = -1, mask = -1;
  Function_FindByName("texture_prefetch", &first);
  Function_FindByName("texture_debug_messages", &last);
  Function_FindByName("font_name", &font);
  Function_FindByName("sprite_flush_multi", &mask);
  EXPECT_EQ(mask + 1, first);
  EXPECT_EQ(last + 1, font);
  EXPECT_EQ(last - first, 7);
}

// Sprite "two" shows pages 0 and 1 (textures 2 and 3), sprite "none" a frame without an entry;
// a run-time sprite stands in for a vector sprite. Residency goes through the texture table.
TEST_F(TextureTableTest, SpriteResidencyAndReadinessFollowTheSpritesTextures) {
  TwoTexturesFirst();
  GameDataBuilder b = Game(2);
  b.texture_pages = {{.data = Raw32(2, 2)}, {.data = Raw32(2, 2)}, {.data = Raw32(1, 1)}};
  b.texture_entries = {EntryOn(0, 2, 2), EntryOn(1, 2, 2)};
  b.texture_groups = {{.name = "both", .textures = {0, 1}}, {.name = "empty"}};
  b.sprites = {{.name = "two", .width = 2, .height = 2, .frames = {0, 1, 0}},
               {.name = "none", .frames = {-1}}};
  ASSERT_TRUE(Load(b)) << Log();
  const int32_t two = Sprite_FindByName("two"), none = Sprite_FindByName("none");
  ASSERT_GE(two, 0);
  const int32_t vector = Sprite_CreateFromSurface();
  Sprite_Get(vector)->kind = SPRITE_KIND_VECTOR;
  auto call = [](const char* name, RValue arg) { return test::RegistryCall(name, {arg}); };
  auto ready = [&](RValue arg) { return call("texture_is_ready", arg).real; };
  auto array = [](std::initializer_list<double> ids) {
    RValue a;
    RValue_SetNewArray(a, static_cast<int32_t>(ids.size()));
    int32_t i = 0;
    for (double id : ids) RValue_SetReal(*Array_GetElement(a.arr, i++), id);
    return a;
  };
  const RValue both = RValue_String("both");

  // Nothing is on the GPU after the load: the first bind or a prefetch uploads.
  EXPECT_EQ(ready(RValue_Real(2)), 0);
  EXPECT_EQ(ready(both), 0);
  EXPECT_EQ(ready(RValue_String("empty")), 1);
  EXPECT_EQ(ready(RValue_Real(77)), 0);
  ClearLog();
  EXPECT_EQ(ready(RValue_String("nope")), 0);
  EXPECT_NE(Log().find("texture_is_ready(): Texture group nope not found\n"), std::string::npos);

  const struct {
    const char* name;
    RValue arg;
    double result;
    std::string log;
    double ready2, ready3;  // textures 2 and 3 afterwards
  } steps[] = {
      {"sprite_prefetch", RValue_Real(two), 0, "", 1, 1},
      {"sprite_flush_multi", array({double(vector), double(two)}), 0,
       "sprite_flush_multi: not supported for vector sprites (sprite id " +
           std::to_string(vector) + ")\n",
       0, 0},
      {"sprite_prefetch", RValue_Real(vector), -1,
       "sprite_prefetch: not supported for vector sprites (sprite id " + std::to_string(vector) +
           ")\n",
       0, 0},
      {"sprite_prefetch", RValue_Real(999), 0, "sprite_prefetch: Sprite id 999 not found\n", 0, 0},
      {"sprite_prefetch", RValue_Real(none), 0, "", 0, 0},
      {"sprite_prefetch_multi", array({999, double(two)}), 0,
       "sprite_prefetch_multi: Sprite id 999 not found\n", 1, 1},
      {"sprite_flush", RValue_Real(two), 0, "", 0, 0},
      {"sprite_flush_multi", RValue_Real(two), -1,
       "sprite_flush_multi: parameter should be array of sprite indices\n", 0, 0},
      {"sprite_prefetch_multi", RValue_String("two"), -1,
       "sprite_prefetch_multi: parameter should be array of sprite indices\n", 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    ClearLog();
    EXPECT_EQ(call(s.name, s.arg).real, s.result);
    if (!s.log.empty()) {
      EXPECT_NE(Log().find(s.log), std::string::npos) << Log();
    }
    EXPECT_EQ(ready(RValue_Real(2)), s.ready2);
    EXPECT_EQ(ready(RValue_Real(3)), s.ready3);
    EXPECT_EQ(ready(RValue_Real(4)), 0) << "a page no sprite shows";
  }
  // The group is ready once every texture of it is.
  Texture_Prefetch(2);
  EXPECT_EQ(ready(both), 0);
  Texture_Prefetch(3);
  EXPECT_EQ(ready(both), 1);
}

}  // namespace
