// JSON tokener under hostile input: random bytes and mutations of valid texts either parse
// (and then print to text that parses to the same text) or fail with an error code; none may
// crash or read outside the text (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/json.h"

namespace {

const char* const kSeeds[] = {
    "{ \"a\": 1, \"b\": [ true, null, \"x\\/y\" ], \"c\": { \"d\": -1.5e3 } }",
    "[ 'single', \"\\u00e9\\n\", 12345678901, -0.0, FALSE, nULL, [ [ ], { } ] ]",
    "/* comment */ { \"k\" : // line\n [1,2,3,] , }",
    "\"\\\"\\\\\\/\\b\\n\\r\\t\\u0041\"",
};

// The printed form of a tree need not parse again when it holds an infinity or NaN (printed
// as "inf.0") or bytes of broken UTF-8 (a lead byte takes the bytes after it along).
bool Reparseable(const std::string& printed) {
  for (unsigned char c : printed) {
    if (c >= 0x80) return false;
  }
  return printed.find("inf") == std::string::npos && printed.find("nan") == std::string::npos;
}

// Checks one text: on success the printed form parses and prints identically.
void Check(const std::string& text) {
  JsonError e = JSON_OK;
  // Parse a private copy without a terminator so a read past the end is caught.
  std::vector<char> bytes(text.begin(), text.end());
  JsonObject* n = Json_ParseN(bytes.data(), bytes.size(), &e);
  if (e != JSON_OK) {
    ASSERT_EQ(n, nullptr);
    ASSERT_GE(int(e), int(JSON_ERROR_DEPTH));
    ASSERT_LT(int(e), int(JSON_ERROR_COUNT));
    return;
  }
  const std::string printed = JsonObject_ToText(n);
  JsonObject_Put(n);
  if (!Reparseable(printed)) return;
  JsonObject* again = Json_Parse(printed.c_str(), &e);
  ASSERT_EQ(e, JSON_OK) << printed;
  EXPECT_EQ(printed, JsonObject_ToText(again));
  JsonObject_Put(again);
}

TEST(JsonFuzz, RandomBytes) {
  std::mt19937 rng(12345);
  const std::string alphabet = "{}[],:\"'\\/*ntfrue0123456789.-+eE \n\tabuxyz\x80\xc3\xe2\xf0";
  for (int round = 0; round < 20000; ++round) {
    const size_t length = rng() % 64;
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      text.push_back(rng() % 4 == 0 ? char(rng() & 0xFF) : alphabet[rng() % alphabet.size()]);
    }
    Check(text);
    if (HasFatalFailure()) return;
  }
}

TEST(JsonFuzz, MutatedValidTexts) {
  std::mt19937 rng(777);
  for (int round = 0; round < 20000; ++round) {
    std::string text = kSeeds[rng() % (sizeof kSeeds / sizeof kSeeds[0])];
    const int edits = 1 + int(rng() % 4);
    for (int k = 0; k < edits && !text.empty(); ++k) {
      const size_t at = rng() % text.size();
      switch (rng() % 4) {
        case 0:
          text.erase(at, 1 + rng() % 3);
          break;
        case 1:
          text.insert(at, 1, "{}[],:\"'\\/"[rng() % 10]);
          break;
        case 2:
          text[at] = char(rng() & 0xFF);
          break;
        default:
          text.resize(at);  // cut short
          break;
      }
    }
    Check(text);
    if (HasFatalFailure()) return;
  }
}

TEST(JsonFuzz, RandomNesting) {
  std::mt19937 rng(99);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int depth = int(rng() % 40);
    for (int i = 0; i < depth; ++i)
      text += rng() % 2 ? "[" : "{\"k\":";
    text += "1";
    Check(text + std::string(size_t(rng() % 40), rng() % 2 ? ']' : '}'));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
