// Time lines inside the real runner: a placed instance whose Create starts a builder-made time
// line through timeline_index and timeline_running and adds a moment from a script, and the
// step's time-line pass running the moments in step order until the last one ends the game.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"
#include "room/variables.h"
#include "runtime/builtin_vars.h"

namespace {

using builder::GameDataBuilder;
using hosttest::AddMarkedCode;
using hosttest::HostTest;

std::vector<std::string> Show(int value) {
  return {"push.e " + std::to_string(value), "conv.i.v", "call.i 0 argc=1 @fn show_debug_message",
          "popz.v"};
}

TEST_F(HostTest, TarnwickRunsTimeLineMomentsInStepOrder) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  auto id = [](const char* name) { return std::to_string(Variable_FindBuiltin(name)); };
  const std::string index = id("timeline_index"), running = id("timeline_running"),
                    position = id("timeline_position");
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);

  GameDataBuilder b;
  b.header.version = 17;
  // Scripts for moments added at run time: scr_two shows 7002, scr_late 7999.
  const int32_t two = AddMarkedCode(b, "tkl_Script_scr_two", Show(7002));
  const int32_t late = AddMarkedCode(b, "tkl_Script_scr_late", Show(7999));
  b.scripts = {{.name = "scr_two", .code_index = two}, {.name = "scr_late", .code_index = late}};
  // tl_main: moments at 1, 3 and 5 of the data; the last one ends the game.
  const int32_t m1 = AddMarkedCode(b, "tkl_Timeline_tl_main_1", Show(7001));
  const int32_t m3 = AddMarkedCode(b, "tkl_Timeline_tl_main_3", Show(7003));
  std::vector<std::string> last = Show(7005);
  last.insert(last.end(), {"push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  const int32_t m5 = AddMarkedCode(b, "tkl_Timeline_tl_main_5", last);
  b.time_lines = {{.name = "tl_main", .moments = {{1, m1}, {3, m3}, {5, m5}}}};

  // Create: a moment at 2 from scr_two, then scr_late at 2 and 3, which already have moments
  // (they keep theirs); then timeline_index = tl_main, timeline_position = 0,
  // timeline_running = true.
  std::vector<std::string> create;
  for (const auto& [step, script] : {std::pair{2, 0}, {2, 1}, {3, 1}}) {
    create.insert(create.end(), {"push.e " + std::to_string(script), "conv.i.v",
                                 "push.e " + std::to_string(step), "conv.i.v", "push.e 0",
                                 "conv.i.v", "call.i 0 argc=3 @fn timeline_moment_add_script",
                                 "popz.v"});
  }
  create.insert(create.end(), {"push.e 0", "conv.i.v", "pop.v.v self " + index, "push.e 0",
                               "conv.i.v", "pop.v.v self " + position, "push.e 1", "conv.i.v",
                               "pop.v.v self " + running});
  const int32_t c = AddMarkedCode(b, "tkl_Object_a_Create", create);
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_CREATE, 0, c}}});
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 0, .y = 0, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;

  const std::string game = dir_.file("timeline.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("timeline.log");
  hosttest::RunResult r = hosttest::RunProgram(
      BYTECODE_PATH, {"-game", game, "-debugoutput", log}, dir_.file("out"));
  const std::string all = r.output + test::ReadFile(log);
  EXPECT_EQ(r.exitCode, 7) << all;
  hosttest::ExpectInOrder(all, {"7001", "7002", "7003", "7005"});
  EXPECT_EQ(all.find("7999"), std::string::npos) << "a moment already at a step keeps its action";
  EXPECT_EQ(all.find("7001", all.find("7001") + 1), std::string::npos) << "each moment once";
}

}  // namespace
