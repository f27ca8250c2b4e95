// JSON converters and built-ins: ds maps and lists to text and back, json_stringify and
// json_parse of structs and arrays, int64 carriage, cycle and depth guards, request headers.
#include "data/json_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/ds.h"
#include "data/ds_support.h"
#include "runtime/array.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"

namespace {

using test::Real;
using test::Str;

struct Result {
  RValue value;
  std::string error;
};

Result Json(const char* name, std::vector<RValue> args) {
  Result r;
  r.error = test::ErrorOf([&] { test::RunBuiltin(r.value, Json_FindRoutine, name, args); });
  return r;
}

std::string Stringify(const RValue& v) {
  Result r = Json("json_stringify", {v});
  EXPECT_EQ(r.error, "");
  return RValue_StringOrEmpty(r.value);
}

RValue Marked(int32_t handle, uint32_t mark) {
  RValue v;
  v.kind = VALUE_REAL | mark;
  v.real = handle;
  return v;
}

// The value stored under a string key of a map (undefined when absent).
RValue Find(int32_t map, const char* key) {
  RValue out;
  CDS_Map* m = DsMap_Get(map);
  if (m == nullptr) return out;
  MapEntry* e = m->Find(Str(key));
  if (e != nullptr) out = e->value;
  return out;
}

RValue* Member(const RValue& s, const char* name) {
  if (s.Kind() != VALUE_OBJECT || s.obj == nullptr) return nullptr;
  RValue* cell = s.obj->FindVariableByName(name);
  return cell != nullptr && cell->Kind() != VALUE_UNSET ? cell : nullptr;
}

RValue* NoCode(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
  return result;
}

class JsonConvert : public test::DsFixture {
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
};

TEST_F(JsonConvert, EncodeFollowsTheMapOrder) {
  const int32_t m = DsMap_Create();
  DsMap_Get(m)->Add(Str("a"), Real(1));
  DsMap_Get(m)->Add(Str("b"), Str("x"));
  DsMap_Get(m)->Add(Real(2.5), Real(3));
  std::string expect = "{";
  bool first = true;
  DsMap_Get(m)->ForEach([&](const MapEntry& e) {
    expect += first ? " " : ", ";
    first = false;
    if (e.key.Kind() == VALUE_STRING) {
      expect += std::string("\"") + RValue_StringOrEmpty(e.key) + "\": ";
      expect += e.value.Kind() == VALUE_STRING ? "\"x\"" : "1.0";
    } else {
      expect += "\"2.50\": 3.0";  // a non-string key by its text form
    }
  });
  expect += " }";
  EXPECT_EQ(RValue_StringOrEmpty(Json("json_encode", {Real(m)}).value), expect);
  EXPECT_EQ(RValue_StringOrEmpty(Json("json_encode", {Real(77)}).value), std::string(""));
}

TEST_F(JsonConvert, DecodeWrapsBareValues) {
  const double five = Json("json_decode", {Str("5")}).value.real;
  EXPECT_EQ(test::TextOf(Find(int32_t(five), "default")), "5");
  EXPECT_EQ(Find(int32_t(five), "default").Kind(), VALUE_STRING);

  const double real = Json("json_decode", {Real(3.14159)}).value.real;
  EXPECT_EQ(test::TextOf(Find(int32_t(real), "default")), "3.14");

  const double list = Json("json_decode", {Str(" [1, \"two\"] ")}).value.real;
  RValue inner = Find(int32_t(list), "default");
  EXPECT_NE(inner.kind & DS_MARK_LIST, 0u);
  CDS_List* l = DsList_Find(int32_t(inner.real));
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->Size(), 2);
  EXPECT_EQ(test::TextOf(*l->GetItem(1)), "two");

  // Unparsable text becomes the "default" string; a quote inside makes even that fail.
  const double broken = Json("json_decode", {Str("{a: ")}).value.real;
  EXPECT_EQ(test::TextOf(Find(int32_t(broken), "default")), "{a: ");
  EXPECT_EQ(Json("json_decode", {Str("{\"a\": ")}).value.real, -1);
  EXPECT_EQ(Json("json_decode", {Str("[1,,\"x\"]")}).value.real, -1);
  // A byte order mark is skipped.
  const double bom = Json("json_decode", {Str("\xEF\xBB\xBF{\"k\": 1}")}).value.real;
  EXPECT_EQ(test::TextOf(Find(int32_t(bom), "k")), "1");
}

TEST_F(JsonConvert, DecodeNestsMapsAndListsAndDropsNulls) {
  const char* text = "{\"a\": {\"b\": [1, {\"c\": 2}, null]}, \"n\": null, \"t\": true}";
  const int32_t outer = int32_t(Json("json_decode", {Str(text)}).value.real);
  // Nested containers take their numbers before the one that holds them.
  EXPECT_EQ(outer, 2);
  EXPECT_EQ(DsMap_Get(outer)->Size(), 2);  // "n" left out
  EXPECT_EQ(Find(outer, "t").real, 1.0);
  RValue a = Find(outer, "a");
  ASSERT_NE(a.kind & DS_MARK_MAP, 0u);
  RValue b = Find(int32_t(a.real), "b");
  ASSERT_NE(b.kind & DS_MARK_LIST, 0u);
  CDS_List* list = DsList_Find(int32_t(b.real));
  ASSERT_EQ(list->Size(), 3);
  EXPECT_EQ(list->GetItem(2)->Kind(), VALUE_UNDEFINED);
  EXPECT_NE(list->GetItem(1)->kind & DS_MARK_MAP, 0u);
  // Encoding gives the same structure back; destroying the outer map takes the rest with it.
  EXPECT_EQ(RValue_StringOrEmpty(Json("json_encode", {Real(a.real)}).value),
            std::string("{ \"b\": [ 1.0, { \"c\": 2.0 }, null ] }"));
  DsMap_DestroyHandle(outer);
  EXPECT_EQ(DS_CountMaps(), 0);
  EXPECT_EQ(DS_CountLists(), 0);
}

TEST_F(JsonConvert, StringifyScalars) {
  struct Case {
    RValue value;
    const char* text;
  } cases[] = {
      {Real(5), "5.0"},
      {Str("a/b\"c"), "\"a\\/b\\\"c\""},
      {test::Int32(-7), "-7"},
      {test::Int64(2147483646), "2147483646"},
      {test::Int64(int64_t(1) << 40), "1099511627776.0"},
      {test::Int64((int64_t(1) << 60) + 1), "\"@i64@1000000000000001$i64$\""},
      {test::Int64((int64_t(1) << 53) + 1), "\"@i64@20000000000001$i64$\""},
      {test::Int64(int64_t(1) << 53), "9007199254740992.0"},
      {test::Int64(-2), "-2"},
      {test::Int64(INT64_MIN + 1), "\"@i64@8000000000000001$i64$\""},
      {test::Bool(true), "true"},
      {test::Undefined(), "null"},
      {test::ArrayOf({Real(1), Str("x"), test::Undefined()}), "[ 1.0, \"x\", null ]"},
  };
  for (auto& c : cases)
    EXPECT_EQ(Stringify(c.value), c.text);
  EXPECT_EQ(Json("json_stringify", {}).error, "json_stringify expects a parameter");
}

// json_stringify writes its text straight from the values: the text is the one the tree of
// Json_FromValue prints, guards and all (cycles, nesting bound, skipped members, names that
// repeat because the registry cannot name their ids, ds containers inside structs).
TEST_F(JsonConvert, StringifyWritesTheTextTheTreePrints) {
  auto treeText = [](const RValue& v) {
    JsonObject* tree = Json_FromValue(v);
    JsonTextBuffer text;
    JsonObject_PrintTo(&text.buffer, tree);
    JsonObject_Put(tree);
    return std::string(text.Text());
  };
  auto writtenText = [](const RValue& v) {
    JsonTextBuffer text;
    Json_WriteValue(&text.buffer, v);
    return std::string(text.Text());
  };
  RValue record;
  JS_InitOrdinaryObject(record);
  record.obj->AddMemberValue("id", test::Int32(7), 7);
  record.obj->AddMemberValue("score", Real(1.37), 7);
  record.obj->AddMemberValue("name", Str("tab\there"), 7);
  record.obj->AddMemberValue("big", test::Int64((int64_t(1) << 60) + 1), 7);
  record.obj->AddMemberValue("on", test::Bool(false), 7);
  RValue method;
  RValue_MakeMethod(method, NoCode, nullptr);
  record.obj->AddMemberValue("act", method, 7);
  RValue inner;
  JS_InitOrdinaryObject(inner);
  inner.obj->AddMemberValue("x", Real(0.5), 7);
  record.obj->AddMemberValue("pos", inner, 7);
  record.obj->AddMemberValue("self", record, 7);  // a cycle: null
  const int32_t map = DsMap_Create();
  DsMap_Get(map)->Add(Str("k"), Real(1));
  DsMap_Get(map)->Add(Real(1), Real(2));  // keys whose texts differ only by kind
  record.obj->AddMemberValue("map", Marked(map, DS_MARK_MAP), 7);
  // Two members of ids the registry cannot name: one name, written once (the value met last).
  RValue unnamed;
  JS_InitOrdinaryObject(unnamed);
  *unnamed.obj->GetOrCreateVariable(VARIABLE_SLOT_BASE + 5000) = Real(1);
  unnamed.obj->AddMemberValue("between", Real(2), 7);
  *unnamed.obj->GetOrCreateVariable(VARIABLE_SLOT_BASE + 5001) = Real(3);
  RValue deep = Real(1);
  for (int i = 0; i < 1100; ++i) {
    RValue next;
    JS_InitOrdinaryObject(next);
    next.obj->AddMemberValue("in", deep, 7);
    deep = next;
  }
  const RValue cases[] = {
      record,
      test::ArrayOf({record, inner, record, test::ArrayOf({}), test::Undefined()}),
      unnamed,
      test::ArrayOf({unnamed, unnamed}),
      deep,
      Marked(map, DS_MARK_MAP),
  };
  for (const RValue& v : cases) {
    const std::string expected = treeText(v);
    EXPECT_EQ(writtenText(v), expected);
  }
  const std::string once = writtenText(unnamed);
  EXPECT_EQ(once.find("<unknown variable>"), once.rfind("<unknown variable>")) << once;
  record.obj->AddMemberValue("self", Real(0), 7);  // no cycle left for the struct's release
}

TEST_F(JsonConvert, Int64SurvivesOnlyBeyondADouble) {
  Result big = Json("json_parse", {Str(Stringify(test::Int64((int64_t(1) << 60) + 1)).c_str())});
  ASSERT_EQ(big.value.Kind(), VALUE_INT64);
  EXPECT_EQ(big.value.v64, (int64_t(1) << 60) + 1);
  Result negative = Json("json_parse", {Str("\"@i64@ffffffffffffffff$i64$\"")});
  EXPECT_EQ(negative.value.v64, -1);
  Result mid = Json("json_parse", {Str(Stringify(test::Int64(int64_t(1) << 40)).c_str())});
  EXPECT_EQ(mid.value.Kind(), VALUE_REAL);
  EXPECT_EQ(mid.value.real, double(int64_t(1) << 40));
}

TEST_F(JsonConvert, StructsAndArraysRoundTrip) {
  RValue s;
  JS_InitOrdinaryObject(s);
  s.obj->AddMemberValue("count", test::Int32(3), 7);
  s.obj->AddMemberValue("name", Str("hero"), 7);
  s.obj->AddMemberValue("gone", test::Undefined(), 7);
  RValue method;
  RValue_MakeMethod(method, NoCode, nullptr);
  s.obj->AddMemberValue("act", method, 7);
  s.obj->AddMemberValue("list", test::ArrayOf({Real(1.5), test::ArrayOf({})}), 7);

  const std::string text = Stringify(s);
  EXPECT_EQ(text.find("act"), std::string::npos);  // methods are left out
  EXPECT_NE(text.find("\"gone\": null"), std::string::npos);

  Result back = Json("json_parse", {Str(text.c_str())});
  ASSERT_EQ(back.error, "");
  ASSERT_EQ(back.value.Kind(), VALUE_OBJECT);
  RValue* count = Member(back.value, "count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->Kind(), VALUE_REAL);  // integers come back as reals
  EXPECT_EQ(count->real, 3);
  EXPECT_EQ(test::TextOf(*Member(back.value, "name")), "hero");
  EXPECT_EQ(Member(back.value, "gone"), nullptr);  // null members are dropped
  EXPECT_EQ(Member(back.value, "act"), nullptr);
  RValue* list = Member(back.value, "list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Kind(), VALUE_ARRAY);
  ASSERT_EQ(list->arr->length, 2);
  EXPECT_EQ(list->arr->items[0].real, 1.5);
  EXPECT_EQ(list->arr->items[1].Kind(), VALUE_ARRAY);
  EXPECT_EQ(std::string(back.value.obj->className), "Object");
}

TEST_F(JsonConvert, ConstructedStructsWriteTheirOwnMembers) {
  // A constructed struct: its static struct (the prototype) holds the shared members and
  // methods; the text holds only the struct's own data members.
  KZObjectBase* statics = Method_NewObject();
  statics->AddMemberValue("shared", Real(1), 7);
  RValue s;
  JS_InitOrdinaryObject(s);
  s.obj->prototype = statics;
  s.obj->AddMemberValue("x", Real(2), 7);
  RValue method;
  RValue_MakeMethod(method, NoCode, s.obj);
  s.obj->AddMemberValue("move", method, 7);
  const std::string text = Stringify(s);
  EXPECT_EQ(text, "{ \"x\": 2.0 }");
  Result back = Json("json_parse", {Str(text.c_str())});
  ASSERT_EQ(back.error, "");
  RValue* x = Member(back.value, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->real, 2);
  EXPECT_EQ(Stringify(back.value), text);
}

TEST_F(JsonConvert, RecordsKeepEachMemberUnderItsOwnName) {
  // Sibling records repeat, reorder and vary their names; "axb", "ayb" and "azb" look alike
  // (same length, same first and last letter), "" is a name too, and one name is long.
  const std::string longName(30, 'q');
  const std::string text = "[{\"axb\": 1, \"ayb\": 2, \"\": 3, \"" + longName +
                           "\": 4}, {\"ayb\": 5, \"axb\": 6}, {\"azb\": 7, \"axb\": 8, \"" +
                           longName + "\": 9}]";
  Result back = Json("json_parse", {Str(text.c_str())});
  ASSERT_EQ(back.error, "");
  ASSERT_EQ(back.value.Kind(), VALUE_ARRAY);
  ASSERT_EQ(back.value.arr->length, 3);
  struct Expected {
    int record;
    std::string name;
    double value;  // 0: absent
  } cases[] = {{0, "axb", 1}, {0, "ayb", 2}, {0, "", 3},      {0, longName, 4}, {0, "azb", 0},
               {1, "ayb", 5}, {1, "axb", 6}, {1, "", 0},      {1, longName, 0}, {2, "azb", 7},
               {2, "axb", 8}, {2, "ayb", 0}, {2, longName, 9}};
  for (const Expected& c : cases) {
    SCOPED_TRACE(std::to_string(c.record) + " " + c.name);
    RValue* m = Member(back.value.arr->items[c.record], c.name.c_str());
    if (c.value == 0) {
      EXPECT_EQ(m, nullptr);
    } else {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->real, c.value);
    }
  }
}

TEST_F(JsonConvert, ParseErrors) {
  EXPECT_EQ(Json("json_parse", {Str("null")}).error, "JSON parse error");
  EXPECT_EQ(Json("json_parse", {Str("[1,")}).error, "JSON parse error");
  Result r = Json("json_parse", {Real(1)});
  EXPECT_EQ(r.error, "json_parse : expects a string argument");
  EXPECT_EQ(r.value.Kind(), VALUE_UNDEFINED);
  ErrorSuppressScope quiet;
  EXPECT_EQ(Json("json_parse", {Str("{\"a\" 1}")}).value.Kind(), VALUE_UNDEFINED);
}

TEST_F(JsonConvert, CyclesBecomeNull) {
  // A map holding itself.
  const int32_t m = DsMap_Create();
  DsMap_Get(m)->Add(Str("self"), Marked(m, DS_MARK_MAP));
  EXPECT_EQ(RValue_StringOrEmpty(Json("json_encode", {Real(m)}).value),
            std::string("{ \"self\": null }"));
  // A cycle that closes after a nested list of the same kind has been converted.
  const int32_t outer = DsList_Create();
  const int32_t inner = DsList_Create();
  DsList_Find(outer)->Add(Marked(inner, DS_MARK_LIST));
  DsList_Find(outer)->Add(Marked(outer, DS_MARK_LIST));
  EXPECT_EQ(Stringify(Marked(outer, DS_MARK_LIST)), "[ [ ], null ]");
  // The same for arrays.
  RValue a = test::ArrayOf({test::ArrayOf({}), Real(0)});
  a.arr->items[1] = a;
  EXPECT_EQ(Stringify(a), "[ [ ], null ]");
  a.arr->items[1] = Real(0);
  // A container reached twice without a cycle is written twice.
  RValue shared = test::ArrayOf({Real(1)});
  EXPECT_EQ(Stringify(test::ArrayOf({shared, shared})), "[ [ 1.0 ], [ 1.0 ] ]");
  // A mark naming nothing converts to null.
  EXPECT_EQ(Stringify(test::ArrayOf({Marked(40, DS_MARK_MAP), Marked(41, DS_MARK_LIST)})),
            "[ null, null ]");
}

TEST_F(JsonConvert, DeepNestingIsBounded) {
  RValue deep = Real(1);
  for (int i = 0; i < 5000; ++i)
    deep = test::ArrayOf({deep});
  const std::string text = Stringify(deep);
  EXPECT_NE(text.find("null"), std::string::npos);
  EXPECT_EQ(text.find("1.0"), std::string::npos);
}

TEST_F(JsonConvert, BuiltinsSurviveMutatedTexts) {
  const std::string seed =
      "{ \"a\": [ 1, 2.5, \"@i64@1000000000000001$i64$\", { \"b\": null } ], 'c': TRUE }";
  std::mt19937 rng(4242);
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed;
    for (int k = 0; k < 3 && !text.empty(); ++k)
      text[rng() % text.size()] = "{}[],:\"'\\/0a@$"[rng() % 15];
    Result parsed;
    {
      ErrorSuppressScope quiet;
      parsed = Json("json_parse", {Str(text.c_str())});
    }
    Result decoded = Json("json_decode", {Str(text.c_str())});
    ASSERT_EQ(decoded.error, "");
    if (decoded.value.real >= 0) DsMap_DestroyHandle(int32_t(decoded.value.real));
  }
  EXPECT_EQ(DS_CountMaps(), 0);
  EXPECT_EQ(DS_CountLists(), 0);
  // A value without a number still decodes without an error.
  EXPECT_EQ(Json("json_decode", {test::ArrayOf({})}).error, "");
}

TEST_F(JsonConvert, TextToMapFillsOrCreates) {
  const int32_t fresh = Json_TextToDsMap("{ \"k\": \"v\" }", -1);
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(test::TextOf(Find(fresh, "k")), "v");
  EXPECT_EQ(Json_TextToDsMap("{ \"j\": 1 }", fresh), -1);
  EXPECT_EQ(DsMap_Get(fresh)->Size(), 2);
  EXPECT_EQ(Json_TextToDsMap("[1]", -1), -1);
  EXPECT_EQ(Json_TextToDsMap("{", -1), -1);
  std::string text;
  EXPECT_FALSE(Json_DsMapToText(99, text));
  EXPECT_TRUE(Json_DsMapToText(fresh, text));
  EXPECT_NE(text.find("\"k\": \"v\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"j\": 1.0"), std::string::npos) << text;
}

TEST_F(JsonConvert, RequestHeaders) {
  const int32_t m = DsMap_Create();
  DsMap_Get(m)->Add(Str("Content-Length"), Str("10"));
  int64_t body = 20;
  std::string headers = Http_BuildRequestHeaders(m, &body);
  EXPECT_NE(headers.find("Content-Length: 10\r\n"), std::string::npos);
  EXPECT_EQ(body, 10);
  DsMap_Get(m)->Replace(Str("Content-Length"), Str("30"));
  DsMap_Get(m)->Add(Str("Accept"), Str("text/plain"));
  body = 20;
  headers = Http_BuildRequestHeaders(m, &body);
  EXPECT_NE(headers.find("Content-Length: 20\r\n"), std::string::npos);
  EXPECT_NE(headers.find("Accept: text/plain\r\n"), std::string::npos);
  EXPECT_EQ(body, 20);
  EXPECT_EQ(
      Http_BuildRequestHeaders(m, nullptr).find("Content-Length: 30\r\n") != std::string::npos,
      true);
  EXPECT_EQ(Http_BuildRequestHeaders(55, &body), "");
}

}  // namespace
