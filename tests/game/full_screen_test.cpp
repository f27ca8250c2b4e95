// Full screen in the step harness, on SDL's offscreen driver, whose screen is 1024 x 768: the
// 1280 x 800 window is made 1024 x 640 to fit it, and full screen covers the screen with a 4:3
// back buffer of 1024 x 768. The game's 16:9 picture is letter-boxed (rows 96 to 671), and the
// back buffer outside it is black whatever the rooms draw past the GUI's edges (the window
// colour of the game's data is white). The paused screen covers the rows the live picture
// covered, windowed and full screen. And the real runner started with full screen saved, on a
// virtual X display without a window manager: its window covers the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game_harness.h"
#include "host/window.h"
#include "render/display.h"
#include "render/surface.h"
#include "support/wait_until.h"
#include "virtual_display.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace full_screen_test {

namespace {

using gametest::Frame;
using gametest::GameTest;

constexpr uint8_t kEscape = 27;

// The back buffer as the frame left it (read inside the frame, before it is shown).
Frame ReadBackBuffer() {
  Frame f;
  f.width = Display_BackBufferWidth();
  f.height = Display_BackBufferHeight();
  f.bytes = Screen_ReadPixels(0, 0, f.width, f.height);
  return f;
}

bool BlackRow(const Frame& f, int32_t y) {
  for (int32_t x = 0; x < f.width; ++x) {
    const auto p = f.At(x, y);
    if (p[0] != 0 || p[1] != 0 || p[2] != 0) return false;
  }
  return true;
}

// The rows the picture spans: every row outside is black to its last pixel, and the first and
// last rows inside are not.
struct Rows {
  int32_t first = -1, last = -1;
  bool operator==(const Rows&) const = default;
};
// The rows of a 16:9 picture as wide as the frame, centred.
Rows LetterBox(const Frame& f) {
  const int32_t shown = f.width * 9 / 16, top = (f.height - shown) / 2;
  return {top, top + shown - 1};
}
Rows PictureRows(const Frame& f) {
  Rows r;
  for (int32_t y = 0; y < f.height; ++y)
    if (!BlackRow(f, y)) {
      if (r.first < 0) r.first = y;
      r.last = y;
    }
  for (int32_t y = r.first + 1; y < r.last; ++y)
    if (BlackRow(f, y)) return {-2, y};  // a black band inside the picture
  return r;
}

class FullScreenTest : public GameTest {
 protected:
  void WriteSettings(bool fullScreen) const {
    const std::string path = SaveFile("OPTIONS.sav");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteFile(path, std::string("[opt]\nsize=\"2\"\nfull=\"") + (fullScreen ? "1" : "0") +
                              "\"\nbgm=\"0\"\nsfx=\"0\"\n");
  }
};

// The account prompt, the first front-end room: its Game Start reads full screen from the
// settings. Its 16:9 surface fills the letter-box rows exactly (the room's colour at both edge
// rows, to the first and last column) and the bars above and below are black.
TEST_F(FullScreenTest, TheAccountPromptIsLetterBoxedBetweenBlackBars) {
  WriteSettings(true);
  StartRoom("rm_login");
  WindowSize(1280, 800);
  constexpr int32_t kLook = 20;  // the switch takes effect after ten frames
  Frame shown;
  OnFrame([&](int32_t frame) {
    if (frame == kLook) shown = ReadBackBuffer();
  });
  ASSERT_EQ(Run(kLook + 1), 0) << Log();
  ASSERT_FALSE(shown.bytes.empty());
  ASSERT_GT(shown.height * 16, shown.width * 9) << "a back buffer taller than 16:9";
  const Rows rows = LetterBox(shown);
  EXPECT_EQ(PictureRows(shown), rows);
  const uint8_t room[3] = {0xF4, 0xEC, 0xE0};  // the room's colour 0xE0ECF4, red first
  for (const int32_t y : {rows.first, rows.last})
    for (const int32_t x : {0, shown.width - 1}) {
      const auto p = shown.At(x, y);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], room[c], 2) << x << ", " << y;
    }
}

// A level, live and paused, in each window state: the picture spans the same rows before the
// start key and in the paused screen three steps after it (the screenshot over the backdrop),
// and outside them the back buffer is black. The level's overlays draw bars 10 px past the GUI's
// top and bottom edges, and the paused screen's backdrop reaches 10 px past its bottom.
TEST_F(FullScreenTest, ALevelAndItsPausedScreenCoverTheSameRows) {
  const struct {
    const char* state;
    int32_t width, height;
    bool fullScreen;
  } cases[] = {
      {"full screen from a 1280 x 800 window", 1280, 800, true},
      {"a 1280 x 720 window", 1280, 720, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    std::vector<inputtest::PlaybackStep> keys(25);
    const int32_t open = static_cast<int32_t>(keys.size());
    keys.push_back({{kEscape}});
    keys.resize(keys.size() + 3);
    Playback(keys);
    StartRoom("rm_screens");
    WindowSize(c.width, c.height);
    BeforeFirstStep([&c] {
      if (c.fullScreen) Window_SetFullscreen(true);
    });
    Frame live, paused;
    OnFrame([&](int32_t frame) {
      if (frame == open - 1) live = ReadBackBuffer();
      if (frame == open + 2) paused = ReadBackBuffer();
    });
    ASSERT_EQ(Run(open + 3), 0) << Log();
    ASSERT_FALSE(live.bytes.empty());
    ASSERT_FALSE(paused.bytes.empty());
    EXPECT_EQ(PictureRows(live), LetterBox(live));
    EXPECT_EQ(PictureRows(paused), LetterBox(live));
    EXPECT_EQ(paused.height, live.height);
  }
}

// Full screen saved, on a 1280 x 800 display without a window manager, where no one carries out
// SDL's full-screen switch: the window the runner made at the header's 640 x 360 must be sized
// and placed over the screen by the runner itself, as when the options switch full screen on.
// The account prompt's 16:9 picture then spans the screen's width, letter-boxed between black
// bars: at the first and last column, the room's colour on rows 40 to 759 and black outside.
TEST(FullScreenLaunchTest, ASavedFullScreenCoversADisplayWithoutAWindowManager) {
  constexpr int32_t kWidth = 1280, kHeight = 800, kTop = 40, kBottom = 759;
  test::TempDir dir;
  xtest::VirtualDisplay display(kWidth, kHeight, dir.file("xvfb.log"));
  if (!display.started()) GTEST_SKIP() << "no virtual display: " << display.why();
  const std::string settings = dir.file("data/tarnwick/OPTIONS.sav");
  std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
  test::WriteFile(settings, "[opt]\nsize=\"2\"\nfull=\"1\"\nbgm=\"0\"\nsfx=\"0\"\n");
  xtest::Child runner(TARNWICK_PATH,
                      {"-game", gametest::GameDataFolder() + "/game.win", "-noerrors"},
                      display.RunnerEnvironment(dir.file("data")), dir.file("out"));

  const xtest::WindowRect screen{0, 0, kWidth, kHeight};
  const uint8_t room[3] = {0xF4, 0xEC, 0xE0};  // the account prompt's colour 0xE0ECF4, red first
  auto expected = [&](int32_t y, int c) { return y >= kTop && y <= kBottom ? room[c] : 0; };
  // The first row of a column that differs from the picture expected there (-1: none).
  auto wrongRow = [&](const xtest::Screenshot& shot, int32_t x) {
    for (int32_t y = 0; y < shot.height; ++y)
      for (int c = 0; c < 3; ++c)
        if (std::abs(shot.At(x, y)[c] - expected(y, c)) > 2) return y;
    return -1;
  };
  bool shown = false;
  xtest::WindowRect window;
  xtest::Screenshot shot;
  // The switch takes effect ten frames into the game; a sanitizer build takes a while to start.
  test::WaitUntil(
      [&] {
        if (!runner.Running()) return true;
        shown = display.FindWindow("Tarnwick", &window);
        if (!shown || !(window == screen)) return false;
        shot = display.Capture();
        return shot.width == kWidth && wrongRow(shot, 0) < 0 && wrongRow(shot, kWidth - 1) < 0;
      },
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); },
      std::chrono::seconds(180));
  ASSERT_TRUE(runner.Running()) << test::ReadFile(dir.file("out"));
  ASSERT_TRUE(shown) << "no window named Tarnwick on the display";
  EXPECT_EQ(window, screen);
  ASSERT_EQ(shot.width, kWidth);
  EXPECT_EQ(wrongRow(shot, 0), -1);
  EXPECT_EQ(wrongRow(shot, kWidth - 1), -1);
}

}  // namespace

}  // namespace full_screen_test
