// The runner's built-in variables end to end: a game started with a relative "-game" path reads
// its folder, made absolute, as working_directory, and the other directory variables end in
// one '/'.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/events.h"
#include "host_fixture.h"
#include "room/variables.h"
#include "runtime/builtin_vars.h"
#include "vm/support/assembler.h"

namespace {

using builder::GameDataBuilder;

class BuiltinVariablesRunnerTest : public hosttest::HostTest {};

// The value a run's unhandled throw reported, as its text; empty when it reported none.
std::string ThrownText(const std::string& output) {
  const std::string prefix = "Unable to find a handler for exception ";
  const size_t at = output.find(prefix);
  if (at == std::string::npos) return "";
  const size_t from = at + prefix.size();
  return output.substr(from, output.find_first_of("\r\n", from) - from);
}

// Global init: throw <variable>; the runner's report shows its text.
TEST_F(BuiltinVariablesRunnerTest, DirectoryVariablesReachScriptsOfTheRealRunner) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  const std::string game = dir_.file("t.win");
  const std::string folder =
      std::filesystem::path(game).parent_path().lexically_normal().string() + "/";
  const char* tmp = std::getenv("TMPDIR");
  const std::string temp = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
  const struct {
    const char* name;
    std::string value;  // empty: any folder ending in one '/'
  } cases[] = {
      {"working_directory", folder},
      {"temp_directory", temp.back() == '/' ? temp : temp + "/"},
      {"program_directory",
       std::filesystem::path(BYTECODE_PATH).parent_path().string() + "/"},
      {"game_save_id", ""},
  };
  const std::string rule(73, '#');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Assembly code = AssembleOrDie("push.b.v " + std::to_string(Variable_FindBuiltin(c.name)) +
                                        "\ncall.i 0 argc=1\n");
    GameDataBuilder b;
    b.header.version = 17;
    b.rooms.push_back({.name = "rm_a"});
    b.code_entries.push_back({.name = "tkl_GlobalScript_init", .bytecode = code.bytes});
    b.global_init_codes.push_back(0);
    b.functions.push_back({.name = "@@throw@@", .occurrences = {{0, 12}}});
    ASSERT_EQ(b.Write(game), "");
    // A relative path: the runner makes it absolute before the directory is taken from it.
    const std::string relative =
        std::filesystem::relative(game, std::filesystem::current_path()).string();
    ASSERT_NE(relative.front(), '/');
    const hosttest::RunResult r =
        hosttest::RunProgram(BYTECODE_PATH, {"-game", relative, "-headless"}, dir_.file("out"));
    const std::string value = ThrownText(r.output);
    ASSERT_NE(value, "") << r.output;
    if (!c.value.empty()) {
      EXPECT_EQ(value, c.value);
    }
    ASSERT_GE(value.size(), 2u);
    EXPECT_EQ(value.back(), '/');
    EXPECT_NE(value[value.size() - 2], '/');
    // The folder is logged once, between two rules, on the debug console.
    const std::string lines = rule + "\n####!!!!$$$$$$ pwd - " + folder + "\n" + rule;
    const size_t logged = r.output.find(lines);
    EXPECT_NE(logged, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(lines, logged + 1), std::string::npos);
  }
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);
}

// Global init: throw <variable>, before the first room: the runner's own provider answers the
// global names from the header and the (absent) room.
TEST_F(BuiltinVariablesRunnerTest, GlobalVariablesReachScriptsOfTheRealRunner) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"game_project_name", "cellar_run"},
      {"game_id", "77"},
      {"instance_count", "-1"},
      {"view_xview", "-1"},
      {"debug_mode", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Assembly code = AssembleOrDie("push.b.v " + std::to_string(Variable_FindBuiltin(c.name)) +
                                        "\ncall.i 0 argc=1\n");
    GameDataBuilder b;
    b.header.name = "cellar_run";
    b.header.game_id = 77;
    b.rooms.push_back({.name = "rm_a"});
    b.code_entries.push_back({.name = "tkl_GlobalScript_init", .bytecode = code.bytes});
    b.global_init_codes.push_back(0);
    b.functions.push_back({.name = "@@throw@@", .occurrences = {{0, 12}}});
    const std::string game = dir_.file("globals.win");
    ASSERT_EQ(b.Write(game), "");
    const hosttest::RunResult r =
        hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
    EXPECT_EQ(ThrownText(r.output), c.value) << r.output;
  }
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);
}

// A placed instance's Create: hspeed = 3; vspeed = -4; throw speed * 1000 + direction. The
// instance's own setters run inside the runner and couple the motion fields.
TEST_F(BuiltinVariablesRunnerTest, InstanceVariablesCoupleMotionInsideTheRealRunner) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  auto id = [](const char* name) { return std::to_string(Variable_FindBuiltin(name)); };
  const std::string create = "push.e 3\nconv.i.v\npop.v.v self " + id("hspeed") +
                             "\npush.e -4\nconv.i.v\npop.v.v self " + id("vspeed") +
                             "\npush.v self " + id("speed") +
                             "\npush.e 1000\nconv.i.v\nmul.v.v\npush.v self " + id("direction") +
                             "\nadd.v.v\ncall.i 0 argc=1\n";
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);
  const Assembly code = AssembleOrDie(create);
  GameDataBuilder b;
  b.header.version = 17;
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 10, .y = 20, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  b.code_entries.push_back({.name = "tkl_Object_a_Create", .bytecode = code.bytes});
  b.functions.push_back({.name = "@@throw@@",
                         .occurrences = {{0, static_cast<uint32_t>(code.bytes.size() - 4)}}});
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_CREATE, 0, 0}}});
  const std::string game = dir_.file("motion.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
  EXPECT_NE(r.output.find("Unable to find a handler for exception 5053.13"), std::string::npos)
      << r.output;
}

// Version-2 data at game speed 60: the step state is reset before the global initialisation, so
// room_speed read there is the game speed, and a speed set there (by the variable or by
// game_set_speed in frames per second) is the one the first room runs at. The room's creation
// code throws room_speed; the runner's report shows it.
TEST_F(BuiltinVariablesRunnerTest, TheGlobalInitialisationSeesAndSetsTheGameSpeed) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  const std::string speed = std::to_string(Variable_FindBuiltin("room_speed"));
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);
  const std::string throwSpeed = "push.b.v " + speed + "\ncall.i 0 argc=1\n";
  const struct {
    const char* name;
    std::string init;  // the global initialisation; empty: it throws room_speed itself
    const char* thrown;
  } cases[] = {
      {"read in the global initialisation", "", "60"},
      {"room_speed set there", "push.e 15\nconv.i.v\npop.v.v self " + speed + "\n", "15"},
      {"game_set_speed there",
       "push.e 0\nconv.i.v\npush.e 15\nconv.i.v\ncall.i 0 argc=2\npopz.v\n", "15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameDataBuilder b;
    b.header.major_version = 2;
    b.header.game_speed = 60.0f;
    b.rooms.push_back({.name = "rm_a", .creation_code = 1});
    const Assembly init = AssembleOrDie(c.init.empty() ? throwSpeed : c.init);
    const Assembly room = AssembleOrDie(throwSpeed);
    b.code_entries.push_back({.name = "tkl_GlobalScript_init", .bytecode = init.bytes});
    b.code_entries.push_back({.name = "tkl_RoomCC_rm_a_Create", .bytecode = room.bytes});
    b.global_init_codes.push_back(0);
    // A call's function slot is the word after its instruction: the last word of a code that
    // ends with the call, the one before a final popz.v.
    const auto slot = [](const Assembly& a, uint32_t after) {
      return static_cast<uint32_t>(a.bytes.size()) - 4 - after;
    };
    std::vector<builder::CodeRef> throws = {{1, slot(room, 0)}};
    if (c.init.empty()) throws.push_back({0, slot(init, 0)});
    b.functions.push_back({.name = "@@throw@@", .occurrences = throws});
    if (c.init.find("call.i") != std::string::npos)
      b.functions.push_back({.name = "game_set_speed", .occurrences = {{0, slot(init, 4)}}});
    const std::string game = dir_.file("speed.win");
    ASSERT_EQ(b.Write(game), "");
    const hosttest::RunResult r =
        hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
    EXPECT_EQ(ThrownText(r.output), c.thrown) << r.output;
  }
}

}  // namespace
