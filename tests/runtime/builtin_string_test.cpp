// The string built-ins and the UTF-8 routines: code-point positions, searches,
// slicing, replacement, case mapping, formatting and the lenient decoder.
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/builtin_support.h"
#include "runtime/utf8.h"

using namespace test;

namespace {

using StringTest = BuiltinFixture;

struct StringCase {
  const char* name;
  std::vector<RValue> args;
  const char* text;  // expected text, or null when a number is expected
  double number;
};

TEST_F(StringTest, Table) {
  StringCase cases[] = {
      {"string_length", {Str("h\xC3\xA9llo")}, nullptr, 5},
      {"string_byte_length", {Str("h\xC3\xA9llo")}, nullptr, 6},
      {"string_length", {Str("\xF0\x9F\x98\x80!")}, nullptr, 2},
      {"string_pos", {Str(""), Str("abc")}, nullptr, 0},
      {"string_pos", {Str("l"), Str("h\xC3\xA9llo")}, nullptr, 3},
      {"string_pos_ext", {Str(""), Str("abc"), Real(0)}, nullptr, 1},
      {"string_pos_ext", {Str("a"), Str("aXa"), Real(1)}, nullptr, 3},
      {"string_pos_ext", {Str("a"), Str("abc"), Real(-1)}, nullptr, 0},
      {"string_pos_ext", {Str("a"), Str("abc"), Real(3)}, nullptr, 0},
      {"string_last_pos", {Str("a"), Str("banana")}, nullptr, 6},
      {"string_last_pos", {Str("an"), Str("banana")}, nullptr, 4},
      {"string_last_pos", {Str("a"), Str("")}, nullptr, 0},
      {"string_last_pos", {Str("x"), Str("banana")}, nullptr, 0},
      {"string_last_pos_ext", {Str("a"), Str("banana"), Real(3)}, nullptr, 4},
      {"string_last_pos_ext", {Str("a"), Str("banana"), Real(-5)}, nullptr, 0},
      {"string_last_pos_ext", {Str("banana!"), Str("banana"), Real(3)}, nullptr, 0},
      {"string_last_pos_ext", {Str("b"), Str("banana"), Real(99)}, nullptr, 1},
      {"string_copy", {Str("abc"), Real(0), Real(2)}, "ab", 0},
      {"string_copy", {Str("abc"), Real(3), Real(10)}, "c", 0},
      {"string_copy", {Str("abc"), Real(10), Real(2)}, "", 0},
      {"string_copy", {Str("h\xC3\xA9llo"), Real(2), Real(2)}, "\xC3\xA9l", 0},
      {"string_char_at", {Str("abc"), Real(0)}, "a", 0},
      {"string_char_at", {Str("abc"), Real(4)}, "", 0},
      {"string_ord_at", {Str("abc"), Real(4)}, nullptr, -1},
      {"string_ord_at", {Str("h\xC3\xA9"), Real(2)}, nullptr, 233},
      {"string_byte_at", {Str("abc"), Real(99)}, nullptr, 99},
      {"string_byte_at", {Str("abc"), Real(-3)}, nullptr, 97},
      {"string_byte_at", {Str(""), Real(1)}, nullptr, 0},
      {"string_set_byte_at", {Str("abc"), Real(2), Real(0x158)}, "aXc", 0},
      {"string_set_byte_at", {Str("abc"), Real(2), Real(0)}, "a", 0},
      {"string_delete", {Str("abcdef"), Real(2), Real(3)}, "aef", 0},
      {"string_delete", {Str("abc"), Real(0), Real(1)}, "abc", 0},
      {"string_delete", {Str("abc"), Real(2), Real(99)}, "a", 0},
      {"string_insert", {Str("XY"), Str("abc"), Real(2)}, "aXYbc", 0},
      {"string_insert", {Str("XY"), Str("abc"), Real(99)}, "abcXY", 0},
      {"string_insert", {Str("XY"), Str("abc"), Real(-4)}, "XYabc", 0},
      {"string_replace", {Str("aaa"), Str("a"), Str("b")}, "baa", 0},
      {"string_replace_all", {Str("aaa"), Str("aa"), Str("b")}, "ba", 0},
      {"string_replace_all", {Str("abc"), Str(""), Str("x")}, "abc", 0},
      {"string_replace_all", {Str(""), Str("a"), Str("x")}, "", 0},
      {"string_replace_all", {Str("h\xC3\xA9h\xC3\xA9"), Str("\xC3\xA9"), Str("e")}, "hehe", 0},
      {"string_count", {Str("aa"), Str("aaaa")}, nullptr, 3},
      {"string_count", {Str(""), Str("abc")}, nullptr, 3},
      {"string_count", {Str("a"), Str("")}, nullptr, 0},
      {"string_repeat", {Str("ab"), Real(3)}, "ababab", 0},
      {"string_repeat", {Str("ab"), Real(-1)}, "", 0},
      {"string_letters", {Str("a1-B\xC3\xA9z")}, "aBz", 0},
      {"string_digits", {Str("a1-B2")}, "12", 0},
      {"string_lettersdigits", {Str("a1-B2!")}, "a1B2", 0},
      {"string_lower", {Str("AbC \xC3\x89T\xC3\x89")}, "abc \xC3\xA9t\xC3\xA9", 0},
      {"string_upper",
       {Str("stra\xC3\x9f"
            "e \xC3\xA9")},
       "STRA\xC3\x9F"
       "E \xC3\x89",
       0},
      {"string_hash_to_newline", {Str("a#b\\#c")}, "a\r\nb\\#c", 0},
      {"string_hash_to_newline", {Real(12)}, "12", 0},
      {"chr", {Real(0x1F600)}, "\xF0\x9F\x98\x80", 0},
      {"chr", {Real(233)}, "\xC3\xA9", 0},
      {"chr", {Real(65)}, "A", 0},
      {"chr", {Real(0)}, "", 0},
      {"chr", {Real(-1)}, "\x7F", 0},
      {"ansi_char", {Real(233)}, "\xE9", 0},
      {"ansi_char", {Real(256)}, "", 0},
      {"ord", {Str("\xE2\x82\xAC")}, nullptr, 0x20AC},
      {"ord", {Str("")}, nullptr, 0},
      {"string_format", {Real(3.14159), Real(5), Real(2)}, "    3.14", 0},
      {"string_format", {Real(1), Real(2), Real(0)}, " 1", 0},
      {"string_format", {Str("x"), Real(5), Real(2)}, "x", 0},
      {"string_format", {Real(-2.5), Real(-3), Real(-1)}, "-2", 0},
      {"string", {Real(1.5)}, "1.50", 0},
      {"string", {Str("s")}, "s", 0},
      // Whole numbers, formed on the stack: the same text as the general conversion.
      {"string", {Real(0)}, "0", 0},
      {"string", {Real(-0.0)}, "0", 0},
      {"string", {Real(-42)}, "-42", 0},
      {"string", {Real(12345678901234568.0)}, "12345678901234568", 0},
      {"string", {Real(-9223372036854775808.0)}, "-9223372036854775808", 0},
      {"string", {Real(9.3e18)}, "9300000000000000000.00", 0},
      {"string", {Real(std::nan(""))}, "NaN", 0},
      {"string", {Int32(-7)}, "-7", 0},
      {"string", {Int64(INT64_MIN)}, "-9223372036854775808", 0},
  };
  for (StringCase& c : cases) {
    RValue r = CallBuiltin(c.name, c.args);
    if (c.text != nullptr) {
      EXPECT_EQ(StrOf(r), c.text) << c.name << "(" << RValue_StringOrEmpty(c.args[0]) << ")";
    } else {
      ASSERT_EQ(r.Kind(), VALUE_REAL) << c.name;
      EXPECT_EQ(r.real, c.number) << c.name << "(" << RValue_StringOrEmpty(c.args[0]) << ", "
                                  << RValue_StringOrEmpty(c.args[1]) << ")";
    }
  }
}

TEST_F(StringTest, Errors) {
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("string_set_byte_at", {Str("abc"), Real(4), Real(65)});
            }),
            "string_set_byte_at : index beyond end of string");
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("string_set_byte_at", {Str(""), Real(1), Real(65)});
            }),
            "string_set_byte_at : index beyond end of string");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("string_length", {Undefined()}); }),
            "string_length argument 1 incorrect type (undefined) expecting a String (KZGS)");
}

TEST_F(StringTest, FormatStaysWithin255Bytes) {
  RValue wide = CallBuiltin("string_format", {Real(1), Real(100000), Real(100000)});
  EXPECT_EQ(strlen(RValue_StringOrEmpty(wide)), 255u);
  RValue huge = CallBuiltin("string_format", {Real(1e300), Real(0), Real(2)});
  EXPECT_EQ(strlen(RValue_StringOrEmpty(huge)), 255u);
  EXPECT_EQ(std::string(RValue_StringOrEmpty(huge)).substr(0, 2), "10");
}

TEST_F(StringTest, LenientDecodingStopsAtTheTerminator) {
  // A lead byte of a 4-byte sequence cut short by the end of the text.
  const char cut[] = "a\xF0\x9F";
  const char* p = cut + 1;
  Utf8_DecodeNext(&p);
  EXPECT_EQ(p, cut + 3);
  EXPECT_EQ(Utf8_Length(cut), 2);
  // A stray continuation byte reads as the lead of a 2-byte sequence.
  EXPECT_EQ(Utf8_Length("\x80z"), 1);
  RValue r = CallBuiltin("string_copy", {Str(cut), Real(2), Real(5)});
  EXPECT_EQ(StrOf(r), "\xF0\x9F");
  EXPECT_EQ(CallBuiltin("string_last_pos", {Str("a"), Str(cut)}).real, 1);
}

TEST_F(StringTest, Utf8Routines) {
  EXPECT_EQ(Utf8_CompareN("abc", "abd", 2), 0);
  EXPECT_EQ(Utf8_CompareN("abc", "abd", 3), 'c' - 'd');
  EXPECT_EQ(Utf8_CompareN("ab", "ab", 5), 0);
  EXPECT_EQ(Utf8_CompareN("ab", "abc", 5), -'c');
  EXPECT_EQ(Utf8_CompareNoCase("HeLLo", "hello"), 0);
  EXPECT_EQ(Utf8_CompareNoCase("Hb", "ha"), 'b' - 'a');
  EXPECT_EQ(Utf8_CompareNoCase("ab", "abc"), -'c');
  EXPECT_EQ(Utf8_IndexOf("\xC3\xA9", "h\xC3\xA9"), 1);
  EXPECT_EQ(Utf8_IndexOf("", "abc"), -1);
  const char* path = "dir/sub\\file.txt";
  EXPECT_EQ(Utf8_FindLastOf2(path, '/', '\\'), path + 7);
  EXPECT_EQ(Utf8_FindLastOf2(path, '.', '.'), path + 12);
  EXPECT_EQ(Utf8_FindLastOf2("abc", '/', '\\'), nullptr);
  const char* text = "abcabc";
  EXPECT_EQ(Utf8_Find(text, "ca"), text + 2);
  EXPECT_EQ(Utf8_Find(text, "x"), nullptr);
  EXPECT_EQ(Utf8_FirstCodepoint(nullptr), 0u);
  char buffer[8] = {};
  char* w = buffer;
  Utf8_Encode(&w, 0x10FFFF);
  EXPECT_EQ(w - buffer, 4);
  const char* r = buffer;
  EXPECT_EQ(Utf8_DecodeNext(&r), 0x10FFFFu);
}

// Case mapping changes no process-wide state, so it may run beside threads
// that format or parse numbers.
TEST_F(StringTest, CaseMappingLeavesTheProcessLocaleAlone) {
  std::string before = setlocale(LC_ALL, nullptr);
  CallBuiltin("string_upper", {Str("abc")});
  EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
}

}  // namespace
