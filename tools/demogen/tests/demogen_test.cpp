// Demo scripts: what the parser refuses, and the recorded frames' key edges step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demogen/demogen.h"
#include "input/input.h"
#include "support/temp_dir.h"

namespace {

using demogen::Segment;

TEST(DemoScript, FaultsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } rows[] = {
      {"hold steps=2 keys=z,kp9", "d.txt:1: unknown key \"kp9\""},
      {"hold steps=2\npress keys=z", "d.txt:2: unknown directive \"press\""},
      {"hold steps=1\nend", "d.txt:2: end without repeat"},
      {"repeat times=2\nhold steps=1\nrepeat times=3\nhold steps=1\nend",
       "d.txt:1: repeat without end"},
      {"hold keys=z", "d.txt:1: "},
      {"repeat times=100000\nrepeat times=100\nhold steps=1\nend\nend",
       "d.txt:5: the demo is longer than an hour"},
  };
  for (const auto& row : rows) {
    std::vector<Segment> segments{{1, {}}};
    const std::string error = demogen::Demo_Parse(row.text, "d.txt", &segments);
    EXPECT_EQ(error.rfind(row.error, 0), 0u) << row.text << " -> " << error;
    EXPECT_EQ(segments.size(), 1u) << "left alone on a fault";
  }
}

// Repeats unroll in order; each step is one frame whose held keys, presses and releases are what
// the keyboard did, with the typed letter in keyboard_string.
TEST(DemoScript, RecordsOneFramePerStepWithTheKeysEdges) {
  std::vector<Segment> segments;
  ASSERT_EQ(demogen::Demo_Parse("# c\nhold steps=2\nrepeat times=2\nhold steps=1 keys=z\n"
                                "hold steps=1\nend\nhold steps=2 keys=right,z\n",
                                "d.txt", &segments),
            "");
  test::TempDir dir;
  const std::string path = dir.file("demo.rec");
  ASSERT_EQ(demogen::Demo_Record(segments, path), "");
  const std::string bytes = test::ReadFile(path);
  ASSERT_EQ(bytes.size(), 8u * IO_FRAME_SIZE);
  constexpr uint8_t kZ = 90, kRight = 39;
  const struct {
    int zHeld, zPressed, zReleased, rightHeld;
  } want[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0},
              {1, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 1}, {1, 0, 0, 1}};
  for (size_t step = 0; step < 8; ++step) {
    InputStepState s;
    IO_DecodeFrame(reinterpret_cast<const uint8_t*>(bytes.data()) + step * IO_FRAME_SIZE,
                   IO_FRAME_SIZE, &s);
    EXPECT_EQ(s.keyHeld[kZ], want[step].zHeld) << step;
    EXPECT_EQ(s.keyPressed[kZ], want[step].zPressed) << step;
    EXPECT_EQ(s.keyReleased[kZ], want[step].zReleased) << step;
    EXPECT_EQ(s.keyHeld[kRight], want[step].rightHeld) << step;
    if (step == 2) {
      EXPECT_EQ(s.string[0], static_cast<uint32_t>('z'));
    }
  }
  EXPECT_EQ(demogen::Demo_Record(segments, dir.file("no/such/folder/demo.rec")).rfind("cannot", 0),
            0u);
}

// Keys held from the very first step are not lost to the input module's first latch: played back,
// they are held (and pressed) at step 0 and stay held until the script lets go of them.
TEST(DemoScript, KeysOfTheFirstStepPlayBackFromStepZero) {
  std::vector<Segment> segments;
  ASSERT_EQ(demogen::Demo_Parse("hold steps=3 keys=right,z\nhold steps=1 keys=z\n", "d.txt",
                                &segments),
            "");
  test::TempDir dir;
  const std::string path = dir.file("demo.rec");
  ASSERT_EQ(demogen::Demo_Record(segments, path), "");
  IO_ResetProcessState();
  InputSettings playback;
  playback.playback = true;
  playback.file = path;
  IO_Init(playback);
  constexpr uint32_t kZ = 90, kRight = 39;
  const struct {
    bool zHeld, zPressed, rightHeld, rightReleased;
  } want[] = {{true, true, true, false},
              {true, false, true, false},
              {true, false, true, false},
              {true, false, false, true}};
  for (size_t step = 0; step < 4; ++step) {
    IO_Update();
    EXPECT_EQ(IO_KeyHeld(kZ), want[step].zHeld) << step;
    EXPECT_EQ(IO_KeyPressed(kZ), want[step].zPressed) << step;
    EXPECT_EQ(IO_KeyHeld(kRight), want[step].rightHeld) << step;
    EXPECT_EQ(IO_KeyReleased(kRight), want[step].rightReleased) << step;
  }
  EXPECT_STREQ(IO_GetKeyboardString(), "z");
  IO_ResetProcessState();
}

}  // namespace
