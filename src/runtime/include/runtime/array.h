// RefDynamicArrayOfRValue: the reference-counted array object behind array
// values, and the process-wide current array owner stamp.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

// Array flags bit: writes through the element-write path fail.
constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 0x1;

// Invariants: items holds `length` values (null when length is 0); refCount
// counts the array values that hold it and decides copy-on-write only: an
// array is never freed by its count, the collector reclaims it.
struct RefDynamicArrayOfRValue : KZObjectBase {
  RefDynamicArrayOfRValue() : KZObjectBase(OBJECT_ARRAY) {}
  ~RefDynamicArrayOfRValue() override;

  int32_t refCount = 0;     // array values holding this array
  uint32_t arrayFlags = 0;  // ARRAY_FLAG_IMMUTABLE
  RValue* items = nullptr;  // memory-manager block of length values
  uint64_t owner = 0;       // owner stamp of the code that made or took it; 0 none
  uint32_t visitStamp = 0;  // last visit mark of the text-form walkers
  int32_t length = 0;       // number of elements
};

// A new array with refCount 1, no owner and `length` elements reading real 0.
// Sizes are checked; a length that cannot be allocated raises a runtime error
// and gives null.
RefDynamicArrayOfRValue* Array_New(int32_t length = 0);
// A new empty array (refCount 1, owner 0).
inline RefDynamicArrayOfRValue* RefDynamicArrayOfRValue_New() {
  return Array_New(0);
}
int32_t Array_IncRef(RefDynamicArrayOfRValue* array);
int32_t Array_DecRef(RefDynamicArrayOfRValue* array);
// Stamps the array with the current owner when it has none.
void Array_SetOwnerIfUnset(RefDynamicArrayOfRValue* array);
inline RValue* Array_GetElement(RefDynamicArrayOfRValue* array, int32_t index) {
  return &array->items[index];
}
inline int32_t Array_GetLength(const RefDynamicArrayOfRValue* array) {
  return array->length;
}

// The current array owner: the self of the running code, sign-extended.
void Array_SetOwnerStamp(uint64_t stamp);
uint64_t Array_GetOwnerStamp();

// Makes an array value of a new array of `length` elements (old payload freed).
void RValue_SetNewArray(RValue& value, int32_t length);

// Deletes every array made so far (the collector's job until it exists);
// no value may refer to them afterwards. Also resets the owner stamp.
void Array_FreeAll();
