// The object obj_gold: a gold coin. It pops up with a small random sideways speed, falls, bounces
// on floors and planks below it and on ceilings, is slowed by walls at its sides, and once its
// short protection is over a touch by the player (or a fall below the room) collects it: the
// player's gold rises by 1 with a sparkle and a sound. Left alone it blinks through the second
// half of its life and vanishes.
#include <cmath>

#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;
using compiled::CallCompiled;

constexpr int32_t kSparkleSprite = 55;
constexpr int32_t kCoinSound = 19;
// The probes' distance from the coin's centre: its floor, its sides and (the same, so the coin
// is probed evenly all round) its ceiling.
constexpr double kProbe = 6;

const RValue kPlayer = RValue_Real(OBJ_obj_player);

using kit::V;
using kit::Set;
using kit::X;
using kit::Y;
// A probe of the collision asset at the coin's position, straight down (sine 0, cosine 1).
bool Probe(CompiledFunction probe, CInstance* self, CInstance* other) {
  RValue out;
  CallCompiled(probe, self, other, out, X(self), Y(self), RValue_Real(kProbe), kit::kZero,
               kit::kOne);
  return RValue_ToBool(out);
}
// `value mod 4 == 0`: the real remainder, with the sign of the dividend, within the epsilon.
bool MultipleOf4(const RValue& value) {
  return std::fabs(std::fmod(RValue_ToReal(value), 4.0)) <= Math_GetEpsilon();
}
void Destroy(CInstance* self, CInstance* other) {
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy,
              compiled::GetBuiltin(self, SLOT_BV_id));
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_gold)

// Create: a pop upward with a random sideways speed, the probes' settings and the timers.
RValue* tkl_Object_obj_gold_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_gold_Create_0", self, result);
  frame.Line(1);
  compiled::SetBuiltin(self, SLOT_BV_image_speed, kit::kOne);
  frame.Line(2);
  Set(self, VAR_vsp, -2);
  frame.Line(3);
  {
    RValue drift;
    CallBuiltin(self, other, drift, SLOT_FN_random, RValue_Real(4));
    Set(self, VAR_hsp, drift - 2);
  }
  frame.Line(4);
  Set(self, VAR_grv, 0.09375);
  frame.Line(5);
  Set(self, VAR_one_way, kit::kNoone);
  frame.Line(6);
  Set(self, VAR_platform, kit::kNoone);
  frame.Line(7);
  Set(self, VAR_acos, kit::kOne);
  frame.Line(8);
  Set(self, VAR_asin, kit::kZero);
  frame.Line(9);
  Set(self, VAR_physics, kit::kOne);
  frame.Line(10);
  Set(self, VAR_regather, 30);
  frame.Line(11);
  Set(self, VAR_life_max, 300);
  frame.Line(12);
  Set(self, VAR_lifespan, V(self, VAR_life_max));
  return result;
}

// Step: the movement and bounces, the protection's count-down, the pick-up and the lifespan.
RValue* tkl_Object_obj_gold_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                   RValue**) {
  compiled::Frame frame("tkl_Object_obj_gold_Step_0", self, result);
  RValue temp;
  frame.Line(1);
  if (RValue_ToBool(V(self, VAR_physics))) {
    frame.Line(2);
    compiled::SetBuiltin(self, SLOT_BV_x, X(self) + V(self, VAR_hsp));
    frame.Line(3);
    compiled::SetBuiltin(self, SLOT_BV_y, Y(self) + V(self, VAR_vsp));
    frame.Line(4);
    Set(self, VAR_vsp, V(self, VAR_vsp) + V(self, VAR_grv));
    // At rest sideways the coin starts to drift again in the next step.
    frame.Line(5);
    if (V(self, VAR_hsp) == 0) {
      CallBuiltin(self, other, temp, SLOT_FN_choose, RValue_Real(-0.5), RValue_Real(0.5));
      Set(self, VAR_hsp, temp);
    }
    frame.Line(6);
    CallCompiled(tkl_Script_s_collision_one_way, self, other, temp, RValue_Real(kProbe),
                 RValue_Real(kProbe));
    Set(self, VAR_one_way, temp);
    // Floor and ceiling bounce; walls at the sides halve the speed without turning it.
    frame.Line(7);
    if (Probe(tkl_Script_s_collision_under, self, other) && V(self, VAR_vsp) > 0) {
      Set(self, VAR_vsp, V(self, VAR_vsp) * -0.75);
      Set(self, VAR_hsp, V(self, VAR_hsp) * 0.5);
    }
    frame.Line(8);
    if (Probe(tkl_Script_s_collision_top, self, other) && V(self, VAR_vsp) < 0)
      Set(self, VAR_vsp, V(self, VAR_vsp) * -0.5);
    frame.Line(9);
    if (Probe(tkl_Script_s_collision_right, self, other) && V(self, VAR_hsp) > 0)
      Set(self, VAR_hsp, V(self, VAR_hsp) * 0.5);
    frame.Line(10);
    if (Probe(tkl_Script_s_collision_left, self, other) && V(self, VAR_hsp) < 0)
      Set(self, VAR_hsp, V(self, VAR_hsp) * 0.5);
  }
  frame.Line(13);
  if (V(self, VAR_regather) > 0) Set(self, VAR_regather, V(self, VAR_regather) - 1);
  frame.Line(14);
  RValue touched;
  CallBuiltin(self, other, touched, SLOT_FN_collision_circle, X(self), Y(self), RValue_Real(4),
              kPlayer, kit::kOne, kit::kOne);
  if ((RValue_ToBool(touched) && V(self, VAR_regather) == 0) ||
      kit::Greater(Y(self), compiled::GetBuiltin(self, SLOT_BV_room_height))) {
    frame.Line(15);
    compiled::SetOn(kPlayer, VAR_gold, compiled::GetOn(kPlayer, VAR_gold) + 1);
    frame.Line(16);
    RValue effect;
    CallBuiltin(self, other, effect, SLOT_FN_instance_create_layer, X(self), Y(self),
                compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_effect));
    compiled::SetOn(effect, SLOT_BV_sprite_index.id, RValue_Real(kSparkleSprite));
    frame.Line(17);
    Destroy(self, other);
    frame.Line(18);
    CallBuiltin(self, other, temp, SLOT_FN_audio_play_sound, RValue_Real(kCoinSound),
                RValue_Real(10), kit::kZero);
  }
  frame.Line(20);
  if (V(self, VAR_lifespan) > 0) Set(self, VAR_lifespan, V(self, VAR_lifespan) - 1);
  frame.Line(21);
  if (V(self, VAR_lifespan) == 0) Destroy(self, other);
  return result;
}

// Draw: shown whole through the first half of its life, then hidden one step in four, then shown
// only one step in four.
RValue* tkl_Object_obj_gold_Draw_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                   RValue**) {
  compiled::Frame frame("tkl_Object_obj_gold_Draw_0", self, result);
  const RValue& lifespan = V(self, VAR_lifespan);
  const RValue& lifeMax = V(self, VAR_life_max);
  frame.Line(1);
  if (kit::LessEq(lifeMax / 2.0, lifespan)) {
    frame.Line(2);
    compiled::Draw_Self(self);
  } else if (kit::LessEq(lifeMax / 4.0, lifespan)) {
    frame.Line(4);
    if (!MultipleOf4(lifespan)) compiled::Draw_Self(self);
  } else {
    frame.Line(6);
    if (MultipleOf4(lifespan)) compiled::Draw_Self(self);
  }
  return result;
}

}  // namespace tarnwick
