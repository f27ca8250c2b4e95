// The texture drawing primitives on the recording fake: the vertices they leave in the batch's
// buffers (positions, uvs, colours), cropping, alpha packing, tiling and batching.
#include "render/texture_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fake_fixture.h"
#include "render/graphics.h"
#include "render/gpu_state.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"

namespace {

using gpu::Op;
using rendertest::FakeTest;

class TextureDrawTest : public FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    Render_InstallTextureNatives();
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
    page_ = Texture_CreateFromPixels(64, 64, pixels.data(), pixels.size() * 4);
    ASSERT_GE(page_, 0);
    // A 16 x 16 frame trimmed to 8 x 6 at (4, 2), held at (32, 0) on the page.
    entry_ = MakeEntry(page_, 32, 0, 8, 6, 4, 2, 8, 6, 16, 16);
    // The tests read the vertices drawn, the fully transparent ones too, which a blended draw
    // leaves out.
    GPUState().SetRenderState(kRsBlendEnable, 0);
  }
  void TearDown() override {
    VertexBuilder_Flush();
    TextureDraw_SetDrawStateOps(nullptr);
    TextureDraw_SetCameraIs2DSource(nullptr);
    Texture_FreeAll();
    Texture_SetNativeOps(nullptr);
    Graphics_ResetForTests();
    FakeTest::TearDown();
  }
  static CTexturePageEntry MakeEntry(int32_t texture, int16_t sx, int16_t sy, int16_t sw,
                                     int16_t sh, int16_t tx, int16_t ty, int16_t tw, int16_t th,
                                     int16_t fw, int16_t fh) {
    CTexturePageEntry e{};
    const int16_t v[] = {sx, sy, sw, sh, tx, ty, tw, th, fw, fh, static_cast<int16_t>(texture)};
    for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
      e.Set(static_cast<CTexturePageEntry::Field>(f), v[f]);
    return e;
  }
  // Flushes the batch and returns every vertex drawn since the log was cleared, with the
  // number of draw calls.
  std::vector<TexVertex> Drawn(size_t* draws = nullptr) {
    VertexBuilder_Flush();
    std::vector<TexVertex> out;
    uint32_t buffer = 0, offset = 0;
    size_t n = 0;
    for (const gpu::Record& r : fake()->Log()) {
      if (r.op == Op::kSetVertexBuffer) {
        buffer = r.a;
        offset = r.c;
      } else if (r.op == Op::kDraw) {
        ++n;
        const auto bytes = fake()->Contents(gpu::Buffer{buffer});
        for (uint32_t i = 0; i < r.a; ++i) {
          TexVertex v;
          memcpy(&v, bytes.data() + offset + (r.b + i) * sizeof(TexVertex), sizeof v);
          out.push_back(v);
        }
      }
    }
    fake()->ClearLog();
    if (draws != nullptr) *draws = n;
    return out;
  }

  int32_t page_ = -1;
  CTexturePageEntry entry_{};
};

void ExpectCorner(const TexVertex& v, float x, float y, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-4) << what;
  EXPECT_NEAR(v.y, y, 1e-4) << what;
}

TEST_F(TextureDrawTest, AFrameSitsAtItsTargetOffsetAndRotatesOnlyFromTheThreshold) {
  struct Case {
    float angle;
    bool rotated;
  };
  for (const Case c : {Case{0.0f, false}, Case{0.0005f, false}, Case{0.002f, true}}) {
    ASSERT_TRUE(TexturePageEntry_Draw(&entry_, 0, 0, 10, 10, 1, 1, c.angle, 0xFFFFFF, 1.0f));
    const auto v = Drawn();
    ASSERT_EQ(v.size(), 6u) << c.angle;
    // Two triangles (TL, TR, BR) and (BR, BL, TL).
    const float cs = std::cos(c.angle), sn = std::sin(c.angle);
    const float tlx = c.rotated ? 10 + 4 * cs + 2 * sn : 14, tly = c.rotated ? 10 - 4 * sn + 2 * cs : 12;
    ExpectCorner(v[0], tlx, tly, "TL");
    ExpectCorner(v[5], tlx, tly, "TL again");
    if (!c.rotated) {
      ExpectCorner(v[1], 22, 12, "TR");
      ExpectCorner(v[2], 22, 18, "BR");
      ExpectCorner(v[4], 14, 18, "BL");
    } else {
      EXPECT_NE(v[1].y, 12.0f);
    }
    // The source rectangle on the 64 x 64 page.
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[2].u, 0.625f);
    EXPECT_FLOAT_EQ(v[2].v, 6.0f / 64.0f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
  }
}

TEST_F(TextureDrawTest, PartsAreCroppedToTheTrimmedImageAndEmptyOrInvalidRequestsDrawNothing) {
  // The whole frame asked for at (100, 100): the trimmed-away border moves the origin.
  ASSERT_TRUE(TexturePageEntry_DrawPart(&entry_, 0, 0, 16, 16, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  auto v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  ExpectCorner(v[0], 104, 102, "cropped TL");
  ExpectCorner(v[2], 112, 108, "cropped BR");
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);
  // A part wholly in the border, left of or right of the trimmed image: true, nothing drawn.
  EXPECT_TRUE(TexturePageEntry_DrawPart(&entry_, 0, 0, 3, 16, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_TRUE(TexturePageEntry_DrawPart(&entry_, 13, 0, 3, 16, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_TRUE(Drawn().empty());

  // A texture of width 0 is drawn as an 8 x 8 quad with texel size 0.125.
  const int32_t empty = Texture_CreateFromNative(NativeTexture_Create(4, 4, 0, 0, kNativeRGBA8), 0, 4);
  ASSERT_TRUE(Texture_Draw(empty, 0, 0, 5, 5, 1, 1, 0, 0xFFFFFF, 1));
  v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  ExpectCorner(v[2], 13, 13, "8 x 8");
  EXPECT_FLOAT_EQ(v[2].u, 1.0f);
  EXPECT_EQ(Texture_GetEntry(empty)->texelWidth, 0.125f);

  // Invalid textures and entries, and a tile scale below the limit: false, nothing drawn.
  CTexturePageEntry stale = entry_;
  stale.Set(CTexturePageEntry::kTexture, 77);
  Texture_Free(empty);
  EXPECT_FALSE(Texture_Draw(empty, 0, 0, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(Texture_Draw(-1, 0, 0, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(Texture_DrawPart(1000, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(TexturePageEntry_Draw(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(TexturePageEntry_Draw(&stale, 0, 0, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(TexturePageEntry_DrawGeneral(&stale, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
  EXPECT_FALSE(TexturePageEntry_DrawTiled(&entry_, 0, 0, 0, 0, -1, 1, true, true, 0, 1));
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(TextureDrawTest, GeneralMembersPackAlphaByTheirOwnRulesAndCarryCornerIds) {
  struct Case {
    float alpha;
    uint32_t wholeTexture;  // Texture_DrawGeneral: truncated, then limited
    uint32_t pageEntry;     // TexturePageEntry_DrawGeneral: limited, then rounded
  };
  for (const Case c : {Case{0.999f, 254, 255}, Case{1.5f, 255, 255}, Case{-0.1f, 0, 0},
                       Case{0.5f, 127, 128}}) {
    ASSERT_TRUE(Texture_DrawGeneral(page_, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0x112233, 0x112233,
                                    0x112233, 0x112233, c.alpha));
    ASSERT_TRUE(TexturePageEntry_DrawGeneral(&entry_, 4, 2, 4, 4, 0, 0, 1, 1, 0, 0x112233,
                                             0x112233, 0x112233, 0x112233, c.alpha));
    const auto v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].colour, (c.wholeTexture << 24) | 0x112233u) << c.alpha;
    EXPECT_EQ(v[6].colour, (c.pageEntry << 24) | 0x112233u) << c.alpha;
  }
  // Four corner colours TL, TR, BR, BL, with the corner numbers in bits 0 and 16 when on.
  static const TextureDrawStateOps kCornerIds = {
      [](uint32_t, float) -> const uint32_t* { return nullptr; },
      [] { return 1.0f; },
      [] { return true; },
  };
  TextureDraw_SetDrawStateOps(&kCornerIds);
  ASSERT_TRUE(TexturePageEntry_DrawGeneral(&entry_, 4, 2, 4, 4, 0, 0, 1, 1, 0, 0x10, 0x20,
                                           0x30, 0x40, 1));
  const auto v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].colour, 0xFF000010u);
  EXPECT_EQ(v[1].colour, 0xFF000021u);
  EXPECT_EQ(v[2].colour, 0xFF010030u);
  EXPECT_EQ(v[4].colour, 0xFF010041u);
}

TEST_F(TextureDrawTest, TilingCoversTheViewWithThePartsColumnAndRowCounts) {
  Graphics_SetViewArea(0, 0, 64, 48, 0);  // bounds (0, 0) to (64, 48)
  // Page entry: tiles of the 16 x 16 frame from fmod(5, 16) - 16 = -11 across, 6 columns of
  // truncate((64 + 15) / 16 + 2), and from -13 down, 5 rows.
  ASSERT_TRUE(TexturePageEntry_DrawTiled(&entry_, 7, 7, 5, 3, 1, 1, true, true, 0xFFFFFF, 1));
  auto v = Drawn();
  ASSERT_EQ(v.size(), 6u * 6 * 5);
  // Tile quads are (BL, TL, TR) and (TR, BR, BL); each sits at its target offset.
  ExpectCorner(v[1], -11 + 4, -13 + 2, "first TL");
  ExpectCorner(v[4], -11 + 12, -13 + 8, "first BR");
  ExpectCorner(v[v.size() - 5], -11 + 5 * 16 + 4, -13 + 4 * 16 + 2, "last TL");
  // Tiling one way only.
  ASSERT_TRUE(TexturePageEntry_DrawTiled(&entry_, 7, 7, 5, 3, 1, 1, true, false, 0xFFFFFF, 1));
  EXPECT_EQ(Drawn().size(), 6u * 6);
  // A camera that is not 2D with version-2 data: one frame, drawn with its origin.
  StateManager_SetVersion2Source([] { return true; });
  TextureDraw_SetCameraIs2DSource([] { return false; });
  ASSERT_TRUE(TexturePageEntry_DrawTiled(&entry_, 7, 7, 5, 3, 1, 1, true, true, 0xFFFFFF, 1));
  v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  ExpectCorner(v[0], 5 - 3, 3 - 5, "single frame");

  // Whole texture over a given view: columns from -11 while below 64 (5), rows from -13
  // while below 48 (4), one fan (two triangles) per tile, origin subtracted.
  size_t draws = 0;
  ASSERT_TRUE(Texture_DrawTiled(page_, 0, 0, 5, 3, 0.25f, 0.25f, true, true, 0, 0, 64, 48, 0xFFFFFF, 0.999f));
  v = Drawn(&draws);
  EXPECT_EQ(draws, 20u);
  ASSERT_EQ(v.size(), 20u * 6);
  ExpectCorner(v[0], -11, -13, "first tile");
  EXPECT_EQ(v[0].colour >> 24, 255u);
  ASSERT_TRUE(Texture_DrawTiled(page_, 0, 0, 5, 3, 0.25f, 0.25f, false, false, 0, 0, 64, 48, 0xFFFFFF, 1));
  v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  ExpectCorner(v[0], 5, 3, "untiled");
  // A scale that makes the tile smaller than a pixel draws nothing.
  ASSERT_TRUE(Texture_DrawTiled(page_, 0, 0, 5, 3, 0.01f, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1));
  EXPECT_TRUE(Drawn().empty());
  // One-pixel tiles over a vast or endless view stop at 65536 tiles, in row order.
  for (float side : {1.0e7f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(side);
    ASSERT_TRUE(Texture_DrawTiled(page_, 0, 0, 0, 0, 1.0f / 64, 1.0f / 64, true, true, 0, 0, side,
                                  40, 0xFFFFFF, 1));
    v = Drawn(&draws);
    EXPECT_EQ(v.size(), 65536u * 6);
    EXPECT_EQ(draws, 65536u);
  }
}

TEST_F(TextureDrawTest, FramesOfOnePageShareADrawCallAndAlternatingPagesDoNot) {
  std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
  const int32_t other = Texture_CreateFromPixels(16, 16, pixels.data(), pixels.size() * 4);
  const CTexturePageEntry second = MakeEntry(other, 0, 0, 8, 6, 4, 2, 8, 6, 16, 16);
  // A staging array grown to a batch's worth first, as after the first frames.
  VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexTexColourPos, VertexBuilder_MaxVerts());
  VertexBuilder_Unreserve(VertexBuilder_MaxVerts());
  size_t draws = 0;
  for (int i = 0; i < 100; ++i)
    TexturePageEntry_Draw(&entry_, 0, 0, static_cast<float>(i), 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn(&draws).size(), 600u);
  EXPECT_EQ(draws, 1u);
  for (int i = 0; i < 100; ++i)
    TexturePageEntry_Draw(i % 2 ? &second : &entry_, 0, 0, static_cast<float>(i), 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn(&draws).size(), 600u);
  EXPECT_EQ(draws, 100u);
}

TEST_F(TextureDrawTest, SimplePosAndQuadMembersWriteTheirCornersAsGiven) {
  ASSERT_TRUE(TexturePageEntry_DrawSimple(&entry_, 10, 20));
  ASSERT_TRUE(Texture_DrawPos(&entry_, 0, 0, 10, 1, 11, 12, 1, 10, 0x00FF00, 0.5f));
  Texture_AddQuad(nullptr, 0, 0, 1, 0, 1, 1, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4);
  const auto v = Drawn();
  ASSERT_EQ(v.size(), 18u);
  ExpectCorner(v[0], 14, 22, "simple TL");
  ExpectCorner(v[2], 22, 28, "simple BR");
  ExpectCorner(v[6 + 2], 11, 12, "pos BR");
  ExpectCorner(v[6 + 4], 1, 10, "pos BL");
  EXPECT_EQ(v[6].colour, 0x7F00FF00u);
  EXPECT_EQ(v[12 + 2].colour, 3u);
  EXPECT_FLOAT_EQ(v[12 + 2].u, 0.3f);
  EXPECT_FLOAT_EQ(v[12 + 4].v, 0.4f);
}

}  // namespace
