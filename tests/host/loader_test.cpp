// The chunk walk of both passes, its bounds checks and texts, the header, options.ini and the
// debug file, over game data files built with the builder.
#include "host/loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "data/paths.h"
#include "data/timing.h"
#include "host/fonts.h"
#include "host/language.h"
#include "host/options.h"
#include "host/rooms.h"
#include "host/tags.h"
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::BodyOf;
using hosttest::Build;
using hosttest::Get32;
using hosttest::HostTest;
using hosttest::Put32;

GameDataBuilder SmallGame() {
  GameDataBuilder b;
  b.header.name = "loadertest";
  b.rooms.push_back({.name = "rm_a"});
  b.rooms.push_back({.name = "rm_b", .width = 320});
  b.fonts.push_back({.name = "fnt_a"});
  b.backgrounds.push_back({.name = "bg_a"});
  return b;
}

TEST_F(HostTest, WellFormedFileLoadsAndLogsEveryChunk) {
  std::vector<uint8_t> bytes = Build(SmallGame());
  EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
  ASSERT_TRUE(LoadBytes(bytes));
  EXPECT_EQ(Room_Count(), 2);
  EXPECT_EQ(Room_Get(1)->width, 320);
  EXPECT_STREQ(Font_GetName(0), "fnt_a");
  EXPECT_STREQ(Background_GetName(0), "bg_a");
  EXPECT_STREQ(Loader_Header().gameName, "loadertest");
  std::string log = Log();
  // Pass 1 texts, the registration lists, then the per-chunk lines of pass 2 in file order.
  size_t header = log.find("Get Header Information\n");
  size_t lists = log.find("HighScore..Game..Math..");
  size_t fini = log.find("Fini\n");
  size_t pass2 = log.find("initialise everything!\n");
  size_t gen8 = log.find("Process Chunk: GEN8   ");
  size_t room = log.find("Process Chunk: ROOM   ");
  size_t audo = log.find("Process Chunk: AUDO   0\n");
  EXPECT_LT(header, lists);
  EXPECT_LT(lists, fini);
  EXPECT_LT(fini, pass2);
  EXPECT_LT(pass2, gen8);
  EXPECT_LT(gen8, room);
  EXPECT_LT(room, audo);
  EXPECT_NE(audo, std::string::npos);
  EXPECT_NE(log.find("ID_STRG\n"), std::string::npos);
  EXPECT_NE(log.find("VARI_Load()\n"), std::string::npos);
}

TEST_F(HostTest, LoadingConsoleIsSilentWithoutDebugOutput) {
  g_Switches.debugOutputFile.clear();
  g_RunnerSettings.debugOutputFile.clear();
  Console_ApplySettings();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(Load(SmallGame()));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Process Chunk"), std::string::npos);
  EXPECT_EQ(out.find("initialise everything"), std::string::npos);
}

TEST_F(HostTest, UnknownTagFailsTheLoadButTheWalkGoesOn) {
  GameDataBuilder b = SmallGame();
  b.AppendRawChunk("ZZZZ", {1, 2, 3, 4});
  b.AppendRawChunk("NINE", {0, 0, 0, 0});
  EXPECT_FALSE(Load(b));
  std::string log = Log();
  int32_t tagValue = 'Z' | ('Z' << 8) | ('Z' << 16) | ('Z' << 24);
  EXPECT_NE(log.find("unknown Chunk ZZZZ:" + std::to_string(tagValue) + "\n"), std::string::npos);
  // The chunk after the unknown one is still processed.
  EXPECT_NE(log.find("Nine-slice resource type not handled yet\n"), std::string::npos);
}

TEST_F(HostTest, NineIsLoggedAndTheLoadSucceeds) {
  GameDataBuilder b = SmallGame();
  b.AppendRawChunk("NINE", {0, 0, 0, 0});
  EXPECT_TRUE(Load(b));
  EXPECT_NE(Log().find("Nine-slice resource type not handled yet\n"), std::string::npos);
}

TEST_F(HostTest, WrongFormLengthProcessesNoChunk) {
  GameDataBuilder b = SmallGame();
  b.SetFormLengthOverride(12345);
  EXPECT_TRUE(Load(b));
  EXPECT_EQ(Room_Count(), 0);
  EXPECT_FALSE(Loader_Header().read);
  EXPECT_EQ(Log().find("Process Chunk"), std::string::npos);
  EXPECT_NE(Log().find("no chunk processed"), std::string::npos);
}

// Malformed files: each fails the load with a clear text and never reads outside the image
// (the suite runs under AddressSanitizer).
TEST_F(HostTest, MalformedChunksFailWithClearErrors) {
  struct Case {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>&);
    const char* text;
  } cases[] = {
      {"chunk length past the end",
       [](std::vector<uint8_t>& b) { Put32(b, BodyOf(b, "ROOM") - 4, 0x7FFFFFF0u); },
       "Bad chunk ROOM: length 2147483632 runs past the end of the file"},
      {"absurd room count",
       [](std::vector<uint8_t>& b) { Put32(b, BodyOf(b, "ROOM"), 0xFFFFFFFFu); },
       "Bad chunk ROOM: 4294967295 rooms do not fit the body"},
      {"room record past the end",
       [](std::vector<uint8_t>& b) {
         Put32(b, BodyOf(b, "ROOM") + 4, static_cast<uint32_t>(b.size() - 2));
       },
       "Bad chunk ROOM: room 0: record at"},
      {"room name offset past the end",
       [](std::vector<uint8_t>& b) {
         size_t rec = Get32(b, BodyOf(b, "ROOM") + 4);
         Put32(b, rec, 0xFFFFFF00u);
       },
       "Bad chunk ROOM: room 0: record at"},
      {"font count too large",
       [](std::vector<uint8_t>& b) { Put32(b, BodyOf(b, "FONT"), 1000000); },
       "Bad chunk FONT: 1000000 fonts do not fit the body"},
      {"header text outside the file",
       [](std::vector<uint8_t>& b) {
         Put32(b, BodyOf(b, "GEN8") + 40, static_cast<uint32_t>(b.size()));
       },
       "Bad chunk GEN8: text field at 40 points outside the file"},
      {"string table count too large",
       [](std::vector<uint8_t>& b) { Put32(b, BodyOf(b, "STRG"), 0x40000000u); },
       "Bad chunk STRG: 1073741824 strings do not fit the body"},
  };
  for (const auto& c : cases) {
    SetUp();
    std::vector<uint8_t> bytes = Build(SmallGame());
    c.corrupt(bytes);
    EXPECT_FALSE(LoadBytes(bytes)) << c.name;
    EXPECT_NE(Log().find(c.text), std::string::npos) << c.name << "\n" << Log();
    TearDown();
  }
}

// Texts at file offsets: the short ones (read a word at a time) and the long ones agree with a
// plain scan, and each read charges its length + 1 to the pass's budget, wherever it ends.
TEST(GameImageTest, TextsMatchAScanAndChargeTheirLength) {
  std::vector<uint8_t> bytes(64, 'x');
  for (size_t at : {3, 5, 6, 14, 23, 24, 40, 58, 62})
    bytes[at] = 0;     // texts of 0 to 16 bytes, some ending within 16 bytes of the end
  bytes.back() = 'x';  // the last text has no end inside the image
  GameImage image{bytes.data(), bytes.size()};
  ChunkCharge_Reset(image);
  for (uint32_t at = 0; at <= bytes.size() + 1; ++at) {
    SCOPED_TRACE(at);
    const void* nul = at < bytes.size() ? memchr(&bytes[at], 0, bytes.size() - at) : nullptr;
    const bool valid = at == 0 || nul != nullptr;
    const size_t want = at == 0 || !valid ? 0 : static_cast<const uint8_t*>(nul) - &bytes[at];
    const uint64_t before = game_image_detail::g_budget;
    const char* text = "unset";
    size_t length = 99;
    ASSERT_EQ(Image_TextN(image, at, &text, &length), valid);
    if (!valid) continue;
    EXPECT_EQ(length, want);
    EXPECT_EQ(text, at == 0 ? nullptr : reinterpret_cast<const char*>(&bytes[at]));
    EXPECT_EQ(before - game_image_detail::g_budget, at == 0 ? 0 : want + 1);
  }
  ChunkCharge_End();
}

// Tag records that all name one long text are charged for it as if each read it again, so the
// load stops with the same clear error however the text is found.
TEST_F(HostTest, TagRecordsSharingALongTextCannotMultiplyTheFile) {
  const uint32_t records = 20000;
  GameDataBuilder b = SmallGame();
  const std::string big(100000, 'g');
  b.AddString(big);
  b.SetRawChunk("TAGS", std::vector<uint8_t>(4 * (4 + records + 3), 0));
  std::vector<uint8_t> bytes = Build(b);
  const size_t body = BodyOf(bytes, "TAGS");
  auto text = std::search(bytes.begin(), bytes.end(), big.begin(), big.end());
  const uint32_t textAt = static_cast<uint32_t>(text - bytes.begin());
  const uint32_t record = static_cast<uint32_t>(body + 4 * (4 + records));
  Put32(bytes, body, 1);      // version
  Put32(bytes, body + 4, 1);  // one tag: the long text
  Put32(bytes, body + 8, textAt);
  Put32(bytes, body + 12, records);
  for (uint32_t i = 0; i < records; ++i)
    Put32(bytes, body + 16 + 4 * i, record);  // every asset record is the same one
  Put32(bytes, record, Asset_Key(1, 3));
  Put32(bytes, record + 4, 1);
  Put32(bytes, record + 8, textAt);
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("Bad chunk TAGS: records repeat beyond what the file holds"),
            std::string::npos)
      << Log();
}

// Thousands of slots that share one record with a long name would copy far more than the file
// holds; the load stops with a clear error instead.
TEST_F(HostTest, SharedRecordsCannotMultiplyTheFile) {
  const uint32_t slots = 20000;
  // Room slots that all name a font record: its name (copied) or its face, which a room
  // reads as its caption (scanned), is a long text.
  for (bool longName : {true, false}) {
    SetUp();
    GameDataBuilder b;
    const std::string big(200000, 'n');
    b.fonts.push_back({.name = longName ? big : "f", .face = longName ? "Arial" : big});
    b.SetRawChunk("ROOM", std::vector<uint8_t>(4 + 4 * slots, 0));
    std::vector<uint8_t> probe = Build(b);
    const uint32_t record = Get32(probe, BodyOf(probe, "FONT") + 4);
    std::vector<uint8_t> body(4 + 4 * slots);
    Put32(body, 0, slots);
    for (uint32_t i = 0; i < slots; ++i)
      Put32(body, 4 + 4 * i, record);
    b.SetRawChunk("ROOM", body);
    EXPECT_FALSE(Load(b)) << longName;
    EXPECT_NE(Log().find("Bad chunk ROOM: records repeat beyond what the file holds"),
              std::string::npos)
        << longName;
    EXPECT_EQ(Room_Count(), 0);
  }
}

TEST_F(HostTest, HeaderShorterThanItsVersion) {
  GameDataBuilder b = SmallGame();
  std::vector<uint8_t> header(20, 0);
  header[1] = 17;
  b.SetRawChunk("GEN8", header);
  EXPECT_FALSE(Load(b));
  EXPECT_NE(Log().find("Bad chunk GEN8: header of version 17 needs 132 bytes, has 20"),
            std::string::npos);
}

TEST_F(HostTest, TruncatedFileAndCutChunkHeader) {
  // A file cut inside a chunk whose FORM length was fixed up: the last chunk overruns.
  GameDataBuilder cut = SmallGame();
  cut.AppendRawChunk("NINE", std::vector<uint8_t>(16, 0));
  std::vector<uint8_t> bytes = Build(cut);
  bytes.resize(bytes.size() - 3);
  Put32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("runs past the end of the file"), std::string::npos);

  // Five stray bytes after the last chunk: not even a chunk header fits.
  SetUp();
  bytes = Build(SmallGame());
  bytes.insert(bytes.end(), {'A', 'B', 'C', 'D', 1});
  Put32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("Bad chunk header at offset"), std::string::npos);

  // Files shorter than the FORM header are "wrong length": nothing is read.
  for (size_t n : {3, 7}) {
    SetUp();
    std::vector<uint8_t> tiny(n, 'F');
    EXPECT_TRUE(LoadBytes(tiny));
    EXPECT_EQ(Room_Count(), 0);
  }
}

// The header's window size is outside input: a side past the largest window coordinate is
// clamped to it, a negative one reads as none (the default size).
TEST_F(HostTest, HeaderWindowSidesAreBounded) {
  const struct {
    uint32_t word;
    int32_t read;
  } cases[] = {{640, 640}, {32767, 32767}, {32768, 32767}, {2147483647, 32767},
               {0x80000000u, 0}, {0xFFFFFFFBu, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    SetUp();
    GameDataBuilder b = SmallGame();
    b.header.window_width = static_cast<int32_t>(c.word);
    b.header.window_height = static_cast<int32_t>(c.word);
    ASSERT_TRUE(Load(b));
    EXPECT_EQ(Loader_Header().windowWidth, c.read);
    EXPECT_EQ(Loader_Header().windowHeight, c.read);
  }
}

TEST_F(HostTest, HeaderFieldsFollowTheVersion) {
  GameDataBuilder b = SmallGame();
  b.header.version = 13;
  b.header.major_version = 2;
  b.header.window_width = 640;
  b.header.flags = 1 | 0x8000;
  b.header.room_order = std::vector<int32_t>{1, 0};
  ASSERT_TRUE(Load(b));
  const GameHeader& h = Loader_Header();
  EXPECT_EQ(h.windowWidth, 640);
  EXPECT_TRUE(h.objectRuntime);
  EXPECT_FALSE(h.hasGameSpeed);  // version 13 has no game speed
  EXPECT_FALSE(h.version15);
  EXPECT_EQ(Room_First(), 1);

  SetUp();
  b.header.version = 11;  // no function-class mask: every class counts as used
  b.header.function_class_mask = 5;
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Loader_Header().functionClassMask, ~uint64_t{0});

  SetUp();
  b.header.version = 17;
  b.header.game_speed = 30.0f;
  g_Switches.forceWindowed = true;
  ASSERT_TRUE(Load(b));
  EXPECT_TRUE(Loader_Header().hasGameSpeed);
  EXPECT_EQ(Loader_Header().gameSpeed, 30.0f);
  EXPECT_EQ(Loader_Header().flags & 1u, 0u);  // "-inawindow" clears full screen
  EXPECT_EQ(Loader_Header().functionClassMask, 5u);
}

TEST_F(HostTest, GameNameMustBeAPlainFolderName) {
  Paths_SetSaveAreaRoot("");
  setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
  for (const char* bad : {"..", "a/b", "", "x\ty"}) {
    SetUp();
    setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
    GameDataBuilder b = SmallGame();
    b.header.name = bad;
    ASSERT_TRUE(Load(b)) << bad;
    EXPECT_EQ(Paths_GetSaveAreaRoot(), "") << bad;
  }
  SetUp();
  setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
  ASSERT_TRUE(Load(SmallGame()));
  EXPECT_EQ(Paths_GetSaveAreaRoot(), dir_.str() + "/loadertest/");
  EXPECT_NE(Log().find("SavePrePend = " + dir_.str() + "/loadertest/\n"), std::string::npos);
  unsetenv("XDG_DATA_HOME");
}

TEST_F(HostTest, GlobalInitAndGameEndCodeLists) {
  GameDataBuilder b = SmallGame();
  b.global_init_codes = {3, 1};
  b.game_end_codes = {7};
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Loader_GlobalInitCodes(), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(Loader_GameEndCodes(), (std::vector<int32_t>{7}));

  SetUp();
  std::vector<uint8_t> bytes = Build(b);
  Put32(bytes, BodyOf(bytes, "GMEN"), 99);
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("Bad chunk GMEN: 99 code ids do not fit the body"), std::string::npos);
}

bool g_pluggedSeen = false;
bool PluggedCode(const ChunkView& chunk) {
  g_pluggedSeen = chunk.length > 0;
  return true;
}
bool FailingLink() {
  return false;
}

TEST_F(HostTest, HandlersPlugIntoThePassTables) {
  GameDataBuilder b = SmallGame();
  b.code_entries.push_back({.name = "tkl_Script_x"});
  EXPECT_FALSE(Loader_SetChunkHandler(LoaderPass::kCodeLoad, "ROOM", PluggedCode));
  EXPECT_FALSE(Loader_SetChunkHandler(LoaderPass::kProcessChunks, "ZZZZ", PluggedCode));
  ASSERT_TRUE(Loader_SetChunkHandler(LoaderPass::kCodeLoad, "CODE", PluggedCode));
  g_pluggedSeen = false;
  ASSERT_TRUE(Load(b));
  EXPECT_TRUE(g_pluggedSeen);
  EXPECT_TRUE(Loader_HasCodeChunk());
  Loader_SetChunkHandler(LoaderPass::kCodeLoad, "CODE", nullptr);

  SetUp();  // the process-start state has no steps installed
  Loader_SetLinkStep(FailingLink);
  EXPECT_FALSE(Load(b));
  Loader_SetLinkStep(nullptr);
}

TEST_F(HostTest, StringTableEntries) {
  GameDataBuilder b = SmallGame();
  uint32_t i = b.AddString("hello");
  ASSERT_TRUE(Load(b));
  ASSERT_GT(Loader_StringCount(), i);
  EXPECT_STREQ(Loader_GetString(i), "hello");
  EXPECT_EQ(Loader_GetString(Loader_StringCount()), nullptr);
}

// ---- RunnerLoadGame: the files beside the game ----

TEST_F(HostTest, RunnerLoadGameReadsOptionsIniAndDebugFile) {
  std::string game = dir_.file("t.win");
  ASSERT_EQ(SmallGame().Write(game), "");
  test::WriteFile(dir_.file("options.ini"),
                  "[Windows]\nSleepMargin=-3\nVertexBufferMethod=2\n"
                  "[DEFAULT]\nOrientPortrait=False\nOrientLandscape=7\nDebug=1\nTrace=1\n");
  // A debug file with one DBGI map: code 0 -> offset table entry 0.
  std::vector<uint8_t> dbg = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'D', 'B', 'G', 'I', 0, 0, 0, 0};
  auto put = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k)
      dbg.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put(1);   // n
  put(0);   // map[0] = 0
  put(1);   // m
  put(32);  // offsets[0]: the last word of this chunk
  put(0xC0DE);
  Put32(dbg, 12, 20);
  Put32(dbg, 4, static_cast<uint32_t>(dbg.size() - 8));
  test::WriteFile(dir_.file("t.kzdebug"), std::string(dbg.begin(), dbg.end()));

  Runner_ParseArguments({"tarnwick", "-game", game});
  int code = 0;
  ASSERT_TRUE(RunnerLoadGame(&code));
  EXPECT_EQ(Timing_GetSleepMargin(), 0);  // negative values give 0
  EXPECT_EQ(Option_GetVertexBufferMethod(), 2);
  EXPECT_EQ(Loader_Orientations().portrait, 0);
  EXPECT_EQ(Loader_Orientations().landscape, 7);
  EXPECT_EQ(g_Switches.debugOverlayFlags, 2u);
  EXPECT_TRUE(g_Switches.scriptTrace);
  EXPECT_EQ(Loader_DebugFilePath(), dir_.file("t.kzdebug"));
  const uint8_t* entry = DebugInfo_GetCodeEntry(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry[0], 0xDE);
  EXPECT_EQ(DebugInfo_GetCodeEntry(1), nullptr);
  EXPECT_EQ(DebugInfo_GetCodeEntry(-1), nullptr);
  std::string log = Log();
  EXPECT_NE(log.find("Checking if INIFile exists at " + dir_.file("options.ini") + "\n"),
            std::string::npos);
  EXPECT_NE(log.find("INIFile " + dir_.file("options.ini") + " Exists, loading....\n"),
            std::string::npos);
  EXPECT_NE(log.find("IFF wad found\n"), std::string::npos);
  EXPECT_NE(log.find("Loaded File " + game + "("), std::string::npos);
}

TEST_F(HostTest, SleepMarginSwitchOutranksTheIniKey) {
  std::string game = dir_.file("t.win");
  ASSERT_EQ(SmallGame().Write(game), "");
  test::WriteFile(dir_.file("options.ini"), "[Windows]\nSleepMargin=7\n");
  Runner_ParseArguments({"tarnwick", "-game", game, "-sleepmargin", "5"});
  int code = 0;
  ASSERT_TRUE(RunnerLoadGame(&code));
  EXPECT_EQ(Timing_GetSleepMargin(), 5);
}

TEST_F(HostTest, DebugFileNameIsCutOnlyInsideTheFileName) {
  std::filesystem::create_directory(dir_.path() / "my.games");
  std::string game = (dir_.path() / "my.games" / "game").string();
  ASSERT_EQ(SmallGame().Write(game), "");
  Runner_ParseArguments({"tarnwick", "-game", game});
  int code = 0;
  ASSERT_TRUE(RunnerLoadGame(&code));
  EXPECT_EQ(Loader_DebugFilePath(), game + ".kzdebug");
  EXPECT_NE(Log().find("Checking if INIFile exists at"), std::string::npos);
  EXPECT_EQ(Log().find("Exists, loading"), std::string::npos);
}

TEST_F(HostTest, GameFileReadTakesWholeRegularFilesOnly) {
  const std::vector<uint8_t> game = Build(SmallGame());
  test::WriteFile(dir_.file("game.win"), std::string(game.begin(), game.end()));
  test::WriteFile(dir_.file("empty.win"), "");
  ASSERT_EQ(mkfifo(dir_.file("fifo.win").c_str(), 0600), 0);
  struct Case {
    const char* name;
    bool read;
    size_t size;
  } cases[] = {
      {"game.win", true, game.size()},
      {"empty.win", true, 0},
      {"absent.win", false, 0},
      {"fifo.win", false, 0},
      {"", false, 0},  // the folder itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameBytes bytes = GameBytes::CopyOf(game);  // a failed read leaves nothing behind
    EXPECT_EQ(Loader_ReadGameFile(dir_.file(c.name), &bytes), c.read);
    ASSERT_EQ(bytes.size(), c.size);
    if (c.size > 0) {
      EXPECT_TRUE(std::equal(game.begin(), game.end(), bytes.data()));
    }
  }
}

TEST_F(HostTest, MissingGameEndsWithExitCodeOne) {
  Runner_ParseArguments({"tarnwick", "-game", dir_.file("absent.win")});
  int code = 0;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(RunnerLoadGame(&code));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("Unable to find game!!: " + dir_.file("absent.win")), std::string::npos);

  // Headless without any game file: exit code 1 and no message.
  Runner_ParseArguments({"tarnwick", "-headless"});
  code = 0;
  EXPECT_FALSE(RunnerLoadGame(&code));
  EXPECT_EQ(code, 1);
}

}  // namespace
