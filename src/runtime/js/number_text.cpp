// The shortest decimal text of doubles and its layout, radix digits, and the
// digit and white-space character classes.
#include "runtime/js_number.h"

#include <utf8proc.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Decimal digits of |value| (finite, non-zero) without trailing zeros and the
// decimal-point position p (value = 0.d1..dn x 10^p). precision 0 asks for the
// shortest round-trip digits, otherwise that many significant digits.
// digits must hold 800 bytes; returns the digit count.
int GenerateDigits(double value, int precision, char* digits, int* decimalPoint) {
  char text[800];
  std::to_chars_result r =
      precision == 0
          ? std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific)
          : std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific,
                          precision - 1);
  // text is "d[.ddd]e[+-]xx".
  const char* p = text;
  int n = 0;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  if (p < r.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exponent);
  while (n > 1 && digits[n - 1] == '0') --n;
  *decimalPoint = exponent + 1;
  return n;
}

// Appends the decimal text of a non-negative exponent.
char* WriteExponent(char* out, int exponent) {
  return std::to_chars(out, out + 12, exponent).ptr;
}

}  // namespace

char* Number_FormatDigits(char* buffer, const char* digits, const char* digitsEnd,
                          int decimalPoint, bool negative, size_t size) {
  const int n = static_cast<int>(digitsEnd - digits);
  const int p = decimalPoint;
  if (size < static_cast<size_t>(n) + 6) return nullptr;
  // Worst case of the three forms, with sign and terminator.
  size_t needed;
  if (p <= -6 || p > n + 20)
    needed = static_cast<size_t>(n) + 16;
  else if (p >= 1)
    needed = static_cast<size_t>(n > p ? n : p) + 3;
  else
    needed = static_cast<size_t>(n - p) + 4;
  if (size < needed) return nullptr;
  char* out = buffer;
  if (negative) *out++ = '-';
  if (p <= -6 || p > n + 20) {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      memcpy(out, digits + 1, static_cast<size_t>(n - 1));
      out += n - 1;
    }
    *out++ = 'e';
    int exponent = p - 1;
    *out++ = exponent < 0 ? '-' : '+';
    out = WriteExponent(out, exponent < 0 ? -exponent : exponent);
  } else if (p >= 1) {
    if (n > p) {
      memcpy(out, digits, static_cast<size_t>(p));
      out += p;
      *out++ = '.';
      memcpy(out, digits + p, static_cast<size_t>(n - p));
      out += n - p;
    } else {
      memcpy(out, digits, static_cast<size_t>(n));
      out += n;
      memset(out, '0', static_cast<size_t>(p - n));
      out += p - n;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    memset(out, '0', static_cast<size_t>(-p));
    out += -p;
    memcpy(out, digits, static_cast<size_t>(n));
    out += n;
  }
  *out = '\0';
  return out;
}

char* Number_FormatDouble(char* buffer, double value, int ndigits, size_t size) {
  if (ndigits < 0) ndigits = 0;
  if (size < static_cast<size_t>(ndigits) + 10) return nullptr;
  const char* text = nullptr;
  if (std::isnan(value))
    text = "NaN";
  else if (std::isinf(value))
    text = value < 0 ? "-Infinity" : "Infinity";
  else if (value == 0)
    text = std::signbit(value) ? "-0" : "0";
  if (text != nullptr) {
    size_t length = strlen(text);
    memcpy(buffer, text, length + 1);
    return buffer + length;
  }
  // Mode 2 asks for ndigits significant digits; more than 17 add nothing.
  char digits[800];
  int decimalPoint = 0;
  int n = GenerateDigits(value, ndigits > 0 ? (ndigits > 767 ? 767 : ndigits) : 0, digits,
                         &decimalPoint);
  return Number_FormatDigits(buffer, digits, digits + n, decimalPoint, std::signbit(value), size);
}

void Number_FormatIntegerDigits(double x, std::string& out, int radix) {
  char local[1336];
  int n = 0;
  if (!(x >= 0) || std::isinf(x)) x = 0;  // callers pass finite integral values
  do {
    int digit = static_cast<int>(std::fmod(x, radix));
    local[n++] = kLowerDigits[digit];
    x = std::floor(x / radix);
  } while (x != 0 && n < static_cast<int>(sizeof local));
  out.clear();
  while (n > 0) out.push_back(local[--n]);
}

void Number_FormatFractionDigits(double f, std::string& out, int radix) {
  out.clear();
  for (int count = 0; f > 0 && count < NUMBER_FRACTION_DIGIT_LIMIT; ++count) {
    double t = f * radix;
    int digit = static_cast<int>(t);
    out.push_back(kLowerDigits[digit]);
    f = t - digit;
  }
}

int JS_DigitValue(int character, int radix) {
  if (radix < 1 || radix > 36) return -1;
  for (int i = 0; i < radix; ++i)
    if (kLowerDigits[i] == character || kUpperDigits[i] == character) return i;
  return -1;
}

bool JS_IsDigitOfRadix(int character, int radix) { return JS_DigitValue(character, radix) >= 0; }

int JS_GeneralCategory(uint32_t codePoint) {
  if (codePoint > 0x10FFFF) return 0;
  return static_cast<int>(utf8proc_category(static_cast<utf8proc_int32_t>(codePoint)));
}

bool JS_IsWhiteSpace(uint32_t codePoint) {
  switch (codePoint) {
    case 0x20:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x0B:
    case 0xA0:
    case 0x0C:
    case 0x2028:
      return true;
    default:
      break;
  }
  if (codePoint <= 0xA0) return false;
  int category = JS_GeneralCategory(codePoint);
  return category == UTF8PROC_CATEGORY_MC ||
         (category >= UTF8PROC_CATEGORY_ZS && category <= UTF8PROC_CATEGORY_CO);
}
