// The object obj_mon_big: the heavy ground monster. It falls and lands on walls and planks,
// paces within 128 px of where it was made, and when the player stands in the short rectangle in
// front of it on the ground it brakes, winds up, shakes the camera, fires five bullets in a
// 45-degree spread the way it faces and rests 120 steps. It draws itself with the red hit flash
// and picks its walking or attack frame after each drawing.
#include <cmath>
#include <string>

#include "monster_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;
using compiled::CallCompiled;

constexpr int32_t kWalkSprite = 12, kAttackSprite = 48;
constexpr int32_t kAttackEndSound = 4;
// The last attack frame: shown in the attack's last step, whose clock has run out.
constexpr double kLastAttackFrame = 10;

const RValue kPlayer = RValue_Real(OBJ_obj_player);
const RValue kController = RValue_Real(OBJ_obj_controller);
const RValue kWall = RValue_Real(OBJ_obj_wall);
const RValue kPlank = RValue_Real(OBJ_obj_simi_solid);

using kit::V;
using kit::True;
using kit::Set;
using kit::X;
using kit::Y;
using kit::Sign;
RValue Abs(CInstance* self, CInstance* other, const RValue& v) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_abs, v);
  return out;
}
// collision_circle(x, y, radius, object, precise, notme).
bool Circle(CInstance* self, CInstance* other, const RValue& x, const RValue& y, double radius,
            const RValue& object) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_collision_circle, x, y, RValue_Real(radius), object,
              kit::kOne, kit::kOne);
  return RValue_ToBool(out);
}
// Floor at a point: a wall, or else a plank, within 1 px.
bool Floor(CInstance* self, CInstance* other, const RValue& x, const RValue& y) {
  return Circle(self, other, x, y, 1, kWall) || Circle(self, other, x, y, 1, kPlank);
}
// `atime mod 5 == 0`: the real remainder, with the sign of the dividend, within the epsilon.
bool MultipleOfFive(const RValue& value) {
  return std::fabs(std::fmod(RValue_ToReal(value), 5.0)) <= Math_GetEpsilon();
}

// Steps of the lift out of the floor: room width + room height, which play never needs; a
// monster sunk deeper (or so far out that a pixel's step rounds away) stops there and says so.
int64_t LiftCap(CInstance* self) {
  const double cap = RValue_ToReal(compiled::GetBuiltin(self, SLOT_BV_room_width)) +
                     RValue_ToReal(compiled::GetBuiltin(self, SLOT_BV_room_height));
  return std::isfinite(cap) && cap > 0 && cap < 1e9 ? static_cast<int64_t>(cap) : 0;
}

}  // namespace

TARNWICK_PRE_CREATE(obj_mon_big)

// Create: the parent's values, a 20 px wide body and 30 hit points; frames only as the Draw sets
// them; 48 px below where it was made, airborne; the patrol centred on the starting x.
RValue* tkl_Object_obj_mon_big_Create_0(CInstance* self, CInstance* other, RValue* result,
                                        int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_big_Create_0", self, result);
  RValue temp;
  frame.Line(1);
  CallBuiltin(self, other, temp, SLOT_FN_event_inherited);
  frame.Line(2);
  Set(self, VAR_push_back, 1);
  Set(self, VAR_width, 20);
  compiled::SetBuiltin(self, SLOT_BV_image_speed, kit::kZero);
  Set(self, VAR_vsp, 0);
  Set(self, VAR_hsp, 0);
  Set(self, VAR_hp_max, 30);
  Set(self, VAR_hp, V(self, VAR_hp_max));
  Set(self, VAR_grv, 0.2);
  Set(self, VAR_start_x, X(self));
  frame.Line(12);
  compiled::SetBuiltin(self, SLOT_BV_y, Y(self) + 48);
  frame.Line(13);
  Set(self, VAR_ground, 0);
  Set(self, VAR_attack, 0);
  Set(self, VAR_atime, 120);
  Set(self, VAR_atime_max, V(self, VAR_atime));
  Set(self, VAR_cool_down, 0);
  Set(self, VAR_cool_down_max, 120);
  Set(self, VAR_distance, 128);
  Set(self, VAR_spd, 2);
  frame.Line(21);
  CallBuiltin(self, other, temp, SLOT_FN_choose, RValue_Real(-1), kit::kOne);
  Set(self, VAR_dir, temp);
  return result;
}

// Step: the parent's hits, death (hit points used up or fallen below the room), gravity and
// landing, the lift out of the floor, recoil braking, the patrol, the attack and the move.
RValue* tkl_Object_obj_mon_big_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_big_Step_0", self, result);
  RValue temp, ignored;
  frame.Line(1);
  CallBuiltin(self, other, ignored, SLOT_FN_event_inherited);
  frame.Line(2);
  if (V(self, VAR_hp) == 0 ||
      kit::Greater(Y(self), compiled::GetBuiltin(self, SLOT_BV_room_height)))
    CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy,
                compiled::GetBuiltin(self, SLOT_BV_id));
  // Floor found while rising slower than 3 changes nothing.
  frame.Line(4);
  if (!Floor(self, other, X(self), Y(self) + 33) || V(self, VAR_vsp) < -3) {
    frame.Line(5);
    Set(self, VAR_vsp, V(self, VAR_vsp) + V(self, VAR_grv));
    Set(self, VAR_ground, 0);
  } else if (V(self, VAR_vsp) >= 0) {
    frame.Line(8);
    Set(self, VAR_vsp, 0);
    Set(self, VAR_ground, 1);
  }
  frame.Line(11);
  if (True(self, VAR_ground)) {
    const int64_t cap = LiftCap(self);
    int64_t steps = 0;
    while (Floor(self, other, X(self), Y(self) + 32)) {
      if (steps == cap) {
        const std::string text =
            "obj_mon_big: the lift loop stopped after " + std::to_string(steps) + " steps";
        CallBuiltin(self, other, ignored, SLOT_FN_show_debug_message,
                    compiled::String(text.c_str()));
        break;
      }
      ++steps;
      frame.Line(12);
      compiled::SetBuiltin(self, SLOT_BV_y, Y(self) - 1);
    }
  }
  frame.Line(14);
  if (True(self, VAR_hurt)) {
    if (kit::Greater(Abs(self, other, V(self, VAR_hsp)), RValue_Real(0.3)))
      Set(self, VAR_hsp, V(self, VAR_hsp) - Sign(self, other, V(self, VAR_hsp)) * 0.2);
    else
      Set(self, VAR_hsp, 0);
  }
  // The patrol: going right it turns at the range's end or a wall ahead, and the leftward speed
  // change already comes in that step; going left the rightward change waits for the next.
  frame.Line(19);
  if (V(self, VAR_attack) == 0) {
    frame.Line(20);
    if (V(self, VAR_dir) == 1) {
      if (X(self) < V(self, VAR_start_x) + V(self, VAR_distance) &&
          !Circle(self, other, X(self) + 22, Y(self), 3, kWall)) {
        if (V(self, VAR_hsp) < V(self, VAR_spd))
          Set(self, VAR_hsp, V(self, VAR_hsp) + RValue_Real(0.1));
      } else {
        Set(self, VAR_dir, -1);
      }
    }
    frame.Line(24);
    if (V(self, VAR_dir) == -1) {
      if (kit::Greater(X(self), V(self, VAR_start_x) - V(self, VAR_distance)) &&
          !Circle(self, other, X(self) - 22, Y(self), 3, kWall)) {
        if (kit::Greater(V(self, VAR_hsp), RValue_Real(0) - V(self, VAR_spd)))
          Set(self, VAR_hsp, V(self, VAR_hsp) - RValue_Real(0.1));
      } else {
        Set(self, VAR_dir, 1);
      }
    }
    frame.Line(28);
    if (V(self, VAR_hit_fade) == 0)
      compiled::SetBuiltin(self, SLOT_BV_image_xscale, Sign(self, other, V(self, VAR_hsp)));
    frame.Line(29);
    if (V(self, VAR_hsp) == 0) compiled::SetBuiltin(self, SLOT_BV_image_xscale, kit::kOne);
    frame.Line(30);
    if (kit::Greater(V(self, VAR_cool_down), kit::kZero))
      Set(self, VAR_cool_down, V(self, VAR_cool_down) - 1);
  }
  frame.Line(33);
  if (True(self, VAR_ground) && V(self, VAR_attack) == 0) {
    const RValue x = X(self), y = Y(self);
    CallBuiltin(self, other, temp, SLOT_FN_collision_rectangle, x, y - 16,
                x + V(self, VAR_dir) * 80.0, y + 16, kPlayer, kit::kOne, kit::kOne);
    if (RValue_ToBool(temp) && V(self, VAR_cool_down) == 0) {
      frame.Line(34);
      Set(self, VAR_attack, 1);
      Set(self, VAR_atime, V(self, VAR_atime_max));
    }
  }
  frame.Line(37);
  if (True(self, VAR_attack)) {
    frame.Line(38);
    compiled::SetBuiltin(self, SLOT_BV_image_xscale, V(self, VAR_dir));
    frame.Line(39);
    CallCompiled(tkl_Script_tween, self, other, temp, V(self, VAR_hsp), kit::kZero,
                 RValue_Real(0.5), kit::kZero);
    Set(self, VAR_hsp, temp);
    frame.Line(40);
    if (kit::Greater(V(self, VAR_atime), kit::kZero)) {
      Set(self, VAR_atime, V(self, VAR_atime) - 1);
    } else {
      frame.Line(42);
      Set(self, VAR_attack, 0);
      Set(self, VAR_cool_down, V(self, VAR_cool_down_max));
      CallBuiltin(self, other, ignored, SLOT_FN_audio_play_sound, RValue_Real(kAttackEndSound),
                  RValue_Real(10), kit::kZero);
    }
    frame.Line(47);
    if (V(self, VAR_atime) == 60) {
      // Every controller; none in the room writes nothing.
      Variable_SetOnValueSlot(kController, VAR_cam_shake, ARRAY_INDEX_NONE, RValue_Real(4));
      Variable_SetOnValueSlot(kController, VAR_cam_shake_time, ARRAY_INDEX_NONE, RValue_Real(8));
    }
    frame.Line(51);
    if (kit::Greater(V(self, VAR_atime), RValue_Real(30)) && V(self, VAR_atime) < 60 &&
        MultipleOfFive(V(self, VAR_atime))) {
      const RValue& dir = V(self, VAR_dir);
      RValue bullet;
      CallBuiltin(self, other, bullet, SLOT_FN_instance_create_layer, X(self) + dir * 32.0,
                  Y(self) + 24, compiled::GetBuiltin(self, SLOT_BV_layer) - 1,
                  RValue_Real(OBJ_obj_bullet));
      frame.Line(52);
      RValue facing, spread;
      CallBuiltin(self, other, facing, SLOT_FN_point_direction, X(self), kit::kZero,
                  X(self) + dir * 5.0, kit::kZero);
      CallBuiltin(self, other, spread, SLOT_FN_random, RValue_Real(45));
      compiled::SetOn(bullet, VAR_angle, facing - 22 + spread);
    }
  }
  // Airborne it never moves sideways.
  frame.Line(57);
  if (True(self, VAR_ground)) compiled::SetBuiltin(self, SLOT_BV_x, X(self) + V(self, VAR_hsp));
  frame.Line(58);
  compiled::SetBuiltin(self, SLOT_BV_y, Y(self) + V(self, VAR_vsp));
  return result;
}

// Draw: the monster and its red hit flash, then the sprite and frame of the next drawing: the
// walk advances with the speed; the attack's frame follows its clock.
RValue* tkl_Object_obj_mon_big_Draw_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_big_Draw_0", self, result);
  frame.Line(1);
  compiled::Draw_Self(self);
  frame.Line(2);
  monster::DrawHitFlash(self, other);
  frame.Line(6);
  if (True(self, VAR_ground) && V(self, VAR_attack) == 0) {
    frame.Line(7);
    compiled::SetBuiltin(self, SLOT_BV_sprite_index, RValue_Real(kWalkSprite));
    frame.Line(8);
    compiled::SetBuiltin(self, SLOT_BV_image_index,
                         compiled::GetBuiltin(self, SLOT_BV_image_index) +
                             Abs(self, other, V(self, VAR_hsp) / 6.0));
  }
  frame.Line(10);
  if (True(self, VAR_attack)) {
    const RValue& atime = V(self, VAR_atime);
    frame.Line(11);
    compiled::SetBuiltin(self, SLOT_BV_sprite_index, RValue_Real(kAttackSprite));
    frame.Line(12);
    if (kit::Greater(atime, RValue_Real(90)))
      compiled::SetBuiltin(self, SLOT_BV_image_index,
                           6.0 / Abs(self, other, atime - RValue_Real(90)));
    frame.Line(13);
    if (kit::Greater(atime, RValue_Real(30)) && atime < 60)
      compiled::SetBuiltin(self, SLOT_BV_image_index, RValue_Real(7));
    // 7 + 3 / atime runs from 7 up to 10 as the clock falls to 1; the last attack step, whose
    // clock is 0, would divide by zero, and shows the last frame instead.
    frame.Line(14);
    if (atime < 30) {
      if (kit::Greater(atime, kit::kZero))
        compiled::SetBuiltin(self, SLOT_BV_image_index, 7 + 3.0 / atime);
      else
        compiled::SetBuiltin(self, SLOT_BV_image_index, RValue_Real(kLastAttackFrame));
    }
  }
  return result;
}

}  // namespace tarnwick
