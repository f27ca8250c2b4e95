// The state manager on the recording fake: what it builds, binds and writes for each change.
#include "render/state_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fake_fixture.h"
#include "render/matrix.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace state_manager_test {

namespace {

using gpu::Op;
using rendertest::FakeTest;

float FloatAt(std::span<const uint8_t> bytes, size_t at) {
  float f;
  memcpy(&f, bytes.data() + at, 4);
  return f;
}
int32_t IntAt(std::span<const uint8_t> bytes, size_t at) {
  int32_t v;
  memcpy(&v, bytes.data() + at, 4);
  return v;
}
uint32_t Bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

TEST_F(FakeTest, DrawsWithoutChangesCreateAndBindNothing) {
  Draw();
  Draw();
  EXPECT_EQ(fake()->Log().size(), 2u);  // the two draws
  EXPECT_EQ(fake()->Count(Op::kDraw), 2u);
  EXPECT_EQ(StateManager_DirtyFlags(), 0u);
}

TEST_F(FakeTest, EachRenderStateRaisesTheFlagsOfWhatItFeeds) {
  const struct {
    int id;
    uint32_t flags;
  } cases[] = {{kRsFogEnable, kSmPixelConstants | kSmFogConstants},
               {kRsFogColour, kSmPixelConstants},
               {kRsFogStart, kSmFogConstants},
               {kRsLighting, kSmFogConstants},
               {kRsAlphaRef, kSmPixelConstants},
               {kRsSrcBlendAlpha, kSmBlend},
               {kRsColourWriteMask, kSmBlend},
               {kRsCullMode, kSmRasterizer},
               {kRsStencilRef, kSmDepthStencil},
               {kRsSepAlphaBlend, 0},
               {kRsAlphaFunc, 0}};
  for (const auto& c : cases) {
    StateManager_SetRenderState(c.id, 12345);
    EXPECT_EQ(StateManager_DirtyFlags(), c.flags) << c.id;
    StateManager_ApplyDirty(true);
  }
}

TEST_F(FakeTest, SamplerChangesWaitForATexture) {
  GPUState().SetSamplerState(2, kSsAddressU, 0);
  Draw();
  EXPECT_EQ(fake()->Count(Op::kCreateSamplerState), 0u);
  EXPECT_EQ(StateManager_DirtyFlags(), 0u);
  StateManager_SetStageTextured(2, true);
  EXPECT_EQ(StateManager_DirtyFlags(), 0x40u);
  Draw();
  ASSERT_EQ(fake()->Count(Op::kCreateSamplerState), 1u);
  // Samplers 0 to 2 are bound in one call; stage 2 wraps in U.
  gpu::SamplerState made;
  for (const gpu::Record& r : fake()->Log()) {
    if (r.op == Op::kCreateSamplerState) made.id = r.a;
    if (r.op == Op::kSetSamplers) {
      EXPECT_EQ(r.b, 3u);
    }
  }
  ASSERT_NE(fake()->Describe(made), nullptr);
  EXPECT_TRUE(fake()->Describe(made)->wrapU);
  EXPECT_FALSE(fake()->Describe(made)->wrapV);
  // With the texture in place a change flags the stage at once.
  fake()->ClearLog();
  GPUState().SetSamplerState(2, kSsMagFilter, 0);
  Draw();
  EXPECT_EQ(fake()->Count(Op::kCreateSamplerState), 1u);
}

TEST_F(FakeTest, WithAUserShaderTheEngineConstantsStayPending) {
  GPUState().SetRenderState(kRsFogEnable, 1);
  GPUState().SetRenderState(kRsSrcBlend, 2);
  GPUState().SetRenderState(kRsDepthFunc, 2);
  Draw(false);
  EXPECT_EQ(fake()->Count(Op::kCreateBlendState), 1u);
  EXPECT_EQ(fake()->Count(Op::kCreateDepthStencilState), 1u);
  EXPECT_EQ(fake()->Count(Op::kUpdate), 0u);
  EXPECT_EQ(StateManager_DirtyFlags(), kSmEngineConstants);
  fake()->ClearLog();
  Draw(true);
  EXPECT_EQ(fake()->Count(Op::kUpdate), 4u);
  EXPECT_EQ(fake()->Count(Op::kCreateBlendState), 0u);
  EXPECT_EQ(StateManager_DirtyFlags(), 0u);
}

TEST_F(FakeTest, ConstantBuffersHaveTheirSizesAndLayouts) {
  StateManager_MarkDirty(kSmEngineConstants);
  GPUState().SetRenderState(kRsFogEnable, 1);
  GPUState().SetRenderState(kRsFogColour, 0x00336699);
  GPUState().SetRenderState(kRsFogStart, Bits(10.0f));
  GPUState().SetRenderState(kRsFogEnd, Bits(30.0f));
  GPUState().SetRenderState(kRsAlphaTest, 1);
  GPUState().SetRenderState(kRsAlphaRef, 51);
  GPUState().SetRenderState(kRsLighting, 1);
  Light_SetAmbient(0x0000FF);
  Light_SetPoint(1, 1, 2, 3, 50, 0xFF0000);
  Light_Enable(1, true);
  Light_SetDirectional(2, 0, 0, 1, 0x00FF00);  // not enabled
  float world[16], view[16], projection[16];
  Matrix_SetIdentity(world);
  Matrix_SetIdentity(view);
  Matrix_SetIdentity(projection);
  world[12] = 3;      // a translation of x by 3
  view[0] = 2;        // then x doubled
  projection[13] = 1; // then y moved by 1
  Matrix_SetWorldViewProjection(world, view, projection);
  Draw();
  const gpu::Buffer matrices = BoundConstants(Op::kSetVSConstants, 0);
  const gpu::Buffer fog = BoundConstants(Op::kSetVSConstants, 1);
  const gpu::Buffer lights = BoundConstants(Op::kSetVSConstants, 2);
  const gpu::Buffer pixel = BoundConstants(Op::kSetPSConstants, 0);
  ASSERT_EQ(fake()->Contents(matrices).size(), 192u);
  ASSERT_EQ(fake()->Contents(fog).size(), 16u);
  ASSERT_EQ(fake()->Contents(lights).size(), 528u);
  ASSERT_EQ(fake()->Contents(pixel).size(), 32u);
  EXPECT_EQ(fake()->Describe(pixel)->bind, gpu::kBindConstantBuffer);
  EXPECT_EQ(fake()->Describe(pixel)->usage, gpu::Usage::kDefault);

  // World, world-view and world-view-projection, row after row: element 12 of each is x of
  // the translation row.
  auto mc = fake()->Contents(matrices);
  EXPECT_EQ(FloatAt(mc, 48), 3.0f);
  EXPECT_EQ(FloatAt(mc, 64 + 48), 6.0f);
  EXPECT_EQ(FloatAt(mc, 64 + 52), 0.0f);
  EXPECT_EQ(FloatAt(mc, 128 + 48), 6.0f);
  EXPECT_EQ(FloatAt(mc, 128 + 52), 1.0f);
  auto f = fake()->Contents(fog);
  EXPECT_EQ(IntAt(f, 0), 1);
  EXPECT_EQ(IntAt(f, 4), 1);
  EXPECT_EQ(FloatAt(f, 8), 10.0f);
  EXPECT_EQ(FloatAt(f, 12), 1.0f / 20.0f);
  auto p = fake()->Contents(pixel);
  EXPECT_EQ(IntAt(p, 0), 1);
  EXPECT_FLOAT_EQ(FloatAt(p, 4), 0x99 / 255.0f);
  EXPECT_FLOAT_EQ(FloatAt(p, 8), 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(FloatAt(p, 12), 0x33 / 255.0f);
  EXPECT_EQ(IntAt(p, 16), 1);
  EXPECT_FLOAT_EQ(FloatAt(p, 20), 0.2f);
  auto l = fake()->Contents(lights);
  EXPECT_EQ(FloatAt(l, 0), 1.0f);  // ambient red
  EXPECT_EQ(FloatAt(l, 12), 1.0f);
  // Directional slot 2 is off: {0, 1, 0, 1, 0...}; point slot 1 holds the light.
  EXPECT_EQ(FloatAt(l, 16 + 2 * 32 + 4), 1.0f);
  EXPECT_EQ(FloatAt(l, 16 + 2 * 32 + 16), 0.0f);
  const size_t point1 = 16 + 8 * 32 + 32;
  EXPECT_EQ(FloatAt(l, point1), 1.0f);
  EXPECT_EQ(FloatAt(l, point1 + 8), 3.0f);
  EXPECT_EQ(FloatAt(l, point1 + 12), 50.0f);
  EXPECT_EQ(FloatAt(l, point1 + 24), 1.0f);  // blue of 0xFF0000
  EXPECT_EQ(FloatAt(l, point1 + 28), 1.0f);

  // Fog start equal to fog end: a scale of 1.0.
  GPUState().SetRenderState(kRsFogEnd, Bits(10.0f));
  Draw();
  EXPECT_EQ(FloatAt(fake()->Contents(fog), 12), 1.0f);
}

TEST_F(FakeTest, DepthWriteFollowsDepthTestOnlyBeforeVersionTwo) {
  for (bool version2 : {false, true}) {
    StateManager_SetVersion2Source(version2 ? +[] { return true; } : +[] { return false; });
    StateManager_SetRenderState(kRsDepthWrite, 1);
    StateManager_SetRenderState(kRsDepthTest, 0);
    fake()->ClearLog();
    StateManager_ApplyDirty(true);
    gpu::DepthStencilState made;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == Op::kSetDepthStencilState) made.id = r.a;
    ASSERT_NE(fake()->Describe(made), nullptr);
    EXPECT_EQ(fake()->Describe(made)->depthWrite, version2) << version2;
  }
}

TEST_F(FakeTest, StateObjectsCarryTheMappedCodes) {
  GPUState().SetRenderState(kRsSrcBlend, 13);       // not a code: zero
  GPUState().SetRenderState(kRsSrcBlendAlpha, 9);   // destination colour: destination alpha
  GPUState().SetRenderState(kRsColourWriteMask, 0x1F);
  GPUState().SetRenderState(kRsDepthFunc, 0);        // not a code: always
  GPUState().SetRenderState(kRsStencilPass, 9);      // not a code: keep
  GPUState().SetRenderState(kRsStencilReadMask, 0x1F0);
  GPUState().SetRenderState(kRsFillMode, 2);
  GPUState().SetRenderState(kRsCullMode, 1);
  Draw();
  gpu::BlendState blend;
  gpu::DepthStencilState depth;
  gpu::RasterizerState raster;
  for (const gpu::Record& r : fake()->Log()) {
    if (r.op == Op::kSetBlendState) blend.id = r.a;
    if (r.op == Op::kSetDepthStencilState) depth.id = r.a;
    if (r.op == Op::kSetRasterizerState) raster.id = r.a;
  }
  ASSERT_TRUE(fake()->Describe(blend) && fake()->Describe(depth) && fake()->Describe(raster));
  EXPECT_EQ(fake()->Describe(blend)->src, gpu::Blend::kZero);
  EXPECT_EQ(fake()->Describe(blend)->srcAlpha, gpu::Blend::kDestAlpha);
  EXPECT_EQ(fake()->Describe(blend)->writeMask, 0xF);
  EXPECT_EQ(fake()->Describe(depth)->depthFunc, gpu::Comparison::kAlways);
  EXPECT_EQ(fake()->Describe(depth)->pass, gpu::StencilOp::kKeep);
  EXPECT_EQ(fake()->Describe(depth)->readMask, 0xF0);
  EXPECT_EQ(fake()->Describe(raster)->fill, gpu::FillMode::kWireframe);
  EXPECT_EQ(fake()->Describe(raster)->cull, gpu::CullMode::kFront);
  EXPECT_TRUE(fake()->Describe(raster)->scissor);
}

TEST_F(FakeTest, AtFeatureLevel93EverySamplerReachesTheLargestMip) {
  TearDown();
  gpu::FakeDeviceDesc desc;
  desc.level = gpu::FeatureLevel::k9_3;
  Start(desc);
  EXPECT_EQ(Display_MaxTextureSide(), 4096u);
  for (int stage = 0; stage < 2; ++stage) {
    StateManager_SetStageTextured(stage, true);
    GPUState().SetSamplerState(stage, kSsMaxMip, Bits(2.0f));
    // A bias no sampler had yet, so each stage's is made here.
    GPUState().SetSamplerState(stage, kSsMipBias, Bits(0.5f + static_cast<float>(stage)));
  }
  Draw();
  size_t made = 0;
  for (const gpu::Record& r : fake()->Log()) {
    if (r.op != Op::kCreateSamplerState) continue;
    ++made;
    EXPECT_EQ(fake()->Describe(gpu::SamplerState{r.a})->maxLod, 3.402823466e+38f);
  }
  EXPECT_EQ(made, 2u);
}

}  // namespace

namespace {

// Going back and forth between states makes each state's object once, and free numbers (the mip
// bias) never keep more than a bounded table of them: the device keeps a slot for every object
// it ever made, so an object per change grew its table for as long as the game drew.
TEST_F(FakeTest, StatesGoneBackToAreMadeOnce) {
  StateManager_SetStageTextured(0, true);
  for (int i = 0; i < 40; ++i) {
    if (i == 2) fake()->ClearLog();  // both states made by now
    GPUState().SetRenderState(kRsSrcBlend, i % 2 == 0 ? 2 : 5);
    GPUState().SetRenderState(kRsCullMode, i % 2);
    GPUState().SetSamplerState(0, kSsMagFilter, i % 2);
    Draw();
  }
  EXPECT_EQ(fake()->Count(Op::kSetBlendState), 38u);
  EXPECT_EQ(fake()->Count(Op::kCreateBlendState), 0u);
  EXPECT_EQ(fake()->Count(Op::kCreateRasterizerState), 0u);
  EXPECT_EQ(fake()->Count(Op::kCreateSamplerState), 0u);
  const size_t live = fake()->LiveObjects();
  StateManager_SetStageTextured(1, true);
  GPUState().SetSamplerState(1, kSsMaxAniso, 7);  // stage 1's sampler, told apart by this
  fake()->ClearLog();
  gpu::SamplerState stage1;
  for (int i = 0; i < 1000; ++i) {
    GPUState().SetSamplerState(0, kSsMipBias, Bits(static_cast<float>(i + 1) * 0.001f));
    Draw();
    if (i == 0) {
      for (const gpu::Record& r : fake()->Log()) {
        const gpu::SamplerState made{r.a};
        if (r.op == Op::kCreateSamplerState && fake()->Describe(made)->maxAnisotropy == 7)
          stage1 = made;
      }
    }
  }
  EXPECT_LE(fake()->LiveObjects(), live + 64);
  // Stage 1's sampler, bound all along, stays.
  EXPECT_NE(fake()->Describe(stage1), nullptr);
}

}  // namespace

}  // namespace state_manager_test
