// A room that plays a sequence inside the real runner: the SEQN chunk and the room's sequence
// list from the builder, the element's playing instance made at room start, the per-step update
// crossing a moment once, and a later moment ending the game.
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

TEST_F(HostTest, TarnwickPlaysARoomSequenceAndRunsItsMoments) {
  GameDataBuilder b;
  b.header.version = 17;
  // scr_moment: show_debug_message(4242); scr_end: game_end(7).
  const int32_t moment = AddMarkedCode(
      b, "tkl_Script_scr_moment",
      {"push.e 4242", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  const int32_t end = AddMarkedCode(
      b, "tkl_Script_scr_end", {"push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  b.scripts = {{.name = "scr_moment", .code_index = moment}, {.name = "scr_end", .code_index = end}};

  // One frame per step; a graphic track moved by a position track, moments at 30 and 50.
  builder::SequenceDef s{.name = "seq_intro", .loopmode = 0, .speed = 1, .speed_type = 1,
                         .length = 60};
  builder::TrackDef graphic{.model = "GMGraphicTrack", .name = "sprite"};
  graphic.keys.push_back({.frame = 0, .length = 60, .channels = {{.channel = 0, .sprite = 0}}});
  builder::TrackDef position{.model = "GMRealTrack", .name = "position", .sub_type = 14};
  position.keys.push_back(
      {.frame = 0, .length = 60, .channels = {{.channel = 0, .value = 8}, {.channel = 1, .value = 4}}});
  graphic.tracks = {position};
  s.tracks = {graphic};
  s.moments = {{.frame = 30, .channels = {{0, "scr_moment"}}},
               {.frame = 50, .channels = {{0, "scr_end"}}}};
  b.sequences = {s};
  builder::RoomDef room{.name = "rm", .record_version = 3};
  room.sequences = {0, 5};  // 5 names no sequence: no element
  b.rooms.push_back(room);

  const std::string game = dir_.file("sequence.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("sequence.log");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-debugoutput", log},
                                               dir_.file("out"));
  EXPECT_EQ(r.exitCode, 7) << r.output << test::ReadFile(log);
  const std::string all = r.output + test::ReadFile(log);
  EXPECT_NE(all.find("Process Chunk: SEQN"), std::string::npos) << all;
  const size_t first = all.find("4242");
  ASSERT_NE(first, std::string::npos) << all;
  EXPECT_EQ(all.find("4242", first + 1), std::string::npos) << "the moment ran once";
  EXPECT_EQ(all.find("Bad chunk"), std::string::npos);
}

}  // namespace

namespace {

// A sequence message keyframe with two messages inside the real runner: one Broadcast Message
// event per message, each with its own map as async_load, and async_load back to -1 once the
// broadcasts are over. An instance that a handler makes misses the broadcast under way.
TEST_F(HostTest, TarnwickBroadcastsSequenceMessagesThroughAsyncLoad) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  const std::string asyncLoad = "push.b.v " + std::to_string(Variable_FindBuiltin("async_load"));
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);

  GameDataBuilder b;
  b.header.version = 17;
  // obj_a, Broadcast Message: show_debug_message(json_encode(async_load));
  // instance_create_depth(0, 0, 0, obj_b).
  const int32_t aMessage = AddMarkedCode(
      b, "tkl_Object_a_Other_76",
      {asyncLoad, "call.i 0 argc=1 @fn json_encode", "call.i 0 argc=1 @fn show_debug_message",
       "popz.v", "push.e 1", "conv.i.v", "push.e 0", "conv.i.v", "push.e 0", "conv.i.v",
       "push.e 0", "conv.i.v", "call.i 0 argc=4 @fn instance_create_depth", "popz.v"});
  // obj_b, Broadcast Message: show_debug_message(-31337).
  const int32_t bMessage = AddMarkedCode(
      b, "tkl_Object_b_Other_76",
      {"push.e -31337", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  // scr_show: show_debug_message(async_load + 5000); scr_end: game_end(7).
  const int32_t show =
      AddMarkedCode(b, "tkl_Script_scr_show",
                    {asyncLoad, "push.e 5000", "conv.i.v", "add.v.v",
                     "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  const int32_t end = AddMarkedCode(
      b, "tkl_Script_scr_end", {"push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  b.scripts = {{.name = "scr_show", .code_index = show}, {.name = "scr_end", .code_index = end}};
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_OTHER, 76, aMessage}}});
  b.objects.push_back({.name = "obj_b", .events = {{EVENT_OTHER, 76, bMessage}}});

  builder::SequenceDef s{.name = "seq_talk", .speed = 1, .speed_type = 1, .length = 60};
  s.messages = {{.frame = 5, .channels = {{0, {"alpha", "beta"}}}}};
  // The moment at 5 runs after the broadcasts of the same step.
  s.moments = {{.frame = 5, .channels = {{0, "scr_show"}}},
               {.frame = 8, .channels = {{0, "scr_end"}}}};
  b.sequences = {s};
  builder::RoomDef room{.name = "rm", .record_version = 3};
  room.instances = {{.x = 4, .object = 0, .id = 100001}};
  room.sequences = {0};
  b.rooms.push_back(room);
  b.header.last_instance_id = 100001;

  const std::string game = dir_.file("messages.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("messages.log");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-debugoutput", log},
                                               dir_.file("out"));
  const std::string all = r.output + test::ReadFile(log);
  EXPECT_EQ(r.exitCode, 7) << all;
  // Each map holds exactly the three keys; the room's first element has id 0.
  const std::string alpha =
      "{ \"event_type\": \"sequence event\", \"message\": \"alpha\", \"element_id\": 0.0 }\n";
  const std::string beta =
      "{ \"event_type\": \"sequence event\", \"message\": \"beta\", \"element_id\": 0.0 }\n";
  // obj_b made during "alpha" hears only "beta"; async_load is -1 again when the moment runs.
  hosttest::ExpectInOrder(all, {alpha, beta, "-31337\n", "4999\n"});
  EXPECT_EQ(all.find(alpha, all.find(alpha) + 1), std::string::npos);
  EXPECT_EQ(all.find(beta, all.find(beta) + 1), std::string::npos);
  const size_t heard = all.find("-31337\n");
  EXPECT_EQ(all.find("-31337\n", heard + 1), std::string::npos) << "one broadcast heard by obj_b";
}

}  // namespace
