// The object obj_attack: the hit-box of the player's attacks. The player's Step makes one anew in
// every step of a swing and sets its sprite, frame, facing, angle, swing id and power; enemies
// find it by overlap. It removes itself once the player has left the attack, and it is drawn
// only while the player attacks.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

const RValue kPlayer = RValue_Real(OBJ_obj_player);

bool PlayerAttacks() {
  return compiled::GetOn(kPlayer, VAR_action) == int64_t{3};
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_attack)

// Create: a still frame 0, power 1 and swing id 0 until the player configures it.
RValue* tkl_Object_obj_attack_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_Object_obj_attack_Create_0", self, result);
  frame.Line(1);
  compiled::SetBuiltin(self, SLOT_BV_image_index, kit::kZero);
  frame.Line(2);
  compiled::SetBuiltin(self, SLOT_BV_image_speed, kit::kZero);
  frame.Line(3);
  compiled::Set(self, VAR_apower, kit::kOne);
  frame.Line(4);
  compiled::Set(self, VAR_realid, kit::kZero);
  return result;
}

// Step: a hit-box outlives no attack: once a player exists that no longer attacks (hurt or dead
// mid-swing), it destroys itself.
RValue* tkl_Object_obj_attack_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_attack_Step_0", self, result);
  frame.Line(1);
  RValue exists;
  compiled::CallBuiltin(self, other, exists, SLOT_FN_instance_exists, kPlayer);
  if (RValue_ToBool(exists) && !PlayerAttacks()) {
    frame.Line(2);
    RValue ignored;
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy,
                          compiled::GetBuiltin(self, SLOT_BV_id));
  }
  return result;
}

// Draw: the hit-box's own sprite and frame, only while the player attacks.
RValue* tkl_Object_obj_attack_Draw_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_attack_Draw_0", self, result);
  frame.Line(1);
  if (PlayerAttacks()) {
    frame.Line(2);
    compiled::Draw_Self(self);
  }
  return result;
}

}  // namespace tarnwick
