// The accessors of the keyboard and mouse built-in variables (keyboard_key, keyboard_lastkey,
// keyboard_lastchar, keyboard_string, mouse_button, mouse_lastbutton) over the input state, and
// the read-only event_data.
#pragma once

#include "runtime/builtin_vars.h"

// Fills the getter and setter of one of those names; leaves both untouched for any other name,
// so the owner of the accessor provider can ask it first.
void IO_BuiltinAccessor(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);
