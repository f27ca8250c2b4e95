// Variable slots and array elements: slot reads and writes with copy-on-write by owner stamp,
// element access for compiled code, native property objects, the index-failure record.
#include "runtime/variable_slot.h"

#include <cstdint>

#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"

ArrayIndexFailure g_VariableIndexFailure;  // last failed element index

namespace {

ArrayIndexFailure& g_failure = g_VariableIndexFailure;
KZObjectBase* g_slotOwner = nullptr;                  // object whose slot is being read
KZObjectBase* g_globalObject = nullptr;               // the global-variable object
RefDynamicArrayOfRValue* g_lastContaining = nullptr;  // array of the last for-write element

// The referrer of arrays the slot reader makes: the slot owner, else the global object.
KZObjectBase* SlotReferrer() {
  return g_slotOwner != nullptr ? g_slotOwner : g_globalObject;
}

// The root stack's top, else the global object.
KZObjectBase* TopOrGlobal() {
  KZObjectBase* top = GCRoots_Top();
  return top != nullptr ? top : g_globalObject;
}

void Fail(int32_t index, int32_t length) {
  g_failure.pending = true;
  g_failure.index = index;
  g_failure.second = 0;
  g_failure.length = length;
  g_failure.last = -1;
}

// Makes `value` (payload already released) an array value of a new empty array.
RefDynamicArrayOfRValue* MakeEmptyArray(RValue* value) {
  RefDynamicArrayOfRValue* array = Array_New(0);
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_ARRAY;
  value->arr = array;
  return array;
}

bool IsPropertyObject(const RValue* value) {
  return value->kind == VALUE_OBJECT && value->obj != nullptr &&
         value->obj->type == OBJECT_PROPERTY;
}

// Slot i of a native property object as a pointer (null when unset).
void* PropertySlot(KZObjectBase* property, int32_t i) {
  RValue* cell = property->GetSlotAlt(i);
  return cell != nullptr && cell->Kind() == VALUE_PTR ? cell->ptr : nullptr;
}

CInstance* AsInstance(KZObjectBase* object) {
  return reinterpret_cast<CInstance*>(object);
}

}  // namespace

KZObjectBase* Variable_SetSlotOwner(KZObjectBase* owner) {
  KZObjectBase* previous = g_slotOwner;
  g_slotOwner = owner;
  return previous;
}

KZObjectBase* Variable_GetSlotOwner() {
  return g_slotOwner;
}

void Variable_SetGlobalObject(KZObjectBase* global) {
  g_globalObject = global;
}

KZObjectBase* Variable_GetGlobalObject() {
  return g_globalObject;
}

RefDynamicArrayOfRValue* Variable_LastContainingArray() {
  return g_lastContaining;
}

void Variable_SlotShutdown() {
  g_failure = ArrayIndexFailure{};
  g_slotOwner = nullptr;
  g_globalObject = nullptr;
  g_lastContaining = nullptr;
}

// ---------------------------------------------------------------------------
// Slot read and write

bool Variable_ReadSlot(RValue* result, RValue* slot, KZObjectBase* self, int32_t index,
                       bool forWrite, bool grow) {
  if (slot->Kind() != VALUE_ARRAY) {
    if (index == ARRAY_INDEX_NONE) {
      Property_Get(result, slot, self, index);
      return true;
    }
    if (!forWrite) {
      if (IsPropertyObject(slot)) {
        Property_Get(result, slot, self, index);
        return true;
      }
      Error_Runtime("trying to index a variable which is not an array");
      RValue_SetReal(*result, 0.0);
      return false;
    }
    slot->Free();
    RefDynamicArrayOfRValue* made = MakeEmptyArray(slot);
    GC_WriteBarrier(SlotReferrer(), made);
  }
  RefDynamicArrayOfRValue* array = slot->arr;
  if (array != nullptr) Array_SetOwnerIfUnset(array);
  if (index == ARRAY_INDEX_NONE) {
    *result = *slot;
    return true;
  }
  if (index >= 0 && array != nullptr) {
    if (forWrite && grow) {
      uint64_t current = Array_GetOwnerStamp();
      if (array->owner != current) {
        array = Array_CopyWithOwner(array, current);
        slot->arr = array;
        GC_WriteBarrier(SlotReferrer(), array);
      }
      if (index >= array->length && !Array_Resize(array, int64_t{index} + 1)) {
        RValue_SetReal(*result, 0.0);
        return false;
      }
    }
    if (index < array->length) {
      RValue* element = &array->items[index];
      if (!forWrite) {
        Property_Get(result, element, self, index);
        g_lastContaining = nullptr;
        return true;
      }
      if (element->Kind() != VALUE_ARRAY) {
        element->Free();
        RefDynamicArrayOfRValue* made = MakeEmptyArray(element);
        GC_WriteBarrier(array, made);
      }
      result->Free();
      result->kind = VALUE_PTR;
      result->ptr = element;
      g_lastContaining = array;
      return true;
    }
  }
  Fail(index, array != nullptr ? array->length : 0);
  RValue_SetReal(*result, 0.0);
  return false;
}

void Variable_WriteSlot(RValue* slot, const RValue* value, KZObjectBase* self, int32_t index) {
  if (index == ARRAY_INDEX_NONE) {
    if (slot->Kind() != VALUE_ARRAY) {
      Property_Set(slot, value, self, index);
      return;
    }
    if (value->Kind() == VALUE_ARRAY && value->arr != nullptr) Array_SetOwnerIfUnset(value->arr);
    *slot = *value;
    return;
  }
  // An accessor takes the index itself; the slot (often a shared prototype's) stays the accessor.
  if (IsPropertyObject(slot)) {
    Property_Set(slot, value, self, index);
    return;
  }
  if (slot->Kind() != VALUE_ARRAY) {
    slot->Free();
    slot->kind = VALUE_ARRAY;
    slot->arr = nullptr;
  }
  uint64_t current = Array_GetOwnerStamp();
  if (slot->arr == nullptr) {
    MakeEmptyArray(slot);
    GC_WriteBarrier(GCRoots_Top(), slot->arr);
  } else if (slot->arr->owner != current && slot->arr->refCount != 1) {
    slot->arr = Array_CopyWithOwner(slot->arr, current);
    GC_WriteBarrier(GCRoots_Top(), slot->arr);
  }
  if (slot->arr != nullptr) Array_SetOwnerIfUnset(slot->arr);
  Array_SetValue(slot, value, self, index);
}

void Array_SetValue(RValue* slot, const RValue* value, KZObjectBase* self, int32_t index) {
  if (slot->Kind() != VALUE_ARRAY || slot->arr == nullptr) return;
  RefDynamicArrayOfRValue* array = slot->arr;
  if ((array->arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0)
    Error_Runtime("Unable to write to immutable array");
  if (index < 0) {
    Fail(index, array->length);
    return;
  }
  if (index >= array->length) {
    // The value may be an element of this very array: keep pointing at it after the move.
    const RValue* oldItems = array->items;
    bool inside = oldItems != nullptr && value >= oldItems && value < oldItems + array->length;
    ptrdiff_t offset = inside ? value - oldItems : 0;
    if (!Array_Resize(array, int64_t{index} + 1)) return;
    if (inside) value = array->items + offset;
  }
  GCRootScope root(array);
  Property_Set(&array->items[index], value, self, index);
}

RValue* Array_GetElementForWrite(RValue* value, int32_t index) {
  uint64_t current = Array_GetOwnerStamp();
  if (value->Kind() == VALUE_ARRAY && value->arr != nullptr) {
    if (value->arr->owner != current && value->arr->refCount != 1) {
      value->arr = Array_CopyWithOwner(value->arr, current);
      GC_WriteBarrier(TopOrGlobal(), value->arr);
    }
  } else {
    value->Free();
    RefDynamicArrayOfRValue* made = MakeEmptyArray(value);
    made->owner = current;
    GC_WriteBarrier(TopOrGlobal(), made);
  }
  RefDynamicArrayOfRValue* array = value->arr;
  if ((array->arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0)
    Error_Runtime("Unable to write to immutable array");
  if (index < 0) {
    Fail(index, array->length);
    return nullptr;
  }
  if (index >= array->length && !Array_Resize(array, int64_t{index} + 1)) return nullptr;
  return &array->items[index];
}

RValue* Array_GetElementForRead(RValue* value, int32_t index) {
  if (value->Kind() == VALUE_ARRAY) {
    RefDynamicArrayOfRValue* array = value->arr;
    if (array == nullptr || index < 0 || index >= array->length) return nullptr;
    return &array->items[index];
  }
  if (value->Kind() == VALUE_UNSET) Error_Runtime("ARRAY argument is unset");
  return nullptr;
}

RefDynamicArrayOfRValue* Array_CopyWithOwner(RefDynamicArrayOfRValue* array, uint64_t stamp) {
  if (array == nullptr) return nullptr;
  RefDynamicArrayOfRValue* copy = Array_New(array->length);
  if (copy == nullptr) return nullptr;
  copy->owner = stamp;
  {
    GCRootScope root(copy);
    for (int32_t i = 0; i < array->length; ++i)
      copy->items[i].CopyFrom(array->items[i]);
  }
  Array_DecRef(array);
  return copy;
}

// ---------------------------------------------------------------------------
// Native property objects

namespace {

// The accessor in `slot` (1 getter, 2 setter) of a property object and the
// object it works on (the property's bound store, else self). False after
// the error: `missing` when there is no accessor.
bool PropertyRoutine(KZObjectBase* property, int slot, KZObjectBase* self, const char* missing,
                     CompiledFunction* routine, KZObjectBase** store) {
  *routine = reinterpret_cast<CompiledFunction>(PropertySlot(property, slot));
  if (*routine == nullptr) {
    Error_RuntimeText(missing);
    return false;
  }
  *store = static_cast<KZObjectBase*>(PropertySlot(property, 0));
  if (*store == nullptr) *store = self;
  if (*store == nullptr) {
    Error_Runtime("Dynamically bound property called with NULL self");
    return false;
  }
  return true;
}

}  // namespace

void Property_Get(RValue* result, const RValue* source, KZObjectBase* self, int32_t index) {
  if (IsPropertyObject(source)) {
    CompiledFunction getter = nullptr;
    KZObjectBase* store = nullptr;
    if (!PropertyRoutine(source->obj, 1, self, "Unable to get property", &getter, &store)) return;
    RValue indexValue;
    indexValue.kind = VALUE_INT64;
    indexValue.v64 = index;
    RValue* args[] = {&indexValue};
    result->Free();
    getter(AsInstance(store), AsInstance(store), result, 1, args);
    uint32_t k = result->Kind();
    if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && result->obj != nullptr) {
      GC_WriteBarrier(GCRoots_Top(), k == VALUE_ARRAY ? result->arr : result->obj);
    }
    return;
  }
  *result = *source;
}

void Property_Set(RValue* target, const RValue* value, KZObjectBase* self, int32_t index) {
  if (IsPropertyObject(target)) {
    CompiledFunction setter = nullptr;
    KZObjectBase* store = nullptr;
    if (!PropertyRoutine(target->obj, 2, self, "Unable to set property", &setter, &store)) return;
    RValue scratch;
    scratch.kind = VALUE_REAL;
    scratch.real = 0.0;
    RValue indexValue;
    indexValue.kind = VALUE_INT64;
    indexValue.v64 = index;
    RValue* args[] = {const_cast<RValue*>(value), &indexValue};
    setter(AsInstance(store), AsInstance(store), &scratch, 1, args);
    return;
  }
  if (target == value) return;
  *target = *value;
}

KZObjectBase* Property_NewObject(KZObjectBase* store, CompiledFunction getter,
                                 CompiledFunction setter) {
  KZObjectBase* property = KZObjectBase_Allocate(3, VALUE_UNSET, OBJECT_PROPERTY, false);
  property->flags |= OBJECT_FLAG_EXTENSIBLE;
  property->className = "Property";
  void* pointers[3] = {store, reinterpret_cast<void*>(getter), reinterpret_cast<void*>(setter)};
  for (int32_t i = 0; i < 3; ++i) {
    RValue* cell = property->GetOrCreateVariable(i);
    cell->Free();
    cell->kind = VALUE_PTR;
    cell->ptr = pointers[i];
  }
  return property;
}
