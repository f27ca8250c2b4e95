// Paths inside the real runner: a builder-made PATH chunk, a placed instance whose Create starts
// it on the path, the step's motion stage moving it, and its End of Path event throwing where it
// arrived, which ends the game with that number in the report.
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

std::vector<std::string> PushInts(std::initializer_list<int> values) {
  std::vector<std::string> code;
  for (int v : values) {
    code.push_back("push.e " + std::to_string(v));
    code.push_back("conv.i.v");
  }
  return code;
}

TEST_F(HostTest, TarnwickMovesInstancesAlongBuilderMadePaths) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  auto id = [](const char* name) { return std::to_string(Variable_FindBuiltin(name)); };
  const std::string x = id("x"), y = id("y");
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);

  GameDataBuilder b;
  b.header.version = 17;
  builder::PathDef corner{.name = std::string("pth_corner"), .closed = false};
  corner.points = {{16, 24, 100}, {24, 24, 100}, {24, 32, 100}};
  b.paths.push_back(corner);
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 300, .y = 200, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  // Create: path_start(pth_corner, 4, path_action_stop, true)
  std::vector<std::string> create = PushInts({1, 0, 4, 0});
  create.insert(create.end(), {"call.i 0 argc=4 @fn path_start", "popz.v"});
  // End of Path: throw x * 1000 + y
  const std::vector<std::string> end = {"push.v self " + x, "push.e 1000", "conv.i.v",
                                        "mul.v.v",          "push.v self " + y, "add.v.v",
                                        "call.i 0 argc=1 @fn @@throw@@"};
  const int32_t c = AddMarkedCode(b, "tkl_Object_a_Create", create);
  const int32_t e = AddMarkedCode(b, "tkl_Object_a_Other_8", end);
  b.objects.push_back({.name = "obj_a",
                       .events = {{EVENT_CREATE, 0, c}, {EVENT_OTHER, EVENT_OTHER_END_OF_PATH, e}}});
  const std::string game = dir_.file("paths.win");
  ASSERT_EQ(b.Write(game), "");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // Four steps of 4 pixels along the 16-pixel corner end at its last point.
  hosttest::ExpectInOrder(r.output, {"Unable to find a handler for exception 24032"});
}

// A grid route inside the runner: Create makes an 8 x 8 grid of 16-pixel cells with a wall down
// column 3 (rows 0 to 5), a path, and the route around the wall, then throws found * 1000 + the
// route's point count.
TEST_F(HostTest, TarnwickPlansGridRoutesIntoPaths) {
  GameDataBuilder b;
  b.header.version = 17;
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 0, .y = 0, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  std::vector<std::string> code = PushInts({16, 16, 8, 8, 0, 0});
  code.insert(code.end(), {"call.i 0 argc=6 @fn mp_grid_create", "popz.v"});
  for (const std::string& line : PushInts({95, 63, 0, 48, 0}))
    code.push_back(line);
  code.insert(code.end(), {"call.i 0 argc=5 @fn mp_grid_add_rectangle", "popz.v",
                           "call.i 0 argc=0 @fn path_add", "popz.v"});
  for (const std::string& line : PushInts({0, 8, 120, 8, 8, 0, 0}))
    code.push_back(line);
  code.insert(code.end(), {"call.i 0 argc=7 @fn mp_grid_path", "push.e 1000", "conv.i.v",
                           "mul.v.v"});
  for (const std::string& line : PushInts({0}))
    code.push_back(line);
  code.insert(code.end(), {"call.i 0 argc=1 @fn path_get_number", "add.v.v",
                           "call.i 0 argc=1 @fn @@throw@@"});
  const int32_t c = AddMarkedCode(b, "tkl_Object_a_Create", code);
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_CREATE, 0, c}}});
  const std::string game = dir_.file("grid.win");
  ASSERT_EQ(b.Write(game), "");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // Down 6 rows, across 7 columns, up 6 rows: 19 steps, 20 points.
  hosttest::ExpectInOrder(r.output, {"Unable to find a handler for exception 1020"});
}

TEST_F(HostTest, TarnwickRefusesAPathWithAnAbsurdPointCount) {
  GameDataBuilder b;
  builder::PathDef bad{.name = std::string("pth_bad"), .point_count = 0x40000000};
  bad.points = {{0, 0, 100}};
  b.paths.push_back(bad);
  b.rooms.push_back({.name = "rm_a"});
  const std::string game = dir_.file("bad_path.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("bad_path.log");
  hosttest::RunResult r = hosttest::RunProgram(
      BYTECODE_PATH, {"-game", game, "-headless", "-debugoutput", log}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  const std::string all = r.output + test::ReadFile(log);
  EXPECT_NE(all.find("Bad chunk PATH: path 0: 1073741824 points do not fit the file"),
            std::string::npos)
      << all;
}

}  // namespace
