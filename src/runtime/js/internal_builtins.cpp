// The internal built-ins that compiled and interpreted code call to create and
// inspect objects (typeof, new, instanceof, literals, struct construction,
// for-in), registered by JS_InitInternalFunctions.
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "js/js_internal.h"
#include "runtime/array.h"
#include "runtime/code.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

using namespace js;

namespace {

// ---------------------------------------------------------------------------
// for-in walks: scripts hold a handle (kind 14), never the iterator's address,
// so a stale or forged handle is an error instead of a use after free.

struct ForInTable {
  std::unordered_map<int32_t, std::unique_ptr<JS_PropertyIterator>> walks;  // handle -> walk
  int32_t nextHandle = 1;  // handles are never reused within a run
};
ForInTable g_forIn;

const char* TextOfArgument(const RValue& value, RValue& holder) {
  if (F_JS_ToString(holder, value) != 0) return "";
  return RValue_StringOrEmpty(holder);
}

void TypeOf(RValue& result, const RValue& v) {
  const char* text;
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      text = "number";
      break;
    case VALUE_STRING:
      text = "string";
      break;
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      text = "undefined";
      break;
    case VALUE_OBJECT:
      text = v.obj != nullptr && v.obj->type == OBJECT_METHOD ? "function" : "object";
      break;
    case VALUE_NULL:
      text = "object";
      break;
    case VALUE_BOOL:
      text = "boolean";
      break;
    default:
      text = "[[unknown]]";
      break;
  }
  RValue_SetString(result, text);
}

KZObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<KZObjectBase*>(instance); }

void SetObjectOrNone(RValue& result, KZObjectBase* object) { SetObject(result, object); }

ENGINE_BUILTIN(JS_Print) {
  RValue holder;
  if (argc > 0) OutputConsole->Print("%s", TextOfArgument(args[0], holder));
  result.Free();
}

ENGINE_BUILTIN(JS_Fail) {
  RValue holder;
  Error_RuntimeText(argc > 0 ? TextOfArgument(args[0], holder) : "");
}

ENGINE_BUILTIN(JS_TypeOf) {
  RValue v;
  if (argc > 0) v.CopyFrom(args[0]);
  TypeOf(result, v);
}

ENGINE_BUILTIN(JS_New) {
  if (argc < 1 || args[0].Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    return;
  }
  const RValue& fn = args[0];
  if (fn.Kind() != VALUE_OBJECT || fn.obj == nullptr) {
    JS_ThrowTypeError("Trying to construct something which isn't an object");
    return;
  }
  if (fn.obj->type != OBJECT_METHOD) {
    JS_ThrowTypeError("Trying to construct something that isn't a function");
    return;
  }
  auto* ref = static_cast<CScriptRef*>(fn.obj);
  if (ref->constructRoutine == nullptr) {
    JS_ThrowTypeError("Trying to construct something that does not have a constructor");
    return;
  }
  GCRootScope root(ref);
  reinterpret_cast<JSConstructRoutine>(ref->constructRoutine)(result, ref, AsObject(other),
                                                               argc - 1, args + 1);
}

// Built-ins receive views of the caller's values and never free them: the
// argument is left undefined without releasing what the caller still holds.
ENGINE_BUILTIN(JS_Delete) {
  result.Free();
  if (argc > 0) {
    args[0].v64 = 0;
    args[0].flags = 0;
    args[0].kind = VALUE_UNDEFINED;
  }
}

// The exception rows wait for script exceptions: until then a throw raises
// its value's text as a runtime error and the rest do nothing.
ENGINE_BUILTIN(JS_ExceptionNoOp) { result.Free(); }
ENGINE_BUILTIN(JS_Throw) {
  RValue holder;
  Error_RuntimeText(argc > 0 ? TextOfArgument(args[0], holder) : "");
}
ENGINE_BUILTIN(JS_UnhandledHandler) {
  result.Free();
  if (argc < 1) return;
  RValue handler(args[0]);
  switch (handler.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      // A function index becomes a method value.
      int32_t id = RValue_ToInt32(handler);
      bool known = (id >= 0 && id < Function_GetCount()) ||
                   (id >= FUNCTION_SCRIPT_BASE && Script_Exists(id));
      bool (*make)(RValue&, int32_t) = Function_Hooks().makeMethodForId;
      if (!known || make == nullptr || !make(handler, id)) {
        Error_Runtime("attempting to call invalid function with script index %d", id);
        return;
      }
      break;
    }
    default:
      if (!JS_IsCallable(handler)) {
        Error_RuntimeText("argument needs to be callable");
        return;
      }
  }
  // The handler stays alive as a root of the collector while it is installed.
  const RValue& old = Error_GetUnhandledHandler();
  if (old.Kind() == VALUE_OBJECT && old.obj != nullptr) GC_RemoveRoot(old.obj);
  if (handler.Kind() == VALUE_OBJECT && handler.obj != nullptr) GC_AddRoot(handler.obj);
  Error_SetUnhandledHandler(handler);
}

ENGINE_BUILTIN(JS_ScriptRef) {
  if (argc < 1) return;
  int32_t id = RValue_ToInt32(args[0]);
  if (id < FUNCTION_SCRIPT_BASE || !Script_Exists(id)) return;
  JS_ScriptRef_New(result, id);
}

ENGINE_BUILTIN(JS_InstanceOf) {
  RValue_SetBool(result, false);
  if (argc < 2 || args[1].Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError("lhs of instanceof does not exist");
    return;
  }
  if (args[0].Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError("rhs of instanceof does not exist");
    return;
  }
  const RValue& fn = args[0];
  if (fn.Kind() != VALUE_OBJECT) {
    JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    return;
  }
  if (fn.obj == nullptr) return;
  if (fn.obj->type != OBJECT_METHOD) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    return;
  }
  auto* ref = static_cast<CScriptRef*>(fn.obj);
  if (ref->hasInstanceRoutine == nullptr) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    return;
  }
  int answer = reinterpret_cast<JSHasInstanceRoutine>(ref->hasInstanceRoutine)(ref, args[1]);
  if (answer == 2) {
    JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    return;
  }
  RValue_SetBool(result, answer == 1);
}

ENGINE_BUILTIN(JS_This) { SetObjectOrNone(result, AsObject(self)); }
ENGINE_BUILTIN(JS_Null) {
  result.Free();
  result.kind = VALUE_NULL;
}
ENGINE_BUILTIN(JS_NullObject) { SetObjectOrNone(result, nullptr); }
ENGINE_BUILTIN(JS_Other) { SetObjectOrNone(result, AsObject(other)); }
ENGINE_BUILTIN(JS_Global) { SetObjectOrNone(result, Variable_GetGlobalObject()); }
ENGINE_BUILTIN(JS_GlobalScope) { SetObjectOrNone(result, JS_State().globalScope); }

ENGINE_BUILTIN(JS_GetInstance) {
  int32_t selector = argc > 0 ? RValue_ToInt32(args[0]) : -1;
  KZObjectBase* found = selector == -5 ? Variable_GetGlobalObject()
                                       : Builtin_FirstTarget(selector, self, other);
  SetObjectOrNone(result, found);
}

ENGINE_BUILTIN(JS_NewTKLArray) {
  RValue_SetNewArray(result, argc > 0 ? argc : 0);
  for (int32_t i = 0; i < argc; ++i) result.arr->items[i] = args[i];
}

ENGINE_BUILTIN(JS_NewArray) {
  JS_NewArrayObject(result, static_cast<uint32_t>(argc > 8 ? argc : 8));
  KZObjectBase* store = ElementStore(result.obj);
  for (int32_t i = 0; i < argc; ++i) {
    JS_Array_SetElement(store, static_cast<uint32_t>(i), args[i]);
    store->slots[i].flags = kAttributeMask;
  }
}

ENGINE_BUILTIN(JS_NewObject) {
  JS_InitOrdinaryObject(result);
  KZObjectBase* object = result.obj;
  GCRootScope root(object);
  for (int32_t i = 0; i + 1 < argc; i += 2) {
    RValue name;
    JS_SetMember(object, TextOfArgument(args[i], name), args[i + 1], kAttributeMask);
  }
}

ENGINE_BUILTIN(JS_NewProperty) {
  KZObjectBase* accessor = JS_NewAccessorObject();
  SetObject(result, accessor);
  for (int32_t slot = 0; slot < 2; ++slot) {
    int32_t from = slot == 0 ? 1 : 0;  // argument 1 is the getter, argument 0 the setter
    if (from >= argc || args[from].Kind() != VALUE_OBJECT) continue;
    GC_StoreValue(accessor, &accessor->slots[slot], args[from]);
    accessor->slots[slot].kind = VALUE_ACCESSOR;
  }
}

// The method value a constructor id names, kept as a global member of the
// script's name so later constructions find the same function.
bool ConstructorForId(int32_t id, RValue& out) {
  if (id < FUNCTION_SCRIPT_BASE || !Script_Exists(id)) return false;
  KZObjectBase* global = Variable_GetGlobalObject();
  const char* name = Script_GetName(id);
  RValue existing;
  if (global != nullptr) JS_GetOwnPropertyDefault(global, existing, name);
  if (existing.Kind() != VALUE_UNSET) {
    out.CopyFrom(existing);
    return true;
  }
  RValue methodArgs[2];
  SetObject(methodArgs[0], nullptr);
  RValue_SetReal(methodArgs[1], id);
  F_Method(out, nullptr, nullptr, 2, methodArgs);
  if (global != nullptr) JS_SetMember(global, name, out, 0);
  return true;
}

ENGINE_BUILTIN(JS_NewTKLObject) {
  JS_InitOrdinaryObject(result);
  KZObjectBase* made = result.obj;
  RValue constructor;
  if (argc < 1 || args[0].Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    return;
  }
  if (args[0].Kind() != VALUE_OBJECT) {
    if (!ConstructorForId(RValue_ToInt32(args[0]), constructor)) {
      JS_ThrowTypeError("Trying to construct something that isn't a function");
      return;
    }
  } else {
    constructor.CopyFrom(args[0]);
  }
  if (!IsFunctionObject(constructor)) {
    JS_ThrowTypeError("Trying to construct something that isn't a function");
    return;
  }
  auto* fn = static_cast<CScriptRef*>(constructor.obj);
  made->prototype = fn->staticObject;
  if (made->prototype != nullptr) GC_WriteBarrier(made, made->prototype);
  GCRootScope root(made);
  // A function bound to an object stays bound to the struct it made last.
  if (fn->boundSelf.Kind() == VALUE_OBJECT) {
    fn->boundSelf.obj = made;
    GC_WriteBarrier(fn, made);
  }
  CScript* script = static_cast<CScript*>(fn->script);
  if (script == nullptr && fn->compiledRoutine != nullptr)
    script = Script_FindByCompiledFunction(fn->compiledRoutine);
  if (script != nullptr && script->name != nullptr) made->className = script->name;
  if ((fn->flags & OBJECT_FLAG_CONSTRUCTOR) == 0) {
    Error_Runtime("target function for 'new' must be a constructor");
    return;
  }
  std::vector<RValue*> pointers;
  for (int32_t i = 1; i < argc; ++i) pointers.push_back(&args[i]);
  RValue scratch;
  Method_Call(reinterpret_cast<CInstance*>(made), other, scratch,
              static_cast<int32_t>(pointers.size()), constructor, pointers.data());
}

ENGINE_BUILTIN(JS_CopyStatic) {
  // Static inheritance reads the running code's static struct from the
  // interpreter's frame; compiled code has none, so there is nothing to copy.
  result.Free();
}

ENGINE_BUILTIN(JS_ForInIterator) {
  result.Free();
  if (argc < 1) return;
  const uint32_t kind = args[0].Kind();
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) return;
  RValue object;
  if (F_JS_ToObject(object, args[0]) != 0 || object.obj == nullptr) {
    JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    return;
  }
  int32_t handle = g_forIn.nextHandle++;
  g_forIn.walks[handle] = std::make_unique<JS_PropertyIterator>(object.obj, PROPERTY_ENUMERABLE,
                                                                true);
  result.kind = VALUE_ITERATOR;
  result.v64 = 0;
  result.v32 = handle;
}

JS_PropertyIterator* FindWalk(const RValue& value) {
  if (value.Kind() != VALUE_ITERATOR) return nullptr;
  auto it = g_forIn.walks.find(value.v32);
  return it != g_forIn.walks.end() ? it->second.get() : nullptr;
}

constexpr const char* kForInStack =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

ENGINE_BUILTIN(JS_ForInIteratorGetNext) {
  result.Free();
  JS_PropertyIterator* walk = argc > 0 ? FindWalk(args[0]) : nullptr;
  if (walk == nullptr) {
    Error_Runtime("%s", kForInStack);
    return;
  }
  if (!walk->Next(result)) result.Free();
}

ENGINE_BUILTIN(JS_ForInIteratorDelete) {
  result.Free();
  if (argc > 0 && args[0].Kind() == VALUE_UNDEFINED) return;
  if (argc < 1 || FindWalk(args[0]) == nullptr) {
    Error_Runtime("%s", kForInStack);
    return;
  }
  g_forIn.walks.erase(args[0].v32);
}

constexpr BuiltinListEntry kInternalRows[] = {
    {"$PRINT", JS_Print, 1},
    {"$FAIL", JS_Fail, 1},
    {"$ERROR", JS_Fail, 1},
    {"ERROR", JS_Fail, 1},
    {"testFailed", JS_Fail, 1},
    {"@@typeof@@", JS_TypeOf, 1},
    {"@@new@@", JS_New, 1},
    {"@@delete@@", JS_Delete, 1},
    {"@@try_hook@@", JS_ExceptionNoOp, 2},
    {"@@try_unhook@@", JS_ExceptionNoOp, 0},
    {"exception_unhandled_handler", JS_UnhandledHandler, 1},
    {"@@throw@@", JS_Throw, 1},
    {"@@finish_catch@@", JS_ExceptionNoOp, 0},
    {"@@finish_finally@@", JS_ExceptionNoOp, 0},
    {"@@script_ref@@", JS_ScriptRef, 0},
    {"@@instanceof@@", JS_InstanceOf, 2},
    {"@@This@@", JS_This, 0},
    {"@@Null@@", JS_Null, 0},
    {"@@NullObject@@", JS_NullObject, 0},
    {"@@Other@@", JS_Other, 0},
    {"@@Global@@", JS_Global, 0},
    {"@@GetInstance@@", JS_GetInstance, 1},
    {"@@GlobalScope@@", JS_GlobalScope, 0},
    {"@@NewTKLArray@@", JS_NewTKLArray, 0},
    {"@@NewArray@@", JS_NewArray, 0},
    {"@@NewObject@@", JS_NewObject, 0},
    {"@@NewTKLObject@@", JS_NewTKLObject, 0},
    {"@@NewProperty@@", JS_NewProperty, 0},
    {"@@CopyStatic@@", JS_CopyStatic, 1},
    {"@@ForInIterator@@", JS_ForInIterator, 0},
    {"@@ForInIteratorGetNext@@", JS_ForInIteratorGetNext, 0},
    {"@@ForInIteratorDelete@@", JS_ForInIteratorDelete, 0},
};
static_assert(sizeof kInternalRows / sizeof kInternalRows[0] == 32);

}  // namespace

void JS_InitInternalFunctions() { Function_RegisterTable(kInternalRows); }

BuiltinRoutine JS_FindInternalFunction(const char* name) {
  return Function_FindInTable(kInternalRows, name);
}

void JS_ForInShutdown() { g_forIn = ForInTable{}; }
