// The code, variable and name-slot table of the small test game module; the
// module and any game data built for it expand these same lists.
#pragma once

#include "runtime/code_table.h"

// Code entries in code-index order: X(compiled function, entry name).
#define TESTGAME_CODE(X)                                      \
  X(tkl_Object_obj_test_Step_0, "tkl_Object_obj_test_Step_0") \
  X(tkl_RoomCC_rm_test_Create, "tkl_RoomCC_rm_test_Create")   \
  X(tkl_Script_probe, "tkl_Script_probe")                     \
  X(tkl_Script_inner, "tkl_Script_inner")                     \
  X(tkl_Script_Point, "tkl_Script_Point")                     \
  X(tkl_Script_fail, "tkl_Script_fail")                       \
  X(tkl_Script_add2, "tkl_Script_add2")                       \
  X(tkl_Event_log, "tkl_Event_log")                           \
  X(tkl_Event_fail, "tkl_Event_fail")                         \
  X(tkl_Event_empty, "tkl_Event_empty")

// The game's own variables: slot i has id 100000 + i.
#define TESTGAME_VARIABLES(X) \
  X(px, "px")                 \
  X(py, "py")                 \
  X(seen_a, "seen_a")         \
  X(seen_b, "seen_b")         \
  X(seen_c, "seen_c")         \
  X(callstack, "callstack")   \
  X(room_ran, "room_ran")     \
  X(steps, "steps")

// Built-in variables the code reaches through slots.
#define TESTGAME_BUILTIN_VARIABLES(X) \
  X(x, "x")                           \
  X(room_speed, "room_speed")

// Function-name slots: built-ins and a script used as a value.
#define TESTGAME_FUNCTIONS(X)                   \
  X(test_fail, "test_fail")                     \
  X(test_add, "test_add")                       \
  X(debug_get_callstack, "debug_get_callstack") \
  X(probe_value, "tkl_Script_probe")
