// Drawing on the real GL back end (SDL's offscreen driver over Mesa's llvmpipe): a small
// render target with a depth-stencil buffer, a colour-passing shader pair, and read-back of
// pixels through a staging copy.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gpu/device.h"
#include "gl_display.h"
#include "gpu/gl_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/state_manager.h"

namespace rendertest {

inline constexpr const char* kColourVs = R"(#version 330 core
in vec3 in_POSITION0;
in vec4 in_COLOR0;
out vec4 v_colour;
void main() {
  gl_Position = vec4(in_POSITION0, 1.0);
  v_colour = in_COLOR0;
}
)";
inline constexpr const char* kColourPs = R"(#version 330 core
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

struct Vertex {
  float x, y, z;
  uint8_t r, g, b, a;
};
using Rgba = std::array<uint8_t, 4>;

// The device comes from the display layer (as in the runner); the target is 8 x 8.
class DrawTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSize = 8;

  void SetUp() override {
    ASSERT_TRUE(StartGlDisplay(64, 64));
    d_ = Display_Device();
    gpu::Texture2DDesc t;
    t.width = t.height = kSize;
    t.bind = gpu::kBindRenderTarget | gpu::kBindShaderResource;
    ASSERT_EQ(d_->CreateTexture2D(t, nullptr, &target_), gpu::kOk);
    ASSERT_EQ(d_->CreateRenderTargetView(target_, &rtv_), gpu::kOk);
    t.format = gpu::Format::kD24UnormS8Uint;
    t.bind = gpu::kBindDepthStencil;
    ASSERT_EQ(d_->CreateTexture2D(t, nullptr, &depth_), gpu::kOk);
    ASSERT_EQ(d_->CreateDepthStencilView(depth_, &dsv_), gpu::kOk);
    t.format = gpu::Format::kR8G8B8A8Unorm;
    t.usage = gpu::Usage::kStaging;
    t.bind = 0;
    ASSERT_EQ(d_->CreateTexture2D(t, nullptr, &staging_), gpu::kOk);
    t.format = gpu::Format::kD24UnormS8Uint;
    ASSERT_EQ(d_->CreateTexture2D(t, nullptr, &depthStaging_), gpu::kOk);
    gpu::ShaderCode vs{kColourVs, {}, {}}, ps{kColourPs, {}, {}};
    ASSERT_EQ(d_->CreateVertexShader(vs, &vs_), gpu::kOk);
    ASSERT_EQ(d_->CreatePixelShader(ps, &ps_), gpu::kOk);
    const gpu::InputElement elements[] = {
        {"POSITION", 0, gpu::Format::kR32G32B32Float, 0},
        {"COLOR", 0, gpu::Format::kR8G8B8A8UnormVertex, 12}};
    ASSERT_EQ(d_->CreateInputLayout(elements, vs, &layout_), gpu::kOk);
    gpu::BufferDesc b;
    b.byteWidth = 64 * sizeof(Vertex);
    b.usage = gpu::Usage::kDynamic;
    b.cpuWrite = true;
    ASSERT_EQ(d_->CreateBuffer(b, nullptr, &vb_), gpu::kOk);
    GPUState().SetDefaults();
    GPUState().FlushAll();
    // A 2D start: no depth test, no blending, so each test sets only what it checks.
    GPUState().SetRenderState(kRsDepthTest, 0);
    GPUState().SetRenderState(kRsBlendEnable, 0);
    BindTarget();
  }

  void TearDown() override {
    for (auto* v : {&vs_}) d_->Release(v);
    d_->Release(&ps_);
    d_->Release(&layout_);
    d_->Release(&vb_);
    d_->Release(&rtv_);
    d_->Release(&dsv_);
    for (gpu::Texture* t : {&target_, &depth_, &staging_, &depthStaging_}) d_->Release(t);
    Display_ResetForTests();
    StateManager_Init();
  }

  void BindTarget() {
    d_->OMSetRenderTargets({&rtv_, 1}, dsv_);
    gpu::Viewport v;
    v.width = v.height = kSize;
    d_->RSSetViewport(v);
    d_->RSSetScissorRect({0, 0, static_cast<int32_t>(kSize), static_cast<int32_t>(kSize)});
  }

  void Clear(Rgba c, float depth = 1.0f, uint8_t stencil = 0) {
    const float f[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
    d_->ClearRenderTargetView(rtv_, f);
    d_->ClearDepthStencilView(dsv_, gpu::kClearDepth | gpu::kClearStencil, depth, stencil);
  }

  // Draws the vertices as the batch does: states flushed, then applied with the built-in
  // constants, then the draw.
  void Draw(const std::vector<Vertex>& v, gpu::Topology topology = gpu::Topology::kTriangleList) {
    gpu::Mapped m;
    ASSERT_EQ(d_->MapBuffer(vb_, gpu::MapType::kWriteDiscard, &m), gpu::kOk);
    memcpy(m.data, v.data(), v.size() * sizeof(Vertex));
    d_->UnmapBuffer(vb_);
    GPUState().Flush();
    d_->IASetInputLayout(layout_);
    d_->IASetVertexBuffer(vb_, sizeof(Vertex), 0);
    d_->IASetPrimitiveTopology(topology);
    d_->VSSetShader(vs_);
    d_->PSSetShader(ps_);
    StateManager_ApplyDirty(true);
    d_->Draw(static_cast<uint32_t>(v.size()), 0);
  }

  // Two triangles covering the target, at depth z, in one colour.
  void FullQuad(Rgba c, float z = 0.5f) {
    Draw({{-1, -1, z, c[0], c[1], c[2], c[3]}, {-1, 1, z, c[0], c[1], c[2], c[3]},
          {1, -1, z, c[0], c[1], c[2], c[3]}, {1, -1, z, c[0], c[1], c[2], c[3]},
          {-1, 1, z, c[0], c[1], c[2], c[3]}, {1, 1, z, c[0], c[1], c[2], c[3]}});
  }

  // The target's pixel (x, y), row 0 at the top, read through a staging copy.
  Rgba Pixel(uint32_t x, uint32_t y) {
    d_->CopySubresourceRegion(staging_, 0, 0, 0, target_, 0, nullptr);
    gpu::Mapped m;
    EXPECT_EQ(d_->MapTexture(staging_, 0, gpu::MapType::kRead, &m), gpu::kOk);
    Rgba p;
    memcpy(p.data(), static_cast<uint8_t*>(m.data) + y * m.rowPitch + x * 4, 4);
    d_->UnmapTexture(staging_, 0);
    return p;
  }
  // The stencil byte at (x, y).
  uint8_t Stencil(uint32_t x, uint32_t y) {
    d_->CopySubresourceRegion(depthStaging_, 0, 0, 0, depth_, 0, nullptr);
    gpu::Mapped m;
    EXPECT_EQ(d_->MapTexture(depthStaging_, 0, gpu::MapType::kRead, &m), gpu::kOk);
    uint32_t word;
    memcpy(&word, static_cast<uint8_t*>(m.data) + y * m.rowPitch + x * 4, 4);
    return static_cast<uint8_t>(word >> 24);
  }

  gpu::Device* d_ = nullptr;
  gpu::Texture target_, depth_, staging_, depthStaging_;
  gpu::RenderTargetView rtv_;
  gpu::DepthStencilView dsv_;
  gpu::VertexShader vs_;
  gpu::PixelShader ps_;
  gpu::InputLayout layout_;
  gpu::Buffer vb_;
};

inline void ExpectNear(Rgba got, Rgba want, int tolerance, const std::string& what) {
  for (int i = 0; i < 4; ++i)
    EXPECT_LE(std::abs(int{got[i]} - int{want[i]}), tolerance)
        << what << " channel " << i << ": got " << int{got[i]} << " want " << int{want[i]};
}

}  // namespace rendertest
