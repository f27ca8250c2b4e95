// The registration lists of the math family (math, string, array, type and
// method built-ins) and of the variable built-ins, as tables in registration
// order, and the calls that hand them to the built-in registry.
#pragma once

#include <cstdint>

#include "runtime/function.h"
#include "runtime/value.h"

// The math family's list (138 registrations) in registration order.
const BuiltinListEntry* Function_MathList(int32_t* count);
// The variable built-ins (16 registrations) in registration order.
const BuiltinListEntry* Function_VariableList(int32_t* count);
// The collector built-ins (6 registrations: gc_collect, gc_enable, gc_is_enabled,
// gc_get_stats, gc_target_frame_time, gc_get_target_frame_time) in registration order.
const BuiltinListEntry* Function_GcList(int32_t* count);
// Registers the collector built-ins in order (part of the miscellaneous list, registered only
// for game data of major version 2 or more).
void Function_Gc_Register();
// Registers the math family's list with Function_Register, in order, so the
// names take consecutive registry indices.
void Function_Math_Register();
// Registers the variable built-ins in order (part of the miscellaneous list).
void Function_Variable_Register();
// The routine registered under name in either list, or null (tests, tools).
BuiltinRoutine Builtin_FindRoutine(const char* name);

// Forgets the shared method prototype (after the collector freed every object:
// tests and restarts).
void Builtins_Shutdown();
