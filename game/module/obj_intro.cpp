// obj_intro, the intro story that leads into the first level: four pictures, each with a line of
// story, opened by a fade from white, the pictures changed behind two black bars that close and
// open again, and closed by a fade to white, after which a level is chosen. The start action
// cuts the story short; any key or gamepad input shows the skip prompt for a while.
//
// The Step runs the schedule on `frame`, counted in steps against the room speed R (R even, so
// that every phase boundary is a whole step); the Draw GUI draws and moves the overlay (`flash`)
// and the bars (`slide`) one step toward their targets each frame, and counts the prompt down.
#include "front_end.h"
#include "front_end_texts.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

constexpr int32_t kSpriteStory = 39;
constexpr int32_t kSoundMusic = front_end::kSoundTitleMusic;
constexpr int32_t kWhite = 16777215;
constexpr int32_t kBlack = 0;
constexpr double kFlashStep = 0.01;
constexpr double kSlideStep = 0.05;

constexpr const char* kTexts[4] = {texts::kStory0, texts::kStory1, texts::kStory2, texts::kStory3};

using kit::True;

void SetText(CInstance* self, const char* text) {
  compiled::Set(self, VAR_text, compiled::String(text));
}

void Advance(CInstance* self) {
  compiled::Set(self, VAR_frame, kit::Own(self, VAR_frame) + 1);
}

// frame in [from, to): at least `from` (within the epsilon) and below `to`.
bool Within(CInstance* self, const RValue& from, const RValue& to) {
  const RValue& frame = kit::Own(self, VAR_frame);
  return !(frame < from) && frame < to;
}

// A picture change at frame == at: the text goes and the bars close; once they cover the
// picture, the next picture is in and they open again.
void PictureChange(CInstance* self, compiled::Frame& frame, int32_t line, const RValue& at,
                   int32_t image) {
  if (!(kit::Own(self, VAR_frame) == at)) return;
  frame.Line(line);
  SetText(self, "");
  compiled::Set(self, VAR_slide_to, RValue_Real(2.5));
  frame.Line(line + 1);
  if (!(kit::Own(self, VAR_slide) < 2.4)) {
    Advance(self);
    compiled::Set(self, VAR_image, RValue_Real(image));
    compiled::Set(self, VAR_slide_to, kit::kZero);
  }
}

// One step of `value` toward `target` by `step`, as long as they differ (within the epsilon);
// no clamping, so a target a whole number of steps away is met within rounding.
void StepToward(CInstance* self, CInstance* other, int32_t value, int32_t target, double step) {
  if (kit::Own(self, value) == kit::Own(self, target)) return;
  RValue sign;
  compiled::CallBuiltin(self, other, sign, SLOT_FN_sign,
                        kit::Own(self, target) - kit::Own(self, value));
  compiled::Set(self, value, kit::Own(self, value) + sign * step);
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_intro)

RValue* tkl_Object_obj_intro_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_intro_Create_0", self, result);
  frame.Line(1);
  compiled::Set(self, VAR_frame, kit::kZero);
  frame.Line(2);
  compiled::Set(self, VAR_flash, kit::kOne);
  frame.Line(3);
  compiled::Set(self, VAR_flash_to, kit::kZero);
  frame.Line(4);
  compiled::Set(self, VAR_slide, RValue_Real(2.5));
  frame.Line(5);
  compiled::Set(self, VAR_slide_to, kit::kZero);
  frame.Line(6);
  SetText(self, "");
  frame.Line(7);
  compiled::Set(self, VAR_skip, kit::kZero);
  frame.Line(8);
  compiled::Set(self, VAR_skip_max, RValue_Real(120));
  frame.Line(9);
  compiled::Set(self, VAR_image, kit::kZero);
  frame.Line(11);
  RValue playing;
  compiled::CallBuiltin(self, other, playing, SLOT_FN_audio_is_playing,
                        compiled::Real(kSoundMusic));
  if (!RValue_ToBool(playing)) {
    frame.Line(12);
    RValue voice;
    compiled::CallBuiltin(self, other, voice, SLOT_FN_audio_play_sound, compiled::Real(kSoundMusic),
                          kit::kZero, kit::kOne);
  }
  return result;
}

// Step: the input, the skip, then the schedule. Each test sees what the ones before it left in
// the same step, so a phase that ends hands over to the next one within the step.
RValue* tkl_Object_obj_intro_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_intro_Step_0", self, result);
  RValue ignored;
  frame.Line(1);
  const RValue R = compiled::GetBuiltin(self, SLOT_BV_room_speed);
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_key_control, self, other, ignored, kit::kZero);
  frame.Line(4);
  if (True(self, VAR_key_any) || True(self, VAR_key_pad)) {
    frame.Line(5);
    compiled::Set(self, VAR_skip, kit::Own(self, VAR_skip_max));
  }
  frame.Line(7);
  if (True(self, VAR_key_start)) {
    frame.Line(8);
    compiled::Set(self, VAR_frame, R * 38);
    compiled::Set(self, VAR_slide, kit::kZero);
    compiled::Set(self, VAR_slide_to, kit::kZero);
    compiled::Set(self, VAR_image, RValue_Real(3));
  }
  frame.Line(12);
  if (kit::Own(self, VAR_frame) == 0 && kit::Own(self, VAR_slide) == 0) Advance(self);
  frame.Line(14);
  if (kit::Greater(kit::Own(self, VAR_frame), kit::kZero) && kit::Own(self, VAR_frame) < R * 1.5)
    Advance(self);
  frame.Line(16);
  if (Within(self, R * 1.5, R * 9.5)) {
    SetText(self, kTexts[0]);
    Advance(self);
  }
  PictureChange(self, frame, 18, R * 9.5, 1);
  frame.Line(22);
  if (Within(self, R * 9.5 + 1, R * 11)) Advance(self);
  frame.Line(24);
  if (Within(self, R * 11, R * 19)) {
    SetText(self, kTexts[1]);
    Advance(self);
  }
  PictureChange(self, frame, 26, R * 19, 2);
  frame.Line(30);
  if (Within(self, R * 19 + 1, R * 20.5)) Advance(self);
  frame.Line(32);
  if (Within(self, R * 20.5, R * 28)) {
    SetText(self, kTexts[2]);
    Advance(self);
  }
  PictureChange(self, frame, 34, R * 28, 3);
  frame.Line(38);
  if (Within(self, R * 28 + 1, R * 30)) Advance(self);
  frame.Line(40);
  if (Within(self, R * 30, R * 38)) {
    SetText(self, kTexts[3]);
    Advance(self);
  }
  frame.Line(42);
  if (kit::Own(self, VAR_frame) == R * 38) {
    // The ending: the music fades (a new 500 ms move every step), the overlay goes white, and
    // once it is fully white the level begins with its controller's flash.
    frame.Line(43);
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_sound_gain,
                          compiled::Real(kSoundMusic), kit::kZero, compiled::Real(500));
    frame.Line(44);
    SetText(self, "");
    frame.Line(45);
    compiled::Set(self, VAR_flash_to, RValue_Real(2));
    frame.Line(46);
    if (kit::Own(self, VAR_flash) >= 2) {
      frame.Line(47);
      compiled::SetGlobal(VAR_flash_in, kit::kOne);
      frame.Line(48);
      compiled::CallCompiled(tkl_Script_s_level_next, self, other, ignored);
    }
  }
  return result;
}

// Draw GUI: the picture, the story line, the skip prompt, the white overlay, then the bars over
// everything; it leaves the global font, left alignment, white and alpha 1 behind.
RValue* tkl_Object_obj_intro_Draw_64(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_intro_Draw_64", self, result);
  RValue temp;
  frame.Line(1);
  compiled::Draw_Sprite(self, kSpriteStory, RValue_ToInt32(kit::Own(self, VAR_image)), 0, 0);
  frame.Line(2);
  kit::UseGlobalFont();
  frame.Line(3);
  compiled::Draw_SetHAlign(1);
  frame.Line(4);
  const RValue white = RValue_Real(kWhite);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text_color, compiled::Real(texts::kMiddle),
                        compiled::Real(300), kit::Own(self, VAR_text), white, white, white, white,
                        kit::kOne);
  frame.Line(5);
  if (kit::Greater(kit::Own(self, VAR_skip), kit::kZero)) {
    frame.Line(6);
    const bool keyboard = compiled::GetGlobal(VAR_control_type) == 0;
    compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, compiled::Real(texts::kSkipPromptX),
                          compiled::Real(16),
                          compiled::String(keyboard ? texts::kSkipKeyboard : texts::kSkipGamepad));
    frame.Line(7);
    compiled::Set(self, VAR_skip, kit::Own(self, VAR_skip) - 1);
  }
  frame.Line(9);
  compiled::Draw_SetHAlign(0);
  frame.Line(10);
  StepToward(self, other, VAR_flash, VAR_flash_to, kFlashStep);
  frame.Line(11);
  compiled::Draw_SetColour(kWhite);
  compiled::Draw_SetAlpha(static_cast<float>(RValue_ToReal(kit::Own(self, VAR_flash))));
  compiled::Draw_Rectangle(0, 0, 640, 360, false);
  frame.Line(12);
  compiled::Draw_SetColour(kWhite);
  compiled::Draw_SetAlpha(1);
  frame.Line(13);
  StepToward(self, other, VAR_slide, VAR_slide_to, kSlideStep);
  frame.Line(14);
  compiled::Draw_SetColour(kBlack);
  const double slide = RValue_ToReal(kit::Own(self, VAR_slide));
  frame.Line(15);
  compiled::Draw_Rectangle(0, static_cast<float>(100 * slide), 640, -10, false);
  frame.Line(16);
  compiled::Draw_Rectangle(0, 370, 640, static_cast<float>(360 - 100 * slide), false);
  frame.Line(17);
  compiled::Draw_SetColour(kWhite);
  return result;
}

// Room End: the music stops and its gain goes back to the music volume at once, so that it
// starts at that volume the next time it plays.
RValue* tkl_Object_obj_intro_Other_5(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_intro_Other_5", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_stop_sound,
                        compiled::Real(kSoundMusic));
  frame.Line(2);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_sound_gain, compiled::Real(kSoundMusic),
                        compiled::GetGlobal(VAR_vol_bgm), kit::kZero);
  return result;
}

}  // namespace tarnwick
