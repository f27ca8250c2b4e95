// The built-in function registry, calls by index and calls of method values.
#include "runtime/function.h"
#include "runtime/profile_hook.h"

#include <cstring>
#include <new>

#include "core/memory.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/js_object.h"
#include "runtime/object.h"
#include "value_internal.h"

ProfileSampleHook g_ProfileSampleHook = nullptr;
BuiltinRegistry g_BuiltinRegistry;

namespace {

constexpr int32_t kGrowStep = 500;  // records added per reallocation
constexpr const char* kTag = "Files/Code/Code_Function";

int32_t g_capacity = 0;  // records allocated
FunctionHooks g_hooks;   // neighbouring subsystems' seams

}  // namespace

FunctionHooks& Function_Hooks() {
  return g_hooks;
}

void Function_Register(const char* name, BuiltinRoutine function, int32_t argumentCount) {
  if (g_BuiltinRegistry.count >= g_capacity) {
    int32_t capacity = g_capacity + kGrowStep;
    void* block = g_BuiltinRegistry.records;
    // Uncleared: a record is read only once registration has written all of it (count guards
    // every reader), and the registry is rebuilt at every start-up.
    block = MemoryManager_ReallocUncleared(
        block, MemoryManager_MulSize(capacity, sizeof(BuiltinFunction)), kTag, __LINE__);
    if (block == nullptr) return;
    g_BuiltinRegistry.records = static_cast<BuiltinFunction*>(block);
    g_capacity = capacity;
  }
  BuiltinFunction& record = g_BuiltinRegistry.records[g_BuiltinRegistry.count];
  // strncpy pads the rest of the field with NULs; the last byte always ends the text.
  strncpy(record.name, name != nullptr ? name : "", sizeof record.name - 1);
  record.name[sizeof record.name - 1] = '\0';
  record.function = function;
  record.argumentCount = argumentCount;
  record.reserved = -1;
  ++g_BuiltinRegistry.count;
  g_BuiltinRegistry.directCount = g_BuiltinRegistry.count < FUNCTION_EXTENSION_BASE
                                      ? g_BuiltinRegistry.count
                                      : FUNCTION_EXTENSION_BASE;
}

namespace {

// The record's name is exactly `name`. The first characters are compared in line: a scan of
// the registry's thousands of names then calls strcmp only for the few that start alike.
bool NameIs(const BuiltinFunction& record, const char* name) {
  return record.name[0] == name[0] && strcmp(record.name, name) == 0;
}

}  // namespace

void Function_Replace(const char* name, BuiltinRoutine function) {
  if (name == nullptr) return;
  for (int32_t i = 0; i < g_BuiltinRegistry.count; ++i) {
    if (NameIs(g_BuiltinRegistry.records[i], name)) {
      g_BuiltinRegistry.records[i].function = function;
      return;
    }
  }
}

void Function_RegisterTable(const BuiltinListEntry* rows, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    Function_Register(rows[i].name, rows[i].routine, rows[i].argumentCount);
}

BuiltinRoutine Function_FindInTable(const BuiltinListEntry* rows, int32_t count, const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (strcmp(rows[i].name, name) == 0) return rows[i].routine;
  }
  return nullptr;
}

bool Function_FindByName(const char* name, int32_t* id) {
  int32_t found = -1;
  bool ok = false;
  if (name != nullptr && name[0] != '\0') {
    int32_t script = Script_FindByName(name);
    if (script >= 0) {
      found = FUNCTION_SCRIPT_BASE + script;
      ok = true;
    } else {
      int32_t extension = g_hooks.extensionFind != nullptr ? g_hooks.extensionFind(name) : -1;
      if (extension >= 0) {
        found = FUNCTION_EXTENSION_BASE + extension;
        ok = true;
      } else {
        for (int32_t i = 0; i < g_BuiltinRegistry.count; ++i) {
          if (NameIs(g_BuiltinRegistry.records[i], name)) {
            found = i;
            ok = true;
            break;
          }
        }
      }
    }
  }
  if (id != nullptr) *id = found;
  return ok;
}

void Function_GetInfo(int32_t index, const char** name, BuiltinRoutine* function,
                      int32_t* argumentCount) {
  if (index < 0 || index >= g_BuiltinRegistry.count) return;
  if (name != nullptr) *name = g_BuiltinRegistry.records[index].name;
  if (function != nullptr) *function = g_BuiltinRegistry.records[index].function;
  if (argumentCount != nullptr) *argumentCount = g_BuiltinRegistry.records[index].argumentCount;
}

int32_t Function_GetCount() {
  return g_BuiltinRegistry.count;
}

const BuiltinFunction* Function_GetRecord(int32_t index) {
  if (index < 0 || index >= g_BuiltinRegistry.count) return nullptr;
  return &g_BuiltinRegistry.records[index];
}

void Function_FreeAll() {
  MemoryManager_Free(g_BuiltinRegistry.records);
  g_BuiltinRegistry.records = nullptr;
  g_BuiltinRegistry.count = 0;
  g_BuiltinRegistry.directCount = 0;
  g_capacity = 0;
  g_BuiltinRegistry.running = nullptr;
  g_BuiltinRegistry.runningName = nullptr;
  g_hooks = FunctionHooks{};
}

namespace {

// Arguments up to this count are copied into a stack array; more use the heap.
constexpr int32_t kStackArgs = 16;

// A method with no bound self for a valid callable id: a built-in's routine,
// or a linked script's compiled function.
bool MakeMethodForId(RValue& out, int32_t id) {
  if (id >= 0 && id < g_BuiltinRegistry.count) {
    CScriptRef* method = new CScriptRef();
    method->nativeRoutine = g_BuiltinRegistry.records[id].function;
    out.Free();
    out.kind = VALUE_OBJECT;
    out.obj = method;
    return true;
  }
  CScript* script = Script_GetByIndex(id - FUNCTION_SCRIPT_BASE);
  if (script == nullptr || script->compiledEntry == nullptr) return false;
  RValue_MakeMethod(out, script->compiledEntry->function, nullptr);
  return true;
}

}  // namespace

RValue* Function_CallByIndex(CInstance* self, CInstance* other, RValue& result, int32_t argc,
                             int32_t index, RValue** args) {
  if (argc < 0) argc = 0;
  // Shallow 16-byte views of the caller's values: no references change and the
  // views are never freed. Raw storage, so no RValue destructor runs on them.
  alignas(RValue) unsigned char local[kStackArgs * sizeof(RValue)];
  unsigned char* storage = local;
  if (argc > kStackArgs) {
    storage = static_cast<unsigned char*>(
        MemoryManager_Alloc(MemoryManager_MulSize(argc, sizeof(RValue)), kTag, __LINE__, false));
    if (storage == nullptr) {
      Error_Runtime("Memory allocation failed: Attempting to allocate %llu bytes\n",
                    static_cast<unsigned long long>(argc) * sizeof(RValue));
      return &result;
    }
  }
  struct HeapGuard {
    unsigned char* block;
    unsigned char* local;
    ~HeapGuard() {
      if (block != local) MemoryManager_Free(block);
    }
  } guard{storage, local};
  for (int32_t i = 0; i < argc; ++i)
    memcpy(storage + i * sizeof(RValue), args[i], sizeof(RValue));
  return Function_CallWithViews(self, other, result, argc, index,
                                reinterpret_cast<RValue*>(storage));
}

RValue* Function_CallWithViewsFull(CInstance* self, CInstance* other, RValue& result, int32_t argc,
                                   int32_t index, RValue* views) {
  // Ids from 500000 name extension functions; one that names none leaves the result
  // undefined without an error.
  const bool extension = index >= FUNCTION_EXTENSION_BASE && g_hooks.extensionCall != nullptr;
  if (!extension && (index < 0 || index >= g_BuiltinRegistry.count)) {
    Error_Runtime("attempting to call invalid built-in function with index %d", index);
    return &result;
  }
  if (argc < 0) argc = 0;
  result.Free();
  if (extension) {
    g_hooks.extensionCall(index - FUNCTION_EXTENSION_BASE, argc, views, &result);
    return &result;
  }
  const BuiltinFunction* record = &g_BuiltinRegistry.records[index];
  RunningRecordScope running(record);
  ProfileSampleGuard sample(0, index);
  record->function(result, self, other, argc, views);
  return &result;
}

RValue* Method_Call(CInstance* self, CInstance* other, RValue& result, int32_t argc,
                    const RValue& method, RValue** args) {
  RValue converted;
  const RValue* target = &method;
  if (Value_IsNumberKind(method.Kind())) {
    int32_t id = RValue_ToInt32(method);
    bool valid = (id >= 0 && id < g_BuiltinRegistry.count) ||
                 (id >= FUNCTION_SCRIPT_BASE && Script_Exists(id));
    bool made =
        valid && (g_hooks.makeMethodForId != nullptr ? g_hooks.makeMethodForId(converted, id)
                                                     : MakeMethodForId(converted, id));
    if (!made) {
      if (!valid) Error_Runtime("attempting to call invalid function with script index %d", id);
      Error_Runtime("argument is not a method, unable to call");
      return &result;
    }
    target = &converted;
  } else if (&method == &result) {
    // `m = m()`: the result is freed below before the call, so the method is
    // read from a counted copy.
    converted = method;
    target = &converted;
  }
  if (target->Kind() != VALUE_OBJECT || target->obj == nullptr ||
      target->obj->type != OBJECT_METHOD) {
    Error_Runtime("argument is not a method, unable to call");
    return &result;
  }
  result.Free();
  KZObjectBase* object = target->obj;
  CScriptRef* ref = static_cast<CScriptRef*>(object);
  if (ref->compiledRoutine != nullptr) {
    CInstance* callSelf = self;
    if (ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj != nullptr)
      callSelf = reinterpret_cast<CInstance*>(ref->boundSelf.obj);
    ref->compiledRoutine(callSelf, other, &result, argc, args);
    return &result;
  }
  if (g_hooks.callFunctionObject == nullptr && ref->nativeRoutine == nullptr) {
    Error_Runtime("argument is not a method, unable to call");
    return &result;
  }
  if (argc < 0) argc = 0;
  // Copies by the copy rules, freed afterwards (also when the call raises).
  struct Copies {
    RValue* items = nullptr;
    int32_t count = 0;
    ~Copies() {
      for (int32_t i = 0; i < count; ++i)
        items[i].~RValue();
      MemoryManager_Free(items);
    }
  } copies;
  if (argc > 0) {
    copies.items = static_cast<RValue*>(MemoryManager_Alloc(
        MemoryManager_MulSize(argc, sizeof(RValue)), "Files/Code/VM_Exec", __LINE__, true));
    for (int32_t i = 0; i < argc; ++i) {
      new (&copies.items[i]) RValue(*args[i]);
      copies.count = i + 1;
    }
  }
  if (g_hooks.callFunctionObject != nullptr) {
    g_hooks.callFunctionObject(self, other, result, object, argc, copies.items);
  } else {
    // Until the object runtime installs its call: run the native built-in with
    // the bound self, named as the running built-in.
    CInstance* callSelf = self;
    if (ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj != nullptr)
      callSelf = reinterpret_cast<CInstance*>(ref->boundSelf.obj);
    const BuiltinFunction* record = nullptr;
    for (int32_t i = 0; i < g_BuiltinRegistry.count && record == nullptr; ++i)
      if (g_BuiltinRegistry.records[i].function == ref->nativeRoutine)
        record = &g_BuiltinRegistry.records[i];
    const BuiltinFunction* savedRecord = g_BuiltinRegistry.running;
    RunningFunctionScope running(record != nullptr ? record->name : nullptr);
    g_BuiltinRegistry.running = record;
    struct RestoreRecord {
      const BuiltinFunction* saved;
      ~RestoreRecord() { g_BuiltinRegistry.running = saved; }
    } restore{savedRecord};
    ref->nativeRoutine(result, callSelf, other, argc, copies.items);
  }
  return &result;
}

const BuiltinFunction* Function_GetRunning() {
  return g_BuiltinRegistry.running;
}

const char* Function_SetRunningName(const char* name) {
  const char* previous = g_BuiltinRegistry.runningName;
  g_BuiltinRegistry.runningName = name;
  return previous;
}

const char* Function_GetRunningName() {
  return g_BuiltinRegistry.runningName != nullptr ? g_BuiltinRegistry.runningName : "";
}
