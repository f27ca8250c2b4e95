// "Array" objects: the element store in slot 1, the "length" accessor, the
// element-or-member reads and writes, and the Array constructor.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "js/js_internal.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/variable_names.h"

using namespace js;

namespace {

constexpr const char* kTag = "Files/Object/ArrayObject";

// The "length" accessor of Array objects. One serves them all once the Array
// prototype is built and the collector has its root container: its getter and
// setter act on the array they are reached through, and redefining an array's
// "length" replaces that array's member, never the accessor. Before that (or
// without a root container to keep it) each array gets its own.
KZObjectBase* LengthAccessor() {
  JSRuntimeState& state = JS_State();
  if (state.arrayLengthAccessor == nullptr && state.arrayPrototype != nullptr &&
      GC_GetRootContainer() != nullptr) {
    state.arrayLengthAccessor = JS_NewNativeAccessor(JS_Array_GetLength, JS_Array_SetLength);
    GC_AddRoot(state.arrayLengthAccessor);
  }
  if (state.arrayLengthAccessor != nullptr) return state.arrayLengthAccessor;
  return JS_NewNativeAccessor(JS_Array_GetLength, JS_Array_SetLength);
}

// Grows or shrinks a store's slot storage to `capacity` cells; cells beyond
// the old capacity start unset, cells cut off are released first.
void ResizeStore(KZObjectBase* store, uint32_t capacity, uint32_t newKind) {
  for (uint32_t i = capacity; i < store->slotCapacity && store->slots != nullptr; ++i) {
    store->slots[i].Free();
    RValue_SetUnset(store->slots[i]);
  }
  if (capacity == 0) {
    MemoryManager_Free(store->slots);
    store->slots = nullptr;
  } else {
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&store->slots),
                             sizeof(RValue) * static_cast<uint64_t>(capacity), kTag, __LINE__);
    for (uint32_t i = store->slotCapacity; i < capacity; ++i) {
      store->slots[i].v64 = 0;
      store->slots[i].flags = 0;
      store->slots[i].kind = newKind;
    }
  }
  store->slotCapacity = capacity;
  if (store->slotCount > capacity) store->slotCount = capacity;
}

// The array get-own callback: element names read the store, others the map.
void ArrayGetOwnProperty(KZObjectBase* object, RValue& out, const char* name) {
  int64_t index = DigitsIndex(name, false);
  KZObjectBase* store = index >= 0 ? ElementStore(object) : nullptr;
  if (store != nullptr) {
    out.Free();
    RValue_SetUnset(out);
    if (index < static_cast<int64_t>(store->slotCount)) out.CopyFrom(store->slots[index]);
    return;
  }
  JS_GetOwnPropertyDefault(object, out, name);
}

// Element definitions land in the store; other names take the default path.
int ArrayDefineOwnProperty(KZObjectBase* object, const char* name, const RValue& descriptor,
                           bool throwFlag) {
  int64_t index = DigitsIndex(name, false);
  KZObjectBase* store = index >= 0 ? ElementStore(object) : nullptr;
  if (store == nullptr || !JS_IsDataDescriptor(descriptor))
    return JS_DefineOwnProperty(object, name, descriptor, throwFlag);
  JS_Array_SetElement(store, static_cast<uint32_t>(index), descriptor);
  store->slots[index].flags = descriptor.flags & kAttributeMask;
  return 1;
}

}  // namespace

void JS_Array_GetLength(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  auto* object = reinterpret_cast<KZObjectBase*>(self);
  KZObjectBase* store = ClassIs(object, "Array") ? ElementStore(object) : nullptr;
  RValue_SetReal(result, store != nullptr ? store->slotCount : 0);
}

void JS_Array_SetLength(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  result.Free();
  auto* object = reinterpret_cast<KZObjectBase*>(self);
  KZObjectBase* store = ClassIs(object, "Array") ? ElementStore(object) : nullptr;
  if (store == nullptr || argc < 1) return;
  RValue number;
  F_JS_ToUint32(number, args[0]);
  const uint32_t n = static_cast<uint32_t>(number.real);
  if (n > JS_MAX_ARRAY_LENGTH) {
    Error_Runtime("array length %u is larger than %u", n, JS_MAX_ARRAY_LENGTH);
    return;
  }
  if (n != store->slotCapacity) ResizeStore(store, n, VALUE_UNDEFINED);
  store->slotCount = n;
}

void JS_Array_SetElement(KZObjectBase* store, uint32_t index, const RValue& value) {
  if (index >= JS_MAX_ARRAY_LENGTH) {
    Error_Runtime("array index %u is larger than %u", index, JS_MAX_ARRAY_LENGTH - 1);
    return;
  }
  if (index >= store->slotCapacity) {
    uint64_t grown = static_cast<uint64_t>(store->slotCapacity) * 3 / 2;
    if (grown < uint64_t{index} + 1) grown = uint64_t{index} + 1;
    if (grown > JS_MAX_ARRAY_LENGTH) grown = JS_MAX_ARRAY_LENGTH;
    ResizeStore(store, static_cast<uint32_t>(grown), VALUE_UNSET);
  }
  if (index >= store->slotCount) {
    // The gap up to index - 2 becomes undefined; the cell just before stays unset.
    for (uint32_t i = store->slotCount; i + 1 < index; ++i) {
      if (store->slots[i].Kind() == VALUE_UNSET) store->slots[i].kind = VALUE_UNDEFINED;
    }
    store->slotCount = index + 1;
  }
  RValue* cell = &store->slots[index];
  GC_StoreValue(store, cell, value);
  cell->flags = PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE;
}

void JS_NewArrayObject(RValue& result, uint32_t capacity) {
  if (capacity > JS_MAX_ARRAY_LENGTH) capacity = JS_MAX_ARRAY_LENGTH;
  JS_InitOrdinaryObject(result);
  KZObjectBase* array = result.obj;
  GCRootScope root(array);
  if (KZObjectBase* prototype = JS_State().arrayPrototype) {
    array->prototype = prototype;
    GC_WriteBarrier(array, prototype);
  }
  array->className = "Array";
  array->flags |= OBJECT_FLAG_EXTENSIBLE;
  array->Extras().getOwnProperty = reinterpret_cast<void*>(&ArrayGetOwnProperty);
  array->Extras().defineOwnProperty = reinterpret_cast<void*>(&ArrayDefineOwnProperty);

  RValue length;
  SetObject(length, LengthAccessor());
  JS_SetMember(array, "length", length, PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE);

  RValue link;
  JS_InitOrdinaryObject(link);
  JS_SetMember(link.obj, "constructor", result, PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE);
  GC_StoreValue(array, array->GetOrCreateVariable(0), link);

  KZObjectBase* store = KZObjectBase_Allocate(capacity, VALUE_UNSET, OBJECT_INSTANCE, true);
  for (uint32_t i = 0; i < store->slotCapacity && store->slots != nullptr; ++i)
    RValue_SetUnset(store->slots[i]);
  store->slotCount = 0;
  RValue storeValue;
  SetObject(storeValue, store);
  GC_StoreValue(array, array->GetOrCreateVariable(1), storeValue);
}

bool JS_Array_GetProperty(const RValue& object, const RValue& name, RValue& out) {
  if (object.Kind() != VALUE_OBJECT || object.obj == nullptr) return false;
  KZObjectBase* o = object.obj;
  KZObjectBase* store = ClassIs(o, "Array") ? ElementStore(o) : nullptr;
  if (store != nullptr) {
    out.Free();
    if (name.Kind() == VALUE_UNDEFINED) return true;
    int64_t index = name.Kind() == VALUE_REAL ? Real_TruncateToInt64(name.real)
                                              : Arg_GetInt32(&name, 0);
    if (index >= 0 && index < static_cast<int64_t>(store->slotCount))
      out.CopyFrom(store->slots[index]);
    return true;
  }
  RValue text;
  if (F_JS_ToString(text, name) != 0) return false;
  JS_GetOwnPropertyDefault(o, out, RValue_StringOrEmpty(text));
  return out.Kind() != VALUE_UNSET;
}

void JS_Array_PutProperty(const RValue& object, const RValue& name, const RValue& value) {
  if (object.Kind() != VALUE_OBJECT || object.obj == nullptr) return;
  KZObjectBase* o = object.obj;
  KZObjectBase* store = ClassIs(o, "Array") ? ElementStore(o) : nullptr;
  if (store == nullptr) return;
  if (name.Kind() == VALUE_REAL && name.real >= 0 && name.real <= 2147483647.0 &&
      name.real == std::floor(name.real)) {
    JS_Array_SetElement(store, static_cast<uint32_t>(name.real), value);
    return;
  }
  RValue text;
  if (F_JS_ToString(text, name) != 0) return;
  JS_SetMember(o, RValue_StringOrEmpty(text), value, 0);
}

void JS_Array_constructor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc == 1 && (args[0].Kind() == VALUE_REAL || args[0].Kind() == VALUE_INT32 ||
                    args[0].Kind() == VALUE_INT64)) {
    double n = args[0].Kind() == VALUE_REAL    ? args[0].real
               : args[0].Kind() == VALUE_INT32 ? args[0].v32
                                               : static_cast<double>(args[0].v64);
    if (!(n >= 0 && n <= 4294967295.0 && n == std::floor(n))) {
      JS_ThrowRangeError("NoMessage");
      return;
    }
    if (n > JS_MAX_ARRAY_LENGTH) {
      Error_Runtime("array length %.0f is larger than %u", n, JS_MAX_ARRAY_LENGTH);
      return;
    }
    JS_NewArrayObject(result, static_cast<uint32_t>(n));
    ElementStore(result.obj)->slotCount = static_cast<uint32_t>(n);
    return;
  }
  JS_NewArrayObject(result, static_cast<uint32_t>(argc > 0 ? argc : 0));
  KZObjectBase* store = ElementStore(result.obj);
  for (int32_t i = 0; i < argc; ++i) JS_Array_SetElement(store, static_cast<uint32_t>(i), args[i]);
}
