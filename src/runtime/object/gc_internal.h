// Collector internals shared by the object sources: the deferral record that the freeing
// thread fills and the main thread empties, and the per-type object pools.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "runtime/object.h"
#include "runtime/value.h"

struct RefDynamicArrayOfRValue;

// Grows a memory-manager list to hold at least `need` items, doubling from
// one; the collector's work lists only ever grow. `tag` names the owner in
// the allocator's records.
template <typename T>
void GC_GrowList(T** items, int32_t* capacity, int32_t need, const char* tag) {
  if (need <= *capacity) return;
  int64_t cap = *capacity == 0 ? 1 : *capacity;
  while (cap < need)
    cap *= 2;
  if (cap > INT32_MAX) cap = INT32_MAX;
  const uint64_t bytes = sizeof(T) * static_cast<uint64_t>(cap);
  // The collector cannot drop an entry of its own bookkeeping, so a list that cannot grow is
  // fatal; the capacity changes only with the block.
  if (MemoryManager_ReallocPtr(reinterpret_cast<void**>(items), bytes, tag, __LINE__) == nullptr)
    MemoryManager_OutOfMemory(bytes);
  *capacity = static_cast<int32_t>(cap);
}

// What a free pass leaves for the main thread. Filled by one thread at a time (the freeing
// thread between a hand-over and its done count, or the main thread), emptied by the main
// thread. Invariant: every cell on the release list stays valid until the list is processed
// (array element cells belong to arrays that are deleted only after it).
struct GCDeferralRecord {
  // Value cells to return to the returned-cell stack, in the order they were freed (the last
  // is handed out first). A pointer array rather than a list threaded through the cells, so
  // handing them out later reads no cell.
  RValue** cells = nullptr;
  int32_t cellCapacity = 0;
  int32_t cellCount = 0;
  RValue** releaseCells = nullptr;  // cells holding a string or array to release
  uint8_t* releaseMarks = nullptr;  // 1: the cell returns to the cell list afterwards
  int32_t releaseCapacity = 0;
  int32_t releaseCount = 0;
  KZObjectBase** deletes = nullptr;  // objects to delete after the releases
  int32_t deleteCapacity = 0;
  int32_t deleteCount = 0;
  RefDynamicArrayOfRValue** decrefs = nullptr;  // arrays held by direct slots: one count each
  int32_t decrefCapacity = 0;
  int32_t decrefCount = 0;
  RefCountedString** strings = nullptr;  // strings held by direct slots: one release each
  int32_t stringCapacity = 0;
  int32_t stringCount = 0;
};
void GCDeferral_AddRelease(GCDeferralRecord* record, RValue* cell, uint8_t mark);
void GCDeferral_AddDelete(GCDeferralRecord* record, KZObjectBase* object);
void GCDeferral_AddDecRef(GCDeferralRecord* record, RefDynamicArrayOfRValue* array);
void GCDeferral_AddStringRelease(GCDeferralRecord* record, RefCountedString* holder);
// Processes a record on the main thread: decrefs, string releases, cell releases (cells back to
// the returned list when marked), deletes, then the returned cells. The record is emptied
// (memory kept).
void GCDeferral_Process(GCDeferralRecord* record);
// Frees the record's lists.
void GCDeferral_FreeLists(GCDeferralRecord* record);

// Main-thread pools, one per object type.
KZObjectBase*& ObjectPool_Head(int32_t type);
bool ObjectPool_Enabled();
// Puts a freed pooled object at the head of its type's pool (or deletes it when pooling is off).
void ObjectPool_Push(KZObjectBase* object);
// Splices a list (head..tail linked by poolNext) in front of a type's pool.
void ObjectPool_Splice(int32_t type, KZObjectBase* head, KZObjectBase* tail);
// Whether a type is pooled (0, 2, 4; the freeing thread also admits 3).
inline bool ObjectType_IsPooled(int32_t type) {
  return type == OBJECT_STRUCT || type == OBJECT_ACCESSOR || type == OBJECT_PROPERTY;
}
// Puts count cells on the returned-cell stack, cells[count - 1] on top (main thread).
void RValuePool_SpliceReturned(RValue* const* cells, int32_t count);
// In-use cells (tests).
int64_t RValuePool_InUse();

// Forgets the root container (GC_Shutdown; the object itself is freed by a collection).
void GC_ForgetRootContainer();
