// The built-in shader pairs on llvmpipe: pixels drawn through the batch into the back buffer,
// checked against the shading formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fake_fixture.h"
#include "gl_display.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "render/vertex_builder.h"

namespace {

struct V24 {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};
struct V36 {
  float x, y, z, nx, ny, nz;
  uint8_t r, g, b, a;
  float u, v;
};
uint32_t Bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}
int Byte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

class ShaderTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 8;
  void SetUp() override {
    ASSERT_TRUE(rendertest::StartGlDisplay(kSize, kSize));
    GPUState().SetDefaults();
    GPUState().FlushAll();
    GPUState().SetRenderState(kRsDepthTest, 0);
    GPUState().SetRenderState(kRsBlendEnable, 0);
    GPUState().SetSamplerState(0, kSsMagFilter, 0);
    GPUState().SetSamplerState(0, kSsMinFilter, 0);
    float identity[16];
    Matrix_SetIdentity(identity);
    Matrix_SetWorldViewProjection(identity, identity, identity);
    Display_BeginFrame();
    Display_Device()->RSSetScissorRect({0, 0, kSize, kSize});
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = NativeTexture_CreateRGBA(1, 1, white);
  }
  void TearDown() override {
    NativeTexture_Free(white_);
    Display_ResetForTests();
    StateManager_Init();
  }
  // Bytes r, g, b, a of a pixel of the back-buffer texture the frame is drawn into.
  std::array<int, 4> Pixel(int x, int y) {
    VertexBuilder_Flush();
    const auto bytes = rendertest::ReadBack(Texture_BackBuffer()->texture, kSize, kSize,
                                            gpu::Format::kR8G8B8A8Unorm);
    const uint8_t* p = bytes.data() + (y * kSize + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  void Quad24(CNativeTexture* tex, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float z = 0.5f) {
    auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(kPrTriangleStrip, tex, kVertexTexColourPos, 4));
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
      v[i] = {(corners[i][0] + 1) / 2, (1 - corners[i][1]) / 2, r, g, b, a, corners[i][0], corners[i][1], z};
  }
  void ExpectPixel(std::array<int, 4> got, std::array<int, 4> want, const char* what) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << what << " channel " << c;
  }
  CNativeTexture* white_ = nullptr;
};

TEST_F(ShaderTest, TexturedPairMultipliesTextureAndVertexColour) {
  // A 2 x 1 texture: left (200, 100, 50), right (255, 255, 255); point sampling.
  const uint8_t pixels[8] = {200, 100, 50, 255, 255, 255, 255, 128};
  CNativeTexture* tex = NativeTexture_CreateRGBA(2, 1, pixels);
  Quad24(tex, 128, 255, 64, 255);
  ExpectPixel(Pixel(1, 4), {Byte(200 / 255.0 * 128 / 255.0), 100, Byte(50 / 255.0 * 64 / 255.0), 255}, "left");
  ExpectPixel(Pixel(6, 4), {128, 255, 64, 128}, "right");
  NativeTexture_Free(tex);
}

TEST_F(ShaderTest, FogTintsByDistanceBetweenStartAndEnd) {
  // World-view z is 50 over fog 0..100: half way to the fog colour. The projection scales z so
  // the clip z stays inside 0..1.
  float identity[16], projection[16];
  Matrix_SetIdentity(identity);
  Matrix_SetIdentity(projection);
  projection[10] = 0.01f;
  Matrix_SetWorldViewProjection(identity, identity, projection);
  GPUState().SetRenderState(kRsFogEnable, 1);
  GPUState().SetRenderState(kRsFogColour, 0x0000FF);  // red
  GPUState().SetRenderState(kRsFogStart, Bits(0.0f));
  GPUState().SetRenderState(kRsFogEnd, Bits(100.0f));
  Quad24(white_, 0, 0, 200, 255, 50.0f);
  ExpectPixel(Pixel(3, 3), {Byte(0.5), 0, Byte(200 / 255.0 * 0.5), 255}, "fog");
}

TEST_F(ShaderTest, AlphaTestDiscardsAtOrBelowTheReference) {
  GPUState().SetRenderState(kRsAlphaTest, 1);
  GPUState().SetRenderState(kRsAlphaRef, 128);
  for (auto [alpha, drawn] : {std::pair<uint8_t, bool>{127, false}, {128, false}, {129, true}}) {
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Quad24(white_, 255, 255, 255, alpha);
    EXPECT_EQ(Pixel(2, 2)[0], drawn ? 255 : 0) << int{alpha};
  }
}

TEST_F(ShaderTest, LitPairAddsDirectionalLightAndAmbient) {
  GPUState().SetRenderState(kRsLighting, 1);
  Light_SetAmbient(0x202020);
  Light_SetDirectional(0, 0, 0, 1, 0x80C0FF);  // red 255, green 192, blue 128
  Light_Enable(0, true);
  auto* v = static_cast<V36*>(VertexBuilder_AllocVerts(kPrTriangleStrip, white_, kVertexPosNormalColourTex, 4));
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, -1, 200, 100, 255, 255, 0, 0};
  const double amb = 32 / 255.0;
  ExpectPixel(Pixel(4, 4),
              {Byte(1.0 * 200 / 255.0 + amb), Byte(192 / 255.0 * 100 / 255.0 + amb),
               Byte(std::min(128 / 255.0 * 1.0 + amb, 1.0)), 255},
              "lit");
  // A light from behind adds nothing.
  Light_SetDirectional(0, 0, 0, -1, 0xFFFFFF);
  Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  v = static_cast<V36*>(VertexBuilder_AllocVerts(kPrTriangleStrip, white_, kVertexPosNormalColourTex, 4));
  for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, -1, 200, 100, 255, 255, 0, 0};
  ExpectPixel(Pixel(4, 4), {32, 32, 32, 255}, "lit from behind");
}

}  // namespace

namespace {

TEST_F(ShaderTest, PresentCopiesTheFrameUprightOntoTheSwapChain) {
  // A red marker over the top-left pixel of the frame (clip x -1..-0.75, y 0.75..1).
  struct V16 {
    float x, y, z;
    uint32_t colour;
  };
  auto* v = static_cast<V16*>(VertexBuilder_AllocVerts(kPrTriangleStrip, nullptr, kVertexPosColour, 4));
  v[0] = {-1, 0.75f, 0.5f, 0xFF0000FFu};
  v[1] = {-1, 1, 0.5f, 0xFF0000FFu};
  v[2] = {-0.75f, 0.75f, 0.5f, 0xFF0000FFu};
  v[3] = {-0.75f, 1, 0.5f, 0xFF0000FFu};
  Display_EndFrame();
  Display_CopyToSwapChain();
  // The swap chain's buffer (B8G8R8A8), read before the present.
  const auto p = rendertest::ReadBack(Display_BackBuffer(), kSize, kSize, gpu::Format::kB8G8R8A8Unorm);
  EXPECT_EQ(p[2], 255);                       // red of (0, 0)
  EXPECT_EQ(p[(kSize - 1) * kSize * 4 + 2], 0);  // red of (0, 7)
  EXPECT_EQ(p[4 + 2], 0);                     // red of (1, 0)
  Display_Present();
  EXPECT_EQ(RenderTarget_Level(), 0);
}

using rendertest::FakeTest;

TEST_F(FakeTest, RenderTargetStackAndSurfaceBinding) {
  CNativeTexture* surface = NativeTexture_CreateTarget(4, 4, true);
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, surface));
  EXPECT_FALSE(RenderTarget_Set(4, surface));
  // The current surface cannot be sampled at level 1; the stage keeps what it had.
  CNativeTexture* other = NativeTexture_CreateRGBA(2, 2, nullptr);
  Texture_SetStage(0, other);
  Texture_SetStage(0, surface);
  EXPECT_STREQ(debug_.Text(), "Trying to set texture that is also bound as depth buffer - bailing...\n");
  ASSERT_TRUE(RenderTarget_Set(0, Texture_BackBuffer()));
  ASSERT_TRUE(RenderTarget_Set(1, surface));
  debug_.Reset();
  Texture_SetStage(0, surface);
  EXPECT_STREQ(debug_.Text(), "Trying to set texture that is also bound as surface - bailing...\n");
  EXPECT_EQ(Texture_GetStage(0), other);
  while (RenderTarget_Push()) {
  }
  EXPECT_EQ(RenderTarget_Level(), 7);
  EXPECT_FALSE(RenderTarget_Push());
  EXPECT_EQ(RenderTarget_Level(), 7);
  for (int i = 0; i < 7; ++i) RenderTarget_Pop();
  EXPECT_EQ(RenderTarget_Level(), 0);
  NativeTexture_Free(other);
  NativeTexture_Free(surface);
}

}  // namespace

namespace {

TEST_F(ShaderTest, AClearOfPartOfTheTargetDrawsOnlyInsideTheViewport) {
  // The whole target first, then the top-left 4 x 4 with the same colour value drawn.
  Graphics_Clear(0xFF102030u, 1.0f, 0, 7);
  const auto whole = Pixel(7, 7);
  Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  gpu::Viewport part;
  part.width = part.height = 4;
  Display_SetViewport(part);
  Graphics_Clear(0xFF102030u, 1.0f, 0, 7);
  EXPECT_EQ(Pixel(1, 1), whole);
  EXPECT_EQ(Pixel(3, 3), whole);
  ExpectPixel(Pixel(5, 5), {0, 0, 0, 255}, "outside the viewport");
  ExpectPixel(Pixel(1, 6), {0, 0, 0, 255}, "below the viewport");
}

}  // namespace
