// Array objects behind array values: construction, reference counts and owner stamps, growth,
// their mark and free steps.
#include "runtime/array.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "object/gc_internal.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/text.h"

namespace {

// Largest items block (16 bytes an element) the runtime asks for.
constexpr int64_t kMaxItemsBytes = INT64_C(1) << 34;
// Array_Resize relies on it: any length it accepts fits the 32-bit length field.
static_assert(kMaxItemsBytes / static_cast<int64_t>(sizeof(RValue)) <= INT32_MAX);

}  // namespace

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : KZObjectBase(0, VALUE_UNSET) {
  type = OBJECT_ARRAY;
  GC_RegisterNewObject(this);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
  for (int32_t i = 0; i < length; ++i)
    items[i].Free();
  MemoryManager_Free(items);
  items = nullptr;
  length = 0;
  capacity = 0;
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  for (int32_t i = 0; i < length; ++i)
    GC_MarkValue(items[i]);
  return true;
}

void RefDynamicArrayOfRValue::Free(bool keepSmallMap) {
  KZObjectBase::Free(keepSmallMap);
}

void RefDynamicArrayOfRValue::FreeOnGCThread(bool keepSmallMap, GCDeferralRecord* deferral) {
  KZObjectBase_FreeVariables(this, keepSmallMap, deferral);
  for (int32_t i = 0; i < length; ++i) {
    RValue* cell = &items[i];
    uint32_t k = cell->Kind();
    if (k == VALUE_STRING || k == VALUE_ARRAY) {
      // The cell belongs to this array: it is released before the array is deleted and is
      // not returned to the cell list.
      GCDeferral_AddRelease(deferral, cell, 0);
    } else {
      cell->Free();
    }
  }
  length = 0;
}

RefDynamicArrayOfRValue* Array_New(int32_t length) {
  if (length < 0) {
    Error_Runtime("invalid array length %d", length);
    return nullptr;
  }
  RValue* items = nullptr;
  if (length > 0) {
    int64_t bytes = static_cast<int64_t>(length) * static_cast<int64_t>(sizeof(RValue));
    if (bytes > kMaxItemsBytes) {
      Error_Runtime("Memory allocation failed: Attempting to allocate %llu bytes\n",
                    static_cast<unsigned long long>(bytes));
      return nullptr;
    }
    // Zero bytes are the real 0, so new elements need no further setting.
    items = static_cast<RValue*>(
        MemoryManager_Alloc(static_cast<uint64_t>(bytes), TAG_CODE_MAIN, __LINE__, true));
    if (items == nullptr) return nullptr;
  }
  auto* array = new RefDynamicArrayOfRValue;
  array->items = items;
  array->length = length;
  array->capacity = length;
  array->refCount = 1;
  return array;
}

bool Array_Resize(RefDynamicArrayOfRValue* array, int64_t length) {
  if (length < 0) {
    // Only a caller whose index + 1 wrapped gets here: refuse rather than keep the short block.
    Error_Runtime("invalid array length %lld", static_cast<long long>(length));
    return false;
  }
  if (length <= array->length) return true;
  if (length > array->capacity) {
    // Above INT32_MAX elements this is beyond kMaxItemsBytes as well, so the length stays 32-bit.
    int64_t bytes = length * static_cast<int64_t>(sizeof(RValue));
    if (bytes > kMaxItemsBytes) {
      Error_Runtime("Memory allocation failed: Attempting to allocate %llu bytes\n",
                    static_cast<unsigned long long>(bytes));
      return false;
    }
    // Half again the present room, so a run of stores past the end copies each element a
    // bounded number of times; never past the largest block the runtime asks for.
    int64_t capacity = std::max<int64_t>(length, int64_t{array->capacity} + array->capacity / 2);
    capacity = std::min<int64_t>(capacity, kMaxItemsBytes / static_cast<int64_t>(sizeof(RValue)));
    // Elements move as their bytes (no value points into an items block); a large block moves
    // by the heap's remapping rather than a copy. The room is not cleared here: no path reads
    // past the length, and Array_ExtendInRoom clears each element as the length reaches it.
    // On failure the old block stays the array's.
    auto* grown = static_cast<RValue*>(MemoryManager_ReallocUncleared(
        array->items, static_cast<uint64_t>(capacity) * sizeof(RValue), "Array Set Value",
        __LINE__));
    if (grown == nullptr) return false;
    array->items = grown;
    array->capacity = static_cast<int32_t>(capacity);
  }
  Array_ExtendInRoom(array, static_cast<int32_t>(length));
  return true;
}

uint64_t g_ArrayOwnerStamp = 0;

void RValue_SetNewArray(RValue& value, int32_t length) {
  value.Free();
  RefDynamicArrayOfRValue* array = Array_New(length);
  if (array == nullptr) return;
  value.arr = array;
  value.kind = VALUE_ARRAY;
}

void Array_FreeAll() {
  GC_FreeAllObjects();
  g_ArrayOwnerStamp = 0;
}
