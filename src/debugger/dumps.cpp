// The debugger's views of the data structures (dumps of up to 50 elements from a start) and its
// writes into them.
#include "core/console.h"
#include "data/ds.h"
#include "debugger/debug_values.h"
#include "runtime/gc.h"

namespace {

constexpr uint32_t kMissing = 0xFFFFFFFFu;
constexpr int32_t kMostSent = 50;

// Stores a copy of value in a container's cell with the container's proxy as the holder the
// collector sees. A collectable value needs the proxy; a container without one refuses it.
bool StoreCell(DS_GCProxy* proxy, RValue* cell, const RValue& value) {
  if (DS_NeedsProxy(value.kind)) {
    if (proxy == nullptr) return false;
    GC_StoreValue(proxy, cell, value);
    return true;
  }
  cell->Free();
  cell->CopyFrom(value);
  return true;
}

}  // namespace

int32_t Debug_WriteRange(IBuffer* buffer, int32_t total, int32_t* start) {
  Debug_PutU32(buffer, static_cast<uint32_t>(total));
  int32_t n;
  if (*start < 0) {
    *start = 0;
    n = total <= kMostSent ? total : 0;
  } else {
    const int64_t left = int64_t{total} - *start;
    n = left <= kMostSent ? static_cast<int32_t>(left < INT32_MIN ? INT32_MIN : left) : kMostSent;
  }
  Debug_PutU32(buffer, static_cast<uint32_t>(n));
  return n;
}

void Debug_WriteList(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_List* list = DsList_Find(index);
  if (list == nullptr) return Debug_PutU32(buffer, kMissing);
  const int32_t n = Debug_WriteRange(buffer, list->Size(), &start);
  for (int32_t k = 0; k < n; ++k) Debug_WriteValue(list->entries[start + k], buffer);
}

void GetDSMap(IBuffer* buffer, int32_t index, int32_t start) {
  DsMutex_Lock lock;
  CDS_Map* map = DsMap_Get(index);
  if (map == nullptr) return Debug_PutU32(buffer, kMissing);
  const int32_t size = map->Size();
  const int32_t n = Debug_WriteRange(buffer, size, &start);
  if (n <= 0) return;
  int32_t seen = 0;
  int32_t written = 0;
  map->ForEach([&](MapEntry& e) {
    if (seen++ < start || written >= n) return;
    Debug_WriteValue(e.key, buffer);
    Debug_WriteValue(e.value, buffer);
    ++written;
  });
  for (; written < n; ++written)
    DebugConsole->Print("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, n);
}

void Debug_WritePriority(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_Priority* q = DsPriority_Find(index);
  if (q == nullptr) return Debug_PutU32(buffer, kMissing);
  const int32_t n = Debug_WriteRange(buffer, q->Size(), &start);
  for (int32_t k = 0; k < n; ++k) {
    Debug_WriteValue(q->values[start + k], buffer);
    Debug_PutF64(buffer, q->priorities[start + k].real);
  }
}

void Debug_WriteQueue(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_Queue* q = DsQueue_Find(index);
  if (q == nullptr) return Debug_PutU32(buffer, kMissing);
  const int32_t n = Debug_WriteRange(buffer, q->Size(), &start);
  for (int32_t k = 0; k < n; ++k) Debug_WriteValue(q->data[q->head + start + k], buffer);
}

void Debug_WriteStack(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_Stack* s = DsStack_Find(index);
  if (s == nullptr) return Debug_PutU32(buffer, kMissing);
  const int32_t n = Debug_WriteRange(buffer, s->Size(), &start);
  for (int32_t k = 0; k < n; ++k) Debug_WriteValue(s->data[s->count - start - 1 - k], buffer);
}

void Debug_WriteGrid(IBuffer* buffer, int32_t index, int32_t start) {
  CDS_Grid* g = DsGrid_Find(index);
  if (g == nullptr) return Debug_PutU32(buffer, kMissing);
  int32_t columns;
  if (start < 0) {
    start = 0;
    columns = int64_t{g->width} * g->height <= 400 ? g->width : 0;
  } else {
    // A start at or past the width sends no column: every cell written lies inside the grid.
    columns = start < g->width ? 1 : 0;
  }
  Debug_PutU32(buffer, static_cast<uint32_t>(g->width));
  Debug_PutU32(buffer, static_cast<uint32_t>(g->height));
  Debug_PutU32(buffer, static_cast<uint32_t>(columns));
  for (int32_t x = start; x < start + columns; ++x)
    for (int32_t y = 0; y < g->height; ++y) Debug_WriteValue(*g->Cell(x, y), buffer);
}

void Debug_WriteDsCounts(IBuffer* buffer) {
  for (int32_t type : {DS_TYPE_LIST, DS_TYPE_STACK, DS_TYPE_MAP, DS_TYPE_QUEUE, DS_TYPE_PRIORITY,
                       DS_TYPE_GRID})
    Debug_PutU32(buffer, static_cast<uint32_t>(DsTable_Count(type)));
}

// ---------------------------------------------------------------------------
// Setters

bool Debug_SetListValue(int32_t index, int32_t position, const RValue& value) {
  CDS_List* list = DsList_Find(index);
  if (list == nullptr || position < 0 || position >= list->Size()) return false;
  return StoreCell(list->proxy, &list->entries[position], value);
}

bool Debug_SetMapValue(int32_t index, int32_t position, const RValue& value) {
  DsMutex_Lock lock;
  CDS_Map* map = DsMap_Get(index);
  if (map == nullptr || position < 0 || position >= map->Size()) return false;
  int32_t seen = 0;
  bool stored = false;
  map->ForEach([&](MapEntry& e) {
    if (seen++ == position) stored = StoreCell(map->proxy, &e.value, value);
  });
  return stored;
}

bool Debug_SetPriorityValue(int32_t index, int32_t position, const RValue& value) {
  CDS_Priority* q = DsPriority_Find(index);
  if (q == nullptr || position < 0 || position >= q->Size()) return false;
  return StoreCell(q->proxy, &q->values[position], value);
}

bool Debug_SetQueueValue(int32_t index, int32_t position, const RValue& value) {
  CDS_Queue* q = DsQueue_Find(index);
  if (q == nullptr || position < 0 || position >= q->Size()) return false;
  return StoreCell(q->proxy, &q->data[q->head + position], value);
}

bool Debug_SetStackValue(int32_t index, int32_t position, const RValue& value) {
  CDS_Stack* s = DsStack_Find(index);
  if (s == nullptr || position < 0 || position >= s->Size()) return false;
  return StoreCell(s->proxy, &s->data[s->count - position - 1], value);
}

bool Debug_SetGridCell(int32_t index, int32_t x, int32_t y, const RValue& value) {
  CDS_Grid* g = DsGrid_Find(index);
  if (g == nullptr || !g->InBounds(x, y)) return false;
  DsGrid_SetCell(g, x, y, value);
  return true;
}
