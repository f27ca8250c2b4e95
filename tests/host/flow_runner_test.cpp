// The flow and the run state in whole passes: the in-process restart loop starts a second game
// from the run state's table, and the runner binary starts its first room and leaves none behind.
#include <gtest/gtest.h>

#include "builder/builder.h"
#include "host/main_loop.h"
#include "host/run_state.h"
#include "host/runner.h"
#include "bytecode_code.h"
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;

struct Seen {
  int32_t score, lives;
  double health;
  std::string captionScore, captionHealth;
  bool captionScoreSet;
};
std::vector<Seen>* g_seen = nullptr;

TEST_F(HostTest, SecondPassStartsFromTheRunStateTable) {
  GameDataBuilder b;
  ASSERT_EQ(b.Write(dir_.file("one.win")), "");
  ASSERT_EQ(b.Write(dir_.file("two.win")), "");
  std::vector<Seen> seen;
  g_seen = &seen;
  // Each game's start records what it finds, then leaves its captions and counters changed.
  Run_SetStartGameHook([] {
    RunState& s = Run_State();
    g_seen->push_back({s.score, s.lives, s.health, Run_CaptionText(s.captionScore),
                       Run_CaptionText(s.captionHealth), s.captionScore.kind == VALUE_STRING});
    s.score = 40;
    s.lives = 2;
    s.health = 3;
    Run_SetCaption(s.captionScore, "Score left over");
    Run_SetCaption(s.captionHealth, "Health left over");
  });
  EXPECT_EQ(hosttest::RunMain({"tarnwick", "-game", dir_.file("one.win"), "-exit",
                               dir_.file("two.win"), "-headless"}),
            0);
  Run_SetStartGameHook(nullptr);
  g_seen = nullptr;
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.score, 0);
    EXPECT_EQ(s.lives, -1);
    EXPECT_EQ(s.health, 100.0);
    EXPECT_EQ(s.captionScore, "");
    EXPECT_FALSE(s.captionScoreSet);
    EXPECT_EQ(s.captionHealth, "Health: ");
  }
  // The pass's end released the captions.
  EXPECT_EQ(Run_State().captionHealth.kind, VALUE_UNDEFINED);
  EXPECT_EQ(Run_State().captionScore.kind, VALUE_UNDEFINED);
}

// The runner binary's flow over two passes: each game's room order names a room the game lacks,
// so the game starts, its first frame ends it and the flow's end runs; then "-exit" starts the
// other game. Sanitizer builds fail the run on any leak.
TEST_F(HostTest, RunnerBinaryStartsAndEndsTheFlowOverTwoPasses) {
  GameDataBuilder game = hosttest::GameTableData(dir_.str());
  game.header.room_order = std::vector<int32_t>{3};
  ASSERT_EQ(game.Write(dir_.file("one.win")), "");
  ASSERT_EQ(game.Write(dir_.file("two.win")), "");
  const std::string log = dir_.file("flow.log");
  const std::string out = dir_.file("out");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", dir_.file("one.win"), "-exit", dir_.file("two.win"),
                                   "-noerrors", "-debugoutput", log},
                                  out),
            0)
      << test::ReadFile(out);
  hosttest::ExpectInOrder(
      test::ReadFile(log),
      {"Loaded File " + dir_.file("one.win"), "Room change to 3: no such room, ending the game\n",
       "Loaded File " + dir_.file("two.win"), "Room change to 3: no such room, ending the game\n"});
}

}  // namespace

// A game whose sequence names a script as its create-event function, run with "-exit" naming
// itself: preparation makes a method of the script in each game, and the second game's methods
// take the prototype it makes, not the one the first game's end freed (the sanitizer build stops
// the run at the first freed read).
TEST_F(HostTest, TheGameExitNamesRestartsOnFreshObjectsOfItsOwn) {
  GameDataBuilder b;
  b.header.version = 17;
  b.header.major_version = 2;
  b.rooms.push_back({.name = "rm_a"});
  b.code_entries.push_back({.name = "scr_made", .bytecode = {}});
  b.scripts.push_back({.name = "scr_made", .code_index = 0});
  builder::SequenceDef seq;
  seq.name = "seq_a";
  seq.event_functions = {{.event = 0, .function = "scr_made"}};
  b.sequences.push_back(seq);
  const std::string game = dir_.file("self.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("self.log");
  const hosttest::RunResult r = hosttest::RunWithDebugLog(
      BYTECODE_PATH, {"-game", game, "-exit", game, "-headless"}, log, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  hosttest::ExpectInOrder(r.output, {"Loaded File " + game, "Loaded File " + game});
}

// "-trace": the interpreter names every code block it runs and every script called from
// bytecode on the debug console.
TEST_F(HostTest, TheTraceSwitchNamesCodeBlocksAndScriptCalls) {
  GameDataBuilder b;
  b.header.version = 17;
  b.rooms.push_back({.name = "rm_a"});
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "unused", .kind = -5, .id = 0});
  hosttest::AddMarkedCode(b, "scr_traced", {"push.e 1", "conv.i.v", "ret.v"});
  b.scripts.push_back({.name = "scr_traced", .code_index = 0});
  const int32_t init =
      hosttest::AddMarkedCode(b, "tkl_GlobalScript_init", {"call.i 0 argc=0 @fn scr_traced", "popz.v"});
  b.global_init_codes.push_back(init);
  const std::string game = dir_.file("traced.win");
  ASSERT_EQ(b.Write(game), "");
  for (const bool trace : {true, false}) {
    SCOPED_TRACE(trace);
    std::vector<std::string> args = {"-game", game, "-headless"};
    if (trace) args.push_back("-trace");
    const hosttest::RunResult r =
        hosttest::RunWithDebugLog(BYTECODE_PATH, args, dir_.file(trace ? "on.log" : "off.log"),
                                  dir_.file("out"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    if (trace) {
      hosttest::ExpectInOrder(r.output,
                              {"script = tkl_GlobalScript_init\n", "script call = scr_traced\n"});
    } else {
      EXPECT_EQ(r.output.find("script call = "), std::string::npos) << r.output;
    }
  }
}

// A runtime error shows the error window through the dialog layer: without a display the
// recording back end answers, and its line carries the window's caption and its text as the
// error report prepares it (a rule, line breaks as CR LF, a tab as seven spaces). "-noerrors"
// leaves the window out; the console line is written either way.
TEST_F(HostTest, RuntimeErrorsShowTheCodeErrorWindowUnlessSwitchedOff) {
  GameDataBuilder b;
  b.header.version = 17;
  b.rooms.push_back({.name = "rm_a"});
  b.AddString("first line\n\tindented");  // string 0, the one the code pushes
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "unused", .kind = -5, .id = 0});
  const int32_t init = hosttest::AddMarkedCode(
      b, "tkl_GlobalScript_init",
      {"push.e 1", "conv.i.v", "push.s \"text\"", "conv.s.v", "call.i 0 argc=2 @fn show_error",
       "popz.v"});
  b.global_init_codes.push_back(init);
  const std::string game = dir_.file("failing.win");
  ASSERT_EQ(b.Write(game), "");
  // The recording back end stands in for the dialogs wherever no display is named.
  const char* display = getenv("DISPLAY");
  const std::string savedDisplay = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    std::vector<std::string> args = {"-game", game};
    if (!shown) args.push_back("-noerrors");
    const hosttest::RunResult r =
        hosttest::RunWithDebugLog(BYTECODE_PATH, args,
                                  dir_.file(shown ? "shown.log" : "quiet.log"), dir_.file("out"));
    EXPECT_NE(r.output.find("ERROR!!! :: "), std::string::npos) << r.output;
    const std::string window = "Dialog (error): Code Error: \r\n" + std::string(43, '_') + "\r\n";
    const size_t at = r.output.find(window);
    if (shown) {
      ASSERT_NE(at, std::string::npos) << r.output;
      EXPECT_NE(r.output.find("first line\r\n       indented", at), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(at, std::string::npos) << r.output;
    }
  }
  if (display != nullptr) setenv("DISPLAY", savedDisplay.c_str(), 1);
}
