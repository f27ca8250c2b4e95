// Golden frames of builder-made rooms drawn by the runner's frame drawing on the GL back end:
// the room colour, a background, a sprite element, instances with and without a Draw event on
// two layers (the deepest first), the GUI after the copy, the cursor at the mouse position, and
// a version-1 room whose tiles and instances merge by depth.
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "frame/frame_render.h"
#include "frame_fixture.h"
#include "host/display.h"
#include "host/run_state.h"
#include "host/window.h"
#include "input/input.h"
#include "render/matrix.h"
#include "render/surface.h"
#include "room/instance.h"
#include "room/room.h"
#include "sprite/sprite.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace frame_golden_test {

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

  builder::RoomDef room{
      .name = "rm", .width = 64, .height = 48, .colour = 0xFF0000, .record_version = 2};
  room.instances = {{.x = 4, .y = 4, .object = 0, .id = 100001},
                    {.x = 8, .y = 8, .object = 1, .id = 100002}};
  builder::RoomLayerDef background{
      .name = "Background", .id = 1, .kind = 1, .depth = 300, .sprite = green};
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
  frametest::ExpectPixels(
      f, {
             {40, 40, kBlue, "room colour"},
             {2, 2, kGreen, "background layer"},
             {5, 5, kWhite, "instance without a Draw event: its sprite"},
             {10, 10, kYellow, "the nearer layer's Draw event over the deeper instance"},
             {14, 14, kYellow, "Draw event over the background"},
             {26, 6, kRed, "sprite element"},
             {2, 42, kCyan, "GUI at window coordinates"},
             {51, 31, kMagenta, "cursor at the mouse position"},
             {55, 35, kBlue, "beyond the cursor"},
         });
}

TEST_F(FrameGoldenTest, AVersionOneRoomMergesTilesAndInstancesByDepth) {
  builder::GameDataBuilder b = NewGame(48, 32);
  b.header.major_version = 1;
  const int32_t white = frametest::AddSolidSprite(b, "spr_white", 8, 8, kWhite);
  // A tile set image: red left half, green right half.
  std::vector<uint32_t> pixels(16 * 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x)
      pixels[y * 16 + x] = x < 8 ? kRed : kGreen;
  builder::SpriteDef scratch{.name = "scratch"};
  ASSERT_EQ(builder::PackSprite(b, scratch, {{16, 8, pixels}}, false), "");
  b.backgrounds.push_back({.name = "bg_tiles", .texture_entry = scratch.frames[0]});
  b.objects.push_back({.name = "obj_deep", .sprite = white, .depth = 50});
  b.objects.push_back({.name = "obj_near", .sprite = white, .depth = -50});
  builder::RoomDef room{.name = "rm", .width = 48, .height = 32, .colour = 0xFF0000};
  // Tile at depth 0 between a deep instance (under it) and a near one (over it).
  room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001},
                    {.x = 10, .y = 0, .object = 1, .id = 100002}};
  room.tiles = {{.x = 4,
                 .y = 0,
                 .background = 0,
                 .source_x = 0,
                 .width = 16,
                 .height = 8,
                 .depth = 0,
                 .id = 10000001}};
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

namespace {

using frametest::Abgr;
using frametest::C;
using frametest::ExpectNear;

constexpr uint32_t kRoomBlue = Abgr(0, 0, 255), kRedQ = Abgr(255, 0, 0), kGreenQ = Abgr(0, 255, 0);

// A 64 x 64 room: red 16 x 16 at its top-left, green 16 x 16 at (32, 32), blue elsewhere.
builder::RoomDef QuadrantRoom(builder::GameDataBuilder& b) {
  const int32_t red = frametest::AddSolidSprite(b, "spr_red", 16, 16, kRedQ);
  const int32_t green = frametest::AddSolidSprite(b, "spr_green", 16, 16, kGreenQ);
  builder::RoomDef room{
      .name = "rm", .width = 64, .height = 64, .colour = 0xFF0000, .record_version = 2};
  builder::RoomLayerDef assets{.name = "Assets", .id = 1, .kind = 3, .depth = 0};
  assets.sprites = {{.asset = red, .x = 0, .y = 0}, {.asset = green, .x = 32, .y = 32}};
  room.layers = {assets};
  return room;
}

using ViewGoldenTest = frametest::RunnerTest;

TEST_F(ViewGoldenTest, TwoViewsSideBySideScaleTheirPortsToTheSurface) {
  builder::GameDataBuilder b = NewGame(128, 64);
  builder::RoomDef room = QuadrantRoom(b);
  room.flags = 1;  // views enabled
  room.views = {{.visible = true,
                 .x = 0,
                 .y = 0,
                 .width = 32,
                 .height = 32,
                 .port_x = 0,
                 .port_y = 0,
                 .port_width = 32,
                 .port_height = 32},
                {.visible = true,
                 .x = 32,
                 .y = 32,
                 .width = 32,
                 .height = 32,
                 .port_x = 32,
                 .port_y = 0,
                 .port_width = 32,
                 .port_height = 32}};
  b.rooms.push_back(room);
  ASSERT_EQ(Run(b, 1), 0) << Log();
  ASSERT_EQ(frames_.size(), 1u) << Log();
  const frametest::Frame& f = frames_[0];
  // Ports cover 64 x 32 of a 128 x 64 surface: each is drawn twice as large.
  ExpectNear(f.At(4, 4), C(kRedQ), "view 0's red, scaled");
  ExpectNear(f.At(30, 30), C(kRedQ), "view 0's red ends at 32");
  ExpectNear(f.At(34, 34), C(kRoomBlue), "view 0 beyond the red");
  ExpectNear(f.At(68, 4), C(kGreenQ), "view 1's green at its port");
  ExpectNear(f.At(94, 30), C(kGreenQ), "view 1's green, scaled");
  ExpectNear(f.At(100, 40), C(kRoomBlue), "view 1 beyond the green");
}

TEST_F(ViewGoldenTest, RotatedAndScriptBuiltCamerasDrawUpright) {
  builder::GameDataBuilder b = NewGame(64, 64);
  builder::RoomDef room = QuadrantRoom(b);
  room.flags = 1;
  room.views = {{.visible = true,
                 .x = 0,
                 .y = 0,
                 .width = 64,
                 .height = 64,
                 .port_x = 0,
                 .port_y = 0,
                 .port_width = 64,
                 .port_height = 64}};
  b.rooms.push_back(room);
  // Frame 0: the camera turned by 90 degrees. Frame 1: the game's own set-up, a look-at with
  // up (0, 1, 0) and an orthographic projection of the window's size.
  ASSERT_EQ(Run(b, 2,
                [](int32_t n) {
                  CCamera* c = Camera_Manager().GetCamera(Room_Current()->views[0].cameraId);
                  ASSERT_NE(c, nullptr);
                  if (n == 0) {
                    c->angle = 90;
                    c->viewDirty = true;
                    return;
                  }
                  float view[16], projection[16];
                  const float eye[3] = {32, 32, -10}, at[3] = {32, 32, 0}, up[3] = {0, 1, 0};
                  Matrix_BuildLookAt(view, eye, at, up);
                  Matrix_BuildOrtho(projection, 64, 64, -255, 10000);
                  c->angle = 0;
                  c->SetViewMat(view);
                  c->SetProjMat(projection);
                  c->viewDirty = false;
                }),
            0)
      << Log();
  ASSERT_EQ(frames_.size(), 2u) << Log();
  const frametest::Frame& rotated = frames_[0];
  ExpectNear(rotated.At(4, 4), C(kRoomBlue), "the red corner left the top-left");
  const bool topRight = rotated.At(59, 4)[0] > 200, bottomLeft = rotated.At(4, 59)[0] > 200;
  EXPECT_TRUE(topRight != bottomLeft) << "the red quadrant turned into one other corner";
  const frametest::Frame& own = frames_[1];
  ExpectNear(own.At(4, 4), C(kRedQ), "red at the top-left: upright");
  ExpectNear(own.At(36, 36), C(kGreenQ), "green below and right of the centre");
  ExpectNear(own.At(36, 4), C(kRoomBlue), "room colour");
}

TEST_F(ViewGoldenTest, KeepAspectPillarBoxesTheSurfaceAndTheGUIFollowsIt) {
  builder::GameDataBuilder b = NewGame(1920, 1080);
  const int32_t green = frametest::AddSolidSprite(b, "spr_green", 8, 8, Abgr(0, 255, 0));
  builder::ObjectDef gui{.name = "obj_gui"};
  gui.events = {{.type = 8, .number = 64, .code = frametest::CODE_tkl_ev0}};
  b.objects.push_back(gui);
  frametest::g_events[0] = [green](CInstance*) {
    Sprite_Get(green)->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  };
  builder::RoomDef room{.name = "rm",
                        .width = 640,
                        .height = 480,
                        .colour = 0x0000FF,
                        .record_version = 2,
                        .instances = {{.object = 0, .id = 100001}}};
  b.rooms.push_back(room);
  std::vector<std::pair<int32_t, frametest::Rgba>> seen;
  std::vector<frametest::Rgba> guiPixels;
  ASSERT_EQ(Run(
                b, 1,
                [](int32_t) {
                  Run_State().pendingSurfaceWidth = 640;
                  Run_State().pendingSurfaceHeight = 480;
                  Run_State().pendingSurfaceResize = true;
                  Display_State().keepAspect = true;
                },
                [&](int32_t) {
                  // The GUI's (0, 0) is the drawn rectangle's corner, scaled by 1440 / 640.
                  for (auto [x, y] : {std::pair{245, 5}, {256, 16}, {259, 5}, {235, 5}}) {
                    const auto p = Screen_ReadPixels(x, y, 1, 1);
                    ASSERT_EQ(p.size(), 4u);
                    guiPixels.push_back({p[0], p[1], p[2], p[3]});
                  }
                  for (int32_t x : {100, 238, 242, 960, 1677, 1681, 1800}) {
                    const auto p = Screen_ReadPixels(x, 540, 1, 1);
                    ASSERT_EQ(p.size(), 4u);
                    seen.push_back({x, {p[0], p[1], p[2], p[3]}});
                  }
                }),
            0)
      << Log();
  ASSERT_EQ(guiPixels.size(), 4u);
  ExpectNear(guiPixels[0], C(Abgr(0, 255, 0)), "GUI sprite at the image's corner");
  ExpectNear(guiPixels[1], C(Abgr(0, 255, 0)), "GUI sprite scaled to 18 pixels (240 to 258)");
  ExpectNear(guiPixels[2], C(Abgr(255, 0, 0)), "beyond the GUI sprite");
  const frametest::Rgba black{0, 0, 0, 255};
  ExpectNear(guiPixels[3], black, "the bar left of the GUI sprite");
  ASSERT_EQ(seen.size(), 7u);
  for (const auto& [x, p] : seen) {
    const bool inside = x > 240 && x < 1680;
    // The bars are black whatever the window colour is.
    ExpectNear(p, inside ? C(Abgr(255, 0, 0)) : black,
               (inside ? "image at x " : "bar at x ") + std::to_string(x));
  }
}

}  // namespace

}  // namespace frame_golden_test
