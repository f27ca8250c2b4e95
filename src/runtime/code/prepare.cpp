// Static structs of functions, the shared method prototype and the
// preparation of scripts at start.
#include <cstring>

#include "code/code_internal.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/js_object.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"

namespace {

KZObjectBase* g_methodPrototype = nullptr;  // shared "[[Method]]" prototype, made once per run

// "function", and the function's name when self is a method of a compiled script. A static
// struct is also the prototype of the structs its constructor (or the literals of its body)
// make: those inherit this member and print as the structs they are.
void MethodToString(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  KZObjectBase* object = reinterpret_cast<KZObjectBase*>(self);
  if (object != nullptr && object->type != OBJECT_METHOD) {
    JS_StructToString(result, self, other, argc, args);
    return;
  }
  const char* name = nullptr;
  if (object != nullptr && object->type == OBJECT_METHOD) {
    CScript* script =
        Script_FindByCompiledFunction(static_cast<CScriptRef*>(object)->compiledRoutine);
    if (script != nullptr && script->name != nullptr) {
      // Scripts print under the names they were written with.
      name = script->name;
      if (strncmp(name, "tkl_Script_", 11) == 0) name += 11;
    }
  }
  if (name == nullptr) {
    RValue_SetString(result, "function");
    return;
  }
  StringBuilder text;
  text.Append("function ");
  text.Append(name);
  RValue_SetString(result, text.text);
}

}  // namespace

KZObjectBase* Method_NewObject() {
  RValue holder;
  RValue_NewStruct(holder);
  KZObjectBase* object = holder.obj;
  object->flags |= OBJECT_FLAG_EXTENSIBLE;
  object->prototype = nullptr;
  object->className = "[[Method]]";
  object->AddMemberObject("toString", JS_NewFunctionObject(MethodToString, 0, false),
                          PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
  GC_AddRoot(object);
  return object;
}

KZObjectBase* Code_GetStaticStruct(int32_t id) {
  if (id < FUNCTION_SCRIPT_BASE) return nullptr;
  CScript* script = Script_GetByIndex(id - FUNCTION_SCRIPT_BASE);
  if (script != nullptr) {
    if (script->staticStruct == nullptr) script->staticStruct = Method_NewObject();
    return script->staticStruct;
  }
  for (CCode* code = Code_ListHead(); code != nullptr; code = code->next) {
    if (code->index + FUNCTION_SCRIPT_BASE == id) {
      if (code->staticStruct == nullptr) code->staticStruct = Method_NewObject();
      return code->staticStruct;
    }
  }
  return nullptr;
}

bool Script_Prepare(const int32_t* globalInitCodes, int32_t globalInitCount) {
  if (g_methodPrototype == nullptr) g_methodPrototype = Method_NewObject();
  for (int32_t i = 0; i < Script_GetCount(); ++i) {
    CScript* script = Script_GetByIndex(i);
    if (script == nullptr) continue;
    if (!script->LinkCode()) {
      Error_Runtime("COMPILATION ERROR in Script: %s\n%s", Script_GetNameByIndex(i),
                    "no compiled code for its code index");
      return false;
    }
  }
  KZObjectBase* global = Variable_GetGlobalObject();
  CInstance* self = reinterpret_cast<CInstance*>(global);
  for (int32_t i = 0; globalInitCodes != nullptr && i < globalInitCount; ++i) {
    CCode block(globalInitCodes[i], 0);
    RValue result;
    Code_ExecuteOrFail(self, self, &block, &result, 0);
  }
  return true;
}

void Script_RunTopLevel() {
  CInstance* self = reinterpret_cast<CInstance*>(Variable_GetGlobalObject());
  for (int32_t i = 0; i < Script_GetCount(); ++i) {
    CScript* script = Script_GetByIndex(i);
    if (script == nullptr || script->code == nullptr || script->code->codeOffset != 0) continue;
    RValue result;
    RValue_SetUnset(result);
    Script_Perform(FUNCTION_SCRIPT_BASE + i, self, self, 0, &result, nullptr);
  }
}

void Code_Shutdown() {
  Code_ResetBlocks();
  Script_ResetTable();
  g_methodPrototype = nullptr;
}
