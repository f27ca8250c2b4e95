// The object-building routines, the Function and Object prototypes and
// constructors with their members, the global object and the `tk` object, the
// "resource" object, and the start-up that builds them in order.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "js/js_internal.h"
#include "runtime/builtin_vars.h"
#include "runtime/code.h"
#include "runtime/constant.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

using namespace js;

namespace {

constexpr uint32_t kHidden = 0;
constexpr uint32_t kMember = PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE;  // 6

JSPrototypeStep g_laterSteps[static_cast<int>(JSPrototypeKind::kCount)];  // filled by their owners
JSResourceKind g_resourceKinds[static_cast<int>(JSResourceKindId::kCount)];  // asset registries

KZObjectBase* Self(CInstance* self) { return reinterpret_cast<KZObjectBase*>(self); }

void SetPrototype(KZObjectBase* object, KZObjectBase* prototype) {
  object->prototype = prototype;
  if (prototype != nullptr) GC_WriteBarrier(object, prototype);
}

void AddFunction(KZObjectBase* holder, const char* name, BuiltinRoutine routine, int32_t length,
                 uint32_t attributes = kMember) {
  RValue function;
  SetObject(function, JS_NewFunctionObject(routine, length, false));
  JS_SetMember(holder, name, function, attributes);
}

bool ObjectArgument(int32_t argc, RValue* args, KZObjectBase** out) {
  if (argc < 1 || args[0].Kind() != VALUE_OBJECT || args[0].obj == nullptr) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  *out = args[0].obj;
  return true;
}

// The text of argument i by ToString, "" when it cannot convert.
bool NameArgument(int32_t argc, RValue* args, int32_t i, RValue& holder) {
  RValue undefined;
  return F_JS_ToString(holder, i < argc ? args[i] : undefined) == 0;
}

void Nothing(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result.Free(); }
void ConstructNothing(RValue&, KZObjectBase*, KZObjectBase*, int32_t, RValue*) {}
void ThrowNoMessage(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
  JS_ThrowTypeError("NoMessage");
}

// ---------------------------------------------------------------------------
// Function.prototype members

// The self a call, apply or bind runs with.
KZObjectBase* ThisValue(int32_t argc, RValue* args) {
  if (argc > 0 && args[0].Kind() == VALUE_OBJECT) return args[0].obj;
  if (argc > 0 && JS_IsPrimitive(args[0])) {
    RValue wrapped;
    if (F_JS_ToObject(wrapped, args[0]) == 0 && wrapped.obj != nullptr) return wrapped.obj;
  }
  return JS_State().globalScope;
}

CScriptRef* SelfFunction(CInstance* self, const char* message) {
  KZObjectBase* object = Self(self);
  if (object == nullptr || object->type != OBJECT_METHOD) {
    JS_ThrowTypeError(message);
    return nullptr;
  }
  return static_cast<CScriptRef*>(object);
}

void Function_toString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* object = Self(self);
  if (!ClassIs(object, "Function") || object->type != OBJECT_METHOD) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  auto* fn = static_cast<CScriptRef*>(object);
  auto* script = static_cast<CScript*>(fn->script);
  if (script == nullptr && fn->compiledRoutine != nullptr)
    script = Script_FindByCompiledFunction(fn->compiledRoutine);
  char text[1024];
  if (script != nullptr && script->name != nullptr) {
    const char* name = script->name;
    if (strncmp(name, "tkl_Script_", 11) == 0) name += 11;
    snprintf(text, sizeof text, "function %s() {}", name);
  } else {
    snprintf(text, sizeof text, "function %p() {}", reinterpret_cast<void*>(fn->nativeRoutine));
  }
  RValue_SetString(result, text);
}

void Function_apply(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  CScriptRef* fn = SelfFunction(self, "Using Function.prototype.apply on a non-callable object");
  if (fn == nullptr) return;
  KZObjectBase* thisValue = ThisValue(argc, args);
  GCRootScope keep(thisValue);
  if (argc < 2 || args[1].Kind() == VALUE_UNDEFINED || args[1].Kind() == VALUE_NULL) {
    JS_CallFunction(thisValue, thisValue, result, fn, 0, nullptr);
    return;
  }
  if (args[1].Kind() != VALUE_OBJECT || args[1].obj == nullptr) {
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    return;
  }
  RValue length;
  JS_GetPropertyValue(args[1].obj, length, "length");
  RValue n;
  F_JS_ToUint32(n, length);
  if (n.real > JS_MAX_ARRAY_LENGTH) {
    Error_Runtime("Function.prototype.apply with %.0f arguments", n.real);
    return;
  }
  std::vector<RValue> values(static_cast<size_t>(n.real));
  for (size_t i = 0; i < values.size(); ++i) {
    char name[16];
    snprintf(name, sizeof name, "%d", static_cast<int>(i));
    JS_GetPropertyValue(args[1].obj, values[i], name);
    if (values[i].Kind() == VALUE_UNSET) values[i].kind = VALUE_UNDEFINED;
  }
  JS_CallFunction(thisValue, thisValue, result, fn, static_cast<int32_t>(values.size()),
                  values.data());
}

void Function_call(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  CScriptRef* fn = SelfFunction(self, "Using Function.prototype.call on a non-callable object");
  if (fn == nullptr) return;
  KZObjectBase* thisValue = ThisValue(argc, args);
  GCRootScope keep(thisValue);
  JS_CallFunction(thisValue, thisValue, result, fn, argc > 1 ? argc - 1 : 0,
                  argc > 1 ? args + 1 : nullptr);
}

void Function_bind(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  CScriptRef* target = SelfFunction(self, "Using Function.prototype.bind on a non-callable object");
  if (target == nullptr) return;
  KZObjectBase* thisValue = ThisValue(argc, args);
  RValue_NewScriptRef(result);
  auto* bound = static_cast<CScriptRef*>(result.obj);
  GCRootScope keep(bound);
  bound->flags = 0;
  bound->CopyVariablesFrom(target);
  RValue thrower;
  SetObject(thrower, JS_NewNativeAccessor(ThrowNoMessage, ThrowNoMessage));
  JS_SetMember(bound, "caller", thrower, kHidden);
  SetObject(thrower, JS_NewNativeAccessor(ThrowNoMessage, ThrowNoMessage));
  JS_SetMember(bound, "arguments", thrower, kHidden);
  RValue length;
  JS_GetOwnPropertyDefault(bound, length, "length");
  if (length.Kind() != VALUE_UNSET) {
    int32_t l = RValue_ToInt32(length);
    double adjusted = static_cast<double>(l) + 1 - argc;
    JS_SetMember(bound, "length", RValue_Real(adjusted > 0 ? adjusted : 0), kHidden);
  }
  if (thisValue != nullptr) {
    bound->boundSelf.Free();
    SetObject(bound->boundSelf, thisValue);
    GC_WriteBarrier(bound, thisValue);
  }
  // The bound arguments as elements: the Array constructor would read a single
  // number as a length and lose the argument.
  RValue boundArgs;
  const int32_t boundCount = argc > 1 ? argc - 1 : 0;
  JS_NewArrayObject(boundArgs, static_cast<uint32_t>(boundCount));
  for (int32_t i = 0; i < boundCount; ++i)
    JS_Array_SetElement(ElementStore(boundArgs.obj), static_cast<uint32_t>(i), args[i + 1]);
  JS_SetMember(bound, "[[BoundArgs]]", boundArgs, kHidden);
  RValue targetValue;
  SetObject(targetValue, target);
  JS_SetMember(bound, "[[BoundTarget]]", targetValue, kHidden);
}

// ---------------------------------------------------------------------------
// Object.prototype members

void ObjectProto_toString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* object = Self(self);
  std::string text = "[object ";
  text += object != nullptr && object->className != nullptr ? object->className : "Object";
  text += "]";
  RValue_SetString(result, text.c_str());
}

void ObjectProto_toLocaleString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* object = Self(self);
  RValue method;
  if (object != nullptr) JS_GetPropertyValue(object, method, "toString");
  if (!JS_IsCallable(method)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_CallFunction(object, object, result, method.obj, 0, nullptr);
}

void ObjectProto_valueOf(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  SetObject(result, Self(self));
}

void ObjectProto_hasOwnProperty(RValue& result, CInstance* self, CInstance*, int32_t argc,
                                RValue* args) {
  RValue name;
  RValue own;
  if (NameArgument(argc, args, 0, name) && Self(self) != nullptr)
    JS_GetOwnProperty(Self(self), own, RValue_StringOrEmpty(name));
  RValue_SetBool(result, own.Kind() != VALUE_UNSET && own.Kind() != VALUE_UNDEFINED);
}

void ObjectProto_isPrototypeOf(RValue& result, CInstance* self, CInstance*, int32_t argc,
                               RValue* args) {
  if (argc < 1 || args[0].Kind() != VALUE_OBJECT) {
    RValue_SetReal(result, 0);
    return;
  }
  bool found = false;
  int depth = 0;
  for (KZObjectBase* o = NextInChain(args[0].obj, &depth); o != nullptr && !found;
       o = NextInChain(o, &depth))
    found = o == Self(self);
  RValue_SetBool(result, found);
}

void ObjectProto_propertyIsEnumerable(RValue& result, CInstance* self, CInstance*, int32_t argc,
                                      RValue* args) {
  RValue name;
  RValue own;
  if (NameArgument(argc, args, 0, name) && Self(self) != nullptr)
    JS_GetOwnProperty(Self(self), own, RValue_StringOrEmpty(name));
  bool enumerable = own.Kind() != VALUE_UNSET && own.Kind() != VALUE_UNDEFINED &&
                    (own.flags & PROPERTY_ENUMERABLE) != 0;
  RValue_SetReal(result, enumerable ? 1 : 0);  // a real, as scripts have always seen it
}

// ---------------------------------------------------------------------------
// Object statics

// Accepts object values; other kinds fail, numbers and strings with the
// console notes of a runtime that has no wrappers for them yet.
bool WeakToObject(const RValue& value, KZObjectBase** out) {
  switch (value.Kind()) {
    case VALUE_OBJECT:
      *out = value.obj;
      return value.obj != nullptr;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      DebugConsole->Print("should be converting this to a Boolean or Number but they don't exist yet");
      return false;
    case VALUE_STRING:
      DebugConsole->Print("should be converting this to a String but they don't exist yet");
      return false;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return false;
    default:
      Error_Runtime("unhandled type for F_JS_ToObject");
      return false;
  }
}

bool DefineProperties(KZObjectBase* target, const RValue& props) {
  KZObjectBase* source = nullptr;
  if (!WeakToObject(props, &source)) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  std::vector<std::pair<RValue, RValue>> list;  // (name, descriptor) in the order found
  JS_PropertyIterator walk(source, PROPERTY_ENUMERABLE);
  for (RValue name; walk.Next(name);) {
    RValue value;
    JS_GetPropertyValue(source, value, RValue_StringOrEmpty(name));
    if (value.Kind() == VALUE_UNSET) continue;
    RValue descriptor;
    if (JS_ToPropertyDescriptor(descriptor, value) != 0) {
      JS_ThrowTypeError("NoMessage");
      return false;
    }
    list.emplace_back(name, descriptor);
  }
  for (auto& [name, descriptor] : list) {
    if (JS_DefineProperty(target, RValue_StringOrEmpty(name), descriptor, true) == 2) {
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  return true;
}

void Object_create(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1 || (args[0].Kind() != VALUE_OBJECT && args[0].Kind() != VALUE_NULL)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_InitOrdinaryObject(result);
  KZObjectBase* made = result.obj;
  GCRootScope keep(made);
  SetPrototype(made, args[0].Kind() == VALUE_OBJECT ? args[0].obj : nullptr);
  if (argc > 1 && args[1].Kind() != VALUE_UNDEFINED) DefineProperties(made, args[1]);
}

void Object_defineProperties(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* o = nullptr;
  if (!ObjectArgument(argc, args, &o)) return;
  RValue undefined;
  if (DefineProperties(o, argc > 1 ? args[1] : undefined)) SetObject(result, o);
}

void Object_defineProperty(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* o = nullptr;
  if (!ObjectArgument(argc, args, &o)) return;
  RValue name;
  RValue descriptor;
  RValue undefined;
  if (!NameArgument(argc, args, 1, name) ||
      JS_ToPropertyDescriptor(descriptor, argc > 2 ? args[2] : undefined) != 0 ||
      JS_DefineProperty(o, RValue_StringOrEmpty(name), descriptor, true) == 2) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  SetObject(result, o);
}

void Object_getOwnPropertyDescriptor(RValue& result, CInstance*, CInstance*, int32_t argc,
                                     RValue* args) {
  KZObjectBase* o = nullptr;
  if (!ObjectArgument(argc, args, &o)) return;
  RValue name;
  RValue undefined;
  int status = F_JS_ToString(name, argc > 1 ? args[1] : undefined);
  if (status == 2) return;
  if (status != 0) {
    JS_ThrowTypeError("Could not convert property name to a string");
    return;
  }
  RValue own;
  JS_GetOwnProperty(o, own, RValue_StringOrEmpty(name));
  JS_FromPropertyDescriptor(result, own);
}

void ListNames(RValue& result, int32_t argc, RValue* args, uint32_t filter) {
  KZObjectBase* o = nullptr;
  if (!ObjectArgument(argc, args, &o)) return;
  JS_NewArrayObject(result, 8);
  KZObjectBase* store = ElementStore(result.obj);
  GCRootScope keep(result.obj);
  JS_PropertyIterator walk(o, filter);
  uint32_t n = 0;
  for (RValue name; walk.Next(name);) {
    JS_Array_SetElement(store, n, name);
    store->slots[n++].flags = kAttributeMask;
  }
}

void Object_getOwnPropertyNames(RValue& result, CInstance*, CInstance*, int32_t argc,
                                RValue* args) {
  ListNames(result, argc, args, 0);
}

void Object_keys(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ListNames(result, argc, args, PROPERTY_ENUMERABLE);
}

void Object_getPrototypeOf(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* o = nullptr;
  if (ObjectArgument(argc, args, &o)) SetObject(result, o->prototype);
}

void Object_preventExtensions(RValue& result, CInstance*, CInstance*, int32_t argc,
                              RValue* args) {
  KZObjectBase* o = nullptr;
  if (!ObjectArgument(argc, args, &o)) return;
  o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  SetObject(result, o);
}

void Object_isExtensible(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* o = nullptr;
  if (ObjectArgument(argc, args, &o)) RValue_SetBool(result, o->IsExtensible());
}

void Restrict(RValue& result, int32_t argc, RValue* args, uint32_t cleared) {
  KZObjectBase* o = nullptr;
  if (!ObjectArgument(argc, args, &o)) return;
  std::vector<RValue> names;
  JS_PropertyIterator walk(o, 0, false, true);
  for (RValue name; walk.Next(name);) names.push_back(name);
  for (const RValue& name : names) {
    RValue own;
    JS_GetOwnProperty(o, own, RValue_StringOrEmpty(name));
    uint32_t bits = own.flags & ~cleared;
    if (IsAccessorObject(own)) bits = own.flags & ~PROPERTY_CONFIGURABLE;
    own.flags = bits;
    if (JS_DefineOwnProperty(o, RValue_StringOrEmpty(name), own, true) == 2) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
  }
  o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  SetObject(result, o);
}

void Object_seal(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Restrict(result, argc, args, PROPERTY_CONFIGURABLE);
}

void Object_freeze(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Restrict(result, argc, args, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
}

void TestRestricted(RValue& result, int32_t argc, RValue* args, bool frozen) {
  KZObjectBase* o = nullptr;
  if (!ObjectArgument(argc, args, &o)) return;
  JS_PropertyIterator walk(o, PROPERTY_ENUMERABLE);
  for (RValue name; walk.Next(name);) {
    RValue own;
    JS_GetOwnProperty(o, own, RValue_StringOrEmpty(name));
    if ((own.flags & PROPERTY_CONFIGURABLE) != 0 ||
        (frozen && !IsAccessorObject(own) && (own.flags & PROPERTY_WRITABLE) != 0)) {
      RValue_SetBool(result, false);
      return;
    }
  }
  RValue_SetBool(result, !o->IsExtensible());
}

void Object_isSealed(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TestRestricted(result, argc, args, false);
}

void Object_isFrozen(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TestRestricted(result, argc, args, true);
}

// ---------------------------------------------------------------------------
// Start-up steps

void InitFunctionPrototype() {
  JSRuntimeState& state = JS_State();
  KZObjectBase* global = Variable_GetGlobalObject();
  auto* prototype = static_cast<CScriptRef*>(JS_NewFunctionObject(Nothing, 0, false));
  prototype->className = "[[Function]]";
  GC_AddRoot(prototype);
  state.functionPrototype = prototype;
  AddFunction(prototype, "toString", Function_toString, 0);
  AddFunction(prototype, "apply", Function_apply, 1);
  AddFunction(prototype, "call", Function_call, 1);
  AddFunction(prototype, "bind", Function_bind, 1);

  auto* constructor = static_cast<CScriptRef*>(JS_NewFunctionObject(Nothing, 0, false));
  constructor->constructRoutine = reinterpret_cast<void*>(&ConstructNothing);
  RValue value;
  SetObject(value, prototype);
  GC_StoreValue(constructor, JS_FunctionPrototypeSlot(constructor), value);
  JS_FunctionPrototypeSlot(constructor)->flags = kMember;
  SetObject(value, constructor);
  JS_SetMember(prototype, "constructor", value, kHidden);
  if (global != nullptr) JS_SetMember(global, "Function", value, kHidden);
}

void InitObject() {
  JSRuntimeState& state = JS_State();
  RValue holder;
  RValue_NewStruct(holder);
  KZObjectBase* prototype = holder.obj;
  GC_AddRoot(prototype);
  prototype->flags |= OBJECT_FLAG_EXTENSIBLE;
  prototype->prototype = nullptr;
  prototype->className = "[[Object]]";
  auto* constructor = static_cast<CScriptRef*>(JS_NewFunctionObject(JS_Object_constructor, 0, false));
  RValue value;
  SetObject(value, constructor);
  JS_SetMember(prototype, "constructor", value, kMember);
  AddFunction(prototype, "toString", ObjectProto_toString, 0);
  AddFunction(prototype, "toLocaleString", ObjectProto_toLocaleString, 0);
  AddFunction(prototype, "valueOf", ObjectProto_valueOf, 0);
  AddFunction(prototype, "hasOwnProperty", ObjectProto_hasOwnProperty, 0);
  AddFunction(prototype, "isPrototypeOf", ObjectProto_isPrototypeOf, 0);
  AddFunction(prototype, "propertyIsEnumerable", ObjectProto_propertyIsEnumerable, 0);
  JS_SetDefaultCallbacks(prototype);
  state.objectPrototype = prototype;
  if (state.functionPrototype != nullptr) SetPrototype(state.functionPrototype, prototype);

  JS_SetMember(constructor, "length", RValue_Real(1), kHidden);
  AddFunction(constructor, "getPrototypeOf", Object_getPrototypeOf, 1);
  AddFunction(constructor, "getOwnPropertyDescriptor", Object_getOwnPropertyDescriptor, 2);
  AddFunction(constructor, "getOwnPropertyNames", Object_getOwnPropertyNames, 1);
  AddFunction(constructor, "create", Object_create, 2);
  AddFunction(constructor, "defineProperty", Object_defineProperty, 3);
  AddFunction(constructor, "defineProperties", Object_defineProperties, 2);
  AddFunction(constructor, "seal", Object_seal, 1);
  AddFunction(constructor, "freeze", Object_freeze, 1);
  AddFunction(constructor, "preventExtensions", Object_preventExtensions, 1);
  AddFunction(constructor, "isSealed", Object_isSealed, 1);
  AddFunction(constructor, "isFrozen", Object_isFrozen, 1);
  AddFunction(constructor, "isExtensible", Object_isExtensible, 1);
  AddFunction(constructor, "keys", Object_keys, 1);
  constructor->constructRoutine = reinterpret_cast<void*>(&JS_Object_construct);
  SetObject(value, prototype);
  GC_StoreValue(constructor, JS_FunctionPrototypeSlot(constructor), value);
  JS_FunctionPrototypeSlot(constructor)->flags = kMember;
  SetObject(value, constructor);
  if (KZObjectBase* global = Variable_GetGlobalObject()) {
    JS_SetMember(global, "Object", value, kHidden);
    // The global and `tk` objects were made before the Object prototype existed.
    if (global->prototype == nullptr) SetPrototype(global, prototype);
  }
  if (state.tkObject != nullptr && state.tkObject->prototype == nullptr)
    SetPrototype(state.tkObject, prototype);
  if (state.globalScope != nullptr && state.globalScope->prototype == nullptr)
    SetPrototype(state.globalScope, prototype);
}

}  // namespace

void JS_Unimplemented(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  result.Free();
  JS_ThrowReferenceError("unimplemented function");
}

// ---------------------------------------------------------------------------
// Object-building routines

KZObjectBase* JS_NewNativeAccessor(BuiltinRoutine getter, BuiltinRoutine setter) {
  KZObjectBase* accessor = JS_NewAccessorObject();
  GCRootScope keep(accessor);
  BuiltinRoutine routines[2] = {getter, setter};
  for (int i = 0; i < 2; ++i) {
    if (routines[i] == nullptr) continue;
    RValue function;
    SetObject(function, JS_NewFunctionObject(routines[i], 0, false));
    GC_StoreValue(accessor, &accessor->slots[i], function);
    accessor->slots[i].kind = VALUE_ACCESSOR;
  }
  return accessor;
}

KZObjectBase* JS_NewCppBuiltinWrapper(void* function, int32_t length) {
  RValue holder;
  RValue_NewScriptRef(holder);
  auto* wrapper = static_cast<CScriptRef*>(holder.obj);
  GCRootScope keep(wrapper);
  RValue pointer;
  pointer.kind = VALUE_PTR;
  pointer.ptr = function;
  JS_SetMember(wrapper, "[[Call_Cpp_Builtin]]", pointer, kHidden);
  wrapper->hasInstanceRoutine = reinterpret_cast<void*>(&JS_HasInstance);
  wrapper->constructRoutine = reinterpret_cast<void*>(&JS_ConstructOrdinary);
  JS_SetMember(wrapper, "length", RValue_Real(length), kHidden);
  return wrapper;
}

KZObjectBase* JS_NewCppBuiltinAccessor(void* getter, void* setter) {
  KZObjectBase* accessor = JS_NewAccessorObject();
  GCRootScope keep(accessor);
  void* pointers[2] = {getter, setter};
  for (int i = 0; i < 2; ++i) {
    if (pointers[i] == nullptr) continue;
    RValue function;
    SetObject(function, JS_NewCppBuiltinWrapper(pointers[i], i));
    GC_StoreValue(accessor, &accessor->slots[i], function);
    accessor->slots[i].kind = VALUE_ACCESSOR;
  }
  return accessor;
}

void JS_ScriptRef_New(RValue& result, int32_t id) {
  CScript* script = Script_GetByIndex(id - FUNCTION_SCRIPT_BASE);
  if (script == nullptr) return;
  auto* fn = static_cast<CScriptRef*>(JS_NewFunctionObject(nullptr, 0, false));
  SetObject(result, fn);
  GCRootScope keep(fn);
  fn->script = script;
  fn->constructRoutine = reinterpret_cast<void*>(&JS_ScriptFunction_Construct);
  JS_SetMember(fn, "length", RValue_Real(script->code != nullptr ? script->code->arguments : 0),
               kHidden);
  RValue prototype;
  JS_InitOrdinaryObject(prototype);
  prototype.obj->className = "FunctionPrototype";
  JS_SetMember(prototype.obj, "constructor", result, kMember);
  GC_StoreValue(fn, JS_FunctionPrototypeSlot(fn), prototype);
  JS_FunctionPrototypeSlot(fn)->flags = kMember;
}

// ---------------------------------------------------------------------------
// Constructors

void JS_Object_constructor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc > 0 && args[0].Kind() != VALUE_UNDEFINED && args[0].Kind() != VALUE_NULL) {
    if (!JS_IsPrimitive(args[0]) && args[0].Kind() != VALUE_OBJECT) {
      Error_Runtime("Calling ToObject on an unhandled type %d", static_cast<int>(args[0].Kind()));
      return;
    }
    if (F_JS_ToObject(result, args[0]) != 0) JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_InitOrdinaryObject(result);
}

void JS_Object_construct(RValue& result, KZObjectBase*, KZObjectBase*, int32_t argc,
                         RValue* args) {
  if (argc > 0) {
    switch (args[0].Kind()) {
      case VALUE_REAL:
      case VALUE_STRING:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL:
        if (F_JS_ToObject(result, args[0]) != 0)
          JS_ThrowTypeError("Could not convert argument to new Object");
        return;
      case VALUE_OBJECT:
        result.Free();
        result.CopyFrom(args[0]);
        return;
      default:
        break;
    }
  }
  JS_InitOrdinaryObject(result);
}

void JS_Boolean_constructor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetBool(result, argc > 0 && JS_ToBoolean(args[0]));
}

void JS_String_constructor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1 || args[0].Kind() == VALUE_UNSET) {
    RValue_SetString(result, "");
    return;
  }
  if (F_JS_ToString(result, args[0]) != 0) JS_ThrowTypeError("NoMessage");
}

// ---------------------------------------------------------------------------
// Global object, `tk` and start-up

void JS_InitGlobalObject() {
  JSRuntimeState& state = JS_State();
  KZObjectBase* global = Variable_GetGlobalObject();
  if (global == nullptr) return;
  state.globalObject = global;
  GCRootScope keepGlobal(global);
  JS_SetMember(global, "undefined", RValue(), kHidden);
  JS_SetMember(global, "NaN", RValue_Real(JS_NaN()), kHidden);
  JS_SetMember(global, "Infinity", RValue_Real(std::numeric_limits<double>::infinity()), kHidden);
  AddFunction(global, "isNaN", JS_Global_isNaN, 0);
  AddFunction(global, "isFinite", JS_Global_isFinite, 0);
  AddFunction(global, "parseInt", JS_Global_parseInt, 0);
  AddFunction(global, "parseFloat", JS_Global_parseFloat, 0);
  for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"})
    AddFunction(global, name, JS_Unimplemented, 0);
  global->flags |= OBJECT_FLAG_EXTENSIBLE;
  global->className = "Object";
  JS_SetDefaultCallbacks(global);
  if (state.objectPrototype != nullptr) SetPrototype(global, state.objectPrototype);

  RValue tk;
  JS_InitOrdinaryObject(tk);
  KZObjectBase* tkObject = tk.obj;
  GC_AddRoot(tkObject);
  state.tkObject = tkObject;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    const BuiltinFunction* record = Function_GetRecord(i);
    if (record == nullptr || record->name[0] == '\0') continue;
    AddFunction(tkObject, record->name, record->function, record->argumentCount,
                PROPERTY_ENUMERABLE);
  }
  for (int32_t i = 0; i < Constant_Count(); ++i) {
    const char* name = Constant_GetName(i);
    const RValue* value = name != nullptr ? Constant_Find(name) : nullptr;
    if (value == nullptr || strcmp(name, "global") == 0) continue;
    JS_SetMember(tkObject, name, *value, PROPERTY_ENUMERABLE);
  }
  for (int32_t i = 0; i < Variable_BuiltinCount(); ++i) {
    const BuiltinVariable* variable = Variable_GetBuiltinRecord(i);
    const char* name = Variable_GetBuiltinName(i);
    if (variable == nullptr || !JS_IsGlobalBuiltinName(name)) continue;
    RValue accessor;
    SetObject(accessor, JS_NewCppBuiltinAccessor(reinterpret_cast<void*>(variable->getter),
                                                 reinterpret_cast<void*>(variable->setter)));
    JS_SetMember(tkObject, name, accessor, PROPERTY_ENUMERABLE);
  }
  JS_SetMember(global, "tk", tk, PROPERTY_ENUMERABLE);
  RValue globalValue;
  SetObject(globalValue, global);
  JS_SetMember(global, "global", globalValue, PROPERTY_ENUMERABLE);

  // The interpreter's global scope object; made here while no interpreter makes it.
  if (state.globalScope == nullptr) {
    RValue scope;
    JS_InitOrdinaryObject(scope);
    state.globalScope = scope.obj;
    GC_AddRoot(state.globalScope);
  }
  state.globalScope->outerScope = tkObject;
  tkObject->outerScope = nullptr;
}

void JS_SetPrototypeStep(JSPrototypeKind kind, JSPrototypeStep step) {
  if (kind >= JSPrototypeKind::kArray && kind < JSPrototypeKind::kCount)
    g_laterSteps[static_cast<int>(kind)] = step;
}

void JS_InitPrototypes() {
  JS_InstallHooks();
  InitFunctionPrototype();
  JS_InitGlobalObject();
  InitObject();
  for (JSPrototypeStep step : g_laterSteps)
    if (step != nullptr) step();
}

void JS_SetResourceKind(JSResourceKindId id, const JSResourceKind& kind) {
  if (id >= JSResourceKindId::kObjects && id < JSResourceKindId::kCount)
    g_resourceKinds[static_cast<int>(id)] = kind;
}

void JS_NewResourceObject() {
  KZObjectBase* global = Variable_GetGlobalObject();
  RValue resource;
  JS_InitOrdinaryObject(resource);
  GCRootScope keep(resource.obj);
  for (const JSResourceKind& kind : g_resourceKinds) {
    if (kind.count == nullptr || kind.exists == nullptr || kind.name == nullptr) continue;
    const int32_t count = kind.count();
    for (int32_t i = 0; i < count; ++i) {
      if (!kind.exists(i)) continue;
      const char* name = kind.name(i);
      if (name == nullptr || name[0] == '\0') continue;
      JS_SetMember(resource.obj, name, RValue_Real(i), PROPERTY_ENUMERABLE);
    }
  }
  if (global != nullptr) JS_SetMember(global, "resource", resource, PROPERTY_ENUMERABLE);
}
