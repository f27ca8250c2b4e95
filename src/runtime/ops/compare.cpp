// RValue_Compare: the one three-way comparison of script values, dispatched on
// the pair of kinds.
#include "runtime/compare.h"

#include <cmath>
#include <cstring>

#include "runtime/error.h"

namespace {

constexpr uint32_t Key(uint32_t a, uint32_t b) {
  return a * 16 + b;
}

template <typename T>
inline int32_t Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// A bool's double truncated toward zero (out-of-range values are explicit).
inline int64_t BoolWhole(const RValue& v) {
  return Real_TruncateToInt64(v.real);
}

// Unsigned byte comparison; a missing text equals "" and differs (1) from any
// non-empty text whichever side it is on.
int32_t CompareStrings(const RValue& a, const RValue& b) {
  if (a.str == b.str) return 0;  // one holder: the same text (or both without one)
  const char* ta = RValue_GetCString(a);
  const char* tb = RValue_GetCString(b);
  if (ta == nullptr || tb == nullptr) {
    const char* other = ta == nullptr ? tb : ta;
    return (other == nullptr || *other == '\0') ? 0 : 1;
  }
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(ta);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(tb);
  while (*pa == *pb) {
    if (*pa == '\0') return 0;
    ++pa;
    ++pb;
  }
  return *pa < *pb ? -1 : 1;
}

// A number against the text of a string; `numberLeft` tells which side the
// number is on so the sign follows left minus right.
int32_t CompareNumberText(const RValue& number, const RValue& text, bool numberLeft, bool strict) {
  const char* t = RValue_GetCString(text);
  bool failed = false;
  switch (number.Kind()) {
    case VALUE_REAL: {
      double parsed = String_ToReal(t, strict, &failed);
      if (failed) return 1;
      double d =
          numberLeft ? Compare_RealDifference(number.real, parsed) : Compare_RealDifference(parsed, number.real);
      if (d == 0.0) return 0;
      return (d > 0.0 || std::isnan(d)) ? 1 : -1;
    }
    case VALUE_BOOL: {
      bool parsed = String_ToBool(t, strict, &failed);
      if (failed) return 1;
      int64_t n = BoolWhole(number);
      int64_t s = parsed ? 1 : 0;
      return numberLeft ? Order(n, s) : Order(s, n);
    }
    case VALUE_INT32: {
      int64_t parsed = String_ToInt64(t, strict, &failed);
      if (failed) return 1;
      int32_t s = static_cast<int32_t>(static_cast<uint32_t>(parsed));
      return numberLeft ? Order(number.v32, s) : Order(s, number.v32);
    }
    default: {  // VALUE_INT64
      int64_t parsed = String_ToInt64(t, strict, &failed);
      if (failed) return 1;
      return numberLeft ? Order(number.v64, parsed) : Order(parsed, number.v64);
    }
  }
}

// Pointers and objects: equal when the same address, otherwise the reverse
// of address order.
inline int32_t CompareAddresses(const void* a, const void* b) {
  uintptr_t pa = reinterpret_cast<uintptr_t>(a);
  uintptr_t pb = reinterpret_cast<uintptr_t>(b);
  if (pa == pb) return 0;
  return pa < pb ? 1 : -1;
}

bool IsNumberOrObject(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
         kind == VALUE_OBJECT;
}

}  // namespace

int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool strict) {
  const uint32_t ka = a->Kind();
  const uint32_t kb = b->Kind();
  if (ka == VALUE_UNSET || kb == VALUE_UNSET) {
    uint32_t other = ka == VALUE_UNSET ? kb : ka;
    if (other == VALUE_UNSET || other == VALUE_ARRAY || IsNumberOrObject(other)) {
      Error_Runtime("Cannot compare unset variables");
      return 0;
    }
    return ka == VALUE_REAL ? -1 : 1;
  }
  if (ka < 16 && kb < 16) {
    switch (Key(ka, kb)) {
      case Key(VALUE_REAL, VALUE_REAL):
      case Key(VALUE_REAL, VALUE_BOOL):
      case Key(VALUE_BOOL, VALUE_REAL):
      case Key(VALUE_BOOL, VALUE_BOOL):
        return Compare_Tolerance(Compare_RealDifference(a->real, b->real), epsilon);
      case Key(VALUE_INT32, VALUE_REAL): {
        float d = static_cast<float>(a->v32) - static_cast<float>(b->real);
        return Compare_Tolerance(d, epsilon);
      }
      case Key(VALUE_REAL, VALUE_INT32): {
        float d = static_cast<float>(a->real) - static_cast<float>(b->v32);
        return Compare_Tolerance(d, epsilon);
      }
      case Key(VALUE_INT64, VALUE_REAL):
        return Compare_Tolerance(static_cast<double>(a->v64) - b->real, epsilon);
      case Key(VALUE_REAL, VALUE_INT64):
        return Compare_Tolerance(a->real - static_cast<double>(b->v64), epsilon);
      case Key(VALUE_INT32, VALUE_INT32):
        return Order(a->v32, b->v32);
      case Key(VALUE_INT32, VALUE_INT64):
        return Order<int64_t>(a->v32, b->v64);
      case Key(VALUE_INT64, VALUE_INT32):
        return Order<int64_t>(a->v64, b->v32);
      case Key(VALUE_INT64, VALUE_INT64):
        return Order(a->v64, b->v64);
      case Key(VALUE_BOOL, VALUE_INT32):
        return Order(static_cast<int32_t>(static_cast<uint32_t>(BoolWhole(*a))), b->v32);
      case Key(VALUE_INT32, VALUE_BOOL):
        return Order(a->v32, static_cast<int32_t>(static_cast<uint32_t>(BoolWhole(*b))));
      case Key(VALUE_BOOL, VALUE_INT64):
        return Order(BoolWhole(*a), b->v64);
      case Key(VALUE_INT64, VALUE_BOOL):
        return Order(a->v64, BoolWhole(*b));
      case Key(VALUE_STRING, VALUE_STRING):
        return CompareStrings(*a, *b);
      case Key(VALUE_REAL, VALUE_STRING):
      case Key(VALUE_BOOL, VALUE_STRING):
      case Key(VALUE_INT32, VALUE_STRING):
      case Key(VALUE_INT64, VALUE_STRING):
        return CompareNumberText(*a, *b, true, strict);
      case Key(VALUE_STRING, VALUE_REAL):
      case Key(VALUE_STRING, VALUE_BOOL):
      case Key(VALUE_STRING, VALUE_INT32):
      case Key(VALUE_STRING, VALUE_INT64):
        return CompareNumberText(*b, *a, false, strict);
      case Key(VALUE_PTR, VALUE_PTR):
        return CompareAddresses(a->ptr, b->ptr);
      case Key(VALUE_OBJECT, VALUE_OBJECT):
        return CompareAddresses(a->obj, b->obj);
      case Key(VALUE_ARRAY, VALUE_ARRAY):
        return (a->arr != nullptr && a->arr == b->arr) ? 0 : 1;
      case Key(VALUE_ARRAY, VALUE_UNDEFINED):
        return a->arr == nullptr ? 0 : 1;
      case Key(VALUE_UNDEFINED, VALUE_ARRAY):
        return b->arr == nullptr ? 0 : 1;
      case Key(VALUE_UNDEFINED, VALUE_UNDEFINED):
        return 0;
      default:
        break;
    }
    if ((ka == VALUE_ARRAY && IsNumberOrObject(kb)) ||
        (kb == VALUE_ARRAY && IsNumberOrObject(ka))) {
      if (strict) Error_Runtime("Illegal array use");
      return 1;
    }
    if ((ka == VALUE_UNDEFINED && IsNumberOrObject(kb)) ||
        (kb == VALUE_UNDEFINED && IsNumberOrObject(ka))) {
      return COMPARE_UNORDERED;
    }
  }
  return ka == VALUE_REAL ? -1 : 1;
}
