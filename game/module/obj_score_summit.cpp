// obj_score_summit, the screen that closes a run: the final score, and, for a player with a
// linked leaderboard account, the offer to submit the best score of this game to board 3 or to
// go back to the main menu. Offline it only keeps the better of the high score and the run's
// score and returns to the main menu.
//
// Linked, the screen asks the service for the player's own entries once when it starts and once
// more after a link made on it, never while such a request is pending; `my_scores` raises the
// high score to the best of them. A submission reports what the service answered: "Score
// submitted" after a 2xx answer, "Score not submitted" otherwise. States (`frame`): 0 the offer,
// 1 waiting for the browser's link, 2 submitted (the answer pending, then shown).
#include "front_end.h"
#include "front_end_texts.h"
#include "leaderboards.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

constexpr int32_t kBoard = 3;

// What the screen keeps of its requests between steps (one screen stands at a time; Create
// starts it afresh).
struct Requests {
  double scores = -1;        // the pending request for the player's entries, or -1
  bool askedLinked = false;  // the entries were asked for since the client was last linked
  double submit = -1;        // the submission, or -1 before it is made
  LeaderboardOutcome outcome = LeaderboardOutcome::kPending;  // the submission's answer
};
Requests g_requests;

using front_end::ClientIdle;
using front_end::ClientLinked;
using kit::True;

// A request id as the client returned it: a number of at least 0, else -1 (refused, not sent).
double RequestId(const RValue& id) {
  const uint32_t kind = id.Kind();
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return -1;
  const double d = RValue_ToReal(id);
  return d >= 0 ? d : -1;
}

// global.high_score = max(global.high_score, value).
void RaiseHighScore(CInstance* self, CInstance* other, const RValue& value) {
  RValue best;
  compiled::CallBuiltin(self, other, best, SLOT_FN_max, compiled::GetGlobal(VAR_high_score), value);
  compiled::SetGlobal(VAR_high_score, best);
}

// The player's entries on the board, when linked and no such request is pending: once while
// linked (so once at the start, and once after a link made here).
void AskForScores(CInstance* self, CInstance* other) {
  if (g_requests.scores >= 0 &&
      Leaderboards_TakeOutcome(g_requests.scores) == LeaderboardOutcome::kPending)
    return;
  g_requests.scores = -1;
  if (!ClientLinked()) {
    g_requests.askedLinked = false;
    return;
  }
  if (g_requests.askedLinked) return;
  RValue id;
  compiled::CallCompiled(
      tkl_Script_jx31_leaderboards_get_my_scores, self, other, id, compiled::Real(kBoard),
      compiled::Real(100000 + CODE_tkl_Script_my_scores_tkl_Object_obj_score_summit_Step_0));
  g_requests.scores = RequestId(id);
  g_requests.askedLinked = true;
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_score_summit)

RValue* tkl_Object_obj_score_summit_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                             RValue**) {
  compiled::Frame frame("tkl_Object_obj_score_summit_Create_0", self, result);
  g_requests = Requests{};
  frame.Line(1);
  compiled::Set(self, VAR_frame, kit::kZero);
  frame.Line(2);
  compiled::Set(self, VAR_text, compiled::String(""));
  return result;
}

RValue* tkl_Object_obj_score_summit_Step_0(CInstance* self, CInstance* other, RValue* result,
                                           int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_score_summit_Step_0", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::CallCompiled(tkl_Script_key_control, self, other, ignored, kit::kZero);
  frame.Line(2);
  RValue playing;
  compiled::CallBuiltin(self, other, playing, SLOT_FN_audio_is_playing,
                        compiled::Real(front_end::kSoundTitleMusic));
  if (!RValue_ToBool(playing)) {
    RValue voice;
    compiled::CallBuiltin(self, other, voice, SLOT_FN_audio_play_sound,
                          compiled::Real(front_end::kSoundTitleMusic), kit::kOne, kit::kOne);
  }
  const RValue score = compiled::GetBuiltin(self, SLOT_BV_score);
  frame.Line(3);
  if (!RValue_ToBool(compiled::GetGlobal(VAR_online))) {
    // Offline: keep the better score and leave; nothing else acts in this step (no request, no
    // browser, whatever keys are down).
    RaiseHighScore(self, other, score);
    frame.Line(4);
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto,
                          compiled::Real(front_end::kRoomMainMenu));
    return result;
  }
  frame.Line(6);
  {
    RValue method;
    RValue_MakeMethod(method, tkl_Script_my_scores_tkl_Object_obj_score_summit_Step_0,
                      compiled::AsObject(self));
    compiled::Set(self, VAR_my_scores, method);
  }
  frame.Line(14);
  AskForScores(self, other);
  frame.Line(15);
  RaiseHighScore(self, other, score);

  const RValue accept = front_end::KeyName(self, other, 0);
  const RValue back = front_end::KeyName(self, other, 1);
  frame.Line(17);
  if (kit::Own(self, VAR_frame) == 0) {
    frame.Line(18);
    RValue text = compiled::String(texts::kFinalScore);
    RValue scoreText;
    compiled::CallBuiltin(self, other, scoreText, SLOT_FN_string, score);
    text += scoreText;
    text += texts::kFinalPress;
    text += accept;
    text += texts::kFinalAccept;
    text += back;
    text += texts::kToMainMenu;
    compiled::Set(self, VAR_text, text);
    frame.Line(19);
    if (True(self, VAR_key_bp)) {
      // Back to the main menu; an accept in the same step opens no browser on the way out.
      compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto,
                            compiled::Real(front_end::kRoomMainMenu));
      compiled::Set(self, VAR_key_bp, kit::kZero);
      compiled::Set(self, VAR_key_ap, kit::kZero);
      kit::PlaySound(self, front_end::kSoundBack, front_end::kMenuSoundPriority);
    }
    frame.Line(24);
    if (True(self, VAR_key_ap)) {
      compiled::Set(self, VAR_frame, kit::Own(self, VAR_frame) + 1);
      compiled::Set(self, VAR_key_ap, kit::kZero);
      kit::PlaySound(self, front_end::kSoundConfirm, front_end::kMenuSoundPriority);
      // Without a link the browser opens, once, on this press; a refusal keeps the offer.
      if (ClientIdle()) {
        frame.Line(28);
        RValue started;
        compiled::CallCompiled(tkl_Script_jx31_oauth2_authorize, self, other, started,
                               g_UndefinedValue, g_UndefinedValue);
        if (!RValue_ToBool(started)) compiled::Set(self, VAR_frame, kit::kZero);
      }
    }
  }
  frame.Line(31);
  if (kit::Own(self, VAR_frame) == 2) {
    if (g_requests.outcome == LeaderboardOutcome::kPending && g_requests.submit >= 0)
      g_requests.outcome = Leaderboards_TakeOutcome(g_requests.submit);
    frame.Line(32);
    if (g_requests.outcome == LeaderboardOutcome::kPending) {
      // The answer is not in yet: nothing to read, nothing to press.
      compiled::Set(self, VAR_text, compiled::String(""));
    } else {
      RValue text = compiled::String(g_requests.outcome == LeaderboardOutcome::kSucceeded
                                         ? texts::kSubmitted
                                         : texts::kNotSubmitted);
      text += accept;
      text += texts::kToMainMenu;
      compiled::Set(self, VAR_text, text);
      frame.Line(33);
      if (True(self, VAR_key_ap)) {
        compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto,
                              compiled::Real(front_end::kRoomMainMenu));
        compiled::Set(self, VAR_key_ap, kit::kZero);
        kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
      }
    }
  }
  frame.Line(38);
  if (kit::Own(self, VAR_frame) == 1) {
    frame.Line(39);
    compiled::Set(self, VAR_text, front_end::WaitingText(back));
    if (True(self, VAR_key_bp)) {
      // The wait is cancelled: the browser's page is let go and the offer is back.
      frame.Line(41);
      compiled::CallCompiled(tkl_Script_jx31_oauth2_reset, self, other, ignored);
      compiled::Set(self, VAR_key_bp, kit::kZero);
      compiled::Set(self, VAR_frame, kit::kZero);
    } else if (ClientLinked()) {
      frame.Line(45);
      compiled::Set(self, VAR_frame, kit::Own(self, VAR_frame) + 1);
      compiled::Set(self, VAR_text, compiled::String(""));
      frame.Line(46);
      RValue id;
      compiled::CallCompiled(tkl_Script_jx31_leaderboards_add_score, self, other, id,
                             compiled::Real(kBoard), compiled::GetGlobal(VAR_high_score),
                             g_UndefinedValue);
      g_requests.submit = RequestId(id);
      // A request the client refused to send is a submission that failed.
      if (g_requests.submit < 0) g_requests.outcome = LeaderboardOutcome::kFailed;
    } else if (ClientIdle()) {
      // The client gave up on the link (deadline, refused code): the offer is back.
      frame.Line(49);
      compiled::Set(self, VAR_frame, kit::kZero);
    }
  }
  return result;
}

RValue* tkl_Object_obj_score_summit_Draw_64(CInstance* self, CInstance* other, RValue* result,
                                            int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_score_summit_Draw_64", self, result);
  frame.Line(1);
  front_end::DrawCentredText(self, other, kit::Own(self, VAR_text));
  return result;
}

// my_scores(answer, id): raises global.high_score to the best "value" of the answer's
// data.scores. An answer without them changes nothing; an entry that is not a struct with a
// numeric "value" is passed over (it is the service's data, not the game's).
RValue* tkl_Script_my_scores_tkl_Object_obj_score_summit_Step_0(CInstance* self, CInstance* other,
                                                                RValue* result, int32_t argc,
                                                                RValue** args) {
  compiled::Frame frame("tkl_Script_my_scores_tkl_Object_obj_score_summit_Step_0", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_my_scores_tkl_Object_obj_score_summit_Step_0);
  *result = g_UndefinedValue;
  const RValue& answer = compiled::Arg(argc, args, 0);
  auto member = [&](const RValue& of, const char* name, RValue* out) {
    RValue test;
    compiled::CallBuiltin(self, other, test, SLOT_FN_is_struct, of);
    if (!RValue_ToBool(test)) return false;
    compiled::CallBuiltin(self, other, test, SLOT_FN_variable_struct_exists, of,
                          compiled::String(name));
    if (!RValue_ToBool(test)) return false;
    compiled::CallBuiltin(self, other, *out, SLOT_FN_variable_struct_get, of,
                          compiled::String(name));
    return true;
  };
  frame.Line(2);
  RValue data, scores;
  if (!member(answer, "data", &data)) return result;
  frame.Line(3);
  if (!member(data, "scores", &scores)) return result;
  frame.Line(4);
  for (int32_t i = 0;; ++i) {
    RValue length;
    compiled::CallBuiltin(self, other, length, SLOT_FN_array_length, scores);
    if (!(i < RValue_ToReal(length))) break;
    frame.Line(5);
    RValue entry = *RValue_Index(scores, i);
    RValue value;
    if (!member(entry, "value", &value)) continue;
    const uint32_t kind = value.Kind();
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) continue;
    frame.Line(6);
    RaiseHighScore(self, other, value);
  }
  return result;
}

}  // namespace tarnwick
