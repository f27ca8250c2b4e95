// The seams through which the value layer, the collector and the method calls
// reach the object runtime, and the shared struct prototype of plain objects.
#include "builtins/builtins_internal.h"
#include "js/js_internal.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"

using namespace js;

namespace {

// The one "[[Object]]" prototype of plain objects while the object runtime is
// off: made on first use, a root of the collector.
KZObjectBase* g_sharedPrototype = nullptr;
// The one "[[Instance]]" prototype of instances while the object runtime is on: a method-class
// object made on first use, a root of the collector.
KZObjectBase* g_instancePrototype = nullptr;

KZObjectBase* SharedPrototype() {
  if (g_sharedPrototype == nullptr) {
    RValue holder;
    RValue_NewStruct(holder);
    g_sharedPrototype = holder.obj;
    g_sharedPrototype->className = "[[Object]]";
    JS_SetDefaultCallbacks(g_sharedPrototype);
    GC_AddRoot(g_sharedPrototype);
    RValue toString;
    SetObject(toString, JS_NewFunctionObject(JS_StructToString, 0, false));
    JS_SetMember(g_sharedPrototype, "toString", toString,
                 PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE);
  }
  return g_sharedPrototype;
}

void GetDispose(KZObjectBase* object, RValue* method) {
  method->Free();
  RValue_SetUnset(*method);
  if (!Object_Hooks().objectRuntime) return;  // "dispose" belongs to the object runtime
  // Asked from inside a collection: no getter runs, a member of any kind answers
  // without an error, and a looping prototype chain means no "dispose".
  RValue found;
  try {
    JS_GetProperty(object, found, "dispose");
  } catch (const KZTKLException&) {
    return;
  }
  if (IsFunctionObject(found)) method->CopyFrom(found);
}

void CallMethod(KZObjectBase* self, const RValue& method) {
  RValue discarded;
  Method_Call(reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), discarded, 0,
              method, nullptr);
}

void CollectorShutdown() {
  JS_State() = JSRuntimeState{};
  g_sharedPrototype = nullptr;
  g_instancePrototype = nullptr;
  JS_ForInShutdown();
  JS_PropertyIteratorShutdown();
  JS_ForgetErrorPrototypes();
}

void CallFunctionObject(CInstance* self, CInstance* other, RValue& result, KZObjectBase* method,
                        int32_t argc, RValue* args) {
  JS_CallFunction(reinterpret_cast<KZObjectBase*>(self), reinterpret_cast<KZObjectBase*>(other),
                  result, method, argc, args);
}

bool MakeMethodForId(RValue& out, int32_t id) {
  RValue args[2];
  RValue_SetReal(args[1], id);  // args[0] undefined: no bound self
  F_Method(out, nullptr, nullptr, 2, args);
  return IsFunctionObject(out);
}

}  // namespace

void Object_AttachObjectPrototype(KZObjectBase* object) {
  object->className = "Object";
  object->flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_SetDefaultCallbacks(object);
  KZObjectBase* prototype = JS_State().objectPrototype;
  if (prototype == nullptr) prototype = SharedPrototype();
  if (prototype == object) return;  // the shared prototype itself
  object->prototype = prototype;
  GC_WriteBarrier(object, prototype);
}

KZObjectBase* JS_InstancePrototype() {
  if (g_instancePrototype == nullptr) {
    g_instancePrototype = Method_NewObject();
    g_instancePrototype->className = "[[Instance]]";
  }
  return g_instancePrototype;
}

void JS_InstallBaseHooks() {
  JS_SetPrototypeStep(JSPrototypeKind::kError, JS_InitErrorPrototypes);
  Object_Hooks().attachObjectPrototype = Object_AttachObjectPrototype;
  Object_Hooks().collectorShutdown = CollectorShutdown;
  Function_Hooks().makeMethodForId = MakeMethodForId;
}

void JS_InstallHooks() {
  JS_InstallBaseHooks();
  ObjectRuntimeHooks& hooks = Object_Hooks();
  hooks.objectRuntime = true;
  hooks.getDispose = GetDispose;
  hooks.callMethod = CallMethod;
  Function_Hooks().callFunctionObject = CallFunctionObject;
}

void JS_ShutdownRuntime() {
  ObjectRuntimeHooks& hooks = Object_Hooks();
  hooks.objectRuntime = false;
  hooks.getDispose = nullptr;
  hooks.callMethod = nullptr;
  Function_Hooks().callFunctionObject = nullptr;
  CollectorShutdown();
}
