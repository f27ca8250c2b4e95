// The runner creates the graphics device at "Init Graphics": the real binary on a
// builder-made game, on SDL's offscreen driver.
#include <gtest/gtest.h>
#include <string>

#include "builder/builder.h"
#include "game_manifest.h"
#include "runner_run.h"
#include "support/temp_dir.h"

namespace {

TEST(RunnerGraphics, InitGraphicsCreatesTheDeviceOnTheSoftwareRenderer) {
  test::TempDir dir;
  builder::GameDataBuilder b;
  const builder::ManifestResult r = builder::Manifest_Parse(
      tarnwick::GameTable_ManifestLines() + "room name=rm_start\n", dir.str(), b);
  ASSERT_TRUE(r.ok) << r.error;
  b.header.window_width = 320;
  b.header.window_height = 200;
  const std::string game = dir.file("g.win");
  ASSERT_EQ(b.Write(game), "");
  std::string text;
  EXPECT_EQ(rendertest::RunTarnwickHeadless(dir, game, &text), 0)
      << test::ReadFile(dir.file("out.txt"));
  const size_t init = text.find("GR_D3D_Init()\n");
  const size_t device = text.find("DirectX11: Using warp device\n");
  const size_t textures = text.find("Background_InitTextures()\n");
  ASSERT_NE(init, std::string::npos) << text;
  ASSERT_NE(device, std::string::npos) << text;
  EXPECT_LT(init, device);
  EXPECT_LT(device, textures);
  EXPECT_EQ(text.find("Win32 function failed"), std::string::npos) << text;
}

// Without "-headless" the first frame is begun, ended and paced: the GL swap chain has no output
// to wait on, so pacing falls back to sleeping, once. The game has no room at the start of its
// order, so it ends after that frame. (The splash is drawn in-process by the graphics tests:
// Mesa's driver, unloaded with the window at exit, leaves a few blocks the leak check counts.)
TEST(RunnerGraphics, TheFirstFramePassesThroughTheRendererAndItsPacing) {
  test::TempDir dir;
  builder::GameDataBuilder b;
  const builder::ManifestResult r = builder::Manifest_Parse(
      tarnwick::GameTable_ManifestLines() + "room name=rm_start\n", dir.str(), b);
  ASSERT_TRUE(r.ok) << r.error;
  b.header.window_width = 64;
  b.header.window_height = 32;
  b.header.room_order = std::vector<int32_t>{3};
  const std::string game = dir.file("g.win"), log = dir.file("run.log");
  ASSERT_EQ(b.Write(game), "");
  const std::string command = std::string("SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 '") +
                              TARNWICK_PATH + "' -game '" + game + "' -noerrors -debugoutput '" +
                              log + "' >'" + dir.file("out.txt") + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << test::ReadFile(dir.file("out.txt"));
  const std::string text = test::ReadFile(log);
  const size_t splash = text.find("Splash!\n");  // start-up's step before the frames
  const size_t fallback = text.find(
      "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
  ASSERT_NE(splash, std::string::npos) << text;
  ASSERT_NE(fallback, std::string::npos) << text;
  EXPECT_LT(splash, fallback);
  EXPECT_EQ(text.find("Vsync timing not supported", fallback + 1), std::string::npos) << text;
  EXPECT_EQ(text.find("Win32 function failed"), std::string::npos) << text;
  EXPECT_EQ(text.find("Draw failed"), std::string::npos) << text;
}

}  // namespace
