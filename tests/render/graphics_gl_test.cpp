// The graphics entry points on the GL back end (SDL's offscreen driver over llvmpipe): start-up
// and the default texture, the first frame, the view area, a clear of part of the target and
// the splash, read back from the back-buffer texture before the present.
#include <SDL2/SDL_pixels.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "data/timing.h"
#include "draw_fixture.h"
#include "gl_display.h"
#include "gpu/gl_device.h"
#include "host/debug_overlay.h"
#include "host/input_link.h"
#include "host/misc_builtins.h"
#include "input/hooks.h"
#include "input/input.h"
#include "input/virtual_keys.h"
#include "png_fixture.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace graphics_gl_test {

namespace {

using rendertest::ExpectNear;
using rendertest::Rgba;

class GlGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(nullptr);
    Render_InstallTextureNatives();
  }
  void TearDown() override {
    Graphics_ShutdownDisplay();
    Texture_FreeAll();
    Display_ResetForTests();
    StateManager_Init();
    Texture_SetNativeOps(nullptr);
  }
  bool Init(int32_t w, int32_t h) {
    w_ = w;
    h_ = h;
    return Graphics_InitDisplay(w, h, 0) && Display_Device() != nullptr;
  }
  // The back-buffer texture's pixel (x, y), row 0 at the top.
  Rgba Pixel(int32_t x, int32_t y) {
    const auto bytes = rendertest::ReadBack(Texture_BackBuffer()->texture, w_, h_, gpu::Format::kR8G8B8A8Unorm);
    Rgba p;
    memcpy(p.data(), bytes.data() + (static_cast<size_t>(y) * w_ + x) * 4, 4);
    return p;
  }
  // A quad of one colour over a room rectangle, in format 16.
  void Quad(float x0, float y0, float x1, float y1, uint32_t colour) {
    struct V {
      float x, y, z;
      uint32_t c;
    };
    auto* v = static_cast<V*>(VertexBuilder_AllocVerts(kPrTriangleStrip, nullptr, kVertexPosColour, 4));
    v[0] = {x0, y0, 0, colour};
    v[1] = {x1, y0, 0, colour};
    v[2] = {x0, y1, 0, colour};
    v[3] = {x1, y1, 0, colour};
    VertexBuilder_Flush();
  }

  int32_t w_ = 0, h_ = 0;
};

TEST_F(GlGraphicsTest, StartUpGivesABlackFrameAndAWhiteDefaultTextureThatASecondStartUpKeeps) {
  // SDL reports an ordinary desktop as XRGB8888 (24 bits of colour in 4 bytes): 32 bits.
  EXPECT_EQ(gpu::Gl_BitsPerPixel(SDL_PIXELFORMAT_RGB888), 32);
  EXPECT_EQ(gpu::Gl_BitsPerPixel(SDL_PIXELFORMAT_RGB565), 16);
  ASSERT_TRUE(Init(16, 8));
  ASSERT_TRUE(Graphics_BeginFrame());
  ASSERT_TRUE(Graphics_EndFrame(true));
  for (int32_t y : {0, 7})
    for (int32_t x : {0, 15}) ExpectNear(Pixel(x, y), {0, 0, 0, 0}, 0, "first frame");

  auto white = [](int32_t id) {
    CNativeTexture* t = Texture_GetNativeTexture(id);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return Rgba{};
    EXPECT_EQ(t->width, 1);
    EXPECT_EQ(t->height, 1);
    Texture_Prefetch(t);
    const auto b = rendertest::ReadBack(t->texture, 1, 1, gpu::Format::kR8G8B8A8Unorm);
    return Rgba{b[0], b[1], b[2], b[3]};
  };
  const int32_t first = Graphics_Display().defaultTexture;
  ASSERT_GE(first, 0);
  CNativeTexture* native = Texture_GetNativeTexture(first);
  ExpectNear(white(first), {255, 255, 255, 255}, 0, "default texture");
  // The second start-up empties the table and enters the same native texture again.
  ASSERT_TRUE(Init(16, 8));
  const int32_t second = Graphics_Display().defaultTexture;
  EXPECT_EQ(Texture_GetNativeTexture(second), native);
  EXPECT_EQ(Texture_Count(), 1);
  ExpectNear(white(second), {255, 255, 255, 255}, 0, "kept default texture");
}

TEST_F(GlGraphicsTest, TheViewAreaPutsRoomOriginAtTheTopLeft) {
  ASSERT_TRUE(Init(64, 64));
  ASSERT_TRUE(Graphics_BeginFrame());
  Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  Graphics_SetViewArea(0, 0, 64, 64, 0);
  Quad(0, 0, 8, 8, 0xFF0000FFu);
  ExpectNear(Pixel(1, 1), {255, 0, 0, 255}, 2, "top left");
  ExpectNear(Pixel(7, 6), {255, 0, 0, 255}, 2, "inside");
  ExpectNear(Pixel(1, 60), {0, 0, 0, 255}, 2, "bottom left");
  ExpectNear(Pixel(60, 1), {0, 0, 0, 255}, 2, "top right");
  ExpectNear(Pixel(9, 9), {0, 0, 0, 255}, 2, "outside");
  Graphics_EndFrame(false);
}

TEST_F(GlGraphicsTest, ThePresentedWindowShowsWhatScreenSaveReads) {
  // The back-buffer texture reaches the window without the copy into the swap chain's buffer;
  // the window must still show it upright and unchanged, frame after frame.
  ASSERT_TRUE(Init(32, 16));
  ASSERT_TRUE(Display_Device()->CanPresentTexture());
  for (uint32_t corner : {0xFF0000FFu, 0xFF33CC66u}) {
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_Clear(0xFF402010u, 1.0f, 0, 1);
    Graphics_SetViewArea(0, 0, 32, 16, 0);
    Quad(0, 0, 8, 4, corner);
    Quad(24, 12, 32, 16, 0x80FFFFFFu);
    ASSERT_TRUE(Graphics_EndFrame(true));
    const std::vector<uint8_t> saved = Screen_ReadPixels(0, 0, 32, 16);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> window = gpu::Gl_ReadWindowPixels(Display_Device(), &w, &h);
    ASSERT_EQ(w, 32);
    ASSERT_EQ(h, 16);
    ASSERT_EQ(window.size(), saved.size());
    // The window has no alpha channel (it reads back opaque): red, green and blue must agree.
    for (size_t i = 0; i < saved.size(); ++i)
      if (i % 4 != 3) {
        ASSERT_NEAR(window[i], saved[i], 1)
            << "byte " << i << " of pixel (" << (i / 4) % 32 << ", " << i / 4 / 32 << ")";
      }
    ExpectNear({window[0], window[1], window[2], window[3]},
               {static_cast<uint8_t>(corner), static_cast<uint8_t>(corner >> 8),
                static_cast<uint8_t>(corner >> 16), 255},
               1, "top left of the window");
  }
}

TEST_F(GlGraphicsTest, AClearOfPartOfTheTargetIsDrawnInTheSameColourAndLeavesTheRest) {
  ASSERT_TRUE(Init(32, 32));
  ASSERT_TRUE(Graphics_BeginFrame());
  Graphics_Clear(0xFF0000FFu, 1.0f, 0, 7);
  const Rgba red = Pixel(20, 20);
  ExpectNear(red, {255, 0, 0, 255}, 0, "full clear");
  Graphics_SetViewport(4, 4, 8, 8);
  Graphics_Clear(0xC0336699u, 1.0f, 0, 7);
  const Rgba drawn = Pixel(6, 6);
  ExpectNear(Pixel(20, 20), red, 0, "outside the viewport");
  ExpectNear(Pixel(2, 2), red, 0, "before the viewport");
  Graphics_SetViewport(0, 0, 32, 32);
  Graphics_Clear(0xC0336699u, 1.0f, 0, 7);
  ExpectNear(Pixel(20, 20), drawn, 0, "direct clear against the drawn one");
  ExpectNear(drawn, {0x99, 0x66, 0x33, 0xC0}, 0, "the colour's bytes");
  Graphics_EndFrame(false);
}

TEST_F(GlGraphicsTest, TheSplashIsLetterBoxedForFiveFramesWithFilteringRestored) {
  ASSERT_TRUE(Init(64, 32));  // twice as wide as the square image: bars left and right
  const std::vector<uint8_t> rgba = [] {
    std::vector<uint8_t> p;
    for (int i = 0; i < 16 * 16; ++i) p.insert(p.end(), {200, 100, 50, 255});
    return p;
  }();
  const std::vector<uint8_t> png = rendertest::MakePng(16, 16, rgba);
  Graphics_SetTexFilterAll(false);
  Graphics_DrawSplash(png.data(), png.size(), 5);
  EXPECT_FALSE(Graphics_IsTexFilterOn());
  ExpectNear(Pixel(32, 16), {200, 100, 50, 255}, 2, "centre");
  ExpectNear(Pixel(20, 2), {200, 100, 50, 255}, 2, "image edge");
  ExpectNear(Pixel(4, 16), {0, 0, 0, 255}, 2, "left bar");
  ExpectNear(Pixel(60, 16), {0, 0, 0, 255}, 2, "right bar");
  // Bytes that are not a PNG draw nothing.
  Graphics_DrawSplash(rgba.data(), rgba.size(), 5);
  ExpectNear(Pixel(32, 16), {200, 100, 50, 255}, 2, "unchanged");
}

}  // namespace

namespace {

// The overlay's timing bars drawn by the renderer's kit on llvmpipe: with only "Total" the bar
// covers the frame's share of 1/15 s of the width; a longer frame covers the whole width.
TEST_F(GlGraphicsTest, OverlayTotalBarCoversTheFramesShareOfAFifteenthOfASecond) {
  ASSERT_TRUE(Init(64, 32));
  Render_InstallDebugOverlayKit();
  DebugOverlay_Init();
  const uint32_t flags = DebugOverlay_Flags();
  DebugOverlay_Flags() = 2;
  const Rgba total = {0x80, 0, 0, 255};  // 0xff000080: red 0x80 in the renderer's colour order
  for (const int32_t ms : {20, 80}) {
    // The frame lasts exactly ms on the manual clock, however busy the machine is.
    constexpr int64_t kStart = 1'000'000;
    Timing_SetManualTime(kStart);
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    DebugTiming_BeginFrame();
    Timing_SetManualTime(kStart + int64_t{ms} * 1000);
    DebugOverlay_EndFrame();
    const DebugOverlayQuad bar = DebugOverlay_LastBars().at(0);
    if (ms == 20) {
      ASSERT_LT(bar.x1, 56.0f) << "a 20 ms frame fills about 30% of the width";
      ExpectNear(Pixel(static_cast<int32_t>(bar.x1 / 2) | 1, 15), total, 2, "inside the bar");
      ExpectNear(Pixel(static_cast<int32_t>(bar.x1) + 4, 15), {0, 0, 0, 255}, 2, "past its end");
      ExpectNear(Pixel(static_cast<int32_t>(bar.x1 / 2) | 1, 25), {0, 0, 0, 255}, 2, "below it");
      ExpectNear(Pixel(16, 9), {255, 255, 255, 255}, 2, "the first quarter tick");
    } else {
      EXPECT_GT(bar.x1, 64.0f);
      ExpectNear(Pixel(62, 15), total, 2, "a long frame runs past the right edge");
    }
    Graphics_EndFrame(false);
  }
  Timing_UseRealClock();
  DebugOverlay_Flags() = flags;
  DebugOverlay_DrawKit() = DebugOverlayDrawKit{};
}

// A visible virtual key drawn by the input layer through the hooks the host installs, which
// reach the renderer's overlay kit: its rectangle in window pixels, nothing outside it; a hidden
// key draws nothing.
TEST_F(GlGraphicsTest, VisibleVirtualKeysAreDrawnThroughTheOverlayKit) {
  ASSERT_TRUE(Init(64, 32));
  Render_InstallDebugOverlayKit();
  InputLink_Install();
  Input_Hooks().windowSize = [](int32_t* w, int32_t* h) {
    *w = 64;
    *h = 32;
  };
  Input_Hooks().appSurfaceOffset = nullptr;
  IO_Init({});
  const int32_t handle = IO_VirtualKeyAdd(8, 4, 16, 12, 65);
  ASSERT_GT(handle, 0);
  for (const bool visible : {false, true}) {
    IO_VirtualKeys()[handle - 1].flags = visible ? 3 : 1;
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    IO_DrawVirtualKeys();
    const Rgba inside = visible ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
    ExpectNear(Pixel(15, 9), inside, 2, visible ? "inside the key" : "hidden key");
    ExpectNear(Pixel(9, 5), inside, 2, "near its top-left corner");
    ExpectNear(Pixel(30, 9), {0, 0, 0, 255}, 2, "right of it");
    ExpectNear(Pixel(15, 20), {0, 0, 0, 255}, 2, "below it");
    Graphics_EndFrame(false);
  }
  IO_ResetProcessState();
  DebugOverlay_DrawKit() = DebugOverlayDrawKit{};
}

}  // namespace

}  // namespace graphics_gl_test
