// obj_BOOT, the boot splash: the team's name and "Gives you" with the emblem over them, centred
// on the room, fading in over 29 drawn steps, holding, and fading out over 29 more; alarm 0 then
// moves the game on to the next room of the room order. A key or gamepad input after the tenth
// drawn step goes straight to the fade-out. The Step keeps the window at the chosen scale, and
// Create switches linear texture filtering off for all later drawing (the art is pixel art).
#include "front_end.h"
#include "front_end_texts.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

// The double nearest 0.0333333333333333, a hair below 1/30: the fade moves by exactly this in
// double arithmetic, so the fade-in peaks at 29 steps' worth and the fade-out ends on 0.
constexpr double kFadeStep = 0.0333333333333333;
constexpr int32_t kSpriteEmblem = 63;
constexpr int32_t kWhite = 16777215;
constexpr double kFrames = 300;  // the whole splash without input, in steps
constexpr double kFadeOutAt = 270;
constexpr double kSkipAlarm = 30;

void SetAlarm0(CInstance* self, double steps) {
  Variable_SetValueById(compiled::AsObject(self), SLOT_BV_alarm.id, 0, RValue_Real(steps));
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_BOOT)

RValue* tkl_Object_obj_BOOT_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_BOOT_Create_0", self, result);
  frame.Line(1);
  compiled::Set(self, VAR_fade, kit::kZero);
  frame.Line(2);
  compiled::Set(self, VAR_frame, kit::kZero);
  frame.Line(3);
  SetAlarm0(self, kFrames);
  frame.Line(4);
  RValue ignored;
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_gpu_set_texfilter, compiled::Bool(false));
  return result;
}

// The only way the splash ends: the room change is left pending until the step is over.
RValue* tkl_Object_obj_BOOT_Alarm_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_BOOT_Alarm_0", self, result);
  frame.Line(1);
  RValue ignored;
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto_next);
  return result;
}

RValue* tkl_Object_obj_BOOT_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                   RValue**) {
  compiled::Frame frame("tkl_Object_obj_BOOT_Step_0", self, result);
  frame.Line(1);
  RValue ignored;
  compiled::CallCompiled(tkl_Script_size_ajust, self, other, ignored);
  return result;
}

// Game Start: nothing (the splash is never in the first room, and has nothing to set up then).
RValue* tkl_Object_obj_BOOT_Other_2(CInstance* self, CInstance*, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_BOOT_Other_2", self, result);
  return result;
}

// Draw: the input, the count of drawn steps, the fade, then the text and the emblem over it.
RValue* tkl_Object_obj_BOOT_Draw_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                   RValue**) {
  compiled::Frame frame("tkl_Object_obj_BOOT_Draw_0", self, result);
  RValue temp;
  frame.Line(1);
  compiled::CallCompiled(tkl_Script_key_control, self, other, temp, kit::kZero);
  frame.Line(2);
  compiled::Set(self, VAR_frame, kit::Own(self, VAR_frame) + 1);
  frame.Line(3);
  if (kit::Own(self, VAR_frame) < 30)
    compiled::Set(self, VAR_fade, kit::Own(self, VAR_fade) + kFadeStep);
  frame.Line(4);
  // A skip only between the tenth and the fade-out: once taken, `frame` is 270 and it cannot
  // happen again.
  if (kit::Own(self, VAR_frame) < kFadeOutAt &&
      (RValue_ToBool(kit::Own(self, VAR_key_any)) || RValue_ToBool(kit::Own(self, VAR_key_pad))) &&
      kit::Own(self, VAR_frame) > 10) {
    frame.Line(5);
    compiled::Set(self, VAR_frame, RValue_Real(kFadeOutAt));
    frame.Line(6);
    SetAlarm0(self, kSkipAlarm);
  }
  frame.Line(8);
  if (kit::Greater(kit::Own(self, VAR_frame), RValue_Real(kFadeOutAt)))
    compiled::Set(self, VAR_fade, kit::Own(self, VAR_fade) - RValue_Real(kFadeStep));
  frame.Line(10);
  kit::UseGlobalFont();
  frame.Line(11);
  compiled::Draw_SetHAlign(1);
  frame.Line(12);
  const RValue text = compiled::String(texts::kSplash);
  const RValue width = compiled::GetBuiltin(self, SLOT_BV_room_width);
  const RValue height = compiled::GetBuiltin(self, SLOT_BV_room_height);
  RValue textHeight;
  compiled::CallBuiltin(self, other, textHeight, SLOT_FN_string_height, text);
  const RValue white = RValue_Real(kWhite);
  const RValue fade = kit::Own(self, VAR_fade);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text_color, width / 2.0,
                        height / 2.0 - textHeight / 2.0, text, white, white, white, white, fade);
  frame.Line(13);
  compiled::Draw_SpriteExt(self, kSpriteEmblem, 0, static_cast<float>(RValue_ToReal(width / 2.0)),
                           static_cast<float>(RValue_ToReal(height / 2.0)), 1, 1, 0, kWhite,
                           static_cast<float>(RValue_ToReal(fade)));
  frame.Line(14);
  compiled::Draw_SetHAlign(0);
  frame.Line(15);
  kit::UseGlobalFont();
  return result;
}

}  // namespace tarnwick
