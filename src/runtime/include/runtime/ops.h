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

#include "runtime/value.h"

// Compound assignments: the left operand changes in place and is returned.
RValue& operator+=(RValue& a, const RValue& b);
RValue& operator-=(RValue& a, const RValue& b);
RValue& operator*=(RValue& a, const RValue& b);
RValue& operator/=(RValue& a, const RValue& b);
RValue& operator%=(RValue& a, const RValue& b);
RValue& operator+=(RValue& a, int n);
RValue& operator+=(RValue& a, double x);
RValue& operator+=(RValue& a, const char* text);

// Binary forms: a copy of the left operand with the compound assignment.
RValue operator+(const RValue& a, const RValue& b);
RValue operator-(const RValue& a, const RValue& b);
RValue operator*(const RValue& a, const RValue& b);
RValue operator+(const RValue& a, int n);
RValue operator-(const RValue& a, int n);  // n as a real: an int32 left becomes real
RValue operator*(const RValue& a, int n);  // n as a real
RValue operator+(const RValue& a, double x);
RValue operator+(const RValue& a, float x);
RValue operator*(const RValue& a, double x);
RValue operator/(const RValue& a, double x);
RValue operator+(int n, const RValue& a);
RValue operator-(int n, const RValue& a);
RValue operator*(int n, const RValue& a);
RValue operator-(double x, const RValue& a);
RValue operator*(double x, const RValue& a);
RValue operator/(double x, const RValue& a);

// Comparisons with a number through RValue_Compare and the math epsilon;
// equality is not strict, ordering is (undefined is then never ordered).
bool operator==(const RValue& a, int n);
bool operator==(const RValue& a, int64_t n);
bool operator!=(const RValue& a, int64_t n);
bool operator<(const RValue& a, int n);
bool operator<(const RValue& a, double x);
bool operator<=(const RValue& a, int n);
bool operator<=(const RValue& a, double x);
bool operator>(const RValue& a, int n);
bool operator>=(const RValue& a, int n);
bool operator>=(const RValue& a, double x);

// Element i of an array value for reading (an unstamped array takes the
// current owner). Out of range: "index out of bounds request %d maximum size
// is %d" and null. Not an array: "trying to index variable that is not an
// array" and the value itself.
RValue* RValue_Index(RValue& value, int32_t i);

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
