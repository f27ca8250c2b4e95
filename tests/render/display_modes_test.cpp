// Display-mode queries and changes on SDL's offscreen display.
#include <gtest/gtest.h>

#include "gl_display.h"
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

}  // namespace
