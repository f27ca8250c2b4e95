// Drawing particles on the recording fake: the six vertices of a built-in shape, the skipped
// particles, and the blend switched only when the kind changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_fixture.h"
#include "particles/particles.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/vertex_builder.h"

namespace {

using gpu::Op;

std::vector<uint8_t> ShapeTable() {
  // Entries 0-14 of the built-in image table, each a 64 x 64 white "RAW " image.
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < 15; ++i) {
    std::vector<uint8_t> r(16 + 4 * 64 * 64, 0xFF);
    const uint32_t w = 64, type = 0;
    memcpy(r.data(), "RAW ", 4);
    memcpy(r.data() + 4, &w, 4);
    memcpy(r.data() + 8, &w, 4);
    memcpy(r.data() + 12, &type, 4);
    images.push_back(std::move(r));
  }
  std::vector<uint8_t> t(4 + 8 * images.size());
  auto put = [&](size_t at, uint32_t v) { memcpy(t.data() + at, &v, 4); };
  put(0, static_cast<uint32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    put(4 + 8 * i, static_cast<uint32_t>(images[i].size()));
    put(8 + 8 * i, static_cast<uint32_t>(t.size()));
    t.insert(t.end(), images[i].begin(), images[i].end());
  }
  return t;
}

class ParticleDrawTest : public rendertest::FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    table_ = ShapeTable();
    ASSERT_TRUE(TexturePages_Set(table_.data(), table_.size()));
    Particle_Init();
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
  std::vector<uint8_t> table_;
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

}  // namespace
