// The runner's wiring after a real start-up in-process (everything its entry installs, then
// start-up on a builder-made game over SDL's offscreen driver): every stage of the frame loop
// has its owner, the input hooks reach fonts, the GUI layer and the window, and the game's
// display options reach the display.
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

namespace {

struct Seen {
  FrameServices frame;
  InputHooks input;
  bool vsync = false, interpolate = false;
};
Seen* g_seen = nullptr;

// Takes what the first frame finds, then ends the game.
void SeeFirstFrame() {
  g_seen->frame = Frame_Services();
  g_seen->input = Input_Hooks();
  g_seen->vsync = Display_Vsync();
  g_seen->interpolate = Display_Interpolate();
  g_Runner.running = false;
}

class RunnerWiringTest : public hosttest::HostTest {};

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

    // Open: the tests' trace, the debugger's per-game reset and the store's callbacks
    // (steamTick), which belong to the debugger link and the store services.
    const FrameServices& f = seen.frame;
#define HOOK(name) {#name, f.name != nullptr}
    const std::vector<std::pair<const char*, bool>> hooks = {
        HOOK(graphicsBeginFrame),  HOOK(graphicsEndFrame),   HOOK(resetRenderState),
        HOOK(drawFrame),           HOOK(fitToViews),         HOOK(applyClientSize),
        HOOK(resetDisplay),        HOOK(audioTick),          HOOK(audioStopAll),
        HOOK(ioUpdate),            HOOK(keyboardEvents),     HOOK(joystickEvents),
        HOOK(mouseEvents),         HOOK(virtualKeys),        HOOK(gamepadPoll),
        HOOK(sequenceStepBegin),   HOOK(sequenceUpdateRoom), HOOK(sequenceStep),
        HOOK(sequenceStepEnd),     HOOK(sequenceMessages),   HOOK(sequenceAsyncEvent),
        HOOK(layerAnimation),      HOOK(physicsStep),        HOOK(collisionPass),
        HOOK(particles),           HOOK(particlesPendingDepths), HOOK(particlesRoomEnd),
        HOOK(particlesRoomStart),  HOOK(networkTick),
        HOOK(debugTick),           HOOK(asyncEvents),        HOOK(callbackDrain),
        HOOK(queuedLoad),          HOOK(platformFrameUpdate), HOOK(pushNotificationPoll),
        HOOK(profilerBeginFrame),  HOOK(profilerEndFrame),   HOOK(profilerRunning),
        HOOK(profilerLastFrameTime), HOOK(profilerSample),   HOOK(profilerStepSample),
        HOOK(debugTimingBegin),    HOOK(debugTimingEnd),     HOOK(extensionInit),
        HOOK(extensionFinal),      HOOK(startGame),          HOOK(endGame),
        HOOK(switchRoom),
    };
#undef HOOK
    const InputHooks& in = seen.input;
#define HOOK(name) {#name, in.name != nullptr}
    const std::vector<std::pair<const char*, bool>> input = {
        HOOK(drawText), HOOK(textWidth), HOOK(guiTransform), HOOK(guiSize), HOOK(windowVisible)};
#undef HOOK
    for (const auto& [name, set] : hooks)
      EXPECT_TRUE(set) << "frame stage without an owner: " << name;
    for (const auto& [name, set] : input)
      EXPECT_TRUE(set) << "input hook without an owner: " << name;
  }
}

}  // namespace
