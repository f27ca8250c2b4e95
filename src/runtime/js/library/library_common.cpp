// Members, constructors and wrapped values shared by the library objects.
#include <cmath>

#include "js/library/library_internal.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"

namespace js {

void AddLibraryFunction(KZObjectBase* holder, const char* name, BuiltinRoutine routine,
                        int32_t length, uint32_t attributes) {
  RValue function;
  SetObject(function, JS_NewFunctionObject(routine, length, false));
  JS_SetMember(holder, name, function, attributes);
}

KZObjectBase* NewLibraryPrototype(const char* className) {
  RValue holder;
  JS_InitOrdinaryObject(holder);
  KZObjectBase* object = holder.obj;
  GC_AddRoot(object);
  object->className = className;
  object->flags |= OBJECT_FLAG_EXTENSIBLE;
  return object;
}

KZObjectBase* NewWrapperObject(RValue& out, KZObjectBase* prototype, const char* className) {
  JS_InitOrdinaryObject(out);
  KZObjectBase* object = out.obj;
  if (prototype != nullptr) {
    object->prototype = prototype;
    GC_WriteBarrier(object, prototype);
  }
  object->className = className;
  return object;
}

KZObjectBase* NewLibraryConstructor(BuiltinRoutine call, JSConstructRoutine construct,
                                    KZObjectBase* prototype, const char* globalName,
                                    uint32_t constructorAttributes) {
  auto* constructor = static_cast<CScriptRef*>(JS_NewFunctionObject(call, 0, true));
  GCRootScope keep(constructor);
  constructor->constructRoutine = reinterpret_cast<void*>(construct);
  RValue value;
  SetObject(value, prototype);
  GC_StoreValue(constructor, JS_FunctionPrototypeSlot(constructor), value);
  JS_FunctionPrototypeSlot(constructor)->flags = kLibraryMember;
  SetObject(value, constructor);
  JS_SetMember(prototype, "constructor", value, constructorAttributes);
  if (KZObjectBase* global = Variable_GetGlobalObject())
    JS_SetMember(global, globalName, value, kLibraryHidden);
  return constructor;
}

bool PrimitiveValue(CInstance* self, RValue& out) {
  KZObjectBase* object = SelfObject(self);
  if (object == nullptr) return false;
  JS_GetOwnProperty(object, out, "[[PrimitiveValue]]");
  return !IsUnset(out);
}

bool NumberArgument(int32_t argc, RValue* args, int32_t i, double* out) {
  if (i >= argc) {
    *out = JS_NaN();
    return true;
  }
  RValue number;
  if (F_JS_ToNumber(number, args[i]) != 0) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  *out = RValue_ToReal(number);
  return true;
}

int32_t IntegerOf(const RValue& value) {
  RValue integer;
  if (F_JS_ToInteger(integer, value) != 0) return 0;
  const double d = RValue_ToReal(integer);
  if (d <= -2147483648.0) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

bool CallValue(const RValue& function, KZObjectBase* self, RValue& result, int32_t argc,
               RValue* args) {
  return JS_CallFunction(self, self, result, function.obj, argc, args) == 0;
}

}  // namespace js

KZObjectBase* JS_ArrayElementStore(KZObjectBase* object) {
  return object != nullptr && js::ClassIs(object, "Array") ? js::ElementStore(object) : nullptr;
}
