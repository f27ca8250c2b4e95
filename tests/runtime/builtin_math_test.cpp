// The math built-ins: rounding, domains, trigonometry with snapping, the
// single-precision geometry, aggregates, random draws, the epsilon, and the
// registration order of the family's list.
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "runtime/builtin_support.h"

using namespace test;

namespace {

using MathTest = BuiltinFixture;

struct RealCase {
  const char* name;
  std::vector<double> args;
  double expected;
};

std::vector<RValue> Reals(const std::vector<double>& xs) {
  std::vector<RValue> values;
  for (double x : xs)
    values.push_back(Real(x));
  return values;
}

TEST_F(MathTest, RealResults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float piF = 3.1415927f;
  RealCase cases[] = {
      {"round", {2.5}, 2},
      {"round", {3.5}, 4},
      {"round", {-2.5}, -2},
      {"round", {0.5}, 0},
      {"round", {-0.4}, 0},
      {"round", {nan}, 0},
      {"round", {1e300}, 0},
      {"round", {-9.3e18}, 0},
      {"sign", {nan}, -1},
      {"sign", {-0.0}, 0},
      {"frac", {-1.25}, -0.25},
      {"sqr", {-3}, 9},
      {"log2", {8}, 3},
      {"logn", {2, 8}, 3},
      {"clamp", {5, 10, 0}, 0},
      {"clamp", {-1, 0, 10}, 0},
      {"lerp", {10, 20, 0.25}, 12.5},
      {"degtorad", {180}, 3.141592653589793},
      {"sin", {3.141592653589793}, 0},
      {"cos", {1.0}, static_cast<float>(std::cos(static_cast<double>(1.0f)))},
      {"dcos", {90}, 0},
      {"arccos", {1.000001}, 0},
      {"darcsin", {1}, 90},
      {"darctan2", {1, 1}, 45},
      {"point_direction", {0, 0, 0, 10}, 270},
      {"point_direction", {0, 0, 0, -10}, 90},
      {"point_direction", {5, 5, 5, 5}, 0},
      {"point_direction", {0, 0, -1, 0}, 180},
      {"point_direction", {0, 0, 1, -1}, 45},
      {"point_distance", {0, 0, 3, 4}, 5},
      {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
      {"lengthdir_x", {10, 90}, 0},
      {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_x",
       {10, 45},
       static_cast<float>(10.0f *
                          static_cast<float>(std::cos(static_cast<double>(45.0f * piF / 180.0f))))},
      {"angle_difference", {0, 180}, -180},
      {"angle_difference", {350, 10}, -20},
      {"angle_difference", {10, 350}, 20},
      {"dot_product", {1, 2, 3, 4}, 11},
      {"dot_product_normalised", {2, 0, 0, 3}, 0},
      {"dot_product_3d_normalized", {2, 0, 0, 5, 0, 0}, 1},
      {"median", {1, 2, 3, 4}, 3},
      {"median", {}, 0},
      {"mean", {}, 0},
      {"mean", {1, 2, 6}, 3},
  };
  for (const RealCase& c : cases) {
    RValue r = CallBuiltin(c.name, Reals(c.args));
    ASSERT_EQ(r.Kind(), VALUE_REAL) << c.name;
    EXPECT_EQ(r.real, c.expected) << c.name << " of " << (c.args.empty() ? 0 : c.args[0]);
  }
}

TEST_F(MathTest, SinglePrecisionMatchesFloatArithmetic) {
  // point_distance rounds every step to single precision: 0.1 and 0.2 are
  // taken as floats, so the result is not the double hypotenuse.
  RValue r = CallBuiltin("point_distance", Reals({0, 0, 0.1, 0.2}));
  float dx = 0.1f, dy = 0.2f;
  EXPECT_EQ(r.real, static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy))));
  EXPECT_NE(r.real, std::sqrt(0.1 * 0.1 + 0.2 * 0.2));
  // The direct entries agree with the registered routines.
  EXPECT_EQ(Math_PointDirection(1, 2, 4, 6),
            CallBuiltin("point_direction", Reals({1, 2, 4, 6})).real);
  EXPECT_EQ(Math_LengthDirY(7, 30), CallBuiltin("lengthdir_y", Reals({7, 30})).real);
  // cos through the registry is single precision, the direct entry double.
  EXPECT_NE(CallBuiltin("cos", Reals({0.3})).real, Math_CosSnapped(0.3));
  EXPECT_EQ(Math_CosSnapped(0.3), std::cos(0.3));
}

TEST_F(MathTest, DomainErrors) {
  EXPECT_EQ(ErrorOf([] { CallBuiltin("arccos", Reals({1.1})); }), "Error in function arccos().");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("darcsin", Reals({-1.1})); }), "Error in function arcsin().");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("sqrt", Reals({-1})); }),
            "Cannot apply sqrt to negative number.");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("sqrt", Reals({std::nan("")})); }),
            "Cannot apply sqrt to negative number.");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("abs", {Str("x")}); }),
            "abs argument 1 incorrect type (string) expecting a Number (KZGR)");
  // A call with fewer values than the routine reads is refused, not read past.
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("point_direction", Reals({1, 2}));
            }),
            "point_direction :: takes 4 arguments");
  {
    ErrorSuppressScope quiet;
    EXPECT_EQ(CallBuiltin("arccos", Reals({2})).real, 0);  // a neutral result after the error
  }
  // Other domains give the library's non-finite values.
  EXPECT_EQ(CallBuiltin("ln", Reals({0})).real, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(CallBuiltin("power", Reals({-8, 1.0 / 3})).real));
}

TEST_F(MathTest, Epsilon) {
  EXPECT_EQ(CallBuiltin("math_get_epsilon").real, MATH_DEFAULT_EPSILON);
  RValue r = CallBuiltin("math_set_epsilon", Reals({0}));
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);  // the result is not written
  EXPECT_EQ(CallBuiltin("math_get_epsilon").real, 1e-11);
  CallBuiltin("math_set_epsilon", Reals({1}));
  CallBuiltin("math_set_epsilon", Reals({-0.1}));
  CallBuiltin("math_set_epsilon", Reals({std::nan("")}));
  EXPECT_EQ(Math_GetEpsilon(), 1e-11);
  // Snapping follows the epsilon.
  CallBuiltin("math_set_epsilon", Reals({0.2}));
  EXPECT_EQ(CallBuiltin("sin", Reals({0.1})).real, 0);
}

TEST_F(MathTest, MinMaxChooseKeepTheChosenArgument) {
  RValue r = CallBuiltin("max", {Real(1), Str("5"), Real(3)});
  EXPECT_EQ(StrOf(r), "5");
  RValue first = Int32(2);
  r = CallBuiltin("max", {first, Real(2)});
  EXPECT_EQ(r.Kind(), VALUE_INT32);  // a tie keeps the earlier argument
  r = CallBuiltin("min", {Real(4), Real(std::nan("")), Real(-1)});
  EXPECT_EQ(r.real, -1);
  EXPECT_EQ(CallBuiltin("max").real, 0);
  EXPECT_EQ(CallBuiltin("choose").real, 0);
  std::set<double> seen;
  for (int i = 0; i < 200; ++i)
    seen.insert(CallBuiltin("choose", Reals({7, 8, 9})).real);
  EXPECT_EQ(seen, (std::set<double>{7, 8, 9}));
}

TEST_F(MathTest, RandomDraws) {
  CallBuiltin("random_set_seed", Reals({1234}));
  EXPECT_EQ(CallBuiltin("random_get_seed").real, 1234);
  double a = CallBuiltin("random", Reals({10})).real;
  CallBuiltin("random_set_seed", Reals({1234}));
  EXPECT_EQ(CallBuiltin("random", Reals({10})).real, a);  // same seed, same draw
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(CallBuiltin("irandom", Reals({0})).real, 0);
    double n = CallBuiltin("irandom", Reals({-1})).real;
    EXPECT_TRUE(n == 0 || n == -1);
    EXPECT_EQ(CallBuiltin("irandom_range", Reals({5, 5})).real, 5);
    double k = CallBuiltin("irandom_range", Reals({3, 1})).real;
    EXPECT_TRUE(k >= 1 && k <= 3 && k == std::floor(k));
    double u = CallBuiltin("random_range", Reals({4, 2})).real;
    EXPECT_TRUE(u >= 2 && u < 4);
  }
  // Extreme ranges stay in range instead of overflowing.
  double big = CallBuiltin("irandom", {Int64(INT64_MAX)}).real;
  EXPECT_GE(big, 0);
  double wide = CallBuiltin("irandom_range", {Int64(INT64_MIN), Int64(INT64_MAX)}).real;
  EXPECT_FALSE(std::isnan(wide));
  // The 64-bit draw: two words, top bit of the second cleared.
  Random_Seed(99);
  uint32_t w1 = Random_NextWell512();
  uint32_t w2 = Random_NextWell512();
  uint64_t v = (static_cast<uint64_t>(w2 & 0x7FFFFFFF) << 32) + w1;
  Random_Seed(99);
  EXPECT_EQ(Random_IRandom64(-1000), -static_cast<int64_t>(v % 1000));
  double seed = CallBuiltin("randomize").real;
  EXPECT_EQ(static_cast<double>(Random_GetSeed()), seed);
}

// The list registers its names in this order at consecutive indices; the
// game's code refers to them by index.
TEST_F(MathTest, RegistrationOrder) {
  const char* golden[] = {"is_bool",
                          "is_real",
                          "is_numeric",
                          "is_string",
                          "is_array",
                          "is_undefined",
                          "is_int32",
                          "is_int64",
                          "is_ptr",
                          "is_vec3",
                          "is_vec4",
                          "is_matrix",
                          "is_struct",
                          "kzAsm",
                          "method",
                          "method_get_index",
                          "method_get_self",
                          "is_method",
                          "is_nan",
                          "is_infinity",
                          "typeof",
                          "instanceof",
                          "array_length",
                          "array_length_1d",
                          "array_length_2d",
                          "array_height_2d",
                          "array_get",
                          "array_set",
                          "array_set_pre",
                          "array_set_post",
                          "array_get_2D",
                          "array_set_2D",
                          "array_set_2D_pre",
                          "array_set_2D_post",
                          "array_equals",
                          "array_create",
                          "array_copy",
                          "array_resize",
                          "array_push",
                          "array_pop",
                          "array_insert",
                          "array_delete",
                          "array_sort",
                          "@@array_set_owner@@",
                          "random",
                          "random_range",
                          "irandom",
                          "irandom_range",
                          "random_set_seed",
                          "random_get_seed",
                          "randomize",
                          "randomise",
                          "abs",
                          "round",
                          "floor",
                          "ceil",
                          "sign",
                          "frac",
                          "sqrt",
                          "sqr",
                          "exp",
                          "ln",
                          "log2",
                          "log10",
                          "sin",
                          "cos",
                          "tan",
                          "arcsin",
                          "arccos",
                          "arctan",
                          "arctan2",
                          "dsin",
                          "dcos",
                          "dtan",
                          "darcsin",
                          "darccos",
                          "darctan",
                          "darctan2",
                          "degtorad",
                          "radtodeg",
                          "power",
                          "logn",
                          "min",
                          "max",
                          "mean",
                          "median",
                          "choose",
                          "clamp",
                          "lerp",
                          "real",
                          "bool",
                          "string",
                          "int64",
                          "ptr",
                          "string_format",
                          "chr",
                          "ansi_char",
                          "ord",
                          "string_length",
                          "string_pos",
                          "string_pos_ext",
                          "string_last_pos",
                          "string_last_pos_ext",
                          "string_copy",
                          "string_char_at",
                          "string_ord_at",
                          "string_byte_length",
                          "string_byte_at",
                          "string_set_byte_at",
                          "string_delete",
                          "string_insert",
                          "string_lower",
                          "string_upper",
                          "string_repeat",
                          "string_letters",
                          "string_digits",
                          "string_lettersdigits",
                          "string_replace",
                          "string_replace_all",
                          "string_count",
                          "string_hash_to_newline",
                          "point_distance",
                          "point_direction",
                          "lengthdir_x",
                          "lengthdir_y",
                          "point_distance_3d",
                          "dot_product",
                          "dot_product_normalised",
                          "dot_product_normalized",
                          "dot_product_3d",
                          "dot_product_3d_normalised",
                          "dot_product_3d_normalized",
                          "math_set_epsilon",
                          "math_get_epsilon",
                          "angle_difference",
                          "weak_ref_create",
                          "weak_ref_alive",
                          "weak_ref_any_alive"};
  // The registered argument counts, in the same order (-1: any number).
  // clang-format off
  const int32_t goldenCounts[] = {
      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1,   // types, methods
      1, 1, 2, 1, 2, 3, 3, 3, 2, 3, 3, 3, 2, -1, 5, 2, -1, 1, -1, 3, 2, 1,  // arrays
      1, 2, 1, 2, 1, 0, 0, 0,                                              // random
      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2,             // rounding, trig
      1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 2, -1, -1, -1, -1, -1, 3, 3,           // degrees, aggregates
      1, 1, 1, 1, 1, 3, 1, 1, 1, 1, 2, 3, 2, 3, 3, 2, 2, 1, 2, 3, 3, 3,    // conversions, strings
      1, 1, 2, 1, 1, 1, 3, 3, 2, 1,                                        // strings
      4, 4, 2, 2, 6, 4, 4, 4, 6, 6, 6, 1, 0, 1, 1, 1, -1};                 // geometry, weak refs
  // clang-format on
  int32_t count = 0;
  const BuiltinListEntry* list = Function_MathList(&count);
  ASSERT_EQ(count, 138);
  ASSERT_EQ(std::size(golden), 138u);
  ASSERT_EQ(std::size(goldenCounts), 138u);
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(list[i].name, golden[i]) << i;
    EXPECT_EQ(list[i].argumentCount, goldenCounts[i]) << golden[i];
  }
  // Counts that differ from what the routine reads, and shared routines.
  auto entry = [&](const char* name) {
    for (int32_t i = 0; i < count; ++i)
      if (strcmp(list[i].name, name) == 0) return list[i];
    return BuiltinListEntry{nullptr, nullptr, -2};
  };
  EXPECT_EQ(entry("angle_difference").argumentCount, 1);
  EXPECT_EQ(entry("array_get_2D").argumentCount, 2);
  EXPECT_EQ(entry("array_push").argumentCount, -1);
  EXPECT_EQ(entry("random_get_seed").argumentCount, 0);
  EXPECT_EQ(entry("randomize").routine, entry("randomise").routine);
  EXPECT_EQ(entry("array_length").routine, entry("array_length_1d").routine);

  // The instance forms first, then the struct forms (the family list's order).
  const char* variables[] = {
      "variable_global_exists",      "variable_global_get",           "variable_global_set",
      "variable_instance_exists",    "variable_instance_get",         "variable_instance_set",
      "variable_instance_get_names", "variable_instance_names_count", "variable_struct_exists",
      "variable_struct_get",         "variable_struct_set",           "variable_struct_set_pre",
      "variable_struct_set_post",    "variable_struct_get_names",     "variable_struct_names_count",
      "variable_struct_remove"};
  const BuiltinListEntry* vars = Function_VariableList(&count);
  ASSERT_EQ(count, 16);
  for (int32_t i = 0; i < count; ++i)
    EXPECT_STREQ(vars[i].name, variables[i]) << i;
}

}  // namespace
