// Fonts: glyph runs on the recording fake (corners, texture rectangles with their border, the
// missing-glyph fallback), measuring, and sprite fonts.
#include <gtest/gtest.h>

#include "font_fixture.h"
#include "host/fonts.h"
#include "host/views.h"
#include "render/matrix.h"
#include "sprite/sprite.h"
#include "support/test_sprite.h"

namespace {

using fonttest::FontDrawTest;
using fonttest::G;
using fonttest::U32;

TEST_F(FontDrawTest, OneGlyphOfARunHasItsCornersAndBorderedTextureRectangle) {
  // Glyph 'A' at (4, 2) of the entry, 5 x 7, offset 1; scales 2 and 3; no margin.
  auto font = MakeFont({G('A', 4, 2, 5, 7, 6, 1)});
  font->scaleX = 2.0f;
  font->scaleY = 3.0f;
  font->ascenderOffset = 1;
  const auto text = U32("A");
  font->DrawRun(10, 20, text.data(), 0x0000FF, 0.5f);
  const auto v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  // y is first reduced by the ascender times the y scale: 17.
  const float L = 10 + 1 * 2 - 1, R = L + 7 * 2, T = 17 - 1, B = T + 9 * 3;
  const float corners[6][2] = {{L, T}, {R, T}, {R, B}, {R, B}, {L, B}, {L, T}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, corners[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, corners[i][1]) << i;
  }
  // The glyph's rectangle with a one-pixel border, on the page: entry (16, 8) + (4, 2) - 1.
  EXPECT_FLOAT_EQ(v[0].u, 19.0f / 64);
  EXPECT_FLOAT_EQ(v[0].v, 9.0f / 64);
  EXPECT_FLOAT_EQ(v[2].u, 26.0f / 64);
  EXPECT_FLOAT_EQ(v[2].v, 18.0f / 64);
  // Colour word: alpha trunc(0.5 x 255) = 127.
  EXPECT_EQ(v[0].colour, 0x7F0000FFu);
  EXPECT_EQ(v[3].colour, 0x7F0000FFu);

  // The quad margin widens the quad and the texture rectangle on every side.
  font->quadMargin = 0.5f;
  font->DrawRun(10, 20, text.data(), 0xFFFFFF, 1.0f);
  const auto m = Drawn();
  ASSERT_EQ(m.size(), 6u);
  EXPECT_FLOAT_EQ(m[0].x, L - 0.5f);
  EXPECT_FLOAT_EQ(m[2].y, B + 0.5f);
  EXPECT_FLOAT_EQ(m[0].u, 18.5f / 64);
  EXPECT_FLOAT_EQ(m[2].v, 18.5f / 64);
}

TEST_F(FontDrawTest, AMissingCharacterDrawsTheFallbackGlyphElseNothingAndNoAdvance) {
  const auto text = U32("AzA");
  struct Case {
    bool fallback;
    size_t quads;
    float thirdLeft;  // left of the last quad
  } cases[] = {{true, 3, 10 + 6 + 4 - 1}, {false, 2, 10 + 6 - 1}};
  for (const Case& c : cases) {
    std::vector<CFontGlyph> glyphs{G('A', 0, 0, 4, 4, 6)};
    if (c.fallback) glyphs.push_back(G(9647, 8, 0, 3, 4, 4));
    auto font = MakeFont(glyphs);
    EXPECT_EQ(font->GetStringWidth(text.data()), c.fallback ? 16 : 12);
    font->DrawRun(10, 0, text.data(), 0xFFFFFF, 1.0f);
    const auto v = Drawn();
    ASSERT_EQ(v.size(), 6 * c.quads) << c.fallback;
    EXPECT_FLOAT_EQ(v[v.size() - 6].x, c.thirdLeft) << c.fallback;
  }
}

TEST_F(FontDrawTest, WidthsTruncateAfterEachCharacter) {
  auto font = MakeFont({G('a', 0, 0, 5, 5, 5), G('b', 0, 0, 5, 5, 5), G('c', 0, 0, 5, 5, 5)});
  font->scaleX = 1.5f;
  for (auto [text, width] : {std::pair{"a", 7}, {"ab", 14}, {"abc", 21}, {"", 0}})
    EXPECT_EQ(font->GetStringWidth(U32(text).data()), width) << text;
  EXPECT_EQ(font->GetStringWidth(nullptr), 0);
  font->scaleY = 1.5f;
  EXPECT_EQ(font->GetLineHeight(), 7);  // trunc(5 x 1.5)
}

TEST_F(FontDrawTest, ColourAndTransformedRunsGradeAndRotateEachGlyph) {
  auto font = MakeFont({G('a', 0, 0, 4, 4, 10), G('b', 8, 0, 4, 4, 10)});
  const auto text = U32("ab");
  // Left colour red, right colour blue: the seam between the glyphs is the midpoint.
  font->DrawRunColour(0, 0, text.data(), 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0f);
  const auto v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(v[1].colour & 0xFFFFFFu, 0x800080u);  // lrint(127.5) = 128
  EXPECT_EQ(v[7].colour & 0xFFFFFFu, 0xFF0000u);

  // 90 degrees: the run goes up the screen, one shift per glyph.
  font->DrawRunTransformed(100, 100, text.data(), 1, 1, 90, 0xFFFFFF, 1.0f);
  const auto t = Drawn();
  ASSERT_EQ(t.size(), 12u);
  EXPECT_NEAR(t[0].x, 99.0f, 1e-4);
  EXPECT_NEAR(t[0].y, 101.0f, 1e-4);
  EXPECT_NEAR(t[6].y, 91.0f, 1e-4);
  EXPECT_NEAR(t[1].y, 101.0f - 6.0f, 1e-4);  // top-right: the width vector points up
}

TEST_F(FontDrawTest, SpriteFontsTakeOneFramePerCharacterAndAddASpace) {
  const int32_t sprite = test::MakeSprite(8, 10, 5);
  CSprite* s = Sprite_Get(sprite);
  // Frame j is trimmed to start at x = j, 3 + j pixels wide.
  std::vector<CTexturePageEntry> entries(5);
  for (int16_t j = 0; j < 5; ++j) {
    const int16_t f[] = {0, 0, int16_t(3 + j), 10, j, 0, int16_t(3 + j), 10, 8, 10, 0};
    for (int i = 0; i < CTexturePageEntry::kFieldCount; ++i)
      entries[j].Set(static_cast<CTexturePageEntry::Field>(i), f[i]);
    s->frameEntries.push_back(&entries[j]);
  }
  const int32_t index = Font_AddSpriteExt(sprite, "CBA", true, 1);
  ASSERT_GE(index, 0);
  auto* font = dynamic_cast<GlyphFont*>(Font_Get(index));
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->glyphs.size(), 4u);
  struct Want {
    uint16_t c;
    int16_t frame, shift, offset;
  } want[] = {{' ', 3, 6, -3}, {'A', 2, 6, -2}, {'B', 1, 5, -1}, {'C', 0, 4, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(font->glyphs[i].character, want[i].c);
    EXPECT_EQ(font->glyphs[i].width, want[i].frame) << want[i].c;
    EXPECT_EQ(font->glyphs[i].shift, want[i].shift) << want[i].c;
    EXPECT_EQ(font->glyphs[i].offset, want[i].offset) << want[i].c;
  }
  EXPECT_EQ(font->first, 32);
  EXPECT_EQ(font->last, 36);  // lowest character + glyph count
  EXPECT_EQ(font->lineHeight, 10);
  // font_add_sprite: the characters first .. first + frames - 1, a space added.
  const int32_t counted = Font_AddSprite(sprite, 'a', false, 0);
  ASSERT_GE(counted, 0);
  EXPECT_EQ(dynamic_cast<GlyphFont*>(Font_Get(counted))->glyphs.size(), 6u);
  // A sprite that does not exist (or has no frames) makes no font.
  EXPECT_EQ(Font_AddSpriteExt(9999, "A", true, 0), -1);
  EXPECT_EQ(Font_AddSpriteExt(test::MakeSprite(4, 4, 0), "A", true, 0), -1);
}

TEST_F(FontDrawTest, SpriteFontsDrawTheirFramesAndOnlyAdvanceOverSpaces) {
  Render_InstallSpriteDrawing();
  Graphics_SetViewArea(0, 0, 64, 48, 0);
  View_SetBounds(0, 0, 64, 48, 0);
  float identity[16];
  Matrix_SetIdentity(identity);
  Matrix_SetState(kMatrixWorld, identity);
  Graphics_ViewBoundsStale() = true;
  const int32_t sprite = test::MakeSprite(4, 4, 2);
  std::vector<CTexturePageEntry> entries(2);
  for (CTexturePageEntry& e : entries) {
    const int16_t f[] = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page_)};
    for (int i = 0; i < CTexturePageEntry::kFieldCount; ++i)
      e.Set(static_cast<CTexturePageEntry::Field>(i), f[i]);
    Sprite_Get(sprite)->frameEntries.push_back(&e);
  }
  const int32_t index = Font_AddSpriteExt(sprite, "AB", false, 2);  // shifts 6, space 6
  auto* font = dynamic_cast<GlyphFont*>(Font_Get(index));
  ASSERT_NE(font, nullptr);
  const auto text = U32("A B");
  font->DrawRun(10, 10, text.data(), 0xFFFFFF, 1.0f);
  auto v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[0].x, 10.0f);
  EXPECT_FLOAT_EQ(v[6].x, 22.0f);  // past A and the space
  font->DrawRunColour(10, 10, text.data(), 0xFF, 0xFF, 0xFF, 0xFF, 1.0f);
  v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[6].x, 22.0f);
  // A font whose sprite is gone draws nothing.
  Sprite_FreeAll();
  font->DrawRun(10, 10, text.data(), 0xFFFFFF, 1.0f);
  EXPECT_TRUE(Drawn().empty());
}

}  // namespace
