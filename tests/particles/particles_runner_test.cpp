// The real runner: scripts reach the particle built-ins, and the step updates the systems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"

namespace {

std::vector<std::string> Call(const std::string& name, std::vector<int> args) {
  std::vector<std::string> code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    code.push_back("push.e " + std::to_string(*it));
    code.push_back("conv.i.v");
  }
  code.push_back("call.i 0 argc=" + std::to_string(args.size()) + " @fn " + name);
  code.push_back("popz.v");
  return code;
}

// Create makes system 0, type 0 and five particles; the first Step throws their count.
TEST(ParticlesRunnerTest, ScriptsReachTheParticleBuiltins) {
  test::TempDir dir;
  std::vector<std::string> create;
  for (const auto& part : {Call("part_system_create", {}), Call("part_type_create", {}),
                           Call("part_particles_create", {0, 0, 0, 0, 5})})
    create.insert(create.end(), part.begin(), part.end());
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a", .flags = 1});
  b.rooms[0].instances.push_back({.x = 10, .y = 20, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  const int32_t c = hosttest::AddMarkedCode(b, "tkl_Object_a_Create", create);
  const int32_t st = hosttest::AddMarkedCode(
      b, "tkl_Object_a_Step",
      {"push.e 0", "conv.i.v", "call.i 0 argc=1 @fn part_particles_count",
       "call.i 0 argc=1 @fn @@throw@@"});
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_CREATE, 0, c}, {EVENT_STEP, 0, st}}});
  const std::string game = dir.file("particles.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir.file("out"));
  EXPECT_NE(r.output.find("Unable to find a handler for exception 5\n"), std::string::npos)
      << r.output;
}

// Type 0 steps its own type: the automatic update after the first End Step stops the game with
// that error, so the runner does update systems in the step.
TEST(ParticlesRunnerTest, TheStepUpdatesSystems) {
  test::TempDir dir;
  std::vector<std::string> create;
  for (const auto& part : {Call("part_system_create", {}), Call("part_type_create", {}),
                           Call("part_type_step", {0, 1, 0}),
                           Call("part_particles_create", {0, 0, 0, 0, 1})})
    create.insert(create.end(), part.begin(), part.end());
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a", .flags = 1});
  b.rooms[0].instances.push_back({.x = 10, .y = 20, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  const int32_t c = hosttest::AddMarkedCode(b, "tkl_Object_a_Create", create);
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_CREATE, 0, c}}});
  const std::string game = dir.file("particles.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir.file("out"));
  EXPECT_NE(r.output.find("Error: a particle cannot spawn another of the same type"),
            std::string::npos)
      << r.output;
}

}  // namespace
