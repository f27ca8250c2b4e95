// Drawing particles on the recording fake: the six vertices of a built-in shape, the skipped
// particles, and the blend switched only when the kind changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fake_fixture.h"
#include "host/game_image.h"
#include "host_fixture.h"
#include "particles/particles.h"
#include "render/builtin_images.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"

namespace {

using gpu::Op;

// The RGBA pixels of built-in image `index`, read back from the "RAW " block.
std::vector<uint8_t> BuiltinPixels(int32_t index, int32_t* w, int32_t* h) {
  size_t bytes = 0;
  const uint8_t* table = BuiltinImages_Table(&bytes);
  uint32_t size, offset, word;
  memcpy(&size, table + 4 + 8 * index, 4);
  memcpy(&offset, table + 8 + 8 * index, 4);
  EXPECT_LE(uint64_t{offset} + size, bytes);
  EXPECT_EQ(memcmp(table + offset, "RAW ", 4), 0);
  memcpy(&word, table + offset + 4, 4);
  *w = static_cast<int32_t>(word);
  memcpy(&word, table + offset + 8, 4);
  *h = static_cast<int32_t>(word);
  return {table + offset + 16, table + offset + size};
}

class ParticleDrawTest : public rendertest::FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    size_t bytes = 0;
    const uint8_t* table = BuiltinImages_Table(&bytes);
    ASSERT_TRUE(TexturePages_Set(table, bytes));
    Particle_Init();
    Particle_CreateShapeRecords();
  }
  void TearDown() override {
    Particle_FreeAll();
    VertexBuilder_Flush();
    TexturePages_Set(nullptr, 0);
    Graphics_ResetForTests();
    FakeTest::TearDown();
  }
  std::vector<gpu::Record> Of(Op op) {
    std::vector<gpu::Record> out;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == op) out.push_back(r);
    return out;
  }
  // The vertices of every draw since the log was cleared, in order (x, y, colour).
  struct V {
    float u, v;
    uint32_t colour;
    float x, y, z;
  };
  std::vector<V> Drawn() {
    std::vector<V> out;
    const std::vector<gpu::Record>& log = fake()->Log();
    gpu::Buffer vb{};
    uint32_t offset = 0;
    for (const gpu::Record& r : log) {
      if (r.op == Op::kSetVertexBuffer) vb = gpu::Buffer{r.a}, offset = r.c;
      if (r.op == Op::kDraw) {
        const auto bytes = fake()->Contents(vb);
        for (uint32_t i = 0; i < r.a; ++i) {
          V v;
          memcpy(&v, bytes.data() + offset + 24 * (r.b + i), 24);
          out.push_back(v);
        }
      }
    }
    return out;
  }
};

TEST_F(ParticleDrawTest, AShapeIsSixVerticesAroundTheTruncatedCentre) {
  const int32_t type = ParticleType_Create();
  ParticleType_SetSpeed(type, 2, 2, 0, 0);
  ParticleType_SetGravity(type, 0.5f, 270);
  const int32_t ps = ParticleSystem_Create();
  ParticleSystem_CreateParticles(ps, 100, 100, type, 1);
  for (int i = 0; i < 10; ++i) ParticleSystem_Update(ps);
  fake()->ClearLog();
  ParticleSystem_DrawIt(ps);
  VertexBuilder_Flush();
  const std::vector<V> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  const float want[6][4] = {{88, 95, 0, 0},    {152, 95, 1, 0}, {152, 159, 1, 1},
                            {152, 159, 1, 1}, {88, 159, 0, 1}, {88, 95, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
    EXPECT_EQ(v[i].u, want[i][2]) << i;
    EXPECT_EQ(v[i].v, want[i][3]) << i;
    EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << i;
  }
}

TEST_F(ParticleDrawTest, SkipsBadShapesAndUndrawablePositionsAndOrdersByAge) {
  const int32_t good = ParticleType_Create();
  const int32_t bad = ParticleType_Create();
  ParticleType_SetShape(bad, 99);
  const int32_t ps = ParticleSystem_Create();
  ParticleSystem_CreateParticles(ps, 10, 10, good, 1);
  ParticleSystem_CreateParticles(ps, 20, 20, bad, 1);
  ParticleSystem_CreateParticles(ps, 1e30f, 20, good, 1);
  ParticleSystem_CreateParticles(ps, 30, 30, good, 1);
  fake()->ClearLog();
  ParticleSystem_DrawIt(ps);
  VertexBuilder_Flush();
  std::vector<V> v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[0].x, 10 - 32);
  EXPECT_FLOAT_EQ(v[6].x, 30 - 32);

  ParticleSystem_SetDrawOrder(ps, false);
  fake()->ClearLog();
  ParticleSystem_DrawIt(ps);
  VertexBuilder_Flush();
  v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[0].x, 30 - 32);
}

TEST_F(ParticleDrawTest, DrawAtDepthTakesSystemsWithinAHundredth) {
  const int32_t type = ParticleType_Create();
  const float depths[3] = {10.0f, 10.005f, 10.02f};
  for (float d : depths) {
    const int32_t ps = ParticleSystem_Create();
    ParticleSystem_SetDepth(ps, d);
    ParticleSystem_CreateParticles(ps, 0, 0, type, 1);
  }
  fake()->ClearLog();
  ParticleSystem_DrawAtDepth(10.0f);
  VertexBuilder_Flush();
  EXPECT_EQ(Drawn().size(), 12u);
}

TEST_F(ParticleDrawTest, BlendSwitchesPerKindAndEndsNormal) {
  const int32_t add = ParticleType_Create();
  const int32_t normal = ParticleType_Create();
  ParticleType_SetBlend(add, true);
  const int32_t ps = ParticleSystem_Create();
  for (int32_t t : {add, add, normal, add})
    ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
  const uint32_t normalSrc = GPUState().GetRenderState(kRsSrcBlend);
  const uint32_t normalDest = GPUState().GetRenderState(kRsDestBlend);
  fake()->ClearLog();
  ParticleSystem_DrawIt(ps);
  VertexBuilder_Flush();
  uint32_t vertices = 0;
  for (const gpu::Record& d : Of(Op::kDraw)) vertices += d.a;
  EXPECT_EQ(vertices, 24u);
  // Additive, normal, additive: one switch per change of kind, none between the first two.
  const std::vector<gpu::Record> blends = Of(Op::kSetBlendState);
  ASSERT_EQ(blends.size(), 3u);
  EXPECT_NE(blends[0].a, blends[1].a);
  EXPECT_NE(blends[2].a, blends[1].a);
  // The drawing ends on normal blending.
  EXPECT_EQ(GPUState().GetRenderState(kRsDestBlend), normalDest);
  EXPECT_EQ(GPUState().GetRenderState(kRsSrcBlend), normalSrc);
}

TEST_F(ParticleDrawTest, AGameImageNamedAfterAShapeReplacesItsBuiltInTexture) {
  Render_InstallTextureNatives();
  Texture_FreeAll();
  std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
  ASSERT_EQ(Texture_CreateFromPixels(64, 64, pixels.data(), pixels.size() * 4), 0);
  // A 32 x 32 frame on texture 0, named so that it contains "pt_shape_disk".
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a"});
  b.texture_pages = {{.data = builder::RawImage32(64, 64, pixels)}};
  b.texture_entries = {{.source_width = 32, .source_height = 32, .target_width = 32,
                        .target_height = 32, .frame_width = 32, .frame_height = 32, .page = 0}};
  b.embedded_images = {{.name = "pt_shape_disk_big", .entry = 0}};
  const std::vector<uint8_t> file = hosttest::Build(b);
  const size_t body = hosttest::BodyOf(file, "EMBI");
  ASSERT_GT(body, 0u);
  const GameImage image{file.data(), file.size()};
  ChunkView embi;
  embi.image = &image;
  memcpy(embi.tag, "EMBI", 5);
  embi.offset = static_cast<uint32_t>(body);
  embi.length = hosttest::Get32(file, body - 4);
  ASSERT_TRUE(Texture_LoadEMBI(embi));
  Particle_CreateShapeTextures();

  const int32_t disk = ParticleType_Create(), square = ParticleType_Create();
  ParticleType_SetShape(disk, 1);
  ParticleType_SetShape(square, 2);
  const int32_t ps = ParticleSystem_Create();
  ParticleSystem_CreateParticles(ps, 100.5f, 100.5f, disk, 1);
  ParticleSystem_CreateParticles(ps, 100.5f, 100.5f, square, 1);
  fake()->ClearLog();
  ParticleSystem_DrawIt(ps);
  VertexBuilder_Flush();
  const std::vector<V> v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  // The game's image: its 32 x 32 frame with origin (32, 32), the position kept as it is.
  EXPECT_FLOAT_EQ(v[0].x, 68.5f);
  EXPECT_FLOAT_EQ(v[0].y, 68.5f);
  EXPECT_FLOAT_EQ(v[2].x, 100.5f);
  // The square has no game image: the built-in texture around the truncated centre.
  EXPECT_FLOAT_EQ(v[6].x, 68.0f);
  EXPECT_FLOAT_EQ(v[8].x, 132.0f);
  Texture_FreeAll();
  Texture_SetNativeOps(nullptr);
}

}  // namespace

// The built-in artwork: entry 0 opaque white; every shape white with its alpha centred on
// (32, 32), the square exactly over pixels 3..60 and the cloud never above 92.
TEST(BuiltinShapeImages, WhiteCentredShapesInAlpha) {
  size_t bytes = 0;
  int32_t count = 0;
  memcpy(&count, BuiltinImages_Table(&bytes), 4);
  ASSERT_EQ(count, 15);
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> px = BuiltinPixels(i, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 64);
    ASSERT_EQ(px.size(), 64u * 64u * 4u);
    double sum = 0, sx = 0, sy = 0;
    int maxAlpha = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const uint8_t* p = &px[(y * 64 + x) * 4];
        ASSERT_EQ(p[0] & p[1] & p[2], 0xFF) << x << "," << y;
        if (i == 0) {
          ASSERT_EQ(p[3], 0xFF);
        }
        sum += p[3];
        sx += p[3] * (x + 0.5);
        sy += p[3] * (y + 0.5);
        maxAlpha = std::max<int>(maxAlpha, p[3]);
      }
    }
    ASSERT_GT(sum, 0);
    EXPECT_NEAR(sx / sum, 32.0, 1.0);
    EXPECT_NEAR(sy / sum, 32.0, 1.0);
    if (i == 12) {
      EXPECT_LE(maxAlpha, 92);
    }
  }
  int32_t w, h;
  const std::vector<uint8_t> square = BuiltinPixels(3, &w, &h);
  for (int x = 0; x < 64; ++x) {
    const bool inside = x >= 3 && x <= 60;
    EXPECT_EQ(square[(32 * 64 + x) * 4 + 3], inside ? 255 : 0) << x;
    EXPECT_EQ(square[(x * 64 + 32) * 4 + 3], inside ? 255 : 0) << x;
  }
}
