// Game data run as bytecode: without a code table from the game module, the code chunk's entries
// become interpreter blocks with the VARI and FUNC name chains patched in, bad chains and bad
// code fail the load, and the runner itself runs global initialisation and room code that way.
#include <gtest/gtest.h>

#include "host/code_link.h"
#include "host_fixture.h"
#include "runtime/error.h"
#include "runtime/variable_names.h"
#include "vm/support/assembler.h"

namespace {

using builder::CodeRef;
using builder::GameDataBuilder;
using hosttest::BodyOf;
using hosttest::HostTest;
using hosttest::Put32;

// Global init: score = 10; throw score + abs(-3). Both name chains run twice through the code.
constexpr const char* kInit =
    "push.e 10\nconv.i.v\npop.v.v global 0\n"  // 0, 4, 8: score
    "push.v global 0\n"                        // 16: score
    "push.e -3\nconv.i.v\ncall.i 0 argc=1\n"   // 24, 28, 32: abs (operand at 36)
    "add.v.v\ncall.i 0 argc=1\n";              // 40, 44: @@throw@@ (operand at 48)

// The same without variables, for files of the older format: throw abs(-13).
constexpr const char* kInitOld = "push.e -13\nconv.i.v\ncall.i 0 argc=1\ncall.i 0 argc=1\n";

// A game whose global initialisation is `program`; `version` picks the code format.
GameDataBuilder BytecodeGame(const char* program, uint8_t version = 17) {
  const bool newFormat = version >= 15;
  GameDataBuilder b;
  b.header.version = version;
  b.rooms.push_back({.name = "rm_a"});
  b.code_entries.push_back({.name = "tkl_GlobalScript_init",
                            .bytecode = AssembleOrDie(program, !newFormat).bytes});
  b.global_init_codes.push_back(0);
  // A call's chain names the operand in the newer format, the instruction in the older.
  const uint32_t operand = newFormat ? 4 : 0;
  if (newFormat) {
    b.variables.global_count = 1;
    b.variables.variables.push_back(
        {.name = "score", .kind = -5, .id = 0, .occurrences = {{0, 8}, {0, 16}}});
    b.functions.push_back({.name = "abs", .occurrences = {{0, 32 + operand}}});
    b.functions.push_back({.name = "@@throw@@", .occurrences = {{0, 44 + operand}}});
  } else {
    b.functions.push_back({.name = "abs", .occurrences = {{0, 8}}});
    b.functions.push_back({.name = "@@throw@@", .occurrences = {{0, 16}}});
  }
  return b;
}

class BytecodeLoadTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Link_Reset();  // no game module: the code chunk runs as bytecode
    CodeLink_RuntimeInit();
    CodeLink_Install();
  }
  void TearDown() override {
    CodeLink_RuntimeShutdown();
    HostTest::TearDown();
  }

  // The load and preparation of `bytes`; the text of the script error they raise ("" when none).
  std::string LoadAndPrepare(std::vector<uint8_t> bytes, bool* loaded) {
    *loaded = false;
    try {
      *loaded = LoadBytes(std::move(bytes));
      if (*loaded) PrepareGame_Steps();
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  }
};

TEST_F(BytecodeLoadTest, GlobalInitRunsWithPatchedNamesInBothFormats) {
  const struct {
    uint8_t version;
    const char* program;
  } cases[] = {{17, kInit}, {14, kInitOld}};
  for (const auto& c : cases) {
    SetUp();
    bool loaded;
    std::string error = LoadAndPrepare(hosttest::Build(BytecodeGame(c.program, c.version)), &loaded);
    EXPECT_TRUE(loaded) << Log();
    EXPECT_EQ(error.rfind("Unable to find a handler for exception 13", 0), 0u)
        << "version " << int{c.version} << ": " << error;
    TearDown();
  }
}

TEST_F(BytecodeLoadTest, ScriptTopLevelCodeRunsOnceOnlyUnderTheObjectRuntime) {
  // The script's body throws 21; a function sharing its instructions from offset 8 is skipped.
  // Each entry carries its own copy of the body here, so each has its own chain place.
  for (bool objectRuntime : {false, true}) {
    SetUp();
    GameDataBuilder b = BytecodeGame("push.e 1\n");
    b.functions.clear();
    b.variables.variables.clear();
    b.header.flags = objectRuntime ? 1u << 15 : 0;
    const std::vector<uint8_t> body =
        AssembleOrDie("push.e 21\nconv.i.v\ncall.i 0 argc=1\n").bytes;
    b.code_entries.push_back({.name = "tkl_Script_top", .bytecode = body});
    b.code_entries.push_back({.name = "tkl_Script_inner", .code_offset = 8, .bytecode = body});
    b.functions.push_back({.name = "@@throw@@", .occurrences = {{1, 12}, {2, 12}}});
    // The shared one comes first: run, it would fail on an empty stack before the body throws.
    b.scripts.push_back({.name = "tkl_Script_inner", .code_index = 2});
    b.scripts.push_back({.name = "tkl_Script_top", .code_index = 1});
    bool loaded;
    std::string error = LoadAndPrepare(hosttest::Build(b), &loaded);
    EXPECT_TRUE(loaded) << Log();
    if (objectRuntime)
      EXPECT_EQ(error.rfind("Unable to find a handler for exception 21", 0), 0u) << error;
    else
      EXPECT_EQ(error, "");
    TearDown();
  }
}

TEST_F(BytecodeLoadTest, ArgumentsOfTheObjectRuntimeTakeANameEntryNotAListPosition) {
  GameDataBuilder b = BytecodeGame("push.e 1\n");
  b.functions.clear();
  b.variables.variables = {{.name = "arguments", .kind = -1, .id = 0},
                           {.name = "after", .kind = -1, .id = 1}};
  b.header.flags = 1u << 15;
  bool loaded;
  LoadAndPrepare(hosttest::Build(b), &loaded);
  EXPECT_TRUE(loaded) << Log();
  EXPECT_EQ(Variable_FindSlotId("arguments"), VARIABLE_SLOT_BASE + 10000000);
  EXPECT_EQ(Variable_FindSlotId("after"), VARIABLE_SLOT_BASE + 1);
  // Every built-in's name takes a position; a list grown to the id would hold ten million.
  EXPECT_LT(Variable_SlotListLength(), 100000);
}

TEST_F(BytecodeLoadTest, FunctionsSharingABodyMayBranchBeforeTheirStart) {
  // The script's body skips its function; the function (from offset 20) branches back to 4 and
  // throws 21. Global initialisation calls the function.
  GameDataBuilder b = BytecodeGame("call.i 100000 argc=0\npopz.v\n");
  b.functions.clear();
  b.variables.variables.clear();
  const std::vector<uint8_t> body = AssembleOrDie(
      "b end\nback: push.e 21\nconv.i.v\ncall.i 0 argc=1\ninner: b back\nend: exit.e\n").bytes;
  b.code_entries.push_back({.name = "tkl_Script_top", .bytecode = body});
  b.code_entries.push_back({.name = "tkl_Script_inner", .code_offset = 20, .bytecode = body});
  b.functions.push_back({.name = "@@throw@@", .occurrences = {{1, 16}, {2, 16}}});
  b.scripts.push_back({.name = "tkl_Script_inner", .code_index = 2});
  b.scripts.push_back({.name = "tkl_Script_top", .code_index = 1});
  bool loaded;
  std::string error = LoadAndPrepare(hosttest::Build(b), &loaded);
  EXPECT_TRUE(loaded) << Log();
  EXPECT_EQ(error.rfind("Unable to find a handler for exception 21", 0), 0u) << error;
}

TEST_F(BytecodeLoadTest, BadChainsAndBadCodeFailTheLoad) {
  const std::vector<uint8_t> good = hosttest::Build(BytecodeGame(kInit));
  const size_t vari = BodyOf(good, "VARI");
  const size_t func = BodyOf(good, "FUNC");
  const size_t code = BodyOf(good, "CODE");
  ASSERT_TRUE(vari != 0 && func != 0 && code != 0);
  const uint32_t entry = hosttest::Get32(good, code + 4);
  const uint32_t instructions = entry + 12 + hosttest::Get32(good, entry + 12);
  const struct {
    const char* name;
    size_t at;
    uint32_t value;
    const char* message;
  } cases[] = {
      {"chain leaves the code", vari + 12 + 16, 4,
       "Bad chunk VARI: occurrence 0 of score at offset 4 lies outside the code"},
      {"chain one longer than written", vari + 12 + 12, 3,
       "Bad chunk VARI: the occurrence chain of score loops"},
      {"count past the file", func + 4 + 4, 0x40000000,
       "Bad chunk FUNC: 1073741824 occurrences of abs cannot fit the file"},
      {"function chain before the file", func + 4 + 8, 0xFFFFFFF0,
       "Bad chunk FUNC: occurrence 0 of abs at offset 4294967280 lies outside the code"},
      {"instruction the verifier refuses", instructions + 4, 0x01000000,
       "Bad chunk CODE: code entry 0: "},
  };
  for (const auto& c : cases) {
    SetUp();
    std::vector<uint8_t> bad = good;
    Put32(bad, c.at, c.value);
    bool loaded;
    LoadAndPrepare(bad, &loaded);
    EXPECT_FALSE(loaded) << c.name;
    EXPECT_NE(Log().find(c.message), std::string::npos) << c.name << "\n" << Log();
    TearDown();
  }
}

}  // namespace

namespace {

// The runner without a game module (the game's own module always brings its code table, so only
// this entry takes the bytecode road): global initialisation sets score to 10, the room's
// creation code reads it and throws score + 7, so the report shows both ran in order; a division
// by zero in the room's code gives the runtime's report naming the block.
TEST_F(BytecodeLoadTest, RunnerRunsGlobalInitAndRoomCodeAsBytecode) {
  const struct {
    const char* name;
    const char* roomCode;
    uint32_t throwAt;  // the operand of the room code's call of @@throw@@ (0: none)
    bool readsScore;   // the room code starts with a read of the global score
    std::vector<std::string> texts;
  } cases[] = {
      {"value from global init", "push.v global 0\npush.e 7\nconv.i.v\nadd.v.v\ncall.i 0 argc=1\n",
       24, true, {"FATAL ERROR in Room Creation Code", "Unable to find a handler for exception 17",
                  "at tkl_RoomCC_rm_a_Create"}},
      {"runtime error", "push.i.e 7\npush.i.e 0\ndiv.i.i\n", 0, false,
       {"FATAL ERROR in Room Creation Code", "DoDiv :: Divide by zero",
        "at tkl_RoomCC_rm_a_Create"}},
      // Static variables and an array element written through pushac and popaf, read back.
      {"static variables and array element",
       "push.i 4\npop.v.i static 100001\n"                        // 0, 8
       "push.i 0\npush.i 0\npop.v.i 0x200186A2 imm=-16\n"         // 16, 24, 32: element 0
       "push.v static 100001\npush.v static 100002\n"             // 40, 48
       "push.i 2\npushac\npush.i 1\npopaf\n"                     // 56, 64, 68, 76
       "push.v static 100002\npush.i 2\npushaf\npush.i 1\npushaf\n"  // 80, 88, 96, 100, 108
       "push.e 3\nconv.i.v\nadd.v.v\ncall.i 0 argc=1\n",         // 112, 116, 120, 124
       128, false, {"FATAL ERROR in Room Creation Code", "Unable to find a handler for exception 7"}},
  };
  for (const auto& c : cases) {
    GameDataBuilder b = BytecodeGame("push.e 10\nconv.i.v\npop.v.v global 0\n");
    b.functions.clear();
    b.variables.variables[0].occurrences = {{0, 8}};
    b.code_entries.push_back(
        {.name = "tkl_RoomCC_rm_a_Create", .bytecode = AssembleOrDie(c.roomCode).bytes});
    b.rooms[0].creation_code = 1;
    if (c.readsScore) b.variables.variables[0].occurrences.push_back({1, 0});
    if (c.throwAt != 0) b.functions.push_back({.name = "@@throw@@", .occurrences = {{1, c.throwAt}}});
    const std::string game = dir_.file("bytecode.win");
    ASSERT_EQ(b.Write(game), "");
    hosttest::RunResult r =
        hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.output;
    hosttest::ExpectInOrder(r.output, c.texts);
  }
}

}  // namespace
