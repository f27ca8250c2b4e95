// ECMAScript conversions of script values (primitive, number, string, boolean,
// object, integers), the equality and relational comparisons, the global
// number functions, and the sort comparisons.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include "js/js_internal.h"
#include "runtime/error.h"
#include "runtime/js_library.h"
#include "runtime/js_number.h"
#include "runtime/js_object.h"
#include "runtime/js_string.h"

using namespace js;

namespace {

// Script toString/valueOf may convert the same object again; past this many
// nested conversions the runtime reports an error instead of running out of stack.
constexpr int kMaxConversionDepth = 200;
int g_conversionDepth = 0;

bool IsNumberKind(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}
bool IsNumeric(uint32_t kind) { return IsNumberKind(kind) || kind == VALUE_BOOL; }

double NumberOf(const RValue& value) {
  switch (value.Kind()) {
    case VALUE_INT32:
      return value.v32;
    case VALUE_INT64:
      return static_cast<double>(value.v64);
    default:
      return value.real;
  }
}

double ToDouble(const RValue& value, int* status) {
  RValue number;
  *status = F_JS_ToNumber(number, value);
  return *status == 0 ? NumberOf(number) : 0.0;
}

locale_t ClassicLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

const char* SkipAsciiSpace(const char* p) {
  while (*p == '\t' || *p == '\n' || *p == '\f' || *p == '\r' || *p == ' ') ++p;
  return p;
}

}  // namespace

int JS_Object_DefaultValue(KZObjectBase* object, RValue& out, int hint) {
  bool stringFirst = hint == 1 || (hint != 0 && hint != 7 && hint != 10 && ClassIs(object, "Date"));
  const char* order[2] = {stringFirst ? "toString" : "valueOf",
                          stringFirst ? "valueOf" : "toString"};
  if (g_conversionDepth >= kMaxConversionDepth) {
    Error_Runtime("conversion of an object to a primitive nested more than %d deep",
                  kMaxConversionDepth);
    return 1;
  }
  ++g_conversionDepth;
  struct Leave {
    ~Leave() { --g_conversionDepth; }
  } leave;
  for (const char* name : order) {
    RValue method;
    JS_GetPropertyValue(object, method, name);
    if (!IsFunctionObject(method)) continue;  // any other member is simply not a method
    RValue result;
    if (JS_CallFunction(object, object, result, method.obj, 0, nullptr) == 2) return 2;
    if (JS_IsPrimitive(result)) {
      out.Free();
      out.CopyFrom(result);
      return 0;
    }
  }
  return 1;
}

int F_JS_ToPrimitive(RValue& out, const RValue& value, int hint) {
  if (JS_IsPrimitive(value)) {
    out.Free();
    out.CopyFrom(value);
    return 0;
  }
  if (value.Kind() == VALUE_OBJECT) {
    if (value.obj == nullptr) return 1;
    return JS_Object_DefaultValue(value.obj, out, hint);
  }
  Error_Runtime("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(value.Kind()));
  return 1;
}

// The object form of ToNumber: an object converts through its default value.
int KZObjectBase::ToNumber(RValue& out) {
  RValue self;
  SetObject(self, this);
  RValue primitive;
  int status = F_JS_ToPrimitive(primitive, self, 0);
  self.kind = VALUE_UNDEFINED;
  if (status != 0) {
    RValue_SetReal(out, 0.0);
    return status;
  }
  return F_JS_ToNumber(out, primitive);
}

// The value layer's text of a struct: its own "toString" when callable.
bool KZObjectBase::CallToString(RValue& result) {
  RValue method;
  JS_GetPropertyValue(this, method, "toString");
  if (!IsFunctionObject(method)) return false;
  if (g_conversionDepth >= kMaxConversionDepth) {
    Error_Runtime("text of a struct nested more than %d deep", kMaxConversionDepth);
    return false;
  }
  ++g_conversionDepth;
  struct Leave {
    ~Leave() { --g_conversionDepth; }
  } leave;
  result.Free();
  JS_CallFunction(this, this, result, method.obj, 0, nullptr);
  return true;
}

int F_JS_ToString(RValue& out, const RValue& value) {
  out.Free();
  RValue_SetUnset(out);
  switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      double d = NumberOf(value);
      char buffer[256];
      if (d == 0)
        RValue_SetString(out, "0");
      else if (Number_FormatDouble(buffer, d, 0, sizeof buffer) != nullptr)
        RValue_SetString(out, buffer);
      return 0;
    }
    case VALUE_STRING:
      out.CopyFrom(value);
      return 0;
    case VALUE_UNDEFINED:
      RValue_SetString(out, "undefined");
      return 0;
    case VALUE_NULL:
      RValue_SetString(out, "null");
      return 0;
    case VALUE_BOOL:
      RValue_SetString(out, value.real != 0 ? "true" : "false");
      return 0;
    case VALUE_OBJECT: {
      RValue primitive;
      int status = F_JS_ToPrimitive(primitive, value, 1);
      if (status != 0) return status;
      return F_JS_ToString(out, primitive);
    }
    default:
      RValue_SetString(out, "[[unknown]]");
      return 0;
  }
}

bool JS_ToBoolean(const RValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      double d = NumberOf(value);
      return d != 0 && !std::isnan(d);
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return false;
    case VALUE_STRING: {
      const char* text = RValue_GetCString(value);
      return text != nullptr && text[0] != '\0';
    }
    case VALUE_BOOL:
      return value.real != 0;
    case VALUE_OBJECT:
      return true;
    default:
      Error_Runtime("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value.Kind()));
      return false;
  }
}

int F_JS_ToObject(RValue& out, const RValue& value) {
  switch (value.Kind()) {
    case VALUE_OBJECT:
      out.Free();
      out.CopyFrom(value);
      return 0;
    case VALUE_BOOL: {
      RValue argument;
      argument.CopyFrom(value);
      JS_Boolean_construct(out, nullptr, nullptr, 1, &argument);
      return 0;
    }
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      return JS_NewNumberObject(out, RValue_ToReal(value)) ? 0 : 1;
    case VALUE_STRING:
      return JS_NewStringObject(out, value) ? 0 : 1;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return 1;
    default:
      Error_Runtime("unhandled type (%d) for F_JS_ToObject", static_cast<int>(value.Kind()));
      return 1;
  }
}

uint32_t JS_DoubleToUint32Bits(double value) {
  if (!std::isfinite(value)) return 0;
  double m = std::fmod(std::trunc(value), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

int F_JS_ToInteger(RValue& out, const RValue& value) {
  int status = 0;
  double d = ToDouble(value, &status);
  if (status != 0) return status;
  if (std::isnan(d))
    d = 0;
  else if (std::isfinite(d) && d != 0)
    d = std::trunc(d);
  RValue_SetReal(out, d);
  return 0;
}

int F_JS_ToInt32(RValue& out, const RValue& value) {
  int status = 0;
  double d = ToDouble(value, &status);
  RValue_SetReal(out, status != 0 ? 0.0 : static_cast<int32_t>(JS_DoubleToUint32Bits(d)));
  return status;
}

int F_JS_ToUint32(RValue& out, const RValue& value) {
  int status = 0;
  double d = ToDouble(value, &status);
  RValue_SetReal(out, status != 0 ? 0.0 : JS_DoubleToUint32Bits(d));
  return status;
}

bool JS_IsCallable(const RValue& value) {
  if (value.Kind() == VALUE_OBJECT) return value.obj != nullptr && value.obj->type == OBJECT_METHOD;
  if (JS_IsPrimitive(value) || value.Kind() == VALUE_UNSET) return false;
  Error_Runtime("unhandled type for JS_IsCallable %d", static_cast<int>(value.Kind()));
  return false;
}

bool JS_IsPrimitive(const RValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
      return true;
    default:
      return false;
  }
}

bool JS_StrictEquals(const RValue& x, const RValue& y) {
  const uint32_t kx = x.Kind();
  const uint32_t ky = y.Kind();
  if (IsNumeric(kx) || IsNumeric(ky)) {
    if (!IsNumeric(kx) || !IsNumeric(ky)) return false;
    return NumberOf(x) == NumberOf(y);  // NaN unequal, +0 == -0
  }
  if (kx != ky) return false;
  switch (kx) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_STRING:
      return strcmp(RValue_StringOrEmpty(x), RValue_StringOrEmpty(y)) == 0;
    case VALUE_OBJECT:
      return x.obj == y.obj;
    default:
      return false;
  }
}

int JS_AbstractEquals(RValue& out, const RValue& x, const RValue& y) {
  RValue_SetReal(out, 0.0);
  const uint32_t kx = x.Kind();
  const uint32_t ky = y.Kind();
  if (kx == ky || (IsNumberKind(kx) && IsNumberKind(ky))) {
    bool equal;
    switch (kx) {
      case VALUE_REAL:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL:
        equal = NumberOf(x) == NumberOf(y);
        break;
      default:
        equal = JS_StrictEquals(x, y);
        break;
    }
    RValue_SetReal(out, equal ? 1.0 : 0.0);
    return 0;
  }
  auto convertAndRetry = [&out](const RValue& a, const RValue& b, bool convertLeft,
                                bool primitive) -> int {
    const RValue& source = convertLeft ? a : b;
    RValue converted;
    int status = primitive ? F_JS_ToPrimitive(converted, source, 0)
                           : F_JS_ToNumber(converted, source);
    if (status == 1 && primitive && convertLeft)
      status = F_JS_ToPrimitive(converted, source, 0);  // the left side is tried twice
    if (status == 2) return 2;
    if (status != 0) {
      const char* side = convertLeft ? "left" : "right";
      Error_Runtime("Failed to convert %s-hand-side of == to a %s.", side,
                    primitive ? "primitive" : "number");
      return 1;
    }
    return convertLeft ? JS_AbstractEquals(out, converted, b) : JS_AbstractEquals(out, a, converted);
  };
  if (IsNumberKind(kx) && ky == VALUE_STRING) return convertAndRetry(x, y, false, false);
  if (kx == VALUE_STRING && IsNumberKind(ky)) return convertAndRetry(x, y, true, false);
  if (kx == VALUE_BOOL) return convertAndRetry(x, y, true, false);
  if (ky == VALUE_BOOL) return convertAndRetry(x, y, false, false);
  if ((IsNumberKind(kx) || kx == VALUE_STRING) && ky == VALUE_OBJECT)
    return convertAndRetry(x, y, false, true);
  if (kx == VALUE_OBJECT && (IsNumberKind(ky) || ky == VALUE_STRING))
    return convertAndRetry(x, y, true, true);
  if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED))
    RValue_SetReal(out, 1.0);
  return 0;
}

int JS_RelationalCompare(RValue& out, const RValue& x, const RValue& y, bool leftFirst) {
  RValue px;
  RValue py;
  int status;
  if (leftFirst) {
    status = F_JS_ToPrimitive(px, x, 0);
    if (status == 0) status = F_JS_ToPrimitive(py, y, 0);
  } else {
    status = F_JS_ToPrimitive(py, y, 0);
    if (status == 0) status = F_JS_ToPrimitive(px, x, 0);
  }
  if (status == 2) return 2;
  if (status != 0) {
    JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    return 1;
  }
  if (px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
    const char* a = RValue_StringOrEmpty(px);
    const char* b = RValue_StringOrEmpty(py);
    const size_t la = strlen(a);
    const size_t lb = strlen(b);
    if (lb <= la && memcmp(a, b, lb) == 0) {
      RValue_SetReal(out, 0.0);
    } else if (la < lb && memcmp(a, b, la) == 0) {
      RValue_SetReal(out, 1.0);
    } else {
      for (;;) {
        if (*a == '\0' || *b == '\0') {
          Error_Runtime("I don't think we should get here...");
          RValue_SetReal(out, 1.0);
          break;
        }
        uint32_t ca = Utf8_DecodeStep(&a);
        uint32_t cb = Utf8_DecodeStep(&b);
        if (ca != cb) {
          RValue_SetReal(out, ca < cb ? 1.0 : 0.0);
          break;
        }
      }
    }
    return 0;
  }
  int ignored = 0;
  double nx = ToDouble(px, &ignored);
  double ny = ToDouble(py, &ignored);
  const double inf = std::numeric_limits<double>::infinity();
  if (std::isnan(nx) || std::isnan(ny)) {
    out.Free();
    return 0;
  }
  double r;
  if (nx == ny || nx == inf)
    r = 0;
  else if (ny == inf)
    r = 1;
  else if (ny == -inf)
    r = 0;
  else if (nx == -inf)
    r = 1;
  else
    r = nx < ny ? 1 : 0;
  RValue_SetReal(out, r);
  return 0;
}

int JS_SortCompareDefault(const RValue* a, const RValue* b) {
  if (a->Kind() == VALUE_UNDEFINED) return 1;
  if (b->Kind() == VALUE_UNDEFINED) return -1;
  RValue ta;
  RValue tb;
  int status = F_JS_ToString(ta, *a);
  if (status == 0) status = F_JS_ToString(tb, *b);
  if (status == 1) return -5;
  if (status == 2) return -4;
  int c = strcmp(RValue_StringOrEmpty(ta), RValue_StringOrEmpty(tb));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int JS_SortCompareWith(const RValue* comparator, const RValue* a, const RValue* b) {
  if (!IsFunctionObject(*comparator)) return -5;
  RValue args[2];
  args[0].CopyFrom(*a);
  args[1].CopyFrom(*b);
  RValue result;
  if (JS_CallFunction(nullptr, nullptr, result, comparator->obj, 2, args) != 0) return -4;
  int status = 0;
  double d = ToDouble(result, &status);
  if (std::isnan(d)) return 0;
  double t = std::trunc(d);
  return t < 0 ? -1 : t > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Global number functions

void JS_Global_isNaN(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  int status = 0;
  double d = argc > 0 ? ToDouble(args[0], &status) : JS_NaN();
  RValue_SetBool(result, std::isnan(d));
}

void JS_Global_isFinite(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  int status = 0;
  double d = argc > 0 ? ToDouble(args[0], &status) : JS_NaN();
  RValue_SetBool(result, std::isfinite(d));
}

// The parse functions' start: result NaN, then the first argument's text with
// leading ASCII white space skipped; null when there is none (after the error).
const char* ParseText(RValue& result, int32_t argc, RValue* args, RValue& text,
                      const char* message) {
  RValue_SetReal(result, JS_NaN());
  if (argc < 1) return nullptr;
  if (F_JS_ToString(text, args[0]) != 0) {
    JS_ThrowTypeError(message);
    return nullptr;
  }
  return SkipAsciiSpace(RValue_StringOrEmpty(text));
}

void JS_Global_parseFloat(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  const char* p =
      ParseText(result, argc, args, text, "parseFloat expects a string as the first argument");
  if (p == nullptr) return;
  char* end = nullptr;
  errno = 0;
  double d = strtod_l(p, &end, ClassicLocale());
  if (end == p || (errno == ERANGE && std::isinf(d))) return;
  RValue_SetReal(result, d);
}

void JS_Global_parseInt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  const char* p =
      ParseText(result, argc, args, text, "parseInt expects a string as the first argument");
  if (p == nullptr) return;
  int sign = 1;
  if (*p == '-' || *p == '+') {
    if (*p == '-') sign = -1;
    ++p;
  }
  int radix = 0;
  if (argc > 1) {
    RValue r;
    F_JS_ToInt32(r, args[1]);
    radix = static_cast<int>(r.real);
  }
  const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (radix == 0) {
    radix = hexPrefix ? 16 : 10;
    if (hexPrefix) p += 2;
  } else {
    if (radix < 2 || radix > 36) return;
    if (radix == 16 && hexPrefix) p += 2;
  }
  if (JS_DigitValue(static_cast<unsigned char>(*p), radix) < 0) return;
  // Accumulates in 32 bits and wraps, as scripts have always seen it.
  uint32_t value = 0;
  for (int digit; (digit = JS_DigitValue(static_cast<unsigned char>(*p), radix)) >= 0; ++p)
    value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
  RValue_SetReal(result, sign * static_cast<double>(static_cast<int32_t>(value)));
}
