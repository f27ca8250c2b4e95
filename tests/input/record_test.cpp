// Recording the step state to a file and playing it back.
#include <cstring>

#include "input/support/playback_writer.h"
#include "input_fixture.h"
#include "support/capture_console.h"
#include "support/temp_dir.h"

namespace {

using inputtest::InputTest;

struct Observed {
  bool held, pressed;
  std::string text;
  double button;
  bool wheel;
  bool operator==(const Observed&) const = default;
};
Observed Observe() {
  return {IO_KeyboardCheck('W'), IO_KeyboardCheckPressed('W'), IO_GetKeyboardString(),
          IO_MouseCheckButton(1, 0), IO_MouseWheelUp(0)};
}

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
  return v;
}

TEST_F(InputTest, RecordThenPlayBack) {
  test::TempDir dir;
  const std::string file = dir.file("run.rec");
  IO_Shutdown();
  IO_Init({true, false, file});
  // The steps of a run, each with its window input.
  std::vector<Observed> recorded;
  auto inputs = [](int step) {
    if (step == 0) IO_OnKeyDown('W', false);
    if (step == 1) IO_OnChar(0x1F600);
    if (step == 2) IO_OnMouseDown(1, 7, 9);
    if (step == 3) IO_OnWheelUp();
    if (step == 4) IO_OnMouseUp(1, 7, 9);
  };
  for (int step = 0; step < 6; ++step) {
    inputs(step);
    IO_Update();
    recorded.push_back(Observe());
  }
  IO_Shutdown();
  const std::string bytes = test::ReadFile(file);
  ASSERT_EQ(bytes.size(), 6u * IO_FRAME_SIZE);
  // Step 1's frame: last character at 0, the string at 4, held W at 4112 + 'W', the window
  // position at 5078.
  const size_t f1 = IO_FRAME_SIZE;
  EXPECT_EQ(Le32(bytes, f1 + 0), 0x1F600u);
  EXPECT_EQ(Le32(bytes, f1 + 4), 0x1F600u);
  EXPECT_EQ(Le32(bytes, f1 + 8), 0u);
  EXPECT_EQ(Le32(bytes, f1 + 4104), uint32_t{'W'});
  EXPECT_EQ(bytes[f1 + 4112 + 'W'], 1);
  EXPECT_EQ(bytes[IO_FRAME_SIZE * 2 + 5020], 1);  // button 1 pressed in step 2
  EXPECT_EQ(bytes[IO_FRAME_SIZE * 3 + 5050], 1);  // wheel up in step 3
  EXPECT_EQ(Le32(bytes, IO_FRAME_SIZE * 2 + 5078), 0u);

  // Playback ignores window input and reproduces the run; the last frame's held keys stay.
  IO_Init({false, true, file});
  for (int step = 0; step < 8; ++step) {
    IO_OnKeyDown('Z', false);
    IO_Update();
    EXPECT_FALSE(IO_KeyHeld('Z'));
    if (step < 6) {
      EXPECT_EQ(Observe(), recorded[step]) << step;
    } else {
      EXPECT_TRUE(IO_KeyboardCheck('W')) << step;
      EXPECT_FALSE(IO_KeyboardCheckPressed('W')) << step;
      EXPECT_EQ(IO_GetKeyboardString(), recorded[5].text);
    }
  }
}

TEST_F(InputTest, BothSwitchesPlayBackOnly) {
  test::TempDir dir;
  const std::string file = dir.file("in.rec");
  ASSERT_TRUE(inputtest::WritePlaybackFile(file, {{{'X'}, {}, "hi", 3, 4}, {{}, {2}, "", 5, 6}}));
  IO_Shutdown();
  IO_Init({true, true, file});
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed('X'));
  EXPECT_STREQ(IO_GetKeyboardString(), "hi");
  EXPECT_EQ(IO_StepState().deviceX[0], 3);  // the recorded position places the mouse
  IO_Update();
  EXPECT_TRUE(IO_KeyReleased('X'));
  EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
  EXPECT_EQ(IO_StepState().deviceY[0], 6);
  IO_Shutdown();
  EXPECT_EQ(test::ReadFile(file).size(), 2u * IO_FRAME_SIZE);  // not truncated for recording

  // A playback file that cannot be opened leaves input cleared.
  IO_Init({false, true, dir.file("missing.rec")});
  IO_OnKeyDown('X', false);
  IO_Update();
  EXPECT_FALSE(IO_KeyboardCheck(1));
}

TEST_F(InputTest, PartialLastFramePlaysWithOneConsoleLine) {
  test::TempDir dir;
  const std::string file = dir.file("cut.rec");
  std::vector<uint8_t> bytes =
      inputtest::PlaybackFrames({{{'X'}, {}, "a", 0, 0}, {{'Y'}, {}, "b", 0, 0}});
  bytes.resize(IO_FRAME_SIZE + 8);  // the second frame's last character and first string entry
  test::WriteFile(file, std::string(bytes.begin(), bytes.end()));
  test::CaptureConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  IO_Shutdown();
  IO_Init({false, true, file});
  DebugConsole = saved;
  EXPECT_NE(console.Text().find("partial frame"), std::string::npos) << console.Text();
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed('X'));
  IO_Update();
  EXPECT_STREQ(IO_GetKeyboardString(), "b");  // what the cut frame reaches
  EXPECT_TRUE(IO_KeyHeld('X'));               // the rest stays from the frame before
  EXPECT_FALSE(IO_KeyPressed('X'));
}

TEST(InputFrameTest, HostileFrames) {
  // 1025 string values that are no code points read as 1024 U+FFFD and a terminator.
  std::vector<uint8_t> frame(IO_FRAME_SIZE, 0);
  for (int i = 0; i <= IO_STRING_CAPACITY; ++i) {
    const uint32_t v = 0x110000;
    memcpy(&frame[4 + 4 * i], &v, 4);
  }
  InputStepState s;
  IO_DecodeFrame(frame.data(), IO_FRAME_SIZE, &s);
  for (int i = 0; i < IO_STRING_CAPACITY; ++i)
    ASSERT_EQ(s.string[i], 0xFFFDu) << i;
  EXPECT_EQ(s.string[IO_STRING_CAPACITY], 0u);
  // A short frame fills only what it reaches.
  InputStepState t;
  t.lastKey = 77;
  IO_DecodeFrame(frame.data(), 4 + 4100 + 2, &t);
  EXPECT_EQ(t.lastKey, 77);
  IO_DecodeFrame(frame.data(), 0, &t);
  IO_DecodeFrame(frame.data(), -5, &t);
}

}  // namespace
