// Number text of the object runtime: the shortest decimal text of a double,
// the digit layout, radix digits, and the character classes that the
// string-to-number conversions use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the text of value into buffer[0..size) and returns its terminating
// zero, or null when the buffer is too small (size < ndigits + 10, or the
// laid-out text does not fit). ndigits 0 asks for the shortest text that reads
// back as the same double; ndigits > 0 for that many significant digits.
char* Number_FormatDouble(char* buffer, double value, int ndigits, size_t size);
// Lays out n = digitsEnd - digits decimal digits with the decimal point at
// position p (value = 0.d1..dn x 10^p): exponential form when p <= -6 or
// p > n + 20, fixed form otherwise. Null when size < n + 6 or it does not fit.
char* Number_FormatDigits(char* buffer, const char* digits, const char* digitsEnd,
                          int decimalPoint, bool negative, size_t size);
// Radix text of an integral x >= 0 (at least one digit), lower-case digits.
void Number_FormatIntegerDigits(double x, std::string& out, int radix);
// Radix digits of a fraction 0 <= f < 1; nothing for 0. Stops after
// NUMBER_FRACTION_DIGIT_LIMIT digits (every power-of-two radix ends sooner).
void Number_FormatFractionDigits(double f, std::string& out, int radix);
constexpr int NUMBER_FRACTION_DIGIT_LIMIT = 1100;

// Index 0..radix-1 of a digit character (either letter case), or -1.
int JS_DigitValue(int character, int radix);
bool JS_IsDigitOfRadix(int character, int radix);
// The general category code of a code point (0 unassigned .. 29 Co); 0 above
// U+10FFFF.
int JS_GeneralCategory(uint32_t codePoint);
// Tab, line feed, vertical tab, form feed, carriage return, space, U+00A0 and
// U+2028; above U+00A0 every code point of category Mc, Zs, Zl, Zp, Cc, Cf, Cs
// or Co.
bool JS_IsWhiteSpace(uint32_t codePoint);
