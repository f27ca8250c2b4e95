// Array objects behind array values, their reference counts and owner stamps.
#include "runtime/array.h"

#include <vector>

#include "core/memory.h"
#include "runtime/error.h"
#include "runtime/text.h"

namespace {

uint64_t g_ownerStamp = 0;                       // current array owner (self of running code)
std::vector<RefDynamicArrayOfRValue*> g_arrays;  // every array made, until the collector owns them

// Largest element count whose items block (16 bytes each) the runtime asks for.
constexpr int64_t kMaxItemsBytes = INT64_C(1) << 34;

}  // namespace

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
  for (int32_t i = 0; i < length; ++i)
    items[i].Free();
  MemoryManager_Free(items);
  items = nullptr;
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
  RefDynamicArrayOfRValue* array = new RefDynamicArrayOfRValue;
  array->items = items;
  array->length = length;
  array->refCount = 1;
  g_arrays.push_back(array);
  return array;
}

int32_t Array_IncRef(RefDynamicArrayOfRValue* array) {
  return ++array->refCount;
}

int32_t Array_DecRef(RefDynamicArrayOfRValue* array) {
  return --array->refCount;
}

void Array_SetOwnerIfUnset(RefDynamicArrayOfRValue* array) {
  if (array->owner == 0) array->owner = g_ownerStamp;
}

void Array_SetOwnerStamp(uint64_t stamp) {
  g_ownerStamp = stamp;
}

uint64_t Array_GetOwnerStamp() {
  return g_ownerStamp;
}

void RValue_SetNewArray(RValue& value, int32_t length) {
  value.Free();
  RefDynamicArrayOfRValue* array = Array_New(length);
  if (array == nullptr) return;
  value.arr = array;
  value.kind = VALUE_ARRAY;
}

void Array_FreeAll() {
  // Elements first, while every array they may refer to still exists.
  for (RefDynamicArrayOfRValue* array : g_arrays) {
    for (int32_t i = 0; i < array->length; ++i)
      array->items[i].Free();
    MemoryManager_Free(array->items);
    array->items = nullptr;
    array->length = 0;
  }
  for (RefDynamicArrayOfRValue* array : g_arrays)
    delete array;
  g_arrays.clear();
  g_arrays.shrink_to_fit();
  g_ownerStamp = 0;
}
