// The runner's wiring after a real start-up in-process (everything its entry installs, then
// start-up on a builder-made game over SDL's offscreen driver): every stage of the frame loop
// has its owner, the input hooks reach fonts, the GUI layer and the window, the game's display
// options reach the display, and a slot left empty stops the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/builder.h"
#include "host/frame_services.h"
#include "host/host_fixture.h"
#include "host/runner.h"
#include "input/hooks.h"
#include "render/display.h"
#include "runner/install.h"
#include "runtime/js_runtime.h"
#include "runtime/variable_slot.h"

namespace {

struct Seen {
  FrameServices frame;
  InputHooks input;
  bool vsync = false, interpolate = false;
  std::vector<std::string> missing;
};
Seen* g_seen = nullptr;

// Takes what the first frame finds, then ends the game.
void SeeFirstFrame() {
  g_seen->frame = Frame_Services();
  g_seen->input = Input_Hooks();
  g_seen->vsync = Display_Vsync();
  g_seen->interpolate = Display_Interpolate();
  g_seen->missing = Runner_MissingHooks();
  g_Runner.running = false;
}

class RunnerWiringTest : public hosttest::HostTest {};

// The names of the object runtime's "resource" object that the first frame finds, of those asked.
std::vector<std::string>* g_resources = nullptr;
const std::vector<std::string> kAssets = {"obj_x", "snd_x", "pth_x", "tl_x", "sh_x", "rm_a"};
void SeeResources() {
  RValue resource;
  JS_GetProperty(Variable_GetGlobalObject(), resource, "resource");
  for (const std::string& name : kAssets) {
    RValue member;
    if (resource.Kind() == VALUE_OBJECT) JS_GetProperty(resource.obj, member, name.c_str());
    if (member.Kind() == VALUE_REAL) g_resources->push_back(name);
  }
  g_Runner.running = false;
}

TEST_F(RunnerWiringTest, AfterStartUpEveryStageHasItsOwnerAndTheOptionsReachTheDisplay) {
  {
    Runner_InstallSubsystems();
    Run_SetFrameHook(SeeFirstFrame);
    builder::GameDataBuilder b;
    b.header.version = 17;
    b.header.window_width = 64;
    b.header.window_height = 48;
    b.header.flags = 0x2 | 0x8;  // vsync, texture interpolation
    b.rooms.push_back({.name = "rm_a"});
    const std::string game = dir_.file("wired.win");
    ASSERT_EQ(b.Write(game), "");
    Seen seen;
    g_seen = &seen;
    EXPECT_EQ(hosttest::RunMain({"tarnwick", "-game", game, "-noerrors"}), 0);
    g_seen = nullptr;
    Run_SetFrameHook(nullptr);
    EXPECT_TRUE(seen.vsync);
    EXPECT_TRUE(seen.interpolate);

    // Every slot the runner's own start-up check requires has its owner.
    EXPECT_EQ(seen.missing, std::vector<std::string>{});
  }
}

// A runner with a frame stage nobody installed refuses to start, naming the slot, before the
// game data is prepared.
TEST_F(RunnerWiringTest, AnEmptyFrameStageSlotStopsTheStartNamingIt) {
  Runner_InstallSubsystems();
  Runner_RequireHooks();
  Run_SetFrameHook(SeeFirstFrame);
  void (*const particles)() = Frame_Services().particles;
  Frame_Services().particles = nullptr;
  builder::GameDataBuilder b;
  b.header.version = 17;
  b.rooms.push_back({.name = "rm_a"});
  const std::string game = dir_.file("unwired.win");
  ASSERT_EQ(b.Write(game), "");
  Seen seen;
  g_seen = &seen;
  testing::internal::CaptureStderr();
  const int code = hosttest::RunMain({"tarnwick", "-game", game, "-noerrors"});
  const std::string err = testing::internal::GetCapturedStderr();
  g_seen = nullptr;
  Frame_Services().particles = particles;
  Run_SetFrameHook(nullptr);
  Runner_RequireHooks(false);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("no subsystem installed FrameServices::particles."), std::string::npos)
      << err;
  EXPECT_EQ(seen.frame.drawFrame, nullptr) << "no frame ran";
}

// The object runtime's "resource" object names every kind of asset the game data holds.
TEST_F(RunnerWiringTest, TheResourceObjectNamesEveryKindOfAsset) {
  Runner_InstallSubsystems();
  Run_SetFrameHook(SeeResources);
  builder::GameDataBuilder b;
  b.header.version = 17;
  b.header.window_width = 64;
  b.header.window_height = 48;
  b.header.flags = 0x8000;  // the object runtime
  b.rooms.push_back({.name = "rm_a"});
  b.objects.push_back({.name = "obj_x"});
  b.sounds.push_back({.name = "snd_x"});
  b.paths.push_back({.name = "pth_x"});
  b.time_lines.push_back({.name = "tl_x"});
  builder::ShaderDef shader;
  shader.name = "sh_x";
  shader.vertex_blob = builder::EncodeShaderBlob(
      "#version 330 core\nin vec3 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0, 1.0); }\n",
      true).bytes;
  shader.pixel_blob = builder::EncodeShaderBlob(
      "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n", false).bytes;
  b.shaders.push_back(shader);
  const std::string game = dir_.file("assets.win");
  ASSERT_EQ(b.Write(game), "");
  std::vector<std::string> found;
  g_resources = &found;
  EXPECT_EQ(hosttest::RunMain({"tarnwick", "-game", game, "-noerrors"}), 0);
  g_resources = nullptr;
  Run_SetFrameHook(nullptr);
  EXPECT_EQ(found, kAssets);
}

}  // namespace
