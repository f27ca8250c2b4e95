// The argument getters through which built-ins read their arguments; their
// type errors name the running built-in, the argument position and its kind.
#include <cstdint>
#include <cstring>

#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "value_internal.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A string whose first character is a decimal digit (the getters' test for
// texts worth converting to a number).
bool HasLeadingDigit(const RValue& arg) {
  const char* text = RValue_GetCString(arg);
  return text != nullptr && IsDigit(text[0]);
}

bool IsJsNaN(const RValue& number) {
  return number.Kind() == VALUE_REAL && number.v64 == INT64_C(0x7FFFFFFFFFFFFFFF);
}

// F_JS_ToNumber with a failed conversion read as the real 0.
RValue ToNumber(const RValue& arg, bool keepInteger) {
  RValue number;
  if (F_JS_ToNumber(number, arg, keepInteger) != 0) {
    number.Free();
    number.kind = VALUE_REAL;
    number.real = 0.0;
  }
  return number;
}

int32_t LowWord(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Truncation toward zero to 32 bits; out of range or NaN gives INT32_MIN.
int32_t TruncateToInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Number kinds (real, bool, int32, int64) as the typed getters convert them.
int32_t Int32FromNumber(const RValue& n) {
  switch (n.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return LowWord(Real_TruncateToInt64(n.real));
    case VALUE_INT32:
      return n.v32;
    default:
      return LowWord(n.v64);
  }
}

int64_t Int64FromNumber(const RValue& n) {
  switch (n.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return Real_TruncateToInt64(n.real);
    case VALUE_INT32:
      return n.v32;
    default:
      return n.v64;
  }
}

double RealFromNumber(const RValue& n) {
  switch (n.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return n.real;
    case VALUE_INT32:
      return static_cast<double>(n.v32);
    default:
      return static_cast<double>(n.v64);
  }
}

uint32_t UInt32FromNumber(const RValue& n) {
  switch (n.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (n.real < 0.0) return static_cast<uint32_t>(TruncateToInt32(n.real));
      return static_cast<uint32_t>(Real_TruncateToInt64(n.real));
    case VALUE_INT32:
      return static_cast<uint32_t>(n.v32);
    default:
      return static_cast<uint32_t>(n.v64);
  }
}

}  // namespace

bool Arg_GetBool(const RValue* args, int index) {
  const RValue& arg = args[index];
  switch (arg.Kind()) {
    case VALUE_REAL:
      return arg.real > 0.5;
    case VALUE_BOOL:
      return arg.real != 0.0;  // NaN counts as true
    case VALUE_INT32:
      return arg.v32 > 0;
    case VALUE_INT64:
      return arg.v64 > 0;
    case VALUE_OBJECT:
      return arg.obj != nullptr;
    case VALUE_UNDEFINED:
      return false;
    default:
      Error_Runtime("%s argument %d incorrect type (%s) expecting a Boolean (KZGB)",
                    Function_GetRunningName(), index + 1, RValue_KindName(arg));
      return false;
  }
}

float Arg_GetFloat(const RValue* args, int index) {
  const RValue& arg = args[index];
  uint32_t kind = arg.Kind();
  if (Value_IsNumberKind(kind)) return Real_NarrowToFloat(RealFromNumber(arg));
  const char* text = RValue_GetCString(arg);
  bool numeric = text != nullptr &&
                 (IsDigit(text[0]) || (text[0] == '-' && text[1] != '\0' && IsDigit(text[1])));
  if (numeric || kind == VALUE_OBJECT) {
    return Real_NarrowToFloat(RealFromNumber(ToNumber(arg, false)));
  }
  Error_Runtime("%s argument %d incorrect type (%s) expecting a Number (KZGF)",
                Function_GetRunningName(), index + 1, RValue_KindName(arg));
  return 0.0f;
}

int32_t Arg_GetInt32(const RValue* args, int index) {
  const RValue& arg = args[index];
  uint32_t kind = arg.Kind();
  if (Value_IsNumberKind(kind)) return Int32FromNumber(arg);
  if (HasLeadingDigit(arg) || kind == VALUE_OBJECT) {
    RValue number = ToNumber(arg, false);
    if (IsJsNaN(number)) {
      if (kind == VALUE_STRING) {
        Error_Runtime(
            "%s argument %d unable to convert to integer from provided string (%s), result is nan",
            Function_GetRunningName(), index + 1, RValue_GetCString(arg));
      } else {
        Error_Runtime("%s argument %d unable to convert to integer, result is nan",
                      Function_GetRunningName(), index + 1);
      }
    }
    return Int32FromNumber(number);
  }
  Error_Runtime("%s argument %d incorrect type (%s) expecting a Number (KZGI32)",
                Function_GetRunningName(), index + 1, RValue_KindName(arg));
  return 0;
}

int64_t Arg_GetInt64(const RValue* args, int index) {
  const RValue& arg = args[index];
  uint32_t kind = arg.Kind();
  if (Value_IsNumberKind(kind)) return Int64FromNumber(arg);
  if (HasLeadingDigit(arg) || kind == VALUE_OBJECT) return Int64FromNumber(ToNumber(arg, true));
  Error_Runtime("%s argument %d incorrect type (%s) expecting a Number", Function_GetRunningName(),
                index + 1, RValue_KindName(arg));
  return 0;
}

uint32_t Arg_GetUInt32(const RValue* args, int index) {
  const RValue& arg = args[index];
  uint32_t kind = arg.Kind();
  if (Value_IsNumberKind(kind)) return UInt32FromNumber(arg);
  if (HasLeadingDigit(arg) || kind == VALUE_OBJECT) return UInt32FromNumber(ToNumber(arg, false));
  Error_Runtime("%s argument %d incorrect type (%s) expecting a Number (KZGU32)",
                Function_GetRunningName(), index + 1, RValue_KindName(arg));
  return 0;
}

double Arg_GetReal(const RValue* args, int index) {
  const RValue& arg = args[index];
  uint32_t kind = arg.Kind();
  if (Value_IsNumberKind(kind)) return RealFromNumber(arg);
  if (HasLeadingDigit(arg) || kind == VALUE_OBJECT) return RealFromNumber(ToNumber(arg, false));
  Error_Runtime("%s argument %d incorrect type (%s) expecting a Number (KZGR)",
                Function_GetRunningName(), index + 1, RValue_KindName(arg));
  return 0.0;
}

void* Arg_GetPtr(const RValue* args, int index) {
  const RValue& arg = args[index];
  switch (arg.Kind()) {
    case VALUE_REAL:
      return reinterpret_cast<void*>(
          static_cast<uintptr_t>(static_cast<uint32_t>(TruncateToInt32(arg.real))));
    case VALUE_PTR:
      return arg.ptr;  // the whole 64-bit pointer
    case VALUE_INT32:
    case VALUE_INT64:
      return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(arg.v64)));
    default:
      Error_Runtime("%s argument %d incorrect type (%s) expecting a Number or Pointer",
                    Function_GetRunningName(), index + 1, RValue_KindName(arg));
      return reinterpret_cast<void*>(UINTPTR_MAX);
  }
}

const char* Arg_GetString(const RValue* args, int index) {
  const RValue& arg = args[index];
  uint32_t kind = arg.Kind();
  if (kind == VALUE_STRING) return RValue_StringOrEmpty(arg);
  if (Value_IsNumberKind(kind) || kind == VALUE_OBJECT) return Value_ScratchText(arg);
  Error_Runtime("%s argument %d incorrect type (%s) expecting a String (KZGS)",
                Function_GetRunningName(), index + 1, RValue_KindName(arg));
  return "";
}
