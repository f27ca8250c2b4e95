// Script values: the free and assign rules, string holders, the makers, the
// typeof names and the conversions to real, integer, boolean and pointer.
#include "runtime/value.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "core/lock.h"
#include "core/memory.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/text.h"

// ---------------------------------------------------------------------------
// Number parsing independent of the process locale

namespace {

// The classic "C" locale, made once; the parsers read through it so that a
// locale set by the string built-ins never changes how scripts' numbers parse.
locale_t ClassicLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

double ParseDouble(const char* text, char** end) {
  return strtod_l(text, end, ClassicLocale());
}

int64_t ParseInt64(const char* text, char** end, int base) {
  return strtoll_l(text, end, base, ClassicLocale());
}

// Base-10 parse with the saturation of a 32-bit long.
int32_t ParseInt32(const char* text, char** end) {
  int64_t v = ParseInt64(text, end, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t LowWord(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void* PointerFromWord(uint32_t word) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

// The number of an object value, as a real or int64 value (0 on failure).
void ObjectNumber(const RValue& value, RValue& number) {
  if (F_JS_ToNumber(number, value) != 0) {
    number.Free();
    number.kind = VALUE_REAL;
    number.real = 0.0;
  }
}

bool AsciiEqualsNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

// A new holder with a copy of the first n bytes of text (null text: null text, length 0),
// count 1. Null when memory could not be had (errors suppressed).
RefCountedString* NewHolder(const char* text, size_t n) {
  if (text != nullptr && n >= static_cast<size_t>(INT32_MAX)) {
    Error_Runtime("Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(n) + 1);
    return nullptr;
  }
  void* block = MemoryManager_Alloc(sizeof(RefCountedString), TAG_CODE_MAIN, __LINE__, false);
  if (block == nullptr) return nullptr;
  RefCountedString* holder = new (block) RefCountedString;
  auto drop = [holder] {
    holder->~RefCountedString();
    MemoryManager_Free(holder);
  };
  char* copy = nullptr;
  if (text != nullptr) {
    if (n < sizeof(holder->shortText)) {
      copy = holder->shortText;
    } else {
      try {
        copy = static_cast<char*>(MemoryManager_Alloc(n + 1, TAG_CODE_MAIN, __LINE__, false));
      } catch (...) {
        drop();
        throw;
      }
      if (copy == nullptr) {
        drop();
        return nullptr;
      }
    }
    memcpy(copy, text, n);
    copy[n] = '\0';
  }
  holder->text = copy;
  holder->refcount = 1;
  holder->length = text != nullptr ? static_cast<int32_t>(n) : 0;
  return holder;
}

}  // namespace

float Real_NarrowToFloat(double value) {
  if (std::isnan(value)) return std::copysign(std::numeric_limits<float>::quiet_NaN(), value);
  const double magnitude = std::fabs(value);
  if (magnitude > double(std::numeric_limits<float>::max())) {
    // Halfway between FLT_MAX and 2^128 is where round-to-nearest reaches infinity.
    const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    const float big = magnitude >= overflow ? std::numeric_limits<float>::infinity()
                                            : std::numeric_limits<float>::max();
    return std::signbit(value) ? -big : big;
  }
  return static_cast<float>(value);
}

// ---------------------------------------------------------------------------
// Copy, assign and free

void RValue::CopyCollectable(const RValue& source) {
  if ((kind & KIND_MASK) == VALUE_ARRAY) {
    arr = source.arr;
    if (arr != nullptr) {
      Array_IncRef(arr);
      Array_SetOwnerIfUnset(arr);
      GC_WriteBarrier(GCRoots_Top(), arr);
    }
  } else {
    obj = source.obj;
    if (obj != nullptr) GC_WriteBarrier(GCRoots_Top(), obj);
  }
}

// Out of line, so that the releases before it stay short.
[[gnu::noinline]] void RefCountedString_FreeLast(RefCountedString* holder) {
  if (!holder->TextIsInside()) MemoryManager_Free(holder->text);
  holder->text = nullptr;
  holder->length = 0;
  holder->~RefCountedString();
  MemoryManager_Free(holder);
}

void RValue::FreePayload() {
  switch (kind & KIND_MASK) {
    case VALUE_STRING:
      str = RefCountedString_Release(str);
      break;
    case VALUE_ARRAY:
      if (arr != nullptr) {
        Array_DecRef(arr);
        Array_SetOwnerIfUnset(arr);
      }
      break;
    case VALUE_PTR:
      if ((flags & VALUE_FLAG_OWNED) != 0 && ptr != nullptr) {
        OwnedPointer* owned = static_cast<OwnedPointer*>(ptr);
        ptr = nullptr;
        delete owned;
      }
      break;
    default:
      break;
  }
}

RValue& RValue::AssignFull(const RValue& source) {
  if (this == &source) return *this;
  if ((source.kind & KIND_MASK) == VALUE_ARRAY && source.arr != nullptr) {
    // The destination may hold the same array: keep the count from dipping.
    RefDynamicArrayOfRValue* array = source.arr;
    Array_IncRef(array);
    Free();
    Array_DecRef(array);
  } else {
    Free();
  }
  CopyFrom(source);
  return *this;
}

void RValue::AssignString(const char* text) {
  RValue_SetString(*this, text);
}

RefCountedString* RefCountedString_Release(RefCountedString* holder) {
  if (holder == nullptr) return nullptr;
  if (--holder->refcount == 0)
    RefCountedString_FreeLast(holder);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Makers and text access

void RValue_SetString(RValue& value, const char* text) {
  value.Free();
  RValue_MakeString(value, text);
}

void RValue_MakeString(RValue& value, const char* text) {
  value.str = nullptr;
  value.kind = VALUE_STRING;
  value.str = NewHolder(text, text != nullptr ? strlen(text) : 0);
}

void RValue_MakeStringN(RValue& value, const char* text, size_t length) {
  value.str = nullptr;
  value.kind = VALUE_STRING;
  value.str = NewHolder(text, length);
}

void RValue_SetUnset(RValue& value) {
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNSET;
}

const char* RValue_GetCString(const RValue& value) {
  if (value.Kind() != VALUE_STRING || value.str == nullptr) return nullptr;
  return value.str->text;
}

const char* RValue_StringOrEmpty(const RValue& value) {
  const char* text = RValue_GetCString(value);
  return text != nullptr ? text : "";
}

const char* RValue_KindName(const RValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
      return "number";
    case VALUE_STRING:
      return "string";
    case VALUE_ARRAY:
      return "array";
    case VALUE_PTR:
      return "ptr";
    case VALUE_VEC3:
      return "vec3";
    case VALUE_UNDEFINED:
      return "undefined";
    case VALUE_OBJECT:
      return KZObjectBase_IsMethod(value.obj) ? "method" : "struct";
    case VALUE_INT32:
      return "int32";
    case VALUE_VEC4:
      return "vec4";
    case VALUE_VEC44:
      return "vec44";
    case VALUE_INT64:
      return "int64";
    case VALUE_ACCESSOR:
      return "accessor";
    case VALUE_NULL:
      return "null";
    case VALUE_BOOL:
      return "bool";
    case VALUE_ITERATOR:
      return "iterator";
    default:
      return "unknown";
  }
}

// ---------------------------------------------------------------------------
// Conversions

bool String_ParseBool(const char* text, bool* result) {
  *result = false;
  if (text == nullptr) return false;
  char* end = nullptr;
  double number = ParseDouble(text, &end);
  if (end != text) {
    *result = number > 0.5;
    return true;
  }
  if (AsciiEqualsNoCase(text, "true")) {
    *result = true;
    return true;
  }
  return AsciiEqualsNoCase(text, "false");
}

double RValue_ToReal(const RValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return value.real;
    case VALUE_STRING: {
      const char* text = RValue_GetCString(value);
      if (text == nullptr) return 0.0;
      char* end = nullptr;
      double number = ParseDouble(text, &end);
      if (end == text) Error_Runtime("unable to convert string \"%s\" to number", text);
      return number;
    }
    case VALUE_ARRAY:
      Error_Runtime("REAL argument is array");
      return 0.0;
    case VALUE_PTR:
      return static_cast<double>(LowWord(reinterpret_cast<intptr_t>(value.ptr)));
    case VALUE_UNDEFINED:
      Error_Runtime("REAL argument is undefined");
      return 0.0;
    case VALUE_OBJECT: {
      RValue number;
      ObjectNumber(value, number);
      return RValue_ToReal(number);
    }
    case VALUE_INT32:
      return static_cast<double>(value.v32);
    case VALUE_INT64:
      return static_cast<double>(value.v64);
    case VALUE_UNSET:
      Error_Runtime("REAL argument is unset");
      return 0.0;
    default:
      Error_Runtime("REAL argument incorrect type %d", static_cast<int>(value.Kind()));
      return 0.0;
  }
}

int32_t RValue_ToInt32Full(const RValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return LowWord(Real_TruncateToInt64(value.real));
    case VALUE_STRING: {
      const char* text = RValue_GetCString(value);
      if (text == nullptr) return 0;
      char* end = nullptr;
      int32_t number = ParseInt32(text, &end);
      if (end == text) Error_Runtime("unable to convert string \"%s\" to integer", text);
      return number;
    }
    case VALUE_ARRAY:
      Error_Runtime("I32 argument is array");
      return 0;
    case VALUE_PTR:
      return LowWord(reinterpret_cast<intptr_t>(value.ptr));
    case VALUE_UNDEFINED:
      Error_Runtime("I32 argument is undefined");
      return 0;
    case VALUE_OBJECT: {
      RValue number;
      ObjectNumber(value, number);
      return RValue_ToInt32(number);
    }
    case VALUE_INT32:
      return value.v32;
    case VALUE_INT64:
      return LowWord(value.v64);
    case VALUE_UNSET:
      Error_Runtime("I32 argument is unset");
      return 0;
    default:
      Error_Runtime("I32 argument incorrect type %d", static_cast<int>(value.Kind()));
      return 0;
  }
}

int64_t RValue_ToInt64(const RValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return Real_TruncateToInt64(value.real);
    case VALUE_STRING: {
      const char* text = RValue_GetCString(value);
      if (text == nullptr) return 0;
      char* end = nullptr;
      int64_t number = ParseInt64(text, &end, 10);
      if (end == text) Error_Runtime("unable to convert string \"%s\" to int64", text);
      return number;
    }
    case VALUE_ARRAY:
      Error_Runtime("INT64 argument is array");
      return 0;
    case VALUE_PTR:
      return LowWord(reinterpret_cast<intptr_t>(value.ptr));
    case VALUE_UNDEFINED:
      Error_Runtime("I64 argument is undefined");
      return 0;
    case VALUE_OBJECT: {
      RValue number;
      ObjectNumber(value, number);
      return RValue_ToInt64(number);
    }
    case VALUE_INT32:
      return value.v32;
    case VALUE_INT64:
      return value.v64;
    case VALUE_UNSET:
      Error_Runtime("I64 argument is unset");
      return 0;
    default:
      Error_Runtime("I64 argument incorrect type %d", static_cast<int>(value.Kind()));
      return 0;
  }
}

bool RValue_ToBoolFull(const RValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return value.real > 0.5;
    case VALUE_STRING: {
      const char* text = RValue_GetCString(value);
      if (text == nullptr) return false;
      bool result = false;
      if (!String_ParseBool(text, &result)) {
        Error_Runtime("unable to convert string \"%s\" to bool", text);
      }
      return result;
    }
    case VALUE_ARRAY:
      Error_Runtime("bool argument is array");
      return false;
    case VALUE_PTR:
      Error_Runtime("bool argument is ptr");
      return false;
    case VALUE_UNDEFINED:
      return false;
    case VALUE_OBJECT: {
      RValue number;
      ObjectNumber(value, number);
      return RValue_ToBoolFull(number);
    }
    case VALUE_INT32:
      return value.v32 > 0;
    case VALUE_INT64:
      return value.v64 > 0;
    case VALUE_UNSET:
      Error_Runtime("bool argument is unset");
      return false;
    default:
      Error_Runtime("bool argument incorrect type %d", static_cast<int>(value.Kind()));
      return false;
  }
}

void* RValue_ToPtr(const RValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return PointerFromWord(static_cast<uint32_t>(Real_TruncateToInt64(value.real)));
    case VALUE_STRING: {
      const char* text = RValue_GetCString(value);
      if (text == nullptr) return nullptr;
      char* end = nullptr;
      return PointerFromWord(static_cast<uint32_t>(ParseInt64(text, &end, 16)));
    }
    case VALUE_ARRAY:
      Error_Runtime("PTR argument is array");
      return nullptr;
    case VALUE_PTR:
      return value.ptr;
    case VALUE_UNDEFINED:
      Error_Runtime("PTR argument is undefined");
      return nullptr;
    case VALUE_OBJECT:
      return value.obj;
    case VALUE_INT32:
      return PointerFromWord(static_cast<uint32_t>(value.v32));
    case VALUE_INT64:
      return PointerFromWord(static_cast<uint32_t>(value.v64));
    case VALUE_UNSET:
      Error_Runtime("PTR argument is unset");
      return nullptr;
    default:
      Error_Runtime("PTR argument incorrect type %d", static_cast<int>(value.Kind()));
      return nullptr;
  }
}
