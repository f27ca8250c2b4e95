// The surface, screen read-back, texture, display and window-caption built-ins, and the graphics
// registration list that holds them with the host's window rows.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "data/builtins.h"
#include "graphics/background.h"
#include "graphics/builtins.h"
#include "graphics_rows.h"
#include "host/display.h"
#include "host/events.h"
#include "host/fonts.h"
#include "host/loader.h"
#include "host/misc_builtins.h"
#include "host/paths.h"
#include "host/run_state.h"
#include "host/runner.h"
#include "host/views.h"
#include "host/window.h"
#include "image/codecs.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/surface.h"
#include "room/instance.h"
#include "room/tilemap_builtins.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/value.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

using Args = RValue*;

// The largest side surface_resize accepts.
constexpr int32_t kMaxSurfaceSide = 8192;

RoomToTargetPixel g_roomToTarget = nullptr;

void ReturnRealArray(RValue& r, const double* values, int32_t n) {
  Graphics_ReturnRealArray(r, n, values);
}

constexpr double kDefaultUVs[8] = {0, 0, 1, 1, 0, 0, 1, 1};

// The UV array of an entry on its loaded page; false when its page is not loaded.
bool EntryUVs(const CTexturePageEntry* e, double out[8]) {
  const CTexture* t = Texture_GetEntry(TextureEntry_Texture(e));
  if (t == nullptr || t->width <= 0 || t->height <= 0) return false;
  // Coordinates are fractions of the allocated texture, which may be larger than the image.
  const double tw = t->texelWidth > 0.0f ? t->texelWidth : 1.0 / t->width;
  const double th = t->texelHeight > 0.0f ? t->texelHeight : 1.0 / t->height;
  using F = CTexturePageEntry;
  const double sx = e->Get(F::kSourceX), sy = e->Get(F::kSourceY);
  const double fw = e->Get(F::kFrameWidth), fh = e->Get(F::kFrameHeight);
  out[0] = sx * tw;
  out[1] = sy * th;
  out[2] = (sx + e->Get(F::kTargetWidth)) * tw;
  out[3] = (sy + e->Get(F::kTargetHeight)) * th;
  out[4] = e->Get(F::kTargetX);
  out[5] = e->Get(F::kTargetY);
  // A zero frame size would divide by zero; such an entry keeps ratio 1.
  out[6] = fw != 0 ? e->Get(F::kSourceWidth) / fw : 1.0;
  out[7] = fh != 0 ? e->Get(F::kSourceHeight) / fh : 1.0;
  return true;
}

void ReturnUVs(RValue& r, const CTexturePageEntry* entry) {
  double uv[8];
  if (entry == nullptr || !EntryUVs(entry, uv)) {
    ReturnRealArray(r, kDefaultUVs, 8);
  } else {
    ReturnRealArray(r, uv, 8);
  }
}

// A texture id as a pointer-kind value: the texture argument resolver reads a pointer value
// without an entry generation as a texture id.
void ReturnTextureId(RValue& r, int32_t texture) {
  r.Free();
  r.kind = VALUE_PTR;
  r.flags = 0;
  r.v64 = texture;
}

// The surface messages the debugger's output shows (kind 4).
void DebuggerMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebuggerMessage(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Debug_AddOutputMessage(4, text);
}

bool SurfaceMissing(int32_t id) {
  if (Surface_Exists(id)) return false;
  Error_Runtime("Trying to use non-existing surface.");
  return true;
}

// Every pixel's alpha byte becomes 255.
void SetOpaque(std::vector<uint8_t>& pixels) {
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
}

// ---------------------------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------------------------

void F_SurfaceCreate(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, -1.0);
  const int32_t w = Arg_GetInt32(a, 0), h = Arg_GetInt32(a, 1);
  if (w == 0 || h == 0) {
    Error_Runtime("Can't create a surface with either a width or height of 0");
    return;
  }
  const int32_t id = Surface_Create(w, h, -1);
  RValue_SetReal(r, id);
  DebuggerMessage("Create %ix%i surface (id %i)", w, h, id);
}
void F_SurfaceCreateExt(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, -1.0);
  Error_Runtime("surface_create_ext() not supported");
}
void F_SurfaceResize(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, 0.0);
  const int32_t id = Arg_GetInt32(a, 0), w = Arg_GetInt32(a, 1), h = Arg_GetInt32(a, 2);
  if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide) {
    Error_Runtime("Invalid surface dimensions");
    return;
  }
  if (id == Surface_GetApplicationSurface()) {
    // The frame drawing resizes the application surface at the start of the next frame.
    RunState& run = Run_State();
    run.pendingSurfaceWidth = w;
    run.pendingSurfaceHeight = h;
    run.pendingSurfaceResize = true;
    // A size of the game's own: the surface no longer follows the window.
    Display_State().appSurfaceFollowsWindow = false;
    RValue_SetReal(r, 1.0);
    return;
  }
  if (!Surface_Exists(id)) {
    Error_Runtime("Surface does not exist");
    return;
  }
  if (!Surface_Resize(id, w, h)) return;
  RValue_SetReal(r, 1.0);
  DebuggerMessage("Resize surface to %ix%i (id %i)", w, h, id);
}
void F_SurfaceFree(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t id = Arg_GetInt32(a, 0);
  if (id < 0) return;
  if (Surface_IsInUse(id)) {
    Error_Runtime(
        "Surface in use via surface_set_target(). It can not be freed until it has been removed "
        "from the surface stack.");
    return;
  }
  Surface_Free(id);
  DebuggerMessage("Free surface (id %i)", id);
}
void F_SurfaceExists(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Surface_Exists(Arg_GetInt32(a, 0)) ? 1.0 : 0.0);
}
void F_SurfaceGetWidth(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Surface_GetWidth(Arg_GetInt32(a, 0)));
}
void F_SurfaceGetHeight(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Surface_GetHeight(Arg_GetInt32(a, 0)));
}
void F_SurfaceGetTexture(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  ReturnTextureId(r, Surface_GetTexture(Arg_GetInt32(a, 0)));
}
void F_SurfaceGetTarget(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Surface_GetTarget());
}
void F_SurfaceGetTargetExt(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Surface_GetTargetExt(Arg_GetInt32(a, 0)));
}
void F_SurfaceSetTarget(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Surface_SetTarget(0, Arg_GetInt32(a, 0)) ? 1.0 : 0.0);
}
void F_SurfaceSetTargetExt(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Surface_SetTarget(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1)) ? 1.0 : 0.0);
}
void F_SurfaceResetTarget(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Surface_ResetTarget() ? 1.0 : 0.0);
}
void F_SurfaceDepthDisable(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Surface_SetDepthEnabled(!Arg_GetBool(a, 0));
}
void F_SurfaceGetDepthDisable(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Surface_DepthEnabled() ? 0.0 : 1.0);
}

// Draws the source rectangle into the destination at (x, y) with the destination bound.
void CopySurface(int32_t dest, float x, float y, int32_t src, float left, float top, float w,
                 float h) {
  if (!Surface_SetTarget(0, dest)) return;
  CGPUState& state = GPUState();
  state.Push();
  // Blending follows the destination's id, as it always has: surface 0 copies without it.
  state.SetRenderState(kRsBlendEnable, static_cast<uint32_t>(dest));
  state.SetRenderState(kRsDepthTest, 0);
  Surface_CopyPart(Texture_GetNativeTexture(Surface_GetTexture(dest)), x, y,
                   Texture_GetNativeTexture(Surface_GetTexture(src)), left, top, w, h);
  state.Pop();
  Surface_ResetTarget();
}
void F_SurfaceCopy(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t dest = Arg_GetInt32(a, 0), src = Arg_GetInt32(a, 3);
  if (SurfaceMissing(dest) || SurfaceMissing(src)) return;
  CopySurface(dest, Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), src, 0.0f, 0.0f,
              static_cast<float>(Surface_GetWidth(src)), static_cast<float>(Surface_GetHeight(src)));
}
void F_SurfaceCopyPart(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t dest = Arg_GetInt32(a, 0), src = Arg_GetInt32(a, 3);
  if (SurfaceMissing(dest) || SurfaceMissing(src)) return;
  CopySurface(dest, Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), src, Arg_GetFloat(a, 4),
              Arg_GetFloat(a, 5), Arg_GetFloat(a, 6), Arg_GetFloat(a, 7));
}

uint32_t SurfacePixel(int32_t id, int32_t x, int32_t y) {
  const std::vector<uint8_t> p =
      Graphics_ReadPixels(Texture_GetNativeTexture(Surface_GetTexture(id)), x, y, 1, 1);
  if (p.size() < 4) return 0;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
void F_SurfaceGetPixelExt(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, 0.0);
  const int32_t id = Arg_GetInt32(a, 0);
  if (SurfaceMissing(id)) return;
  RValue_SetReal(r, SurfacePixel(id, Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)));
}
void F_SurfaceGetPixel(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, 0.0);
  const int32_t id = Arg_GetInt32(a, 0);
  if (SurfaceMissing(id)) return;
  RValue_SetReal(r, SurfacePixel(id, Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)) & 0xFFFFFFu);
}

void SaveSurfaceRect(int32_t id, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  const std::vector<uint8_t> pixels =
      Graphics_ReadPixels(Texture_GetNativeTexture(Surface_GetTexture(id)), x, y, w, h);
  if (pixels.empty()) return;
  write_png_file(name, pixels.data(), w, h);
}
void F_SurfaceSave(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t id = Arg_GetInt32(a, 0);
  if (SurfaceMissing(id)) return;
  SaveSurfaceRect(id, Arg_GetString(a, 1), 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}
void F_SurfaceSavePart(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t id = Arg_GetInt32(a, 0);
  if (SurfaceMissing(id)) return;
  SaveSurfaceRect(id, Arg_GetString(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3),
                  Arg_GetInt32(a, 4), Arg_GetInt32(a, 5));
}

// ---------------------------------------------------------------------------------------------
// Screen read-back
// ---------------------------------------------------------------------------------------------

void SaveScreenRect(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  std::vector<uint8_t> pixels = Screen_ReadPixels(x, y, w, h);
  if (pixels.empty()) return;
  SetOpaque(pixels);
  write_png_file(name, pixels.data(), w, h);
}
void F_ScreenSave(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const DisplayRect rect = AppSurface_GetDisplayRect();
  SaveScreenRect(Arg_GetString(a, 0), rect.offsetX, rect.offsetY, rect.right - rect.offsetX,
                 rect.bottom - rect.offsetY);
}
void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const char* name = Arg_GetString(a, 0);
  // 64-bit sums: script values near the int32 limits must not wrap.
  int64_t x = Arg_GetInt32(a, 1), y = Arg_GetInt32(a, 2);
  int64_t w = Arg_GetInt32(a, 3), h = Arg_GetInt32(a, 4);
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  w = std::min<int64_t>(w, Window_GetClientWidth() - x);
  h = std::min<int64_t>(h, Window_GetClientHeight() - y);
  if (w <= 0 || h <= 0) return;
  SaveScreenRect(name, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                 static_cast<int32_t>(h));
}

uint32_t ScreenPixelAtRoom(float x, float y) {
  int32_t px, py;
  if (g_roomToTarget != nullptr) {
    g_roomToTarget(x, y, &px, &py);
  } else {
    const double rx = std::lround(static_cast<double>(x)), ry = std::lround(static_cast<double>(y));
    // Positions no pixel can have read nothing.
    if (!(std::fabs(rx) < 2147483647.0) || !(std::fabs(ry) < 2147483647.0)) return 0;
    px = static_cast<int32_t>(rx);
    py = static_cast<int32_t>(ry);
  }
  const std::vector<uint8_t> p = Screen_ReadPixels(px, py, 1, 1);
  if (p.size() < 4) return 0;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
void F_DrawGetPixelExt(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, ScreenPixelAtRoom(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1)));
}
void F_DrawGetPixel(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, ScreenPixelAtRoom(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1)) & 0xFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------------------------

void F_TextureGetWidth(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const TextureArgument t = Texture_ResolveArgument(a[0]);
  const CTexture* e = Texture_GetEntry(t.texture);
  RValue_SetReal(r, e != nullptr && e->texelWidth > 0.0f ? e->width * double(e->texelWidth) : 1.0);
}
void F_TextureGetHeight(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const TextureArgument t = Texture_ResolveArgument(a[0]);
  const CTexture* e = Texture_GetEntry(t.texture);
  RValue_SetReal(r,
                 e != nullptr && e->texelHeight > 0.0f ? e->height * double(e->texelHeight) : 1.0);
}
void F_TextureGetUVs(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  // A texture id, or anything that names no live entry, gives the whole-texture array.
  ReturnUVs(r, Texture_ResolveArgument(a[0]).entry);
}
void F_TexturePreload(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Texture_Preload(Texture_ResolveArgument(a[0]).texture);
}
void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Texture_SetPriority(Texture_ResolveArgument(a[0]).texture, Arg_GetInt32(a, 1));
}
void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t scale = Arg_GetInt32(a, 0);
  if (scale <= 0 || (scale & (scale - 1)) != 0) {
    Error_Runtime(
        "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  Codec_SetTextureGlobalScale(scale);
}

// ---------------------------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------------------------

void F_DisplayGetWidth(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_GetWidth());
}
void F_DisplayGetHeight(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_GetHeight());
}
void F_DisplayGetColourDepth(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_GetColourDepth());
}
void F_DisplayGetFrequency(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_GetFrequency());
}
void F_Zero(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, 0.0);
}
void F_DisplayMouseGetX(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_GetMouseX());
}
void F_DisplayMouseGetY(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_GetMouseY());
}
void F_DisplayMouseSet(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Display_SetMouse(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1));
}
// A mode change of the game window; the display is made again only when one was made.
void ModeChanged(RValue& r, bool changed) {
  RValue_SetReal(r, changed ? 1.0 : 0.0);
  if (changed) Graphics_ResetDisplay();
}
void F_DisplaySetSize(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  ModeChanged(r, Display_SetSize(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1)));
}
void F_DisplaySetColourDepth(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  ModeChanged(r, Display_SetColourDepth(Arg_GetInt32(a, 0)));
}
void F_DisplaySetFrequency(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  ModeChanged(r, Display_SetFrequency(Arg_GetInt32(a, 0)));
}
void F_DisplaySetAll(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  ModeChanged(r, Display_ChangeSettings(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1),
                                        Arg_GetInt32(a, 2), Arg_GetInt32(a, 3)));
}
void F_DisplayTestAll(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Display_TestSettings(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1),
                                         Arg_GetInt32(a, 2), Arg_GetInt32(a, 3))
                        ? 1.0
                        : 0.0);
}
void F_DisplayReset(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Display_SetAntialias(Arg_GetInt32(a, 0));
  Display_SetVsync(Arg_GetBool(a, 1));
  // The frame loop resets the display when the countdown reaches 1; a countdown already
  // running reaches it on its own.
  int32_t& countdown = Window_ResetCountdown();
  if (countdown <= 0) countdown = 1;
}
void F_DisplaySetTimingMethod(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t method = Arg_GetInt32(a, 0);
  if (method == 0) Display_State().sleepOnly = true;
  if (method == 1) Display_State().sleepOnly = false;
}
void F_DisplayGetTimingMethod(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_State().sleepOnly ? 0.0 : 1.0);
}
void F_Nothing(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, 0.0);
}

// ---------------------------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------------------------

// A sprite's sub-image argument: a negative one means the calling instance's image index,
// rounded down (0 for a caller that is not an instance).
int32_t SubImageArg(CInstance* self, Args a) {
  const int32_t frame = Arg_GetInt32(a, 1);
  if (frame >= 0) return frame;
  if (self == nullptr || self->type != OBJECT_INSTANCE) return 0;
  return Instance_CoordToInt(std::floor(self->GetImageIndex()));
}

void F_SpriteGetTexture(RValue& r, CInstance* self, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, -1.0);
  const CSprite* sprite = Sprite_Get(Arg_GetInt32(a, 0));
  if (sprite == nullptr) {
    Error_Runtime("Trying to get texture from non-existing sprite.");
    return;
  }
  if (sprite->kind == SPRITE_KIND_VECTOR) {
    Error_Runtime("sprite_get_texture: not supported for vector sprites");
    return;
  }
  if (sprite->kind == SPRITE_KIND_SKELETON) {
    Error_Runtime("sprite_get_texture: not supported for skeleton based sprites");
    return;
  }
  const SpriteTexture t = sprite->GetTexture(SubImageArg(self, a));
  if (t.entry != nullptr) {
    TextureEntry_ToValue(t.entry, &r);
  } else {
    ReturnTextureId(r, t.texture);
  }
}

void F_SpriteGetUVs(RValue& r, CInstance* self, CInstance*, int32_t, Args a) {
  const CSprite* sprite = Sprite_Get(Arg_GetInt32(a, 0));
  if (sprite == nullptr) {
    Error_Runtime("Trying to get texture from non-existing sprite.");
    return;
  }
  if (sprite->kind != SPRITE_KIND_BITMAP) {
    Error_Runtime("sprite_get_uvs: not supported for vector sprites");
    return;
  }
  int32_t frame = SubImageArg(self, a);
  if (sprite->frameCount > 0) {
    frame %= sprite->frameCount;
    if (frame < 0) frame += sprite->frameCount;
  }
  ReturnUVs(r, sprite->frameCount > 0 ? sprite->GetTexture(frame).entry : nullptr);
}

// The rows of this file; the graphics list places them by name.
template <BuiltinRoutine R, int32_t N>
constexpr BuiltinRoutine Checked = Graphics_CheckedRoutine<R, N>;

constexpr BuiltinListEntry kRows[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColourDepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_Zero, 0},
    {"display_set_size", Checked<F_DisplaySetSize, 2>, 2},
    {"display_set_colordepth", Checked<F_DisplaySetColourDepth, 1>, 1},
    {"display_set_frequency", Checked<F_DisplaySetFrequency, 1>, 1},
    {"display_set_all", Checked<F_DisplaySetAll, 4>, 4},
    {"display_test_all", Checked<F_DisplayTestAll, 4>, 4},
    {"display_reset", Checked<F_DisplayReset, 2>, 2},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", Checked<F_DisplayMouseSet, 2>, 2},
    {"display_set_windows_alternate_sync", Checked<F_Nothing, 1>, 1},
    {"display_set_ui_visibility", Checked<F_Nothing, 1>, 1},
    {"display_set_timing_method", Checked<F_DisplaySetTimingMethod, 1>, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"screen_save", Checked<F_ScreenSave, 1>, 1},
    {"screen_save_part", Checked<F_ScreenSavePart, 5>, 5},
    {"draw_getpixel", Checked<F_DrawGetPixel, 2>, 2},
    {"draw_getpixel_ext", Checked<F_DrawGetPixelExt, 2>, 2},
    {"sprite_get_uvs", Checked<F_SpriteGetUVs, 2>, 2},
    {"sprite_get_texture", Checked<F_SpriteGetTexture, 2>, 2},
    {"texture_get_width", Checked<F_TextureGetWidth, 1>, 1},
    {"texture_get_height", Checked<F_TextureGetHeight, 1>, 1},
    {"texture_preload", Checked<F_TexturePreload, 1>, 1},
    {"texture_set_priority", Checked<F_TextureSetPriority, 2>, 2},
    {"texture_global_scale", Checked<F_TextureGlobalScale, 1>, 1},
    {"texture_get_uvs", Checked<F_TextureGetUVs, 1>, 1},
    {"surface_create", Checked<F_SurfaceCreate, 2>, 2},
    {"surface_create_ext", Checked<F_SurfaceCreateExt, 3>, 3},
    {"surface_resize", Checked<F_SurfaceResize, 3>, 3},
    {"surface_free", Checked<F_SurfaceFree, 1>, 1},
    {"surface_exists", Checked<F_SurfaceExists, 1>, 1},
    {"surface_get_width", Checked<F_SurfaceGetWidth, 1>, 1},
    {"surface_get_height", Checked<F_SurfaceGetHeight, 1>, 1},
    {"surface_get_texture", Checked<F_SurfaceGetTexture, 1>, 1},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_set_target", Checked<F_SurfaceSetTarget, 1>, 1},
    {"surface_get_target_ext", Checked<F_SurfaceGetTargetExt, 1>, 1},
    {"surface_set_target_ext", Checked<F_SurfaceSetTargetExt, 2>, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_depth_disable", Checked<F_SurfaceDepthDisable, 1>, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"surface_save", Checked<F_SurfaceSave, 2>, 2},
    {"surface_save_part", Checked<F_SurfaceSavePart, 6>, 6},
    {"surface_getpixel", Checked<F_SurfaceGetPixel, 3>, 3},
    {"surface_getpixel_ext", Checked<F_SurfaceGetPixelExt, 3>, 3},
    {"surface_copy", Checked<F_SurfaceCopy, 4>, 4},
    {"surface_copy_part", Checked<F_SurfaceCopyPart, 8>, 8},
};

}  // namespace

void Graphics_ReturnRealArray(RValue& result, int32_t n, const double* values) {
  RValue_SetNewArray(result, n);
  if (result.arr == nullptr) return;
  for (int32_t i = 0; i < n; ++i) RValue_SetReal(*Array_GetElement(result.arr, i), values[i]);
}

void Graphics_ReturnTypedArray(RValue& result, int32_t n, const GraphicsArrayItem* items) {
  RValue_SetNewArray(result, n);
  if (result.arr == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    RValue& element = *Array_GetElement(result.arr, i);
    if (items[i].text != nullptr) {
      RValue_SetString(element, items[i].text);
    } else {
      RValue_SetReal(element, items[i].real);
    }
  }
}

void Graphics_SetRoomToTargetPixel(RoomToTargetPixel map) {
  g_roomToTarget = map;
}

void F_TilesetGetTexture(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, -1.0);
  const CBackground* b = Background_GetTileSet(Arg_GetInt32(a, 0));
  if (b == nullptr) {
    Error_Runtime("Trying to get texture from non-existing background.");
    return;
  }
  const TextureRef t = b->GetTexture();
  if (t.entry != nullptr) {
    TextureEntry_ToValue(t.entry, &r);
  } else {
    ReturnTextureId(r, t.texture);
  }
}

void F_TilesetGetUVs(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const CBackground* b = Background_GetTileSet(Arg_GetInt32(a, 0));
  if (b == nullptr) {
    Error_Runtime("Trying to get texture from non-existing background.");
    return;
  }
  ReturnUVs(r, b->GetTexture().entry);
}

const BuiltinListEntry* GraphicsRows_Surface(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kRows));
  return kRows;
}

// The background registry's name of a tile set; "<undefined>" for a bad index.
void F_TilesetGetName(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetString(r, Background_GetName(Arg_GetInt32(a, 0)));
}

void GraphicsBuiltins_Install() {
  InitTKLFunctions_SetList("Graphic..", Function_Graphics_Register);
  Graphics_InstallDirectCalls();
  Tilemap_TilesetRoutines() = {F_TilesetGetTexture, F_TilesetGetUVs, F_TilesetGetName};
  // debug_event("ResourceCounts") shows the surfaces.
  Misc_ResourceCounters().surfaces = Surface_Count;
  // draw_getpixel_ext maps through the view being drawn.
  Graphics_SetRoomToTargetPixel([](float x, float y, int32_t* outX, int32_t* outY) {
    View_RoomToTargetPixel(Run_State().viewCurrent, x, y, outX, outY);
  });
  InitTKLFunctions_SetGifRows([] {
    if (Loader_Header().majorVersion >= 2) GifWriter_Register();
  });
}
