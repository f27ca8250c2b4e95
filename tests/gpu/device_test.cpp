// The device interface on both back ends: argument checks, vertex inputs against the input
// layout, failure injection, texture contents and the swap chain.
#include "gpu/device.h"

#include <gtest/gtest.h>

#include <csignal>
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

// A GL device with a program that draws one coloured triangle over the whole bound target.
struct GlFill {
  std::unique_ptr<Device> d = MakeGl();
  std::vector<Buffer> buffers;

  GlFill() {
    const char* vsText = "#version 330 core\nin vec3 in_POSITION0; in vec4 in_COLOR0; out vec4 c;\n"
                         "void main() { c = in_COLOR0; gl_Position = vec4(in_POSITION0, 1.0); }\n";
    const char* psText = "#version 330 core\nin vec4 c; out vec4 o; void main() { o = c; }\n";
    VertexShader vs;
    PixelShader ps;
    EXPECT_EQ(d->CreateVertexShader({vsText, {}, {}}, &vs), kOk);
    EXPECT_EQ(d->CreatePixelShader({psText, {}, {}}, &ps), kOk);
    const InputElement elements[] = {{"POSITION", 0, Format::kR32G32B32Float, 0},
                                     {"COLOR", 0, Format::kR8G8B8A8UnormVertex, 12}};
    InputLayout layout;
    EXPECT_EQ(d->CreateInputLayout(elements, {vsText, {}, {}}, &layout), kOk);
    RasterizerDesc rd;
    rd.cull = CullMode::kNone;
    RasterizerState raster;
    EXPECT_EQ(d->CreateRasterizerState(rd, &raster), kOk);
    d->RSSetState(raster);
    d->IASetInputLayout(layout);
    d->IASetPrimitiveTopology(Topology::kTriangleList);
    d->VSSetShader(vs);
    d->PSSetShader(ps);
  }
  ~GlFill() {
    for (Buffer& b : buffers) d->Release(&b);
  }
  Texture Make(uint32_t side, Format format, Usage usage, uint32_t bind) {
    Texture2DDesc t;
    t.width = t.height = side;
    t.format = format;
    t.usage = usage;
    t.bind = bind;
    Texture out;
    EXPECT_EQ(d->CreateTexture2D(t, nullptr, &out), kOk);
    return out;
  }
  Texture Target(uint32_t side, RenderTargetView* view) {
    Texture t = Make(side, Format::kR8G8B8A8Unorm, Usage::kDefault,
                     kBindRenderTarget | kBindShaderResource);
    EXPECT_EQ(d->CreateRenderTargetView(t, view), kOk);
    return t;
  }
  // Triangle over the whole target at depth z in one colour (R8G8B8A8 bytes).
  void Fill(float z, uint32_t rgba, DepthStencilState state = {}) {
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
    if (state) d->OMSetDepthStencilState(state, 0);
    d->Draw(3, 0);
  }
  // Pixel (1, 1) of a 4 x 4 texture, as R8G8B8A8 bytes in a word.
  uint32_t Pixel(Texture staging, Texture of) {
    d->CopySubresourceRegion(staging, 0, 0, 0, of, 0, nullptr);
    Mapped m;
    EXPECT_EQ(d->MapTexture(staging, 0, MapType::kRead, &m), kOk);
    uint32_t p = 0;
    if (m.data != nullptr) memcpy(&p, static_cast<uint8_t*>(m.data) + 16 + 4, 4);
    d->UnmapTexture(staging, 0);
    return p;
  }
};

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// The GL back end clears targets in the framebuffer that holds them and skips a depth clear
// that would change nothing: every clear a later draw depends on must still happen.
TEST(GlDeviceClears, ADepthClearAfterADepthWriteHappensAndOthersChangeNothing) {
  GlFill f;
  Device* d = f.d.get();
  ASSERT_NE(d, nullptr);
  RenderTargetView rtv;
  const Texture colour = f.Target(4, &rtv);
  const Texture depth = f.Make(4, Format::kD24UnormS8Uint, Usage::kDefault, kBindDepthStencil);
  const Texture staging = f.Make(4, Format::kR8G8B8A8Unorm, Usage::kStaging, 0);
  DepthStencilView dsv;
  ASSERT_EQ(d->CreateDepthStencilView(depth, &dsv), kOk);
  DepthStencilDesc writes;  // test and write, less
  DepthStencilDesc tests = writes;
  tests.depthWrite = false;
  DepthStencilState writing, testing;
  ASSERT_EQ(d->CreateDepthStencilState(writes, &writing), kOk);
  ASSERT_EQ(d->CreateDepthStencilState(tests, &testing), kOk);

  const RenderTargetView targets[] = {rtv};
  d->OMSetRenderTargets(targets, dsv);
  d->RSSetViewport({0, 0, 4, 4, 0, 1});
  auto pixel = [&] { return f.Pixel(staging, colour); };
  const float black[4] = {0, 0, 0, 1};
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  d->ClearRenderTargetView(rtv, black);
  EXPECT_EQ(pixel(), 0xFF000000u) << "the bound target cleared";
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 0);
  f.Fill(0.5f, kRed, writing);
  EXPECT_EQ(pixel(), kRed);
  // The red draw wrote depth 0.5: the clear must happen, or green at 0.7 fails the test.
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 0);
  f.Fill(0.7f, kGreen, writing);
  EXPECT_EQ(pixel(), kGreen);
  // Draws that only test leave the cleared depth: a second clear changes nothing either way,
  // and the draws after it still pass.
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 0);
  f.Fill(0.9f, kBlue, testing);
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 1.0f, 0);
  f.Fill(0.95f, kRed, writing);
  EXPECT_EQ(pixel(), kRed);
  // A clear to another depth happens: nothing at 0.2 or beyond passes a depth of 0.1.
  d->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 0.1f, 0);
  f.Fill(0.2f, kGreen, testing);
  EXPECT_EQ(pixel(), kRed);
  // A target that is not bound is cleared too, and the bound one keeps its pixels.
  RenderTargetView otherView;
  const Texture other = f.Target(4, &otherView);
  d->ClearRenderTargetView(otherView, grey);
  EXPECT_EQ(pixel(), kRed);
  d->CopySubresourceRegion(staging, 0, 0, 0, other, 0, nullptr);
  Mapped m;
  ASSERT_EQ(d->MapTexture(staging, 0, MapType::kRead, &m), kOk);
  EXPECT_NEAR(static_cast<uint8_t*>(m.data)[0], 128, 1);
  d->UnmapTexture(staging, 0);
}

// A whole-texture copy may wait until its destination is used, but every use must see it made
// from the source as it was at the call: later writes to the source do not reach it, a full
// clear of the destination replaces it, and the window shows it when the destination is shown.
TEST(GlDeviceCopies, AHeldBackCopyIsMadeBeforeEveryUseOfItsTextures) {
  GlFill f;
  Device* d = f.d.get();
  ASSERT_NE(d, nullptr);
  RenderTargetView srcView, dstView;
  Texture src = f.Target(4, &srcView);
  const Texture dst = f.Target(4, &dstView);
  const Texture staging = f.Make(4, Format::kR8G8B8A8Unorm, Usage::kStaging, 0);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
  d->RSSetViewport({0, 0, 4, 4, 0, 1});
  struct Case {
    const char* what;
    std::function<void()> after;  // what runs after copying a red source over a blue destination
    uint32_t dst, src;            // then the two textures' pixels
  };
  const Case cases[] = {
      {"read back", [] {}, kRed, kRed},
      {"the source cleared", [&] { d->ClearRenderTargetView(srcView, green); }, kRed, kGreen},
      {"the source drawn into", [&] {
         const RenderTargetView t[] = {srcView};
         d->OMSetRenderTargets(t, {});
         f.Fill(0, kGreen);
       }, kRed, kGreen},
      {"the source uploaded", [&] {
         const std::vector<uint32_t> pixels(16, kGreen);
         d->UpdateTexture(src, 0, nullptr, pixels.data(), 16);
       }, kRed, kGreen},
      {"the destination cleared", [&] { d->ClearRenderTargetView(dstView, green); }, kGreen, kRed},
      {"the destination drawn into over half", [&] {
         const RenderTargetView t[] = {dstView};
         d->OMSetRenderTargets(t, {});
         d->RSSetViewport({0, 0, 4, 1, 0, 1});  // row 0 only: pixel (1, 1) keeps the copy
         f.Fill(0, kGreen);
         d->RSSetViewport({0, 0, 4, 4, 0, 1});
       }, kRed, kRed},
      {"copied again from another", [&] {
         RenderTargetView v;
         const Texture third = f.Target(4, &v);
         d->ClearRenderTargetView(v, green);
         EXPECT_TRUE(d->CopyTexture(dst, third));
         d->ClearRenderTargetView(v, blue);
       }, kGreen, kRed},
  };
  for (const Case& c : cases) {
    d->OMSetRenderTargets({}, {});
    d->ClearRenderTargetView(srcView, red);
    d->ClearRenderTargetView(dstView, blue);
    ASSERT_TRUE(d->CopyTexture(dst, src)) << c.what;
    c.after();
    EXPECT_EQ(f.Pixel(staging, dst), c.dst) << c.what;
    EXPECT_EQ(f.Pixel(staging, src), c.src) << c.what;
  }
  // The source released: the destination keeps the copy.
  d->ClearRenderTargetView(srcView, red);
  ASSERT_TRUE(d->CopyTexture(dst, src));
  d->Release(&srcView);
  d->Release(&src);
  EXPECT_EQ(f.Pixel(staging, dst), kRed);
  // Copies the back end cannot make are refused.
  RenderTargetView v;
  const Texture small = f.Target(2, &v);
  EXPECT_FALSE(d->CopyTexture(dst, small)) << "another size";
  EXPECT_FALSE(d->CopyTexture(dst, dst)) << "itself";
  EXPECT_FALSE(d->CopyTexture(dst, f.Make(4, Format::kR32Float, Usage::kDefault, kBindShaderResource)))
      << "another format";

  // Shown while held back: the window shows the source, and the buffer still reads the copy.
  ASSERT_EQ(d->CreateSwapChain(4, 4, false), kOk);
  Texture back;
  ASSERT_EQ(d->GetBuffer(&back), kOk);
  RenderTargetView greenView;
  const Texture greenTexture = f.Make(4, Format::kB8G8R8A8Unorm, Usage::kDefault,
                                      kBindRenderTarget | kBindShaderResource);
  ASSERT_EQ(d->CreateRenderTargetView(greenTexture, &greenView), kOk);
  d->ClearRenderTargetView(greenView, green);
  ASSERT_TRUE(d->CopyTexture(back, greenTexture));
  ASSERT_EQ(d->Present(0, 0), kOk);
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> window = Gl_ReadWindowPixels(d, &w, &h);
  ASSERT_EQ(window.size(), 64u);
  EXPECT_EQ(window[20], 0);
  EXPECT_EQ(window[21], 255);
  EXPECT_EQ(window[22], 0);
  const Texture bgraStaging = f.Make(4, Format::kB8G8R8A8Unorm, Usage::kStaging, 0);
  EXPECT_EQ(f.Pixel(bgraStaging, back), kGreen);
}

// Starting video for the GL back end leaves SIGINT and SIGTERM to the system: SDL would turn
// them into a quit event, which a running game reads as its window closing.
TEST(GlDeviceVideo, InterruptsKeepTheSystemsMeaning) {
  std::unique_ptr<Device> d = MakeGl();
  ASSERT_NE(d, nullptr);
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(sig, nullptr, &action), 0);
    EXPECT_TRUE(action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) << "signal " << sig;
  }
}

// Window resizes replace the back buffer. A GL texture deleted while a framebuffer not bound
// at the time still holds it keeps its pixels; the device's scratch framebuffers must not keep
// a replaced buffer, or each resize can leave a whole window of pixels behind.
TEST(GlDeviceResize, ReplacedBackBuffersAndFreedTexturesAreHeldByNoFramebuffer) {
  GlFill f;
  Device* d = f.d.get();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->CreateSwapChain(64, 36, false), kOk);
  const float green[4] = {0, 1, 0, 1};
  for (uint32_t i = 0; i < 6; ++i) {
    const uint32_t w = i % 2 == 0 ? 128 : 64, h = i % 2 == 0 ? 72 : 36;
    // A frame: a surface of the window's size drawn, copied whole into the back buffer (which
    // goes through the scratch framebuffer) and shown.
    Texture back;
    ASSERT_EQ(d->GetBuffer(&back), kOk);
    Texture2DDesc t;
    t.width = w == 128 ? 64 : 128;
    t.height = h == 72 ? 36 : 72;
    t.format = Format::kB8G8R8A8Unorm;
    t.bind = kBindRenderTarget | kBindShaderResource;
    Texture surface;
    ASSERT_EQ(d->CreateTexture2D(t, nullptr, &surface), kOk);
    RenderTargetView view;
    ASSERT_EQ(d->CreateRenderTargetView(surface, &view), kOk);
    d->ClearRenderTargetView(view, green);
    d->ResolveSubresource(back, surface);
    ASSERT_EQ(d->Present(0, 0), kOk);
    d->Release(&view);
    d->Release(&surface);
    ASSERT_EQ(d->ResizeBuffers(2, w, h), kOk);
    EXPECT_EQ(Gl_HeldDeletedTextures(d), 0) << "after resize " << i;
  }
}

// The window's own framebuffer holds a presented texture of its size: the next frame is drawn
// straight into the window, whose rows run from the bottom. Whatever is drawn there, with any
// viewport, scissor, culling and blending, must leave exactly the pixels a texture that was
// never presented gets, read back the right way up; and every use only the texture serves
// (sampling, copies from it, a depth view, a shader that reads its window position) must find
// them there.
class GlWindowFramebuffer : public ::testing::Test {
 protected:
  static constexpr uint32_t kW = 37, kH = 23;  // odd sides: a row off in the turn shows
  struct V {
    float x, y, z;
    uint32_t c;
  };

  void SetUp() override {
    ASSERT_NE(d_, nullptr);
    // The device's own window is made larger; the offscreen surface it draws on is fitted to
    // the swap chain.
    ASSERT_EQ(d_->CreateSwapChain(kW, kH, false), kOk);
    const char* vs = "#version 330 core\nin vec3 in_POSITION0; in vec4 in_COLOR0; out vec4 c;\n"
                     "out vec2 uv;\nvoid main() { c = in_COLOR0; uv = in_POSITION0.xy * vec2(0.5, -0.5) + 0.5;\n"
                     "gl_Position = vec4(in_POSITION0, 1.0); }\n";
    const char* colour = "#version 330 core\nin vec4 c; in vec2 uv; out vec4 o; void main() { o = c; }\n";
    const char* sampled = "#version 330 core\nin vec4 c; in vec2 uv; out vec4 o; uniform sampler2D tex;\n"
                          "void main() { o = texture(tex, uv) * c; }\n";
    const char* position = "#version 330 core\nin vec4 c; in vec2 uv; out vec4 o;\n"
                           "void main() { o = vec4(gl_FragCoord.y / 32.0, c.g, gl_FragCoord.x / 64.0, 1); }\n";
    static const ShaderBinding kTex[] = {{"tex", 0}};
    ASSERT_EQ(d_->CreateVertexShader({vs, {}, {}}, &vs_), kOk);
    ASSERT_EQ(d_->CreatePixelShader({colour, {}, {}}, &colour_), kOk);
    ASSERT_EQ(d_->CreatePixelShader({sampled, {}, kTex}, &sampled_), kOk);
    ASSERT_EQ(d_->CreatePixelShader({position, {}, {}}, &position_), kOk);
    const InputElement elements[] = {{"POSITION", 0, Format::kR32G32B32Float, 0},
                                     {"COLOR", 0, Format::kR8G8B8A8UnormVertex, 12}};
    InputLayout layout;
    ASSERT_EQ(d_->CreateInputLayout(elements, {vs, {}, {}}, &layout), kOk);
    d_->IASetInputLayout(layout);
    d_->VSSetShader(vs_);
    RasterizerDesc culled;
    culled.scissor = true;  // back faces culled, clockwise in front
    RasterizerDesc open;
    open.cull = CullMode::kNone;
    ASSERT_EQ(d_->CreateRasterizerState(culled, &culled_), kOk);
    ASSERT_EQ(d_->CreateRasterizerState(open, &open_), kOk);
    BlendDesc over;  // colour over, alpha added under
    over.enable = true;
    over.src = Blend::kSrcAlpha;
    over.dest = Blend::kInvSrcAlpha;
    over.srcAlpha = Blend::kOne;
    over.destAlpha = Blend::kInvSrcAlpha;
    BlendDesc byDest = over;  // what is there weighs by its own alpha
    byDest.src = Blend::kDestAlpha;
    byDest.dest = Blend::kInvDestAlpha;
    ASSERT_EQ(d_->CreateBlendState(over, &over_), kOk);
    ASSERT_EQ(d_->CreateBlendState(byDest, &byDest_), kOk);
    Texture2DDesc t;
    t.width = kW;
    t.height = kH;
    t.usage = Usage::kStaging;
    t.bind = 0;
    ASSERT_EQ(d_->CreateTexture2D(t, nullptr, &staging_), kOk);
  }
  void TearDown() override {
    for (Buffer& b : buffers_) d_->Release(&b);
  }

  struct Target {
    Texture texture;
    RenderTargetView view;
    ShaderResourceView resource;
  };
  Target Make(uint32_t width = kW, uint32_t height = kH) {
    Target t;
    Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.bind = kBindRenderTarget | kBindShaderResource;
    EXPECT_EQ(d_->CreateTexture2D(desc, nullptr, &t.texture), kOk);
    EXPECT_EQ(d_->CreateRenderTargetView(t.texture, &t.view), kOk);
    EXPECT_EQ(d_->CreateShaderResourceView(t.texture, &t.resource), kOk);
    return t;
  }
  // A target whose pixels the window holds: cleared, presented, and bound again.
  Target InWindow() {
    Target t = Make();
    const float black[4] = {0, 0, 0, 1};
    d_->ClearRenderTargetView(t.view, black);
    EXPECT_EQ(d_->PresentTexture(t.texture, 0), kOk);
    EXPECT_EQ(Gl_WindowTexture(d_.get()), t.texture);
    return t;
  }
  void Bind(const Target& t) {
    d_->OMSetRenderTargets({&t.view, 1}, {});
  }
  void Draw(Topology topology, std::vector<V> v) {
    BufferDesc b;
    b.byteWidth = static_cast<uint32_t>(v.size() * sizeof(V));
    Buffer vb;
    ASSERT_EQ(d_->CreateBuffer(b, v.data(), &vb), kOk);
    buffers_.push_back(vb);
    d_->IASetVertexBuffer(vb, sizeof(V), 0);
    d_->IASetPrimitiveTopology(topology);
    d_->Draw(static_cast<uint32_t>(v.size()), 0);
  }
  // Shapes that tell top from bottom and every row near the edges apart: a cleared target, a
  // viewport and a scissor off the middle, faces of both windings with one culled, colour and
  // alpha blended two ways, lines and points on and between pixel centres.
  void Scene(const Target& t) {
    Bind(t);
    const float clear[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    d_->ClearRenderTargetView(t.view, clear);
    d_->RSSetViewport({2, 1, 31, 18, 0, 1});
    d_->RSSetScissorRect({4, 1, 34, 18});
    d_->PSSetShader(colour_);
    d_->RSSetState(culled_);
    d_->OMSetBlendState(over_, nullptr, ~0u);
    Draw(Topology::kTriangleList,
         {{-1, 1, 0, 0xFF0000FFu}, {-0.5f, 1, 0, 0xFF0000FFu}, {-1, 0.5f, 0, 0xFF0000FFu},       // top left, clockwise
          {0.9f, -0.9f, 0, 0xFF00FF00u}, {0.2f, -0.3f, 0, 0xFF00FF00u}, {0.9f, 0.1f, 0, 0xFF00FF00u},  // culled
          {-0.3f, 0.6f, 0, 0x80FF8000u}, {0.7f, -0.2f, 0, 0x4000FFFFu}, {-0.6f, -0.95f, 0, 0xC0FFFFFFu}});
    d_->OMSetBlendState(byDest_, nullptr, ~0u);
    d_->RSSetState(open_);
    Draw(Topology::kTriangleList, {{0.1f, 0.9f, 0, 0x60FF00FFu}, {1, 1, 0, 0xFF00FF80u}, {0.4f, 0.05f, 0, 0x2040FF40u}});
    Draw(Topology::kLineList, {{-0.95f, 0.0f, 0, 0xFFFFFF00u}, {0.95f, 0.3f, 0, 0xFFFFFF00u},
                               {0.5f, -1, 0, 0xFF808080u}, {0.5f, 1, 0, 0xFF808080u}});
    Draw(Topology::kPointList, {{-0.9f, -0.9f, 0, 0xFFFFFFFFu}, {0.13f, 0.77f, 0, 0xFF00FFFFu}});
    d_->OMSetBlendState({}, nullptr, ~0u);
  }
  // R8G8B8A8 rows from the top of a box of a texture (the whole one by default).
  std::vector<uint8_t> Read(Texture t, Box box = {0, 0, kW, kH}) {
    d_->CopySubresourceRegion(staging_, 0, 0, 0, t, 0, &box);
    Mapped m;
    EXPECT_EQ(d_->MapTexture(staging_, 0, MapType::kRead, &m), kOk);
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < box.bottom - box.top && m.data != nullptr; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(m.data) + size_t{y} * m.rowPitch;
      rows.insert(rows.end(), row, row + (box.right - box.left) * 4);
    }
    d_->UnmapTexture(staging_, 0);
    return rows;
  }

  std::unique_ptr<Device> d_ = MakeGl();
  std::vector<Buffer> buffers_;
  VertexShader vs_;
  PixelShader colour_, sampled_, position_;
  RasterizerState culled_, open_;
  BlendState over_, byDest_;
  Texture staging_;
};

TEST_F(GlWindowFramebuffer, HoldsTheFrameTheRightWayUpAsATextureWould) {
  const Target plain = Make();
  Scene(plain);
  const std::vector<uint8_t> expected = Read(plain.texture);
  // The top-left triangle is red, top left: the scene itself is the right way up.
  ASSERT_EQ(expected.size(), size_t{kW} * kH * 4);
  EXPECT_EQ(expected[(size_t{2} * kW + 4) * 4], 255);
  EXPECT_EQ(expected[(size_t{2} * kW + 4) * 4 + 1], 0);

  const Target shown = InWindow();
  Scene(shown);
  EXPECT_EQ(Gl_WindowTexture(d_.get()), shown.texture) << "drawn in the window";
  EXPECT_EQ(Read(shown.texture), expected);
  const Box part{3, 2, 29, 17};
  EXPECT_EQ(Read(shown.texture, part), Read(plain.texture, part));
  // Presented, the window shows it the right way up with its alpha, and keeps holding it.
  ASSERT_EQ(d_->PresentTexture(shown.texture, 0), kOk);
  int32_t w = 0, h = 0;
  EXPECT_EQ(Gl_ReadWindowPixels(d_.get(), &w, &h), expected);
  EXPECT_EQ(w, static_cast<int32_t>(kW));
  EXPECT_EQ(Gl_WindowTexture(d_.get()), shown.texture);
  // A second frame over the first, and a copy held back into it, shown as the copy.
  Scene(shown);
  EXPECT_EQ(Read(shown.texture), expected);
  const Target source = Make();
  Scene(source);
  ASSERT_TRUE(d_->CopyTexture(shown.texture, source.texture));
  ASSERT_EQ(d_->PresentTexture(shown.texture, 0), kOk);
  EXPECT_EQ(Gl_ReadWindowPixels(d_.get(), &w, &h), expected);
  EXPECT_EQ(Read(shown.texture), expected);
}

TEST_F(GlWindowFramebuffer, UsesOnlyTheTextureServesFindThePixelsThere) {
  const float white[4] = {1, 1, 1, 1};
  struct Case {
    const char* what;
    // Uses a target with the scene drawn; returns what to compare.
    std::function<std::vector<uint8_t>(const Target& t)> use;
    bool staysInWindow;
  };
  const Case cases[] = {
      {"read back", [&](const Target& t) { return Read(t.texture, {3, 2, 29, 17}); }, true},
      {"copied whole",
       [&](const Target& t) {
         const Target copy = Make();
         EXPECT_TRUE(d_->CopyTexture(copy.texture, t.texture));
         d_->ResolveSubresource(copy.texture, t.texture);
         return Read(copy.texture);
       },
       true},
      {"sampled",
       [&](const Target& t) {
         const Target into = Make();
         Bind(into);
         d_->ClearRenderTargetView(into.view, white);
         d_->RSSetViewport({0, 0, kW, kH, 0, 1});
         d_->PSSetShader(sampled_);
         d_->PSSetShaderResources(0, {&t.resource, 1});
         Draw(Topology::kTriangleList, {{-1, -1, 0, ~0u}, {-1, 3, 0, ~0u}, {3, -1, 0, ~0u}});
         const ShaderResourceView none;
         d_->PSSetShaderResources(0, {&none, 1});
         return Read(into.texture);
       },
       false},
      {"bound with a depth view",
       [&](const Target& t) {
         Texture2DDesc desc;
         desc.width = kW;
         desc.height = kH;
         desc.format = Format::kD24UnormS8Uint;
         desc.bind = kBindDepthStencil;
         Texture depth;
         DepthStencilView dsv;
         EXPECT_EQ(d_->CreateTexture2D(desc, nullptr, &depth), kOk);
         EXPECT_EQ(d_->CreateDepthStencilView(depth, &dsv), kOk);
         d_->OMSetRenderTargets({&t.view, 1}, dsv);
         d_->OMSetRenderTargets({&t.view, 1}, {});
         return Read(t.texture);
       },
       false},
      {"drawn by a shader that reads its window position",
       [&](const Target& t) {
         Bind(t);
         d_->RSSetViewport({0, 0, kW, kH, 0, 1});
         d_->PSSetShader(position_);
         Draw(Topology::kTriangleList, {{-1, -1, 0, ~0u}, {-1, 0.2f, 0, ~0u}, {0.5f, -1, 0, ~0u}});
         return Read(t.texture);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Target shown = InWindow();
    Scene(shown);
    const Target reference = Make();
    Scene(reference);
    // The same use of a texture that was never in the window gives what it must.
    EXPECT_EQ(c.use(shown), c.use(reference));
    EXPECT_EQ(Read(shown.texture), Read(reference.texture));
    EXPECT_EQ(Gl_WindowTexture(d_.get()) == shown.texture, c.staysInWindow);
    // Once it had to leave, it is not drawn in the window again.
    ASSERT_EQ(d_->PresentTexture(shown.texture, 0), kOk);
    EXPECT_EQ(Gl_WindowTexture(d_.get()) == shown.texture, c.staysInWindow);
    int32_t w = 0, h = 0;
    EXPECT_EQ(Gl_ReadWindowPixels(d_.get(), &w, &h), Read(shown.texture));
  }
}

// The window changes hands: a texture presented at another size is stretched into it, and the
// texture the window held takes its pixels back; released, the window forgets it.
TEST_F(GlWindowFramebuffer, HandsTheWindowOverAndForgetsAReleasedTexture) {
  const Target plain = Make();
  Scene(plain);
  const std::vector<uint8_t> expected = Read(plain.texture);
  Target shown = InWindow();
  Scene(shown);
  const Target wide = Make(kW * 2, kH);
  const float green[4] = {0, 1, 0, 1};
  d_->ClearRenderTargetView(wide.view, green);
  ASSERT_EQ(d_->PresentTexture(wide.texture, 0), kOk);
  EXPECT_FALSE(Gl_WindowTexture(d_.get()));
  EXPECT_EQ(Read(shown.texture), expected);
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> window = Gl_ReadWindowPixels(d_.get(), &w, &h);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(window[1], 255) << "green, stretched";
  // Back in the window, then released while bound: drawing goes nowhere, nothing breaks.
  ASSERT_EQ(d_->PresentTexture(shown.texture, 0), kOk);
  ASSERT_EQ(Gl_WindowTexture(d_.get()), shown.texture);
  Bind(shown);
  d_->Release(&shown.view);
  d_->Release(&shown.resource);
  d_->Release(&shown.texture);
  EXPECT_FALSE(Gl_WindowTexture(d_.get()));
  Draw(Topology::kTriangleList, {{-1, -1, 0, ~0u}, {-1, 3, 0, ~0u}, {3, -1, 0, ~0u}});
  Scene(plain);
  EXPECT_EQ(Read(plain.texture), expected);
}

// SDL's offscreen surface keeps the size its window was made with: a swap chain made larger
// later still has a window framebuffer that holds its whole frame, down to the last corner.
TEST_F(GlWindowFramebuffer, AWindowMadeLargerHoldsTheWholeFrame) {
  constexpr uint32_t kBig = 700;  // beyond the 640 x 480 the device's own window was made with
  ASSERT_EQ(d_->ResizeBuffers(2, kBig, kBig / 2), kOk);
  const Target big = Make(kBig, kBig / 2);
  const float blue[4] = {0, 0, 1, 1};
  d_->ClearRenderTargetView(big.view, blue);
  ASSERT_EQ(d_->PresentTexture(big.texture, 0), kOk);
  ASSERT_EQ(Gl_WindowTexture(d_.get()), big.texture);
  // The bottom-right quarter red, drawn in the window.
  Bind(big);
  d_->RSSetViewport({0, 0, kBig, kBig / 2, 0, 1});
  d_->PSSetShader(colour_);
  d_->RSSetState(open_);
  Draw(Topology::kTriangleList, {{0, 0, 0, kRed}, {0, -3, 0, kRed}, {3, 0, 0, kRed}});
  ASSERT_EQ(d_->PresentTexture(big.texture, 0), kOk);
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> window = Gl_ReadWindowPixels(d_.get(), &w, &h);
  ASSERT_EQ(w, static_cast<int32_t>(kBig));
  ASSERT_EQ(window.size(), size_t{kBig} * (kBig / 2) * 4);
  auto at = [&](uint32_t x, uint32_t y) {
    uint32_t p = 0;
    memcpy(&p, window.data() + (size_t{y} * kBig + x) * 4, 4);
    return p;
  };
  EXPECT_EQ(at(kBig - 1, kBig / 2 - 1), kRed) << "bottom right";
  EXPECT_EQ(at(0, 0), kBlue) << "top left";
  EXPECT_EQ(at(kBig - 1, 0), kBlue) << "top right";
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
