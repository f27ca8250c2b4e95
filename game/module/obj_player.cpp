// The object obj_player: the player character. Its Create event sets the player up and starts
// the walk into the level; its Step event maps the input, moves the player through the platform
// physics and runs the action state machine (the level exit and the death countdown, running,
// walls, jumps, glide, landing, dash, attacks and their hit-box, hurt recovery, death, the level
// walks, the room edges and the restart key); its Draw event picks the body and wing animations
// and draws them with the flash and hit overlays; its Draw GUI event shows which key to press.
#include <cmath>

#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;
using compiled::CallCompiled;

// The action states.
constexpr int64_t kDefault = 0, kJump = 1, kDouble = 2, kAttack = 3, kDash = 4, kExit = 5,
                  kHurt = 6, kDead = 7, kEntry = 8;

const RValue kController = RValue_Real(OBJ_obj_controller);
const RValue kEffect = RValue_Real(OBJ_obj_effect);
const RValue kDust = RValue_Real(OBJ_obj_effect_dust);
const RValue kSword = RValue_Real(OBJ_obj_effect_sword);
const RValue kAttackBox = RValue_Real(OBJ_obj_attack);
const RValue kEndPoint = RValue_Real(OBJ_obj_end_point);
const RValue kDeathBox = RValue_Real(OBJ_obj_death_box);
const RValue kChest = RValue_Real(OBJ_obj_chest);
const RValue kPriority = RValue_Real(10);
const RValue kFalse = RValue_Real(0);

using kit::V;
using kit::True;
using kit::Set;
using kit::X;
using kit::Y;
bool ActionIs(CInstance* self, int64_t state) {
  return V(self, VAR_action) == state;
}
void SetAction(CInstance* self, int64_t state) {
  Set(self, VAR_action, RValue_Int64(state));
}
double Sign(const RValue& v) {
  const double d = RValue_ToReal(v);
  return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

void Message(CInstance* self, CInstance* other, const char* text) {
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_show_debug_message, compiled::String(text));
}
void PlaySound(CInstance* self, CInstance* other, int32_t sound) {
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_audio_play_sound, RValue_Real(sound), kPriority,
              kFalse);
}
bool SoundPlaying(CInstance* self, CInstance* other, int32_t sound) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_audio_is_playing, RValue_Real(sound));
  return RValue_ToBool(out);
}
// instance_create_layer(x, y, layer, object): the new instance's id.
RValue CreateOnLayer(CInstance* self, CInstance* other, const RValue& x, const RValue& y,
                     const RValue& object) {
  RValue out;
  const RValue layer = compiled::GetBuiltin(self, SLOT_BV_layer);
  CallBuiltin(self, other, out, SLOT_FN_instance_create_layer, x, y, layer, object);
  return out;
}
RValue Random(CInstance* self, CInstance* other, double range) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_random, RValue_Real(range));
  return out;
}
RValue Round(CInstance* self, CInstance* other, const RValue& v) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_round, v);
  return out;
}
// `value mod divisor == 0` as the scripts test it: the remainder of a real division, with the
// sign of the dividend, within the math epsilon of 0.
bool MultipleOf(const RValue& value, double divisor) {
  const double r = std::fmod(RValue_ToReal(value), divisor);
  return std::fabs(r) <= Math_GetEpsilon();
}
// A probe of the collision asset at the player's position with its own frame.
bool Probe(CompiledFunction probe, CInstance* self, CInstance* other, double distance) {
  RValue out;
  const RValue x = X(self), y = Y(self), d = RValue_Real(distance);
  CallCompiled(probe, self, other, out, x, y, d, V(self, VAR_asin), V(self, VAR_acos));
  return RValue_ToBool(out);
}
// `obj_controller.variable = value`: every controller; a game variable is skipped without one.
void SetOnController(int32_t id, const RValue& value) {
  Variable_SetOnValueSlot(kController, id, ARRAY_INDEX_NONE, value);
}

// Facing, the facing lock, running and friction.
void RunningBlocks(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(30);
  if (!ActionIs(self, kAttack) && !ActionIs(self, kDash) && !ActionIs(self, kEntry) &&
      !ActionIs(self, kExit) && V(self, VAR_hcl) == 0) {
    frame.Line(31);
    if (True(self, VAR_key_left)) Set(self, VAR_xdir, -1);
    frame.Line(32);
    if (True(self, VAR_key_right)) Set(self, VAR_xdir, 1);
  }
  frame.Line(35);
  if (!(V(self, VAR_hcl) == 0)) {
    RValue temp;
    frame.Line(36);
    CallCompiled(tkl_Script_tween, self, other, temp, V(self, VAR_hcl), kit::kZero, kit::kOne,
                 kit::kOne);
    Set(self, VAR_hcl, temp);
    frame.Line(37);
    const RValue direction = V(self, VAR_key_right) - V(self, VAR_key_left);
    frame.Line(38);
    if (!(direction == 0) && direction == RValue_Real(Sign(V(self, VAR_hcl)))) Set(self, VAR_hcl, 0);
  }
  frame.Line(42);
  if (ActionIs(self, kDefault) || ActionIs(self, kJump) || ActionIs(self, kDouble)) {
    const RValue& hspm = V(self, VAR_hspm);
    const RValue low = RValue_Real(0) - hspm;
    frame.Line(43);
    if (True(self, VAR_key_left)) {
      frame.Line(44);
      if (low < V(self, VAR_hsp)) {
        if (kit::Greater(V(self, VAR_hsp), kit::kZero))
          Set(self, VAR_hsp, V(self, VAR_hsp) - V(self, VAR_dcc));
        else
          Set(self, VAR_hsp, V(self, VAR_hsp) - V(self, VAR_acc));
      }
      frame.Line(48);
      while (V(self, VAR_hsp) < low)
        Set(self, VAR_hsp, V(self, VAR_hsp) + V(self, VAR_acc));
    }
    frame.Line(50);
    if (True(self, VAR_key_right)) {
      frame.Line(51);
      if (V(self, VAR_hsp) < hspm) {
        if (V(self, VAR_hsp) < 0)
          Set(self, VAR_hsp, V(self, VAR_hsp) + V(self, VAR_dcc));
        else
          Set(self, VAR_hsp, V(self, VAR_hsp) + V(self, VAR_acc));
      }
      frame.Line(55);
      while (kit::Greater(V(self, VAR_hsp), hspm))
        Set(self, VAR_hsp, V(self, VAR_hsp) - V(self, VAR_acc));
    }
  }
  // Friction while no direction is held: three times frc on the ground, frc in the air.
  const bool noKey = !True(self, VAR_key_right) && !True(self, VAR_key_left);
  for (int pass = 0; pass < 2; ++pass) {
    const bool onGround = pass == 0;
    frame.Line(onGround ? 60 : 67);
    if (!(noKey && True(self, VAR_ground) == onGround)) continue;
    const RValue brake = onGround ? V(self, VAR_frc) * 3.0 : V(self, VAR_frc);
    if (kit::Greater(V(self, VAR_hsp), kit::kZero)) Set(self, VAR_hsp, V(self, VAR_hsp) - brake);
    if (V(self, VAR_hsp) < 0) Set(self, VAR_hsp, V(self, VAR_hsp) + brake);
    if (kit::LessEq(RValue_Real(std::fabs(RValue_ToReal(V(self, VAR_hsp)))), brake))
      Set(self, VAR_hsp, 0);
  }
}

// Wall contact, the sliding sound, the wall slide and the wall jump.
void WallBlocks(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(75);
  Set(self, VAR_wallj_can, 0);
  const double reach = 24 * 1.2;
  const struct {
    int32_t key;
    CompiledFunction side, line;
    double contact;
  } sides[] = {{VAR_key_left, tkl_Script_s_collision_left, tkl_Script_s_collision_line_right, -8},
               {VAR_key_right, tkl_Script_s_collision_right, tkl_Script_s_collision_line_left, 8}};
  for (const auto& s : sides) {
    frame.Line(s.contact < 0 ? 77 : 80);
    if (True(self, s.key) && Probe(s.side, self, other, 18) &&
        Probe(s.line, self, other, -26) && !True(self, VAR_ground) && !ActionIs(self, kAttack) &&
        !Probe(tkl_Script_s_collision_ground, self, other, reach))
      Set(self, VAR_wallj_can, s.contact);
  }
  frame.Line(84);
  if (SoundPlaying(self, other, 11) && V(self, VAR_wallj_can) == 0) {
    RValue ignored;
    CallBuiltin(self, other, ignored, SLOT_FN_audio_stop_sound, RValue_Real(11));
  }
  frame.Line(87);
  if (!(ActionIs(self, kDefault) || ActionIs(self, kJump) || ActionIs(self, kDouble)) ||
      V(self, VAR_wallj_can) == 0)
    return;
  frame.Line(88);
  Set(self, VAR_hsp, 0);
  frame.Line(89);
  if (MultipleOf(Round(self, other, Y(self)), 3)) {
    const RValue x = X(self) + V(self, VAR_wallj_can) * 2.5;
    const RValue y = Y(self) + 22;
    CreateOnLayer(self, other, x, y, kDust);
  }
  frame.Line(92);
  if (kit::Greater(V(self, VAR_vsp), kit::kOne)) {
    Set(self, VAR_vsp, V(self, VAR_vsp) - V(self, VAR_grv) * 2.0);
    frame.Line(94);
    if (!SoundPlaying(self, other, 11)) PlaySound(self, other, 11);
  }
  frame.Line(97);
  const double away = -Sign(V(self, VAR_wallj_can));
  Set(self, VAR_xdir, away);
  frame.Line(98);
  if (True(self, VAR_key_ap)) {
    frame.Line(99);
    Set(self, VAR_vsp, RValue_Real(0) - V(self, VAR_jump));
    frame.Line(100);
    Set(self, VAR_hsp, V(self, VAR_hsp_dash) * 0.6 * away);
    frame.Line(101);
    Set(self, VAR_key_ap, 0);
    frame.Line(102);
    Set(self, VAR_hcl, -away * -30);
    frame.Line(103);
    Set(self, VAR_wallj_can, 0);
    frame.Line(104);
    PlaySound(self, other, 21);
  }
}

// The double jump, the ground jump and the short jump.
void JumpBlocks(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(110);
  if (True(self, VAR_key_ap) &&
      (ActionIs(self, kJump) || (ActionIs(self, kDefault) && V(self, VAR_fall_delay) == 0))) {
    frame.Line(111);
    SetAction(self, kDouble);
    Set(self, VAR_vsp, RValue_Real(0) - V(self, VAR_sjumplimt) * 1.3);
    Set(self, VAR_d_jump, 1);
    Set(self, VAR_key_ap, 0);
    frame.Line(115);
    Message(self, other, "action = double");
    frame.Line(116);
    const RValue e = CreateOnLayer(self, other, X(self), Y(self), kEffect);
    compiled::SetOn(e, SLOT_BV_sprite_index.id, RValue_Real(58));
    compiled::SetOn(e, SLOT_BV_image_yscale.id, RValue_Real(0.5));
    compiled::SetOn(e, SLOT_BV_image_speed.id, RValue_Real(2));
    frame.Line(120);
    PlaySound(self, other, 2);
  }
  frame.Line(123);
  if (True(self, VAR_key_ap) && !(V(self, VAR_fall_delay) == 0) && ActionIs(self, kDefault)) {
    frame.Line(124);
    Set(self, VAR_ground, 0);
    Set(self, VAR_fall_delay, 0);
    Set(self, VAR_vsp, RValue_Real(0) - V(self, VAR_jump));
    SetAction(self, kJump);
    Set(self, VAR_dash_time, V(self, VAR_dash_max));
    Set(self, VAR_can_dash, 1);
    Set(self, VAR_key_ap, 0);
    frame.Line(131);
    PlaySound(self, other, 21);
    frame.Line(132);
    Message(self, other, "action = jump");
  }
  frame.Line(135);
  if (True(self, VAR_key_ar) && (ActionIs(self, kJump) || ActionIs(self, kAttack))) {
    frame.Line(136);
    if (V(self, VAR_vsp) < RValue_Real(0) - V(self, VAR_sjumplimt))
      Set(self, VAR_vsp, RValue_Real(0) - V(self, VAR_sjump));
  }
}

// The glide and the landing.
void GlideAndLanding(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(140);
  const bool state = ActionIs(self, kJump) || ActionIs(self, kDouble) || ActionIs(self, kAttack) ||
                     (ActionIs(self, kDefault) && !True(self, VAR_ground));
  if (state && True(self, VAR_key_a)) {
    frame.Line(141);
    if (kit::Greater(V(self, VAR_vsp), RValue_Real(2))) {
      frame.Line(142);
      Set(self, VAR_vsp, V(self, VAR_vsp) - V(self, VAR_grv) * 2.0);
      Set(self, VAR_glide, 1);
      frame.Line(144);
      if (MultipleOf(Round(self, other, Y(self)), 5)) {
        const RValue x = X(self) - 20 + Random(self, other, 40);
        const RValue e = CreateOnLayer(self, other, x, Y(self) - 6, kEffect);
        compiled::SetOn(e, SLOT_BV_sprite_index.id, RValue_Real(20));
      }
    }
  } else {
    frame.Line(150);
    Set(self, VAR_glide, 0);
  }
  frame.Line(153);
  if (True(self, VAR_ground)) {
    frame.Line(154);
    if (!(V(self, VAR_vsp) == 0)) Set(self, VAR_vsp, 0);
    frame.Line(155);
    if (ActionIs(self, kJump) || ActionIs(self, kDouble)) {
      SetAction(self, kDefault);
      frame.Line(157);
      Message(self, other, "action = default");
      frame.Line(158);
      PlaySound(self, other, 6);
      frame.Line(159);
      CreateOnLayer(self, other, X(self), Y(self) + 16, kDust);
    }
    frame.Line(161);
    Set(self, VAR_d_jump, 0);
  }
}

// The walks into and out of the level, with the screen bars and their trail.
void LevelWalks(CInstance* self, CInstance* other, compiled::Frame& frame) {
  RValue temp;
  frame.Line(300);
  if (ActionIs(self, kEntry)) {
    Set(self, VAR_vsp, 0);
    Set(self, VAR_hsp, 0);
    frame.Line(302);
    CallCompiled(tkl_Script_tween, self, other, temp, X(self), V(self, VAR_start_x),
                 RValue_Real(12), RValue_Real(12));
    compiled::SetBuiltin(self, SLOT_BV_x, temp);
    frame.Line(303);
    CallBuiltin(self, other, temp, SLOT_FN_lerp, Y(self), V(self, VAR_start_y), RValue_Real(0.1));
    compiled::SetBuiltin(self, SLOT_BV_y, temp);
    frame.Line(304);
    const RValue x = X(self), y = Y(self);
    CallBuiltin(self, other, temp, SLOT_FN_point_distance, x, y, V(self, VAR_start_x),
                V(self, VAR_start_y));
    if (temp < 4) {
      frame.Line(305);
      SetAction(self, kDefault);
      PlaySound(self, other, 6);
    }
  }
  frame.Line(310);
  if (ActionIs(self, kExit)) {
    Set(self, VAR_vsp, 0);
    Set(self, VAR_hsp, 0);
    frame.Line(312);
    const RValue target = compiled::GetBuiltin(self, SLOT_BV_room_width) - 256;
    CallCompiled(tkl_Script_tween, self, other, temp, X(self), target, RValue_Real(12),
                 RValue_Real(12));
    compiled::SetBuiltin(self, SLOT_BV_x, temp);
    frame.Line(313);
    const RValue to = V(self, VAR_start_y) - 16;
    CallBuiltin(self, other, temp, SLOT_FN_lerp, Y(self), to, RValue_Real(0.1));
    compiled::SetBuiltin(self, SLOT_BV_y, temp);
    frame.Line(314);
    compiled::SetOn(kController, SLOT_BV_y.id, Y(self));
  }
  frame.Line(320);
  if (ActionIs(self, kEntry) || ActionIs(self, kExit)) {
    SetOnController(VAR_slide_to, RValue_Real(0.5));
    frame.Line(322);
    if (MultipleOf(Round(self, other, compiled::GetGlobal(VAR_parallax)), 5)) {
      frame.Line(323);
      const RValue x = X(self) - 20 + Random(self, other, 40);
      const RValue y = Y(self) - 8 + Random(self, other, 16);
      const RValue e = CreateOnLayer(self, other, x, y, kEffect);
      frame.Line(324);
      compiled::SetOn(e, SLOT_BV_sprite_index.id, RValue_Real(20));
      compiled::SetOn(e, VAR_hsp, RValue_Real(-2));
      frame.Line(326);
      if (compiled::GetOn(kController, VAR_hsp) == 0) compiled::SetOn(e, VAR_hsp, RValue_Real(-8));
    }
  } else {
    frame.Line(330);
    if (!RValue_ToBool(compiled::GetGlobal(VAR_cut_scene)))
      SetOnController(VAR_slide_to, kit::kZero);
  }
}

// place_meeting(x, y + dy, object) for the player's mask.
bool Meets(CInstance* self, CInstance* other, double dy, const RValue& object) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_place_meeting, X(self), Y(self) + dy, object);
  return RValue_ToBool(out);
}
void Hitlag(CInstance* self, CInstance* other, double milliseconds) {
  RValue ignored;
  CallCompiled(tkl_Script_Hitlag, self, other, ignored, RValue_Real(milliseconds));
}
using kit::Exists;
void Destroy(CInstance* self, CInstance* other, const RValue& target) {
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy, target);
}
// The ground brake: `by` off the speed toward 0, and 0 once what is left is at most `by`
// (`nonzero`: only a speed that is not 0 already is zeroed).
void Brake(CInstance* self, const RValue& by, bool nonzero) {
  if (kit::Greater(V(self, VAR_hsp), kit::kZero)) Set(self, VAR_hsp, V(self, VAR_hsp) - by);
  if (V(self, VAR_hsp) < 0) Set(self, VAR_hsp, V(self, VAR_hsp) + by);
  if (kit::LessEq(RValue_Real(std::fabs(RValue_ToReal(V(self, VAR_hsp)))), by) &&
      (!nonzero || !(V(self, VAR_hsp) == 0)))
    Set(self, VAR_hsp, 0);
}

// The level exit: on the end point with the jump key pressed the level is handed to the
// controller and the walk out starts. Tested in every state, the dead one included.
void LevelExitTrigger(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(6);
  if (!(Meets(self, other, 8, kEndPoint) && True(self, VAR_key_ap) && !ActionIs(self, kExit)))
    return;
  frame.Line(7);
  SetAction(self, kExit);
  frame.Line(8);
  SetOnController(VAR_level_play_next, kit::kOne);
  frame.Line(9);
  Set(self, VAR_start_y, kit::BuiltinOn(kController, SLOT_BV_y));
  frame.Line(10);
  Set(self, VAR_xdir, 1);
  frame.Line(11);
  Hitlag(self, other, 200);
  frame.Line(12);
  PlaySound(self, other, 23);
  PlaySound(self, other, 5);
  frame.Line(14);
  Set(self, VAR_flash, 1);
}

// The death countdown: the game speed eases back to 60, the body slides to a halt on the
// ground, the screen fades out 30 steps before the end, and then the room changes.
void DeathCountdown(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(17);
  if (!True(self, VAR_is_dead)) return;
  frame.Line(18);
  if (kit::Greater(V(self, VAR_is_dead_time), kit::kZero))
    Set(self, VAR_is_dead_time, V(self, VAR_is_dead_time) - 1);
  frame.Line(19);
  if (V(self, VAR_is_dead_time) < 30) SetOnController(VAR_fade_to, RValue_Real(2.5));
  frame.Line(20);
  RValue speed;
  CallCompiled(tkl_Script_tween, self, other, speed,
               compiled::GetBuiltin(self, SLOT_BV_room_speed), RValue_Real(60), kit::kOne,
               kit::kZero);
  compiled::SetBuiltin(self, SLOT_BV_room_speed, speed);
  frame.Line(21);
  if (True(self, VAR_ground)) Brake(self, V(self, VAR_frc) * 3.0, false);
  frame.Line(25);
  if (V(self, VAR_is_dead_time) == 0) {
    RValue ignored;
    CallBuiltin(self, other, ignored, SLOT_FN_room_goto, RValue_Real(5));
  }
}

// The dash: its start, its movement and end while dashing, and the timer's recovery outside it.
void DashBlocks(CInstance* self, CInstance* other, compiled::Frame& frame) {
  const double reach = 12 * 1.5;
  const bool ground = True(self, VAR_ground);
  frame.Line(165);
  const bool button = ground ? True(self, VAR_key_r) : True(self, VAR_key_rp);
  if (button &&
      (ActionIs(self, kDefault) || ActionIs(self, kJump) || ActionIs(self, kDouble)) &&
      True(self, VAR_can_dash) && V(self, VAR_dash_time) == V(self, VAR_dash_max) &&
      ((V(self, VAR_xdir) == 1 && !Probe(tkl_Script_s_collision_right, self, other, reach)) ||
       (V(self, VAR_xdir) == -1 && !Probe(tkl_Script_s_collision_left, self, other, reach)))) {
    frame.Line(166);
    SetAction(self, kDash);
    frame.Line(167);
    if (V(self, VAR_i_frame) == 0) Set(self, VAR_i_frame, ground ? 12 : 18);
    frame.Line(168);
    Set(self, VAR_can_dash, 0);
    Set(self, VAR_vsp, 0);
    Set(self, VAR_hsp, 0);
    frame.Line(169);
    Set(self, VAR_dash_up, V(self, VAR_key_down) - V(self, VAR_key_up));
    Set(self, VAR_dash_side, V(self, VAR_key_right) - V(self, VAR_key_left));
    frame.Line(170);
    if (!(V(self, VAR_dash_up) == 0) && !(V(self, VAR_dash_side) == 0)) {
      Set(self, VAR_dash_up, V(self, VAR_dash_up) * 0.7);
      Set(self, VAR_dash_side, V(self, VAR_dash_side) * 0.7);
    }
    frame.Line(171);
    Message(self, other, "action = dash");
    PlaySound(self, other, 5);
    frame.Line(172);
    RValue angle;
    if (ground)
      CallBuiltin(self, other, angle, SLOT_FN_point_direction, kit::kZero, kit::kZero,
                  V(self, VAR_xdir), kit::kZero);
    else
      CallBuiltin(self, other, angle, SLOT_FN_point_direction, kit::kZero, kit::kZero,
                  V(self, VAR_dash_side), V(self, VAR_dash_up));
    frame.Line(173);
    const RValue e = CreateOnLayer(self, other, X(self), Y(self), kEffect);
    compiled::SetOn(e, SLOT_BV_sprite_index.id, RValue_Real(58));
    compiled::SetOn(e, SLOT_BV_image_xscale.id, RValue_Real(0.5));
    compiled::SetOn(e, SLOT_BV_image_speed.id, RValue_Real(2));
    compiled::SetOn(e, SLOT_BV_image_angle.id, angle);
    frame.Line(174);
    SetOnController(VAR_cam_shake, RValue_Real(2));
    SetOnController(VAR_cam_shake_time, RValue_Real(6));
    frame.Line(175);
    Set(self, VAR_flash, 1);
  }

  frame.Line(176);
  if (ActionIs(self, kDash)) {
    const bool onGround = True(self, VAR_ground);
    frame.Line(177);
    if (MultipleOf(Round(self, other, V(self, VAR_image_s)), 3) || !onGround) {
      const RValue x = X(self) - 20 + Random(self, other, 40);
      const RValue y = Y(self) - 6 + Random(self, other, 12);
      const RValue e = CreateOnLayer(self, other, x, y, kEffect);
      compiled::SetOn(e, SLOT_BV_sprite_index.id, RValue_Real(20));
    }
    frame.Line(178);
    if (kit::Greater(V(self, VAR_dash_time), kit::kZero))
      Set(self, VAR_dash_time, V(self, VAR_dash_time) - 1);
    frame.Line(179);
    if (onGround) {
      Set(self, VAR_hsp, (V(self, VAR_hsp_dash) - 4) * V(self, VAR_xdir));
      Set(self, VAR_vsp, 0);
    } else {
      Set(self, VAR_hsp, V(self, VAR_hsp_dash) * V(self, VAR_dash_side));
      Set(self, VAR_vsp, V(self, VAR_hsp_dash) * V(self, VAR_dash_up));
    }
    frame.Line(180);
    if (kit::LessEq(V(self, VAR_dash_time), kit::kZero)) {
      if (onGround && True(self, VAR_key_r)) {
        // A held ground dash runs on until a wall comes within reach on either side.
        frame.Line(181);
        if (Probe(tkl_Script_s_collision_right, self, other, reach) ||
            Probe(tkl_Script_s_collision_left, self, other, reach)) {
          SetAction(self, kDefault);
          Message(self, other, "action = default");
          Set(self, VAR_hsp, V(self, VAR_hsp) * 0.25);
          Set(self, VAR_vsp, V(self, VAR_vsp) * 0.25);
        }
      } else {
        frame.Line(182);
        SetAction(self, True(self, VAR_d_jump) ? kDouble : kJump);
        Set(self, VAR_hsp, V(self, VAR_hsp) * 0.5);
        Set(self, VAR_vsp, V(self, VAR_vsp) * 0.25);
        Message(self, other, "action = last jump");
      }
    }
  }

  frame.Line(183);
  if (!ActionIs(self, kDash)) {
    if (True(self, VAR_ground)) Set(self, VAR_can_dash, 1);
    frame.Line(184);
    if (V(self, VAR_dash_time) < V(self, VAR_dash_max))
      Set(self, VAR_dash_time, V(self, VAR_dash_time) + 1);
    frame.Line(185);
    if (kit::Greater(V(self, VAR_dash_time), V(self, VAR_dash_max)))
      Set(self, VAR_dash_time, V(self, VAR_dash_max));
  }
}

// Attacks: the start (with the combo's alternation), the combo timer, the press buffer, the hit
// report, and while attacking the hit-box made anew, the end and the hit-box's set-up.
void AttackBlocks(CInstance* self, CInstance* other, compiled::Frame& frame) {
  RValue temp;
  frame.Line(200);
  if ((True(self, VAR_key_bp) || !(V(self, VAR_attack_buffer_b) == 0)) &&
      (ActionIs(self, kDefault) || ActionIs(self, kJump) || ActionIs(self, kDouble) ||
       ActionIs(self, kDash) || !(V(self, VAR_image_i) < V(self, VAR_attack_cancel_frame))) &&
      V(self, VAR_wallj_can) == 0 && !ActionIs(self, kAttack)) {
    frame.Line(202);
    if (kit::Greater(RValue_Real(std::fabs(RValue_ToReal(V(self, VAR_hsp)))), RValue_Real(3)))
      Set(self, VAR_hsp, V(self, VAR_hsp) / 2.0);
    else
      Set(self, VAR_hsp, V(self, VAR_xdir) * 3.0);
    frame.Line(204);
    Set(self, VAR_vsp, V(self, VAR_vsp) * 0.25);
    Set(self, VAR_attack_reset_timer, V(self, VAR_attack_reset_max));
    SetAction(self, kAttack);
    Set(self, VAR_image_i, 0);
    frame.Line(206);
    CallCompiled(tkl_Script_wrap, self, other, temp, V(self, VAR_attack_type), kit::kZero,
                 kit::kOne);
    Set(self, VAR_attack_type, temp);
    frame.Line(208);
    PlaySound(self, other, 25);
    frame.Line(210);
    Set(self, VAR_attackid, std::floor(RValue_ToReal(Random(self, other, 255))));
    frame.Line(212);
    if (V(self, VAR_attackid) == V(self, VAR_attacklastid))
      Set(self, VAR_attackid, V(self, VAR_attackid) + 1);
    frame.Line(214);
    Set(self, VAR_attacklastid, V(self, VAR_attackid));
  }

  frame.Line(216);
  if (kit::Greater(V(self, VAR_attack_reset_timer), kit::kZero)) {
    if (!ActionIs(self, kAttack))
      Set(self, VAR_attack_reset_timer, V(self, VAR_attack_reset_timer) - 1);
  } else {
    Set(self, VAR_attack_type, 0);
  }

  frame.Line(218);
  if (True(self, VAR_key_bp) && ActionIs(self, kAttack))
    Set(self, VAR_attack_buffer_b, V(self, VAR_attack_buffer_max));
  frame.Line(220);
  if (kit::Greater(V(self, VAR_attack_buffer_b), kit::kZero))
    Set(self, VAR_attack_buffer_b, V(self, VAR_attack_buffer_b) - 1);

  // A hit report: the first of a swing freezes the game for a moment; every one stops the run.
  frame.Line(222);
  if (True(self, VAR_attack_connect)) {
    Set(self, VAR_attack_connect, 0);
    frame.Line(224);
    if (!(V(self, VAR_hit_l) == V(self, VAR_attackid))) {
      Hitlag(self, other, 60);
      Set(self, VAR_hit_l, V(self, VAR_attackid));
    }
    frame.Line(226);
    Set(self, VAR_hsp, 0);
  }

  frame.Line(228);
  if (!ActionIs(self, kAttack)) return;
  // The hit-box of this step, on the layer whose id is one below the player's.
  frame.Line(230);
  if (Exists(self, other, kAttackBox)) Destroy(self, other, V(self, VAR_attack_mask));
  frame.Line(232);
  {
    const RValue layer = compiled::GetBuiltin(self, SLOT_BV_layer) - 1;
    CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, X(self), Y(self), layer,
                kAttackBox);
    Set(self, VAR_attack_mask, temp);
  }
  // The end, once the Draw has found the animation run out.
  frame.Line(234);
  if (True(self, VAR_attack_cancel)) {
    SetAction(self, True(self, VAR_d_jump) ? kDouble : kDefault);
    frame.Line(236);
    Set(self, VAR_attack_cancel, 0);
    Destroy(self, other, V(self, VAR_attack_mask));
    Set(self, VAR_dash_time, 0);
    Set(self, VAR_attack_type, V(self, VAR_attack_type) + 1);
  }
  frame.Line(238);
  if (!Exists(self, other, kAttackBox)) return;
  double sprite;
  if (V(self, VAR_attack_type) == 0)
    sprite = 62;
  else if (V(self, VAR_attack_type) == 1)
    sprite = 64;
  else
    return;
  const RValue& box = V(self, VAR_attack_mask);
  frame.Line(240);
  compiled::SetOn(box, SLOT_BV_sprite_index.id, RValue_Real(sprite));
  compiled::SetOn(box, SLOT_BV_image_index.id, V(self, VAR_image_i));
  compiled::SetOn(box, SLOT_BV_image_xscale.id, V(self, VAR_xdir));
  frame.Line(242);
  CallBuiltin(self, other, temp, SLOT_FN_angle_difference,
              V(self, VAR_grangle) - V(self, VAR_angle), V(self, VAR_grangle));
  compiled::SetOn(box, SLOT_BV_image_angle.id, V(self, VAR_grangle) - temp / 2.0);
  frame.Line(244);
  compiled::SetOn(box, VAR_realid, V(self, VAR_attackid));
  compiled::SetOn(box, VAR_apower, RValue_Real(3));
}

// The end of a hit: the invulnerability count-down, then the hurt state's recovery (on landing
// after a knock-back, after ten steps of a small hit, or after its time in the air) and its
// ground brake.
void HurtBlocks(CInstance* self, compiled::Frame& frame) {
  frame.Line(256);
  if (kit::Greater(V(self, VAR_i_frame), kit::kZero)) Set(self, VAR_i_frame, V(self, VAR_i_frame) - 1);
  if (V(self, VAR_i_frame) < 0) Set(self, VAR_i_frame, 0);
  auto recover = [&](bool full) {
    SetAction(self, kDefault);
    Set(self, VAR_stand_up, 20);
    if (full) Set(self, VAR_small_hit, 10);
    Set(self, VAR_i_frame, V(self, VAR_i_frame_max));
    Set(self, VAR_hurt_fall_time, V(self, VAR_hurt_fall_time_max));
  };
  frame.Line(259);
  if (ActionIs(self, kHurt)) {
    if (kit::Greater(V(self, VAR_knock_back), kit::kOne)) {
      if (True(self, VAR_ground) && !True(self, VAR_is_dead)) recover(true);
    } else if (kit::Greater(V(self, VAR_small_hit), kit::kZero)) {
      Set(self, VAR_small_hit, V(self, VAR_small_hit) - 1);
    } else {
      recover(true);
    }
    frame.Line(262);
    if (True(self, VAR_ground)) Brake(self, V(self, VAR_frc), true);
  }
  frame.Line(265);
  if (ActionIs(self, kHurt) && !True(self, VAR_ground)) {
    if (kit::Greater(V(self, VAR_hurt_fall_time), kit::kZero) && !True(self, VAR_is_dead))
      Set(self, VAR_hurt_fall_time, V(self, VAR_hurt_fall_time) - 1);
    frame.Line(268);
    if (kit::LessEq(V(self, VAR_hurt_fall_time), kit::kZero)) recover(false);
  }
}

// Death: the health floor, then a death box or a fall far below the controller, then no health
// left. Each stops every sound, freezes the game a moment, slows the room and throws the body up.
void DeathBlocks(CInstance* self, CInstance* other, compiled::Frame& frame) {
  frame.Line(285);
  if (compiled::GetGlobal(VAR_hp) < 0) compiled::SetGlobal(VAR_hp, kit::kZero);
  auto die = [&](bool hazard) {
    RValue ignored;
    CallBuiltin(self, other, ignored, SLOT_FN_audio_stop_all);
    Hitlag(self, other, hazard ? 200 : 400);
    compiled::SetBuiltin(self, SLOT_BV_room_speed, RValue_Real(hazard ? 40 : 20));
    Set(self, VAR_is_dead, 1);
    SetAction(self, kDead);
    Set(self, VAR_ground, 0);
    Set(self, VAR_vsp, hazard ? -7 : -6);
    if (hazard)
      Set(self, VAR_hsp, 0);
    else
      Set(self, VAR_hsp, V(self, VAR_xdir) * -3.0);
    if (hazard) compiled::SetGlobal(VAR_hp, kit::kZero);
    Set(self, VAR_i_frame, 0);
    Set(self, VAR_fall_delay, 0);
    PlaySound(self, other, 15);
    CreateOnLayer(self, other, X(self), Y(self), kSword);
    const RValue dust = CreateOnLayer(self, other, X(self), Y(self), kDust);
    compiled::SetOn(dust, SLOT_BV_sprite_index.id, RValue_Real(7));
  };
  frame.Line(288);
  // The controller is read only when no death box is met.
  if ((Meets(self, other, 0, kDeathBox) ||
       kit::Greater(Y(self), kit::BuiltinOn(kController, SLOT_BV_y) + 180)) &&
      !True(self, VAR_is_dead)) {
    frame.Line(291);
    die(true);
  }
  frame.Line(294);
  if (compiled::GetGlobal(VAR_hp) == 0 && !True(self, VAR_is_dead)) {
    frame.Line(297);
    die(false);
  }
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_player)

// Create: the set-up, then the entry walk's start at x 256, 16 px above the placed position, with
// the level controller moved there too.
RValue* tkl_Object_obj_player_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_Object_obj_player_Create_0", self, result);
  RValue temp;
  frame.Line(1);
  CallCompiled(tkl_Script_s_player_master_create, self, other, temp);
  frame.Line(2);
  compiled::SetBuiltin(self, SLOT_BV_image_speed, RValue_Real(0.5));
  frame.Line(3);
  Set(self, VAR_start_x, X(self));
  Set(self, VAR_start_y, Y(self));
  frame.Line(5);
  compiled::SetBuiltin(self, SLOT_BV_x, RValue_Real(256));
  compiled::SetBuiltin(self, SLOT_BV_y, Y(self) - 16);
  frame.Line(7);
  compiled::SetOn(kController, SLOT_BV_x.id, X(self));
  SetOnController(VAR_last_x, X(self));
  compiled::SetOn(kController, SLOT_BV_y.id, Y(self));
  SetOnController(VAR_fade, kit::kZero);
  frame.Line(11);
  Set(self, VAR_wing_x, X(self));
  Set(self, VAR_wing_y, Y(self));
  frame.Line(13);
  SetAction(self, kEntry);
  frame.Line(14);
  Set(self, VAR_d_text, compiled::String(""));
  frame.Line(15);
  Set(self, VAR_hit_l, 0);
  return result;
}

// Step: input, movement (not during the level walks), the level exit and the death countdown,
// the control block while alive and not leaving, then the room edges, hurt recovery, death, the
// level walks and the restart key.
RValue* tkl_Object_obj_player_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_player_Step_0", self, result);
  RValue temp;
  frame.Line(1);
  CallCompiled(tkl_Script_key_control, self, other, temp, kit::kZero);
  // The accept press that resumed the level from the pause menu in this step is spent.
  if (True(self, VAR_resumed)) {
    Set(self, VAR_key_ap, 0);
    Set(self, VAR_resumed, 0);
  }
  frame.Line(4);
  if (!ActionIs(self, kEntry) && !ActionIs(self, kExit)) {
    const RValue vertical = RValue_Real(24), horizontal = RValue_Real(12);
    CallCompiled(tkl_Script_s_player_physics, self, other, temp, vertical, horizontal,
                 kit::kZero);
  }
  LevelExitTrigger(self, other, frame);
  DeathCountdown(self, other, frame);
  frame.Line(28);
  if (!True(self, VAR_is_dead) && !ActionIs(self, kExit)) {
    RunningBlocks(self, other, frame);
    WallBlocks(self, other, frame);
    JumpBlocks(self, other, frame);
    GlideAndLanding(self, other, frame);
    DashBlocks(self, other, frame);
    AttackBlocks(self, other, frame);
  }

  // Room edges: put back 9 px inside, the speed halved.
  frame.Line(250);
  if (X(self) < 9) {
    compiled::SetBuiltin(self, SLOT_BV_x, RValue_Real(9));
    Set(self, VAR_hsp, V(self, VAR_hsp) / 2.0);
  }
  frame.Line(254);
  {
    const RValue edge = compiled::GetBuiltin(self, SLOT_BV_room_width) - 9;
    if (kit::Greater(X(self), edge)) {
      compiled::SetBuiltin(self, SLOT_BV_x, edge);
      Set(self, VAR_hsp, V(self, VAR_hsp) / 2.0);
    }
  }
  HurtBlocks(self, frame);
  DeathBlocks(self, other, frame);
  LevelWalks(self, other, frame);

  // Holding select for 60 steps restarts the game.
  frame.Line(340);
  if (True(self, VAR_key_select)) {
    if (V(self, VAR_key_reset) < 60) Set(self, VAR_key_reset, V(self, VAR_key_reset) + 1);
  } else {
    frame.Line(343);
    if (kit::Greater(V(self, VAR_key_reset), kit::kZero))
      Set(self, VAR_key_reset, V(self, VAR_key_reset) - 1);
  }
  frame.Line(346);
  if (V(self, VAR_key_reset) == 60) {
    RValue ignored;
    CallBuiltin(self, other, ignored, SLOT_FN_game_restart);
  }
  return result;
}

namespace {

// Enters an animation key: on a change, the key is stored and the row's reset runs.
bool EnterKey(CInstance* self, const RValue& key) {
  if (V(self, VAR_last_action) == key) return false;
  Set(self, VAR_last_action, key);
  return true;
}

// The body animation by action (the first stage of the Draw event).
void SelectBody(CInstance* self, CInstance* other) {
  const RValue& hsp = V(self, VAR_hsp);
  const RValue& vsp = V(self, VAR_vsp);
  auto unbounded = [&] {
    Set(self, VAR_frame_max, -1);
    Set(self, VAR_frame_min, -1);
  };
  auto grow = [&](const RValue& by) { Set(self, VAR_frame_count, V(self, VAR_frame_count) + by); };
  auto fall = [&](double sprite, const char* key, double last) {
    if (EnterKey(self, compiled::String(key))) {
      Set(self, VAR_frame_min, 0);
      Set(self, VAR_image_i, 0);
    }
    const bool past = V(self, VAR_image_i) >= 2;
    Set(self, VAR_frame_max, last);
    if (past) Set(self, VAR_frame_min, 2);
    Set(self, VAR_sprp, sprite);
    grow(RValue_Real(0.25));
  };
  auto jump = [&] {
    EnterKey(self, compiled::String("jump"));
    unbounded();
    Set(self, VAR_sprp, 59);
  };
  if (ActionIs(self, kDefault)) {
    Set(self, VAR_wing_last, 0);
    if (True(self, VAR_ground)) {
      if (hsp == 0) {
        if (EnterKey(self, compiled::String("stand"))) Set(self, VAR_image_i, 0);
        unbounded();
        Set(self, VAR_sprp, 19);
        grow(RValue_Real(0.166666666666667));
      } else {
        if (EnterKey(self, compiled::String("run"))) Set(self, VAR_image_i, 0);
        unbounded();
        RValue duration;
        CallBuiltin(self, other, duration, SLOT_FN_max,
                    RValue_Real(8 - std::fabs(RValue_ToReal(V(self, VAR_hsp)))), RValue_Real(2));
        Set(self, VAR_frame_duration, duration);
        Set(self, VAR_sprp, 53);
        grow(1.0 / V(self, VAR_frame_duration));
      }
    } else if (vsp < 0) {
      jump();
    } else {
      fall(14, "fall", 3);
    }
  } else if (ActionIs(self, kJump)) {
    Set(self, VAR_wing_last, 0);
    if (vsp < 0)
      jump();
    else
      fall(14, "fall", 3);
  } else if (ActionIs(self, kDouble)) {
    if (vsp < 0)
      fall(4, "dub", 2);
    else
      fall(14, "fall", 3);
  } else if (ActionIs(self, kDash) || ActionIs(self, kEntry) || ActionIs(self, kExit)) {
    if (EnterKey(self, compiled::String("dash"))) {
      Set(self, VAR_frame_min, -1);
      Set(self, VAR_image_i, 0);
    }
    Set(self, VAR_frame_max, -1);
    Set(self, VAR_sprp, 38);
  } else if (ActionIs(self, kHurt)) {
    if (EnterKey(self, compiled::String("hurt"))) {
      Set(self, VAR_frame_min, -1);
      Set(self, VAR_image_i, 0);
    }
    Set(self, VAR_frame_max, -1);
    Set(self, VAR_sprp, 35);
  } else if (ActionIs(self, kAttack)) {
    if (EnterKey(self, RValue_Int64(3))) Set(self, VAR_image_i, 0);
    Set(self, VAR_frame_min, 0);
    Set(self, VAR_frame_max, 20);
    const struct {
      double type, groundSprite, airSprite;
    } attacks[] = {{0, 3, 8}, {1, 27, 33}};
    for (const auto& a : attacks) {
      if (!(V(self, VAR_attack_type) == RValue_Real(a.type))) continue;
      Set(self, VAR_sprp, a.groundSprite);
      if (!True(self, VAR_ground)) Set(self, VAR_sprp, a.airSprite);
      RValue frames;
      CallBuiltin(self, other, frames, SLOT_FN_sprite_get_number, V(self, VAR_sprp));
      if (kit::Greater(V(self, VAR_image_i), frames - 1)) {
        Set(self, VAR_attack_cancel, 1);
      } else {
        Set(self, VAR_frame_duration, V(self, VAR_attack_speed));
        grow(1.0 / V(self, VAR_frame_duration));
      }
    }
  } else {
    unbounded();
    Set(self, VAR_sprp, 30);
  }
}

}  // namespace

// Draw: the body and wing animations, then wings, body, flash and hit tint.
RValue* tkl_Object_obj_player_Draw_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_player_Draw_0", self, result);
  RValue temp;
  frame.Line(1);
  SelectBody(self, other);
  frame.Line(80);
  if (!(V(self, VAR_wallj_can) == 0)) Set(self, VAR_sprp, 15);

  // Wings: at rest, flapping for the double jump (held on frame 4) and the dash and walks.
  frame.Line(84);
  Set(self, VAR_sprt, 7);
  if (ActionIs(self, kDouble)) {
    if (!(V(self, VAR_wing_last) == 1)) {
      Set(self, VAR_wing_last, 1);
      Set(self, VAR_image_s, 0);
    }
    if (kit::Greater(V(self, VAR_image_s), RValue_Real(4))) Set(self, VAR_image_s, 4);
    Set(self, VAR_sprt, 37);
  }
  const bool flying = ActionIs(self, kDash) || ActionIs(self, kEntry) || ActionIs(self, kExit);
  if (flying) {
    if (!(V(self, VAR_wing_last) == 2)) {
      Set(self, VAR_wing_last, 2);
      Set(self, VAR_image_s, 0);
    }
    Set(self, VAR_sprt, 37);
  }
  frame.Line(98);
  Set(self, VAR_wing_scale_to, flying || True(self, VAR_glide) ? 1.5 : 1);
  Set(self, VAR_wing_fade_to, True(self, VAR_d_jump) ? 0.5 : 1);

  frame.Line(101);
  if (True(self, VAR_is_dead)) {
    Set(self, VAR_sprp, 18);
    Set(self, VAR_image_i, 0);
    if (True(self, VAR_ground)) Set(self, VAR_image_i, 1);
    Set(self, VAR_sprt, 11);
  }
  frame.Line(107);
  if (V(self, VAR_frame_count) >= 1) {
    Set(self, VAR_frame_count, 0);
    Set(self, VAR_image_i, V(self, VAR_image_i) + V(self, VAR_frame_advancement));
  }
  if (kit::Greater(V(self, VAR_image_i), RValue_Real(255))) Set(self, VAR_image_i, 0);
  if (V(self, VAR_image_i) < 0) Set(self, VAR_image_i, 255);
  frame.Line(113);
  Set(self, VAR_image_s, V(self, VAR_image_s) + 0.25);
  frame.Line(115);
  if (kit::Greater(V(self, VAR_image_i), V(self, VAR_frame_max)) && !(V(self, VAR_frame_max) == -1))
    Set(self, VAR_image_i, V(self, VAR_frame_min));
  if (V(self, VAR_image_i) < V(self, VAR_frame_min) && !(V(self, VAR_frame_min) == -1))
    Set(self, VAR_image_i, V(self, VAR_frame_min));

  // The body tilts by half the ground's turn; a dash tilts it by its vertical direction.
  frame.Line(120);
  compiled::SetBuiltin(self, SLOT_BV_image_angle, V(self, VAR_grangle));
  frame.Line(121);
  {
    const RValue turn = V(self, VAR_grangle) - V(self, VAR_angle);
    CallBuiltin(self, other, temp, SLOT_FN_angle_difference, turn, V(self, VAR_grangle));
    Set(self, VAR_dangle, (RValue_Real(0) - temp / 2.0) + V(self, VAR_grangle));
  }
  if (ActionIs(self, kDash))
    Set(self, VAR_dangle, Sign(V(self, VAR_vsp)) * -45 * RValue_ToReal(V(self, VAR_xdir)));

  frame.Line(125);
  if (!(V(self, VAR_wing_scale) == V(self, VAR_wing_scale_to)))
    Set(self, VAR_wing_scale, V(self, VAR_wing_scale) +
                                  RValue_Real(Sign(V(self, VAR_wing_scale_to) - V(self, VAR_wing_scale)) * 0.05));
  if (!(V(self, VAR_wing_fade) == V(self, VAR_wing_fade_to)))
    Set(self, VAR_wing_fade, V(self, VAR_wing_fade) +
                                 RValue_Real(Sign(V(self, VAR_wing_fade_to) - V(self, VAR_wing_fade)) * 0.05));
  frame.Line(129);
  CallBuiltin(self, other, temp, SLOT_FN_lerp, V(self, VAR_wing_x), X(self), RValue_Real(0.5));
  Set(self, VAR_wing_x, temp);
  CallBuiltin(self, other, temp, SLOT_FN_lerp, V(self, VAR_wing_y), Y(self), RValue_Real(0.5));
  Set(self, VAR_wing_y, temp);
  if (ActionIs(self, kEntry) || ActionIs(self, kExit)) {
    Set(self, VAR_wing_x, X(self));
    Set(self, VAR_wing_y, Y(self));
  }

  // The body blinks at half opacity while invulnerable.
  frame.Line(135);
  double alpha = 1;
  if (!(V(self, VAR_i_frame) == 0) &&
      kit::Greater(RValue_Real(std::fmod(RValue_ToReal(V(self, VAR_i_frame)), 16.0)), RValue_Real(8)))
    alpha = 0.5;

  auto real = [&](int32_t id) { return RValue_ToReal(V(self, id)); };
  auto whole = [&](int32_t id) { return RValue_ToInt32(V(self, id)); };
  const float x = static_cast<float>(RValue_ToReal(X(self)));
  const float y = static_cast<float>(RValue_ToReal(Y(self)));
  const float xdir = static_cast<float>(real(VAR_xdir));
  frame.Line(140);
  compiled::Draw_SpriteExt(self, whole(VAR_sprt), whole(VAR_image_s), float(real(VAR_wing_x)),
                           float(real(VAR_wing_y)), xdir * float(real(VAR_wing_scale)),
                           float(real(VAR_wing_scale)), 0, 16777215, float(real(VAR_wing_fade)));
  frame.Line(141);
  compiled::Draw_SpriteExt(self, whole(VAR_sprp), whole(VAR_image_i), x, y, xdir, 1,
                           float(real(VAR_dangle)), 16777215, float(alpha));
  const float rx = float(RValue_ToReal(Round(self, other, X(self))));
  const float ry = float(RValue_ToReal(Round(self, other, Y(self))) - 1);
  const float rangle = float(RValue_ToReal(Round(self, other, V(self, VAR_dangle))));
  frame.Line(143);
  if (kit::Greater(V(self, VAR_flash), kit::kZero)) {
    Set(self, VAR_flash, V(self, VAR_flash) - RValue_Real(0.1));
    RValue ignored;
    CallBuiltin(self, other, ignored, SLOT_FN_gpu_set_fog, kit::kOne, RValue_Real(16777215),
                kit::kZero, RValue_Real(100));
    const int32_t blend = RValue_ToInt32(compiled::GetBuiltin(self, SLOT_BV_image_blend));
    compiled::Draw_SpriteExt(self, whole(VAR_sprp), whole(VAR_image_i), rx, ry, xdir, 1, rangle,
                             blend, float(real(VAR_flash)));
    CallBuiltin(self, other, ignored, SLOT_FN_gpu_set_fog, kit::kZero, kit::kZero, kit::kZero,
                RValue_Real(100));
  }
  frame.Line(150);
  if (alpha == 1)
    compiled::Draw_SpriteExt(self, whole(VAR_sprp), whole(VAR_image_i), rx, ry, xdir, 1, rangle,
                             255, float(real(VAR_hit_fade)));
  frame.Line(152);
  if (kit::Greater(V(self, VAR_hit_fade), kit::kZero))
    Set(self, VAR_hit_fade, V(self, VAR_hit_fade) - RValue_Real(0.05));
  return result;
}

// Draw GUI: the prompt of the key to press, on the level exit until the walk-out starts (the
// jump key) or at a chest that is still closed (the attack key), centred near the bottom of the
// GUI.
RValue* tkl_Object_obj_player_Draw_64(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_player_Draw_64", self, result);
  frame.Line(1);
  Set(self, VAR_d_text, compiled::String(""));
  auto keyName = [&](int32_t index) {
    RValue name;
    CallBuiltin(self, other, name, SLOT_FN_chr, kit::GlobalElement(VAR_key_input, index));
    if (name == compiled::String(" ")) name = compiled::String("Space");
    return name;
  };
  frame.Line(2);
  RValue a = keyName(0);
  frame.Line(4);
  RValue b = keyName(1);
  frame.Line(6);
  if (compiled::GetGlobal(VAR_control_type) == 1) {
    a = compiled::String("A button");
    b = compiled::String("B button");
  }
  frame.Line(10);
  RValue chest;
  CallBuiltin(self, other, chest, SLOT_FN_instance_nearest, X(self), Y(self), kChest);
  frame.Line(11);
  // Once the exit has taken the player the prompt goes: the walk-out can end on the exit, and
  // the key would ask for nothing during the tally.
  if (Meets(self, other, 8, kEndPoint) && !ActionIs(self, kExit))
    Set(self, VAR_d_text, compiled::String("Press ") + a);
  frame.Line(13);
  if (Meets(self, other, 0, kChest) && !RValue_ToBool(compiled::GetOn(chest, VAR_open)))
    Set(self, VAR_d_text, compiled::String("Press ") + b);
  frame.Line(15);
  kit::UseGlobalFont();
  compiled::Draw_SetHAlign(1);
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_draw_text, RValue_Real(320), RValue_Real(315),
              V(self, VAR_d_text));
  compiled::Draw_SetHAlign(0);
  return result;
}

}  // namespace tarnwick
