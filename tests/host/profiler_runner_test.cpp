// The profiler inside the real runner: one step of a builder-made room that moves, draws and
// collides its instances and runs the mouse pass shows every engine section those open in the
// "-profiledump" report.
#include <gtest/gtest.h>

#include <sstream>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::AddMarkedCode;
using hosttest::HostTest;

// The CALLS/FRAME column of the report's line for an engine section; -1 when it has none.
double CallsPerFrame(const std::string& report, const std::string& section) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    double perFrame = 0, perCall = 0, calls = 0;
    if (fields >> name >> perFrame >> perCall >> calls && name == "[" + section + "]") return calls;
  }
  return -1;
}

// Two overlapping instances of a precise sprite: obj_a at scale 1 (drawn the simple way), obj_b
// at scale 2 (drawn the extended way). obj_a's Collision event with obj_b makes the collision
// pass test their masks; its Draw End event ends the game after the frame's first draw.
TEST_F(HostTest, TarnwickProfilesMotionCollisionsSpriteDrawsAndTheMousePass) {
  GameDataBuilder b;
  b.header.major_version = 2;
  builder::SpriteDef sprite{.name = "spr_block", .collision_kind = 1};
  ASSERT_EQ(builder::PackSprite(b, sprite, {{8, 8, std::vector<uint32_t>(64, 0xFF0000FFu)}}, false),
            "");
  b.sprites.push_back(sprite);
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 10, .y = 10, .object = 0, .id = 100001});
  b.rooms[0].instances.push_back({.x = 12, .y = 12, .object = 1, .id = 100002, .scale_x = 2});
  b.header.last_instance_id = 100002;
  const int32_t hit =
      AddMarkedCode(b, "tkl_Object_a_Collision", {"push.e 0", "conv.i.v", "popz.v"});
  const int32_t end =
      AddMarkedCode(b, "tkl_Object_a_DrawEnd", {"call.i 0 argc=0 @fn game_end", "popz.v"});
  b.objects.push_back({.name = "obj_a",
                       .sprite = 0,
                       .events = {{EVENT_COLLISION, 1, hit}, {EVENT_DRAW, EVENT_DRAW_END, end}}});
  b.objects.push_back({.name = "obj_b", .sprite = 0});
  const std::string game = dir_.file("profiled.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string dump = dir_.file("prof.txt");
  const hosttest::RunResult r = hosttest::RunProgram(
      BYTECODE_PATH, {"-game", game, "-profiledump", dump, "0"}, dir_.file("out"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string report = test::ReadFile(dump);
  for (const char* section : {"Collision_Instance", "Compute_BoundingBox", "PreciseCollision",
                              "HandleInstanceMovement", "HandleMouse", "SpriteDraw",
                              "SpriteDrawSimple"}) {
    EXPECT_GT(CallsPerFrame(report, section), 0.0) << section << "\n" << report;
  }
}

}  // namespace
