// The object obj_pot: a breakable pot placed by the rooms. The player's attack breaks it at once:
// it ends itself with a sound, drops one coin and a second one half of the time, and leaves its
// breaking effect where it stood.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;

constexpr int32_t kBreakSound = 26;

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_pot)

// Create: whole.
RValue* tkl_Object_obj_pot_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_pot_Create_0", self, result);
  frame.Line(1);
  compiled::Set(self, VAR_open, kit::kZero);
  return result;
}

// Step: struck, the pot breaks within the step; its position and layer stay readable after the
// destroy until the step's clean-up.
RValue* tkl_Object_obj_pot_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                  RValue**) {
  compiled::Frame frame("tkl_Object_obj_pot_Step_0", self, result);
  RValue temp;
  const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
  const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
  frame.Line(1);
  CallBuiltin(self, other, temp, SLOT_FN_place_meeting, x, y, RValue_Real(OBJ_obj_attack));
  if (!RValue_ToBool(temp) || RValue_ToBool(kit::Own(self, VAR_open))) return result;
  frame.Line(2);
  CallBuiltin(self, other, temp, SLOT_FN_instance_destroy, compiled::GetBuiltin(self, SLOT_BV_id));
  frame.Line(3);
  CallBuiltin(self, other, temp, SLOT_FN_audio_play_sound, RValue_Real(kBreakSound),
              RValue_Real(10), kit::kZero);
  frame.Line(4);
  RValue second;
  CallBuiltin(self, other, second, SLOT_FN_choose, kit::kOne, kit::kZero);
  const RValue layer = compiled::GetBuiltin(self, SLOT_BV_layer);
  const RValue gold = RValue_Real(OBJ_obj_gold);
  frame.Line(5);
  CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, x, y - 6, layer - 1, gold);
  frame.Line(6);
  if (RValue_ToBool(second))
    CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, x, y - 6, layer - 1, gold);
  frame.Line(7);
  CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, x, y, layer,
              RValue_Real(OBJ_obj_effect));
  return result;
}

}  // namespace tarnwick
