// The resource built-ins: the "Resource.." registration list (sprites, paths, tags, ...).
#pragma once

#include <cstdint>

#include "runtime/function.h"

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
// The texture library registers its rows through this (version-2 data only); null for none.
void ResourceBuiltins_SetTextureRows(void (*registerRows)());
// The sequence library registers its sequence and animation-curve rows through this (version-2
// data only, after the asset lookup rows); null for none.
void ResourceBuiltins_SetSequenceRows(void (*registerRows)());
// Registers the whole "Resource.." list for the loaded header.
void Function_Resource_Register(const ResourceRowOptions& options);
