// A room that plays a sequence inside the real runner: the SEQN chunk and the room's sequence
// list from the builder, the element's playing instance made at room start, the per-step update
// crossing a moment once, and a later moment ending the game.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host_fixture.h"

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
