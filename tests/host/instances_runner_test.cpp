// Objects and instances inside the real runner: a builder-made game whose object events run as
// bytecode. A placed instance is made at room start, its Create makes another instance, its
// Step destroys itself, its Destroy destroys the other, and the other's Destroy reports the
// order of everything through the exception it throws, which ends the game.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::AddMarkedCode;
using hosttest::AppendDigit;
using hosttest::HostTest;
using hosttest::Join;

TEST_F(HostTest, TarnwickRunsObjectEventsOverCreatedAndDestroyedInstances) {
  constexpr int32_t kA = 0;
  GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 10, .y = 20, .object = kA, .id = 100001});
  b.header.last_instance_id = 100001;
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "log", .kind = -5, .id = 0});
  // log = 1.
  b.global_init_codes.push_back(
      AddMarkedCode(b, "tkl_GlobalScript_init", {"push.e 1", "conv.i.v", "pop.v.v global 0 @var"}));
  // A's Create: append 1; instance_create_depth(0, 0, 0, B).
  const int32_t aCreate =
      AddMarkedCode(b, "tkl_Object_a_Create",
                    Join(AppendDigit(1), {"push.e 1", "conv.i.v", "push.e 0", "conv.i.v",
                                          "push.e 0", "conv.i.v", "push.e 0", "conv.i.v",
                                          "call.i 0 argc=4 @fn instance_create_depth", "popz.v"}));
  // B's Create: append 2.
  const int32_t bCreate = AddMarkedCode(b, "tkl_Object_b_Create", AppendDigit(2));
  // A's Step: instance_destroy().
  const int32_t aStep =
      AddMarkedCode(b, "tkl_Object_a_Step", {"call.i 0 argc=0 @fn instance_destroy", "popz.v"});
  // A's Destroy: append 3; instance_destroy(B).
  const int32_t aDestroy = AddMarkedCode(
      b, "tkl_Object_a_Destroy",
      Join(AppendDigit(3),
           {"push.e 1", "conv.i.v", "call.i 0 argc=1 @fn instance_destroy", "popz.v"}));
  // B's Destroy: append 4 + instance_exists(A); throw log.
  const int32_t bDestroy = AddMarkedCode(
      b, "tkl_Object_b_Destroy",
      {"push.v global 0 @var", "push.e 10", "conv.i.v", "mul.v.v", "push.e 4", "conv.i.v",
       "push.e 0", "conv.i.v", "call.i 0 argc=1 @fn instance_exists", "add.v.v", "add.v.v",
       "pop.v.v global 0 @var", "push.v global 0 @var", "call.i 0 argc=1 @fn @@throw@@"});
  b.objects.push_back(
      {.name = "obj_a",
       .events = {
           {EVENT_CREATE, 0, aCreate}, {EVENT_STEP, 0, aStep}, {EVENT_DESTROY, 0, aDestroy}}});
  b.objects.push_back(
      {.name = "obj_b", .events = {{EVENT_CREATE, 0, bCreate}, {EVENT_DESTROY, 0, bDestroy}}});
  const std::string game = dir_.file("objects.win");
  ASSERT_EQ(b.Write(game), "");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // 1 from the start, 1 A created (placed), 2 B created by A, 3 A destroyed by itself in its
  // Step, 4 + 1 B destroyed by A's Destroy, while A still exists: its deletion mark follows its
  // Destroy event.
  hosttest::ExpectInOrder(
      r.output, {"Unable to find a handler for exception 11235", "at tkl_Object_b_Destroy"});
}

}  // namespace
