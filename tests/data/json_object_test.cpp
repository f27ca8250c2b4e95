// JSON object library: printed texts, the tokener's acceptance and failure cases, depth bound,
// escapes, numbers and member order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/json.h"

namespace {

struct Release {
  void operator()(JsonObject* n) const { JsonObject_Put(n); }
};
using Node = std::unique_ptr<JsonObject, Release>;

Node Parse(const std::string& text, JsonError* error = nullptr) {
  JsonError e = JSON_OK;
  Node n(Json_Parse(text.c_str(), &e));
  if (error != nullptr) *error = e;
  return n;
}

// Parses and prints again ("<error N>" on failure).
std::string Reprint(const std::string& text) {
  JsonError e = JSON_OK;
  Node n = Parse(text, &e);
  if (e != JSON_OK) return "<error " + std::to_string(int(e)) + ">";
  return JsonObject_ToText(n.get());
}

std::string Nested(int depth, const char* inner) {
  return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

TEST(JsonPrint, ScalarsAndContainers) {
  struct Case {
    Node node;
    const char* text;
  } cases[] = {
      {Node(JsonObject_NewDouble(3)), "3.0"},
      {Node(JsonObject_NewDouble(1.5)), "1.5"},
      {Node(JsonObject_NewDouble(-0.0)), "-0.0"},
      {Node(JsonObject_NewDouble(0.1)), "0.10000000000000000555111512312578"},
      {Node(JsonObject_NewInt(3)), "3"},
      {Node(JsonObject_NewBoolean(true)), "true"},
      {Node(JsonObject_NewNull()), "null"},
      {Node(JsonObject_NewObject()), "{ }"},
      {Node(JsonObject_NewArray()), "[ ]"},
      {Node(JsonObject_NewString("a\"b\\c/d\b\f\n\r\t\x01\xc3\xa9")),
       "\"a\\\"b\\\\c\\/d\\b\\u000c\\n\\r\\t\\u0001\xc3\xa9\""},
  };
  for (auto& c : cases)
    EXPECT_EQ(JsonObject_ToText(c.node.get()), std::string(c.text));
  EXPECT_STREQ(JsonObject_ToText(nullptr), "null");
}

// The printer's number texts against the C library's "%.32g" (reals) and "%lld" (whole
// numbers): chosen values at the edges of the fast roads (ties at the 32nd digit, carries through
// nines, powers of two, the 0.001 and 2^64 bounds, short expansions printed whole), then seeded
// doubles of every magnitude and fraction length.
TEST(JsonPrint, NumberTextsAreTheLibrarys) {
  auto expect = [](double d) {
    char mine[JSON_NUMBER_TEXT_MAX + 1] = {};
    char theirs[JSON_NUMBER_TEXT_MAX + 1] = {};
    const int32_t n = Json_FormatDouble(d, mine);
    snprintf(theirs, sizeof theirs, "%.32g", d);
    ASSERT_EQ(std::string(mine, size_t(n)), std::string(theirs)) << std::hexfloat << d;
  };
  const double chosen[] = {0.0, -0.0, 1, -1, 0.5, 2.25, 7.125, 1234.5, 0.000244140625,
                           0.00006103515625, 0.0001, 123.456, 4503599627370495.5, 0.1, 0.001,
                           0.00099999999999999999,
                           0.0010000000000000002, 1.37, 123456.789, 9007199254740991.0,
                           9007199254740993.0, 1e16, 18446744073709549568.0, 18446744073709551616.0,
                           (9007199254740991.0) / 8388608.0,  // 33 digits ending in 5: a tie
                           0.99999999999999988898, 9.9999999999999982236431605997495353221893310546875,
                           1e-300, 5e-324, 1e300, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double d : chosen) {
    expect(d);
    expect(-d);
  }
  // The bounds of the short exact road (m x 5^k within 64 bits, the exponent at -4 or above)
  // and of the chunked one (k up to 62): every power of two below 1, and the widest mantissa
  // and a short one over every power of two.
  for (int k = 1; k <= 70; ++k) {
    for (double m : {1.0, 3.0, 1023.0, 9007199254740991.0, 4503599627370497.0}) {
      expect(std::ldexp(m, -k));
      expect(-std::ldexp(m, -k));
    }
  }
  std::mt19937_64 rng(78);
  for (int i = 0; i < 200000; ++i) {
    double d = 0;
    switch (i % 4) {
      case 0: {  // any bit pattern
        const uint64_t bits = rng();
        memcpy(&d, &bits, sizeof d);
        break;
      }
      case 1:  // a whole number over a power of two: short and long fractions, ties
        d = std::ldexp(static_cast<double>(rng() >> (rng() % 64)), -static_cast<int>(rng() % 70));
        break;
      case 2:  // decimal fractions as scripts write them
        d = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) /
            std::pow(10.0, static_cast<double>(rng() % 8));
        break;
      default:  // whole numbers up to 2^64
        d = static_cast<double>(rng() >> (rng() % 64));
        break;
    }
    expect(d);
  }
  std::vector<int64_t> whole = {0, -1, 7, 2147483647, int64_t{-2147483647} - 1, INT64_MAX,
                                INT64_MIN};
  for (int64_t power = 1; power <= INT64_MAX / 10; power *= 10) {  // every digit count's edges
    for (int64_t v : {power * 10 - 1, power * 10, power * 10 + 1})
      whole.insert(whole.end(), {v, -v});
  }
  for (int64_t v : whole) {
    char mine[JSON_NUMBER_TEXT_MAX] = {};
    EXPECT_EQ(std::string(mine, size_t(Json_FormatInt(v, mine))), std::to_string(v));
  }
}

TEST(JsonPrint, ObjectLayoutAndOrder) {
  Node o(JsonObject_NewObject());
  JsonObject_ObjectAdd(o.get(), "a", JsonObject_NewInt(1));
  JsonObject* b = JsonObject_NewArray();
  JsonObject_ArrayAdd(b, JsonObject_NewBoolean(true));
  JsonObject_ArrayAdd(b, nullptr);
  JsonObject_ArrayAdd(b, JsonObject_NewString("x/y"));
  JsonObject_ObjectAdd(o.get(), "b", b);
  EXPECT_STREQ(JsonObject_ToText(o.get()), "{ \"a\": 1, \"b\": [ true, null, \"x\\/y\" ] }");
  // Re-adding a key moves it to the end and releases the old value.
  JsonObject_ObjectAdd(o.get(), "a", JsonObject_NewString("again"));
  EXPECT_STREQ(JsonObject_ToText(o.get()),
               "{ \"b\": [ true, null, \"x\\/y\" ], \"a\": \"again\" }");
}

TEST(JsonObject, TableKeepsOrderThroughGrowthAndDeletes) {
  Node o(JsonObject_NewObject());
  for (int i = 0; i < 200; ++i)
    JsonObject_ObjectAdd(o.get(), ("k" + std::to_string(i)).c_str(), JsonObject_NewInt(i));
  for (int i = 0; i < 200; i += 2)
    ASSERT_TRUE(JsonObject_ObjectDelete(o.get(), ("k" + std::to_string(i)).c_str()));
  EXPECT_EQ(JsonObject_ObjectLength(o.get()), 100);
  int expect = 1;
  for (const JsonLinkEntry* e = JsonObject_ObjectFirst(o.get()); e != nullptr; e = e->next) {
    EXPECT_EQ(e->key, "k" + std::to_string(expect));
    EXPECT_EQ(JsonObject_GetInt(e->value), expect);
    expect += 2;
  }
  EXPECT_EQ(JsonObject_GetInt(JsonObject_ObjectGet(o.get(), "k199")), 199);
  EXPECT_EQ(JsonObject_ObjectGet(o.get(), "k0"), nullptr);
  // Many replacements of one key never leave the table without a free slot.
  for (int i = 0; i < 10000; ++i)
    JsonObject_ObjectAdd(o.get(), "k1", JsonObject_NewInt(i));
  EXPECT_EQ(JsonObject_GetInt(JsonObject_ObjectGet(o.get(), "k1")), 9999);
  EXPECT_EQ(JsonObject_ObjectGet(o.get(), "absent"), nullptr);
  // Re-adding under a member's own name (its key text is freed on the way).
  const JsonLinkEntry* first = JsonObject_ObjectFirst(o.get());
  JsonObject_ObjectAdd(o.get(), first->key, JsonObject_NewInt(-1));
  EXPECT_EQ(JsonObject_GetInt(JsonObject_ObjectGet(o.get(), "k3")), -1);
}

TEST(JsonObject, ArrayGrowsPastItsFirstBlock) {
  std::string text = "[";
  for (int i = 0; i < 100; ++i) {
    text += i ? ", " : " ";
    text += std::to_string(i);
  }
  text += " ]";
  EXPECT_EQ(Reprint(text), text);
  Node a = Parse(text);
  EXPECT_EQ(JsonObject_ArrayLength(a.get()), 100);
  EXPECT_EQ(JsonObject_GetInt(JsonObject_ArrayGet(a.get(), 99)), 99);
}

TEST(JsonObject, Getters) {
  Node s(JsonObject_NewString("42.5x"));
  EXPECT_DOUBLE_EQ(JsonObject_GetDouble(s.get()), 42.5);
  EXPECT_EQ(JsonObject_GetInt(s.get()), 42);
  EXPECT_TRUE(JsonObject_GetBoolean(s.get()));
  Node d(JsonObject_NewDouble(1e300));
  EXPECT_EQ(JsonObject_GetInt(d.get()), INT32_MAX);  // held at the end of the range
  Node a(JsonObject_NewArray());
  EXPECT_STREQ(JsonObject_GetString(a.get()), "[ ]");
  EXPECT_EQ(JsonObject_ArrayGet(a.get(), 5), nullptr);
}

TEST(JsonParse, AcceptedTexts) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"1E5", "100000.0"},
      {"1e5", "100000.0"},
      {"3000000000", "3000000000.0"},
      {"-5", "-5"},
      {"9007199254740993", "9007199254740992.0"},  // beyond 2^53: a double, as the text says
      // Beyond 64 bits: the double the text means, not a clamped integer.
      {"123456789012345678901234567890", "123456789012345677877719597056.0"},
      {"\"\\u00e9\"", "\"\xc3\xa9\""},
      {"\"\\u20ac\"", "\"\xe2\x82\xac\""},
      {"nULL", "null"},
      {"TRUE", "true"},
      {"False", "false"},
      {"'abc'", "\"abc\""},
      {"[1, 2, ]", "[ 1, 2 ]"},
      {"{\"a\": 1, }", "{ \"a\": 1 }"},
      {"{'k' : [ ] , \"k\": 2}", "{ \"k\": 2 }"},
      {"12 34", "12"},
      {"  /* c */ [1 // line\n , 2]", "[ 1, 2 ]"},
      {"{\"a\":{\"b\":[{\"c\":null}]}}", "{ \"a\": { \"b\": [ { \"c\": null } ] } }"},
      {"\"line\nbreak\"", "\"line\\nbreak\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Reprint(c.in), c.out) << c.in;
}

TEST(JsonParse, NumberForms) {
  // Every byte of "0123456789.+-eE" belongs to the number; the reading stops where the C
  // library's conversion stops, and results out of a double's range become infinities or 0.
  const char* text =
      "[5+, 1-2, -0, 00012, 1e, 1.e5, 1.5+3, -.5, 1e400, -1e400, 1e-400, 2.5.5, "
      "999999999999999999, -9223372036854775808, 9223372036854775808, 4.9e-324, 0.1, 1e23, "
      "-2147483648, -2147483649, 1E+2, 1e+]";
  EXPECT_EQ(Reprint(text),
            "[ 5, 1, 0, 12, 1.0, 100000.0, 1.5, -0.5, inf.0, -inf.0, 0.0, 2.5, "
            "1000000000000000000.0, -9223372036854775808.0, 9223372036854775808.0, "
            "4.9406564584124654417656879286822e-324, 0.10000000000000000555111512312578, "
            "99999999999999991611392.0, -2147483648, -2147483649.0, 100.0, 1.0 ]");
}

TEST(JsonParse, NodesOutliveTheirTree) {
  // A parse's nodes share large blocks; one kept past the tree must stay whole, and so must
  // a tree that grew past the first blocks and lost members after the parse.
  std::string text = "{ \"list\": [";
  for (int i = 0; i < 20000; ++i)
    text += (i ? ", " : " ") + std::string("{ \"n\": ") + std::to_string(i) + ", \"s\": \"v" +
            std::to_string(i) + "\" }";
  text += " ], \"tail\": \"end\" }";
  Node root = Parse(text);
  JsonObject* list = JsonObject_ObjectGet(root.get(), "list");
  Node kept(JsonObject_Get(JsonObject_ArrayGet(list, 12345)));
  Node tail(JsonObject_Get(JsonObject_ObjectGet(root.get(), "tail")));
  JsonObject_ObjectAdd(JsonObject_ArrayGet(list, 12345), "added", JsonObject_NewInt(1));
  ASSERT_TRUE(JsonObject_ObjectDelete(root.get(), "list"));
  root.reset();
  EXPECT_STREQ(JsonObject_ToText(kept.get()), "{ \"n\": 12345, \"s\": \"v12345\", \"added\": 1 }");
  EXPECT_STREQ(JsonObject_GetString(tail.get()), "end");
}

TEST(JsonParse, NumberKinds) {
  EXPECT_EQ(JsonObject_GetType(Parse("2147483647").get()), JSON_TYPE_INT);
  EXPECT_EQ(JsonObject_GetType(Parse("2147483648").get()), JSON_TYPE_DOUBLE);
  EXPECT_EQ(JsonObject_GetType(Parse("1.0").get()), JSON_TYPE_DOUBLE);
  JsonError e = JSON_ERROR_COUNT;
  EXPECT_EQ(Parse("null", &e), nullptr);
  EXPECT_EQ(e, JSON_OK);
}

TEST(JsonParse, Failures) {
  struct Case {
    const char* in;
    JsonError error;
  } cases[] = {
      {"", JSON_ERROR_END_OF_TEXT},
      {"   ", JSON_ERROR_END_OF_TEXT},
      {"[1, 2", JSON_ERROR_END_OF_TEXT},
      {"\"abc", JSON_ERROR_END_OF_TEXT},
      {"[,1]", JSON_ERROR_UNEXPECTED},
      {"@", JSON_ERROR_UNEXPECTED},
      {"nul!", JSON_ERROR_NULL},
      {"tru", JSON_ERROR_END_OF_TEXT},
      {"trux", JSON_ERROR_BOOLEAN},
      {"-", JSON_ERROR_NUMBER},
      {"[1 2]", JSON_ERROR_ARRAY},
      {"{1: 2}", JSON_ERROR_KEY_NAME},
      {"{\"a\" 2}", JSON_ERROR_KEY_SEPARATOR},
      {"{\"a\": 2 \"b\": 3}", JSON_ERROR_VALUE_SEPARATOR},
      {"\"\\u00E9\"", JSON_ERROR_STRING},
      {"\"\\f\"", JSON_ERROR_STRING},
      {"\"\\q\"", JSON_ERROR_STRING},
      {"/x 1", JSON_ERROR_COMMENT},
      {"/* open", JSON_ERROR_END_OF_TEXT},
  };
  for (const Case& c : cases) {
    JsonError e = JSON_OK;
    EXPECT_EQ(Parse(c.in, &e), nullptr) << c.in;
    EXPECT_EQ(e, c.error) << c.in;
  }
}

TEST(JsonParse, DepthBound) {
  EXPECT_EQ(Reprint(Nested(32, "")).substr(0, 4), "[ [ ");
  JsonError e = JSON_OK;
  EXPECT_EQ(Parse(Nested(33, ""), &e), nullptr);
  EXPECT_EQ(e, JSON_ERROR_DEPTH);
  EXPECT_EQ(Parse(Nested(32, "1"), &e), nullptr);
  EXPECT_EQ(e, JSON_ERROR_DEPTH);
  std::string objects;
  for (int i = 0; i < 32; ++i)
    objects += "{\"a\":";
  objects += "1" + std::string(32, '}');
  EXPECT_EQ(Parse(objects, &e), nullptr);
  EXPECT_EQ(e, JSON_ERROR_DEPTH);
  // A hostile depth is refused without recursion.
  EXPECT_EQ(Parse(Nested(1000000, ""), &e), nullptr);
  EXPECT_EQ(e, JSON_ERROR_DEPTH);
}

TEST(JsonParse, LengthBoundAndEmbeddedNul) {
  const char text[] = "[1, 2]garbage";
  JsonError e = JSON_OK;
  Node n(Json_ParseN(text, 4, &e));  // "[1, " then the end
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(e, JSON_ERROR_END_OF_TEXT);
  const char withNul[] = "[1\0, 2]";
  n.reset(Json_ParseN(withNul, sizeof withNul - 1, &e));
  EXPECT_EQ(e, JSON_ERROR_END_OF_TEXT);
}

}  // namespace
