// The collision and position built-ins inside the real runner: a builder-made room whose placed
// instance's Create asks for the nearest instance of another object and a rectangle overlap,
// and throws the answer, which ends the game with it in the report.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::AddMarkedCode;
using hosttest::HostTest;

TEST_F(HostTest, TarnwickAnswersCollisionQueriesFromObjectEvents) {
  GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 10, .y = 20, .object = 0, .id = 100001});
  b.rooms[0].instances.push_back({.x = 100, .y = 100, .object = 1, .id = 100002});
  b.rooms[0].instances.push_back({.x = 400, .y = 400, .object = 1, .id = 100003});
  b.header.last_instance_id = 100003;
  // throw instance_nearest(0, 0, obj_b) * 10 + rectangle_in_rectangle(0, 0, 10, 10, 10, 0, 20, 10)
  std::vector<std::string> code = {"push.e 1",
                                   "conv.i.v",
                                   "push.e 0",
                                   "conv.i.v",
                                   "push.e 0",
                                   "conv.i.v",
                                   "call.i 0 argc=3 @fn instance_nearest",
                                   "push.e 10",
                                   "conv.i.v",
                                   "mul.v.v"};
  for (int v : {10, 20, 0, 10, 10, 10, 0, 0}) {
    code.push_back("push.e " + std::to_string(v));
    code.push_back("conv.i.v");
  }
  code.insert(code.end(), {"call.i 0 argc=8 @fn rectangle_in_rectangle", "add.v.v",
                           "call.i 0 argc=1 @fn @@throw@@"});
  const int32_t create = AddMarkedCode(b, "tkl_Object_a_Create", code);
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_CREATE, 0, create}}});
  b.objects.push_back({.name = "obj_b"});
  const std::string game = dir_.file("collisions.win");
  ASSERT_EQ(b.Write(game), "");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // The nearest obj_b to the origin is 100002; rectangles sharing an edge give 2.
  hosttest::ExpectInOrder(r.output, {"Unable to find a handler for exception 1000022"});
}

}  // namespace
