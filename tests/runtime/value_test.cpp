// Script values: copy and free rules, string holders, conversions with their
// error texts, the text form and its recursion guard, argument getters, text
// helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/object.h"
#include "runtime/text.h"
#include "runtime/value_support.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace value_test {

using namespace test;

namespace {

using ValueTest = ValueFixture;

// A struct whose "toString" and number come from the test.
struct TestStruct : KZObjectBase {
  explicit TestStruct(int32_t type = OBJECT_STRUCT) : KZObjectBase(type) {}
  bool CallToString(RValue& result) override {
    if (printSelf) {
      RValue self;
      self.kind = VALUE_OBJECT;
      self.obj = this;
      std::string text = TextOf(self) + "!";
      RValue_SetString(result, text.c_str());
      return true;
    }
    if (text == nullptr) return false;
    RValue_SetString(result, text);
    return true;
  }
  int ToNumber(RValue& out) override {
    out.Free();
    out.kind = VALUE_REAL;
    out.real = number;
    return 0;
  }
  const char* text = nullptr;  // toString result; null: no toString member
  bool printSelf = false;      // toString prints the struct itself
  double number = 0.0;         // result of the number conversion
};

// Counts deletions of owned pointers.
struct Owned : OwnedPointer {
  explicit Owned(int* counter) : deleted(counter) {}
  ~Owned() override { ++*deleted; }
  int* deleted;
};

double NaN() {
  return std::numeric_limits<double>::quiet_NaN();
}
double Inf() {
  return std::numeric_limits<double>::infinity();
}

// ---------------------------------------------------------------------------
// Strings, copy, assign, free

TEST_F(ValueTest, SharedStringIsFreedAtTheSecondRelease) {
  // A text too long for the pools lives in a heap block, which the sanitizer
  // and the allocator's totals both see.
  const std::string text(1000, 's');
  RValue a = Str(text.c_str());
  RValue b;
  b.CopyFrom(a);
  RefCountedString* holder = a.str;
  ASSERT_EQ(holder, b.str);
  EXPECT_EQ(holder->refcount, 2);
  EXPECT_EQ(holder->length, 1000);
  const uint64_t blocks = MemoryManager_GetStats().headerBlocks;

  a.Free();
  EXPECT_EQ(a.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(a.v64, 0);
  EXPECT_EQ(holder->refcount, 1);
  EXPECT_EQ(MemoryManager_GetStats().headerBlocks, blocks);
  EXPECT_EQ(RValue_GetCString(b), text);
  b.Free();
  EXPECT_EQ(b.str, nullptr);
  EXPECT_EQ(MemoryManager_GetStats().headerBlocks, blocks - 1);
}

TEST_F(ValueTest, StringOverStringAssignmentMovesBothCounts) {
  const std::string longText(1000, 'x');  // heap blocks, so the allocator's totals see frees
  RValue a = Str(longText.c_str());
  RValue b = Str("other");
  RValue keep = b;
  const uint64_t blocks = MemoryManager_GetStats().headerBlocks;

  // Kind bits above the mask and flags travel with the value.
  b.kind |= 0x2000000;
  b.flags = 0x5;
  a = b;
  EXPECT_EQ(a.str, b.str);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.flags, 0x5u);
  EXPECT_EQ(b.str->refcount, 3);
  EXPECT_EQ(MemoryManager_GetStats().headerBlocks, blocks - 1) << "old holder freed at its last";

  // Over the holder it already has: the count ends where it started.
  a = keep;
  EXPECT_EQ(keep.str->refcount, 3);

  // From an uncounted view of its own holder (as a built-in's argument is): the holder must
  // gain its reference before it loses one, or the text dies under the view.
  RValue only = Str(longText.c_str());
  RValue view;
  memcpy(static_cast<void*>(&view), &only, sizeof(RValue));
  only = view;
  EXPECT_EQ(only.str->refcount, 1);
  EXPECT_EQ(RValue_GetCString(only), longText);
  view.kind = VALUE_UNDEFINED;  // the view never owned a reference

  // A null holder on either side.
  RValue nullText;
  nullText.kind = VALUE_STRING;
  nullText.str = nullptr;
  RValue nullCopy = Str("x");
  nullCopy = nullText;
  EXPECT_EQ(nullCopy.Kind(), VALUE_STRING);
  EXPECT_EQ(nullCopy.str, nullptr);
  nullCopy = keep;
  EXPECT_EQ(RValue_GetCString(nullCopy), std::string("other"));
}

TEST_F(ValueTest, MakersAndTextAccess) {
  RValue v = Str("old");
  v.flags = 0x7;
  RValue_SetString(v, "new");
  EXPECT_EQ(v.flags, 0u);
  EXPECT_STREQ(RValue_GetCString(v), "new");

  RValue fresh;
  fresh.flags = 0x5;
  RValue_MakeString(fresh, "kept flags");
  EXPECT_EQ(fresh.flags, 0x5u);

  RValue none;
  RValue_SetString(none, nullptr);
  ASSERT_EQ(none.Kind(), VALUE_STRING);
  ASSERT_NE(none.str, nullptr);
  EXPECT_EQ(none.str->text, nullptr);
  EXPECT_EQ(none.str->length, 0);
  EXPECT_EQ(RValue_GetCString(none), nullptr);
  EXPECT_STREQ(RValue_StringOrEmpty(none), "");
  EXPECT_STREQ(RValue_StringOrEmpty(Real(1)), "");
  EXPECT_EQ(RValue_GetCString(Real(1)), nullptr);

  RValue s;
  s.AssignString("compiled");
  EXPECT_STREQ(RValue_GetCString(s), "compiled");

  RValue u = Str("x");
  u.Free();
  RValue_SetUnset(u);
  EXPECT_EQ(u.kind, static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_EQ(u.flags, 0u);
  EXPECT_EQ(RefCountedString_Release(nullptr), nullptr);
}

TEST_F(ValueTest, ShortTextsLiveInTheirHolder) {
  // Up to 7 bytes the text sits in the holder's own block; from 8 on it has a block of its own.
  // Either way the text, its length and its release are the same to every reader.
  const std::string source = "abcdefghijklmnop";
  for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{16}}) {
    SCOPED_TRACE(n);
    RValue v;
    RValue_MakeStringN(v, source.data(), n);
    ASSERT_EQ(v.Kind(), VALUE_STRING);
    RefCountedString* holder = v.str;
    EXPECT_EQ(holder->TextIsInside(), n < 8);
    EXPECT_EQ(holder->length, static_cast<int32_t>(n));
    EXPECT_EQ(std::string(RValue_GetCString(v)), source.substr(0, n));
    RValue copy = v;  // one holder, two references: freed once, at the second release
    v.Free();
    EXPECT_EQ(std::string(RValue_GetCString(copy)), source.substr(0, n));
  }
  RValue none;
  RValue_SetString(none, nullptr);  // a null text stays null, not an empty inside text
  EXPECT_EQ(none.str->text, nullptr);
  EXPECT_FALSE(none.str->TextIsInside());
}

TEST_F(ValueTest, ArrayReferencesAndOwnerStamps) {
  Array_SetOwnerStamp(0x55);
  RValue a;
  RValue_SetNewArray(a, 2);
  RefDynamicArrayOfRValue* array = a.arr;
  EXPECT_EQ(array->refCount, 1);
  EXPECT_EQ(array->owner, 0u);  // made without an owner
  EXPECT_EQ(RValue_ToReal(array->items[1]), 0.0);

  RValue b = a;  // copy adds a reference and stamps the owner
  EXPECT_EQ(array->refCount, 2);
  EXPECT_EQ(array->owner, 0x55u);

  b = a;  // same array on both sides: the count stays right
  EXPECT_EQ(array->refCount, 2);
  b = b;
  EXPECT_EQ(array->refCount, 2);

  b.Free();  // lowers the count, never frees
  EXPECT_EQ(array->refCount, 1);

  RValue c;
  RValue_SetNewArray(c, 0);
  Array_SetOwnerStamp(0x77);
  c.Free();  // an unowned array is stamped on release too
  EXPECT_NE(RefDynamicArrayOfRValue_New(), nullptr);
}

TEST_F(ValueTest, OwnedPointersAreDeletedOnlyWithTheOwnedFlag) {
  int deleted = 0;
  Owned kept(&deleted);
  {
    RValue borrowed = Ptr(&kept);
    RValue copy = borrowed;
    EXPECT_EQ(copy.ptr, &kept);
  }
  EXPECT_EQ(deleted, 0);
  {
    RValue owned = Ptr(new Owned(&deleted));
    owned.flags = VALUE_FLAG_OWNED;
    RValue copy = owned;  // a copy borrows: the pointer is deleted once, with the original
    EXPECT_EQ(copy.flags & VALUE_FLAG_OWNED, 0u);
  }
  EXPECT_EQ(deleted, 1);
}

TEST_F(ValueTest, KindsWithoutPayloadCopyKindAndFlagsOnly) {
  RValue source = Kind(VALUE_VEC3);
  source.v64 = 1234;
  source.flags = 0x3;
  RValue dest;
  dest.v64 = 99;
  dest.CopyFrom(source);
  EXPECT_EQ(dest.kind, static_cast<uint32_t>(VALUE_VEC3));
  EXPECT_EQ(dest.flags, 0x3u);
  EXPECT_EQ(dest.v64, 99);

  // High bits of the kind word are carried but every test masks them.
  RValue tagged = Str("t");
  tagged.kind |= 0x5000000;
  RValue copy = tagged;
  EXPECT_EQ(copy.Kind(), VALUE_STRING);
  EXPECT_EQ(tagged.str->refcount, 2);
}

TEST_F(ValueTest, KindNames) {
  struct Case {
    uint32_t kind;
    const char* name;
  };
  const Case cases[] = {{0, "number"},        {1, "string"},    {2, "array"},     {3, "ptr"},
                        {4, "vec3"},          {5, "undefined"}, {6, "struct"},    {7, "int32"},
                        {8, "vec4"},          {9, "vec44"},     {10, "int64"},    {11, "accessor"},
                        {12, "null"},         {13, "bool"},     {14, "iterator"}, {15, "unknown"},
                        {0xFFFFFF, "unknown"}};
  for (const Case& c : cases) {
    RValue v = Kind(c.kind);
    EXPECT_STREQ(RValue_KindName(v), c.name) << c.kind;
  }
  TestStruct method(OBJECT_METHOD);
  TestStruct plain;
  EXPECT_STREQ(RValue_KindName(ObjectValue(&method)), "method");
  EXPECT_STREQ(RValue_KindName(ObjectValue(&plain)), "struct");
}

// ---------------------------------------------------------------------------
// Conversions

// One conversion case: the result with errors raised (when there is no error)
// and with errors suppressed, and the exact error text ("" for none).
template <typename T>
struct ConversionCase {
  const char* label;
  RValue value;
  T expected;
  const char* error;
};

template <typename T, typename Fn>
void CheckConversions(const std::vector<ConversionCase<T>>& cases, Fn convert) {
  for (const ConversionCase<T>& c : cases) {
    SCOPED_TRACE(c.label);
    T result{};
    std::string error = ErrorOf([&] { result = convert(c.value); });
    EXPECT_EQ(error, c.error);
    {
      ErrorSuppressScope quiet;
      Error_ClearOccurred();
      result = convert(c.value);
      EXPECT_EQ(Error_Occurred(), c.error[0] != '\0');
    }
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(result));
        continue;
      }
    }
    EXPECT_EQ(result, c.expected);
  }
}

TEST_F(ValueTest, ToReal) {
  TestStruct object;
  object.number = 7.5;
  RValue nullText;
  RValue_MakeString(nullText, nullptr);
  CheckConversions<double>(
      {
          {"real", Real(2.5), 2.5, ""},
          {"bool", Bool(true), 1.0, ""},
          {"text with tail", Str("12abc"), 12.0, ""},
          {"text with spaces", Str("  -3.5"), -3.5, ""},
          {"text without number", Str("abc"), 0.0, "unable to convert string \"abc\" to number"},
          {"null text", nullText, 0.0, ""},
          {"array", ArrayOf({}), 0.0, "REAL argument is array"},
          {"ptr word", Ptr(reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF})), -1.0, ""},
          {"undefined", Undefined(), 0.0, "REAL argument is undefined"},
          {"object", ObjectValue(&object), 7.5, ""},
          {"int32", Int32(-4), -4.0, ""},
          {"int64", Int64(INT64_C(1) << 40), 1099511627776.0, ""},
          {"unset", Unset(), 0.0, "REAL argument is unset"},
          {"vec3", Kind(VALUE_VEC3), 0.0, "REAL argument incorrect type 4"},
          {"null", Kind(VALUE_NULL), 0.0, "REAL argument incorrect type 12"},
      },
      RValue_ToReal);
}

TEST_F(ValueTest, ToInt32) {
  TestStruct object;
  object.number = -7.9;
  CheckConversions<int32_t>(
      {
          {"2.9", Real(2.9), 2, ""},
          {"-2.9", Real(-2.9), -2, ""},
          {"2^32 + 5 keeps the low word", Real(4294967301.0), 5, ""},
          {"beyond 64 bits", Real(1e30), 0, ""},
          {"NaN", Real(NaN()), 0, ""},
          {"hex text stops at x", Str("0x10"), 0, ""},
          {"saturates like a 32-bit long", Str("5000000000"), INT32_MAX, ""},
          {"no digits", Str("abc"), 0, "unable to convert string \"abc\" to integer"},
          {"array", ArrayOf({}), 0, "I32 argument is array"},
          {"undefined", Undefined(), 0, "I32 argument is undefined"},
          {"object", ObjectValue(&object), -7, ""},
          {"int64 low word", Int64((INT64_C(1) << 32) + 7), 7, ""},
          {"unset", Unset(), 0, "I32 argument is unset"},
          {"accessor", Kind(VALUE_ACCESSOR), 0, "I32 argument incorrect type 11"},
      },
      RValue_ToInt32);
}

TEST_F(ValueTest, ToInt64) {
  CheckConversions<int64_t>(
      {
          {"-2.9", Real(-2.9), -2, ""},
          {"beyond 64 bits", Real(1e30), INT64_MIN, ""},
          {"-infinity", Real(-Inf()), INT64_MIN, ""},
          {"-2^63 fits", Real(-9223372036854775808.0), INT64_MIN, ""},
          {"2^63 does not", Real(9223372036854775808.0), INT64_MIN, ""},
          {"largest below 2^63", Real(9223372036854774784.0), INT64_C(9223372036854774784), ""},
          {"NaN", Real(NaN()), INT64_MIN, ""},
          {"text", Str("123456789012"), INT64_C(123456789012), ""},
          {"no digits", Str("x"), 0, "unable to convert string \"x\" to int64"},
          {"int32 sign-extended", Int32(-1), -1, ""},
          {"ptr word sign-extended", Ptr(reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF})), -1, ""},
          {"array", ArrayOf({}), 0, "INT64 argument is array"},
          {"undefined", Undefined(), 0, "I64 argument is undefined"},
          {"unset", Unset(), 0, "I64 argument is unset"},
          {"vec4", Kind(VALUE_VEC4), 0, "I64 argument incorrect type 8"},
      },
      RValue_ToInt64);
}

TEST_F(ValueTest, ToBool) {
  TestStruct object;
  object.number = 0.7;
  CheckConversions<bool>(
      {
          {"TRUE", Str("TRUE"), true, ""},
          {"false", Str("false"), false, ""},
          {"0.6", Str("0.6"), true, ""},
          {"0.5", Str("0.5"), false, ""},
          {"yes", Str("yes"), false, "unable to convert string \"yes\" to bool"},
          {"true with a blank", Str(" true"), false, "unable to convert string \" true\" to bool"},
          {"undefined", Undefined(), false, ""},
          {"0.51", Real(0.51), true, ""},
          {"NaN", Real(NaN()), false, ""},
          {"int32 1", Int32(1), true, ""},
          {"int32 -1", Int32(-1), false, ""},
          {"int64", Int64(INT64_C(1) << 40), true, ""},
          {"object", ObjectValue(&object), true, ""},
          {"ptr", Ptr(nullptr), false, "bool argument is ptr"},
          {"array", ArrayOf({}), false, "bool argument is array"},
          {"unset", Unset(), false, "bool argument is unset"},
          {"null", Kind(VALUE_NULL), false, "bool argument incorrect type 12"},
      },
      RValue_ToBool);
}

TEST_F(ValueTest, ToPtr) {
  TestStruct object;
  void* wide = reinterpret_cast<void*>(uintptr_t{0x123456789A});
  auto ptr = [](uintptr_t p) { return reinterpret_cast<void*>(p); };
  CheckConversions<void*>(
      {
          {"ff", Str("ff"), ptr(255), ""},
          {"0x10", Str("0x10"), ptr(16), ""},
          {"no hex digits", Str("zz"), ptr(0), ""},
          {"3.9", Real(3.9), ptr(3), ""},
          {"ptr keeps 64 bits", Ptr(wide), wide, ""},
          {"object pointer", ObjectValue(&object), &object, ""},
          {"int64 low word", Int64((INT64_C(1) << 32) + 1), ptr(1), ""},
          {"undefined", Undefined(), nullptr, "PTR argument is undefined"},
          {"array", ArrayOf({}), nullptr, "PTR argument is array"},
          {"unset", Unset(), nullptr, "PTR argument is unset"},
      },
      RValue_ToPtr);
}

TEST_F(ValueTest, ParseBool) {
  struct Case {
    const char* text;
    bool ok;
    bool result;
  };
  const Case cases[] = {{"tRuE", true, true}, {"FALSE", true, false},  {"1e3", true, true},
                        {"-4", true, false},  {"truex", false, false}, {"", false, false}};
  for (const Case& c : cases) {
    bool result = !c.result;
    EXPECT_EQ(String_ParseBool(c.text, &result), c.ok) << c.text;
    EXPECT_EQ(result, c.result) << c.text;
  }
}

TEST_F(ValueTest, ObjectNumberConversion) {
  struct Case {
    const char* text;
    double real;      // NaN stands for the ToNumber NaN
    int64_t integer;  // used when isInt64
    bool isInt64;
  };
  const Case cases[] = {{" 12 ", 12, 0, false},
                        {"12abc", NaN(), 0, false},
                        {"", 0, 0, false},
                        {"0x10", 16, 0, false},
                        {"0x80000000", 0, INT64_C(0x80000000), true},
                        {"a", NaN(), 0, false},
                        {"Infinityx", NaN(), 0, false},
                        {"-Infinity", -Inf(), 0, false},
                        {"\xC2\xA0 7\t", 7, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RValue out;
    ASSERT_EQ(F_JS_ToNumber(out, Str(c.text)), 0);
    if (c.isInt64) {
      ASSERT_EQ(out.Kind(), VALUE_INT64);
      EXPECT_EQ(out.v64, c.integer);
    } else if (std::isnan(c.real)) {
      ASSERT_EQ(out.Kind(), VALUE_REAL);
      EXPECT_EQ(out.v64, INT64_C(0x7FFFFFFFFFFFFFFF));
    } else {
      ASSERT_EQ(out.Kind(), VALUE_REAL);
      EXPECT_EQ(out.real, c.real);
    }
  }
}

// ---------------------------------------------------------------------------
// Text form

TEST_F(ValueTest, TextForms) {
  struct Case {
    const char* label;
    RValue value;
    const char* text;
  };
  TestStruct named;
  named.text = "S";
  TestStruct silent;
  const Case cases[] = {
      {"3.0", Real(3.0), "3"},
      {"3.5", Real(3.5), "3.50"},
      {"-0.0", Real(-0.0), "0"},
      {"1e20", Real(1e20), "100000000000000000000.00"},
      {"-2^63", Real(-9223372036854775808.0), "-9223372036854775808"},
      {"NaN", Real(NaN()), "NaN"},
      {"infinity", Real(Inf()), "inf"},
      {"bool true", Bool(true), "1"},
      {"bool false", Bool(false), "0"},
      {"int32", Int32(-7), "-7"},
      {"int64", Int64(INT64_C(1) << 40), "1099511627776"},
      {"-4999.0", Real(-4999.0), "-4999"},
      {"2^53", Real(9007199254740992.0), "9007199254740992"},
      {"int32 least", Int32(INT32_MIN), "-2147483648"},
      {"int32 zero", Int32(0), "0"},
      {"int64 least", Int64(INT64_MIN), "-9223372036854775808"},
      {"int64 most", Int64(INT64_MAX), "9223372036854775807"},
      {"undefined", Undefined(), "undefined"},
      {"string at top level", Str("abc"), "abc"},
      {"null text", Str(nullptr), ""},
      {"array of string and real", ArrayOf({Str("a"), Real(1)}), "[ \"a\",1 ]"},
      {"empty array", ArrayOf({}), "[  ]"},
      {"nested array", ArrayOf({ArrayOf({Real(1), Real(2)}), Str("x")}), "[ [ 1,2 ],\"x\" ]"},
      {"ptr", Ptr(reinterpret_cast<void*>(uintptr_t{0x1234})), "0000000000001234"},
      {"null object", ObjectValue(nullptr), "null"},
      {"struct with toString", ObjectValue(&named), "S"},
      {"struct without toString", ObjectValue(&silent), ""},
      {"struct in array", ArrayOf({ObjectValue(&named)}), "[ S ]"},
      {"vec3", Kind(VALUE_VEC3), ""},
      {"null", Kind(VALUE_NULL), ""},
      {"iterator", Kind(VALUE_ITERATOR), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextOf(c.value), c.text) << c.label;

  EXPECT_EQ(ErrorOf([] { TextOf(Unset()); }), "STRING argument is unset");
  RValue nullArray = Kind(VALUE_ARRAY);
  EXPECT_EQ(TextOf(nullArray), "\"Warning: recursive array found\"");
}

// An array value whose elements are set after it exists (so it can hold itself).
RValue NewArray(int32_t length) {
  RValue v;
  RValue_SetNewArray(v, length);
  return v;
}

TEST_F(ValueTest, SelfContainingValuesPrintAWarningAndEnd) {
  const std::string warning = "\"Warning: recursive array found\"";

  RValue first = NewArray(1);
  first.arr->items[0] = first;
  EXPECT_EQ(TextOf(first), "[ " + warning + " ]");

  // Reached after a sibling was printed: the marks alone would not stop this.
  RValue second = NewArray(2);
  second.arr->items[0] = Real(1);
  second.arr->items[1] = second;
  EXPECT_EQ(TextOf(second), "[ 1," + warning + " ]");

  RValue outer = NewArray(2);
  RValue inner = NewArray(2);
  outer.arr->items[0] = Str("o");
  outer.arr->items[1] = inner;
  inner.arr->items[0] = Real(2);
  inner.arr->items[1] = outer;
  EXPECT_EQ(TextOf(outer), "[ \"o\",[ 2," + warning + " ] ]");

  // Shared but not cyclic: printed in full each time.
  RValue leaf = ArrayOf({Real(1)});
  RValue twice = ArrayOf({leaf, leaf});
  EXPECT_EQ(TextOf(twice), "[ [ 1 ],[ 1 ] ]");
  EXPECT_EQ(TextOf(twice), "[ [ 1 ],[ 1 ] ]");

  TestStruct self;
  self.printSelf = true;
  EXPECT_EQ(TextOf(ObjectValue(&self)), "\"Warning: recursive struct found\"!");
  EXPECT_EQ(TextOf(ArrayOf({ObjectValue(&self)})), "[ \"Warning: recursive struct found\"! ]");
}

TEST_F(ValueTest, TextFormKeepsTheSharedVisitCounters) {
  RValue pair = ArrayOf({Real(1), Real(2)});
  TextOf(pair);
  // Enter (1), between the elements (2), after the last (3).
  EXPECT_EQ(ValueVisit_State().counter, 3u);
  EXPECT_EQ(ValueVisit_State().arrayThreshold, 3u);
  EXPECT_EQ(pair.arr->visitStamp, 1u);

  TestStruct s;
  s.text = "s";
  TextOf(ObjectValue(&s));
  EXPECT_EQ(s.printStamp, 4u);
  EXPECT_EQ(ValueVisit_State().counter, 5u);
  EXPECT_EQ(ValueVisit_State().structThreshold, 5u);
}

TEST_F(ValueTest, TextFormRecoversWhenToStringThrows) {
  struct Throwing : KZObjectBase {
    bool CallToString(RValue& result) override {
      Error_Runtime("toString failed");
      return false;
    }
  } thrower;
  RValue holder = ArrayOf({Str("q"), ObjectValue(&thrower)});
  EXPECT_EQ(ErrorOf([&] { TextOf(holder); }), "toString failed");
  // Nesting depth and chain are back to the top level: strings are unquoted
  // and the array prints again.
  EXPECT_EQ(TextOf(Str("q")), "q");
  holder.arr->items[1] = Real(3);
  EXPECT_EQ(TextOf(holder), "[ \"q\",3 ]");
}

TEST_F(ValueTest, StringBuilderAppends) {
  StringBuilder builder;
  builder.Append(nullptr);
  EXPECT_EQ(builder.text, nullptr);
  builder.Append("n=");
  builder.AppendValue(Real(2.5));
  builder.Append(", a=");
  builder.AppendValue(ArrayOf({Str("x"), Int32(4)}));
  EXPECT_STREQ(builder.text, "n=2.50, a=[ \"x\",4 ]");
  EXPECT_EQ(builder.length, static_cast<int32_t>(strlen(builder.text)));
  EXPECT_LT(builder.length, builder.capacity);

  EXPECT_EQ(ErrorOf([&] { builder.AppendValue(Undefined()); }),
            "unable to add undefined to a string");
  EXPECT_STREQ(builder.text, "n=2.50, a=[ \"x\",4 ]");

  std::string big(100000, 'z');
  builder.Append(big.c_str());
  EXPECT_EQ(builder.length, static_cast<int32_t>(19 + big.size()));
  EXPECT_EQ(std::string(builder.text).substr(19), big);
}

// ---------------------------------------------------------------------------
// Argument getters

TEST_F(ValueTest, ArgumentGettersConvertAndNameTheRunningBuiltin) {
  RunningFunctionScope running("my_builtin");
  TestStruct object;
  object.number = 3.75;
  RValue args[] = {Str("abc"), Str("-5"), Str("5"), Str("5abc"), Undefined(), ObjectValue(&object)};

  EXPECT_EQ(ErrorOf([&] { Arg_GetReal(args, 0); }),
            "my_builtin argument 1 incorrect type (string) expecting a Number (KZGR)");
  EXPECT_EQ(ErrorOf([&] { Arg_GetReal(args, 1); }),
            "my_builtin argument 2 incorrect type (string) expecting a Number (KZGR)");
  EXPECT_EQ(Arg_GetReal(args, 2), 5.0);
  EXPECT_EQ(Arg_GetFloat(args, 1), -5.0f);
  EXPECT_EQ(Arg_GetReal(args, 5), 3.75);
  EXPECT_EQ(Arg_GetInt32(args, 5), 3);
  EXPECT_EQ(ErrorOf([&] { Arg_GetInt32(args, 3); }),
            "my_builtin argument 4 unable to convert to integer from provided string (5abc), "
            "result is nan");
  EXPECT_EQ(ErrorOf([&] { Arg_GetInt32(args, 4); }),
            "my_builtin argument 5 incorrect type (undefined) expecting a Number (KZGI32)");
  EXPECT_EQ(ErrorOf([&] { Arg_GetInt64(args, 4); }),
            "my_builtin argument 5 incorrect type (undefined) expecting a Number");
  EXPECT_EQ(ErrorOf([&] { Arg_GetUInt32(args, 0); }),
            "my_builtin argument 1 incorrect type (string) expecting a Number (KZGU32)");
  EXPECT_EQ(ErrorOf([&] { Arg_GetFloat(args, 0); }),
            "my_builtin argument 1 incorrect type (string) expecting a Number (KZGF)");
  EXPECT_EQ(ErrorOf([&] { Arg_GetBool(args, 0); }),
            "my_builtin argument 1 incorrect type (string) expecting a Boolean (KZGB)");
  EXPECT_EQ(ErrorOf([&] { Arg_GetPtr(args, 0); }),
            "my_builtin argument 1 incorrect type (string) expecting a Number or Pointer");
  EXPECT_EQ(ErrorOf([&] { Arg_GetString(args, 4); }),
            "my_builtin argument 5 incorrect type (undefined) expecting a String (KZGS)");

  {
    // The innermost running built-in is named.
    RunningFunctionScope inner("inner_builtin");
    EXPECT_EQ(ErrorOf([&] { Arg_GetReal(args, 0); }),
              "inner_builtin argument 1 incorrect type (string) expecting a Number (KZGR)");
  }
  EXPECT_STREQ(Function_GetRunningName(), "my_builtin");

  // Neutral results when errors are suppressed.
  ErrorSuppressScope quiet;
  EXPECT_EQ(Arg_GetReal(args, 0), 0.0);
  EXPECT_EQ(Arg_GetInt32(args, 3), 0);
  EXPECT_EQ(Arg_GetBool(args, 0), false);
  EXPECT_EQ(Arg_GetPtr(args, 0), reinterpret_cast<void*>(UINTPTR_MAX));
  EXPECT_STREQ(Arg_GetString(args, 4), "");
}

TEST_F(ValueTest, ArgumentGetterNumberRules) {
  RValue args[] = {Real(2.9),         Real(-1.0),          Real(4294967295.0),
                   Bool(true),        Real(NaN()),         Int64((INT64_C(1) << 32) + 3),
                   Str("0x80000000"), Str("0xFFFFFFFFFF"), Real(0.5),
                   Real(3.7)};
  EXPECT_EQ(Arg_GetInt32(args, 0), 2);
  EXPECT_EQ(Arg_GetInt32(args, 5), 3);
  EXPECT_EQ(Arg_GetUInt32(args, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Arg_GetUInt32(args, 2), 0xFFFFFFFFu);
  EXPECT_EQ(Arg_GetInt64(args, 5), (INT64_C(1) << 32) + 3);
  EXPECT_EQ(Arg_GetInt64(args, 6), INT64_C(0x80000000));
  EXPECT_EQ(Arg_GetInt64(args, 7), INT64_C(0xFFFFFFFFFF));
  EXPECT_TRUE(Arg_GetBool(args, 3));
  EXPECT_FALSE(Arg_GetBool(args, 8));
  RValue nanBool = Kind(VALUE_BOOL);
  nanBool.real = NaN();
  EXPECT_TRUE(Arg_GetBool(&nanBool, 0));  // a bool NaN counts as true
  EXPECT_EQ(Arg_GetPtr(args, 9), reinterpret_cast<void*>(uintptr_t{3}));
  EXPECT_EQ(Arg_GetFloat(args, 0), 2.9f);
  // Narrowing beyond the float range is defined: infinity of the sign, or the largest float
  // while round-to-nearest still reaches it.
  const float maxFloat = std::numeric_limits<float>::max();
  RValue wide[] = {Real(1e300), Real(-1e300), Str("1e39"), Real(double(maxFloat) * (1 + 1e-9))};
  EXPECT_EQ(Arg_GetFloat(wide, 0), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Arg_GetFloat(wide, 1), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(Arg_GetFloat(wide, 2), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Arg_GetFloat(wide, 3), maxFloat);
}

TEST_F(ValueTest, ArgGetStringTextsStayValidUntilReset) {
  RValue args[] = {Real(1.5), Str("own"), Int64(-42), Bool(false), Real(1e300)};
  const char* own = Arg_GetString(args, 1);
  EXPECT_EQ(own, args[1].str->text);  // a string's own text, not a copy
  const char* first = Arg_GetString(args, 0);
  EXPECT_STREQ(first, "1.50");
  EXPECT_STREQ(Arg_GetString(args, 2), "-42");
  EXPECT_STREQ(Arg_GetString(args, 3), "0");
  // Enough long texts to outgrow the scratch area several times over.
  std::vector<const char*> texts;
  for (int i = 0; i < 200; ++i)
    texts.push_back(Arg_GetString(args, 4));
  EXPECT_STREQ(first, "1.50");
  for (const char* t : texts)
    ASSERT_EQ(strlen(t), 304u);
  Text_ScratchReset();
  EXPECT_STREQ(Arg_GetString(args, 0), "1.50");
}

// ---------------------------------------------------------------------------
// Errors and text helpers

TEST_F(ValueTest, ErrorRuntimeThrowsOrRecords) {
  EXPECT_EQ(ErrorOf([] { Error_Runtime("value %d of %s", 3, "%n%s"); }), "value 3 of %n%s");
  EXPECT_EQ(ErrorOf([] { Error_RuntimeText("100% sure %s"); }), "100% sure %s");
  std::string longText(5000, 'm');
  EXPECT_EQ(ErrorOf([&] { Error_Runtime("%s", longText.c_str()); }).size(), 1023u);
  {
    ErrorSuppressScope quiet;
    EXPECT_FALSE(Error_Occurred());
    Error_Runtime("ignored");
    EXPECT_TRUE(Error_Occurred());
  }
  EXPECT_FALSE(Error_IsSuppressed());
}

TEST_F(ValueTest, TextHelpers) {
  char* dup = Text_Duplicate("dup");
  EXPECT_STREQ(dup, "dup");
  MemFree(dup);
  EXPECT_EQ(Text_Duplicate(nullptr), nullptr);

  char* ab = Text_Concat("a", "b");
  char* a = Text_Concat("a", nullptr);
  char* b = Text_Concat(nullptr, "b");
  EXPECT_STREQ(ab, "ab");
  EXPECT_STREQ(a, "a");
  EXPECT_STREQ(b, "b");
  EXPECT_EQ(Text_Concat(nullptr, nullptr), nullptr);
  MemFree(ab);
  MemFree(a);
  MemFree(b);

  char small[6];
  EXPECT_EQ(Text_Format(small, sizeof small, "%d-%s", 12, "abcdef"), 5);
  EXPECT_STREQ(small, "12-ab");
  EXPECT_EQ(Text_FormatN(small, sizeof small, "%d-%s", 12, "abcdef"), -1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(Text_FormatN(small, sizeof small, "%d", 12345), 5);
  EXPECT_STREQ(small, "12345");

  struct Case {
    int32_t value;
    int radix;
    const char* text;
  };
  const Case cases[] = {
      {-255, 10, "-255"}, {255, 16, "ff"}, {-1, 16, "ffffffff"}, {INT32_MIN, 10, "-2147483648"},
      {5, 2, "101"},      {0, 36, "0"},    {35, 36, "z"},        {7, 1, ""}};
  for (const Case& c : cases) {
    char buffer[34];
    EXPECT_STREQ(Text_IntToString(c.value, buffer, c.radix), c.text) << c.value << " " << c.radix;
  }

  EXPECT_EQ(Text_BoundedLength("abc", 10), 3u);
  EXPECT_EQ(Text_BoundedLength("abcdef", 4), 4u);
  EXPECT_STREQ(String_Empty(), "");
}

}  // namespace

}  // namespace value_test
