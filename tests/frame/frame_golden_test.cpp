// Golden frames of builder-made rooms drawn by the runner's frame drawing on the GL back end:
// the room colour, a background, a sprite element, instances with and without a Draw event on
// two layers (the deepest first), the GUI after the copy, the cursor at the mouse position, and
// a version-1 room whose tiles and instances merge by depth.
#include <gtest/gtest.h>

#include "frame/frame_render.h"
#include "frame_fixture.h"
#include "input/input.h"
#include "host/run_state.h"
#include "room/instance.h"
#include "sprite/sprite.h"

namespace {

using frametest::Abgr;
using frametest::C;
using frametest::ExpectNear;

constexpr uint32_t kBlue = Abgr(0, 0, 255), kGreen = Abgr(0, 255, 0), kRed = Abgr(255, 0, 0);
constexpr uint32_t kWhite = Abgr(255, 255, 255), kYellow = Abgr(255, 255, 0);
constexpr uint32_t kCyan = Abgr(0, 255, 255), kMagenta = Abgr(255, 0, 255);

// Draws a sprite frame at a place from inside an event.
void DrawSprite(int32_t sprite, float x, float y) {
  Sprite_Get(sprite)->Draw(0, x, y, 1, 1, 0, 0xFFFFFF, 1);
}

using FrameGoldenTest = frametest::RunnerTest;

TEST_F(FrameGoldenTest, ALayeredRoomDrawsItsLayersDeepestFirstThenGUIAndCursor) {
  builder::GameDataBuilder b = NewGame(64, 48);
  const int32_t green = frametest::AddSolidSprite(b, "spr_green", 16, 16, kGreen);
  const int32_t red = frametest::AddSolidSprite(b, "spr_red", 8, 8, kRed);
  const int32_t white = frametest::AddSolidSprite(b, "spr_white", 8, 8, kWhite);
  const int32_t yellow = frametest::AddSolidSprite(b, "spr_yellow", 8, 8, kYellow);
  const int32_t cyan = frametest::AddSolidSprite(b, "spr_cyan", 8, 8, kCyan);
  const int32_t magenta = frametest::AddSolidSprite(b, "spr_magenta", 4, 4, kMagenta);
  b.objects.push_back({.name = "obj_plain", .sprite = white});
  builder::ObjectDef drawer{.name = "obj_drawer", .sprite = white};
  drawer.events = {{.type = 8, .number = 0, .code = frametest::CODE_tkl_ev0},
                   {.type = 8, .number = 64, .code = frametest::CODE_tkl_ev1}};
  b.objects.push_back(drawer);
  frametest::g_events[0] = [&](CInstance* self) {
    DrawSprite(yellow, static_cast<float>(self->x), static_cast<float>(self->y));
  };
  frametest::g_events[1] = [&](CInstance*) { DrawSprite(cyan, 0, 40); };

  builder::RoomDef room{.name = "rm", .width = 64, .height = 48, .colour = 0xFF0000,
                        .record_version = 2};
  room.instances = {{.x = 4, .y = 4, .object = 0, .id = 100001},
                    {.x = 8, .y = 8, .object = 1, .id = 100002}};
  builder::RoomLayerDef background{.name = "Background", .id = 1, .kind = 1, .depth = 300,
                                   .sprite = green};
  builder::RoomLayerDef assets{.name = "Assets", .id = 2, .kind = 3, .depth = 200};
  assets.sprites = {{.asset = red, .x = 24, .y = 4}};
  builder::RoomLayerDef back{.name = "Back", .id = 3, .kind = 2, .depth = 100};
  back.instance_ids = {100001};
  builder::RoomLayerDef front{.name = "Front", .id = 4, .kind = 2, .depth = 0};
  front.instance_ids = {100002};
  // Listed nearest first: the drawing order must come from the depths.
  room.layers = {front, back, assets, background};
  b.rooms.push_back(room);

  const int code = Run(b, 1, [&](int32_t) {
    Run_State().cursorSprite = magenta;
    IO_StepState().deviceX[0] = 50;
    IO_StepState().deviceY[0] = 30;
  });
  EXPECT_EQ(code, 0) << Log();
  ASSERT_EQ(frames_.size(), 1u) << Log();
  const frametest::Frame& f = frames_[0];
  ASSERT_FALSE(f.bytes.empty());
  const struct {
    int32_t x, y;
    uint32_t colour;
    const char* what;
  } pixels[] = {
      {40, 40, kBlue, "room colour"},
      {2, 2, kGreen, "background layer"},
      {5, 5, kWhite, "instance without a Draw event: its sprite"},
      {10, 10, kYellow, "the nearer layer's Draw event over the deeper instance"},
      {14, 14, kYellow, "Draw event over the background"},
      {26, 6, kRed, "sprite element"},
      {2, 42, kCyan, "GUI at window coordinates"},
      {51, 31, kMagenta, "cursor at the mouse position"},
      {55, 35, kBlue, "beyond the cursor"},
  };
  for (const auto& p : pixels) ExpectNear(f.At(p.x, p.y), C(p.colour), p.what);
}

TEST_F(FrameGoldenTest, AVersionOneRoomMergesTilesAndInstancesByDepth) {
  builder::GameDataBuilder b = NewGame(48, 32);
  b.header.major_version = 1;
  const int32_t white = frametest::AddSolidSprite(b, "spr_white", 8, 8, kWhite);
  // A tile set image: red left half, green right half.
  std::vector<uint32_t> pixels(16 * 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) pixels[y * 16 + x] = x < 8 ? kRed : kGreen;
  builder::SpriteDef scratch{.name = "scratch"};
  ASSERT_EQ(builder::PackSprite(b, scratch, {{16, 8, pixels}}, false), "");
  b.backgrounds.push_back({.name = "bg_tiles", .texture_entry = scratch.frames[0]});
  b.objects.push_back({.name = "obj_deep", .sprite = white, .depth = 50});
  b.objects.push_back({.name = "obj_near", .sprite = white, .depth = -50});
  builder::RoomDef room{.name = "rm", .width = 48, .height = 32, .colour = 0xFF0000};
  // Tile at depth 0 between a deep instance (under it) and a near one (over it).
  room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001},
                    {.x = 10, .y = 0, .object = 1, .id = 100002}};
  room.tiles = {{.x = 4, .y = 0, .background = 0, .source_x = 0, .width = 16, .height = 8,
                 .depth = 0, .id = 10000001}};
  b.rooms.push_back(room);
  const int code = Run(b, 1);
  EXPECT_EQ(code, 0) << Log();
  ASSERT_EQ(frames_.size(), 1u) << Log();
  const frametest::Frame& f = frames_[0];
  ExpectNear(f.At(2, 2), C(kWhite), "deep instance outside the tile");
  ExpectNear(f.At(6, 2), C(kRed), "tile over the deep instance");
  ExpectNear(f.At(14, 2), C(kWhite), "near instance over the tile");
  ExpectNear(f.At(19, 2), C(kGreen), "tile's right half");
  ExpectNear(f.At(30, 20), C(kBlue), "room colour");
}

}  // namespace
