// Variables by id on objects, targets, the global object and its scope chain;
// the global flag table and saved globals.
#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/ibuffer.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"
#include "value_internal.h"

bool g_VariableNotFound = false;

namespace {

constexpr int32_t kBuiltinLimit = VARIABLE_BUILTIN_LIMIT;  // ids up to here are built-ins
constexpr int32_t kFlagTableBytes = 10000;       // global flag table size at start
constexpr int32_t kMaxFlagTableBytes = 1 << 24;  // largest table a saved game may ask for
constexpr uint32_t kUnsetSlotFlags = 7;          // flags of a global slot written while unset

uint8_t* g_globalFlags = nullptr;  // one byte per global slot id - 100000
int32_t g_globalFlagCount = 0;     // bytes in g_globalFlags
int32_t g_globalCount = 0;         // global variables of the game data
bool& g_notFound = g_VariableNotFound;  // the last target read found no instance

bool IsInstance(const KZObjectBase* object) {
  return object != nullptr && object->type == OBJECT_INSTANCE;
}

uint32_t InstanceFlags(KZObjectBase* instance) {
  auto hook = Instance_Services().flags;
  return hook != nullptr ? hook(instance) : 0;
}

bool IsPresent(KZObjectBase* instance) {
  return (InstanceFlags(instance) & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

bool IsDeleted(KZObjectBase* instance) {
  return (InstanceFlags(instance) & INSTANCE_FLAG_DELETED) != 0;
}

int32_t ObjectIndexOf(KZObjectBase* instance) {
  auto hook = Instance_Services().objectIndex;
  return hook != nullptr ? hook(instance) : -1;
}

int32_t InstanceIdOf(KZObjectBase* instance) {
  auto hook = Instance_Services().instanceId;
  return hook != nullptr ? hook(instance) : 0;
}

// The parent-walking test: the instance's object or one of its parents is `object`.
bool InstanceIsOf(KZObjectBase* instance, int32_t object) {
  auto parent = Instance_Services().objectParent;
  int32_t index = ObjectIndexOf(instance);
  for (int32_t depth = 0; index >= 0 && depth < 10000; ++depth) {
    if (index == object) return true;
    if (parent == nullptr) break;
    index = parent(index);
  }
  return false;
}

KZObjectBase* FindById(int32_t id) {
  auto hook = Instance_Services().findById;
  KZObjectBase* instance = hook != nullptr ? hook(id) : nullptr;
  return instance != nullptr && !IsDeleted(instance) ? instance : nullptr;
}

// Collects instances into a small list so the walks below stay simple.
struct InstanceList {
  KZObjectBase* items[64];
  KZObjectBase** heap = nullptr;
  int32_t count = 0;
  int32_t capacity = 64;
  ~InstanceList() { MemoryManager_Free(heap); }
  KZObjectBase** data() { return heap != nullptr ? heap : items; }
  void Add(KZObjectBase* instance) {
    if (count == capacity) {
      int32_t grown = capacity * 2;
      void* block = MemoryManager_Alloc(MemoryManager_MulSize(grown, sizeof(KZObjectBase*)),
                                        "Files/Code/Code_Variable", __LINE__, false);
      if (block == nullptr) return;
      memcpy(block, data(), sizeof(KZObjectBase*) * count);
      MemoryManager_Free(heap);
      heap = static_cast<KZObjectBase**>(block);
      capacity = grown;
    }
    data()[count++] = instance;
  }
};

bool Collect(KZObjectBase* instance, void* context) {
  static_cast<InstanceList*>(context)->Add(instance);
  return true;
}

// The current room's active list; false when no room is current.
bool ActiveInstances(InstanceList& list) {
  auto hook = Instance_Services().forEachActive;
  return hook != nullptr && hook(Collect, &list);
}

void ObjectInstances(int32_t object, InstanceList& list) {
  auto hook = Instance_Services().forEachOfObject;
  if (hook != nullptr) hook(object, Collect, &list);
}

void PendingInstances(int32_t which, InstanceList& list) {
  auto hook = Instance_Services().forEachPending;
  if (hook != nullptr) hook(which, Collect, &list);
}

bool ObjectExists(int32_t object) {
  auto hook = Instance_Services().objectExists;
  return hook != nullptr && hook(object);
}

// The first present instance of an object index: its own list, then the
// changed-object and activation lists with the parent-walking test.
KZObjectBase* FirstOfObject(int32_t object) {
  InstanceList own;
  ObjectInstances(object, own);
  for (int32_t i = 0; i < own.count; ++i)
    if (IsPresent(own.data()[i])) return own.data()[i];
  for (int32_t list = 1; list <= 2; ++list) {
    InstanceList pending;
    PendingInstances(list, pending);
    for (int32_t i = 0; i < pending.count; ++i) {
      KZObjectBase* instance = pending.data()[i];
      if (IsPresent(instance) && InstanceIsOf(instance, object)) return instance;
    }
  }
  return nullptr;
}

// A member slot of the object named like built-in `id`, or null.
RValue* MemberNamedLikeBuiltin(KZObjectBase* object, int32_t id) {
  if (object == nullptr) return nullptr;
  int32_t nameId = Variable_FindSlotId(Variable_GetBuiltinName(id));
  return nameId >= 0 ? object->GetSlotAlt(nameId) : nullptr;
}

RValue* OwnSlot(KZObjectBase* object, int32_t id) {
  return object != nullptr ? object->GetSlotAlt(id) : nullptr;
}

// Reads `slot` of `holder` with the slot reader, the holder as slot owner.
bool ReadHeldSlot(KZObjectBase* holder, RValue* slot, KZObjectBase* self, int32_t arrayIndex,
                  RValue* out, bool create, bool flag) {
  KZObjectBase* previous = Variable_SetSlotOwner(holder);
  struct Restore {
    KZObjectBase* owner;
    ~Restore() { Variable_SetSlotOwner(owner); }
  } restore{previous};
  return Variable_ReadSlot(out, slot, self, arrayIndex, create, flag);
}

void SetUnset(RValue* out) {
  out->Free();
  RValue_SetUnset(*out);
}

// A method value for an unset global named like a callable: built-ins through
// a native method, scripts through a method that calls the compiled script.
bool MethodForGlobalName(int32_t id, RValue* out) {
  const char* name = Variable_GetName(nullptr, SCOPE_GLOBAL, id);
  int32_t callable = -1;
  if (!Function_FindByName(name, &callable)) return false;
  if (callable >= 0 && callable < Function_GetCount()) {
    BuiltinRoutine routine = nullptr;
    Function_GetInfo(callable, nullptr, &routine, nullptr);
    CScriptRef* method = new CScriptRef();
    method->nativeRoutine = routine;
    out->Free();
    out->kind = VALUE_OBJECT;
    out->obj = method;
    return true;
  }
  if (callable >= FUNCTION_SCRIPT_BASE && callable < FUNCTION_EXTENSION_BASE) {
    CScript* script = Script_GetByIndex(callable - FUNCTION_SCRIPT_BASE);
    if (script == nullptr || script->compiledEntry == nullptr) return false;
    RValue_MakeMethod(*out, script->compiledEntry->function, nullptr);
    return true;
  }
  return false;
}

// Writes a slot keeping its flags word; a slot written while unset gets 7.
void WriteKeepingFlags(KZObjectBase* holder, RValue* slot, int32_t arrayIndex,
                       const RValue& value) {
  bool wasUnset = slot->Kind() == VALUE_UNSET;
  uint32_t flags = slot->flags;
  GCRootScope root(holder);
  Variable_WriteSlot(slot, &value, holder, arrayIndex);
  slot->flags = wasUnset ? kUnsetSlotFlags : flags;
}

// The report of a failed target read.
void ReportTargetRead(int32_t target, int32_t id, int32_t arrayIndex) {
  ArrayIndexFailure& failure = Variable_IndexFailure();
  if (failure.pending) {
    Error_Runtime("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", failure.index,
                  failure.length, target, id, id, arrayIndex);
  } else if (g_notFound) {
    Error_Runtime("Unable to find any instance for object index '%d' name '%s'", target,
                  Services_ObjectName(target));
  } else {
    int32_t shown = target;
    if (target == -1 && Event_Current().self != nullptr)
      shown = InstanceIdOf(reinterpret_cast<KZObjectBase*>(Event_Current().self));
    Error_Runtime("Variable Get %d (%d, %d)", shown, id, arrayIndex);
  }
}

// The slot read of the raw target forms: own slot, prototype's slot, or with
// `create` a new empty-array slot; no built-in getter runs.
bool ReadRaw(KZObjectBase* instance, int32_t id, int32_t arrayIndex, RValue* out, bool create,
             bool flag) {
  KZObjectBase* holder = instance;
  RValue* slot = OwnSlot(instance, id);
  if (slot == nullptr && instance->prototype != nullptr) {
    holder = instance->prototype;
    slot = OwnSlot(holder, id);
  }
  if (slot == nullptr) {
    if (!create) return false;
    holder = instance;
    slot = instance->GetSlot(id);
    if (slot == nullptr) return false;
    slot->Free();
    RefDynamicArrayOfRValue* array = Array_New(0);
    if (array == nullptr) return false;
    slot->kind = VALUE_ARRAY;
    slot->arr = array;
    GC_WriteBarrier(instance, array);
  }
  return ReadHeldSlot(holder, slot, instance, arrayIndex, out, create, flag);
}

}  // namespace

// ---------------------------------------------------------------------------
// On objects

bool Variable_GetBuiltIn(CInstance* instance, int32_t id, int32_t arrayIndex, RValue* out) {
  SetUnset(out);
  const BuiltinVariable* record = id <= kBuiltinLimit ? Variable_GetBuiltinRecord(id) : nullptr;
  if (record == nullptr || record->getter == nullptr) return false;
  return record->getter(instance, arrayIndex, out);
}

bool Variable_GetValueById(KZObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out,
                           bool create, bool flag) {
  SetUnset(out);
  int32_t firstGlobal = Variable_FirstGlobalBuiltin();
  if (id >= 0 && id <= kBuiltinLimit) {
    const BuiltinVariable* record = Variable_GetBuiltinRecord(id);
    if (id >= firstGlobal || IsInstance(object)) {
      if (record == nullptr || record->getter == nullptr) return false;
      return record->getter(reinterpret_cast<CInstance*>(object), arrayIndex, out);
    }
    if (object == nullptr) return false;
    // An instance built-in's name on another object is an ordinary member name.
    KZObjectBase* proto = object->prototype;
    KZObjectBase* holder = object;
    RValue* slot = OwnSlot(object, id);
    if (slot == nullptr) slot = MemberNamedLikeBuiltin(object, id);
    if (slot == nullptr && proto != nullptr) {
      holder = proto;
      slot = OwnSlot(proto, id);
      if (slot == nullptr) slot = MemberNamedLikeBuiltin(proto, id);
    }
    if (slot == nullptr) return false;
    return ReadHeldSlot(holder, slot, object, arrayIndex, out, create, flag);
  }
  if (object == nullptr) return false;
  return ReadRaw(object, id, arrayIndex, out, create, flag);
}

bool Variable_SetValueById(KZObjectBase* object, int32_t id, int32_t arrayIndex,
                           const RValue& value) {
  int32_t firstGlobal = Variable_FirstGlobalBuiltin();
  bool builtin = id >= 0 && id <= kBuiltinLimit;
  if (builtin && (id >= firstGlobal || IsInstance(object))) {
    const BuiltinVariable* record = Variable_GetBuiltinRecord(id);
    if (record == nullptr || record->setter == nullptr) {
      Error_Runtime("unable to set built in variable %s\n", Variable_GetBuiltinName(id));
      return false;
    }
    RValue in(value);
    return record->setter(reinterpret_cast<CInstance*>(object), arrayIndex, &in);
  }
  if (object == nullptr) return false;
  RValue* slot = nullptr;
  if (builtin) {
    KZObjectBase* proto = object->prototype;
    slot = OwnSlot(object, id);
    if (slot == nullptr) slot = MemberNamedLikeBuiltin(object, id);
    if (slot == nullptr && proto != nullptr) {
      slot = OwnSlot(proto, id);
      if (slot == nullptr) slot = MemberNamedLikeBuiltin(proto, id);
    }
    if (slot == nullptr) slot = object->GetSlot(id);
  } else {
    slot = OwnSlot(object, id);
    if (slot == nullptr && object->prototype != nullptr) {
      RValue* protoSlot = OwnSlot(object->prototype, id);
      if (protoSlot != nullptr && protoSlot->Kind() == VALUE_OBJECT && protoSlot->obj != nullptr &&
          protoSlot->obj->type == OBJECT_PROPERTY)
        slot = protoSlot;
    }
    if (slot == nullptr) slot = object->GetSlot(id);
  }
  if (slot == nullptr) return false;
  GCRootScope root(object);
  Variable_WriteSlot(slot, &value, object, arrayIndex);
  return true;
}

// ---------------------------------------------------------------------------
// Global object and scope chain

bool Variable_GetGlobal(int32_t number, int32_t arrayIndex, RValue* out, bool create, bool flag) {
  SetUnset(out);
  KZObjectBase* global = Variable_GetGlobalObject();
  if (global == nullptr || global->slotCount == 0) return false;
  RValue* slot = global->GetSlot(number);
  if (slot == nullptr) return false;
  if (create && slot->Kind() != VALUE_ARRAY) {
    slot->Free();
    RefDynamicArrayOfRValue* array = Array_New(0);
    if (array == nullptr) return false;
    slot->kind = VALUE_ARRAY;
    slot->arr = array;
    GC_WriteBarrier(global, array);
  }
  bool ok = ReadHeldSlot(global, slot, global, arrayIndex, out, create, flag);
  if (out->Kind() == VALUE_UNSET && MethodForGlobalName(number, out)) return true;
  return ok;
}

bool Variable_SetGlobal(int32_t number, int32_t arrayIndex, const RValue& value) {
  KZObjectBase* global = Variable_GetGlobalObject();
  if (global == nullptr) return false;
  RValue* slot = global->GetSlot(number);
  if (slot == nullptr) return false;
  WriteKeepingFlags(global, slot, arrayIndex, value);
  return true;
}

namespace {
// An object value holding an accessor object (type 2).
bool IsAccessorValue(const RValue& value) {
  return value.Kind() == VALUE_OBJECT && value.obj != nullptr && value.obj->type == OBJECT_ACCESSOR;
}
}  // namespace

bool Variable_GetFromScopeChain(int32_t id, int32_t arrayIndex, RValue* out) {
  SetUnset(out);
  for (KZObjectBase* scope = Variable_GetGlobalObject(); scope != nullptr;
       scope = scope->outerScope) {
    if (scope->slotCount == 0) continue;
    RValue* slot = scope->GetSlot(id);
    if (slot == nullptr) continue;
    ReadHeldSlot(scope, slot, scope, arrayIndex, out, false, false);
    if (IsAccessorValue(*out)) {
      // An accessor property (the `tk` object's built-in variables): its getter answers.
      RValue accessor(*out);
      JS_CallGetter(scope, *out, accessor);
      return true;
    }
    if (out->Kind() != VALUE_UNSET) return true;
  }
  return MethodForGlobalName(id, out);
}

bool Variable_SetInScopeChain(int32_t id, int32_t arrayIndex, const RValue& value) {
  KZObjectBase* head = Variable_GetGlobalObject();
  if (head == nullptr) return false;
  KZObjectBase* holder = head;
  RValue* target = nullptr;
  for (KZObjectBase* scope = head; scope != nullptr; scope = scope->outerScope) {
    RValue* slot = scope->GetSlotAlt(id);
    if (slot != nullptr && slot->Kind() != VALUE_UNSET) {
      holder = scope;
      target = slot;
      break;
    }
  }
  if (target == nullptr) target = head->GetSlot(id);
  if (target == nullptr) return false;
  if (IsAccessorValue(*target)) {
    RValue accessor(*target);
    JS_CallSetter(holder, value, accessor);
    return true;
  }
  WriteKeepingFlags(holder, target, arrayIndex, value);
  return true;
}

bool Variable_DeleteInScopeChain(int32_t id, int32_t index) {
  for (KZObjectBase* scope = Variable_GetGlobalObject(); scope != nullptr;
       scope = scope->outerScope) {
    RValue* slot = scope->GetSlotAlt(id);
    if (slot == nullptr || slot->Kind() == VALUE_UNSET) continue;
    if ((slot->flags & PROPERTY_CONFIGURABLE) == 0) return false;
    slot->Free();
    RValue_SetUnset(*slot);
    return true;
  }
  return true;
}

uint8_t Variable_GetGlobalFlag(int32_t id) {
  int64_t index = static_cast<int64_t>(id) - VARIABLE_SLOT_BASE;
  if (g_globalFlags == nullptr || index < 0 || index >= g_globalFlagCount) return 0;
  return g_globalFlags[index];
}

void Variable_InitGlobalFlags() {
  MemoryManager_Free(g_globalFlags);
  g_globalFlags = static_cast<uint8_t*>(
      MemoryManager_Alloc(kFlagTableBytes, "Files/Code/Code_Variable", __LINE__, true));
  g_globalFlagCount = g_globalFlags != nullptr ? kFlagTableBytes : 0;
}

void Variable_SetGlobalCount(int32_t count) {
  g_globalCount = count > 0 ? count : 0;
}

int32_t Variable_GetGlobalCount() {
  return g_globalCount;
}

// ---------------------------------------------------------------------------
// Target reads

bool Variable_GetOnTargetFirst(int32_t target, int32_t id, int32_t arrayIndex, RValue* out,
                               bool create, bool flag) {
  g_notFound = false;
  KZObjectBase* instance = nullptr;
  if (target == TARGET_ALL) {
    InstanceList active;
    ActiveInstances(active);
    for (int32_t i = 0; i < active.count && instance == nullptr; ++i)
      if (IsPresent(active.data()[i])) instance = active.data()[i];
  } else if (target >= TARGET_INSTANCE_BASE) {
    instance = FindById(target);
  } else if (target >= 0) {
    instance = FirstOfObject(target);
  }
  if (instance == nullptr) {
    SetUnset(out);
    g_notFound = true;
    return false;
  }
  return Variable_GetValueById(instance, id, arrayIndex, out, create, flag);
}

bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* out,
                              bool create, bool flag) {
  SetUnset(out);
  KZObjectBase* instance = FindById(instanceId);
  if (instance == nullptr) {
    g_notFound = true;
    return false;
  }
  return ReadRaw(instance, id, arrayIndex, out, create, flag);
}

bool Variable_GetOnObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out,
                               bool create, bool flag) {
  SetUnset(out);
  InstanceList own;
  ObjectInstances(objectIndex, own);
  KZObjectBase* instance = nullptr;
  for (int32_t i = 0; i < own.count && instance == nullptr; ++i)
    if (IsPresent(own.data()[i])) instance = own.data()[i];
  if (instance == nullptr) {
    InstanceList changed;
    PendingInstances(1, changed);
    for (int32_t i = 0; i < changed.count && instance == nullptr; ++i)
      if (IsPresent(changed.data()[i]) && ObjectIndexOf(changed.data()[i]) == objectIndex)
        instance = changed.data()[i];
  }
  if (instance == nullptr) {
    g_notFound = true;
    return false;
  }
  return ReadRaw(instance, id, arrayIndex, out, create, flag);
}

bool Variable_GetOnTargetRaw(int32_t target, int32_t id, int32_t arrayIndex, RValue* out,
                             bool create, bool flag) {
  g_notFound = false;
  Variable_IndexFailure().pending = false;
  bool ok = false;
  if (target == TARGET_ALL) {
    SetUnset(out);
    InstanceList active;
    ActiveInstances(active);
    bool any = false;
    for (int32_t i = 0; i < active.count; ++i) {
      KZObjectBase* instance = active.data()[i];
      if (!IsPresent(instance)) continue;
      any = true;
      ok = ReadRaw(instance, id, arrayIndex, out, create, flag);
    }
    if (!any) g_notFound = true;
  } else if (target == TARGET_NOONE) {
    out->Free();
    return true;
  } else if (target < 0) {
    SetUnset(out);
  } else if (target >= TARGET_INSTANCE_BASE) {
    ok = Variable_GetOnInstanceId(target, id, arrayIndex, out, create, flag);
  } else {
    ok = Variable_GetOnObjectIndex(target, id, arrayIndex, out, create, flag);
  }
  if (!ok) ReportTargetRead(target, id, arrayIndex);
  return ok;
}

bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
  Variable_IndexFailure().pending = false;
  bool ok = Variable_GetOnTargetFirst(target, id, arrayIndex, out, false, false);
  if (!ok) ReportTargetRead(target, id, arrayIndex);
  return ok;
}

bool Variable_GetOnValue(const RValue& target, int32_t id, int32_t arrayIndex, RValue* out) {
  if (Value_IsNumberKind(target.Kind())) {
    int32_t number = 0;
    { number = RValue_ToInt32(target); }
    return Variable_GetOnTarget(number, id, arrayIndex, out);
  }
  if (target.Kind() == VALUE_OBJECT)
    return Variable_GetValueById(target.obj, id, arrayIndex, out, false, false);
  SetUnset(out);
  return false;
}

bool Variable_GetOnValueChecked(const RValue& target, int32_t id, int32_t arrayIndex, RValue* out,
                                bool create, bool flag) {
  g_notFound = false;
  Variable_IndexFailure().pending = false;
  bool ok = false;
  if (target.Kind() == VALUE_OBJECT) {
    ok = Variable_GetValueById(target.obj, id, arrayIndex, out, create, flag);
  } else if (Value_IsNumberKind(target.Kind())) {
    return Variable_GetOnTargetRaw(RValue_ToInt32(target), id, arrayIndex, out, create, flag);
  } else {
    SetUnset(out);
  }
  if (!ok) {
    ArrayIndexFailure& failure = Variable_IndexFailure();
    if (failure.pending) {
      Error_Runtime("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", failure.index,
                    failure.length, -1, id, id, arrayIndex);
    } else if (g_notFound) {
      Error_Runtime("Unable to find any instance for object index '%d' name '%s'", -1,
                    Services_ObjectName(-1));
    } else {
      // The running self's address is no script data: it is shown as an index.
      int32_t self = 0;
      if (Event_Current().self != nullptr)
        self = InstanceIdOf(reinterpret_cast<KZObjectBase*>(Event_Current().self));
      Error_Runtime("Unable to get variable %s from object %d\n",
                    Variable_GetName(nullptr, SCOPE_SELF, id), self);
    }
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Compiled code's direct member road

bool Variable_ReadOwnMember(const RValue& target, int32_t id, RValue* out) {
  if (target.Kind() != VALUE_OBJECT) return false;
  RValue* cell = Variable_OwnMemberCell(target.obj, id);
  if (cell == nullptr) return false;
  // What the checked read does on its way to the same cell.
  Variable_ClearReadFailures();
  if (Variable_IsPlainCell(cell)) {
    *out = *cell;  // the slot reader's copy of a cell that is neither array nor property
    return true;
  }
  SetUnset(out);
  return ReadHeldSlot(target.obj, cell, target.obj, ARRAY_INDEX_NONE, out, false, false);
}

bool Variable_WriteOwnMember(const RValue& target, int32_t id, const RValue& value) {
  if (target.Kind() != VALUE_OBJECT) return false;
  KZObjectBase* object = target.obj;
  RValue* cell = Variable_OwnMemberCell(object, id);
  if (cell == nullptr) return false;
  const uint32_t k = value.Kind();
  if (Variable_IsPlainCell(cell) && k != VALUE_ARRAY && k != VALUE_OBJECT) {
    // The slot writer's copy, where no barrier runs and so no holder need be rooted.
    if (cell != &value) *cell = value;
    return true;
  }
  GCRootScope root(object);
  Variable_WriteSlot(cell, &value, object, ARRAY_INDEX_NONE);
  return true;
}

// ---------------------------------------------------------------------------
// Target writes

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue& value) {
  bool result = false;
  if (target == TARGET_ALL) {
    InstanceList active;
    if (!ActiveInstances(active)) return false;
    bool any = false;
    for (int32_t i = 0; i < active.count; ++i) {
      if (!IsPresent(active.data()[i])) continue;
      any = true;
      result = Variable_SetValueById(active.data()[i], id, arrayIndex, value);
    }
    if (!any) Error_Runtime("Unable to find any instance for object index '%d'", TARGET_ALL);
    return result;
  }
  if (target >= TARGET_INSTANCE_BASE) {
    KZObjectBase* instance = FindById(target);
    if (instance == nullptr) {
      Error_Runtime("Unable to find any instance for object index '%d'", target);
      return false;
    }
    return Variable_SetValueById(instance, id, arrayIndex, value);
  }
  if (target < 0) return false;
  bool any = false;
  InstanceList own;
  ObjectInstances(target, own);
  for (int32_t i = 0; i < own.count; ++i) {
    if (!IsPresent(own.data()[i])) continue;
    any = true;
    result = Variable_SetValueById(own.data()[i], id, arrayIndex, value);
  }
  for (int32_t list = 1; list <= 2; ++list) {
    InstanceList pending;
    PendingInstances(list, pending);
    for (int32_t i = 0; i < pending.count; ++i) {
      KZObjectBase* instance = pending.data()[i];
      if (!IsPresent(instance) || !InstanceIsOf(instance, target)) continue;
      any = true;
      result = Variable_SetValueById(instance, id, arrayIndex, value);
    }
  }
  if (!any)
    Error_Runtime("Unable to find any instance for object index '%d' name '%s'", target,
                  ObjectExists(target) ? Services_ObjectName(target) : "(null)");
  return result;
}

bool Variable_SetSlotOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue& value) {
  auto write = [&](KZObjectBase* instance) {
    RValue* slot = instance->GetSlot(id);
    if (slot == nullptr) return;
    GCRootScope root(instance);
    Variable_WriteSlot(slot, &value, instance, arrayIndex);
  };
  if (target == TARGET_ALL) {
    InstanceList active;
    ActiveInstances(active);
    for (int32_t i = 0; i < active.count; ++i)
      if (IsPresent(active.data()[i])) write(active.data()[i]);
    return true;
  }
  if (target >= TARGET_INSTANCE_BASE) {
    KZObjectBase* instance = FindById(target);
    if (instance != nullptr) write(instance);
    return true;
  }
  if (target < 0) return false;
  InstanceList own;
  ObjectInstances(target, own);
  for (int32_t i = 0; i < own.count; ++i)
    if (IsPresent(own.data()[i])) write(own.data()[i]);
  InstanceList changed;
  PendingInstances(1, changed);
  for (int32_t i = 0; i < changed.count; ++i) {
    KZObjectBase* instance = changed.data()[i];
    if (IsPresent(instance) && ObjectIndexOf(instance) == target) write(instance);
  }
  return true;
}

bool Variable_SetOnValue(const RValue& target, int32_t id, int32_t arrayIndex,
                         const RValue& value) {
  if (target.Kind() == VALUE_OBJECT)
    return Variable_SetValueById(target.obj, id, arrayIndex, value);
  if (Value_IsNumberKind(target.Kind()))
    return Variable_SetOnTarget(RValue_ToInt32(target), id, arrayIndex, value);
  return false;
}

bool Variable_SetOnValueSlot(const RValue& target, int32_t id, int32_t arrayIndex,
                             const RValue& value) {
  if (target.Kind() == VALUE_OBJECT)
    return Variable_SetValueById(target.obj, id, arrayIndex, value);
  int32_t number = 0;
  {
    ErrorSuppressScope quiet;  // a value without a number reads as target 0
    number = RValue_ToInt32(target);
  }
  return Variable_SetSlotOnTarget(number, id, arrayIndex, value);
}

KZObjectBase* Instance_FindFirst(int32_t target) {
  KZObjectBase* found = nullptr;
  if (target >= 0 && target < TARGET_INSTANCE_BASE) {
    InstanceList own;
    ObjectInstances(target, own);
    for (int32_t i = 0; i < own.count && found == nullptr; ++i)
      if (IsPresent(own.data()[i])) found = own.data()[i];
    if (found != nullptr) {
      for (int32_t list = 1; list <= 2; ++list) {
        InstanceList pending;
        PendingInstances(list, pending);
        for (int32_t i = 0; i < pending.count; ++i) {
          KZObjectBase* instance = pending.data()[i];
          if (IsPresent(instance) && InstanceIsOf(instance, target)) {
            found = instance;
            break;
          }
        }
      }
    }
  }
  if (found == nullptr && target >= 0) found = FindById(target);
  if (found == nullptr)
    Error_Runtime("Unable to find any instance for object index '%d' name '%s'", target,
                  ObjectExists(target) ? Services_ObjectName(target) : "(null)");
  return found;
}

void Variable_RaiseUnsetRead(KZObjectBase* object, int32_t id) {
  // The global object's variables read as the interpreter's global push does; any other
  // object's as its variable push, which lets the object runtime read unset values.
  if (object != nullptr && object == Variable_GetGlobalObject()) {
    Error_Runtime("global variable name '%s' index (%d) not set before reading it.",
                  Variable_GetName("", -5, id), id);
    return;
  }
  if (Object_Hooks().objectRuntime) return;
  CInstance* self = reinterpret_cast<CInstance*>(object);
  Error_Runtime("Variable %s.%s(%d, %d) not set before reading it.",
                Variable_GetScopeName(-1, self, self), Variable_GetName("", -1, id), id,
                ARRAY_INDEX_NONE);
}

const char* Variable_GetScopeName(int32_t target, CInstance* self, CInstance* other) {
  KZObjectBase* object = nullptr;
  if (target == -1) {
    object = reinterpret_cast<KZObjectBase*>(self);
  } else if (target == -2) {
    object = reinterpret_cast<KZObjectBase*>(other);
  } else if (target == -5) {
    object = Variable_GetGlobalObject();
  } else if (target == TARGET_ALL) {
    InstanceList active;
    ActiveInstances(active);
    if (active.count > 0) object = active.data()[0];
  } else if (target >= TARGET_INSTANCE_BASE) {
    auto hook = Instance_Services().findById;
    object = hook != nullptr ? hook(target) : nullptr;
  } else if (target >= 0) {
    InstanceList own;
    ObjectInstances(target, own);
    if (own.count > 0) object = own.data()[0];
  }
  if (object == nullptr) {
    g_notFound = true;
    return "<unknown_object>";
  }
  if (object->type == OBJECT_INSTANCE) return Services_ObjectName(ObjectIndexOf(object));
  if (object->type == OBJECT_ACCESSOR) return "accessor";
  if (object->type == OBJECT_METHOD) return "function";
  const char* name = object->className != nullptr ? object->className : "";
  if (strncmp(name, "___struct___", 12) == 0) return "struct";
  if (strncmp(name, "tkl_Script_", 11) == 0) return name + 11;
  return name;
}

bool Variable_TargetNotFound() {
  return g_notFound;
}

// ---------------------------------------------------------------------------
// Saved globals

// Global number i is the variable keyed 100000 + i: the game's globals live
// under their slot ids, so keys 0 .. count - 1 would name no global at all.
bool Variable_WriteSavedGlobals(IBuffer& buffer) {
  KZObjectBase* global = Variable_GetGlobalObject();
  int32_t count = global != nullptr ? g_globalCount : 0;
  bool ok = IBuffer_PutS32(buffer, count);
  for (int32_t i = 0; ok && i < count; ++i) {
    RValue* slot = global->GetSlot(VARIABLE_SLOT_BASE + i);
    if (slot == nullptr) return false;
    ok = RValue_WriteToBuffer(*slot, buffer);
  }
  ok = ok && IBuffer_PutS32(buffer, g_globalFlagCount);
  for (int32_t i = 0; ok && i < g_globalFlagCount; ++i)
    ok = IBuffer_PutS32(buffer, g_globalFlags[i]);
  return ok;
}

bool Variable_ReadSavedGlobals(IBuffer& buffer) {
  int32_t stored = 0;
  if (!IBuffer_GetS32(buffer, &stored)) {
    Error_Runtime("Save game format has changed");
    return true;
  }
  if (stored != g_globalCount) Error_Runtime("Save game format has changed");
  // Without a global object there is nowhere to put the values: the writer then stored none
  // (count 0), or a game with one stored `stored` of them. They are read past either way, so
  // the flag table after them is read where it lies.
  KZObjectBase* global = Variable_GetGlobalObject();
  const int32_t values = global != nullptr ? g_globalCount : std::max(stored, 0);
  for (int32_t i = 0; i < values; ++i) {
    RValue value;
    if (!RValue_ReadFromBuffer(value, buffer)) return true;
    if (global == nullptr) {
      value.Free();
      continue;
    }
    RValue* slot = global->GetSlot(VARIABLE_SLOT_BASE + i);
    if (slot == nullptr) return true;
    GC_StoreValue(global, slot, value);
  }
  int32_t length = 0;
  if (!IBuffer_GetS32(buffer, &length)) return true;
  if (length == 0) {
    MemoryManager_Free(g_globalFlags);
    g_globalFlags = nullptr;
    g_globalFlagCount = 0;
    return true;
  }
  // Each flag is a 4-byte record: the stored length cannot exceed what is left.
  int64_t left = static_cast<int64_t>(buffer.size) - buffer.position;
  if (length < 0 || length > kMaxFlagTableBytes || length > left / 4) {
    Error_Runtime("Save game format has changed");
    return true;
  }
  void* block = g_globalFlags;
  if (MemoryManager_ReallocPtr(&block, static_cast<uint64_t>(length), "Files/Code/Code_Variable",
                               __LINE__) == nullptr)
    return true;
  g_globalFlags = static_cast<uint8_t*>(block);
  g_globalFlagCount = length;
  for (int32_t i = 0; i < length; ++i) {
    int32_t flag = 0;
    if (!IBuffer_GetS32(buffer, &flag)) break;
    g_globalFlags[i] = static_cast<uint8_t>(flag);
  }
  return true;
}

void Variable_AccessShutdown() {
  MemoryManager_Free(g_globalFlags);
  g_globalFlags = nullptr;
  g_globalFlagCount = 0;
  g_globalCount = 0;
  g_notFound = false;
}
