// The object obj_bullet: the monsters' shot. It flies along `angle` (which its shooter writes
// after creating it), from 1 px a step up to 8 by 0.5 a step, and ends on the first wall or on
// the player, whom it hurts through the player-hurt script with a 32 x 32 rectangle per unit of
// its scale, centred on it.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;
using compiled::CallCompiled;

constexpr int32_t kShotSound = 8;

using kit::V;
bool Meets(CInstance* self, CInstance* other, int32_t object) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_place_meeting, compiled::GetBuiltin(self, SLOT_BV_x),
              compiled::GetBuiltin(self, SLOT_BV_y), RValue_Real(object));
  return RValue_ToBool(out);
}
void DestroySelf(CInstance* self, CInstance* other) {
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy,
              compiled::GetBuiltin(self, SLOT_BV_id));
}

}  // namespace

TARNWICK_PRE_CREATE(obj_bullet)

// Create: slow start, the acceleration and top speed, flying right until the shooter sets the
// angle; the firing sound.
RValue* tkl_Object_obj_bullet_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_Object_obj_bullet_Create_0", self, result);
  frame.Line(1);
  compiled::Set(self, VAR_spd, kit::kOne);
  frame.Line(2);
  compiled::Set(self, VAR_acc, RValue_Real(0.5));
  frame.Line(3);
  compiled::Set(self, VAR_spd_max, RValue_Real(8));
  frame.Line(4);
  compiled::Set(self, VAR_angle, kit::kZero);
  frame.Line(5);
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_audio_play_sound, RValue_Real(kShotSound),
              RValue_Real(10), kit::kZero);
  frame.Line(6);
  compiled::Set(self, VAR_knock, kit::kOne);
  return result;
}

// Step: move, speed up, then the wall and the player tests at the new position. A bullet that
// meets both in one step still hurts the player; the second destroy does nothing more.
RValue* tkl_Object_obj_bullet_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_bullet_Step_0", self, result);
  RValue temp;
  frame.Line(1);
  CallCompiled(tkl_Script_jumpindirection, self, other, temp, V(self, VAR_spd), V(self, VAR_angle));
  frame.Line(2);
  CallCompiled(tkl_Script_tween, self, other, temp, V(self, VAR_spd), V(self, VAR_spd_max),
               V(self, VAR_acc), kit::kZero);
  compiled::Set(self, VAR_spd, temp);
  frame.Line(4);
  if (Meets(self, other, OBJ_obj_wall)) DestroySelf(self, other);
  frame.Line(7);
  if (Meets(self, other, OBJ_obj_player)) {
    frame.Line(8);
    const RValue side = RValue_Real(32);
    CallCompiled(tkl_Script_s_player_hurt, self, other, temp,
                 side * compiled::GetBuiltin(self, SLOT_BV_image_xscale),
                 side * compiled::GetBuiltin(self, SLOT_BV_image_yscale), V(self, VAR_knock),
                 RValue_Real(3), kit::kZero, kit::kZero);
    frame.Line(9);
    DestroySelf(self, other);
  }
  return result;
}

}  // namespace tarnwick
