// Full screen in the step harness, on SDL's offscreen driver, whose screen is 1024 x 768: the
// 1280 x 800 window is made 1024 x 640 to fit it, and full screen covers the screen with a 4:3
// back buffer of 1024 x 768. The game's 16:9 picture is letter-boxed (rows 96 to 671), and the
// back buffer outside it is black whatever the rooms draw past the GUI's edges (the window
// colour of the game's data is white). The paused screen covers the rows the live picture
// covered, windowed and full screen. And the real runner on a virtual X display: started with
// full screen saved, without a window manager, its window covers the screen; full screen
// switched off from the options, with or without a manager, gives the windowed window back,
// also after a switch off and on again before the window was back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game_harness.h"
#include "player_steps.h"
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

// The options screen's full-screen switch in the real runner on a virtual X display, with and
// without a window manager, the keys pressed as a new player would (a playback file): offline at
// the account prompt, through the splash to the title menu, Options, down to Full Screen. From
// the window scale saved, full screen on and then off, the scale one up, on and off again; or,
// started with full screen saved, off; or on, then off and on again before the way back to a
// window has run (both keys in one step, or a few steps apart), then off. Each way back gives a
// window of the game's windowed size (640 x 360 times the scale) in the middle of the screen,
// without the manager's full-screen state. (A game that asks every frame for its windowed size
// while full screen once held the switch back off for good, and the window kept the screen's
// size. A switch on while the window was still the screen's once saved the screen's size as the
// one to go back to: where the game's windowed width is the screen's, nothing mended it.)
enum class Plan {
  kTwoScales,   // on and off, the scale one up, on and off again
  kSavedOff,    // started in full screen, off
  kQuickOffOn,  // on; off and on again `gap` steps apart, before the way back ran; off
};

struct SwitchCase {
  const char* name;
  int32_t width, height;  // the screen
  int32_t scale;          // the window scale saved
  Plan plan;
  int32_t gap = 0;  // kQuickOffOn: steps from the off to the on (0: both keys in one step)
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

// The keys: offline, the splash's course, Options, Full Screen; then each switch and scale
// change, with enough steps after each for the window to settle and the test to look at it.
std::vector<inputtest::PlaybackStep> SwitchKeys(const SwitchCase& c) {
  using gametest::Hold;
  using gametest::Then;
  constexpr uint8_t kAccept = 'Z', kBack = 'X', kUp = 38, kDown = 40, kLeft = 37, kRight = 39;
  constexpr int kSettle = 240;  // four seconds at the game's speed
  std::vector<inputtest::PlaybackStep> keys =
      Then(Then(Hold({}, 0, 60), Hold({kBack}, 3, 420)),
           Then(Then(Hold({kDown}, 3, 10), Hold({kAccept}, 3, 20)), Hold({kDown}, 3, 10)));
  if (c.plan == Plan::kSavedOff) return Then(keys, Hold({kLeft}, 3, kSettle));
  if (c.plan == Plan::kQuickOffOn) {
    // The display resets ten steps after a switch, so the on comes before the off has run;
    // thirty steps let that reset pass before the last off.
    constexpr int kReset = 30;
    keys = Then(keys, Hold({kRight}, 3, kSettle));
    keys = Then(keys, c.gap == 0 ? Hold({kLeft, kRight}, 3, kReset)
                                 : Then(Hold({kLeft}, 1, c.gap - 1), Hold({kRight}, 3, kReset)));
    return Then(keys, Hold({kLeft}, 3, kSettle));
  }
  keys = Then(Then(keys, Hold({kRight}, 3, kSettle)), Hold({kLeft}, 3, kSettle));
  keys = Then(Then(keys, Hold({kUp}, 3, 10)), Then(Hold({kRight}, 3, 60), Hold({kDown}, 3, 10)));
  return Then(Then(keys, Hold({kRight}, 3, kSettle)), Hold({kLeft}, 3, kSettle));
}

class FullScreenSwitchTest : public ::testing::TestWithParam<SwitchCase> {
 protected:
  // The states the runner's window passes through, in order, as the keys play.
  struct Expected {
    bool fullScreen;
    int32_t scale;  // windowed: the window is 640 x 360 times it
  };
  void Play(bool manager) {
    const SwitchCase& c = GetParam();
    test::TempDir dir;
    xtest::VirtualDisplay display(c.width, c.height, dir.file("xvfb.log"));
    if (!display.started()) GTEST_SKIP() << "no virtual display: " << display.why();
    if (manager) {
      ASSERT_TRUE(display.StartWindowManager(dir.file("wm.log"))) << display.why();
    }
    const std::string settings = dir.file("data/tarnwick/OPTIONS.sav");
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    test::WriteFile(settings, "[opt]\nsize=\"" + std::to_string(c.scale) + "\"\nfull=\"" +
                                  (c.plan == Plan::kSavedOff ? "1" : "0") +
                                  "\"\nbgm=\"0\"\nsfx=\"0\"\n");
    const std::string keys = dir.file("keys.rec");
    ASSERT_TRUE(inputtest::WritePlaybackFile(keys, SwitchKeys(c)));
    xtest::Child runner(
        TARNWICK_PATH,
        {"-game", gametest::GameDataFolder() + "/game.win", "-noerrors", "-playback", keys},
        display.RunnerEnvironment(dir.file("data")), dir.file("out"));

    std::vector<Expected> states;
    switch (c.plan) {
      case Plan::kTwoScales:
        states = {{false, c.scale},     {true, 0}, {false, c.scale},
                  {false, c.scale + 1}, {true, 0}, {false, c.scale + 1}};
        break;
      case Plan::kSavedOff:
        states = {{true, 0}, {false, c.scale}};
        break;
      case Plan::kQuickOffOn:  // the quick off and on keeps full screen throughout
        states = {{false, c.scale}, {true, 0}, {false, c.scale}};
        break;
    }
    xtest::WindowRect client;
    xtest::ManagedState managed;
    bool found = false;
    auto look = [&] { found = display.FindWindow("Tarnwick", &client, &managed); };
    auto holds = [&](const Expected& e) {
      if (!found) return false;
      if (e.fullScreen)
        return client == xtest::WindowRect{0, 0, c.width, c.height} &&
               managed.fullScreen == manager;
      // The client area in the middle, or the frame a manager drew around it (it may centre the
      // window by its frame, as it places new windows).
      auto centred = [](int32_t at, int32_t size, int32_t screen) {
        return std::abs(2 * at + size - screen) <= 1;
      };
      const int32_t frameWidth = client.width + managed.left + managed.right;
      const int32_t frameHeight = client.height + managed.top + managed.bottom;
      return client.width == 640 * e.scale && client.height == 360 * e.scale &&
             !managed.fullScreen &&
             ((centred(client.x, client.width, c.width) &&
               centred(client.y, client.height, c.height)) ||
              (centred(client.x - managed.left, frameWidth, c.width) &&
               centred(client.y - managed.top, frameHeight, c.height)));
    };
    for (size_t i = 0; i < states.size(); ++i) {
      SCOPED_TRACE("state " + std::to_string(i) + (states[i].fullScreen ? ": full screen" : ""));
      // A sanitizer build takes a while to start; each state lasts four seconds of frames.
      const bool reached = test::WaitUntil(
          [&] {
            if (!runner.Running()) return true;
            look();
            return holds(states[i]);
          },
          [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); },
          std::chrono::seconds(i == 0 ? 180 : 120));
      ASSERT_TRUE(runner.Running()) << test::ReadFile(dir.file("out"));
      ASSERT_TRUE(found) << "no window named Tarnwick on the display";
      ASSERT_TRUE(reached) << "the window is " << ::testing::PrintToString(client)
                           << (managed.fullScreen ? ", kept full screen" : "")
                           << "\n" << test::ReadFile(dir.file("out"));
    }
    // The window stays as it came back, whatever the manager does after.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    look();
    EXPECT_TRUE(holds(states.back())) << ::testing::PrintToString(client);
  }
};

using FullScreenSwitchWithoutManagerTest = FullScreenSwitchTest;
using FullScreenSwitchUnderOpenboxTest = FullScreenSwitchTest;

TEST_P(FullScreenSwitchWithoutManagerTest, EveryWayBackGivesTheWindowedSizeInTheMiddle) {
  Play(false);
}
TEST_P(FullScreenSwitchUnderOpenboxTest, EveryWayBackGivesTheWindowedSizeInTheMiddle) {
  Play(true);
}

const SwitchCase kSwitchCases[] = {
    {"Wide1xThen2x", 1920, 1080, 1, Plan::kTwoScales},
    {"Narrow1xThen2x", 1280, 800, 1, Plan::kTwoScales},
    {"WideSaved2x", 1920, 1080, 2, Plan::kSavedOff},
    {"NarrowSaved1x", 1280, 800, 1, Plan::kSavedOff},
    // Where the windowed width is the screen's, the game's own size request cannot mend a
    // window left at the screen's size.
    {"NarrowQuickOffOnInOneStep2x", 1280, 800, 2, Plan::kQuickOffOn, 0},
    {"NarrowQuickOffOnFiveStepsApart2x", 1280, 800, 2, Plan::kQuickOffOn, 5},
    {"WideQuickOffOnInOneStep2x", 1920, 1080, 2, Plan::kQuickOffOn, 0},
};
auto CaseName = [](const ::testing::TestParamInfo<SwitchCase>& info) {
  return std::string(info.param.name);
};
INSTANTIATE_TEST_SUITE_P(Screens, FullScreenSwitchWithoutManagerTest,
                         ::testing::ValuesIn(kSwitchCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Screens, FullScreenSwitchUnderOpenboxTest,
                         ::testing::ValuesIn(kSwitchCases), CaseName);

}  // namespace

}  // namespace full_screen_test
