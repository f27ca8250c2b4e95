// User shaders on llvmpipe: builder-made records compiled and linked by the GL back end, their
// uniforms, matrices and base texture seen in the pixels of the back buffer.
#include <gtest/gtest.h>

#include <array>

#include "core/console.h"
#include "gl_display.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "runtime/array.h"
#include "shader_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace shader_gl_test {

namespace {

using namespace rendertest;

const char* const kVs = R"(#version 330 core
layout(std140) uniform Builtins { mat4 tk_Matrices[5]; };
in vec3 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec2 v_uv;
out vec4 v_colour;
void main() {
  gl_Position = vec4(in_POSITION0, 1.0) * tk_Matrices[4];
  v_uv = in_TEXCOORD0;
  v_colour = in_COLOR0;
}
)";
const char* const kUniformFs = R"(#version 330 core
layout(std140) uniform Pixel { vec4 u; };
out vec4 o;
void main() { o = u; }
)";
const char* const kTextureFs = R"(#version 330 core
uniform sampler2D other;
uniform sampler2D tk_BaseTexture;
in vec2 v_uv;
out vec4 o;
void main() { o = texture(tk_BaseTexture, v_uv); }
)";

struct V24 {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

class ShaderGlTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 8;
  static void SetUpTestSuite() { RegisterShaderRows(); }
  void SetUp() override {
    saved_ = DebugConsole;
    DebugConsole = &debug_;
    ASSERT_TRUE(StartGlDisplay(kSize, kSize));
    VertexFormat_ResetProcessState();
    VertexFormat_Install();
    Shader_Install();
    StartFrame();
  }
  void StartFrame() {
    GPUState().SetDefaults();
    GPUState().FlushAll();
    GPUState().SetRenderState(kRsDepthTest, 0);
    GPUState().SetRenderState(kRsBlendEnable, 0);
    GPUState().SetRenderState(kRsCullMode, 0);
    for (int stage = 0; stage < 2; ++stage) {
      GPUState().SetSamplerState(stage, kSsMagFilter, 0);
      GPUState().SetSamplerState(stage, kSsMinFilter, 0);
    }
    float identity[16];
    Matrix_SetIdentity(identity);
    Matrix_SetWorldViewProjection(identity, identity, identity);
    Display_BeginFrame();
    Display_Device()->RSSetScissorRect({0, 0, kSize, kSize});
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  }
  void TearDown() override {
    Shader_FreeAll();
    VertexBuilder_SetUserShaderOps(nullptr);
    Matrix_SetShaderHook(nullptr);
    VertexFormat_ResetProcessState();
    VertexBuilder_SetFormatLookup(nullptr);
    Display_ResetForTests();
    StateManager_Init();
    DebugConsole = saved_;
  }
  void Quad(CNativeTexture* tex) {
    auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(kPrTriangleStrip, tex, kVertexTexColourPos, 4));
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
      v[i] = {(corners[i][0] + 1) / 2, (1 - corners[i][1]) / 2, 0xFFFFFFFFu, corners[i][0], corners[i][1], 0.5f};
  }
  std::array<int, 4> Pixel(int x, int y) {
    VertexBuilder_Flush();
    const auto bytes = ReadBack(Texture_BackBuffer()->texture, kSize, kSize, gpu::Format::kR8G8B8A8Unorm);
    const uint8_t* p = bytes.data() + (y * kSize + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  void Expect(std::array<int, 4> got, std::array<int, 4> want, const char* what) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c;
  }

  ShaderLoader loader_;
  TErrStreamConsole debug_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(ShaderGlTest, UniformsPaintAndSurviveADeviceRemoval) {
  builder::GameDataBuilder b;
  b.shaders.push_back(MakeShader("flat", kVs, kUniformFs));
  ASSERT_TRUE(loader_.Load(b));
  ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->errorText << debug_.Text();
  Call("shader_set", {Num(0)});
  const int32_t u = static_cast<int32_t>(Call("shader_get_uniform", {Num(0), Str("u")}).Real());
  Call("shader_set_uniform_f", {Num(u), Num(1), Num(0), Num(0), Num(1)});
  Quad(nullptr);
  Expect(Pixel(3, 3), {255, 0, 0, 255}, "red");
  Call("shader_set_uniform_f", {Num(u), Num(0), Num(1)});
  Quad(nullptr);
  Expect(Pixel(3, 3), {0, 255, 0, 255}, "green keeps blue and alpha");
  // A removed device: the program is rebuilt and the values reach its new buffers.
  Display_EndFrame();
  Display_Device()->InjectFailure(gpu::Call::kPresent, gpu::kDeviceRemoved);
  Display_Present();
  ASSERT_NE(Display_Device(), nullptr);
  StartFrame();
  Quad(nullptr);
  Expect(Pixel(3, 3), {0, 255, 0, 255}, "after the removal");
}

TEST_F(ShaderGlTest, MatricesReachTheShaderInTheEnginesOrder) {
  builder::GameDataBuilder b;
  b.shaders.push_back(MakeShader("flat", kVs, kUniformFs));
  ASSERT_TRUE(loader_.Load(b));
  Call("shader_set", {Num(0)});
  const int32_t u = static_cast<int32_t>(Call("shader_get_uniform", {Num(0), Str("u")}).Real());
  Call("shader_set_uniform_f", {Num(u), Num(1), Num(1), Num(1), Num(1)});
  // Half the size, moved right by half the target: only the right half is drawn.
  float world[16];
  Matrix_SetIdentity(world);
  world[0] = world[5] = 0.5f;
  world[12] = 0.5f;
  Matrix_SetState(kMatrixWorld, world);
  Quad(nullptr);
  Expect(Pixel(1, 4), {0, 0, 0, 255}, "left");
  Expect(Pixel(5, 4), {255, 255, 255, 255}, "right");
  Expect(Pixel(5, 0), {0, 0, 0, 255}, "top right");
}

TEST_F(ShaderGlTest, TheBaseTextureIsBoundAtItsSamplerSlot) {
  builder::GameDataBuilder b;
  b.shaders.push_back(MakeShader("textured", kVs, kTextureFs));
  ASSERT_TRUE(loader_.Load(b));
  ASSERT_EQ(Shader_Get(0)->baseTextureSlot, 1);
  const uint8_t pixels[8] = {200, 100, 50, 255, 10, 20, 30, 255};
  CNativeTexture* tex = NativeTexture_CreateRGBA(2, 1, pixels);
  Call("shader_set", {Num(0)});
  Quad(tex);
  Expect(Pixel(1, 4), {200, 100, 50, 255}, "left texel");
  Expect(Pixel(6, 4), {10, 20, 30, 255}, "right texel");
  NativeTexture_Free(tex);
}

TEST_F(ShaderGlTest, CompileAndLinkFailuresGiveTheStagesTexts) {
  struct Case {
    const char* what;
    const char* vs;
    const char* fs;
    const char* text;
  } cases[] = {
      {"vertex compile", "#version 330 core\nvoid main() { nonsense; }\n", kUniformFs,
       "Vertex shader not compatible with this device"},
      {"pixel compile", kVs, "#version 330 core\nout vec4 o;\nvoid main() { o = 1.0 +; }\n",
       "Pixel shader not compatible with this device"},
      {"link", kVs, "#version 330 core\nvec4 f();\nout vec4 o;\nvoid main() { o = f(); }\n",
       "Pixel shader not compatible with this device"},
  };
  for (const Case& c : cases) {
    builder::GameDataBuilder b;
    b.shaders.push_back(MakeShader("s", c.vs, c.fs));
    debug_.Reset();
    ASSERT_TRUE(loader_.Load(b)) << c.what;
    EXPECT_EQ(Shader_Get(0)->errorText, c.text) << c.what;
    // The compiler's own words are on the console.
    EXPECT_NE(std::string(debug_.Text()).find("Shader "), std::string::npos) << c.what;
    EXPECT_EQ(Call("shader_set", {Num(0)}).error, c.text);
  }
}

}  // namespace

}  // namespace shader_gl_test
