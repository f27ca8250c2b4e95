// The minimal structs, ordinary objects, function objects and method values
// that the error path and compiled code make before the object runtime exists.
#include "runtime/js_object.h"

#include "runtime/code.h"
#include "runtime/gc.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"

void RValue_NewStruct(RValue& value) {
  KZObjectBase* object = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  value.Free();
  value.kind = VALUE_OBJECT;
  value.obj = object;
}

void RValue_NewScriptRef(RValue& value) {
  // The same variable count as a new struct: none reserved ahead.
  CScriptRef* function = new CScriptRef(0, VALUE_UNSET);
  value.Free();
  value.kind = VALUE_OBJECT;
  value.obj = function;
}

void JS_InitOrdinaryObject(RValue& value) {
  RValue_NewStruct(value);
  KZObjectBase* object = value.obj;
  object->flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_SetDefaultCallbacks(object);
  if (Object_Hooks().attachObjectPrototype != nullptr) {
    Object_Hooks().attachObjectPrototype(object);
    return;
  }
  object->className = "Object";
  if (KZObjectBase* prototype = JS_State().objectPrototype) {
    object->prototype = prototype;
    GC_WriteBarrier(object, prototype);
  }
}

KZObjectBase* JS_NewFunctionObject(BuiltinRoutine routine, int32_t length, bool constructible) {
  RValue holder;
  RValue_NewScriptRef(holder);
  auto* function = static_cast<CScriptRef*>(holder.obj);
  function->flags |= OBJECT_FLAG_EXTENSIBLE;
  if (constructible) function->flags |= OBJECT_FLAG_CONSTRUCTOR;
  function->className = "Function";
  JS_SetDefaultCallbacks(function);
  if (KZObjectBase* prototype = JS_State().functionPrototype) {
    function->prototype = prototype;
    GC_WriteBarrier(function, prototype);
  }
  function->hasInstanceRoutine = reinterpret_cast<void*>(&JS_HasInstance);
  if (constructible) function->constructRoutine = reinterpret_cast<void*>(&JS_ConstructOrdinary);
  function->nativeRoutine = routine;
  function->AddMemberInt("length", length, 0);
  return function;
}

void RValue_MakeMethod(RValue& value, CompiledFunction function, KZObjectBase* boundSelf) {
  CScriptRef* method = new CScriptRef();
  method->compiledRoutine = function;
  if (boundSelf != nullptr) {
    method->boundSelf.Free();
    method->boundSelf.kind = VALUE_OBJECT;
    method->boundSelf.obj = boundSelf;
    GC_WriteBarrier(method, boundSelf);
  }
  CScript* script = Script_FindByCompiledFunction(function);
  if (script != nullptr) {
    if ((script->codeIndex & 0x80000000) != 0) method->flags |= OBJECT_FLAG_CONSTRUCTOR;
    int32_t index = -1;
    for (int32_t i = 0; i < Script_GetCount(); ++i)
      if (Script_GetByIndex(i) == script) index = i;
    if (index >= 0) {
      method->staticObject = Code_GetStaticStruct(FUNCTION_SCRIPT_BASE + index);
      if (method->staticObject != nullptr) GC_WriteBarrier(method, method->staticObject);
    }
  }
  value.Free();
  value.kind = VALUE_OBJECT;
  value.obj = method;
}

void JS_StructToString(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args) {
  StringBuilder text;
  text.Append("{ ");
  KZObjectBase* object = reinterpret_cast<KZObjectBase*>(self);
  bool first = true;
  if (object != nullptr && object->variables != nullptr) {
    int32_t position = 0;
    int32_t key = 0;
    while (auto* entry = CHashMap_NextEntry(object->variables, &position, &key)) {
      const RValue* cell = entry->value;
      // Ids below the variable base are the runtime's internal slots, not members.
      if (cell == nullptr || cell->Kind() == VALUE_UNSET || key < VARIABLE_SLOT_BASE) continue;
      if (!first) text.Append(", ");
      first = false;
      text.Append(Variable_GetName(nullptr, SCOPE_SELF, key));
      text.Append(" : ");
      if (cell->Kind() == VALUE_UNDEFINED) {
        text.Append("undefined");
      } else {
        TextBlock block;
        RValue_ToString(block, *cell);
        text.Append(block.text);
        TextBlock_Free(block);
      }
    }
  }
  text.Append(" }");
  RValue_SetString(result, text.text);
}
