// One frame of the current room: the application surface kept, the views drawn into it, the
// surface copied onto the window, the GUI stages and the cursor on top.
#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "data/timing.h"
#include "frame/frame_render.h"
#include "frame_internal.h"
#include "gpu/device.h"
#include "graphics/background.h"
#include "host/display.h"
#include "host/events.h"
#include "host/frame_services.h"
#include "host/main_loop.h"
#include "host/run_state.h"
#include "host/runner.h"
#include "host/views.h"
#include "host/window.h"
#include "input/hooks.h"
#include "input/input.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/shader.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/error.h"
#include "runtime/value.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

FrameRenderHooks g_hooks;
FrameRenderState g_state;

int32_t WindowWidth() {
  const int32_t w = Display_BackBufferWidth();
  return w > 0 ? w : Display_State().backBufferWidth;
}
int32_t WindowHeight() {
  const int32_t h = Display_BackBufferHeight();
  return h > 0 ? h : Display_State().backBufferHeight;
}

bool Version2() {
  return StateManager_Version2();
}

CCamera* Camera(int32_t id) {
  return id >= 0 ? Camera_Manager().GetCamera(id) : nullptr;
}

// The default camera (version-2 game data) or the view area pointed at a rectangle.
void SetDefaultView(float x, float y, float w, float h, float angle) {
  if (Version2()) {
    if (Camera(Camera_DefaultId()) == nullptr) FrameRender_CreateDefaultCamera();
    if (CCamera* c = Camera(Camera_DefaultId())) {
      Camera_SetView(x, y, w, h, angle, c);
      Camera_Manager().SetActiveCamera(c->id);
      return;
    }
  }
  Graphics_SetViewArea(x, y, w, h, angle);
}

// Cameras pointed at the same rectangles again and again (the window, the room, every surface
// push) reuse the matrices built before.
struct CameraCacheEntry {
  int64_t stamp = -1;  // -1: empty
  CCamera* copy = nullptr;
};
CameraCacheEntry g_cameraCache[16];

CCamera* CameraCache_Find(float x, float y, float w, float h, float angle) {
  for (CameraCacheEntry& e : g_cameraCache) {
    if (e.stamp < 0) continue;
    const CCamera& c = *e.copy;
    if (std::fabs(c.viewX - x) <= 1e-5f && std::fabs(c.viewY - y) <= 1e-5f &&
        std::fabs(c.viewWidth - w) <= 1e-5f && std::fabs(c.viewHeight - h) <= 1e-5f &&
        std::fabs(c.angle - angle) <= 1e-5f) {
      e.stamp = MainLoop_State().frameCounter;
      return e.copy;
    }
  }
  return nullptr;
}

void CameraCache_Store(const CCamera& camera) {
  const int64_t now = MainLoop_State().frameCounter;
  CameraCacheEntry* slot = nullptr;
  for (CameraCacheEntry& e : g_cameraCache)
    if (e.stamp < 0) {
      slot = &e;
      break;
    }
  if (slot == nullptr)
    for (CameraCacheEntry& e : g_cameraCache)
      if (e.stamp <= now && (slot == nullptr || e.stamp < slot->stamp)) slot = &e;
  if (slot == nullptr) slot = &g_cameraCache[0];
  if (slot->copy == nullptr) slot->copy = new CCamera();
  slot->copy->CopyState(camera);
  slot->stamp = now;
}

void CameraCache_Clear() {
  for (CameraCacheEntry& e : g_cameraCache) {
    delete e.copy;
    e = CameraCacheEntry{};
  }
}

// Tiles of rooms without layers are drawn deepest first; equal depths keep their order.
void SortTilesByDepth(CRoom* room) {
  auto& t = room->tiles;
  const auto deeper = [](const TileListEntry& a, const TileListEntry& b) {
    return a.depth > b.depth;
  };
  if (std::is_sorted(t.begin(), t.end(), deeper)) return;
  std::stable_sort(t.begin(), t.end(), deeper);
}

void KeepApplicationSurface() {
  DisplayState& d = Display_State();
  RunState& run = Run_State();
  int32_t id = Surface_GetApplicationSurface();
  if (d.appSurfaceEnabled) {
    if (!g_state.inUseLastFrame && d.appSurfaceSavedWidth > 0 && d.appSurfaceSavedHeight > 0) {
      d.appSurfaceWidth = d.appSurfaceSavedWidth;
      d.appSurfaceHeight = d.appSurfaceSavedHeight;
    }
    if (d.appSurfaceWidth <= 0 || d.appSurfaceHeight <= 0) {
      d.appSurfaceWidth = std::max(1, WindowWidth());
      d.appSurfaceHeight = std::max(1, WindowHeight());
    }
    if (id < 0 || !Surface_Exists(id)) {
      const int32_t w = d.appSurfaceWidth, h = d.appSurfaceHeight;
      id = Surface_Create(w, h, -1);
      Surface_SetApplicationSurface(id >= 0 ? id : kNoApplicationSurface);
      run.applicationSurface = id >= 0 ? id : RUN_APPLICATION_SURFACE_NONE;
      d.appSurfaceWidth = w;
      d.appSurfaceHeight = h;
      g_state.createdWidth = w;
      g_state.createdHeight = h;
    }
    if (run.pendingSurfaceResize) {
      run.pendingSurfaceResize = false;
      if (id >= 0 && Surface_Resize(id, run.pendingSurfaceWidth, run.pendingSurfaceHeight)) {
        d.appSurfaceWidth = run.pendingSurfaceWidth;
        d.appSurfaceHeight = run.pendingSurfaceHeight;
      }
    }
  } else {
    d.appSurfaceWidth = WindowWidth();
    d.appSurfaceHeight = WindowHeight();
    if (id >= 0 && Surface_Exists(id)) Surface_Free(id, true);
    Surface_SetApplicationSurface(kNoApplicationSurface);
    run.applicationSurface = RUN_APPLICATION_SURFACE_NONE;
  }
  // Without a surface to draw into (none could be made) the views draw into the window.
  d.appSurfaceActive = d.appSurfaceEnabled && Surface_Exists(Surface_GetApplicationSurface());
  g_state.inUseLastFrame = d.appSurfaceEnabled;
}

void DrawViews(CRoom* room, bool inUse) {
  const DisplayState& d = Display_State();
  RunState& run = Run_State();
  if (!room->viewsEnabled) {
    run.viewCurrent = 0;
    VertexBuilder_Flush();
    Graphics_SetViewport(0, 0, d.appSurfaceWidth, d.appSurfaceHeight);
    SetDefaultView(0, 0, static_cast<float>(room->width), static_cast<float>(room->height), 0);
    FrameRender_DrawLayers(FrameRender_CurrentBounds());
    return;
  }
  if (room->clearViewBackground) FrameRenderInternal_ClearToWindowColour();
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    const CView& v = room->views[i];
    run.viewCurrent = i;
    if (!v.visible) continue;
    const float sx = g_state.portScaleX, sy = g_state.portScaleY;
    CCamera* camera = Version2() ? Camera(v.cameraId) : nullptr;
    if (v.surfaceId != -1 && Surface_Exists(v.surfaceId)) {
      VertexBuilder_Flush();
      if (camera != nullptr) Camera_Manager().SetActiveCamera(camera->id);
      Surface_SetTarget(0, v.surfaceId);
      g_state.viewTargetPending = true;
      Graphics_SetViewport(0, 0, Surface_GetWidth(v.surfaceId), Surface_GetHeight(v.surfaceId));
    } else {
      Graphics_SetViewport(static_cast<int32_t>(static_cast<float>(v.portX) * sx),
                           static_cast<int32_t>(static_cast<float>(v.portY) * sy),
                           static_cast<int32_t>(static_cast<float>(v.portWidth) * sx),
                           static_cast<int32_t>(static_cast<float>(v.portHeight) * sy));
    }
    if (Version2()) {
      // A view whose camera does not exist keeps the view and projection in force.
      Camera_Manager().SetActiveCamera(v.cameraId);
      if (CCamera* active = Camera_Manager().GetActiveCamera()) {
        active->RunBeginScript();
        active->Apply();
      }
    } else {
      Graphics_SetViewArea(v.x, v.y, v.width, v.height, v.angle);
    }
    FrameRender_DrawLayers(FrameRender_CurrentBounds());
    if (g_state.viewTargetPending) {
      g_state.viewTargetPending = false;
      Surface_ResetTarget();
    }
    g_state.portScaleX = sx;
    g_state.portScaleY = sy;
    if (Version2()) {
      if (CCamera* active = Camera_Manager().GetActiveCamera()) active->RunEndScript();
      Camera_Manager().SetActiveCamera(-1);
    }
  }
  VertexBuilder_Flush();
  (void)inUse;
}

// The bars beside a letter- or pillar-boxed application surface are black at the end of every
// frame. Nothing else keeps them so: the back buffer's clear takes the window colour (a game's
// data may leave it white), and Post-Draw and GUI drawing spill into them (a bobbing picture,
// shapes stretched past the GUI's edges). A bar is cleared through a viewport over it, which
// draws the clear as a quad with no blending, tests or shader.
void BlackenBars(int32_t W, int32_t H) {
  const DisplayRect r = AppSurface_GetDisplayRect();
  const int32_t top = std::clamp(r.offsetY, 0, H), bottom = std::clamp(r.bottom, top, H);
  const int32_t left = std::clamp(r.offsetX, 0, W), right = std::clamp(r.right, left, W);
  const struct {
    int32_t x, y, w, h;
  } bars[] = {{0, 0, W, top},
              {0, bottom, W, H - bottom},
              {0, top, left, bottom - top},
              {right, top, W - right, bottom - top}};
  bool any = false;
  for (const auto& b : bars) {
    if (b.w <= 0 || b.h <= 0) continue;
    if (!any) {
      // Fog and the stencil test are the draw's own business; the clear passes both by.
      for (int32_t id : {kRsFogEnable, kRsStencilEnable})
        StateManager_SetRenderState(id, 0);
      any = true;
    }
    Graphics_SetViewport(b.x, b.y, b.w, b.h);
    Graphics_Clear(0xFF000000u, 1.0f, 0, 1);
  }
  if (!any) return;
  Graphics_SetViewport(0, 0, W, H);
  GPUState().FlushAll();
}

void DrawCursor() {
  CSprite* sprite = Sprite_Get(Run_State().cursorSprite);
  if (sprite == nullptr) return;
  const float w = static_cast<float>(WindowWidth()), h = static_cast<float>(WindowHeight());
  float view[16];
  Matrix_SetIdentity(view);
  view[12] = -w / 2;
  view[13] = -h / 2;
  view[14] = 16000.0f;
  Matrix_SetState(kMatrixView, view);
  const bool cullingOff = Graphics_Display().cullingOff;
  Graphics_SetCullingOff(true);
  // The game step keeps the cursor's image index.
  sprite->Draw(MainLoop_State().cursorImageIndex, static_cast<float>(IO_StepState().deviceX[0]),
               static_cast<float>(IO_StepState().deviceY[0]), 1, 1, 0, 0xFFFFFF, 1);
  VertexBuilder_Flush();
  Graphics_SetCullingOff(cullingOff);
}

// --- What the surface stack asks of the frame drawing ---------------------------------------

bool ActiveView(float area[5], float view[16], float projection[16]) {
  const CCamera* c = Camera_Manager().GetActiveCamera();
  if (c == nullptr) return false;
  area[0] = c->viewX;
  area[1] = c->viewY;
  area[2] = c->viewWidth;
  area[3] = c->viewHeight;
  area[4] = c->angle;
  c->GetViewMat(view);
  c->GetProjMat(projection);
  return true;
}
void RestoreView(const float area[5], const float view[16], const float projection[16]) {
  CCamera* c = Camera_Manager().GetActiveCamera();
  if (c == nullptr) {
    Graphics_SetViewArea(area[0], area[1], area[2], area[3], area[4]);
    return;
  }
  c->viewX = area[0];
  c->viewY = area[1];
  c->viewWidth = area[2];
  c->viewHeight = area[3];
  c->angle = area[4];
  c->SetViewMat(view);
  c->SetProjMat(projection);
  c->Apply();
}
const SurfaceViewOps kSurfaceOps = {
    ActiveView,           SetDefaultView, RestoreView, [] { return g_state.drawingGUI; },
    FrameRender_BeginGUI,
};

// The engine's own draw of the application surface over a whole back buffer of its size is a
// plain copy: texel for pixel, no blending, tests, fog or user shader, every channel written
// (the caller has switched the rest off). The device may then hold the copy back and show the
// surface itself, which saves a full-screen pass on software renderers.
bool CopyWholeSurface(int32_t surface, float x, float y, float width, float height) {
  gpu::Device* device = Display_Device();
  CNativeTexture* target = Texture_BackBuffer();
  CNativeTexture* source = Texture_GetNativeTexture(Surface_GetTexture(surface));
  if (device == nullptr || target == nullptr || source == nullptr) return false;
  const CNativeTexture* bound = RenderTarget_Get(0);
  if ((bound != nullptr && bound != target) || RenderTarget_Get(1) != nullptr) return false;
  const float tw = static_cast<float>(target->width), th = static_cast<float>(target->height);
  if (x != 0 || y != 0 || width != tw || height != th || source->width != target->width ||
      source->height != target->height || Surface_GetWidth(surface) != target->width ||
      Surface_GetHeight(surface) != target->height)
    return false;
  const CGPUState& state = GPUState();
  const uint32_t fill = state.GetRenderState(kRsFillMode);
  if (VertexBuilder_UserShaderActive() || state.GetRenderState(kRsColourWriteMask) != 15 ||
      fill == 1 || fill == 2)
    return false;
  return device->CopyTexture(target->texture, source->texture);
}

}  // namespace

FrameRenderHooks& FrameRender_Hooks() {
  return g_hooks;
}

FrameRenderState& FrameRender_State() {
  return g_state;
}

void FrameRenderInternal_ClearToWindowColour() {
  Graphics_Clear((Window_GetColour() & 0xFFFFFF) | 0xFF000000u, 1.0f, 0, 1);
}

int64_t FrameRenderInternal_Now() {
  return Timing_Time();
}

void FrameRender_CreateDefaultCamera() {
  CCamera* c = Camera_Manager().CreateCamera();
  Camera_DefaultId() = c != nullptr ? c->id : -1;
}

void Camera_SetView(float x, float y, float width, float height, float angle, CCamera* camera) {
  if (camera == nullptr) return;
  if (camera->Is2D()) {
    if (const CCamera* hit = CameraCache_Find(x, y, width, height, angle)) {
      camera->CopyState(*hit);
      camera->Apply();
      return;
    }
    camera->viewX = x;
    camera->viewY = y;
    camera->viewWidth = width;
    camera->viewHeight = height;
    camera->angle = angle;
    camera->BuildOrthoViewMatrix(x + width / 2, y + height / 2);
    camera->Apply();
    CameraCache_Store(*camera);
    return;
  }
  const float cx = x + width / 2, cy = y + height / 2;
  const float radians = -angle * 0.017453292f;
  const float eye[3] = {cx, cy, -width}, at[3] = {cx, cy, 0};
  const float up[3] = {std::sin(radians), std::cos(radians), 0};
  float view[16], projection[16];
  Matrix_BuildLookAt(view, eye, at, up);
  Matrix_BuildPerspective(projection, 1.0f, -height / width, 1.0f, 32000.0f);
  camera->SetViewMat(view);
  camera->SetProjMat(projection);
  camera->Apply();
  View_SetBounds(x, y, width, height, angle);
  Graphics_InvalidateViewBounds();
}

void FrameRender_PrepareViews() {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  if (!room->viewsEnabled) {
    for (int32_t i = 0; i < VIEW_PORT_RECORDS; ++i)
      View_ClearPortRecord(i);
    return;
  }
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    CView& v = room->views[i];
    if (!v.visible) continue;
    if (Version2()) {
      Run_State().viewCurrent = i;
      if (CCamera* c = Camera(v.cameraId)) c->Update();
      Run_State().viewCurrent = 0;
      continue;
    }
    // Older game data: the view follows its target itself.
    CInstance* target = nullptr;
    if (v.follow > 99999) {
      target = Instance_Find(v.follow);
    } else if (const CObjectGM* o = Object_Get(v.follow)) {
      for (CInstance* c = o->firstInstance; c != nullptr; c = c->objectNext)
        if ((c->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0) {
          target = c;
          break;
        }
    }
    if (target == nullptr ||
        (target->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) != 0) {
      continue;
    }
    const auto follow = [](float pos, float size, int32_t border, double at, float limit,
                           int32_t speed) {
      const float i = static_cast<float>(std::floor(at));
      const float b = static_cast<float>(border);
      float n = pos;
      if (size <= 2 * b)
        n = i - size / 2;
      else if (pos > i - b)
        n = i - b;
      else if (i + b > pos + size)
        n = i + b - size;
      n = std::max(n, 0.0f);
      n = std::min(n, limit - size);
      if (speed >= 0)
        n = std::clamp(n, pos - static_cast<float>(speed), pos + static_cast<float>(speed));
      return n;
    };
    v.x = follow(v.x, v.width, v.hborder, target->x, static_cast<float>(room->width), v.hspeed);
    v.y = follow(v.y, v.height, v.vborder, target->y, static_cast<float>(room->height), v.vspeed);
  }
  int32_t left = 999999, top = 999999, right = -999999, bottom = -999999;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    View_ClearPortRecord(i);
    const CView& v = room->views[i];
    if (!v.visible) continue;
    View_SetPortRecord(i, static_cast<float>(v.portX), static_cast<float>(v.portY),
                       static_cast<float>(v.portWidth), static_cast<float>(v.portHeight), v.x, v.y,
                       v.width, v.height, v.angle, v.surfaceId, v.cameraId);
    left = std::min(left, v.portX);
    top = std::min(top, v.portY);
    right = std::max(right, v.portX + v.portWidth);
    bottom = std::max(bottom, v.portY + v.portHeight);
  }
  // Ports with no extent would scale by a division by zero; nothing is drawn through them.
  if (right > left && bottom > top) {
    const DisplayState& d = Display_State();
    g_state.portScaleX = static_cast<float>(d.appSurfaceWidth) / static_cast<float>(right - left);
    g_state.portScaleY = static_cast<float>(d.appSurfaceHeight) / static_cast<float>(bottom - top);
    View_SetPortScales(g_state.portScaleX, g_state.portScaleY);
  }
}

void Screen_FitToViews() {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  int32_t w = 0, h = 0;
  if (room->viewsEnabled) {
    for (const CView& v : room->views) {
      if (!v.visible) continue;
      w = std::max(w, v.portX + v.portWidth);
      h = std::max(h, v.portY + v.portHeight);
    }
    w = std::max(w, 8);
    h = std::max(h, 8);
  } else {
    w = room->width;
    h = room->height;
  }
  w = std::min(w, Display_GetWindowWidth());
  h = std::min(h, Display_GetWindowHeight());
  if (w != g_state.createdWidth || h != g_state.createdHeight) Graphics_SetScreenSize(w, h);
}

void FrameRender_BuildViewMatrices(float view[16], float inverse[16], float* scaleX, float* scaleY,
                                   float* offsetX, float* offsetY) {
  const DisplayState& d = Display_State();
  const float W = static_cast<float>(WindowWidth()), H = static_cast<float>(WindowHeight());
  const bool surface = d.appSurfaceActive;
  const float guiW = static_cast<float>(
      d.guiWidth >= 0 ? d.guiWidth : (surface ? d.appSurfaceWidth : WindowWidth()));
  const float guiH = static_cast<float>(
      d.guiHeight >= 0 ? d.guiHeight : (surface ? d.appSurfaceHeight : WindowHeight()));
  const DisplayRect r = AppSurface_GetDisplayRect();
  const float dw = static_cast<float>(r.right - r.offsetX);
  const float dh = static_cast<float>(r.bottom - r.offsetY);
  float sx, sy, ox, oy;
  if (d.guiMaximise) {
    ox = -std::floor(W / 2) + (d.guiOffsetX != 2147483648.0f ? d.guiOffsetX : 0.0f);
    oy = -std::floor(H / 2) + (d.guiOffsetY != 2147483648.0f ? d.guiOffsetY : 0.0f);
    sx = d.guiScaleX;
    sy = d.guiScaleY;
  } else {
    sx = guiW > 0 ? dw / guiW : 1.0f;
    sy = guiH > 0 ? dh / guiH : 1.0f;
    ox = -dw / 2;
    oy = -dh / 2;
  }
  Matrix_SetIdentity(view);
  view[0] = sx;
  view[5] = sy;
  view[12] = ox;
  view[13] = oy;
  view[14] = 16000.0f;
  Matrix_SetIdentity(inverse);
  inverse[0] = sx != 0 ? 1 / sx : 0;
  inverse[5] = sy != 0 ? 1 / sy : 0;
  inverse[12] = sx != 0 ? -(W / 2 + ox) / sx : 0;
  inverse[13] = sy != 0 ? -(H / 2 + oy) / sy : 0;
  inverse[14] = -1;
  *scaleX = sx;
  *scaleY = sy;
  *offsetX = ox;
  *offsetY = oy;
}

void FrameRender_SetGUIMatrices() {
  float view[16], sx, sy, ox, oy;
  FrameRender_BuildViewMatrices(view, g_state.guiInverse, &sx, &sy, &ox, &oy);
  Matrix_SetState(kMatrixView, view);
  const float W = static_cast<float>(WindowWidth()), H = static_cast<float>(WindowHeight());
  if (sx == 0 || sy == 0) return;
  View_SetBoundsRect(static_cast<int32_t>(std::floor((-W / 2 - ox) / sx)),
                     static_cast<int32_t>(std::floor((-H / 2 - oy) / sy)),
                     static_cast<int32_t>(std::ceil((W / 2 - ox) / sx)),
                     static_cast<int32_t>(std::ceil((H / 2 - oy) / sy)));
  Graphics_InvalidateViewBounds();
}

void FrameRender_BeginGUI() {
  const int32_t W = WindowWidth(), H = WindowHeight();
  Graphics_SetViewport(0, 0, W, H);
  float projection[16];
  Matrix_BuildOrtho(projection, static_cast<float>(W), -static_cast<float>(H), 1.0f, 32000.0f);
  Matrix_SetState(kMatrixProjection, projection);
  FrameRender_SetGUIMatrices();
}

void FrameRender_DrawAppSurface(int32_t surface, float a, float b, float width, float height,
                                bool keepAspect, bool engine) {
  VertexBuilder_Flush();
  const int32_t texture = Surface_GetTexture(surface);
  if (texture < 0) return;
  if (engine) {
    for (int32_t id : {kRsCullMode, kRsDepthTest, kRsLighting, kRsFogEnable, kRsBlendEnable,
                       kRsAlphaTest, kRsStencilEnable}) {
      StateManager_SetRenderState(id, 0);
    }
  }
  const float sw = static_cast<float>(Surface_GetWidth(surface));
  const float sh = static_cast<float>(Surface_GetHeight(surface));
  float x = 0, y = 0, w = width, h = height;
  if (keepAspect && sw > 0 && sh > 0) {
    const float fit = width / (sw / sh);
    if (height > fit) {
      h = width * sh / sw;
      y = (height - h) / 2;
    } else if (height < fit) {
      w = height * sw / sh;
      x = (width - w) / 2;
    }
  }
  if (!engine || !CopyWholeSurface(surface, a + x, b + y, w, h))
    Surface_DrawStretched(surface, a + x, b + y, w, h, 0xFFFFFF, 1.0f);
  VertexBuilder_Flush();
  if (engine) GPUState().FlushAll();
}

void FrameRender_DrawFrame() {
  ProfilerSampleScope sample(6, 12);
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  KeepApplicationSurface();
  const DisplayState& d = Display_State();
  const bool inUse = d.appSurfaceActive;
  const int32_t appSurface = Surface_GetApplicationSurface();
  const bool v2 = Version2();
  const int32_t W = WindowWidth(), H = WindowHeight();
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);

  bool depthMode = Graphics_Display().depthMode;
  if (v2) Graphics_SetDepthMode(false);
  Graphics_SetViewport(0, 0, W, H);
  SetDefaultView(0, 0, fw, fh, 0);
  g_state.portScaleX = g_state.portScaleY = 1.0f;

  const ViewBounds window{0, 0, W, H};
  const bool clearWanted = room->clearDisplayBuffer && inUse;
  const bool cleared = FrameRender_PerformPreDrawEvent(window, EVENT_DRAW, EVENT_DRAW_PRE, clearWanted);
  bool clearOwed = clearWanted && !cleared;

  if (v2) Graphics_SetDepthMode(depthMode);
  if (inUse) Surface_SetTarget(0, appSurface);
  FrameRender_PrepareViews();
  if (room->layerData.count == 0) SortTilesByDepth(room);
  g_state.viewTargetPending = false;

  DrawViews(room, inUse);

  if (inUse) {
    const int64_t start = FrameRenderInternal_Now();
    Surface_ResetTarget();
    g_state.surfacePopTime += static_cast<uint64_t>(FrameRenderInternal_Now() - start);
  }

  depthMode = Graphics_Display().depthMode;
  Graphics_SetDepthMode(false);
  Graphics_SetViewport(0, 0, W, H);
  SetDefaultView(0, 0, fw, fh, 0);
  const float savedScaleX = g_state.portScaleX, savedScaleY = g_state.portScaleY;
  g_state.portScaleX = g_state.portScaleY = 1.0f;
  if (clearOwed) {
    clearOwed = false;
    FrameRenderInternal_ClearToWindowColour();
  }
  FrameRender_PerformDrawEvent(window, EVENT_DRAW, EVENT_DRAW_POST);

  if (Surface_StackDepth() != 0) {
    Error_Runtime("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    return;
  }
  g_state.portScaleX = savedScaleX;
  g_state.portScaleY = savedScaleY;
  if (v2) Graphics_SetDrawDepth(0);
  const bool depthRequest = Graphics_Settings().depthTest[0];
  // Bars only where the engine places the surface itself; a maximised GUI spans the window on
  // purpose, so its bars are blackened under it rather than over it.
  const bool boxed = inUse && d.appSurfaceAutoDraw && d.keepAspect;
  if (inUse && d.appSurfaceAutoDraw)
    FrameRender_DrawAppSurface(appSurface, 0, 0, fw, fh, d.keepAspect, true);
  if (boxed && d.guiMaximise) BlackenBars(W, H);
  Graphics_SetDepthMode(depthMode);
  Graphics_SetDepthMode(false);
  if (!v2) Graphics_SetDrawDepth(0);

  g_state.drawingGUI = true;
  FrameRender_BeginGUI();
  const ViewBounds gui = FrameRender_CurrentBounds();
  FrameRender_PerformDrawEvent(gui, EVENT_DRAW, EVENT_DRAW_GUI_BEGIN);
  FrameRender_PerformDrawEvent(gui, EVENT_DRAW, EVENT_DRAW_GUI);
  FrameRender_PerformDrawEvent(gui, EVENT_DRAW, EVENT_DRAW_GUI_END);
  g_state.drawingGUI = false;
  if (boxed && !d.guiMaximise && Surface_StackDepth() == 0) BlackenBars(W, H);

  DrawCursor();
  VertexBuilder_Flush();
  Graphics_SetDepthMode(depthMode);
  Run_State().viewCurrent = 0;
  Graphics_SetDepthRequest(depthRequest);
}

void FrameRender_Install() {
  // Virtual keys and gestures map window pixels into the GUI layer through its last transform;
  // before the first GUI pass has built one, window pixels are GUI pixels.
  Input_Hooks().guiTransform = [](float m[6]) {
    const float* inverse = g_state.guiInverse;
    if (inverse[15] == 0.0f) return;
    m[0] = inverse[0];
    m[1] = inverse[1];
    m[2] = inverse[4];
    m[3] = inverse[5];
    m[4] = inverse[12];
    m[5] = inverse[13];
  };
  Frame_Services().drawFrame = FrameRender_DrawFrame;
  Frame_Services().fitToViews = Screen_FitToViews;
  Surface_SetViewOps(&kSurfaceOps);
  FrameRenderInternal_InstallTileHooks();
  Background_UseRenderer();
  Room_CameraHooks().createDefaultCamera = FrameRender_CreateDefaultCamera;
  // A layer's shader is set and reset as the scripts' shader_set and shader_reset do.
  FrameRender_Hooks().shaderSet = Shader_SetByIndex;
  FrameRender_Hooks().shaderReset = Shader_Reset;
  // The layer-script instance and the cached cameras go before the collector frees everything.
  Runner_AddShutdownStep(FrameRender_Reset);
}

void FrameRender_Reset() {
  FrameRenderInternal_FreeLayerScriptInstance();
  FrameRenderInternal_ForgetOpaqueEntries();
  CameraCache_Clear();
  g_state = FrameRenderState{};
}
