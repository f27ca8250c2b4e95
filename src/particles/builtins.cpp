// The particle built-ins: part_type_*, part_system_*, part_particles_*, part_emitter_* and
// effect_*, each reading its arguments from the last to the first and calling one engine
// operation.
#include <iterator>

#include "host/loader.h"
#include "host/runner.h"
#include "particles/particles.h"
#include "room/layers.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;
#define BUILTIN(name) void name(RValue& r, CInstance*, CInstance*, int32_t, Args a)
#define I(n) Arg_GetInt32(a, n)
#define F(n) Arg_GetFloat(a, n)
#define B(n) Arg_GetBool(a, n)

BUILTIN(F_TypeCreate) {
  (void)a;
  RValue_SetReal(r, ParticleType_Create());
}
BUILTIN(F_TypeDestroy) { (void)r, ParticleType_Destroy(I(0)); }
BUILTIN(F_TypeExists) { RValue_SetReal(r, ParticleType_Exists(I(0)) ? 1.0 : 0.0); }
BUILTIN(F_TypeClear) { (void)r, ParticleType_Clear(I(0)); }
BUILTIN(F_TypeShape) {
  (void)r;
  int32_t shape = I(1);
  ParticleType_SetShape(I(0), shape);
}
BUILTIN(F_TypeSprite) {
  (void)r;
  bool random = B(4), stretch = B(3), animate = B(2);
  int32_t sprite = I(1);
  ParticleType_SetSprite(I(0), sprite, animate, stretch, random);
}
// The four-float setters: min, max, increment, wiggle.
template <void (*Set)(int32_t, float, float, float, float)>
BUILTIN(F_TypeFour) {
  (void)r;
  float wiggle = F(4), increment = F(3), max = F(2), min = F(1);
  Set(I(0), min, max, increment, wiggle);
}
BUILTIN(F_TypeScale) {
  (void)r;
  float y = F(2), x = F(1);
  ParticleType_SetScale(I(0), x, y);
}
template <void (*Set)(int32_t, int32_t, int32_t)>
BUILTIN(F_TypeTwoInts) {
  (void)r;
  int32_t second = I(2), first = I(1);
  Set(I(0), first, second);
}
BUILTIN(F_TypeOrientation) {
  (void)r;
  bool relative = B(5);
  float wiggle = F(4), increment = F(3), max = F(2), min = F(1);
  ParticleType_SetOrientation(I(0), min, max, increment, wiggle, relative);
}
BUILTIN(F_TypeGravity) {
  (void)r;
  float direction = F(2), amount = F(1);
  ParticleType_SetGravity(I(0), amount, direction);
}
BUILTIN(F_TypeColourMix) {
  (void)r;
  uint32_t c2 = static_cast<uint32_t>(I(2)), c1 = static_cast<uint32_t>(I(1));
  ParticleType_SetColourMix(I(0), c1, c2);
}
template <void (*Set)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
BUILTIN(F_TypeSixInts) {
  (void)r;
  int32_t v[6];
  for (int i = 5; i >= 0; --i) v[i] = I(i + 1);
  Set(I(0), v[0], v[1], v[2], v[3], v[4], v[5]);
}
BUILTIN(F_TypeColour1) {
  (void)r;
  uint32_t c1 = static_cast<uint32_t>(I(1));
  ParticleType_SetColour1(I(0), c1);
}
BUILTIN(F_TypeColour2) {
  (void)r;
  uint32_t c2 = static_cast<uint32_t>(I(2)), c1 = static_cast<uint32_t>(I(1));
  ParticleType_SetColour2(I(0), c1, c2);
}
BUILTIN(F_TypeColour3) {
  (void)r;
  uint32_t c3 = static_cast<uint32_t>(I(3)), c2 = static_cast<uint32_t>(I(2)),
           c1 = static_cast<uint32_t>(I(1));
  ParticleType_SetColour3(I(0), c1, c2, c3);
}
BUILTIN(F_TypeAlpha1) {
  (void)r;
  float a1 = F(1);
  ParticleType_SetAlpha1(I(0), a1);
}
BUILTIN(F_TypeAlpha2) {
  (void)r;
  float a2 = F(2), a1 = F(1);
  ParticleType_SetAlpha2(I(0), a1, a2);
}
BUILTIN(F_TypeAlpha3) {
  (void)r;
  float a3 = F(3), a2 = F(2), a1 = F(1);
  ParticleType_SetAlpha3(I(0), a1, a2, a3);
}
BUILTIN(F_TypeBlend) {
  (void)r;
  bool additive = B(1);
  ParticleType_SetBlend(I(0), additive);
}

BUILTIN(F_SystemCreate) {
  (void)a;
  RValue_SetReal(r, ParticleSystem_Create());
}
// A layer argument: a name when it is a string, else an id; looked up in the target room.
CLayer* LayerArg(Args a, int index) {
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return nullptr;
  if (a[index].Kind() == VALUE_STRING) return Layer_FindLayerByName(room, RValue_StringOrEmpty(a[index]));
  return Layer_FindLayerById(room, I(index));
}
void F_SystemCreateLayer(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  const bool persistent = argc >= 2 ? B(1) : false;
  CLayer* layer = argc >= 1 ? LayerArg(a, 0) : nullptr;
  RValue_SetReal(r, layer == nullptr ? -1 : ParticleSystem_Create(layer->id, persistent));
}
BUILTIN(F_SystemGetLayer) { RValue_SetReal(r, ParticleSystem_GetLayer(I(0))); }
BUILTIN(F_SystemLayer) {
  RValue_SetReal(r, -1);
  CLayer* layer = LayerArg(a, 1);
  if (layer != nullptr) ParticleSystem_SetLayer(I(0), layer->id);
}
BUILTIN(F_SystemDestroy) { (void)r, ParticleSystem_Destroy(I(0)); }
BUILTIN(F_SystemExists) { RValue_SetReal(r, ParticleSystem_Exists(I(0)) ? 1.0 : 0.0); }
BUILTIN(F_SystemClear) { (void)r, ParticleSystem_Reset(I(0)); }
BUILTIN(F_SystemDrawOrder) {
  (void)r;
  bool oldToNew = B(1);
  ParticleSystem_SetDrawOrder(I(0), oldToNew);
}
BUILTIN(F_SystemDrawIt) {
  (void)r;
  ParticleSystem_DrawIt(I(0));
}
BUILTIN(F_SystemDepth) {
  (void)r;
  float depth = F(1);
  ParticleSystem_SetDepth(I(0), depth);
}
BUILTIN(F_SystemPosition) {
  (void)r;
  float y = F(2), x = F(1);
  ParticleSystem_SetPosition(I(0), x, y);
}
BUILTIN(F_SystemAutoUpdate) {
  (void)r;
  bool on = B(1);
  ParticleSystem_SetAutoUpdate(I(0), on);
}
BUILTIN(F_SystemAutoDraw) {
  (void)r;
  bool on = B(1);
  ParticleSystem_SetAutoDraw(I(0), on);
}
BUILTIN(F_SystemUpdate) { (void)r, ParticleSystem_Update(I(0)); }

BUILTIN(F_ParticlesCreate) {
  (void)r;
  int32_t number = I(4), type = I(3);
  float y = F(2), x = F(1);
  ParticleSystem_CreateParticles(I(0), x, y, type, number);
}
BUILTIN(F_ParticlesCreateColour) {
  (void)r;
  int32_t number = I(5), colour = I(4), type = I(3);
  float y = F(2), x = F(1);
  ParticleSystem_CreateParticlesColour(I(0), x, y, type, colour, number);
}
BUILTIN(F_ParticlesClear) { (void)r, ParticleSystem_ClearParticles(I(0)); }
BUILTIN(F_ParticlesCount) { RValue_SetReal(r, ParticleSystem_CountParticles(I(0))); }
BUILTIN(F_EmitterCreate) { RValue_SetReal(r, ParticleEmitter_Create(I(0))); }
BUILTIN(F_EmitterDestroy) {
  (void)r;
  int32_t e = I(1);
  ParticleEmitter_Destroy(I(0), e);
}
BUILTIN(F_EmitterDestroyAll) { (void)r, ParticleEmitter_DestroyAll(I(0)); }
BUILTIN(F_EmitterExists) {
  int32_t e = I(1);
  RValue_SetReal(r, ParticleEmitter_Exists(I(0), e) ? 1.0 : 0.0);
}
BUILTIN(F_EmitterClear) {
  (void)r;
  int32_t e = I(1);
  ParticleEmitter_Clear(I(0), e);
}
BUILTIN(F_EmitterRegion) {
  (void)r;
  int32_t distribution = I(7), shape = I(6);
  float yMax = F(5), yMin = F(4), xMax = F(3), xMin = F(2);
  int32_t e = I(1);
  ParticleEmitter_SetRegion(I(0), e, xMin, xMax, yMin, yMax, shape, distribution);
}
template <void (*Emit)(int32_t, int32_t, int32_t, int32_t)>
BUILTIN(F_EmitterEmit) {
  (void)r;
  int32_t number = I(3), type = I(2), e = I(1);
  Emit(I(0), e, type, number);
}

const BuiltinListEntry kTypeRows[] = {
    {"part_type_create", F_TypeCreate, 0},
    {"part_type_destroy", F_TypeDestroy, 1},
    {"part_type_exists", F_TypeExists, 1},
    {"part_type_clear", F_TypeClear, 1},
    {"part_type_shape", F_TypeShape, 2},
    {"part_type_sprite", F_TypeSprite, 5},
    {"part_type_size", F_TypeFour<ParticleType_SetSize>, 5},
    {"part_type_scale", F_TypeScale, 3},
    {"part_type_life", F_TypeTwoInts<ParticleType_SetLife>, 3},
    {"part_type_step", F_TypeTwoInts<ParticleType_SetStep>, 3},
    {"part_type_death", F_TypeTwoInts<ParticleType_SetDeath>, 3},
    {"part_type_speed", F_TypeFour<ParticleType_SetSpeed>, 5},
    {"part_type_direction", F_TypeFour<ParticleType_SetDirection>, 5},
    {"part_type_orientation", F_TypeOrientation, 6},
    {"part_type_gravity", F_TypeGravity, 3},
    {"part_type_color_mix", F_TypeColourMix, 3},
    {"part_type_color_rgb", F_TypeSixInts<ParticleType_SetColourRGB>, 7},
    {"part_type_color_hsv", F_TypeSixInts<ParticleType_SetColourHSV>, 7},
    {"part_type_color1", F_TypeColour1, 2},
    {"part_type_color2", F_TypeColour2, 3},
    {"part_type_color3", F_TypeColour3, 4},
    {"part_type_colour_mix", F_TypeColourMix, 3},
    {"part_type_colour_rgb", F_TypeSixInts<ParticleType_SetColourRGB>, 7},
    {"part_type_colour_hsv", F_TypeSixInts<ParticleType_SetColourHSV>, 7},
    {"part_type_colour1", F_TypeColour1, 2},
    {"part_type_colour2", F_TypeColour2, 3},
    {"part_type_colour3", F_TypeColour3, 4},
    {"part_type_alpha1", F_TypeAlpha1, 2},
    {"part_type_alpha2", F_TypeAlpha2, 3},
    {"part_type_alpha3", F_TypeAlpha3, 4},
    {"part_type_blend", F_TypeBlend, 2},
    {"part_system_create", F_SystemCreate, 0},
    {"part_system_destroy", F_SystemDestroy, 1},
    {"part_system_exists", F_SystemExists, 1},
    {"part_system_clear", F_SystemClear, 1},
    {"part_system_draw_order", F_SystemDrawOrder, 2},
    {"part_system_depth", F_SystemDepth, 2},
    {"part_system_position", F_SystemPosition, 3},
    {"part_system_automatic_update", F_SystemAutoUpdate, 2},
    {"part_system_automatic_draw", F_SystemAutoDraw, 2},
    {"part_system_update", F_SystemUpdate, 1},
    {"part_system_drawit", F_SystemDrawIt, 1},
};

template <bool kBelow>
BUILTIN(F_EffectCreate) {
  (void)r;
  int32_t colour = I(4), size = I(3);
  float y = F(2), x = F(1);
  Effect_Create(kBelow, I(0), x, y, size, colour);
}
BUILTIN(F_EffectClear) {
  (void)r, (void)a;
  Effect_Clear();
}

// Games with layers only.
const BuiltinListEntry kLayerRows[] = {
    {"part_system_create_layer", F_SystemCreateLayer, 2},
    {"part_system_get_layer", F_SystemGetLayer, 1},
    {"part_system_layer", F_SystemLayer, 2},
};

const BuiltinListEntry kParticleRows[] = {
    {"part_particles_create", F_ParticlesCreate, 5},
    {"part_particles_create_color", F_ParticlesCreateColour, 6},
    {"part_particles_create_colour", F_ParticlesCreateColour, 6},
    {"part_particles_clear", F_ParticlesClear, 1},
    {"part_particles_count", F_ParticlesCount, 1},
    {"part_emitter_create", F_EmitterCreate, 1},
    {"part_emitter_destroy", F_EmitterDestroy, 2},
    {"part_emitter_destroy_all", F_EmitterDestroyAll, 1},
    {"part_emitter_exists", F_EmitterExists, 2},
    {"part_emitter_clear", F_EmitterClear, 2},
    {"part_emitter_region", F_EmitterRegion, 8},
    {"part_emitter_burst", F_EmitterEmit<ParticleEmitter_Burst>, 4},
    {"part_emitter_stream", F_EmitterEmit<ParticleEmitter_Stream>, 4},
    {"effect_create_below", F_EffectCreate<true>, 5},
    {"effect_create_above", F_EffectCreate<false>, 5},
    {"effect_clear", F_EffectClear, 0},
};

}  // namespace

void Function_Particle_Register() {
  Function_RegisterTable(kTypeRows);
  if (Loader_Header().majorVersion >= 2) Function_RegisterTable(kLayerRows);
  Function_RegisterTable(kParticleRows);
}
