// The object runtime's JSON object: parse and stringify over the JSON layer.
#pragma once

#include <cstdint>

#include "data/json.h"
#include "runtime/value.h"

struct KZObjectBase;
class CInstance;

// Installs the JSON object's start-up step (the last of the runtime's builders).
void Json_InstallObjectRuntime();
// Builds the JSON object and stores it as the global object's member "JSON".
void JS_InitJSONObject();

// JSON value -> object runtime value: objects become ordinary objects (members
// with attributes 7), arrays "Array" objects, null undefined, booleans reals.
void Json_ToJSValue(RValue& out, const JsonObject* node);

void JS_JSON_parse(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_JSON_stringify(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);
