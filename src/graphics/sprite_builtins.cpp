// The sprite and surface drawing built-ins, draw_self, and the direct-call forms compiled game
// code uses in their place.
#include <cmath>
#include <iterator>

#include "core/console.h"
#include "draw/draw_state.h"
#include "graphics/builtins.h"
#include "graphics_rows.h"
#include "render/primitives.h"
#include "render/surface.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/compiled.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "sprite/sprite.h"

namespace {

using Args = RValue*;

constexpr uint32_t kWhite = 0xFFFFFFu;

float F(Args a, int i) {
  return Arg_GetFloat(a, i);
}
uint32_t C(Args a, int i) {
  return static_cast<uint32_t>(Arg_GetInt32(a, i));
}

// Self as a game instance; structs and other callers are none.
CInstance* AsInstance(CInstance* self) {
  return self != nullptr && self->type == OBJECT_INSTANCE ? self : nullptr;
}

// An image index as a frame number: rounded down, or toward zero; 0 for values no frame has.
int32_t FrameOf(float imageIndex, bool floor) {
  const double f = floor ? std::floor(double(imageIndex)) : std::trunc(double(imageIndex));
  if (!(f > -2147483649.0 && f < 2147483648.0)) return 0;
  return static_cast<int32_t>(f);
}

// The sprite argument rule: sub-image argument 1, a negative one meaning the calling instance's
// image index rounded down; sprite argument 0, which must exist.
CSprite* SpriteArgs(CInstance* self, Args a, int32_t* frame) {
  *frame = Arg_GetInt32(a, 1);
  if (*frame < 0) {
    CInstance* i = AsInstance(self);
    *frame = i != nullptr ? FrameOf(i->GetImageIndex(), true) : 0;
  }
  CSprite* sprite = Sprite_Get(Arg_GetInt32(a, 0));
  if (sprite == nullptr) Error_Runtime("Trying to draw non-existing sprite.");
  return sprite;
}

// The kinds the part, general and corner forms cannot draw, with the built-in's prefix.
bool KindRefused(const CSprite* sprite, const char* prefix) {
  if (sprite->kind == SPRITE_KIND_VECTOR) {
    Error_Runtime("%s: not supported for vector sprites", prefix);
    return true;
  }
  if (sprite->kind == SPRITE_KIND_SKELETON) {
    Error_Runtime("%s: not supported for skeleton based sprites", prefix);
    return true;
  }
  return false;
}

// The current room's size, false outside any room.
bool RoomArea(float* width, float* height) {
  const CRoom* room = Room_Current();
  if (room == nullptr) return false;
  *width = static_cast<float>(room->width);
  *height = static_cast<float>(room->height);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------------------------

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int32_t, Args) {
  Draw_Self(self);
}
void F_DrawSprite(RValue&, CInstance* self, CInstance*, int32_t, Args a) {
  int32_t frame;
  if (CSprite* s = SpriteArgs(self, a, &frame)) s->DrawSimple(frame, F(a, 2), F(a, 3));
}
void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int32_t, Args a) {
  int32_t frame;
  if (CSprite* s = SpriteArgs(self, a, &frame))
    s->Draw(static_cast<float>(frame), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), C(a, 7),
            F(a, 8));
}
void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int32_t, Args a) {
  int32_t frame;
  CSprite* s = SpriteArgs(self, a, &frame);
  if (s == nullptr || KindRefused(s, "draw_sprite_general")) return;
  s->DrawGeneral(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
                 F(a, 10), C(a, 11), C(a, 12), C(a, 13), C(a, 14), F(a, 15));
}
void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int32_t, Args a) {
  int32_t frame;
  CSprite* s = SpriteArgs(self, a, &frame);
  if (s == nullptr || KindRefused(s, "draw_sprite_part")) return;
  s->DrawPart(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), 1.0f, 1.0f, kWhite,
              Draw_GetAlpha());
}
void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int32_t, Args a) {
  int32_t frame;
  CSprite* s = SpriteArgs(self, a, &frame);
  if (s == nullptr || KindRefused(s, "draw_sprite_part_ext")) return;
  s->DrawPart(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
              C(a, 10), F(a, 11));
}
void F_DrawSpritePos(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  // No image-index rule here: the sub-image goes to the sprite as given.
  CSprite* s = Sprite_Get(Arg_GetInt32(a, 0));
  if (s == nullptr) {
    Error_Runtime("Trying to draw non-existing sprite.");
    return;
  }
  if (KindRefused(s, "draw_sprite_pos")) return;
  s->DrawPos(Arg_GetInt32(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8),
             F(a, 9), 0xFFFFFFFFu, F(a, 10));
}
void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int32_t, Args a) {
  int32_t frame;
  if (CSprite* s = SpriteArgs(self, a, &frame))
    s->DrawStretched(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), kWhite, Draw_GetAlpha());
}
void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int32_t, Args a) {
  int32_t frame;
  if (CSprite* s = SpriteArgs(self, a, &frame))
    s->DrawStretched(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}
void TiledSprite(CInstance* self, Args a, float xs, float ys, uint32_t colour, float alpha) {
  float w, h;
  if (!RoomArea(&w, &h)) return;
  int32_t frame;
  if (CSprite* s = SpriteArgs(self, a, &frame))
    s->DrawTiled(frame, F(a, 2), F(a, 3), xs, ys, true, true, 0.0f, 0.0f, w, h, colour, alpha);
}
void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int32_t, Args a) {
  TiledSprite(self, a, 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}
void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int32_t, Args a) {
  TiledSprite(self, a, F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}

// ---------------------------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------------------------

// The surface argument 0, false with the message when it names no surface.
bool SurfaceArg(Args a, int32_t* id) {
  *id = Arg_GetInt32(a, 0);
  if (Surface_Exists(*id)) return true;
  Error_Runtime("Trying to use non-existing surface.");
  return false;
}

void F_DrawSurface(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  int32_t id;
  if (SurfaceArg(a, &id)) Surface_DrawSimple(id, F(a, 1), F(a, 2));
}
void F_DrawSurfaceExt(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  int32_t id;
  if (SurfaceArg(a, &id))
    Surface_Draw(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}
void F_DrawSurfaceGeneral(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  int32_t id;
  if (SurfaceArg(a, &id))
    Surface_DrawGeneral(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7),
                        F(a, 8), F(a, 9), C(a, 10), C(a, 11), C(a, 12), C(a, 13), F(a, 14));
}
void PartOfSurface(Args a, float xs, float ys, uint32_t colour, float alpha) {
  // The back end says whether the surface exists.
  if (!Surface_DrawPart(Arg_GetInt32(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6),
                        xs, ys, colour, alpha))
    Error_Runtime("Trying to use non-existing surface.");
}
void F_DrawSurfacePart(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  PartOfSurface(a, 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}
void F_DrawSurfacePartExt(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  PartOfSurface(a, F(a, 7), F(a, 8), C(a, 9), F(a, 10));
}
void F_DrawSurfaceStretched(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  int32_t id;
  if (SurfaceArg(a, &id))
    Surface_DrawStretched(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), kWhite, Draw_GetAlpha());
}
void F_DrawSurfaceStretchedExt(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  int32_t id;
  if (SurfaceArg(a, &id))
    Surface_DrawStretched(id, F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), F(a, 6));
}
void TiledSurface(Args a, float xs, float ys, uint32_t colour, float alpha) {
  float w, h;
  if (!RoomArea(&w, &h)) return;
  int32_t id;
  if (SurfaceArg(a, &id))
    Surface_DrawTiled(id, F(a, 1), F(a, 2), xs, ys, true, true, 0.0f, 0.0f, w, h, colour, alpha);
}
void F_DrawSurfaceTiled(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  TiledSurface(a, 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}
void F_DrawSurfaceTiledExt(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  TiledSurface(a, F(a, 3), F(a, 4), C(a, 5), F(a, 6));
}

template <BuiltinRoutine R, int32_t N>
constexpr BuiltinRoutine Checked = Graphics_CheckedRoutine<R, N>;

constexpr BuiltinListEntry kRows[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", Checked<F_DrawSprite, 4>, 4},
    {"draw_sprite_ext", Checked<F_DrawSpriteExt, 9>, 9},
    {"draw_sprite_pos", Checked<F_DrawSpritePos, 11>, 11},
    {"draw_sprite_stretched", Checked<F_DrawSpriteStretched, 6>, 6},
    {"draw_sprite_stretched_ext", Checked<F_DrawSpriteStretchedExt, 8>, 8},
    {"draw_sprite_part", Checked<F_DrawSpritePart, 8>, 8},
    {"draw_sprite_part_ext", Checked<F_DrawSpritePartExt, 12>, 12},
    {"draw_sprite_general", Checked<F_DrawSpriteGeneral, 16>, 16},
    {"draw_sprite_tiled", Checked<F_DrawSpriteTiled, 4>, 4},
    {"draw_sprite_tiled_ext", Checked<F_DrawSpriteTiledExt, 8>, 8},
    {"draw_surface", Checked<F_DrawSurface, 3>, 3},
    {"draw_surface_ext", Checked<F_DrawSurfaceExt, 8>, 8},
    {"draw_surface_stretched", Checked<F_DrawSurfaceStretched, 5>, 5},
    {"draw_surface_stretched_ext", Checked<F_DrawSurfaceStretchedExt, 7>, 7},
    {"draw_surface_part", Checked<F_DrawSurfacePart, 7>, 7},
    {"draw_surface_part_ext", Checked<F_DrawSurfacePartExt, 11>, 11},
    {"draw_surface_general", Checked<F_DrawSurfaceGeneral, 15>, 15},
    {"draw_surface_tiled", Checked<F_DrawSurfaceTiled, 3>, 3},
    {"draw_surface_tiled_ext", Checked<F_DrawSurfaceTiledExt, 7>, 7},
};

// The direct forms' missing-sprite report, on the console: compiled code keeps running.
CSprite* DirectSprite(int32_t sprite) {
  CSprite* s = Sprite_Get(sprite);
  if (s == nullptr) DebugConsole->Print("Unable to render sprite %d\n", sprite);
  return s;
}
// A negative sub-image takes the instance's image index truncated toward zero.
int32_t DirectFrame(CInstance* instance, int32_t subimage) {
  if (subimage >= 0) return subimage;
  CInstance* i = AsInstance(instance);
  return i != nullptr ? FrameOf(i->GetImageIndex(), false) : 0;
}

}  // namespace

const BuiltinListEntry* GraphicsRows_Sprite(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kRows));
  return kRows;
}

void Draw_Self(CInstance* instance) {
  CInstance* i = AsInstance(instance);
  CSprite* sprite = i != nullptr ? Sprite_Get(i->spriteIndex) : nullptr;
  if (sprite == nullptr) {
    Error_Runtime("Trying to draw non-existing sprite.");
    return;
  }
  Sprite_SetDrawingInstance(i);
  // A skeleton draws the instance's own pose and animation.
  if (sprite->kind == SPRITE_KIND_SKELETON) {
    i->DrawSprite();
    Sprite_SetDrawingInstance(nullptr);
    return;
  }
  sprite->Draw(i->GetImageIndex(), static_cast<float>(i->x), static_cast<float>(i->y), i->xScale,
               i->yScale, i->angle, i->blend, i->alpha);
  Sprite_SetDrawingInstance(nullptr);
}

void Draw_Sprite(CInstance* instance, int32_t sprite, int32_t subimage, float x, float y) {
  if (CSprite* s = DirectSprite(sprite)) s->DrawSimple(DirectFrame(instance, subimage), x, y);
}

void Draw_SpriteExt(CInstance* instance, int32_t sprite, int32_t subimage, float x, float y,
                    float xscale, float yscale, float angle, int32_t colour, float alpha) {
  if (CSprite* s = DirectSprite(sprite))
    s->Draw(static_cast<float>(DirectFrame(instance, subimage)), x, y, xscale, yscale, angle,
            static_cast<uint32_t>(colour) & 0xFFFFFFu, alpha);
}

void Draw_SpritePart(CInstance* instance, int32_t sprite, int32_t subimage, float left,
                     float top, float width, float height, float x, float y) {
  if (CSprite* s = DirectSprite(sprite))
    s->DrawPart(DirectFrame(instance, subimage), left, top, width, height, x, y, 1.0f, 1.0f,
                kWhite, Draw_GetAlpha());
}

void Graphics_InstallDirectCalls() {
  DirectCalls& calls = Compiled_DirectCalls();
  calls.drawSelf = Draw_Self;
  calls.drawSprite = Draw_Sprite;
  calls.drawSpriteExt = Draw_SpriteExt;
  calls.drawSpritePart = Draw_SpritePart;
  calls.setColour = Draw_SetColour;
  calls.setAlpha = Draw_SetAlpha;
  calls.drawRectangle = Draw_Rectangle;
}
