// The object obj_meteor: a rock the level controller drops from above the room. It falls 12 px a
// step and bursts in the first step it ends on a wall or the player: it ends itself, hurts a
// player inside the 48 x 48 square around it, and leaves a sound and an impact effect.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;

constexpr int32_t kImpactSprite = 25;
constexpr int32_t kBoomSound = 4;

using kit::V;
bool Meets(CInstance* self, CInstance* other, const RValue& x, const RValue& y, int32_t object) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_place_meeting, x, y, RValue_Real(object));
  return RValue_ToBool(out);
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_meteor)

// Create: straight down at 12 px a step.
RValue* tkl_Object_obj_meteor_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_Object_obj_meteor_Create_0", self, result);
  frame.Line(1);
  compiled::Set(self, VAR_vsp, RValue_Real(12));
  frame.Line(2);
  compiled::Set(self, VAR_hsp, kit::kZero);
  return result;
}

// Step: the fall, and the burst when the new position meets a wall or the player (only the end
// position is tested: a wall thinner than a step between two positions is passed).
RValue* tkl_Object_obj_meteor_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_meteor_Step_0", self, result);
  frame.Line(1);
  compiled::SetBuiltin(self, SLOT_BV_x, compiled::GetBuiltin(self, SLOT_BV_x) + V(self, VAR_hsp));
  frame.Line(2);
  compiled::SetBuiltin(self, SLOT_BV_y, compiled::GetBuiltin(self, SLOT_BV_y) + V(self, VAR_vsp));
  const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
  const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
  frame.Line(3);
  if (!Meets(self, other, x, y, OBJ_obj_wall) && !Meets(self, other, x, y, OBJ_obj_player))
    return result;
  RValue temp;
  frame.Line(4);
  CallBuiltin(self, other, temp, SLOT_FN_instance_destroy, compiled::GetBuiltin(self, SLOT_BV_id));
  frame.Line(5);
  compiled::CallCompiled(tkl_Script_s_player_hurt, self, other, temp, RValue_Real(48),
                         RValue_Real(48), RValue_Real(4), kit::kOne, kit::kZero, kit::kZero);
  frame.Line(6);
  CallBuiltin(self, other, temp, SLOT_FN_audio_play_sound, RValue_Real(kBoomSound),
              RValue_Real(10), kit::kZero);
  frame.Line(7);
  RValue effect;
  CallBuiltin(self, other, effect, SLOT_FN_instance_create_layer, x, y,
              compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_effect));
  frame.Line(8);
  compiled::SetOn(effect, SLOT_BV_sprite_index.id, RValue_Real(kImpactSprite));
  return result;
}

}  // namespace tarnwick
