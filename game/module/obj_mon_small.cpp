// The object obj_mon_small: the small flying monster. Idle, it stays put and turns about each
// time its animation comes round to the first frame; once the player is nearer than 150 on the
// side it faces it chases on both axes at up to 3 px a step, eased by 0.1 a step, through walls
// and floors; beyond 320 it gives up and brakes. It draws itself with the red hit flash.
#include <cmath>

#include "monster_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;
using compiled::CallCompiled;

const RValue kPlayer = RValue_Real(OBJ_obj_player);

using kit::V;
using kit::Set;
using kit::Sign;
using monster::DistanceToPlayer;
// tween(value, target, acc, 1): one eased step of a speed, snapping within 1 of its goal.
RValue Ease(CInstance* self, CInstance* other, const RValue& value, const RValue& target) {
  RValue out;
  CallCompiled(tkl_Script_tween, self, other, out, value, target, V(self, VAR_acc), kit::kOne);
  return out;
}
RValue LayerNamed(CInstance* self, CInstance* other, const char* name) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_layer_get_id, compiled::String(name));
  return out;
}

}  // namespace

TARNWICK_PRE_CREATE(obj_mon_small)

// Create: the parent's values, a 12 x 12 body and 6 hit points, the chase's speed and easing,
// idle; then onto the "effects" layer.
RValue* tkl_Object_obj_mon_small_Create_0(CInstance* self, CInstance* other, RValue* result,
                                          int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_small_Create_0", self, result);
  RValue ignored;
  frame.Line(1);
  CallBuiltin(self, other, ignored, SLOT_FN_event_inherited);
  frame.Line(2);
  compiled::SetBuiltin(self, SLOT_BV_image_speed, RValue_Real(0.75));
  frame.Line(3);
  Set(self, VAR_push_back, 1);
  frame.Line(4);
  Set(self, VAR_width, 12);
  Set(self, VAR_height, 12);
  frame.Line(6);
  Set(self, VAR_vsp, 0);
  Set(self, VAR_hsp, 0);
  frame.Line(8);
  Set(self, VAR_hp_max, 6);
  Set(self, VAR_hp, V(self, VAR_hp_max));
  frame.Line(10);
  Set(self, VAR_spd, 3);
  Set(self, VAR_acc, 0.1);
  Set(self, VAR_follow, 0);
  frame.Line(13);
  if (!(compiled::GetBuiltin(self, SLOT_BV_layer) == LayerNamed(self, other, "effects"))) {
    frame.Line(14);
    compiled::SetBuiltin(self, SLOT_BV_layer, LayerNamed(self, other, "effects"));
  }
  return result;
}

// Step: the parent's hits, the death test (the monster still moves in its last step), the idle
// turn-about, sight and loss of the player, the steering and the move.
RValue* tkl_Object_obj_mon_small_Step_0(CInstance* self, CInstance* other, RValue* result,
                                        int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_small_Step_0", self, result);
  RValue ignored;
  frame.Line(1);
  CallBuiltin(self, other, ignored, SLOT_FN_event_inherited);
  frame.Line(2);
  if (V(self, VAR_hp) == 0)
    CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy,
                compiled::GetBuiltin(self, SLOT_BV_id));
  frame.Line(3);
  const RValue side =
      Sign(self, other, kit::BuiltinOn(kPlayer, SLOT_BV_x) - compiled::GetBuiltin(self, SLOT_BV_x));
  // The turn-about threshold: the whole part of image_speed, masked by 1 while idle and by 0
  // while following; with the speed 0.75 it is 0, so the turn comes on the first frame.
  frame.Line(4);
  {
    const double speed = RValue_ToReal(compiled::GetBuiltin(self, SLOT_BV_image_speed));
    const int64_t whole =
        std::isfinite(speed) && std::fabs(speed) < 9.2e18 ? static_cast<int64_t>(speed) : 0;
    const int64_t threshold = whole & (RValue_ToBool(V(self, VAR_follow)) ? 0 : 1);
    if (kit::LessEq(compiled::GetBuiltin(self, SLOT_BV_image_index),
                    RValue_Real(static_cast<double>(threshold)))) {
      frame.Line(5);
      compiled::SetBuiltin(self, SLOT_BV_image_xscale,
                           RValue_Real(0) - compiled::GetBuiltin(self, SLOT_BV_image_xscale));
    }
  }
  // Seen only nearer than 150 on the faced side; lost only beyond 320.
  frame.Line(7);
  if (DistanceToPlayer(self, other) < 150 &&
      side == compiled::GetBuiltin(self, SLOT_BV_image_xscale))
    Set(self, VAR_follow, 1);
  frame.Line(9);
  if (kit::Greater(DistanceToPlayer(self, other), RValue_Real(320))) Set(self, VAR_follow, 0);
  frame.Line(11);
  if (RValue_ToBool(V(self, VAR_follow))) {
    // Hurt while chasing: the knock-back speeds and the facing stay as the hit left them.
    if (!RValue_ToBool(V(self, VAR_hurt))) {
      frame.Line(13);
      Set(self, VAR_hsp, Ease(self, other, V(self, VAR_hsp), side * V(self, VAR_spd)));
      frame.Line(14);
      const RValue down = Sign(self, other,
                               kit::BuiltinOn(kPlayer, SLOT_BV_y) - compiled::GetBuiltin(self, SLOT_BV_y));
      Set(self, VAR_vsp, Ease(self, other, V(self, VAR_vsp), down * V(self, VAR_spd)));
      frame.Line(15);
      compiled::SetBuiltin(self, SLOT_BV_image_xscale, Sign(self, other, V(self, VAR_hsp)));
    }
  } else {
    frame.Line(18);
    Set(self, VAR_hsp, Ease(self, other, V(self, VAR_hsp), kit::kZero));
    frame.Line(19);
    Set(self, VAR_vsp, Ease(self, other, V(self, VAR_vsp), kit::kZero));
  }
  frame.Line(22);
  compiled::SetBuiltin(self, SLOT_BV_x, compiled::GetBuiltin(self, SLOT_BV_x) + V(self, VAR_hsp));
  frame.Line(23);
  compiled::SetBuiltin(self, SLOT_BV_y, compiled::GetBuiltin(self, SLOT_BV_y) + V(self, VAR_vsp));
  return result;
}

// Draw: the monster and its red hit flash.
RValue* tkl_Object_obj_mon_small_Draw_0(CInstance* self, CInstance* other, RValue* result,
                                        int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_small_Draw_0", self, result);
  frame.Line(1);
  compiled::Draw_Self(self);
  frame.Line(2);
  monster::DrawHitFlash(self, other);
  return result;
}

}  // namespace tarnwick
