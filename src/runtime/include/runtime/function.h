// The built-in function registry: registration, lookup by name, calls by
// index and calls of method values, and the running built-in whose name the
// argument getters print.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/profile_hook.h"
#include "runtime/value.h"

struct CInstance;  // a game instance; structs and other objects are passed as self too
struct KZObjectBase;

// The signature every built-in has: it reads args[0..argc), writes result and
// never frees the arguments (they stay the caller's).
using BuiltinRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                RValue* args);

// The signature of compiled game code (scripts, events, constructors): the
// arguments are pointers to values that stay the caller's; returns result.
using CompiledFunction = RValue* (*)(CInstance* self, CInstance* other, RValue* result,
                                     int32_t argc, RValue** args);

// One registry record. Records are stored contiguously; the registry index of
// a record is its callable id.
struct BuiltinFunction {
  char name[64];            // NUL-terminated, at most 63 characters
  BuiltinRoutine function;  // the routine
  int32_t argumentCount;    // registered count, -1 for any (stored, not enforced)
  int32_t reserved;         // always -1
};

// Callable id ranges: built-ins by registry index, scripts and extensions offset.
constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;

// Appends a record; a name already registered is registered again (lookups
// then find the first). Names longer than 63 characters are cut.
void Function_Register(const char* name, BuiltinRoutine function, int32_t argumentCount);
// Gives the first record named exactly `name` the new routine; nothing when none.
void Function_Replace(const char* name, BuiltinRoutine function);

// One row of a family's registration table: the name, the routine and the
// registered argument count (-1 for any number).
struct BuiltinListEntry {
  const char* name;
  BuiltinRoutine routine;
  int32_t argumentCount;
};
// Registers rows [0, count) with Function_Register, in order, so the names
// take consecutive registry indices.
void Function_RegisterTable(const BuiltinListEntry* rows, int32_t count);
// The routine of the first row named exactly `name`, or null (also for a null name).
BuiltinRoutine Function_FindInTable(const BuiltinListEntry* rows, int32_t count, const char* name);
template <size_t N>
void Function_RegisterTable(const BuiltinListEntry (&rows)[N]) {
  Function_RegisterTable(rows, static_cast<int32_t>(N));
}
template <size_t N>
BuiltinRoutine Function_FindInTable(const BuiltinListEntry (&rows)[N], const char* name) {
  return Function_FindInTable(rows, static_cast<int32_t>(N), name);
}
// Finds a callable by name: a script (100000 + index, last script first), an
// extension function (500000 + index), then the first built-in with that name.
// False with *id = -1 when nothing bears the name (or it is null or empty).
bool Function_FindByName(const char* name, int32_t* id);
// For 0 <= index < count fills the outputs (any may be null); otherwise
// leaves them unchanged.
void Function_GetInfo(int32_t index, const char** name, BuiltinRoutine* function,
                      int32_t* argumentCount);
// The number of registered built-ins.
int32_t Function_GetCount();
// The record of a registry index, or null outside the registry.
const BuiltinFunction* Function_GetRecord(int32_t index);
// Frees the registry: count and capacity 0.
void Function_FreeAll();

// Calls built-in `index` with shallow copies of *args[0..argc) (no reference
// changes). result's old payload is freed first. The running built-in names
// the callee for the call's duration. Ids from 500000 go to the extension
// hook when one is installed. An index outside the registry (an unresolved
// name slot holds -1) raises a runtime error instead. Returns &result.
RValue* Function_CallByIndex(CInstance* self, CInstance* other, RValue& result, int32_t argc,
                             int32_t index, RValue** args);
// Function_CallByIndex with the argument views already laid out side by side: the callee
// reads views[0..argc) and nothing frees them. Every case but the direct call below.
RValue* Function_CallWithViewsFull(CInstance* self, CInstance* other, RValue& result, int32_t argc,
                                   int32_t index, RValue* views);

// The registry's records and the running built-in. The calls here own them; they are visible
// so that compiled code's common call below needs no call of its own.
struct BuiltinRegistry {
  BuiltinFunction* records = nullptr;  // index = callable id
  int32_t count = 0;                   // records in use
  int32_t directCount = 0;             // ids below it are registry calls: count, at most 500000
  const BuiltinFunction* running = nullptr;  // innermost built-in called by index
  const char* runningName = nullptr;         // its name, or a name set by a caller
};
extern BuiltinRegistry g_BuiltinRegistry;

// Names a registry record as the running built-in for one call and restores the caller's,
// also when the built-in raises a script error.
class RunningRecordScope {
 public:
  explicit RunningRecordScope(const BuiltinFunction* record)
      : record_(g_BuiltinRegistry.running), name_(g_BuiltinRegistry.runningName) {
    g_BuiltinRegistry.running = record;
    g_BuiltinRegistry.runningName = record->name;
  }
  ~RunningRecordScope() {
    g_BuiltinRegistry.running = record_;
    g_BuiltinRegistry.runningName = name_;
  }
  RunningRecordScope(const RunningRecordScope&) = delete;
  RunningRecordScope& operator=(const RunningRecordScope&) = delete;

 private:
  const BuiltinFunction* record_;
  const char* name_;
};

// The common call inline: a registered built-in, a result with nothing to release (kinds 1-3
// hold a payload, RValue::Free's rule) and no profiler sample to take. Everything else, with
// its errors, is Function_CallWithViewsFull's.
inline RValue* Function_CallWithViews(CInstance* self, CInstance* other, RValue& result,
                                      int32_t argc, int32_t index, RValue* views) {
  if (((result.Kind() - 1) & 0xFFFFFC) == 0 ||
      static_cast<uint32_t>(index) >= static_cast<uint32_t>(g_BuiltinRegistry.directCount) ||
      argc < 0 || g_ProfileSampleHook != nullptr)
    return Function_CallWithViewsFull(self, other, result, argc, index, views);
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  const BuiltinFunction* record = &g_BuiltinRegistry.records[index];
  RunningRecordScope running(record);
  record->function(result, self, other, argc, views);
  return &result;
}
// Calls a method value: a number is taken as a callable id; a method object
// runs its compiled routine directly (bound self when it has one), anything
// else goes through the object runtime's call. Errors: "argument is not a
// method, unable to call" and "attempting to call invalid function with
// script index %d". Returns &result.
RValue* Method_Call(CInstance* self, CInstance* other, RValue& result, int32_t argc,
                    const RValue& method, RValue** args);

// The running built-in's record, null when none runs.
const BuiltinFunction* Function_GetRunning();
// Sets the running built-in's name (null: none); returns the previous one.
// Used by callers that run a built-in routine without going through the registry.
const char* Function_SetRunningName(const char* name);
// The running built-in's name, "" when none runs.
const char* Function_GetRunningName();

// Names a running built-in for a scope and restores the previous name.
class RunningFunctionScope {
 public:
  explicit RunningFunctionScope(const char* name) : previous_(Function_SetRunningName(name)) {}
  ~RunningFunctionScope() { Function_SetRunningName(previous_); }
  RunningFunctionScope(const RunningFunctionScope&) = delete;
  RunningFunctionScope& operator=(const RunningFunctionScope&) = delete;

 private:
  const char* previous_;
};

// Seams of neighbouring subsystems that the lookup and calls consult. Each is
// null until its owner installs it.
struct FunctionHooks {
  // Extension function index by name, -1 when none (extensions).
  int32_t (*extensionFind)(const char* name) = nullptr;
  // The object runtime's call of a method object with copied arguments
  // (self, other, result, method object, argc, arguments).
  void (*callFunctionObject)(CInstance* self, CInstance* other, RValue& result,
                             KZObjectBase* method, int32_t argc, RValue* args) = nullptr;
  // Makes a method value for a callable id (the `method` built-in with an
  // unbound self); false when it could not.
  bool (*makeMethodForId)(RValue& out, int32_t id) = nullptr;
  // Calls extension function `id` (the callable id less 500000) with argc values; false when
  // the id names none (the result then stays as the caller left it).
  bool (*extensionCall)(int32_t id, int32_t argc, RValue* args, RValue* result) = nullptr;
};
FunctionHooks& Function_Hooks();
