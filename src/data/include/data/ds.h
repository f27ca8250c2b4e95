// Data-structure tables and handles: the six handle tables, "DsMutex", the ds precision, the
// engine-side entry points of the containers, the asynchronous-event builders and the
// registration of the ds_* built-ins.
#pragma once

#include <cstdint>

#include "core/lock.h"
#include "data/ds_containers.h"
#include "runtime/builtins.h"
#include "runtime/value.h"

// The bad-handle text of every container built-in.
inline constexpr const char* kDsBadHandle = "Data structure with index does not exist.";

// ---------------------------------------------------------------------------
// Module state

// Empty tables, precision 1e-8, grid accessors guarded, async_load -1. Safe to call again.
void DS_Init();
// DS_FreeAll, then releases the table arrays and resets every setting (tests, restarts).
void DS_Shutdown();

// "DsMutex": every container built-in holds it for its whole run, so its uncontended take and
// release are kept to one atomic operation each.
extern CQuickMutex g_DsMutex;

// Holds "DsMutex" (re-entrant) for one scope.
class DsMutex_Lock {
 public:
  [[gnu::always_inline]] DsMutex_Lock() : home_(g_DsMutex.LockForScope()) {}
  [[gnu::always_inline]] ~DsMutex_Lock() { g_DsMutex.UnlockForScope(home_); }
  DsMutex_Lock(const DsMutex_Lock&) = delete;
  DsMutex_Lock& operator=(const DsMutex_Lock&) = delete;

 private:
  const bool home_;
};

// The epsilon of every container comparison.
double DS_GetPrecision();
// Stores |precision|.
void DS_SetPrecision(double precision);

// ---------------------------------------------------------------------------
// Handles

// Lowest free slot of the table (growing it by 16 slots when full); the caller stores the
// container in it. The map form holds "DsMutex".
int32_t DsMap_AllocSlot();
int32_t DsList_AllocSlot();
int32_t DsGrid_AllocSlot();
int32_t DsStack_AllocSlot();
int32_t DsQueue_AllocSlot();
int32_t DsPriority_AllocSlot();

int32_t DsMap_Create();
int32_t DsList_Create();
int32_t DsGrid_Create(int32_t width, int32_t height);
int32_t DsStack_Create();

// The container a handle names, or null (no error) for a bad handle. DsMap_Get reads the slot
// under "DsMutex".
CDS_Map* DsMap_Get(int32_t handle);
CDS_List* DsList_Find(int32_t handle);
CDS_Grid* DsGrid_Find(int32_t handle);
CDS_Stack* DsStack_Find(int32_t handle);
CDS_Queue* DsQueue_Find(int32_t handle);
CDS_Priority* DsPriority_Find(int32_t handle);
// The list a handle names; a bad handle raises kDsBadHandle and gives null.
CDS_List* DsList_Get(int32_t handle);

// Stores a container in its slot / empties a slot (the container is not freed).
void DsTable_Store(int32_t type, int32_t handle, void* container);
void DsTable_Clear(int32_t type, int32_t handle);
// Slots handed out so far and allocated, per table (DsType).
int32_t DsTable_Count(int32_t type);
int32_t DsTable_Capacity(int32_t type);

// Live containers per table (the resource report).
int32_t DS_CountMaps();
int32_t DS_CountLists();
int32_t DS_CountGrids();
int32_t DS_CountQueues();
int32_t DS_CountStacks();
int32_t DS_CountPriorities();
// The slot arrays and their counts (debugger views, grid conversions).
CDS_Grid** DS_GetGridPool(int32_t* count);
CDS_Priority** DS_GetPriorityPool(int32_t* count);
CDS_Queue** DS_GetQueuePool(int32_t* count);
CDS_Stack** DS_GetStackPool(int32_t* count);

// Destroys every container of every table (shut-down); counts and capacities stay. Runs before
// the collector frees its objects, since it detaches the containers' proxies.
void DS_FreeAll();

// Destroys the map / list a handle names, with nested destruction, and empties its slot;
// nothing for a bad or empty handle.
void DsMap_DestroyHandle(int32_t handle);
void DsList_DestroyHandle(int32_t handle);

// The handle of the current asynchronous event's map (async_load), -1 when none. The host's
// event delivery sets it; DS_FreeAll resets it.
int32_t& DS_AsyncLoadHandle();
// The handle of the map of the data-carrying event being performed (event_data: gesture,
// sequence, sprite and skeleton events), -1 outside them. DS_FreeAll resets it.
int32_t& DS_EventDataHandle();

// ---------------------------------------------------------------------------
// Release mode and built-ins

// Installs the guarded (true) or unguarded (false) routines of ds_grid_get and ds_grid_set.
void DS_SelectGridAccessors(bool guarded);
// True while the unguarded grid accessors are installed (release mode).
bool DS_ReleaseMode();

// The 136 ds_* built-ins in registration order.
const BuiltinListEntry* Function_DSList(int32_t* count);
// Registers them through the built-in registry.
void Function_DS_Register();
// Adds the ds_type_map .. ds_type_priority constants (1 .. 6, reals) to the constant table, for
// a start-up whose built-in constant list does not carry them.
void DS_RegisterConstants();
// The routine of the list entry of that name, or null (tests).
BuiltinRoutine DS_FindRoutine(const char* name);

// ---------------------------------------------------------------------------
// Asynchronous event maps and engine builders

// A new map filled from n triples (key text, real, text or null) in a va_list-free form.
struct DsMapPair {
  const char* key;   // copied
  double real;       // used when text is null
  const char* text;  // copied when not null
};
int32_t DsMap_CreateFromPairs(int32_t count, const DsMapPair* pairs);
// The same with the variable argument list: count, then count triples
// (const char* key, double real, const char* text).
int32_t DsMap_CreateFromPairsV(int32_t count, ...);

void AsyncMap_AddReal(int32_t map, const char* key, double value);
void AsyncMap_AddInt(int32_t map, const char* key, int32_t value);
void AsyncMap_AddInt64(int32_t map, const char* key, int64_t value);
void AsyncMap_AddString(int32_t map, const char* key, const char* text);
void AsyncMap_AddList(int32_t map, const char* key, int32_t list);
void AsyncMap_Clear(int32_t map);
void DsMap_Destroy(int32_t map);
// Hold "DsMutex" across the add; false for a handle that names no map.
bool DsMap_AddString(int32_t map, const char* key, const char* text);
bool DsMap_AddReal(int32_t map, const char* key, double value);
// False for a null key or bad handle; otherwise true (also when the key was present).
bool DsMap_TryAddReal(int32_t map, const char* key, double value);
// ds_map_add's direct entry; a bad handle raises "Data structure with index %d, does not exist".
bool DsMap_AddValue(int32_t map, const RValue& key, const RValue& value);
// Direct entries of ds_map_find_value, ds_map_set, ds_map_exists and ds_map_delete for compiled
// code: the built-ins' effects and errors (named for them) without the registry's call; the
// map is the handle value as the built-in takes it. `result` may be an argument.
void DsMap_FindValue(RValue& result, const RValue& map, const RValue& key);
void DsMap_SetValue(const RValue& map, const RValue& key, const RValue& value);
bool DsMap_HasKey(const RValue& map, const RValue& key);
void DsMap_DeleteKey(const RValue& map, const RValue& key);

void DsList_AddInt64(int32_t list, int64_t value);
// Appends the map handle and marks the entry as a map, so the list owns the map.
void DsList_AddMapIndex(int32_t list, int32_t map);
void DsList_ClearByIndex(int32_t list);

// Engine helpers over queues: the size (0 for a negative handle) and a dequeue into out.
int32_t DsQueue_Size(int32_t handle);
void DsQueue_Dequeue(int32_t handle, RValue& out);
