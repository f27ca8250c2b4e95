// Number texts of the JSON printer: a real as "%.32g" prints it, and whole numbers, without the
// C library's formatting for the common magnitudes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/json.h"

namespace {

// The decimal digits of v, most significant first; the count (v = 0 gives "0").
int32_t UnsignedDigits(uint64_t v, char* out) {
  char tmp[20];
  int32_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int32_t i = 0; i < n; ++i)
    out[i] = tmp[n - 1 - i];
  return n;
}

int32_t Fallback(double d, char* out) {
  int n = snprintf(out, JSON_NUMBER_TEXT_MAX, "%.32g", d);
  if (n < 0) n = 0;
  if (n >= JSON_NUMBER_TEXT_MAX) n = JSON_NUMBER_TEXT_MAX - 1;
  return n;
}

}  // namespace

int32_t Json_FormatInt(int64_t v, char* out) {
  if (v >= 0) return UnsignedDigits(static_cast<uint64_t>(v), out);
  out[0] = '-';
  return 1 + UnsignedDigits(0 - static_cast<uint64_t>(v), out + 1);
}

// The text is the one the C library's "%.32g" gives: the 32 significant digits of the double's
// exact binary value, rounded half to even (the library's rounding in the default mode),
// trailing zeros dropped, fixed notation while the decimal exponent is -4 to 31. The exact
// digits come from the value as an integer part and a fraction of k bits: each digit of the
// fraction is the fraction times ten shifted right by k, which 128-bit arithmetic holds exactly
// while k <= 124. Values outside the fast road (at least 2^64, below 0.001, subnormal, not
// finite) take the library.
int32_t Json_FormatDouble(double d, char* out) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7FF || (biased == 0 && fraction != 0)) return Fallback(d, out);
  char* p = out;
  if (negative) *p++ = '-';
  if (biased == 0) {  // zero, of either sign
    *p++ = '0';
    return static_cast<int32_t>(p - out);
  }
  const uint64_t m = fraction | (uint64_t{1} << 52);
  const int32_t e = biased - 1075;  // d = m * 2^e
  if (e >= 0) {
    if (e > 11) return Fallback(d, out);  // 2^64 and above
    return static_cast<int32_t>(p - out) + UnsignedDigits(m << e, p);
  }
  const int32_t k = -e;
  if (k > 124) return Fallback(d, out);
  using U128 = unsigned __int128;
  const uint64_t whole = k >= 64 ? 0 : m >> k;
  const U128 mask = (U128{1} << k) - 1;
  U128 rest = static_cast<U128>(m) & mask;
  if (whole == 0 && std::fabs(d) < 0.001) return Fallback(d, out);

  // 32 significant digits, one more, and whether anything follows that one.
  constexpr int32_t kPrecision = 32;
  char digits[kPrecision + 1];
  int32_t count = 0;
  int32_t exponent = -1;  // decimal exponent of the first significant digit
  if (whole != 0) {
    count = UnsignedDigits(whole, digits);
    exponent = count - 1;
  }
  auto next = [&rest, k, mask]() {
    rest *= 10;
    const int32_t digit = static_cast<int32_t>(rest >> k);
    rest &= mask;
    return digit;
  };
  if (count == 0) {
    int32_t digit = next();
    while (digit == 0) {  // leading zeros of the fraction (at most two above 0.001)
      --exponent;
      digit = next();
    }
    digits[count++] = static_cast<char>('0' + digit);
  }
  while (count < kPrecision)
    digits[count++] = static_cast<char>('0' + next());
  const int32_t after = next();
  const bool sticky = rest != 0;
  if (after > 5 || (after == 5 && (sticky || ((digits[kPrecision - 1] - '0') & 1) != 0))) {
    int32_t i = kPrecision - 1;
    while (i >= 0 && digits[i] == '9')
      digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {  // all nines: one digit more in front, and the last zero falls away
      digits[0] = '1';
      ++exponent;
    }
  }
  while (count > 1 && digits[count - 1] == '0')
    --count;

  if (exponent >= 0) {
    for (int32_t i = 0; i <= exponent; ++i)
      *p++ = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
      *p++ = '.';
      for (int32_t i = exponent + 1; i < count; ++i)
        *p++ = digits[i];
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    for (int32_t i = -1; i > exponent; --i)
      *p++ = '0';
    for (int32_t i = 0; i < count; ++i)
      *p++ = digits[i];
  }
  return static_cast<int32_t>(p - out);
}
