// Tile maps: every mirror, flip and rotate combination drawn on the batched path (an untrimmed
// page) and tile by tile (a trimmed page) read back equal on the GL back end; bad tile words and
// a tile set without columns draw nothing; on the recording fake, an empty map reserves no
// vertices and only cells inside the view bounds produce them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/frame_render.h"
#include "frame_fixture.h"
#include "gpu/fake_device.h"
#include "graphics/background.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "room/layers.h"
#include "texture/texture.h"

namespace {

using frametest::Abgr;
using frametest::C;
using frametest::ExpectNear;

constexpr uint32_t kR = Abgr(255, 0, 0), kG = Abgr(0, 255, 0), kB = Abgr(0, 0, 255);
constexpr uint32_t kW = Abgr(255, 255, 255), kK = Abgr(0, 0, 0), kBack = Abgr(40, 40, 40);
constexpr uint32_t kMirror = 1u << 28, kFlip = 1u << 29, kRotate = 1u << 30;

// A tile-set image of 2 x 2 tiles of 8 x 8 pixels: tile 1 (column 1, row 0) has the quadrants
// red, green / blue, white; the others are black. `margin` adds transparent columns and rows
// on the right and bottom, so the packer trims the page entry.
std::vector<uint32_t> TileImage(int32_t margin) {
  const int32_t side = 16 + margin;
  std::vector<uint32_t> p(static_cast<size_t>(side) * side, 0);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      uint32_t c = kK;
      if (x >= 8 && y < 8) c = y < 4 ? (x < 12 ? kR : kG) : (x < 12 ? kB : kW);
      p[static_cast<size_t>(y) * side + x] = c;
    }
  return p;
}

// Adds a tile set over the image; returns its background index.
int32_t AddTileSet(builder::GameDataBuilder& b, const char* name, int32_t margin, bool trim,
                   int32_t columns = 2) {
  builder::SpriteDef scratch{.name = name};
  const int32_t side = 16 + margin;
  EXPECT_EQ(builder::PackSprite(b, scratch, {{side, side, TileImage(margin)}}, trim), "");
  b.backgrounds.push_back({.name = name,
                           .tileset_version = 2,
                           .tile_width = 8,
                           .tile_height = 8,
                           .columns = columns,
                           .frames_per_tile = 1,
                           .tile_frames = {0, 1, 2, 3},
                           .texture_entry = scratch.frames[0]});
  return static_cast<int32_t>(b.backgrounds.size()) - 1;
}

using TilemapGlTest = frametest::RunnerTest;

TEST_F(TilemapGlTest, FlipsRotationsAndBadWordsOnBothPaths) {
  builder::GameDataBuilder b = NewGame(64, 40);
  const int32_t batched = AddTileSet(b, "ts_page", 0, false);
  const int32_t trimmed = AddTileSet(b, "ts_trimmed", 3, true);
  const int32_t noColumns = AddTileSet(b, "ts_no_columns", 0, false, 0);
  // Tile 1 under each word, then an index beyond the set's table.
  const std::vector<uint32_t> cells = {1,
                                       1 | kMirror,
                                       1 | kFlip,
                                       1 | kRotate,
                                       1 | kMirror | kRotate,
                                       1 | kFlip | kRotate,
                                       1 | kMirror | kFlip | kRotate,
                                       0x7FFFF};
  builder::RoomDef room{
      .name = "rm", .width = 64, .height = 40, .colour = 0x282828, .record_version = 2};
  room.layers = {
      {.name = "batched",
       .id = 1,
       .kind = 4,
       .depth = 10,
       .tileset = batched,
       .width = 8,
       .height = 1,
       .cells = cells},
      {.name = "trimmed",
       .id = 2,
       .kind = 4,
       .depth = 20,
       .y = 16,
       .tileset = trimmed,
       .width = 8,
       .height = 1,
       .cells = cells},
      {.name = "no_columns",
       .id = 3,
       .kind = 4,
       .depth = 30,
       .y = 28,
       .tileset = noColumns,
       .width = 8,
       .height = 1,
       .cells = std::vector<uint32_t>(8, 1)},
  };
  b.rooms.push_back(room);
  ASSERT_EQ(Run(b, 1), 0) << Log();
  ASSERT_EQ(frames_.size(), 1u) << Log();
  const frametest::Frame& f = frames_[0];
  // Quadrant colours TL, TR, BL, BR of the drawn tile per word.
  const struct {
    const char* word;
    uint32_t q[4];
  } expected[] = {
      {"plain", {kR, kG, kB, kW}},
      {"mirror (28)", {kG, kR, kW, kB}},
      {"flip (29)", {kB, kW, kR, kG}},
      {"rotate (30)", {kB, kR, kW, kG}},
      {"mirror + rotate", {kW, kG, kB, kR}},
      {"flip + rotate", {kR, kB, kG, kW}},
      {"mirror + flip + rotate", {kG, kW, kR, kB}},
      {"index beyond the set", {kBack, kBack, kBack, kBack}},
  };
  const int32_t qx[4] = {2, 6, 2, 6}, qy[4] = {2, 2, 6, 6};
  for (int32_t row = 0; row < 2; ++row) {
    const int32_t top = row == 0 ? 0 : 16;
    for (int32_t i = 0; i < 8; ++i)
      for (int32_t q = 0; q < 4; ++q)
        ExpectNear(f.At(8 * i + qx[q], top + qy[q]), C(expected[i].q[q]),
                   std::string(row == 0 ? "batched " : "tile by tile ") + expected[i].word +
                       " quadrant " + std::to_string(q));
  }
  for (int32_t x = 2; x < 64; x += 8)
    ExpectNear(f.At(x, 30), C(kBack), "a tile set without columns draws nothing");
}

// The recording fake with a loaded tile set: vertex counts of the batched path.
class TilemapFakeTest : public hosttest::HostTest {
 protected:
  static std::unique_ptr<gpu::Device> MakeFake(std::string*) {
    return std::make_unique<gpu::FakeDevice>();
  }
  void SetUp() override {
    HostTest::SetUp();
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(MakeFake);
    Render_InstallTextureNatives();
    Background_UseTileSets();
    Texture_Install();
    ASSERT_TRUE(Graphics_InitDisplay(64, 48, 0));
    builder::GameDataBuilder b;
    b.rooms.push_back({.name = "rm"});
    AddTileSet(b, "ts", 0, false);
    ASSERT_TRUE(Load(b)) << Log();
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_SetViewArea(0, 0, 64, 48, 0);
    fake()->ClearLog();
  }
  void TearDown() override {
    Graphics_ShutdownDisplay();
    Texture_FreeAll();
    Surface_ResetForTests();
    Display_ResetForTests();
    Display_SetDeviceFactory(nullptr);
    StateManager_Init();
    Texture_SetNativeOps(nullptr);
    Background_SetFactory(nullptr);
    HostTest::TearDown();
  }
  gpu::FakeDevice* fake() { return static_cast<gpu::FakeDevice*>(Display_Device()); }
  // Vertices drawn by the flushes since the last call.
  uint32_t DrawnVertices() {
    VertexBuilder_Flush();
    uint32_t n = 0;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == gpu::Op::kDraw) n += r.a;
    fake()->ClearLog();
    return n;
  }
};

TEST_F(TilemapFakeTest, EmptyCellsReserveNothingAndOnlyVisibleCellsMakeVertices) {
  CLayerTilemapElement map;
  map.tileset = 0;
  ASSERT_TRUE(map.Resize(100, 100));
  const ViewBounds view{0, 0, 64, 48};
  FrameRender_DrawTilemap(view, nullptr, &map, 0, 0, 0);
  EXPECT_EQ(DrawnVertices(), 0u) << "a map of empty cells";

  std::fill(map.cells.begin(), map.cells.end(), 1u);
  // Bounds (0, 0)-(64, 48) over 8 x 8 tiles: columns 0..8 and rows 0..6 (the edge cells are
  // kept), 9 x 7 tiles of 6 vertices.
  FrameRender_DrawTilemap(view, nullptr, &map, 0, 0, 0);
  EXPECT_EQ(DrawnVertices(), 9u * 7u * 6u);
  // The map moved left and up by 40 cells' worth: the same count, from other cells.
  FrameRender_DrawTilemap(view, nullptr, &map, -320, -320, 0);
  EXPECT_EQ(DrawnVertices(), 9u * 7u * 6u);
  // A map entirely outside the view.
  FrameRender_DrawTilemap(view, nullptr, &map, 100, 0, 0);
  EXPECT_EQ(DrawnVertices(), 0u);
  // One cell set in a map with the rest empty: 6 vertices.
  std::fill(map.cells.begin(), map.cells.end(), 0u);
  map.cells[101] = 1 | kRotate;
  FrameRender_DrawTilemap(view, nullptr, &map, 0, 0, 0);
  EXPECT_EQ(DrawnVertices(), 6u);
  // Words that lead outside the table draw nothing.
  map.cells[101] = 0x7FFFF;
  FrameRender_DrawTilemap(view, nullptr, &map, 0, 0, 0);
  FrameRender_DrawTile(view, 0, 0x7FFFF, 0, 0, 0, 0);
  FrameRender_DrawTile(view, 0, 4, 0, 0, 0, 0);
  EXPECT_EQ(DrawnVertices(), 0u);
  FrameRender_DrawTile(view, 0, 3, 0, 0, 0, 0);
  EXPECT_EQ(DrawnVertices(), 6u);
}

}  // namespace
