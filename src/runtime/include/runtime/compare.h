// Three-way comparison of script values, the number parsers it shares with
// the arithmetic of compiled code and the interpreter, and the stable sort of
// positions behind every sorting built-in.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/value.h"

// Result of RValue_Compare when undefined meets a number, bool or object.
constexpr int32_t COMPARE_UNORDERED = -2;

// The tolerance result of a difference of reals: 0 within epsilon, NaN counts as "after".
inline int32_t Compare_Tolerance(double d, double epsilon) {
  if (std::fabs(d) <= epsilon) return 0;
  return (d >= 0.0 || std::isnan(d)) ? 1 : -1;
}
// The difference of two reals, where both infinities of one sign compare equal.
inline double Compare_RealDifference(double a, double b) {
  double d = a - b;
  if (std::isnan(d) && std::isinf(a) && std::isinf(b)) d = 0.0;
  return d;
}

// -1 when a orders before b, 0 when equal, 1 when a orders after b (or they
// differ without an order), COMPARE_UNORDERED when undefined meets a number,
// bool or object. Reals compare within epsilon. strict (the ordering
// operators) reports arrays used as numbers and texts that do not parse.
int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool strict);

// The longest numeric prefix of text as a double (the classic locale, never
// the process one). failed is cleared first and set when nothing could be read;
// with report the failure raises "unable to convert string \"%s\" to float".
double String_ToReal(const char* text, bool report, bool* failed);
// Base-10 64-bit integer (saturating); the failure text ends "to int64".
int64_t String_ToInt64(const char* text, bool report, bool* failed);
// A number (true above 0.5) or "true"/"false" in any letter case; the failure
// text ends "to bool".
bool String_ToBool(const char* text, bool report, bool* failed);

// ---------------------------------------------------------------------------
// Stable sorting of positions

// Orders two positions: negative when the value at a goes before the value at b.
using SortPositionsCompare = int32_t (*)(int32_t a, int32_t b, void* context);
// Answers before each comparison whether the sort may go on (false stops it).
using SortPositionsProceed = bool (*)(void* context);

// Stable bottom-up merge sort of positions[0..count) by compare, shared by
// every sort that reorders values through a permutation. Every read stays
// inside the runs whatever compare answers, so an inconsistent or throwing
// comparator leaves positions a permutation. When proceed (may be null)
// answers false the sort stops, positions stay as given and the result is false.
bool Sort_StablePositions(int32_t* positions, int32_t count, SortPositionsCompare compare,
                          void* context, SortPositionsProceed proceed = nullptr);
