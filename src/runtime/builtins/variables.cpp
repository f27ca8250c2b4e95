// The variable built-ins: existence tests, reads, writes, removal and name
// listing for global variables, instance variables and struct members.
#include <cstring>

#include "builtins/builtins_internal.h"
#include "core/hashmap.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

namespace {

// The id of a name: its built-in variable index, else its slot id (added to
// the registry only when `add`); -1 when it has none.
int32_t NameId(const char* name, bool add) {
  int32_t builtin = Variable_FindBuiltin(name);
  if (builtin >= 0) return builtin;
  return add ? Variable_FindOrAddSlotId(name) : Variable_FindSlotId(name);
}

// The id a string's holder keeps for its text, found while the names' epoch has stayed; -1
// when it keeps none.
inline int32_t KeptNameId(const RefCountedString* holder) {
  const uint64_t kept = holder->keyHash.load(std::memory_order_relaxed);
  const uint64_t stored = kept >> STRING_NAME_ID_SHIFT;
  if (stored != 0 &&
      ((kept >> STRING_NAME_TAG_SHIFT) & STRING_NAME_TAG_MASK) ==
          (g_VariableNamesEpoch & STRING_NAME_TAG_MASK))
    return static_cast<int32_t>(stored) - 1;
  return -1;
}

// NameId of argument `index` (its text as Arg_GetString gives it). A string's holder keeps
// the id found for its text (RefCountedString::keyHash), so a name asked again (a struct used
// as a map, a member named by a constant) is neither hashed nor looked up again while the
// names' epoch stays. Ids without a name are not kept: the name may get one later.
int32_t NameIdOfArg(const RValue* args, int32_t index, bool add) {
  const RValue& arg = args[index];
  const RefCountedString* holder = arg.Kind() == VALUE_STRING ? arg.str : nullptr;
  if (holder == nullptr) return NameId(Arg_GetString(args, index), add);
  const int32_t known = KeptNameId(holder);
  if (known >= 0) return known;
  uint64_t kept = holder->keyHash.load(std::memory_order_relaxed);
  const int32_t id = NameId(Arg_GetString(args, index), add);
  // An added name moves no other name: the epoch (and so the tag) is the one of the look-up.
  if (id >= 0 && id < STRING_NAME_ID_LIMIT) {
    constexpr uint64_t kOthers = (uint64_t{1} << STRING_NAME_TAG_SHIFT) - 1;
    const uint64_t name = ((g_VariableNamesEpoch & STRING_NAME_TAG_MASK) << STRING_NAME_TAG_SHIFT) |
                          (static_cast<uint64_t>(id + 1) << STRING_NAME_ID_SHIFT);
    while (!holder->keyHash.compare_exchange_weak(kept, (kept & kOthers) | name,
                                                 std::memory_order_relaxed)) {
    }
  }
  return id;
}

inline bool IsBuiltinId(int32_t id) {
  return id >= 0 && id < VARIABLE_SLOT_BASE;
}

// Ids up to the first global built-in go through getters and setters; so does
// everything on the global-variable object.
inline bool ThroughAccessors(KZObjectBase* target, int32_t id) {
  return target == Variable_GetGlobalObject() ||
         (IsBuiltinId(id) && id <= Variable_FirstGlobalBuiltin());
}

// The target of the instance and struct forms: an object value itself, else
// the first object the number designates; null when none (never an error).
KZObjectBase* Target(const RValue& arg, CInstance* self, CInstance* other) {
  if (arg.Kind() == VALUE_OBJECT) return arg.obj;
  return Builtin_FirstTarget(RValue_ToInt32(arg), self, other);
}

// The object's own cell for id (a direct slot within its array, else its
// map), or null.
RValue* OwnCell(KZObjectBase* object, int32_t id) {
  if (object->slots != nullptr) {
    return (id >= 0 && static_cast<uint32_t>(id) < object->slotCapacity) ? &object->slots[id]
                                                                         : nullptr;
  }
  return object->FindVariable(id);
}

// The cell for id, created when missing; null when the object cannot hold it.
RValue* CellForWrite(KZObjectBase* object, int32_t id) {
  if (object->slots != nullptr) return OwnCell(object, id);
  return object->GetOrCreateVariable(id);
}

bool ExistsInObject(KZObjectBase* object, const char* name) {
  int32_t id = NameId(name, false);
  if (id < 0 || object == nullptr) return false;
  if (object->type == OBJECT_INSTANCE) {
    RValue out;
    bool ok = Variable_GetValueById(object, id, ARRAY_INDEX_NONE, &out, false, false);
    return ok && out.Kind() != VALUE_UNSET;
  }
  if (OwnCell(object, id) != nullptr) return true;
  KZObjectBase* proto = object->prototype;
  return proto != nullptr && OwnCell(proto, id) != nullptr;
}

inline void UnsetToUndefined(RValue& result) {
  if (result.Kind() == VALUE_UNSET) {
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
  }
}

// Shared write of the set forms: the member named by argument 1; `before` receives the value
// before the write when not null.
void SetMember(KZObjectBase* target, const RValue* args, const RValue& value, RValue* before) {
  int32_t id = NameIdOfArg(args, 1, true);
  if (id < 0) return;
  if (ThroughAccessors(target, id)) {
    if (before != nullptr)
      Variable_GetValueById(target, id, ARRAY_INDEX_NONE, before, false, false);
    Variable_SetValueById(target, id, ARRAY_INDEX_NONE, value);
    return;
  }
  GCRootScope root(target);
  RValue* cell = CellForWrite(target, id);
  if (cell == nullptr) return;
  if (before != nullptr) Result_Copy(*before, *cell);  // a new cell gives its unset value
  Variable_WriteSlot(cell, &value, target, ARRAY_INDEX_NONE);
}

}  // namespace

ENGINE_BUILTIN(F_VariableGlobalExists) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue_SetBool(result, false);
  int32_t id = NameId(Arg_GetString(args, 0), false);
  KZObjectBase* global = Variable_GetGlobalObject();
  if (id < 0 || global == nullptr) return;
  RValue out;
  bool ok = Variable_GetValueById(global, id, ARRAY_INDEX_NONE, &out, false, false);
  RValue_SetBool(result, ok && out.Kind() != VALUE_UNSET);
}

ENGINE_BUILTIN(F_VariableGlobalGet) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const char* name = Arg_GetString(args, 0);
  result.Free();
  RValue_SetUnset(result);
  int32_t builtin = Variable_FindBuiltin(name);
  if (builtin >= 0) {
    KZObjectBase* global = Variable_GetGlobalObject();
    if (builtin >= Variable_FirstGlobalBuiltin() && global != nullptr)
      Variable_GetValueById(global, builtin, ARRAY_INDEX_NONE, &result, false, false);
  } else {
    int32_t slot = Variable_FindSlotId(name);
    if (slot >= 0) Variable_GetGlobal(slot, ARRAY_INDEX_NONE, &result, false, false);
    if (result.Kind() == VALUE_UNSET) {
      // An unset global named like a built-in function or script reads as a method for it.
      int32_t function = -1;
      if (Function_FindByName(name, &function)) {
        RValue methodArgs[2];
        methodArgs[1].kind = VALUE_REAL;
        methodArgs[1].real = function;
        RValue method;
        F_Method(method, self, other, 2, methodArgs);
        if (method.Kind() == VALUE_OBJECT) Result_Copy(result, method);
      }
    }
  }
  UnsetToUndefined(result);
}

ENGINE_BUILTIN(F_VariableGlobalSet) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* name = Arg_GetString(args, 0);
  int32_t builtin = Variable_FindBuiltin(name);
  if (builtin >= 0) {
    KZObjectBase* global = Variable_GetGlobalObject();
    if (builtin >= Variable_FirstGlobalBuiltin() && global != nullptr)
      Variable_SetValueById(global, builtin, ARRAY_INDEX_NONE, args[1]);
    return;  // instance built-ins have no global form
  }
  Variable_SetGlobal(Variable_FindOrAddSlotId(name), ARRAY_INDEX_NONE, args[1]);
}

ENGINE_BUILTIN(F_VariableInstanceExists) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* name = Arg_GetString(args, 1);
  if (args[0].Kind() == VALUE_OBJECT) {
    RValue_SetBool(result, ExistsInObject(args[0].obj, name));
    return;
  }
  struct Search {
    const char* name;
    bool found = false;
  } search{name};
  Builtin_ForEachTarget(
      RValue_ToInt32(args[0]), self, other,
      [](KZObjectBase* object, void* context) {
        auto* s = static_cast<Search*>(context);
        s->found = ExistsInObject(object, s->name);
        return !s->found;
      },
      &search);
  RValue_SetBool(result, search.found);
}

ENGINE_BUILTIN(F_VariableInstanceGet) {
  if (!Builtin_HasArgs(argc, 2)) return;
  KZObjectBase* target = Target(args[0], self, other);
  int32_t id = NameIdOfArg(args, 1, false);
  result.Free();
  RValue_SetUnset(result);
  if (target != nullptr && id >= 0) {
    if (ThroughAccessors(target, id)) {
      Variable_GetValueById(target, id, ARRAY_INDEX_NONE, &result, false, false);
    } else {
      KZObjectBase* holder = target;
      RValue* cell = OwnCell(target, id);
      if (cell == nullptr && target->prototype != nullptr) {
        holder = target->prototype;
        cell = OwnCell(holder, id);
      }
      if (cell != nullptr) {
        KZObjectBase* previous = Variable_SetSlotOwner(holder);
        Result_Copy(result, *cell);
        Variable_SetSlotOwner(previous);
      }
    }
  }
  UnsetToUndefined(result);
}

ENGINE_BUILTIN(F_VariableInstanceSet) {
  if (!Builtin_HasArgs(argc, 3)) return;
  KZObjectBase* target = Target(args[0], self, other);
  if (target == nullptr) {
    Arg_GetString(args, 1);  // the argument is checked all the same
    return;
  }
  SetMember(target, args, args[2], nullptr);
}

ENGINE_BUILTIN(F_VariableStructSetPre) {
  if (!Builtin_HasArgs(argc, 3)) return;
  KZObjectBase* target = Target(args[0], self, other);
  if (target == nullptr) {
    Arg_GetString(args, 1);  // the argument is checked all the same
    return;
  }
  SetMember(target, args, args[2], nullptr);
  Result_Copy(result, args[2]);
}

ENGINE_BUILTIN(F_VariableStructSetPost) {
  if (!Builtin_HasArgs(argc, 3)) return;
  KZObjectBase* target = Target(args[0], self, other);
  if (target == nullptr) {
    Arg_GetString(args, 1);  // the argument is checked all the same
    return;
  }
  SetMember(target, args, args[2], &result);
}

ENGINE_BUILTIN(F_VariableStructRemove) {
  if (!Builtin_HasArgs(argc, 2)) return;
  KZObjectBase* target = Target(args[0], self, other);
  const char* name = Arg_GetString(args, 1);
  if (target == nullptr || target->variables == nullptr) return;
  int32_t id = NameId(name, false);
  if (id < 0) return;
  int32_t index = CHashMap_Find(target->variables, id);
  if (index < 0) return;
  RValue* cell = target->variables->entries[index].value;
  CHashMap_RemoveAt(target->variables, index);
  if (cell != nullptr) {
    cell->Free();
    GCFreeList_Push(cell, nullptr);
  }
}

ENGINE_BUILTIN(F_VariableInstanceGetNames) {
  if (!Builtin_HasArgs(argc, 1)) return;
  KZObjectBase* target = Target(args[0], self, other);
  int32_t count = target != nullptr && target->variables != nullptr ? target->variables->count : 0;
  RValue_SetNewArray(result, count);
  if (count == 0 || result.arr == nullptr) return;
  RefDynamicArrayOfRValue* array = result.arr;
  int32_t position = 0;
  int32_t key = 0;
  int32_t next = 0;
  while (next < count && CHashMap_NextEntry(target->variables, &position, &key) != nullptr) {
    // The new array's entries are real 0: nothing to release.
    RValue_MakeString(array->items[next], Variable_GetName(nullptr, -1, key));
    ++next;
  }
}

ENGINE_BUILTIN(F_VariableInstanceNamesCount) {
  if (!Builtin_HasArgs(argc, 1)) return;
  KZObjectBase* target = Target(args[0], self, other);
  if (target == nullptr) {
    RValue_SetReal(result, -1);
    return;
  }
  RValue_SetReal(result, target->variables != nullptr ? target->variables->count : 0);
}

// ---------------------------------------------------------------------------
// Direct entries of variable_struct_get and variable_struct_set

namespace {

// The cell the two built-ins reach for a struct member named by a string that keeps its id:
// a game variable's own cell in the object's map, when neither built-in would take another road
// to it (the global object's accessors, a direct slot array, a map not made yet) and it reads
// and writes as a plain copy. Null otherwise: the built-in's routine decides.
RValue* NamedPlainCell(const RValue& target, const RValue& name) {
  if (target.Kind() != VALUE_OBJECT || name.Kind() != VALUE_STRING || name.str == nullptr)
    return nullptr;
  KZObjectBase* object = target.obj;
  if (object == nullptr || object->slots != nullptr || object->variables == nullptr) return nullptr;
  const int32_t id = KeptNameId(name.str);
  if (id < VARIABLE_SLOT_BASE || object == Variable_GetGlobalObject()) return nullptr;
  RValue* cell = Variable_OwnMemberCell(object, id);
  return cell != nullptr && Variable_IsPlainCell(cell) ? cell : nullptr;
}

}  // namespace

void Variable_StructGet(CInstance* self, CInstance* other, RValue& result, const RValue& target,
                        const RValue& name) {
  if (const RValue* cell = NamedPlainCell(target, name)) {
    if (cell->Kind() == VALUE_UNSET) {
      result.Free();
    } else {
      result = *cell;
    }
    return;
  }
  // The arguments as shallow views (never freed: they stay the caller's), and the result apart
  // from them, as the registry's call passes them.
  alignas(RValue) unsigned char views[2 * sizeof(RValue)];
  RValue_MoveWords(views, &target);
  RValue_MoveWords(views + sizeof(RValue), &name);
  RunningFunctionScope named("variable_struct_get");
  RValue out;
  F_VariableInstanceGet(out, self, other, 2, reinterpret_cast<RValue*>(views));
  result = out;
}

void Variable_StructSet(CInstance* self, CInstance* other, const RValue& target,
                        const RValue& name, const RValue& value) {
  if (RValue* cell = NamedPlainCell(target, name)) {
    const uint32_t k = value.Kind();
    if (k != VALUE_ARRAY && k != VALUE_OBJECT) {
      if (cell != &value) *cell = value;  // the slot writer's copy, with no barrier to run
      return;
    }
    GCRootScope root(target.obj);
    Variable_WriteSlot(cell, &value, target.obj, ARRAY_INDEX_NONE);
    return;
  }
  alignas(RValue) unsigned char views[3 * sizeof(RValue)];
  RValue_MoveWords(views, &target);
  RValue_MoveWords(views + sizeof(RValue), &name);
  RValue_MoveWords(views + 2 * sizeof(RValue), &value);
  RunningFunctionScope named("variable_struct_set");
  RValue out;
  F_VariableInstanceSet(out, self, other, 3, reinterpret_cast<RValue*>(views));
}
