// The graphics registration list ("Graphic..") and the surface, texture, screen, display and
// window built-ins it holds, the GIF writer's rows of the miscellaneous list, and the seams the
// built-ins ask of subsystems that are not here yet.
#pragma once

#include <cstdint>

#include "runtime/function.h"

// Installs the graphics list under "Graphic.." and the GIF rows of the miscellaneous list
// (runner start-up, before the registration lists run).
void GraphicsBuiltins_Install();
// The graphics list: the rows of this library in their registration order, with the host's
// window and draw_path rows and the clock library's sleep-margin rows at their places.
void Function_Graphics_Register();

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
