// Value comparison by pair of kinds, with the epsilon and the strict reports,
// and the string parsers it uses.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/builtin_support.h"
#include "runtime/compare.h"

using namespace test;

namespace {

using CompareTest = BuiltinFixture;

struct CompareCase {
  const char* what;
  RValue a;
  RValue b;
  double epsilon;
  int32_t expected;
};

TEST_F(CompareTest, PairsOfKinds) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double eps = MATH_DEFAULT_EPSILON;
  int marker = 0;
  RValue array = ArrayOf({Real(1)});
  RValue sameArray(array);
  RValue otherArray = ArrayOf({Real(1)});
  RValue nullArray = Kind(VALUE_ARRAY);
  CompareCase cases[] = {
      {"0.1+0.2 vs 0.3, default epsilon", Real(0.1 + 0.2), Real(0.3), eps, 0},
      {"0.1+0.2 vs 0.3, epsilon 0", Real(0.1 + 0.2), Real(0.3), 0.0, 1},
      {"1 vs 2", Real(1), Real(2), eps, -1},
      {"inf vs inf", Real(inf), Real(inf), eps, 0},
      {"-inf vs inf", Real(-inf), Real(inf), eps, -1},
      {"nan vs 1", Real(nan), Real(1), eps, 1},
      {"1 vs nan", Real(1), Real(nan), eps, 1},
      {"bool true vs real 1", Bool(true), Real(1), eps, 0},
      {"int32 16777217 vs real 16777216, single precision", Int32(16777217), Real(16777216), 0.0,
       0},
      {"real 16777216 vs int32 16777217", Real(16777216), Int32(16777217), 0.0, 0},
      {"int64 2^53+1 vs real 2^53, double", Int64((INT64_C(1) << 53) + 1), Real(9007199254740992.0),
       0.0, 0},
      {"int64 3 vs real 2.5", Int64(3), Real(2.5), eps, 1},
      {"int32 min vs int32 1", Int32(INT32_MIN), Int32(1), eps, -1},
      {"int32 5 vs int64 5", Int32(5), Int64(5), eps, 0},
      {"int64 big vs int32", Int64(INT64_C(1) << 40), Int32(7), eps, 1},
      {"bool 1 vs int32 2", Bool(true), Int32(2), eps, -1},
      {"int64 0 vs bool 1", Int64(0), Bool(true), eps, -1},
      {"undefined vs 0", Undefined(), Real(0), eps, -2},
      {"0 vs undefined", Real(0), Undefined(), eps, -2},
      {"undefined vs int64", Undefined(), Int64(0), eps, -2},
      {"undefined vs string", Undefined(), Str("x"), eps, 1},
      {"undefined vs undefined", Undefined(), Undefined(), eps, 0},
      {"string 10 vs real 10", Str("10"), Real(10), eps, 0},
      {"real 10 vs string 10", Real(10), Str("10"), eps, 0},
      {"string 10.0000001 vs real 10, no epsilon", Str("10.0000001"), Real(10), eps, 1},
      {"real 9 vs string 10", Real(9), Str("10"), eps, -1},
      {"string abc vs real 1 (no parse)", Str("abc"), Real(1), eps, 1},
      {"int32 7 vs string 8", Int32(7), Str("8"), eps, -1},
      {"string 8 vs int32 7", Str("8"), Int32(7), eps, 1},
      {"string 4294967297 vs int32 1 (low 32 bits)", Str("4294967297"), Int32(1), eps, 0},
      {"int64 vs string", Int64(5), Str("5"), eps, 0},
      {"bool true vs string false", Bool(true), Str("false"), eps, 1},
      {"string true vs bool true", Str("TRUE"), Bool(true), eps, 0},
      {"string b vs string a", Str("b"), Str("a"), eps, 1},
      {"string a vs string ab", Str("a"), Str("ab"), eps, -1},
      {"unsigned bytes", Str("\xC3\xA9"), Str("z"), eps, 1},
      {"empty vs missing text", Str(""), Str(nullptr), eps, 0},
      {"missing text vs text", Str(nullptr), Str("x"), eps, 1},
      {"text vs missing text", Str("x"), Str(nullptr), eps, 1},
      {"real 1 vs pointer", Real(1), Ptr(&marker), eps, -1},
      {"pointer vs real 1", Ptr(&marker), Real(1), eps, 1},
      {"same pointer", Ptr(&marker), Ptr(&marker), eps, 0},
      {"lower address vs higher", Ptr(&cases), Ptr(reinterpret_cast<char*>(&cases) + 1), eps, 1},
      {"same array", array, sameArray, eps, 0},
      {"equal distinct arrays", array, otherArray, eps, 1},
      {"null array vs undefined", nullArray, Undefined(), eps, 0},
      {"array vs undefined", Undefined(), array, eps, 1},
      {"array vs real (not strict)", array, Real(1), eps, 1},
      {"vec3 vs real", Kind(VALUE_VEC3), Real(1), eps, 1},
      {"real vs null", Real(1), Kind(VALUE_NULL), eps, -1},
      {"unset vs string", Unset(), Str("x"), eps, 1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(RValue_Compare(&c.a, &c.b, c.epsilon, false), c.expected) << c.what;
  }
}

TEST_F(CompareTest, StrictReportsArraysAndTexts) {
  RValue array = ArrayOf({Real(1)});
  RValue one = Real(1);
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&array, &one, 0.0, true); }), "Illegal array use");
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&array, &one, 0.0, false); }), "");
  RValue text = Str("abc");
  RValue flag = Bool(true);
  RValue i32 = Int32(1);
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&text, &one, 0.0, true); }),
            "unable to convert string \"abc\" to float");
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&flag, &text, 0.0, true); }),
            "unable to convert string \"abc\" to bool");
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&text, &i32, 0.0, true); }),
            "unable to convert string \"abc\" to int64");
  {
    ErrorSuppressScope quiet;
    EXPECT_EQ(RValue_Compare(&array, &one, 0.0, true), 1);
  }
}

TEST_F(CompareTest, UnsetIsReportedWithNumbersAndContainers) {
  RValue unset = Unset();
  RValue one = Real(1);
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&unset, &one, 0.0, false); }),
            "Cannot compare unset variables");
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&one, &unset, 0.0, false); }),
            "Cannot compare unset variables");
  ErrorSuppressScope quiet;
  EXPECT_EQ(RValue_Compare(&unset, &unset, 0.0, false), 0);
}

TEST_F(CompareTest, StringParsers) {
  bool failed = true;
  EXPECT_EQ(String_ToReal("2.5xyz", false, &failed), 2.5);
  EXPECT_FALSE(failed);
  EXPECT_EQ(String_ToReal("x", false, &failed), 0.0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(String_ToReal(nullptr, false, &failed), 0.0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(String_ToInt64("-9000000000", false, &failed), INT64_C(-9000000000));
  EXPECT_FALSE(failed);
  EXPECT_EQ(String_ToInt64("0x10", false, &failed), 0);  // base 10: reads the 0
  EXPECT_FALSE(failed);
  EXPECT_TRUE(String_ToBool("True", false, &failed));
  EXPECT_FALSE(failed);
  EXPECT_TRUE(String_ToBool("0.6", false, &failed));
  EXPECT_FALSE(String_ToBool("maybe", false, &failed));
  EXPECT_TRUE(failed);
  EXPECT_EQ(ErrorOf([&] { String_ToInt64("q", true, &failed); }),
            "unable to convert string \"q\" to int64");
}

// The shared position sort: stable, always a permutation whatever the
// comparator answers, and untouched when told to stop.
int32_t ByKey(int32_t a, int32_t b, void* keys) {
  const int* k = static_cast<const int*>(keys);
  return k[a] - k[b];
}
int32_t Contradicts(int32_t a, int32_t b, void*) {
  return (a + b) % 2 == 0 ? -1 : 1;  // not an order at all
}

TEST(SortPositions, StablePermutationAndStop) {
  const int keys[] = {2, 1, 2, 0, 1, 2, 0};
  int32_t positions[] = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(Sort_StablePositions(positions, 7, ByKey, const_cast<int*>(keys)));
  EXPECT_EQ(std::vector<int32_t>(positions, positions + 7),
            (std::vector<int32_t>{3, 6, 1, 4, 0, 2, 5}));  // equal keys keep their order

  std::vector<int32_t> any(33);
  for (int32_t i = 0; i < 33; ++i)
    any[i] = 32 - i;
  EXPECT_TRUE(Sort_StablePositions(any.data(), 33, Contradicts, nullptr));
  std::vector<int32_t> seen(any);
  std::sort(seen.begin(), seen.end());
  for (int32_t i = 0; i < 33; ++i)
    EXPECT_EQ(seen[i], i);

  int32_t calls = 0;
  int32_t kept[] = {3, 2, 1, 0};
  auto stopAfterTwo = [](void* c) { return ++*static_cast<int32_t*>(c) <= 2; };
  EXPECT_FALSE(Sort_StablePositions(
      kept, 4, [](int32_t a, int32_t b, void*) { return a - b; }, &calls, stopAfterTwo));
  EXPECT_EQ(std::vector<int32_t>(kept, kept + 4), (std::vector<int32_t>{3, 2, 1, 0}));
}

}  // namespace
