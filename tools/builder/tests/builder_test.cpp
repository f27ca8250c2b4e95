// Layout tests of the game data writer, read back with the small FORM reader.
#include "builder/builder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "form_reader.h"
#include "support/temp_dir.h"

namespace {

using builder::GameDataBuilder;
using formtest::Bytes;
using formtest::Form;

struct Built {
  std::vector<uint8_t> data;
  Form form;
};

Built Build(const GameDataBuilder& b) {
  builder::BuildOutput out = b.WriteToMemory();
  EXPECT_TRUE(out.ok()) << out.error;
  Built r{std::move(out.bytes), {}};
  r.form = formtest::ReadForm(r.data);
  EXPECT_EQ(r.form.error, "");
  return r;
}

std::vector<std::string> DefaultTags() {
  std::vector<std::string> tags;
  for (const auto& t : builder::DefaultChunkOrder())
    tags.push_back(builder::TagText(t));
  return tags;
}

TEST(BuilderForm, LengthIsFileSizeLessEightAndChunksFollowTheLoaderOrder) {
  GameDataBuilder b;
  b.rooms.push_back({.name = "rm_start"});
  Built r = Build(b);
  EXPECT_EQ(r.form.form_length, r.data.size() - 8);
  EXPECT_EQ(r.form.Tags(), DefaultTags());
  // The order keeps the constraints the loader relies on.
  auto tags = r.form.Tags();
  auto at = [&](const char* t) { return std::find(tags.begin(), tags.end(), t) - tags.begin(); };
  EXPECT_LT(at("TPAG"), at("TXTR"));
  EXPECT_EQ(at("GEN8"), 0);
  // Chunks without definitions are empty, which the loader skips.
  for (const char* empty : {"SOND", "SPRT", "PATH", "OBJT", "TPAG", "TXTR", "AUDO"}) {
    EXPECT_EQ(r.form.Size(empty), 0u) << empty;
  }
}

TEST(BuilderForm, NegativeFixturesAppendChunksBreakTheLengthAndTruncate) {
  GameDataBuilder b;
  b.AppendRawChunk("ZZZZ", {1, 2, 3, 4, 5});
  b.SetRawChunk("SPRT", {9, 9, 9, 9});
  Built r = Build(b);
  ASSERT_EQ(r.form.chunks.back().tag, "ZZZZ");
  EXPECT_EQ(r.form.chunks.back().size, 5u);
  EXPECT_EQ(r.form.Size("SPRT"), 4u);
  EXPECT_EQ(r.data[r.form.Body("SPRT")], 9);

  b.SetFormLengthOverride(12345);
  auto wrong = b.WriteToMemory();
  ASSERT_TRUE(wrong.ok());
  EXPECT_EQ(wrong.bytes.size(), r.data.size());
  EXPECT_EQ(formtest::ReadForm(wrong.bytes).error, "FORM length is not the file size less 8");

  GameDataBuilder c;
  c.SetTruncateTo(20);
  auto cut = c.WriteToMemory();
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut.bytes.size(), 20u);
  EXPECT_NE(formtest::ReadForm(cut.bytes).error, "");

  GameDataBuilder d;
  d.SetChunkOrder({builder::MakeTag("TXTR"), builder::MakeTag("TPAG"), builder::MakeTag("GEN8"),
                   builder::MakeTag("STRG")});
  EXPECT_EQ(Build(d).form.Tags(), (std::vector<std::string>{"TXTR", "TPAG", "GEN8", "STRG"}));
}

TEST(BuilderForm, WriteProducesTheSameBytesAsMemoryAndReportsBadPaths) {
  test::TempDir dir;
  GameDataBuilder b;
  b.fonts.push_back({.name = "fnt_main"});
  ASSERT_EQ(b.Write(dir.file("game.win")), "");
  std::string file = test::ReadFile(dir.file("game.win"));
  auto mem = b.WriteToMemory();
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), mem.bytes);
  EXPECT_FALSE(std::filesystem::exists(dir.file("game.win.part")));
  EXPECT_NE(b.Write(dir.file("no/such/folder/game.win")), "");
}

TEST(BuilderStrings, EqualTextsShareOneEntryAndEveryFieldPointsAtItsCharacters) {
  GameDataBuilder b;
  uint32_t hello = b.AddString("hello");
  EXPECT_EQ(b.AddString("world"), 1u);
  EXPECT_EQ(b.AddString("hello"), hello);
  b.header.display_name = "Same";
  b.header.overlay_name = "Same";
  b.header.config_name = std::nullopt;
  b.rooms.push_back({.name = "rm_a", .caption = "Same"});
  b.rooms.push_back({.name = "hello", .caption = ""});
  Built r = Build(b);
  Bytes by(r.data);

  uint32_t strg = r.form.Body("STRG");
  uint32_t count = by.U32(strg);
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < count; ++i)
    texts.push_back(formtest::StringEntry(by, r.form, i));
  // Texts added directly keep their indices; the rest follow once each.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "hello");
  EXPECT_EQ(texts[1], "world");
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_NE(texts[i], texts[j]);
  }
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Same"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), ""), 1);

  uint32_t gen = r.form.Body("GEN8");
  EXPECT_EQ(by.U32(gen + 4), by.U32(gen + 100));  // one text, one offset
  EXPECT_EQ(by.U32(gen + 8), 0u);                 // absent text
  EXPECT_EQ(by.TextAt(gen + 100), "Same");
  // The field points at the characters, 4 bytes after the record's length word.
  EXPECT_EQ(by.U32(by.U32(gen + 100) - 4), 4u);

  uint32_t room = r.form.Body("ROOM");
  uint32_t rec0 = by.U32(room + 4), rec1 = by.U32(room + 8);
  EXPECT_EQ(by.U32(rec0 + 4), by.U32(gen + 100));
  EXPECT_EQ(by.TextAt(rec1), "hello");
  EXPECT_EQ(by.U32(rec1), by.U32(strg + 4) + 4);  // string 0's characters
  EXPECT_EQ(by.TextAt(rec1 + 4), "");
  EXPECT_NE(by.U32(rec1 + 4), 0u);  // an empty text is present, not absent
  EXPECT_FALSE(by.bad());
}

TEST(BuilderStrings, TextsWithoutAStringTableFailTheBuild) {
  GameDataBuilder b;
  b.SetChunkOrder({builder::MakeTag("GEN8")});
  auto out = b.WriteToMemory();
  EXPECT_FALSE(out.ok());
  EXPECT_NE(out.error.find("STRG"), std::string::npos);
}

TEST(BuilderChunks, HeaderFields) {
  GameDataBuilder b;
  b.header.debugging_off = 1;
  b.header.game_id = 77;
  b.header.guid[0] = 0xAB;
  b.header.guid[15] = 0xCD;
  b.header.name = "tarnwick_save";
  b.header.window_width = 640;
  b.header.window_height = 360;
  b.header.flags = 0x8001;
  b.header.function_class_mask = 0x0000000500000003ull;
  b.header.steam_app_id = 4242;
  b.header.game_speed = 50.0f;
  for (const char* n : {"rm_a", "rm_gone", "rm_c"})
    b.rooms.push_back({.name = n});
  b.rooms[1].empty = true;
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t g = r.form.Body("GEN8");
  EXPECT_EQ(by.U8(g), 1);
  EXPECT_EQ(by.U8(g + 1), 17);
  EXPECT_EQ(by.TextAt(g + 4), "Tarnwick");
  EXPECT_EQ(by.TextAt(g + 8), "Default");
  EXPECT_EQ(by.I32(g + 12), 100000);
  EXPECT_EQ(by.I32(g + 16), 10000000);
  EXPECT_EQ(by.I32(g + 20), 77);
  EXPECT_EQ(by.U8(g + 24), 0xAB);
  EXPECT_EQ(by.U8(g + 39), 0xCD);
  EXPECT_EQ(by.TextAt(g + 40), "tarnwick_save");
  EXPECT_EQ(by.I32(g + 44), 2);
  EXPECT_EQ(by.I32(g + 60), 640);
  EXPECT_EQ(by.I32(g + 64), 360);
  EXPECT_EQ(by.U32(g + 68), 0x8001u);
  EXPECT_EQ(by.TextAt(g + 100), "Tarnwick");
  EXPECT_EQ(by.U64(g + 112), 0x0000000500000003ull);
  EXPECT_EQ(by.I32(g + 120), 4242);
  // Default room order: the rooms that exist, in index order.
  ASSERT_EQ(by.U32(g + 128), 2u);
  EXPECT_EQ(by.I32(g + 132), 0);
  EXPECT_EQ(by.I32(g + 136), 2);
  EXPECT_EQ(by.F32(g + 172 + 4 * 2), 50.0f);
  EXPECT_EQ(r.form.Size("GEN8"), 176u + 4 * 2);

  b.header.room_order = std::vector<int32_t>{2, 0, 2, 0, 2};
  Built o = Build(b);
  Bytes ob(o.data);
  g = o.form.Body("GEN8");
  EXPECT_EQ(ob.U32(g + 128), 5u);
  EXPECT_EQ(ob.I32(g + 132 + 4 * 4), 2);
  EXPECT_EQ(ob.F32(g + 172 + 4 * 5), 50.0f);
}

TEST(BuilderChunks, OlderHeadersEndWithTheRoomOrderAfterTheirFields) {
  struct Case {
    uint8_t version;
    uint32_t order_at;
  };
  for (const Case& c :
       {Case{7, 36}, Case{9, 100}, Case{10, 104}, Case{11, 112}, Case{12, 120}, Case{13, 124}}) {
    GameDataBuilder b;
    b.header.version = c.version;
    b.rooms = {{.name = "a"}, {.name = "b"}};
    Built r = Build(b);
    Bytes by(r.data);
    uint32_t g = r.form.Body("GEN8");
    EXPECT_EQ(by.U8(g + 1), c.version);
    EXPECT_EQ(by.U32(g + c.order_at), 2u) << int{c.version};
    EXPECT_EQ(by.I32(g + c.order_at + 8), 1) << int{c.version};
    EXPECT_EQ(r.form.Size("GEN8"), c.order_at + 12) << int{c.version};
    EXPECT_EQ(by.TextAt(g + 40 < c.order_at ? g + 40 : g + 8),
              c.version > 7 ? "tarnwick" : "Default");
  }
}

TEST(BuilderChunks, OptionsNewLayout) {
  GameDataBuilder b;
  b.options.flags = (1ull << 21) | (1ull << 28) | (1ull << 40);
  b.options.window_colour = 0x123456;
  b.options.resolution = 3;
  b.options.value_v5 = 7;
  b.options.constants = {{"@@SleepMargin", "1"}, {"X", std::nullopt}};
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t o = r.form.Body("OPTN");
  EXPECT_LT(by.I32(o), 0);
  EXPECT_EQ(by.I32(o + 4), 2);
  EXPECT_EQ(by.U64(o + 8), (1ull << 21) | (1ull << 28) | (1ull << 40));
  EXPECT_EQ(by.I32(o + 16), 100);
  EXPECT_EQ(by.I32(o + 20), 0x123456);
  EXPECT_EQ(by.I32(o + 28), 3);
  EXPECT_EQ(by.I32(o + 56), 7);
  ASSERT_EQ(by.U32(o + 60), 2u);
  EXPECT_EQ(by.TextAt(o + 64), "@@SleepMargin");
  EXPECT_EQ(by.TextAt(o + 68), "1");
  EXPECT_EQ(by.TextAt(o + 72), "X");
  EXPECT_EQ(by.U32(o + 76), 0u);
  EXPECT_EQ(r.form.Size("OPTN"), 64u + 16);
}

TEST(BuilderChunks, OptionsOldLayoutSpreadsTheFlagsOneWordEach) {
  GameDataBuilder b;
  b.options.old_layout = true;
  b.options.flags = (1ull << 4) | (1ull << 9) | (1ull << 12) | (1ull << 15) | (1ull << 23);
  b.options.value_v1 = 11;
  b.options.value_v3 = 33;
  b.options.value_v5 = 55;
  b.options.constants = {{"VersionMajor", "2"}};
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t o = r.form.Body("OPTN");
  EXPECT_EQ(by.I32(o), 0);  // full screen off: the old layout starts non-negative
  EXPECT_EQ(by.U32(o + 16), 1u);
  EXPECT_EQ(by.I32(o + 20), 11);
  EXPECT_EQ(by.U32(o + 60), 1u);
  EXPECT_EQ(by.U32(o + 64), 0u);  // bit 10
  EXPECT_EQ(by.U32(o + 72), 1u);  // bit 12
  EXPECT_EQ(by.I32(o + 84), 33);
  EXPECT_EQ(by.U32(o + 88), 1u);  // pause while inactive
  EXPECT_EQ(by.I32(o + 112), 55);
  EXPECT_EQ(by.U32(o + 136), 1u);  // bit 23
  ASSERT_EQ(by.U32(o + 140), 1u);
  EXPECT_EQ(by.TextAt(o + 144), "VersionMajor");
  EXPECT_EQ(by.TextAt(o + 148), "2");
}

TEST(BuilderChunks, LanguageTable) {
  GameDataBuilder b;
  b.languages.entry_ids = {"hello", "bye", "yes"};
  b.languages.languages = {{"English", "GB", {"Hello", "Bye", "Yes"}},
                           {"French", std::nullopt, {"Bonjour"}}};
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t l = r.form.Body("LANG");
  EXPECT_EQ(by.U32(l + 4), 2u);
  EXPECT_EQ(by.U32(l + 8), 3u);
  EXPECT_EQ(by.TextAt(l + 4 * 3), "hello");
  EXPECT_EQ(by.TextAt(l + 4 * 5), "yes");
  EXPECT_EQ(by.TextAt(l + 4 * 6), "English");
  EXPECT_EQ(by.TextAt(l + 4 * 7), "GB");
  EXPECT_EQ(by.TextAt(l + 4 * 10), "Yes");
  // Second language starts at word 3 + E + (E + 2) = 11.
  EXPECT_EQ(by.TextAt(l + 4 * 11), "French");
  EXPECT_EQ(by.U32(l + 4 * 12), 0u);
  EXPECT_EQ(by.TextAt(l + 4 * 13), "Bonjour");
  EXPECT_EQ(by.U32(l + 4 * 14), 0u);
  EXPECT_EQ(by.U32(l + 4 * 15), 0u);
  EXPECT_EQ(r.form.Size("LANG"), 4u * 16);
}

TEST(BuilderChunks, ExtensionPackages) {
  GameDataBuilder b;
  builder::ExtensionFunctionDef fn{.name = "ext_sum",
                                   .external_name = "sum_c",
                                   .id = 3,
                                   .kind = 11,
                                   .return_type = 1,
                                   .argument_types = {2, 1, 2}};
  builder::ExtensionFileDef file{.file_name = "libsum.so",
                                 .final_name = std::nullopt,
                                 .init_name = "sum_init",
                                 .kind = 1,
                                 .functions = {fn}};
  b.extensions.push_back(
      {.name = "Summer", .second_text = "a", .third_text = std::nullopt, .files = {file}});
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t e = r.form.Body("EXTN");
  ASSERT_EQ(by.U32(e), 1u);
  uint32_t p = by.U32(e + 4);
  EXPECT_EQ(by.TextAt(p), "Summer");
  EXPECT_EQ(by.TextAt(p + 4), "a");
  EXPECT_EQ(by.U32(p + 8), 0u);
  ASSERT_EQ(by.U32(p + 12), 1u);
  uint32_t f = by.U32(p + 16);
  EXPECT_EQ(by.TextAt(f), "libsum.so");
  EXPECT_EQ(by.U32(f + 4), 0u);  // finalisation name comes first
  EXPECT_EQ(by.TextAt(f + 8), "sum_init");
  EXPECT_EQ(by.I32(f + 12), 1);
  ASSERT_EQ(by.U32(f + 16), 1u);
  uint32_t n = by.U32(f + 20);
  EXPECT_EQ(by.TextAt(n), "ext_sum");
  EXPECT_EQ(by.I32(n + 4), 3);
  EXPECT_EQ(by.I32(n + 8), 11);
  EXPECT_EQ(by.I32(n + 12), 1);
  EXPECT_EQ(by.TextAt(n + 16), "sum_c");
  EXPECT_EQ(by.U32(n + 20), 3u);
  EXPECT_EQ(by.I32(n + 28), 1);
  EXPECT_FALSE(by.bad());
}

TEST(BuilderChunks, ScriptsAndCodeLists) {
  GameDataBuilder b;
  std::string_view names[] = {"tkl_Script_wrap", "tkl_GlobalScript_init", "tkl_GameEnd_0"};
  EXPECT_EQ(b.AddCodeEntries(names), 0);
  b.scripts = {{.name = "tkl_Script_wrap", .code_index = 0}, {.name = "gone", .empty = true}};
  b.global_init_codes = {1};
  b.game_end_codes = {2, 1};
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t s = r.form.Body("SCPT");
  ASSERT_EQ(by.U32(s), 2u);
  EXPECT_EQ(by.TextAt(by.U32(s + 4)), "tkl_Script_wrap");
  EXPECT_EQ(by.I32(by.U32(s + 4) + 4), 0);
  EXPECT_EQ(by.U32(s + 8), 0u);
  uint32_t g = r.form.Body("GLOB");
  EXPECT_EQ(by.U32(g), 1u);
  EXPECT_EQ(by.I32(g + 4), 1);
  uint32_t m = r.form.Body("GMEN");
  EXPECT_EQ(r.form.Size("GMEN"), 12u);
  EXPECT_EQ(by.I32(m + 4), 2);
  EXPECT_EQ(by.I32(m + 8), 1);
}

TEST(BuilderChunks, CodeEntriesFunctionsAndVariablesNewLayout) {
  GameDataBuilder b;
  b.code_entries.push_back({.name = "tkl_Script_a",
                            .locals = 2,
                            .arguments = 3,
                            .argument_flags = 5,
                            .local_names = {"i", "j"}});
  b.code_entries.push_back({.name = "tkl_Object_b_Create_0", .bytecode = {1, 2, 3, 4, 5, 6, 7, 8}});
  std::string_view vars[] = {"hp", "speed"};
  b.AddVariableNames(vars);
  b.variables.global_count = 0;
  b.variables.instance_count = 2;
  b.variables.local_count = 2;
  std::string_view fns[] = {"sin", "draw_text"};
  b.AddFunctionNames(fns);
  Built r = Build(b);
  Bytes by(r.data);

  uint32_t c = r.form.Body("CODE");
  ASSERT_EQ(by.U32(c), 2u);
  uint32_t e0 = by.U32(c + 4), e1 = by.U32(c + 8);
  EXPECT_EQ(by.TextAt(e0), "tkl_Script_a");
  EXPECT_EQ(by.U32(e0 + 4), 0u);
  EXPECT_EQ(by.U16(e0 + 8), 2);
  EXPECT_EQ(by.U16(e0 + 10), 3 | (5 << 13));
  EXPECT_EQ(by.U32(e0 + 16), 0u);
  EXPECT_EQ(by.U32(e1 + 4), 8u);
  // The instructions lie at entry + 12 + the signed word at entry + 12.
  uint32_t code1 = e1 + 12 + by.U32(e1 + 12);
  EXPECT_EQ(by.U8(code1), 1);
  EXPECT_EQ(by.U8(code1 + 7), 8);
  EXPECT_LE(code1 + 8, c + r.form.Size("CODE"));

  uint32_t v = r.form.Body("VARI");
  EXPECT_EQ(by.U32(v), 0u);
  EXPECT_EQ(by.U32(v + 4), 2u);
  EXPECT_EQ(by.U32(v + 8), 2u);
  EXPECT_EQ(r.form.Size("VARI"), 12u + 2 * 20);
  EXPECT_EQ(by.TextAt(v + 12), "hp");
  EXPECT_EQ(by.I32(v + 16), -1);
  EXPECT_EQ(by.I32(v + 20), 0);
  EXPECT_EQ(by.TextAt(v + 32), "speed");
  EXPECT_EQ(by.I32(v + 40), 1);
  EXPECT_EQ(by.U32(v + 44), 0u);
  EXPECT_EQ(by.U32(v + 48), 0u);

  uint32_t f = r.form.Body("FUNC");
  ASSERT_EQ(by.U32(f), 2u);
  EXPECT_EQ(by.TextAt(f + 4), "sin");
  EXPECT_EQ(by.TextAt(f + 16), "draw_text");
  // Locals table: one record for the entry that names its locals.
  uint32_t locals = f + 4 + 2 * 12;
  EXPECT_EQ(by.U32(locals), 1u);
  EXPECT_EQ(by.U32(locals + 4), 2u);
  EXPECT_EQ(by.TextAt(locals + 8), "tkl_Script_a");
  EXPECT_EQ(by.TextAt(locals + 12), "i");
  EXPECT_EQ(by.TextAt(locals + 16), "j");
  EXPECT_EQ(r.form.Size("FUNC"), 4u + 24 + 20);
}

TEST(BuilderChunks, OccurrenceChainsArePatchedIntoTheBytecode) {
  GameDataBuilder b;
  // Words whose top bits the variable patch must keep.
  std::vector<uint8_t> code(32, 0);
  code[7] = 0xF0;
  code[23] = 0xF0;
  b.code_entries.push_back({.name = "a", .bytecode = code});
  b.variables.variables.push_back(
      {.name = "hp", .occurrences = {{.code = 0, .offset = 0}, {.code = 0, .offset = 16}}});
  b.functions.push_back(
      {.name = "sin", .occurrences = {{.code = 0, .offset = 8}, {.code = 0, .offset = 28}}});
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t e = by.U32(r.form.Body("CODE") + 4);
  uint32_t base = e + 12 + by.U32(e + 12);
  uint32_t v = r.form.Body("VARI");
  EXPECT_EQ(by.U32(v + 24), 2u);
  EXPECT_EQ(by.U32(v + 28), base);
  EXPECT_EQ(by.U32(base + 4), 0xF0000000u | 16);  // distance to the next, top bits kept
  EXPECT_EQ(by.U32(base + 20), 0xF0000000u);      // the last one: 0
  uint32_t f = r.form.Body("FUNC");
  EXPECT_EQ(by.U32(f + 8), 2u);
  EXPECT_EQ(by.U32(f + 12), base + 8);
  EXPECT_EQ(by.U32(base + 8), 20u);  // functions: the word at the occurrence itself
  EXPECT_EQ(by.U32(base + 28), 0u);
}

TEST(BuilderChunks, OccurrencesOutsideTheirCodeFailTheBuild) {
  struct Case {
    builder::CodeRef ref;
    bool function;
  };
  for (const Case& c :
       {Case{{1, 0}, false}, Case{{0, 4}, false}, Case{{0, 8}, true}, Case{{-1, 0}, true}}) {
    GameDataBuilder b;
    b.code_entries.push_back({.name = "a", .bytecode = std::vector<uint8_t>(8)});
    if (c.function) {
      b.functions.push_back({.name = "f", .occurrences = {c.ref}});
    } else {
      b.variables.variables.push_back({.name = "v", .occurrences = {c.ref}});
    }
    auto out = b.WriteToMemory();
    EXPECT_FALSE(out.ok()) << c.ref.code << " " << c.ref.offset;
  }
}

TEST(BuilderChunks, OlderHeaderVersionsWriteTheOlderCodeTables) {
  GameDataBuilder b;
  b.header.version = 14;
  std::vector<uint8_t> code(16, 0);
  code[0] = 1;
  b.code_entries.push_back({.name = "a", .bytecode = code});
  b.variables.variables.push_back({.name = "hp", .occurrences = {{0, 0}}});
  // Older function chains patch the word 4 bytes after the occurrence, as variables do.
  b.functions.push_back({.name = "sin", .occurrences = {{0, 8}}});
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t e = by.U32(r.form.Body("CODE") + 4);
  EXPECT_EQ(by.TextAt(e), "a");
  EXPECT_EQ(by.U32(e + 4), 16u);
  EXPECT_EQ(by.U8(e + 8), 1);  // instructions right after the two words
  uint32_t v = r.form.Body("VARI");
  EXPECT_EQ(r.form.Size("VARI"), 12u);
  EXPECT_EQ(by.TextAt(v), "hp");
  EXPECT_EQ(by.U32(v + 4), 1u);
  EXPECT_EQ(by.U32(v + 8), e + 8);
  uint32_t f = r.form.Body("FUNC");
  EXPECT_EQ(r.form.Size("FUNC"), 12u);
  EXPECT_EQ(by.TextAt(f), "sin");
  EXPECT_EQ(by.U32(f + 4), 1u);
  EXPECT_EQ(by.U32(f + 8), e + 16);
}

TEST(BuilderChunks, RoomRecords) {
  GameDataBuilder b;
  b.rooms.push_back({.name = "rm_title",
                     .caption = "Title",
                     .width = 640,
                     .height = 480,
                     .speed = 30,
                     .persistent = true,
                     .colour = 0x112233,
                     .creation_code = 4,
                     .flags = 5,
                     .record_version = 2,
                     .physics = true,
                     .gravity_y = 9.8f});
  b.rooms.push_back({.name = "unused", .empty = true});
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t c = r.form.Body("ROOM");
  ASSERT_EQ(by.U32(c), 2u);
  EXPECT_EQ(by.U32(c + 8), 0u);
  uint32_t rec = by.U32(c + 4);
  EXPECT_EQ(by.TextAt(rec), "rm_title");
  EXPECT_EQ(by.TextAt(rec + 4), "Title");
  EXPECT_EQ(by.I32(rec + 8), 640);
  EXPECT_EQ(by.I32(rec + 12), 480);
  EXPECT_EQ(by.I32(rec + 16), 30);
  EXPECT_EQ(by.I32(rec + 20), 1);
  EXPECT_EQ(by.I32(rec + 24), 0x112233);
  EXPECT_EQ(by.I32(rec + 28), 1);
  EXPECT_EQ(by.I32(rec + 32), 4);
  EXPECT_EQ(by.U16(rec + 36), 5);
  EXPECT_EQ(by.U16(rec + 38), 2);
  EXPECT_EQ(by.I32(rec + 56), 1);
  EXPECT_EQ(by.F32(rec + 80), 9.8f);
  EXPECT_EQ(by.F32(rec + 84), 0.1f);
  // Background, view, instance, tile, layer and sequence lists: present and empty.
  for (uint32_t field : {40u, 44u, 48u, 52u, 88u, 92u}) {
    uint32_t list = by.U32(rec + field);
    EXPECT_NE(list, 0u) << field;
    EXPECT_EQ(by.U32(list), 0u) << field;
  }
  EXPECT_FALSE(by.bad());
}

TEST(BuilderChunks, FontAndBackgroundRecords) {
  GameDataBuilder b;
  b.fonts.push_back({.name = "fnt_ui",
                     .face = "DejaVu Sans",
                     .size = 14,
                     .bold = true,
                     .first = 0x20,
                     .charset = 2,
                     .antialias = 3,
                     .last = 0x7E,
                     .scale_x = 2.0f,
                     .ascender = 9});
  b.backgrounds.push_back({.name = "bg_sky",
                           .smooth = true,
                           .tileset_version = 2,
                           .tile_width = 32,
                           .columns = 4,
                           .frames_per_tile = 2,
                           .tile_frames = {0, 1, 2, 3, 4, 5},
                           .frame_time = 100000});
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t f = by.U32(r.form.Body("FONT") + 4);
  EXPECT_EQ(by.TextAt(f), "fnt_ui");
  EXPECT_EQ(by.TextAt(f + 4), "DejaVu Sans");
  EXPECT_EQ(by.I32(f + 8), 14);
  EXPECT_EQ(by.U32(f + 12), 1u);
  EXPECT_EQ(by.U32(f + 16), 0u);
  EXPECT_EQ(by.U32(f + 20), 0x20u | (2u << 16) | (4u << 24));
  EXPECT_EQ(by.U32(f + 24), 0x7Eu);
  EXPECT_EQ(by.F32(f + 32), 2.0f);
  EXPECT_EQ(by.I32(f + 40), 9);
  EXPECT_EQ(by.U32(f + 44), 0u);  // no glyphs

  uint32_t g = by.U32(r.form.Body("BGND") + 4);
  EXPECT_EQ(by.TextAt(g), "bg_sky");
  EXPECT_EQ(by.U32(g + 4), 0u);
  EXPECT_EQ(by.U32(g + 8), 1u);
  EXPECT_EQ(by.U32(g + 20), 2u);
  EXPECT_EQ(by.I32(g + 24), 32);
  EXPECT_EQ(by.I32(g + 40), 4);
  EXPECT_EQ(by.I32(g + 44), 2);
  EXPECT_EQ(by.I32(g + 48), 3);  // tile count
  EXPECT_EQ(by.U64(g + 56), 100000u);
  EXPECT_EQ(by.I32(g + 64 + 4 * 5), 5);

  // Before data version 17 the font record has no ascender word.
  b.header.version = 16;
  Built old = Build(b);
  Bytes ob(old.data);
  uint32_t of = ob.U32(old.form.Body("FONT") + 4);
  EXPECT_EQ(ob.U32(of + 40), 0u);  // glyph count
  EXPECT_EQ(old.form.Size("FONT"), 8u + 44);
  EXPECT_EQ(r.form.Size("FONT"), 8u + 48);
}

TEST(BuilderChunks, TagsShareTheirTextsWithTheTagTable) {
  GameDataBuilder b;
  b.tags.extra_tags = {"unused"};
  b.tags.assets = {{builder::AssetType::kSprite, 5, {"hero", "blue"}},
                   {builder::AssetType::kRoom, 0x123456, {"blue"}}};
  Built r = Build(b);
  Bytes by(r.data);
  uint32_t t = r.form.Body("TAGS");
  EXPECT_EQ(by.U32(t), 1u);
  ASSERT_EQ(by.U32(t + 4), 3u);
  EXPECT_EQ(by.TextAt(t + 8), "unused");
  EXPECT_EQ(by.TextAt(t + 12), "hero");
  EXPECT_EQ(by.TextAt(t + 16), "blue");
  ASSERT_EQ(by.U32(t + 20), 2u);
  uint32_t a0 = by.U32(t + 24), a1 = by.U32(t + 28);
  EXPECT_EQ(by.U32(a0), (1u << 24) | 5u);
  EXPECT_EQ(by.U32(a0 + 4), 2u);
  EXPECT_EQ(by.U32(a0 + 8), by.U32(t + 12));
  EXPECT_EQ(by.U32(a0 + 12), by.U32(t + 16));
  EXPECT_EQ(by.U32(a1), (3u << 24) | 0x123456u);
  EXPECT_EQ(by.U32(a1 + 8), by.U32(t + 16));

  b.tags.assets[0].index = 0x1000000;
  EXPECT_FALSE(b.WriteToMemory().ok());
}

}  // namespace

namespace {

// TXTR records follow the header's major version; TPAG, EMBI and TGIN point where they should,
// and records naming an entry (backgrounds, embedded images) point at its TPAG record.
TEST(BuilderChunks, TexturePagesEntriesEmbeddedImagesAndGroups) {
  for (int32_t major : {1, 2}) {
    SCOPED_TRACE(major);
    GameDataBuilder b;
    b.header.major_version = major;
    b.texture_pages = {{.data = builder::RawImage32(1, 1, std::vector<uint32_t>{0xFF0000FF}),
                        .flags = 1, .extra = 7},
                       {.data = {0x89, 'P', 'N', 'G'}}};
    b.texture_entries = {{.source_width = 1, .page = 0}, {.frame_height = -2, .page = 1}};
    b.backgrounds = {{.name = "bg", .texture_entry = 1}};
    b.embedded_images = {{.name = "pt_shape_pixel", .entry = 0}, {}};
    b.texture_groups = {{.name = "grp", .textures = {1}, .skeleton_sprites = {4, 5}}};
    Built r = Build(b);
    Bytes f(r.data);

    const uint32_t txtr = r.form.Body("TXTR");
    ASSERT_EQ(f.U32(txtr), 2u);
    const uint32_t page0 = f.U32(txtr + 4);
    const uint32_t data_at = major >= 2 ? 8 : 4;
    EXPECT_EQ(f.U32(page0), 1u);
    if (major >= 2) {
      EXPECT_EQ(f.U32(page0 + 4), 7u);
    }
    const uint32_t raw = f.U32(page0 + data_at);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.data[raw]), 4), "RAW ");
    EXPECT_EQ(f.U32(raw + 4), 1u);
    EXPECT_EQ(f.U32(raw + 16), 0xFF0000FFu);
    EXPECT_EQ(f.U8(f.U32(f.U32(txtr + 8) + data_at)), 0x89);

    const uint32_t tpag = r.form.Body("TPAG");
    ASSERT_EQ(f.U32(tpag), 2u);
    const uint32_t entry1 = f.U32(tpag + 8);
    EXPECT_EQ(static_cast<int16_t>(f.U16(entry1 + 18)), -2);
    EXPECT_EQ(f.U16(entry1 + 20), 1);
    EXPECT_EQ(f.U32(f.U32(r.form.Body("BGND") + 4) + 16), entry1);

    const uint32_t embi = r.form.Body("EMBI");
    EXPECT_EQ(f.U32(embi), 1u);
    EXPECT_EQ(f.U32(embi + 4), 2u);
    EXPECT_EQ(f.TextAt(embi + 8), "pt_shape_pixel");
    EXPECT_EQ(f.U32(embi + 12), f.U32(tpag + 4));
    EXPECT_EQ(f.U32(embi + 16), 0u);
    EXPECT_EQ(f.U32(embi + 20), 0u);

    const uint32_t tgin = r.form.Body("TGIN");
    EXPECT_EQ(f.U32(tgin), 1u);
    ASSERT_EQ(f.U32(tgin + 4), 1u);
    const uint32_t group = f.U32(tgin + 8);
    EXPECT_EQ(f.TextAt(group), "grp");
    const uint32_t skeletons = f.U32(group + 12);
    EXPECT_EQ(f.U32(skeletons), 2u);
    EXPECT_EQ(f.U32(skeletons + 8), 5u);
    EXPECT_EQ(f.U32(f.U32(group + 16)), 0u);
    EXPECT_FALSE(f.bad());
  }
  // An entry that is not written fails the build.
  GameDataBuilder bad;
  bad.backgrounds = {{.name = "bg", .texture_entry = 3}};
  EXPECT_NE(bad.WriteToMemory().error.find("texture-page entry 3"), std::string::npos);
  EXPECT_TRUE(builder::RawImage16(2, 2, std::vector<uint16_t>(3)).empty());
}

}  // namespace
