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

// A value-returning call left on the stack.
std::vector<std::string> Value(const std::string& name, std::vector<int> args) {
  std::vector<std::string> code = Call(name, std::move(args));
  code.pop_back();
  return code;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A call whose first argument is the surface kept in global variable 0, the rest numbers; its
// value is left on the stack.
std::vector<std::string> OnSurface(const std::string& name, std::vector<int> rest) {
  std::vector<std::string> code;
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
    code.push_back("push.e " + std::to_string(*it));
    code.push_back("conv.i.v");
  }
  code.push_back("push.v global 0 @var");
  code.push_back("call.i 0 argc=" + std::to_string(rest.size() + 1) + " @fn " + name);
  return code;
}

// On the GL back end the global init script draws a red square particle into a cleared 64 x 64
// surface through part_system_drawit; the throw shows the pixel under the particle plus the one
// at (1, 1): 255 when the square's artwork (pixels 3..60) is drawn, 510 when a plain opaque image
// is, 0 when nothing is.
TEST(ParticlesRunnerTest, TheRunnerDrawsBuiltInShapes) {
  test::TempDir dir;
  const std::vector<std::string> init = Join({
      Call("part_system_create", {}), Call("part_type_create", {}), Call("part_type_shape", {0, 2}),
      Call("part_type_colour1", {0, 0x0000FF}), Call("part_particles_create", {0, 32, 32, 0, 1}),
      Value("surface_create", {64, 64}), {"pop.v.v global 0 @var"},
      OnSurface("surface_set_target", {}), {"popz.v"}, Call("draw_clear", {0}),
      Call("part_system_drawit", {0}), Call("surface_reset_target", {}),
      OnSurface("surface_getpixel", {32, 32}), OnSurface("surface_getpixel", {1, 1}),
      {"add.v.v", "call.i 0 argc=1 @fn @@throw@@"}});
  builder::GameDataBuilder b;
  b.header.version = 17;
  b.rooms.push_back({.name = "rm_a"});
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "surf", .kind = -5, .id = 0});
  hosttest::AddMarkedCode(b, "tkl_GlobalScript_init", init);
  b.global_init_codes.push_back(0);
  const std::string game = dir.file("shapes.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir.file("out"));
  EXPECT_NE(r.output.find("Unable to find a handler for exception 255\n"), std::string::npos)
      << r.output;
}

}  // namespace
