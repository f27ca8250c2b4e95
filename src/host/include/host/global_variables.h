// The global built-in variables the host owns: the run state (room, score, lives, health and
// their captions and show flags), the current room's settings, legacy backgrounds and views,
// the game header's identity values, the clock and calendar, the running event, the error
// state and the graphics values; and the host's accessor provider over all built-in names.
#pragma once

#include "runtime/builtin_vars.h"

// The rows of the global group this module owns (run state, the room's settings and backgrounds,
// identity, clock, events, errors); false for other names.
bool GlobalVariables_Find(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);
// The view_* rows over the current room's eight views; false for other names.
bool ViewVariables_Find(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);

// Rows a library above the host supplies (the physics variables): the same shape as the finders
// above. Adding one twice keeps one entry; at most 8 are held.
using HostVariableFinder = bool (*)(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);
void Host_AddVariableFinder(HostVariableFinder finder);

// The accessor provider the runner installs (Variable_SetBuiltinAccessorProvider): the OS
// names, the global and view rows, the added finders, then the rooms library's rows.
void Host_BuiltinAccessor(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);
