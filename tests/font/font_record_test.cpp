// Fonts from builder-made FONT records through the real loader: the size, first-character and
// ascender fields of both layouts, glyphs with kerning pairs, and hostile records that fail the
// load with a clear message.
#include <gtest/gtest.h>

#include "font/font.h"
#include "host/fonts.h"
#include "host/host_fixture.h"

namespace {

using builder::FontDef;
using builder::GameDataBuilder;

class FontRecordTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Font_Install();
  }
  void TearDown() override {
    HostTest::TearDown();
    Font_SetMakers(nullptr);
  }
  static FontDef Glyphed() {
    FontDef f{.name = "fnt", .texture_entry = 0, .ascender = 5};
    f.glyphs = {{.character = 'A', .x = 1, .y = 2, .width = 6, .height = 9, .shift = 7},
                {.character = 'B', .width = 5, .height = 11, .shift = 6, .kerning = {{'A', -1}}},
                {.character = 9647, .width = 4, .height = 4, .shift = 5}};
    return f;
  }
  static GameDataBuilder With(const FontDef& f, uint8_t version = 17) {
    GameDataBuilder b;
    b.header.version = version;
    b.texture_entries = {{.source_x = 3, .source_y = 4, .source_width = 64, .source_height = 32}};
    b.fonts = {f};
    return b;
  }
  GlyphFont* Loaded() { return dynamic_cast<GlyphFont*>(Font_Get(0)); }
};

TEST_F(FontRecordTest, RecordFieldsOfBothLayouts) {
  struct Case {
    const char* what;
    FontDef font;
    uint8_t version;
    float size;
    int32_t first, charset, antialias, ascender;
  };
  FontDef floatSize = Glyphed();
  floatSize.float_size = 10.5f;
  FontDef plain = Glyphed();
  plain.antialias = 0xFF;  // top byte 0: the word stays below 0x1000000
  FontDef packed = Glyphed();
  packed.charset = 1;
  packed.antialias = 2;  // stored plus one: 3
  const Case cases[] = {
      {"float size", floatSize, 17, 10.5f, 32, 0, 1, 5},
      {"integer size", Glyphed(), 17, 12.0f, 32, 0, 1, 5},
      {"word of 32 alone", plain, 17, 12.0f, 32, 0, 0, 5},
      {"charset and antialias", packed, 17, 12.0f, 32, 1, 2, 5},
      {"older layout", Glyphed(), 16, 12.0f, 32, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_TRUE(Load(With(c.font, c.version))) << Log();
    GlyphFont* f = Loaded();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, c.size);
    EXPECT_EQ(f->first, c.first);
    EXPECT_EQ(f->charset, c.charset);
    EXPECT_EQ(f->antialias, c.antialias);
    EXPECT_EQ(f->ascenderOffset, c.ascender);
    EXPECT_STREQ(f->face, "Arial");
    EXPECT_EQ(f->pageWidth, 64);
    EXPECT_EQ(f->lineHeight, 11);
    ASSERT_EQ(f->glyphs.size(), 3u);
    EXPECT_EQ(f->FindGlyph('A')->y, 2);
    const CFontGlyph* b = f->FindGlyph('B');
    ASSERT_EQ(b->kerningCount, 1);
    EXPECT_EQ(b->kerning[0], 'A');
    EXPECT_EQ(static_cast<int8_t>(b->kerning[2]), -1);
    EXPECT_EQ(f->FindGlyph('Z')->character, 9647);
    EXPECT_EQ(f->GetTexture().entry, f->entry);
  }
}

// A loaded font made again (here from a sprite that does not exist) lets go of everything its
// record gave it, while a font that never held anything skips that work.
TEST_F(FontRecordTest, AFontMadeAgainLetsGoOfItsRecord) {
  ASSERT_TRUE(Load(With(Glyphed()))) << Log();
  GlyphFont* f = Loaded();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->glyphs.size(), 3u);
  f->CreateFromSprite(9999, "A", true, 0);
  EXPECT_FALSE(f->Loaded());
  EXPECT_TRUE(f->glyphs.empty());
  EXPECT_EQ(f->entry, nullptr);
  EXPECT_EQ(f->face, nullptr);
  EXPECT_EQ(f->size, 12.0f);
  EXPECT_EQ(f->pageWidth, 0);
  EXPECT_EQ(f->lineHeight, 0);
  EXPECT_EQ(f->GetTexture().entry, nullptr);
}

TEST_F(FontRecordTest, HostileRecordsFailTheLoadCleanly) {
  struct Case {
    const char* what;
    void (*spoil)(FontDef&);
    const char* message;
  } cases[] = {
      {"glyph count past the chunk", [](FontDef& f) { f.glyph_count = 0x40000000; },
       "glyph count that does not fit"},
      {"glyph outside the file", [](FontDef& f) { f.glyph_offsets = {0x7FFFFFF0}; },
       "glyph outside the file"},
      {"no glyph offset", [](FontDef& f) { f.glyph_offsets = {0}; }, "glyph outside the file"},
      {"descending characters", [](FontDef& f) { std::swap(f.glyphs[0], f.glyphs[1]); },
       "do not ascend"},
      {"duplicate characters", [](FontDef& f) { f.glyphs[1].character = 'A'; },
       "do not ascend"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    FontDef f = Glyphed();
    c.spoil(f);
    EXPECT_FALSE(Load(With(f)));
    EXPECT_NE(Log().find("Bad chunk FONT"), std::string::npos) << Log();
    EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
    EXPECT_EQ(Font_Count(), 0);
  }
  // Kerning pairs reaching past the end of the file: the last glyph at the file's end.
  SetUp();
  GameDataBuilder b = With(Glyphed());
  std::vector<uint8_t> bytes = hosttest::Build(b);
  const size_t body = hosttest::BodyOf(bytes, "FONT");
  ASSERT_GT(body, 0u);
  // The record's third glyph offset is at body + 8 + 48 + 8; point it 16 bytes before the end
  // and give it a kerning count of 100 there.
  const uint32_t last = static_cast<uint32_t>(bytes.size() - 16);
  hosttest::Put32(bytes, body + 8 + 48 + 8, last);
  bytes[last + 14] = 100;
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("kerning pairs outside the file"), std::string::npos) << Log();
}

}  // namespace
