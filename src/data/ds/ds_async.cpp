// Builders of the maps and lists that asynchronous events and engine queries hand to scripts.
#include <cstdarg>

#include "data/ds.h"
#include "ds/ds_internal.h"
#include "runtime/error.h"

namespace {

// Runs a ds built-in by name with (map handle, key, value); the result is discarded.
void RunMapBuiltin(const char* name, int32_t map, const char* key, const RValue& value) {
  BuiltinRoutine routine = DS_FindRoutine(name);
  RValue args[3];
  args[0] = RValue_Real(map);
  args[1] = RValue_String(key);
  args[2] = value;
  RValue result;
  routine(result, nullptr, nullptr, 3, args);
}

// Gives a map filled outside the table a handle (under the lock); -1, with the map
// deleted, when the table is full.
int32_t StoreFilledMap(CDS_Map* map) {
  DsMutex_Lock lock;
  int32_t handle = DsMap_AllocSlot();
  if (handle < 0) {
    delete map;
    return -1;
  }
  DsTable_Store(DS_TYPE_MAP, handle, map);
  return handle;
}

}  // namespace

int32_t DsMap_CreateFromPairs(int32_t count, const DsMapPair* pairs) {
  // Not yet in the table: no lock while it is filled.
  CDS_Map* map = new CDS_Map();
  for (int32_t i = 0; i < count; ++i)
    map->AddRealOrString(pairs[i].key, pairs[i].real, pairs[i].text);
  return StoreFilledMap(map);
}

int32_t DsMap_CreateFromPairsV(int32_t count, ...) {
  va_list ap;
  va_start(ap, count);
  CDS_Map* map = new CDS_Map();
  for (int32_t i = 0; i < count; ++i) {
    const char* key = va_arg(ap, const char*);
    double real = va_arg(ap, double);
    const char* text = va_arg(ap, const char*);
    map->AddRealOrString(key, real, text);
  }
  va_end(ap);
  return StoreFilledMap(map);
}

void AsyncMap_AddReal(int32_t map, const char* key, double value) {
  RunMapBuiltin("ds_map_add", map, key, RValue_Real(value));
}

void AsyncMap_AddInt(int32_t map, const char* key, int32_t value) {
  RunMapBuiltin("ds_map_add", map, key, RValue_Real(value));
}

void AsyncMap_AddInt64(int32_t map, const char* key, int64_t value) {
  RValue v;
  v.kind = VALUE_INT64;
  v.v64 = value;
  RunMapBuiltin("ds_map_add", map, key, v);
}

void AsyncMap_AddString(int32_t map, const char* key, const char* text) {
  RunMapBuiltin("ds_map_add", map, key, RValue_String(text));
}

void AsyncMap_AddList(int32_t map, const char* key, int32_t list) {
  RunMapBuiltin("ds_map_add_list", map, key, RValue_Real(list));
}

void AsyncMap_Clear(int32_t map) {
  RValue args[1];
  args[0] = RValue_Real(map);
  RValue result;
  DS_FindRoutine("ds_map_clear")(result, nullptr, nullptr, 1, args);
}

void DsMap_Destroy(int32_t map) {
  RValue args[1];
  args[0] = RValue_Real(map);
  RValue result;
  DS_FindRoutine("ds_map_destroy")(result, nullptr, nullptr, 1, args);
}

bool DsMap_AddString(int32_t map, const char* key, const char* text) {
  DsMutex_Lock lock;
  CDS_Map* m = DsMap_Get(map);
  if (m == nullptr) return false;
  return m->Add(RValue_String(key), RValue_String(text));
}

bool DsMap_AddReal(int32_t map, const char* key, double value) {
  DsMutex_Lock lock;
  CDS_Map* m = DsMap_Get(map);
  if (m == nullptr) return false;
  return m->Add(RValue_String(key), RValue_Real(value));
}

bool DsMap_TryAddReal(int32_t map, const char* key, double value) {
  if (key == nullptr) return false;
  CDS_Map* m = DsMap_Get(map);  // the lock covers the lookup only
  if (m == nullptr) return false;
  m->Add(RValue_String(key), RValue_Real(value));
  return true;
}

bool DsMap_AddValue(int32_t map, const RValue& key, const RValue& value) {
  DsMutex_Lock lock;
  CDS_Map* m = DsMap_Get(map);
  if (m == nullptr) {
    Error_Runtime("Data structure with index %d, does not exist", map);
    return false;
  }
  return m->Add(key, value);
}

void DsList_AddInt64(int32_t list, int64_t value) {
  CDS_List* l = DsList_Get(list);
  if (l == nullptr) return;
  RValue v;
  v.kind = VALUE_INT64;
  v.v64 = value;
  l->Add(v);
}

void DsList_AddMapIndex(int32_t list, int32_t map) {
  CDS_List* l = DsList_Get(list);
  if (l == nullptr) return;
  const int32_t before = l->count;
  l->Add(RValue_Real(map));
  // Only an entry that was really appended is marked (an add can be refused at the count limit).
  if (l->count > before) l->entries[l->count - 1].kind |= DS_MARK_MAP;
}

void DsList_ClearByIndex(int32_t list) {
  if (CDS_List* l = DsList_Get(list)) l->Clear();
}
