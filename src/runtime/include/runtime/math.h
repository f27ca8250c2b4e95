// The math family: the comparison epsilon every value comparison reads, the
// direct entry points compiled code calls with plain numbers, and the random
// integer draw behind irandom.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// The epsilon at start and after Math_Shutdown.
constexpr double MATH_DEFAULT_EPSILON = 0.00001;

// The process-wide comparison epsilon (main thread; set through Math_SetEpsilon only). Read
// inline: every comparison of compiled code reads it.
extern double g_MathEpsilon;
inline double Math_GetEpsilon() {
  return g_MathEpsilon;
}
// Sets the epsilon as math_set_epsilon does: 0 <= e < 1 is taken (0 stores
// 1e-11); anything else is ignored. Returns whether it was taken.
bool Math_SetEpsilon(double e);
// Resets the epsilon (tests and shut-down).
void Math_Shutdown();

// Direct entry points for compiled code.
double Math_Abs(double x);
double Math_Sign(double x);
double Math_DegToRad(double x);
double Math_CosSnapped(double radians);
double Math_Random(double x);
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);
float Math_PointDirection(float x1, float y1, float x2, float y2);
// As max / min / choose over count argument values.
void Math_Max(RValue& result, int32_t count, RValue* const* args);
void Math_Min(RValue& result, int32_t count, RValue* const* args);
void Math_Choose(RValue& result, int32_t count, RValue* const* args);

// A random integer between 0 and n (exclusive of n), with the sign of n;
// n must not be 0.
int64_t Random_IRandom64(int64_t n);
// Nearest integer with halves to even, through a signed 64-bit integer; 0 for
// NaN, infinities and magnitudes above 2^63.
double Math_Round(double x);
