// Display-mode queries and changes on SDL's offscreen display, and the drawing size that full
// screen takes from the window.
#include <gtest/gtest.h>

#include "fake_fixture.h"
#include "gl_display.h"
#include "gpu/gl_device.h"
#include "host/display.h"
#include "platform/window.h"
#include "render/display.h"

namespace {

TEST(DisplayModes, QueriesReadSdlsModeAndTestsChangeNothing) {
  ASSERT_TRUE(rendertest::StartGlDisplay(32, 32));
  // SDL reports 24 bits for its 4-byte formats; the engine sees 32.
  EXPECT_EQ(Display_GetColourDepth(), 32);
  const int32_t w = Display_GetWidth(), h = Display_GetHeight();
  EXPECT_GT(w, 0);
  EXPECT_TRUE(Display_TestSettings(w, h, -1, -1));
  EXPECT_TRUE(Display_TestSettings(-1, -1, -1, 32));
  EXPECT_FALSE(Display_TestSettings(-1, -1, -1, 16));
  EXPECT_EQ(Display_GetWidth(), w);
  EXPECT_FALSE(Display_SetColourDepth(16));
  EXPECT_TRUE(Display_SetSwapInterval(0));
  Display_ResetForTests();
}

using rendertest::FakeTest;

// Without a window manager a window switched to full screen keeps its size (the fake device,
// like such a server, leaves the SDL window alone): the frame is then drawn for the window's
// drawable size, not for the desktop mode, so none of it falls outside the window.
TEST_F(FakeTest, AFullScreenSwitchDrawsForTheWindowsDrawableSize) {
  std::string error;
  ASSERT_TRUE(Sdl_VideoInit("offscreen", &error)) << error;
  SdlWindowDef def;
  def.width = 320;
  def.height = 200;
  ASSERT_TRUE(Sdl_CreateMainWindow(def, &error)) << error;
  gpu::DisplayModeInfo desktop;
  ASSERT_TRUE(gpu::Gl_CurrentDisplayMode(&desktop));
  ASSERT_NE(desktop.width, 320) << "the desktop and the window must differ for this test";
  int32_t w = 0, h = 0;
  Sdl_GetDrawableSize(Sdl_GetMainWindow(), &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);

  Display_State().fullScreenRequested = true;
  Display_ResizeWindow();
  EXPECT_EQ(Display_GetWindowWidth(), w);
  EXPECT_EQ(Display_GetWindowHeight(), h);
  EXPECT_EQ(Display_BackBufferWidth(), w);
  EXPECT_EQ(Display_BackBufferHeight(), h);
  EXPECT_EQ(Display_State().backBufferWidth, w);
  EXPECT_EQ(Display_State().backBufferHeight, h);

  Display_ResetState();
  Sdl_DestroyMainWindow();
  Sdl_VideoQuit();
}

}  // namespace
