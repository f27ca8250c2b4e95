// The object runtime's library objects: Array, String, Math, Boolean, Number, Date and RegExp. Each builder
// fills its start-up slot; the loader installs them before the prototypes are
// built.
#pragma once

#include <cstdint>

#include "runtime/js_runtime.h"

// Installs the library's start-up steps (JS_SetPrototypeStep).
void JS_InstallObjectLibrary();

// Builders, in start-up order (each relies on the Object and Function prototypes).
void JS_InitArrayPrototype();
void JS_InitStringPrototype();
void JS_InitMathObject();
void JS_InitBooleanPrototype();
void JS_InitNumberPrototype();
void JS_InitDatePrototype();
// RegExp over PCRE; also adds match, replace, search and split to the String prototype.
void JS_InitRegExpPrototype();

// out = a new Number object holding value; false (out untouched) while the
// Number prototype does not exist.
bool JS_NewNumberObject(RValue& out, double value);

// out = a new String object of a string value's text; false (out untouched)
// while the String prototype does not exist.
bool JS_NewStringObject(RValue& out, const RValue& text);
// String.fromCharCode over UTF-16 code units (built-in signature).
void JS_String_fromCharCode(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                            RValue* args);

// Math members (built-in signature; self is ignored).
void JS_Math_max(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Math_min(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Math_pow(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Math_round(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Math_random(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                    RValue* args);
