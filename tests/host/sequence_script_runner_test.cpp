// Scripts reach a playing sequence inside the real runner: a moment's code reads and writes
// properties of its playing sequence (self), and the written head decides when the next moment
// comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "bytecode_code.h"
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::AddNamedCode;
using hosttest::HostTest;

std::vector<std::string> Print(const std::vector<std::string>& push) {
  static const std::string kShow[] = {"call.i 0 argc=1 @fn show_debug_message", "popz.v"};
  std::vector<std::string> lines = push;
  lines.insert(lines.end(), std::begin(kShow), std::end(kShow));
  return lines;
}

TEST_F(HostTest, AMomentSteersItsPlayingSequenceThroughItsProperties) {
  GameDataBuilder b;
  b.header.version = 17;
  // scr_jump: print self.headDirection; self.headPosition = 1000, print it (the length, 60);
  // self.headPosition = 45, print it. scr_end: game_end(7). Only the second write lets the head
  // cross the moment at 50: from 60 the sequence, played once, just finishes.
  std::vector<std::string> jump = Print({"push.v self 0 @var headDirection"});
  for (const char* value : {"1000", "45"}) {
    for (const std::string& line :
         {std::string("push.e ") + value, std::string("conv.i.v"),
          std::string("pop.v.v self 0 @var headPosition")})
      jump.push_back(line);
    for (const std::string& line : Print({"push.v self 0 @var headPosition"}))
      jump.push_back(line);
  }
  const int32_t jumpCode = AddNamedCode(b, "tkl_Script_scr_jump", jump);
  const int32_t endCode = AddNamedCode(
      b, "tkl_Script_scr_end", {"push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  b.scripts = {{.name = "scr_jump", .code_index = jumpCode},
               {.name = "scr_end", .code_index = endCode}};

  builder::SequenceDef s{.name = "seq_jump", .loopmode = 0, .speed = 1, .speed_type = 1,
                         .length = 60};
  builder::TrackDef group{.model = "GMGroupTrack", .name = "g"};
  s.tracks = {group};
  s.moments = {{.frame = 10, .channels = {{0, "scr_jump"}}},
               {.frame = 50, .channels = {{0, "scr_end"}}}};
  b.sequences = {s};
  builder::RoomDef room{.name = "rm", .record_version = 3};
  room.sequences = {0};
  b.rooms.push_back(room);

  const std::string game = dir_.file("jump.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("jump.log");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-debugoutput", log},
                                               dir_.file("out"));
  const std::string all = r.output + test::ReadFile(log);
  EXPECT_EQ(r.exitCode, 7) << all;
  const size_t direction = all.find("\n1\n");
  const size_t clamped = all.find("\n60\n");
  const size_t jumped = all.find("\n45\n");
  ASSERT_NE(direction, std::string::npos) << all;
  ASSERT_NE(clamped, std::string::npos) << all;
  ASSERT_NE(jumped, std::string::npos) << all;
  EXPECT_LT(direction, clamped);
  EXPECT_LT(clamped, jumped);
}

}  // namespace
