// The least of the object runtime that the error path and compiled code need:
// new structs, ordinary objects, native function objects, method values and
// the default text of structs. The object runtime replaces the hooks and
// prototypes behind them.
#pragma once

#include <cstdint>

#include "runtime/function.h"
#include "runtime/value.h"

struct KZObjectBase;

// value = a new empty struct (kind 6), default kind unset. The old payload is freed.
void RValue_NewStruct(RValue& value);
// value = a new function object (kind 6, a CScriptRef) with no routine yet.
void RValue_NewScriptRef(RValue& value);
// value = a new struct prepared as an ordinary object: flags bit 0, class text
// "Object" (the object runtime's prototype when one is attached).
void JS_InitOrdinaryObject(RValue& value);
// A new function object wrapping a native built-in: class text "Function",
// flags bit 0, "length" = length; constructible sets the constructor flag.
KZObjectBase* JS_NewFunctionObject(BuiltinRoutine routine, int32_t length, bool constructible);
// value = a new method (kind 6, a CScriptRef) whose compiled routine is
// `function`; a non-null bound self is kept as its bound self. When a script's
// compiled entry is that function the method takes its static struct.
void RValue_MakeMethod(RValue& value, CompiledFunction function, KZObjectBase* boundSelf);
// The default toString of structs: "{ name : value, ... }" of self's members
// in map order (unset members skipped), "{  }" when it has none.
void JS_StructToString(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);
