// The script asset s_player_physics: the player's platform physics. One call moves the player by
// its speeds in short probed steps along the axes of the ground it stands on, decides whether it
// stands or flies, keeps its feet on slopes and platforms, pushes it out of walls, and applies
// gravity after a short fall delay. The asset's top-level code binds the function to its global.
#include <cmath>
#include <string>

#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::Arg;
using compiled::CallBuiltin;
using compiled::CallCompiled;

const RValue kZeroAngle = RValue_Real(0);
const RValue kMaxAngle = RValue_Real(359);
const RValue kFullTurn = RValue_Real(360);

using kit::X;
using kit::Y;
// Each move writes x first, then y, each worked out in double precision before the store rounds
// it to single precision.
void MoveBy(CInstance* self, const RValue& dx, const RValue& dy) {
  compiled::SetBuiltin(self, SLOT_BV_x, X(self) + dx);
  compiled::SetBuiltin(self, SLOT_BV_y, Y(self) + dy);
}

// The probe `probe`(x, y, distance, asin, acos) asked at the current position, as a truth value.
bool Probe(CompiledFunction probe, CInstance* self, CInstance* other, const RValue& distance) {
  RValue answer;
  const RValue x = X(self), y = Y(self);
  CallCompiled(probe, self, other, answer, x, y, distance, kit::Own(self, VAR_asin),
               kit::Own(self, VAR_acos));
  return RValue_ToBool(answer);
}

// s_collision_main(x, y, argument1, argument0, asin, acos): the foot probe.
bool Feet(CInstance* self, CInstance* other, const RValue& a0, const RValue& a1) {
  RValue answer;
  const RValue x = X(self), y = Y(self);
  CallCompiled(tkl_Script_s_collision_main, self, other, answer, x, y, a1, a0,
               kit::Own(self, VAR_asin), kit::Own(self, VAR_acos));
  return RValue_ToBool(answer);
}

double Magnitude(const RValue& v) {
  return std::fabs(v.Kind() == VALUE_REAL ? v.real : RValue_ToReal(v));
}

// One of the four stepwise loops: steps of `length` while the counter is below |speed| and the
// probe finds the way free; the speed is read afresh before each step.
void StepLoop(CInstance* self, CInstance* other, int32_t speedVariable, CompiledFunction probe,
              const RValue& distance, double length, int sx, int sy, bool alongGround) {
  RValue counter = kit::kZero;
  for (;;) {
    const RValue limit = RValue_Real(Magnitude(kit::Own(self, speedVariable)));
    if (!(counter < limit)) break;
    if (Probe(probe, self, other, distance)) break;
    const RValue& s = kit::Own(self, VAR_asin);
    const RValue& c = kit::Own(self, VAR_acos);
    // Along the ground the step is (c, -s) times the length, along the down axis (s, c).
    if (alongGround) {
      compiled::SetBuiltin(self, SLOT_BV_x, X(self) + (sx * length) * c);
      compiled::SetBuiltin(self, SLOT_BV_y, Y(self) + (sy * length) * kit::Own(self, VAR_asin));
    } else {
      compiled::SetBuiltin(self, SLOT_BV_x, X(self) + (sx * length) * s);
      compiled::SetBuiltin(self, SLOT_BV_y, Y(self) + (sy * length) * kit::Own(self, VAR_acos));
    }
    counter += length;
  }
}

// The pixel loops of the slope following end when their probe clears. A player deep inside a
// tall solid, or so far out that a one-pixel step rounds back to the same single-precision
// coordinate, would keep a loop going for ever and freeze the game in one step; each loop stops
// after room width + room height steps, which play never needs, and says so on the console.
class LoopCap {
 public:
  LoopCap(CInstance* self, const char* name) : name_(name) {
    const RValue w = compiled::GetBuiltin(self, SLOT_BV_room_width);
    const RValue h = compiled::GetBuiltin(self, SLOT_BV_room_height);
    const double cap = RValue_ToReal(w) + RValue_ToReal(h);
    cap_ = std::isfinite(cap) && cap > 0 ? static_cast<int64_t>(cap) : 0;
  }
  // True while another step may be taken; the first refusal writes the console line.
  bool Allow(CInstance* self, CInstance* other) {
    if (steps_ < cap_) {
      ++steps_;
      return true;
    }
    const std::string text = std::string("s_player_physics: the ") + name_ + " loop stopped after " +
                             std::to_string(steps_) + " steps";
    RValue ignored;
    CallBuiltin(self, other, ignored, SLOT_FN_show_debug_message, compiled::String(text.c_str()));
    return false;
  }

 private:
  const char* name_;
  int64_t cap_ = 0;
  int64_t steps_ = 0;
};

// One wrap step of an angle: at least 360 loses a turn, then below 0 gains one (each test once).
RValue WrapOnce(const RValue& angle) {
  RValue a = angle;
  if (a >= 360) a -= kFullTurn;
  if (a < 0) a += kFullTurn;
  return a;
}

// The sine of an angle in degrees as the physics takes it: sin(angle * pi / 180), snapped.
RValue SinDegrees(CInstance* self, CInstance* other, const RValue& angle) {
  RValue radians, out;
  CallBuiltin(self, other, radians, SLOT_FN_degtorad, angle);
  CallBuiltin(self, other, out, SLOT_FN_sin, radians);
  return out;
}
RValue CosDegrees(CInstance* self, CInstance* other, const RValue& angle) {
  RValue out;
  CallBuiltin(self, other, out, SLOT_FN_dcos, angle);
  return out;
}

RValue Wrap(CInstance* self, CInstance* other, const RValue& angle) {
  RValue out;
  CallCompiled(tkl_Script_wrap, self, other, out, angle, kZeroAngle, kMaxAngle);
  return out;
}

}  // namespace

// s_player_physics(vertical, horizontal, unused): the five stages of one step of the player's
// movement; the result is always undefined.
RValue* tkl_Script_s_player_physics(CInstance* self, CInstance* other, RValue* result,
                                    int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_player_physics", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_player_physics);
  const RValue& a0 = Arg(argc, args, 0);
  const RValue& a1 = Arg(argc, args, 1);
  RValue temp;

  // Speed limit: both speeds into [-limit, limit], without tolerance.
  frame.Line(12);
  {
    const RValue limit = RValue_Real(RValue_ToReal(kit::Own(self, VAR_spd_limmit)));
    const RValue low = RValue_Real(-limit.real);
    CallBuiltin(self, other, temp, SLOT_FN_clamp, kit::Own(self, VAR_hsp), low, limit);
    compiled::Set(self, VAR_hsp, temp);
    frame.Line(13);
    CallBuiltin(self, other, temp, SLOT_FN_clamp, kit::Own(self, VAR_vsp), low, limit);
    compiled::Set(self, VAR_vsp, temp);
  }

  // Platform contact: the one-way and the moving platform under the feet, the latter dropped on
  // a head bump.
  frame.Line(20);
  CallCompiled(tkl_Script_s_collision_one_way, self, other, temp, a1, a0);
  compiled::Set(self, VAR_one_way, temp);
  frame.Line(21);
  CallCompiled(tkl_Script_s_collision_platform, self, other, temp, a1, a0);
  compiled::Set(self, VAR_platform, temp);
  frame.Line(23);
  if (Probe(tkl_Script_s_collision_top, self, other, a0) &&
      !kit::IsUndefined(self, kit::Own(self, VAR_platform))) {
    frame.Line(25);
    compiled::Set(self, VAR_platform, kit::kNoone);
  }

  // Stepwise motion: half pixels along the ground, whole pixels along the down axis.
  frame.Line(34);
  if (kit::Greater(kit::Own(self, VAR_hsp), kit::kZero)) {
    frame.Line(36);
    StepLoop(self, other, VAR_hsp, tkl_Script_s_collision_right, a1, 0.5, 1, -1, true);
  }
  frame.Line(42);
  if (kit::Own(self, VAR_hsp) < 0) {
    frame.Line(44);
    StepLoop(self, other, VAR_hsp, tkl_Script_s_collision_left, a1, 0.5, -1, 1, true);
  }
  frame.Line(52);
  if (kit::Greater(kit::Own(self, VAR_vsp), kit::kZero)) {
    frame.Line(54);
    StepLoop(self, other, VAR_vsp, tkl_Script_s_collision_under, a0, 1, 1, 1, false);
  }
  frame.Line(64);
  if (kit::Own(self, VAR_vsp) < 0) {
    frame.Line(66);
    StepLoop(self, other, VAR_vsp, tkl_Script_s_collision_top, a0, 1, -1, -1, false);
  }

  // Ground contact: a standing player whose under probe misses and whose line probes do not
  // both hit leaves the ground; an airborne one over ground, not moving away, lands.
  frame.Line(78);
  const RValue underReach = a0 * 1.1;
  if (RValue_ToBool(kit::Own(self, VAR_ground)) &&
      !Probe(tkl_Script_s_collision_under, self, other, underReach) &&
      !(Probe(tkl_Script_s_collision_line_left, self, other, a1) &&
        Probe(tkl_Script_s_collision_line_right, self, other, a1))) {
    frame.Line(80);
    compiled::Set(self, VAR_angle, kit::Own(self, VAR_grangle));
    frame.Line(81);
    compiled::Set(self, VAR_angle, Wrap(self, other, kit::Own(self, VAR_angle)));
    frame.Line(82);
    compiled::Set(self, VAR_ground, kit::kZero);
  }
  frame.Line(90);
  if (!RValue_ToBool(kit::Own(self, VAR_ground)) &&
      Probe(tkl_Script_s_collision_under, self, other, underReach) &&
      kit::Own(self, VAR_vsp) >= 0) {
    frame.Line(92);
    compiled::Set(self, VAR_ground, kit::kOne);
    frame.Line(93);
    {
      const RValue x = X(self), y = Y(self);
      const RValue depth = a0 * 1.2;
      CallCompiled(tkl_Script_s_find_angle, self, other, temp, x, y, kit::Own(self, VAR_angle), a1,
                   depth);
      compiled::Set(self, VAR_angle, temp);
    }
    frame.Line(94);
    compiled::Set(self, VAR_angle, Wrap(self, other, kit::Own(self, VAR_angle)));
    frame.Line(95);
    {
      const RValue radians = kit::Own(self, VAR_angle) * 3.141592653589793 / 180.0;
      CallBuiltin(self, other, temp, SLOT_FN_sin, radians);
      compiled::Set(self, VAR_asin, temp);
    }
    frame.Line(96);
    compiled::Set(self, VAR_acos, CosDegrees(self, other, kit::Own(self, VAR_angle)));
    frame.Line(97);
    compiled::Set(self, VAR_vsp, kit::kZero);
  }

  // Slope following: out of the surface, down onto a one-way platform in reach, else one pixel
  // towards the surface; then out of walls on either side, halving a speed into the wall.
  frame.Line(105);
  if (RValue_ToBool(kit::Own(self, VAR_ground))) {
    frame.Line(107);
    LoopCap lift(self, "lift");
    while (Feet(self, other, a0, a1) && lift.Allow(self, other)) {
      frame.Line(109);
      MoveBy(self, RValue_Real(0) - kit::Own(self, VAR_asin), RValue_Real(0) - kit::Own(self, VAR_acos));
      frame.Line(107);
    }
    frame.Line(113);
    LoopCap snap(self, "snap");
    while (!Feet(self, other, a0, a1) &&
           Probe(tkl_Script_s_collision_ground, self, other, a0) && snap.Allow(self, other)) {
      frame.Line(115);
      MoveBy(self, kit::Own(self, VAR_asin), kit::Own(self, VAR_acos));
      frame.Line(113);
    }
    frame.Line(119);
    if (!Feet(self, other, a0, a1) && !Probe(tkl_Script_s_collision_ground, self, other, a0)) {
      frame.Line(121);
      MoveBy(self, kit::Own(self, VAR_asin), kit::Own(self, VAR_acos));
    }
  }
  frame.Line(125);
  {
    LoopCap right(self, "right wall");
    while (Probe(tkl_Script_s_collision_right, self, other, a1) && right.Allow(self, other)) {
      frame.Line(127);
      MoveBy(self, RValue_Real(0) - kit::Own(self, VAR_acos), kit::Own(self, VAR_asin));
      frame.Line(128);
      if (kit::Greater(kit::Own(self, VAR_hsp), kit::kZero))
        compiled::Set(self, VAR_hsp, kit::Own(self, VAR_hsp) / 2.0);
      frame.Line(125);
    }
  }
  frame.Line(130);
  {
    LoopCap left(self, "left wall");
    while (Probe(tkl_Script_s_collision_left, self, other, a1) && left.Allow(self, other)) {
      frame.Line(131);
      MoveBy(self, kit::Own(self, VAR_acos), RValue_Real(0) - kit::Own(self, VAR_asin));
      frame.Line(132);
      if (kit::Own(self, VAR_hsp) < 0) compiled::Set(self, VAR_hsp, kit::Own(self, VAR_hsp) / 2.0);
      frame.Line(130);
    }
  }

  // Gravity once the fall delay has run out; the delay refilled on the ground and counted down
  // in the air.
  frame.Line(140);
  if (!RValue_ToBool(kit::Own(self, VAR_ground)) && kit::Own(self, VAR_fall_delay) <= 0) {
    frame.Line(141);
    compiled::Set(self, VAR_vsp, kit::Own(self, VAR_vsp) + kit::Own(self, VAR_grv));
  }
  frame.Line(145);
  if (!RValue_ToBool(kit::Own(self, VAR_ground))) {
    frame.Line(147);
    if (kit::Own(self, VAR_fall_delay) > 0)
      compiled::Set(self, VAR_fall_delay, kit::Own(self, VAR_fall_delay) - 1);
    frame.Line(148);
    if (kit::Own(self, VAR_fall_delay) < 0) compiled::Set(self, VAR_fall_delay, kit::kZero);
  } else {
    frame.Line(152);
    compiled::Set(self, VAR_fall_delay, kit::Own(self, VAR_fall_delay_max));
  }

  // A turn of more than 50 degrees away from the gravity angle takes the player off the ground.
  frame.Line(156);
  CallBuiltin(self, other, temp, SLOT_FN_angle_difference, kit::Own(self, VAR_angle),
              kit::Own(self, VAR_grangle));
  if (kit::Greater(RValue_Real(Magnitude(temp)), RValue_Real(50)) &&
      RValue_ToBool(kit::Own(self, VAR_ground))) {
    frame.Line(158);
    compiled::Set(self, VAR_ground, kit::kZero);
    frame.Line(159);
    {
      const RValue sum = kit::Own(self, VAR_asin) + kit::Own(self, VAR_acos);
      compiled::Set(self, VAR_hsp, kit::Own(self, VAR_hsp) - sum);
    }
    frame.Line(160);
    compiled::Set(self, VAR_vsp, kit::Own(self, VAR_vsp) - 1);
  }

  // The ground angle measured again under both edges; in the air the gravity angle.
  frame.Line(169);
  if (RValue_ToBool(kit::Own(self, VAR_ground)) &&
      Probe(tkl_Script_s_collision_line_left, self, other, a1) &&
      Probe(tkl_Script_s_collision_line_right, self, other, a1)) {
    frame.Line(171);
    {
      const RValue x = X(self), y = Y(self);
      const RValue depth = a0 * 2.2;
      CallCompiled(tkl_Script_s_find_angle, self, other, temp, x, y, kit::Own(self, VAR_angle), a1,
                   depth);
      compiled::Set(self, VAR_angle, temp);
    }
    frame.Line(173);
    compiled::Set(self, VAR_angle, WrapOnce(kit::Own(self, VAR_angle)));
  }
  frame.Line(177);
  if (!RValue_ToBool(kit::Own(self, VAR_ground))) {
    frame.Line(179);
    compiled::Set(self, VAR_angle, kit::Own(self, VAR_grangle));
    frame.Line(180);
    compiled::Set(self, VAR_angle, WrapOnce(kit::Own(self, VAR_angle)));
  }
  frame.Line(183);
  compiled::Set(self, VAR_grangle, WrapOnce(kit::Own(self, VAR_grangle)));
  frame.Line(185);
  compiled::Set(self, VAR_acos, CosDegrees(self, other, kit::Own(self, VAR_angle)));
  frame.Line(186);
  compiled::Set(self, VAR_asin, SinDegrees(self, other, kit::Own(self, VAR_angle)));
  frame.Line(187);
  compiled::Set(self, VAR_gcos, CosDegrees(self, other, kit::Own(self, VAR_grangle)));
  frame.Line(188);
  compiled::Set(self, VAR_gsin, SinDegrees(self, other, kit::Own(self, VAR_grangle)));
  return result;
}

// The asset's top-level code: the function's method value in the global of its name.
RValue* tkl_GlobalScript_s_player_physics(CInstance* self, CInstance*, RValue* result, int32_t,
                                          RValue**) {
  compiled::Frame frame("tkl_GlobalScript_s_player_physics", self, result);
  frame.Line(3);
  kit::BindGlobal(self, VAR_s_player_physics, tkl_Script_s_player_physics);
  return result;
}

}  // namespace tarnwick
