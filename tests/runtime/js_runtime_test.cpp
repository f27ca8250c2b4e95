// The object runtime: UTF-16 strings, conversions and comparisons, property
// operations, function-object calls and the value helpers.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "runtime/js_string.h"
#include "runtime/object_fixture.h"

using namespace test;

namespace {

using JsRuntime = ObjectFixture;

std::string TextOfUtf8(const RValue& value) {
  const char* text = RValue_GetCString(value);
  return text != nullptr ? text : "";
}

KZObjectBase* NewOrdinary(RValue& holder) {
  JS_InitOrdinaryObject(holder);
  return holder.obj;
}

// A data descriptor value carrying attribute bits.
RValue Descriptor(RValue value, uint32_t bits) {
  value.flags = bits;
  return value;
}

// ---------------------------------------------------------------------------
// UTF-16 strings

TEST_F(JsRuntime, Utf16RoundTripAndSurrogates) {
  const char* text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // U+0041 U+00E9 U+20AC U+1F600
  C_UTF16String s(text);
  ASSERT_EQ(s.length(), 5);
  const uint16_t expected[] = {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.units()[i], expected[i]) << i;
  RValue back;
  s.ToUtf8(back, 0, 5);
  EXPECT_EQ(TextOfUtf8(back), text);
  s.ToUtf8(back, 0, 4);  // ends inside the pair: the high surrogate alone, three bytes
  EXPECT_EQ(TextOfUtf8(back), "A\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD");
  s.ToUtf8(back, 3, 100);  // clipped to the string
  EXPECT_EQ(TextOfUtf8(back), "\xF0\x9F\x98\x80");

  RValue value = Str(text);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Utf8_CodeUnitAt(value, i), expected[i]) << i;
  EXPECT_EQ(Utf8_CodeUnitAt(value, 5), 0u);
}

TEST_F(JsRuntime, Utf16IndexOfAndCutInput) {
  C_UTF16String hay("abcab");
  EXPECT_EQ(hay.IndexOf(C_UTF16String("ab"), 1), 3);
  EXPECT_EQ(hay.IndexOf(C_UTF16String("abx"), 3), -1);  // longer than the rest
  EXPECT_EQ(hay.IndexOf(C_UTF16String(""), 9), 5);
  EXPECT_EQ(hay.IndexOf(C_UTF16String("a"), 5), -1);
  // A lead byte whose continuation bytes are cut by the terminator never reads past it.
  C_UTF16String cut("x\xF0\x9F");
  EXPECT_EQ(cut.length(), 3);  // 'x' and a pair for the partial code point
}

// ---------------------------------------------------------------------------
// Conversions and comparisons

TEST_F(JsRuntime, ToStringOfValues) {
  const struct {
    RValue value;
    const char* text;
  } cases[] = {
      {Real(0.1 + 0.2), "0.30000000000000004"},
      {Real(-0.0), "0"},
      {Int32(7), "7"},
      {Real(1e21), "1e+21"},
      {Kind(VALUE_NULL), "null"},
      {Undefined(), "undefined"},
      {Bool(true), "true"},
      {Real(std::nan("")), "NaN"},
  };
  for (const auto& c : cases) {
    RValue out;
    EXPECT_EQ(F_JS_ToString(out, c.value), 0);
    EXPECT_EQ(TextOfUtf8(out), c.text);
  }
}

TEST_F(JsRuntime, IntegerConversions) {
  const struct {
    double in;
    double int32;
    double uint32;
  } cases[] = {{2147483648.0, -2147483648.0, 2147483648.0},
               {4294967297.0, 1, 1},
               {-1.5, -1, 4294967295.0},
               {1e300, 0, 0},
               {std::nan(""), 0, 0},
               {-std::numeric_limits<double>::infinity(), 0, 0}};
  for (const auto& c : cases) {
    RValue out;
    F_JS_ToInt32(out, Real(c.in));
    EXPECT_EQ(out.real, c.int32) << c.in;
    F_JS_ToUint32(out, Real(c.in));
    EXPECT_EQ(out.real, c.uint32) << c.in;
  }
}

TEST_F(JsRuntime, EqualityAndRelations) {
  auto less = [](const RValue& x, const RValue& y) {
    RValue out;
    JS_RelationalCompare(out, x, y, true);
    return out.Kind() == VALUE_UNDEFINED ? -1.0 : out.real;
  };
  EXPECT_EQ(less(Str("10"), Str("9")), 1);
  EXPECT_EQ(less(Real(10), Real(9)), 0);
  EXPECT_EQ(less(Real(std::nan("")), Real(1)), -1);  // undefined
  EXPECT_EQ(less(Str("\xC3\xA9"), Str("\xE2\x82\xAC")), 1);

  auto loose = [](const RValue& x, const RValue& y) {
    RValue out;
    JS_AbstractEquals(out, x, y);
    return out.real;
  };
  EXPECT_EQ(loose(Kind(VALUE_NULL), Undefined()), 1);
  EXPECT_EQ(loose(Kind(VALUE_NULL), Real(0)), 0);
  EXPECT_EQ(loose(Str("1"), Real(1)), 1);
  EXPECT_EQ(loose(Bool(true), Str("1")), 1);
  EXPECT_EQ(loose(Int32(3), Real(3)), 1);
  EXPECT_TRUE(JS_StrictEquals(Bool(true), Real(1)));
  EXPECT_FALSE(JS_StrictEquals(Str("1"), Real(1)));
  EXPECT_FALSE(JS_StrictEquals(Real(std::nan("")), Real(std::nan(""))));
  EXPECT_TRUE(JS_StrictEquals(Real(0.0), Real(-0.0)));
}

TEST_F(JsRuntime, GlobalNumberFunctions) {
  auto call = [](BuiltinRoutine routine, std::vector<RValue> args) {
    RValue result;
    routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result.real;
  };
  EXPECT_EQ(call(JS_Global_parseInt, {Str("0x1f")}), 31);
  EXPECT_TRUE(std::isnan(call(JS_Global_parseInt, {Str("7"), Real(1)})));
  EXPECT_EQ(call(JS_Global_parseInt, {Str("4294967297")}), 1);  // wraps in 32 bits
  EXPECT_EQ(call(JS_Global_parseInt, {Str("  -12px")}), -12);
  EXPECT_EQ(call(JS_Global_parseInt, {Str("z"), Real(36)}), 35);
  EXPECT_TRUE(std::isnan(call(JS_Global_parseInt, {})));
  EXPECT_TRUE(std::isnan(call(JS_Global_parseFloat, {Str("1e999")})));
  EXPECT_EQ(call(JS_Global_parseFloat, {Str(" 2.5e1x")}), 25);
  EXPECT_EQ(call(JS_Global_isNaN, {Str("x")}), 1);
  EXPECT_EQ(call(JS_Global_isFinite, {Str("1e999")}), 0);
}

// ---------------------------------------------------------------------------
// Value helpers

TEST_F(JsRuntime, SameValueAndDoubleBits) {
  const double nan = std::nan("");
  EXPECT_FALSE(JS_SameValue(Real(nan), Real(nan)));
  EXPECT_TRUE(JS_SameValue(Real(0.0), Real(-0.0)));
  EXPECT_FALSE(JS_SameValue(Bool(true), Bool(true)));
  EXPECT_TRUE(JS_SameValue(Str("a"), Str("a")));
  EXPECT_FALSE(JS_SameValue(Real(1), Int32(1)));
  EXPECT_TRUE(Double_IsNonFinite(nan));
  EXPECT_TRUE(Double_IsNonFinite(-std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(Double_IsNonFinite(std::numeric_limits<double>::max()));
  EXPECT_TRUE(Double_SignIsPositive(0.0));
  EXPECT_FALSE(Double_SignIsPositive(-0.0));
}

TEST_F(JsRuntime, GlobalBuiltinNames) {
  EXPECT_TRUE(JS_IsGlobalBuiltinName("room"));
  EXPECT_TRUE(JS_IsGlobalBuiltinName("argument15"));
  EXPECT_FALSE(JS_IsGlobalBuiltinName("Room"));
  EXPECT_FALSE(JS_IsGlobalBuiltinName("x"));
  EXPECT_FALSE(JS_IsGlobalBuiltinName("working_directory"));
}

struct SortContext {
  int calls = 0;
  int abortAt = 0;
};

int CompareNumbers(void* context, const RValue* a, const RValue* b) {
  auto* c = static_cast<SortContext*>(context);
  if (++c->calls == c->abortAt) return -4;
  return a->real < b->real ? -1 : a->real > b->real ? 1 : 0;
}

TEST_F(JsRuntime, QuickSortSortsAndStopsOnAbort) {
  std::vector<RValue> values;
  for (double d : {5, 3, 9, 1, 7, 2, 8}) values.push_back(Real(d));
  SortContext context;
  EXPECT_EQ(JS_QuickSortValues(values.data(), 0, 6, &context, CompareNumbers), 0);
  for (size_t i = 0; i + 1 < values.size(); ++i) EXPECT_LT(values[i].real, values[i + 1].real);

  // The first partition makes 6 comparisons; an abort on a later call happens
  // inside a nested range and still ends the whole sort.
  SortContext abortLate{0, 9};
  EXPECT_EQ(JS_QuickSortValues(values.data(), 0, 6, &abortLate, CompareNumbers), -4);
  EXPECT_EQ(abortLate.calls, 9);
  SortContext none;
  EXPECT_EQ(JS_QuickSortValues(values.data(), 3, 3, &none, CompareNumbers), 0);
  EXPECT_EQ(JS_QuickSortValues(values.data(), 4, 2, &none, CompareNumbers), 0);
  EXPECT_EQ(none.calls, 0);
}

// ---------------------------------------------------------------------------
// Property operations

TEST_F(JsRuntime, DefineOwnPropertyRules) {
  RValue holder;
  KZObjectBase* o = NewOrdinary(holder);
  // Non-configurable, non-writable x = 1.
  ASSERT_EQ(JS_DefineOwnProperty(o, "x", Descriptor(Real(1), 0), false), 1);
  const struct {
    const char* what;
    RValue descriptor;
    bool throwFlag;
    int result;
  } cases[] = {
      {"same value and bits", Descriptor(Real(1), 0), false, 1},
      {"another value", Descriptor(Real(2), 0), false, 0},
      {"another value, throw flag", Descriptor(Real(2), 0), true, 2},
      {"asks for configurable", Descriptor(Real(1), PROPERTY_CONFIGURABLE), false, 0},
      {"asks for writable", Descriptor(Real(1), PROPERTY_WRITABLE), false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JS_DefineOwnProperty(o, "x", c.descriptor, c.throwFlag), c.result) << c.what;
  RValue value;
  JS_GetPropertyValue(o, value, "x");
  EXPECT_EQ(value.real, 1);

  // Two accessors meet.
  RValue accessor = ObjectValue(JS_NewAccessorObject());
  accessor.flags = PROPERTY_CONFIGURABLE;
  ASSERT_EQ(JS_DefineOwnProperty(o, "a", accessor, false), 1);
  EXPECT_EQ(JS_DefineOwnProperty(o, "a", accessor, false), 1);  // the same accessor: nothing to do
  RValue other = ObjectValue(JS_NewAccessorObject());
  other.flags = PROPERTY_CONFIGURABLE;
  EXPECT_EQ(ErrorOf([&] { JS_DefineOwnProperty(o, "a", other, false); }),
            "these are both accessors i guess??");

  // A non-extensible object refuses new names.
  o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  EXPECT_EQ(JS_DefineOwnProperty(o, "y", Descriptor(Real(1), 7), true), 2);
}

int g_getterCalls = 0;
void Getter(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  ++g_getterCalls;
  RValue_SetReal(result, 42);
}

TEST_F(JsRuntime, PrototypeChainReadsWritesAndAccessors) {
  RValue protoHolder;
  KZObjectBase* proto = NewOrdinary(protoHolder);
  RValue childHolder;
  KZObjectBase* child = NewOrdinary(childHolder);
  child->prototype = proto;
  JS_SetMember(proto, "inherited", Real(5), 7);

  RValue value;
  EXPECT_EQ(JS_GetProperty(child, value, "inherited"), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(value.real, 5);
  EXPECT_EQ(JS_GetProperty(child, value, "never-registered-name"),
            static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_EQ(Variable_FindSlotId("never-registered-name"), -1);  // reads register nothing

  // A write lands on the child; the prototype keeps its value.
  EXPECT_EQ(JS_PutProperty(child, Real(6), "inherited", false), 1);
  JS_GetOwnProperty(proto, value, "inherited");
  EXPECT_EQ(value.real, 5);

  // An inherited accessor without setter: the write goes to the (absent) setter.
  KZObjectBase* accessor = JS_NewAccessorObject();
  RValue getter = ObjectValue(JS_NewFunctionObject(Getter, 0, false));
  GC_StoreValue(accessor, &accessor->slots[0], getter);
  accessor->slots[0].kind = VALUE_ACCESSOR;
  JS_SetMember(proto, "computed", ObjectValue(accessor), PROPERTY_CONFIGURABLE);
  g_getterCalls = 0;
  JS_GetPropertyValue(child, value, "computed");
  EXPECT_EQ(value.real, 42);
  EXPECT_EQ(JS_PutProperty(child, Real(1), "computed", false), 1);
  JS_GetOwnProperty(child, value, "computed");
  EXPECT_EQ(value.Kind(), static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_EQ(g_getterCalls, 1);
}

TEST_F(JsRuntime, CyclicPrototypeChainEndsWithAnError) {
  RValue holder;
  KZObjectBase* o = NewOrdinary(holder);
  o->prototype = o;
  RValue value;
  EXPECT_NE(ErrorOf([&] { JS_GetProperty(o, value, "missing"); }), "");
  o->prototype = nullptr;
}

TEST_F(JsRuntime, DeleteProperties) {
  RValue holder;
  KZObjectBase* o = NewOrdinary(holder);
  JS_SetMember(o, "kept", Real(1), 0);
  JS_SetMember(o, "gone", Real(1), PROPERTY_CONFIGURABLE);
  RValue out;
  JS_DeleteProperty(o, out, "kept", false);
  EXPECT_EQ(out.real, 0);
  JS_DeleteProperty(o, out, "gone", false);
  EXPECT_EQ(out.real, 1);
  JS_GetOwnProperty(o, out, "gone");
  EXPECT_EQ(out.Kind(), static_cast<uint32_t>(VALUE_UNSET));
  JS_DeleteProperty(o, out, "missing", true);
  EXPECT_EQ(out.real, 1);
  EXPECT_EQ(ErrorOf([&] { JS_DeleteProperty(o, out, "kept", true); }),
            "Trying to delete a non-configurable variable in a strict mode script.");
}

TEST_F(JsRuntime, DescriptorsRoundTrip) {
  RValue source;
  KZObjectBase* d = NewOrdinary(source);
  JS_SetMember(d, "value", Real(3), 7);
  JS_SetMember(d, "enumerable", Bool(true), 7);
  RValue descriptor;
  ASSERT_EQ(JS_ToPropertyDescriptor(descriptor, source), 0);
  EXPECT_EQ(descriptor.real, 3);
  EXPECT_EQ(descriptor.flags, PROPERTY_ENUMERABLE);
  RValue back;
  JS_FromPropertyDescriptor(back, descriptor);
  ASSERT_EQ(back.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  RValue field;
  JS_GetPropertyValue(back.obj, field, "writable");
  EXPECT_EQ(field.Kind(), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(field.real, 0);
  // "get" that is not callable, or mixed with "value", fails.
  JS_SetMember(d, "get", Real(1), 7);
  EXPECT_EQ(JS_ToPropertyDescriptor(descriptor, source), 1);
  EXPECT_EQ(JS_ToPropertyDescriptor(descriptor, Real(1)), 1);
}

// ---------------------------------------------------------------------------
// Function objects and text of structs

void ValueOfFive(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, 5);
}
void ToStringSelf(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  // string(self) inside toString: the nesting bound ends it.
  RValue me = ObjectValue(reinterpret_cast<KZObjectBase*>(self));
  RValue_SetString(result, TextOf(me).c_str());
}

TEST_F(JsRuntime, ObjectsConvertThroughTheirMethods) {
  RValue holder;
  KZObjectBase* o = NewOrdinary(holder);
  JS_SetMember(o, "valueOf", ObjectValue(JS_NewFunctionObject(ValueOfFive, 0, false)), 6);
  EXPECT_EQ(RValue_ToReal(holder), 5);
  RValue text;
  EXPECT_EQ(F_JS_ToString(text, holder), 0);  // toString absent: valueOf's 5
  EXPECT_EQ(TextOfUtf8(text), "5");

  JS_SetMember(o, "toString", ObjectValue(JS_NewFunctionObject(ToStringSelf, 0, false)), 6);
  std::string printed;
  EXPECT_EQ(ErrorOf([&] { printed = TextOf(holder); }), "");
  EXPECT_NE(printed.find("recursive struct"), std::string::npos);
}

TEST_F(JsRuntime, StructTextMarksRecursion) {
  RValue holder;
  KZObjectBase* o = NewOrdinary(holder);
  JS_SetMember(o, "toString", ObjectValue(JS_NewFunctionObject(JS_StructToString, 0, false)), 6);
  JS_SetMember(o, "me", holder, 7);
  EXPECT_NE(TextOf(holder).find("\"Warning: recursive struct found\""), std::string::npos);
}

// A constructor's static struct is the prototype of the structs it makes (and of the literals
// of its body); its "toString" prints methods as functions, and the structs as structs.
TEST_F(JsRuntime, StructsOfAConstructorPrintAsStructs) {
  KZObjectBase* statics = Method_NewObject();
  RValue made;
  KZObjectBase* o = NewOrdinary(made);
  GCRootScope keep(o);
  o->prototype = statics;
  EXPECT_EQ(TextOf(made), "{  }");
  JS_SetMember(o, "x", Real(1), 7);
  JS_SetMember(o, "y", Real(2), 7);
  EXPECT_EQ(TextOf(made), "{ x : 1, y : 2 }");
  JS_SetMember(o, "me", made, 7);
  EXPECT_EQ(TextOf(made), "{ x : 1, y : 2, me : \"Warning: recursive struct found\" }");
  RValue method;
  RValue_MakeMethod(method, nullptr, nullptr);
  method.obj->prototype = statics;
  EXPECT_EQ(TextOf(method), "function");
  GC_RemoveRoot(statics);
}

TEST_F(JsRuntime, DeepStructChainTextEndsWithAnError) {
  RValue root;
  KZObjectBase* current = NewOrdinary(root);
  GCRootScope keep(current);
  RValue toString = ObjectValue(JS_NewFunctionObject(JS_StructToString, 0, false));
  for (int i = 0; i < 1000000; ++i) {
    RValue next;
    KZObjectBase* made = NewOrdinary(next);
    JS_SetMember(made, "toString", toString, 6);
    JS_SetMember(current, "next", next, 7);
    current = made;
  }
  JS_SetMember(root.obj, "toString", toString, 6);
  EXPECT_NE(ErrorOf([&] { TextOf(root); }), "");
}

TEST_F(JsRuntime, CallsAndInstanceTests) {
  RValue fnHolder = ObjectValue(JS_NewFunctionObject(ValueOfFive, 0, true));
  RValue protoHolder;
  KZObjectBase* proto = NewOrdinary(protoHolder);
  GC_StoreValue(fnHolder.obj, JS_FunctionPrototypeSlot(fnHolder.obj), protoHolder);
  RValue instance;
  KZObjectBase* made = NewOrdinary(instance);
  EXPECT_EQ(JS_HasInstance(fnHolder.obj, instance), 0);
  made->prototype = proto;
  EXPECT_EQ(JS_HasInstance(fnHolder.obj, instance), 1);
  EXPECT_EQ(JS_HasInstance(fnHolder.obj, Real(1)), 0);
  RValue bare = ObjectValue(JS_NewFunctionObject(ValueOfFive, 0, false));
  EXPECT_EQ(JS_HasInstance(bare.obj, instance), 2);  // slot 0 holds no object

  RValue result;
  EXPECT_EQ(JS_CallIfMethod(nullptr, result, Real(1), 0, nullptr), 1);
  EXPECT_EQ(JS_CallIfMethod(nullptr, result, fnHolder, 0, nullptr), 0);
  EXPECT_EQ(result.real, 5);
}

}  // namespace

namespace {

TEST_F(JsRuntime, ArgumentsObjects) {
  RValue fn = ObjectValue(JS_NewFunctionObject(ValueOfFive, 3, false));
  std::vector<RValue> args{Real(7)};
  RValue arguments;
  JS_NewArgumentsObject(arguments, fn.obj, 1, args.data(), false);
  KZObjectBase* a = arguments.obj;
  RValue out;
  JS_GetPropertyValue(a, out, "length");
  EXPECT_EQ(out.real, 1);
  const struct {
    const char* name;
    uint32_t kind;
  } cases[] = {{"0", VALUE_REAL}, {"", VALUE_REAL}, {"2", VALUE_UNDEFINED}, {"3", VALUE_UNSET}};
  for (const auto& c : cases) {
    JS_GetProperty(a, out, c.name);
    EXPECT_EQ(out.Kind(), c.kind) << '"' << c.name << '"';
  }
  JS_GetProperty(a, out, "callee");
  EXPECT_EQ(out.obj, fn.obj);
  EXPECT_EQ(JS_PutProperty(a, Real(9), "0", false), 1);
  JS_GetProperty(a, out, "0");
  EXPECT_EQ(out.real, 9);
  JS_DeleteProperty(a, out, "1", false);
  EXPECT_EQ(out.real, 1);

  RValue bare;
  JS_NewArgumentsObject(bare, nullptr, 0, nullptr, true);
  JS_GetProperty(bare.obj, out, "callee");
  EXPECT_EQ(out.Kind(), static_cast<uint32_t>(VALUE_UNSET));
}

}  // namespace

namespace {

RValue Internal(const char* name, std::vector<RValue> args) {
  RValue result;
  JS_FindInternalFunction(name)(result, nullptr, nullptr, static_cast<int32_t>(args.size()),
                                args.data());
  return result;
}

TEST_F(JsRuntime, ObjectsUnderAWalkSurviveCollections) {
  MakeRoots();
  CWeakRef* ref = nullptr;
  RValue it;
  {
    RValue walked = Internal("@@NewObject@@", {Str("a"), Real(1), Str("b"), Real(2)});
    ref = WeakRef_New(walked.obj);
    GC_AddRoot(ref);
    it = Internal("@@ForInIterator@@", {walked});
  }
  EXPECT_EQ(TextOfUtf8(Internal("@@ForInIteratorGetNext@@", {it})), "a");
  GC_Collect(4, 0, true);  // nothing but the open walk refers to the object now
  ASSERT_NE(ref->target, nullptr);
  EXPECT_EQ(TextOfUtf8(Internal("@@ForInIteratorGetNext@@", {it})), "b");
  EXPECT_EQ(Internal("@@ForInIteratorGetNext@@", {it}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  Internal("@@ForInIteratorDelete@@", {it});
  GC_Collect(4, 0, true);
  EXPECT_EQ(ref->target, nullptr);
  EXPECT_NE(ErrorOf([&] { Internal("@@ForInIteratorDelete@@", {it}); }), "");  // stale handle
  GC_RemoveRoot(ref);
  JS_ShutdownRuntime();
}

}  // namespace

namespace {

RValue* SeventeenGetter(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
  RValue_SetReal(*result, 17);
  return result;
}

TEST_F(JsRuntime, ArrayTextReadsPropertyElementsThroughTheirGetters) {
  KZObjectBase* holder = NewStruct();
  GCRootScope keep(holder);
  holder->AddPropertyMember("p", false, SeventeenGetter, nullptr, 0);
  RValue* property = holder->FindVariableByName("p");
  ASSERT_NE(property, nullptr);
  RValue array = ArrayOf({Real(1), *property});
  EXPECT_EQ(TextOf(array), "[ 1,17 ]");
}

}  // namespace

namespace {

TEST_F(JsRuntime, PooledStructsComeBackWithoutCallbacks) {
  RValue array;
  JS_NewArrayObject(array, 4);
  KZObjectBase* old = array.obj;
  KZObjectBase_Release(old, false);
  array.kind = VALUE_UNDEFINED;
  KZObjectBase* reused = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  ASSERT_EQ(reused, old);  // the pool hands the same struct back
  EXPECT_EQ(reused->GetOwnPropertyHook(), nullptr);
  EXPECT_EQ(reused->DefineOwnPropertyHook(), nullptr);
  EXPECT_EQ(reused->className, nullptr);
}

}  // namespace

namespace {

TEST_F(JsRuntime, AccessorDescriptorsRoundTrip) {
  RValue getter = ObjectValue(JS_NewFunctionObject(Getter, 0, false));
  RValue fields;
  KZObjectBase* d = NewOrdinary(fields);
  JS_SetMember(d, "get", getter, 7);
  JS_SetMember(d, "configurable", Bool(true), 7);
  RValue descriptor;
  ASSERT_EQ(JS_ToPropertyDescriptor(descriptor, fields), 0);
  ASSERT_TRUE(descriptor.Kind() == VALUE_OBJECT && descriptor.obj->type == OBJECT_ACCESSOR);
  EXPECT_EQ(descriptor.flags, PROPERTY_CONFIGURABLE);
  RValue back;
  JS_FromPropertyDescriptor(back, descriptor);
  RValue field;
  JS_GetPropertyValue(back.obj, field, "get");
  EXPECT_EQ(field.obj, getter.obj);
  JS_GetPropertyValue(back.obj, field, "set");
  EXPECT_EQ(field.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  JS_GetPropertyValue(back.obj, field, "configurable");
  EXPECT_EQ(field.real, 1);
}

}  // namespace
