// json_parse against the tree conversion it replaced (Json_Parse, then Json_ToValue): the same
// values, kinds, member order and attributes, the same order of made objects and new variable
// names, the same failures; numbers against strtod; strings at every scan offset.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "data/ds_support.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/json.h"
#include "data/json_convert.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace json_parse_test {

namespace {

using test::Str;

// Everything a script could tell apart in a parsed value: kinds, exact numbers (-0 too),
// texts, struct members in their iteration order with their attributes, element order, and
// the order in which collectable objects were made (their object-table slots).
std::string Describe(const RValue& v) {
  char number[64];
  switch (v.Kind()) {
    case VALUE_REAL:
      snprintf(number, sizeof number, "r%a", v.real);
      return number;
    case VALUE_INT64:
      return "i" + std::to_string(v.v64);
    case VALUE_STRING: {
      const char* text = RValue_StringOrEmpty(v);
      return "s" + std::to_string(strlen(text)) + ":" + text;
    }
    case VALUE_UNDEFINED:
      return "u";
    case VALUE_ARRAY: {
      std::string out = "a#" + std::to_string(v.arr->tableSlot) + "[";
      for (int32_t i = 0; i < v.arr->length; ++i)
        out += Describe(v.arr->items[i]) + ",";
      return out + "]";
    }
    case VALUE_OBJECT: {
      KZObjectBase* object = v.obj;
      std::string out = "o#" + std::to_string(object->tableSlot) + ":" +
                        (object->className != nullptr ? object->className : "") + "{";
      int32_t position = 0;
      int32_t id = 0;
      while (object->variables != nullptr) {
        auto* entry = CHashMap_NextEntry(object->variables, &position, &id);
        if (entry == nullptr) break;
        out += std::string(Variable_GetName(nullptr, SCOPE_SELF, id)) + "/" +
               std::to_string(entry->value->flags) + "=" + Describe(*entry->value) + ",";
      }
      return out + "}";
    }
    default:
      return "k" + std::to_string(v.Kind());
  }
}

// Describe of a real.
std::string Real(double d) {
  RValue v;
  v.kind = VALUE_REAL;
  v.real = d;
  return Describe(v);
}

struct Outcome {
  std::string value;               // Describe of the result, "" on failure
  std::string error;               // the script error raised
  std::vector<std::string> names;  // the variable-name list afterwards, in id order
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "value " << o.value << " error \"" << o.error << "\" names";
  for (const std::string& name : o.names)
    *out << " " << name;
}

// json_parse and the tree conversion, each from the same clean state.
class JsonParseBuiltin : public test::DsFixture {
 protected:
  void SetUp() override {
    test::DsFixture::SetUp();
    Variable_InitNameTables(0, 0);
  }
  void TearDown() override {
    DS_Shutdown();
    Array_FreeAll();
    Variable_FreeNameTables();
    test::DsFixture::TearDown();
  }

  // Objects, arrays and names of an earlier parse gone.
  static void Fresh() {
    Array_FreeAll();
    Variable_FreeNameTables();
    Variable_InitNameTables(0, 0);
  }

  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Variable_SlotListLength(); ++i)
      names.push_back(Variable_GetName(nullptr, SCOPE_SELF, VARIABLE_SLOT_BASE + i));
    return names;
  }

  static Outcome Builtin(const std::string& text) {
    Fresh();
    Outcome out;
    RValue result;
    std::vector<RValue> args{Str(text.c_str())};
    out.error = test::ErrorOf([&] { test::RunBuiltin(result, Json_FindRoutine, "json_parse", args); });
    // Raising the error makes names of its own; a failed parse makes none.
    if (out.error.empty()) {
      out.value = Describe(result);
      out.names = Names();
    }
    result.Free();
    return out;
  }

  static Outcome Tree(const std::string& text) {
    Fresh();
    Outcome out;
    JsonError error = JSON_OK;
    JsonObject* tree = Json_Parse(text.c_str(), &error);
    if (error != JSON_OK || tree == nullptr) {
      out.error = "JSON parse error";
    } else {
      RValue result;
      Json_ToValue(result, tree);
      out.value = Describe(result);
      out.names = Names();
    }
    JsonObject_Put(tree);
    return out;
  }
};

TEST_F(JsonParseBuiltin, MatchesTheTreeConversion) {
  std::string wide = "{";
  for (int i = 0; i < 40; ++i)
    wide += "\"m" + std::to_string(i % 23) + "\": " + std::to_string(i) + ", ";
  wide += "\"m3\": null, \"m5\": {\"dropped\": 1}, \"m5\": [2] }";
  const char* cases[] = {
      // Records with nested containers, new names first met deep inside and in later elements.
      "{ \"scores\": [ { \"id\": 1, \"name\": \"a\", \"pos\": { \"x\": 1.5, \"y\": -2.25 }, "
      "\"tags\": [ \"pvp\", \"rank\\/3\" ] }, { \"late\": true, \"id\": 2, \"clan\": null } ] }",
      "[ [ { \"p\": 1 } ], { \"q\": [ { \"r\": 2 } ] }, { \"p\": 3, \"s\": 4 } ]",
      // Repeated names: the last one wins and takes the last place; a null one removes it; a
      // replaced value (and the names inside it) is never made.
      "{ \"a\": 1, \"b\": 2, \"a\": 3 }",
      "{ \"a\": 1, \"a\": null, \"b\": 2 }",
      "{ \"a\": null, \"a\": 1 }",
      "{ \"a\": { \"inner\": [ 1 ] }, \"b\": 2, \"a\": 3 }",
      "{ \"\": 1, \"\": 2 }",
      // Names and texts: escapes, a NUL cutting a name or a text, long names, quotes.
      "{ \"k\\u0000cut\": 1, \"k\": 2, \"t\": \"x\\u0000y\", \"\\u00e9\\n\": \"\\\"q\\\\\" }",
      "{ 'single': 'quoted', \"a_name_of_more_than_twenty_four_bytes\": 1 }",
      // int64 texts, good and bad.
      "[ \"@i64@10000000000001$i64$\", \"@i64@zz$i64$\", \"@i64@$i64$\", \"@i64\\u0040ff$i64$\", "
      "\"@i64@ff$i64$x\" ]",
      // Numbers of every road.
      "[ 0, -0, -0.0, 7, -2147483648, 2147483647, 2147483648, -2147483649, 123456789012345678, "
      "12345678901234567890123, 1.5, 1e3, 2.5E-3, 1.7976931348623157e308, 1e400, 4.9e-324, "
      "0.1234567890123456789, 1., 1-2, 1.5.5, 2e ]",
      // Literals, comments, trailing commas, empty containers, top-level scalars.
      "[ TRUE, False, NULL, /* c */ 1, // line\n 2, ]",
      "{ \"e\": {}, \"f\": [], \"g\": [ 1, ], }",
      "5",
      "\"text\"",
      "{}",
      // Failures.
      "null",
      "",
      "[1,",
      "{\"a\" 1}",
      "[1 2]",
      "{ \"a\": tru }",
      "[ +5 ]",
      "[ , ]",
      "\"open",
      "[ \"\\x\" ]",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Builtin(text), Tree(text));
  }
  EXPECT_EQ(Builtin(wide), Tree(wide));
  // The deepest nesting the tokener takes, and one level more.
  const std::string deep = std::string(32, '[') + std::string(32, ']');
  const Outcome deepest = Builtin(deep);
  EXPECT_EQ(deepest.error, "");
  EXPECT_EQ(deepest, Tree(deep));
  EXPECT_EQ(Builtin("[" + deep + "]").error, "JSON parse error");
}

TEST_F(JsonParseBuiltin, MutatedTextsMatchTheTreeConversion) {
  const std::string seed =
      "{ \"a\": [ 1, 2.5, \"@i64@1000000000000001$i64$\", { \"b\": null, \"c\": [ {} ] } ], "
      "'d': TRUE, \"a\": { \"e\": \"x\\ty\" }, \"f\": -0.125 }";
  std::mt19937 rng(1313);
  for (int round = 0; round < 1500; ++round) {
    std::string text = seed;
    for (int k = 0; k < 3; ++k)
      text[rng() % text.size()] = "{}[],:\"'\\/0a@$ n-.e"[rng() % 19];
    SCOPED_TRACE(text);
    ASSERT_EQ(Builtin(text), Tree(text));
  }
}

// Reals read as strtod reads them (the nearest double), integers exactly.
TEST_F(JsonParseBuiltin, NumbersReadAsTheCLibraryReadsThem) {
  const char* numbers[] = {
      "0.0", "0.5", "1.25", "3.14159265358979", "3.141592653589793",
      "0.1", "0.2", "0.3", "123456789012.345", "999999999999999.9", "9999999999999999.9",
      "0.000000000000001", "0.0000000000000001", "1.000000000000000000001", "100000000000000000000000.5",
      "1e0", "1e22", "1e23", "1.5e-7", "2.2250738585072014e-308", "5e-324", "1.7976931348623157e308",
      "9007199254740993.0", "0.30000000000000004", "123.456e+2", "0.", "7.0000000000000001",
  };
  for (const char* number : numbers) {
    SCOPED_TRACE(number);
    EXPECT_EQ(Builtin(number).value, Real(strtod(number, nullptr)));
    EXPECT_EQ(Builtin(std::string("-") + number).value, Real(-strtod(number, nullptr)));
  }
  struct Whole {
    const char* text;
    double value;
  } wholes[] = {{"-0", 0.0},
                {"2147483647", 2147483647.0},
                {"-2147483648", -2147483648.0},
                {"4294967296", 4294967296.0},
                {"-999999999999999999", double(-999999999999999999LL)},
                {"9223372036854775807", 9223372036854775807.0},
                {"18446744073709551616", 18446744073709551616.0}};
  for (const Whole& w : wholes) {
    SCOPED_TRACE(w.text);
    EXPECT_EQ(Builtin(w.text).value, Real(w.value));
  }
  // Numbers of every length of whole and fraction digits (short ones take a one-pass road),
  // at the end of the text and before a delimiter. A whole number reads as an integer would,
  // so -0 is 0.
  std::mt19937 rng(77);
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i)
      d += char('0' + rng() % 10);
    return d;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text = (rng() % 2 ? "-" : "") + digits(1 + int(rng() % 20));
    const bool real = rng() % 3 != 0;
    if (real) text += "." + digits(1 + int(rng() % 20));
    SCOPED_TRACE(text);
    double expected = strtod(text.c_str(), nullptr);
    if (!real && expected == 0.0) expected = 0.0;
    const std::string value = Real(expected);
    ASSERT_EQ(Builtin(text).value, value);
    const std::string inArray = Builtin("[" + text + "]").value;
    ASSERT_EQ(inArray.substr(inArray.find('[')), "[" + value + ",]");
  }
}

// The string scan reads eight bytes at a time: a quote or an escape at every offset, and texts
// that end within the last eight bytes.
TEST_F(JsonParseBuiltin, StringsEndAtTheirQuoteAtEveryOffset) {
  for (size_t length = 0; length < 20; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      std::string plain(length, 'a');
      std::string text = "\"" + plain.substr(0, at) + "\\\"" + plain.substr(at) + "\"";
      SCOPED_TRACE(text);
      const std::string expected = plain.substr(0, at) + "\"" + plain.substr(at);
      EXPECT_EQ(Builtin(text).value, "s" + std::to_string(expected.size()) + ":" + expected);
    }
    const std::string plain(length, 'b');
    EXPECT_EQ(Builtin("\"" + plain + "\"").value, "s" + std::to_string(length) + ":" + plain);
    EXPECT_EQ(Builtin("{\"" + plain + "\": 1}"), Tree("{\"" + plain + "\": 1}"));
    EXPECT_EQ(Builtin("\"" + plain).error, "JSON parse error");
    EXPECT_EQ(Builtin("[\"" + plain + "\\").error, "JSON parse error");
  }
}

// Member names met again are looked up in a small cache of names: names of one length that
// agree in their first and last bytes and differ in one byte anywhere between (they share a
// cache entry) each get their own member.
TEST_F(JsonParseBuiltin, NamesThatDifferInOneInnerByteStayApart) {
  std::vector<std::string> names;
  for (size_t length = 2; length < 24; ++length) {
    names.push_back(std::string(length, 'k'));
    for (size_t at = 1; at + 1 < length; ++at) {
      names.push_back(std::string(length, 'k'));
      names.back()[at] = 'q';
    }
  }
  // Twice over, so the second round reads every name through the cache.
  std::string text = "[";
  for (int round = 0; round < 2; ++round) {
    text += round == 0 ? "{" : ", {";
    for (size_t i = 0; i < names.size(); ++i)
      text += (i == 0 ? "\"" : ", \"") + names[i] + "\": " + std::to_string(i);
    text += "}";
  }
  text += "]";
  Fresh();
  RValue result;
  std::vector<RValue> args{Str(text.c_str())};
  test::RunBuiltin(result, Json_FindRoutine, "json_parse", args);
  ASSERT_EQ(result.Kind(), VALUE_ARRAY);
  ASSERT_EQ(result.arr->length, 2);
  for (int round = 0; round < 2; ++round) {
    KZObjectBase* object = result.arr->items[round].obj;
    for (size_t i = 0; i < names.size(); ++i) {
      const RValue* member = object->FindVariableByName(names[i].c_str());
      ASSERT_NE(member, nullptr) << names[i];
      EXPECT_EQ(member->real, double(i)) << names[i];
    }
  }
  result.Free();
}

// A ds map or list with the numbers of its nested containers, entries in the map's order.
std::string DescribeDs(const RValue& v) {
  const int32_t handle = int32_t(v.real);
  if ((v.kind & DS_MARK_MAP) != 0) {
    CDS_Map* map = DsMap_Get(handle);
    if (map == nullptr) return "m" + std::to_string(handle) + "?";
    std::string out = "m" + std::to_string(handle) + "{";
    map->ForEach([&](const MapEntry& e) {
      out += Describe(e.key) + "=" + DescribeDs(e.value) + ",";
    });
    return out + "}";
  }
  if ((v.kind & DS_MARK_LIST) != 0) {
    CDS_List* list = DsList_Find(handle);
    if (list == nullptr) return "l" + std::to_string(handle) + "?";
    std::string out = "l" + std::to_string(handle) + "[";
    for (int32_t i = 0; i < list->count; ++i)
      out += DescribeDs(list->entries[i]) + ",";
    return out + "]";
  }
  return Describe(v);
}

RValue MapValue(double handle) {
  RValue v;
  v.kind = VALUE_REAL | DS_MARK_MAP;
  v.real = handle;
  return v;
}

// json_decode and the text-to-map loader fill ds maps and lists as the tree fillers do: the
// same entries in the same order, the same numbers for nested containers.
TEST_F(JsonParseBuiltin, DecodeMatchesTheTreeFillers) {
  const char* cases[] = {
      "{ \"a\": 1, \"b\": null, \"c\": [ 1, null, { \"d\": [ [ ] ] }, \"t\" ], \"e\": { \"f\": {} } }",
      "{ \"a\": { \"x\": 1 }, \"b\": [ 2 ], \"a\": [ { \"y\": 3 } ], \"b\": null }",
      "{ \"i\": \"@i64@ff$i64$\", \"s\": \"x\\ty\", \"k\\u0000z\": TRUE, 'q': -0.0 }",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    JsonError error = JSON_OK;
    JsonObject* tree = Json_Parse(text, &error);
    ASSERT_EQ(error, JSON_OK);
    // A new map: json_decode and the loader against Json_ToNewDsMap.
    DS_Shutdown();
    DS_Init();
    const std::string expected = DescribeDs(MapValue(Json_ToNewDsMap(tree)));
    DS_Shutdown();
    DS_Init();
    RValue decoded;
    std::vector<RValue> args{Str(text)};
    test::RunBuiltin(decoded, Json_FindRoutine, "json_decode", args);
    EXPECT_EQ(DescribeDs(MapValue(decoded.real)), expected);
    DS_Shutdown();
    DS_Init();
    EXPECT_EQ(DescribeDs(MapValue(Json_TextToDsMap(text, -1))), expected);
    // An existing map: the loader against Json_FillDsMap.
    DS_Shutdown();
    DS_Init();
    int32_t existing = DsMap_Create();
    Json_FillDsMap(tree, DsMap_Get(existing));
    const std::string filled = DescribeDs(MapValue(existing));
    DS_Shutdown();
    DS_Init();
    existing = DsMap_Create();
    EXPECT_EQ(Json_TextToDsMap(text, existing), -1);
    EXPECT_EQ(DescribeDs(MapValue(existing)), filled);
    JsonObject_Put(tree);
  }
  EXPECT_EQ(Json_TextToDsMap("[1]", -1), -1);
  EXPECT_EQ(Json_TextToDsMap("{", -1), -1);
  EXPECT_EQ(Json_TextToDsMap(nullptr, -1), -1);
}

}  // namespace

}  // namespace json_parse_test
