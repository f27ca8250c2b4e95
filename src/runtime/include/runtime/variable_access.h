// Variables by id: reads and writes of a variable by number on an object, on a
// target number (all instances, an object index, an instance id), on the global
// object and its scope chain; the global flag table; saved globals.
#pragma once

#include <cstdint>

#include "core/hashmap.h"
#include "runtime/builtin_vars.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "runtime/variable_slot.h"

struct CInstance;
struct KZObjectBase;
class IBuffer;

// Target numbers (the caller resolves self, other, global and local first).
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_INSTANCE_BASE = 100000;

// Reads of `out` start by setting it unset (kind 0xFFFFFF); results are true on
// success. arrayIndex ARRAY_INDEX_NONE (0x80000000) reads or writes the whole value.

// Built-in variable `id` through its getter; false for ids above 9999 or unregistered.
bool Variable_GetBuiltIn(CInstance* instance, int32_t id, int32_t arrayIndex, RValue* out);
// Variable `id` of an object: global built-ins through their getters, instance
// built-ins through their getters on instances (else as members of that name),
// other ids from the object's slot, its prototype's slot. With `create` a
// missing slot becomes an empty array. Missing slots are never an error.
bool Variable_GetValueById(KZObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out,
                           bool create, bool flag);
// Writes variable `id` of an object: built-ins through their setters ("unable to
// set built in variable %s\n" when read-only), instance built-ins of
// non-instances as members, other ids into the object's slot.
bool Variable_SetValueById(KZObjectBase* object, int32_t id, int32_t arrayIndex,
                           const RValue& value);

// The global-variable object's variable keyed `number` (a slot id).
bool Variable_GetGlobal(int32_t number, int32_t arrayIndex, RValue* out, bool create, bool flag);
bool Variable_SetGlobal(int32_t number, int32_t arrayIndex, const RValue& value);
// The global scope chain (the global object, then each outer scope).
bool Variable_GetFromScopeChain(int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetInScopeChain(int32_t id, int32_t arrayIndex, const RValue& value);
bool Variable_DeleteInScopeChain(int32_t id, int32_t index);

// The global flag table: one byte per global slot id (id - 100000); 0 outside it.
uint8_t Variable_GetGlobalFlag(int32_t id);
// Makes the table 10000 zero bytes.
void Variable_InitGlobalFlags();
// The number of global variables of the game data (saved globals write this many).
void Variable_SetGlobalCount(int32_t count);
int32_t Variable_GetGlobalCount();

// Target reads.
bool Variable_GetOnTargetFirst(int32_t target, int32_t id, int32_t arrayIndex, RValue* out,
                               bool create, bool flag);
// Compiled code's `target.variable` read; raises the index, no-instance or
// "Variable Get" report on failure.
bool Variable_GetOnTargetRaw(int32_t target, int32_t id, int32_t arrayIndex, RValue* out,
                             bool create, bool flag);
bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* out,
                              bool create, bool flag);
bool Variable_GetOnObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out,
                               bool create, bool flag);
bool Variable_GetOnValue(const RValue& target, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_GetOnValueChecked(const RValue& target, int32_t id, int32_t arrayIndex, RValue* out,
                                bool create, bool flag);
// The reporting target read of slots: reads through Variable_GetOnTargetFirst
// and raises the index, no-instance or "Variable Get" report on failure.
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);

// The direct member road of compiled code: `target.variable` where the target is a struct or
// instance with its own cell for the variable (a game variable, or on anything but an instance
// an instance built-in's id, which names a plain member there), found in one lookup and read or
// written through the slot routines, with the results of Variable_GetOnValueChecked and
// Variable_SetOnValue. False (nothing done) when the access must take that full road: no own
// cell (prototypes, new members, a member made by its name), a built-in that a getter or setter
// answers, not an object.
bool Variable_ReadOwnMember(const RValue& target, int32_t id, RValue* out);
bool Variable_WriteOwnMember(const RValue& target, int32_t id, const RValue& value);

// Direct entries of variable_struct_get and variable_struct_set for compiled code (a struct used
// as a map): the built-ins' results and errors, without the registry's call. A member named by
// a string that keeps its variable id is read or written in its own plain cell at once; every
// other case runs the built-in's routine under its name. `result` may be an argument.
void Variable_StructGet(CInstance* self, CInstance* other, RValue& result, const RValue& target,
                        const RValue& name);
void Variable_StructSet(CInstance* self, CInstance* other, const RValue& target,
                        const RValue& name, const RValue& value);

// Ids up to this one are built-in variables.
constexpr int32_t VARIABLE_BUILTIN_LIMIT = 9999;
// Set when the last target read found no instance (main thread; see the failure records below).
extern bool g_VariableNotFound;
// The member road's pieces, inline so compiled code's member reads and writes need no call:
// the own cell of a member in one lookup (the direct slot, else the own map; null when the
// object has neither, and no map is made here). Built-in ids qualify only where the full road
// treats them as members: instance built-ins on objects that are not instances ...
inline RValue* Variable_OwnMemberCell(KZObjectBase* object, int32_t id) {
  if (object == nullptr) return nullptr;
  if (id <= VARIABLE_BUILTIN_LIMIT &&
      (id < 0 || id >= g_VariableFirstGlobalBuiltin || object->type == OBJECT_INSTANCE))
    return nullptr;
  if (object->slots != nullptr && static_cast<uint32_t>(id) < object->slotCount)
    return &object->slots[id];
  VariableMap* map = object->variables;
  if (map == nullptr) return nullptr;
  // Most members sit in their home slot: one compare finds them before the probing loop.
  const int32_t hash = chashmap_detail::StoredHash<IntKeyPolicy>(id);
  const VariableMap::Entry& home = map->entries[hash & map->mask];
  if (home.hash == hash && home.key == id) return home.value;
  int32_t i = CHashMap_Find(map, id);
  return i >= 0 ? map->entries[i].value : nullptr;
}
// ... whether the slot routines read and write the cell as a plain copy (neither an array, with
// its owner stamps and element paths, nor a native property object with its routines) ...
inline bool Variable_IsPlainCell(const RValue* cell) {
  const uint32_t k = cell->Kind();
  if (k == VALUE_ARRAY) return false;
  return !(k == VALUE_OBJECT && cell->obj != nullptr && cell->obj->type == OBJECT_PROPERTY);
}
// ... and the clearing of the failure records that the checked read does on its way to a cell.
inline void Variable_ClearReadFailures() {
  g_VariableNotFound = false;
  Variable_IndexFailure().pending = false;
}

// Target writes.
bool Variable_SetOnValue(const RValue& target, int32_t id, int32_t arrayIndex, const RValue& value);
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue& value);
bool Variable_SetOnValueSlot(const RValue& target, int32_t id, int32_t arrayIndex,
                             const RValue& value);
bool Variable_SetSlotOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue& value);

// The first instance a target names, or null after "Unable to find any instance
// for object index '%d' name '%s'".
KZObjectBase* Instance_FindFirst(int32_t target);
// A text naming what a target designates, for messages.
const char* Variable_GetScopeName(int32_t target, CInstance* self, CInstance* other);
// Compiled code read an unset variable of `object`: the interpreter's error for the same read,
// "global variable name '%s' index (%d) not set before reading it." for the global object,
// else "Variable %s.%s(%d, %d) not set before reading it." unless the object runtime is on.
void Variable_RaiseUnsetRead(KZObjectBase* object, int32_t id);
// Set when the last target read or scope name found no instance.
bool Variable_TargetNotFound();

// Saved globals: count, values, flag table length, flags (32-bit signed numbers
// and value records). Reading checks every count against the buffer and raises
// "Save game format has changed" when the count differs.
bool Variable_WriteSavedGlobals(IBuffer& buffer);
bool Variable_ReadSavedGlobals(IBuffer& buffer);

// Frees the flag table and resets the count and flags (tests, shut-down).
void Variable_AccessShutdown();
