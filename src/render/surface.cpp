// Surfaces: the surface table, the render-target slots and the surface target stack, the
// drawing back ends, copies, and pixel read-back and write.
#include "render/surface.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "data/buffer_table.h"
#include "host/display.h"
#include "host/resource_builtins.h"
#include "host/views.h"
#include "image/bitmap.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "runtime/error.h"
#include "texture/texture.h"

namespace {

constexpr const char* kSourceFile = "Files/Graphics_API/WinMetro/SurfaceM";
constexpr int32_t kBuckets = 128;
constexpr int32_t kSlots = 4;
constexpr int32_t kStackEntries = 17;
constexpr float kDegToRad = 0.017453292f;

// One saved target: what a push replaced and a pop restores.
struct StackEntry {
  int32_t viewport[4] = {};  // x, y, width, height in force before the push
  float area[5] = {};        // view x, y, width, height, angle
  float view[16] = {};       // the active camera's (version-2 game data with a camera only)
  float projection[16] = {};
  bool cameraSaved = false;  // view and projection above were taken from a camera
  bool cullingOff = false;
  int32_t targets[kSlots] = {};
};

// Invariants: every record sits in bucket (id & 127), newest at the tail; `count` is the sum
// of the buckets' sizes; `depth` entries of `stack` are live; a slot holds -1 (the back buffer)
// or the id of a surface that was set and not yet popped or freed.
struct SurfaceState {
  std::vector<std::unique_ptr<CSurface>> buckets[kBuckets];
  int32_t count = 0;
  int32_t nextId = 0;  // the counter new ids come from
  int32_t slots[kSlots] = {-1, -1, -1, -1};
  StackEntry stack[kStackEntries];
  int32_t depth = 0;
  int32_t applicationSurface = kNoApplicationSurface;
  bool depthEnabled = true;  // surfaces made now get a depth buffer
};
SurfaceState g_surfaces;

const SurfaceViewOps* g_viewOps = nullptr;

void Check(gpu::HResult r, const char* call, int line) {
  Display_CheckHResult(r, call, kSourceFile, line);
}

std::vector<std::unique_ptr<CSurface>>& BucketOf(int32_t id) {
  return g_surfaces.buckets[static_cast<uint32_t>(id) & (kBuckets - 1)];
}

void Remove(int32_t id) {
  auto& bucket = BucketOf(id);
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if ((*it)->id == id) {
      bucket.erase(it);
      --g_surfaces.count;
      return;
    }
  }
}

bool InSlot(int32_t id) {
  return std::find(std::begin(g_surfaces.slots), std::end(g_surfaces.slots), id) !=
         std::end(g_surfaces.slots);
}

void SetApplicationSize(int32_t width, int32_t height) {
  DisplayState& d = Display_State();
  d.appSurfaceWidth = width;
  d.appSurfaceHeight = height;
}

// The batch drawn and the texture freed; the record stays, without a texture.
void ReleaseTexture(CSurface* s) {
  VertexBuilder_Flush();
  if (s->texture >= 0) Texture_Free(s->texture);
  *s = CSurface{s->id, -1, 0, 0};
  if (s->id == g_surfaces.applicationSurface) SetApplicationSize(1, 1);
}

bool Version2Camera() {
  return StateManager_Version2() && g_viewOps != nullptr;
}

// The view set for a target of width x height.
void ViewForTarget(int32_t width, int32_t height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  if (Version2Camera()) g_viewOps->setDefaultView(0.0f, 0.0f, w, h, 0.0f);
  else Graphics_SetViewArea(0.0f, 0.0f, w, h, 0.0f);
}

// Whether a size can be a texture at all: positive and within the largest side.
bool UsableSize(int64_t width, int64_t height) {
  const int64_t side = Display_MaxTextureSide();
  return width > 0 && height > 0 && width <= side && height <= side;
}

}  // namespace

void Surface_SetApplicationSurface(int32_t id) {
  g_surfaces.applicationSurface = id;
}

int32_t Surface_GetApplicationSurface() {
  return g_surfaces.applicationSurface;
}

void Surface_SetViewOps(const SurfaceViewOps* ops) {
  g_viewOps = ops;
}

// ---------------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------------

CSurface* Surface_Find(int32_t id) {
  for (auto& s : BucketOf(id))
    if (s->id == id) return s.get();
  return nullptr;
}

int32_t Surface_Create(int32_t width, int32_t height, int32_t id) {
  CSurface* s = nullptr;
  if (id < 0) {
    // A size no texture can have takes no id and reaches neither allocator nor device.
    if (!UsableSize(width, height)) return -1;
    while (Surface_Find(g_surfaces.nextId) != nullptr) ++g_surfaces.nextId;
    id = g_surfaces.nextId++;
    auto record = std::make_unique<CSurface>();
    record->id = id;
    s = record.get();
    BucketOf(id).push_back(std::move(record));
    ++g_surfaces.count;
  } else {
    s = Surface_Find(id);
    if (s == nullptr) return -1;
    // A record that still holds a texture gives it up rather than leaking it.
    if (s->texture >= 0) ReleaseTexture(s);
  }
  int32_t texture = -1;
  if (UsableSize(width, height)) {
    Texture_SetSurfaceDepth(g_surfaces.depthEnabled);
    texture = Texture_CreateEmpty(width, height, true, false, 4);
  }
  if (texture < 0) {
    if (id == g_surfaces.applicationSurface) SetApplicationSize(1, 1);
    Remove(id);
    return -1;
  }
  s->texture = texture;
  s->width = width;
  s->height = height;
  if (id == g_surfaces.applicationSurface) SetApplicationSize(width, height);
  return id;
}

bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
  if (Surface_IsInUse(id)) {
    Error_Runtime(
        "Surface in use via surface_set_target(). It can not be resized until it has been "
        "removed from the surface stack.");
    return false;
  }
  CSurface* s = Surface_Find(id);
  if (s == nullptr) return false;
  ReleaseTexture(s);
  return Surface_Create(width, height, id) >= 0;
}

void Surface_Free(int32_t id, bool force) {
  if (id == g_surfaces.applicationSurface && !force) return;
  CSurface* s = Surface_Find(id);
  if (s == nullptr) return;
  VertexBuilder_Flush();
  if (InSlot(id)) Surface_ResetTarget();
  // The pop may have run script-free code only; the record is still there.
  s = Surface_Find(id);
  if (s == nullptr) return;
  if (s->texture >= 0) Texture_Free(s->texture);
  Remove(id);
}

void Surface_FreeAll() {
  // Every target is let go before any texture goes (a texture still bound as a target is not
  // freed): the stack unwinds, and a level that still names a surface's texture forgets it.
  // A pop never raises here: the stack holds an entry for every surface in a slot.
  while (g_surfaces.depth > 0 && Surface_ResetTarget()) {
  }
  std::fill(std::begin(g_surfaces.slots), std::end(g_surfaces.slots), -1);
  for (auto& bucket : g_surfaces.buckets) {
    for (auto& s : bucket) {
      if (s->texture < 0) continue;
      if (CNativeTexture* native = Texture_GetNativeTexture(s->texture)) RenderTarget_Forget(native);
      Texture_Free(s->texture);
    }
    bucket.clear();
  }
  g_surfaces.count = 0;
  g_surfaces.applicationSurface = kNoApplicationSurface;
}

void Surface_ForgetAll() {
  // The stack unwinds first, so the render-target levels and the view it changed come back.
  while (g_surfaces.depth > 0 && Surface_ResetTarget()) {
  }
  // The id counter runs on: ids are not reused while the process runs.
  const bool depthEnabled = g_surfaces.depthEnabled;
  const int32_t nextId = g_surfaces.nextId;
  g_surfaces = SurfaceState{};
  g_surfaces.depthEnabled = depthEnabled;
  g_surfaces.nextId = nextId;
}

void Surface_InstallTextureHook() {
  Texture_SetFreeAllHook(Surface_ForgetAll);
}

bool Surface_Exists(int32_t id) {
  return Surface_Find(id) != nullptr;
}

int32_t Surface_GetWidth(int32_t id) {
  if (id == g_surfaces.applicationSurface) return Display_State().appSurfaceWidth;
  const CSurface* s = Surface_Find(id);
  return s != nullptr ? s->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
  if (id == g_surfaces.applicationSurface) return Display_State().appSurfaceHeight;
  const CSurface* s = Surface_Find(id);
  return s != nullptr ? s->height : -1;
}

int32_t Surface_GetTexture(int32_t id) {
  const CSurface* s = Surface_Find(id);
  return s != nullptr ? s->texture : -1;
}

int32_t Surface_Count() {
  return g_surfaces.count;
}

std::vector<int32_t> Surface_Ids() {
  std::vector<int32_t> ids;
  ids.reserve(static_cast<size_t>(g_surfaces.count));
  for (const auto& bucket : g_surfaces.buckets)
    for (const auto& s : bucket) ids.push_back(s->id);
  return ids;
}

bool Surface_IsInUse(int32_t id) {
  if (InSlot(id)) return true;
  for (int32_t i = 0; i < g_surfaces.depth; ++i) {
    const int32_t* t = g_surfaces.stack[i].targets;
    if (std::find(t, t + kSlots, id) != t + kSlots) return true;
  }
  return false;
}

void Surface_SetDepthEnabled(bool on) {
  g_surfaces.depthEnabled = on;
}

bool Surface_DepthEnabled() {
  return g_surfaces.depthEnabled;
}

// ---------------------------------------------------------------------------------------------
// The target stack
// ---------------------------------------------------------------------------------------------

bool Surface_SetTarget(int32_t slot, int32_t id) {
  if (slot < 0 || slot >= kSlots) return false;
  const bool differs = id != g_surfaces.slots[slot];
  if (differs) {
    if (Display_Device() == nullptr) return false;
    VertexBuilder_Flush();
  }
  const CSurface* s = Surface_Find(id);
  if (s == nullptr) {
    Error_Runtime("Trying to set a surface target that does not exist.");
    return false;
  }
  CNativeTexture* native = Texture_GetNativeTexture(s->texture);
  if (native == nullptr) return false;
  if (g_surfaces.depth >= kStackEntries) {
    Error_Runtime(
        "Surface stack is full - ensure surface_reset_target() is called for each "
        "surface_set_target().");
    return false;
  }
  if (slot != 0) {
    if (differs) {
      g_surfaces.slots[slot] = id;
      RenderTarget_Set(slot, native);
    }
    return true;
  }
  const GraphicsDisplay& g = Graphics_Display();
  StackEntry& e = g_surfaces.stack[g_surfaces.depth];
  e = StackEntry{};
  e.viewport[0] = g.viewportX;
  e.viewport[1] = g.viewportY;
  e.viewport[2] = g.viewportWidth;
  e.viewport[3] = g.viewportHeight;
  // With version-2 game data an active camera holds the view; otherwise the recorded area.
  e.cameraSaved = Version2Camera() && g_viewOps->activeView(e.area, e.view, e.projection);
  if (!e.cameraSaved) {
    const float area[5] = {g.viewX, g.viewY, g.viewWidth, g.viewHeight, g.viewAngle};
    std::copy(area, area + 5, e.area);
  }
  e.cullingOff = g.cullingOff;
  std::copy(g_surfaces.slots, g_surfaces.slots + kSlots, e.targets);
  ++g_surfaces.depth;
  if (!differs) return true;
  if (!RenderTarget_Push()) {
    Error_Runtime(
        "surface stack is full - ensure surface_reset_target() is called for each "
        "surface_set_target().");
    return false;
  }
  RenderTarget_Set(0, native);
  Graphics_SetViewport(0, 0, s->width, s->height);
  ViewForTarget(s->width, s->height);
  g_surfaces.slots[0] = id;
  Graphics_InvalidateViewBounds();
  return true;
}

bool Surface_ResetTarget() {
  if (g_surfaces.depth == 0) {
    Error_Runtime("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    return false;
  }
  const StackEntry& e = g_surfaces.stack[g_surfaces.depth - 1];
  const bool changed = !std::equal(e.targets, e.targets + kSlots, g_surfaces.slots);
  if (changed) {
    if (Display_Device() == nullptr) return false;
    VertexBuilder_Flush();
    RenderTarget_Pop();
  }
  --g_surfaces.depth;
  std::copy(e.targets, e.targets + kSlots, g_surfaces.slots);
  Graphics_SetCullingOff(e.cullingOff);
  if (g_surfaces.depth == 0 && g_viewOps != nullptr && g_viewOps->guiDrawing()) {
    g_viewOps->beginGUI();
  } else if (changed) {
    Graphics_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    if (Version2Camera() && e.cameraSaved) g_viewOps->restoreView(e.area, e.view, e.projection);
    else Graphics_SetViewArea(e.area[0], e.area[1], e.area[2], e.area[3], e.area[4]);
  }
  if (changed) Graphics_InvalidateViewBounds();
  return true;
}

int32_t Surface_GetTarget() {
  return g_surfaces.slots[0];
}

int32_t Surface_GetTargetExt(int32_t slot) {
  return slot >= 0 && slot < kSlots ? g_surfaces.slots[slot] : -1;
}

int32_t Surface_StackDepth() {
  return g_surfaces.depth;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void Surface_Draw(int32_t id, float x, float y, float xScale, float yScale, float angle,
                  uint32_t colour, float alpha) {
  if (const CSurface* s = Surface_Find(id))
    Texture_Draw(s->texture, 0.0f, 0.0f, x, y, xScale, yScale, angle * kDegToRad, colour, alpha);
}

void Surface_DrawSimple(int32_t id, float x, float y) {
  if (const CSurface* s = Surface_Find(id)) Texture_DrawSimple(s->texture, x, y);
}

bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height,
                           uint32_t colour, float alpha) {
  const CSurface* s = Surface_Find(id);
  if (s == nullptr || width <= 0.0f || height <= 0.0f || s->width <= 0 || s->height <= 0)
    return false;
  return Texture_Draw(s->texture, 0.0f, 0.0f, x, y, width / static_cast<float>(s->width),
                      height / static_cast<float>(s->height), 0.0f, colour, alpha);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x,
                      float y, float xScale, float yScale, uint32_t colour, float alpha) {
  const CSurface* s = Surface_Find(id);
  if (s == nullptr) {
    Error_Runtime("Trying to use non-existing surface.");
    return false;
  }
  return Texture_DrawPart(s->texture, left, top, width, height, x, y, xScale, yScale, 0.0f,
                          colour, alpha);
}

void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x,
                         float y, float xScale, float yScale, float angle, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha) {
  if (const CSurface* s = Surface_Find(id))
    Texture_DrawGeneral(s->texture, left, top, width, height, x, y, xScale, yScale,
                        angle * kDegToRad, colour1, colour2, colour3, colour4, alpha);
}

void Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX,
                       bool tileY, float viewLeft, float viewTop, float viewWidth,
                       float viewHeight, uint32_t colour, float alpha) {
  if (const CSurface* s = Surface_Find(id))
    Texture_DrawTiled(s->texture, 0.0f, 0.0f, x, y, xScale, yScale, tileX, tileY, viewLeft,
                      viewTop, viewWidth, viewHeight, colour, alpha);
}

void Surface_CopyPart(CNativeTexture* destination, float x, float y, CNativeTexture* source,
                      float sourceX, float sourceY, float width, float height) {
  if (destination == nullptr || source == nullptr || source->width <= 0 || source->height <= 0)
    return;
  VertexBuilder_Flush();
  float saved[kMatrixSlots][16];
  for (int32_t i = 0; i < kMatrixSlots; ++i) Matrix_GetState(i, saved[i]);
  const bool cullingOff = Graphics_Display().cullingOff;
  Graphics_SetCopyView(0.0f, 0.0f, static_cast<float>(destination->width),
                       static_cast<float>(destination->height), 0.0f);
  const float sw = static_cast<float>(source->width), sh = static_cast<float>(source->height);
  Texture_AddQuad(source, x, y, x + width, y, x + width, y + height, x, y + height, sourceX / sw,
                  sourceY / sh, (sourceX + width) / sw, (sourceY + height) / sh, 0xFFFFFFFFu,
                  0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  VertexBuilder_Flush();
  Matrix_SetWorldViewProjection(saved[kMatrixWorld], saved[kMatrixView], saved[kMatrixProjection]);
  Graphics_SetCullingOff(cullingOff);
  const GraphicsDisplay& g = Graphics_Display();
  Graphics_SetD3DViewport(g.viewportX, g.viewportY, g.viewportWidth, g.viewportHeight);
}

// ---------------------------------------------------------------------------------------------
// Pixels
// ---------------------------------------------------------------------------------------------

namespace {

// A rectangle clipped to a texture: the inside part (x, y, width, height) and where it sits in
// the requested block (dx, dy). Empty when width or height is not positive.
struct Clip {
  int64_t x, y, width, height, dx = 0, dy = 0;
};
Clip ClipTo(const CNativeTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
  Clip c{x, y, width, height};
  if (c.x < 0) {
    c.dx = -c.x;
    c.width += c.x;
    c.x = 0;
  }
  if (c.y < 0) {
    c.dy = -c.y;
    c.height += c.y;
    c.y = 0;
  }
  c.width = std::min<int64_t>(c.width, t->width - c.x);
  c.height = std::min<int64_t>(c.height, t->height - c.y);
  return c;
}

}  // namespace

std::vector<uint8_t> Graphics_ReadPixels(CNativeTexture* texture, int32_t x, int32_t y,
                                         int32_t width, int32_t height) {
  VertexBuilder_Flush();
  gpu::Device* d = Display_Device();
  if (d == nullptr || texture == nullptr || !UsableSize(width, height)) return {};
  const Clip c = ClipTo(texture, x, y, width, height);
  if (c.width <= 0 || c.height <= 0) return {};
  gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(width);
  desc.height = static_cast<uint32_t>(height);
  desc.format = gpu::Format::kR8G8B8A8Unorm;
  desc.usage = gpu::Usage::kStaging;
  desc.bind = 0;
  gpu::Texture staging;
  Check(d->CreateTexture2D(desc, nullptr, &staging), "GR_D3D_Device->CreateTexture2D", __LINE__);
  if (!staging) return {};
  NativeTexture_EnsureGPU(texture, true, -1);
  std::vector<uint8_t> block;
  if (texture->texture) {
    const gpu::Box box{static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y),
                       static_cast<uint32_t>(c.x + c.width), static_cast<uint32_t>(c.y + c.height)};
    d->CopySubresourceRegion(staging, 0, 0, 0, texture->texture, 0, &box);
    gpu::Mapped m;
    const gpu::HResult r = d->MapTexture(staging, 0, gpu::MapType::kRead, &m);
    Check(r, "GR_D3D_Context->Map", __LINE__);
    if (!gpu::Failed(r) && m.data != nullptr) {
      block.assign(size_t{desc.width} * desc.height * 4, 0);
      const size_t row = static_cast<size_t>(c.width) * 4;
      for (int64_t i = 0; i < c.height; ++i)
        memcpy(block.data() + (static_cast<size_t>(c.dy + i) * desc.width + c.dx) * 4,
               static_cast<const uint8_t*>(m.data) + static_cast<size_t>(i) * m.rowPitch, row);
      d->UnmapTexture(staging, 0);
    }
  }
  d->Release(&staging);
  return block;
}

std::vector<uint8_t> Graphics_ReadPixelsForward(CNativeTexture* texture, int32_t x, int32_t y,
                                                int32_t width, int32_t height) {
  return Graphics_ReadPixels(texture, x, y, width, height);
}

std::vector<uint8_t> Screen_ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height) {
  VertexBuilder_Flush();
  return Graphics_ReadPixels(Texture_BackBuffer(), x, y, width, height);
}

std::unique_ptr<CBitmap32> Surface_GrabRegion(int32_t id, int32_t x, int32_t y, int32_t width,
                                              int32_t height) {
  if (Display_Device() == nullptr) return nullptr;
  const CSurface* s = Surface_Find(id);
  CNativeTexture* t = s != nullptr ? Texture_GetNativeTexture(s->texture) : nullptr;
  if (t == nullptr || !UsableSize(width, height)) return nullptr;
  std::vector<uint8_t> block;
  if (x < 0 || y < 0 || int64_t{x} + width > t->width || int64_t{y} + height > t->height) {
    DebugConsole->Print("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n",
                        x, y, width, height);
    // The read-back zero-fills what lies outside the texture already.
    block = Graphics_ReadPixels(t, x, y, width, height);
    if (block.empty()) block.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  } else {
    block = Graphics_ReadPixels(t, x, y, width, height);
    if (block.empty()) return nullptr;
  }
  auto bitmap = std::make_unique<CBitmap32>(width, height, 0u);
  if (!bitmap->IsValid() || bitmap->Pixels() == nullptr ||
      static_cast<size_t>(bitmap->GetPixelBuffer()->byteSize) < block.size())
    return nullptr;
  memcpy(bitmap->Pixels(), block.data(), block.size());
  return bitmap;
}

void Graphics_WritePixels(const uint8_t* pixels, size_t size, CNativeTexture* texture, int32_t x,
                          int32_t y, int32_t width, int32_t height) {
  gpu::Device* d = Display_Device();
  if (d == nullptr || pixels == nullptr || texture == nullptr || width <= 0 || height <= 0) return;
  if (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4 > size) return;
  const Clip c = ClipTo(texture, x, y, width, height);
  if (c.width <= 0 || c.height <= 0) return;
  VertexBuilder_Flush();
  NativeTexture_EnsureGPU(texture, true, -1);
  if (!texture->texture) return;
  const uint32_t pitch = static_cast<uint32_t>(width) * 4;
  if (c.dx == 0 && c.dy == 0 && c.width == width && c.height == height) {
    const gpu::Box box{static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y),
                       static_cast<uint32_t>(c.x + width), static_cast<uint32_t>(c.y + height)};
    d->UpdateTexture(texture->texture, 0, &box, pixels, pitch);
    return;
  }
  for (int64_t i = 0; i < c.height; ++i) {
    const gpu::Box box{static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y + i),
                       static_cast<uint32_t>(c.x + c.width), static_cast<uint32_t>(c.y + i + 1)};
    d->UpdateTexture(texture->texture, 0, &box,
                     pixels + (static_cast<size_t>(c.dy + i) * static_cast<size_t>(width) + c.dx) * 4, pitch);
  }
}

void Surface_InstallBufferHooks() {
  BufferRenderHooks& hooks = Buffer_RenderHooks();
  hooks.surfaceExists = Surface_Exists;
  hooks.readSurface = [](int32_t id, int32_t* width, int32_t* height) {
    const CSurface* s = Surface_Find(id);
    CNativeTexture* t = s != nullptr ? Texture_GetNativeTexture(s->texture) : nullptr;
    if (t == nullptr) return std::vector<uint8_t>{};
    *width = s->width;
    *height = s->height;
    return Graphics_ReadPixels(t, 0, 0, s->width, s->height);
  };
  hooks.surfaceSize = [](int32_t id, int32_t* width, int32_t* height) {
    const CSurface* s = Surface_Find(id);
    if (s == nullptr) return false;
    *width = s->width;
    *height = s->height;
    return true;
  };
  hooks.writeSurface = [](int32_t id, const uint8_t* pixels, size_t size) {
    const CSurface* s = Surface_Find(id);
    if (s == nullptr) return;
    Graphics_WritePixels(pixels, size, Texture_GetNativeTexture(s->texture), 0, 0, s->width, s->height);
  };
}

void Surface_InstallSpriteHooks() {
  ResourceSpriteHooks& hooks = ResourceBuiltins_SpriteHooks();
  hooks.grabSurface = Surface_GrabRegion;
  hooks.flushBatch = VertexBuilder_Flush;
}

void Surface_ResetForTests() {
  g_surfaces = SurfaceState{};
  g_viewOps = nullptr;
}
