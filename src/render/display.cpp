// The device layer: device and swap chain, frame present, device loss and the failure report.
#include "render/display.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "gpu/gl_device.h"
#include "host/display.h"
#include "host/options.h"
#include "host/window.h"
#include "platform/window.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_builder.h"

namespace {

constexpr const char* kSourceFile = "Files/Graphics_API/WinMetro/DisplayM";

std::unique_ptr<gpu::Device> GlFactory(std::string* error) {
  return gpu::Gl_CreateDevice(error);
}

struct DeviceLayer {
  std::unique_ptr<gpu::Device> device;  // the device and its immediate context
  gpu::FeatureLevel level = gpu::FeatureLevel::k9_1;  // the feature level obtained
  gpu::Texture backBuffer;              // the swap chain's buffer 0
  gpu::RenderTargetView backBufferView;
  bool swapChain = false;               // the swap chain exists
  uint32_t flags = 0;                   // display flags given at start-up
  int32_t width = 640, height = 480;    // back-buffer size
  int32_t windowWidth = 640, windowHeight = 480;  // the window's drawing size
  int32_t windowedWidth = 640, windowedHeight = 480;  // the windowed size to return to
  bool fullScreenRequested = false, fullScreenAchieved = false;
  bool resizing = false;                // the swap chain is being resized
  bool reportSuppressed = false;        // a device-removed error was reported
  int32_t samples = 0;                  // multisample count for render targets, 0 off
  uint32_t sampleMask = 0;              // supported counts: bits 2, 4, 8, 16
  uint32_t maxTextureSide = 2048;       // from the feature level
  std::string adapter;                  // the adapter's description
  bool vsync = false;                   // flags bit 1
  bool interpolate = false;             // flags bit 3
  bool keepAspect = false;              // flags bit 4
  bool frameBegun = false;
  gpu::Viewport viewport;               // the last viewport set
  // Process-local in place of a section shared between processes of one executable; the focus
  // flag is the window's own (Window_State).
  bool sharedFullScreen = false;
};

DeviceLayer g_display;
DeviceFactory g_factory = GlFactory;
DebugOverlayHooks g_overlay;  // none until the overlay installs its own
std::vector<DeviceObjectHooks> g_objectHooks;

void Check(gpu::HResult r, const char* call, int line) {
  Display_CheckHResult(r, call, kSourceFile, line);
}

void ReleaseObjects() {
  RenderTarget_Reset();
  DefaultTextures_Free();
  Texture_ResetStages();
  NativeTexture_ReleaseAllGPU();
  for (auto it = g_objectHooks.rbegin(); it != g_objectHooks.rend(); ++it)
    if (it->release != nullptr) it->release();
  VertexBuilder_ReleaseBuffers();
  StateManager_ReleaseAll();
}

void RecreateObjects() {
  DefaultTextures_Create();
  VertexBuilder_Init();
  for (const DeviceObjectHooks& h : g_objectHooks)
    if (h.recreate != nullptr) h.recreate();
  StateManager_MarkDirty(0xFFFFFFFFu);
}

void ReleaseBackBuffer() {
  if (g_display.device) g_display.device->Release(&g_display.backBufferView);
  g_display.backBufferView = {};
  g_display.backBuffer = {};
}

// The common end of swap-chain creation and resize.
void BindBackBuffer() {
  gpu::Device* d = g_display.device.get();
  Check(d->GetBuffer(&g_display.backBuffer), "g_SwapChain->GetBuffer", __LINE__);
  if (!g_display.backBuffer) return;
  Check(d->CreateRenderTargetView(g_display.backBuffer, &g_display.backBufferView),
        "GR_D3D_Device->CreateRenderTargetView", __LINE__);
  gpu::Viewport v;
  v.width = static_cast<float>(g_display.width);
  v.height = static_cast<float>(g_display.height);
  Display_SetViewport(v);
  d->OMSetRenderTargets({&g_display.backBufferView, 1}, {});
  const float black[4] = {0, 0, 0, 1};
  d->ClearRenderTargetView(g_display.backBufferView, black);
}

// Full screen was refused (the window is covered); the next resize tries again.
void FullScreenRefused() {
  DebugConsole->Print(
      "Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
  g_display.fullScreenAchieved = false;
}

void DropDevice() {
  ReleaseBackBuffer();
  if (g_display.device) {
    g_display.device->ReleaseSwapChain();
    g_display.device->OMSetRenderTargets({}, {});
    g_display.device->Flush();
    // Surfaces are not made again with the device: scripts see them gone and remake them,
    // and the frame remakes the application surface.
    Surface_FreeAll();
  }
  g_display.swapChain = false;
  ReleaseObjects();
  g_display.device.reset();
}

}  // namespace

void Display_SetDeviceFactory(DeviceFactory factory) {
  g_factory = factory != nullptr ? factory : GlFactory;
}

void Display_AddDeviceObjects(const DeviceObjectHooks& hooks) {
  g_objectHooks.push_back(hooks);
}

void Display_SetDebugOverlayHooks(const DebugOverlayHooks& hooks) {
  g_overlay = hooks;
}

const DebugOverlayHooks& Display_DebugOverlay() {
  return g_overlay;
}

gpu::Device* Display_Device() {
  return g_display.device.get();
}

bool Display_CreateDevice() {
  g_display.reportSuppressed = false;
  std::string error;
  g_display.device = g_factory(&error);
  if (!g_display.device) {
    // No device: the console says why; the report is the usual one, with an empty call text.
    DebugConsole->Print("No graphics device: %s\n", error.c_str());
    Check(gpu::kInvalidArg, "", __LINE__);
    return false;
  }
  g_display.level = g_display.device->GetFeatureLevel();
  g_display.adapter = g_display.device->AdapterDescription();
  DebugConsole->Print(g_display.device->IsHardware() ? "DirectX11: Using hardware device\n"
                                                     : "DirectX11: Using warp device\n");
  return true;
}

void Display_SetupSwapChain(int32_t width, int32_t height, uint32_t flags) {
  gpu::Device* d = g_display.device.get();
  g_display.width = width;
  g_display.height = height;
  g_display.flags = flags;
  if (d == nullptr || width <= 0 || height <= 0) return;
  if (!g_display.swapChain) {
    d->OMSetRenderTargets({}, {});
    d->Flush();
    const gpu::HResult r = d->CreateSwapChain(static_cast<uint32_t>(width),
                                              static_cast<uint32_t>(height),
                                              g_display.fullScreenRequested);
    if (r != gpu::kOccluded) Check(r, "pDXGIFactory->CreateSwapChain", __LINE__);
    if (gpu::Failed(r)) return;
    g_display.swapChain = true;
    if (g_display.fullScreenRequested) {
      if (r == gpu::kOccluded) FullScreenRefused();
      else g_display.fullScreenAchieved = true;
    } else {
      g_display.fullScreenAchieved = false;
    }
  } else {
    DebugConsole->Print("Resizing swap chain...\n");
    g_display.resizing = true;
    d->OMSetRenderTargets({}, {});
    ReleaseBackBuffer();
    d->ResizeBuffers(2, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (g_display.fullScreenRequested) {
      const gpu::HResult r = d->SetFullscreenState(true);
      if (r == gpu::kNotCurrentlyAvailable) FullScreenRefused();
      else g_display.fullScreenAchieved = true;
    } else {
      d->SetFullscreenState(false);
      g_display.fullScreenAchieved = false;
    }
    const gpu::HResult r = d->ResizeBuffers(2, static_cast<uint32_t>(width),
                                            static_cast<uint32_t>(height));
    g_display.resizing = false;
    if (r == gpu::kDeviceRemoved) {
      Display_ResetDevice();
      return;
    }
    Check(r, "g_SwapChain->ResizeBuffers", __LINE__);
  }
  BindBackBuffer();
}

bool Display_InitD3D(int32_t width, int32_t height, uint32_t flags) {
  g_display.windowedWidth = width;
  g_display.windowedHeight = height;
  if (flags & kDisplayFullScreen) {
    g_display.fullScreenRequested = g_display.fullScreenAchieved = true;
    gpu::DisplayModeInfo mode;
    if (gpu::Gl_CurrentDisplayMode(&mode) && mode.width > 0 && mode.height > 0) {
      width = mode.width;
      height = mode.height;
    }
    g_display.sharedFullScreen = true;
  } else {
    g_display.fullScreenRequested = g_display.fullScreenAchieved = false;
    g_display.sharedFullScreen = false;
  }
  g_display.windowWidth = width;
  g_display.windowHeight = height;
  g_display.samples = 0;
  Display_SetVsync((flags & kDisplayVsync) != 0);
  if (!Display_CreateDevice()) return true;
  Display_SetupSwapChain(width, height, flags);
  g_display.maxTextureSide = gpu::FeatureLevel_MaxTextureSide(g_display.level);
  RecreateObjects();
  g_display.interpolate = (flags & kDisplayInterpolate) != 0;
  g_display.keepAspect = (flags & kDisplayKeepAspect) != 0;
  // The window code reads the mode and the placement of the application surface.
  Display_State().fullScreenRequested = g_display.fullScreenRequested;
  Display_State().fullScreenActive = g_display.fullScreenAchieved;
  Display_State().keepAspect = g_display.keepAspect;
  g_display.sampleMask = 0;
  for (uint32_t n : {2u, 4u, 8u, 16u}) {
    uint32_t levels = 0;
    Check(g_display.device->CheckMultisampleQualityLevels(gpu::Format::kR8G8B8A8Unorm, n, &levels),
          "GR_D3D_Device->CheckMultisampleQualityLevels", __LINE__);
    if (levels > 0) g_display.sampleMask |= n;
  }
  for (uint32_t n : {2u, 4u, 8u, 16u}) {
    uint32_t levels = 0;
    Check(g_display.device->CheckMultisampleQualityLevels(gpu::Format::kD24UnormS8Uint, n, &levels),
          "GR_D3D_Device->CheckMultisampleQualityLevels", __LINE__);
    if (levels == 0) g_display.sampleMask &= ~n;
  }
  return true;
}

void Display_BeginFrame() {
  if (g_display.frameBegun || !g_display.device) return;
  Texture_ResetStages();
  RenderTarget_Set(0, Texture_BackBuffer());
  g_display.frameBegun = true;
  // The frame's timings start and the draw-call count the overlay shows starts again.
  VertexBuilder_ResetDrawCalls();
  if (g_overlay.beginFrame != nullptr) g_overlay.beginFrame();
}

void Display_EndFrame() {
  if (!g_display.frameBegun) return;
  if (g_overlay.endFrame != nullptr) g_overlay.endFrame();
  if (g_display.device) {
    VertexBuilder_Flush();
    VertexBuilder_EndFrame();
  }
  g_display.frameBegun = false;
}

void Display_CopyToSwapChain() {
  gpu::Device* d = g_display.device.get();
  CNativeTexture* frame = Texture_BackBuffer();
  if (d == nullptr || frame == nullptr) return;
  RenderTarget_Push();
  for (int i = 0; i < 4; ++i) RenderTarget_Set(i, nullptr);  // the swap chain's own buffer
  const SavedMatrices matrices = Matrix_SaveAndSetIdentity();
  StateManager_SetRenderState(kRsBlendEnable, 0);
  StateManager_SaveSettings();
  StateManager_SetRenderState(kRsColourWriteMask, 15);
  StateManager_SetRenderState(kRsAlphaTest, 0);
  StateManager_SetRenderState(kRsCullMode, 0);
  StateManager_SetRenderState(kRsDepthTest, 0);
  gpu::Viewport v;
  v.width = static_cast<float>(g_display.width);
  v.height = static_cast<float>(g_display.height);
  const gpu::Rect all{0, 0, g_display.width, g_display.height};
  Display_SetViewport(v);
  d->RSSetScissorRect(all);
  struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
  };
  auto* q = static_cast<Vertex*>(VertexBuilder_AllocVerts(kPrTriangleStrip, frame, kVertexTexColourPos, 4));
  q[0] = {0, 1, 0xFFFFFFFFu, -1, -1, 0};
  q[1] = {0, 0, 0xFFFFFFFFu, -1, 1, 0};
  q[2] = {1, 1, 0xFFFFFFFFu, 1, -1, 0};
  q[3] = {1, 0, 0xFFFFFFFFu, 1, 1, 0};
  VertexBuilder_Flush();
  Matrix_Restore(matrices);
  StateManager_RestoreSettings();
  StateManager_SetRenderState(kRsBlendEnable, 1);
  Display_SetViewport(v);
  d->RSSetScissorRect(all);
  RenderTarget_Pop();
}

void Display_PresentFrame() {
  // A back end that can show the back-buffer texture itself saves the copy into the swap
  // chain's buffer, which nothing else reads: the frame reaches the window in one pass.
  gpu::Device* d = g_display.device.get();
  const CNativeTexture* frame = Texture_BackBuffer();
  if (d != nullptr && d->CanPresentTexture() && frame != nullptr && frame->texture) {
    VertexBuilder_Flush();
    Display_PresentTexture(frame->texture);
  } else {
    Display_CopyToSwapChain();
    Display_Present();
  }
  Display_UpdateRefreshRate();
}

void Display_Present() {
  Display_PresentTexture({});
}

void Display_PresentTexture(gpu::Texture source) {
  gpu::Device* d = g_display.device.get();
  if (d == nullptr) return;
  Display_ClearVsyncWait();
  // The frame before a display reset is not shown.
  if (Window_State().resetCountdown == 1) return;
  const uint32_t interval = Display_PacedInterval();
  const gpu::HResult r = source ? d->PresentTexture(source, interval) : d->Present(interval, 0);
  if (r == gpu::kDeviceRemoved || r == gpu::kDeviceReset) {
    Display_ResetDevice();
  } else if (r == gpu::kInvalidCall) {
    if (Display_HasFocus()) {
      Display_SetupSwapChain(g_display.width, g_display.height, g_display.flags);
      BackBufferTexture_Recreate();
      // The pause lets a display that is switching modes settle.
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  } else {
    Check(r, "g_SwapChain->Present", __LINE__);
  }
}

void Display_ResetDevice() {
  DropDevice();
  if (!Display_CreateDevice()) return;
  Display_SetupSwapChain(g_display.width, g_display.height, g_display.flags);
  RecreateObjects();
}

namespace {

// The back buffer's size reaches the window code, the graphics entry points and an application
// surface that still follows the window.
// After a switch to full screen: where the window still has another size than the screen's (a
// window system that did not give it the size asked for), the frame is drawn for what the
// window really shows, not for the desktop mode (a frame larger than the window would lose its
// top).
void DrawForTheWindow() {
  int32_t w = 0, h = 0;
  Sdl_GetDrawableSize(Sdl_GetMainWindow(), &w, &h);
  if (w <= 0 || h <= 0 || (w == g_display.width && h == g_display.height)) return;
  g_display.width = g_display.windowWidth = w;
  g_display.height = g_display.windowHeight = h;
  Display_SetupSwapChain(w, h, g_display.flags);
}

void HandOverSize(int32_t oldWidth, int32_t oldHeight) {
  DisplayState& facts = Display_State();
  facts.backBufferWidth = g_display.width;
  facts.backBufferHeight = g_display.height;
  facts.fullScreenActive = g_display.fullScreenAchieved;
  if (facts.appSurfaceFollowsWindow && facts.appSurfaceWidth == oldWidth &&
      facts.appSurfaceHeight == oldHeight) {
    facts.appSurfaceWidth = g_display.windowWidth;
    facts.appSurfaceHeight = g_display.windowHeight;
  }
}

}  // namespace

void Display_ResizeWindow() {
  DisplayState& facts = Display_State();
  const WindowState& window = Window_State();
  facts.vsyncFailed = false;
  const int32_t oldWidth = g_display.windowWidth, oldHeight = g_display.windowHeight;
  const bool wasFullScreen = g_display.fullScreenRequested;
  g_display.fullScreenRequested = facts.fullScreenRequested;
  const bool fullScreen = g_display.fullScreenRequested;
  // 1. Back from full screen: the size saved on the way in is asked for, unless another is.
  int32_t requestW = window.pendingClientWidth, requestH = window.pendingClientHeight;
  bool requested = requestW > 0 && requestH > 0;
  if (!fullScreen && window.savedWindowedWidth > 0 && window.savedWindowedHeight > 0) {
    if (!requested) {
      requestW = window.savedWindowedWidth;
      requestH = window.savedWindowedHeight;
      requested = true;
    }
    Window_ForgetSavedWindowedSize();
  }
  // 2. The target size, and whether it changes anything.
  const int32_t targetW = requested ? requestW : g_display.width;
  const int32_t targetH = requested ? requestH : g_display.height;
  const bool unchanged = targetW == g_display.width && targetH == g_display.height;
  // 3. and 4. The sizes of each mode.
  if (fullScreen) {
    int32_t screenW = g_display.width, screenH = g_display.height;
    gpu::DisplayModeInfo mode;
    if (gpu::Gl_CurrentDisplayMode(&mode) && mode.width > 0 && mode.height > 0) {
      screenW = mode.width;
      screenH = mode.height;
    }
    g_display.width = g_display.windowWidth = screenW;
    g_display.height = g_display.windowHeight = screenH;
    if (requested) {
      g_display.windowedWidth = requestW;
      g_display.windowedHeight = requestH;
    }
  } else if (requested) {
    g_display.width = g_display.windowedWidth = requestW;
    g_display.height = g_display.windowedHeight = requestH;
    if (!unchanged) {
      g_display.windowWidth = requestW;
      g_display.windowHeight = requestH;
    }
  } else if (!unchanged) {
    g_display.windowedWidth = g_display.width = g_display.windowWidth;
    g_display.windowedHeight = g_display.height = g_display.windowHeight;
  }
  // 5. The swap chain and the window.
  if (fullScreen) {
    if (!unchanged) DebugConsole->Print("Resizing fullscreen window...\n");
    if (!wasFullScreen) Window_EnterFullScreen();
    // The window is sized and placed over the screen before the swap chain goes full screen,
    // also at an unchanged size: SDL's switch leaves the window as it is wherever no window
    // manager carries it out. A game started in full screen would otherwise keep the window it
    // was made with (the header's size, centred), and a switch from the options the game's
    // windowed size.
    Window_CentreClient(g_display.width, g_display.height);
    Window_ApplyClientSize(g_display.width, g_display.height);
    Display_SetupSwapChain(g_display.width, g_display.height, g_display.flags);
    DrawForTheWindow();
  } else {
    Display_SetupSwapChain(g_display.width, g_display.height, g_display.flags);
    // Back from full screen the window is placed by its decoration, which a window manager
    // gives back only after the switch.
    if (wasFullScreen) Window_LeftFullScreen();
    if (!unchanged) {
      DebugConsole->Print("Resizing window...\n");
      // A window the player or a script placed stays where it is; one back from full screen,
      // which covered the screen, returns to the middle.
      if (!window.resizedByUser || wasFullScreen)
        Window_CentreClient(g_display.width, g_display.height);
    }
    // Also back from full screen at an unchanged size: the client area takes the size.
    Window_ApplyClientSize(g_display.width, g_display.height);
  }
  // 6. The frame's texture (with a device), the drawing area and the request.
  if (g_display.device) BackBufferTexture_Recreate();
  HandOverSize(oldWidth, oldHeight);
  Graphics_SetScreenSize(g_display.width, g_display.height);
  Graphics_Clear(0, 1.0f, 0, 7);
  Window_ForgetPendingSize();
}

void Display_ApplyRequestedWindowSize() {
  const WindowState& window = Window_State();
  if (g_display.fullScreenRequested || Display_State().fullScreenRequested) return;
  if (window.pendingClientWidth <= 0 || window.pendingClientHeight <= 0 || !Window_Exists())
    return;
  Window_ApplyClientSize(window.pendingClientWidth, window.pendingClientHeight);
  Graphics_SetScreenSize(window.pendingClientWidth, window.pendingClientHeight);
}

void Display_ReleaseDeviceObjects() {
  ReleaseObjects();
}

void Display_Shutdown() {
  if (!g_display.device) return;
  if (g_overlay.shutdown != nullptr) g_overlay.shutdown();
  DropDevice();
  g_display.frameBegun = false;
}

void Display_CheckHResult(gpu::HResult result, const char* call, const char* file, int line) {
  if (!gpu::Failed(result) || g_display.reportSuppressed) return;
  const char* name = file;
  for (const char* p = file; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') name = p;
  char text[1024];
  int n = snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                   static_cast<unsigned>(result), call, line, name);
  if (result == gpu::kDeviceRemoved) {
    g_display.reportSuppressed = true;
    const gpu::HResult reason = g_display.device ? g_display.device->GetDeviceRemovedReason() : gpu::kOk;
    if (n > 0 && static_cast<size_t>(n) < sizeof text)
      snprintf(text + n, sizeof text - n, "\nDevice lost - reason: 0x%x\n", static_cast<unsigned>(reason));
    if (reason == gpu::kDeviceRemoved) {
      DebugConsole->Print("%s", text);
      return;
    }
  }
  ShowMessage(text);
}

bool Display_ShadersSupported() { return true; }
void Display_SetAntialias(int32_t samples) {
  g_display.samples = (static_cast<uint32_t>(samples) & g_display.sampleMask) != 0 ? samples : 0;
}
int32_t Display_GetAntialias() { return g_display.samples; }
uint32_t Display_MultisampleMask() { return g_display.sampleMask; }
void Display_SetVsync(bool on) {
  g_display.vsync = on;
  Display_State().vsyncOn = on;  // the frame loop reads it
}
bool Display_Vsync() { return g_display.vsync; }
bool Display_Interpolate() { return g_display.interpolate; }
int32_t Display_GetWindowWidth() { return g_display.windowWidth; }
int32_t Display_GetWindowHeight() { return g_display.windowHeight; }
int32_t Display_BackBufferWidth() { return g_display.width; }
int32_t Display_BackBufferHeight() { return g_display.height; }
uint32_t Display_MaxTextureSide() { return g_display.maxTextureSide; }
bool Display_FrameBegun() { return g_display.frameBegun; }
void Display_SetViewport(const gpu::Viewport& viewport) {
  g_display.viewport = viewport;
  if (g_display.device) g_display.device->RSSetViewport(viewport);
}
gpu::Viewport Display_CurrentViewport() { return g_display.viewport; }
gpu::Texture Display_BackBuffer() { return g_display.backBuffer; }
gpu::RenderTargetView Display_BackBufferView() { return g_display.backBufferView; }

int32_t Display_GetColourDepth() {
  gpu::DisplayModeInfo m;
  return gpu::Gl_CurrentDisplayMode(&m) ? m.bitsPerPixel : -1;
}
int32_t Display_GetFrequency() {
  gpu::DisplayModeInfo m;
  return gpu::Gl_CurrentDisplayMode(&m) ? m.refreshRate : -1;
}
int32_t Display_GetWidth() {
  gpu::DisplayModeInfo m;
  return gpu::Gl_CurrentDisplayMode(&m) ? m.width : 640;
}
int32_t Display_GetHeight() {
  gpu::DisplayModeInfo m;
  return gpu::Gl_CurrentDisplayMode(&m) ? m.height : 480;
}
int32_t Display_GetMouseX() {
  int32_t x, y;
  gpu::Gl_GetGlobalMouse(&x, &y);
  return x;
}
int32_t Display_GetMouseY() {
  int32_t x, y;
  gpu::Gl_GetGlobalMouse(&x, &y);
  return y;
}
void Display_SetMouse(int32_t x, int32_t y) {
  if (Display_HasFocus()) gpu::Gl_SetGlobalMouse(x, y);
}
bool Display_ChangeSettings(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  return gpu::Gl_ChangeDisplayMode({width, height, frequency, bits}, false);
}
bool Display_SetColourDepth(int32_t bits) {
  return Display_ChangeSettings(-1, -1, -1, bits);
}
bool Display_SetFrequency(int32_t frequency) {
  return Display_ChangeSettings(-1, -1, frequency, -1);
}
bool Display_SetSize(int32_t width, int32_t height) {
  return Display_ChangeSettings(width, height, -1, -1);
}
bool Display_TestSettings(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  return gpu::Gl_ChangeDisplayMode({width, height, frequency, bits}, true);
}
bool Display_HasFocus() {
  return Window_State().focus;
}
bool Display_SetSwapInterval(int32_t interval) {
  return gpu::Gl_SetSwapInterval(interval);
}

void Display_ResetForTests() {
  Display_Shutdown();
  g_display = DeviceLayer{};
  Vsync_ResetForTests();
  Graphics_ResetForTests();
  VertexBuilder_Reset();
  Matrix_Reset();
}
