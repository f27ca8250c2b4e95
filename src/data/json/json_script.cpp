// The object runtime's JSON object. The text is read and written by the JSON
// layer; this file maps its trees to and from the runtime's objects.
#include "data/json_script.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "data/json_convert.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"

namespace {

constexpr uint32_t kMemberAttributes =
    PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;
constexpr uint32_t kMethodAttributes = PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;

struct JsonRelease {
  void operator()(JsonObject* node) const { JsonObject_Put(node); }
};
using JsonPtr = std::unique_ptr<JsonObject, JsonRelease>;


bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void AddFunction(KZObjectBase* holder, const char* name, BuiltinRoutine routine) {
  RValue function;
  function.kind = VALUE_OBJECT;
  function.obj = JS_NewFunctionObject(routine, 0, false);
  JS_SetMember(holder, name, function, kMethodAttributes);
}

}  // namespace

void Json_ToJSValue(RValue& out, const JsonObject* node) {
  switch (JsonObject_GetType(node)) {
    case JSON_TYPE_OBJECT: {
      JS_InitOrdinaryObject(out);
      KZObjectBase* object = out.obj;
      GCRootScope keep(object);
      for (const JsonLinkEntry* e = JsonObject_ObjectFirst(node); e != nullptr; e = e->next) {
        RValue member;
        Json_ToJSValue(member, e->value);
        JS_SetMember(object, e->key, member, kMemberAttributes);
      }
      break;
    }
    case JSON_TYPE_ARRAY: {
      const int32_t n = JsonObject_ArrayLength(node);
      JS_NewArrayObject(out, static_cast<uint32_t>(n));
      KZObjectBase* store = JS_ArrayElementStore(out.obj);
      if (store == nullptr) return;
      GCRootScope keep(out.obj);
      for (int32_t i = 0; i < n; ++i) {
        RValue item;
        Json_ToJSValue(item, JsonObject_ArrayGet(node, i));
        JS_Array_SetElement(store, static_cast<uint32_t>(i), item);
      }
      break;
    }
    case JSON_TYPE_NULL:
      out.Free();
      out.kind = VALUE_UNDEFINED;
      break;
    default:
      Json_ToValue(out, node);  // booleans and numbers as reals, "@i64@" texts as int64
      break;
  }
}

void JS_JSON_parse(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  RValue undefined;
  const int status = F_JS_ToString(text, argc > 0 ? args[0] : undefined);
  if (status == 2) return;
  if (status != 0) {
    JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    return;
  }
  const char* bytes = RValue_StringOrEmpty(text);
  const size_t length = strlen(bytes);
  JsonError error = JSON_OK;
  size_t stop = 0;
  JsonPtr tree(Json_ParseUntil(bytes, length, &error, &stop));
  if (error == JSON_OK) {
    // White space may follow the value; anything else is trailing text.
    while (stop < length && IsJsonSpace(bytes[stop])) ++stop;
    if (stop < length) {
      char message[96];
      snprintf(message, sizeof message,
               "JSON.parse - unexpected non-whitespace character at pos %d of input",
               static_cast<int>(stop));
      JS_ThrowSyntaxError(message);
      return;
    }
  }
  if (error != JSON_OK) {
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  Json_ToJSValue(result, tree.get());
}

void JS_JSON_stringify(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue undefined;
  JsonTextBuffer text;
  Json_WriteValue(&text.buffer, argc > 0 ? args[0] : undefined);
  RValue_SetString(result, text.Text());
}

void JS_InitJSONObject() {
  RValue json;
  JS_InitOrdinaryObject(json);
  KZObjectBase* object = json.obj;
  GCRootScope keep(object);
  object->className = "JSON";
  AddFunction(object, "parse", JS_JSON_parse);
  AddFunction(object, "stringify", JS_JSON_stringify);
  if (KZObjectBase* global = Variable_GetGlobalObject()) JS_SetMember(global, "JSON", json, 0);
}

void Json_InstallObjectRuntime() { JS_SetPrototypeStep(JSPrototypeKind::kJson, JS_InitJSONObject); }
