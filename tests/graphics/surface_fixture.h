// A GL display on SDL's offscreen driver with a window, a save area in a temporary folder and
// the graphics list registered; built-ins are called through the registry.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/buffer_table.h"
#include "data/files.h"
#include "data/paths.h"
#include "graphics/builtins.h"
#include "host/display.h"
#include "host/window.h"
#include "image/codecs.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "support/capture_console.h"
#include "support/registry_call.h"
#include "support/temp_dir.h"
#include "texture/texture.h"

namespace graphicstest {

// A built-in's result, or the text of the runtime error it raised.
using Outcome = test::CallOutcome;

inline Outcome Call(const char* name, std::vector<RValue> args) {
  return test::RegistryCallCatching(name, std::move(args));
}
inline double Real(const Outcome& o) {
  return o.result.Kind() == VALUE_REAL ? o.result.real : -12345.0;
}
inline RValue N(double v) {
  return RValue_Real(v);
}
inline RValue S(const char* text) {
  return RValue_String(text);
}

class SurfaceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::canonical(tmp_.path()).string();
    save_ = root_ + "/save";
    std::filesystem::create_directories(save_);
    Paths_Reset();
    Paths_SetGameDirectory(root_ + "/game");
    Paths_SetSaveAreaRoot(save_);
    Files_Init();
    saved_ = DebugConsole;
    DebugConsole = &console_;
    Window_Create(kW, kH);
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(nullptr);
    Render_InstallTextureNatives();
    Surface_ResetForTests();
    RenderTarget_Reset();
    ASSERT_TRUE(Graphics_InitDisplay(kW, kH, 0) && Display_Device() != nullptr);
    Graphics_SetTexFilterAll(false);
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    Function_FreeAll();
    Buffer_Init();
    Function_Graphics_Register();
    GifWriter_Register();
  }
  void TearDown() override {
    Graphics_EndFrame(false);
    Graphics_ShutdownDisplay();
    Texture_FreeAll();
    Surface_ResetForTests();
    Display_ResetForTests();
    StateManager_Init();
    Texture_SetNativeOps(nullptr);
    Window_Destroy();
    GifWriter_Reset();
    Buffer_Shutdown();
    Function_FreeAll();
    Codec_SetTextureGlobalScale(1);
    Display_ResetState();
    DebugConsole = saved_;
  }
  // A rectangle of one colour (word with red in the low byte) into the bound target.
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
  // A w x h surface cleared to black with a red left half.
  int32_t RedLeftSurface(int32_t w, int32_t h) {
    const int32_t s = static_cast<int32_t>(Real(Call("surface_create", {N(w), N(h)})));
    EXPECT_GE(s, 0);
    EXPECT_TRUE(Surface_SetTarget(0, s));
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Quad(0, 0, float(w / 2), float(h), 0xFF0000FFu);
    EXPECT_TRUE(Surface_ResetTarget());
    return s;
  }
  std::vector<uint8_t> DecodeSaved(const std::string& name, int32_t* w, int32_t* h) {
    const std::string bytes = test::ReadFile(save_ + "/" + name);
    uint8_t* p = PNG_DecodeImage(bytes.data(), bytes.size(), w, h, false);
    std::vector<uint8_t> out;
    if (p != nullptr) out.assign(p, p + size_t(*w) * size_t(*h) * 4);
    ReadPNG_Cleanup(p);
    return out;
  }

  static constexpr int32_t kW = 48, kH = 32;
  test::TempDir tmp_;
  std::string root_, save_;
  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
};

}  // namespace graphicstest
