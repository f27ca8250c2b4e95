// The object obj_save_them: a character waiting to be rescued. The player's touch counts it once
// into the player's rescued tally with one of three sounds and switches it to its rescued look;
// 45 steps later it leaves with a sound and a flash. The resting wings are drawn under it.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;

constexpr int32_t kBackdropSprite = 7;
constexpr int32_t kRescuedSprite = 32;
constexpr int32_t kLeaveSound = 24;

const RValue kPlayer = RValue_Real(OBJ_obj_player);

using kit::V;
void PlaySound(CInstance* self, CInstance* other, const RValue& sound) {
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_audio_play_sound, sound, RValue_Real(10), kit::kZero);
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_save_them)

// Create: animated, waiting.
RValue* tkl_Object_obj_save_them_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                          RValue**) {
  compiled::Frame frame("tkl_Object_obj_save_them_Create_0", self, result);
  frame.Line(1);
  compiled::SetBuiltin(self, SLOT_BV_image_speed, kit::kOne);
  frame.Line(2);
  compiled::Set(self, VAR_saved, kit::kZero);
  frame.Line(3);
  compiled::Set(self, VAR_frame, kit::kZero);
  return result;
}

// Step: the rescue on the first touch; then 45 steps of the rescued look, and the leave in the
// 46th (the sound and the flash still run after the destroy, at its place and on its layer).
RValue* tkl_Object_obj_save_them_Step_0(CInstance* self, CInstance* other, RValue* result,
                                        int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_save_them_Step_0", self, result);
  RValue temp;
  const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
  const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
  frame.Line(1);
  CallBuiltin(self, other, temp, SLOT_FN_place_meeting, x, y, kPlayer);
  if (RValue_ToBool(temp) && !RValue_ToBool(V(self, VAR_saved))) {
    frame.Line(2);
    compiled::Set(self, VAR_saved, kit::kOne);
    frame.Line(3);
    RValue sound;
    CallBuiltin(self, other, sound, SLOT_FN_choose, RValue_Real(13), RValue_Real(3),
                RValue_Real(17));
    PlaySound(self, other, sound);
    frame.Line(4);
    RValue saved = compiled::GetOn(kPlayer, VAR_saved);
    saved += 1;
    compiled::SetOn(kPlayer, VAR_saved, saved);
  }
  frame.Line(6);
  if (RValue_ToBool(V(self, VAR_saved))) {
    frame.Line(7);
    {
      RValue count = V(self, VAR_frame);
      count += 1;
      compiled::Set(self, VAR_frame, count);
    }
    frame.Line(8);
    compiled::SetBuiltin(self, SLOT_BV_sprite_index, RValue_Real(kRescuedSprite));
    frame.Line(9);
    if (V(self, VAR_frame) > 45) {
      frame.Line(10);
      CallBuiltin(self, other, temp, SLOT_FN_instance_destroy,
                  compiled::GetBuiltin(self, SLOT_BV_id));
      frame.Line(11);
      PlaySound(self, other, RValue_Real(kLeaveSound));
      frame.Line(12);
      CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, x, y,
                  compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_effect_wrap));
    }
  }
  return result;
}

// Draw: the resting wings' first frame under the character, then the character.
RValue* tkl_Object_obj_save_them_Draw_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                        RValue**) {
  compiled::Frame frame("tkl_Object_obj_save_them_Draw_0", self, result);
  frame.Line(1);
  compiled::Draw_Sprite(self, kBackdropSprite, 0,
                        static_cast<float>(RValue_ToReal(compiled::GetBuiltin(self, SLOT_BV_x))),
                        static_cast<float>(RValue_ToReal(compiled::GetBuiltin(self, SLOT_BV_y))));
  frame.Line(2);
  compiled::Draw_Self(self);
  return result;
}

}  // namespace tarnwick
