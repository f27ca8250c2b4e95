// Fonts inside the real runner: a global script measures a text with the built-in default font
// and with a builder-made FONT record's font, and throws both widths.
#include <gtest/gtest.h>

#include "host/bytecode_code.h"
#include "host/host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::AddMarkedCode;

TEST(FontRunnerTest, TheRunnerMeasuresWithTheDefaultAndAGameDataFont) {
  test::TempDir dir;
  GameDataBuilder b;
  b.header.major_version = 2;  // version-2 data: the built-in font is the default
  b.AddString("abc");
  b.texture_pages = {{builder::RawImage32(8, 8, std::vector<uint32_t>(64, 0xFFFFFFFFu))}};
  b.texture_entries = {{.source_width = 8, .source_height = 8, .target_width = 8,
                        .target_height = 8, .frame_width = 8, .frame_height = 8}};
  builder::FontDef font{.name = "fnt_small", .texture_entry = 0};
  font.glyphs = {{.character = 'a', .width = 2, .height = 3, .shift = 5},
                 {.character = 'b', .width = 2, .height = 3, .shift = 6},
                 {.character = 'c', .width = 2, .height = 3, .shift = 7}};
  b.fonts = {font};
  b.rooms.push_back({.name = "rm_a"});
  // throw(string_width("abc") * 100 + (draw_set_font(0), string_width("abc")))
  const int32_t init = AddMarkedCode(b, "tkl_GlobalScript_init",
                                     {"push.s \"abc\"", "conv.s.v",
                                      "call.i 0 argc=1 @fn string_width", "push.e 100",
                                      "conv.i.v", "mul.v.v", "push.e 0", "conv.i.v",
                                      "call.i 0 argc=1 @fn draw_set_font", "popz.v",
                                      "push.s \"abc\"", "conv.s.v",
                                      "call.i 0 argc=1 @fn string_width", "add.v.v",
                                      "call.i 0 argc=1 @fn @@throw@@"});
  b.global_init_codes.push_back(init);
  const std::string game = dir.file("fonts.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir.file("out"));
  // DejaVu Sans Mono at size 11 advances 9 pixels: 27; the record's font 5 + 6 + 7.
  EXPECT_NE(r.output.find("Unable to find a handler for exception 2718"), std::string::npos)
      << r.output;
}

}  // namespace
