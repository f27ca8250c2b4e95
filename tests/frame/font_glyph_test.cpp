// A font written by the manifest's font and font_glyph lines, drawn by the runner's frame on the
// GL back end: each character takes its own rectangle of the glyph page and advances by its
// shift.
#include <gtest/gtest.h>

#include "draw/draw_state.h"
#include "font/text.h"
#include "frame_fixture.h"

namespace {

using frametest::Abgr;

constexpr uint32_t kBlack = Abgr(0, 0, 0), kRed = Abgr(255, 0, 0), kGreen = Abgr(0, 255, 0);

using FontGlyphTest = frametest::RunnerTest;

TEST_F(FontGlyphTest, AManifestFontDrawsEachCharacterAsItsGlyph) {
  builder::GameDataBuilder b = NewGame(40, 24);
  // The glyph page: three 4 x 8 cells, red, green and blue, with a clear pixel around each
  // (text quads reach half a pixel past their glyph, as on any glyph page).
  std::string page;
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t cell = (x - 1) / 5, inside = (x - 1) % 5;
      uint32_t colour = 0;
      if (y >= 1 && y <= 8 && x >= 1 && inside < 4)
        colour = cell == 0 ? kRed : cell == 1 ? kGreen : Abgr(0, 0, 255);
      for (int k = 0; k < 4; ++k)
        page += static_cast<char>(colour >> (8 * k));
    }
  }
  test::WriteFile(dir_.file("page.bin"), page);
  // A (red) advances 6, B (green) 5; C (blue) is in the font but not in the text.
  const builder::ManifestResult r = builder::Manifest_Parse(
      "texture_page raw=32 width=16 height=10 pixels=page.bin\n"
      "texture_entry name=glyph_page page=0 width=16 height=10\n"
      "font name=fnt_blocks size=8 first=65 last=67 entry=glyph_page\n"
      "font_glyph char=65 x=1 y=1 width=4 height=8 shift=6\n"
      "font_glyph char=66 x=6 y=1 width=4 height=8 shift=5 offset=1\n"
      "font_glyph char=67 x=11 y=1 width=4 height=8 shift=5\n"
      "object name=obj_text\n"
      "event object=obj_text type=8 number=0 code=0\n"
      "room name=rm width=40 height=24 colour=0\n"
      "room_instance room=rm object=obj_text id=100001\n",
      dir_.str(), b);
  ASSERT_TRUE(r.ok) << r.error;
  frametest::g_events[0] = [](CInstance*) {
    Text_SetFont(0);
    Draw_SetColour(0xFFFFFF);
    Text_Draw(10, 8, "AB", -1, -1);
  };
  ASSERT_EQ(Run(b, 1), 0) << Log();
  ASSERT_EQ(frames_.size(), 1u);
  // A covers x 10..13; B starts 6 on, plus its offset 1: x 17..20. Rows 8..15.
  frametest::ExpectPixels(frames_[0], {
                                          {9, 12, kBlack, "left of A"},
                                          {10, 8, kRed, "A's top left"},
                                          {13, 15, kRed, "A's bottom right"},
                                          {15, 12, kBlack, "the gap after A"},
                                          {17, 8, kGreen, "B's top left"},
                                          {20, 15, kGreen, "B's bottom right"},
                                          {21, 12, kBlack, "right of B: no C"},
                                          {12, 16, kBlack, "below the line"},
                                      });
}

}  // namespace
