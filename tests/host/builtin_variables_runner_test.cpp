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
    const std::string prefix = "Unable to find a handler for exception ";
    const size_t at = r.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.output;
    const size_t from = at + prefix.size();
    const std::string value = r.output.substr(from, r.output.find_first_of("\r\n", from) - from);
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
    const std::string prefix = "Unable to find a handler for exception ";
    const size_t at = r.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.output;
    const size_t from = at + prefix.size();
    EXPECT_EQ(r.output.substr(from, r.output.find_first_of("\r\n", from) - from), c.value);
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

}  // namespace
