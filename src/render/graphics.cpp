// The graphics entry points and view helpers: start-up, frames, display reset and shut-down,
// the drawing area, view bounds and culling bounds, depth, fog and the engine's 2D state.
#include "render/graphics.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "host/display.h"
#include "host/frame_services.h"
#include "host/main_loop.h"
#include "host/options.h"
#include "host/views.h"
#include "image/codecs.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"

namespace {

// Profiler sample ids of the frame's begin and end.
constexpr int32_t kSampleKind = 6, kSampleBeginFrame = 25, kSampleEndFrame = 26;

GraphicsDisplay g_gfx;
// The default texture's native texture, kept across start-ups while the table's entry names it.
CNativeTexture* g_defaultNative = nullptr;

bool HasDevice() {
  return Display_Device() != nullptr;
}

uint32_t FloatBits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// A float truncated toward zero into an int32, saturating outside its range.
int32_t Trunc(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// Look-at view and projection of a room rectangle; `perspective` uses the eye one width away.
void ViewAndProjection(float x, float y, float width, float height, float angle, bool perspective,
                       float projectionHeight, float view[16], float projection[16]) {
  const float cx = x + width * 0.5f, cy = y + height * 0.5f;
  const float a = angle * -0.017453292f;
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  const float target[3] = {cx, cy, 0.0f};
  if (perspective) {
    const float eye[3] = {cx, cy, -width};
    Matrix_BuildLookAt(view, eye, target, up);
    Matrix_BuildPerspective(projection, 1.0f, height / width, 1.0f, 32000.0f);
  } else {
    const float eye[3] = {cx, cy, -16000.0f};
    Matrix_BuildLookAt(view, eye, target, up);
    Matrix_BuildOrtho(projection, width, projectionHeight, 1.0f, 32000.0f);
  }
}

}  // namespace

const GraphicsDisplay& Graphics_Display() {
  return g_gfx;
}

// ---------------------------------------------------------------------------------------------
// Start-up, frames, reset and shut-down
// ---------------------------------------------------------------------------------------------

bool Graphics_InitDisplay(int32_t width, int32_t height, uint32_t flags) {
  // A desktop of another depth cannot show the game. An unknown depth is not refused.
  const int32_t depth = Display_GetColourDepth();
  if (depth > 0 && depth != 16 && depth != 32) {
    ShowMessage(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change "
        "this in your display properties and run again.");
    return false;
  }
  // The default texture survives a second start-up while the table still names it.
  CNativeTexture* kept = nullptr;
  if (g_gfx.defaultTexture >= 0 && g_defaultNative != nullptr &&
      Texture_GetNativeTexture(g_gfx.defaultTexture) == g_defaultNative) {
    kept = g_defaultNative;
  }
  // A device of an earlier start-up goes first, with every GPU copy made on it.
  if (HasDevice()) Display_Shutdown();
  const bool made = Display_InitD3D(width, height, flags);
  // The display size is clamped to the window size the device layer now keeps.
  g_gfx.width = std::min(width, Display_GetWindowWidth());
  g_gfx.height = std::min(height, Display_GetWindowHeight());
  float identity[16];
  Matrix_SetIdentity(identity);
  Matrix_SetState(kMatrixWorld, identity);
  Texture_FreeTable();
  GPUState().SetDefaults();
  Graphics_ResetState();
  Graphics_Clear(0, 1.0f, 0, 7);
  if (HasDevice()) {
    VertexBuilder_Flush();
    Graphics_SetViewport(0, 0, Display_GetWindowWidth(), Display_GetWindowHeight());
  }
  Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(Display_GetWindowWidth()),
                       static_cast<float>(Display_GetWindowHeight()), 0.0f);
  if (Display_DebugOverlay().init != nullptr) Display_DebugOverlay().init();
  if (kept != nullptr) {
    g_gfx.defaultTexture = Texture_CreateFromNative(kept, 1, 1);
  } else {
    const uint32_t white = 0xFFFFFFFFu;
    g_gfx.defaultTexture = Texture_CreateFromPixels(1, 1, &white, 4);
    g_defaultNative = Texture_GetNativeTexture(g_gfx.defaultTexture);
  }
  return made;
}

bool Graphics_BeginFrame() {
  if (!HasDevice()) return false;
  ProfilerSampleScope sample(kSampleKind, kSampleBeginFrame);
  // The device's frame begins the overlay's timings, and its end closes and draws them.
  Display_BeginFrame();
  return true;
}

bool Graphics_EndFrame(bool present) {
  if (!HasDevice()) return false;
  ProfilerSampleScope sample(kSampleKind, kSampleEndFrame);
  Display_EndFrame();
  if (present) {
    FrameClock& clock = MainLoop_Clock();
    const int64_t before = clock.Now();
    Display_PresentFrame();
    g_gfx.lastPresentTime = clock.Now() - Display_LastVsyncWait() - before;
  } else {
    // Pacing goes on while frames are not shown.
    Display_WaitVsync();
    g_gfx.lastPresentTime = 0;
  }
  return true;
}

bool Graphics_ResetDisplay() {
  // Surfaces do not survive the buffers' change; the application surface is made again by the
  // next frame. The buffers follow the window's client size.
  Surface_FreeAll();
  Display_ResizeWindow();
  Graphics_Clear(0, 1.0f, 0, 7);
  if (StateManager_Version2()) GPUState().FlushAll();
  else Graphics_ResetState();
  return true;
}

void Graphics_ShutdownDisplay() {
  if (g_gfx.defaultTexture >= 0 && Texture_GetNativeTexture(g_gfx.defaultTexture) == g_defaultNative)
    Texture_Free(g_gfx.defaultTexture);
  g_gfx.defaultTexture = -1;
  g_defaultNative = nullptr;
  Surface_FreeAll();
  Display_Shutdown();
}

// ---------------------------------------------------------------------------------------------
// State re-application
// ---------------------------------------------------------------------------------------------

void Graphics_ResetState() {
  if (!HasDevice()) return;
  GraphicsSettings& s = Graphics_Settings();
  StateManager_ResetTo2D();
  CGPUState& gpu = GPUState();
  gpu.SetRenderState(kRsBlendEnable, 1);
  gpu.SetRenderState(kRsDepthTest, g_gfx.depthMode && s.depthTest[1] ? 1 : 0);
  Graphics_SetFog(s.fog, s.fogColour, static_cast<int16_t>(Trunc(s.fogStart)),
                  static_cast<int16_t>(Trunc(s.fogEnd)));
  Texture_SetStage(0, nullptr);
  Graphics_SetTexFilterAll(Display_Interpolate());
  VertexBuilder_Flush();
  Graphics_SetTexRepeatAll(s.repeat[0]);
  gpu.FlushAll();
}

void Graphics_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end) {
  GraphicsSettings& s = Graphics_Settings();
  const uint32_t packed = (colour & 0xFFFFFFu) | 0xFF000000u;
  s.fog = enable;
  s.fogColour = packed;
  s.fogStart = start;
  s.fogEnd = end;
  CGPUState& gpu = GPUState();
  if (enable) {
    gpu.SetRenderState(kRsFogEnable, 1);
    gpu.SetRenderState(16, 3);  // per-vertex fog, linear
    gpu.SetRenderState(kRsFogColour, packed);
    gpu.SetRenderState(kRsFogStart, FloatBits(static_cast<float>(start)));
    gpu.SetRenderState(kRsFogEnd, FloatBits(static_cast<float>(end)));
  } else {
    gpu.SetRenderState(kRsFogEnable, 0);
  }
}

void Graphics_SetLighting(bool on) {
  GPUState().SetRenderState(kRsLighting, on ? 1 : 0);
}

void Graphics_SetBlendModeKind(int32_t kind) {
  uint32_t src = 5, dest = 6;  // normal
  if (kind == 1) dest = 2;          // add
  else if (kind == 2) dest = 4;     // max
  else if (kind == 3) src = 1, dest = 4;  // subtract
  CGPUState& gpu = GPUState();
  gpu.SetRenderState(kRsSrcBlend, src);
  gpu.SetRenderState(kRsDestBlend, dest);
  gpu.SetRenderState(kRsSrcBlendAlpha, src);
  gpu.SetRenderState(kRsDestBlendAlpha, dest);
}

void Graphics_SetTexFilterAll(bool on) {
  for (int32_t stage = 0; stage < kGpuStages; ++stage) {
    Graphics_Settings().filter[stage] = on;
    GPUState().SetSamplerState(stage, kSsMagFilter, on ? 1 : 0);
    GPUState().SetSamplerState(stage, kSsMinFilter, on ? 1 : 0);
  }
}

void Graphics_SetTexRepeatAll(bool on) {
  for (int32_t stage = 0; stage < kGpuStages; ++stage) {
    Graphics_Settings().repeat[stage] = on;
    GPUState().SetSamplerState(stage, kSsAddressU, on ? 0 : 1);
    GPUState().SetSamplerState(stage, kSsAddressV, on ? 0 : 1);
  }
}

bool Graphics_IsTexFilterOn() {
  return Graphics_Settings().filter[0];
}

// ---------------------------------------------------------------------------------------------
// Depth
// ---------------------------------------------------------------------------------------------

bool Graphics_SetDepthMode(bool on) {
  if (on == g_gfx.depthMode) return true;
  VertexBuilder_Flush();
  g_gfx.depthMode = on;
  Graphics_Settings().depthTest[0] = on;
  Graphics_SetDepthTestRequest(on);
  return true;
}

void Graphics_SetDepthRequest(bool on) {
  Graphics_Settings().depthTest[0] = on;
}

void Graphics_SetDepthTestRequest(bool on) {
  Graphics_Settings().depthTest[1] = on;
  GPUState().SetRenderState(kRsDepthTest, g_gfx.depthMode && on ? 1 : 0);
}

void Graphics_SetDrawDepth(float depth) {
  g_gfx.drawDepth = StateManager_Version2() || g_gfx.depthMode
                        ? std::clamp(depth, -16000.0f, 16000.0f)
                        : 0.0f;
}

float Graphics_GetDrawDepth() {
  return g_gfx.drawDepth;
}

// ---------------------------------------------------------------------------------------------
// Drawing area
// ---------------------------------------------------------------------------------------------

void Graphics_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!HasDevice()) return;
  VertexBuilder_Flush();
  g_gfx.viewportX = x;
  g_gfx.viewportY = y;
  g_gfx.viewportWidth = width;
  g_gfx.viewportHeight = height;
  Graphics_SetD3DViewport(x, y, width, height);
}

void Graphics_SetD3DViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  gpu::Device* d = Display_Device();
  if (d == nullptr) return;
  gpu::Viewport v;
  v.x = static_cast<float>(x);
  v.y = static_cast<float>(y);
  v.width = static_cast<float>(width);
  v.height = static_cast<float>(height);
  Display_SetViewport(v);
  d->RSSetScissorRect({x, y, x + width, y + height});
}

void Graphics_SetScreenSize(int32_t width, int32_t height) {
  width = std::min(width, Display_GetWindowWidth());
  height = std::min(height, Display_GetWindowHeight());
  if (width == g_gfx.width && height == g_gfx.height) return;
  g_gfx.width = width;
  g_gfx.height = height;
  if (HasDevice()) {
    VertexBuilder_Flush();
    Graphics_SetViewport(0, 0, width, height);
  }
  Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void Graphics_GetDisplaySize(int32_t* width, int32_t* height) {
  *width = g_gfx.width;
  *height = g_gfx.height;
}

void Graphics_SetViewArea(float x, float y, float width, float height, float angle) {
  g_gfx.viewX = x;
  g_gfx.viewY = y;
  g_gfx.viewWidth = width;
  g_gfx.viewHeight = height;
  g_gfx.viewAngle = angle;
  View_SetBounds(x, y, width, height, angle);
  const GraphicsSettings& s = Graphics_Settings();
  const bool perspective = g_gfx.depthMode && s.depthTest[0];
  float view[16], projection[16];
  ViewAndProjection(x, y, width, height, angle, perspective, g_gfx.depthMode ? height : -height,
                    view, projection);
  g_gfx.ortho = !perspective;
  g_gfx.zNear = 1.0f;
  g_gfx.zFar = 32000.0f;
  Matrix_SetWorldViewProjection(nullptr, view, projection);
  Graphics_InvalidateViewBounds();
}

void Graphics_SetCopyView(float x, float y, float width, float height, float angle) {
  float view[16], projection[16];
  ViewAndProjection(x, y, width, height, angle, false, -height, view, projection);
  Matrix_SetState(kMatrixView, view);
  Graphics_InvalidateViewBounds();
  Matrix_SetState(kMatrixProjection, projection);
  Graphics_InvalidateViewBounds();
  g_gfx.ortho = true;
  g_gfx.zNear = 1.0f;
  g_gfx.zFar = 32000.0f;
  g_gfx.cullingOff = true;
}

void Graphics_SetCullingOff(bool off) {
  g_gfx.cullingOff = off;
}

uint32_t Graphics_ReadPixel(int32_t x, int32_t y) {
  const std::vector<uint8_t> p = Screen_ReadPixels(x, y, 1, 1);
  if (p.size() < 4) return 0;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void View_SetBounds(float x, float y, float width, float height, float angle) {
  if (std::fabs(angle) < 0.001f) {
    g_gfx.boundsLeft = Trunc(x - 0.999f);
    g_gfx.boundsTop = Trunc(y - 0.999f);
    g_gfx.boundsRight = Trunc(x + width + 0.999f);
    g_gfx.boundsBottom = Trunc(y + height + 0.999f);
    return;
  }
  const float r = angle * 0.017453292f;
  const float c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
  const float w = c * width + s * height, h = s * width + c * height;
  g_gfx.boundsLeft = Trunc((width - w) * 0.5f + x);
  g_gfx.boundsRight = Trunc((w + width) * 0.5f + x);
  g_gfx.boundsTop = Trunc((height - h) * 0.5f + y);
  g_gfx.boundsBottom = Trunc((h + height) * 0.5f + y);
}

void View_SetBoundsRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  g_gfx.boundsLeft = left;
  g_gfx.boundsTop = top;
  g_gfx.boundsRight = right;
  g_gfx.boundsBottom = bottom;
}

void View_UpdateCullBounds() {
  bool& stale = Graphics_ViewBoundsStale();
  if (!stale) return;
  stale = false;
  float m[16];
  Matrix_GetState(kMatrixWorld, m);
  if (!Matrix_Inverse(m)) {
    // No inverse: bounds that hold everything, so nothing is culled.
    g_gfx.cullMinX = g_gfx.cullMinY = INT32_MIN;
    g_gfx.cullMaxX = g_gfx.cullMaxY = INT32_MAX;
    return;
  }
  const float corners[4][2] = {
      {static_cast<float>(g_gfx.boundsLeft), static_cast<float>(g_gfx.boundsTop)},
      {static_cast<float>(g_gfx.boundsRight), static_cast<float>(g_gfx.boundsTop)},
      {static_cast<float>(g_gfx.boundsRight), static_cast<float>(g_gfx.boundsBottom)},
      {static_cast<float>(g_gfx.boundsLeft), static_cast<float>(g_gfx.boundsBottom)}};
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (const auto& p : corners) {
    const int32_t x = Trunc(p[0] * m[0] + p[1] * m[4] + m[12]);
    const int32_t y = Trunc(p[0] * m[1] + p[1] * m[5] + m[13]);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  g_gfx.cullMinX = minX;
  g_gfx.cullMinY = minY;
  g_gfx.cullMaxX = maxX;
  g_gfx.cullMaxY = maxY;
}

bool Matrix_Inverse(float m[16]) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
           m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
           m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
           m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
           m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
            m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
           m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
           m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
            m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
            m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
           m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
           m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
            m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
            m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Row 0 with its cofactors (the first column of the adjugate).
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f) return false;
  const float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) m[i] = inv[i] * r;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The splash
// ---------------------------------------------------------------------------------------------

void Graphics_DrawSplash(const uint8_t* png, size_t size, int32_t frames) {
  if (!HasDevice()) return;
  int32_t w = 0, h = 0;
  uint8_t* pixels = PNG_DecodeImage(png, size, &w, &h, false);
  if (pixels == nullptr) return;
  CNativeTexture* image = NativeTexture_CreateRGBA(w, h, pixels);
  ReadPNG_Cleanup(pixels);
  if (image == nullptr) return;
  const bool filter = Graphics_IsTexFilterOn();
  Graphics_SetTexFilterAll(true);
  const int32_t ww = Display_GetWindowWidth(), wh = Display_GetWindowHeight();
  const SplashRect r = Splash_LetterBox(ww, wh, w, h);
  const float x0 = static_cast<float>(r.x0 * ww), x1 = static_cast<float>(r.x1 * ww);
  const float y0 = static_cast<float>(r.y0 * wh), y1 = static_cast<float>(r.y1 * wh);
  // The image sits in the top-left of its power-of-two texture.
  const float u = static_cast<float>(w) / static_cast<float>(image->width);
  const float v = static_cast<float>(h) / static_cast<float>(image->height);
  struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
  };
  for (int32_t i = 0; i < frames; ++i) {
    Graphics_BeginFrame();
    Graphics_SetViewport(0, 0, ww, wh);
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(ww), static_cast<float>(wh), 0.0f);
    auto* q = static_cast<Vertex*>(VertexBuilder_AllocVerts(kPrTriangleStrip, image, kVertexTexColourPos, 4));
    q[0] = {0, 0, 0xFFFFFFFFu, x0, y0, 0};
    q[1] = {u, 0, 0xFFFFFFFFu, x1, y0, 0};
    q[2] = {0, v, 0xFFFFFFFFu, x0, y1, 0};
    q[3] = {u, v, 0xFFFFFFFFu, x1, y1, 0};
    VertexBuilder_Flush();
    Graphics_EndFrame(true);
  }
  NativeTexture_Free(image);
  Graphics_SetTexFilterAll(filter);
}

void Graphics_ResetForTests() {
  g_gfx = GraphicsDisplay{};
  g_defaultNative = nullptr;
}
