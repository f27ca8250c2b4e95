// Shortest number text, its layout, radix digits, character classes and the
// string-to-number conversion's white space.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "runtime/js_number.h"
#include "runtime/object.h"
#include "runtime/value_support.h"

using namespace test;

namespace {

std::string Format(double value) {
  char buffer[256];
  return Number_FormatDouble(buffer, value, 0, sizeof buffer) != nullptr ? buffer : "<fail>";
}

TEST(JsNumberText, ShortestTextAndLayout) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {-0.0, "-0"},
      {100, "100"},
      {-2.5, "-2.5"},
      {1e21, "1e+21"},
      {1.5e21, "1500000000000000000000"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {0.5, "0.5"},
      {123.45, "123.45"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.text;
}

TEST(JsNumberText, SmallBuffersFailInsteadOfOverflowing) {
  char buffer[16];
  EXPECT_EQ(Number_FormatDouble(buffer, 1.0, 10, 19), nullptr);            // < ndigits + 10
  EXPECT_EQ(Number_FormatDouble(buffer, 0.1 + 0.2, 0, sizeof buffer), nullptr);  // 19 chars
  EXPECT_NE(Number_FormatDouble(buffer, 2.5, 0, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "2.5");
  char precise[32];
  ASSERT_NE(Number_FormatDouble(precise, 1.0 / 3, 3, sizeof precise), nullptr);
  EXPECT_STREQ(precise, "0.333");
}

TEST(JsNumberText, MillionRandomDoublesReadBack) {
  std::mt19937_64 random(48);
  char buffer[256];
  for (int i = 0; i < 1000000; ++i) {
    uint64_t bits = random();
    double value = std::bit_cast<double>(bits);
    if (!std::isfinite(value) || value == 0) continue;
    ASSERT_NE(Number_FormatDouble(buffer, value, 0, sizeof buffer), nullptr);
    double back = 0;
    auto r = std::from_chars(buffer, buffer + strlen(buffer), back);
    ASSERT_EQ(r.ec, std::errc()) << buffer;
    ASSERT_EQ(std::bit_cast<uint64_t>(back), bits) << buffer;
  }
}

TEST(JsNumberText, RadixDigits) {
  std::string out;
  Number_FormatIntegerDigits(255, out, 16);
  EXPECT_EQ(out, "ff");
  Number_FormatIntegerDigits(0, out, 2);
  EXPECT_EQ(out, "0");
  Number_FormatIntegerDigits(std::ldexp(1.0, 1023), out, 2);
  EXPECT_EQ(out.size(), 1024u);
  Number_FormatFractionDigits(0.5, out, 2);
  EXPECT_EQ(out, "1");
  Number_FormatFractionDigits(0, out, 2);
  EXPECT_EQ(out, "");
  Number_FormatFractionDigits(5e-324, out, 2);  // the longest ending expansion
  EXPECT_EQ(out.size(), 1074u);
  Number_FormatFractionDigits(0.1, out, 3);  // never ends in radix 3: cut at the bound
  EXPECT_EQ(out.size(), static_cast<size_t>(NUMBER_FRACTION_DIGIT_LIMIT));
}

TEST(JsNumberText, CharacterClasses) {
  EXPECT_EQ(JS_DigitValue('F', 16), 15);
  EXPECT_EQ(JS_DigitValue('F', 15), -1);
  EXPECT_EQ(JS_DigitValue('z', 36), 35);
  EXPECT_FALSE(JS_IsDigitOfRadix('2', 2));
  const struct {
    uint32_t cp;
    bool space;
  } cases[] = {{0x20, true},    {0x0B, true},   {0xA0, true},    {0x2028, true},
               {0x2029, true},  {0x3000, true}, {0xFEFF, true},  {0x200B, true},
               {0x0085, false}, {0x41, false},  {0x1F600, false}, {0x110000, false}};
  for (const auto& c : cases) EXPECT_EQ(JS_IsWhiteSpace(c.cp), c.space) << std::hex << c.cp;
}

using JsToNumber = ValueFixture;

TEST_F(JsToNumber, Texts) {
  const double nan = std::nan("");
  const struct {
    const char* text;
    double number;
    uint32_t kind;
  } cases[] = {
      {" 12 ", 12, VALUE_REAL},
      {"12ab", nan, VALUE_REAL},
      {"", 0, VALUE_REAL},
      {"0x10", 16, VALUE_REAL},
      {"0x80000000", 2147483648.0, VALUE_INT64},
      {"Infinityx", nan, VALUE_REAL},
      {"a", nan, VALUE_REAL},
      {"\v7\u200B", 7, VALUE_REAL},
      {"\u00857\u0085", nan, VALUE_REAL},
  };
  for (const auto& c : cases) {
    RValue out;
    RValue text = Str(c.text);
    EXPECT_EQ(F_JS_ToNumber(out, text), 0) << c.text;
    ASSERT_EQ(out.Kind(), c.kind) << c.text;
    double got = c.kind == VALUE_INT64 ? static_cast<double>(out.v64) : out.real;
    if (std::isnan(c.number))
      EXPECT_TRUE(std::isnan(got)) << c.text;
    else
      EXPECT_EQ(got, c.number) << c.text;
  }
}

}  // namespace
