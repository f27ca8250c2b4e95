// The resource built-ins: the "Resource.." registration list (sprites, paths, tags, ...).
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/function.h"

class CBitmap32;

// The sprite rows for a header generation (800 or 700) and version-2 flag, in registration
// order. `storage` receives the chosen rows; its lifetime bounds the returned pointer.
struct ResourceRowOptions {
  int32_t generation = 800;
  bool version2 = true;
};
void SpriteBuiltins_Rows(const ResourceRowOptions& options, BuiltinListEntry* out,
                         int32_t* count);
// The script rows (script_exists, script_get_name, script_execute, script_execute_ext).
void ScriptBuiltins_Register();
// The time-line rows (after the path rows).
void TimeLineBuiltins_Register();
// The object rows.
void ObjectBuiltins_Register();
// The room rows; the four view rows only with version-2 data.
void RoomBuiltins_Register(const ResourceRowOptions& options);
// What the sprite rows need of libraries above this one (surfaces, the vertex batch, texture
// residency); each owner fills its members at install. A member left null does nothing: no
// surface can be copied, no batch is pending, no texture is made or dropped.
struct ResourceSpriteHooks {
  // A copy of a surface's rectangle; null when it cannot be copied.
  std::unique_ptr<CBitmap32> (*grabSurface)(int32_t surface, int32_t x, int32_t y, int32_t width,
                                            int32_t height) = nullptr;
  void (*flushBatch)() = nullptr;  // submits the pending vertex batch
  void (*prefetchTexture)(int32_t texture) = nullptr;
  void (*flushTexture)(int32_t texture) = nullptr;
};
ResourceSpriteHooks& ResourceBuiltins_SpriteHooks();
// The texture library registers its rows through this (version-2 data only); null for none.
void ResourceBuiltins_SetTextureRows(void (*registerRows)());
// The sequence library registers its sequence and animation-curve rows through this (version-2
// data only, after the asset lookup rows); null for none.
void ResourceBuiltins_SetSequenceRows(void (*registerRows)());
// Registers the whole "Resource.." list for the loaded header.
void Function_Resource_Register(const ResourceRowOptions& options);
