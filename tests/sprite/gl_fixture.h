// A GL display on SDL's offscreen driver (llvmpipe) with the texture table's natives and the
// sprite drawing of the renderer installed, a 48 x 32 back buffer cleared to black, and a save
// area in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/files.h"
#include "data/paths.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "sprite/sprite.h"
#include "support/capture_console.h"
#include "support/temp_dir.h"
#include "texture/texture.h"

namespace spritetest {

class GlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths_Reset();
    std::filesystem::create_directories(tmp_.path() / "save");
    Paths_SetSaveAreaRoot(tmp_.file("save"));
    Files_Init();
    saved_ = DebugConsole;
    DebugConsole = &console_;
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(nullptr);
    Render_InstallTextureNatives();
    Render_InstallSpriteDrawing();
    Surface_ResetForTests();
    RenderTarget_Reset();
    ASSERT_TRUE(Graphics_InitDisplay(kW, kH, 0) && Display_Device() != nullptr);
    Graphics_SetTexFilterAll(false);
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Graphics_SetViewArea(0, 0, kW, kH, 0);
  }
  void TearDown() override {
    Sprite_FreeNames();
    Graphics_EndFrame(false);
    Graphics_ShutdownDisplay();
    Texture_FreeAll();
    Surface_ResetForTests();
    Display_ResetForTests();
    StateManager_Init();
    Texture_SetNativeOps(nullptr);
    Sprite_SetDrawOps(nullptr);
    Sprite_SetVectorDrawOps(nullptr);
    Sprite_SetTextureOps(nullptr);
    Sprite_SetHttpGet(nullptr);
    Sprite_SetInvalidateBBoxesHook(nullptr);
    Paths_Reset();
    DebugConsole = saved_;
  }
  // The back buffer's pixels after a flush.
  std::vector<uint8_t> Screen() {
    VertexBuilder_Flush();
    return Screen_ReadPixels(0, 0, kW, kH);
  }
  // A pixel of a w-wide block as 0xAABBGGRR.
  static uint32_t Pixel(const std::vector<uint8_t>& block, int32_t w, int x, int y) {
    uint32_t p;
    memcpy(&p, block.data() + (size_t(y) * size_t(w) + size_t(x)) * 4, 4);
    return p;
  }

  static constexpr int32_t kW = 48, kH = 32;
  test::TempDir tmp_;
  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
};

}  // namespace spritetest
