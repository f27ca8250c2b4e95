// Variable slots and array elements: whole and element reads and writes of a slot, the
// copy-on-write of shared arrays by owner stamp, growth on write, native property objects,
// the index-failure record and the current slot owner.
#pragma once

#include <cstdint>

#include "runtime/function.h"
#include "runtime/value.h"

struct KZObjectBase;
struct RefDynamicArrayOfRValue;

// The last failed element index, for the caller's message ("Variable Index [%d] out of
// range [%d] ..."). Main thread.
struct ArrayIndexFailure {
  bool pending = false;     // set by a failed element access; the variable pop clears it
  bool noInstance = false;  // the variable push clears it
  int32_t index = 0;        // the failed index
  int32_t second = 0;       // a second index (always 0 here)
  int32_t length = 0;       // the array's length at the time (0 when not an array)
  int32_t last = -1;        // always -1
};
// Read and cleared inline by compiled code's member road; use Variable_IndexFailure().
extern ArrayIndexFailure g_VariableIndexFailure;
inline ArrayIndexFailure& Variable_IndexFailure() {
  return g_VariableIndexFailure;
}

// The object whose slot is being read (the write-barrier referrer of arrays the slot reader
// makes); null when none is set, the global object then stands in. Returns the previous one.
KZObjectBase* Variable_SetSlotOwner(KZObjectBase* owner);
KZObjectBase* Variable_GetSlotOwner();
// The global-variable object (made by the loader); null until then.
void Variable_SetGlobalObject(KZObjectBase* global);
KZObjectBase* Variable_GetGlobalObject();
// The array that held the element returned by the last for-write element read (the referrer
// for the caller's following store), or null.
RefDynamicArrayOfRValue* Variable_LastContainingArray();

// Reads a slot whole (index ARRAY_INDEX_NONE) or one element. With forWrite a non-array slot
// becomes a new array and the result is a pointer value (kind 3) to the element, which
// becomes an array when it was none (nested element writes); with forWrite and grow a shared
// array with another owner is copied first and the array grows to index + 1. Returns false
// (result real 0, index-failure record filled) for an element out of range.
bool Variable_ReadSlot(RValue* result, RValue* slot, KZObjectBase* self, int32_t index,
                       bool forWrite, bool grow);
// Writes a slot whole or one element (copy-on-write when the array is shared under another
// owner, growth, write barrier).
void Variable_WriteSlot(RValue* slot, const RValue* value, KZObjectBase* self, int32_t index);
// Stores value as element `index` of the array in *slot (growing it); raises "Unable to write
// to immutable array"; a negative index fills the index-failure record and stores nothing.
void Array_SetValue(RValue* slot, const RValue* value, KZObjectBase* self, int32_t index);
// Compiled code's a[i] = v: the (copied or made) array's element i, grown to fit; null for a
// negative index (the index-failure record is filled, nothing is stored).
RValue* Array_GetElementForWrite(RValue* value, int32_t index);
// Element i of an array value without copying, or null when out of range or not an array;
// an unset value raises "ARRAY argument is unset".
RValue* Array_GetElementForRead(RValue* value, int32_t index);
// A new array (count 1, the given stamp) holding copies of the elements; the old array's count
// drops by one. Null gives null.
RefDynamicArrayOfRValue* Array_CopyWithOwner(RefDynamicArrayOfRValue* array, uint64_t stamp);

// Reads a value through a native property object (kind 6, object type 4) or copies it.
void Property_Get(RValue* result, const RValue* source, KZObjectBase* self, int32_t index);
// Writes through a native property object or replaces the target's payload with a copy.
void Property_Set(RValue* target, const RValue* value, KZObjectBase* self, int32_t index);
// A native property object: type 4, class "Property", slot 0 the store (null: the self of the
// access), slot 1 the getter, slot 2 the setter (null for none).
KZObjectBase* Property_NewObject(KZObjectBase* store, CompiledFunction getter,
                                 CompiledFunction setter);

// Resets the index-failure record, slot owner, global object and last containing array.
void Variable_SlotShutdown();
