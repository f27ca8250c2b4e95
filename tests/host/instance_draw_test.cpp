// An instance draws its sprite from its own fields: plain instances through the simple form at
// their place less the origin, others with their image index, scales, blend and alpha.
#include <string>
#include <vector>

#include "event_fixture.h"
#include "sprite/sprite.h"
#include "support/test_sprite.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace instance_draw_test {

namespace {

using hosttest::EventTest;

struct Drawn {
  std::string op;
  int32_t frame;
  float x, y, xscale;
  uint32_t colour;
  float alpha;
};
std::vector<Drawn> g_drawn;

int32_t FrameOf(const CTexturePageEntry* e) {
  return e->Get(CTexturePageEntry::kSourceX);
}

const SpriteDrawOps kRecording = {
    .entryDraw = [](const CTexturePageEntry* e, float, float, float x, float y, float xs, float,
                    float, uint32_t c, float a) {
      g_drawn.push_back({"Draw", FrameOf(e), x, y, xs, c, a});
      return true;
    },
    .entryDrawSimple = [](const CTexturePageEntry* e, float x, float y) {
      g_drawn.push_back({"DrawSimple", FrameOf(e), x, y, 1, 0, 0});
      return true;
    },
    .cull = [](SpriteCullState* out) { *out = {.cullSuspend = true}; },
};

TEST_F(EventTest, InstancesDrawTheirSpriteFromTheirOwnFields) {
  Sprite_SetDrawOps(&kRecording);
  const int32_t sprite = test::MakeSprite(16, 16, 4, 8, 4);
  CTexturePageEntry entries[4]{};
  for (int16_t f = 0; f < 4; ++f) {
    entries[f].Set(CTexturePageEntry::kSourceX, f);
    Sprite_Get(sprite)->frameEntries.push_back(&entries[f]);
  }
  const int32_t object = Object("obj", {});
  Object_Get(object)->spriteIndex = sprite;
  CInstance* i = Make(object, 100, 50);
  i->SetImageIndex(2.7f);
  i->DrawSprite();
  i->SetImageXScale(-2);
  i->SetImageBlend(0x0000FF);
  i->SetImageAlpha(0.5f);
  i->SetImageIndex(-0.2f);
  i->DrawSprite();
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_EQ(g_drawn[0].op, "DrawSimple");
  EXPECT_EQ(g_drawn[0].frame, 2);
  EXPECT_EQ(g_drawn[0].x, 92.0f);
  EXPECT_EQ(g_drawn[0].y, 46.0f);
  EXPECT_EQ(g_drawn[1].op, "Draw");
  EXPECT_EQ(g_drawn[1].frame, 0) << "the image index truncated toward zero";
  EXPECT_EQ(g_drawn[1].x, 100.0f);
  EXPECT_EQ(g_drawn[1].xscale, -2.0f);
  EXPECT_EQ(g_drawn[1].colour, 0x0000FFu);
  EXPECT_EQ(g_drawn[1].alpha, 0.5f);
  Sprite_SetDrawOps(nullptr);
  Sprite_FreeAll();
}

}  // namespace

}  // namespace instance_draw_test
