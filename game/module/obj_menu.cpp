// obj_menu, the title menu: the title music, a fade in from black, the title art, the game's
// title and three entries (New Game, Options, Quit Game) with an animated marker. Options opens
// the options screen over the title and the menu waits until it is gone; New Game resets the
// run, fades to black and goes to room 14; Quit Game ends the game.
#include "front_end.h"
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

constexpr int32_t kSpriteTitleArt = 57;
constexpr int32_t kSpriteTitleOverlay = 26;
constexpr int32_t kSpriteMarker = 36;
constexpr int32_t kFontTitle = 0;
constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 16777215;
constexpr double kFadeStep = 0.05;
// The credits line: glyphs of the sprite font only.
constexpr const char* kCredits = "Tarnwick: art, music and code made for this game";

using kit::True;

// A sprite's frame from a real: truncated toward zero (the draw wraps it by the frame count).
int32_t FrameOf(const RValue& value) {
  return RValue_ToInt32(value);
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_menu)

RValue* tkl_Object_obj_menu_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_menu_Create_0", self, result);
  frame.Line(1);
  compiled::Set(self, VAR_select, kit::kZero);
  frame.Line(2);
  compiled::Set(self, VAR_title, compiled::String("Elvaris"));
  frame.Line(3);
  compiled::Set(self, VAR_fade, kit::kOne);
  frame.Line(4);
  compiled::Set(self, VAR_fade_to, kit::kZero);
  frame.Line(5);
  compiled::Set(self, VAR_image_i, kit::kZero);
  frame.Line(6);
  compiled::Set(self, VAR_angle, kit::kZero);
  frame.Line(7);
  compiled::Set(self, VAR_next, kit::kZero);
  frame.Line(9);
  RValue playing;
  compiled::CallBuiltin(self, other, playing, SLOT_FN_audio_is_playing,
                        compiled::Real(front_end::kSoundTitleMusic));
  if (!RValue_ToBool(playing)) {
    frame.Line(10);
    RValue voice;
    compiled::CallBuiltin(self, other, voice, SLOT_FN_audio_play_sound,
                          compiled::Real(front_end::kSoundTitleMusic), kit::kOne,
                          compiled::Bool(true));
  }
  return result;
}

RValue* tkl_Object_obj_menu_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                   RValue**) {
  compiled::Frame frame("tkl_Object_obj_menu_Step_0", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::CallCompiled(tkl_Script_key_control, self, other, ignored, kit::kZero);
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_size_ajust, self, other, ignored);
  frame.Line(4);
  if (True(self, VAR_next) && kit::Own(self, VAR_fade) > 1) {
    frame.Line(5);
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto,
                          compiled::Real(front_end::kRoomNewGame));
  }
  frame.Line(8);
  RValue options;
  compiled::CallBuiltin(self, other, options, SLOT_FN_instance_exists,
                        compiled::Real(OBJ_obj_options));
  if (RValue_ToBool(options) || True(self, VAR_next)) return result;
  frame.Line(10);
  if (True(self, VAR_key_upp)) {
    compiled::Set(self, VAR_select, kit::Own(self, VAR_select) - 1);
    kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
  }
  frame.Line(11);
  if (True(self, VAR_key_downp)) {
    compiled::Set(self, VAR_select, kit::Own(self, VAR_select) + 1);
    kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
  }
  frame.Line(12);
  RValue select;
  compiled::CallCompiled(tkl_Script_wrap, self, other, select, kit::Own(self, VAR_select),
                         kit::kZero, compiled::Real(2));
  compiled::Set(self, VAR_select, select);
  frame.Line(14);
  if (True(self, VAR_key_ap) && kit::Own(self, VAR_select) == 1) {
    // Options: the options screen at the menu's place on its layer.
    frame.Line(15);
    const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
    const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
    const RValue layer = compiled::GetBuiltin(self, SLOT_BV_layer);
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_instance_create_layer, x, y, layer,
                          compiled::Real(OBJ_obj_options));
    frame.Line(16);
    compiled::Set(self, VAR_key_ap, kit::kZero);
    frame.Line(17);
    compiled::Set(self, VAR_key_bp, kit::kZero);
    frame.Line(18);
    kit::PlaySound(self, front_end::kSoundConfirm, front_end::kMenuSoundPriority);
  }
  frame.Line(21);
  if (True(self, VAR_key_ap) && kit::Own(self, VAR_select) == 0) {
    // New Game: the run starts afresh once the screen has faded out.
    frame.Line(22);
    compiled::Set(self, VAR_key_ap, kit::kZero);
    frame.Line(23);
    compiled::Set(self, VAR_next, kit::kOne);
    frame.Line(24);
    compiled::Set(self, VAR_fade_to, compiled::Real(1.2));
    frame.Line(25);
    compiled::SetBuiltin(self, SLOT_BV_score, kit::kZero);
    frame.Line(26);
    const RValue hpMax = compiled::GetGlobal(VAR_hp_max);
    compiled::SetGlobal(VAR_hp, hpMax);
    frame.Line(27);
    compiled::SetGlobal(VAR_level_count, kit::kZero);
    frame.Line(28);
    compiled::SetGlobal(VAR_bgm, compiled::Real(12));
    frame.Line(29);
    kit::PlaySound(self, front_end::kSoundConfirm, front_end::kMenuSoundPriority);
  }
  frame.Line(32);
  if (True(self, VAR_key_ap) && kit::Own(self, VAR_select) == 2) {
    frame.Line(33);
    compiled::Set(self, VAR_key_ap, kit::kZero);
    frame.Line(34);
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_game_end);
  }
  return result;
}

// Room End: nothing to do.
RValue* tkl_Object_obj_menu_Other_5(CInstance* self, CInstance*, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_menu_Other_5", self, result);
  return result;
}

RValue* tkl_Object_obj_menu_Draw_64(CInstance* self, CInstance* other, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_menu_Draw_64", self, result);
  RValue temp;
  frame.Line(1);
  compiled::Set(self, VAR_image_i, kit::Own(self, VAR_image_i) + 0.2);
  frame.Line(3);
  RValue options;
  compiled::CallBuiltin(self, other, options, SLOT_FN_instance_exists,
                        compiled::Real(OBJ_obj_options));
  if (!RValue_ToBool(options)) {
    frame.Line(5);
    compiled::Set(self, VAR_angle, kit::Own(self, VAR_angle) + 2.5);
    frame.Line(6);
    compiled::CallCompiled(tkl_Script_wrap, self, other, temp, kit::Own(self, VAR_angle),
                           kit::kZero, compiled::Real(359));
    compiled::Set(self, VAR_angle, temp);
    frame.Line(8);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_dsin, kit::Own(self, VAR_angle));
    const RValue bob = temp * 3;
    compiled::Draw_Sprite(self, kSpriteTitleArt, FrameOf(kit::Own(self, VAR_image_i)), 0,
                          static_cast<float>(RValue_ToReal(bob)));
    frame.Line(9);
    compiled::Draw_Sprite(self, kSpriteTitleOverlay, 0, 0, 0);
    frame.Line(11);
    kit::UseGlobalFont();
    frame.Line(12);
    compiled::Draw_SetHAlign(1);
    frame.Line(13);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, compiled::Real(450),
                          compiled::Real(180), compiled::String("New Game\nOptions\nQuit Game"));
    frame.Line(14);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_string_height, compiled::String("e"));
    const RValue markerY = 180 + temp * kit::Own(self, VAR_select);
    compiled::Draw_Sprite(self, kSpriteMarker, FrameOf(kit::Own(self, VAR_image_i)), 380,
                          static_cast<float>(RValue_ToReal(markerY)));
    frame.Line(16);
    compiled::Draw_SetHAlign(0);
    frame.Line(17);
    compiled::Draw_SetFont(kFontTitle);
    frame.Line(18);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, compiled::Real(48),
                          compiled::Real(20), kit::Own(self, VAR_title));
    frame.Line(19);
    kit::UseGlobalFont();
    frame.Line(20);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, compiled::Real(8),
                          compiled::Real(335), compiled::String(kCredits));
  }
  frame.Line(24);
  if (!(kit::Own(self, VAR_fade_to) == kit::Own(self, VAR_fade))) {
    frame.Line(25);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_sign,
                          kit::Own(self, VAR_fade_to) - kit::Own(self, VAR_fade));
    compiled::Set(self, VAR_fade, kit::Own(self, VAR_fade) + temp * kFadeStep);
  }
  frame.Line(28);
  compiled::Draw_SetColour(kBlack);
  frame.Line(29);
  compiled::Draw_SetAlpha(static_cast<float>(RValue_ToReal(kit::Own(self, VAR_fade))));
  frame.Line(30);
  compiled::Draw_Rectangle(0, 0, 640, 360, false);
  frame.Line(31);
  compiled::Draw_SetColour(kWhite);
  frame.Line(32);
  compiled::Draw_SetAlpha(1);
  return result;
}

}  // namespace tarnwick
