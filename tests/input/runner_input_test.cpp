// Input inside the real runner: start-up opens the recording, the frames take input steps, the
// interaction list answers from the registry, shut-down closes the file.
#include <cstdlib>

#include "host/host_fixture.h"
#include "input/input.h"
#include "input/support/playback_writer.h"
#include "probe/probe_module.h"

namespace {

using hosttest::HostTest;

TEST_F(HostTest, RunnerPlaysBackAndRecordsInputFrames) {
  const std::string game = dir_.file("probe.win");
  ASSERT_EQ(probe::GameData(-1).Write(game), "");
  const std::string input = dir_.file("in.rec");
  ASSERT_TRUE(inputtest::WritePlaybackFile(
      input, {{{}, {}, "", 0, 0}, {{'W'}, {1}, "go", 1, 1}, {{'W'}, {}, "go!", 2, 2}}));
  // options.ini beside the game hands its virtual keys to input at start-up.
  test::WriteFile(dir_.file("options.ini"),
                  "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\n[IO_BUTTON_0]\nW=5\nH=5\nKEY=a\n");
  setenv("INPUT_PROBE_FRAMES", "4", 1);
  hosttest::RunResult r =
      hosttest::RunProgram(INPUT_PROBE_PATH, {"-game", game, "-playback", input}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  hosttest::ExpectInOrder(r.output,
                          {"input frame 0: W held 0 pressed 0, left 0, string \"\", virtual keys 2",
                           "input frame 1: W held 1 pressed 1, left 1, string \"go\"",
                           "input frame 2: W held 1 pressed 0, left 0, string \"go!\"",
                           // past the end: held keys and the string stay, edges do not
                           "input frame 3: W held 1 pressed 0, left 0, string \"go!\""});

  const std::string output = dir_.file("out.rec");
  r = hosttest::RunProgram(INPUT_PROBE_PATH, {"-game", game, "-record", output}, dir_.file("out"));
  unsetenv("INPUT_PROBE_FRAMES");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(test::ReadFile(output).size(), 4u * IO_FRAME_SIZE);
}

// The runner picks the responder for a run without a display: modal dialogs answer at once
// with their safe defaults (No, an empty string) and log the question's outcome.
TEST_F(HostTest, RunnerDialogsNeverBlockWithoutADisplay) {
  const std::string game = dir_.file("probe.win");
  ASSERT_EQ(probe::GameData(-1).Write(game), "");
  setenv("INPUT_PROBE_FRAMES", "1", 1);
  setenv("INPUT_PROBE_DIALOGS", "1", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  hosttest::RunResult r = hosttest::RunProgram(INPUT_PROBE_PATH, {"-game", game}, dir_.file("out"));
  unsetenv("INPUT_PROBE_FRAMES");
  unsetenv("INPUT_PROBE_DIALOGS");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  hosttest::ExpectInOrder(r.output, {"question answered 0", "string answered \"\""});
}

// Gestures inside the runner's own frames: the played-back left button held, then moved farther
// than the drag distance, is a drag from where it went down, and its release ends the drag where
// it was let go; the mouse pass's gesture step queued them, and shut-down frees them (the
// sanitizer build fails on a leak).
TEST_F(HostTest, RunnerStepRecognisesADragFromPlayedBackInput) {
  const std::string game = dir_.file("probe.win");
  ASSERT_EQ(probe::GameData(-1).Write(game), "");
  std::vector<inputtest::PlaybackStep> steps = {{{}, {}, "", 40, 50}};
  for (int i = 0; i < 8; ++i)  // held for at least 8 frames of 1/30 s
    steps.push_back({{}, {1}, "", 40, 50});
  steps.push_back({{}, {1}, "", 80, 50});
  steps.push_back({{}, {}, "", 80, 50});
  const std::string input = dir_.file("drag.rec");
  ASSERT_TRUE(inputtest::WritePlaybackFile(input, steps));
  setenv("INPUT_PROBE_FRAMES", "12", 1);
  setenv("INPUT_PROBE_GAME_STEP", "1", 1);
  hosttest::RunResult r =
      hosttest::RunProgram(INPUT_PROBE_PATH, {"-game", game, "-playback", input}, dir_.file("out"));
  unsetenv("INPUT_PROBE_FRAMES");
  unsetenv("INPUT_PROBE_GAME_STEP");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  hosttest::ExpectInOrder(r.output, {"gesture event 2, touch 0 at 40,50\n",
                                     "gesture event 4, touch 0 at 80,50, isflick "});
  EXPECT_EQ(r.output.find("gesture event 0"), std::string::npos) << r.output;
}

// The game's own runner: start-up opens the recording (replacing an old file), the frame loop's
// step takes input steps, shut-down closes it.
TEST_F(HostTest, TarnwickRecordsTheStepsOfItsFrames) {
  const std::string game = dir_.file("t.win");
  // The first frame goes to the first room of the order, which the game lacks: the game ends.
  builder::GameDataBuilder b = hosttest::GameTableData(dir_.str());
  b.header.room_order = std::vector<int32_t>{3};
  ASSERT_EQ(b.Write(game), "");
  const std::string output = dir_.file("run.rec");
  test::WriteFile(output, "stale");
  hosttest::RunResult r = hosttest::RunProgram(
      TARNWICK_PATH, {"-game", game, "-record", output, "-noerrors"}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const size_t size = test::ReadFile(output).size();
  EXPECT_GE(size, size_t{IO_FRAME_SIZE});
  EXPECT_EQ(size % IO_FRAME_SIZE, 0u);
}

}  // namespace
