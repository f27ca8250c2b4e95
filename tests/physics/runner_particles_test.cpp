// The physics built-ins in the real runner: registered under "Physics..", they reach the room's
// world, and its particles step with it in the frame's physics stage.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"

namespace {

// A Create event makes one particle with the zombie flag (every argument 2); the frame's step
// removes it, so End Step throws the count the step left: 0, or 1 had the particles not
// stepped. The Draw event asks for debug drawing of shapes and joints on the way.
TEST(PhysicsRunnerTest, ParticleBuiltinsReachTheRoomsWorldAndItsStep) {
  test::TempDir dir;
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm", .physics = true});
  b.rooms[0].instances.push_back({.x = 10, .y = 20, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  std::vector<std::string> create;
  for (int k = 0; k < 8; ++k) create.insert(create.end(), {"push.e 2", "conv.i.v"});
  create.insert(create.end(), {"call.i 0 argc=8 @fn physics_particle_create", "popz.v"});
  const int32_t made = hosttest::AddMarkedCode(b, "tkl_Object_a_Create", create);
  const int32_t end = hosttest::AddMarkedCode(
      b, "tkl_Object_a_EndStep",
      {"call.i 0 argc=0 @fn physics_particle_count", "call.i 0 argc=1 @fn @@throw@@"});
  const int32_t draw = hosttest::AddMarkedCode(
      b, "tkl_Object_a_Draw",
      {"push.e 3", "conv.i.v", "call.i 0 argc=1 @fn physics_world_draw_debug", "popz.v"});
  b.objects.push_back(
      {.name = "obj_a",
       .events = {{EVENT_CREATE, 0, made}, {EVENT_STEP, 2, end}, {EVENT_DRAW, 0, draw}}});
  const std::string game = dir.file("particles.win");
  ASSERT_EQ(b.Write(game), "");
  hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  hosttest::ExpectInOrder(r.output, {"Unable to find a handler for exception 0"});
}

}  // namespace
