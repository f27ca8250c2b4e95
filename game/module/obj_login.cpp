// obj_login, in the game's first room: its Game Start is the one place the saved settings are
// read and put into effect (full screen, the key bindings, the GUI space, the window scale, the
// application surface and the two audio groups with their gains); the instance is then the
// account prompt, which offers to link a leaderboard account through the system browser or to
// play offline, and leaves for the next room either way.
//
// The prompt's states (`frame`): 0 asking, 1 waiting for the browser, 2 linked. The browser page
// opens once, on the accept press; while it waits the player can cancel with back, and a client
// that gives up (its deadline passed, the service refused the code) brings the question back
// rather than opening another page. A build without an online configuration takes accept as
// back, with a console line.
#include "front_end.h"
#include "front_end_texts.h"
#include "online_config.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using front_end::ClientIdle;
using front_end::ClientLinked;
using kit::True;

// The prompt's text colour: black, the draw colour the game starts with.
constexpr int32_t kPromptColour = 0;

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_login)

// Create: the question; an account linked earlier in the run goes straight to the main menu.
// The chime plays either way (it is in the data file's own group, loaded before Game Start).
RValue* tkl_Object_obj_login_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_login_Create_0", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::Set(self, VAR_frame, kit::kZero);
  frame.Line(2);
  compiled::Set(self, VAR_text, compiled::String(""));
  frame.Line(3);
  if (RValue_ToBool(compiled::GetGlobal(VAR_online))) {
    frame.Line(4);
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto,
                          compiled::Real(front_end::kRoomMainMenu));
  }
  frame.Line(6);
  kit::PlaySound(self, front_end::kSoundPrompt, front_end::kMenuSoundPriority);
  return result;
}

RValue* tkl_Object_obj_login_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_login_Step_0", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::CallCompiled(tkl_Script_key_control, self, other, ignored, kit::kZero);
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_size_ajust, self, other, ignored);
  frame.Line(4);
  RValue accept = front_end::KeyName(self, other, 0);
  frame.Line(5);
  RValue back = front_end::KeyName(self, other, 1);
  frame.Line(6);
  if (compiled::GetGlobal(VAR_control_type) == 1) {
    accept = compiled::String(texts::kButtonA);
    back = compiled::String(texts::kButtonB);
  }
  RValue question = compiled::String(texts::kQuestion);
  question += accept;
  question += texts::kQuestionAccept;
  question += back;
  question += texts::kQuestionBack;

  frame.Line(10);
  if (kit::Own(self, VAR_frame) == 0) {
    frame.Line(11);
    compiled::Set(self, VAR_text, question);
    frame.Line(12);
    if (True(self, VAR_key_bp)) {
      // Offline; a press of accept in the same step opens nothing.
      frame.Line(13);
      compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto_next);
      compiled::Set(self, VAR_key_bp, kit::kZero);
      compiled::Set(self, VAR_key_ap, kit::kZero);
    }
    frame.Line(16);
    if (True(self, VAR_key_ap) && !Online_Config().configured) {
      // A build without an online configuration has no service to link to: accept goes on
      // offline as back does, and the console says why.
      compiled::Set(self, VAR_key_ap, kit::kZero);
      compiled::CallBuiltin(self, other, ignored, SLOT_FN_show_debug_message,
                            compiled::String(front_end::kNoOnlineConfiguration));
      compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto_next);
    }
    if (True(self, VAR_key_ap)) {
      compiled::Set(self, VAR_key_ap, kit::kZero);
      // The one place the browser opens: an idle client starts the authorization, and a refusal
      // keeps the question. A client already linking or linked is waited for.
      bool waiting = true;
      if (ClientIdle()) {
        frame.Line(18);
        RValue started;
        compiled::CallCompiled(tkl_Script_jx31_oauth2_authorize, self, other, started,
                               g_UndefinedValue, g_UndefinedValue);
        waiting = RValue_ToBool(started);
      }
      if (waiting) compiled::Set(self, VAR_frame, kit::Own(self, VAR_frame) + 1);
    }
  }
  frame.Line(22);
  if (kit::Own(self, VAR_frame) == 2) {
    frame.Line(23);
    RValue linked = compiled::String(texts::kLinked);
    linked += accept;
    linked += texts::kLinkedAccept;
    compiled::Set(self, VAR_text, linked);
    frame.Line(24);
    if (True(self, VAR_key_ap)) {
      compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto_next);
      compiled::Set(self, VAR_key_ap, kit::kZero);
    }
  }
  frame.Line(28);
  if (kit::Own(self, VAR_frame) == 1) {
    frame.Line(29);
    compiled::Set(self, VAR_text, front_end::WaitingText(back));
    if (True(self, VAR_key_bp)) {
      // Cancelled: the client lets the page go (listener closed) and the question is back.
      frame.Line(31);
      compiled::CallCompiled(tkl_Script_jx31_oauth2_reset, self, other, ignored);
      compiled::Set(self, VAR_key_bp, kit::kZero);
      compiled::Set(self, VAR_frame, kit::kZero);
      compiled::Set(self, VAR_text, question);
    } else if (ClientLinked()) {
      frame.Line(35);
      compiled::Set(self, VAR_frame, kit::Own(self, VAR_frame) + 1);
      frame.Line(36);
      compiled::SetGlobal(VAR_online, kit::kOne);
    } else if (ClientIdle()) {
      // The client gave up on its own (deadline, refused code): ask again.
      frame.Line(38);
      compiled::Set(self, VAR_frame, kit::kZero);
      compiled::Set(self, VAR_text, question);
    }
  }
  return result;
}

// Draw GUI: the text centred on the GUI space, black and opaque. The draw colour carries over
// from room to room: on the first start nothing has set it yet (the data sets no colour, so it is
// black), but after a restart it is what the last room left, the level's white, unreadable on
// the prompt's pale room. The prompt sets the first start's colour itself.
RValue* tkl_Object_obj_login_Draw_64(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_login_Draw_64", self, result);
  frame.Line(1);
  compiled::Draw_SetColour(kPromptColour);
  compiled::Draw_SetAlpha(1);
  front_end::DrawCentredText(self, other, kit::Own(self, VAR_text));
  return result;
}

RValue* tkl_Object_obj_login_Other_2(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_login_Other_2", self, result);
  RValue ignored;
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_s_load_data, self, other, ignored);
  frame.Line(4);
  const bool full = RValue_ToBool(compiled::GetGlobal(VAR_full_screen));
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_window_set_fullscreen,
                        compiled::Real(full ? 1 : 0));
  frame.Line(7);
  // A file without binding 1 (or with none at all) brings every binding back to its default.
  if (kit::GlobalElement(VAR_key_input, 1) == -1) {
    for (int32_t i = 0; i < 12; ++i) {
      frame.Line(9 + i);
      kit::SetGlobalElement(VAR_key_input, i, compiled::Real(front_end::kDefaultKeys[i]));
    }
  }
  frame.Line(23);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_display_set_gui_size, compiled::Real(640),
                        compiled::Real(360));
  frame.Line(24);
  compiled::CallCompiled(tkl_Script_size_ajust, self, other, ignored);
  frame.Line(25);
  compiled::SetGlobal(VAR_wind_center, kit::kOne);
  frame.Line(26);
  const RValue surface = compiled::GetBuiltin(self, SLOT_BV_application_surface);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_surface_resize, surface,
                        compiled::Real(640 * 2), compiled::Real(360 * 2));
  frame.Line(28);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_group_load,
                        compiled::Real(front_end::kGroupEffects));
  frame.Line(29);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_group_load,
                        compiled::Real(front_end::kGroupMusic));
  frame.Line(30);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_group_set_gain,
                        compiled::Real(front_end::kGroupEffects), compiled::GetGlobal(VAR_vol_sfx),
                        kit::kZero);
  frame.Line(31);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_group_set_gain,
                        compiled::Real(front_end::kGroupMusic), compiled::GetGlobal(VAR_vol_bgm),
                        kit::kZero);
  return result;
}

}  // namespace tarnwick
