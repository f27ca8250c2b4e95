// The object runtime over the test game module: internal built-ins, the Object and Function
// prototypes and constructors, for-in, the value-layer hooks and the resource object.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/builtin_support.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "support/code_fixture.h"

using namespace test;

namespace {

constexpr int32_t kPointId = 100003;  // script index 3 of the test module
constexpr int32_t kAdd2Id = 100004;

class JsBuiltinsTest : public CodeFixture {
 protected:
  void SetUp() override {
    CodeFixture::SetUp();
    JS_InitPrototypes();
  }
  void TearDown() override {
    JS_ShutdownRuntime();
    Object_Hooks() = ObjectRuntimeHooks{};
    Function_Hooks() = FunctionHooks{};
    Builtins_Shutdown();
    CodeFixture::TearDown();
  }

  // Runs an internal built-in with self and other set to `self`.
  static RValue Internal(const char* name, std::vector<RValue> args,
                         KZObjectBase* self = nullptr) {
    RValue result;
    BuiltinRoutine routine = JS_FindInternalFunction(name);
    EXPECT_NE(routine, nullptr) << name;
    if (routine != nullptr)
      routine(result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self),
              static_cast<int32_t>(args.size()), args.data());
    return result;
  }

  // [[Get]] with getters run, from an object value.
  static RValue Get(const RValue& object, const char* name) {
    RValue out;
    JS_GetPropertyValue(object.obj, out, name);
    return out;
  }

  static RValue GlobalMember(const char* name) {
    return Get(ObjectValue(Variable_GetGlobalObject()), name);
  }

  // Calls a function-valued member of holder with holder as self.
  static RValue CallMember(const RValue& holder, const char* name, std::vector<RValue> args) {
    RValue fn = Get(holder, name);
    RValue result;
    EXPECT_EQ(JS_CallFunction(holder.obj, holder.obj, result, fn.obj,
                              static_cast<int32_t>(args.size()), args.data()),
              0)
        << name;
    return result;
  }

  static std::string Text(const RValue& v) {
    RValue s;
    if (F_JS_ToString(s, v) != 0) return "<no text>";
    return RValue_StringOrEmpty(s);
  }
};

// ---------------------------------------------------------------------------
// Internal built-ins

TEST_F(JsBuiltinsTest, TypeofAndLiterals) {
  RValue method = CallBuiltin("method", {Undefined(), Real(kAdd2Id)});
  const struct {
    RValue value;
    const char* text;
  } cases[] = {{ObjectValue(nullptr), "object"}, {method, "function"},
               {ArrayOf({}), "[[unknown]]"},     {Kind(VALUE_NULL), "object"},
               {Unset(), "undefined"},           {Bool(true), "boolean"},
               {Int64(1), "number"}};
  for (const auto& c : cases) EXPECT_EQ(StrOf(Internal("@@typeof@@", {c.value})), c.text);

  RValue literal = Internal("@@NewObject@@", {Str("a"), Real(1), Str("b")});
  ASSERT_EQ(literal.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(Get(literal, "a").real, 1);
  EXPECT_EQ(Get(literal, "b").Kind(), static_cast<uint32_t>(VALUE_UNSET));
  RValue own;
  JS_GetOwnProperty(literal.obj, own, "a");
  EXPECT_EQ(own.flags, 7u);
}

TEST_F(JsBuiltinsTest, StructConstruction) {
  Script_GetByIndex(kPointId - 100000)->codeIndex |= static_cast<int32_t>(0x80000000u);
  RValue point = CallBuiltin("method", {Undefined(), Real(kPointId)});
  ASSERT_TRUE(JS_IsCallable(point));
  RValue a = Internal("@@NewTKLObject@@", {point, Real(1), Real(2)});
  RValue b = Internal("@@NewTKLObject@@", {point, Real(3), Real(4)});
  ASSERT_EQ(a.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  KZObjectBase* statics = Code_GetStaticStruct(kPointId);
  EXPECT_EQ(a.obj->prototype, statics);
  EXPECT_EQ(b.obj->prototype, statics);
  EXPECT_EQ(RValue_ToReal(Get(b, "px")), 3);

  // By id: the constructor is looked up (and kept) as a global of the script's name.
  RValue byId = Internal("@@NewTKLObject@@", {Real(kPointId), Real(5), Real(6)});
  EXPECT_EQ(RValue_ToReal(Get(byId, "py")), 6);
  EXPECT_TRUE(JS_IsCallable(GlobalMember("Point")));

  EXPECT_EQ(ErrorOf([] { Internal("@@NewTKLObject@@", {Unset()}); }),
            "Trying to find a constructor which does not exist");
  RValue add2 = CallBuiltin("method", {Undefined(), Real(kAdd2Id)});
  EXPECT_EQ(ErrorOf([&] { Internal("@@NewTKLObject@@", {add2}); }),
            "target function for 'new' must be a constructor");
  EXPECT_EQ(ErrorOf([] { Internal("@@NewTKLObject@@", {Real(5)}); }),
            "Trying to construct something that isn't a function");

  // Through a method bound to a struct: the new struct is self, and stays the bound self.
  RValue holder;
  JS_InitOrdinaryObject(holder);
  RValue bound = CallBuiltin("method", {holder, Real(kPointId)});
  RValue made = Internal("@@NewTKLObject@@", {bound, Real(7), Real(8)});
  EXPECT_EQ(RValue_ToReal(Get(made, "px")), 7);
  EXPECT_EQ(Get(holder, "px").Kind(), static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_EQ(static_cast<CScriptRef*>(bound.obj)->boundSelf.obj, made.obj);
}

TEST_F(JsBuiltinsTest, ArrayObjects) {
  RValue three = Internal("@@new@@", {GlobalMember("Object")});  // Object is constructible
  EXPECT_EQ(three.Kind(), static_cast<uint32_t>(VALUE_OBJECT));

  RValue a;
  JS_Array_constructor(a, nullptr, nullptr, 1, std::vector<RValue>{Real(3)}.data());
  EXPECT_EQ(Get(a, "length").real, 3);
  EXPECT_EQ(Get(a, "0").Kind(), static_cast<uint32_t>(VALUE_UNSET));
  for (double bad : {2.5, -1.0}) {
    RValue r;
    std::vector<RValue> args{Real(bad)};
    EXPECT_EQ(ErrorOf([&] { JS_Array_constructor(r, nullptr, nullptr, 1, args.data()); }),
              "NoMessage");
  }
  RValue x;
  JS_Array_constructor(x, nullptr, nullptr, 1, std::vector<RValue>{Str("x")}.data());
  EXPECT_EQ(Get(x, "length").real, 1);
  EXPECT_EQ(StrOf(Get(x, "0")), "x");

  RValue empty = Internal("@@NewArray@@", {});
  EXPECT_EQ(JS_PutProperty(empty.obj, Real(9), "5", false), 1);
  EXPECT_EQ(Get(empty, "length").real, 6);
  for (const char* i : {"0", "1", "2", "3"})
    EXPECT_EQ(Get(empty, i).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED)) << i;
  EXPECT_EQ(Get(empty, "4").Kind(), static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_EQ(Get(empty, "5").real, 9);

  // Deleting element 7 of a 3-element array fails; element 1 becomes undefined.
  RValue small = Internal("@@NewArray@@", {Real(1), Real(2), Real(3)});
  RValue out;
  JS_DeleteProperty(small.obj, out, "7", false);
  EXPECT_EQ(out.real, 0);
  JS_DeleteProperty(small.obj, out, "1", false);
  EXPECT_EQ(out.real, 1);
  EXPECT_EQ(Get(small, "1").Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Get(small, "length").real, 3);

  // Shrinking through "length" releases the cut elements.
  JS_PutProperty(small.obj, Real(1), "length", false);
  EXPECT_EQ(Get(small, "length").real, 1);
  EXPECT_EQ(Get(small, "2").Kind(), static_cast<uint32_t>(VALUE_UNSET));
}

TEST_F(JsBuiltinsTest, ForInWalks) {
  auto walk = [](const RValue& target) {
    std::vector<std::string> names;
    RValue it = Internal("@@ForInIterator@@", {target});
    if (it.Kind() == VALUE_UNDEFINED) return names;
    for (;;) {
      RValue name = Internal("@@ForInIteratorGetNext@@", {it});
      if (name.Kind() == VALUE_UNDEFINED) break;
      names.push_back(StrOf(name));
    }
    Internal("@@ForInIteratorDelete@@", {it});
    return names;
  };
  EXPECT_TRUE(walk(Kind(VALUE_NULL)).empty());

  RValue proto = Internal("@@NewObject@@", {Str("shared"), Real(1), Str("k"), Real(2)});
  RValue array = Internal("@@NewArray@@", {Real(10), Real(20)});
  JS_PutProperty(array.obj, Real(5), "k", false);  // shadows the prototype's k
  array.obj->prototype = proto.obj;
  std::vector<std::string> names = walk(array);
  EXPECT_EQ(names, (std::vector<std::string>{"k", "0", "1", "shared"}));

  RValue stale;
  stale.kind = VALUE_ITERATOR;
  stale.v64 = 0;
  stale.v32 = 999;
  EXPECT_NE(ErrorOf([&] { Internal("@@ForInIteratorGetNext@@", {stale}); }), "");
}

TEST_F(JsBuiltinsTest, InstanceofAndNew) {
  RValue fn = ObjectValue(JS_NewFunctionObject(nullptr, 0, true));
  RValue object;
  JS_InitOrdinaryObject(object);
  EXPECT_EQ(ErrorOf([&] { Internal("@@instanceof@@", {fn, object}); }),
            "Left-hand side of instanceof is not an object");  // slot 0 holds no object
  EXPECT_EQ(Internal("@@instanceof@@", {ObjectValue(nullptr), object}).real, 0);
  EXPECT_EQ(ErrorOf([&] { Internal("@@instanceof@@", {Real(1), object}); }),
            "Trying to look for instances of something which isn't an object");
  RValue objectCtor = GlobalMember("Object");
  EXPECT_EQ(Internal("@@instanceof@@", {objectCtor, object}).real, 1);

  RValue made = Internal("@@new@@", {objectCtor});
  EXPECT_EQ(made.obj->prototype, JS_State().objectPrototype);
  EXPECT_EQ(ErrorOf([] { Internal("@@new@@", {Real(1)}); }),
            "Trying to construct something which isn't an object");
  RValue plain = ObjectValue(JS_NewFunctionObject(nullptr, 0, false));
  EXPECT_EQ(ErrorOf([&] { Internal("@@new@@", {plain}); }),
            "Trying to construct something that does not have a constructor");
}

// ---------------------------------------------------------------------------
// Object and Function prototypes

TEST_F(JsBuiltinsTest, ObjectMembers) {
  RValue objectCtor = GlobalMember("Object");
  RValue prototype = ObjectValue(JS_State().objectPrototype);
  EXPECT_EQ(Get(objectCtor, "length").real, 1);
  EXPECT_EQ(Get(Get(prototype, "hasOwnProperty"), "length").real, 0);
  EXPECT_EQ(Get(Get(objectCtor, "defineProperty"), "length").real, 3);
  EXPECT_EQ(JS_State().objectPrototype->prototype, nullptr);

  RValue plain;
  JS_InitOrdinaryObject(plain);
  RValue array = Internal("@@NewArray@@", {});
  RValue toString = Get(prototype, "toString");
  const struct {
    RValue self;
    const char* text;
  } cases[] = {{plain, "[object Object]"},
               {array, "[object Array]"},
               {prototype, "[object [[Object]]]"}};
  for (const auto& c : cases) {
    RValue result;
    JS_CallFunction(c.self.obj, c.self.obj, result, toString.obj, 0, nullptr);
    EXPECT_EQ(StrOf(result), c.text);
  }
  RValue proto = CallMember(objectCtor, "getPrototypeOf", {plain});
  EXPECT_EQ(proto.obj, JS_State().objectPrototype);

  // Object.create(p, {x: {value: 1}}): an own x on the new object, nothing on p.
  RValue p;
  JS_InitOrdinaryObject(p);
  RValue x = Internal("@@NewObject@@", {Str("value"), Real(1)});
  RValue props = Internal("@@NewObject@@", {Str("x"), x});
  RValue made = CallMember(objectCtor, "create", {p, props});
  EXPECT_EQ(made.obj->prototype, p.obj);
  EXPECT_EQ(CallMember(made, "hasOwnProperty", {Str("x")}).real, 1);
  EXPECT_EQ(Get(p, "x").Kind(), static_cast<uint32_t>(VALUE_UNSET));
  RValue enumerable = CallMember(made, "propertyIsEnumerable", {Str("x")});
  EXPECT_EQ(enumerable.Kind(), static_cast<uint32_t>(VALUE_REAL));  // a real, not a bool
  EXPECT_EQ(enumerable.real, 0);

  RValue keys = CallMember(objectCtor, "keys", {Internal("@@NewObject@@", {Str("a"), Real(1), Str("b"), Real(2)})});
  EXPECT_EQ(Get(keys, "length").real, 2);
  CallMember(objectCtor, "freeze", {made});
  EXPECT_EQ(CallMember(objectCtor, "isFrozen", {made}).real, 1);
  EXPECT_EQ(JS_PutProperty(made.obj, Real(2), "x", false), 0);
  EXPECT_EQ(ErrorOf([&] { CallMember(objectCtor, "keys", {Real(1)}); }), "NoMessage");
}

KZObjectBase* g_lastSelf = nullptr;
void RecordSelf(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  g_lastSelf = reinterpret_cast<KZObjectBase*>(self);
  RValue_SetString(result, g_lastSelf->className);
}

TEST_F(JsBuiltinsTest, FunctionMembers) {
  RValue fp = ObjectValue(JS_State().functionPrototype);
  EXPECT_EQ(JS_State().functionPrototype->prototype, JS_State().objectPrototype);
  RValue add = CallBuiltin("method", {Undefined(), Real(kAdd2Id)});

  // apply with an array-like of "length" 2.
  RValue arrayLike = Internal("@@NewObject@@", {Str("length"), Real(2), Str("0"), Real(3), Str("1"), Real(4)});
  RValue result;
  JS_CallFunction(add.obj, add.obj, result, Get(fp, "apply").obj, 2,
                  std::vector<RValue>{Undefined(), arrayLike}.data());
  EXPECT_EQ(RValue_ToReal(result), 7);

  // call with a bool: self is a Boolean wrapper; with undefined: the global scope object.
  RValue recorder = ObjectValue(JS_NewFunctionObject(RecordSelf, 0, false));
  JS_CallFunction(recorder.obj, recorder.obj, result, Get(fp, "call").obj, 1,
                  std::vector<RValue>{Bool(true)}.data());
  EXPECT_EQ(StrOf(result), "Boolean");
  JS_CallFunction(recorder.obj, recorder.obj, result, Get(fp, "call").obj, 1,
                  std::vector<RValue>{Undefined()}.data());
  EXPECT_EQ(g_lastSelf, JS_State().globalScope);
  EXPECT_EQ(JS_State().globalScope->outerScope, JS_State().tkObject);

  // bind with a bound argument: the target runs with it first.
  RValue bound;
  JS_CallFunction(add.obj, add.obj, bound, Get(fp, "bind").obj, 2,
                  std::vector<RValue>{Undefined(), Real(10)}.data());
  ASSERT_TRUE(JS_IsCallable(bound));
  JS_CallFunction(nullptr, nullptr, result, bound.obj, 1, std::vector<RValue>{Real(5)}.data());
  EXPECT_EQ(RValue_ToReal(result), 15);
  EXPECT_NE(ErrorOf([&] { Get(bound, "caller"); }), "");

  RValue text;
  EXPECT_EQ(ErrorOf([&] { JS_CallFunction(add.obj, add.obj, text, Get(fp, "toString").obj, 0, nullptr); }),
            "NoMessage");  // a method value's class text is not "Function"
  RValue fn = ObjectValue(JS_NewFunctionObject(nullptr, 0, false));
  static_cast<CScriptRef*>(fn.obj)->compiledRoutine = Script_GetByIndex(kAdd2Id - 100000)->compiledEntry->function;
  JS_CallFunction(fn.obj, fn.obj, text, Get(fp, "toString").obj, 0, nullptr);
  EXPECT_EQ(StrOf(text), "function add2() {}");
}

// ---------------------------------------------------------------------------
// Value-layer hooks and resources

TEST_F(JsBuiltinsTest, TextOfExceptionsAndMethods) {
  RValue exception;
  KZTKLException_Create(exception, nullptr, nullptr, "boom", "long", "script", 3, nullptr, 0);
  std::string text = TextOf(exception);
  EXPECT_EQ(text.rfind("{ ", 0), 0u) << text;
  EXPECT_NE(text.find("message : \"boom\""), std::string::npos) << text;
  RValue method = CallBuiltin("method", {Undefined(), Real(kAdd2Id)});
  EXPECT_EQ(TextOf(method), "function add2");
}

int g_disposed = 0;
void Dispose(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  ++g_disposed;
  result.Free();
}

TEST_F(JsBuiltinsTest, DisposeRunsOnceOnlyWithTheRuntimeOn) {
  g_disposed = 0;
  for (bool on : {false, true}) {
    Object_Hooks().objectRuntime = on;
    RValue holder;
    JS_InitOrdinaryObject(holder);
    JS_SetMember(holder.obj, "dispose", ObjectValue(JS_NewFunctionObject(Dispose, 0, false)), 6);
    KZObjectBase_Release(holder.obj, false);
    holder.kind = VALUE_UNDEFINED;
  }
  EXPECT_EQ(g_disposed, 1);
}

TEST_F(JsBuiltinsTest, ArraySortWithANativeComparator) {
  struct Cmp {
    static void Descending(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
      RValue_SetReal(result, args[1].real - args[0].real);
    }
  };
  RValue array = ArrayOf({Real(1), Real(3), Real(2)});
  CallBuiltin("array_sort", {array, ObjectValue(JS_NewFunctionObject(Cmp::Descending, 2, false))});
  EXPECT_EQ(array.arr->items[0].real, 3);
  EXPECT_EQ(array.arr->items[2].real, 1);
}

TEST_F(JsBuiltinsTest, ResourceNamesLaterKindsWin) {
  static const char* kObjects[] = {"player", "enemy"};
  static const char* kSprites[] = {"spr_wall", "player"};
  JS_SetResourceKind(JSResourceKindId::kObjects,
                     {[] { return 2; }, [](int32_t) { return true; },
                      [](int32_t i) { return kObjects[i]; }});
  JS_SetResourceKind(JSResourceKindId::kSprites,
                     {[] { return 2; }, [](int32_t i) { return i != 0; },
                      [](int32_t i) { return kSprites[i]; }});
  JS_NewResourceObject();
  RValue resource = GlobalMember("resource");
  EXPECT_EQ(Get(resource, "player").real, 1);
  EXPECT_EQ(Get(resource, "enemy").real, 1);
  EXPECT_EQ(Get(resource, "spr_wall").Kind(), static_cast<uint32_t>(VALUE_UNSET));
  JS_SetResourceKind(JSResourceKindId::kObjects, {});
  JS_SetResourceKind(JSResourceKindId::kSprites, {});
}

TEST_F(JsBuiltinsTest, GlobalMembers) {
  EXPECT_TRUE(std::isnan(GlobalMember("NaN").real));
  EXPECT_TRUE(JS_IsCallable(GlobalMember("parseInt")));
  RValue global = GlobalMember("global");
  EXPECT_EQ(global.obj, Variable_GetGlobalObject());
  RValue tk = GlobalMember("tk");
  EXPECT_TRUE(JS_IsCallable(Get(tk, "test_add")));
  EXPECT_EQ(Get(Get(tk, "test_add"), "length").real, 2);
}

}  // namespace

namespace {

TEST_F(JsBuiltinsTest, ScopeChainRunsBuiltinVariableAccessors) {
  // The `tk` object holds room_speed as an accessor over the variable's getter and setter.
  RValue tk = ObjectValue(JS_State().tkObject);
  RValue own;
  JS_GetOwnProperty(tk.obj, own, "room_speed");
  ASSERT_EQ(own.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  ASSERT_EQ(own.obj->type, OBJECT_ACCESSOR);
  KZObjectBase* global = Variable_GetGlobalObject();
  JS_SetMember(global, "speed_alias", own, 0);
  const int32_t id = Variable_FindSlotId("speed_alias");
  CodeFixture::roomSpeed = 30;
  RValue out;
  ASSERT_TRUE(Variable_GetFromScopeChain(id, ARRAY_INDEX_NONE, &out));
  EXPECT_EQ(out.real, 30);
  ASSERT_TRUE(Variable_SetInScopeChain(id, ARRAY_INDEX_NONE, Real(45)));
  EXPECT_EQ(CodeFixture::roomSpeed, 45);
  EXPECT_EQ(Get(tk, "room_speed").real, 45);
}

}  // namespace


namespace {

TEST_F(JsBuiltinsTest, CppBuiltinCallsOnlyReachBuiltinVariables) {
  // A script-made wrapper whose pointer is no built-in variable's accessor is refused.
  int notCode = 0;
  RValue accessor = ObjectValue(JS_NewCppBuiltinAccessor(&notCode, nullptr));
  RValue holder;
  JS_InitOrdinaryObject(holder);
  JS_SetMember(holder.obj, "forged", accessor, 0);
  EXPECT_NE(ErrorOf([&] { Get(holder, "forged"); }), "");
}

}  // namespace
