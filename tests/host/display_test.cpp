// Display-mode presets of the options and the splash letter-box.
#include "host/display.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/paths.h"
#include "host/command_line.h"
#include "host/options.h"
#include "support/temp_dir.h"

namespace {

TEST(Display, ModePresetsFromOptions) {
  GameOptions o;
  DisplayModeRequest none = Graphics_DisplayModeFromOptions(o);
  EXPECT_EQ(none.width, -1);
  EXPECT_EQ(none.frequency, -1);
  EXPECT_EQ(none.colourDepth, -1);
  o.resolutionCode = 5;
  o.frequencyCode = 3;
  o.colourDepthCode = 1;
  DisplayModeRequest r = Graphics_DisplayModeFromOptions(o);
  EXPECT_EQ(r.width, 1280);
  EXPECT_EQ(r.height, 1024);
  EXPECT_EQ(r.frequency, 85);
  EXPECT_EQ(r.colourDepth, 16);
  o.resolutionCode = 7;
  o.frequencyCode = 0;
  o.colourDepthCode = 2;
  r = Graphics_DisplayModeFromOptions(o);
  EXPECT_EQ(r.width, -1);
  EXPECT_EQ(r.frequency, -1);
  EXPECT_EQ(r.colourDepth, 32);
}

TEST(Display, SplashLetterBox) {
  // A wide window: the image spans the height and is centred horizontally.
  SplashRect wide = Splash_LetterBox(1600, 800, 400, 400);
  EXPECT_DOUBLE_EQ(wide.x0, 0.25);
  EXPECT_DOUBLE_EQ(wide.x1, 0.75);
  EXPECT_DOUBLE_EQ(wide.y0, 0.0);
  // A tall window: full width, centred vertically.
  SplashRect tall = Splash_LetterBox(400, 800, 400, 400);
  EXPECT_DOUBLE_EQ(tall.y0, 0.25);
  EXPECT_DOUBLE_EQ(tall.x0, 0.0);
  // Equal aspects and zero heights fill the window.
  SplashRect same = Splash_LetterBox(800, 600, 400, 300);
  EXPECT_DOUBLE_EQ(same.x0, 0.0);
  EXPECT_DOUBLE_EQ(same.y1, 1.0);
  SplashRect zero = Splash_LetterBox(800, 0, 400, 300);
  EXPECT_DOUBLE_EQ(zero.x1, 1.0);
}

}  // namespace

namespace {

std::string g_drawn;
int g_draws = 0;
void CountDraw(const uint8_t* png, size_t size) {
  ++g_draws;
  g_drawn.assign(reinterpret_cast<const char*>(png), size);
}

TEST(Display, TheSplashGoesToTheRendererUnlessHeadless) {
  test::TempDir dir;
  std::ofstream(dir.file("splash.png"), std::ios::binary) << "not really a png";
  Paths_SetGameDirectory(dir.str() + "/");
  Runner_SetSplashDrawer(CountDraw);
  struct Case {
    std::vector<std::string> args;
    int draws;
  };
  for (const Case& c : {Case{{"tarnwick"}, 1}, Case{{"tarnwick", "-headless"}, 0}}) {
    CommandLine_ResetProcessState();
    Runner_ParseArguments(c.args);
    g_draws = 0;
    Runner_ShowSplash();
    EXPECT_EQ(g_draws, c.draws) << c.args.size();
  }
  EXPECT_EQ(g_drawn, "not really a png");
  Runner_SetSplashDrawer(nullptr);
  CommandLine_ResetProcessState();
  Paths_Reset();
}

}  // namespace
