// The Math object: eight constants and nineteen functions over doubles.
#include <cmath>
#include <limits>

#include "core/hash.h"
#include "js/library/library_internal.h"
#include "runtime/js_library.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"

using namespace js;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One-argument functions: NaN without an argument, nothing on a failed conversion.
template <double (*Op)(double)>
void Unary(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double x;
  if (NumberArgument(argc, args, 0, &x)) RValue_SetReal(result, Op(x));
}

double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

void Atan2(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double y, x;
  if (!NumberArgument(argc, args, 0, &y) || !NumberArgument(argc, args, 1, &x)) return;
  RValue_SetReal(result, argc < 2 ? JS_NaN() : std::atan2(y, x));
}

// Runs every argument through the conversion; a NaN sticks until a later NaN.
void Extreme(RValue& result, int32_t argc, RValue* args, bool larger) {
  double running = larger ? -kInfinity : kInfinity;
  for (int32_t i = 0; i < argc; ++i) {
    double x;
    if (!NumberArgument(argc, args, i, &x)) return;
    if (std::isnan(x) || (larger ? x > running : x < running)) running = x;
  }
  RValue_SetReal(result, running);
}

bool IsOddInteger(double y) {
  if (!std::isfinite(y)) return false;
  const auto i = static_cast<int32_t>(JS_DoubleToUint32Bits(y));
  return static_cast<double>(i) == y && (i & 1) != 0;
}

double Power(double x, double y) {
  if (std::isnan(y)) return JS_NaN();
  if (y == 0) return 1;
  if (std::isnan(x)) return JS_NaN();
  if (std::isinf(y)) {
    const double m = std::fabs(x);
    if (m == 1) return JS_NaN();
    return (m > 1) == (y > 0) ? kInfinity : 0.0;
  }
  if (std::isinf(x)) {
    if (x > 0) return y > 0 ? kInfinity : 0.0;
    if (y > 0) return IsOddInteger(y) ? -kInfinity : kInfinity;
    return IsOddInteger(y) ? -0.0 : 0.0;
  }
  if (x == 0) {
    if (!std::signbit(x)) return y > 0 ? 0.0 : kInfinity;
    if (y > 0) return IsOddInteger(y) ? -0.0 : 0.0;
    return IsOddInteger(y) ? -kInfinity : kInfinity;
  }
  if (x < 0 && y != std::trunc(y)) return JS_NaN();
  return std::pow(x, y);
}

}  // namespace

void JS_Math_max(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Extreme(result, argc, args, true);
}

void JS_Math_min(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Extreme(result, argc, args, false);
}

void JS_Math_pow(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double x, y;
  if (!NumberArgument(argc, args, 0, &x) || !NumberArgument(argc, args, 1, &y)) return;
  RValue_SetReal(result, argc < 2 ? JS_NaN() : Power(x, y));
}

void JS_Math_round(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double x;
  if (!NumberArgument(argc, args, 0, &x)) return;
  // Halves to even through a signed 32-bit integer; what does not fit gives 0.
  const double r = std::nearbyint(x);
  const bool fits = std::isfinite(r) && r >= -2147483648.0 && r <= 2147483647.0;
  RValue_SetReal(result, fits ? static_cast<double>(static_cast<int32_t>(r)) : 0.0);
}

void JS_Math_random(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  const double u = static_cast<double>(Random_NextWell512()) * (1.0 / 4294967296.0);
  RValue_SetReal(result, u * 32767.0);
}

void JS_InitMathObject() {
  KZObjectBase* math = NewLibraryPrototype("Math");
  const struct {
    const char* name;
    double value;
  } constants[] = {{"E", 2.718281828459045},         {"LN10", 2.302585092994046},
                   {"LN2", 0.6931471805599453},      {"LOG2E", 1.4426950408889634},
                   {"LOG10E", 0.4342944819032518},   {"PI", 3.141592653589793},
                   {"SQRT1_2", 0.7071067811865476},  {"SQRT2", 1.4142135623730951}};
  for (const auto& c : constants) JS_SetMember(math, c.name, RValue_Real(c.value), kLibraryHidden);
  const struct {
    const char* name;
    BuiltinRoutine routine;
  } functions[] = {{"abs", Unary<Abs>},     {"acos", Unary<Acos>},   {"asin", Unary<Asin>},
                   {"atan", Unary<Atan>},   {"atan2", Atan2},        {"ceil", Unary<Ceil>},
                   {"cos", Unary<Cos>},     {"exp", Unary<Exp>},     {"floor", Unary<Floor>},
                   {"log", Unary<Log>},     {"max", JS_Math_max},    {"min", JS_Math_min},
                   {"pow", JS_Math_pow},    {"random", JS_Math_random}, {"round", JS_Math_round},
                   {"sin", Unary<Sin>},     {"sqrt", Unary<Sqrt>},   {"tan", Unary<Tan>}};
  for (const auto& f : functions) AddLibraryFunction(math, f.name, f.routine, 0, kLibraryHidden);
  RValue value;
  SetObject(value, math);
  if (KZObjectBase* global = Variable_GetGlobalObject())
    JS_SetMember(global, "Math", value, kLibraryHidden);
}
