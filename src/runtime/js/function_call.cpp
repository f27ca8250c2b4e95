// The one call path of function objects (native built-ins, compiled
// functions, bound functions; script functions wait for the interpreter),
// has-instance and the construct operations.
#include <vector>

#include "js/js_internal.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/variable_names.h"

using namespace js;

namespace {

// Bound functions chain to their targets; a chain this long is a loop.
constexpr int kMaxBoundDepth = 64;
int g_boundDepth = 0;

KZObjectBase* BoundSelfOf(CScriptRef* function) {
  if (function->boundSelf.Kind() == VALUE_OBJECT && function->boundSelf.obj != nullptr)
    return function->boundSelf.obj;
  return nullptr;
}

RValue* OwnMember(KZObjectBase* object, const char* name) {
  int32_t id = Variable_FindSlotId(name);
  return id >= 0 ? object->FindVariable(id) : nullptr;
}

// A function made by bind: runs its target with the bound self and the bound
// arguments first.
int CallBound(KZObjectBase* self, KZObjectBase* other, RValue& result, CScriptRef* function,
              int32_t argc, RValue* args) {
  RValue* target = OwnMember(function, "[[BoundTarget]]");
  if (target == nullptr || !IsFunctionObject(*target)) return 0;
  if (g_boundDepth >= kMaxBoundDepth) {
    Error_Runtime("bound functions nested more than %d deep", kMaxBoundDepth);
    return 0;
  }
  std::vector<RValue> all;
  RValue* bound = OwnMember(function, "[[BoundArgs]]");
  if (bound != nullptr && bound->Kind() == VALUE_OBJECT && bound->obj != nullptr) {
    if (KZObjectBase* store = ElementStore(bound->obj)) {
      for (uint32_t i = 0; i < store->slotCount; ++i) all.emplace_back(store->slots[i]);
    }
  }
  for (int32_t i = 0; i < argc; ++i) all.emplace_back(args[i]);
  ++g_boundDepth;
  struct Leave {
    ~Leave() { --g_boundDepth; }
  } leave;
  return JS_CallFunction(self, other, result, target->obj, static_cast<int32_t>(all.size()),
                         all.data());
}

}  // namespace

int JS_CallFunction(KZObjectBase* self, KZObjectBase* other, RValue& result,
                    KZObjectBase* function, int32_t argc, RValue* args) {
  if (function == nullptr || function->type != OBJECT_METHOD) return 0;
  auto* ref = static_cast<CScriptRef*>(function);
  if (KZObjectBase* bound = BoundSelfOf(ref)) self = bound;
  if (argc < 0) argc = 0;
  if (ref->script != nullptr) {
    // Script functions run in the bytecode interpreter once it is installed.
    CCode* code = static_cast<CScript*>(ref->script)->GetCode();
    if (CodeFunctionRunner run = Code_GetFunctionRunner();
        run != nullptr && code != nullptr && code->bytecode != nullptr) {
      GCRootScope root(self);
      run(function, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), &result,
          argc, args);
      return 0;
    }
    CodeBytecodeRunner runner = Code_GetBytecodeRunner();
    if (code != nullptr && code->bytecode != nullptr && runner != nullptr) {
      GCRootScope root(self);
      runner(code, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), &result,
             argc, args);
    }
    return 0;
  }
  if (ref->nativeRoutine != nullptr) {
    GCRootScope root(self);
    ref->nativeRoutine(result, reinterpret_cast<CInstance*>(self),
                       reinterpret_cast<CInstance*>(other), argc, args);
    return 0;
  }
  if (ref->compiledRoutine != nullptr) {
    GCRootScope root(self);
    std::vector<RValue*> pointers(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) pointers[i] = &args[i];
    ref->compiledRoutine(reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other),
                         &result, argc, pointers.data());
    return 0;
  }
  return CallBound(self, other, result, ref, argc, args);
}

int JS_CallIfMethod(KZObjectBase* self, RValue& result, const RValue& function, int32_t argc,
                    RValue* args) {
  if (!IsFunctionObject(function)) return 1;
  return JS_CallFunction(self, self, result, function.obj, argc, args);
}

RValue* JS_FunctionPrototypeSlot(KZObjectBase* function) { return InternalSlot(function, 0); }

int JS_HasInstance(KZObjectBase* function, const RValue& value) {
  if (value.Kind() != VALUE_OBJECT || value.obj == nullptr) return 0;
  RValue* slot = function->FindVariable(0);
  if (slot == nullptr || slot->Kind() != VALUE_OBJECT || slot->obj == nullptr) return 2;
  int depth = 0;
  for (KZObjectBase* o = NextInChain(value.obj, &depth); o != nullptr; o = NextInChain(o, &depth))
    if (o == slot->obj) return 1;
  return 0;
}

void JS_ConstructOrdinary(RValue& result, KZObjectBase*, KZObjectBase*, int32_t, RValue*) {
  JS_InitOrdinaryObject(result);
}

void JS_ScriptFunction_Construct(RValue& result, KZObjectBase* function, KZObjectBase* other,
                                 int32_t argc, RValue* args) {
  JS_InitOrdinaryObject(result);
  KZObjectBase* made = result.obj;
  if (function == nullptr || function->type != OBJECT_METHOD) return;
  RValue* slot = function->FindVariable(0);
  made->prototype = slot != nullptr && slot->Kind() == VALUE_OBJECT ? slot->obj : nullptr;
  if (made->prototype != nullptr) GC_WriteBarrier(made, made->prototype);
  if (static_cast<CScriptRef*>(function)->script != nullptr) {
    GCRootScope root(made);
    RValue discarded;
    JS_CallFunction(made, other, discarded, function, argc, args);
  }
}


// ---------------------------------------------------------------------------
// Arguments objects

void JS_Arguments_GetOwnProperty(KZObjectBase* object, RValue& out, const char* name) {
  int64_t index = DigitsIndex(name, true);
  KZObjectBase* store = index >= 0 ? ElementStore(object) : nullptr;
  if (store != nullptr && index < static_cast<int64_t>(store->slotCount)) {
    out.Free();
    out.CopyFrom(store->slots[index]);
    return;
  }
  JS_GetOwnPropertyDefault(object, out, name);
}

void JS_Arguments_Put(KZObjectBase* object, const RValue& value, const char* name) {
  int64_t index = DigitsIndex(name, true);
  KZObjectBase* store = index >= 0 ? ElementStore(object) : nullptr;
  if (store != nullptr && index < static_cast<int64_t>(store->slotCount)) {
    const uint32_t flags = value.flags;
    GC_StoreValue(store, &store->slots[index], value);
    store->slots[index].flags = flags;
    return;
  }
  JS_DefineProperty(object, name, value, false);
}

void JS_NewArgumentsObject(RValue& out, KZObjectBase* function, int32_t argc, RValue* args,
                           bool leaveOutCallee) {
  JS_InitOrdinaryObject(out);
  KZObjectBase* arguments = out.obj;
  GCRootScope root(arguments);
  arguments->className = "Arguments";
  arguments->Extras().getOwnProperty = reinterpret_cast<void*>(&JS_Arguments_GetOwnProperty);
  arguments->flags |= OBJECT_FLAG_EXTENSIBLE;
  if (argc < 0) argc = 0;
  JS_SetMember(arguments, "length", RValue_Real(argc), PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE);
  int32_t declared = 0;
  if (function != nullptr) {
    RValue length;
    JS_GetOwnPropertyDefault(function, length, "length");
    if (length.Kind() != VALUE_UNSET) declared = RValue_ToInt32(length);
  }
  const uint32_t count = static_cast<uint32_t>(declared > argc ? declared : argc);
  if (count > JS_MAX_ARRAY_LENGTH) {
    Error_Runtime("a function declaring %u arguments", count);
    return;
  }
  KZObjectBase* store = KZObjectBase_Allocate(count, VALUE_UNDEFINED, OBJECT_INSTANCE, true);
  store->slotCount = count;
  for (int32_t i = 0; i < argc; ++i) {
    GC_StoreValue(store, &store->slots[i], args[i]);
    store->slots[i].flags = kAttributeMask;
  }
  RValue storeValue;
  SetObject(storeValue, store);
  GC_StoreValue(arguments, arguments->GetOrCreateVariable(1), storeValue);
  if (!leaveOutCallee && function != nullptr) {
    RValue callee;
    SetObject(callee, function);
    callee.flags = PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE;
    JS_DefineProperty(arguments, "callee", callee, false);
  }
}
