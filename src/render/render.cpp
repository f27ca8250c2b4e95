// The rendering back end's hooks into start-up and shut-down.
#include "render/render.h"

#include "render/builtin_images.h"

#include "gpu/gl_device.h"
#include "host/debug_overlay.h"
#include "host/display.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/os_builtins.h"
#include "host/runner.h"
#include "platform/window.h"
#include "render/display.h"
#include "render/gpu_builtins.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/shader.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_buffer.h"
#include "render/vertex_format.h"
#include "room/variables.h"
#include "data/buffer_table.h"

namespace {

bool StartGraphics(const GraphicsStartRequest& r) {
  // The game's vsync, texture interpolation, aspect and first-show options come with the
  // header's flags; full screen with the options (which "-inawindow" clears).
  uint32_t flags =
      r.flags & (kDisplayVsync | kDisplayInterpolate | kDisplayKeepAspect | kDisplayShowOnce);
  if (r.fullScreen) flags |= kDisplayFullScreen;
  StateManager_Init();
  GPUState().SetDefaults();
  if (!Graphics_InitDisplay(r.width > 0 ? r.width : 640, r.height > 0 ? r.height : 480, flags))
    return false;
  // The pacing facts the frame loop reads.
  DisplayState& facts = Display_State();
  facts.backBufferWidth = Display_BackBufferWidth();
  facts.backBufferHeight = Display_BackBufferHeight();
  if (const int32_t hz = Display_GetFrequency(); hz > 0) facts.refreshRate = static_cast<float>(hz);
  facts.vsyncOn = Display_Vsync();
  // Every state reaches the new device at the first draw.
  GPUState().FlushAll();
  return true;
}

// The frame loop's vsync interval is the one the pacing reads from the display facts.
void EndFrame(bool present, int32_t swapInterval) {
  Display_State().swapInterval = swapInterval;
  Graphics_EndFrame(present);
}

void StopGraphics() {
  // Frozen buffers' GPU copies go with the device that made them.
  VertexBuffer_ReleaseAllGPU();
  Graphics_ShutdownDisplay();
  GPUState().SetDefaults();
}

}  // namespace

void Render_Install() {
  // The device draws into the main window made at "Create Window".
  gpu::Gl_SetWindowSource(Sdl_GetMainWindow);
  Loader_SetGraphicsHooks(StartGraphics, StopGraphics);
  Render_InstallTextureNatives();
  // Scripts' vertex formats: their rows and the batch's lookup of their codes.
  VertexFormat_Install();
  // Shaders: SHDR records, the batch's user shader, their device objects around a reset.
  Shader_Install();
  // "Shaders..": the shader rows, then the format rows.
  InitTKLFunctions_SetShaderRows([] {
    Shader_RegisterBuiltins();
    VertexFormat_RegisterBuiltins();
  });
  Runner_AddShutdownStep(Shader_FreeAll);
  Runner_AddShutdownStep(VertexFormat_DeleteAll);
  // Scripts' vertex buffers: their rows after the buffer rows, the writers' release-mode forms,
  // and the seams buffer_create_from_vertex_buffer and its twins copy through.
  InitTKLFunctions_SetList("Buffers..", [] {
    Function_Buffer_Register();
    VertexBuffer_RegisterBuiltins();
  });
  Runtime_AddReleaseModeSelector(VertexBuffer_SelectForms);
  VertexBuffer_InstallBufferHooks();
  VertexBuffer_InstallDeviceHooks();
  Runner_AddShutdownStep(VertexBuffer_DeleteAll);
  // The render state, matrix and light built-ins.
  InitTKLFunctions_SetList("3D..", GPU_RegisterBuiltins);
  Render_InstallPathDrawing();
  Render_InstallSpriteDrawing();
  // buffer_get_surface and buffer_set_surface move surface pixels.
  Surface_InstallBufferHooks();
  // Sprites made from surfaces, and sprite_flush's batch submission.
  Surface_InstallSpriteHooks();
  // The built-in images: plain white and the particle shapes.
  size_t builtinBytes = 0;
  const uint8_t* builtin = BuiltinImages_Table(&builtinBytes);
  TexturePages_Set(builtin, builtinBytes);
  // The frame: begun before the game step, ended and shown after it.
  FrameServices& frame = Frame_Services();
  frame.graphicsBeginFrame = [] { Graphics_BeginFrame(); };
  frame.graphicsEndFrame = EndFrame;
  frame.resetDisplay = [] { Graphics_ResetDisplay(); };
  // While the display reset counts down the window takes the requested size; every step (and
  // every game's start) hands the whole render state to the device again.
  frame.applyClientSize = Display_ApplyRequestedWindowSize;
  frame.resetRenderState = [] {
    if (Display_Device() != nullptr) GPUState().FlushAll();
  };
  // The debug overlay's frame: timings from the frame's begin, closed and drawn at its end.
  DebugOverlayHooks overlay;
  overlay.init = DebugOverlay_Init;
  overlay.beginFrame = DebugTiming_BeginFrame;
  overlay.endFrame = DebugOverlay_EndFrame;
  overlay.shutdown = DebugOverlay_Shutdown;
  Display_SetDebugOverlayHooks(overlay);
  Render_InstallDebugOverlayKit();
  Runner_SetSplashDrawer([](const uint8_t* png, size_t size) { Graphics_DrawSplash(png, size, 5); });
  // display_aa reads the sample counts the device found.
  Variable_Sources().displayAA = Display_MultisampleMask;
}
