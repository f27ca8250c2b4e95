// Text on the GL back end (SDL's offscreen driver over llvmpipe): the built-in font draws small
// golden glyphs, and a file font whose page is smaller than the text's characters reads back
// equal to the same text drawn with a page that holds them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/paths.h"
#include "draw/draw_state.h"
#include "font/font.h"
#include "font/text.h"
#include "host/debug_overlay.h"
#include "host/fonts.h"
#include "host/run_state.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "support/temp_dir.h"
#include "texture/texture.h"

namespace {

constexpr int32_t kW = 160, kH = 40;

class FontGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(nullptr);
    Render_InstallTextureNatives();
    Surface_ResetForTests();
    RenderTarget_Reset();
    Font_Install();
    saved_ = DebugConsole;
    DebugConsole = &console_;
    ASSERT_TRUE(Graphics_InitDisplay(kW, kH, 0) && Display_Device() != nullptr);
    Graphics_SetTexFilterAll(false);
  }
  void TearDown() override {
    Text_Shutdown();
    Font_FreeAll();
    Font_SetMakers(nullptr);
    Run_State().fontTexturePageSize = 1024;
    Graphics_ShutdownDisplay();
    Texture_FreeAll();
    Surface_ResetForTests();
    Display_ResetForTests();
    StateManager_Init();
    Texture_SetNativeOps(nullptr);
    Paths_Reset();
    DebugConsole = saved_;
  }
  // Clears to opaque black, draws, and reads the frame back (RGBA rows from the top).
  template <typename F>
  std::vector<uint8_t> Frame(F draw) {
    EXPECT_TRUE(Graphics_BeginFrame());
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    GPUState().SetRenderState(kRsBlendEnable, 1);
    draw();
    VertexBuilder_Flush();
    std::vector<uint8_t> pixels = Screen_ReadPixels(0, 0, kW, kH);
    Graphics_EndFrame(false);
    return pixels;
  }
  TErrStreamConsole console_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(FontGlTest, TheBuiltInFontDrawsHelloAsSmallGoldenPixels) {
  const auto pixels = Frame([] {
    Draw_SetColour(0x00D7FF);  // gold: red 255, green 215, blue 0
    Text_Draw(10, 10, "Hello", -1, -1);
  });
  ASSERT_EQ(pixels.size(), size_t{kW} * kH * 4);
  int lit = 0, golden = 0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t* p = &pixels[(size_t(y) * kW + x) * 4];
      if (p[0] < 40) continue;
      ++lit;
      // Only inside the text's box: 5 glyphs of 9 pixels from (10, 10), one line of 17.
      EXPECT_TRUE(x >= 9 && x < 10 + 5 * 9 + 2 && y >= 9 && y < 10 + 17 + 1) << x << "," << y;
      EXPECT_LT(p[2], 20) << x << "," << y;  // no blue
      if (p[0] > 200 && p[1] > 150 && p[1] < 230) ++golden;
    }
  }
  EXPECT_GT(lit, 40);
  EXPECT_GT(golden, 10);
  EXPECT_LT(lit, 5 * 9 * 17);  // glyphs, not boxes
}

TEST_F(FontGlTest, ASmallGlyphPageReadsBackEqualToALargeOne) {
  test::TempDir dir;
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             dir.file("DejaVuSans.ttf"));
  Paths_SetGameDirectory(dir.str());
  Font_InitFreeType();
  const std::string text = "The quick brown fox jumps";
  std::vector<uint8_t> frames[2];
  int32_t cells[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    Run_State().fontTexturePageSize = i == 0 ? 1024 : 64;
    const int32_t font = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
    ASSERT_GE(font, 0) << console_.Text();
    cells[i] = dynamic_cast<GlyphFont*>(Font_Get(font))->glyphPage.slotCount;
    frames[i] = Frame([font, &text] {
      Draw_SetColour(0xFFFFFF);
      Text_SetFont(font);
      Text_Draw(2, 8, text.c_str(), -1, -1);
    });
  }
  ASSERT_LT(cells[1], 18);  // fewer cells than the text's distinct characters
  ASSERT_EQ(frames[0].size(), frames[1].size());
  int lit = 0, differ = 0;
  for (size_t i = 0; i < frames[0].size(); i += 4) {
    lit += frames[0][i] > 100;
    differ += std::abs(int(frames[0][i]) - int(frames[1][i])) > 2;
  }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(differ, 0);
}

// The debug overlay's text through the font library's kit and the renderer's: an outlined run is
// white edged with black over a grey frame, and a tab puts the rest at the next 64-pixel column.
TEST_F(FontGlTest, OverlayTextIsOutlinedAndATabStartsTheNext64PixelColumn) {
  Render_InstallDebugOverlayKit();
  const auto pixels = Frame([] {
    Graphics_Clear(0xFF808080u, 1.0f, 0, 7);
    DebugOverlay_BeginDraw();
    DebugDraw_TextOutlined(4, 4, 0xFF000000u, 0xFFFFFFFFu, "M\tM");
    DebugOverlay_EndDraw();
  });
  DebugOverlay_DrawKit() = DebugOverlayDrawKit{};
  // White and black pixels in the columns [x0, x1).
  auto count = [&](int32_t x0, int32_t x1) {
    std::pair<int32_t, int32_t> n{0, 0};
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kW + x) * 4];
        if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250) ++n.first;
        if (p[0] <= 5 && p[1] <= 5 && p[2] <= 5) ++n.second;
      }
    return n;
  };
  ASSERT_EQ(pixels.size(), size_t{kW} * kH * 4);
  // The first M (pen 4, a 9-pixel advance), its outline one pixel around it; the tab moves the
  // pen from 13 to 64. The outline's copies start at 3 and 5, and their tabs land on the same
  // column, so after the tab the outline shows only above and below the glyph.
  const struct {
    int32_t x0, x1;
    int32_t minWhite, minBlack;
    const char* what;
  } cases[] = {
      {0, 20, 10, 10, "the first M"},
      {20, 62, 0, 0, "the gap the tab leaves"},
      {62, 80, 10, 1, "the M after the tab"},
      {80, kW, 0, 0, "beyond the text"},
  };
  for (const auto& c : cases) {
    const auto [white, black] = count(c.x0, c.x1);
    if (c.minWhite > 0) {
      EXPECT_GE(white, c.minWhite) << c.what;
      EXPECT_GE(black, c.minBlack) << c.what << ": the outline";
    } else {
      EXPECT_EQ(white, 0) << c.what;
      EXPECT_EQ(black, 0) << c.what;
    }
  }
}

}  // namespace
