// The device interface on both back ends: argument checks, vertex inputs against the input
// layout, failure injection, texture contents and the swap chain.
#include "gpu/device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "gpu/fake_device.h"
#include "gpu/gl_device.h"

namespace {

using namespace gpu;

constexpr const char* kVs = R"(#version 330 core
// in vec2 in_COMMENTED0;
layout(location = 0) in vec3 in_POSITION0;
in vec2 in_TEXCOORD0; /* in vec4 in_HIDDEN0; */
in  vec4 in_COLOR0;
uniform Matrices { mat4 world; };
out vec2 v_uv;
void main() { v_uv = in_TEXCOORD0 * in_COLOR0.xy; gl_Position = vec4(in_POSITION0, 1.0); }
)";
constexpr const char* kPs = R"(#version 330 core
in vec2 v_uv; out vec4 o; uniform sampler2D tex; void main() { o = texture(tex, v_uv); }
)";

TEST(ShaderInputs, DeclaredInputsInOrderAndNothingFromComments) {
  EXPECT_EQ(Shader_VertexInputs(kVs),
            (std::vector<std::string>{"in_POSITION0", "in_TEXCOORD0", "in_COLOR0"}));
  EXPECT_TRUE(Shader_VertexInputs("").empty());
  EXPECT_TRUE(Shader_VertexInputs("in").empty());
}

// Both back ends, each test run on each.
struct Backend {
  const char* name;
  std::function<std::unique_ptr<Device>()> make;
};
std::unique_ptr<Device> MakeGl() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string error;
  auto d = Gl_CreateDevice(&error);
  EXPECT_NE(d, nullptr) << error;
  return d;
}
const Backend kBackends[] = {{"fake", [] { return std::make_unique<FakeDevice>(); }},
                             {"gl", MakeGl}};

class DeviceTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    d_ = GetParam().make();
    ASSERT_NE(d_, nullptr);
  }
  std::unique_ptr<Device> d_;
};

TEST_P(DeviceTest, InputLayoutNeedsAnElementForEveryShaderInput) {
  const ShaderCode code{kVs, {}, {}};
  const InputElement all[] = {{"POSITION", 0, Format::kR32G32B32Float, 0},
                              {"TEXCOORD", 0, Format::kR32G32Float, 12},
                              {"COLOR", 0, Format::kR8G8B8A8UnormVertex, 20},
                              {"NORMAL", 0, Format::kR32G32B32Float, 24}};
  InputLayout layout;
  EXPECT_EQ(d_->CreateInputLayout(all, code, &layout), kOk);
  EXPECT_TRUE(layout);
  InputLayout missing;
  EXPECT_EQ(d_->CreateInputLayout(std::span(all, 2), code, &missing), kInvalidArg);
  EXPECT_FALSE(missing);
  const InputElement wrongIndex[] = {all[0], {"TEXCOORD", 1, Format::kR32G32Float, 12}, all[2]};
  EXPECT_EQ(d_->CreateInputLayout(wrongIndex, code, &missing), kInvalidArg);
  d_->Release(&layout);
  EXPECT_FALSE(layout);
}

TEST_P(DeviceTest, TexturesRefuseBadDescriptions) {
  struct Case {
    const char* what;
    Texture2DDesc desc;
    HResult want;
  };
  auto desc = [](uint32_t w, uint32_t h, Format f, uint32_t samples = 1) {
    Texture2DDesc t;
    t.width = w;
    t.height = h;
    t.format = f;
    t.samples = samples;
    return t;
  };
  const Case cases[] = {
      {"plain", desc(16, 8, Format::kR8G8B8A8Unorm), kOk},
      {"565", desc(4, 4, Format::kB5G6R5Unorm), kOk},
      {"bc1", desc(8, 8, Format::kBC1Unorm), kOk},
      {"bc3", desc(8, 8, Format::kBC3Unorm), kOk},
      {"r16f", desc(4, 4, Format::kR16Float), kOk},
      {"r32f", desc(4, 4, Format::kR32Float), kOk},
      {"unknown format", desc(4, 4, Format::kUnknown), kInvalidArg},
      {"zero width", desc(0, 4, Format::kR8G8B8A8Unorm), kInvalidArg},
      {"beyond the largest side", desc(16385, 4, Format::kR8G8B8A8Unorm), kInvalidArg},
      {"multisampled", desc(8, 8, Format::kR8G8B8A8Unorm, 4), kOk},
      {"17 samples", desc(8, 8, Format::kR8G8B8A8Unorm, 17), kInvalidArg},
      {"more levels than the chain", [&] {
         Texture2DDesc t = desc(8, 4, Format::kR8G8B8A8Unorm);
         t.mipLevels = 5;
         return t;
       }(), kInvalidArg},
  };
  for (const Case& c : cases) {
    Texture t;
    EXPECT_EQ(d_->CreateTexture2D(c.desc, nullptr, &t), c.want) << c.what;
    EXPECT_EQ(static_cast<bool>(t), c.want == kOk) << c.what;
    d_->Release(&t);
  }
  uint32_t levels = 0;
  EXPECT_EQ(d_->CheckMultisampleQualityLevels(Format::kD24UnormS8Uint, 4, &levels), kOk);
  EXPECT_EQ(levels, 1u);
}

TEST_P(DeviceTest, InjectedFailuresReturnTheirResultAndMakeNothing) {
  d_->InjectFailure(Call::kCreateBuffer, kInvalidArg, 2);
  BufferDesc b;
  b.byteWidth = 64;
  Buffer buf;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(d_->CreateBuffer(b, nullptr, &buf), kInvalidArg);
    EXPECT_FALSE(buf);
  }
  EXPECT_EQ(d_->CreateBuffer(b, nullptr, &buf), kOk);
  d_->Release(&buf);
  ASSERT_EQ(d_->CreateSwapChain(32, 16, false), kOk);
  d_->InjectFailure(Call::kPresent, kDeviceReset);
  EXPECT_EQ(d_->Present(0, 0), kDeviceReset);
  EXPECT_EQ(d_->GetDeviceRemovedReason(), kDeviceReset);
  EXPECT_EQ(d_->Present(1, 0), kOk);
  d_->InjectFailure(Call::kCreateBlendState, kDeviceRemoved);
  BlendState s;
  EXPECT_EQ(d_->CreateBlendState({}, &s), kDeviceRemoved);
  EXPECT_EQ(d_->GetDeviceRemovedReason(), kDeviceRemoved);
}

TEST_P(DeviceTest, TextureLevelsReadBackThroughStaging) {
  // A 4 x 2 level 0 and its 2 x 1 level 1; row 0 comes back first.
  const uint8_t level0[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                            17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  const uint8_t level1[] = {40, 41, 42, 43, 44, 45, 46, 47};
  const SubresourceData init[] = {{level0, 16}, {level1, 8}};
  Texture2DDesc t;
  t.width = 4;
  t.height = 2;
  t.mipLevels = 2;
  Texture tex, staging;
  ASSERT_EQ(d_->CreateTexture2D(t, init, &tex), kOk);
  t.usage = Usage::kStaging;
  t.bind = 0;
  ASSERT_EQ(d_->CreateTexture2D(t, nullptr, &staging), kOk);
  // A box of level 0 (columns 1-2 of row 1) is replaced, then both levels are copied.
  const uint8_t patch[] = {90, 91, 92, 93, 94, 95, 96, 97};
  const Box box{1, 1, 3, 2};
  d_->UpdateTexture(tex, 0, &box, patch, 8);
  for (uint32_t level : {0u, 1u}) d_->CopySubresourceRegion(staging, level, 0, 0, tex, level, nullptr);
  Mapped m;
  ASSERT_EQ(d_->MapTexture(staging, 0, MapType::kRead, &m), kOk);
  EXPECT_EQ(m.rowPitch, 16u);
  const uint8_t* p = static_cast<uint8_t*>(m.data);
  EXPECT_EQ(memcmp(p, level0, 16), 0);
  EXPECT_EQ(p[16], 17);
  EXPECT_EQ(memcmp(p + 20, patch, 8), 0);
  EXPECT_EQ(p[28], 29);
  d_->UnmapTexture(staging, 0);
  ASSERT_EQ(d_->MapTexture(staging, 1, MapType::kRead, &m), kOk);
  EXPECT_EQ(memcmp(m.data, level1, 8), 0);
  d_->UnmapTexture(staging, 1);
  // Only staging textures map; only dynamic buffers map for writing.
  EXPECT_EQ(d_->MapTexture(tex, 0, MapType::kRead, &m), kInvalidArg);
  BufferDesc b;
  b.byteWidth = 16;
  Buffer fixed;
  ASSERT_EQ(d_->CreateBuffer(b, nullptr, &fixed), kOk);
  EXPECT_EQ(d_->MapBuffer(fixed, MapType::kWriteDiscard, &m), kInvalidArg);
  d_->Release(&fixed);
  d_->Release(&tex);
  d_->Release(&staging);
}

TEST_P(DeviceTest, SwapChainBufferFollowsResize) {
  Texture back;
  EXPECT_EQ(d_->GetBuffer(&back), kInvalidCall);
  EXPECT_EQ(d_->Present(0, 0), kInvalidCall);
  ASSERT_EQ(d_->CreateSwapChain(40, 30, false), kOk);
  ASSERT_EQ(d_->ResizeBuffers(2, 64, 32), kOk);
  ASSERT_EQ(d_->GetBuffer(&back), kOk);
  RenderTargetView view;
  ASSERT_EQ(d_->CreateRenderTargetView(back, &view), kOk);
  EXPECT_EQ(d_->TextureOf(view.id), back);
  EXPECT_EQ(d_->Present(0, 0), kOk);
  d_->Release(&view);
}

// The GL back end clears targets in the framebuffer that holds them and skips a depth clear
// that would change nothing: every clear a later draw depends on must still happen.
TEST(GlDeviceClears, ADepthClearAfterADepthWriteHappensAndOthersChangeNothing) {
  auto d = MakeGl();
  ASSERT_NE(d, nullptr);
  Texture2DDesc t;
  t.width = t.height = 4;
  t.bind = kBindRenderTarget | kBindShaderResource;
  Texture colour, depth, staging;
  ASSERT_EQ(d->CreateTexture2D(t, nullptr, &colour), kOk);
  t.format = Format::kD24UnormS8Uint;
  t.bind = kBindDepthStencil;
  ASSERT_EQ(d->CreateTexture2D(t, nullptr, &depth), kOk);
  t.format = Format::kR8G8B8A8Unorm;
  t.usage = Usage::kStaging;
  t.bind = 0;
  ASSERT_EQ(d->CreateTexture2D(t, nullptr, &staging), kOk);
  RenderTargetView rtv;
  DepthStencilView dsv;
  ASSERT_EQ(d->CreateRenderTargetView(colour, &rtv), kOk);
  ASSERT_EQ(d->CreateDepthStencilView(depth, &dsv), kOk);

  const char* vsText = "#version 330 core\nin vec3 in_POSITION0; in vec4 in_COLOR0; out vec4 c;\n"
                       "void main() { c = in_COLOR0; gl_Position = vec4(in_POSITION0, 1.0); }\n";
  const char* psText = "#version 330 core\nin vec4 c; out vec4 o; void main() { o = c; }\n";
  VertexShader vs;
  PixelShader ps;
  ASSERT_EQ(d->CreateVertexShader({vsText, {}, {}}, &vs), kOk);
  ASSERT_EQ(d->CreatePixelShader({psText, {}, {}}, &ps), kOk);
  const InputElement elements[] = {{"POSITION", 0, Format::kR32G32B32Float, 0},
                                   {"COLOR", 0, Format::kR8G8B8A8UnormVertex, 12}};
  InputLayout layout;
  ASSERT_EQ(d->CreateInputLayout(elements, {vsText, {}, {}}, &layout), kOk);
  RasterizerDesc rd;
  rd.cull = CullMode::kNone;
  RasterizerState raster;
  ASSERT_EQ(d->CreateRasterizerState(rd, &raster), kOk);
  DepthStencilDesc writes;  // test and write, less
  DepthStencilDesc tests = writes;
  tests.depthWrite = false;
  DepthStencilState writing, testing;
  ASSERT_EQ(d->CreateDepthStencilState(writes, &writing), kOk);
  ASSERT_EQ(d->CreateDepthStencilState(tests, &testing), kOk);

  const RenderTargetView targets[] = {rtv};
  d->OMSetRenderTargets(targets, dsv);
  d->RSSetState(raster);
  d->RSSetViewport({0, 0, 4, 4, 0, 1});
  d->IASetInputLayout(layout);
  d->IASetPrimitiveTopology(Topology::kTriangleList);
  d->VSSetShader(vs);
  d->PSSetShader(ps);
  std::vector<Buffer> buffers;
  // One triangle over the whole target at depth z in one colour (R8G8B8A8 bytes).
  auto fill = [&](float z, uint32_t rgba, DepthStencilState state) {
    struct V {
      float x, y, z;
      uint32_t c;
    };
    const V v[3] = {{-1, -1, z, rgba}, {3, -1, z, rgba}, {-1, 3, z, rgba}};
    BufferDesc b;
    b.byteWidth = sizeof v;
    Buffer vb;
    ASSERT_EQ(d->CreateBuffer(b, v, &vb), kOk);
    buffers.push_back(vb);
    d->IASetVertexBuffer(vb, sizeof(V), 0);
    d->OMSetDepthStencilState(state, 0);
    d->Draw(3, 0);
  };
  auto pixel = [&] {
    d->CopySubresourceRegion(staging, 0, 0, 0, colour, 0, nullptr);
    Mapped m;
    EXPECT_EQ(d->MapTexture(staging, 0, MapType::kRead, &m), kOk);
    uint32_t p = 0;
    if (m.data != nullptr) memcpy(&p, static_cast<uint8_t*>(m.data) + 16 + 4, 4);
    d->UnmapTexture(staging, 0);
    return p;
  };
  constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
  const float black[4] = {0, 0, 0, 1};
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  d->ClearRenderTargetView(rtv, black);
  EXPECT_EQ(pixel(), 0xFF000000u) << "the bound target cleared";
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 0);
  fill(0.5f, kRed, writing);
  EXPECT_EQ(pixel(), kRed);
  // The red draw wrote depth 0.5: the clear must happen, or green at 0.7 fails the test.
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 0);
  fill(0.7f, kGreen, writing);
  EXPECT_EQ(pixel(), kGreen);
  // Draws that only test leave the cleared depth: a second clear changes nothing either way,
  // and the draws after it still pass.
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 0);
  fill(0.9f, kBlue, testing);
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 0);
  fill(0.95f, kRed, writing);
  EXPECT_EQ(pixel(), kRed);
  // A clear to another depth happens: nothing at 0.2 or beyond passes a depth of 0.1.
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 0.1f, 0);
  fill(0.2f, kGreen, testing);
  EXPECT_EQ(pixel(), kRed);
  // A target that is not bound is cleared too, and the bound one keeps its pixels.
  Texture other;
  t.usage = Usage::kDefault;
  t.bind = kBindRenderTarget | kBindShaderResource;
  ASSERT_EQ(d->CreateTexture2D(t, nullptr, &other), kOk);
  RenderTargetView otherView;
  ASSERT_EQ(d->CreateRenderTargetView(other, &otherView), kOk);
  d->ClearRenderTargetView(otherView, grey);
  EXPECT_EQ(pixel(), kRed);
  d->CopySubresourceRegion(staging, 0, 0, 0, other, 0, nullptr);
  Mapped m;
  ASSERT_EQ(d->MapTexture(staging, 0, MapType::kRead, &m), kOk);
  EXPECT_NEAR(static_cast<uint8_t*>(m.data)[0], 128, 1);
  d->UnmapTexture(staging, 0);
  for (Buffer& b : buffers) d->Release(&b);
}

INSTANTIATE_TEST_SUITE_P(Backends, DeviceTest, ::testing::ValuesIn(kBackends),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FakeDeviceLog, RecordsMapFlagsAndCallsInOrder) {
  FakeDeviceDesc desc;
  desc.depthSamples = 2 | 4;
  FakeDevice d(desc);
  uint32_t levels = 1;
  EXPECT_EQ(d.CheckMultisampleQualityLevels(Format::kD24UnormS8Uint, 8, &levels), kOk);
  EXPECT_EQ(levels, 0u);
  BufferDesc b;
  b.byteWidth = 32;
  b.usage = Usage::kDynamic;
  b.cpuWrite = true;
  Buffer vb;
  ASSERT_EQ(d.CreateBuffer(b, nullptr, &vb), kOk);
  Mapped m;
  ASSERT_EQ(d.MapBuffer(vb, MapType::kWriteNoOverwrite, &m), kOk);
  d.UnmapBuffer(vb);
  d.Draw(3, 0);
  const std::vector<Op> ops = {Op::kCreateBuffer, Op::kMap, Op::kUnmap, Op::kDraw};
  ASSERT_EQ(d.Log().size(), ops.size());
  for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(d.Log()[i].op, ops[i]);
  EXPECT_EQ(d.Log()[1].b, static_cast<uint32_t>(MapType::kWriteNoOverwrite));
}

}  // namespace
