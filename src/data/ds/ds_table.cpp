// The six ds handle tables, "DsMutex", the ds precision, nested destruction, shut-down release,
// ds_exists and ds_set_precision, and the registration of every ds_* built-in.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "data/ds.h"
#include "ds/ds_internal.h"
#include "runtime/compare.h"
#include "runtime/constant.h"
#include "runtime/error.h"
#include "runtime/function.h"

namespace {

using DsTable = ds::HandleTable;

struct DsState {
  double precision = 1e-8;        // epsilon of every container comparison
  int32_t asyncLoad = -1;         // async_load map handle of the event being delivered
  int32_t eventData = -1;         // event_data map handle of the data-carrying event running
  bool releaseMode = false;       // the unguarded grid accessors are installed
};
DsState g_ds;  // the module's state

bool ValidType(int32_t type) {
  return type >= DS_TYPE_MAP && type < DS_TYPE_COUNT;
}

int32_t AllocSlot(DsTable& t) {
  for (int32_t i = t.firstFree; i < t.count; ++i) {
    if (t.slots[i] == nullptr) {
      t.firstFree = i;
      return i;
    }
  }
  t.firstFree = t.count;
  if (t.count >= t.capacity) {
    int64_t grown = static_cast<int64_t>(t.count) + 16;
    void* block = MemoryManager_Realloc(t.slots, static_cast<uint64_t>(grown) * sizeof(void*),
                                        ds::kTagTable, __LINE__);
    if (block == nullptr) return -1;
    t.slots = static_cast<void**>(block);
    for (int64_t i = t.count; i < grown; ++i)
      t.slots[i] = nullptr;
    t.capacity = static_cast<int32_t>(grown);
  }
  return t.count++;
}

void* Lookup(int32_t type, int32_t handle) {
  if (!ValidType(type)) return nullptr;
  const DsTable& t = ds::g_tables[type];
  if (handle < 0 || handle >= t.count) return nullptr;
  return t.slots[handle];
}

int32_t CountLive(int32_t type) {
  const DsTable& t = ds::g_tables[type];
  int32_t n = 0;
  for (int32_t i = 0; i < t.count; ++i)
    n += t.slots[i] != nullptr ? 1 : 0;
  return n;
}

int32_t Store(int32_t type, int32_t handle, void* container) {
  if (handle >= 0) ds::g_tables[type].slots[handle] = container;
  return handle;
}

// ---------------------------------------------------------------------------
// General built-ins

void F_DsSetPrecision(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DS_SetPrecision(Arg_GetReal(args, 0));
}

void F_DsExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsMutex_Lock lock;
  RValue_SetReal(result, 1.0);
  int32_t handle = Arg_GetInt32(args, 0);
  int32_t type = Arg_GetInt32(args, 1);
  if (Lookup(type, handle) == nullptr) RValue_SetReal(result, 0.0);
}

// The four secure-file built-ins belong to the secure map files; until that module replaces
// them (Function_Replace), they give their failure results.
void F_SecureSaveStub(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, 0.0);
}
void F_SecureLoadStub(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, -1.0);
}

std::vector<BuiltinListEntry>& BuiltinList() {
  static std::vector<BuiltinListEntry> list;  // the 136 registrations, built once
  if (!list.empty()) return list;
  list.push_back({"ds_set_precision", F_DsSetPrecision, 1});
  list.push_back({"ds_exists", F_DsExists, 2});
  const BuiltinListEntry* (*parts[])(int32_t*) = {ds::StackBuiltins,    ds::QueueBuiltins,
                                                  ds::ListBuiltins,     ds::MapBuiltins,
                                                  ds::PriorityBuiltins, ds::GridBuiltins};
  for (auto part : parts) {
    int32_t n = 0;
    const BuiltinListEntry* entries = part(&n);
    for (int32_t i = 0; i < n; ++i)
      list.push_back(entries[i]);
    if (part == ds::MapBuiltins) {
      list.push_back({"ds_map_secure_save", F_SecureSaveStub, 2});
      list.push_back({"ds_map_secure_load", F_SecureLoadStub, 1});
      list.push_back({"ds_map_secure_load_buffer", F_SecureLoadStub, 1});
      list.push_back({"ds_map_secure_save_buffer", F_SecureSaveStub, 2});
    }
  }
  return list;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lock, precision, state

constinit CQuickMutex g_DsMutex;
ds::HandleTable ds::g_tables[DS_TYPE_COUNT];

double DS_GetPrecision() {
  return g_ds.precision;
}

void DS_SetPrecision(double precision) {
  g_ds.precision = std::fabs(precision);
}

int32_t& DS_AsyncLoadHandle() {
  return g_ds.asyncLoad;
}

int32_t& DS_EventDataHandle() {
  return g_ds.eventData;
}

void DS_Init() {
  DS_Shutdown();
}

void DS_Shutdown() {
  DS_FreeAll();
  DsMutex_Lock lock;
  for (DsTable& t : ds::g_tables) {
    MemoryManager_Free(t.slots);
    t = DsTable();
  }
  g_ds.precision = 1e-8;
  g_ds.asyncLoad = -1;
  g_ds.eventData = -1;
  g_ds.releaseMode = false;
}

// ---------------------------------------------------------------------------
// Slots and handles

int32_t DsMap_AllocSlot() {
  DsMutex_Lock lock;
  return AllocSlot(ds::g_tables[DS_TYPE_MAP]);
}
int32_t DsList_AllocSlot() {
  return AllocSlot(ds::g_tables[DS_TYPE_LIST]);
}
int32_t DsGrid_AllocSlot() {
  return AllocSlot(ds::g_tables[DS_TYPE_GRID]);
}
int32_t DsStack_AllocSlot() {
  return AllocSlot(ds::g_tables[DS_TYPE_STACK]);
}
int32_t DsQueue_AllocSlot() {
  return AllocSlot(ds::g_tables[DS_TYPE_QUEUE]);
}
int32_t DsPriority_AllocSlot() {
  return AllocSlot(ds::g_tables[DS_TYPE_PRIORITY]);
}

int32_t DsMap_Create() {
  DsMutex_Lock lock;
  CDS_Map* map = new CDS_Map();
  int32_t handle = DsMap_AllocSlot();
  if (handle < 0) delete map;
  return Store(DS_TYPE_MAP, handle, map);
}

int32_t DsList_Create() {
  int32_t handle = DsList_AllocSlot();
  return handle < 0 ? handle : Store(DS_TYPE_LIST, handle, new CDS_List());
}

int32_t DsGrid_Create(int32_t width, int32_t height) {
  CDS_Grid* grid = new CDS_Grid(width, height);
  int32_t handle = DsGrid_AllocSlot();
  if (handle < 0) delete grid;
  return Store(DS_TYPE_GRID, handle, grid);
}

int32_t DsStack_Create() {
  int32_t handle = DsStack_AllocSlot();
  return handle < 0 ? handle : Store(DS_TYPE_STACK, handle, new CDS_Stack());
}

CDS_Map* DsMap_Get(int32_t handle) {
  // Workers grow the map table under the lock, so even the count is read holding it.
  DsMutex_Lock lock;
  return static_cast<CDS_Map*>(Lookup(DS_TYPE_MAP, handle));
}
CDS_List* DsList_Find(int32_t handle) {
  return static_cast<CDS_List*>(Lookup(DS_TYPE_LIST, handle));
}
CDS_Grid* DsGrid_Find(int32_t handle) {
  return static_cast<CDS_Grid*>(Lookup(DS_TYPE_GRID, handle));
}
CDS_Stack* DsStack_Find(int32_t handle) {
  return static_cast<CDS_Stack*>(Lookup(DS_TYPE_STACK, handle));
}
CDS_Queue* DsQueue_Find(int32_t handle) {
  return static_cast<CDS_Queue*>(Lookup(DS_TYPE_QUEUE, handle));
}
CDS_Priority* DsPriority_Find(int32_t handle) {
  return static_cast<CDS_Priority*>(Lookup(DS_TYPE_PRIORITY, handle));
}

CDS_List* DsList_Get(int32_t handle) {
  CDS_List* list = DsList_Find(handle);
  if (list == nullptr) Error_RuntimeText(kDsBadHandle);
  return list;
}

void DsTable_Store(int32_t type, int32_t handle, void* container) {
  if (ValidType(type) && handle >= 0 && handle < ds::g_tables[type].count) {
    if (container == nullptr)
      ds::ClearSlot(ds::g_tables[type], handle);
    else
      ds::g_tables[type].slots[handle] = container;
  }
}

void DsTable_Clear(int32_t type, int32_t handle) {
  DsTable_Store(type, handle, nullptr);
}

int32_t DsTable_Count(int32_t type) {
  return ValidType(type) ? ds::g_tables[type].count : 0;
}

int32_t DsTable_Capacity(int32_t type) {
  return ValidType(type) ? ds::g_tables[type].capacity : 0;
}

int32_t DS_CountMaps() {
  DsMutex_Lock lock;
  return CountLive(DS_TYPE_MAP);
}
int32_t DS_CountLists() {
  return CountLive(DS_TYPE_LIST);
}
int32_t DS_CountGrids() {
  return CountLive(DS_TYPE_GRID);
}
int32_t DS_CountQueues() {
  return CountLive(DS_TYPE_QUEUE);
}
int32_t DS_CountStacks() {
  return CountLive(DS_TYPE_STACK);
}
int32_t DS_CountPriorities() {
  return CountLive(DS_TYPE_PRIORITY);
}

CDS_Grid** DS_GetGridPool(int32_t* count) {
  *count = ds::g_tables[DS_TYPE_GRID].count;
  return reinterpret_cast<CDS_Grid**>(ds::g_tables[DS_TYPE_GRID].slots);
}
CDS_Priority** DS_GetPriorityPool(int32_t* count) {
  *count = ds::g_tables[DS_TYPE_PRIORITY].count;
  return reinterpret_cast<CDS_Priority**>(ds::g_tables[DS_TYPE_PRIORITY].slots);
}
CDS_Queue** DS_GetQueuePool(int32_t* count) {
  *count = ds::g_tables[DS_TYPE_QUEUE].count;
  return reinterpret_cast<CDS_Queue**>(ds::g_tables[DS_TYPE_QUEUE].slots);
}
CDS_Stack** DS_GetStackPool(int32_t* count) {
  *count = ds::g_tables[DS_TYPE_STACK].count;
  return reinterpret_cast<CDS_Stack**>(ds::g_tables[DS_TYPE_STACK].slots);
}

// ---------------------------------------------------------------------------
// Destruction

void ds::DestroyMapSlot(int32_t handle) {
  DsMutex_Lock lock;
  CDS_Map* map = static_cast<CDS_Map*>(Lookup(DS_TYPE_MAP, handle));
  if (map == nullptr || map->clearing) return;
  // The slot empties first, so nothing reached during the map's own clear can name it again.
  ds::ClearSlot(ds::g_tables[DS_TYPE_MAP], handle);
  delete map;
}

void ds::DestroyListSlot(int32_t handle) {
  CDS_List* list = static_cast<CDS_List*>(Lookup(DS_TYPE_LIST, handle));
  if (list == nullptr || list->clearing) return;
  ds::ClearSlot(ds::g_tables[DS_TYPE_LIST], handle);
  delete list;
}

void DsMap_DestroyHandle(int32_t handle) {
  ds::DestroyMapSlot(handle);
}

void DsList_DestroyHandle(int32_t handle) {
  ds::DestroyListSlot(handle);
}

void ds::DestroyMarked(const RValue& v) {
  if ((v.kind & (DS_MARK_LIST | DS_MARK_MAP)) == 0) return;
  int32_t handle = 0;
  if (!MarkedHandle(v, &handle)) return;
  if ((v.kind & DS_MARK_MAP) != 0) {
    DsMutex_Lock lock;
    CDS_Map* map = static_cast<CDS_Map*>(Lookup(DS_TYPE_MAP, handle));
    if (map == nullptr || map->clearing || !ValueVisit_EnterStructMark(map->destroyStamp)) return;
    DestroyMapSlot(handle);
  } else {
    CDS_List* list = static_cast<CDS_List*>(Lookup(DS_TYPE_LIST, handle));
    if (list == nullptr || list->clearing || !ValueVisit_EnterArrayMark(list->destroyStamp)) return;
    DestroyListSlot(handle);
  }
}

void DS_FreeAll() {
  DsMutex_Lock lock;
  for (int32_t h = 0; h < ds::g_tables[DS_TYPE_MAP].count; ++h)
    ds::DestroyMapSlot(h);
  for (int32_t h = 0; h < ds::g_tables[DS_TYPE_LIST].count; ++h)
    ds::DestroyListSlot(h);
  DsTable& stacks = ds::g_tables[DS_TYPE_STACK];
  for (int32_t h = 0; h < stacks.count; ++h) {
    delete static_cast<CDS_Stack*>(stacks.slots[h]);
    ds::ClearSlot(stacks, h);
  }
  DsTable& queues = ds::g_tables[DS_TYPE_QUEUE];
  for (int32_t h = 0; h < queues.count; ++h) {
    delete static_cast<CDS_Queue*>(queues.slots[h]);
    ds::ClearSlot(queues, h);
  }
  DsTable& grids = ds::g_tables[DS_TYPE_GRID];
  for (int32_t h = 0; h < grids.count; ++h) {
    delete static_cast<CDS_Grid*>(grids.slots[h]);  // resizes to 0 x 0 and detaches the proxy
    ds::ClearSlot(grids, h);
  }
  DsTable& priorities = ds::g_tables[DS_TYPE_PRIORITY];
  for (int32_t h = 0; h < priorities.count; ++h) {
    delete static_cast<CDS_Priority*>(priorities.slots[h]);
    ds::ClearSlot(priorities, h);
  }
  g_ds.asyncLoad = -1;
  g_ds.eventData = -1;
}

// ---------------------------------------------------------------------------
// Registration

const BuiltinListEntry* Function_DSList(int32_t* count) {
  std::vector<BuiltinListEntry>& list = BuiltinList();
  *count = static_cast<int32_t>(list.size());
  return list.data();
}

void Function_DS_Register() {
  int32_t n = 0;
  const BuiltinListEntry* list = Function_DSList(&n);
  Function_RegisterTable(list, n);
  g_ds.releaseMode = false;
}

void DS_RegisterConstants() {
  Constant_AddReal("ds_type_map", DS_TYPE_MAP);
  Constant_AddReal("ds_type_list", DS_TYPE_LIST);
  Constant_AddReal("ds_type_stack", DS_TYPE_STACK);
  Constant_AddReal("ds_type_queue", DS_TYPE_QUEUE);
  Constant_AddReal("ds_type_grid", DS_TYPE_GRID);
  Constant_AddReal("ds_type_priority", DS_TYPE_PRIORITY);
}

BuiltinRoutine DS_FindRoutine(const char* name) {
  if (name != nullptr) {
    if (strcmp(name, "ds_grid_get") == 0) return ds::GridGetRoutine(!g_ds.releaseMode);
    if (strcmp(name, "ds_grid_set") == 0) return ds::GridSetRoutine(!g_ds.releaseMode);
  }
  int32_t n = 0;
  const BuiltinListEntry* list = Function_DSList(&n);
  return Function_FindInTable(list, n, name);
}

void DS_SelectGridAccessors(bool guarded) {
  g_ds.releaseMode = !guarded;
  Function_Replace("ds_grid_set", ds::GridSetRoutine(guarded));
  Function_Replace("ds_grid_get", ds::GridGetRoutine(guarded));
}

bool DS_ReleaseMode() {
  return g_ds.releaseMode;
}

// ---------------------------------------------------------------------------
// Shared helpers

bool DS_NeedsProxy(uint32_t kind) {
  kind &= KIND_MASK;
  return kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR;
}

RValue* ds::AllocValues(int64_t n) {
  if (n <= 0) return nullptr;
  return static_cast<RValue*>(
      MemoryManager_Alloc(MemoryManager_MulSize(static_cast<uint64_t>(n), sizeof(RValue)),
                          kTagSupport, __LINE__, true));
}

RValue* ds::ReallocValues(RValue* block, int64_t n) {
  if (n <= 0) return block;
  return static_cast<RValue*>(
      MemoryManager_Realloc(block, MemoryManager_MulSize(static_cast<uint64_t>(n), sizeof(RValue)),
                            kTagSupport, __LINE__));
}

void ds::FreeValues(RValue* block) {
  MemoryManager_Free(block);
}

bool ds::MarkedHandle(const RValue& v, int32_t* handle) {
  double d = 0;
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      d = v.real;
      break;
    case VALUE_INT32:
      *handle = v.v32;
      return true;
    case VALUE_INT64:
      d = static_cast<double>(v.v64);
      break;
    case VALUE_STRING: {
      bool failed = false;
      d = String_ToReal(RValue_StringOrEmpty(v), false, &failed);
      if (failed) return false;
      break;
    }
    default:
      return false;
  }
  if (!(d > -2147483649.0 && d < 2147483648.0)) return false;
  *handle = static_cast<int32_t>(d);
  return true;
}

double ds::Precision() {
  return g_ds.precision;
}

int32_t ds::Compare(const RValue& a, const RValue& b) {
  return RValue_Compare(&a, &b, g_ds.precision, false);
}

void* ds::HandleArgFull(int32_t type, const RValue* args, int index) {
  // Every value the inline form does not settle (NaN, out of range, other kinds, free or
  // out-of-table handles) takes Arg_GetInt32's conversion.
  const RValue& arg = args[index];
  int32_t handle;
  if (arg.Kind() == VALUE_REAL && arg.real > -2147483649.0 && arg.real < 2147483648.0) {
    handle = static_cast<int32_t>(arg.real);
  } else {
    handle = Arg_GetInt32(args, index);
  }
  // Built-ins hold DsMutex for their whole run, so the map table (which workers grow under that
  // lock) is read here without taking it again.
  void* container = Lookup(type, handle);
  if (container == nullptr) Error_RuntimeText(kDsBadHandle);
  return container;
}

const char* ds::TextArg(const RValue* args, int index) {
  if (args[index].Kind() == VALUE_STRING) return RValue_GetCString(args[index]);
  return Arg_GetString(args, index);
}

void ds::SetTextResult(RValue& result, char* text) {
  result.Free();
  RValue_MakeString(result, text != nullptr ? text : "");
  MemoryManager_Free(text);
}

// ---------------------------------------------------------------------------
// Engine queue helpers

int32_t DsQueue_Size(int32_t handle) {
  if (handle < 0) return 0;
  CDS_Queue* q = DsQueue_Find(handle);
  if (q == nullptr) {
    Error_RuntimeText(kDsBadHandle);
    return 0;
  }
  return q->Size();
}

void DsQueue_Dequeue(int32_t handle, RValue& out) {
  if (handle < 0) return;
  CDS_Queue* q = DsQueue_Find(handle);
  if (q == nullptr) {
    Error_RuntimeText(kDsBadHandle);
    return;
  }
  RValue* v = q->Dequeue();
  out.Free();
  if (v != nullptr) out = *v;
}
