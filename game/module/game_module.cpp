// The game's compiled scripts and global initialisation code, and the module's link record.
#include "game_module.h"

#include <cmath>

namespace tarnwick {

CODE_TABLE_DEFINE_LINK(Link_GetCompiledCodeInfo, TARNWICK_CODE, TARNWICK_VARIABLES,
                       TARNWICK_BUILTIN_VARIABLES, TARNWICK_FUNCTIONS)

// function wrap(value, limit): value wrapped into [0, limit); a limit of 0 keeps the value.
RValue* tkl_Script_wrap(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                        RValue** args) {
  compiled::Frame frame("tkl_Script_wrap", self, result);
  RValue value, limit;
  compiled::StaticStruct(SLOT_CODE_tkl_Script_wrap);
  value = compiled::Arg(argc, args, 0);
  limit = compiled::Arg(argc, args, 1);
  frame.Line(1);
  const double v = RValue_ToReal(value);
  const double n = RValue_ToReal(limit);
  frame.Line(2);
  *result = compiled::Real(n == 0 ? v : v - std::floor(v / n) * n);
  frame.Line(3);
  RValue calls = compiled::GetGlobal(VAR_wrap_calls);
  calls += 1;
  compiled::SetGlobal(VAR_wrap_calls, calls);
  return result;
}

// The global script's top-level code: global.wrapped = wrap(370, 360).
RValue* tkl_GlobalScript_init(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                              RValue** args) {
  compiled::Frame frame("tkl_GlobalScript_init", self, result);
  RValue temp;
  frame.Line(1);
  compiled::SetGlobal(VAR_wrap_calls, compiled::Real(0));
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_wrap, self, other, temp, compiled::Real(370),
                         compiled::Real(360));
  compiled::SetGlobal(VAR_wrapped, temp);
  return result;
}

// A timer object that ends the game the way a player does: its Create event sets alarm 0 to
// 30 steps, the alarm calls game_end, and its Game End event says so in the log.
RValue* tkl_Object_obj_timer_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_timer_Create_0", self);
  RValue temp;
  frame.Line(1);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_alarm_set, compiled::Real(0),
                        compiled::Real(30));
  return result;
}

RValue* tkl_Object_obj_timer_Alarm_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_timer_Alarm_0", self);
  RValue temp;
  frame.Line(1);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_game_end);
  return result;
}

RValue* tkl_Object_obj_timer_Other_3(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_timer_Other_3", self);
  RValue temp;
  frame.Line(1);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_show_debug_message,
                        compiled::String("Game End"));
  return result;
}

}  // namespace tarnwick
