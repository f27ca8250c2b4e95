// The game's code entries, variable names and name slots: the one table that both the compiled
// game module and the game data file are made from.
#pragma once

#include "runtime/code_table.h"

// Code entries in code-index order: X(compiled function, entry name). Entries named
// "tkl_Script_" are script bodies; "tkl_GlobalScript_" entries run at global initialisation.
#define TARNWICK_CODE(X)                                          \
  X(tkl_Script_wrap, "tkl_Script_wrap")                           \
  X(tkl_GlobalScript_init, "tkl_GlobalScript_init")               \
  X(tkl_Object_obj_timer_Create_0, "tkl_Object_obj_timer_Create_0") \
  X(tkl_Object_obj_timer_Alarm_0, "tkl_Object_obj_timer_Alarm_0")   \
  X(tkl_Object_obj_timer_Other_3, "tkl_Object_obj_timer_Other_3")

// The game's own variables: slot i has id 100000 + i.
#define TARNWICK_VARIABLES(X) \
  X(wrapped, "wrapped")       \
  X(wrap_calls, "wrap_calls")

// Built-in variables the code reaches through slots.
#define TARNWICK_BUILTIN_VARIABLES(X) X(room_speed, "room_speed")

// Function-name slots: built-ins and scripts used as values.
#define TARNWICK_FUNCTIONS(X)                   \
  X(debug_get_callstack, "debug_get_callstack") \
  X(wrap_value, "tkl_Script_wrap")              \
  X(alarm_set, "alarm_set")                     \
  X(game_end, "game_end")                       \
  X(show_debug_message, "show_debug_message")
