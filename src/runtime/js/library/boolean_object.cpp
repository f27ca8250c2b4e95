// The Boolean prototype and constructor. Its members carry attributes 0, so
// scripts can neither replace nor delete them.
#include <cstring>

#include "js/library/library_internal.h"
#include "runtime/gc.h"
#include "runtime/js_library.h"
#include "runtime/object.h"

using namespace js;

namespace {

bool IsBoolean(CInstance* self) {
  KZObjectBase* object = SelfObject(self);
  return object != nullptr && ClassIs(object, "Boolean");
}

void BooleanToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  if (!IsBoolean(self)) {
    JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
    return;
  }
  RValue value;
  if (!PrimitiveValue(self, value)) {
    RValue_SetString(result, "unknown-bool");
    return;
  }
  RValue_SetString(result, value.real != 0 ? "true" : "false");
}

void BooleanValueOf(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  if (!IsBoolean(self)) {
    JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
    return;
  }
  RValue value;
  if (!PrimitiveValue(self, value)) return;  // the result stays as it was
  uint8_t bytes[8];
  memcpy(bytes, &value.real, sizeof bytes);
  bool any = false;
  for (uint8_t b : bytes) any = any || b != 0;
  RValue_SetBool(result, any);
}

void ConstructBoolean(RValue& result, KZObjectBase*, KZObjectBase* other, int32_t argc,
                      RValue* args) {
  JS_Boolean_construct(result, nullptr, reinterpret_cast<CInstance*>(other), argc, args);
}

}  // namespace

void JS_InitBooleanPrototype() {
  KZObjectBase* prototype = NewLibraryPrototype("Boolean");
  JS_SetMember(prototype, "[[PrimitiveValue]]", RValue_Bool(false), kLibraryHidden);
  AddLibraryFunction(prototype, "toString", BooleanToString, 0, kLibraryHidden);
  AddLibraryFunction(prototype, "valueOf", BooleanValueOf, 0, kLibraryHidden);
  NewLibraryConstructor(JS_Boolean_constructor, ConstructBoolean, prototype, "Boolean",
                        kLibraryHidden);
  JS_State().booleanPrototype = prototype;
}
