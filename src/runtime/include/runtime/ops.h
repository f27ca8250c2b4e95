// The value operators of compiled code: compound assignments, binary forms,
// comparisons with a number, element access for reading, the argument vector
// of scripts that read their arguments by index, and the operator type error.
//
// The operators are free functions over RValue so that compiled code writes
// `a += b`, `a * 2` or `a < 3` as in script. Result kinds: reals stay reals,
// 32- and 64-bit integers stay integers while both sides are integers, strings
// concatenate, a number times a string repeats the string; other pairings
// raise "invalid type for <op> ...". Integer quotients and remainders truncate
// toward zero; an integer division or remainder by 0 and the smallest integer
// divided by -1 raise a runtime error and leave the left side unchanged.
#pragma once

#include <cstdint>

#include "runtime/array.h"
#include "runtime/compare.h"
#include "runtime/math.h"
#include "runtime/value.h"

// ---------------------------------------------------------------------------
// The full routines: the one definition of each operation for every pairing of kinds. The
// operators below answer the commonest pairings (real with real, int32 with int32) inline with
// exactly these routines' results and hand every other pairing to them.

RValue& Ops_AddAssign(RValue& a, const RValue& b);
RValue& Ops_SubAssign(RValue& a, const RValue& b);
RValue& Ops_MulAssign(RValue& a, const RValue& b);
RValue& Ops_DivAssign(RValue& a, const RValue& b);
RValue& Ops_AddAssignInt(RValue& a, int n);
RValue& Ops_AddAssignReal(RValue& a, double x);
// RValue_Compare of a against the real x with the math epsilon.
int32_t Ops_CompareWithReal(const RValue& a, double x, bool strict);
// a < b (strict ordering; undefined is never ordered) and a == b (not strict), both through
// RValue_Compare with the math epsilon.
bool Ops_Less(const RValue& a, const RValue& b);
bool Ops_Equal(const RValue& a, const RValue& b);
// RValue_Index for every case.
RValue* RValue_IndexFull(RValue& value, int32_t i);

namespace ops_fast {

inline bool BothReal(const RValue& a, const RValue& b) {
  return a.Kind() == VALUE_REAL && b.Kind() == VALUE_REAL;
}
inline bool BothInt32(const RValue& a, const RValue& b) {
  return a.Kind() == VALUE_INT32 && b.Kind() == VALUE_INT32;
}
// 32-bit arithmetic wraps, as the full routines' does.
inline int32_t Wrap(uint32_t v) {
  return static_cast<int32_t>(v);
}
// The comparison of a real with a real: RValue_Compare's tolerance rule.
inline int32_t CompareReals(double a, double b) {
  return Compare_Tolerance(Compare_RealDifference(a, b), Math_GetEpsilon());
}
// CompareReals(a, b) < 0 in one test. The rule orders a first when a - b is below -epsilon and
// is no NaN; b - a is exactly -(a - b), epsilon is never negative or NaN, and a NaN difference
// (including the one equal infinities give) fails the test, as the rule has it.
inline bool RealsLess(double a, double b) {
  return b - a > Math_GetEpsilon();
}

}  // namespace ops_fast

// ---------------------------------------------------------------------------
// Compound assignments: the left operand changes in place and is returned.

inline RValue& operator+=(RValue& a, const RValue& b) {
  if (ops_fast::BothReal(a, b)) {
    a.real = b.real + a.real;
    return a;
  }
  if (ops_fast::BothInt32(a, b)) {
    a.v32 = ops_fast::Wrap(static_cast<uint32_t>(a.v32) + static_cast<uint32_t>(b.v32));
    return a;
  }
  return Ops_AddAssign(a, b);
}
inline RValue& operator-=(RValue& a, const RValue& b) {
  if (ops_fast::BothReal(a, b)) {
    a.real = a.real - b.real;
    return a;
  }
  if (ops_fast::BothInt32(a, b)) {
    a.v32 = ops_fast::Wrap(static_cast<uint32_t>(a.v32) - static_cast<uint32_t>(b.v32));
    return a;
  }
  return Ops_SubAssign(a, b);
}
inline RValue& operator*=(RValue& a, const RValue& b) {
  if (ops_fast::BothReal(a, b)) {
    a.real = b.real * a.real;
    return a;
  }
  if (ops_fast::BothInt32(a, b)) {
    a.v32 = ops_fast::Wrap(static_cast<uint32_t>(a.v32) * static_cast<uint32_t>(b.v32));
    return a;
  }
  return Ops_MulAssign(a, b);
}
inline RValue& operator/=(RValue& a, const RValue& b) {
  if (ops_fast::BothReal(a, b)) {
    a.real = a.real / b.real;
    return a;
  }
  return Ops_DivAssign(a, b);
}
RValue& operator%=(RValue& a, const RValue& b);
inline RValue& operator+=(RValue& a, int n) {
  if (a.Kind() == VALUE_REAL) {
    a.real = static_cast<double>(n) + a.real;
    return a;
  }
  return Ops_AddAssignInt(a, n);
}
inline RValue& operator+=(RValue& a, double x) {
  if (a.Kind() == VALUE_REAL) {
    a.real = x + a.real;
    return a;
  }
  return Ops_AddAssignReal(a, x);
}
RValue& operator+=(RValue& a, const char* text);

// ---------------------------------------------------------------------------
// Binary forms: a copy of the left operand with the compound assignment. A plain number
// operand takes part as a real, except that `a + n` keeps an int32 left side int32.

inline RValue operator+(const RValue& a, const RValue& b) {
  RValue r(a);
  r += b;
  return r;
}
inline RValue operator-(const RValue& a, const RValue& b) {
  RValue r(a);
  r -= b;
  return r;
}
inline RValue operator*(const RValue& a, const RValue& b) {
  RValue r(a);
  r *= b;
  return r;
}
inline RValue operator/(const RValue& a, const RValue& b) {
  RValue r(a);
  r /= b;
  return r;
}
inline RValue operator+(const RValue& a, int n) {
  if (a.Kind() == VALUE_REAL) {  // the copy and the sum in one: a real holds no reference
    RValue r;
    r.real = static_cast<double>(n) + a.real;
    r.flags = a.flags;
    r.kind = a.kind;
    return r;
  }
  RValue r(a);
  r += n;
  return r;
}
inline RValue operator-(const RValue& a, int n) {
  RValue r(a);
  r -= RValue_Real(n);
  return r;
}
inline RValue operator*(const RValue& a, int n) {
  RValue r(a);
  r *= RValue_Real(n);
  return r;
}
inline RValue operator+(const RValue& a, double x) {
  RValue r(a);
  r += x;
  return r;
}
inline RValue operator+(const RValue& a, float x) {
  RValue r(a);
  r += static_cast<double>(x);
  return r;
}
inline RValue operator*(const RValue& a, double x) {
  RValue r(a);
  r *= RValue_Real(x);
  return r;
}
inline RValue operator/(const RValue& a, double x) {
  RValue r(a);
  r /= RValue_Real(x);
  return r;
}
inline RValue operator+(int n, const RValue& a) {
  RValue r = RValue_Real(n);
  r += a;
  return r;
}
inline RValue operator-(int n, const RValue& a) {
  RValue r = RValue_Real(n);
  r -= a;
  return r;
}
inline RValue operator*(int n, const RValue& a) {
  RValue r = RValue_Real(n);
  r *= a;
  return r;
}
inline RValue operator-(double x, const RValue& a) {
  RValue r = RValue_Real(x);
  r -= a;
  return r;
}
inline RValue operator*(double x, const RValue& a) {
  RValue r = RValue_Real(x);
  r *= a;
  return r;
}
inline RValue operator/(double x, const RValue& a) {
  RValue r = RValue_Real(x);
  r /= a;
  return r;
}

// ---------------------------------------------------------------------------
// Comparisons through RValue_Compare and the math epsilon; equality is not strict, ordering
// is (undefined is then never ordered, COMPARE_UNORDERED).

// Three-way comparison of a with the real x: inline when a is a real.
inline int32_t Ops_CompareReal(const RValue& a, double x, bool strict) {
  if (a.Kind() == VALUE_REAL) return ops_fast::CompareReals(a.real, x);
  return Ops_CompareWithReal(a, x, strict);
}

inline bool operator<(const RValue& a, const RValue& b) {
  if (ops_fast::BothReal(a, b)) return ops_fast::RealsLess(a.real, b.real);
  return Ops_Less(a, b);
}
inline bool operator==(const RValue& a, const RValue& b) {
  if (ops_fast::BothReal(a, b)) return ops_fast::CompareReals(a.real, b.real) == 0;
  return Ops_Equal(a, b);
}
inline bool operator==(const RValue& a, int n) {
  return Ops_CompareReal(a, n, false) == 0;
}
bool operator==(const RValue& a, int64_t n);
bool operator!=(const RValue& a, int64_t n);
inline bool operator<(const RValue& a, int n) {
  if (a.Kind() == VALUE_REAL) return ops_fast::RealsLess(a.real, n);
  int32_t r = Ops_CompareWithReal(a, n, true);
  return r < 0 && r != COMPARE_UNORDERED;
}
inline bool operator<(const RValue& a, double x) {
  if (a.Kind() == VALUE_REAL) return ops_fast::RealsLess(a.real, x);
  int32_t r = Ops_CompareWithReal(a, x, true);
  return r < 0 && r != COMPARE_UNORDERED;
}
inline bool operator<=(const RValue& a, int n) {
  int32_t r = Ops_CompareReal(a, n, true);
  return r <= 0 && r != COMPARE_UNORDERED;
}
inline bool operator<=(const RValue& a, double x) {
  int32_t r = Ops_CompareReal(a, x, true);
  return r <= 0 && r != COMPARE_UNORDERED;
}
inline bool operator>(const RValue& a, int n) {
  return Ops_CompareReal(a, n, true) > 0;
}
inline bool operator>=(const RValue& a, int n) {
  return Ops_CompareReal(a, n, true) >= 0;
}
inline bool operator>=(const RValue& a, double x) {
  return Ops_CompareReal(a, x, true) >= 0;
}

// Element i of an array value for reading (an unstamped array takes the
// current owner). Out of range: "index out of bounds request %d maximum size
// is %d" and null. Not an array: "trying to index variable that is not an
// array" and the value itself.
inline RValue* RValue_Index(RValue& value, int32_t i) {
  if (value.Kind() == VALUE_ARRAY && value.arr != nullptr) {
    RefDynamicArrayOfRValue* array = value.arr;
    if (array->owner != 0 && static_cast<uint32_t>(i) < static_cast<uint32_t>(array->length))
      return &array->items[i];
  }
  return RValue_IndexFull(value, i);
}

// Raises "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)".
void RValue_OperatorTypeError(const char* op, const RValue& a, const RValue& b);

// The argument vector of a compiled script function that reads its arguments
// by index: max(n, minimum) values, the first n copies of the given values and
// the rest undefined, in one memory-manager block of pointers then values.
struct RValueArgs {
  RValueArgs(int32_t n, int32_t minimum, RValue* const* given);
  ~RValueArgs();
  RValueArgs(const RValueArgs&) = delete;
  RValueArgs& operator=(const RValueArgs&) = delete;

  RValue& operator[](int32_t i) { return *Pointers()[i]; }
  RValue** Pointers() { return static_cast<RValue**>(block); }

  int32_t count;  // values in the block
  void* block;    // count pointers followed by count values (null when count is 0)
};
