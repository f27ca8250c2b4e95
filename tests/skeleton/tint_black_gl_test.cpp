// The tint-black uniform of skeleton drawing on llvmpipe: a builder-made shader that declares it
// in a std140 block gets the slots' dark colour (and shows it), sent once for slots that share
// it; a shader without it gets nothing and draws as usual.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "builder/skeleton.h"
#include "core/console.h"
#include "gl_display.h"
#include "render/graphics.h"
#include "render/gpu_state.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "runtime/array.h"
#include "shader_fixture.h"
#include "skeleton/skeleton_instance.h"
#include "support/skeleton_fixture.h"
#include "texture/texture.h"

namespace {

using namespace rendertest;

const char* const kVs = R"(#version 330 core
layout(std140) uniform Builtins { mat4 tk_Matrices[5]; };
in vec3 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
void main() { gl_Position = vec4(in_POSITION0, 1.0) * tk_Matrices[4]; }
)";
const char* const kTintFs = R"(#version 330 core
layout(std140) uniform Pixel { vec4 tk_SpineTintBlackColour; };
out vec4 o;
void main() { o = vec4(tk_SpineTintBlackColour.rgb, 1.0); }
)";
const char* const kPlainFs = R"(#version 330 core
out vec4 o;
void main() { o = vec4(0.0, 0.0, 1.0, 1.0); }
)";

// Two slots covering the whole 8 x 8 target in clip space, each with a dark colour.
std::string Json(const char* darkA, const char* darkB) {
  builder::SkeletonDef def{.bones = {skeltest::Bone("root")}};
  def.slots = {{{.name = "a", .bone = "root", .dark = darkA, .attachment = "box"},
                {.name = "b", .bone = "root", .dark = darkB, .attachment = "box"}}};
  def.skins = {{{.name = "default",
                 .slots = {{.slot = "a", .attachments = {{.key = "box", .width = 2, .height = 2}}},
                           {.slot = "b", .attachments = {{.key = "box", .width = 2, .height = 2}}}}}}};
  return builder::WriteSkeletonJson(def);
}

class TintBlackGlTest : public ::testing::Test {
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
    Render_InstallTextureNatives();
    GPUState().SetDefaults();
    GPUState().FlushAll();
    GPUState().SetRenderState(kRsDepthTest, 0);
    GPUState().SetRenderState(kRsBlendEnable, 0);
    GPUState().SetRenderState(kRsCullMode, 0);
    float identity[16];
    Matrix_SetIdentity(identity);
    Matrix_SetWorldViewProjection(identity, identity, identity);
    Display_BeginFrame();
    Display_Device()->RSSetScissorRect({0, 0, kSize, kSize});
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    page_ = Texture_CreateFromPixels(16, 16, pixels.data(), pixels.size() * 4);
    builder::GameDataBuilder b;
    b.shaders.push_back(MakeShader("tint", kVs, kTintFs));
    b.shaders.push_back(MakeShader("plain", kVs, kPlainFs));
    ASSERT_TRUE(loader_.Load(b, [](std::vector<uint8_t>&, uint32_t) {}));
  }
  void TearDown() override {
    VertexBuilder_Flush();
    state_.reset();
    sprite_.reset();
    SkeletonDraw_Reset();
    Texture_FreeAll();
    Texture_SetNativeOps(nullptr);
    Shader_FreeAll();
    VertexBuilder_SetUserShaderOps(nullptr);
    Matrix_SetShaderHook(nullptr);
    VertexFormat_ResetProcessState();
    VertexBuilder_SetFormatLookup(nullptr);
    Display_ResetForTests();
    StateManager_Init();
    DebugConsole = saved_;
  }
  void Make(const char* darkA, const char* darkB) {
    builder::AtlasPageDef page{.name = "p.png", .size = std::make_pair(16, 16)};
    page.regions = {{.name = "box", .width = 16, .height = 16}};
    const std::string json = builder::ScrambleSkeletonText(Json(darkA, darkB));
    const std::string atlas = builder::ScrambleSkeletonText(builder::WriteAtlasText({page}));
    SpriteSkeletonBlock block;
    block.json = reinterpret_cast<const uint8_t*>(json.data());
    block.jsonLength = static_cast<uint32_t>(json.size());
    block.atlas = reinterpret_cast<const uint8_t*>(atlas.data());
    block.atlasLength = static_cast<uint32_t>(atlas.size());
    sprite_ = std::make_unique<skel::SkeletonSprite>(block);
    skel::SkeletonSprite_SetPageTexture(sprite_->atlas->pages, page_);
    state_ = std::make_unique<CSkeletonInstance>(sprite_->data);
    state_->Pose(0, 0, 0, 1, 1, 0, nullptr, nullptr);
  }
  // Draws the skeleton and returns the draws it cost once flushed.
  uint32_t DrawCalls() {
    VertexBuilder_Flush();
    VertexBuilder_ResetDrawCalls();
    SkeletonDraw_Skeleton(*sprite_, state_->skeleton, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    return VertexBuilder_DrawCalls();
  }
  std::array<int, 4> Pixel(int x, int y) {
    const auto bytes = ReadBack(Texture_BackBuffer()->texture, kSize, kSize, gpu::Format::kR8G8B8A8Unorm);
    const uint8_t* p = bytes.data() + (y * kSize + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // The uniform's CPU copy on the applied shader (four floats), or nothing.
  std::vector<float> Sent() {
    const int32_t handle = Shader_FindUniform(Shader_Applied(), "tk_SpineTintBlackColour");
    uint32_t size = 0;
    const uint8_t* bytes = handle >= 0 ? ShaderM_UniformBytes(handle, &size) : nullptr;
    if (bytes == nullptr || size < 16) return {};
    std::vector<float> out(4);
    std::memcpy(out.data(), bytes, 16);
    return out;
  }

  ShaderLoader loader_;
  TErrStreamConsole debug_;
  tagIConsole* saved_ = nullptr;
  int32_t page_ = -1;
  std::unique_ptr<skel::SkeletonSprite> sprite_;
  std::unique_ptr<CSkeletonInstance> state_;
};

TEST_F(TintBlackGlTest, TheUniformCarriesTheDarkColourOncePerChange) {
  Shader_SetByIndex(0);
  ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->errorText;
  Make("ff0000", "ff0000");
  EXPECT_EQ(DrawCalls(), 1u) << "one update before the first slot, no flush between the two";
  EXPECT_EQ(Sent(), (std::vector<float>{1, 0, 0, 1}));
  const std::array<int, 4> red = Pixel(4, 4);
  EXPECT_NEAR(red[0], 255, 2);
  EXPECT_NEAR(red[1], 0, 2);

  Make("ff0000", "00ff00");
  EXPECT_EQ(DrawCalls(), 2u) << "a different dark colour flushes the first slot";
  EXPECT_EQ(Sent(), (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(TintBlackGlTest, AShaderWithoutTheUniformGetsNothing) {
  Shader_SetByIndex(1);
  ASSERT_FALSE(Shader_Get(1)->hasError) << Shader_Get(1)->errorText;
  EXPECT_EQ(Shader_FindUniform(Shader_Applied(), "tk_SpineTintBlackColour"), -1);
  Make("ff0000", "00ff00");
  EXPECT_EQ(DrawCalls(), 1u) << "dark colours change nothing without the uniform";
  const std::array<int, 4> blue = Pixel(4, 4);
  EXPECT_NEAR(blue[2], 255, 2);
}

}  // namespace
