// Fonts from font files (DejaVu Sans from fonts-dejavu-core, copied into a temporary game
// folder): the slots of font_add, the page side, cell reuse with its batch flushes, texture
// handles, and pages too small for their cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data/paths.h"
#include "graphics/builtins.h"
#include "runtime/error.h"
#include "font_fixture.h"
#include "host/fonts.h"
#include "host/run_state.h"
#include "runtime/array.h"
#include "runtime/value.h"
#include "support/temp_dir.h"

namespace {

using fonttest::FontDrawTest;
using fonttest::U32;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontFileTest : public FontDrawTest {
 protected:
  void SetUp() override {
    FontDrawTest::SetUp();
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is not installed";
    std::filesystem::copy_file(kDejaVu, dir_.file("DejaVuSans.ttf"));
    Paths_SetGameDirectory(dir_.str());
    Font_InitFreeType();
  }
  void TearDown() override {
    Run_State().fontTexturePageSize = 1024;
    FontDrawTest::TearDown();
    Paths_Reset();
  }
  GlyphFont* Add(float size) {
    const int32_t index = Font_Add("DejaVuSans.ttf", size, false, false, 32, 127);
    return index >= 0 ? dynamic_cast<GlyphFont*>(Font_Get(index)) : nullptr;
  }
  test::TempDir dir_;
};

TEST(GlyphPageSide, HalvesWhileThePageHoldsMoreThanFourCellsACharacter) {
  struct Case {
    int32_t configured, advance, height, m, side;
  } cases[] = {
      {1024, 10, 14, 96, 256},  // 4161 > 384, 1040 > 384, 260 <= 384
      {1024, 10, 14, 5000, 1024},
      {64, 10, 14, 1, 32},
      {0, 10, 14, 96, 0},
      {-8, 10, 14, 96, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlyphPage_Side(c.configured, c.advance, c.height, c.m), c.side) << c.configured;
}

TEST_F(FontFileTest, FontAddTakesTheNextSlotAndAMissingFileGivesMinusOne) {
  GlyphFont* font = Add(12);
  ASSERT_NE(font, nullptr) << debug_.Text();
  EXPECT_STREQ(Font_GetName(0), "__newfont0");
  EXPECT_EQ(font->antialias, 3);
  EXPECT_EQ(font->last, 127);
  EXPECT_GT(font->glyphs.size(), 1000u);  // every map character below 0x10000
  EXPECT_EQ(font->glyphPage.pageWidth, 1024);
  Text_SetFont(0);
  EXPECT_EQ(Text_GetWidth("Hello", -1),
            font->GetStringWidth(U32("Hello").data()));
  EXPECT_GT(Text_GetWidth("Hello", -1), 30);
  // The explicit space is never placed in a cell.
  EXPECT_EQ(font->FindGlyph(32)->x, 0);

  debug_.Reset();
  EXPECT_EQ(Font_Add("nope.ttf", 12, false, false, 32, 127), -1);
  EXPECT_NE(std::string(debug_.Text()).find("FreeType :: unable to find font file nope.ttf\n"),
            std::string::npos);
  EXPECT_EQ(Font_Count(), 1);
  Font_SetAddAntialias(false);
  GlyphFont* mono = Add(12);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->antialias, 0);
  EXPECT_STREQ(Font_GetName(1), "__newfont1");
}

TEST_F(FontFileTest, CellsAreReusedWithinAFrameAfterAFlush) {
  Run_State().fontTexturePageSize = 64;
  GlyphFont* font = Add(12);
  ASSERT_NE(font, nullptr);
  const int32_t cells = font->glyphPage.slotCount;
  ASSERT_GE(cells, 1);
  const std::string text = "abcdefghijklmnop";
  ASSERT_GT(static_cast<int32_t>(text.size()), cells);
  const auto t = U32(text);
  fake()->ClearLog();
  font->DrawRun(0, 0, t.data(), 0xFFFFFF, 1.0f);
  // The draws and cell uploads on the device, in order.
  std::string seq;
  for (const gpu::Record& r : fake()->Log()) {
    if (r.op == gpu::Op::kDraw) seq += 'D';
    if (r.op == gpu::Op::kUpdate) seq += 'U';
  }
  const auto v = Drawn();
  EXPECT_EQ(v.size(), 6 * text.size());
  // Each reused cell is uploaded (U) right after a draw (D) of the quads queued before it.
  EXPECT_EQ(std::count(seq.begin(), seq.end(), 'U'), static_cast<long>(text.size()) - cells) << seq;
  for (size_t i = 0; i < seq.size(); ++i) {
    if (seq[i] == 'U') {
      EXPECT_EQ(seq[i - 1], 'D') << seq;
    }
  }
  // The last glyph holds the most recent cell; the first was pushed out.
  EXPECT_EQ(font->glyphPage.head->glyph->character, 'p');
  EXPECT_EQ(font->FindGlyph('p')->x, font->glyphPage.head->x);
}

TEST_F(FontFileTest, TheTextureHandleResolvesUntilTheFontIsDeleted) {
  ASSERT_NE(Add(12), nullptr);
  RValue arg, result;
  RValue_SetReal(arg, 0);
  F_FontGetTexture(result, nullptr, nullptr, 1, &arg);
  const TextureArgument live = Texture_ResolveArgument(result);
  EXPECT_GE(live.texture, 0);
  EXPECT_EQ(live.texture, Font_Get(0)->GetTexture().texture);
  F_FontGetUVs(result, nullptr, nullptr, 2, &arg);
  ASSERT_NE(result.arr, nullptr);
  EXPECT_EQ(Array_GetElement(result.arr, 2)->real, 1.0);
  result.Free();
  // The handle as draw_primitive_begin_texture takes it: refused once the font is gone.
  auto beginTexture = [](const RValue& handle) -> std::string {
    int32_t n = 0;
    const BuiltinListEntry* list = Function_GraphicsList(&n);
    BuiltinRoutine begin = Function_FindInTable(list, n, "draw_primitive_begin_texture");
    BuiltinRoutine end = Function_FindInTable(list, n, "draw_primitive_end");
    RValue args[2] = {RValue_Real(4), handle}, r;
    try {
      begin(r, nullptr, nullptr, 2, args);
      end(r, nullptr, nullptr, 0, nullptr);
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  };
  F_FontGetTexture(result, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(beginTexture(result), "");
  ASSERT_TRUE(Font_Delete(0));
  EXPECT_EQ(Texture_ResolveArgument(result).texture, -1);
  EXPECT_EQ(beginTexture(result), "Illegal texture supplied.");
}

TEST_F(FontFileTest, PagesTooSmallForTheirCellsWriteNothingOutside) {
  struct Case {
    float size;
    int32_t page;
    bool draws;
  } cases[] = {{300, 1024, true}, {300, 16, true}, {12, 0, false}, {12, -5, false}, {1, 64, true}};
  for (const Case& c : cases) {
    Run_State().fontTexturePageSize = c.page;
    GlyphFont* font = Add(c.size);
    ASSERT_NE(font, nullptr) << c.size << " " << c.page;
    const auto t = U32("W@g|W");
    font->DrawRun(0, 0, t.data(), 0xFFFFFF, 1.0f);
    EXPECT_EQ(!Drawn().empty(), c.draws) << c.size << " " << c.page;
  }
}

}  // namespace
