// The frame sequence's rules on the runner: an unbalanced surface stack ends the frame before
// the copy, the GUI and the cursor; the application surface freed while disabled, restored
// when enabled again, and resized at the next frame; a view drawing into its own surface; views
// enabled with none visible; a speed-limited camera following a moving instance.
#include <gtest/gtest.h>

#include <vector>

#include "camera/camera.h"
#include "frame/frame_render.h"
#include "data/buffer_table.h"
#include "frame_fixture.h"
#include "gpu/gl_device.h"
#include "host/saved_game.h"
#include "host/run_state.h"
#include "input/input.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/surface.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/error.h"
#include "sprite/sprite.h"
#include "support/registry_call.h"
#include "texture/texture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace frame_rules_test {

namespace {

using frametest::Abgr;
using frametest::C;
using frametest::ExpectNear;

constexpr uint32_t kBlue = Abgr(0, 0, 255), kRed = Abgr(255, 0, 0), kGreen = Abgr(0, 255, 0);
constexpr uint32_t kCyan = Abgr(0, 255, 255);

bool Near(frametest::Rgba p, uint32_t c) {
  const frametest::Rgba w = C(c);
  for (int i = 0; i < 3; ++i)
    if (std::abs(int{p[i]} - int{w[i]}) > 2) return false;
  return true;
}

double Real(const RValue& v) {
  return RValue_ToReal(v);
}

using FrameRulesTest = frametest::RunnerTest;

TEST_F(FrameRulesTest, ASurfaceLeftPushedEndsTheFrameBeforeCopyGUIAndCursor) {
  builder::GameDataBuilder b = NewGame(32, 32);
  const int32_t cyan = frametest::AddSolidSprite(b, "spr_cyan", 8, 8, kCyan);
  builder::ObjectDef obj{.name = "obj"};
  obj.events = {{.type = 8, .number = 0, .code = frametest::CODE_tkl_ev0},
                {.type = 8, .number = 64, .code = frametest::CODE_tkl_ev1}};
  b.objects.push_back(obj);
  b.rooms.push_back({.name = "rm",
                     .width = 32,
                     .height = 32,
                     .colour = 0xFF0000,
                     .record_version = 2,
                     .instances = {{.object = 0, .id = 100001}}});
  int32_t surface = -1, frame = 0;
  bool erred[2] = {};
  frametest::g_events[0] = [&](CInstance*) {
    if (frame == 0) Surface_SetTarget(0, surface);
  };
  frametest::g_events[1] = [&](CInstance*) {
    Sprite_Get(cyan)->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  };
  // Errors suppressed, as the tests of error paths run: the frame still ends at the check.
  const bool suppressed = Error_SetSuppressed(true);
  const int code = Run(
      b, 2,
      [&](int32_t n) {
        frame = n;
        Error_ClearOccurred();
        if (n == 0) surface = Surface_Create(8, 8, -1);
        // The script's surface taken off again after the failed frame.
        if (n == 1) {
          ASSERT_TRUE(Surface_ResetTarget());
        }
        Run_State().cursorSprite = cyan;
        IO_StepState().deviceX[0] = 20;
        IO_StepState().deviceY[0] = 20;
      },
      [&](int32_t n) { erred[n] = Error_Occurred(); });
  Error_SetSuppressed(suppressed);
  ASSERT_EQ(code, 0) << Log();
  ASSERT_EQ(frames_.size(), 2u);
  EXPECT_TRUE(erred[0]) << "the unbalanced stack is an error";
  EXPECT_FALSE(erred[1]);
  EXPECT_FALSE(Near(frames_[0].At(12, 12), kBlue)) << "no copy of the application surface";
  EXPECT_FALSE(Near(frames_[0].At(2, 2), kCyan)) << "no GUI";
  EXPECT_FALSE(Near(frames_[0].At(22, 22), kCyan)) << "no cursor";
  ExpectNear(frames_[1].At(12, 12), C(kBlue), "balanced again: the copy");
  ExpectNear(frames_[1].At(2, 2), C(kCyan), "the GUI");
  ExpectNear(frames_[1].At(22, 22), C(kCyan), "the cursor");
}

TEST_F(FrameRulesTest, TheApplicationSurfaceFollowsEnableAndResizeAtTheNextFrame) {
  builder::GameDataBuilder b = NewGame(48, 32);
  b.rooms.push_back(
      {.name = "rm", .width = 48, .height = 32, .colour = 0xFF0000, .record_version = 2});
  int32_t first = -1;
  double resized = -1, refused = -1;
  int32_t widthAfterCall = -1;
  std::vector<int32_t> ids, widths;
  bool refusedErred = false;
  const bool suppressed = Error_SetSuppressed(true);
  const int code = Run(
      b, 5,
      [&](int32_t n) {
        const RValue app = RValue_Real(Run_State().applicationSurface);
        if (n == 1) test::RegistryCall("application_surface_enable", {RValue_Real(0)});
        if (n == 2) test::RegistryCall("application_surface_enable", {RValue_Real(1)});
        if (n == 3) {
          resized =
              Real(test::RegistryCall("surface_resize", {app, RValue_Real(24), RValue_Real(16)}));
          widthAfterCall = Surface_GetWidth(Surface_GetApplicationSurface());
        }
        if (n == 4) {
          Error_ClearOccurred();
          refused =
              Real(test::RegistryCall("surface_resize", {app, RValue_Real(9000), RValue_Real(16)}));
          refusedErred = Error_Occurred();
        }
      },
      [&](int32_t n) {
        if (n == 0) first = Surface_GetApplicationSurface();
        ids.push_back(static_cast<int32_t>(Run_State().applicationSurface));
        widths.push_back(Surface_GetWidth(Surface_GetApplicationSurface()));
      });
  Error_SetSuppressed(suppressed);
  ASSERT_EQ(code, 0) << Log();
  ASSERT_EQ(frames_.size(), 5u);
  ASSERT_GE(first, 0);
  EXPECT_EQ(widths[0], 48);
  // Disabled: freed, and the views drew straight into the window.
  EXPECT_EQ(ids[1], static_cast<int32_t>(RUN_APPLICATION_SURFACE_NONE));
  EXPECT_FALSE(Surface_Exists(first));
  ExpectNear(frames_[1].At(40, 20), C(kBlue), "room drawn into the window");
  // Enabled again: a new surface at the size it had.
  EXPECT_GE(ids[2], 0);
  EXPECT_EQ(widths[2], 48);
  ExpectNear(frames_[2].At(40, 20), C(kBlue), "room copied from the new surface");
  // surface_resize answers 1 at once; the size changes with the next frame.
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(widthAfterCall, 48);
  EXPECT_EQ(widths[3], 24);
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(refusedErred) << "a size outside 1..8192 is an error";
  EXPECT_EQ(widths[4], 24);
}

// The window shows the frame without the application surface being drawn into the back buffer
// first; screen_save and the window must still agree, before and after the GUI draws on top.
TEST_F(FrameRulesTest, TheWindowScreenSaveAndTheApplicationSurfaceShowTheSameFrame) {
  // Larger than the fixture's own read-back, which would fill the back buffer itself.
  constexpr int32_t kW = 400, kH = 300;
  builder::GameDataBuilder b = NewGame(kW, kH);
  const int32_t cyan = frametest::AddSolidSprite(b, "spr_cyan", 8, 8, kCyan);
  const int32_t red = frametest::AddSolidSprite(b, "spr_red", 8, 8, kRed);
  builder::ObjectDef obj{.name = "obj"};
  obj.events = {{.type = 8, .number = 0, .code = frametest::CODE_tkl_ev0},
                {.type = 8, .number = 64, .code = frametest::CODE_tkl_ev1}};
  b.objects.push_back(obj);
  b.rooms.push_back({.name = "rm",
                     .width = kW,
                     .height = kH,
                     .colour = 0xFF0000,
                     .record_version = 2,
                     .instances = {{.object = 0, .id = 100001}}});
  int32_t frame = 0;
  frametest::g_events[0] = [&](CInstance*) {
    Sprite_Get(cyan)->Draw(0, 10.0f + static_cast<float>(frame), 10, 1, 1, 0, 0xFFFFFF, 1);
  };
  // The GUI draws in frame 1 only.
  frametest::g_events[1] = [&](CInstance*) {
    if (frame == 1) Sprite_Get(red)->Draw(0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  };
  struct Shot {
    std::vector<uint8_t> window, screen, surface;
  };
  std::vector<Shot> shots;
  const int code = Run(b, 4, [&](int32_t n) {
    frame = n;
    if (n == 0) return;
    // The frame before, as the window shows it, as screen_save reads it and as the surface holds it.
    Shot s;
    int32_t w = 0, h = 0;
    s.window = gpu::Gl_ReadWindowPixels(Display_Device(), &w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    s.screen = Screen_ReadPixels(0, 0, kW, kH);
    s.surface = Graphics_ReadPixels(
        Texture_GetNativeTexture(Surface_GetTexture(Surface_GetApplicationSurface())), 0, 0, kW, kH);
    shots.push_back(std::move(s));
  });
  ASSERT_EQ(code, 0) << Log();
  ASSERT_EQ(shots.size(), 3u);
  auto at = [&](const std::vector<uint8_t>& p, int32_t x, int32_t y) {
    const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
    return frametest::Rgba{p[i], p[i + 1], p[i + 2], p[i + 3]};
  };
  for (int32_t f = 0; f < 3; ++f) {
    const Shot& s = shots[f];
    ASSERT_EQ(s.window.size(), s.screen.size());
    ASSERT_EQ(s.surface.size(), s.screen.size());
    // The window reads back opaque: red, green and blue must agree.
    for (size_t i = 0; i < s.screen.size(); ++i)
      if (i % 4 != 3) {
        ASSERT_NEAR(s.window[i], s.screen[i], 1) << "frame " << f << ", byte " << i;
      }
    const std::string in = "frame " + std::to_string(f);
    ExpectNear(at(s.screen, 12 + f, 12), C(kCyan), in + ": the instance");
    ExpectNear(at(s.surface, 12 + f, 12), C(kCyan), in + ": the instance on the surface");
    ExpectNear(at(s.screen, 2, 2), C(kBlue), in + ": the room colour");
    ExpectNear(at(s.surface, 104, 104), C(kBlue), in + ": no GUI on the surface");
    ExpectNear(at(s.screen, 104, 104), C(f == 1 ? kRed : kBlue), in + ": the GUI");
  }
}

// A 64 x 64 room: red at its top-left 16 x 16, green at (32, 32), blue elsewhere; views on.
builder::GameDataBuilder ViewRoom(frametest::RunnerTest& t, builder::GameDataBuilder b,
                                  std::vector<builder::RoomViewDef> views) {
  const int32_t red = frametest::AddSolidSprite(b, "spr_red", 16, 16, kRed);
  const int32_t green = frametest::AddSolidSprite(b, "spr_green", 16, 16, kGreen);
  builder::RoomDef room{
      .name = "rm", .width = 64, .height = 64, .colour = 0xFF0000, .flags = 1, .record_version = 2};
  builder::RoomLayerDef assets{.name = "Assets", .id = 1, .kind = 3, .depth = 0};
  assets.sprites = {{.asset = red}, {.asset = green, .x = 32, .y = 32}};
  room.layers = {assets};
  room.views = std::move(views);
  b.rooms.push_back(room);
  (void)t;
  return b;
}

TEST_F(FrameRulesTest, AViewWithATargetSurfaceDrawsIntoItAtItsFullSize) {
  builder::GameDataBuilder b =
      ViewRoom(*this, NewGame(64, 64),
               {{.visible = true, .width = 64, .height = 64, .port_width = 16, .port_height = 16}});
  std::vector<uint8_t> pixels;
  int32_t surface = -1;
  ASSERT_EQ(Run(
                b, 1,
                [&](int32_t) {
                  surface = Surface_Create(32, 16, -1);
                  Room_Current()->views[0].surfaceId = surface;
                },
                [&](int32_t) {
                  pixels = Graphics_ReadPixels(
                      Texture_GetNativeTexture(Surface_GetTexture(surface)), 0, 0, 32, 16);
                }),
            0)
      << Log();
  ASSERT_EQ(pixels.size(), 32u * 16u * 4u);
  auto at = [&](int32_t x, int32_t y) {
    const size_t i = (static_cast<size_t>(y) * 32 + x) * 4;
    return frametest::Rgba{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  };
  // The whole 64 x 64 view squeezed into 32 x 16; the port (16 x 16) is ignored.
  ExpectNear(at(2, 1), C(kRed), "red quarter");
  ExpectNear(at(20, 10), C(kGreen), "green at (32, 32) of the room");
  ExpectNear(at(28, 2), C(kBlue), "room colour");
  EXPECT_FALSE(Near(frames_[0].At(40, 40), kBlue)) << "nothing of the room in the window";
}

TEST_F(FrameRulesTest, ViewsEnabledWithNoneVisibleDrawNoRoomButRunTheOtherStages) {
  builder::GameDataBuilder b = ViewRoom(*this, NewGame(32, 32), {{.visible = false}});
  builder::ObjectDef obj{.name = "obj"};
  obj.events = {{.type = 8, .number = 76, .code = frametest::CODE_tkl_ev0},
                {.type = 8, .number = 77, .code = frametest::CODE_tkl_ev1},
                {.type = 8, .number = 64, .code = frametest::CODE_tkl_ev2},
                {.type = 8, .number = 0, .code = frametest::CODE_tkl_ev3}};
  b.objects.push_back(obj);
  b.rooms.back().instances = {{.object = 0, .id = 100001}};
  int32_t counts[4] = {};
  for (int32_t i = 0; i < 4; ++i)
    frametest::g_events[i] = [&counts, i](CInstance*) { ++counts[i]; };
  ASSERT_EQ(Run(b, 1), 0) << Log();
  EXPECT_EQ(counts[0], 1) << "pre-draw";
  EXPECT_EQ(counts[1], 1) << "post-draw";
  EXPECT_EQ(counts[2], 1) << "GUI";
  EXPECT_EQ(counts[3], 0) << "no view drew the room";
  EXPECT_FALSE(Near(frames_[0].At(20, 20), kBlue));
  EXPECT_FALSE(Near(frames_[0].At(4, 4), kRed));
}

TEST_F(FrameRulesTest, ASpeedLimitedCameraMovesAtMostItsSpeedPerStep) {
  builder::GameDataBuilder b = NewGame(32, 32);
  b.objects.push_back({.name = "obj_target"});
  builder::RoomDef room{.name = "rm", .width = 640, .height = 32, .flags = 1, .record_version = 2};
  room.instances = {{.x = 200, .y = 16, .object = 0, .id = 100001}};
  room.views = {{.visible = true,
                 .width = 32,
                 .height = 32,
                 .port_width = 32,
                 .port_height = 32,
                 .hborder = 8,
                 .vborder = 8,
                 .hspeed = 3,
                 .vspeed = 3,
                 .follow = 0}};
  b.rooms.push_back(room);
  std::vector<float> xs;
  ASSERT_EQ(
      Run(
          b, 6,
          [](int32_t n) {
            if (n == 0) Instance_Find(100001)->SetHSpeed(5);
          },
          [&](int32_t) {
            xs.push_back(Camera_Manager().GetCamera(Room_Current()->views[0].cameraId)->viewX);
          }),
      0)
      << Log();
  ASSERT_EQ(xs.size(), 6u);
  for (size_t i = 1; i < xs.size(); ++i)
    EXPECT_FLOAT_EQ(xs[i] - xs[i - 1], 3.0f) << i;
}

}  // namespace

namespace {

// The drawing area fits the room at its start: the right and bottom edges of the visible ports
// (at least 8 x 8), or the room size without views, clamped to the window. A saved game loaded
// later fits it again.
TEST_F(FrameRulesTest, TheDrawingAreaFitsTheRoomsViewsAtRoomStartAndAfterALoad) {
  const struct {
    const char* what;
    int32_t roomWidth, roomHeight, flags;
    std::vector<builder::RoomViewDef> views;
    int32_t width, height;
  } cases[] = {
      {"visible ports' edges; the invisible one is not counted",
       200, 200, 1,
       {{.visible = true, .port_width = 40, .port_height = 30},
        {.visible = true, .port_x = 40, .port_width = 20, .port_height = 36},
        {.visible = false, .port_width = 64, .port_height = 48}},
       60, 36},
      {"tiny ports grow to 8 x 8", 200, 200, 1, {{.visible = true, .port_width = 2, .port_height = 3}},
       8, 8},
      {"views off: the room size", 50, 40, 0, {}, 50, 40},
      {"clamped to the window", 300, 20, 0, {}, 64, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    builder::GameDataBuilder b = NewGame(64, 48);
    builder::RoomDef room{.name = "rm",
                          .width = c.roomWidth,
                          .height = c.roomHeight,
                          .flags = static_cast<uint16_t>(c.flags),
                          .record_version = 2};
    room.views = c.views;
    b.rooms.push_back(room);
    int32_t sizes[2][2] = {};
    int32_t buffer = -1;
    ASSERT_EQ(Run(b, 2,
                  [&](int32_t n) {
                    Graphics_GetDisplaySize(&sizes[n][0], &sizes[n][1]);
                    if (n != 0) return;
                    // Saved, spoiled, then loaded back before the next frame.
                    buffer = Buffer_Create(1024, BUFFER_GROW, 1);
                    ASSERT_TRUE(Game_SaveToBuffer(buffer));
                    Graphics_SetScreenSize(10, 10);
                    ASSERT_TRUE(Game_QueueLoad(buffer));
                  }),
              0)
        << Log();
    EXPECT_EQ(sizes[0][0], c.width);
    EXPECT_EQ(sizes[0][1], c.height);
    EXPECT_EQ(sizes[1][0], c.width) << "after the load";
    EXPECT_EQ(sizes[1][1], c.height) << "after the load";
  }
}

}  // namespace

}  // namespace frame_rules_test
