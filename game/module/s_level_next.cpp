// The script asset s_level_next: picks the next level at random, never the level number just
// played, prints it and asks for its room; the asset's top-level code binds it to its global.
#include "script_kit.h"

namespace tarnwick {

namespace {

// Level number n (1 to 10) plays room kLevelRooms[n - 1]; level 0 has no room of its own and
// plays the room of level 1.
constexpr int32_t kLevelRooms[] = {6, 10, 15, 7, 0, 4, 2, 3, 8, 9};
constexpr int32_t kDefaultRoom = 6;

}  // namespace

// s_level_next(): arguments are not read; the result is undefined.
RValue* tkl_Script_s_level_next(CInstance* self, CInstance* other, RValue* result, int32_t,
                                RValue**) {
  compiled::Frame frame("tkl_Script_s_level_next", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_level_next);
  frame.Line(3);
  const RValue top = compiled::Real(10);
  frame.Line(4);
  RValue draw, n;
  compiled::CallBuiltin(self, other, draw, SLOT_FN_random, top);
  compiled::CallBuiltin(self, other, n, SLOT_FN_round, draw);
  frame.Line(5);
  if (n == compiled::GetGlobal(VAR_level_last)) n += 1;
  frame.Line(6);
  RValue wrapped;
  compiled::CallCompiled(tkl_Script_wrap, self, other, wrapped, n, kit::kZero, top);
  frame.Line(7);
  compiled::SetGlobal(VAR_level_last, wrapped);
  frame.Line(8);
  RValue text, ignored;
  compiled::CallBuiltin(self, other, text, SLOT_FN_string, wrapped);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_show_debug_message, text);
  frame.Line(10);
  int32_t room = kDefaultRoom;
  for (int32_t level = 1; level <= 10; ++level) {
    if (wrapped == level) {
      room = kLevelRooms[level - 1];
      break;
    }
  }
  frame.Line(24);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_room_goto, compiled::Real(room));
  return result;
}

// The asset's top-level code: the global s_level_next calls the script.
RValue* tkl_GlobalScript_s_level_next(CInstance* self, CInstance*, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_GlobalScript_s_level_next", self, result);
  frame.Line(1);
  kit::BindGlobal(self, VAR_s_level_next, tkl_Script_s_level_next);
  return result;
}

}  // namespace tarnwick
