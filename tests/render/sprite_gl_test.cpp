// Sprite drawing on the GL back end (SDL's offscreen driver over llvmpipe): a frame held trimmed
// on a texture page reads back equal to its untrimmed source image.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "draw_fixture.h"
#include "gl_display.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

using rendertest::ExpectNear;
using rendertest::Rgba;

constexpr int32_t kW = 32, kH = 24;

TEST(GlSpriteTest, ATrimmedFrameReadsBackAsItsSourceImage) {
  Display_ResetForTests();
  StateManager_Init();
  Display_SetDeviceFactory(nullptr);
  Render_InstallTextureNatives();
  Render_InstallSpriteDrawing();
  Surface_ResetForTests();
  RenderTarget_Reset();
  tagIConsole* saved = DebugConsole;
  TErrStreamConsole console;
  DebugConsole = &console;
  ASSERT_TRUE(Graphics_InitDisplay(kW, kH, 0) && Display_Device() != nullptr);
  Graphics_SetTexFilterAll(false);
  ASSERT_TRUE(Graphics_BeginFrame());
  Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  Graphics_SetViewArea(0, 0, kW, kH, 0);

  // An 8 x 8 frame: transparent but for a 3 x 2 block at (4, 5): red, green, blue / white.
  const uint32_t block[2][3] = {{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u},
                                {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF0000FFu}};
  // The page holds the trimmed block at (10, 3) of a 16 x 8 page.
  std::vector<uint32_t> page(16 * 8, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      page[(3 + y) * 16 + 10 + x] = block[y][x];
  const int32_t texture = Texture_CreateFromPixels(16, 8, page.data(), page.size() * 4);
  ASSERT_GE(texture, 0);
  CTexturePageEntry entry{};
  const int16_t fields[] = {10, 3, 3, 2, 4, 5, 3, 2, 8, 8, static_cast<int16_t>(texture)};
  for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
    entry.Set(static_cast<CTexturePageEntry::Field>(f), fields[f]);
  CSprite sprite;
  sprite.width = sprite.height = 8;
  sprite.xOrigin = 2;
  sprite.yOrigin = 1;
  sprite.boundingRadius = 10;
  sprite.frameCount = 1;
  sprite.frameEntries = {&entry};

  // Origin (2, 1) at (10, 6): the frame's top-left lands on (8, 5), the block on (12, 10).
  sprite.Draw(0, 10, 6, 1, 1, 0, 0xFFFFFF, 1);
  VertexBuilder_Flush();
  const auto bytes = Screen_ReadPixels(0, 0, kW, kH);
  ASSERT_EQ(bytes.size(), size_t{kW} * kH * 4);
  auto at = [&](int x, int y) {
    Rgba p;
    memcpy(p.data(), bytes.data() + (static_cast<size_t>(y) * kW + x) * 4, 4);
    return p;
  };
  auto rgba = [](uint32_t c) {
    return Rgba{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
  };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      ExpectNear(at(12 + x, 10 + y), rgba(block[y][x]), 2,
                 "block pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  // Around the block the trimmed-away frame leaves the clear colour.
  for (auto [x, y] : {std::pair{11, 10}, {15, 10}, {12, 9}, {12, 12}, {8, 5}})
    ExpectNear(at(x, y), Rgba{0, 0, 0, 255}, 2, "outside (" + std::to_string(x) + ", " +
                                                   std::to_string(y) + ")");
  EXPECT_EQ(std::string(console.Text()).find("Error attempting"), std::string::npos);

  Graphics_EndFrame(false);
  Graphics_ShutdownDisplay();
  Texture_FreeAll();
  Surface_ResetForTests();
  Display_ResetForTests();
  StateManager_Init();
  Texture_SetNativeOps(nullptr);
  Sprite_SetDrawOps(nullptr);
  DebugConsole = saved;
}

}  // namespace
