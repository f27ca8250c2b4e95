// The value operators of compiled code: compound assignments on two values and
// with plain operands, the binary forms built on them, comparisons with a
// number, element access for reading and the argument vector of scripts.
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/memory.h"
#include "runtime/array.h"
#include "runtime/compare.h"
#include "runtime/error.h"
#include "runtime/math.h"
#include "runtime/ops.h"
#include "runtime/text.h"
#include "value_internal.h"

namespace {

// The right operand as a real: a real is used directly, anything else is
// converted (with the conversion's errors).
inline double RightReal(const RValue& b) {
  return b.Kind() == VALUE_REAL ? b.real : RValue_ToReal(b);
}

// Replaces a number payload by a real (no release needed for numbers).
inline void SetReal(RValue& a, double d) {
  a.real = d;
  a.kind = VALUE_REAL;
}

// Replaces any payload by a real, releasing the old one.
inline void BecomeReal(RValue& a, double d) {
  a.Free();
  SetReal(a, d);
}

inline void SetInt64(RValue& a, int64_t v) {
  a.v64 = v;
  a.kind = VALUE_INT64;
}

inline int32_t Add32(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}
inline int32_t Sub32(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}
inline int32_t Mul32(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y));
}
inline int64_t Add64(int64_t x, int64_t y) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
}
inline int64_t Sub64(int64_t x, int64_t y) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
}
inline int64_t Mul64(int64_t x, int64_t y) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
}

// Integer quotient and remainder. The processor traps on a zero divisor and on
// the smallest integer divided by -1, so both are refused with a script error
// (false: the left side stays as it was).
template <typename T>
bool Divide(T x, T y, T* out) {
  if (y == 0) {
    Error_Runtime("unable to divide by 0");
    return false;
  }
  if (y == -1 && x == std::numeric_limits<T>::min()) {
    Error_Runtime("integer overflow in division");
    return false;
  }
  *out = x / y;
  return true;
}

template <typename T>
bool Remainder(T x, T y, T* out) {
  if (y == 0) {
    Error_Runtime("unable to mod by 0");
    return false;
  }
  *out = y == -1 ? 0 : x % y;  // x % -1 is 0 (and traps for the smallest x)
  return true;
}

// a (a number) becomes b's text repeated RValue_ToInt32(a) times.
void RepeatString(RValue& a, const RValue& b) {
  int32_t times = RValue_ToInt32(a);
  StringBuilder builder;
  const char* text = RValue_GetCString(b);
  if (text != nullptr && *text != '\0') {
    for (int32_t i = 0; i < times; ++i) {
      builder.Append(text);
      if (builder.text == nullptr) break;  // could not grow (errors suppressed)
    }
  }
  a.Free();
  RValue_MakeString(a, builder.text != nullptr ? builder.text : "");
}

// a (a string) becomes a's text followed by text. Short results are joined on
// the stack, saving one allocation on the common case.
void AppendText(RValue& a, const char* text) {
  const char* left = RValue_GetCString(a);
  if (left != nullptr && text != nullptr) {
    size_t n1 = strlen(left);
    size_t n2 = strlen(text);
    char local[256];
    if (n1 + n2 < sizeof local) {
      memcpy(local, left, n1);
      memcpy(local + n1, text, n2);
      a.Free();
      RValue_MakeStringN(a, local, n1 + n2);
      return;
    }
  }
  char* joined = Text_Concat(left, text);
  RValue_SetString(a, joined);
  MemoryManager_Free(joined);
}

// std::fmod, exactly. Whole operands under 2^53 in magnitude (counters, indices, the commonest
// operands) take the integer remainder, which is exact as fmod's is and has the dividend's
// sign; a zero remainder keeps fmod's sign of zero. Everything else is fmod's own.
double RealMod(double x, double y) {
  constexpr double kWholeLimit = 9007199254740992.0;  // 2^53
  if (std::fabs(x) < kWholeLimit && std::fabs(y) < kWholeLimit) {
    const int64_t a = static_cast<int64_t>(x);
    const int64_t b = static_cast<int64_t>(y);
    if (static_cast<double>(a) == x && static_cast<double>(b) == y && b != 0) {
      const int64_t r = a % b;
      return r != 0 ? static_cast<double>(r) : std::copysign(0.0, x);
    }
  }
  return std::fmod(x, y);
}

RValue RealValue(double d) {
  RValue v;
  SetReal(v, d);
  return v;
}

RValue Int64Value(int64_t n) {
  RValue v;
  SetInt64(v, n);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Compound assignments on two values

RValue& Ops_AddAssign(RValue& a, const RValue& b) {
  const uint32_t kb = b.Kind();
  switch (a.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      a.real = RightReal(b) + a.real;
      break;
    case VALUE_STRING:
      if (kb == VALUE_STRING) {
        AppendText(a, RValue_GetCString(b));
      } else {
        Error_Runtime("unable to add a number to string");
      }
      break;
    case VALUE_INT32:
      if (kb == VALUE_REAL) {
        SetReal(a, static_cast<double>(a.v32) + b.real);
      } else {
        a.v32 = Add32(a.v32, RValue_ToInt32(b));
      }
      break;
    case VALUE_INT64:
      if (kb == VALUE_REAL) {
        SetReal(a, static_cast<double>(a.v64) + b.real);
      } else {
        a.v64 = Add64(a.v64, RValue_ToInt64(b));
      }
      break;
    default:
      RValue_OperatorTypeError("+=", a, b);
      break;
  }
  return a;
}

RValue& Ops_SubAssign(RValue& a, const RValue& b) {
  const uint32_t kb = b.Kind();
  switch (a.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      a.real = a.real - RightReal(b);
      break;
    case VALUE_STRING: {
      double left = RValue_ToReal(a);
      BecomeReal(a, left - RightReal(b));
      break;
    }
    case VALUE_INT32:
      if (kb == VALUE_INT32) {
        a.v32 = Sub32(a.v32, b.v32);
      } else if (kb == VALUE_REAL) {
        SetReal(a, static_cast<double>(a.v32) - b.real);
      } else {
        a.v32 = Sub32(a.v32, RValue_ToInt32(b));
      }
      break;
    case VALUE_INT64:
      if (kb == VALUE_INT64) {
        a.v64 = Sub64(a.v64, b.v64);
      } else if (kb == VALUE_REAL) {
        SetReal(a, static_cast<double>(a.v64) - b.real);
      } else {
        a.v64 = Sub64(a.v64, RValue_ToInt64(b));
      }
      break;
    default:
      RValue_OperatorTypeError("-=", a, b);
      break;
  }
  return a;
}

RValue& Ops_MulAssign(RValue& a, const RValue& b) {
  const uint32_t ka = a.Kind();
  const uint32_t kb = b.Kind();
  if (kb == VALUE_STRING && Value_IsNumberKind(ka)) {
    RepeatString(a, b);
    return a;
  }
  switch (ka) {
    case VALUE_REAL:
    case VALUE_BOOL:
      a.real = RightReal(b) * a.real;
      break;
    case VALUE_INT32:
      if (kb == VALUE_INT32) {
        a.v32 = Mul32(a.v32, b.v32);
      } else if (kb == VALUE_INT64) {
        SetInt64(a, Mul64(a.v32, b.v64));
      } else {
        SetReal(a, static_cast<double>(a.v32) * RightReal(b));
      }
      break;
    case VALUE_INT64:
      if (kb == VALUE_INT32) {
        a.v64 = Mul64(a.v64, b.v32);
      } else if (kb == VALUE_INT64) {
        a.v64 = Mul64(a.v64, b.v64);
      } else {
        SetReal(a, static_cast<double>(a.v64) * RightReal(b));
      }
      break;
    default:  // strings included: text times anything is refused
      RValue_OperatorTypeError("*=", a, b);
      break;
  }
  return a;
}

RValue& Ops_DivAssign(RValue& a, const RValue& b) {
  const uint32_t kb = b.Kind();
  switch (a.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (kb == VALUE_PTR) {
        RValue_OperatorTypeError("/=", a, b);
      } else {
        a.real = a.real / RightReal(b);
      }
      break;
    case VALUE_STRING: {
      double left = RValue_ToReal(a);
      BecomeReal(a, left / RightReal(b));
      break;
    }
    case VALUE_INT32:
      if (kb == VALUE_INT32) {
        int32_t q;
        if (Divide(a.v32, b.v32, &q)) a.v32 = q;
      } else if (kb == VALUE_INT64) {
        int64_t q;
        if (Divide<int64_t>(a.v32, b.v64, &q)) SetInt64(a, q);
      } else {
        SetReal(a, static_cast<double>(a.v32) / RightReal(b));
      }
      break;
    case VALUE_INT64:
      if (kb == VALUE_PTR) {
        RValue_OperatorTypeError("/=", a, b);
      } else if (kb == VALUE_INT32 || kb == VALUE_INT64) {
        int64_t q;
        int64_t y = kb == VALUE_INT32 ? b.v32 : b.v64;
        if (Divide(a.v64, y, &q)) a.v64 = q;
      } else {
        SetReal(a, static_cast<double>(a.v64) / RightReal(b));
      }
      break;
    default:
      RValue_OperatorTypeError("/=", a, b);
      break;
  }
  return a;
}

RValue& operator%=(RValue& a, const RValue& b) {
  const uint32_t kb = b.Kind();
  switch (a.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      if (kb == VALUE_PTR) {
        RValue_OperatorTypeError("%=", a, b);
        break;
      }
      double divisor = RightReal(b);
      if (divisor == 0.0) {
        Error_Runtime("unable to mod by 0");
        break;
      }
      a.real = RealMod(a.real, divisor);
      break;
    }
    case VALUE_STRING: {
      double divisor = RightReal(b);
      if (divisor == 0.0) Error_Runtime("unable to mod by 0");
      double left = RValue_ToReal(a);
      BecomeReal(a, RealMod(left, divisor));
      break;
    }
    case VALUE_INT32:
      if (kb == VALUE_PTR) {
        RValue_OperatorTypeError("%=", a, b);
      } else if (kb == VALUE_INT32) {
        int32_t r;
        if (Remainder(a.v32, b.v32, &r)) a.v32 = r;
      } else if (kb == VALUE_INT64) {
        int64_t r;
        if (Remainder<int64_t>(a.v32, b.v64, &r)) SetInt64(a, r);
      } else {
        double divisor = RightReal(b);
        if (divisor == 0.0) {
          Error_Runtime("unable to mod by 0");
          break;
        }
        SetReal(a, RealMod(static_cast<double>(a.v32), divisor));
      }
      break;
    case VALUE_INT64:
      if (kb == VALUE_PTR) {
        RValue_OperatorTypeError("%=", a, b);
      } else if (kb == VALUE_INT32 || kb == VALUE_INT64) {
        int64_t r;
        int64_t y = kb == VALUE_INT32 ? b.v32 : b.v64;
        if (Remainder(a.v64, y, &r)) a.v64 = r;
      } else {
        double divisor = RightReal(b);
        if (divisor == 0.0) {
          Error_Runtime("unable to mod by 0");
          break;
        }
        SetReal(a, RealMod(static_cast<double>(a.v64), divisor));
      }
      break;
    default:
      RValue_OperatorTypeError("%=", a, b);
      break;
  }
  return a;
}

// ---------------------------------------------------------------------------
// Compound assignments with plain operands

RValue& Ops_AddAssignInt(RValue& a, int n) {
  switch (a.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      a.real = static_cast<double>(n) + a.real;
      break;
    case VALUE_STRING:
      Error_Runtime("unable to add a number to string");
      break;
    case VALUE_INT32:
      a.v32 = Add32(a.v32, n);
      break;
    case VALUE_INT64:
      a.v64 = Add64(a.v64, n);
      break;
    default:
      RValue_OperatorTypeError("+=", a, RealValue(n));
      break;
  }
  return a;
}

RValue& Ops_AddAssignReal(RValue& a, double x) {
  switch (a.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      a.real = x + a.real;
      break;
    case VALUE_STRING:
      Error_Runtime("unable to add a number to string");
      break;
    case VALUE_INT32:
      SetReal(a, static_cast<double>(a.v32) + x);
      break;
    case VALUE_INT64:
      SetReal(a, static_cast<double>(a.v64) + x);
      break;
    default:
      RValue_OperatorTypeError("+=", a, RealValue(x));
      break;
  }
  return a;
}

RValue& operator+=(RValue& a, const char* text) {
  const uint32_t ka = a.Kind();
  if (Value_IsNumberKind(ka)) {
    RValue temp;
    RValue_MakeString(temp, text);
    a += temp;
  } else if (ka == VALUE_STRING) {
    AppendText(a, text);
  } else {
    RValue temp;
    RValue_MakeString(temp, text);
    RValue_OperatorTypeError("+=", a, temp);
  }
  return a;
}

// ---------------------------------------------------------------------------
// Comparisons

int32_t Ops_CompareWithReal(const RValue& a, double x, bool strict) {
  RValue b = RealValue(x);
  return RValue_Compare(&a, &b, Math_GetEpsilon(), strict);
}

bool Ops_Less(const RValue& a, const RValue& b) {
  int32_t r = RValue_Compare(&a, &b, Math_GetEpsilon(), true);
  return r < 0 && r != COMPARE_UNORDERED;
}

bool Ops_Equal(const RValue& a, const RValue& b) {
  return RValue_Compare(&a, &b, Math_GetEpsilon(), false) == 0;
}

bool operator==(const RValue& a, int64_t n) {
  RValue b = Int64Value(n);
  return RValue_Compare(&a, &b, Math_GetEpsilon(), false) == 0;
}
bool operator!=(const RValue& a, int64_t n) {
  RValue b = Int64Value(n);
  return RValue_Compare(&a, &b, Math_GetEpsilon(), false) != 0;
}

// ---------------------------------------------------------------------------
// Element access, type error, argument vector

RValue* RValue_IndexFull(RValue& value, int32_t i) {
  if (value.Kind() == VALUE_ARRAY && value.arr != nullptr) {
    RefDynamicArrayOfRValue* array = value.arr;
    Array_SetOwnerIfUnset(array);
    if (i >= 0 && i < array->length) return &array->items[i];
    Error_Runtime("index out of bounds request %d maximum size is %d", i, array->length);
    return nullptr;
  }
  Error_Runtime("trying to index variable that is not an array");
  return &value;
}

void RValue_OperatorTypeError(const char* op, const RValue& a, const RValue& b) {
  StringBuilder left;
  StringBuilder right;
  left.AppendValue(a);
  right.AppendValue(b);
  Error_Runtime("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op,
                left.text != nullptr ? left.text : "", static_cast<int>(a.Kind()),
                right.text != nullptr ? right.text : "", static_cast<int>(b.Kind()));
}

RValueArgs::RValueArgs(int32_t n, int32_t minimum, RValue* const* given)
    : count(n > minimum ? n : minimum), block(nullptr) {
  if (count <= 0) {
    count = 0;
    return;
  }
  uint64_t bytes = static_cast<uint64_t>(count) * (sizeof(RValue*) + sizeof(RValue));
  block = MemoryManager_Alloc(bytes, TAG_CODE_MAIN, __LINE__, true);
  if (block == nullptr) {
    count = 0;
    return;
  }
  RValue** pointers = static_cast<RValue**>(block);
  RValue* values = reinterpret_cast<RValue*>(pointers + count);
  for (int32_t i = 0; i < count; ++i) {
    RValue* slot = new (&values[i]) RValue();
    if (i < n) slot->CopyFrom(*given[i]);
    pointers[i] = slot;
  }
}

RValueArgs::~RValueArgs() {
  if (block == nullptr) return;
  RValue** pointers = static_cast<RValue**>(block);
  for (int32_t i = 0; i < count; ++i)
    pointers[i]->Free();
  MemoryManager_Free(block);
  block = nullptr;
  count = 0;
}
