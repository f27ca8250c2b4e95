// The value operators of compiled code: result kinds and values by operand
// kinds, the error texts, comparisons with numbers, element access and the
// argument vector.
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/builtin_support.h"
#include "runtime/ops.h"

using namespace test;

namespace {

using OperatorTest = BuiltinFixture;

// The result of an operator: kind, number and text, or the error it raised.
struct Outcome {
  uint32_t kind;
  double number;     // real, bool, int32 or int64 payload as a double
  std::string text;  // string payload
  std::string error;
};

Outcome Evaluate(const std::function<RValue()>& op) {
  Outcome o{VALUE_UNDEFINED, 0.0, "", ""};
  try {
    RValue r = op();
    o.kind = r.Kind();
    switch (o.kind) {
      case VALUE_REAL:
      case VALUE_BOOL:
        o.number = r.real;
        break;
      case VALUE_INT32:
        o.number = r.v32;
        break;
      case VALUE_INT64:
        o.number = static_cast<double>(r.v64);
        break;
      case VALUE_STRING:
        o.text = RValue_StringOrEmpty(r);
        break;
      default:
        break;
    }
  } catch (const KZTKLException& e) {
    o.error = e.Message();
  }
  return o;
}

struct OperatorCase {
  const char* what;
  std::function<RValue()> op;
  uint32_t kind;
  double number;
  const char* text;
  const char* error;
};

TEST_F(OperatorTest, ResultKindsAndValues) {
  const double inf = std::numeric_limits<double>::infinity();
  OperatorCase cases[] = {
      {"int32 + int stays int32", [] { return Int32(3) + 1; }, VALUE_INT32, 4, "", ""},
      {"int32 + int wraps", [] { return Int32(INT32_MAX) + 1; }, VALUE_INT32, INT32_MIN, "", ""},
      {"int32 - int gives a real", [] { return Int32(3) - 1; }, VALUE_REAL, 2, "", ""},
      {"int32 + real value gives a real", [] { return Int32(3) + Real(0.5); }, VALUE_REAL, 3.5, "",
       ""},
      {"int32 + int64 value stays int32", [] { return Int32(3) + Int64(4); }, VALUE_INT32, 7, "",
       ""},
      {"int64 + int32 value stays int64", [] { return Int64(3) + Int32(4); }, VALUE_INT64, 7, "",
       ""},
      {"bool + real keeps bool", [] { return Bool(true) + Real(2); }, VALUE_BOOL, 3, "", ""},
      {"real + string parses", [] { return Real(1) + Str("2.5"); }, VALUE_REAL, 3.5, "", ""},
      {"real += text",
       [] {
         RValue a = Real(1);
         a += "2.5";
         return a;
       },
       VALUE_REAL, 3.5, "", ""},
      {"real += bad text",
       [] {
         RValue a = Real(1);
         a += "x";
         return a;
       },
       0, 0, "", "unable to convert string \"x\" to number"},
      {"string + string", [] { return Str("ab") + Str("cd"); }, VALUE_STRING, 0, "abcd", ""},
      {"string + missing text", [] { return Str("ab") + Str(nullptr); }, VALUE_STRING, 0, "ab", ""},
      {"string += text",
       [] {
         RValue a = Str("a");
         a += "b";
         return a;
       },
       VALUE_STRING, 0, "ab", ""},
      {"string + 1", [] { return Str("a") + 1; }, 0, 0, "", "unable to add a number to string"},
      {"undefined + 1", [] { return Undefined() + Real(1); }, 0, 0, "",
       "unable to add undefined to a string"},
      {"vec3 + 1", [] { return Kind(VALUE_VEC3) + 1; }, 0, 0, "",
       "invalid type for += lhs= (type=4), rhs=1 (type=0)"},
      {"string - real", [] { return Str("5") - Real(2); }, VALUE_REAL, 3, "", ""},
      {"int32 - int32", [] { return Int32(INT32_MIN) - Int32(1); }, VALUE_INT32, INT32_MAX, "", ""},
      {"int64 - real", [] { return Int64(5) - Real(0.5); }, VALUE_REAL, 4.5, "", ""},
      {"real *= string repeats", [] { return Real(3) * Str("ab"); }, VALUE_STRING, 0, "ababab", ""},
      {"int32 *= string repeats", [] { return Int32(2) * Str("x"); }, VALUE_STRING, 0, "xx", ""},
      {"0 *= string is empty", [] { return Real(0) * Str("x"); }, VALUE_STRING, 0, "", ""},
      {"string *= real",
       [] {
         RValue a = Str("ab");
         a *= Real(3);
         return a;
       },
       0, 0, "", "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"},
      {"int32 *= int64 gives int64",
       [] {
         RValue a = Int32(-2);
         a *= Int64(3);
         return a;
       },
       VALUE_INT64, -6, "", ""},
      {"int32 *= int32 wraps", [] { return Int32(65536) * Int32(65536); }, VALUE_INT32, 0, "", ""},
      {"int32 * real gives real", [] { return Int32(3) * Real(0.5); }, VALUE_REAL, 1.5, "", ""},
      {"int * value", [] { return 2 * Int32(3); }, VALUE_REAL, 6, "", ""},
      {"int32 / int32 truncates",
       [] {
         RValue a = Int32(7);
         a /= Int32(2);
         return a;
       },
       VALUE_INT32, 3, "", ""},
      {"int32 / int32 toward zero",
       [] {
         RValue a = Int32(-7);
         a /= Int32(2);
         return a;
       },
       VALUE_INT32, -3, "", ""},
      {"int32 / real",
       [] {
         RValue a = Int32(7);
         a /= Real(2);
         return a;
       },
       VALUE_REAL, 3.5, "", ""},
      {"int32 / int64",
       [] {
         RValue a = Int32(7);
         a /= Int64(2);
         return a;
       },
       VALUE_INT64, 3, "", ""},
      {"real / 0", [] { return Real(1) / 0.0; }, VALUE_REAL, inf, "", ""},
      {"double / value", [] { return 1.0 / Real(4); }, VALUE_REAL, 0.25, "", ""},
      {"int32 / int32 0",
       [] {
         RValue a = Int32(7);
         a /= Int32(0);
         return a;
       },
       0, 0, "", "unable to divide by 0"},
      {"int64 / int32 0",
       [] {
         RValue a = Int64(7);
         a /= Int32(0);
         return a;
       },
       0, 0, "", "unable to divide by 0"},
      {"int32 min / -1",
       [] {
         RValue a = Int32(INT32_MIN);
         a /= Int32(-1);
         return a;
       },
       0, 0, "", "integer overflow in division"},
      {"int64 min / -1",
       [] {
         RValue a = Int64(INT64_MIN);
         a /= Int64(-1);
         return a;
       },
       0, 0, "", "integer overflow in division"},
      {"real / pointer",
       [] {
         RValue a = Real(1);
         a /= Ptr(nullptr);
         return a;
       },
       0, 0, "", "invalid type for /= lhs=1 (type=0), rhs=0000000000000000 (type=3)"},
      {"real %= 2",
       [] {
         RValue a = Real(5.5);
         a %= Real(2);
         return a;
       },
       VALUE_REAL, 1.5, "", ""},
      {"real %= 0",
       [] {
         RValue a = Real(5);
         a %= Real(0);
         return a;
       },
       0, 0, "", "unable to mod by 0"},
      {"int32 %= int32 sign of dividend",
       [] {
         RValue a = Int32(-7);
         a %= Int32(3);
         return a;
       },
       VALUE_INT32, -1, "", ""},
      {"int32 %= 0",
       [] {
         RValue a = Int32(7);
         a %= Int32(0);
         return a;
       },
       0, 0, "", "unable to mod by 0"},
      {"int32 min %= -1",
       [] {
         RValue a = Int32(INT32_MIN);
         a %= Int32(-1);
         return a;
       },
       VALUE_INT32, 0, "", ""},
      {"int64 %= int32",
       [] {
         RValue a = Int64(10);
         a %= Int32(4);
         return a;
       },
       VALUE_INT64, 2, "", ""},
      {"string %= real",
       [] {
         RValue a = Str("7");
         a %= Real(4);
         return a;
       },
       VALUE_REAL, 3, "", ""},
      {"value + double", [] { return Int32(1) + 0.5; }, VALUE_REAL, 1.5, "", ""},
      {"value + float", [] { return Real(1) + 0.5f; }, VALUE_REAL, 1.5, "", ""},
      {"int - value", [] { return 10 - Int32(3); }, VALUE_REAL, 7, "", ""},
      {"double - value", [] { return 10.0 - Real(3); }, VALUE_REAL, 7, "", ""},
  };
  for (const OperatorCase& c : cases) {
    Outcome o = Evaluate(c.op);
    EXPECT_EQ(o.error, c.error) << c.what;
    if (*c.error != '\0') continue;
    EXPECT_EQ(o.kind, c.kind) << c.what;
    if (c.kind == VALUE_STRING) {
      EXPECT_EQ(o.text, c.text) << c.what;
    } else {
      EXPECT_EQ(o.number, c.number) << c.what;
    }
  }
}

// The real remainder answers exactly what fmod answers, sign of zero and NaN included, on both
// sides of the whole-number shortcut (2^53).
TEST_F(OperatorTest, RealRemainderIsFmods) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = 9007199254740992.0;  // 2^53
  const std::pair<double, double> cases[] = {
      {7, 3},        {-7, 3},      {7, -3},     {-7, -3},          {6, 3},
      {-6, 3},       {-0.0, 3},    {0, -3},     {4999, 5000},      {5000, 5000},
      {5.5, 2},      {-5.5, 2},    {7, 2.5},    {1e300, 7},        {big - 1, 3},
      {big, 3},      {-big, 7},    {big + 2, 5}, {3, big + 2},     {big - 1, big - 2},
      {inf, 3},      {3, inf},     {-3, -inf},  {nan, 3},          {3, nan},
      {-9007199254740991.0, -2}, {0.5, 0.25}, {1e-300, 3},
  };
  for (const auto& [x, y] : cases) {
    SCOPED_TRACE(std::to_string(x) + " % " + std::to_string(y));
    RValue a = Real(x);
    a %= Real(y);
    ASSERT_EQ(a.Kind(), VALUE_REAL);
    const double want = std::fmod(x, y);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(a.real));
    } else {
      EXPECT_EQ(a.real, want);
      EXPECT_EQ(std::signbit(a.real), std::signbit(want));
    }
  }
}

TEST_F(OperatorTest, FailedOperatorLeavesLeftSide) {
  ErrorSuppressScope quiet;
  RValue text = Str("a");
  text += 1;
  EXPECT_EQ(StrOf(text), "a");
  RValue n = Int32(9);
  n /= Int32(0);
  EXPECT_EQ(n.Kind(), VALUE_INT32);
  EXPECT_EQ(n.v32, 9);
  RValue s = Str("ab");
  s *= Real(2);
  EXPECT_EQ(StrOf(s), "ab");
}

TEST_F(OperatorTest, ComparisonsWithNumbers) {
  EXPECT_TRUE(Real(3.000001) == 3);
  EXPECT_TRUE(Int64(3) == INT64_C(3));
  EXPECT_TRUE(Real(2) < 3);
  EXPECT_FALSE(Real(3) < 3);
  EXPECT_TRUE(Real(3) <= 3);
  EXPECT_TRUE(Real(2.5) < 2.6);
  EXPECT_TRUE(Real(4) > 3);
  EXPECT_TRUE(Real(3) >= 3);
  EXPECT_TRUE(Real(3) >= 2.5);
  // Undefined has no order with a number.
  EXPECT_FALSE(Undefined() < 1);
  EXPECT_FALSE(Undefined() <= 1);
  EXPECT_FALSE(Undefined() == 0);
  EXPECT_TRUE(Undefined() != INT64_C(0));
  // The epsilon is the math built-ins' one.
  Math_SetEpsilon(0.5);
  EXPECT_TRUE(Real(3.4) == 3);
}

// Everything an operator leaves behind: the whole kind and flags words, the payload bits (a
// NaN's too) or the text, and the error it raised. The fast paths must match the full
// routines in all of it.
struct Trace {
  uint32_t kind = 0;
  uint32_t flags = 0;
  uint64_t bits = 0;
  std::string text;
  std::string error;
  bool operator==(const Trace&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Trace& t) {
  return out << "kind " << t.kind << " flags " << t.flags << " bits " << std::hex << t.bits
             << std::dec << " text '" << t.text << "' error '" << t.error << "'";
}

Trace TraceOf(const RValue& v, std::string error = "") {
  Trace t;
  t.kind = v.kind;
  t.flags = v.flags;
  if (v.Kind() == VALUE_STRING) {
    t.text = RValue_StringOrEmpty(v);
  } else {
    t.bits = static_cast<uint64_t>(v.v64);
  }
  t.error = std::move(error);
  return t;
}

// Runs op on a copy of the left operand; the trace of that copy afterwards (also when the op
// raised an error part-way) and of what op returned.
std::pair<Trace, Trace> RunOn(const RValue& left, const std::function<RValue(RValue&)>& op) {
  RValue a(left);
  RValue out;
  std::string error;
  try {
    out = op(a);
  } catch (const KZTKLException& e) {
    error = e.Message();
  }
  return {TraceOf(a, error), TraceOf(out)};
}

std::vector<RValue> MixedOperands() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<RValue> v;
  for (double d : {0.0, -0.0, 1.5, -2.25, 3.0, 3.000001, 1e300, -1e300, inf, -inf,
                   std::numeric_limits<double>::quiet_NaN(), 2147483648.0, -2147483649.0})
    v.push_back(Real(d));
  for (int32_t i : {0, -1, 3, 7, INT32_MAX, INT32_MIN})
    v.push_back(Int32(i));
  for (int64_t i : {INT64_C(3), INT64_MIN, INT64_MAX})
    v.push_back(Int64(i));
  v.push_back(Bool(true));
  v.push_back(Str("3"));
  v.push_back(Str("abc"));
  v.push_back(Undefined());
  // A real carrying attribute bits in its flags word keeps them through every operator.
  RValue flagged = Real(4.0);
  flagged.flags = 0x5;
  v.push_back(flagged);
  return v;
}

TEST_F(OperatorTest, FastPathsMatchTheFullRoutines) {
  using Binary = std::function<RValue(RValue&, const RValue&)>;
  const struct {
    const char* name;
    Binary fast;
    Binary full;
  } binaries[] = {
      {"+", [](RValue& a, const RValue& b) { return a + b; },
       [](RValue& a, const RValue& b) { return RValue(Ops_AddAssign(a, b)); }},
      {"-", [](RValue& a, const RValue& b) { return a - b; },
       [](RValue& a, const RValue& b) { return RValue(Ops_SubAssign(a, b)); }},
      {"*", [](RValue& a, const RValue& b) { return a * b; },
       [](RValue& a, const RValue& b) { return RValue(Ops_MulAssign(a, b)); }},
      {"/", [](RValue& a, const RValue& b) { return a / b; },
       [](RValue& a, const RValue& b) { return RValue(Ops_DivAssign(a, b)); }},
      {"+=", [](RValue& a, const RValue& b) { return RValue(a += b); },
       [](RValue& a, const RValue& b) { return RValue(Ops_AddAssign(a, b)); }},
      {"<", [](RValue& a, const RValue& b) { return Bool(a < b); },
       [](RValue& a, const RValue& b) { return Bool(Ops_Less(a, b)); }},
      {"==", [](RValue& a, const RValue& b) { return Bool(a == b); },
       [](RValue& a, const RValue& b) { return Bool(Ops_Equal(a, b)); }},
  };
  const std::vector<RValue> operands = MixedOperands();
  for (double epsilon : {MATH_DEFAULT_EPSILON, 0.5}) {
    Math_SetEpsilon(epsilon);
    for (const RValue& a : operands) {
      for (const RValue& b : operands) {
        for (const auto& op : binaries) {
          // A number times a string repeats the text that many times: keep the counts small.
          if (op.name[0] == '*' && b.Kind() == VALUE_STRING) {
            ErrorSuppressScope quiet;
            if (!(std::fabs(RValue_ToReal(a)) < 100)) continue;
          }
          SCOPED_TRACE(TextOf(a) + " " + op.name + " " + TextOf(b) + " (kinds " +
                       std::to_string(a.Kind()) + ", " + std::to_string(b.Kind()) + ")");
          auto fast = RunOn(a, [&](RValue& left) { return op.fast(left, b); });
          // The binary forms leave their left operand alone and answer with the result; the
          // full routine is the compound form on a copy.
          auto full = RunOn(a, [&](RValue& left) { return op.full(left, b); });
          EXPECT_EQ(fast.second, full.second);
          EXPECT_EQ(fast.first.error, full.first.error);
          if (std::string(op.name) == "+=") {
            EXPECT_EQ(fast.first, full.first);
          }
        }
      }
      // With a plain number on the right, and the index conversion.
      for (double x : {3.0, -0.0, 2.5}) {
        SCOPED_TRACE(TextOf(a) + " against " + std::to_string(x));
        const int n = static_cast<int>(x);
        auto check = [&](const char* what, const std::function<RValue(RValue&)>& fast,
                         const std::function<RValue(RValue&)>& full) {
          SCOPED_TRACE(what);
          EXPECT_EQ(RunOn(a, fast), RunOn(a, full));
        };
        check("< n", [&](RValue& l) { return Bool(l < n); },
              [&](RValue& l) {
                int32_t r = Ops_CompareWithReal(l, n, true);
                return Bool(r < 0 && r != COMPARE_UNORDERED);
              });
        check("< x", [&](RValue& l) { return Bool(l < x); },
              [&](RValue& l) {
                int32_t r = Ops_CompareWithReal(l, x, true);
                return Bool(r < 0 && r != COMPARE_UNORDERED);
              });
        check(">= x", [&](RValue& l) { return Bool(l >= x); },
              [&](RValue& l) { return Bool(Ops_CompareWithReal(l, x, true) >= 0); });
        check("== n", [&](RValue& l) { return Bool(l == n); },
              [&](RValue& l) { return Bool(Ops_CompareWithReal(l, n, false) == 0); });
        check("+= n", [&](RValue& l) { return RValue(l += n); },
              [&](RValue& l) { return RValue(Ops_AddAssignInt(l, n)); });
        check("+= x", [&](RValue& l) { return RValue(l += x); },
              [&](RValue& l) { return RValue(Ops_AddAssignReal(l, x)); });
        check("+ n", [&](RValue& l) { return l + n; },
              [&](RValue& l) {
                RValue r(l);
                return RValue(Ops_AddAssignInt(r, n));
              });
        check("- n", [&](RValue& l) { return l - n; },
              [&](RValue& l) {
                RValue r(l);
                return RValue(Ops_SubAssign(r, RValue_Real(n)));
              });
      }
      SCOPED_TRACE(TextOf(a) + " as an index");
      EXPECT_EQ(RunOn(a, [](RValue& l) { return Int32(RValue_ToInt32(l)); }),
                RunOn(a, [](RValue& l) { return Int32(RValue_ToInt32Full(l)); }));
      SCOPED_TRACE(TextOf(a) + " as a condition");
      EXPECT_EQ(RunOn(a, [](RValue& l) { return Bool(RValue_ToBool(l)); }),
                RunOn(a, [](RValue& l) { return Bool(RValue_ToBoolFull(l)); }));
    }
  }
}

TEST_F(OperatorTest, IndexForReading) {
  RValue array = ArrayOf({Real(1), Real(2), Real(3), Real(4), Real(5)});
  Array_SetOwnerStamp(77);
  RValue* element = RValue_Index(array, 4);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->real, 5);
  EXPECT_EQ(array.arr->owner, 77u);
  EXPECT_EQ(ErrorOf([&] { RValue_Index(array, 5); }),
            "index out of bounds request 5 maximum size is 5");
  EXPECT_EQ(ErrorOf([&] { RValue_Index(array, -1); }),
            "index out of bounds request -1 maximum size is 5");
  RValue number = Real(1);
  EXPECT_EQ(ErrorOf([&] { RValue_Index(number, 0); }),
            "trying to index variable that is not an array");
  ErrorSuppressScope quiet;
  EXPECT_EQ(RValue_Index(array, 5), nullptr);
  EXPECT_EQ(RValue_Index(number, 0), &number);
}

TEST_F(OperatorTest, ArgumentVector) {
  RValue text = Str("held");
  RValue* given[] = {&text};
  {
    RValueArgs args(1, 3, given);
    ASSERT_EQ(args.count, 3);
    EXPECT_EQ(StrOf(args[0]), "held");
    EXPECT_EQ(text.str->refcount, 2);
    EXPECT_EQ(args[1].Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(args[2].Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(args.Pointers()[2], &args[2]);
  }
  EXPECT_EQ(text.str->refcount, 1);
  RValueArgs none(0, 0, nullptr);
  EXPECT_EQ(none.count, 0);
}

}  // namespace
