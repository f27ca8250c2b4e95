// Backgrounds and tile sets read from builder-made BGND chunks by the real loader, their
// textures through the recording texture operations, and the runner using them.
#include "graphics/background.h"
#include "graphics/builtins.h"
#include "runtime/error.h"
#include "texture/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/global_variables.h"
#include "host/host_fixture.h"
#include "room/room.h"
#include "room/tilemap_builtins.h"

namespace {

using builder::BackgroundDef;
using builder::GameDataBuilder;
using hosttest::BodyOf;
using hosttest::Build;
using hosttest::Get32;
using hosttest::Put32;

class BackgroundTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Background_UseTileSets();
    BackgroundTextures_SetRecording(true);
  }
  void TearDown() override {
    BackgroundTextures_SetRecording(false);
    Background_SetFactory(nullptr);
    HostTest::TearDown();
  }

  static GameDataBuilder Game(std::vector<BackgroundDef> backgrounds, int32_t major = 2) {
    GameDataBuilder b;
    b.header.major_version = major;
    b.rooms.push_back({.name = "rm_a"});
    b.backgrounds = std::move(backgrounds);
    return b;
  }
  // File offset of background i's record.
  static size_t RecordOf(const std::vector<uint8_t>& bytes, size_t i) {
    return Get32(bytes, BodyOf(bytes, "BGND") + 4 + 4 * i);
  }
};

TEST_F(BackgroundTest, RecordsAndTileSets) {
  GameDataBuilder b = Game({
      {.name = "bg_plain", .transparent = true, .preload = true},
      {.name = "ts_v1", .tileset_version = 1, .tile_frames = {1, 2}},
      {.name = "ts_anim", .tileset_version = 2, .tile_width = 8, .tile_height = 12, .border_x = 2,
       .border_y = 3, .columns = 4, .frames_per_tile = 3,
       .tile_frames = {10, 11, 12, 13, 14, 15, 16, 17, 18}, .frame_time = 0x123456789LL},
  });
  ASSERT_TRUE(Load(b)) << Log();

  CBackground* plain = Background_GetTileSet(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->transparent);
  EXPECT_FALSE(plain->smooth);
  EXPECT_TRUE(plain->preload);
  EXPECT_EQ(plain->GetWidth(), 0);
  EXPECT_EQ(plain->GetHeight(), 0);
  EXPECT_EQ(plain->GetTexture(), (TextureRef{nullptr, -1}));

  CBackground* v1 = Background_GetTileSet(1);
  EXPECT_EQ(v1->tileWidth, 0);
  EXPECT_EQ(v1->tileCount, 0);
  EXPECT_EQ(v1->GetTileFrame(0, 0), -1);

  CBackground* anim = Background_GetTileSet(2);
  EXPECT_EQ(anim->tileWidth, 8);
  EXPECT_EQ(anim->tileHeight, 12);
  EXPECT_EQ(anim->borderX, 2);
  EXPECT_EQ(anim->borderY, 3);
  EXPECT_EQ(anim->columns, 4);
  EXPECT_EQ(anim->tileCount, 3);
  EXPECT_EQ(anim->frameTime, 0x123456789LL);
  EXPECT_EQ(anim->GetTileFrame(2, 0), 16);
  EXPECT_EQ(anim->GetTileFrame(2, 1), 17);
  EXPECT_EQ(anim->GetTileFrame(2, 2), 18);
  EXPECT_EQ(anim->GetTileFrame(2, 3), -1);
  EXPECT_EQ(anim->GetTileFrame(3, 0), -1);

  // Older game data reads no tile set even from a version-2 record.
  ASSERT_TRUE(Load(Game({{.name = "ts", .tileset_version = 2, .tile_frames = {5}}}, 1)));
  EXPECT_EQ(Background_GetTileSet(0)->tileWidth, 0);
  EXPECT_EQ(Background_GetTileSet(0)->GetTileFrame(0, 0), -1);
}

TEST_F(BackgroundTest, TexturePageEntryGivesSizeAndTexture) {
  GameDataBuilder b = Game({{.name = "bg"}});
  // One 22-byte entry: frame size 40 x 24, page 0; the record points at it.
  std::vector<uint8_t> tpag(4 + 4 + 22, 0);
  const int16_t fields[11] = {0, 0, 40, 24, 0, 0, 40, 24, 40, 24, 0};
  memcpy(tpag.data() + 8, fields, 22);
  tpag[0] = 1;
  b.SetRawChunk("TPAG", tpag);
  std::vector<uint8_t> bytes = Build(b);
  const size_t entry = BodyOf(bytes, "TPAG") + 8;
  Put32(bytes, RecordOf(bytes, 0) + 16, uint32_t(entry));
  ASSERT_TRUE(LoadBytes(bytes)) << Log();
  CBackground* bg = Background_GetTileSet(0);
  EXPECT_EQ(bg->GetWidth(), 40);
  EXPECT_EQ(bg->GetHeight(), 24);
  // A room's legacy background slot reads the size of the asset it names, 0 for none.
  {
    Variable_SetBuiltinAccessorProvider(Host_BuiltinAccessor);
    Variable_InitBuiltIns();
    CRoom room;
    room.backgrounds[1].index = 0;
    room.backgrounds[2].index = 5;
    Room_SetCurrent(&room);
    auto read = [](const char* name, int32_t slot) {
      RValue out;
      Variable_GetBuiltinRecord(Variable_FindBuiltin(name))->getter(nullptr, slot, &out);
      return out.real;
    };
    EXPECT_EQ(read("background_width", 1), 40.0);
    EXPECT_EQ(read("background_height", 1), 24.0);
    EXPECT_EQ(read("background_width", 2), 0.0);
    EXPECT_EQ(read("background_width", 0), 0.0);
    Room_SetCurrent(nullptr);
    Variable_FreeBuiltins();
    Variable_SetBuiltinAccessorProvider(nullptr);
  }
  EXPECT_NE(bg->GetTexture().entry, nullptr);
  // Drawing goes to the entry form; nothing is created for a game-data entry.
  bg->DrawTile(0, 0, 8, 8, 0, 0, 1, 1, 90, 0, 0, 0, 0, 1);
  bg->DrawExt(0, 0, 8, 8, 0, 0, 1, 1, 0, 1);
  bg->DrawTiled(0, 0, 1, 1, true, true, 0, 0, 100, 100, 0, 1);
  Background_InitTextures();
  EXPECT_EQ(BackgroundTextures_Calls(),
            (std::vector<BackgroundTextureCall>{{"DrawGeneral", -2}, {"DrawPart", -2},
                                                {"DrawTiled", -2}}));
}

// tileset_get_texture hands out the entry's handle, never its address; a missing tile set is a
// script error.
TEST_F(BackgroundTest, TileSetTextureBuiltinsGiveHandles) {
  GameDataBuilder b = Game({{.name = "bg"}});
  std::vector<uint8_t> tpag(4 + 4 + 22, 0);
  const int16_t fields[11] = {0, 0, 40, 24, 0, 0, 40, 24, 40, 24, 0};
  memcpy(tpag.data() + 8, fields, 22);
  tpag[0] = 1;
  b.SetRawChunk("TPAG", tpag);
  std::vector<uint8_t> bytes = Build(b);
  Put32(bytes, RecordOf(bytes, 0) + 16, uint32_t(BodyOf(bytes, "TPAG") + 8));
  ASSERT_TRUE(LoadBytes(bytes)) << Log();
  RValue arg = RValue_Real(0), result;
  F_TilesetGetTexture(result, nullptr, nullptr, 1, &arg);
  ASSERT_EQ(result.Kind(), uint32_t{VALUE_PTR});
  EXPECT_EQ(Texture_ResolveArgument(result).entry, Background_GetTileSet(0)->GetTexture().entry);
  EXPECT_GE(uint64_t(result.v64) >> 32, 1u) << "a handle with its generation, not an address";
  RValue missing = RValue_Real(5);
  std::string error;
  try {
    F_TilesetGetUVs(result, nullptr, nullptr, 1, &missing);
  } catch (const KZTKLException& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, "Trying to get texture from non-existing background.");
  F_TilesetGetName(result, nullptr, nullptr, 1, &arg);
  EXPECT_STREQ(RValue_StringOrEmpty(result), "bg");
  F_TilesetGetName(result, nullptr, nullptr, 1, &missing);
  EXPECT_STREQ(RValue_StringOrEmpty(result), "<undefined>");
}

// The layer list holds the three tile-set rows between tilemap_set_at_pixel and
// tilemap_get_tileset once the graphics library has handed it their bodies.
TEST(TileSetRows, StandInTheLayerListAtTheirPlace) {
  const TilesetRoutines saved = Tilemap_TilesetRoutines();
  GraphicsBuiltins_Install();
  int32_t count = 0;
  const BuiltinListEntry* rows = Tilemap_BuiltinList(&count);
  std::vector<std::string> names;
  for (int32_t k = 0; k < count; ++k) names.emplace_back(rows[k].name);
  const auto at = std::find(names.begin(), names.end(), "tilemap_set_at_pixel");
  ASSERT_LT(at + 4, names.end());
  EXPECT_EQ(std::vector<std::string>(at, at + 5),
            (std::vector<std::string>{"tilemap_set_at_pixel", "tileset_get_texture",
                                      "tileset_get_uvs", "tileset_get_name",
                                      "tilemap_get_tileset"}));
  Tilemap_TilesetRoutines() = {};
  Tilemap_BuiltinList(&count);
  EXPECT_EQ(count, static_cast<int32_t>(names.size()) - 3) << "rows without a body are left out";
  Tilemap_TilesetRoutines() = saved;
}

TEST_F(BackgroundTest, BadRecordsFailTheLoad) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&, size_t record)> damage;
    const char* message;
  } cases[] = {
      {"entry past the end of the file",
       [](std::vector<uint8_t>& bytes, size_t r) { Put32(bytes, r + 16, uint32_t(bytes.size() - 10)); },
       "pointing at a texture-page entry outside the file"},
      {"absurd tile count",
       [](std::vector<uint8_t>& bytes, size_t r) { Put32(bytes, r + 48, 0x7FFFFFFF); },
       "more tile frames than the chunk holds"},
      {"absurd frames per tile",
       [](std::vector<uint8_t>& bytes, size_t r) { Put32(bytes, r + 44, 0x40000000); },
       "more tile frames than the chunk holds"},
      {"negative tile count",
       [](std::vector<uint8_t>& bytes, size_t r) { Put32(bytes, r + 48, 0xFFFFFFFF); },
       "negative tile or frame count"},
      {"record outside the chunk",
       [](std::vector<uint8_t>& bytes, size_t) {
         Put32(bytes, BodyOf(bytes, "BGND") + 4, uint32_t(BodyOf(bytes, "ROOM")));
       },
       "not inside the chunk"},
      {"unterminated name",
       [](std::vector<uint8_t>& bytes, size_t r) {
         const size_t audo = BodyOf(bytes, "AUDO");
         Put32(bytes, r, uint32_t(audo + 3));
       },
       "outside the file"},
  };
  GameDataBuilder b = Game({{.name = "ts", .tileset_version = 2, .frames_per_tile = 2,
                             .tile_frames = {1, 2, 3, 4}}});
  b.SetRawChunk("AUDO", {'x', 'x', 'x', 'x'});
  const std::vector<uint8_t> good = Build(b);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    std::vector<uint8_t> bytes = good;
    c.damage(bytes, RecordOf(bytes, 0));
    EXPECT_FALSE(LoadBytes(bytes));
    EXPECT_NE(Log().find("Bad chunk BGND"), std::string::npos) << Log();
    EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
  }
}

TEST_F(BackgroundTest, BitmapBackgroundTextureLifeCycle) {
  CBackground bg;
  bg.preload = true;
  bg.SetBitmap(std::make_unique<CBitmap32>(4, 2, 0xFF));
  EXPECT_EQ(bg.GetWidth(), 4);
  bg.CreateTexture();
  EXPECT_EQ(bg.GetTexture(), (TextureRef{nullptr, 1000}));
  bg.BuildTextureEntry();
  ASSERT_NE(bg.GetTexture().entry, nullptr);
  int16_t fields[11];
  memcpy(fields, bg.GetTexture().entry, sizeof fields);
  EXPECT_EQ(std::vector<int16_t>(fields, fields + 11),
            (std::vector<int16_t>{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, 1000}));
  bg.DrawTile(0, 0, 4, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
  // A second creation frees the first texture; the owned entry is rebuilt for the new one.
  bg.CreateTexture();
  bg.BuildTextureEntry();
  memcpy(fields, bg.GetTexture().entry, sizeof fields);
  EXPECT_EQ(fields[10], 1001);
  bg.Reset();
  EXPECT_EQ(bg.GetTexture(), (TextureRef{nullptr, -1}));
  EXPECT_EQ(BackgroundTextures_Calls(),
            (std::vector<BackgroundTextureCall>{{"Texture_CreateFromBitmap", -1},
                                                {"Texture_Preload", 1000},
                                                {"DrawGeneral", -2},
                                                {"Texture_Free", 1000},
                                                {"Texture_CreateFromBitmap", -1},
                                                {"Texture_Preload", 1001},
                                                {"Texture_Free", 1001}}));
}

// The runner itself reads BGND with the tile-set checks: a record the plain registry would
// accept fails the load.
TEST_F(BackgroundTest, RunnerUsesTileSets) {
  GameDataBuilder b = hosttest::GameTableData(dir_.str());
  b.backgrounds.push_back({.name = "ts", .tileset_version = 2, .tile_frames = {1}});
  std::vector<uint8_t> bytes = Build(b);
  Put32(bytes, RecordOf(bytes, 0) + 48, 0x7FFFFFFF);
  const std::string game = dir_.file("bad.win");
  test::WriteFile(game, std::string(bytes.begin(), bytes.end()));
  const std::string out = dir_.file("out.txt");
  std::string log = dir_.file("bad.log");
  EXPECT_NE(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, out), 0);
  EXPECT_NE(test::ReadFile(log).find("more tile frames than the chunk holds"), std::string::npos)
      << test::ReadFile(log) << test::ReadFile(out);

  // The same game made well runs to the end.
  ASSERT_EQ(b.Write(game), "");
  log = dir_.file("good.log");
  EXPECT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, out), 0)
      << test::ReadFile(log);
}

}  // namespace
