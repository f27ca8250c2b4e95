// The graphics registration list ("Graphic..") and the surface, texture, screen, display and
// window built-ins it holds, the GIF writer's rows of the miscellaneous list, and the seams the
// built-ins ask of subsystems that are not here yet.
#pragma once

#include <cstdint>

#include "runtime/function.h"

// Installs the graphics list under "Graphic.." and the GIF rows of the miscellaneous list
// (runner start-up, before the registration lists run).
void GraphicsBuiltins_Install();
// The graphics list: its 257 rows in registration order. Each row's routine is one installed
// with Function_Graphics_SetExternal, else this library's own, else the host's (window rows,
// draw_path) or the clock library's (the sleep-margin rows); a row with none yet is left out.
void Function_Graphics_Register();
// Installs (or, with null, removes) the routine of a row whose body lives in a library built on
// this one (the text rows, the font texture rows, skeletal animation); it takes precedence over
// this library's own routine. False for a name the list does not hold. Install before the
// registration lists run.
bool Function_Graphics_SetExternal(const char* name, BuiltinRoutine routine);
// The list as Function_Graphics_Register registers it now, in order. Valid until the next call.
const BuiltinListEntry* Function_GraphicsList(int32_t* count);
// Every row of the list, registered or not, with its registered argument count.
struct GraphicsRow {
  const char* name;
  int32_t argumentCount;
};
const GraphicsRow* Function_GraphicsTable(int32_t* count);

// Room position to back-buffer pixel for draw_getpixel_ext. Cameras and views install theirs;
// until then the position is rounded to the nearest pixel. Null restores the rounding.
using RoomToTargetPixel = void (*)(float x, float y, int32_t* outX, int32_t* outY);
void Graphics_SetRoomToTargetPixel(RoomToTargetPixel map);

// The bodies of tileset_get_texture, tileset_get_uvs and tileset_get_name, which the layer list
// registers (GraphicsBuiltins_Install hands them to it).
void F_TilesetGetTexture(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                         RValue* args);
void F_TilesetGetUVs(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                     RValue* args);
void F_TilesetGetName(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args);

// The GIF writer: the table of open GIFs and the four gif_* built-ins.
void GifWriter_Register();
// Frees every open GIF with its buffer (tests, restarts).
void GifWriter_Reset();
// The number of table slots (open or free) and the background index of an open GIF (-1 when
// the id names none); tests.
int32_t GifWriter_Capacity();
int32_t GifWriter_BackgroundIndex(int32_t id);
