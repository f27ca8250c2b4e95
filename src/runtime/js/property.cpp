// Property reads, writes, definitions and deletions with attributes, the
// prototype-chain walks that find the per-object callbacks, descriptors, and
// getter and setter calls.
#include <cstring>

#include "js/js_internal.h"
#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/variable_names.h"

using namespace js;

namespace js {

RValue* InternalSlot(KZObjectBase* object, int32_t id) {
  if (object->slots != nullptr && static_cast<uint32_t>(id) < object->slotCapacity) {
    return &object->slots[id];
  }
  return object->GetOrCreateVariable(id);
}

KZObjectBase* ElementStore(KZObjectBase* object) {
  if (object == nullptr || object->slots != nullptr) return nullptr;
  RValue* slot = object->FindVariable(1);
  if (slot == nullptr || slot->Kind() != VALUE_OBJECT || slot->obj == nullptr) return nullptr;
  return slot->obj->type == OBJECT_INSTANCE || slot->obj->type == OBJECT_STRUCT ? slot->obj
                                                                                 : nullptr;
}

int64_t DigitsIndex(const char* name, bool emptyIsZero) {
  if (name == nullptr) return -1;
  if (name[0] == '\0') return emptyIsZero ? 0 : -1;
  int64_t value = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) return -1;
  }
  return value;
}

bool ClassIs(const KZObjectBase* object, const char* text) {
  return object != nullptr && object->className != nullptr && strcmp(object->className, text) == 0;
}

KZObjectBase* NextInChain(KZObjectBase* object, int* depth) {
  if (object == nullptr) return nullptr;
  if (++*depth > JS_MAX_PROTOTYPE_DEPTH) {
    Error_Runtime("prototype chain deeper than %d objects (it may loop)", JS_MAX_PROTOTYPE_DEPTH);
    return nullptr;
  }
  return object->prototype;
}

}  // namespace js

namespace {

// The first callback along the chain; the default when no object has one, so
// that a bare struct's members still read as its properties.
template <typename Routine>
Routine FindCallback(KZObjectBase* object, void* KZObjectExtras::*field, Routine fallback) {
  int depth = 0;
  for (KZObjectBase* o = object; o != nullptr; o = NextInChain(o, &depth)) {
    if (o->extras != nullptr && o->extras->*field != nullptr)
      return reinterpret_cast<Routine>(o->extras->*field);
  }
  return fallback;
}

JSGetOwnPropertyRoutine GetOwnCallback(KZObjectBase* object) {
  return FindCallback<JSGetOwnPropertyRoutine>(object, &KZObjectExtras::getOwnProperty,
                                                JS_GetOwnPropertyDefault);
}
JSDefineOwnPropertyRoutine DefineCallback(KZObjectBase* object) {
  return FindCallback<JSDefineOwnPropertyRoutine>(object, &KZObjectExtras::defineOwnProperty,
                                                   JS_DefineOwnProperty);
}

bool IsAbsent(const RValue& value) {
  return value.Kind() == VALUE_UNSET || value.Kind() == VALUE_UNDEFINED;
}

RValue* AccessorSlot(const RValue& accessor, int32_t index) {
  if (!IsAccessorObject(accessor)) return nullptr;
  return InternalSlot(accessor.obj, index);
}

bool HasRoutine(const RValue* slot) {
  return slot != nullptr && slot->Kind() != VALUE_UNSET && slot->Kind() != VALUE_UNDEFINED;
}

bool IsBuiltinVariableAccessor(void* pointer) {
  for (int32_t i = 0; i < Variable_BuiltinCount(); ++i) {
    const BuiltinVariable* variable = Variable_GetBuiltinRecord(i);
    if (variable != nullptr && (reinterpret_cast<void*>(variable->getter) == pointer ||
                                reinterpret_cast<void*>(variable->setter) == pointer))
      return true;
  }
  return false;
}

// Runs a getter or setter function object with object as self and other.
void CallAccessorFunction(KZObjectBase* object, const RValue& function, RValue& out, int32_t argc,
                          RValue* args, bool setter) {
  if (function.Kind() != VALUE_OBJECT || function.obj == nullptr) return;
  auto* ref = static_cast<CScriptRef*>(function.obj->type == OBJECT_METHOD ? function.obj : nullptr);
  if (ref != nullptr && (ref->script != nullptr || ref->nativeRoutine != nullptr ||
                         ref->compiledRoutine != nullptr)) {
    JS_CallFunction(object, object, out, ref, argc, args);
    return;
  }
  // A built-in variable's getter or setter wrapped in "[[Call_Cpp_Builtin]]".
  int32_t id = Variable_FindSlotId("[[Call_Cpp_Builtin]]");
  RValue* cell = id >= 0 ? function.obj->FindVariable(id) : nullptr;
  if (cell == nullptr || cell->Kind() != VALUE_PTR || cell->ptr == nullptr) return;
  // Scripts can store any pointer value under that name: only the getters and
  // setters of registered built-in variables are ever called through it.
  if (!IsBuiltinVariableAccessor(cell->ptr)) {
    Error_Runtime("[[Call_Cpp_Builtin]] does not hold a built-in variable's getter or setter");
    return;
  }
  GCRootScope root(object);
  using Accessor = bool (*)(CInstance*, int32_t, RValue*);
  auto call = reinterpret_cast<Accessor>(cell->ptr);
  if (setter)
    call(reinterpret_cast<CInstance*>(object), 0, args);
  else
    call(reinterpret_cast<CInstance*>(object), 0, &out);
}

}  // namespace

void JS_SetDefaultCallbacks(KZObjectBase* object) {
  KZObjectExtras& extras = object->Extras();
  extras.getOwnProperty = reinterpret_cast<void*>(&JS_GetOwnPropertyDefault);
  extras.deleteProperty = reinterpret_cast<void*>(&JS_DeleteProperty);
  extras.defineOwnProperty = reinterpret_cast<void*>(&JS_DefineOwnProperty);
}

KZObjectBase* JS_NewAccessorObject() {
  KZObjectBase* accessor = KZObjectBase_Allocate(2, VALUE_UNSET, OBJECT_ACCESSOR, true);
  for (uint32_t i = 0; i < 2; ++i) RValue_SetUnset(accessor->slots[i]);
  return accessor;
}

void JS_GetOwnPropertyDefault(KZObjectBase* object, RValue& out, const char* name) {
  out.Free();
  RValue_SetUnset(out);
  if (object == nullptr || name == nullptr) return;
  int32_t id = Variable_FindSlotId(name);
  if (id < 0) return;
  RValue* cell = object->FindVariable(id);
  if (cell != nullptr) out.CopyFrom(*cell);
}

void JS_GetOwnProperty(KZObjectBase* object, RValue& out, const char* name) {
  if (object == nullptr) {
    out.Free();
    RValue_SetUnset(out);
    return;
  }
  GetOwnCallback(object)(object, out, name);
}

uint32_t JS_GetProperty(KZObjectBase* object, RValue& out, const char* name) {
  out.Free();
  RValue_SetUnset(out);
  int depth = 0;
  for (KZObjectBase* o = object; o != nullptr; o = NextInChain(o, &depth)) {
    GetOwnCallback(o)(o, out, name);
    if (!IsUnset(out)) return out.Kind();
  }
  return out.Kind();
}

void JS_GetPropertyValue(KZObjectBase* object, RValue& out, const char* name) {
  JS_GetProperty(object, out, name);
  if (!IsAccessorObject(out)) return;
  RValue accessor;
  accessor.CopyFrom(out);
  out.Free();
  if (HasRoutine(AccessorSlot(accessor, 0))) JS_CallGetter(object, out, accessor);
}

namespace {

// [[CanPut]] over an own lookup already made; an own property that is absent
// leaves the inherited lookup in `inherited` for [[Put]] to reuse.
bool CanPutGiven(KZObjectBase* object, const char* name, const RValue& own, RValue& inherited) {
  if (IsAbsent(own)) {
    if (object->prototype != nullptr) {
      JS_GetProperty(object->prototype, inherited, name);
      if (!IsAbsent(inherited) && !IsAccessorObject(inherited))
        return (inherited.flags & PROPERTY_WRITABLE) != 0;
    }
    return object->IsExtensible();
  }
  if (IsAccessorObject(own)) return HasRoutine(AccessorSlot(own, 1));
  return (own.flags & PROPERTY_WRITABLE) != 0;
}

}  // namespace

bool JS_CanPut(KZObjectBase* object, const char* name) {
  RValue own;
  RValue inherited;
  JS_GetOwnProperty(object, own, name);
  return CanPutGiven(object, name, own, inherited);
}

int JS_PutProperty(KZObjectBase* object, const RValue& value, const char* name, bool throwFlag) {
  if (object == nullptr || name == nullptr) return 0;
  RValue own;
  RValue inherited;
  RValue_SetUnset(inherited);
  JS_GetOwnProperty(object, own, name);
  if (!CanPutGiven(object, name, own, inherited)) {
    if (!throwFlag) return 0;
    JS_ThrowTypeError("NoMessage");
    return 2;
  }
  RValue descriptor;
  descriptor.CopyFrom(value);
  if (IsUnset(own) || IsAccessorObject(own)) {
    // [[Get]] finds the own accessor first, else what the prototypes hold.
    const RValue& found = IsAccessorObject(own) ? own : inherited;
    if (IsAccessorObject(found)) {
      JS_CallSetter(object, value, found);
      return 1;
    }
    descriptor.flags = kAttributeMask;
  } else {
    descriptor.flags = own.flags & kAttributeMask;
    if (ClassIs(object, "Arguments")) {
      JS_Arguments_Put(object, descriptor, name);
      return 1;
    }
  }
  return JS_DefineProperty(object, name, descriptor, throwFlag);
}

int JS_DefineProperty(KZObjectBase* object, const char* name, const RValue& descriptor,
                      bool throwFlag) {
  if (object == nullptr || name == nullptr) return 0;
  return DefineCallback(object)(object, name, descriptor, throwFlag);
}

void JS_SetMember(KZObjectBase* object, const char* name, const RValue& value,
                  uint32_t attributes) {
  RValue* cell = object->GetOrCreateVariable(Variable_FindOrAddSlotId(name));
  GC_StoreValue(object, cell, value);
  cell->flags = attributes;
}

bool JS_IsDataDescriptor(const RValue& value) {
  return !IsUnset(value) && !IsAccessorObject(value);
}

int JS_DefineOwnProperty(KZObjectBase* object, const char* name, const RValue& descriptor,
                         bool throwFlag) {
  GCRootScope root(object);
  const int refused = throwFlag ? 2 : 0;
  RValue current;
  GetOwnCallback(object)(object, current, name);
  const uint32_t bits = descriptor.flags & kAttributeMask;
  if (IsAbsent(current)) {
    if (!object->IsExtensible()) return refused;
    JS_SetMember(object, name, descriptor, bits);
    return 1;
  }
  if (IsUnset(descriptor)) return 1;
  const uint32_t currentBits = current.flags & kAttributeMask;
  if (JS_SameValue(descriptor, current) && bits == currentBits) return 1;
  const bool configurable = (currentBits & PROPERTY_CONFIGURABLE) != 0;
  if (!configurable) {
    if ((bits & PROPERTY_CONFIGURABLE) != 0) return refused;
    if ((bits & PROPERTY_ENUMERABLE) != 0 && (currentBits & PROPERTY_ENUMERABLE) == 0)
      return refused;
  }
  uint32_t newBits = bits;
  const bool currentData = JS_IsDataDescriptor(current);
  const bool descriptorData = JS_IsDataDescriptor(descriptor);
  if (currentData != descriptorData) {
    if (!configurable) return refused;
    newBits = (bits & currentBits & (PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE)) |
              (bits & ~uint32_t{PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE});
  } else if (currentData) {
    if (!configurable && (currentBits & PROPERTY_WRITABLE) == 0 &&
        ((bits & PROPERTY_WRITABLE) != 0 || !JS_SameValue(descriptor, current)))
      return refused;
  } else {
    Error_Runtime("these are both accessors i guess??");
    return refused;
  }
  JS_SetMember(object, name, descriptor, newBits);
  return 1;
}

void JS_DeleteProperty(KZObjectBase* object, RValue& out, const char* name, bool strict) {
  RValue_SetBool(out, true);
  if (object == nullptr || name == nullptr) return;
  int64_t index = DigitsIndex(name, false);
  if (index >= 0 && (ClassIs(object, "Array") || ClassIs(object, "Arguments"))) {
    KZObjectBase* store = ElementStore(object);
    if (store == nullptr || index >= static_cast<int64_t>(store->slotCount)) {
      RValue_SetBool(out, false);
      return;
    }
    RValue& element = store->slots[index];
    element.Free();
    element.flags = 0;
    return;
  }
  int32_t id = Variable_FindSlotId(name);
  RValue* cell = id >= 0 ? object->FindVariable(id) : nullptr;
  if (cell == nullptr || IsUnset(*cell)) return;
  if ((cell->flags & PROPERTY_CONFIGURABLE) == 0) {
    RValue_SetBool(out, false);
    if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    return;
  }
  cell->Free();
  RValue_SetUnset(*cell);
}

void JS_FromPropertyDescriptor(RValue& out, const RValue& property) {
  if (IsAbsent(property)) {
    out.Free();
    return;
  }
  JS_InitOrdinaryObject(out);
  KZObjectBase* o = out.obj;
  GCRootScope root(o);
  auto define = [o](const char* name, const RValue& value) {
    RValue field;
    field.CopyFrom(value);
    field.flags = kAttributeMask;
    JS_DefineProperty(o, name, field, false);
  };
  const uint32_t bits = property.flags;
  if (IsAccessorObject(property)) {
    for (int32_t i = 0; i < 2; ++i) {
      RValue function;  // undefined when the slot holds no routine
      RValue* slot = InternalSlot(property.obj, i);
      if (HasRoutine(slot)) SetObject(function, slot->obj);
      define(i == 0 ? "get" : "set", function);
    }
  } else {
    define("value", property);
    define("writable", RValue_Bool((bits & PROPERTY_WRITABLE) != 0));
  }
  define("enumerable", RValue_Bool((bits & PROPERTY_ENUMERABLE) != 0));
  define("configurable", RValue_Bool((bits & PROPERTY_CONFIGURABLE) != 0));
}

int JS_ToPropertyDescriptor(RValue& out, const RValue& object) {
  if (!IsObjectValue(object) || object.obj == nullptr) return 1;
  KZObjectBase* o = object.obj;
  out.Free();
  uint32_t bits = 0;
  bool data = false;
  RValue field;
  if (JS_GetProperty(o, field, "value") != VALUE_UNSET) {
    out.CopyFrom(field);
    data = true;
  }
  static constexpr struct {
    const char* name;
    uint32_t bit;
  } kFlags[] = {{"enumerable", PROPERTY_ENUMERABLE},
                {"configurable", PROPERTY_CONFIGURABLE},
                {"writable", PROPERTY_WRITABLE}};
  for (const auto& flag : kFlags) {
    if (JS_GetProperty(o, field, flag.name) == VALUE_UNSET) continue;
    if (JS_ToBoolean(field)) bits |= flag.bit;
    if (flag.bit == PROPERTY_WRITABLE) data = true;
  }
  KZObjectBase* accessor = nullptr;
  for (int32_t i = 0; i < 2; ++i) {
    if (JS_GetProperty(o, field, i == 0 ? "get" : "set") == VALUE_UNSET) continue;
    if ((!JS_IsCallable(field) && field.Kind() != VALUE_UNDEFINED) || data) {
      out.Free();
      return 1;
    }
    if (accessor == nullptr) {
      accessor = JS_NewAccessorObject();
      SetObject(out, accessor);
    }
    RValue* slot = InternalSlot(accessor, i);
    GC_StoreValue(accessor, slot, field);
    if (field.Kind() == VALUE_OBJECT) slot->kind = VALUE_ACCESSOR;
  }
  out.flags = bits;
  return 0;
}

void JS_CallGetter(KZObjectBase* object, RValue& out, const RValue& accessor) {
  RValue* slot = AccessorSlot(accessor, 0);
  if (slot == nullptr) return;
  out.Free();
  if (!HasRoutine(slot)) return;
  RValue function;
  SetObject(function, slot->obj);
  CallAccessorFunction(object, function, out, 0, nullptr, false);
}

void JS_CallSetter(KZObjectBase* object, const RValue& value, const RValue& accessor) {
  RValue* slot = AccessorSlot(accessor, 1);
  if (!HasRoutine(slot)) return;
  RValue function;
  SetObject(function, slot->obj);
  RValue argument;
  argument.CopyFrom(value);
  RValue ignored;
  CallAccessorFunction(object, function, ignored, 1, &argument, true);
}
