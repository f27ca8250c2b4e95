// Error objects: the seven kinds with their constructors and prototypes,
// Error.prototype.toString, and the helpers with which the runtime throws them.
#include <cstring>
#include <string>

#include "js/js_internal.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"

using namespace js;

namespace {

enum Kind { kError, kEvalError, kRangeError, kReferenceError, kSyntaxError, kTypeError, kUriError, kKinds };

const char* const kNames[kKinds] = {"Error",          "EvalError",   "RangeError", "ReferenceError",
                                    "SyntaxError",    "TypeError",   "URIError"};
KZObjectBase* g_prototypes[kKinds] = {};  // built at start-up when the object runtime is on

constexpr uint32_t kMember = PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE;  // 6

void SetPrototypeOf(KZObjectBase* object, KZObjectBase* prototype) {
  object->prototype = prototype;
  if (prototype != nullptr) GC_WriteBarrier(object, prototype);
}

void NewErrorOfKind(int kind, RValue& result, int32_t argc, RValue* args) {
  RValue message = RValue_String("");
  if (argc > 0 && F_JS_ToString(message, args[0]) != 0) message = RValue_String("");
  result.Free();
  JS_InitOrdinaryObject(result);
  KZObjectBase* error = result.obj;
  GCRootScope keep(error);
  SetPrototypeOf(error, g_prototypes[kind]);
  error->flags |= OBJECT_FLAG_EXTENSIBLE;
  error->className = "Error";
  JS_SetMember(error, "message", message, 0);
  JS_SetMember(error, "name", RValue_String(kNames[kind]), 0);
  JS_SetMember(error, "callstack", RValue_String(""), 0);
  // Slot 0 links back to the object as its constructor.
  RValue link;
  JS_InitOrdinaryObject(link);
  JS_SetMember(link.obj, "constructor", result, kMember);
  if (RValue* slot = InternalSlot(error, 0)) {
    GC_StoreValue(error, slot, link);
    slot->flags = kMember;
  }
}

template <int K>
void Constructor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  NewErrorOfKind(K, result, argc, args);
}
template <int K>
void Construct(RValue& result, KZObjectBase*, KZObjectBase*, int32_t argc, RValue* args) {
  NewErrorOfKind(K, result, argc, args);
}

struct KindRoutines {
  BuiltinRoutine constructor;
  JSConstructRoutine construct;
};
constexpr KindRoutines kRoutines[kKinds] = {
    {Constructor<0>, Construct<0>}, {Constructor<1>, Construct<1>}, {Constructor<2>, Construct<2>},
    {Constructor<3>, Construct<3>}, {Constructor<4>, Construct<4>}, {Constructor<5>, Construct<5>},
    {Constructor<6>, Construct<6>},
};

void NewErrorConstructor(int kind, KZObjectBase* parent) {
  RValue holder;
  JS_InitOrdinaryObject(holder);
  KZObjectBase* prototype = holder.obj;
  GC_AddRoot(prototype);
  SetPrototypeOf(prototype, parent);
  prototype->className = "[[Error]]";
  JS_SetMember(prototype, "name", RValue_String(kNames[kind]), kMember);
  JS_SetMember(prototype, "message", RValue_String(""), kMember);
  RValue toString;
  SetObject(toString, JS_NewFunctionObject(JS_Error_toString, 0, false));
  JS_SetMember(prototype, "toString", toString, kMember);
  g_prototypes[kind] = prototype;

  auto* constructor = static_cast<CScriptRef*>(JS_NewFunctionObject(kRoutines[kind].constructor, 0, false));
  RValue constructorValue;
  SetObject(constructorValue, constructor);
  GCRootScope keep(constructor);
  constructor->constructRoutine = reinterpret_cast<void*>(kRoutines[kind].construct);
  JS_SetMember(constructor, "length", RValue_Real(0), 0);
  GC_StoreValue(constructor, JS_FunctionPrototypeSlot(constructor), holder);
  JS_FunctionPrototypeSlot(constructor)->flags = kMember;
  JS_SetMember(prototype, "constructor", constructorValue, 0);
  if (KZObjectBase* global = JS_State().globalObject)
    JS_SetMember(global, kNames[kind], constructorValue, 0);
}

// Raises the error of `kind` as a script exception, through "@@throw@@".
void ThrowError(int kind, const char* message) {
  int32_t id = -1;
  const BuiltinFunction* record = Function_FindByName("@@throw@@", &id) ? Function_GetRecord(id) : nullptr;
  if (g_prototypes[kind] == nullptr || record == nullptr || record->function == nullptr) {
    Error_RuntimeText(message);
    return;
  }
  RValue text = RValue_String(message);
  RValue error;
  NewErrorOfKind(kind, error, 1, &text);
  RValue ignored;
  record->function(ignored, nullptr, nullptr, 1, &error);
}

}  // namespace

void JS_InitErrorPrototypes() {
  KZObjectBase* objectPrototype = JS_State().objectPrototype;
  NewErrorConstructor(kError, objectPrototype);
  for (int kind = kEvalError; kind < kKinds; ++kind) NewErrorConstructor(kind, g_prototypes[kError]);
}

void JS_ForgetErrorPrototypes() {
  for (KZObjectBase*& prototype : g_prototypes) prototype = nullptr;
}

void JS_Error_toString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  auto* object = reinterpret_cast<KZObjectBase*>(self);
  if (object == nullptr || object->className == nullptr || std::strcmp(object->className, "Error") != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue name, message, nameText, messageText;
  JS_GetPropertyValue(object, name, "name");
  JS_GetPropertyValue(object, message, "message");
  if (F_JS_ToString(nameText, name) != 0 || F_JS_ToString(messageText, message) != 0) return;
  std::string n = RValue_StringOrEmpty(nameText), m = RValue_StringOrEmpty(messageText);
  std::string text = n.empty() ? m : m.empty() ? n : n + ": " + m;
  RValue_SetString(result, text.c_str());
}

void JS_ThrowTypeError(const char* message) {
  // Without the object runtime a type error is a plain runtime error.
  if (!Object_Hooks().objectRuntime) {
    Error_RuntimeText(message);
    return;
  }
  ThrowError(kTypeError, message);
}
void JS_ThrowRangeError(const char* message) { ThrowError(kRangeError, message); }
void JS_ThrowReferenceError(const char* message) { ThrowError(kReferenceError, message); }
void JS_ThrowSyntaxError(const char* message) { ThrowError(kSyntaxError, message); }
