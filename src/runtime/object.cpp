// The collectable object's value hooks and the ECMAScript number conversion
// of values that the argument getters and conversions rely on.
#include "runtime/object.h"

#include "runtime/js_number.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

locale_t ClassicLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Decodes one UTF-8 code point at p; `length` gets its byte count (1 for a
// malformed byte, which then is no white space).
uint32_t DecodeUtf8(const unsigned char* p, int* length) {
  unsigned char c = p[0];
  if (c < 0x80) {
    *length = 1;
    return c;
  }
  int n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0) {
    *length = 1;
    return 0xFFFFFFFF;
  }
  uint32_t cp = c & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      *length = 1;
      return 0xFFFFFFFF;
    }
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  *length = n;
  return cp;
}

const char* SkipWhiteSpace(const char* p) {
  while (*p != '\0') {
    int n = 1;
    uint32_t cp = DecodeUtf8(reinterpret_cast<const unsigned char*>(p), &n);
    if (!JS_IsWhiteSpace(cp)) break;
    p += n;
  }
  return p;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int StringToNumber(RValue& out, const char* text, bool keepInteger) {
  if (text == nullptr || text[0] == '\0') {
    RValue_SetReal(out, 0.0);
    return 0;
  }
  const char* p = SkipWhiteSpace(text);
  if (*p == '\0') {
    RValue_SetReal(out, 0.0);
    return 0;
  }
  double number = JS_NaN();
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (HexDigit(*p) < 0) {
      RValue_SetReal(out, JS_NaN());
      return 0;
    }
    uint64_t v = 0;
    for (; HexDigit(*p) >= 0; ++p)
      v = (v << 4) | static_cast<uint64_t>(HexDigit(*p));
    if (*SkipWhiteSpace(p) != '\0') {
      RValue_SetReal(out, JS_NaN());
      return 0;
    }
    if (!keepInteger && v <= 0x7FFFFFFF) {
      RValue_SetReal(out, static_cast<double>(v));
    } else {
      out.Free();
      out.kind = VALUE_INT64;
      out.v64 = static_cast<int64_t>(v);
    }
    return 0;
  }
  if (strncmp(p, "Infinity", 8) == 0) {
    number = std::numeric_limits<double>::infinity();
    p += 8;
  } else if (strncmp(p, "-Infinity", 9) == 0) {
    number = -std::numeric_limits<double>::infinity();
    p += 9;
  } else if (strncmp(p, "+Infinity", 9) == 0) {
    number = std::numeric_limits<double>::infinity();
    p += 9;
  } else if ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+') {
    char* end = nullptr;
    number = strtod_l(p, &end, ClassicLocale());
    if (end == p) {
      RValue_SetReal(out, JS_NaN());
      return 0;
    }
    p = end;
  } else {
    RValue_SetReal(out, JS_NaN());
    return 0;
  }
  RValue_SetReal(out, *SkipWhiteSpace(p) != '\0' ? JS_NaN() : number);
  return 0;
}

}  // namespace

bool KZObjectBase_IsMethod(const KZObjectBase* object) {
  return object != nullptr && object->type == OBJECT_METHOD;
}

double JS_NaN() {
  int64_t bits = INT64_C(0x7FFFFFFFFFFFFFFF);
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

int F_JS_ToNumber(RValue& out, const RValue& value, bool keepInteger) {
  switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      RValue_SetReal(out, value.real);
      return 0;
    case VALUE_INT32:
      RValue_SetReal(out, static_cast<double>(value.v32));
      return 0;
    case VALUE_INT64:
      RValue_SetReal(out, static_cast<double>(value.v64));
      return 0;
    case VALUE_UNDEFINED:
      RValue_SetReal(out, JS_NaN());
      return 0;
    case VALUE_STRING:
      return StringToNumber(out, RValue_GetCString(value), keepInteger);
    case VALUE_OBJECT:
      if (value.obj == nullptr) {
        RValue_SetReal(out, 0.0);
        return 1;
      }
      return value.obj->ToNumber(out);
    default:  // null and every other kind
      RValue_SetReal(out, 0.0);
      return 0;
  }
}
