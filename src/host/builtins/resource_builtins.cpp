// The "Resource.." list: its registration in order, and the rows it owns itself: the sprite
// family (queries, offsets and boxes, playback speed, and adding, replacing, duplicating,
// assigning, merging and deleting sprites at run time), the font rows and the asset lookup rows.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/console.h"
#include "host/fonts.h"
#include "host/paths.h"
#include "host/resource_builtins.h"
#include "host/tags.h"
#include "image/bitmap.h"
#include "image/codecs.h"
#include "runtime/array.h"
#include "runtime/code.h"
#include "runtime/constant.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "sprite/sprite.h"

namespace {

void SetReal(RValue& result, double v) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = v;
}

int32_t IntArg(const RValue* args, int i) { return Arg_GetInt32(args, i); }
bool FlagArg(const RValue* args, int i) { return Arg_GetInt32(args, i) > 0; }

void F_SpriteName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetString(result, Sprite_GetName(IntArg(args, 0)));
}

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Sprite_Exists(IntArg(args, 0)) ? 1 : 0);
}

// The integer queries: -1 for an absent sprite.
template <int32_t (*Field)(const CSprite&)>
void F_SpriteQuery(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CSprite* s = Sprite_Get(IntArg(args, 0));
  SetReal(result, s != nullptr ? Field(*s) : -1);
}
int32_t Number(const CSprite& s) { return s.frameCount; }
int32_t Width(const CSprite& s) { return s.width; }
int32_t Height(const CSprite& s) { return s.height; }
int32_t XOffset(const CSprite& s) { return s.xOrigin; }
int32_t YOffset(const CSprite& s) { return s.yOrigin; }
int32_t BBoxMode(const CSprite& s) { return s.bboxMode; }
int32_t BBoxLeft(const CSprite& s) { return s.bboxLeft; }
int32_t BBoxTop(const CSprite& s) { return s.bboxTop; }
int32_t BBoxRight(const CSprite& s) { return s.bboxRight; }
int32_t BBoxBottom(const CSprite& s) { return s.bboxBottom; }

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index = IntArg(args, 0);
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return;
  s->xOrigin = IntArg(args, 1);
  s->yOrigin = IntArg(args, 2);
  Sprite_InvalidateInstanceBBoxes(index);
}

void F_SpriteSetBBoxMode(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index = IntArg(args, 0);
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return;
  s->SetBBoxMode(IntArg(args, 1));
  Sprite_InvalidateInstanceBBoxes(index);
}

void F_SpriteSetBBox(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index = IntArg(args, 0);
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return;
  s->SetBBox(IntArg(args, 1), IntArg(args, 2), IntArg(args, 3), IntArg(args, 4));
  Sprite_InvalidateInstanceBBoxes(index);
}

void F_Zero(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, 0); }

// Playback speed. Sprites carry no attached sequence yet, so the sprite's own values answer.
void F_SpriteGetSpeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  const CSprite* s = Sprite_Get(IntArg(args, 0));
  if (s == nullptr) {
    DebugConsole->Print("Sprite id %d not found\n", IntArg(args, 0));
    return;
  }
  SetReal(result, s->playbackSpeed);
}

void F_SpriteGetSpeedType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  const CSprite* s = Sprite_Get(IntArg(args, 0));
  if (s == nullptr) {
    DebugConsole->Print("Sprite id %d not found\n", IntArg(args, 0));
    return;
  }
  SetReal(result, s->speedType);
}

void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* s = Sprite_Get(IntArg(args, 0));
  if (s == nullptr) {
    DebugConsole->Print("Sprite id %d not found\n", IntArg(args, 0));
    return;
  }
  s->playbackSpeed = Arg_GetFloat(args, 1);
  s->speedType = IntArg(args, 2);
}

// Generation 800: file, frames, f2, f3, xorig, yorig.
void F_SpriteAdd8(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Sprite_Add(Arg_GetString(args, 0), IntArg(args, 1), false, FlagArg(args, 2),
                             FlagArg(args, 3), false, IntArg(args, 4), IntArg(args, 5)));
}
// Generation 700: file, frames, f2, f3, f4, f5, xorig, yorig.
void F_SpriteAdd7(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Sprite_Add(Arg_GetString(args, 0), IntArg(args, 1), FlagArg(args, 2),
                             FlagArg(args, 3), FlagArg(args, 4), FlagArg(args, 5),
                             IntArg(args, 6), IntArg(args, 7)));
}

void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  int32_t index = IntArg(args, 0);
  if (!Sprite_Exists(index)) return;
  bool ok;
  if (argc == 7) {
    ok = Sprite_Replace(index, Arg_GetString(args, 1), IntArg(args, 2), true, FlagArg(args, 3),
                        FlagArg(args, 4), true, IntArg(args, 5), IntArg(args, 6));
  } else if (argc == 9) {
    ok = Sprite_Replace(index, Arg_GetString(args, 1), IntArg(args, 2), FlagArg(args, 3),
                        FlagArg(args, 4), FlagArg(args, 5), FlagArg(args, 6), IntArg(args, 7),
                        IntArg(args, 8));
  } else {
    return;
  }
  SetReal(result, ok ? 1 : 0);
}

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  int32_t index = IntArg(args, 0);
  if (!Sprite_Exists(index)) return;
  SetReal(result, Sprite_Delete(index) ? 1 : 0);
}

void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CSprite* s = Sprite_Get(IntArg(args, 0));
  if (s == nullptr) {
    SetReal(result, -1);
    return;
  }
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_RuntimeText("sprite_duplicate: not supported for vector sprites");
    return;
  }
  if (s->kind == SPRITE_KIND_SKELETON) {
    Error_RuntimeText("sprite_duplicate: not supported for skeleton based sprites");
    return;
  }
  SetReal(result, Sprite_Duplicate(IntArg(args, 0)));
}

// The kind checks shared by sprite_assign and sprite_merge, in their order; true when both
// sprites may take part (the first failing check raises its text).
bool CheckPair(const char* op, const char* absentText, const CSprite* target,
               const CSprite* source) {
  if (target == nullptr || source == nullptr) {
    Error_RuntimeText(absentText);
    return false;
  }
  struct Check {
    const CSprite* sprite;
    int32_t kind;
    const char* what;
  };
  const Check checks[] = {
      {target, SPRITE_KIND_VECTOR,
       "not supported for vector sprites - destination sprite is a vector sprite"},
      {source, SPRITE_KIND_VECTOR,
       "not supported for vector sprites - source sprite is a vector sprite"},
      {target, SPRITE_KIND_SKELETON,
       "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
      {source, SPRITE_KIND_SKELETON,
       "not supported for skeleton based sprites - source sprite is a skeleton sprite"},
  };
  for (const Check& c : checks) {
    if (c.sprite->kind == c.kind) {
      Error_Runtime("%s: %s", op, c.what);
      return false;
    }
  }
  return true;
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t target = IntArg(args, 0), source = IntArg(args, 1);
  if (!CheckPair("sprite_assign", "Cannot assign to or from non-existing sprite",
                 Sprite_Get(target), Sprite_Get(source)))
    return;
  if (!Sprite_Assign(target, source)) Error_RuntimeText("Error assigning a sprite.");
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* target = Sprite_Get(IntArg(args, 0));
  const CSprite* source = Sprite_Get(IntArg(args, 1));
  if (!CheckPair("sprite_merge", "Cannot merge to or from non-existing sprite", target, source))
    return;
  target->Merge(*source);
}

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* target = Sprite_Get(IntArg(args, 0));
  const CSprite* source = Sprite_Get(IntArg(args, 1));
  if (target == nullptr || source == nullptr) return;
  if (target->kind == SPRITE_KIND_VECTOR) {
    Error_RuntimeText(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is "
        "a vector sprite");
    return;
  }
  if (source->kind == SPRITE_KIND_VECTOR) {
    Error_RuntimeText(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
        "transparency from is a vector sprite");
    return;
  }
  target->SetAlphaFromSprite(*source);
}

void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* s = Sprite_Get(IntArg(args, 0));
  if (s == nullptr || s->frameCount <= 0) return;
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_RuntimeText("sprite_collision_mask: not supported for vector sprites");
    return;
  }
  SpriteRect rect{IntArg(args, 3), IntArg(args, 4), IntArg(args, 5), IntArg(args, 6)};
  // The tolerance becomes the top byte of the threshold pixels are compared with.
  uint32_t tolerance = static_cast<uint32_t>(IntArg(args, 8) & 0xFF) << 24;
  s->BuildCollisionMask(IntArg(args, 1) > 0, IntArg(args, 2), rect, IntArg(args, 7), tolerance);
}

// ---- surfaces, files and texture residency ----

ResourceSpriteHooks g_spriteHooks;

// Argument i, or 0 when the call gave fewer (script_execute can call a row with any count).
int32_t IntArgOr0(const RValue* args, int32_t argc, int i) {
  return i < argc ? IntArg(args, i) : 0;
}
bool FlagArgOrOff(const RValue* args, int32_t argc, int i) {
  return i < argc && FlagArg(args, i);
}

std::unique_ptr<CBitmap32> GrabSurface(const RValue* args, int32_t argc, int first) {
  if (g_spriteHooks.grabSurface == nullptr) return nullptr;
  std::unique_ptr<CBitmap32> copy = g_spriteHooks.grabSurface(
      IntArgOr0(args, argc, first), IntArgOr0(args, argc, first + 1),
      IntArgOr0(args, argc, first + 2), IntArgOr0(args, argc, first + 3),
      IntArgOr0(args, argc, first + 4));
  if (copy != nullptr && !copy->IsValid()) copy.reset();
  return copy;
}

// Generation 800: surface, x, y, w, h, f5, f6, xorig, yorig. Generation 700: surface, x, y, w, h,
// f5, f6, f7, f8, xorig, yorig. The new sprite stays (empty) when the rectangle cannot be copied.
template <bool kGen8>
void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int32_t argc,
                               RValue* args) {
  const int32_t index = Sprite_CreateFromSurface();
  SetReal(result, index);
  std::unique_ptr<CBitmap32> copy = GrabSurface(args, argc, 0);
  CSprite* s = Sprite_Get(index);
  if (copy == nullptr || s == nullptr) return;
  const bool f5 = FlagArgOrOff(args, argc, 5), f6 = FlagArgOrOff(args, argc, 6);
  SpriteImportDef def;
  if (kGen8) {
    // removeback, smooth, xorig, yorig: always precise.
    def.precise = true;
    def.removeBack = f5;
    def.smooth = f6;
    def.originX = IntArgOr0(args, argc, 7);
    def.originY = IntArgOr0(args, argc, 8);
    def.keepAlpha = !f5;
  } else {
    // precise, transparent, smooth, preload, xorig, yorig.
    def.precise = f5;
    def.removeBack = f6;
    def.smooth = FlagArgOrOff(args, argc, 7);
    def.preload = FlagArgOrOff(args, argc, 8);
    def.originX = IntArgOr0(args, argc, 9);
    def.originY = IntArgOr0(args, argc, 10);
  }
  s->CreateFromSurface(*copy, def);
}

// sprite, surface, x, y, w, h, f6, f7. Generation 700 registers six arguments: the two flags
// then read as off.
void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CSprite* s = Sprite_Get(IntArgOr0(args, argc, 0));
  if (s == nullptr) return;
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_RuntimeText("sprite_add_from_surface: not supported with vector sprites");
    return;
  }
  if (s->bitmaps.empty()) {
    Error_RuntimeText(
        "sprite_add_from_surface() requires the destination sprite to have been duplicated");
    return;
  }
  std::unique_ptr<CBitmap32> copy = GrabSurface(args, argc, 1);
  if (copy == nullptr) return;
  const bool f6 = FlagArgOrOff(args, argc, 6);
  s->AddFromSurface(*copy, f6, FlagArgOrOff(args, argc, 7), !f6);
}

// A file name argument; null when the call gave none or not a text.
const char* FileArg(const RValue* args, int32_t argc, int i) {
  if (i >= argc || args[i].Kind() != VALUE_STRING) return nullptr;
  const char* name = Arg_GetString(args, i);
  return name != nullptr && name[0] != '\0' ? name : nullptr;
}

void F_SpriteSave(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const CSprite* s = Sprite_Get(IntArgOr0(args, argc, 0));
  if (s == nullptr) return;
  if (s->kind != SPRITE_KIND_BITMAP) {
    Error_RuntimeText("sprite_save: not supported for vector sprites");
    return;
  }
  std::unique_ptr<TBitmap> bitmap = s->GetFrameBitmap(IntArgOr0(args, argc, 1));
  uint8_t* row = nullptr;
  int32_t pitch = 0;
  uint8_t* pixels = bitmap != nullptr ? bitmap->Lock(0, &row, &pitch) : nullptr;
  if (pixels == nullptr) {
    DebugConsole->Print("sprite_save() failed - no bitmap data available\n");
    return;
  }
  // The frame's own size: a bitmap never holds more pixels than that, whatever the sprite says.
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (pitch == w * 4) {
    const char* file = FileArg(args, argc, 2);
    if (file != nullptr) write_png_file(file, pixels, w, h);
  }
  bitmap->Unlock(nullptr);
}

void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const CSprite* s = Sprite_Get(IntArgOr0(args, argc, 0));
  const char* file = FileArg(args, argc, 1);
  if (s == nullptr || file == nullptr) return;
  if (s->kind != SPRITE_KIND_BITMAP) {
    Error_RuntimeText("sprite_save_strip: not supported for vector sprites");
    return;
  }
  if (s->frameCount <= 0) return;
  // Frame count x width can pass 32 bits; the bitmap's fields cannot.
  const int64_t stripWidth = int64_t(s->frameCount) * int64_t(s->width);
  const int64_t bytes = stripWidth * int64_t(s->height) * 4;
  if (s->width <= 0 || s->height <= 0 || stripWidth > INT32_MAX || bytes > INT32_MAX) {
    DebugConsole->Print("sprite_save_strip() failed - strip of %lld x %d pixels is too large\n",
                        static_cast<long long>(stripWidth), s->height);
    return;
  }
  CBitmap32 strip(static_cast<int32_t>(stripWidth), s->height, 0);  // opaque black
  if (!strip.IsValid()) return;
  for (int32_t i = 0; i < s->frameCount; ++i) {
    const CBitmap32* frame =
        size_t(i) < s->bitmaps.size() ? s->bitmaps[size_t(i)].get() : nullptr;
    if (frame == nullptr || !frame->IsValid()) {
      DebugConsole->Print("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // Only what lies inside both the frame and its column is copied.
    const int32_t w = std::min(frame->GetWidth(), s->width);
    const int32_t h = std::min(frame->GetHeight(), s->height);
    for (int32_t y = 0; y < h; ++y) {
      std::copy_n(frame->Pixels() + size_t(y) * size_t(frame->GetWidth()), w,
                  strip.Pixels() + size_t(y) * size_t(stripWidth) + size_t(i) * size_t(s->width));
    }
  }
  write_png_file(file, reinterpret_cast<const uint8_t*>(strip.Pixels()),
                 static_cast<int32_t>(stripWidth), s->height);
}

// One sprite's textures made or dropped; false (the built-in's result stays -1) for a sprite that
// is not a bitmap sprite, with the kind's line logged under `who` (and, for a skeleton sprite,
// one line for each atlas page without a texture).
bool ApplyResidency(const CSprite& s, const char* who, bool flush) {
  if (s.kind == SPRITE_KIND_VECTOR) {
    DebugConsole->Print("%s: not supported for vector sprites (sprite id %d)\n", who, s.index);
    return false;
  }
  if (s.kind == SPRITE_KIND_SKELETON) {
    if (s.skeleton == nullptr || !s.skeleton->IsLoaded()) {
      DebugConsole->Print("%s: spine sprite does not have skeleton (sprite id %d)\n", who,
                          s.index);
      return false;
    }
    // Every atlas page once; a page without a texture has nothing to make or drop.
    void (*apply)(int32_t) = flush ? g_spriteHooks.flushTexture : g_spriteHooks.prefetchTexture;
    const int32_t pages = s.skeleton->GetPageCount();
    for (int32_t p = 0; p < pages; ++p) {
      const int32_t texture = s.skeleton->GetPageTexture(p);
      if (texture == -1) {
        DebugConsole->Print("%s: spine sprite atlas texture not valid (sprite id %d)\n", who,
                            s.index);
      } else if (apply != nullptr) {
        apply(texture);
      }
    }
    return false;
  }
  void (*apply)(int32_t) = flush ? g_spriteHooks.flushTexture : g_spriteHooks.prefetchTexture;
  const size_t frames = s.frameEntries.empty() ? s.textures.size() : s.frameEntries.size();
  for (size_t i = 0; i < frames; ++i) {
    int32_t texture = -1;
    if (!s.frameEntries.empty()) {
      if (s.frameEntries[i] != nullptr)
        texture = s.frameEntries[i]->Get(CTexturePageEntry::kTexture);
    } else {
      texture = s.textures[i];
    }
    if (texture != -1 && apply != nullptr) apply(texture);
  }
  return true;
}

template <bool kFlush>
void F_SpriteResidency(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const char* who = kFlush ? "sprite_flush" : "sprite_prefetch";
  SetReal(result, -1);
  const int32_t index = IntArgOr0(args, argc, 0);
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr) {
    DebugConsole->Print("%s: Sprite id %d not found\n", who, index);
    SetReal(result, 0);
    return;
  }
  if (kFlush && g_spriteHooks.flushBatch != nullptr) g_spriteHooks.flushBatch();
  if (ApplyResidency(*s, who, kFlush)) SetReal(result, 0);
}

template <bool kFlush>
void F_SpriteResidencyMulti(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const char* who = kFlush ? "sprite_flush_multi" : "sprite_prefetch_multi";
  SetReal(result, -1);
  if (argc < 1 || args[0].Kind() != VALUE_ARRAY) {
    DebugConsole->Print("%s: parameter should be array of sprite indices\n", who);
    return;
  }
  const RefDynamicArrayOfRValue* array = args[0].arr;
  if (array == nullptr) {
    DebugConsole->Print("%s: array parameter invalid\n", who);
    return;
  }
  if (kFlush && g_spriteHooks.flushBatch != nullptr) g_spriteHooks.flushBatch();
  std::vector<int32_t> indices;
  for (int32_t i = 0; i < array->length; ++i) indices.push_back(RValue_ToInt32(array->items[i]));
  for (int32_t index : indices) {
    const CSprite* s = Sprite_Get(index);
    if (s == nullptr) {
      DebugConsole->Print("%s: Sprite id %d not found\n", who, index);
      continue;
    }
    ApplyResidency(*s, who, kFlush);
  }
  SetReal(result, 0);
}

// Fonts. An absent font answers with the defaults; only delete and replace raise errors.
void F_FontName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetString(result, Font_GetName(IntArg(args, 0)));
}
void F_FontExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Font_Exists(IntArg(args, 0)) ? 1 : 0);
}
void F_FontGetFontName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFontTK* f = Font_Get(IntArg(args, 0));
  RValue_SetString(result, f != nullptr && f->face != nullptr ? f->face : "");
}
void F_FontGetSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFontTK* f = Font_Get(IntArg(args, 0));
  SetReal(result, f != nullptr ? f->size : 0.0f);
}
void F_FontGetBold(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFontTK* f = Font_Get(IntArg(args, 0));
  SetReal(result, f != nullptr && f->bold ? 1 : 0);
}
void F_FontGetItalic(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFontTK* f = Font_Get(IntArg(args, 0));
  SetReal(result, f != nullptr && f->italic ? 1 : 0);
}
void F_FontGetFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFontTK* f = Font_Get(IntArg(args, 0));
  SetReal(result, f != nullptr ? f->first : -1);
}
void F_FontGetLast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFontTK* f = Font_Get(IntArg(args, 0));
  SetReal(result, f != nullptr ? f->last : -1);
}
void F_FontAddEnableAA(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  Font_SetAddAntialias(FlagArg(args, 0));
}
void F_FontAddGetEnableAA(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, Font_GetAddAntialias() ? 1 : 0);
}
void F_FontAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Font_Add(Arg_GetString(args, 0), Arg_GetFloat(args, 1), FlagArg(args, 2),
                           FlagArg(args, 3), IntArg(args, 4), IntArg(args, 5)));
}
void F_FontAddSprite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  int32_t sprite = IntArg(args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Runtime("Trying to create font from non-existing sprite.");
    return;
  }
  SetReal(result, Font_AddSprite(sprite, IntArg(args, 1), FlagArg(args, 2), IntArg(args, 3)));
}
void F_FontAddSpriteExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  int32_t sprite = IntArg(args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Runtime("Trying to create font from non-existing sprite.");
    return;
  }
  SetReal(result, Font_AddSpriteExt(sprite, Arg_GetString(args, 1), FlagArg(args, 2),
                                    IntArg(args, 3)));
}
// The replace forms check the font, then the sprite; either miss gives 0.
bool CheckReplace(int32_t font, int32_t sprite) {
  if (!Font_Exists(font)) {
    Error_Runtime("Trying to replace non-existing font.");
    return false;
  }
  if (!Sprite_Exists(sprite)) {
    Error_Runtime("Trying to replace font from non-existing sprite.");
    return false;
  }
  return true;
}
void F_FontReplaceSprite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  int32_t font = IntArg(args, 0);
  int32_t sprite = IntArg(args, 1);
  if (!CheckReplace(font, sprite)) return;
  SetReal(result, Font_ReplaceSprite(font, sprite, IntArg(args, 2), FlagArg(args, 3),
                                     IntArg(args, 4)) ? 1 : 0);
}
void F_FontReplaceSpriteExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  int32_t font = IntArg(args, 0);
  int32_t sprite = IntArg(args, 1);
  if (!CheckReplace(font, sprite)) return;
  SetReal(result, Font_ReplaceSpriteExt(font, sprite, Arg_GetString(args, 2), FlagArg(args, 3),
                                        IntArg(args, 4)) ? 1 : 0);
}
void F_FontDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  int32_t font = IntArg(args, 0);
  if (!Font_Exists(font)) {
    Error_Runtime("Trying to delete non-existing font.");
    return;
  }
  SetReal(result, Font_Delete(font) ? 1 : 0);
}

constexpr BuiltinListEntry kFontRows[] = {
    {"font_name", F_FontName, 1},
    {"font_get_name", F_FontName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
    {"font_set_cache_size", F_Zero, 2},
};

// Asset lookup: assets first, then a built-in constant of exactly that name, else -1.
void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue value;
  Constant_LookupAssetOrConstant(Arg_GetString(args, 0), &value);
  result.Free();
  result = value;
}
void F_AssetGetType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t type = -1;
  if (Asset_FindByName(Arg_GetString(args, 0), &type) < 0) type = -1;
  SetReal(result, type);
}

// A tile set's name is its background's; the tile-map list registers the same name later, so
// lookups find this row.
void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetString(result, Background_GetName(Arg_GetInt32(args, 0)));
}

constexpr BuiltinListEntry kAssetRows[] = {
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
    {"tileset_get_name", F_TilesetGetName, 1},
};

constexpr BuiltinListEntry kQueryRows[] = {
    {"sprite_name", F_SpriteName, 1},
    {"sprite_get_name", F_SpriteName, 1},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_number", F_SpriteQuery<Number>, 1},
    {"sprite_get_width", F_SpriteQuery<Width>, 1},
    {"sprite_get_height", F_SpriteQuery<Height>, 1},
    {"sprite_get_xoffset", F_SpriteQuery<XOffset>, 1},
    {"sprite_get_yoffset", F_SpriteQuery<YOffset>, 1},
    {"sprite_get_bbox_mode", F_SpriteQuery<BBoxMode>, 1},
    {"sprite_get_bbox_left", F_SpriteQuery<BBoxLeft>, 1},
    {"sprite_get_bbox_top", F_SpriteQuery<BBoxTop>, 1},
    {"sprite_get_bbox_right", F_SpriteQuery<BBoxRight>, 1},
    {"sprite_get_bbox_bottom", F_SpriteQuery<BBoxBottom>, 1},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_get_tpe", F_Zero, 2},
    {"sprite_set_cache_size", F_Zero, 2},
    {"sprite_set_cache_size_ext", F_Zero, 3},
};

constexpr BuiltinListEntry kSpeedRows[] = {
    {"sprite_get_speed", F_SpriteGetSpeed, 1},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1},
    {"sprite_set_speed", F_SpriteSetSpeed, 3},
};

}  // namespace

void SpriteBuiltins_Rows(const ResourceRowOptions& options, BuiltinListEntry* out,
                         int32_t* count) {
  int32_t n = 0;
  for (const BuiltinListEntry& row : kQueryRows) out[n++] = row;
  if (options.version2)
    for (const BuiltinListEntry& row : kSpeedRows) out[n++] = row;
  bool gen8 = options.generation >= 800;
  out[n++] = gen8 ? BuiltinListEntry{"sprite_add", F_SpriteAdd8, 6}
                  : BuiltinListEntry{"sprite_add", F_SpriteAdd7, 8};
  out[n++] = {"sprite_replace", F_SpriteReplace, gen8 ? 7 : 9};
  out[n++] = gen8 ? BuiltinListEntry{"sprite_create_from_surface", F_SpriteCreateFromSurface<true>, 9}
                  : BuiltinListEntry{"sprite_create_from_surface", F_SpriteCreateFromSurface<false>, 11};
  out[n++] = {"sprite_add_from_surface", F_SpriteAddFromSurface, gen8 ? 8 : 6};
  out[n++] = {"sprite_delete", F_SpriteDelete, 1};
  out[n++] = {"sprite_duplicate", F_SpriteDuplicate, 1};
  out[n++] = {"sprite_assign", F_SpriteAssign, 2};
  out[n++] = {"sprite_merge", F_SpriteMerge, 2};
  out[n++] = {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2};
  out[n++] = {"sprite_collision_mask", F_SpriteCollisionMask, 9};
  out[n++] = {"sprite_save", F_SpriteSave, 3};
  if (gen8) out[n++] = {"sprite_save_strip", F_SpriteSaveStrip, 2};
  out[n++] = {"sprite_prefetch", F_SpriteResidency<false>, 1};
  out[n++] = {"sprite_flush", F_SpriteResidency<true>, 1};
  out[n++] = {"sprite_prefetch_multi", F_SpriteResidencyMulti<false>, 1};
  out[n++] = {"sprite_flush_multi", F_SpriteResidencyMulti<true>, 1};
  *count = n;
}

namespace {
void (*g_textureRows)() = nullptr;
void (*g_sequenceRows)() = nullptr;
}  // namespace

ResourceSpriteHooks& ResourceBuiltins_SpriteHooks() {
  return g_spriteHooks;
}

void ResourceBuiltins_SetTextureRows(void (*registerRows)()) {
  g_textureRows = registerRows;
}

void ResourceBuiltins_SetSequenceRows(void (*registerRows)()) {
  g_sequenceRows = registerRows;
}

void Function_Resource_Register(const ResourceRowOptions& options) {
  BuiltinListEntry sprites[64];
  int32_t count = 0;
  SpriteBuiltins_Rows(options, sprites, &count);
  Function_RegisterTable(sprites, count);
  if (options.version2 && g_textureRows != nullptr) g_textureRows();
  Function_RegisterTable(kFontRows);
  ScriptBuiltins_Register();
  PathBuiltins_RegisterResources();
  TimeLineBuiltins_Register();
  ObjectBuiltins_Register();
  RoomBuiltins_Register(options);
  Function_RegisterTable(kAssetRows);
  if (options.version2 && g_sequenceRows != nullptr) g_sequenceRows();
  // The tag rows close the list.
  Tags_RegisterBuiltins();
}
