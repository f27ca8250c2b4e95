// The script asset MUST_HAVE_SCRITPS: the small utility scripts every moving object calls (wrap,
// tween, Approach, wave, jumpindirection, chance, Hitlag, size_ajust) and the asset's top-level
// code, which binds each of them to a global of its name.
#include <algorithm>
#include <cmath>

#include "data/timing.h"
#include "script_kit.h"

namespace tarnwick {

using compiled::Arg;

// wrap(value, min, max): whole values wrap into min..max inclusive (period max - min + 1),
// other values with the period max - min. A range with min above max has no period: the value
// comes back as given, where the loops would never end.
RValue* tkl_Script_wrap(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_wrap", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_wrap);
  frame.Line(8);
  RValue value = Arg(argc, args, 0);
  frame.Line(9);
  RValue max = Arg(argc, args, 2);
  frame.Line(10);
  RValue min = Arg(argc, args, 1);
  if (max < min) {
    *result = value;
    return result;
  }
  frame.Line(12);
  const double real = value.Kind() == VALUE_REAL ? value.real : RValue_ToReal(value);
  if (std::fabs(std::fmod(real, 1.0)) <= Math_GetEpsilon()) {
    for (;;) {
      frame.Line(14);
      if (!(kit::Greater(value, max) || value < min)) break;
      frame.Line(16);
      if (kit::Greater(value, max)) {
        frame.Line(18);
        value = ((min + value) - max) - 1;
      } else {
        frame.Line(20);
        if (value < min) {
          frame.Line(22);
          value = ((max + value) - min) + 1;
        }
      }
    }
    frame.Line(27);
    *result = value;
    return result;
  }
  frame.Line(31);
  RValue old = Arg(argc, args, 0) + 1;
  for (;;) {
    frame.Line(32);
    if (value == old) break;
    frame.Line(34);
    old = value;
    frame.Line(35);
    if (value < min) {
      frame.Line(36);
      value = max - (min - value);
    } else {
      frame.Line(37);
      if (kit::Greater(value, max)) {
        frame.Line(38);
        value = min + (value - max);
      }
    }
  }
  frame.Line(42);
  *result = value;
  return result;
}

// tween(value, target, amount, snap): one fixed step of `amount` toward target; within `snap`
// (when given and not 0) the value lands on target first.
RValue* tkl_Script_tween(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                         RValue** args) {
  compiled::Frame frame("tkl_Script_tween", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_tween);
  frame.Line(58);
  RValue value = Arg(argc, args, 0);
  frame.Line(59);
  RValue target = Arg(argc, args, 1);
  frame.Line(60);
  RValue amount = Arg(argc, args, 2);
  frame.Line(61);
  RValue snap = Arg(argc, args, 3);
  frame.Line(63);
  if (target == value) {
    *result = value;
    return result;
  }
  frame.Line(65);
  RValue distance;
  compiled::CallBuiltin(self, other, distance, SLOT_FN_point_distance, value, kit::kZero, target,
                        kit::kZero);
  if (kit::LessEq(distance, snap) && !(snap == 0)) {
    frame.Line(66);
    value = target;
  }
  frame.Line(67);
  value += Math_Sign(RValue_ToReal(target - value)) * amount;
  frame.Line(69);
  *result = value;
  return result;
}

// Approach(value, target, step): step toward target without passing it.
RValue* tkl_Script_Approach(CInstance* self, CInstance*, RValue* result, int32_t argc,
                            RValue** args) {
  compiled::Frame frame("tkl_Script_Approach", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_Approach);
  RValueArgs a(argc, 3, args);
  frame.Line(85);
  if (a[0] < a[1]) {
    frame.Line(87);
    a[0] += a[2];
    frame.Line(88);
    if (kit::Greater(a[0], a[1])) {
      frame.Line(89);
      *result = a[1];
      return result;
    }
  } else {
    frame.Line(93);
    a[0] -= a[2];
    frame.Line(94);
    if (a[0] < a[1]) {
      frame.Line(95);
      *result = a[1];
      return result;
    }
  }
  frame.Line(97);
  *result = a[0];
  return result;
}

// wave(from, to, duration, offset): a sine between from and to with a period of `duration`
// seconds of real time, shifted by `offset` periods; leaves the half range in the caller's a4.
RValue* tkl_Script_wave(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                        RValue** args) {
  compiled::Frame frame("tkl_Script_wave", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_wave);
  const RValue& from = Arg(argc, args, 0);
  const RValue& to = Arg(argc, args, 1);
  const RValue& duration = Arg(argc, args, 2);
  const RValue& offset = Arg(argc, args, 3);
  frame.Line(115);
  compiled::Set(self, VAR_a4, (to - from) * 0.5);
  frame.Line(116);
  const RValue now = compiled::GetBuiltin(self, SLOT_BV_current_time);
  const RValue shift = duration * offset;
  const RValue seconds = now * 0.001;
  const RValue sum = shift + seconds;
  const RValue periods = sum / duration;
  const RValue radians = periods * 6.283185307179586;
  RValue sine;
  compiled::CallBuiltin(self, other, sine, SLOT_FN_sin, radians);
  const RValue swing = sine * kit::Own(self, VAR_a4);
  const RValue middle = from + kit::Own(self, VAR_a4);
  *result = middle + swing;
  return result;
}

// jumpindirection(length, direction): moves the caller by lengthdir, in single precision.
RValue* tkl_Script_jumpindirection(CInstance* self, CInstance*, RValue* result, int32_t argc,
                                   RValue** args) {
  compiled::Frame frame("tkl_Script_jumpindirection", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jumpindirection);
  frame.Line(129);
  RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
  x += static_cast<double>(
      Math_LengthDirX(static_cast<float>(RValue_ToReal(Arg(argc, args, 0))),
                      static_cast<float>(RValue_ToReal(Arg(argc, args, 1)))));
  compiled::SetBuiltin(self, SLOT_BV_x, x);
  frame.Line(130);
  RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
  y += static_cast<double>(
      Math_LengthDirY(static_cast<float>(RValue_ToReal(Arg(argc, args, 0))),
                      static_cast<float>(RValue_ToReal(Arg(argc, args, 1)))));
  compiled::SetBuiltin(self, SLOT_BV_y, y);
  return result;
}

// chance(p): the real 1 with probability p, else the real 0 (one random draw).
RValue* tkl_Script_chance(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  compiled::Frame frame("tkl_Script_chance", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_chance);
  frame.Line(143);
  const RValue draw = compiled::Real(Math_Random(1.0));
  *result = compiled::Real(kit::Greater(Arg(argc, args, 0), draw) ? 1 : 0);
  return result;
}

// Hitlag(milliseconds): the hit-stop. Nothing else on the main thread runs until current_time
// has moved on by that much; the wait sleeps instead of spinning on the clock.
RValue* tkl_Script_Hitlag(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  compiled::Frame frame("tkl_Script_Hitlag", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_Hitlag);
  frame.Line(155);
  const RValue time = Arg(argc, args, 0);
  frame.Line(156);
  const RValue end = compiled::GetBuiltin(self, SLOT_BV_current_time) + time;
  frame.Line(158);
  for (;;) {
    const RValue now = compiled::GetBuiltin(self, SLOT_BV_current_time);
    if (!(now < end)) break;
    const double left = RValue_ToReal(end - now);
    Timing_Sleep(std::max<int64_t>(1, static_cast<int64_t>(std::ceil(left * 1000.0))));
  }
  return result;
}

// size_ajust(): view 0's port and the window at 640 x 360 times global screen_size; the window
// is centred on the call after a resize request, when the resize has been applied.
RValue* tkl_Script_size_ajust(CInstance* self, CInstance* other, RValue* result, int32_t,
                              RValue**) {
  compiled::Frame frame("tkl_Script_size_ajust", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_size_ajust);
  RValue temp;
  frame.Line(166);
  const RValue w = compiled::Real(640);
  frame.Line(167);
  const RValue h = compiled::Real(360);
  frame.Line(169);
  if (RValue_ToBool(compiled::GetGlobal(VAR_wind_center))) {
    frame.Line(171);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_window_center);
    compiled::SetGlobal(VAR_wind_center, compiled::Real(0));
  }
  frame.Line(174);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_view_get_wport, kit::kZero);
  if (!(temp == w * compiled::GetGlobal(VAR_screen_size))) {
    frame.Line(176);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_view_set_wport, kit::kZero,
                          w * compiled::GetGlobal(VAR_screen_size));
  }
  frame.Line(178);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_view_get_hport, kit::kZero);
  if (!(temp == h * compiled::GetGlobal(VAR_screen_size))) {
    frame.Line(180);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_view_set_hport, kit::kZero,
                          h * compiled::GetGlobal(VAR_screen_size));
  }
  frame.Line(183);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_window_get_width);
  if (!(temp == w * compiled::GetGlobal(VAR_screen_size))) {
    frame.Line(185);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_window_set_size,
                          w * compiled::GetGlobal(VAR_screen_size),
                          h * compiled::GetGlobal(VAR_screen_size));
    frame.Line(198);
    compiled::SetGlobal(VAR_wind_center, compiled::Real(1));
  }
  return result;
}

// The asset's top-level code: each script's method value in the global of its name.
RValue* tkl_GlobalScript_MUST_HAVE_SCRITPS(CInstance* self, CInstance*, RValue* result, int32_t,
                                           RValue**) {
  compiled::Frame frame("tkl_GlobalScript_MUST_HAVE_SCRITPS", self, result);
  const struct {
    int32_t line, variable;
    CompiledFunction function;
  } bindings[] = {
      {6, VAR_wrap, tkl_Script_wrap},
      {54, VAR_tween, tkl_Script_tween},
      {75, VAR_Approach, tkl_Script_Approach},
      {103, VAR_wave, tkl_Script_wave},
      {125, VAR_jumpindirection, tkl_Script_jumpindirection},
      {137, VAR_chance, tkl_Script_chance},
      {153, VAR_Hitlag, tkl_Script_Hitlag},
      {163, VAR_size_ajust, tkl_Script_size_ajust},
  };
  for (const auto& b : bindings) {
    frame.Line(b.line);
    kit::BindGlobal(self, b.variable, b.function);
  }
  return result;
}

}  // namespace tarnwick
