// Number texts of the JSON printer: a real as "%.32g" prints it, and whole numbers, without the
// C library's formatting for the common magnitudes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/json.h"

namespace {

using U128 = unsigned __int128;

// "00" to "99": two digits per division by 100.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of v < 100.
inline void TwoDigits(uint32_t v, char* out) {
  memcpy(out, kPairs + 2 * v, 2);
}

// Eight digits of v < 10^8, leading zeros included: halves, then pairs, so the divisions of the
// four pairs overlap instead of waiting on each other.
inline void EightDigits(uint32_t v, char* out) {
  const uint32_t high = v / 10000, low = v % 10000;
  TwoDigits(high / 100, out);
  TwoDigits(high % 100, out + 2);
  TwoDigits(low / 100, out + 4);
  TwoDigits(low % 100, out + 6);
}

// 18 digits of v < 10^18, leading zeros included.
inline void EighteenDigits(uint64_t v, char* out) {
  const uint64_t top = v / 100000000;  // < 10^10
  TwoDigits(static_cast<uint32_t>(top / 100000000), out);
  EightDigits(static_cast<uint32_t>(top % 100000000), out + 2);
  EightDigits(static_cast<uint32_t>(v % 100000000), out + 10);
}

// The number of decimal digits of v (1 for 0).
inline int32_t DigitCount(uint64_t v) {
  static constexpr uint64_t kPowers[20] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull,
                                           1000000000000000000ull,
                                           10000000000000000000ull};
  // v | 1 has v's count (10^n is even) and gives 0 its one digit. The guess is
  // floor(log10(2^bits)), the count or one below it.
  const uint64_t odd = v | 1;
  const int32_t guess = (std::bit_width(odd) * 1233) >> 12;
  return guess + (odd >= kPowers[guess] ? 1 : 0);
}

// The decimal digits of v, most significant first; the count (v = 0 gives "0").
int32_t UnsignedDigits(uint64_t v, char* out) {
  const int32_t count = DigitCount(v);
  char* end = out + count;
  while (v >= 100000000) {
    end -= 8;
    EightDigits(static_cast<uint32_t>(v % 100000000), end);
    v /= 100000000;
  }
  while (v >= 100) {
    end -= 2;
    TwoDigits(static_cast<uint32_t>(v % 100), end);
    v /= 100;
  }
  if (v >= 10) {
    TwoDigits(static_cast<uint32_t>(v), end - 2);
  } else {
    end[-1] = static_cast<char>('0' + v);
  }
  return count;
}

int32_t Fallback(double d, char* out) {
  int n = snprintf(out, JSON_NUMBER_TEXT_MAX, "%.32g", d);
  if (n < 0) n = 0;
  if (n >= JSON_NUMBER_TEXT_MAX) n = JSON_NUMBER_TEXT_MAX - 1;
  return n;
}

// 5^k for k <= 27, the powers whose products with a 53-bit mantissa fit 128 bits and can fit 64.
constexpr uint64_t Pow5(int32_t k) {
  uint64_t p = 1;
  for (int32_t i = 0; i < k; ++i)
    p *= 5;
  return p;
}
constexpr int32_t kShortPowers = 28;
constexpr auto kPow5 = [] {
  struct Table {
    uint64_t v[kShortPowers];
  } t{};
  for (int32_t k = 0; k < kShortPowers; ++k)
    t.v[k] = Pow5(k);
  return t;
}();

// Writes the digits of a value in fixed notation: `count` significant digits (no trailing zero,
// at most 32, with 32 bytes readable from `digits`) whose first has the decimal exponent
// `exponent` (-4 .. 31); returns the end. Digits are moved 32 at a time whatever the count:
// the bytes written past the text lie inside the caller's room of JSON_NUMBER_TEXT_MAX.
char* WriteFixed(char* p, const char* digits, int32_t count, int32_t exponent) {
  if (exponent < 0) {
    memcpy(p, "0.000", 5);
    p += 1 - exponent;  // "0." and the zeros after the point
    memcpy(p, digits, 32);
    return p + count;
  }
  const int32_t whole = exponent + 1;
  memcpy(p, digits, 32);
  if (count <= whole) {  // a whole number: zeros up to the point
    memset(p + count, '0', size_t(whole - count));
    return p + whole;
  }
  p += whole;
  *p = '.';
  memcpy(p + 1, digits + whole, 32);
  return p + 1 + (count - whole);
}

}  // namespace

int32_t Json_FormatInt(int64_t v, char* out) {
  if (v >= 0) return UnsignedDigits(static_cast<uint64_t>(v), out);
  out[0] = '-';
  return 1 + UnsignedDigits(0 - static_cast<uint64_t>(v), out + 1);
}

// The text is the one the C library's "%.32g" gives: the 32 significant digits of the double's
// exact binary value, rounded half to even (the library's rounding in the default mode),
// trailing zeros dropped, fixed notation while the decimal exponent is -4 to 31.
//
// A value m / 2^k (m odd) has exactly k decimal places, and its digits are those of the integer
// m x 5^k. While that integer fits 64 bits (at most 20 digits, so nothing to round) the text is
// those digits with the point put in: 0.5, 2.25, -7.125 and every whole number below 2^53 cost
// one multiplication. Longer expansions (0.1, 13.7) are worked out 18 places at a time: the
// fraction of k bits times 10^18 holds the next 18 digits above bit k, exactly in 128 bits
// while k <= 62, which every value from 0.001 up keeps; the generation stops once the 32 digits,
// the one after them and whether anything follows are known, or the fraction runs out. Values
// outside these roads (at least 2^64, below 0.001 with a long expansion, subnormal, not finite,
// or printed in exponent form) take the library.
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
  uint64_t m = fraction | (uint64_t{1} << 52);
  const int32_t e = biased - 1075;  // d = m * 2^e
  if (e >= 0) {
    if (e > 11) return Fallback(d, out);  // 2^64 and above
    return static_cast<int32_t>(p - out) + UnsignedDigits(m << e, p);
  }
  // d = m / 2^k with m odd (or k = 0: a whole number).
  int32_t k = -e;
  const int32_t dropped = std::min(std::countr_zero(m), k);
  m >>= dropped;
  k -= dropped;
  if (k == 0) return static_cast<int32_t>(p - out) + UnsignedDigits(m, p);

  if (k < kShortPowers) {
    const U128 exact = static_cast<U128>(m) * kPow5.v[k];
    if ((exact >> 64) == 0) {
      char digits[64];  // up to 20, and the 32 past the point that WriteFixed moves
      const int32_t count = UnsignedDigits(static_cast<uint64_t>(exact), digits);
      const int32_t exponent = count - 1 - k;  // below 2^63: never above 18
      if (exponent < -4) return Fallback(d, out);
      return static_cast<int32_t>(WriteFixed(p, digits, count, exponent) - out);
    }
  }

  if (k > 62 || std::fabs(d) < 0.001) return Fallback(d, out);
  const uint64_t whole = m >> k;
  const uint64_t mask = (uint64_t{1} << k) - 1;
  uint64_t rest = m & mask;

  // The expansion's digits from the first significant one: the whole part's, then the
  // fraction's 18 at a time (below 0.001 is out, so the fraction's first chunk holds the first
  // significant digit when the whole part is 0).
  constexpr int32_t kPrecision = 32;
  constexpr int32_t kChunk = 18;
  constexpr uint64_t kChunkScale = 1000000000000000000ull;  // 10^18
  char expansion[20 + 3 * kChunk + kPrecision];
  int32_t length = 0;
  int32_t first = 0;      // index of the first significant digit
  int32_t exponent = -1;  // its decimal exponent
  if (whole != 0) {
    length = UnsignedDigits(whole, expansion);
    exponent = length - 1;
  }
  while (rest != 0 && (length == 0 || length - first <= kPrecision)) {
    const U128 scaled = static_cast<U128>(rest) * kChunkScale;
    EighteenDigits(static_cast<uint64_t>(scaled >> k), expansion + length);
    rest = static_cast<uint64_t>(scaled) & mask;
    if (length == 0) {
      while (expansion[first] == '0')  // at most two zeros above 0.001
        ++first;
      exponent = -1 - first;
    }
    length += kChunk;
  }
  // 32 significant digits in place (zeros past the expansion's end), the one after them, and
  // whether anything non-zero follows that one.
  char* digits = expansion + first;
  if (length < first + kPrecision + 1)
    memset(expansion + length, '0', size_t(first + kPrecision + 1 - length));
  const int32_t after = digits[kPrecision] - '0';
  bool sticky = rest != 0;
  for (int32_t i = first + kPrecision + 1; i < length && !sticky; ++i)
    sticky = expansion[i] != '0';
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
  int32_t count = kPrecision;
  while (count > 1 && digits[count - 1] == '0')
    --count;
  return static_cast<int32_t>(WriteFixed(p, digits, count, exponent) - out);
}
