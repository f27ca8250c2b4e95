// Text layout and drawing: line splitting at breaks and spaces, the unable-to-fit message,
// alignment, the draw_text value forms and the text state built-ins.
#include <gtest/gtest.h>

#include "draw/draw_state.h"
#include "font_fixture.h"
#include "host/debug_overlay.h"
#include "host/fonts.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

using fonttest::FontDrawTest;
using fonttest::G;
using fonttest::U32;

class TextTest : public FontDrawTest {
 protected:
  void SetUp() override {
    FontDrawTest::SetUp();
    Font_Install();
    font_ = Font_AddBuilt(EvenFont(6));
    ASSERT_GE(font_, 0);
    Text_SetFont(font_);
    Text_ResolveFont();
  }
  // The lines of a text and the width of each, measured with the current font.
  std::vector<std::pair<std::string, int32_t>> Lines(const char* text, int32_t width) {
    TStringList list;
    Text_SplitLines(text, width, &list);
    std::vector<std::pair<std::string, int32_t>> out;
    for (const uint32_t* line : list.lines) {
      std::string s;
      for (const uint32_t* p = line; *p != 0; ++p) s += static_cast<char>(*p);
      out.emplace_back(s, Text_ResolveFont()->GetStringWidth(line));
    }
    return out;
  }
  static BuiltinRoutine Row(const char* name) {
    int32_t n = 0;
    const BuiltinListEntry* rows = Text_BuiltinRows(&n);
    return Function_FindInTable(rows, n, name);
  }
  int32_t font_ = -1;
};

TEST_F(TextTest, LineBreaksAndWrapping) {
  using L = std::vector<std::pair<std::string, int32_t>>;
  struct Case {
    const char* what;
    const char* text;
    int32_t width;
    L lines;
  } cases[] = {
      {"CR LF", "a\r\nb", -1, {{"a", 6}, {"b", 6}}},
      {"LF CR", "a\n\rb", -1, {{"a", 6}, {"b", 6}}},
      {"LF", "a\nb", -1, {{"a", 6}, {"b", 6}}},
      {"CR", "a\rb", -1, {{"a", 6}, {"b", 6}}},
      {"LF LF", "a\n\nb", -1, {{"a", 6}, {"", 0}, {"b", 6}}},
      {"trailing LF", "a\n", -1, {{"a", 6}}},
      {"empty", "", -1, {}},
      {"width 30", "hello world", 30, {{"hello", 30}, {"world", 30}}},
      {"width 28 overflows", "hello world", 28, {{"hello", 30}, {"world", 30}}},
      {"width 20 keeps words", "hello world", 20, {{"hello", 30}, {"world", 30}}},
      {"break at the last space", "ab cd ef", 40, {{"ab cd", 30}, {"ef", 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lines(c.text, c.width), c.lines);
  }
  EXPECT_EQ(Text_GetHeight("", -1, -1), 0);
  EXPECT_EQ(Text_GetHeight("a\nb\nc", 10, -1), 8 + 20);
  EXPECT_EQ(Text_GetWidth("ab\nabcd", -1), 24);
}

TEST_F(TextTest, AWidthBelowTheFirstGlyphReportsOnceAndStops) {
  debug_.Reset();
  EXPECT_EQ(Lines("abc def", 3).size(), 0u);
  const std::string log = debug_.Text();
  EXPECT_NE(log.find("string \"abc def\" with width 3 - unable to fit\ncallstack - "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("unable to fit"), log.rfind("unable to fit"));
  // A text with a format directive is printed as it is.
  debug_.Reset();
  Lines("s%s%n", 1);
  EXPECT_NE(std::string(debug_.Text()).find("string \"s%s%n\""), std::string::npos);
}

TEST_F(TextTest, AlignmentMovesTheFirstGlyph) {
  // A 5-pixel line: one glyph of shift 5.
  auto five = EvenFont(5);
  const int32_t f5 = Font_AddBuilt(std::move(five));
  Text_SetFont(f5);
  struct Case {
    int32_t halign, valign;
    const char* text;
    float left, top;
  } cases[] = {
      {0, 0, "a", 100 - 1, 50 - 1},
      {1, 0, "a", 100 - 2 - 1, 50 - 1},
      {2, 0, "a", 100 - 5 - 1, 50 - 1},
      {0, 1, "a\nb\nc", 100 - 1, 50 - 22 - 1},  // (15 x 3) / 2 = 22
      {0, 2, "a\nb\nc", 100 - 1, 50 - 45 - 1},
  };
  for (const Case& c : cases) {
    Text_SetHAlign(c.halign);
    Text_SetVAlign(c.valign);
    Text_Draw(100, 50, c.text, 15, -1);
    const auto v = Drawn();
    ASSERT_FALSE(v.empty());
    EXPECT_FLOAT_EQ(v[0].x, c.left) << c.halign << c.valign;
    EXPECT_FLOAT_EQ(v[0].y, c.top) << c.halign << c.valign;
  }
}

TEST_F(TextTest, TheBuiltInsDrawValuesAsTextAndStoreOnlyKnownAlignments) {
  struct Case {
    double value;
    size_t quads;
  } cases[] = {{3, 1}, {3.5, 4}, {-2, 2}};
  for (const Case& c : cases) {
    RValue args[3], result;
    RValue_SetReal(args[0], 0);
    RValue_SetReal(args[1], 0);
    RValue_SetReal(args[2], c.value);
    Row("draw_text")(result, nullptr, nullptr, 3, args);
    EXPECT_EQ(Drawn().size(), 6 * c.quads) << c.value;
  }
  for (auto [in, stored] : {std::pair{7, 0}, {1, 1}, {2, 2}, {-1, 0}}) {
    RValue arg, result;
    RValue_SetReal(arg, in);
    Row("draw_set_halign")(result, nullptr, nullptr, 1, &arg);
    Row("draw_get_halign")(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.real, stored) << in;
  }
  // string_width needs a string.
  RValue arg, result;
  RValue_SetReal(arg, 5);
  Text_SetHAlign(0);
  RValue s = RValue_String("abc");
  Row("string_width")(result, nullptr, nullptr, 1, &s);
  EXPECT_EQ(result.real, 18);
  s.Free();
}

TEST_F(TextTest, BreakSpaces) {
  for (uint32_t c : {0u, 10u, 11u, 12u, 13u, 32u, 133u, 5760u, 6158u, 8192u, 8198u, 8200u, 8205u,
                     8232u, 8233u, 8287u, 12288u})
    EXPECT_TRUE(Text_IsBreakSpace(c)) << c;
  for (uint32_t c : {9u, 160u, 8199u, 8239u, 97u, 8206u, 8191u})
    EXPECT_FALSE(Text_IsBreakSpace(c)) << c;
}

TEST_F(TextTest, AMissingFontFallsBackToTheBuiltInFont) {
  Text_SetFont(12345);
  EXPECT_EQ(Text_GetFont(), -1);
  GlyphFont* font = Text_ResolveFont();
  ASSERT_EQ(font, Text_DefaultFont());
  EXPECT_EQ(font->glyphs.size(), 96u);
  EXPECT_EQ(font->first, 32);
  EXPECT_EQ(font->antialias, 2);
  EXPECT_EQ(font->size, 11.0f);
  EXPECT_GT(Text_GetWidth("Hello", -1), 0);
  // The reset at the game's end restores font -1 and the alignments.
  Text_SetFont(font_);
  Text_SetVAlign(2);
  Draw_ResetState();
  EXPECT_EQ(Text_GetFont(), -1);
  EXPECT_EQ(Text_GetVAlign(), 0);
}

TEST_F(TextTest, TheDebugOverlayWritesWithTheDefaultFont) {
  ASSERT_NE(DebugOverlay_DrawKit().text, nullptr);
  const float width = DebugOverlay_DrawKit().text(4, 4, 0x80FFFFFFu, "FPS");
  EXPECT_EQ(width, 27.0f);  // three glyphs of the built-in font's 9-pixel advance
  const auto v = Drawn();
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[0].colour, 0x80FFFFFFu);
}

}  // namespace
