// Background and sprite elements through their built-ins: making, finding and destroying them,
// and storing or reading their fields. Values are stored as given; only the drawer and the
// layer animation interpret them.
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>

#include "element_builtins_internal.h"
#include "room/room.h"
#include "runtime/error.h"

namespace {

using layerbi::CountIs;
using layerbi::LayerArg;
using layerbi::SetReal;

// ---------------------------------------------------------------------------
// Finding elements (silent when missing or of another type)

LayerBackgroundRecord* BackgroundArg(const RValue* args) {
  CLayerElement* e = Layer_FindElementById(Layer_GetTargetRoom(), Arg_GetInt32(args, 0));
  if (e == nullptr || e->type != LAYER_ELEMENT_BACKGROUND) return nullptr;
  return static_cast<CLayerBackgroundElement*>(e)->background.get();
}

CLayerSpriteElement* SpriteArg(const RValue* args) {
  CLayerElement* e = Layer_FindElementById(Layer_GetTargetRoom(), Arg_GetInt32(args, 0));
  return e != nullptr && e->type == LAYER_ELEMENT_SPRITE ? static_cast<CLayerSpriteElement*>(e)
                                                         : nullptr;
}

// The element of an id on one layer, walked from its first element.
void ExistsOnLayer(RValue& result, int32_t argc, RValue* args, int32_t type, const char* name) {
  SetReal(result, 0);
  if (!CountIs(argc, 2, name)) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  CLayerElement* e = Layer_FindElementInLayer(layer, Arg_GetInt32(args, 1));
  if (e != nullptr && e->type == type) SetReal(result, 1);
}

// Removes an element; an automatic layer left empty goes with it.
void DestroyElement(RValue& result, int32_t argc, RValue* args, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, name)) return;
  Layer_RemoveElementById(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), true, false);
}

// ---------------------------------------------------------------------------
// Field setters and getters

// Flags read as bools, floats as floats, indices and colours as 32-bit integers.
template <typename Field>
void Store(Field& field, const RValue* args) {
  if constexpr (std::is_same_v<Field, bool>) {
    field = Arg_GetBool(args, 1);
  } else if constexpr (std::is_same_v<Field, float>) {
    field = Arg_GetFloat(args, 1);
  } else {
    field = static_cast<Field>(Arg_GetInt32(args, 1));
  }
}

template <auto Member>
void SetBackground(RValue& result, int32_t argc, RValue* args, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, name)) return;
  if (LayerBackgroundRecord* b = BackgroundArg(args)) Store(b->*Member, args);
}

template <auto Member>
void SetSprite(RValue& result, int32_t argc, RValue* args, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, name)) return;
  if (CLayerSpriteElement* s = SpriteArg(args)) Store(s->*Member, args);
}

// A getter writes -1, checks its count, then writes its own default before reading.
template <auto Member>
void GetBackground(RValue& result, int32_t argc, RValue* args, const char* name, double fallback,
                   bool signedColour = false) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, name)) return;
  SetReal(result, fallback);
  LayerBackgroundRecord* b = BackgroundArg(args);
  if (b == nullptr) return;
  const auto value = b->*Member;
  if (signedColour)
    SetReal(result, static_cast<int32_t>(value));
  else
    SetReal(result, static_cast<double>(value));
}

template <auto Member>
void GetSprite(RValue& result, int32_t argc, RValue* args, const char* name, double fallback) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, name)) return;
  SetReal(result, fallback);
  if (CLayerSpriteElement* s = SpriteArg(args)) SetReal(result, static_cast<double>(s->*Member));
}

// ---------------------------------------------------------------------------
// Background elements

void F_BgCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_background_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    Error_Runtime("layer_background_create() - could not find specified layer in current room");
    return;
  }
  auto* e = new CLayerBackgroundElement();
  e->background = std::make_unique<LayerBackgroundRecord>();
  LayerBackgroundRecord& b = *e->background;
  b.sprite = Arg_GetInt32(args, 1);
  b.colour = 0xFFFFFFFFu;
  b.imageSpeed = 1.0f;
  SetReal(result, Layer_AddElement(room, layer, e, room == Room_Current()));
}

void F_BgDestroy(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  DestroyElement(r, c, a, "layer_background_destroy");
}
void F_BgExists(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  ExistsOnLayer(r, c, a, LAYER_ELEMENT_BACKGROUND, "layer_background_exists");
}

void F_BgGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_background_get_id")) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr || !layer->named) return;
  CLayerElement* e = Layer_FindElementByName(layer, layer->name.c_str());
  if (e != nullptr && e->type == LAYER_ELEMENT_BACKGROUND) SetReal(result, e->id);
}

#define BG_SET(fn, member, name)                                   \
  void fn(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) { \
    SetBackground<&LayerBackgroundRecord::member>(r, c, a, name);    \
  }
BG_SET(F_BgVisible, visible, "layer_background_visible")
BG_SET(F_BgHTiled, htiled, "layer_background_htiled")
BG_SET(F_BgVTiled, vtiled, "layer_background_vtiled")
BG_SET(F_BgStretch, stretch, "layer_background_stretch")
BG_SET(F_BgXScale, xscale, "layer_background_xscale")
BG_SET(F_BgYScale, yscale, "layer_background_yscale")
BG_SET(F_BgBlend, colour, "layer_background_blend")
BG_SET(F_BgAlpha, alpha, "layer_background_alpha")
BG_SET(F_BgIndex, imageIndex, "layer_background_index")
BG_SET(F_BgSpeed, imageSpeed, "layer_background_speed")
BG_SET(F_BgSprite, sprite, "layer_background_sprite")
#undef BG_SET

#define BG_GET(fn, member, name, fallback, ...)                              \
  void fn(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {           \
    GetBackground<&LayerBackgroundRecord::member>(r, c, a, name, fallback, ##__VA_ARGS__); \
  }
BG_GET(F_BgGetVisible, visible, "layer_background_get_visible", 1)
BG_GET(F_BgGetSprite, sprite, "layer_background_get_sprite", -1)
BG_GET(F_BgGetHTiled, htiled, "layer_background_get_htiled", 0)
BG_GET(F_BgGetVTiled, vtiled, "layer_background_get_vtiled", 0)
BG_GET(F_BgGetStretch, stretch, "layer_background_get_stretch", 0)
BG_GET(F_BgGetXScale, xscale, "layer_background_get_xscale", 1)
BG_GET(F_BgGetYScale, yscale, "layer_background_get_yscale", 1)
BG_GET(F_BgGetBlend, colour, "layer_background_get_blend", 0, true)
BG_GET(F_BgGetAlpha, alpha, "layer_background_get_alpha", 0)
BG_GET(F_BgGetIndex, imageIndex, "layer_background_get_index", -1)
BG_GET(F_BgGetSpeed, imageSpeed, "layer_background_get_speed", 0)
#undef BG_GET

// ---------------------------------------------------------------------------
// Sprite elements

void F_SpCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 4, "layer_sprite_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    Error_Runtime("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  auto* e = new CLayerSpriteElement();
  e->x = Arg_GetFloat(args, 1);
  e->y = Arg_GetFloat(args, 2);
  e->sprite = Arg_GetInt32(args, 3);
  SetReal(result, Layer_AddElement(room, layer, e, room == Room_Current()));
}

void F_SpDestroy(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  DestroyElement(r, c, a, "layer_sprite_destroy");
}
void F_SpExists(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  ExistsOnLayer(r, c, a, LAYER_ELEMENT_SPRITE, "layer_sprite_exists");
}

void F_SpGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_sprite_get_id")) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  CLayerElement* e = Layer_FindElementByName(layer, Arg_GetString(args, 1));
  if (e != nullptr && e->type == LAYER_ELEMENT_SPRITE) SetReal(result, e->id);
}

// A sprite whose frames come from its own sequence wraps the index by its frame keys and moves the
// element's sequence position onto that frame; any other stores the index as it is.
void F_SpIndex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0);
  if (!CountIs(argc, 2, "layer_sprite_index")) return;
  CLayerSpriteElement* s = SpriteArg(args);
  if (s == nullptr) return;
  const float index = Arg_GetFloat(args, 1);
  const auto frameAt = Instance_SequenceHooks().frameAt;
  if (frameAt == nullptr || !frameAt(s->sprite, index, &s->imageIndex, &s->sequencePos))
    s->imageIndex = index;
}

#define SP_SET(fn, member, name)                                   \
  void fn(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) { \
    SetSprite<&CLayerSpriteElement::member>(r, c, a, name);          \
  }
SP_SET(F_SpChange, sprite, "layer_sprite_change")
SP_SET(F_SpSpeed, imageSpeed, "layer_sprite_speed")
SP_SET(F_SpXScale, xscale, "layer_sprite_xscale")
SP_SET(F_SpYScale, yscale, "layer_sprite_yscale")
SP_SET(F_SpAngle, angle, "layer_sprite_angle")
SP_SET(F_SpBlend, colour, "layer_sprite_blend")
SP_SET(F_SpAlpha, alpha, "layer_sprite_alpha")
SP_SET(F_SpX, x, "layer_sprite_x")
SP_SET(F_SpY, y, "layer_sprite_y")
#undef SP_SET

#define SP_GET(fn, member, name, fallback)                         \
  void fn(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) { \
    GetSprite<&CLayerSpriteElement::member>(r, c, a, name, fallback); \
  }
SP_GET(F_SpGetSprite, sprite, "layer_sprite_get_sprite", -1)
SP_GET(F_SpGetIndex, imageIndex, "layer_sprite_get_index", -1)
SP_GET(F_SpGetSpeed, imageSpeed, "layer_sprite_get_speed", 0)
SP_GET(F_SpGetXScale, xscale, "layer_sprite_get_xscale", 1)
SP_GET(F_SpGetYScale, yscale, "layer_sprite_get_yscale", 1)
SP_GET(F_SpGetAngle, angle, "layer_sprite_get_angle", 0)
SP_GET(F_SpGetBlend, colour, "layer_sprite_get_blend", 0)
SP_GET(F_SpGetAlpha, alpha, "layer_sprite_get_alpha", 0)
SP_GET(F_SpGetX, x, "layer_sprite_get_x", 0)
SP_GET(F_SpGetY, y, "layer_sprite_get_y", 0)
#undef SP_GET

constexpr BuiltinListEntry kRows[] = {
    {"layer_background_get_id", F_BgGetId, 1},
    {"layer_background_exists", F_BgExists, 2},
    {"layer_background_create", F_BgCreate, 2},
    {"layer_background_destroy", F_BgDestroy, 1},
    {"layer_background_visible", F_BgVisible, 2},
    {"layer_background_htiled", F_BgHTiled, 2},
    {"layer_background_vtiled", F_BgVTiled, 2},
    {"layer_background_xscale", F_BgXScale, 2},
    {"layer_background_yscale", F_BgYScale, 2},
    {"layer_background_stretch", F_BgStretch, 2},
    {"layer_background_blend", F_BgBlend, 2},
    {"layer_background_alpha", F_BgAlpha, 2},
    {"layer_background_index", F_BgIndex, 2},
    {"layer_background_speed", F_BgSpeed, 2},
    {"layer_background_sprite", F_BgSprite, 2},
    {"layer_background_change", F_BgSprite, 2},
    {"layer_background_get_visible", F_BgGetVisible, 1},
    {"layer_background_get_sprite", F_BgGetSprite, 1},
    {"layer_background_get_htiled", F_BgGetHTiled, 1},
    {"layer_background_get_vtiled", F_BgGetVTiled, 1},
    {"layer_background_get_xscale", F_BgGetXScale, 1},
    {"layer_background_get_yscale", F_BgGetYScale, 1},
    {"layer_background_get_stretch", F_BgGetStretch, 1},
    {"layer_background_get_blend", F_BgGetBlend, 1},
    {"layer_background_get_alpha", F_BgGetAlpha, 1},
    {"layer_background_get_index", F_BgGetIndex, 1},
    {"layer_background_get_speed", F_BgGetSpeed, 1},
    {"layer_sprite_get_id", F_SpGetId, 2},
    {"layer_sprite_exists", F_SpExists, 2},
    {"layer_sprite_create", F_SpCreate, 4},
    {"layer_sprite_destroy", F_SpDestroy, 1},
    {"layer_sprite_change", F_SpChange, 2},
    {"layer_sprite_index", F_SpIndex, 2},
    {"layer_sprite_speed", F_SpSpeed, 2},
    {"layer_sprite_xscale", F_SpXScale, 2},
    {"layer_sprite_yscale", F_SpYScale, 2},
    {"layer_sprite_angle", F_SpAngle, 2},
    {"layer_sprite_blend", F_SpBlend, 2},
    {"layer_sprite_alpha", F_SpAlpha, 2},
    {"layer_sprite_x", F_SpX, 2},
    {"layer_sprite_y", F_SpY, 2},
    {"layer_sprite_get_sprite", F_SpGetSprite, 1},
    {"layer_sprite_get_index", F_SpGetIndex, 1},
    {"layer_sprite_get_speed", F_SpGetSpeed, 1},
    {"layer_sprite_get_xscale", F_SpGetXScale, 1},
    {"layer_sprite_get_yscale", F_SpGetYScale, 1},
    {"layer_sprite_get_angle", F_SpGetAngle, 1},
    {"layer_sprite_get_blend", F_SpGetBlend, 1},
    {"layer_sprite_get_alpha", F_SpGetAlpha, 1},
    {"layer_sprite_get_x", F_SpGetX, 1},
    {"layer_sprite_get_y", F_SpGetY, 1},
};

}  // namespace

const BuiltinListEntry* layerbi::ElementRows(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kRows));
  return kRows;
}
