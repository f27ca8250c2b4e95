// The subsystems the runner's entry installs (see runner/install.h); tests start the same
// runner in-process through it.
#include "runner/install.h"

#include <cstdio>

#include "camera/camera.h"
#include "data/async_events.h"
#include "debugger/debug_link.h"
#include "font/font.h"
#include "frame/frame_render.h"
#include "graphics/background.h"
#include "graphics/builtins.h"
#include "graphics/sprite_textures.h"
#include "host/command_line.h"
#include "host/frame_services.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "input/hooks.h"
#include "particles/particles.h"
#include "physics/physics.h"
#include "render/render.h"
#include "sequence/sequence.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite.h"
#include "sound/sound.h"
#include "sound/sound_scripts.h"
#include "store/store.h"
#include "texture/texture.h"

void Runner_InstallSubsystems() {
  Background_UseTileSets();
  Texture_Install();
  Background_UseTextureTable();
  GraphicsBuiltins_Install();
  Sprite_UseTextureTable();
  Font_Install();
  Run_SetFrameHook(MainLoop_RunFrame);
  Run_SetStartGameHook(MainLoop_StartGame);
  Run_SetEndGameHook(MainLoop_EndGame);
  Sound_Install([] { return g_Switches.audioOff; });
  // Audio's events reach scripts through the asynchronous queue: group loads, queue playback
  // and the system status as maps, recordings as maps with their byte buffer.
  Audio_SetAsyncEventHook([](int32_t kind, int32_t map) { AsyncEvent_PostMap(map, kind); });
  Audio_SetAsyncBufferEventHook([](int32_t kind, int32_t map, int32_t buffer) {
    AsyncEvent_PostMapAndBuffer(map, kind, buffer);
  });
  Sequence_Install();
  skel::SkeletonSprite_Install();
  SkeletonInstance_Install();
  Physics_Install();
  Render_Install();
  Camera_Install();
  // The room is drawn every frame through its views, layers and the GUI.
  FrameRender_Install();
  Particles_Install();
  Debugger_Install();
  // The store services start among the built-in lists and stop right after the network.
  Store_Install();
}

namespace {

// Slots the runner's own subsystems fill. Open on purpose: FrameServices::trace (tests only).
#define TARNWICK_REQUIRED_FRAME_SERVICES(X)                                                      \
  X(graphicsBeginFrame) X(graphicsEndFrame) X(resetRenderState) X(drawFrame) X(fitToViews)      \
  X(applyClientSize) X(resetDisplay) X(audioTick) X(audioStopAll) X(ioUpdate) X(keyboardEvents) \
  X(joystickEvents) X(mouseEvents) X(virtualKeys) X(gamepadPoll) X(sequenceStepBegin)            \
  X(sequenceUpdateRoom) X(sequenceStep) X(sequenceStepEnd) X(sequenceMessages)                   \
  X(sequenceAsyncEvent) X(layerAnimation) X(physicsStep) X(collisionPass) X(particles)           \
  X(particlesPendingDepths) X(particlesRoomEnd) X(particlesRoomStart) X(networkTick)             \
  X(steamTick) X(debugTick) X(debugReinsertBreakpoints) X(debugResetGame) X(asyncEvents)         \
  X(debugStartWait) X(callbackDrain) X(queuedLoad) X(platformFrameUpdate) X(pushNotificationPoll) \
  X(profilerBeginFrame) X(profilerEndFrame) X(profilerRunning) X(profilerLastFrameTime)          \
  X(profilerSample) X(profilerStepSample) X(debugTimingBegin) X(debugTimingEnd)                  \
  X(extensionInit) X(extensionFinal) X(startGame) X(endGame) X(switchRoom)
#define TARNWICK_REQUIRED_FRAME_RENDER_HOOKS(X) \
  X(shaderSet) X(shaderReset) X(particleAutoDraw) X(particleDraw) X(particleNextDepth)           \
  X(particleDrawAtDepth)
#define TARNWICK_REQUIRED_INPUT_HOOKS(X) \
  X(drawText) X(textWidth) X(guiTransform) X(guiSize) X(windowSize) X(appSurfaceOffset)          \
  X(windowVisible)

bool g_hooksRequired = false;

void RefuseMissingHooks() {
  if (!g_hooksRequired) return;
  const std::vector<std::string> missing = Runner_MissingHooks();
  if (missing.empty()) return;
  std::string names;
  for (const std::string& name : missing)
    names += (names.empty() ? "" : ", ") + name;
  std::fprintf(stderr, "The runner cannot start: no subsystem installed %s.\n", names.c_str());
  g_Runner.exitCode = 1;
  g_Runner.exitRequested = true;
}

}  // namespace

std::vector<std::string> Runner_MissingHooks() {
  std::vector<std::string> missing;
  const FrameServices& frame = Frame_Services();
  const FrameRenderHooks& render = FrameRender_Hooks();
  const InputHooks& input = Input_Hooks();
#define FRAME(member) \
  if (frame.member == nullptr) missing.push_back("FrameServices::" #member);
#define RENDER(member) \
  if (render.member == nullptr) missing.push_back("FrameRenderHooks::" #member);
#define INPUT(member) \
  if (input.member == nullptr) missing.push_back("InputHooks::" #member);
  TARNWICK_REQUIRED_FRAME_SERVICES(FRAME)
  TARNWICK_REQUIRED_FRAME_RENDER_HOOKS(RENDER)
  TARNWICK_REQUIRED_INPUT_HOOKS(INPUT)
#undef FRAME
#undef RENDER
#undef INPUT
  return missing;
}

void Runner_RequireHooks(bool required) {
  // The step stays in the process's start-up list once added; the flag switches it.
  static const bool added = (Runner_AddStartupStep(RefuseMissingHooks), true);
  (void)added;
  g_hooksRequired = required;
}
