// The object obj_mon_mid: the floating, shooting monster. It bobs on a 144-step wave; while the
// player is near it glides, in straight steps that never enter a wall, to the point 128 px from
// the player on its own side; holding there it charges, then fires one bullet at the player
// (halting the game 30 ms) and rests. Knock-back never moves it.
#include <cmath>

#include "monster_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;
using compiled::CallCompiled;

constexpr int32_t kBodySprite = 22, kChargeSprite = 68;
// The action states.
constexpr double kPosition = 0, kFire = 1, kRest = 2;

const RValue kPlayer = RValue_Real(OBJ_obj_player);

using kit::V;
using kit::Set;
using kit::X;
using kit::Y;
bool ActionIs(CInstance* self, double state) {
  return V(self, VAR_action) == RValue_Real(state);
}
RValue Builtin(CInstance* self, CInstance* other, const NameSlot& slot, const RValue& a,
               const RValue& b) {
  RValue out;
  CallBuiltin(self, other, out, slot, a, b);
  return out;
}
using monster::DistanceToPlayer;
void Bob(CInstance* self, const RValue& offset) {
  compiled::SetBuiltin(self, SLOT_BV_y, Y(self) + offset);
}
// The look: sprite, animation speed and, when given, the frame.
void Look(CInstance* self, int32_t sprite, double speed, double index = -1) {
  compiled::SetBuiltin(self, SLOT_BV_sprite_index, RValue_Real(sprite));
  compiled::SetBuiltin(self, SLOT_BV_image_speed, RValue_Real(speed));
  if (index >= 0) compiled::SetBuiltin(self, SLOT_BV_image_index, RValue_Real(index));
}

}  // namespace

TARNWICK_PRE_CREATE(obj_mon_mid)

// Create: the parent's values, a 20 px wide body, 9 hit points and 1 to 4 coins; 48 px up from
// where it was made; pursuing, with a full charge.
RValue* tkl_Object_obj_mon_mid_Create_0(CInstance* self, CInstance* other, RValue* result,
                                        int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_mid_Create_0", self, result);
  RValue ignored;
  frame.Line(1);
  CallBuiltin(self, other, ignored, SLOT_FN_event_inherited);
  frame.Line(2);
  Set(self, VAR_push_back, 1);
  Set(self, VAR_width, 20);
  Set(self, VAR_vsp, 0);
  Set(self, VAR_hsp, 0);
  Set(self, VAR_hp_max, 9);
  Set(self, VAR_hp, V(self, VAR_hp_max));
  frame.Line(8);
  compiled::SetBuiltin(self, SLOT_BV_y, Y(self) - 48);
  frame.Line(9);
  const struct {
    int32_t variable;
    double value;
  } values[] = {
      {VAR_distance, 128}, {VAR_spd, 1.5},     {VAR_hover, 0},   {VAR_charge, 60},
      {VAR_charge_max, 60}, {VAR_cool_down, 0}, {VAR_cool_max, 120}, {VAR_follow, 1},
      {VAR_angle_p, 0},    {VAR_action, kPosition}, {VAR_drop_min, 1}, {VAR_drop_max, 4},
  };
  for (const auto& v : values)
    Set(self, v.variable, v.value);
  return result;
}

// Step: the parent's hits, the death test, facing, the bob, the pursuit switch, then
// positioning and charging, firing and resting (a charge that runs out fires in the same step,
// which already rests once).
RValue* tkl_Object_obj_mon_mid_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_mid_Step_0", self, result);
  RValue temp, ignored;
  frame.Line(1);
  CallBuiltin(self, other, ignored, SLOT_FN_event_inherited);
  frame.Line(2);
  if (V(self, VAR_hp) == 0)
    CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy,
                compiled::GetBuiltin(self, SLOT_BV_id));
  frame.Line(3);
  CallBuiltin(self, other, temp, SLOT_FN_sign, kit::BuiltinOn(kPlayer, SLOT_BV_x) - X(self));
  compiled::SetBuiltin(self, SLOT_BV_image_xscale, RValue_Real(0) - temp);
  frame.Line(4);
  Set(self, VAR_hover, V(self, VAR_hover) + RValue_Real(2.5));
  CallCompiled(tkl_Script_wrap, self, other, temp, V(self, VAR_hover), kit::kZero,
               RValue_Real(359));
  Set(self, VAR_hover, temp);
  frame.Line(6);
  CallBuiltin(self, other, temp, SLOT_FN_dsin, V(self, VAR_hover));
  const RValue bob = temp * 0.5;
  frame.Line(8);
  if (DistanceToPlayer(self, other) < 150) Set(self, VAR_follow, 1);
  frame.Line(9);
  if (kit::Greater(DistanceToPlayer(self, other), RValue_Real(320))) Set(self, VAR_follow, 0);
  frame.Line(11);
  if (!RValue_ToBool(V(self, VAR_follow))) {
    frame.Line(12);
    Set(self, VAR_action, kPosition);
    frame.Line(13);
    Bob(self, bob);
    return result;
  }
  // The hover point: `distance` from the player towards the monster.
  frame.Line(16);
  const RValue px = kit::BuiltinOn(kPlayer, SLOT_BV_x), py = kit::BuiltinOn(kPlayer, SLOT_BV_y);
  CallBuiltin(self, other, temp, SLOT_FN_point_direction, px, py, X(self), Y(self));
  Set(self, VAR_angle_p, temp);
  frame.Line(17);
  const RValue hoverX =
      px + Builtin(self, other, SLOT_FN_lengthdir_x, V(self, VAR_distance), V(self, VAR_angle_p));
  const RValue hoverY =
      py + Builtin(self, other, SLOT_FN_lengthdir_y, V(self, VAR_distance), V(self, VAR_angle_p));
  frame.Line(19);
  if (ActionIs(self, kPosition)) {
    frame.Line(20);
    if (kit::Greater(Builtin(self, other, SLOT_FN_distance_to_point, hoverX, hoverY),
                     RValue_Real(4)) &&
        kit::Greater(DistanceToPlayer(self, other), RValue_Real(32))) {
      frame.Line(21);
      CallBuiltin(self, other, ignored, SLOT_FN_mp_linear_step_object, hoverX, hoverY + bob,
                  V(self, VAR_spd), RValue_Real(OBJ_obj_wall));
      frame.Line(22);
      Set(self, VAR_charge, V(self, VAR_charge_max));
    } else {
      frame.Line(24);
      Bob(self, bob);
      frame.Line(25);
      Set(self, VAR_charge, V(self, VAR_charge) - 1);
      frame.Line(26);
      if (V(self, VAR_charge) < V(self, VAR_charge_max) * 0.4) Set(self, VAR_action, kFire);
    }
  }
  frame.Line(30);
  if (ActionIs(self, kFire)) {
    frame.Line(31);
    Bob(self, bob);
    frame.Line(32);
    Set(self, VAR_cool_down, V(self, VAR_cool_max));
    frame.Line(33);
    Set(self, VAR_action, kRest);
    frame.Line(34);
    CallCompiled(tkl_Script_Hitlag, self, other, ignored, RValue_Real(30));
    frame.Line(35);
    RValue bullet;
    CallBuiltin(self, other, bullet, SLOT_FN_instance_create_layer, X(self), Y(self),
                compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_bullet));
    frame.Line(36);
    CallBuiltin(self, other, temp, SLOT_FN_point_direction, X(self), Y(self),
                kit::BuiltinOn(kPlayer, SLOT_BV_x), kit::BuiltinOn(kPlayer, SLOT_BV_y));
    compiled::SetOn(bullet, VAR_angle, temp);
    frame.Line(37);
    compiled::SetBuiltin(self, SLOT_BV_image_index, kit::kZero);
    frame.Line(38);
    Set(self, VAR_charge, V(self, VAR_charge_max));
  }
  frame.Line(41);
  if (ActionIs(self, kRest)) {
    frame.Line(42);
    Bob(self, bob);
    frame.Line(43);
    if (kit::Greater(V(self, VAR_cool_down), kit::kZero)) {
      Set(self, VAR_cool_down, V(self, VAR_cool_down) - 1);
    } else {
      frame.Line(45);
      Set(self, VAR_action, kPosition);
      Set(self, VAR_cool_down, V(self, VAR_cool_max));
    }
  }
  return result;
}

// Draw: the monster and its red hit flash, then the look of the next frames (later rules win):
// idle or moving shows frame 1 of the body, charging plays the charge, after a shot the body
// plays from frame 0 and stops past frame 4.
RValue* tkl_Object_obj_mon_mid_Draw_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_mid_Draw_0", self, result);
  frame.Line(1);
  compiled::Draw_Self(self);
  frame.Line(2);
  monster::DrawHitFlash(self, other);
  frame.Line(6);
  if (!RValue_ToBool(V(self, VAR_follow))) Look(self, kBodySprite, 0, 1);
  frame.Line(7);
  if (ActionIs(self, kPosition) && V(self, VAR_charge) < V(self, VAR_charge_max))
    Look(self, kChargeSprite, 1);
  frame.Line(8);
  if (ActionIs(self, kPosition) && V(self, VAR_charge) == V(self, VAR_charge_max))
    Look(self, kBodySprite, 0, 1);
  frame.Line(9);
  if (ActionIs(self, kRest)) {
    compiled::SetBuiltin(self, SLOT_BV_sprite_index, RValue_Real(kBodySprite));
    if (kit::Greater(compiled::GetBuiltin(self, SLOT_BV_image_index), RValue_Real(4)))
      compiled::SetBuiltin(self, SLOT_BV_image_speed, kit::kZero);
  }
  return result;
}

}  // namespace tarnwick
