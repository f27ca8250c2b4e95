// Sprite drawing: which frame and which values each draw operation hands to the texture drawing
// family (on recording operations), culling, and the real family on the recording fake device.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fake_fixture.h"
#include "host/views.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/render.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace sprite_draw_test {

namespace {

using rendertest::FakeTest;

// What the recording operations were handed.
struct Call {
  std::string op;
  int32_t frame = -1;  // source x of the entry (frames are told apart by it), or texture id
  float xscale = 0, yscale = 0, xOrigin = 0, yOrigin = 0;
};
std::vector<Call> g_calls;
SpriteCullState g_cull;
bool g_answer = true;

int32_t FrameOf(const CTexturePageEntry* e) {
  return e != nullptr ? e->Get(CTexturePageEntry::kSourceX) : -1;
}

const SpriteDrawOps kRecording = {
    .entryDraw = [](const CTexturePageEntry* e, float ox, float oy, float, float, float xs,
                    float ys, float, uint32_t, float) {
      g_calls.push_back({"Draw", FrameOf(e), xs, ys, ox, oy});
      return g_answer;
    },
    .textureDraw = [](int32_t t, float ox, float oy, float, float, float xs, float ys, float,
                      uint32_t, float) {
      g_calls.push_back({"TextureDraw", t, xs, ys, ox, oy});
      return g_answer;
    },
    .entryDrawSimple = [](const CTexturePageEntry* e, float, float) {
      g_calls.push_back({"DrawSimple", FrameOf(e)});
      return g_answer;
    },
    .entryDrawPos = [](const CTexturePageEntry* e, float, float, float, float, float, float,
                       float, float, uint32_t, float) {
      g_calls.push_back({"DrawPos", FrameOf(e)});
      return g_answer;
    },
    .cull = [](SpriteCullState* out) { *out = g_cull; },
};

class SpriteDrawTest : public FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    g_calls.clear();
    g_cull = {.left = -100000, .top = -100000, .right = 100000, .bottom = 100000};
    g_answer = true;
    Sprite_SetDrawOps(&kRecording);
    const int32_t index = Sprite_CreateFromSurface();
    sprite_ = Sprite_Get(index);
    sprite_->width = sprite_->height = 16;
    sprite_->xOrigin = sprite_->yOrigin = 8;
    sprite_->boundingRadius = 12;
    for (int16_t f = 0; f < 4; ++f) {
      entries_[f].Set(CTexturePageEntry::kSourceX, f);
      sprite_->frameEntries.push_back(&entries_[f]);
    }
    sprite_->frameCount = 4;
  }
  void TearDown() override {
    Sprite_SetDrawOps(nullptr);
    Sprite_FreeAll();
    VertexBuilder_Flush();
    Texture_FreeAll();
    Texture_SetNativeOps(nullptr);
    Graphics_ResetForTests();
    FakeTest::TearDown();
  }
  int32_t OnlyFrame() {
    EXPECT_EQ(g_calls.size(), 1u);
    const int32_t f = g_calls.empty() ? -2 : g_calls[0].frame;
    g_calls.clear();
    return f;
  }

  CSprite* sprite_ = nullptr;
  CTexturePageEntry entries_[4]{};
};

TEST_F(SpriteDrawTest, FramesAreChosenByFloorOrTruncation) {
  struct Case {
    float frame;
    int32_t drawn, instanceDrawn;
  } cases[] = {{5.7f, 1, 1}, {-0.2f, 3, 0}, {-4.5f, 3, 0}, {3.0f, 3, 3}, {1e30f, 0, 0}};
  for (const Case& c : cases) {
    sprite_->Draw(c.frame, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(OnlyFrame(), c.drawn) << c.frame;
    CSprite::InstanceView i;
    i.imageIndex = c.frame;
    sprite_->DrawInstance(i);
    EXPECT_EQ(OnlyFrame(), c.instanceDrawn) << c.frame;
  }
  sprite_->DrawSimple(-1, 0, 0);
  EXPECT_EQ(OnlyFrame(), 3);
}

TEST_F(SpriteDrawTest, CullingSkipsSpritesOutsideTheRectangleUnlessExempt) {
  g_cull = {.left = 0, .top = 0, .right = 100, .bottom = 100};
  struct Case {
    const char* name;
    SpriteCullState cull;
    float x;
    bool drawn;
  } cases[] = {
      {"inside", g_cull, 50, true},
      {"radius reaches the left edge", g_cull, -12, true},
      {"wholly left", g_cull, -13, false},
      {"3D mode", {.right = 100, .bottom = 100, .mode3D = true}, -500, true},
      {"culling suspended", {.right = 100, .bottom = 100, .cullSuspend = true}, -500, true},
      {"a camera that is not 2D", {.right = 100, .bottom = 100, .version2 = true, .cameraNot2D = true},
       -500, true},
      {"that camera with older data", {.right = 100, .bottom = 100, .cameraNot2D = true}, -500,
       false},
  };
  for (const Case& c : cases) {
    g_cull = c.cull;
    sprite_->Draw(0, c.x, 50, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(g_calls.size(), c.drawn ? 1u : 0u) << c.name;
    g_calls.clear();
  }
  // The scale grows the radius; a mirrored scale counts by its size.
  g_cull = {.right = 100, .bottom = 100};
  sprite_->Draw(0, -20, 50, -2, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(SpriteDrawTest, StretchedPosAndFailureForms) {
  sprite_->DrawStretched(0, 0, 0, 0, 16, 0xFFFFFF, 1);
  EXPECT_TRUE(g_calls.empty()) << "width 0";
  sprite_->DrawStretched(2, 0, 0, 32, 16, 0xFFFFFF, 1);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].xscale, 2.0f);
  EXPECT_EQ(g_calls[0].yscale, 1.0f);
  EXPECT_EQ(g_calls[0].xOrigin, 0.0f) << "the origin is not used";
  g_calls.clear();

  // Frames held as plain textures: DrawPos has no entry to stretch.
  CSprite plain;
  plain.frameCount = 1;
  plain.textures = {7};
  plain.DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1);
  EXPECT_TRUE(g_calls.empty());
  plain.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].op, "TextureDraw");
  EXPECT_EQ(g_calls[0].frame, 7);

  debug_.Reset();
  g_answer = false;
  sprite_->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_STREQ(debug_.Text(), "Error attempting to draw sprite __newsprite0\n");
}

// The renderer's family over a 64 x 64 page, with the view and world for a 64 x 48 target.
void UseRenderersFamily(std::span<CTexturePageEntry> entries) {
  Render_InstallTextureNatives();
  Render_InstallSpriteDrawing();
  std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
  const int32_t page = Texture_CreateFromPixels(64, 64, pixels.data(), pixels.size() * 4);
  ASSERT_GE(page, 0);
  for (CTexturePageEntry& e : entries) {
    const int16_t v[] = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(page)};
    for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
      e.Set(static_cast<CTexturePageEntry::Field>(f), v[f]);
  }
  Graphics_SetViewArea(0, 0, 64, 48, 0);
  View_SetBounds(0, 0, 64, 48, 0);
  float identity[16];
  Matrix_SetIdentity(identity);
  Matrix_SetState(kMatrixWorld, identity);
  Graphics_ViewBoundsStale() = true;
}

// Two identical draws after a flush make one batch of 12 vertices and one draw, from the first
// draw of the run on (the staging array grows under the batch instead of splitting it).
TEST_F(SpriteDrawTest, TwoDrawsAfterAFlushShareOneBatch) {
  UseRenderersFamily(entries_);
  VertexBuilder_Flush();
  fake()->ClearLog();
  for (int k = 0; k < 2; ++k) sprite_->DrawSimple(0, 20.0f * k, 20);
  EXPECT_EQ(VertexBuilder_Pending().count, 12);
  VertexBuilder_Flush();
  std::vector<uint32_t> draws;
  for (const gpu::Record& r : fake()->Log())
    if (r.op == gpu::Op::kDraw) draws.push_back(r.a);
  EXPECT_EQ(draws, std::vector<uint32_t>{12});
}

TEST_F(SpriteDrawTest, TheRenderersFamilyWritesOneQuadPerFrame) {
  UseRenderersFamily(entries_);
  auto drawn = [&] {
    VertexBuilder_Flush();
    size_t n = 0;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == gpu::Op::kDraw) n += r.a;
    fake()->ClearLog();
    return n;
  };
  sprite_->Draw(1, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
  sprite_->DrawSimple(2, 20, 20);
  EXPECT_EQ(drawn(), 12u);

  sprite_->DrawStretched(0, 0, 0, 0, 16, 0xFFFFFF, 1);
  sprite_->Draw(0, -500, 20, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(drawn(), 0u) << "width 0, and wholly outside the view";

  // A frame on a texture that is not loaded fails and is reported.
  entries_[3].Set(CTexturePageEntry::kTexture, 99);
  sprite_->Draw(3, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_NE(std::string(debug_.Text()).find("Error attempting to draw sprite __newsprite0\n"),
            std::string::npos);
}

}  // namespace

}  // namespace sprite_draw_test
