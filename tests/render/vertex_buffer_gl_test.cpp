// Script vertex buffers on the GL back end (SDL's offscreen driver over llvmpipe): a frozen and
// an unfrozen buffer of a position-and-colour format drawn through vertex_submit read back as
// the colours they were written with; a white one under gpu_set_fog reads back as the fog; and
// formats of usage masks 22 and 30 draw through the textured and 3D pairs, sampling a texture.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "builtin_call.h"
#include "core/console.h"
#include "draw_fixture.h"
#include "render/display.h"
#include "render/gpu_builtins.h"
#include "render/graphics.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_buffer.h"
#include "render/vertex_builder.h"
#include "render/vertex_format.h"
#include "texture/texture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace vertex_buffer_gl_test {

namespace {

using builtincall::Call;
using rendertest::ExpectNear;
using rendertest::Rgba;

constexpr int32_t kW = 40, kH = 8;

// A buffer of the two triangles covering columns [x0, x1) of the target, in one colour.
double Quad(double format, double x0, double x1, double colour) {
  const double vb = Call("vertex_create_buffer").Real();
  Call("vertex_begin", {vb, format});
  const double corners[6][2] = {{x0, 0}, {x1, 0}, {x0, kH}, {x1, 0}, {x1, kH}, {x0, kH}};
  for (const auto& c : corners) {
    EXPECT_EQ(Call("vertex_position", {vb, c[0], c[1]}).error, "");
    EXPECT_EQ(Call("vertex_colour", {vb, colour, 1}).error, "");
  }
  EXPECT_EQ(Call("vertex_end", {vb}).error, "");
  return vb;
}

// Columns [x0, x1) in white, textured with the whole texture, in a format that also has
// texture coordinates (and, when `normals`, 3D positions and normals).
double TexturedQuad(double format, double x0, double x1, bool normals) {
  const double vb = Call("vertex_create_buffer").Real();
  Call("vertex_begin", {vb, format});
  const double corners[6][2] = {{x0, 0}, {x1, 0}, {x0, kH}, {x1, 0}, {x1, kH}, {x0, kH}};
  for (const auto& c : corners) {
    if (normals) {
      EXPECT_EQ(Call("vertex_position_3d", {vb, c[0], c[1], 0}).error, "");
      EXPECT_EQ(Call("vertex_normal", {vb, 0, 0, -1}).error, "");
    } else {
      EXPECT_EQ(Call("vertex_position", {vb, c[0], c[1]}).error, "");
    }
    EXPECT_EQ(Call("vertex_colour", {vb, 0xFFFFFF, 1}).error, "");
    EXPECT_EQ(Call("vertex_texcoord", {vb, c[0] == x0 ? 0.0 : 1.0, c[1] == 0 ? 0.0 : 1.0}).error, "");
  }
  EXPECT_EQ(Call("vertex_end", {vb}).error, "");
  return vb;
}

TEST(VertexBufferGlTest, BuffersDrawWhatWasWrittenThroughEveryPair) {
  Display_ResetForTests();
  StateManager_Init();
  Display_SetDeviceFactory(nullptr);
  Render_InstallTextureNatives();
  tagIConsole* saved = DebugConsole;
  TErrStreamConsole console;
  DebugConsole = &console;
  int32_t id = -1;
  if (!Function_FindByName("vertex_format_begin", &id)) VertexFormat_RegisterBuiltins();
  if (!Function_FindByName("vertex_begin", &id)) VertexBuffer_RegisterBuiltins();
  if (!Function_FindByName("gpu_set_fog", &id)) GPU_RegisterBuiltins();
  VertexFormat_ResetProcessState();
  VertexFormat_Install();
  VertexBuffer_SelectForms(true);
  ASSERT_TRUE(Graphics_InitDisplay(kW, kH, 0) && Display_Device() != nullptr);
  ASSERT_TRUE(Graphics_BeginFrame());
  Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  Graphics_SetViewArea(0, 0, kW, kH, 0);

  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  const double format = Call("vertex_format_end").Real();
  const double red = Quad(format, 0, 8, 0x0000FF);
  const double green = Quad(format, 8, 16, 0x00FF00);
  ASSERT_EQ(Call("vertex_freeze", {red}).error, "");
  EXPECT_EQ(Call("vertex_submit", {red, kPrTriangleList, -1}).error, "");
  EXPECT_EQ(Call("vertex_submit", {green, kPrTriangleList, -1}).error, "");
  // The 2D view puts the camera far before the room, so fog from 0 to 100 is at its full.
  const double white = Quad(format, 16, 24, 0xFFFFFF);
  EXPECT_EQ(Call("gpu_set_fog", {1, 0x0000FF, 0, 100}).error, "");
  EXPECT_EQ(Call("vertex_submit", {white, kPrTriangleList, -1}).error, "");
  VertexBuilder_Flush();
  Call("gpu_set_fog", {0, 0, 0, 0});
  // A blue texture through the textured pair (mask 22) and the unlit 3D pair (mask 30).
  const uint32_t blue[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
  const int32_t texture = Texture_CreateFromPixels(2, 2, blue, sizeof blue);
  ASSERT_GE(texture, 0);
  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  Call("vertex_format_add_texcoord");
  const double textured = Call("vertex_format_end").Real();
  Call("vertex_format_begin");
  Call("vertex_format_add_position_3d");
  Call("vertex_format_add_normal");
  Call("vertex_format_add_colour");
  Call("vertex_format_add_texcoord");
  const double lit = Call("vertex_format_end").Real();
  ASSERT_EQ(VertexFormat_Find(static_cast<int32_t>(textured))->usageMask, 22u);
  ASSERT_EQ(VertexFormat_Find(static_cast<int32_t>(lit))->usageMask, 30u);
  const double a = TexturedQuad(textured, 24, 32, false);
  const double b = TexturedQuad(lit, 32, 40, true);
  EXPECT_EQ(Call("vertex_submit", {a, kPrTriangleList, double(texture)}).error, "");
  EXPECT_EQ(Call("vertex_submit", {b, kPrTriangleList, double(texture)}).error, "");
  VertexBuilder_Flush();

  const auto bytes = Screen_ReadPixels(0, 0, kW, kH);
  ASSERT_EQ(bytes.size(), size_t{kW} * kH * 4);
  auto at = [&](int x, int y) {
    Rgba p;
    memcpy(p.data(), bytes.data() + (static_cast<size_t>(y) * kW + x) * 4, 4);
    return p;
  };
  for (auto [x, y] : {std::pair{1, 1}, {6, 6}, {3, 4}})
    ExpectNear(at(x, y), Rgba{255, 0, 0, 255}, 2, "frozen (" + std::to_string(x) + ")");
  for (auto [x, y] : {std::pair{9, 1}, {14, 6}, {12, 3}})
    ExpectNear(at(x, y), Rgba{0, 255, 0, 255}, 2, "unfrozen (" + std::to_string(x) + ")");
  for (auto [x, y] : {std::pair{17, 1}, {22, 6}})
    ExpectNear(at(x, y), Rgba{255, 0, 0, 255}, 2, "fogged (" + std::to_string(x) + ")");
  for (auto [x, y] : {std::pair{25, 1}, {30, 6}, {33, 1}, {38, 6}})
    ExpectNear(at(x, y), Rgba{0, 0, 255, 255}, 2, "textured (" + std::to_string(x) + ")");
  EXPECT_EQ(std::string(console.Text()).find("failed"), std::string::npos) << console.Text();

  Graphics_EndFrame(false);
  VertexBuffer_DeleteAll();
  VertexFormat_ResetProcessState();
  VertexBuilder_SetFormatLookup(nullptr);
  Texture_FreeAll();
  Graphics_ShutdownDisplay();
  Display_ResetForTests();
  StateManager_Init();
  Texture_SetNativeOps(nullptr);
  DebugConsole = saved;
}

}  // namespace

}  // namespace vertex_buffer_gl_test
