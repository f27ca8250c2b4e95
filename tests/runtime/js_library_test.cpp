// The object runtime's library objects over the test game module: Math,
// Boolean and Number, reached as a script reaches them, through the global
// object's members.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <pcre.h>

#include "runtime/builtin_support.h"
#include "runtime/js_library.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "support/code_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace js_library_test {

using namespace test;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

class JsLibraryTest : public CodeFixture {
 protected:
  void SetUp() override {
    CodeFixture::SetUp();
    JS_InstallObjectLibrary();
    JS_InitPrototypes();
  }
  void TearDown() override {
    for (int kind = 0; kind < static_cast<int>(JSPrototypeKind::kCount); ++kind)
      JS_SetPrototypeStep(static_cast<JSPrototypeKind>(kind), nullptr);
    JS_ShutdownRuntime();
    Object_Hooks() = ObjectRuntimeHooks{};
    // The objects are freed below: compiled patterns go with them.
    Object_Hooks().regexFree = [](void* data) { pcre_free(data); };
    Function_Hooks() = FunctionHooks{};
    Builtins_Shutdown();
    CodeFixture::TearDown();
  }

  static RValue Get(const RValue& object, const char* name) {
    RValue out;
    JS_GetPropertyValue(object.obj, out, name);
    return out;
  }
  // A constructor's prototype object (its slot 0).
  static RValue PrototypeOf(const RValue& constructor) {
    RValue out;
    out.CopyFrom(*JS_FunctionPrototypeSlot(constructor.obj));
    return out;
  }
  static RValue Global(const char* name) {
    return Get(ObjectValue(Variable_GetGlobalObject()), name);
  }
  // Calls holder's member `name` with `self` as this (holder when self is unset).
  static RValue Call(const RValue& holder, const char* name, std::vector<RValue> args,
                     const RValue* self = nullptr) {
    RValue fn = Get(holder, name);
    EXPECT_TRUE(JS_IsCallable(fn)) << name;
    KZObjectBase* thisObject = self != nullptr ? self->obj : holder.obj;
    RValue result;
    JS_CallFunction(thisObject, thisObject, result, fn.obj, static_cast<int32_t>(args.size()),
                    args.data());
    return result;
  }
  static RValue Math(const char* name, std::vector<RValue> args) {
    return Call(Global("Math"), name, std::move(args));
  }
  // The member `name` of a new Number wrapper of v, called with args.
  static RValue OnNumber(double v, const char* name, std::vector<RValue> args) {
    RValue wrapper;
    EXPECT_EQ(F_JS_ToObject(wrapper, RValue_Real(v)), 0);
    return Call(wrapper, name, std::move(args));
  }
  // The member `name` of a new String wrapper of text, called with args.
  static RValue OnString(const char* text, const char* name, std::vector<RValue> args) {
    RValue wrapper;
    EXPECT_EQ(F_JS_ToObject(wrapper, RValue_String(text)), 0);
    return Call(wrapper, name, std::move(args));
  }
  // An Array object of the values.
  static RValue ArrayOfValues(std::vector<RValue> values) {
    RValue array;
    JS_NewArrayObject(array, static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
      JS_Array_SetElement(JS_ArrayElementStore(array.obj), static_cast<uint32_t>(i), values[i]);
    return array;
  }
  // The elements as texts, "<hole>" for an absent one.
  static std::vector<std::string> Elements(const RValue& array) {
    std::vector<std::string> out;
    KZObjectBase* store = JS_ArrayElementStore(array.obj);
    if (store == nullptr) return out;
    for (uint32_t i = 0; i < store->slotCount; ++i)
      out.push_back(store->slots[i].Kind() == VALUE_UNSET ? "<hole>" : Text(store->slots[i]));
    return out;
  }
  static RValue ObjectOf(const RValue& primitive) {
    RValue wrapper;
    EXPECT_EQ(F_JS_ToObject(wrapper, primitive), 0);
    return wrapper;
  }
  static RValue Function(BuiltinRoutine routine) {
    return ObjectValue(JS_NewFunctionObject(routine, 0, false));
  }
  // `new Date(args...)` through the constructor's construct routine.
  static RValue NewDate(std::vector<RValue> args) {
    RValue date = Global("Date");
    auto* constructor = static_cast<CScriptRef*>(date.obj);
    RValue made;
    reinterpret_cast<JSConstructRoutine>(constructor->constructRoutine)(
        made, date.obj, nullptr, static_cast<int32_t>(args.size()), args.data());
    return made;
  }
  static std::string Iso(std::vector<RValue> args) {
    return StrOf(Call(NewDate(std::move(args)), "toISOString", {}));
  }
  // new RegExp(pattern[, flags]).
  static RValue NewRegExp(std::vector<RValue> args) {
    RValue regexp = Global("RegExp");
    auto* constructor = static_cast<CScriptRef*>(regexp.obj);
    RValue made;
    reinterpret_cast<JSConstructRoutine>(constructor->constructRoutine)(
        made, regexp.obj, nullptr, static_cast<int32_t>(args.size()), args.data());
    return made;
  }
  static std::string Text(const RValue& v) {
    RValue s;
    if (F_JS_ToString(s, v) != 0) return "<no text>";
    return RValue_StringOrEmpty(s);
  }
};

// ---------------------------------------------------------------------------
// Array

using Texts = std::vector<std::string>;

// Callbacks of the iteration tests: each records its arguments.
std::vector<std::string> g_calls;

void RecordReduce(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  std::string line;
  for (int32_t i = 0; i < argc && i < 3; ++i) {
    if (i > 0) line += ',';
    line += std::to_string(static_cast<int>(RValue_ToReal(args[i])));
  }
  g_calls.push_back(line);
  RValue_SetReal(result, RValue_ToReal(args[0]) + RValue_ToReal(args[1]));
}

// The default order as a comparefn: every comparison converts both elements.
void CompareAsTexts(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, JS_SortCompareDefault(&args[0], &args[1]));
}

void CompareHalf(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, 0.5);
}

void CompareNumbers(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, RValue_ToReal(args[0]) - RValue_ToReal(args[1]));
}

int g_comparisons = 0;
void CompareThenThrow(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (++g_comparisons > 3) Error_RuntimeText("compare failed");
  RValue_SetReal(result, RValue_ToReal(args[0]) - RValue_ToReal(args[1]));
}

KZObjectBase* g_shrunk = nullptr;
void CompareAndShrink(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  JS_PutProperty(g_shrunk, RValue_Real(0), "length", false);
  RValue_SetReal(result, 1);
}

void IsPositive(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetBool(result, RValue_ToReal(args[0]) > 0);
}

TEST_F(JsLibraryTest, ArrayJoinAndConcat) {
  RValue one = ArrayOfValues({Real(1), Real(2)});
  EXPECT_EQ(StrOf(Call(one, "join", {})), "1,2");
  EXPECT_EQ(StrOf(Call(one, "join", {Undefined()})), "1undefined2");
  EXPECT_EQ(Text(one), "1,2");  // toString goes through join
  RValue empty = ArrayOfValues({Kind(VALUE_NULL), Undefined()});
  EXPECT_EQ(StrOf(Call(empty, "join", {Str("-")})), "-");
  RValue holes = ArrayOfValues({Real(1)});
  JS_Array_SetElement(JS_ArrayElementStore(holes.obj), 3, Real(4));  // 1, undefined, hole, 4
  EXPECT_EQ(Elements(holes), (Texts{"1", "undefined", "<hole>", "4"}));
  EXPECT_EQ(StrOf(Call(holes, "join", {})), "1,,4");  // the hole drops the separator after it

  RValue spread = ArrayOfValues({Real(2), Real(3)});
  JS_Array_SetElement(JS_ArrayElementStore(spread.obj), 3, Real(5));
  RValue joined = Call(ArrayOfValues({Real(1)}), "concat", {spread, Real(4)});
  EXPECT_EQ(Elements(joined), (Texts{"1", "2", "3", "5", "4"}));  // spread holes are closed
  EXPECT_EQ(Get(joined, "4").Kind(), static_cast<uint32_t>(VALUE_STRING));
}

TEST_F(JsLibraryTest, ArraySort) {
  const struct {
    std::vector<RValue> values;
    std::vector<RValue> args;
    Texts sorted;
  } cases[] = {
      {{Real(3), Real(1), Real(2)}, {}, {"1", "2", "3"}},
      {{Real(10), Real(9)}, {}, {"10", "9"}},  // string order
      {{Undefined(), Real(2), Undefined(), Real(1)}, {}, {"1", "2", "undefined", "undefined"}},
      {{Real(10), Real(9), Real(100)}, {Function(CompareNumbers)}, {"9", "10", "100"}},
      {{Real(2), Real(1)}, {Function(CompareHalf)}, {"2", "1"}},  // 0.5 reads as equal
  };
  for (const auto& c : cases) {
    RValue array = ArrayOfValues(c.values);
    RValue result = Call(array, "sort", c.args);
    EXPECT_EQ(result.obj, array.obj);
    EXPECT_EQ(Elements(array), c.sorted);
  }

  // The default order converts each primitive once; the unstable order of elements with equal
  // texts (1 and "1", true and "true") must still be the one the per-comparison form reaches.
  const std::vector<RValue> mixed = {Real(1), Str("1"), RValue_Bool(true), Str("true"),
                                     Kind(VALUE_NULL), Str("null"), Undefined(), Real(10),
                                     Str("10"), Real(1), Str("1"), RValue_Bool(true), Real(-0.5)};
  RValue byDefault = ArrayOfValues(mixed);
  RValue byCompare = ArrayOfValues(mixed);
  Call(byDefault, "sort", {});
  Call(byCompare, "sort", {Function(CompareAsTexts)});
  KZObjectBase* a = JS_ArrayElementStore(byDefault.obj);
  KZObjectBase* b = JS_ArrayElementStore(byCompare.obj);
  for (size_t i = 0; i < mixed.size(); ++i) {
    EXPECT_EQ(a->slots[i].Kind(), b->slots[i].Kind()) << i;
    EXPECT_EQ(Text(a->slots[i]), Text(b->slots[i])) << i;
  }

  // A comparefn that throws leaves the elements partly sorted, all of them kept.
  RValue partial = ArrayOfValues({Real(5), Real(4), Real(3), Real(2), Real(1)});
  g_comparisons = 0;
  EXPECT_EQ(ErrorOf([&] { Call(partial, "sort", {Function(CompareThenThrow)}); }),
            "compare failed");
  Texts left = Elements(partial);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Texts{"1", "2", "3", "4", "5"}));

  // A comparefn that shrinks the array stops the sort before a slot is read again.
  RValue shrinking = ArrayOfValues({Real(3), Real(2), Real(1)});
  g_shrunk = shrinking.obj;
  EXPECT_EQ(ErrorOf([&] { Call(shrinking, "sort", {Function(CompareAndShrink)}); }),
            "Array.prototype.sort : the comparison function changed the array");
  EXPECT_EQ(ErrorOf([&] { Call(shrinking, "sort", {Real(1)}); }),
            "Could not call comparison function from Array.prototype.sort");
}

TEST_F(JsLibraryTest, ArrayIterationAndFolds) {
  RValue empty = ArrayOfValues({});
  EXPECT_TRUE(RValue_ToBool(Call(empty, "every", {Function(IsPositive)})));
  EXPECT_FALSE(RValue_ToBool(Call(empty, "some", {Function(IsPositive)})));
  EXPECT_EQ(ErrorOf([&] { Call(empty, "every", {Real(1)}); }),
            "Could not call comparison function from Array.prototype.every");
  EXPECT_EQ(ErrorOf([&] { Call(empty, "map", {}); }),
            "Could not call comparison function from Array.prototype.map");

  RValue mixed = ArrayOfValues({Real(1), Real(-2), Real(3)});
  EXPECT_FALSE(RValue_ToBool(Call(mixed, "every", {Function(IsPositive)})));
  EXPECT_TRUE(RValue_ToBool(Call(mixed, "some", {Function(IsPositive)})));
  EXPECT_EQ(Elements(Call(mixed, "filter", {Function(IsPositive)})), (Texts{"1", "3"}));
  EXPECT_EQ(Elements(Call(mixed, "map", {Function(IsPositive)})), (Texts{"true", "false", "true"}));

  RValue numbers = ArrayOfValues({Real(10), Real(20), Real(30)});
  g_calls.clear();
  EXPECT_EQ(Call(numbers, "reduce", {Function(RecordReduce)}).real, 60);
  EXPECT_EQ(g_calls, (Texts{"10,20,1", "30,30,2"}));  // elements 0 and 1, index 1 first
  g_calls.clear();
  EXPECT_EQ(Call(numbers, "reduce", {Function(RecordReduce), Real(1)}).real, 61);
  EXPECT_EQ(g_calls.front(), "1,10,0");
  g_calls.clear();
  EXPECT_EQ(Call(numbers, "reduceRight", {Function(RecordReduce)}).real, 60);
  EXPECT_EQ(g_calls.front(), "30,20,1");
}

TEST_F(JsLibraryTest, ArrayEditingMembers) {
  RValue a = ArrayOfValues({Real(1)});
  EXPECT_EQ(Call(a, "push", {Real(2)}).real, 2);           // the store path
  EXPECT_EQ(Call(a, "push", {Real(3), Real(4)}).real, 4);  // the generic path
  EXPECT_EQ(Elements(a), (Texts{"1", "2", "3", "4"}));
  EXPECT_EQ(Call(a, "pop", {}).real, 4);
  EXPECT_EQ(Call(a, "shift", {}).real, 1);
  EXPECT_EQ(Elements(a), (Texts{"2", "3"}));
  Call(a, "reverse", {});
  EXPECT_EQ(Elements(a), (Texts{"3", "2"}));

  RValue front = ArrayOfValues({Real(1)});
  EXPECT_EQ(Call(front, "unshift", {Str("a"), Str("b")}).real, 3);
  EXPECT_EQ(Elements(front), (Texts{"a", "b", "1"}));

  RValue letters = ArrayOfValues({Str("a"), Str("b"), Str("c"), Str("d")});
  RValue removed = Call(letters, "splice", {Real(1), Real(2), Str("x")});
  EXPECT_EQ(Elements(removed), (Texts{"b", "c"}));
  EXPECT_EQ(Elements(letters), (Texts{"a", "x", "d"}));
  EXPECT_EQ(Elements(Call(letters, "splice", {Real(1)})), Texts{});  // deletes nothing
  Call(letters, "splice", {Real(0), Real(0), Str("p"), Str("q")});
  EXPECT_EQ(Elements(letters), (Texts{"p", "q", "a", "x", "d"}));

  RValue gap = ArrayOfValues({Real(0), Real(1)});
  JS_Array_SetElement(JS_ArrayElementStore(gap.obj), 3, Real(3));  // 0, 1, hole, 3
  ASSERT_EQ(Elements(gap), (Texts{"0", "1", "<hole>", "3"}));
  EXPECT_EQ(Elements(Call(gap, "slice", {Real(1)})), (Texts{"1", "<hole>", "3"}));
  EXPECT_EQ(Elements(Call(gap, "slice", {Real(-1)})), (Texts{"3"}));

  RValue found = ArrayOfValues({Real(1), Real(2), Real(1)});
  EXPECT_EQ(Call(found, "indexOf", {Real(1), Real(-1)}).real, -1);
  EXPECT_EQ(Call(found, "indexOf", {Real(1), Real(1)}).real, 2);
  EXPECT_EQ(Call(found, "lastIndexOf", {Real(1), Real(100)}).real, 2);
  EXPECT_EQ(Call(found, "lastIndexOf", {Str("1")}).real, -1);  // strict equality

  RValue array = Global("Array");
  EXPECT_FALSE(RValue_ToBool(Call(array, "isArray", {})));
  RValue wrapper;
  ASSERT_EQ(F_JS_ToObject(wrapper, Str("ab")), 0);
  EXPECT_FALSE(RValue_ToBool(Call(array, "isArray", {wrapper})));
  EXPECT_TRUE(RValue_ToBool(Call(array, "isArray", {found})));
}

// ---------------------------------------------------------------------------
// String

TEST_F(JsLibraryTest, StringObjectCountsUtf16Units) {
  RValue hello;
  ASSERT_EQ(F_JS_ToObject(hello, RValue_String("h\xC3\xA9llo")), 0);
  EXPECT_STREQ(hello.obj->className, "String");
  EXPECT_EQ(Get(hello, "length").real, 5);
  EXPECT_EQ(StrOf(Get(hello, "1")), "\xC3\xA9");
  EXPECT_EQ(StrOf(Get(hello, "4")), "o");
  EXPECT_EQ(Get(hello, "5").Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Get(hello, "01").Kind(), static_cast<uint32_t>(VALUE_UNSET));  // not an index text
  std::vector<std::string> names;
  JS_PropertyIterator walk(hello.obj, PROPERTY_ENUMERABLE);
  for (RValue name; walk.Next(name);) names.push_back(RValue_StringOrEmpty(name));
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  RValue primitive;
  JS_GetOwnProperty(hello.obj, primitive, "[[PrimitiveValue]]");
  EXPECT_EQ(StrOf(primitive), "h\xC3\xA9llo");
  EXPECT_EQ(Text(hello), "h\xC3\xA9llo");

  const char* grin = "\xF0\x9F\x98\x80";  // U+1F600
  RValue face;
  ASSERT_EQ(F_JS_ToObject(face, RValue_String(grin)), 0);
  EXPECT_EQ(Get(face, "length").real, 2);
  EXPECT_EQ(OnString(grin, "charCodeAt", {Real(0)}).real, 0xD83D);
  EXPECT_EQ(OnString(grin, "charCodeAt", {Real(1)}).real, 0xDE00);
  EXPECT_EQ(StrOf(OnString(grin, "charAt", {Real(0)})), "\xED\xA0\xBD");  // the lone unit
}

TEST_F(JsLibraryTest, StringMembers) {
  const struct {
    const char* text;
    const char* name;
    std::vector<RValue> args;
    std::string expected;
  } cases[] = {
      {"abc", "charAt", {Real(5)}, ""},
      {"abc", "charAt", {Real(1)}, "b"},
      {"abc", "charCodeAt", {Real(-1)}, "0"},
      {"abc", "charCodeAt", {Real(4294967296.0)}, "0"},  // a huge position stays outside
      {"abcabc", "indexOf", {Str("c"), Real(3)}, "5"},
      {"abcabc", "indexOf", {Str("x")}, "-1"},
      {"abc", "indexOf", {Str(""), Real(10)}, "3"},
      {"abcabc", "lastIndexOf", {Str("a")}, "3"},
      {"abcabc", "lastIndexOf", {Str("a"), Real(-1)}, "-1"},
      {"abc", "lastIndexOf", {Str("abcd")}, "-1"},
      {"abcdef", "slice", {Real(-2)}, "ef"},
      {"abcdef", "slice", {Real(4), Real(1)}, ""},
      {"abcdef", "substring", {Real(4), Real(1)}, "bcd"},
      {"abcdef", "substring", {Real(-3), Undefined()}, "abcdef"},
      {"h\xC3\xA9llo", "slice", {Real(1), Real(2)}, "\xC3\xA9"},
      {"  a b  ", "trim", {}, "a b"},
      {"   ", "trim", {}, ""},
      {"\x0B" "a ", "trim", {}, "\x0B" "a"},
      {"\xC3\x80" "A", "toLowerCase", {}, "\xC3\xA0" "a"},
      {"\xC3\xA0" "1", "toUpperCase", {}, "\xC3\x80" "1"},
      {"a", "concat", {Str("b"), Real(1)}, "ab1"},
      {"a", "localeCompare", {Str("b")}, "-1"},
      {"\xC3\xA9", "localeCompare", {Str("z")}, "1"},  // unsigned bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(OnString(c.text, c.name, c.args)), c.expected) << c.name << " on " << c.text;
  EXPECT_EQ(ErrorOf([&] { OnString("a", "toLocaleUpperCase", {}); }), "unimplemented function");
  RValue plain;
  JS_InitOrdinaryObject(plain);
  RValue prototype = PrototypeOf(Global("String"));
  EXPECT_EQ(ErrorOf([&] { Call(prototype, "toString", {}, &plain); }), "NoMessage");
}

TEST_F(JsLibraryTest, StringFromCharCode) {
  const struct {
    std::vector<RValue> codes;
    std::string text;
  } cases[] = {
      {{Real(0xD83D), Real(0xDE00)}, "\xF0\x9F\x98\x80"},
      {{Real(65), Real(0), Real(66)}, "A"},
      {{Real(0x7F)}, "\x7F"},
      {{Real(0xE000)}, "\xEE\x80\x80"},
      {{Real(0xD8C0), Real(0xDC00)}, "\xF1\x80\x80\x80"},  // U+40000
      {{Real(65 + 65536), Real(-1)}, "A\xEF\xBF\xBF"},
      {{Real(0xD800), Real(0x41)}, "A"},  // a high surrogate before a letter is dropped
      {{Real(0xDC00)}, "\xED\xB0\x80"},
      {{Real(JS_NaN()), Real(66)}, ""},
  };
  RValue string = Global("String");
  for (const auto& c : cases) {
    RValue text = Call(string, "fromCharCode", c.codes);
    EXPECT_EQ(StrOf(text), c.text);
  }
}

// ---------------------------------------------------------------------------
// RegExp

TEST_F(JsLibraryTest, RegExpConstructionAndText) {
  EXPECT_EQ(ErrorOf([&] { NewRegExp({Str("a"), Str("gg")}); }), "malformed flags in RegExp");
  EXPECT_EQ(ErrorOf([&] { NewRegExp({Str("a"), Str("x")}); }), "malformed flags in RegExp");
  EXPECT_NE(ErrorOf([&] { NewRegExp({Str("(")}); }), "");  // PCRE's own compile text
  RValue rx = NewRegExp({Str("a/b"), Str("ig")});
  EXPECT_EQ(StrOf(Call(rx, "toString", {})), "/a/b/gi");
  EXPECT_EQ(ErrorOf([&] { NewRegExp({rx, Str("g")}); }),
            "flags is not undefined at RegExp construction");
  RValue copy = NewRegExp({rx});
  EXPECT_EQ(StrOf(Call(copy, "toString", {})), "/a/b/gi");
  RValue own;
  JS_GetOwnProperty(copy.obj, own, "lastIndex");
  EXPECT_EQ(own.flags & 7u, static_cast<uint32_t>(PROPERTY_WRITABLE));

  // The prototype is a "RegExp" without a pattern.
  RValue prototype = PrototypeOf(Global("RegExp"));
  EXPECT_EQ(ErrorOf([&] { Call(prototype, "exec", {Str("a")}); }), "NoMessage");
  EXPECT_EQ(ErrorOf([&] { Call(prototype, "test", {Str("a")}); }), "NoMessage");
}

TEST_F(JsLibraryTest, RegExpExecAndTest) {
  // "." matches one byte: the first of a two-byte character; "index" counts bytes.
  RValue dot = NewRegExp({Str("\xC3\xA9|.b")});
  RValue m = Call(dot, "exec", {Str("ab\xC3\xA9")});
  EXPECT_EQ(Get(m, "index").real, 0);
  RValue byte = Call(NewRegExp({Str("[^a-z]")}), "exec", {Str("ab\xC3\xA9")});
  EXPECT_EQ(Get(byte, "index").real, 2);
  EXPECT_EQ(StrOf(Get(byte, "0")), "\xC3");

  RValue global = NewRegExp({Str("b(\\d)"), Str("g")});
  RValue first = Call(global, "exec", {Str("ab1b2")});
  EXPECT_EQ(Elements(first), (Texts{"b1", "1"}));
  EXPECT_EQ(Get(global, "lastIndex").real, 3);
  EXPECT_EQ(StrOf(Get(first, "input")), "ab1b2");
  EXPECT_EQ(Elements(Call(global, "exec", {Str("ab1b2")})), (Texts{"b2", "2"}));
  EXPECT_EQ(Call(global, "exec", {Str("ab1b2")}).Kind(), static_cast<uint32_t>(VALUE_NULL));
  EXPECT_EQ(Get(global, "lastIndex").real, 0);

  RValue once = NewRegExp({Str("(x)?c")});
  EXPECT_EQ(Elements(Call(once, "exec", {Str("abc")})), (Texts{"c", "undefined"}));
  EXPECT_EQ(Get(once, "lastIndex").real, 3);  // written though not global
  JS_PutProperty(once.obj, RValue_Real(1), "lastIndex", false);
  EXPECT_TRUE(RValue_ToBool(Call(once, "test", {Str("abc")})));
  EXPECT_EQ(Get(once, "lastIndex").real, 1);  // test leaves it
}

TEST_F(JsLibraryTest, StringMatchReplaceSearch) {
  RValue empty = Call(ObjectOf(Str("abc")), "match", {NewRegExp({Str(""), Str("g")})});
  EXPECT_EQ(Elements(empty), (Texts{"", "", "", ""}));  // one per position plus one
  EXPECT_EQ(Call(ObjectOf(Str("abc")), "match", {Str("z")}).Kind(),
            static_cast<uint32_t>(VALUE_NULL));
  EXPECT_EQ(Call(ObjectOf(Str("xxab")), "search", {Str("a")}).real, 2);

  std::string groups13 = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";  // 12 groups: 13 pairs
  std::string groups11 = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)";        // 11 pairs
  const struct {
    const char* text;
    RValue search;
    RValue replacement;
    const char* expected;
  } cases[] = {
      {"aaa", Str("a"), Str("$&$&"), "aaaa"},
      {"aaa", NewRegExp({Str("a"), Str("g")}), Str("b"), "bbb"},
      {"aaa", NewRegExp({Str("z")}), Str("b"), "aaa"},
      {"abc", Str("b"), Str("[$`|$'|$$|$1|$]"), "a[a|c|$|$1|$]c"},
      {"abcdefghijkl", NewRegExp({Str(groups13.c_str())}), Str("$12"), "l"},
      {"abcdefghij", NewRegExp({Str(groups11.c_str())}), Str("$12"), ""},
      {"abcdefgh", NewRegExp({Str("(a)(b)(c)(d)(e)(f)(g)(h)")}), Str("$12"), "a2"},
      {"ab", NewRegExp({Str("(a)")}), Str("[$9]"), "[]b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StrOf(Call(ObjectOf(Str(c.text)), "replace", {c.search, c.replacement})),
              c.expected)
        << c.text;

  // Past 100 matches the rest stay as they were.
  std::string many(150, 'a');
  std::string replaced =
      StrOf(Call(ObjectOf(Str(many.c_str())), "replace", {NewRegExp({Str("a"), Str("g")}), Str("b")}));
  EXPECT_EQ(replaced, std::string(100, 'b') + std::string(50, 'a'));
}

TEST_F(JsLibraryTest, StringSplit) {
  const struct {
    const char* text;
    std::vector<RValue> args;
    Texts pieces;
  } cases[] = {
      {"", {Str("")}, {}},
      {"a,b,c", {Str(","), Real(2)}, {"a", "b"}},
      {"a,b,c", {Str(",")}, {"a", "b", "c"}},
      {"ab", {Str("")}, {"a", "b"}},
      {"a1b2c", {NewRegExp({Str("(\\d)")})}, {"a", "1", "b", "2", "c"}},
      {"a,b", {Undefined()}, {"a,b"}},
      {"a,b", {}, {"a,b"}},
      {"a,b", {Str(","), Real(0)}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Elements(Call(ObjectOf(Str(c.text)), "split", c.args)), c.pieces) << c.text;
}

std::string g_longText;
void LongText(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetString(result, g_longText.c_str());
}

// Patterns from outside: catastrophic backtracking and deep recursion end at
// PCRE's limits as no match, and a pattern that never matches is one scan.
TEST_F(JsLibraryTest, RegExpLimitsBoundTheWork) {
  std::string as(30, 'a');
  EXPECT_EQ(Call(NewRegExp({Str("(a+)+b")}), "exec", {Str(as.c_str())}).Kind(),
            static_cast<uint32_t>(VALUE_NULL));
  std::string forty(40, 'a');
  EXPECT_FALSE(RValue_ToBool(Call(NewRegExp({Str("(a|aa)*c")}), "test", {Str(forty.c_str())})));
  std::string deep(1000000, 'a');
  EXPECT_EQ(Call(NewRegExp({Str("(a|b)*c")}), "exec", {Str(deep.c_str())}).Kind(),
            static_cast<uint32_t>(VALUE_NULL));
  // A split of 1 MB by a pattern that never matches is one scan, not one per byte (which
  // would take minutes). The subject is an object whose toString gives the text: a String
  // object would hold a member per unit.
  g_longText.assign(1 << 20, 'a');
  RValue subject;
  JS_InitOrdinaryObject(subject);
  JS_SetMember(subject.obj, "toString", Function(LongText), PROPERTY_WRITABLE);
  RValue pieces = Call(PrototypeOf(Global("String")), "split", {NewRegExp({Str("x")})}, &subject);
  ASSERT_EQ(Elements(pieces).size(), 1u);
  EXPECT_EQ(StrOf(Get(pieces, "0")).size(), g_longText.size());
  g_longText.clear();
}

// ---------------------------------------------------------------------------
// Date

TEST_F(JsLibraryTest, DateConstructionAndIsoText) {
  const double day = 86400000.0;
  const struct {
    std::vector<RValue> args;
    const char* text;
  } cases[] = {
      {{Real(0)}, "1970-01-01T00:00:00.000Z"},
      {{Real(365 * day)}, "1971-01-01T00:00:00.000Z"},
      {{Real(2020), Real(2), Real(1)}, "2020-03-01T00:00:00.000Z"},
      {{Real(99), Real(0)}, "1999-01-01T00:00:00.000Z"},
      {{Real(2020), Real(12), Real(1)}, "2021-01-01T00:00:00.000Z"},
      {{Real(2000), Real(1), Real(29), Real(23), Real(59), Real(58), Real(7)},
       "2000-02-29T23:59:58.007Z"},
      {{Str("2020-01-02T03:04:05:678+01:00")}, "2020-01-02T04:04:05.678Z"},
      {{Real(-1)}, "1969-12-31T-1:-1:-1.-01Z"},  // fmod keeps the sign of the dividend
  };
  for (const auto& c : cases) EXPECT_EQ(Iso(c.args), c.text);

  for (double bad : {JS_NaN(), kInf, 1e300})
    EXPECT_EQ(ErrorOf([&] { Iso({Real(bad)}); }), "NoMessage") << bad;
  RValue plain;
  JS_InitOrdinaryObject(plain);
  RValue prototype = PrototypeOf(Global("Date"));
  EXPECT_EQ(ErrorOf([&] { Call(prototype, "toISOString", {}, &plain); }), "NoMessage");
}

TEST_F(JsLibraryTest, DateStaticsAndStubs) {
  RValue date = Global("Date");
  const double nan = std::nan("");
  const struct {
    const char* name;
    std::vector<RValue> args;
    double expected;  // NaN: expect NaN
  } cases[] = {
      {"UTC", {Real(1970), Real(0)}, 0},
      {"UTC", {Real(nan), Real(0)}, nan},
      {"UTC", {Real(275760), Real(8), Real(13)}, 8.64e15},
      {"UTC", {Real(275760), Real(8), Real(14)}, nan},
      {"parse", {Str("2020-01-02T03:04:05:678+01:00")}, 1577937845678.0},
      {"parse", {Str("2020-01-02T03:04:05.678Z")}, 1577934245000.0},  // no milliseconds after a dot
      {"parse", {Str("2020")}, 1577836800000.0},
      {"parse", {Str("")}, 0},
      {"parse", {Str("soon")}, 0},
      {"parse", {}, 0},
  };
  for (const auto& c : cases) {
    const double r = Call(date, c.name, c.args).real;
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r)) << c.name;
    else
      EXPECT_EQ(r, c.expected) << c.name << " " << (c.args.empty() ? "" : Text(c.args[0]));
  }
  EXPECT_EQ(std::fmod(Call(date, "now", {}).real, 1000), 0);

  RValue now = NewDate({});
  for (const char* stub : {"getTime", "valueOf", "toString", "toJSON"})
    EXPECT_EQ(ErrorOf([&] { Call(now, stub, {}); }), "unimplemented function") << stub;
  EXPECT_EQ(ErrorOf([&] {
              RValue out;
              JS_CallFunction(nullptr, nullptr, out, date.obj, 0, nullptr);
            }),
            "unimplemented function");  // Date as a function prints through the stub
}

// ---------------------------------------------------------------------------
// Math

TEST_F(JsLibraryTest, MathExtremesPowerAndRounding) {
  const double nan = std::nan("");
  const struct {
    const char* name;
    std::vector<RValue> args;
    double expected;  // NaN: expect NaN
    bool negativeZero = false;
  } cases[] = {
      {"max", {}, -kInf},
      {"min", {}, kInf},
      {"max", {Real(1), Real(nan), Real(3)}, nan},
      {"min", {Str("4"), Real(2), Real(3)}, 2},
      {"pow", {Real(nan), Real(0)}, 1},
      {"pow", {Real(-8), Real(1.0 / 3)}, nan},
      {"pow", {Real(-0.0), Real(-3)}, -kInf},
      {"pow", {Real(-0.0), Real(3)}, -0.0, true},
      {"pow", {Real(-kInf), Real(-3)}, -0.0, true},
      {"pow", {Real(1), Real(kInf)}, nan},
      {"pow", {Real(0.5), Real(-kInf)}, kInf},
      {"pow", {Real(2), Real(10)}, 1024},
      {"pow", {Real(2)}, nan},
      {"round", {Real(2.5)}, 2},
      {"round", {Real(-2.5)}, -2},
      {"round", {Real(-0.5)}, 0},
      {"round", {Real(3e9)}, 0},
      {"round", {Real(kInf)}, 0},
      {"sqrt", {}, nan},
      {"sqrt", {Real(-1)}, nan},
      {"acos", {Real(2)}, nan},
      {"atan2", {Real(1)}, nan},
      {"abs", {Str("-3")}, 3},
  };
  for (const auto& c : cases) {
    RValue r = Math(c.name, c.args);
    ASSERT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_REAL)) << c.name;
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r.real)) << c.name << " gave " << r.real;
    else
      EXPECT_EQ(r.real, c.expected) << c.name;
    if (c.negativeZero) {
      EXPECT_TRUE(std::signbit(r.real)) << c.name;
    }
  }
  // round(-0.5) is +0 printed as "0", not "-0".
  EXPECT_EQ(Text(Math("round", {Real(-0.5)})), "0");
}

TEST_F(JsLibraryTest, MathConstantsRandomAndAttributes) {
  RValue math = Global("Math");
  EXPECT_EQ(Get(math, "PI").real, 3.141592653589793);
  EXPECT_EQ(Get(math, "SQRT1_2").real, 0.7071067811865476);
  // The missing-argument NaN has every bit set but the sign.
  RValue nan = Math("sin", {});
  uint64_t bits;
  memcpy(&bits, &nan.real, sizeof bits);
  EXPECT_EQ(bits, UINT64_C(0x7FFFFFFFFFFFFFFF));

  bool aboveOne = false;
  for (int i = 0; i < 200; ++i) {
    double r = Math("random", {}).real;
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 32767);
    aboveOne = aboveOne || r > 1;
  }
  EXPECT_TRUE(aboveOne);  // the range is [0, 32767), not [0, 1)

  // Members carry attributes 0: a write is refused and the value stays.
  EXPECT_EQ(JS_PutProperty(math.obj, RValue_Real(3), "PI", false), 0);
  EXPECT_EQ(Get(math, "PI").real, 3.141592653589793);
  RValue own;
  JS_GetOwnProperty(Variable_GetGlobalObject(), own, "Math");
  EXPECT_EQ(own.flags & 7u, 0u);
}

TEST_F(JsLibraryTest, MathArgumentThatCannotConvertThrows) {
  RValue plain;
  JS_InitOrdinaryObject(plain);
  // An object whose valueOf and toString give objects has no number.
  RValue noNumber = Call(Global("Object"), "create", {ObjectValue(nullptr)});
  ASSERT_EQ(noNumber.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(ErrorOf([&] { Math("abs", {noNumber}); }), "NoMessage");
}

// ---------------------------------------------------------------------------
// Boolean

TEST_F(JsLibraryTest, BooleanPrototypeAndWrappers) {
  RValue prototype = PrototypeOf(Global("Boolean"));
  ASSERT_EQ(prototype.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(StrOf(Call(prototype, "toString", {})), "false");
  RValue off = Call(prototype, "valueOf", {});
  ASSERT_EQ(off.Kind(), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_FALSE(RValue_ToBool(off));

  RValue wrapper;
  ASSERT_EQ(F_JS_ToObject(wrapper, RValue_Bool(true)), 0);
  EXPECT_EQ(wrapper.obj->prototype, prototype.obj);
  EXPECT_EQ(StrOf(Call(wrapper, "toString", {})), "true");
  EXPECT_TRUE(RValue_ToBool(Call(wrapper, "valueOf", {})));
  EXPECT_EQ(Text(wrapper), "true");  // ToPrimitive reaches valueOf through the prototype

  RValue plain;
  JS_InitOrdinaryObject(plain);
  EXPECT_EQ(ErrorOf([&] { Call(prototype, "toString", {}, &plain); }),
            "Boolean.toString : object is not a Boolean");
  EXPECT_EQ(ErrorOf([&] { Call(prototype, "valueOf", {}, &plain); }),
            "Boolean.valueOf : object is not a Boolean");

  // A "Boolean" object without its primitive value.
  plain.obj->className = "Boolean";
  EXPECT_EQ(StrOf(Call(prototype, "toString", {}, &plain)), "unknown-bool");
  RValue fn = Get(prototype, "valueOf");
  RValue kept = RValue_Real(42);
  JS_CallFunction(plain.obj, plain.obj, kept, fn.obj, 0, nullptr);
  EXPECT_EQ(kept.Kind(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(kept.real, 42);
}

TEST_F(JsLibraryTest, BooleanMembersCannotBeDeletedOrReplaced) {
  RValue prototype = PrototypeOf(Global("Boolean"));
  RValue deleted;
  JS_DeleteProperty(prototype.obj, deleted, "toString", false);
  EXPECT_FALSE(RValue_ToBool(deleted));
  EXPECT_EQ(JS_PutProperty(prototype.obj, RValue_Real(1), "toString", false), 0);
  EXPECT_TRUE(JS_IsCallable(Get(prototype, "toString")));
  EXPECT_EQ(Get(prototype, "constructor").obj, Global("Boolean").obj);
}

// ---------------------------------------------------------------------------
// Number

TEST_F(JsLibraryTest, NumberToStringInRadices) {
  const struct {
    double v;
    std::vector<RValue> args;
    const char* text;
  } cases[] = {
      {255, {Real(16)}, "ff"},       {-255, {Real(2)}, "-11111111"}, {3.75, {Real(2)}, "11.11"},
      {0.5, {Real(2)}, "0.1"},       {-0.5, {Real(2)}, "-0.1"},      {10, {Real(10)}, "10"},
      {10, {}, "10"},                {0.1, {Undefined()}, "0.1"},    {35, {Real(36)}, "z"},
      {JS_NaN(), {Real(2)}, "NaN"},  {-kInf, {Real(16)}, "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(StrOf(OnNumber(c.v, "toString", c.args)), c.text) << c.v;

  // 0.5 in radix 3 never ends; the digits stop at their bound.
  std::string third = StrOf(OnNumber(0.5, "toString", {Real(3)}));
  EXPECT_EQ(third.rfind("0.1111", 0), 0u);
  EXPECT_LE(third.size(), 1280u);

  EXPECT_EQ(ErrorOf([&] { OnNumber(10, "toString", {Real(1)}); }),
            "Number.prototype.toString radix must be between 2 and 36 inclusive.");
  RValue plain;
  JS_InitOrdinaryObject(plain);
  RValue prototype = PrototypeOf(Global("Number"));
  EXPECT_EQ(ErrorOf([&] { Call(prototype, "toString", {}, &plain); }),
            "Cannot use Number.prototype.toString on an object which is not of type Number.");
}

TEST_F(JsLibraryTest, NumberPrintfForms) {
  const struct {
    double v;
    const char* name;
    std::vector<RValue> args;
    std::string text;
  } cases[] = {
      {1e21, "toFixed", {Real(2)}, "1e+21"},
      {-1e21, "toFixed", {Real(0)}, "-1000000000000000000000"},
      {1.25, "toFixed", {Real(1)}, "1.2"},  // the stored double lies just under 1.25
      {2.5, "toFixed", {}, "2"},
      {JS_NaN(), "toFixed", {Real(2)}, "NaN"},
      {123.456, "toExponential", {Real(2)}, "1.23e+02"},
      {5, "toExponential", {}, "5.00000e+00"},
      {123, "toPrecision", {Real(5)}, "123.00"},
      {0.000123, "toPrecision", {Real(2)}, "0.00012"},
      {0.5, "toPrecision", {}, "0.5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StrOf(OnNumber(c.v, c.name, c.args)), c.text) << c.name << " of " << c.v;

  // 308 integer digits and 20 fraction digits: printed whole, not cut at a buffer.
  std::string huge = StrOf(OnNumber(-1e308, "toFixed", {Real(20)}));
  EXPECT_EQ(huge.size(), 1u + 309u + 1u + 20u);
  EXPECT_EQ(huge.substr(huge.size() - 21), ".00000000000000000000");

  const struct {
    const char* name;
    double digits;
    const char* message;
  } errors[] = {
      {"toFixed", 21, "Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
      {"toFixed", -1, "Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
      {"toExponential", 21,
       "Number.prototype.toExponential fraction digits should be >= 1 and <= 20"},
      {"toPrecision", 0, "Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
      {"toPrecision", 1e300, "Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
  };
  for (const auto& e : errors)
    EXPECT_EQ(ErrorOf([&] { OnNumber(1, e.name, {Real(e.digits)}); }), e.message) << e.name;
  EXPECT_EQ(StrOf(OnNumber(1, "toFixed", {Real(0)})), "1");  // 0 passes despite the text
}

TEST_F(JsLibraryTest, NumberConstructorAndValueOf) {
  RValue number = Global("Number");
  RValue none;
  JS_CallFunction(nullptr, nullptr, none, number.obj, 0, nullptr);
  EXPECT_EQ(none.Kind(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(none.real, 0);
  RValue args[] = {Str("12")};
  RValue called;
  JS_CallFunction(nullptr, nullptr, called, number.obj, 1, args);
  EXPECT_EQ(called.real, 12);
  // Called as a function, Number keeps the conversion's kind: a hexadecimal text past 32 bits
  // is an int64, as the conversion makes it.
  RValue hex[] = {Str("0x80000000")};
  RValue wide;
  JS_CallFunction(nullptr, nullptr, wide, number.obj, 1, hex);
  EXPECT_EQ(wide.Kind(), static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(wide.v64, 0x80000000ll);

  auto* constructor = static_cast<CScriptRef*>(number.obj);
  ASSERT_NE(constructor->constructRoutine, nullptr);
  RValue seven[] = {Real(7)};
  RValue made;
  reinterpret_cast<JSConstructRoutine>(constructor->constructRoutine)(made, number.obj, nullptr, 1,
                                                                      seven);
  ASSERT_EQ(made.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(Call(made, "valueOf", {}).real, 7);
  EXPECT_EQ(Text(made), "7");

  RValue plain;
  JS_InitOrdinaryObject(plain);
  RValue prototype = PrototypeOf(number);
  EXPECT_EQ(ErrorOf([&] { Call(prototype, "valueOf", {}, &plain); }), "NoMessage");
  EXPECT_EQ(Call(prototype, "valueOf", {}).real, 0);  // the prototype wraps 0

  EXPECT_EQ(Get(number, "MIN_VALUE").real, std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(Get(number, "NEGATIVE_INFINITY").real, -kInf);
}

}  // namespace

}  // namespace js_library_test
