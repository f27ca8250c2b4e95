// The subsystems the runner's entry installs (see runner/install.h); tests start the same
// runner in-process through it.
#include "runner/install.h"

#include "camera/camera.h"
#include "data/async_events.h"
#include "debugger/debug_link.h"
#include "font/font.h"
#include "frame/frame_render.h"
#include "graphics/background.h"
#include "graphics/builtins.h"
#include "graphics/sprite_textures.h"
#include "host/main_loop.h"
#include "host/runner.h"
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
  Sound_Install();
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
