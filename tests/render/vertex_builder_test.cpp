// The primitive batch on the recording fake: batching, fans, the ring of vertex buffers and
// the staging array.
#include "render/vertex_builder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "fake_fixture.h"
#include "render/gpu_state.h"
#include "render/native_texture.h"
#include "render/texture_draw.h"

namespace {

using gpu::Op;
using rendertest::FakeTest;

class BatchTest : public FakeTest {
 protected:
  // Reserves `n` vertices of format 16, each vertex's x set to its index from `first`, black
  // and opaque unless `colour` says otherwise.
  void Reserve(int32_t type, int32_t n, CNativeTexture* tex = nullptr, int32_t first = 0,
               uint32_t colour = 0xFF000000u) {
    auto* v = static_cast<float*>(VertexBuilder_AllocVerts(type, tex, kVertexPosColour, n));
    for (int32_t i = 0; i < n; ++i) {
      memset(v + 4 * i, 0, 12);
      memcpy(v + 4 * i + 3, &colour, 4);
      v[4 * i] = static_cast<float>(first + i);
    }
  }
  std::vector<gpu::Record> Of(Op op) {
    std::vector<gpu::Record> out;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == op) out.push_back(r);
    return out;
  }
};

TEST_F(BatchTest, ListsOfOneTextureAndFormatShareADrawStripsNever) {
  struct Case {
    const char* what;
    int32_t type;
    int32_t perReserve;
    bool changeState;
    size_t draws;
  };
  const Case cases[] = {
      {"two list quads", kPrTriangleList, 6, false, 1},
      {"two strips", kPrTriangleStrip, 4, false, 2},
      {"two line strips", kPrLineStrip, 3, false, 2},
      {"a render state between two lists", kPrTriangleList, 6, true, 2},
  };
  // A staging array with room for both reserves.
  Reserve(kPrTriangleList, 64);
  VertexBuilder_Flush();
  for (const Case& c : cases) {
    fake()->ClearLog();
    Reserve(c.type, c.perReserve);
    if (c.changeState) GPUState().SetRenderState(kRsAlphaRef, GPUState().GetRenderState(kRsAlphaRef) + 1);
    Reserve(c.type, c.perReserve);
    VertexBuilder_Flush();
    EXPECT_EQ(fake()->Count(Op::kDraw), c.draws) << c.what;
  }
  // A sampler state change splits too.
  fake()->ClearLog();
  Reserve(kPrTriangleList, 3);
  GPUState().SetSamplerState(5, kSsAddressV, 0);
  Reserve(kPrTriangleList, 3);
  VertexBuilder_Flush();
  EXPECT_EQ(fake()->Count(Op::kDraw), 2u);
}

TEST_F(BatchTest, AFanIsDrawnAsATriangleListAroundItsFirstVertex) {
  Reserve(kPrTriangleFan, 5);
  VertexBuilder_Flush();
  const auto draws = Of(Op::kDraw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].a, 9u);
  EXPECT_EQ(Of(Op::kSetTopology).back().a, static_cast<uint32_t>(gpu::Topology::kTriangleList));
  const gpu::Buffer vb{Of(Op::kSetVertexBuffer).back().a};
  const uint32_t offset = Of(Op::kSetVertexBuffer).back().c;
  const auto bytes = fake()->Contents(vb);
  const float want[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  for (int i = 0; i < 9; ++i) {
    float x;
    memcpy(&x, bytes.data() + offset + 16 * i, 4);
    EXPECT_EQ(x, want[i]) << i;
  }
  // Fewer than three vertices: nothing.
  fake()->ClearLog();
  Reserve(kPrTriangleFan, 2);
  VertexBuilder_Flush();
  EXPECT_EQ(fake()->Count(Op::kDraw), 0u);
}

TEST_F(BatchTest, RingBuffersAppendWithinAFrameAndRestartAfterIt) {
  Reserve(kPrTriangleList, 3);
  VertexBuilder_Flush();
  Reserve(kPrTriangleList, 3);
  VertexBuilder_Flush();
  auto maps = Of(Op::kMap);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].b, static_cast<uint32_t>(gpu::MapType::kWriteDiscard));
  EXPECT_EQ(maps[1].b, static_cast<uint32_t>(gpu::MapType::kWriteNoOverwrite));
  const GPUVertexBuffer* first = VertexBuilder_Ring();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size, 589824u);
  EXPECT_EQ(first->offset, 96u);
  // A draw larger than what is left, in the same frame: every buffer was mapped this frame, so
  // a second one is added, sized for the draw when that is larger.
  const int32_t big = VertexBuilder_MaxVerts();
  for (int i = 0; i < 3; ++i) {
    Reserve(kPrTriangleList, big);
    VertexBuilder_Flush();
  }
  int buffers = 0;
  for (const GPUVertexBuffer* r = VertexBuilder_Ring(); r != nullptr; r = r->next) ++buffers;
  EXPECT_EQ(buffers, 2);
  EXPECT_EQ(first->next->size, 589824u);
  // After the frame ends the first buffer is taken again from offset 0 with a discard map.
  VertexBuilder_EndFrame();
  fake()->ClearLog();
  Reserve(kPrTriangleList, big);
  VertexBuilder_Flush();
  Reserve(kPrTriangleList, big);
  VertexBuilder_Flush();
  maps = Of(Op::kMap);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[1].a, first->buffer.id);
  EXPECT_EQ(maps[1].b, static_cast<uint32_t>(gpu::MapType::kWriteDiscard));
  EXPECT_EQ(first->offset, static_cast<uint32_t>(big) * 16);
}

TEST_F(BatchTest, StagingGrowsUnderThePendingBatchUpToAReservesWorth) {
  Reserve(kPrTriangleList, 3);
  EXPECT_EQ(VertexBuilder_StagingCapacity(), 4);  // 48 bytes round up to 64
  // The second reserve does not fit the array: it grows, keeping the pending three.
  Reserve(kPrTriangleList, 3, nullptr, 3);
  EXPECT_EQ(fake()->Count(Op::kDraw), 0u);
  EXPECT_EQ(VertexBuilder_StagingCapacity(), 8);
  VertexBuilder_Flush();
  ASSERT_EQ(Of(Op::kDraw).size(), 1u);
  EXPECT_EQ(Of(Op::kDraw).back().a, 6u);
  const gpu::Buffer vb{Of(Op::kSetVertexBuffer).back().a};
  const uint8_t* drawn = fake()->Contents(vb).data() + Of(Op::kSetVertexBuffer).back().c;
  for (int i = 0; i < 6; ++i) {
    float x;
    memcpy(&x, drawn + 16 * i, 4);
    EXPECT_EQ(x, float(i)) << i;
  }
  // A batch never passes a reserve's worth: the vertex past it starts the next batch.
  fake()->ClearLog();
  Reserve(kPrTriangleList, VertexBuilder_MaxVerts() - 1);
  Reserve(kPrTriangleList, 3);
  VertexBuilder_Flush();
  EXPECT_EQ(Of(Op::kDraw).size(), 2u);
}

// On a device that can index, a triangle list of quads laid out a b c, c d a goes up as four
// vertices a quad and one indexed draw of six indices a quad; anything else as it was.
TEST_F(BatchTest, QuadListsBecomeOneIndexedDrawOfFourVerticesAQuad) {
  TearDown();
  gpu::FakeDeviceDesc desc;
  desc.indexedDraws = true;
  Start(desc);
  VertexBuilder_ResetDrawCalls();
  // Vertex x values of each case; quads are a b c c d a. The textured format (the sprites')
  // is compared and copied by its own fixed-stride path.
  struct Case {
    const char* what;
    int32_t type;
    std::vector<float> xs;
    std::vector<float> uploaded;  // x of the vertices in the buffer
    bool indexed;
    int32_t format = kVertexPosColour;
  };
  const Case cases[] = {
      {"two quads", kPrTriangleList, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}, {0, 1, 2, 3, 4, 5, 6, 7},
       true},
      {"a second triangle not sharing the diagonal", kPrTriangleList, {0, 1, 2, 2, 3, 1},
       {0, 1, 2, 2, 3, 1}, false},
      {"one quad and a lone triangle", kPrTriangleList, {0, 1, 2, 2, 3, 0, 4, 5, 6},
       {0, 1, 2, 2, 3, 0, 4, 5, 6}, false},
      {"a strip of six", kPrTriangleStrip, {0, 1, 2, 2, 3, 0}, {0, 1, 2, 2, 3, 0}, false},
      {"two textured quads", kPrTriangleList, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4},
       {0, 1, 2, 3, 4, 5, 6, 7}, true, kVertexTexColourPos},
      {"a textured quad, then one not closing on its first vertex", kPrTriangleList,
       {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 5}, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 5}, false,
       kVertexTexColourPos},
  };
  for (const Case& c : cases) {
    fake()->ClearLog();
    const auto n = static_cast<int32_t>(c.xs.size());
    const size_t stride = static_cast<size_t>(c.format);
    const size_t xAt = c.format == kVertexTexColourPos ? offsetof(TexVertex, x) : 0;
    const size_t colourAt = c.format == kVertexTexColourPos ? offsetof(TexVertex, colour) : 12;
    auto* v = static_cast<uint8_t*>(VertexBuilder_AllocVerts(c.type, nullptr, c.format, n));
    const uint32_t opaque = 0xFF000000u;
    for (int32_t i = 0; i < n; ++i) {
      uint8_t* at = v + stride * static_cast<size_t>(i);
      memset(at, 0, stride);
      memcpy(at + colourAt, &opaque, 4);
      memcpy(at + xAt, &c.xs[static_cast<size_t>(i)], 4);
    }
    VertexBuilder_Flush();
    EXPECT_EQ(Of(Op::kDrawIndexed).size(), c.indexed ? 1u : 0u) << c.what;
    EXPECT_EQ(Of(Op::kDraw).size(), c.indexed ? 0u : 1u) << c.what;
    const auto draws = Of(c.indexed ? Op::kDrawIndexed : Op::kDraw);
    ASSERT_EQ(draws.size(), 1u) << c.what;
    EXPECT_EQ(draws[0].a, static_cast<uint32_t>(n)) << c.what;  // vertices or indices
    EXPECT_EQ(draws[0].b, 0u) << c.what;
    const gpu::Buffer vb{Of(Op::kSetVertexBuffer).back().a};
    const uint8_t* drawn = fake()->Contents(vb).data() + Of(Op::kSetVertexBuffer).back().c;
    for (size_t i = 0; i < c.uploaded.size(); ++i) {
      float x;
      memcpy(&x, drawn + stride * i + xAt, 4);
      EXPECT_EQ(x, c.uploaded[i]) << c.what << " vertex " << i;
    }
    if (!c.indexed) continue;
    // The shared indices name a b c c d a of each quad.
    const gpu::Buffer ib{Of(Op::kSetIndexBuffer).back().a};
    const auto indices = fake()->Contents(ib);
    ASSERT_GE(indices.size(), 24u);
    const uint16_t want[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    for (int i = 0; i < 12; ++i) {
      uint16_t index;
      memcpy(&index, indices.data() + 2 * i, 2);
      EXPECT_EQ(index, want[i]) << i;
    }
  }
  // The draw count is the batches', indexed or not.
  EXPECT_EQ(VertexBuilder_DrawCalls(), 6u);
}

// A batch whose vertices are all fully transparent is dropped where drawing it could change no
// pixel, depth or stencil value; anything that could makes it drawn.
TEST_F(BatchTest, FullyTransparentBatchesAreDroppedOnlyWhereTheyChangeNothing) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, uint32_t>> states;
    uint32_t lastAlpha;  // alpha byte of the last vertex
    bool drawn;
  };
  const Case cases[] = {
      {"normal blend, alpha 0", {}, 0, false},
      {"one vertex with alpha 1", {}, 1, true},
      {"additive blend", {{kRsDestBlend, 2}}, 0, false},
      {"blending off", {{kRsBlendEnable, 0}}, 0, true},
      {"source factor one", {{kRsSrcBlend, 2}}, 0, true},
      {"destination factor zero", {{kRsDestBlend, 1}}, 0, true},
      {"separate alpha keeping nothing", {{kRsSepAlphaBlend, 1}, {kRsDestBlendAlpha, 1}}, 0, true},
      {"separate alpha keeping the destination", {{kRsSepAlphaBlend, 1}}, 0, false},
      {"depth test with depth writes", {{kRsDepthTest, 1}}, 0, true},
      {"depth test without depth writes", {{kRsDepthTest, 1}, {kRsDepthWrite, 0}}, 0, false},
      {"stencil", {{kRsStencilEnable, 1}}, 0, true},
      {"fog", {{kRsFogEnable, 1}}, 0, true},
      {"lighting", {{kRsLighting, 1}}, 0, true},
  };
  for (const Case& c : cases) {
    GPUState().SetDefaults();
    for (const auto& [id, value] : c.states) GPUState().SetRenderState(id, value);
    VertexBuilder_Flush();
    fake()->ClearLog();
    Reserve(kPrTriangleList, 3, nullptr, 0, 0x00FFFFFFu);
    Reserve(kPrTriangleList, 3, nullptr, 3, c.lastAlpha << 24);
    VertexBuilder_Flush();
    EXPECT_EQ(fake()->Count(Op::kDraw), c.drawn ? 1u : 0u) << c.what;
  }
  GPUState().SetDefaults();
  // The textured format reads its alpha from its own colour field.
  fake()->ClearLog();
  auto* v = static_cast<TexVertex*>(
      VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexTexColourPos, 3));
  for (int i = 0; i < 3; ++i) v[i] = {1, 1, i == 2 ? 0x01000000u : 0u, 0, 0, 0};
  VertexBuilder_Flush();
  EXPECT_EQ(fake()->Count(Op::kDraw), 1u);
}

// The built-in pairs are compiled when a draw first needs them, each once, and again after the
// device's objects were made anew.
TEST_F(BatchTest, EachBuiltInPairIsCompiledAtItsFirstDraw) {
  VertexBuilder_Init();
  fake()->ClearLog();
  Reserve(kPrTriangleList, 3);
  VertexBuilder_Flush();
  EXPECT_EQ(fake()->Count(Op::kCreateShader), 2u);  // the colour pair's two stages
  Reserve(kPrTriangleList, 3);
  VertexBuilder_Flush();
  auto* v = static_cast<TexVertex*>(
      VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexTexColourPos, 3));
  for (int i = 0; i < 3; ++i) v[i] = {0, 0, 0xFF000000u, 0, 0, 0};
  VertexBuilder_Flush();
  EXPECT_EQ(fake()->Count(Op::kCreateShader), 4u);  // and the textured pair's
  EXPECT_EQ(fake()->Count(Op::kDraw), 3u);
  VertexBuilder_Init();
  fake()->ClearLog();
  Reserve(kPrTriangleList, 3);
  VertexBuilder_Flush();
  EXPECT_EQ(fake()->Count(Op::kCreateShader), 2u);
}

bool NoFormats(int32_t, UserVertexFormat*) { return false; }

TEST_F(BatchTest, AnUnregisteredUserFormatLogsAndDrawsWithStrideOne) {
  VertexBuilder_SetFormatLookup(NoFormats);
  const int32_t id = kUserVertexFormatBit | 7;
  VertexBuilder_AllocVerts(kPrTriangleList, nullptr, id, 3);
  VertexBuilder_Flush();
  EXPECT_EQ(std::string(debug_.Text()), "Invalid vertex format: 0x1000007\n"
                                        "Invalid vertex format: 0x1000007\n"
                                        "Invalid vertex format: 0x1000007\n");
  ASSERT_EQ(fake()->Count(Op::kDraw), 1u);
  EXPECT_EQ(Of(Op::kSetVertexBuffer).back().b, 1u);
  VertexBuilder_SetFormatLookup(nullptr);
}

}  // namespace
