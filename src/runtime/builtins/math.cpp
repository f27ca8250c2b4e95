// The math built-ins: arithmetic and rounding, logarithms, trigonometry,
// plane and space geometry in single precision, random numbers, aggregates,
// and the comparison epsilon every value comparison reads.
#include "runtime/math.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "builtins/builtins_internal.h"
#include "core/hash.h"
#include "runtime/error.h"

double g_MathEpsilon = MATH_DEFAULT_EPSILON;

namespace {

constexpr double kPi = 3.141592653589793;  // degree conversions in double precision
constexpr float kPiF = 3.1415927f;         // single-precision pi of the geometry built-ins

// A result whose magnitude is below the epsilon becomes 0.
inline double Snap(double r) {
  return g_MathEpsilon > std::fabs(r) ? 0.0 : r;
}

// The inverse sine / cosine argument: within [-1 - e, 1 + e], clamped to [-1, 1];
// false (after the error) outside.
bool InverseArgument(double x, const char* error, double* clamped) {
  if (!(x >= -1.0 - g_MathEpsilon && x <= 1.0 + g_MathEpsilon)) {
    Error_RuntimeText(error);
    return false;
  }
  *clamped = std::clamp(x, -1.0, 1.0);
  return true;
}

// arcsin (cosine false) or arccos of x, in degrees or radians; 0 after the
// error for an argument outside the range.
double Inverse(double x, bool cosine, bool degrees) {
  double clamped;
  if (!InverseArgument(x, cosine ? "Error in function arccos()." : "Error in function arcsin().",
                       &clamped)) {
    return 0.0;
  }
  double angle = cosine ? std::acos(clamped) : std::asin(clamped);
  return Snap(degrees ? angle * 180.0 / kPi : angle);
}

// Single-precision helpers: the function in double precision on a
// single-precision input, rounded back.
inline float SqrtF(float x) {
  return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

// Integer snapping of the lengthdir components.
inline float SnapToWhole(float r) {
  float whole = std::trunc(r);
  float f = r - whole;
  return std::fabs(f) < 0.0001f ? whole : r;
}

// Microseconds of the monotonic clock and the raw count at first use.
uint64_t ClockMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
uint64_t ClockStartCount() {
  static const uint64_t start = [] {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
  }();
  return start;
}

// Argument pointers of a built-in call, for the direct entries' form.
std::vector<RValue*> Pointers(int32_t argc, RValue* args) {
  std::vector<RValue*> pointers(argc > 0 ? argc : 0);
  for (int32_t i = 0; i < argc; ++i)
    pointers[i] = &args[i];
  return pointers;
}

// Shared body of max and min: `better(v, best)` says when v replaces the best.
template <typename Better>
void Extreme(RValue& result, int32_t count, RValue* const* args, Better better) {
  if (count <= 0) {
    RValue_SetReal(result, 0.0);
    return;
  }
  Result_Copy(result, *args[0]);
  double best = RValue_ToReal(*args[0]);
  for (int32_t i = 1; i < count; ++i) {
    double v = RValue_ToReal(*args[i]);
    if (better(v, best)) {
      Result_Copy(result, *args[i]);
      best = v;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Epsilon

bool Math_SetEpsilon(double e) {
  if (!(e >= 0.0 && e < 1.0)) return false;
  g_MathEpsilon = e == 0.0 ? 1e-11 : e;
  return true;
}

void Math_Shutdown() {
  g_MathEpsilon = MATH_DEFAULT_EPSILON;
}

// ---------------------------------------------------------------------------
// Direct entries

double Math_Abs(double x) {
  return std::fabs(x);
}

double Math_Sign(double x) {
  if (x > 0.0) return 1.0;
  if (x == 0.0) return 0.0;
  return -1.0;  // negatives and NaN
}

double Math_DegToRad(double x) {
  return x * kPi / 180.0;
}

double Math_CosSnapped(double radians) {
  return Snap(std::cos(radians));
}

double Math_Random(double x) {
  return Random_Real(x);
}

float Math_LengthDirX(float length, float direction) {
  float angle = direction * kPiF / 180.0f;
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  return SnapToWhole(length * c);
}

float Math_LengthDirY(float length, float direction) {
  float angle = direction * kPiF / 180.0f;
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  return SnapToWhole(-(length * s));
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1;
  float dy = y2 - y1;
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
  float d = a * 180.0f / kPiF;
  return d <= 0.0f ? -d : 360.0f - d;
}

void Math_Max(RValue& result, int32_t count, RValue* const* args) {
  Extreme(result, count, args, [](double v, double best) { return v > best; });
}

void Math_Min(RValue& result, int32_t count, RValue* const* args) {
  Extreme(result, count, args, [](double v, double best) { return v < best; });
}

void Math_Choose(RValue& result, int32_t count, RValue* const* args) {
  if (count <= 0) {
    RValue_SetReal(result, 0.0);
    return;
  }
  uint32_t k = Random_IRandom(count);
  int32_t index = static_cast<int32_t>(std::floor(static_cast<float>(k)));
  if (index < 0 || index >= count) index = count - 1;
  Result_Copy(result, *args[index]);
}

int64_t Random_IRandom64(int64_t n) {
  uint32_t w1 = Random_NextWell512();
  uint32_t w2 = Random_NextWell512();
  uint64_t v = (static_cast<uint64_t>(w2 & 0x7FFFFFFFu) << 32) + w1;
  if (n == 0) return 0;
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  int64_t r = static_cast<int64_t>(v % magnitude);  // below 2^63
  return n < 0 ? -r : r;
}

double Math_Round(double x) {
  double r = std::nearbyint(x);  // the default mode: to nearest, halves to even
  // The conversion through a 64-bit integer refuses what does not fit.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return 0.0;
  return static_cast<double>(static_cast<int64_t>(r));
}

// ---------------------------------------------------------------------------
// The functions of one real that F_OfReal makes built-ins of

namespace math_of {

double Floor(double x) {
  return std::floor(x);
}
double Ceil(double x) {
  return std::ceil(x);
}
double Frac(double x) {
  return x - std::trunc(x);
}
double Sqr(double x) {
  return x * x;
}
double Exp(double x) {
  return std::exp(x);
}
double Ln(double x) {
  return std::log(x);
}
double Log2(double x) {
  return std::log(x) / std::log(2.0);
}
double Log10(double x) {
  return std::log10(x);
}
double RadToDeg(double x) {
  return x * 180.0 / kPi;
}
double Sin(double x) {
  return Snap(std::sin(x));
}
double Tan(double x) {
  return Snap(std::tan(x));
}
double ArcTan(double x) {
  return Snap(std::atan(x));
}
double DSin(double x) {
  return Snap(std::sin(Math_DegToRad(x)));
}
double DCos(double x) {
  return Snap(std::cos(Math_DegToRad(x)));
}
double DTan(double x) {
  return Snap(std::tan(Math_DegToRad(x)));
}
double DArcTan(double x) {
  return Snap(std::atan(x) * 180.0 / kPi);
}
// 0 after the error for a negative number (or NaN).
double Sqrt(double x) {
  if (!(x >= 0.0)) {
    Error_Runtime("Cannot apply sqrt to negative number.");
    return 0.0;
  }
  return std::sqrt(x);
}
double ArcSin(double x) {
  return Inverse(x, false, false);
}
double ArcCos(double x) {
  return Inverse(x, true, false);
}
double DArcSin(double x) {
  return Inverse(x, false, true);
}
double DArcCos(double x) {
  return Inverse(x, true, true);
}
// In single precision: the cosine of the argument rounded to a float, rounded back.
double Cos(double x) {
  const float c = static_cast<float>(std::cos(static_cast<double>(static_cast<float>(x))));
  return Snap(c);
}

}  // namespace math_of

// ---------------------------------------------------------------------------
// Arithmetic, rounding and aggregates

ENGINE_BUILTIN(F_Logn) {
  if (!Builtin_HasArgs(argc, 2)) return;
  double n = Arg_GetReal(args, 0);
  double x = Arg_GetReal(args, 1);
  RValue_SetReal(result, std::log(x) / std::log(n));
}
ENGINE_BUILTIN(F_Power) {
  if (!Builtin_HasArgs(argc, 2)) return;
  double x = Arg_GetReal(args, 0);
  double y = Arg_GetReal(args, 1);
  RValue_SetReal(result, std::pow(x, y));
}
ENGINE_BUILTIN(F_Lerp) {
  if (!Builtin_HasArgs(argc, 3)) return;
  double a = Arg_GetReal(args, 0);
  double b = Arg_GetReal(args, 1);
  double t = Arg_GetReal(args, 2);
  RValue_SetReal(result, a + t * (b - a));
}
ENGINE_BUILTIN(F_Clamp) {
  if (!Builtin_HasArgs(argc, 3)) return;
  double v = Arg_GetReal(args, 0);
  double lo = Arg_GetReal(args, 1);
  double hi = Arg_GetReal(args, 2);
  double m = lo > v ? lo : v;
  RValue_SetReal(result, hi < m ? hi : m);
}
ENGINE_BUILTIN(F_Min) {
  std::vector<RValue*> p = Pointers(argc, args);
  Math_Min(result, argc, p.data());
}
ENGINE_BUILTIN(F_Max) {
  std::vector<RValue*> p = Pointers(argc, args);
  Math_Max(result, argc, p.data());
}
ENGINE_BUILTIN(F_Mean) {
  if (argc <= 0) {
    RValue_SetReal(result, 0.0);
    return;
  }
  double sum = 0.0;
  for (int32_t i = 0; i < argc; ++i)
    sum += Arg_GetReal(args, i);
  RValue_SetReal(result, sum / argc);
}
ENGINE_BUILTIN(F_Median) {
  if (argc <= 0) {
    RValue_SetReal(result, 0.0);
    return;
  }
  std::vector<double> values(argc);
  for (int32_t i = 0; i < argc; ++i)
    values[i] = Arg_GetReal(args, i);
  // A NaN makes the order inconsistent; a merge sort stays in bounds anyway.
  std::stable_sort(values.begin(), values.end(), [](double a, double b) { return a - b < 0.0; });
  RValue_SetReal(result, values[argc / 2]);
}
ENGINE_BUILTIN(F_Choose) {
  std::vector<RValue*> p = Pointers(argc, args);
  Math_Choose(result, argc, p.data());
}
ENGINE_BUILTIN(F_MathGetEpsilon) {
  RValue_SetReal(result, g_MathEpsilon);
}
ENGINE_BUILTIN(F_MathSetEpsilon) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Math_SetEpsilon(Arg_GetReal(args, 0));
}

// ---------------------------------------------------------------------------
// Trigonometry

ENGINE_BUILTIN(F_ArcTan2) {
  if (!Builtin_HasArgs(argc, 2)) return;
  double y = Arg_GetReal(args, 0);
  double x = Arg_GetReal(args, 1);
  RValue_SetReal(result, Snap(std::atan2(y, x)));
}
ENGINE_BUILTIN(F_DArcTan2) {
  if (!Builtin_HasArgs(argc, 2)) return;
  double y = Arg_GetReal(args, 0);
  double x = Arg_GetReal(args, 1);
  RValue_SetReal(result, Snap(std::atan2(y, x) * 180.0 / kPi));
}

// ---------------------------------------------------------------------------
// Geometry (single precision where the game's numbers rely on it)

ENGINE_BUILTIN(F_PointDirection) {
  if (!Builtin_HasArgs(argc, 4)) return;
  float x1 = Arg_GetFloat(args, 0);
  float y1 = Arg_GetFloat(args, 1);
  float x2 = Arg_GetFloat(args, 2);
  float y2 = Arg_GetFloat(args, 3);
  RValue_SetReal(result, Math_PointDirection(x1, y1, x2, y2));
}
ENGINE_BUILTIN(F_PointDistance) {
  if (!Builtin_HasArgs(argc, 4)) return;
  float x1 = Arg_GetFloat(args, 0);
  float y1 = Arg_GetFloat(args, 1);
  float x2 = Arg_GetFloat(args, 2);
  float y2 = Arg_GetFloat(args, 3);
  float dx = x2 - x1;
  float dy = y2 - y1;
  RValue_SetReal(result, SqrtF(dx * dx + dy * dy));
}
ENGINE_BUILTIN(F_PointDistance3D) {
  if (!Builtin_HasArgs(argc, 6)) return;
  float x1 = Arg_GetFloat(args, 0);
  float y1 = Arg_GetFloat(args, 1);
  float z1 = Arg_GetFloat(args, 2);
  float x2 = Arg_GetFloat(args, 3);
  float y2 = Arg_GetFloat(args, 4);
  float z2 = Arg_GetFloat(args, 5);
  float dx = x2 - x1;
  float dy = y2 - y1;
  float dz = z2 - z1;
  RValue_SetReal(result, SqrtF(dx * dx + dy * dy + dz * dz));
}
ENGINE_BUILTIN(F_LengthDirX) {
  if (!Builtin_HasArgs(argc, 2)) return;
  float length = Arg_GetFloat(args, 0);
  float direction = Arg_GetFloat(args, 1);
  RValue_SetReal(result, Math_LengthDirX(length, direction));
}
ENGINE_BUILTIN(F_LengthDirY) {
  if (!Builtin_HasArgs(argc, 2)) return;
  float length = Arg_GetFloat(args, 0);
  float direction = Arg_GetFloat(args, 1);
  RValue_SetReal(result, Math_LengthDirY(length, direction));
}
ENGINE_BUILTIN(F_AngleDifference) {
  if (!Builtin_HasArgs(argc, 2)) return;
  float a = Arg_GetFloat(args, 0);
  float b = Arg_GetFloat(args, 1);
  float d = a - b;
  float m = static_cast<float>(std::fmod(static_cast<double>(d), 360.0));
  float folded = static_cast<float>(std::fmod(static_cast<double>(m + 540.0f), 360.0));
  RValue_SetReal(result, folded - 180.0f);
}
ENGINE_BUILTIN(F_DotProduct) {
  if (!Builtin_HasArgs(argc, 4)) return;
  double x1 = Arg_GetReal(args, 0);
  double y1 = Arg_GetReal(args, 1);
  double x2 = Arg_GetReal(args, 2);
  double y2 = Arg_GetReal(args, 3);
  RValue_SetReal(result, x1 * x2 + y1 * y2);
}
ENGINE_BUILTIN(F_DotProduct3D) {
  if (!Builtin_HasArgs(argc, 6)) return;
  double x1 = Arg_GetReal(args, 0);
  double y1 = Arg_GetReal(args, 1);
  double z1 = Arg_GetReal(args, 2);
  double x2 = Arg_GetReal(args, 3);
  double y2 = Arg_GetReal(args, 4);
  double z2 = Arg_GetReal(args, 5);
  RValue_SetReal(result, x1 * x2 + y1 * y2 + z1 * z2);
}
ENGINE_BUILTIN(F_DotProductNormalised) {
  if (!Builtin_HasArgs(argc, 4)) return;
  float x1 = Arg_GetFloat(args, 0);
  float y1 = Arg_GetFloat(args, 1);
  float x2 = Arg_GetFloat(args, 2);
  float y2 = Arg_GetFloat(args, 3);
  float len1 = SqrtF(x1 * x1 + y1 * y1);
  float len2 = SqrtF(x2 * x2 + y2 * y2);
  RValue_SetReal(result, (x1 * x2 + y1 * y2) / (len2 * len1));
}
ENGINE_BUILTIN(F_DotProduct3DNormalised) {
  if (!Builtin_HasArgs(argc, 6)) return;
  float x1 = Arg_GetFloat(args, 0);
  float y1 = Arg_GetFloat(args, 1);
  float z1 = Arg_GetFloat(args, 2);
  float x2 = Arg_GetFloat(args, 3);
  float y2 = Arg_GetFloat(args, 4);
  float z2 = Arg_GetFloat(args, 5);
  float len1 = SqrtF(x1 * x1 + y1 * y1 + z1 * z1);
  float len2 = SqrtF(x2 * x2 + y2 * y2 + z2 * z2);
  RValue_SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / (len2 * len1));
}

// ---------------------------------------------------------------------------
// Random numbers

ENGINE_BUILTIN(F_RandomRange) {
  if (!Builtin_HasArgs(argc, 2)) return;
  double a = Arg_GetReal(args, 0);
  double b = Arg_GetReal(args, 1);
  double lo = a < b ? a : b;
  double hi = a < b ? b : a;
  RValue_SetReal(result, lo + Random_Real(1.0) * (hi - lo));
}
ENGINE_BUILTIN(F_IRandom) {
  if (!Builtin_HasArgs(argc, 1)) return;
  int64_t x = Arg_GetInt64(args, 0);
  // The extremes are pulled in one step so that x + 1 / x - 1 cannot overflow.
  x = std::clamp<int64_t>(x, INT64_MIN + 2, INT64_MAX - 1);
  int64_t n = x >= 0 ? x + 1 : x - 1;
  RValue_SetReal(result, static_cast<double>(Random_IRandom64(n)));
}
ENGINE_BUILTIN(F_IRandomRange) {
  if (!Builtin_HasArgs(argc, 2)) return;
  int64_t a = Arg_GetInt64(args, 0);
  int64_t b = Arg_GetInt64(args, 1);
  int64_t lo = a < b ? a : b;
  int64_t hi = a < b ? b : a;
  // Spans beyond 2^63 - 1 are cut to it (the draw takes a signed 64-bit n).
  uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
  if (span >= static_cast<uint64_t>(INT64_MAX)) span = INT64_MAX - 1;
  int64_t r = Random_IRandom64(static_cast<int64_t>(span) + 1);
  RValue_SetReal(result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) +
                                                                  static_cast<uint64_t>(r))));
}
ENGINE_BUILTIN(F_RandomSetSeed) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Random_Seed(Arg_GetUInt32(args, 0));
  RValue_SetReal(result, 0.0);
}
ENGINE_BUILTIN(F_RandomGetSeed) {
  RValue_SetReal(result, static_cast<double>(Random_GetSeed()));
}
ENGINE_BUILTIN(F_Randomize) {
  uint64_t t = ClockMicroseconds() + ClockStartCount();
  uint32_t lo = static_cast<uint32_t>(t);
  uint32_t hi = static_cast<uint32_t>(t >> 32);
  uint32_t seed = (lo + hi) ^ (lo >> 16) ^ (lo << 16);
  Random_Seed(seed);
  RValue_SetReal(result, static_cast<double>(seed));
}
