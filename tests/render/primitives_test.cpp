// The drawing primitives on the recording fake: the kind, format, count, positions and colours
// of the vertices each shape leaves in the batch (the pending batch before the flush turns fans
// into lists), and the user primitive's recording, limits and resubmission.
#include "render/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/draw_state.h"
#include "fake_fixture.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/render.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"

namespace {

using gpu::Op;
using rendertest::FakeTest;

struct V {
  float x, y;
  uint32_t colour;
  float u, v;
};
struct Batch {
  int32_t kind;    // primitive kind (a flushed fan shows as the list it became)
  int32_t format;  // vertex size
  std::vector<V> v;
};

V Decode(const uint8_t* p, int32_t format) {
  V out{};
  if (format == 16) {
    memcpy(&out.x, p, 4);
    memcpy(&out.y, p + 4, 4);
    memcpy(&out.colour, p + 12, 4);
  } else {
    memcpy(&out.u, p, 4);
    memcpy(&out.v, p + 4, 4);
    memcpy(&out.colour, p + 8, 4);
    memcpy(&out.x, p + 12, 4);
    memcpy(&out.y, p + 16, 4);
  }
  return out;
}

class PrimitivesTest : public FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    Render_InstallTextureNatives();
    Draw_ResetProcessState();
    Draw_Init();
    Draw_PrimitiveReset();
    // A staging area large enough that no draw below splits a batch.
    VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexTexColourPos, 4096);
    VertexBuilder_Flush();
    fake()->ClearLog();
  }
  void TearDown() override {
    VertexBuilder_Flush();
    Draw_PrimitiveReset();
    Draw_ResetProcessState();
    Texture_FreeAll();
    Texture_SetNativeOps(nullptr);
    Graphics_ResetForTests();
    FakeTest::TearDown();
  }
  // Every batch since the last call: those the device drew, then the pending one (left pending).
  std::vector<Batch> Batches() {
    std::vector<Batch> out;
    uint32_t buffer = 0, stride = 0, offset = 0, topology = 0;
    for (const gpu::Record& r : fake()->Log()) {
      if (r.op == Op::kSetVertexBuffer) {
        buffer = r.a, stride = r.b, offset = r.c;
      } else if (r.op == Op::kSetTopology) {
        topology = r.a;
      } else if (r.op == Op::kDraw) {
        const auto bytes = fake()->Contents(gpu::Buffer{buffer});
        Batch b{static_cast<int32_t>(topology), static_cast<int32_t>(stride), {}};
        for (uint32_t i = 0; i < r.a; ++i)
          b.v.push_back(Decode(bytes.data() + offset + (r.b + i) * stride, b.format));
        out.push_back(b);
      }
    }
    fake()->ClearLog();
    const PendingBatch p = VertexBuilder_Pending();
    if (p.type != -1 && p.count > 0) {
      Batch b{p.type, p.format, {}};
      for (int32_t i = 0; i < p.count; ++i) b.v.push_back(Decode(p.data + i * p.format, p.format));
      out.push_back(b);
    }
    VertexBuilder_Flush();
    fake()->ClearLog();
    return out;
  }
};

// The bounding box of a batch's positions.
struct Box {
  float l, t, r, b;
};
Box Bounds(const Batch& b) {
  Box x{1e9f, 1e9f, -1e9f, -1e9f};
  for (const V& v : b.v) {
    x.l = std::min(x.l, v.x), x.t = std::min(x.t, v.y);
    x.r = std::max(x.r, v.x), x.b = std::max(x.b, v.y);
  }
  return x;
}

TEST_F(PrimitivesTest, RectanglesAndLinesSitOnTheOffsetGrid) {
  Draw_SetColour(0x123456);
  Draw_SetAlpha(0.5f);
  Draw_Rectangle(0, 0, 10, 10, false);
  std::vector<Batch> b = Batches();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].kind, kPrTriangleFan);
  EXPECT_EQ(b[0].format, 24);
  ASSERT_EQ(b[0].v.size(), 5u);
  Box box = Bounds(b[0]);
  EXPECT_FLOAT_EQ(box.l, 0.0f);
  EXPECT_FLOAT_EQ(box.t, 0.0f);
  EXPECT_FLOAT_EQ(box.r, 11.01f);
  EXPECT_FLOAT_EQ(box.b, 11.01f);
  EXPECT_EQ(b[0].v[4].x, b[0].v[0].x);  // the fan closes on its first corner
  for (const V& v : b[0].v) EXPECT_EQ(v.colour, 0x7F123456u);

  // Outlined: a closed strip, then the four corners as points.
  Draw_Rectangle(0, 0, 10, 10, true);
  b = Batches();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].kind, kPrLineStrip);
  EXPECT_EQ(b[0].v.size(), 5u);
  EXPECT_EQ(b[1].kind, kPrPointList);
  ASSERT_EQ(b[1].v.size(), 4u);
  EXPECT_FLOAT_EQ(b[1].v[2].x, 11.01f);

  // The offset goes to the second corner before sorting.
  Draw_Rectangle(10, 10, 0, 0, false);
  box = Bounds(Batches().at(0));
  EXPECT_FLOAT_EQ(box.l, 1.0f);
  EXPECT_FLOAT_EQ(box.t, 1.0f);
  EXPECT_FLOAT_EQ(box.r, 10.01f);
  EXPECT_FLOAT_EQ(box.b, 10.01f);

  Draw_Line(0, 0, 10, 0);
  b = Batches();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].kind, kPrLineList);
  EXPECT_EQ(b[0].format, 16);
  ASSERT_EQ(b[0].v.size(), 2u);
  EXPECT_EQ(b[0].v[0].x, 1.0f);
  EXPECT_EQ(b[0].v[0].y, 1.0f);
  EXPECT_EQ(b[0].v[1].x, 11.0f);
  EXPECT_EQ(b[0].v[1].y, 1.0f);

  // Lines and arrows with coinciding ends draw nothing.
  Draw_LineWidth(5, 5, 5, 5, 4);
  Draw_Arrow(5, 5, 5, 5, 4);
  EXPECT_TRUE(Batches().empty());
}

// A rectangle of alpha 0 is dropped only where it would change no pixel, depth or stencil.
TEST_F(PrimitivesTest, TransparentRectangleIsLeftOutOnlyWhereItChangesNothing) {
  struct Case {
    const char* what;
    float alpha;
    std::vector<std::pair<int32_t, uint32_t>> states;  // set over the defaults
    bool drawn;
  };
  const Case cases[] = {
      {"normal blend", 0, {}, false},
      {"additive", 0, {{kRsDestBlend, 2}}, false},
      {"separate alpha, normal", 0, {{kRsSepAlphaBlend, 1}, {kRsSrcBlendAlpha, 5}, {kRsDestBlendAlpha, 6}}, false},
      {"depth test without writes", 0, {{kRsDepthTest, 1}, {kRsDepthWrite, 0}}, false},
      {"the least alpha", 1.0f / 255, {}, true},
      {"no blend", 0, {{kRsBlendEnable, 0}}, true},
      {"source taken whole", 0, {{kRsSrcBlend, 2}}, true},
      {"destination scaled", 0, {{kRsDestBlend, 3}}, true},
      {"separate alpha writes", 0, {{kRsSepAlphaBlend, 1}, {kRsSrcBlendAlpha, 2}, {kRsDestBlendAlpha, 1}}, true},
      {"depth written", 0, {{kRsDepthTest, 1}, {kRsDepthWrite, 1}}, true},
      {"stencil", 0, {{kRsStencilEnable, 1}}, true},
      {"fog", 0, {{kRsFogEnable, 1}}, true},
  };
  for (const Case& c : cases) {
    GPUState().Push();
    for (const auto& [id, value] : c.states) GPUState().SetRenderState(id, value);
    Draw_SetAlpha(c.alpha);
    Draw_Rectangle(0, 0, 640, 360, false);
    Draw_Rectangle(0, 0, 640, 360, true);
    EXPECT_EQ(Batches().size(), c.drawn ? 3u : 0u) << c.what;
    GPUState().Pop();
  }
}

TEST_F(PrimitivesTest, ShapeVertexCountsAtPrecision24) {
  struct Case {
    const char* what;
    void (*draw)();
    std::vector<std::pair<int32_t, size_t>> batches;  // kind and count of each
  } cases[] = {
      {"circle outline", [] { Draw_Circle(50, 50, 10, true); }, {{kPrLineStrip, 25}}},
      {"circle filled", [] { Draw_Circle(50, 50, 10, false); }, {{kPrTriangleList, 72}}},
      {"ellipse filled", [] { Draw_Ellipse(0, 0, 20, 10, false); }, {{kPrTriangleList, 72}}},
      {"roundrect filled", [] { Draw_RoundRect(0, 0, 40, 30, 10, 10, false); },
       {{kPrTriangleFan, 30}}},
      {"roundrect outline", [] { Draw_RoundRect(0, 0, 40, 30, 10, 10, true); },
       {{kPrLineStrip, 30}}},
      {"triangle filled", [] { Draw_Triangle(0, 0, 10, 0, 0, 10, false); },
       {{kPrTriangleList, 3}}},
      {"triangle outline", [] { Draw_Triangle(0, 0, 10, 0, 0, 10, true); },
       {{kPrLineStrip, 4}}},
      {"wide line", [] { Draw_LineWidth(0, 0, 10, 0, 4); }, {{kPrTriangleFan, 4}}},
      {"arrow", [] { Draw_Arrow(0, 0, 20, 0, 5); }, {{kPrLineList, 2}, {kPrTriangleList, 3}}},
      {"point", [] { Draw_Point(3, 4); }, {{kPrPointList, 1}}},
  };
  for (const Case& c : cases) {
    c.draw();
    const std::vector<Batch> b = Batches();
    ASSERT_EQ(b.size(), c.batches.size()) << c.what;
    for (size_t i = 0; i < b.size(); ++i) {
      EXPECT_EQ(b[i].kind, c.batches[i].first) << c.what;
      EXPECT_EQ(b[i].v.size(), c.batches[i].second) << c.what;
    }
  }
  // A round rectangle's corner radius is cut to the rectangle: the rim stays inside it.
  Draw_RoundRect(0, 0, 10, 10, 100, 100, false);
  const Box box = Bounds(Batches().at(0));
  EXPECT_GE(box.l, 1.0f - 1e-4f);
  EXPECT_LE(box.r, 11.01f + 1e-4f);
  // The outline's strip runs along the rim: its first vertex is the rim's first.
  Draw_Circle(50, 50, 10, true);
  const Batch ring = Batches().at(0);
  EXPECT_NEAR(ring.v[0].x, 61.0f, 1e-4);
  EXPECT_NEAR(ring.v[24].x, ring.v[0].x, 1e-4);
}

TEST_F(PrimitivesTest, HealthbarDrawsItsBackgroundAndBarInMergedColours) {
  Draw_SetAlpha(1.0f);
  // Amount 0: only the background and its border.
  Draw_Healthbar(0, 0, 100, 10, 0, 0x333333, 0x0000FF, 0x00FFFF, 0x00FF00, 0, true, true);
  std::vector<Batch> b = Batches();
  ASSERT_EQ(b.size(), 3u);  // filled background (a fan), its outline strip and corner points
  EXPECT_EQ(b[0].v[0].colour, 0xFF333333u);
  EXPECT_EQ(b[1].v[0].colour, 0xFF000000u);
  // Without the background, no border around it either; the bar is drawn alone.
  Draw_Healthbar(0, 0, 100, 10, 150, 0x333333, 0x0000FF, 0x00FFFF, 0x00FF00, 0, false, false);
  b = Batches();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].v[0].colour, 0xFF00FF00u) << "a full bar in the max colour";
  EXPECT_FLOAT_EQ(Bounds(b[0]).r, 101.01f);
  // Half way from the right: the bar's left edge moves, in the mid colour.
  Draw_Healthbar(0, 0, 100, 10, 50, 0, 0x0000FF, 0x00FFFF, 0x00FF00, 1, false, false);
  b = Batches();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_FLOAT_EQ(Bounds(b[0]).l, 50.0f);
  EXPECT_EQ(b[0].v[0].colour, 0xFF00FFFFu);
}

TEST_F(PrimitivesTest, UserPrimitiveRecordsSubmitsAndResubmits) {
  Draw_SetColour(0x0000FF);
  ASSERT_TRUE(Draw_PrimitiveBegin(kPrTriangleList, -1, nullptr));
  Draw_Vertex(0, 0);
  Draw_VertexColour(10, 0, 0x00FF00, 0.5f);
  Draw_Vertex(0, 10);
  Draw_Vertex(10, 10);  // no whole second triangle, submitted all the same
  Draw_PrimitiveEnd();
  std::vector<Batch> b = Batches();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].kind, kPrTriangleList);
  ASSERT_EQ(b[0].v.size(), 4u);
  EXPECT_EQ(b[0].v[0].x, 0.0f) << "no offset on user vertices";
  EXPECT_EQ(b[0].v[1].colour, 0x7F00FF00u);
  EXPECT_EQ(b[0].v[2].colour, 0xFF0000FFu);
  // A second end without a begin submits the same vertices again.
  Draw_PrimitiveEnd();
  EXPECT_EQ(Batches().at(0).v.size(), 4u);

  // At most 1001 vertices are kept.
  ASSERT_TRUE(Draw_PrimitiveBegin(kPrPointList, -1, nullptr));
  for (int i = 0; i < 1002; ++i) Draw_Vertex(float(i), 0);
  EXPECT_EQ(Draw_PrimitiveCount(), 1001);
  Draw_PrimitiveEnd();
  b = Batches();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].v.size(), 1001u);
  EXPECT_EQ(b[0].v.back().x, 1000.0f);

  // Too few vertices for one primitive, or an unknown kind, submit nothing.
  for (int32_t kind : {int32_t{kPrLineStrip}, 9}) {
    ASSERT_TRUE(Draw_PrimitiveBegin(kind, -1, nullptr));
    Draw_Vertex(0, 0);
    Draw_PrimitiveEnd();
    EXPECT_TRUE(Batches().empty()) << kind;
  }
}

TEST_F(PrimitivesTest, UserPrimitiveTexturesAndEntryCoordinates) {
  // A texture id that names no texture is refused; -1 and a loaded one are taken.
  EXPECT_FALSE(Draw_PrimitiveBegin(kPrTriangleList, 5, nullptr));
  std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFFu);
  const int32_t page = Texture_CreateFromPixels(64, 32, pixels.data(), pixels.size() * 4);
  ASSERT_GE(page, 0);
  EXPECT_TRUE(Draw_PrimitiveBegin(kPrTriangleList, page, nullptr));
  Draw_VertexTexture(0, 0, 0.25f, 0.5f);
  Draw_PrimitiveEnd();  // nothing whole yet; the uvs stay as given without an entry
  CTexturePageEntry e{};
  const int16_t f[] = {16, 8, 32, 16, 0, 0, 32, 16, 32, 16, static_cast<int16_t>(page)};
  for (int i = 0; i < CTexturePageEntry::kFieldCount; ++i)
    e.Set(static_cast<CTexturePageEntry::Field>(i), f[i]);
  ASSERT_TRUE(Draw_PrimitiveBegin(kPrPointList, -1, &e));
  Draw_VertexTextureColour(0, 0, 0.5f, 1.0f, 0xFFFFFF, 1.0f);
  Draw_PrimitiveEnd();
  const std::vector<Batch> b = Batches();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_FLOAT_EQ(b[0].v[0].u, (32 * 0.5f + 16) / 64.0f);
  EXPECT_FLOAT_EQ(b[0].v[0].v, (16 * 1.0f + 8) / 32.0f);
}

}  // namespace
