// Vector sprite drawing against a recording renderer (the stencil states and vertices handed
// over) and on the GL back end (SDL's offscreen driver over llvmpipe: the clipped picture).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "draw/draw_state.h"
#include "sprite/sprite.h"
#include "vector_fixture.h"

namespace {

using builder::VectorDef;
using builder::VectorObjectDef;

// What the recording renderer saw: state changes and batches, in order.
struct Recording {
  std::vector<std::string> log;
  std::map<int32_t, uint32_t> states;
  std::map<int32_t, uint32_t> samplers;
  std::vector<std::vector<uint8_t>> batches;  // vertex bytes of each allocation
  std::vector<int32_t> formats;
};
Recording* g_rec = nullptr;

const VectorDrawOps kRecordingOps = {
    .allocVerts =
        [](int32_t texture, int32_t format, int32_t count) -> void* {
          g_rec->log.push_back("draw " + std::to_string(count));
          g_rec->formats.push_back(format);
          g_rec->batches.emplace_back(size_t(count) * size_t(format));
          return g_rec->batches.back().data();
        },
    .maxVerts = 16384,
    .getRenderState = [](int32_t id) { return g_rec->states[id]; },
    .setRenderState =
        [](int32_t id, uint32_t v) {
          g_rec->states[id] = v;
          g_rec->log.push_back(std::to_string(id) + "=" + std::to_string(v));
        },
    .getSamplerState = [](int32_t, int32_t s) { return g_rec->samplers[s]; },
    .setSamplerState = [](int32_t, int32_t s, uint32_t v) { g_rec->samplers[s] = v; },
    .drawDepth = [] { return 0.5f; },
    .screenTransform = nullptr,
    .userShaderActive = nullptr,
    .textureSize = nullptr,
};

struct Plain {
  float x, y, z;
  uint32_t colour;
};
Plain VertexAt(const std::vector<uint8_t>& batch, size_t i) {
  Plain p;
  memcpy(&p, batch.data() + i * sizeof(Plain), sizeof p);
  return p;
}

class VectorDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = &rec_;
    rec_.states[24] = 15;  // colour writes on
    rec_.states[4] = 1;    // depth writes on
    Sprite_SetVectorDrawOps(&kRecordingOps);
    Draw_ResetProcessState();
  }
  void TearDown() override {
    Sprite_SetVectorDrawOps(nullptr);
    g_rec = nullptr;
  }
  static void Load(CSprite& s, const VectorDef& d) {
    std::string error;
    const auto bytes = builder::EncodeVectorData(d);
    ASSERT_TRUE(s.LoadVectorData(bytes.data(), bytes.size(), 0, 0, false, &error)) << error;
  }
  Recording rec_;
};

// Squares of 10 pixels: a clip mask of depth 5 over objects of depth 3, 5 and 6.
TEST_F(VectorDrawTest, ClipMasksStopBeforeDeeperObjects) {
  VectorDef d = spritetest::Square(10, 0xFFFFFFFF);
  d.frames[0].objects = {VectorObjectDef{.depth = 1, .clip_depth = 5}, {.depth = 3},
                         {.depth = 5}, {.depth = 6}};
  CSprite s;
  Load(s, d);
  s.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const std::vector<std::string> want = {
      // The mask: stencil on, always pass and increment, no colour or depth writes.
      "25=1", "29=8", "28=7", "24=0", "4=0", "draw 6",
      // Then only where the stencil equals the mask count, with the writes restored.
      "30=1", "29=3", "28=1", "24=15", "4=1", "draw 6", "draw 6",
      // Before depth 6 the mask is drawn again to decrement; the stencil goes off.
      "29=8", "28=8", "24=0", "4=0", "draw 6", "30=0", "29=3", "28=1", "24=15", "4=1", "25=0",
      "draw 6",
  };
  ASSERT_GE(rec_.log.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(rec_.log.begin(), rec_.log.begin() + want.size()), want);
  // Every saved state comes back at the end.
  EXPECT_EQ(rec_.states[25], 0u);
  EXPECT_EQ(rec_.states[24], 15u);
  EXPECT_EQ(rec_.states[4], 1u);
  EXPECT_EQ(rec_.states[30], 0u);
}

TEST_F(VectorDrawTest, TilesStepFromTheStartColumn) {
  CSprite s;
  Load(s, spritetest::Square(32, 0xFFFFFFFF));
  ASSERT_EQ(s.width, 32);
  s.DrawVectorTiled(0, 40, 0, 1, 1, true, false, 0, 0, 100, 100, 0xFFFFFF, 1);
  std::vector<float> columns;
  for (const auto& b : rec_.batches)
    columns.push_back(VertexAt(b, 0).x);  // the square's corner at its origin
  EXPECT_EQ(columns, (std::vector<float>{-24, 8, 40, 72, 104}));
  rec_.batches.clear();
  s.DrawVectorTiled(0, 40, 0, 0, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1);
  EXPECT_TRUE(rec_.batches.empty());  // a scale of 0 draws nothing
}

TEST_F(VectorDrawTest, VerticesTakeTheTransformAndColours) {
  VectorDef d = spritetest::Square(10, 0xFF0000FF);
  // Add terms in file order; the reader exchanges the first and third.
  d.frames[0].objects[0].add = {10, 0, 0, 0};
  d.frames[0].objects[0].matrix = {1, 0, 100, 0, 1, 0};  // 5 pixels right, in twentieths
  CSprite s;
  Load(s, d);
  s.DrawVector(0, 2, 0, 50, 60, 2, 1, 0, 0xFFFFFF, 1);
  ASSERT_EQ(rec_.batches.size(), 1u);
  ASSERT_EQ(rec_.formats[0], 16);
  // Triangle (0, 1, 2): corners (0, 0), (10, 0), (10, 10) shifted by 5, origin 2, scaled by 2.
  const Plain a = VertexAt(rec_.batches[0], 0), b = VertexAt(rec_.batches[0], 1),
              c = VertexAt(rec_.batches[0], 2);
  EXPECT_FLOAT_EQ(a.x, 50 + (5 - 2) * 2);
  EXPECT_FLOAT_EQ(b.x, 50 + (15 - 2) * 2);
  EXPECT_FLOAT_EQ(c.y, 70);
  EXPECT_FLOAT_EQ(a.z, 0.5f);
  // Red 255 x 255 >> 8 = 254; blue 0 + 10 added; alpha 254.
  EXPECT_EQ(a.colour, 0xFE0A00FEu);

  // With antialiasing the fringe follows: two triangles per segment.
  rec_.batches.clear();
  Draw_EnableSwfAA(true);
  s.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  ASSERT_EQ(rec_.batches.size(), 2u);
  EXPECT_EQ(rec_.batches[1].size(), 4u * 6u * sizeof(Plain));
  // Without a screen transform the fringe has no width; its outer colour keeps the alpha add
  // term alone (0 here).
  EXPECT_EQ(VertexAt(rec_.batches[1], 2).colour >> 24, 0u);
}

}  // namespace
