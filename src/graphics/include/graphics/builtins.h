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

// The result becomes a new array of n reals in the given order.
void Graphics_ReturnRealArray(RValue& result, int32_t n, const double* values);
// One element of a typed array: a string when text is set, else the real.
struct GraphicsArrayItem {
  double real = 0.0;
  const char* text = nullptr;
};
void Graphics_ReturnTypedArray(RValue& result, int32_t n, const GraphicsArrayItem* items);

// The direct-call forms compiled game code uses instead of the registered built-ins (the
// registered ones remain for the bytecode path).
// The instance's sprite at its image index, place, scales, angle, blend and alpha, with the
// instance as the one being drawn; "Trying to draw non-existing sprite." without a sprite.
void Draw_Self(CInstance* instance);
// A negative sub-image takes the instance's image index truncated toward zero; a missing sprite
// prints "Unable to render sprite %d" on the debug console.
void Draw_Sprite(CInstance* instance, int32_t sprite, int32_t subimage, float x, float y);
// As Draw_Sprite, scaled, rotated (degrees), in a colour (masked to 24 bits) and alpha.
void Draw_SpriteExt(CInstance* instance, int32_t sprite, int32_t subimage, float x, float y,
                    float xscale, float yscale, float angle, int32_t colour, float alpha);
// A part of the frame, unscaled, white with the draw alpha; no sprite-kind messages.
void Draw_SpritePart(CInstance* instance, int32_t sprite, int32_t subimage, float left,
                     float top, float width, float height, float x, float y);
// Installs the direct-call forms into the compiled-code kit (GraphicsBuiltins_Install does).
void Graphics_InstallDirectCalls();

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
