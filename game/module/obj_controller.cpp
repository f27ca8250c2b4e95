// The object obj_controller: the level controller, one in every level room. Its Create event sets
// the level up (camera and view, GUI and application surface, the fall line, the follow target,
// the level's meteor setting and every controller variable); its Step event runs the level: the
// camera follows the player through dead zones with shake and room margins, the level song keeps
// playing, the level clock counts, debris drifts past every 120 steps, and once the time limit
// has passed the fall line rises, meteors fall and debris breaks from the walls until the player
// leaves through the exit. Its Begin Step runs the pause menu; its Draw the backdrop with its
// parallax layers; its Draw GUI the paused screen, the heads-up display, the level-end tally and
// the screen overlays (fade, letterbox bars, flash); its Clean Up frees the level's camera.
#include <cmath>

#include "game_assets.h"
#include "runtime/variable_access.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;
using compiled::CallCompiled;

// The view, the GUI and the application surface are 640 x 360.
constexpr double kViewWidth = 640, kViewHeight = 360;
constexpr int32_t kFirstPauseSprite = 11;
constexpr int32_t kCollapseSound = 16;
constexpr int32_t kDebrisSprite = 0;

const RValue kPlayer = RValue_Real(OBJ_obj_player);

using kit::V;
using kit::True;
using kit::Set;
using kit::X;
using kit::Y;
RValue Random(CInstance* self, CInstance* other, const RValue& range) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_random, range);
  return out;
}
using kit::Exists;
void Message(CInstance* self, CInstance* other, const RValue& text) {
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_show_debug_message, text);
}
// `level_time mod n == 0` as the game tests it: the real remainder, with the sign of the
// dividend, within the math epsilon of 0.
bool EveryNth(const RValue& levelTime, double n) {
  return std::fabs(std::fmod(RValue_ToReal(levelTime), n)) <= Math_GetEpsilon();
}
// camera_set_view_mat(camera, matrix_build_lookat(x, y, -100, x, y, 0, 0, 1, 0)).
void LookAt(CInstance* self, CInstance* other, const RValue& x, const RValue& y) {
  RValue matrix, ignored;
  CallBuiltin(self, other, matrix, SLOT_FN_matrix_build_lookat, x, y, RValue_Real(-100), x, y,
              kit::kZero, kit::kZero, kit::kOne, kit::kZero);
  CallBuiltin(self, other, ignored, SLOT_FN_camera_set_view_mat, V(self, VAR_camera), matrix);
}

}  // namespace

// Create: the level's set-up.
RValue* tkl_Object_obj_controller_Create_0(CInstance* self, CInstance* other, RValue* result,
                                           int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_controller_Create_0", self, result);
  RValue temp, ignored;
  frame.Line(1);
  CallBuiltin(self, other, ignored, SLOT_FN_gpu_set_texfilter, compiled::Bool(false));
  frame.Line(2);
  CallBuiltin(self, other, temp, SLOT_FN_camera_create);
  Set(self, VAR_camera, temp);
  frame.Line(3);
  const RValue width = RValue_Real(kViewWidth), height = RValue_Real(kViewHeight);
  frame.Line(5);
  LookAt(self, other, X(self), Y(self));
  frame.Line(6);
  RValue projection;
  CallBuiltin(self, other, projection, SLOT_FN_matrix_build_projection_ortho, width, height,
              RValue_Real(-255), RValue_Real(10000));
  frame.Line(8);
  CallBuiltin(self, other, ignored, SLOT_FN_camera_set_proj_mat, V(self, VAR_camera), projection);
  frame.Line(9);
  CallBuiltin(self, other, ignored, SLOT_FN_display_set_gui_size, width, height);
  frame.Line(10);
  Variable_SetValueById(compiled::AsObject(self), SLOT_BV_view_camera.id, 0, V(self, VAR_camera));
  frame.Line(11);
  CallCompiled(tkl_Script_size_ajust, self, other, ignored);
  frame.Line(12);
  CallBuiltin(self, other, ignored, SLOT_FN_surface_resize,
              compiled::GetBuiltin(self, SLOT_BV_application_surface), width, height);

  frame.Line(14);
  Set(self, VAR_cam_lock, 0);
  Set(self, VAR_cam_mode, 1);
  Set(self, VAR_cam_shake, 0);
  Set(self, VAR_cam_shake_time, 0);
  // The fall line: along the room's bottom edge, its mask stretched across the room.
  frame.Line(19);
  {
    const RValue x = compiled::GetBuiltin(self, SLOT_BV_room_width) / 2.0;
    const RValue y = compiled::GetBuiltin(self, SLOT_BV_room_height);
    CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, x, y,
                compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_dev_cam_lock));
    Set(self, VAR_dev_fall, temp);
    frame.Line(20);
    compiled::SetOn(V(self, VAR_dev_fall), SLOT_BV_image_xscale.id, RValue_Real(100));
  }
  frame.Line(21);
  Set(self, VAR_collapse, 1);
  frame.Line(22);
  if (Exists(self, other, OBJ_obj_player))
    Set(self, VAR_follow, kPlayer);
  else
    Set(self, VAR_follow, compiled::GetBuiltin(self, SLOT_BV_id));

  frame.Line(25);
  const struct {
    int32_t variable;
    double value;
  } reals[] = {
      {VAR_dead_zone_x, 16}, {VAR_dead_zone_top, 16}, {VAR_dead_zone_bottom, 16},
      {VAR_level_time, 0},   {VAR_image_i, 0},         {VAR_image_s, 0},
      {VAR_hsp, 0},          {VAR_vsp, 0},
  };
  for (const auto& r : reals)
    Set(self, r.variable, r.value);
  Set(self, VAR_last_x, X(self));
  frame.Line(36);
  const struct {
    int32_t variable;
    double value;
  } state[] = {
      {VAR_pause, 0},      {VAR_d_pause, kFirstPauseSprite}, {VAR_select, 0},
      {VAR_frame, 0},      {VAR_s_slide, 0},                 {VAR_level_play_next, 0},
      {VAR_gold_score, 0}, {VAR_saved_score, 0},             {VAR_killed_score, 0},
      {VAR_score_x, 520},  {VAR_score_y, 12},                {VAR_boss_room, 0},
      {VAR_m_loop, 0},     {VAR_m_song, 0},
  };
  for (const auto& s : state)
    Set(self, s.variable, s.value);

  // From the 50th level on the level song is dropped.
  frame.Line(52);
  if (compiled::GetGlobal(VAR_level_count) >= 50) {
    frame.Line(53);
    CallBuiltin(self, other, ignored, SLOT_FN_audio_stop_sound, compiled::GetGlobal(VAR_bgm));
    frame.Line(54);
    compiled::SetGlobal(VAR_bgm, kit::kZero);
  }
  // Meteors: never up to level 20, a third of the levels to 29, half to 40, then always.
  frame.Line(57);
  Set(self, VAR_meteor, 0);
  const RValue count = compiled::GetGlobal(VAR_level_count);
  frame.Line(58);
  if (count > 20 && count < 30) {
    CallBuiltin(self, other, temp, SLOT_FN_choose, kit::kZero, kit::kZero, kit::kOne);
    Set(self, VAR_meteor, temp);
  }
  frame.Line(59);
  if (count >= 30) {
    CallBuiltin(self, other, temp, SLOT_FN_choose, kit::kZero, kit::kOne);
    Set(self, VAR_meteor, temp);
  }
  frame.Line(60);
  if (count > 40) Set(self, VAR_meteor, 1);

  frame.Line(62);
  Set(self, VAR_flash, 0);
  Set(self, VAR_flash_to, 0);
  Set(self, VAR_fade, 0);
  Set(self, VAR_fade_to, 0);
  Set(self, VAR_slide_to, 0.5);
  Set(self, VAR_slide, 0.5);
  // The first level after the intro opens white: held for 20 frames, clear after 60.
  frame.Line(69);
  if (RValue_ToBool(compiled::GetGlobal(VAR_flash_in))) {
    frame.Line(70);
    Set(self, VAR_flash, 1.5);
    frame.Line(71);
    compiled::SetGlobal(VAR_flash_in, kit::kZero);
  }
  return result;
}

// Clean Up: the level's camera goes with the level. The runtime frees only the cameras it made
// for the rooms' views, so without this every level played would leave one in its table.
RValue* tkl_Object_obj_controller_CleanUp_0(CInstance* self, CInstance* other, RValue* result,
                                            int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_controller_CleanUp_0", self, result);
  RValue ignored;
  frame.Line(1);
  CallBuiltin(self, other, ignored, SLOT_FN_camera_destroy, V(self, VAR_camera));
  return result;
}

namespace {

// The event's values shared between its blocks.
struct StepLocals {
  RValue shakeOffset = RValue_Real(0);
  RValue targetX, targetY;
  RValue collapseStart;
};

// Counts the camera hold down, then works out this step's shake.
void HoldAndShake(CInstance* self, CInstance* other, compiled::Frame& frame, StepLocals& l) {
  frame.Line(8);
  if (!(V(self, VAR_cam_lock) == 0)) {
    RValue lock = V(self, VAR_cam_lock);
    lock -= kit::kOne;
    Set(self, VAR_cam_lock, lock);
  }
  frame.Line(9);
  if (V(self, VAR_cam_lock) < 0) Set(self, VAR_cam_lock, 0);
  frame.Line(12);
  l.shakeOffset = RValue_Real(0);
  frame.Line(13);
  if (V(self, VAR_cam_shake_time) > 0) {
    frame.Line(14);
    RValue time = V(self, VAR_cam_shake_time);
    time -= kit::kOne;
    Set(self, VAR_cam_shake_time, time);
    frame.Line(15);
    const RValue r = Random(self, other, V(self, VAR_cam_shake));
    l.shakeOffset = r + (RValue_Real(0) - V(self, VAR_cam_shake)) / 2.0;
  } else {
    frame.Line(18);
    Set(self, VAR_cam_shake, 0);
  }
}

// round(min(distance_to_point(px, py), 16)): one edge's push, whole pixels, at most 16.
RValue Push(CInstance* self, CInstance* other, const RValue& px, const RValue& py) {
  RValue distance, least, out;
  CallBuiltin(self, other, distance, SLOT_FN_distance_to_point, px, py);
  CallBuiltin(self, other, least, SLOT_FN_min, distance, RValue_Real(16));
  CallBuiltin(self, other, out, SLOT_FN_round, least);
  return out;
}

// The follow block: the target and its look-ahead point, the dead-zone chase, the camera motion.
void Follow(CInstance* self, CInstance* other, compiled::Frame& frame, StepLocals& l) {
  frame.Line(22);
  if (Exists(self, other, OBJ_obj_player))
    Set(self, VAR_follow, kPlayer);
  else
    Set(self, VAR_follow, compiled::GetBuiltin(self, SLOT_BV_id));
  frame.Line(24);
  {
    const RValue follow = V(self, VAR_follow);
    const RValue x = kit::BuiltinOn(follow, SLOT_BV_x);
    const RValue hsp = compiled::GetOn(follow, VAR_hsp);
    l.targetX = x + hsp * 2.0;
    frame.Line(25);
    const RValue y = kit::BuiltinOn(follow, SLOT_BV_y);
    const RValue vsp = compiled::GetOn(follow, VAR_vsp);
    l.targetY = y + vsp * 2.0;
  }
  frame.Line(28);
  RValue inside;
  CallBuiltin(self, other, inside, SLOT_FN_point_in_circle, X(self), Y(self), l.targetX,
              l.targetY, RValue_Real(2));
  if (!RValue_ToBool(inside)) {
    frame.Line(29);
    if (kit::LessEq(X(self) + V(self, VAR_dead_zone_x), l.targetX))
      compiled::SetBuiltin(self, SLOT_BV_x,
                           X(self) + Push(self, other, l.targetX - V(self, VAR_dead_zone_x),
                                          Y(self)));
    frame.Line(30);
    if (kit::LessEq(l.targetX, X(self) - V(self, VAR_dead_zone_x)))
      compiled::SetBuiltin(self, SLOT_BV_x,
                           X(self) - Push(self, other, l.targetX + V(self, VAR_dead_zone_x),
                                          Y(self)));
    frame.Line(31);
    if (kit::LessEq(l.targetY, Y(self) - V(self, VAR_dead_zone_top)))
      compiled::SetBuiltin(self, SLOT_BV_y,
                           Y(self) - Push(self, other, X(self),
                                          l.targetY + V(self, VAR_dead_zone_top)));
    frame.Line(32);
    if (kit::LessEq(Y(self) + V(self, VAR_dead_zone_bottom), l.targetY))
      compiled::SetBuiltin(self, SLOT_BV_y,
                           Y(self) + Push(self, other, X(self),
                                          l.targetY - V(self, VAR_dead_zone_bottom)));
  }
  frame.Line(35);
  Set(self, VAR_hsp, X(self) - V(self, VAR_last_x));
  frame.Line(36);
  Set(self, VAR_last_x, X(self));
}

// The room margins, the fall line's floor under the view, and the view itself.
void MarginsAndView(CInstance* self, CInstance* other, compiled::Frame& frame,
                    const StepLocals& l) {
  frame.Line(40);
  while (X(self) < 100)
    compiled::SetBuiltin(self, SLOT_BV_x, X(self) + 1);
  frame.Line(41);
  while (kit::Greater(X(self), compiled::GetBuiltin(self, SLOT_BV_room_width) - 100))
    compiled::SetBuiltin(self, SLOT_BV_x, X(self) - 1);
  frame.Line(42);
  while (Y(self) < 120)
    compiled::SetBuiltin(self, SLOT_BV_y, Y(self) + 1);
  frame.Line(43);
  while (kit::Greater(Y(self), compiled::GetBuiltin(self, SLOT_BV_room_height) - 120))
    compiled::SetBuiltin(self, SLOT_BV_y, Y(self) - 1);
  // The view's bottom edge never lies below the fall line.
  frame.Line(46);
  if (Exists(self, other, OBJ_obj_dev_cam_lock)) {
    frame.Line(47);
    while (kit::BuiltinOn(V(self, VAR_dev_fall), SLOT_BV_y) < Y(self) + 180)
      compiled::SetBuiltin(self, SLOT_BV_y, Y(self) - RValue_Real(0.1));
  }
  frame.Line(50);
  LookAt(self, other, X(self) + l.shakeOffset, Y(self) + l.shakeOffset);
}

// The level song: started again whenever it has stopped while the player lives, and held to the
// loop point once it has played past it.
void Music(CInstance* self, CInstance* other, compiled::Frame& frame) {
  RValue temp;
  frame.Line(53);
  CallBuiltin(self, other, temp, SLOT_FN_audio_is_playing, compiled::GetGlobal(VAR_bgm));
  if (!RValue_ToBool(temp) && !RValue_ToBool(compiled::GetOn(kPlayer, VAR_is_dead))) {
    frame.Line(54);
    CallBuiltin(self, other, temp, SLOT_FN_audio_play_sound, compiled::GetGlobal(VAR_bgm),
                kit::kOne, kit::kOne);
    Set(self, VAR_m_song, temp);
    frame.Line(55);
    RValue point;
    CallBuiltin(self, other, point, SLOT_FN_string, compiled::GetGlobal(VAR_loop_point));
    Message(self, other, compiled::String("loop poin is ") + point);
  }
  frame.Line(58);
  if (!(compiled::GetGlobal(VAR_loop_point) == 0) && !True(self, VAR_m_loop)) {
    CallBuiltin(self, other, temp, SLOT_FN_audio_sound_get_track_position, V(self, VAR_m_song));
    if (kit::Greater(temp, compiled::GetGlobal(VAR_loop_point))) {
      frame.Line(59);
      Set(self, VAR_m_loop, 1);
      frame.Line(60);
      Message(self, other, compiled::String("loop true"));
    }
  }
  frame.Line(63);
  if (True(self, VAR_m_loop)) {
    CallBuiltin(self, other, temp, SLOT_FN_audio_sound_get_track_position, V(self, VAR_m_song));
    if (temp < compiled::GetGlobal(VAR_loop_point)) {
      frame.Line(64);
      RValue ignored;
      CallBuiltin(self, other, ignored, SLOT_FN_audio_sound_set_track_position,
                  V(self, VAR_m_song), compiled::GetGlobal(VAR_loop_point));
      frame.Line(65);
      Message(self, other, compiled::String("looped"));
    }
  }
}

// Every 120 steps a debris piece drifts past, slowly left and down.
void Debris(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(74);
  if (!EveryNth(V(self, VAR_level_time), 120)) return;
  frame.Line(75);
  const RValue x = X(self) - 300 + Random(self, other, RValue_Real(600));
  frame.Line(76);
  const RValue y = Y(self) - 150 + Random(self, other, RValue_Real(300));
  frame.Line(77);
  RValue e;
  CallBuiltin(self, other, e, SLOT_FN_instance_create_layer, x, y,
              compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_effect));
  Set(self, VAR_e, e);
  frame.Line(78);
  compiled::SetOn(V(self, VAR_e), SLOT_BV_image_speed.id, RValue_Real(0.01));
  frame.Line(79);
  compiled::SetOn(V(self, VAR_e), SLOT_BV_sprite_index.id, RValue_Real(kDebrisSprite));
  frame.Line(80);
  compiled::SetOn(V(self, VAR_e), VAR_hsp, RValue_Real(-1) - Random(self, other, kit::kOne));
  frame.Line(81);
  compiled::SetOn(V(self, VAR_e), VAR_vsp, Random(self, other, kit::kOne) + 0.1);
}

// A collapsing step: the fall line rises under a shaking camera, meteors fall on meteor levels,
// the collapse rumbles and debris breaks out of the walls around the view.
void Collapse(CInstance* self, CInstance* other, compiled::Frame& frame) {
  RValue temp;
  frame.Line(86);
  {
    const RValue fall = V(self, VAR_dev_fall);
    compiled::SetOn(fall, SLOT_BV_y.id,
                    kit::BuiltinOn(fall, SLOT_BV_y) - RValue_Real(0.25));
    frame.Line(87);
    Set(self, VAR_cam_shake_time, 3);
    frame.Line(88);
    CallBuiltin(self, other, temp, SLOT_FN_point_distance, kit::kZero, RValue_Real(320),
                kit::kZero, kit::BuiltinOn(fall, SLOT_BV_y));
    const RValue below = compiled::GetBuiltin(self, SLOT_BV_room_height) - 320;
    Set(self, VAR_cam_shake, (temp / below) * 2.0);
  }
  frame.Line(92);
  if (True(self, VAR_meteor) && EveryNth(V(self, VAR_level_time), 120)) {
    frame.Line(93);
    const RValue x = X(self);
    const RValue r = Random(self, other, RValue_Real(600));
    const RValue layer = kit::BuiltinOn(kPlayer, SLOT_BV_layer);
    CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, x - 300 + r,
                RValue_Real(-120), layer, RValue_Real(OBJ_obj_meteor));
  }
  frame.Line(96);
  CallBuiltin(self, other, temp, SLOT_FN_audio_is_playing, RValue_Real(kCollapseSound));
  if (!RValue_ToBool(temp)) kit::PlaySound(self, kCollapseSound, 10);
  // Up to ten points around the view are tried; the first inside a wall gets a falling piece.
  frame.Line(99);
  if (!EveryNth(V(self, VAR_level_time), 15)) return;
  for (int32_t tries = 0; tries < 10; ++tries) {
    frame.Line(101);
    const RValue a = Random(self, other, RValue_Real(640));
    const RValue b = Random(self, other, RValue_Real(380));
    frame.Line(102);
    const RValue px = X(self) - 320 + a;
    const RValue py = Y(self) - 220 + b;
    frame.Line(103);
    CallBuiltin(self, other, temp, SLOT_FN_collision_point, px, py, RValue_Real(OBJ_obj_wall),
                compiled::Bool(false), compiled::Bool(true));
    if (RValue_ToBool(temp)) {
      frame.Line(104);
      CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, px, py,
                  compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_effect_fall));
      return;
    }
  }
}

}  // namespace

// Step: window sizing, the pause gate, then the camera, the music, the level clock, debris and
// either the collapse or the fall line easing back.
RValue* tkl_Object_obj_controller_Step_0(CInstance* self, CInstance* other, RValue* result,
                                         int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_controller_Step_0", self, result);
  RValue temp;
  StepLocals l;
  frame.Line(1);
  CallCompiled(tkl_Script_size_ajust, self, other, temp);
  frame.Line(3);
  if (True(self, VAR_pause)) return result;
  HoldAndShake(self, other, frame, l);
  frame.Line(21);
  if (V(self, VAR_cam_mode) == 1 && V(self, VAR_cam_lock) == 0) Follow(self, other, frame, l);
  MarginsAndView(self, other, frame, l);
  Music(self, other, frame);

  frame.Line(68);
  {
    RValue time = V(self, VAR_level_time);
    time += 1;
    Set(self, VAR_level_time, time);
  }
  frame.Line(69);
  l.collapseStart = compiled::GetBuiltin(self, SLOT_BV_room_speed) * 20;
  frame.Line(70);
  if (True(self, VAR_boss_room))
    l.collapseStart = compiled::GetBuiltin(self, SLOT_BV_room_speed) * 60;

  Debris(self, other, frame);
  frame.Line(84);
  if (kit::Greater(V(self, VAR_level_time), l.collapseStart) &&
      !True(self, VAR_level_play_next) && True(self, VAR_collapse)) {
    Collapse(self, other, frame);
    return result;
  }
  // The fall line eases back to the room's bottom edge, a pixel a step.
  frame.Line(108);
  const RValue fall = V(self, VAR_dev_fall);
  CallCompiled(tkl_Script_tween, self, other, temp, kit::BuiltinOn(fall, SLOT_BV_y),
               compiled::GetBuiltin(self, SLOT_BV_room_height), kit::kOne, kit::kOne);
  compiled::SetOn(fall, SLOT_BV_y.id, temp);
  return result;
}

}  // namespace tarnwick

namespace tarnwick {

namespace {

constexpr int32_t kBlack = 0, kWhite = 16777215, kYellow = 65535;
constexpr int32_t kAlignLeft = 0, kAlignCentre = 1;
constexpr int32_t kBackdropSprite = 0, kCursorSprite = 36;
constexpr int32_t kHeartSprite = 69, kGoldIconSprite = 23;
constexpr int32_t kSavedIconSprite = 41, kSlainIconSprite = 70;
constexpr int32_t kSkySprite = 61, kFarSprite = 34, kMiddleSprite = 9, kNearSprite = 50;
constexpr int32_t kOpenSound = 1, kCloseSound = 18, kCursorSound = 22;
constexpr int32_t kTickSound = 14, kPouredSound = 24;
// Every phase boundary of the tally is a multiple of this factor: 60, 180, 181 and 300 steps.
constexpr double kTallyPace = 2;

float F(const RValue& value) {
  return static_cast<float>(RValue_ToReal(value));
}
void Text(CInstance* self, CInstance* other, const RValue& x, const RValue& y, const RValue& text) {
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_draw_text, x, y, text);
}
RValue Measure(CInstance* self, CInstance* other, const NameSlot& fn, const char* text) {
  RValue out;
  CallBuiltin(self, other, out, fn, compiled::String(text));
  return out;
}
RValue String(CInstance* self, CInstance* other, const RValue& value) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_string, value);
  return out;
}
// The closing of a pause, by the start key or by "Resume": the level wakes up and the screenshot
// is freed.
void Unpause(CInstance* self, CInstance* other, int32_t sound) {
  RValue ignored;
  Set(self, VAR_pause, 0);
  kit::PlaySound(self, sound, 10);
  CallBuiltin(self, other, ignored, SLOT_FN_instance_activate_all);
  CallBuiltin(self, other, ignored, SLOT_FN_sprite_delete, V(self, VAR_d_pause));
  Set(self, VAR_d_pause, 0);
}

}  // namespace

// Begin Step: the pause. The start key freezes the level behind a picture of its last frame and
// opens the menu; in the menu the cursor moves and the entries act, unless the options screen is
// open, which handles the keys itself until it closes.
RValue* tkl_Object_obj_controller_Step_1(CInstance* self, CInstance* other, RValue* result, int32_t,
                                         RValue**) {
  compiled::Frame frame("tkl_Object_obj_controller_Step_1", self, result);
  RValue temp;
  frame.Line(1);
  CallCompiled(tkl_Script_key_control, self, other, temp, kit::kZero);
  frame.Line(3);
  if (True(self, VAR_key_start) && V(self, VAR_pause) == 0) {
    frame.Line(4);
    Set(self, VAR_pause, 1);
    frame.Line(5);
    Set(self, VAR_key_start, 0);
    // Begin Step comes before this frame's drawing, so the surface still shows the last frame.
    frame.Line(6);
    CallBuiltin(self, other, temp, SLOT_FN_sprite_create_from_surface,
                compiled::GetBuiltin(self, SLOT_BV_application_surface), kit::kZero, kit::kZero,
                RValue_Real(kViewWidth), RValue_Real(kViewHeight), compiled::Bool(false),
                compiled::Bool(false), kit::kZero, kit::kZero);
    Set(self, VAR_d_pause, temp);
    frame.Line(7);
    kit::PlaySound(self, kOpenSound, 10);
    frame.Line(8);
    CallBuiltin(self, other, temp, SLOT_FN_instance_deactivate_all, compiled::Bool(true));
  }
  frame.Line(11);
  if (True(self, VAR_key_start) && V(self, VAR_pause) == 1 &&
      !Exists(self, other, OBJ_obj_options)) {
    frame.Line(12);
    Unpause(self, other, kCloseSound);
  }
  frame.Line(18);
  if (!(V(self, VAR_pause) == 1) || Exists(self, other, OBJ_obj_options)) return result;
  frame.Line(19);
  if (True(self, VAR_key_upp)) {
    Set(self, VAR_select, V(self, VAR_select) - 1);
    kit::PlaySound(self, kCursorSound, 10);
  }
  frame.Line(20);
  if (True(self, VAR_key_downp)) {
    Set(self, VAR_select, V(self, VAR_select) + 1);
    kit::PlaySound(self, kCursorSound, 10);
  }
  frame.Line(21);
  CallCompiled(tkl_Script_wrap, self, other, temp, V(self, VAR_select), kit::kZero, RValue_Real(2));
  Set(self, VAR_select, temp);
  frame.Line(23);
  if (True(self, VAR_key_ap) && V(self, VAR_select) == 1) {
    frame.Line(24);
    CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, X(self), Y(self),
                compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_options));
    frame.Line(25);
    kit::PlaySound(self, kCloseSound, 10);
  }
  frame.Line(27);
  if (True(self, VAR_key_ap) && V(self, VAR_select) == 0) {
    frame.Line(28);
    Unpause(self, other, kOpenSound);
    // Accept and jump share a key: the player, awake again, runs its Step in this same step, and
    // the press that chose "Resume" must not make it jump too.
    if (Exists(self, other, OBJ_obj_player)) compiled::SetOn(kPlayer, VAR_resumed, kit::kOne);
  }
  frame.Line(34);
  if (True(self, VAR_key_ap) && V(self, VAR_select) == 2) {
    frame.Line(35);
    CallBuiltin(self, other, temp, SLOT_FN_game_end);
  }
  return result;
}

namespace {

// The paused screen: the last frame tinted yellow over the backdrop, the menu and its cursor.
void PausedScreen(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(3);
  Set(self, VAR_image_s, V(self, VAR_image_s) + 0.2);
  frame.Line(4);
  compiled::Draw_SpriteExt(self, kBackdropSprite, 0, 0, 0, 650, 370, 0, kWhite, 1);
  frame.Line(5);
  compiled::Draw_SpriteExt(self, RValue_ToInt32(V(self, VAR_d_pause)), 0, 0, 0, 1, 1, 0, kYellow,
                           0.7f);
  frame.Line(6);
  kit::UseGlobalFont();
  compiled::Draw_SetHAlign(kAlignCentre);
  frame.Line(7);
  Text(self, other, RValue_Real(450), RValue_Real(180),
       compiled::String("Resume\nOptions\nQuit game"));
  frame.Line(8);
  const RValue line = Measure(self, other, SLOT_FN_string_height, "I");
  const RValue cursorY = 180 + line * V(self, VAR_select);
  compiled::Draw_Sprite(self, kCursorSprite, RValue_ToInt32(V(self, VAR_image_s)), 380, F(cursorY));
  frame.Line(9);
  kit::UseGlobalFont();
  compiled::Draw_SetHAlign(kAlignLeft);
}

// The heads-up display: a heart per whole hit point, the gold icon with the coin count, the score.
void HeadsUp(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(14);
  for (int32_t i = 0; kit::LessEq(RValue_Real(i + 1), compiled::GetGlobal(VAR_hp)); ++i)
    compiled::Draw_Sprite(self, kHeartSprite, 0, static_cast<float>(10 + 16 * i), 10);
  frame.Line(16);
  compiled::Draw_SpriteExt(self, kGoldIconSprite, RValue_ToInt32(V(self, VAR_image_i)), 560, 338, 2,
                           2, 0, kWhite, 1);
  frame.Line(17);
  kit::UseGlobalFont();
  // Rooms without a player (test rooms, a player gone) show no coin count rather than stop the
  // game on the missing instance.
  frame.Line(18);
  if (Exists(self, other, OBJ_obj_player)) {
    RValue width;
    CallBuiltin(self, other, width, SLOT_FN_sprite_get_width, RValue_Real(kGoldIconSprite));
    Text(self, other, 560 + width * 2.0, RValue_Real(330),
         String(self, other, compiled::GetOn(kPlayer, VAR_gold)));
  }
  frame.Line(19);
  kit::UseGlobalFont();
  compiled::Draw_SetHAlign(kAlignCentre);
  frame.Line(20);
  Text(
      self, other, V(self, VAR_score_x), V(self, VAR_score_y),
      compiled::String("Score :") + String(self, other, compiled::GetBuiltin(self, SLOT_BV_score)));
  frame.Line(21);
  compiled::Draw_SetHAlign(kAlignLeft);
}

// tween(variable, target, step, snap) stored back into the variable.
void Tween(CInstance* self, CInstance* other, int32_t variable, double target, double step,
           double snap) {
  RValue out;
  CallCompiled(tkl_Script_tween, self, other, out, V(self, variable), RValue_Real(target),
               RValue_Real(step), RValue_Real(snap));
  Set(self, variable, out);
}

// One counted unit of a player counter: the counter drops by one, its row gains the unit, and the
// tick sounds unless it is already sounding.
void CountOne(CInstance* self, CInstance* other, int32_t counter, int32_t row, const RValue& unit) {
  if (!kit::Greater(compiled::GetOn(kPlayer, counter), kit::kZero)) return;
  compiled::SetOn(kPlayer, counter, compiled::GetOn(kPlayer, counter) - 1);
  Set(self, row, V(self, row) + unit);
  RValue playing;
  CallBuiltin(self, other, playing, SLOT_FN_audio_is_playing, RValue_Real(kTickSound));
  if (!RValue_ToBool(playing)) kit::PlaySound(self, kTickSound, 10);
}

// One step of the pour: 100 points from a non-empty row into the score.
void PourOne(CInstance* self, int32_t row) {
  if (!kit::Greater(V(self, row), kit::kZero)) return;
  Set(self, row, V(self, row) - 100);
  compiled::SetBuiltin(self, SLOT_BV_score, compiled::GetBuiltin(self, SLOT_BV_score) + 100);
}

// The level-end tally: slide in, count the player's rescues, kills and coins into the rows, pour
// the rows into the score, hold, slide out and go on to the next level; then draw it.
void Tally(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(25);
  RValue killedUnit = RValue_Real(1000), savedUnit = RValue_Real(3000);
  const RValue count = compiled::GetGlobal(VAR_level_count);
  const struct {
    double above, upTo, killed, saved;
  } units[] = {{10, 20, 1500, 3200}, {20, 30, 2000, 3500}, {30, 50, 3000, 3800}};
  for (const auto& u : units)
    if (kit::Greater(count, RValue_Real(u.above)) && kit::LessEq(count, RValue_Real(u.upTo))) {
      killedUnit = RValue_Real(u.killed);
      savedUnit = RValue_Real(u.saved);
    }
  frame.Line(33);
  if (kit::Greater(count, RValue_Real(50))) {
    killedUnit = RValue_Real(5000);
    savedUnit = RValue_Real(4000);
  }
  frame.Line(36);
  if (!True(self, VAR_level_play_next)) return;
  frame.Line(38);
  if (V(self, VAR_frame) < 30 * kTallyPace) {
    Tween(self, other, VAR_s_slide, 1, 0.05, 0);
    Tween(self, other, VAR_score_x, 320, 10, 10);
    Tween(self, other, VAR_score_y, 100, 10, 10);
    Set(self, VAR_frame, V(self, VAR_frame) + 1);
  }
  frame.Line(45);
  if (!(V(self, VAR_frame) < 30 * kTallyPace) && V(self, VAR_frame) < 90 * kTallyPace) {
    frame.Line(46);
    if (EveryNth(V(self, VAR_frame), 5 * kTallyPace)) {
      CountOne(self, other, VAR_saved, VAR_saved_score, savedUnit);
      CountOne(self, other, VAR_killed, VAR_killed_score, killedUnit);
    }
    frame.Line(55);
    if (EveryNth(V(self, VAR_frame), kTallyPace) &&
        kit::Greater(compiled::GetOn(kPlayer, VAR_gold), kit::kZero)) {
      compiled::SetOn(kPlayer, VAR_gold, compiled::GetOn(kPlayer, VAR_gold) - 1);
      Set(self, VAR_gold_score, V(self, VAR_gold_score) + 100);
    }
    frame.Line(59);
    Set(self, VAR_frame, V(self, VAR_frame) + 1);
  }
  frame.Line(62);
  if (V(self, VAR_frame) == RValue_Real(90 * kTallyPace)) {
    PourOne(self, VAR_saved_score);
    PourOne(self, VAR_killed_score);
    PourOne(self, VAR_gold_score);
    frame.Line(68);
    if (EveryNth(compiled::GetBuiltin(self, SLOT_BV_score), 300))
      kit::PlaySound(self, kTickSound, 10);
    frame.Line(70);
    if (V(self, VAR_saved_score) == 0 && V(self, VAR_killed_score) == 0 &&
        V(self, VAR_gold_score) == 0) {
      Set(self, VAR_frame, V(self, VAR_frame) + 1);
      kit::PlaySound(self, kPouredSound, 10);
    }
  }
  frame.Line(75);
  if (!(V(self, VAR_frame) < 90 * kTallyPace + 1)) {
    Set(self, VAR_frame, V(self, VAR_frame) + 1);
    frame.Line(77);
    if (!(V(self, VAR_frame) < 150 * kTallyPace)) {
      Tween(self, other, VAR_s_slide, 0, 0.05, 0);
      Tween(self, other, VAR_score_x, 550, 10, 10);
      Tween(self, other, VAR_score_y, 12, 10, 10);
      frame.Line(81);
      if (V(self, VAR_score_x) == 520 && V(self, VAR_s_slide) == 0) {
        frame.Line(82);
        compiled::SetGlobal(VAR_level_count, compiled::GetGlobal(VAR_level_count) + 1);
        frame.Line(83);
        RValue ignored;
        CallCompiled(tkl_Script_s_level_next, self, other, ignored);
      }
    }
  }
  // The columns stand 640 - 640 s_slide px right of their place.
  frame.Line(88);
  const RValue shift = 640 - V(self, VAR_s_slide) * 640.0;
  kit::UseGlobalFont();
  compiled::Draw_SetHAlign(kAlignLeft);
  const char* label = "Gold \nSaved\nSlayed";
  frame.Line(89);
  Text(self, other, 150 + shift, RValue_Real(140), compiled::String(label));
  frame.Line(90);
  const RValue w = Measure(self, other, SLOT_FN_string_width, label);
  const RValue h = Measure(self, other, SLOT_FN_string_height, "I");
  frame.Line(91);
  for (int32_t i = 0; RValue_Real(i) < compiled::GetOn(kPlayer, VAR_saved); ++i)
    compiled::Draw_Sprite(self, kSavedIconSprite, 0, F(150 + w + 16 * i + shift), F(140 + h));
  frame.Line(93);
  for (int32_t i = 0; RValue_Real(i) < compiled::GetOn(kPlayer, VAR_killed); ++i)
    compiled::Draw_Sprite(self, kSlainIconSprite, 0, F(150 + w + 16 * i + shift), F(140 + h * 2.0));
  frame.Line(95);
  Text(self, other, 154 + w + shift, RValue_Real(140),
       String(self, other, compiled::GetOn(kPlayer, VAR_gold)));
  frame.Line(96);
  Text(self, other, 450 + shift, RValue_Real(140),
       String(self, other, V(self, VAR_gold_score)) + compiled::String("\n") +
           String(self, other, V(self, VAR_saved_score)) + compiled::String("\n") +
           String(self, other, V(self, VAR_killed_score)));
  frame.Line(97);
  compiled::Draw_SetHAlign(kAlignLeft);
}

// value += sign(target - value) * step while the two differ (within the epsilon).
void Ease(CInstance* self, CInstance* other, int32_t value, int32_t target, double step) {
  if (V(self, target) == V(self, value)) return;
  RValue direction;
  CallBuiltin(self, other, direction, SLOT_FN_sign, V(self, target) - V(self, value));
  Set(self, value, V(self, value) + direction * step);
}

// The screen overlays, every step: the black fade, the letterbox bars and the white flash. Each
// leaves the colour white and the alpha 1.
void Overlays(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(101);
  Ease(self, other, VAR_fade, VAR_fade_to, 0.05);
  frame.Line(102);
  compiled::Draw_SetColour(kBlack);
  compiled::Draw_SetAlpha(F(V(self, VAR_fade)));
  compiled::Draw_Rectangle(0, 0, 640, 360, false);
  compiled::Draw_SetColour(kWhite);
  compiled::Draw_SetAlpha(1);
  frame.Line(108);
  Ease(self, other, VAR_slide, VAR_slide_to, 0.05);
  frame.Line(109);
  const RValue bar = V(self, VAR_slide) * 100.0;
  compiled::Draw_SetColour(kBlack);
  compiled::Draw_Rectangle(0, F(bar), 640, -10, false);
  compiled::Draw_Rectangle(0, 370, 640, F(360 - bar), false);
  compiled::Draw_SetColour(kWhite);
  frame.Line(114);
  Ease(self, other, VAR_flash, VAR_flash_to, 0.025);
  frame.Line(115);
  compiled::Draw_SetColour(kWhite);
  compiled::Draw_SetAlpha(F(V(self, VAR_flash)));
  compiled::Draw_Rectangle(0, 0, 640, 360, false);
  compiled::Draw_SetColour(kWhite);
  compiled::Draw_SetAlpha(1);
}

}  // namespace

// Draw GUI: the paused screen while the menu shows; the heads-up display and the tally while the
// level runs; the overlays always.
RValue* tkl_Object_obj_controller_Draw_64(CInstance* self, CInstance* other, RValue* result,
                                          int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_controller_Draw_64", self, result);
  frame.Line(1);
  if (V(self, VAR_pause) == 1 && !Exists(self, other, OBJ_obj_options))
    PausedScreen(self, other, frame);
  frame.Line(12);
  if (!(V(self, VAR_pause) == 1)) {
    HeadsUp(self, other, frame);
    Tally(self, other, frame);
  }
  Overlays(self, other, frame);
  return result;
}

// Draw: the backdrop fixed to the view and three tiled layers sliding against the camera at a
// tenth, a fifth and three tenths of its speed, drifting down while the level runs. The scroll
// lives in globals, so the next level goes on where this one stopped.
RValue* tkl_Object_obj_controller_Draw_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                         RValue**) {
  compiled::Frame frame("tkl_Object_obj_controller_Draw_0", self, result);
  frame.Line(1);
  if (!True(self, VAR_pause)) compiled::SetGlobal(VAR_drift, compiled::GetGlobal(VAR_drift) + 0.25);
  frame.Line(2);
  compiled::SetGlobal(VAR_parallax, compiled::GetGlobal(VAR_parallax) - V(self, VAR_hsp));
  // The exit run: the camera stands still while the world streams past.
  frame.Line(3);
  if (True(self, VAR_level_play_next) && V(self, VAR_hsp) == 0)
    compiled::SetGlobal(VAR_parallax, compiled::GetGlobal(VAR_parallax) - 12);
  frame.Line(5);
  compiled::Draw_Sprite(self, kSkySprite, 0, F(X(self)), F(Y(self)));
  const RValue parallax = compiled::GetGlobal(VAR_parallax);
  const RValue drift = compiled::GetGlobal(VAR_drift);
  const struct {
    int32_t sprite;
    double slide, across, down;  // the camera's share, the drift across and down
  } layers[] = {{kFarSprite, 0.1, 1, 1}, {kMiddleSprite, 0.2, 0, 0.75}, {kNearSprite, 0.3, 0, 0.5}};
  RValue ignored;
  for (const auto& l : layers) {
    frame.Line(6);
    RValue x = X(self) + parallax * l.slide;
    if (l.across != 0) x = x + drift;
    CallBuiltin(self, other, ignored, SLOT_FN_draw_sprite_tiled, RValue_Real(l.sprite), kit::kZero,
                x, Y(self) + drift * l.down);
  }
  return result;
}

}  // namespace tarnwick
