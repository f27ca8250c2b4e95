// The script family of the resource built-ins: existence and names of scripts and built-ins,
// and calling a script or built-in by its id with loose arguments or an array's elements.
#include <cstdint>
#include <vector>

#include "host/resource_builtins.h"
#include "runtime/array.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/value.h"

namespace {

constexpr int32_t kScriptBase = 100000;

void SetReal(RValue& result, double v) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = v;
}

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Script_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

// The name a method's function record keeps: its script's, or its native built-in's.
const char* MethodName(const CScriptRef& ref) {
  const CScript* script = static_cast<const CScript*>(ref.script);
  if (script == nullptr && ref.compiledRoutine != nullptr)
    script = Script_FindByCompiledFunction(ref.compiledRoutine);
  if (script != nullptr) {
    for (int32_t i = Script_GetCount() - 1; i >= 0; --i)
      if (Script_GetByIndex(i) == script) return Script_GetName(kScriptBase + i);
    return script->name;
  }
  if (ref.nativeRoutine != nullptr) {
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
      const BuiltinFunction* record = Function_GetRecord(i);
      if (record != nullptr && record->function == ref.nativeRoutine) return record->name;
    }
  }
  return nullptr;
}

// Integer ids: scripts from 100000, built-ins below their count, "<unknown>" otherwise. A method
// gives its record's name, or leaves the result as it was when it has none.
void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (args[0].Kind() == VALUE_OBJECT) {
    if (args[0].obj == nullptr || !KZObjectBase_IsMethod(args[0].obj)) return;
    const char* name = MethodName(*static_cast<const CScriptRef*>(args[0].obj));
    if (name != nullptr) RValue_SetString(result, name);
    return;
  }
  int32_t id = Arg_GetInt32(args, 0);
  if (id >= kScriptBase) {
    RValue_SetString(result, Script_GetName(id));
    return;
  }
  const char* name = nullptr;
  if (id >= 0 && id < Function_GetCount()) Function_GetInfo(id, &name, nullptr, nullptr);
  RValue_SetString(result, name != nullptr ? name : "<unknown>");
}

// The built-in of a registry index, or null when the id names none.
BuiltinRoutine BuiltinOfId(int32_t id) {
  if (id < 0 || id >= kScriptBase || id >= Function_GetCount()) return nullptr;
  const BuiltinFunction* record = Function_GetRecord(id);
  return record != nullptr ? record->function : nullptr;
}

bool ScriptOfId(int32_t id) {
  return id >= kScriptBase && Script_GetByIndex(id - kScriptBase) != nullptr;
}

// Runs script `id` with n arguments; the argument count scripts read is n for the call and the
// caller's again afterwards, also when the script throws.
void RunScript(RValue& result, CInstance* self, CInstance* other, int32_t id, int32_t n,
               RValue* args) {
  ScriptArgumentsScope count(args, n);
  RValue temp;
  Script_Perform(id, self, other, n, &temp, args);
  result = temp;
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                     RValue* args) {
  int32_t id = Arg_GetInt32(args, 0);
  int32_t n = argc > 0 ? argc - 1 : 0;
  if (BuiltinRoutine routine = BuiltinOfId(id)) {
    routine(result, self, other, n, args + 1);
    return;
  }
  if (!ScriptOfId(id)) {
    Error_RuntimeText("Trying to execute non-existing script.");
    return;
  }
  RunScript(result, self, other, id, n, args + 1);
}

// Arguments: function (id or method), array, base offset, count. The list is the part of the
// array from the offset, at most count long; a negative count passes nothing.
void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                        RValue* args) {
  RefDynamicArrayOfRValue* array =
      argc > 1 && args[1].Kind() == VALUE_ARRAY ? args[1].arr : nullptr;
  int32_t length = array != nullptr ? Array_GetLength(array) : 0;
  int32_t offset = 0;
  if (argc > 2) {
    offset = Arg_GetInt32(args, 2);
    if (offset < 0 || offset > length) {
      Error_Runtime("array base offset %d is out of range 0..%d", offset, length);
      return;
    }
  }
  int32_t n = length - offset;
  if (argc > 3) {
    int32_t count = Arg_GetInt32(args, 3);
    if (count < n) n = count < 0 ? 0 : count;
  }
  // Copies by value kind, so the callee cannot change the array's elements through them.
  std::vector<RValue> list(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) list[static_cast<size_t>(i)] = *Array_GetElement(array, offset + i);

  if (Object_Hooks().objectRuntime && args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr &&
      KZObjectBase_IsMethod(args[0].obj)) {
    std::vector<RValue*> pointers(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) pointers[static_cast<size_t>(i)] = &list[static_cast<size_t>(i)];
    Method_Call(self, other, result, n, args[0], pointers.data());
    return;
  }
  int32_t id = Arg_GetInt32(args, 0);
  if (BuiltinRoutine routine = BuiltinOfId(id)) {
    // A built-in gets the call's own arguments after the first, as script_execute passes them.
    routine(result, self, other, argc > 0 ? argc - 1 : 0, args + 1);
    return;
  }
  if (!ScriptOfId(id)) {
    Error_RuntimeText("Trying to execute non-existing script.");
    return;
  }
  RunScript(result, self, other, id, n, list.data());
}

constexpr BuiltinListEntry kScriptRows[] = {
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_execute", F_ScriptExecute, -1},
    {"script_execute_ext", F_ScriptExecuteExt, -1},
};

}  // namespace

void ScriptBuiltins_Register() {
  Function_RegisterTable(kScriptRows);
}
