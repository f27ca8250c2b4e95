// The graphics entry points and view helpers on the recording fake: view bounds, draw depth,
// fog, depth mode, screen size, the frame's end without a present and the display reset.
#include "render/graphics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "fake_fixture.h"
#include "host/display.h"
#include "host/views.h"
#include "host/window.h"
#include "platform/window.h"
#include "render/matrix.h"
#include "render/primitives.h"
#include "render/render.h"
#include "render/vertex_builder.h"

namespace {

using gpu::Op;
using rendertest::FakeTest;

bool g_version2 = false;
bool Version2() { return g_version2; }

class GraphicsTest : public FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    g_version2 = false;
    StateManager_SetVersion2Source(Version2);
    Graphics_ResetForTests();
  }
  // An opaque black triangle waiting in the batch.
  void Pending() {
    auto* v = static_cast<ColourVertex*>(
        VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexPosColour, 3));
    for (int i = 0; i < 3; ++i) v[i] = {0, 0, 0, 0xFF000000u};
  }
};

TEST_F(GraphicsTest, ViewBoundsKeepMarginsUnrotatedAndSwapSidesAtNinetyDegrees) {
  struct Case {
    float angle;
    int32_t left, top, right, bottom;
  };
  const Case unrotated[] = {{0.0f, 9, 19, 110, 70}, {0.0005f, 9, 19, 110, 70}, {-0.0009f, 9, 19, 110, 70}};
  for (const Case& c : unrotated) {
    View_SetBounds(10, 20, 100, 50, c.angle);
    const GraphicsDisplay& g = Graphics_Display();
    EXPECT_EQ(g.boundsLeft, c.left) << c.angle;
    EXPECT_EQ(g.boundsTop, c.top) << c.angle;
    EXPECT_EQ(g.boundsRight, c.right) << c.angle;
    EXPECT_EQ(g.boundsBottom, c.bottom) << c.angle;
  }
  // At 90 degrees the 100 x 50 view covers 50 x 100 about the same centre (60, 45).
  View_SetBounds(10, 20, 100, 50, 90);
  const GraphicsDisplay& g = Graphics_Display();
  EXPECT_NEAR(g.boundsRight - g.boundsLeft, 50, 1);
  EXPECT_NEAR(g.boundsBottom - g.boundsTop, 100, 1);
  EXPECT_NEAR((g.boundsLeft + g.boundsRight) / 2.0, 60, 1);
  EXPECT_NEAR((g.boundsTop + g.boundsBottom) / 2.0, 45, 1);
}

TEST_F(GraphicsTest, CullBoundsFollowTheInverseWorldAndHoldEverythingWithoutOne) {
  View_SetBounds(0, 0, 100, 50, 0);  // -0, -0, 100, 50 after the margins
  float world[16];
  Matrix_SetIdentity(world);
  world[12] = 10;  // world translated by (10, 0): the view is (-10, 0) in world space
  Matrix_SetState(kMatrixWorld, world);
  Graphics_InvalidateViewBounds();
  View_UpdateCullBounds();
  EXPECT_FALSE(Graphics_ViewBoundsStale());
  const GraphicsDisplay& g = Graphics_Display();
  EXPECT_EQ(g.cullMinX, -10);
  EXPECT_EQ(g.cullMaxX, 90);
  EXPECT_EQ(g.cullMinY, 0);
  EXPECT_EQ(g.cullMaxY, 50);
  // Not stale: nothing is recomputed.
  float zero[16] = {};
  Matrix_SetState(kMatrixWorld, zero);
  View_UpdateCullBounds();
  EXPECT_EQ(g.cullMinX, -10);
  Graphics_InvalidateViewBounds();
  View_UpdateCullBounds();
  EXPECT_EQ(g.cullMinX, INT32_MIN);
  EXPECT_EQ(g.cullMaxY, INT32_MAX);
}

TEST_F(GraphicsTest, DrawDepthIsClampedWhenDepthCountsAndZeroOtherwise) {
  struct Case {
    bool depthMode, version2;
    float asked, stored;
  };
  const Case cases[] = {{true, false, 20000, 16000}, {false, false, 20000, 0},
                        {false, true, 20000, 16000}, {true, false, -20000, -16000},
                        {false, true, 123.5f, 123.5f}};
  for (const Case& c : cases) {
    Graphics_SetDepthMode(c.depthMode);
    g_version2 = c.version2;
    Graphics_SetDrawDepth(c.asked);
    EXPECT_EQ(Graphics_GetDrawDepth(), c.stored) << c.depthMode << c.version2 << c.asked;
  }
}

uint64_t Bits(std::initializer_list<int> ids) {
  uint64_t m = 0;
  for (int id : ids) m |= uint64_t{1} << id;
  return m;
}

TEST_F(GraphicsTest, FogSetsItsFiveStatesWhenOnAndOnlyTheSwitchWhenOff) {
  GPUState().Flush();
  Graphics_SetFog(true, 0x332211, 10, 100);
  EXPECT_EQ(GPUState().RenderDirtyMask(), Bits({13, 15, 16, 17, 18}));
  EXPECT_EQ(GPUState().GetRenderState(kRsFogColour), 0xFF332211u);
  EXPECT_EQ(GPUState().GetRenderState(kRsFogStart), std::bit_cast<uint32_t>(10.0f));
  EXPECT_EQ(GPUState().GetRenderState(kRsFogEnd), std::bit_cast<uint32_t>(100.0f));
  GPUState().Flush();
  Graphics_SetFog(false, 0x445566, 20, 200);
  EXPECT_EQ(GPUState().RenderDirtyMask(), Bits({13}));
  EXPECT_EQ(GPUState().GetRenderState(kRsFogColour), 0xFF332211u);
  EXPECT_FALSE(Graphics_Settings().fog);
}

TEST_F(GraphicsTest, DepthModeAndScreenSizeDoNothingWhenUnchanged) {
  // The depth mode as it is: no flush, render state 1 untouched.
  GPUState().Flush();
  Pending();
  EXPECT_TRUE(Graphics_SetDepthMode(false));
  EXPECT_EQ(fake()->Count(Op::kDraw), 0u);
  EXPECT_EQ(GPUState().RenderDirtyMask(), 0u);
  // Changed: the pending draw goes first; the depth test follows the request flag.
  Graphics_SetDepthMode(true);
  EXPECT_EQ(fake()->Count(Op::kDraw), 1u);
  EXPECT_EQ(GPUState().GetRenderState(kRsDepthTest), 1u);
  Graphics_SetDepthTestRequest(false);
  EXPECT_EQ(GPUState().GetRenderState(kRsDepthTest), 0u);
  Graphics_SetDepthMode(false);

  // The screen size: the first one takes effect; the same again makes no call at all.
  Graphics_SetScreenSize(32, 24);
  int32_t w, h;
  Graphics_GetDisplaySize(&w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 24);
  Pending();
  fake()->ClearLog();
  Graphics_SetScreenSize(32, 24);
  EXPECT_TRUE(fake()->Log().empty());
  // Larger than the back buffer: clamped to it.
  Graphics_SetScreenSize(1000, 1000);
  Graphics_GetDisplaySize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(fake()->Count(Op::kDraw), 1u);
  EXPECT_EQ(Graphics_Display().viewportWidth, 64);
}

TEST_F(GraphicsTest, AFrameNotShownRunsOnlyThePacing) {
  Display_State().swapInterval = 1;
  ASSERT_TRUE(Graphics_BeginFrame());
  EXPECT_TRUE(Graphics_EndFrame(false));
  EXPECT_EQ(fake()->Count(Op::kPresent), 0u);
  EXPECT_EQ(fake()->Count(Op::kWaitVBlank), 1u);
  EXPECT_EQ(Graphics_Display().lastPresentTime, 0);
  Display_State() = DisplayState{};
}

// The reset keeps the device, so the state objects it had stay made; the next draw binds them
// again.
TEST_F(GraphicsTest, AResetDisplayBindsTheStateObjectsAgainAtTheNextDraw) {
  for (bool version2 : {false, true}) {
    g_version2 = version2;
    Pending();
    VertexBuilder_Flush();
    EXPECT_TRUE(Graphics_ResetDisplay());
    fake()->ClearLog();
    Pending();
    VertexBuilder_Flush();
    EXPECT_EQ(fake()->Count(Op::kSetBlendState), 1u) << version2;
    EXPECT_EQ(fake()->Count(Op::kSetDepthStencilState), 1u) << version2;
    EXPECT_EQ(fake()->Count(Op::kSetRasterizerState), 1u) << version2;
  }
}

// The display reset applies the pending client size: the back buffer, the window's drawing
// size and the display size follow, so does an application surface still at the window's size
// (not one the game sized), and the request is forgotten. Full screen goes through the swap
// chain and comes back to the size it left.
TEST_F(GraphicsTest, TheDisplayResetAppliesTheRequestedSizeAndFullScreen) {
  Window_ResetProcessState();
  DisplayState& d = Display_State();
  d.appSurfaceWidth = 64;
  d.appSurfaceHeight = 48;
  d.backBufferWidth = 64;
  d.backBufferHeight = 48;
  const struct {
    int32_t width, height;
    bool scripted;  // the game sized the application surface
    int32_t surfaceWidth;
  } cases[] = {{100, 80, false, 100}, {120, 90, true, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    d.appSurfaceFollowsWindow = !c.scripted;
    Window_SetSize(c.width, c.height);
    EXPECT_EQ(Window_State().resetCountdown, 10);
    Window_ResetCountdown() = 0;
    debug_.Reset();
    fake()->ClearLog();
    EXPECT_TRUE(Graphics_ResetDisplay());
    EXPECT_EQ(Display_BackBufferWidth(), c.width);
    EXPECT_EQ(Display_GetWindowHeight(), c.height);
    EXPECT_EQ(d.backBufferWidth, c.width);
    int32_t w = 0, h = 0;
    Graphics_GetDisplaySize(&w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(d.appSurfaceWidth, c.surfaceWidth);
    EXPECT_EQ(fake()->Count(Op::kResizeBuffers), 2u);
    EXPECT_NE(std::string(debug_.Text()).find("Resizing window...\n"), std::string::npos);
    EXPECT_EQ(Window_State().pendingClientWidth, -1);
  }
  // Full screen, and back to the size it left.
  Window_SetFullscreen(true);
  Window_ResetCountdown() = 0;
  fake()->ClearLog();
  Graphics_ResetDisplay();
  ASSERT_EQ(fake()->Count(Op::kSetFullscreen), 1u);
  EXPECT_TRUE(d.fullScreenActive);
  Window_SetFullscreen(false);
  Window_ResetCountdown() = 0;
  Graphics_ResetDisplay();
  EXPECT_FALSE(d.fullScreenActive);
  EXPECT_EQ(Display_BackBufferWidth(), 120);
  EXPECT_EQ(Window_State().savedWindowedWidth, -1);
  Window_ResetProcessState();
}

// Full screen switched off and on again before the display was back to a window: the way back
// that finally runs gives the size the window had, not the screen's (the back buffer's size
// while full screen, which the second switch on once saved as the size to go back to).
TEST_F(GraphicsTest, OffAndOnAgainBeforeTheWayBackKeepsTheSizeToGoBackTo) {
  const struct {
    const char* name;
    bool shownFullScreen;  // the display went full screen before the quick off and on
  } cases[] = {{"off and on while full screen", true}, {"on, off and on from a window", false}};
  auto reset = [] {
    Window_ResetCountdown() = 0;
    Graphics_ResetDisplay();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window_ResetProcessState();
    // The offscreen driver's screen is the size full screen takes.
    std::string error;
    ASSERT_TRUE(Sdl_VideoInit("offscreen", &error)) << error;
    Window_SetSize(120, 90);
    reset();
    ASSERT_EQ(Display_BackBufferWidth(), 120);
    Window_SetFullscreen(true);
    if (c.shownFullScreen) {
      reset();
      ASSERT_NE(Display_BackBufferWidth(), 120) << "the screen must differ from the window";
    }
    Window_SetFullscreen(false);
    Window_SetFullscreen(true);
    reset();
    EXPECT_TRUE(Display_State().fullScreenActive);
    Window_SetFullscreen(false);
    reset();
    EXPECT_FALSE(Display_State().fullScreenActive);
    EXPECT_EQ(Display_BackBufferWidth(), 120);
    EXPECT_EQ(Display_BackBufferHeight(), 90);
  }
  Window_ResetProcessState();
}

TEST_F(GraphicsTest, WithoutADeviceTheFrameFunctionsAnswerFalse) {
  Display_Shutdown();
  EXPECT_FALSE(Graphics_BeginFrame());
  EXPECT_FALSE(Graphics_EndFrame(true));
  Graphics_SetViewport(1, 2, 3, 4);
  EXPECT_EQ(Graphics_Display().viewportX, -1);
}

}  // namespace
