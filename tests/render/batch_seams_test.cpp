// The batch's seams for modules that come later, on the recording fake: the current user
// shader's draw branch, layouts of user vertex formats against the built-in pairs, and the
// built-in image table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_fixture.h"
#include "render/gpu_state.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "render/vertex_builder.h"

namespace {

using gpu::Op;
using rendertest::FakeTest;

// A user shader the tests steer: its id, whether it has a program, and what it was asked.
struct FakeShader {
  int32_t current = -1;
  bool hasProgram = true;
  gpu::VertexShader vs;
  gpu::PixelShader ps;
  gpu::InputLayout layout;
  int32_t uploads = 0;
  std::vector<int32_t> setCalls;
};
FakeShader g_shader;

const UserShaderOps kShaderOps = {
    [] { return g_shader.current; },
    [](int32_t s) {
      g_shader.setCalls.push_back(s);
      g_shader.current = s;
    },
    [](gpu::VertexShader* vs, gpu::PixelShader* ps) {
      *vs = g_shader.vs;
      *ps = g_shader.ps;
      return g_shader.hasProgram;
    },
    [] { ++g_shader.uploads; },
    [](int32_t) { return g_shader.layout; },
    [] { return 2; },
};

class SeamTest : public FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    g_shader = FakeShader{};
    VertexBuilder_SetUserShaderOps(&kShaderOps);
    // The zero-filled triangles are fully transparent: without blending they are still drawn.
    GPUState().SetRenderState(kRsBlendEnable, 0);
  }
  void TearDown() override {
    VertexBuilder_SetUserShaderOps(nullptr);
    VertexBuilder_SetFormatLookup(nullptr);
    FakeTest::TearDown();
  }
  // `stride`: the format's (1 for an unregistered user format).
  void DrawTriangle(int32_t format, CNativeTexture* tex = nullptr, size_t stride = 24) {
    void* v = VertexBuilder_AllocVerts(kPrTriangleList, tex, format, 3);
    memset(v, 0, 3 * ((format & kUserVertexFormatBit) ? stride : static_cast<size_t>(format)));
    VertexBuilder_Flush();
  }
  uint32_t Last(Op op) {
    uint32_t id = 0;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == op) id = r.a;
    return id;
  }
};

TEST_F(SeamTest, AUserShaderDrawsWithItsProgramLayoutAndBaseStage) {
  // The colour pair's shaders, as a built-in draw of format 16 binds them.
  DrawTriangle(kVertexPosColour);
  const uint32_t colourVs = Last(Op::kSetVertexShader);
  const uint32_t layout36 = [&] {
    fake()->ClearLog();
    DrawTriangle(kUserVertexFormatBit | 9, nullptr, 1);  // unregistered: colour pair, layout 36
    return Last(Op::kSetInputLayout);
  }();
  debug_.Reset();

  g_shader.current = 4;
  g_shader.vs.id = 9001;
  g_shader.ps.id = 9002;
  g_shader.layout.id = 9003;
  CNativeTexture* tex = NativeTexture_CreateRGBA(4, 4, nullptr);
  fake()->ClearLog();
  DrawTriangle(kVertexTexColourPos, tex);
  EXPECT_EQ(Last(Op::kSetVertexShader), 9001u);
  EXPECT_EQ(Last(Op::kSetPixelShader), 9002u);
  EXPECT_EQ(Last(Op::kSetInputLayout), 9003u);
  EXPECT_EQ(g_shader.uploads, 1);
  EXPECT_EQ(Texture_GetStage(2), tex);
  // The engine's own constant buffers stay pending for the next built-in draw.
  EXPECT_EQ(StateManager_DirtyFlags() & kSmEngineConstants, uint32_t{kSmEngineConstants});

  // Without a native program: the colour pair with the format-36 layout.
  g_shader.hasProgram = false;
  fake()->ClearLog();
  DrawTriangle(kVertexTexColourPos, tex);
  EXPECT_EQ(Last(Op::kSetVertexShader), colourVs);
  EXPECT_EQ(Last(Op::kSetInputLayout), layout36);
  EXPECT_EQ(g_shader.uploads, 1);

  // A program without a layout for the format draws nothing.
  g_shader.hasProgram = true;
  g_shader.layout = {};
  fake()->ClearLog();
  DrawTriangle(kVertexPosColour);
  EXPECT_EQ(fake()->Count(Op::kDraw), 0u);
  EXPECT_EQ(std::string(debug_.Text()), "Draw failed due to invalid input layout\n");
  NativeTexture_Free(tex);
}

TEST_F(SeamTest, ADrawnClearUnsetsTheUserShaderAndRestoresIt) {
  g_shader.current = 7;
  gpu::Viewport v;
  v.width = 10;
  v.height = 10;
  Display_SetViewport(v);  // part of the 64 x 48 target: the clear is drawn
  Graphics_Clear(0xFF0000FFu, 1.0f, 0, 1);
  EXPECT_EQ(g_shader.setCalls, (std::vector<int32_t>{-1, 7}));
  EXPECT_EQ(g_shader.uploads, 0);
  EXPECT_EQ(fake()->Count(Op::kDraw), 1u);
}

// Format 0x1000001: position, colour and texture coordinates (mask 22) in the textured pair's
// inputs; 0x1000002: the same mask with no elements, which no layout takes.
const gpu::InputElement kTexturedElements[] = {
    {"POSITION", 0, gpu::Format::kR32G32B32Float, 0},
    {"COLOR", 0, gpu::Format::kR8G8B8A8UnormVertex, 12},
    {"TEXCOORD", 0, gpu::Format::kR32G32Float, 16}};
bool TwoFormats(int32_t id, UserVertexFormat* out) {
  if (id == (kUserVertexFormatBit | 1)) {
    *out = {24, 22, kTexturedElements};
    return true;
  }
  if (id == (kUserVertexFormatBit | 2)) {
    *out = {24, 22, {}};
    return true;
  }
  return false;
}

TEST_F(SeamTest, UserFormatLayoutsAreMadeOncePerPairAndReleasedWithTheDevice) {
  VertexBuilder_SetFormatLookup(TwoFormats);
  const int32_t good = kUserVertexFormatBit | 1, bad = kUserVertexFormatBit | 2;
  DrawTriangle(good);
  DrawTriangle(good);
  EXPECT_EQ(fake()->Count(Op::kCreateInputLayout), 1u);
  EXPECT_EQ(fake()->Count(Op::kDraw), 2u);
  EXPECT_EQ(VertexBuilder_CachedLayouts(), 1);

  // A format no layout takes is tried once; every draw of it is dropped.
  fake()->InjectFailure(gpu::Call::kCreateInputLayout, gpu::kInvalidArg);
  fake()->ClearLog();
  DrawTriangle(bad);
  DrawTriangle(bad);
  EXPECT_EQ(fake()->Count(Op::kDraw), 0u);
  EXPECT_EQ(VertexBuilder_CachedLayouts(), 1);

  const size_t live = fake()->LiveObjects();
  VertexBuilder_ReleaseBuffers();
  EXPECT_EQ(VertexBuilder_CachedLayouts(), 0);
  EXPECT_LT(fake()->LiveObjects(), live);
  VertexBuilder_Init();
  fake()->ClearLog();
  DrawTriangle(good);
  EXPECT_EQ(fake()->Count(Op::kCreateInputLayout), 1u);
}

// A table block: count, (size, offset) pairs, then the images.
std::vector<uint8_t> Table(const std::vector<std::vector<uint8_t>>& images, uint32_t extraOffset = 0) {
  std::vector<uint8_t> t(4 + 8 * images.size());
  auto put = [&](size_t at, uint32_t v) { memcpy(t.data() + at, &v, 4); };
  put(0, static_cast<uint32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    put(4 + 8 * i, static_cast<uint32_t>(images[i].size()));
    put(8 + 8 * i, static_cast<uint32_t>(t.size()) + extraOffset);
    t.insert(t.end(), images[i].begin(), images[i].end());
  }
  return t;
}

std::vector<uint8_t> Raw(uint32_t w, uint32_t h) {
  std::vector<uint8_t> r(16 + 4 * w * h, 0xFF);
  memcpy(r.data(), "RAW ", 4);
  memcpy(r.data() + 4, &w, 4);
  memcpy(r.data() + 8, &h, 4);
  const uint32_t type = 0;
  memcpy(r.data() + 12, &type, 4);
  return r;
}

TEST_F(SeamTest, TheBuiltinImageTableNamesImagesInsideItsBlock) {
  const std::vector<uint8_t> table = Table({Raw(4, 2), Raw(8, 8)});
  ASSERT_TRUE(TexturePages_Set(table.data(), table.size()));
  EXPECT_EQ(TexturePages_Count(), 2);
  CNativeTexture* t = NativeTexture_CreateFromPage(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 8);
  EXPECT_TRUE(TexturePages_Contains(t->source));
  EXPECT_FALSE(TexturePages_Contains(table.data() + table.size()));
  NativeTexture_Free(t);
  EXPECT_EQ(NativeTexture_CreateFromPage(2), nullptr);
  EXPECT_EQ(NativeTexture_CreateFromPage(-1), nullptr);

  // An entry past the block, or a count larger than the block holds: no table at all.
  const std::vector<uint8_t> past = Table({Raw(4, 2)}, 8);
  EXPECT_FALSE(TexturePages_Set(past.data(), past.size()));
  EXPECT_EQ(NativeTexture_CreateFromPage(0), nullptr);
  std::vector<uint8_t> counted = Table({});
  counted[0] = 200;
  EXPECT_FALSE(TexturePages_Set(counted.data(), counted.size()));
  TexturePages_Set(nullptr, 0);
}

}  // namespace
