// The value-cell pool behind variable maps, its returned-cell list, the per-type object pools
// and the deferral record of free passes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/memory.h"
#include "object/gc_internal.h"
#include "runtime/array.h"

namespace {

constexpr uint64_t kPageBytes = 1048600;  // 1 MB plus 24
constexpr int32_t kCellsPerPage = 65535;  // cells in one page
constexpr const char* kTag = "Files/Code/Code_Cells";

// RValuePool (main thread).
struct CellPool {
  void* pages = nullptr;       // newest page; each page's first word links the previous one
  RValue* freeList = nullptr;  // free cells of the pages, linked through their payload word
  int64_t inUse = 0;           // cells handed out from the pages
  int64_t freeCount = 0;       // cells on freeList
};
CellPool g_cells;  // the pool

// Cells freed by variables, taken before the pool's: a stack, the last returned on top. Cells
// come back in whatever order objects were freed, so a list threaded through them would make
// every take wait on a cold cell; the stack is read in order and the cell only written.
// Invariant: count <= capacity; the stack keeps its capacity (it only grows).
struct ReturnedCells {
  RValue** cells = nullptr;  // general-heap array of capacity pointers
  size_t capacity = 0;
  size_t count = 0;
};
ReturnedCells g_returned;  // main thread

// Room for `extra` more returned cells (growing by half again).
void ReserveReturned(size_t extra) {
  if (g_returned.capacity - g_returned.count >= extra) return;
  size_t capacity = std::max(g_returned.capacity + g_returned.capacity / 2, size_t{256});
  capacity = std::max(capacity, g_returned.count + extra);
  if (capacity > SIZE_MAX / sizeof(RValue*)) MemoryManager_OutOfMemory(UINT64_MAX);
  void* grown = realloc(g_returned.cells, capacity * sizeof(RValue*));
  if (grown == nullptr) MemoryManager_OutOfMemory(capacity * sizeof(RValue*));
  g_returned.cells = static_cast<RValue**>(grown);
  g_returned.capacity = capacity;
}
KZObjectBase* g_pools[OBJECT_TYPE_COUNT] = {};  // per-type pools, linked through poolNext
bool g_poolingEnabled = true;                   // test switch: off deletes freed pooled objects

RValue* NextCell(RValue* cell) {
  return static_cast<RValue*>(cell->ptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Value cells

void RValuePool_AddPage() {
  auto* page = static_cast<uint8_t*>(MemoryManager_Alloc(kPageBytes, kTag, __LINE__, false));
  memset(page + 8, 0x78, kPageBytes - 8);
  memcpy(page, &g_cells.pages, sizeof(void*));
  g_cells.pages = page;
  uintptr_t first = (reinterpret_cast<uintptr_t>(page) + 24) & ~static_cast<uintptr_t>(15);
  auto* cells = reinterpret_cast<RValue*>(first);
  // Pushed in address order: the highest cell is handed out first.
  for (int32_t i = 0; i < kCellsPerPage; ++i) {
    cells[i].ptr = g_cells.freeList;
    g_cells.freeList = &cells[i];
  }
  g_cells.freeCount += kCellsPerPage;
}

RValue* RValuePool_Take() {
  if (g_returned.count > 0) {
    RValue* cell = g_returned.cells[--g_returned.count];
    // The caller writes the cell at once; start fetching the ones after it.
    if (g_returned.count >= 4) __builtin_prefetch(g_returned.cells[g_returned.count - 4], 1);
    return cell;
  }
  if (g_cells.freeList == nullptr) RValuePool_AddPage();
  RValue* cell = g_cells.freeList;
  g_cells.freeList = NextCell(cell);
  ++g_cells.inUse;
  --g_cells.freeCount;
  return cell;
}

uint64_t RValuePool_FreeBytes() {
  return static_cast<uint64_t>(g_cells.freeCount) * 16u;
}

int64_t RValuePool_InUse() {
  return g_cells.inUse;
}

void GCFreeList_Push(RValue* cell, GCDeferralRecord* deferral) {
  if (deferral != nullptr) {
    GC_GrowList(&deferral->cells, &deferral->cellCapacity, deferral->cellCount + 1, kTag);
    deferral->cells[deferral->cellCount++] = cell;
    return;
  }
  ReserveReturned(1);
  g_returned.cells[g_returned.count++] = cell;
}

void RValuePool_SpliceReturned(RValue* const* cells, int32_t count) {
  if (count <= 0) return;
  ReserveReturned(static_cast<size_t>(count));
  memcpy(g_returned.cells + g_returned.count, cells, static_cast<size_t>(count) * sizeof(RValue*));
  g_returned.count += static_cast<size_t>(count);
}

void RValuePool_Reset() {
  void* page = g_cells.pages;
  while (page != nullptr) {
    void* previous;
    memcpy(&previous, page, sizeof(void*));
    MemoryManager_Free(page);
    page = previous;
  }
  g_cells = CellPool{};
  free(g_returned.cells);
  g_returned = ReturnedCells{};
}

// ---------------------------------------------------------------------------
// Object pools

KZObjectBase*& ObjectPool_Head(int32_t type) {
  return g_pools[type];
}

bool ObjectPool_Enabled() {
  return g_poolingEnabled;
}

void KZObjectBase_SetPoolingEnabled(bool on) {
  g_poolingEnabled = on;
}

void ObjectPool_Push(KZObjectBase* object) {
  if (!g_poolingEnabled || !object->poolable) {
    delete object;
    return;
  }
  object->poolNext = g_pools[object->type];
  object->outerScope = nullptr;
  g_pools[object->type] = object;
}

void ObjectPool_Splice(int32_t type, KZObjectBase* head, KZObjectBase* tail) {
  if (head == nullptr || tail == nullptr) return;
  tail->poolNext = g_pools[type];
  g_pools[type] = head;
}

void KZObjectBase_DrainPools() {
  for (KZObjectBase*& head : g_pools) {
    while (head != nullptr) {
      KZObjectBase* next = head->poolNext;
      delete head;
      head = next;
    }
  }
}

// ---------------------------------------------------------------------------
// Deferral record

void GCDeferral_AddRelease(GCDeferralRecord* record, RValue* cell, uint8_t mark) {
  if (record->releaseCount >= record->releaseCapacity) {
    int32_t cap = record->releaseCapacity == 0 ? 1 : record->releaseCapacity * 2;
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&record->releaseCells),
                             sizeof(RValue*) * static_cast<uint64_t>(cap), kTag, __LINE__);
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&record->releaseMarks),
                             static_cast<uint64_t>(cap), kTag, __LINE__);
    record->releaseCapacity = cap;
  }
  record->releaseCells[record->releaseCount] = cell;
  record->releaseMarks[record->releaseCount] = mark;
  ++record->releaseCount;
}

void GCDeferral_AddDelete(GCDeferralRecord* record, KZObjectBase* object) {
  GC_GrowList(&record->deletes, &record->deleteCapacity, record->deleteCount + 1, kTag);
  record->deletes[record->deleteCount++] = object;
}

void GCDeferral_AddDecRef(GCDeferralRecord* record, RefDynamicArrayOfRValue* array) {
  GC_GrowList(&record->decrefs, &record->decrefCapacity, record->decrefCount + 1, kTag);
  record->decrefs[record->decrefCount++] = array;
}

void GCDeferral_AddStringRelease(GCDeferralRecord* record, RefCountedString* holder) {
  GC_GrowList(&record->strings, &record->stringCapacity, record->stringCount + 1, kTag);
  record->strings[record->stringCount++] = holder;
}

void GCDeferral_Process(GCDeferralRecord* record) {
  for (int32_t i = record->decrefCount - 1; i >= 0; --i) {
    RefDynamicArrayOfRValue* array = record->decrefs[i];
    Array_DecRef(array);
    Array_SetOwnerIfUnset(array);
  }
  record->decrefCount = 0;
  for (int32_t i = record->stringCount - 1; i >= 0; --i)
    RefCountedString_Release(record->strings[i]);
  record->stringCount = 0;
  for (int32_t i = record->releaseCount - 1; i >= 0; --i) {
    RValue* cell = record->releaseCells[i];
    switch (cell->Kind()) {
      case VALUE_ARRAY:
        if (cell->arr != nullptr) Array_DecRef(cell->arr);
        break;
      case VALUE_STRING:
        cell->str = RefCountedString_Release(cell->str);
        break;
      default:
        if (DebugConsole != nullptr) DebugConsole->Print("Invalid rval found in decref list\n");
        break;
    }
    RValue_SetUnset(*cell);
    if (record->releaseMarks[i] == 1) GCFreeList_Push(cell, record);
  }
  record->releaseCount = 0;
  for (int32_t i = record->deleteCount - 1; i >= 0; --i) {
    KZObjectBase* object = record->deletes[i];
    if (object == nullptr) {
      if (DebugConsole != nullptr) DebugConsole->Print("NULL array found in free list\n");
      continue;
    }
    delete object;
  }
  record->deleteCount = 0;
  RValuePool_SpliceReturned(record->cells, record->cellCount);
  record->cellCount = 0;
}

void GCDeferral_FreeLists(GCDeferralRecord* record) {
  MemoryManager_Free(record->releaseCells);
  MemoryManager_Free(record->releaseMarks);
  MemoryManager_Free(record->deletes);
  MemoryManager_Free(record->decrefs);
  MemoryManager_Free(record->strings);
  MemoryManager_Free(record->cells);
  *record = GCDeferralRecord{};
}
