// The method, instanceof, struct test and weak-reference built-ins.
#include <algorithm>
#include <cstring>

#include "builtins/builtins_internal.h"
#include "runtime/array.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variable_access.h"
#include "runtime/variable_slot.h"

namespace {

constexpr int32_t kNoSelfId = -16;  // method(-16, f): explicitly no self

KZObjectBase* g_methodPrototype = nullptr;  // shared prototype of `method`'s results, made once

inline bool IsObject(const RValue& v) {
  return v.Kind() == VALUE_OBJECT && v.obj != nullptr;
}

// A callable value's function object, or null.
CScriptRef* Callable(const RValue& v) {
  if (!IsObject(v) || !KZObjectBase_IsMethod(v.obj)) return nullptr;
  return static_cast<CScriptRef*>(v.obj);
}

inline void SetObject(RValue& result, KZObjectBase* object) {
  result.Free();
  result.kind = VALUE_OBJECT;
  result.obj = object;
}

// The shared prototype: a struct shaped as Method_NewObject makes it, kept
// alive as a collector root for the whole run.
KZObjectBase* MethodPrototype() {
  if (g_methodPrototype == nullptr) {
    g_methodPrototype = Method_NewObject();
    if (g_methodPrototype != nullptr) GC_AddRoot(g_methodPrototype);
  }
  return g_methodPrototype;
}

// Resolves method's self argument; false (after the error) when an id finds nothing.
bool ResolveSelf(const RValue& arg, CInstance* self, CInstance* other, KZObjectBase** out) {
  *out = nullptr;
  if (arg.Kind() == VALUE_UNDEFINED) return true;
  if (arg.Kind() == VALUE_OBJECT) {
    *out = arg.obj;
    return true;
  }
  int32_t id = RValue_ToInt32(arg);
  if (id == kNoSelfId) return true;
  KZObjectBase* found = Builtin_FirstTarget(id, self, other);
  if (found == nullptr) {
    Error_Runtime("Unable to find instance for id %d", id);
    return false;
  }
  *out = found;
  return true;
}

// The instance walk behind target numbers, through the rooms subsystem's hooks.
struct WalkState {
  bool (*visit)(KZObjectBase*, void*);  // the caller's visitor
  void* context;                        // its context
  bool stopped = false;                 // the visitor asked to stop
};

bool VisitPresent(KZObjectBase* instance, void* context) {
  auto* walk = static_cast<WalkState*>(context);
  const InstanceServices& services = Instance_Services();
  uint32_t flags = services.flags != nullptr ? services.flags(instance) : 0;
  if (flags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) return true;
  if (!walk->visit(instance, walk->context)) {
    walk->stopped = true;
    return false;
  }
  return true;
}

// Walks an object's instances and those of its children.
void WalkObject(int32_t objectIndex, WalkState& walk, int depth) {
  const InstanceServices& services = Instance_Services();
  if (services.forEachOfObject == nullptr || depth > 64) return;
  services.forEachOfObject(objectIndex, VisitPresent, &walk);
  if (walk.stopped || services.objectParent == nullptr || services.objectExists == nullptr ||
      services.objectCount == nullptr)
    return;
  // Children: every object whose parent is this one. The table keeps the slots of deleted
  // objects, so the walk goes over all of it and skips those.
  const int32_t count = std::min(services.objectCount(), TARGET_INSTANCE_BASE);
  for (int32_t child = 0; child < count; ++child) {
    if (!services.objectExists(child)) continue;
    if (services.objectParent(child) == objectIndex) WalkObject(child, walk, depth + 1);
    if (walk.stopped) return;
  }
}

bool TakeFirst(KZObjectBase* object, void* context) {
  *static_cast<KZObjectBase**>(context) = object;
  return false;
}

}  // namespace

void Builtin_ForEachTarget(int32_t target, CInstance* self, CInstance* other,
                           bool (*visit)(KZObjectBase* object, void* context), void* context) {
  KZObjectBase* single = nullptr;
  switch (target) {
    case -1:
      single = reinterpret_cast<KZObjectBase*>(self);
      break;
    case -2:
      single = reinterpret_cast<KZObjectBase*>(other);
      break;
    case -5:
      single = Variable_GetGlobalObject();
      break;
    default:
      break;
  }
  if (single != nullptr) {
    visit(single, context);
    return;
  }
  const InstanceServices& services = Instance_Services();
  WalkState walk{visit, context};
  if (target == TARGET_ALL) {
    if (services.forEachActive != nullptr) services.forEachActive(VisitPresent, &walk);
  } else if (target >= TARGET_INSTANCE_BASE) {
    KZObjectBase* instance = services.findById != nullptr ? services.findById(target) : nullptr;
    if (instance != nullptr) VisitPresent(instance, &walk);
  } else if (target >= 0) {
    WalkObject(target, walk, 0);
  }
}

KZObjectBase* Builtin_FirstTarget(int32_t target, CInstance* self, CInstance* other) {
  KZObjectBase* found = nullptr;
  Builtin_ForEachTarget(target, self, other, TakeFirst, &found);
  return found;
}

ENGINE_BUILTIN(F_IsStruct) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const RValue& v = args[0];
  RValue_SetReal(result, IsObject(v) && v.obj->type == OBJECT_STRUCT ? 1.0 : 0.0);
}

ENGINE_BUILTIN(F_IsMethod) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue_SetReal(result, Callable(args[0]) != nullptr ? 1.0 : 0.0);
}

ENGINE_BUILTIN(F_Instanceof) {
  if (argc != 1) {
    Error_Runtime("too many arguments to instanceof");
    return;
  }
  result.Free();
  const RValue& v = args[0];
  if (!IsObject(v)) return;
  KZObjectBase* object = v.obj;
  switch (object->type) {
    case OBJECT_STRUCT: {
      const char* name = object->className;
      if (name == nullptr) {
        RValue_SetString(result, object == Variable_GetGlobalObject() ? "global" : "<unknown>");
        return;
      }
      constexpr const char kScriptPrefix[] = "tkl_Script_";
      if (strncmp(name, kScriptPrefix, sizeof kScriptPrefix - 1) == 0)
        name += sizeof kScriptPrefix - 1;
      constexpr const char kStructPrefix[] = "___struct___";
      if (strncmp(name, kStructPrefix, sizeof kStructPrefix - 1) == 0) name = "struct";
      RValue_SetString(result, name);
      return;
    }
    case OBJECT_INSTANCE:
      RValue_SetString(result, "instance");
      return;
    case OBJECT_ACCESSOR:
      RValue_SetString(result, "accessor");
      return;
    case OBJECT_METHOD:
      RValue_SetString(result, "function");
      return;
    case OBJECT_WEAKREF:
      RValue_SetString(result, "weakref");
      return;
    default:
      return;
  }
}

ENGINE_BUILTIN(F_Method) {
  if (!Builtin_HasArgs(argc, 2)) return;
  KZObjectBase* bound = nullptr;
  if (!ResolveSelf(args[0], self, other, &bound)) return;
  const RValue& fn = args[1];
  CScript* script = nullptr;
  if (fn.Kind() == VALUE_OBJECT) {
    if (fn.obj == nullptr || fn.obj->type != OBJECT_METHOD) return;
    auto* ref = static_cast<CScriptRef*>(fn.obj);
    script = static_cast<CScript*>(ref->script);
    if (script == nullptr && ref->compiledRoutine != nullptr)
      script = Script_FindByCompiledFunction(ref->compiledRoutine);
    if (script == nullptr) return;
  } else {
    int32_t n = RValue_ToInt32(fn);
    if (n == -1) return;
    int32_t k = n & 0xFFFFFF;
    if (k < Function_GetCount()) {
      const BuiltinFunction* record = Function_GetRecord(k);
      if (record == nullptr) return;
      SetObject(result, JS_NewFunctionObject(record->function, record->argumentCount, false));
      return;
    }
    if (n & 0x1000000) return;
    script = k < FUNCTION_SCRIPT_BASE ? Script_FindByCodeIndex(k)
                                      : Script_GetByIndex(k - FUNCTION_SCRIPT_BASE);
    if (script == nullptr) return;
  }
  CScriptRef* method = new CScriptRef();
  GCRootScope root(method);
  KZObjectBase::SetClassNameOnce(method, "method");
  // The static struct: the script's, else its code block's, else a new one;
  // kept on both.
  KZObjectBase* statics = script->staticStruct;
  if (statics == nullptr && script->code != nullptr) statics = script->code->staticStruct;
  if (statics == nullptr) statics = Method_NewObject();
  script->staticStruct = statics;
  if (script->code != nullptr) script->code->staticStruct = statics;
  method->staticObject = statics;
  if (statics != nullptr) GC_WriteBarrier(method, statics);
  KZObjectBase* prototype = MethodPrototype();
  KZObjectBase::SetPrototype(method, prototype);
  if (prototype != nullptr) GC_WriteBarrier(method, prototype);
  if ((static_cast<uint32_t>(script->codeIndex) & 0x80000000u) != 0)
    method->flags |= OBJECT_FLAG_CONSTRUCTOR;
  if (bound != nullptr) {
    method->boundSelf.Free();
    method->boundSelf.kind = VALUE_OBJECT;
    method->boundSelf.obj = bound;
    GC_WriteBarrier(method, bound);
  }
  if (script->code != nullptr) {
    method->script = script;
  } else if (script->compiledEntry != nullptr) {
    method->compiledRoutine = script->compiledEntry->function;
  }
  SetObject(result, method);
}

ENGINE_BUILTIN(F_MethodGetIndex) {
  if (!Builtin_HasArgs(argc, 1)) return;
  result.Free();
  CScriptRef* ref = Callable(args[0]);
  if (ref == nullptr) return;
  if (ref->script != nullptr || ref->compiledRoutine != nullptr) {
    for (int32_t i = Script_GetCount() - 1; i >= 0; --i) {
      CScript* script = Script_GetByIndex(i);
      if (script == nullptr) continue;
      bool match = script->code != nullptr
                       ? ref->script == script
                       : (script->compiledEntry != nullptr &&
                          script->compiledEntry->function == ref->compiledRoutine);
      if (match) {
        RValue_SetReal(result, FUNCTION_SCRIPT_BASE + i);
        return;
      }
    }
    return;
  }
  for (int32_t i = Function_GetCount() - 1; i >= 0; --i) {
    const BuiltinFunction* record = Function_GetRecord(i);
    if (record != nullptr && record->function == ref->nativeRoutine) {
      RValue_SetReal(result, i);
      return;
    }
  }
}

ENGINE_BUILTIN(F_MethodGetSelf) {
  if (!Builtin_HasArgs(argc, 1)) return;
  result.Free();
  CScriptRef* ref = Callable(args[0]);
  if (ref == nullptr || !IsObject(ref->boundSelf)) return;
  KZObjectBase* bound = ref->boundSelf.obj;
  if (bound->type == OBJECT_INSTANCE && Instance_Services().instanceId != nullptr) {
    RValue_SetReal(result, Instance_Services().instanceId(bound));
    return;
  }
  Result_Copy(result, ref->boundSelf);
}

ENGINE_BUILTIN(F_WeakRefCreate) {
  if (argc != 1) {
    Error_Runtime("incorrect number of arguments to weak_ref_create");
    return;
  }
  if (!IsObject(args[0])) {
    Error_Runtime("invalid argument passed to weak_ref_create");
    return;
  }
  CWeakRef* ref = WeakRef_New(args[0].obj);
  if (ref != nullptr) SetObject(result, ref);
}

ENGINE_BUILTIN(F_WeakRefAlive) {
  if (argc != 1) {
    Error_Runtime("incorrect number of arguments to weak_ref_alive");
    return;
  }
  result.Free();
  const RValue& v = args[0];
  if (!IsObject(v) || v.obj->type != OBJECT_WEAKREF) return;
  RValue_SetBool(result, static_cast<CWeakRef*>(v.obj)->Live() != nullptr);
}

ENGINE_BUILTIN(F_WeakRefAnyAlive) {
  if (argc < 1 || argc > 3) {
    Error_Runtime("incorrect number of arguments to weak_ref_any_alive");
    return;
  }
  const RValue& a = args[0];
  if (a.Kind() != VALUE_ARRAY) {
    Error_Runtime("first argument to weak_ref_any_alive is not an array");
    return;
  }
  if (a.arr == nullptr || a.arr->items == nullptr) {
    Error_Runtime("array passed to weak_ref_any_alive is invalid");
    return;
  }
  RefDynamicArrayOfRValue* array = a.arr;
  int64_t start = argc > 1 ? Arg_GetInt32(args, 1) : 0;
  int64_t count = argc > 2 ? Arg_GetInt32(args, 2) : array->length;
  if (start < 0) {
    count += start;
    start = 0;
  }
  result.Free();
  if (start >= array->length) return;
  if (count > array->length - start) count = array->length - start;
  if (count < 1) return;
  RValue_SetBool(result, false);
  for (int64_t i = start; i < start + count; ++i) {
    const RValue& e = array->items[i];
    if (!IsObject(e) || e.obj->type != OBJECT_WEAKREF) {
      result.Free();  // undefined for good
      return;
    }
    if (static_cast<CWeakRef*>(e.obj)->Live() != nullptr) result.real = 1.0;
  }
}

void Builtins_Shutdown() {
  // The collector's shut-down frees the prototype with every other object.
  g_methodPrototype = nullptr;
}
