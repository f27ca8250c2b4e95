// RefDynamicArrayOfRValue: the reference-counted, collectable array object behind array
// values, its reference counting and owner stamps, and the process-wide current array owner.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/object.h"
#include "runtime/value.h"

// Array flags bit: writes through the element-write path fail.
constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 0x1;

// Invariants: items has room for `capacity` values of which the first `length` are live (null
// when capacity is 0); the room past the length is spare, invisible to scripts, to the text and
// binary forms and to copies, which take only the length. refCount counts the array
// values that hold it and decides copy-on-write only: an array is never freed by its count,
// the collector reclaims it. refCount is main-thread state: the freeing thread defers every
// release of an array to the main thread.
struct RefDynamicArrayOfRValue : KZObjectBase {
  // Takes an object-table slot; refCount 0 (the makers set 1).
  RefDynamicArrayOfRValue();
  ~RefDynamicArrayOfRValue() override;
  // Base mark, then every element.
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  // Variables freed, then the array deletes itself.
  void Free(bool keepSmallMap) override;
  // Elements that are strings or arrays go to the deferral record; the array is queued for
  // deletion on the main thread.
  void FreeOnGCThread(bool keepSmallMap, GCDeferralRecord* deferral) override;

  int32_t refCount = 0;     // array values holding this array
  uint32_t arrayFlags = 0;  // ARRAY_FLAG_IMMUTABLE
  RValue* items = nullptr;  // memory-manager block of capacity values
  uint64_t owner = 0;       // owner stamp of the code that made or took it; 0 none
  uint32_t visitStamp = 0;  // last visit mark of the text-form walkers
  int32_t length = 0;       // number of elements
  int32_t capacity = 0;     // values the items block has room for (>= length)
};

// A new array with refCount 1, no owner and `length` elements reading real 0. A negative or
// unallocatable length raises a runtime error and gives null.
RefDynamicArrayOfRValue* Array_New(int32_t length = 0);
// A new empty array (refCount 1, owner 0).
inline RefDynamicArrayOfRValue* RefDynamicArrayOfRValue_New() {
  return Array_New(0);
}
inline int32_t Array_IncRef(RefDynamicArrayOfRValue* array) {
  return ++array->refCount;
}
inline int32_t Array_DecRef(RefDynamicArrayOfRValue* array) {
  return --array->refCount;
}
// The current array owner: the self of the running code, sign-extended (main thread). Every
// compiled function sets and restores it, so it is read and written inline.
extern uint64_t g_ArrayOwnerStamp;
inline void Array_SetOwnerStamp(uint64_t stamp) {
  g_ArrayOwnerStamp = stamp;
}
inline uint64_t Array_GetOwnerStamp() {
  return g_ArrayOwnerStamp;
}
// Stamps the array with the current owner when it has none.
inline void Array_SetOwnerIfUnset(RefDynamicArrayOfRValue* array) {
  if (array->owner == 0) array->owner = g_ArrayOwnerStamp;
}
// Address of element index (no bounds check; callers check against length).
inline RValue* Array_GetElement(RefDynamicArrayOfRValue* array, int32_t index) {
  return &array->items[index];
}
inline int32_t Array_GetLength(const RefDynamicArrayOfRValue* array) {
  return array->length;
}
// Grows the array to `length` elements (new ones real 0); false when it cannot. The one growth
// routine of every path that stores past the end: when the block must move it takes half again
// its room (or the length, if more), so a run of stores past the end costs linear time. The
// length is 64-bit so that an element index of INT32_MAX asks for a length the array cannot
// have: a negative length or one above INT32_MAX raises the allocation-failure error.
bool Array_Resize(RefDynamicArrayOfRValue* array, int64_t length);
// Array_Resize's step once the room is there: lengthens the array to `length` (length <= capacity)
// with new elements real 0. Inline for the stores of compiled code just past the end.
inline void Array_ExtendInRoom(RefDynamicArrayOfRValue* array, int32_t length) {
  // Room past the length holds nothing live: zero bytes are the real 0.
  if (length == array->length + 1) {
    // A store just past the end, the common growth: three stores instead of a call.
    RValue& cell = array->items[array->length];
    cell.v64 = 0;
    cell.flags = 0;
    cell.kind = VALUE_REAL;
  } else {
    memset(static_cast<void*>(array->items + array->length), 0,
           sizeof(RValue) * static_cast<size_t>(length - array->length));
  }
  array->length = length;
}

// Makes an array value of a new array of `length` elements (old payload freed).
void RValue_SetNewArray(RValue& value, int32_t length);

// Frees every collectable object (GC_FreeAllObjects) and resets the owner stamp: the clean-up
// of tests and restarts. No value may refer to an object afterwards.
void Array_FreeAll();
