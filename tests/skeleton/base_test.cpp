// The runtime's base layer: allocation hooks, growable arrays and its JSON reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "skeleton/base.h"
#include "skeleton/json.h"

namespace {

using namespace skel;

// ---- arrays and hooks ----

TEST(SkeletonArrays, GrowthFollowsTheOneAndThreeQuartersRule) {
  FloatArray* a = FloatArray_Create(0);
  std::vector<int32_t> capacities;
  for (int i = 0; i < 30; ++i) {
    const int32_t before = a->capacity;
    FloatArray_Add(a, float(i));
    if (a->capacity != before) capacities.push_back(a->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{8, 14, 24, 42}));
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(a->items[i], float(i));
  FloatArray_Dispose(a);

  IntArray* nine = IntArray_Create(9);
  for (int i = 0; i < 10; ++i)
    IntArray_Add(nine, i);
  EXPECT_EQ(nine->capacity, 15);
  IntArray_Dispose(nine);

  ShortArray* s = ShortArray_Create(2);
  ShortArray_SetSize(s, 3);
  EXPECT_EQ(s->capacity, 8);
  ShortArray_SetSize(s, 20);
  EXPECT_EQ(s->capacity, 35);
  ShortArray_SetSize(s, 4);  // smaller: the storage stays
  EXPECT_EQ(s->capacity, 35);
  EXPECT_EQ(s->size, 4);
  ShortArray_Dispose(s);

  ShortArray* e = ShortArray_Create(2);
  ShortArray_EnsureCapacity(e, 5);
  EXPECT_EQ(e->capacity, 5);
  ShortArray_Dispose(e);
}

TEST(SkeletonArrays, RemoveAtMovesTheTailAndPopGivesTheLast) {
  IntArray* a = IntArray_Create(4);
  for (int i = 0; i < 4; ++i)
    IntArray_Add(a, i * 10);
  IntArray_RemoveAt(a, 3);  // the last: nothing moves
  EXPECT_EQ(a->size, 3);
  EXPECT_EQ(a->items[2], 20);
  IntArray_RemoveAt(a, 0);
  EXPECT_EQ(a->size, 2);
  EXPECT_EQ(a->items[0], 10);
  EXPECT_EQ(a->items[1], 20);
  IntArray_Dispose(a);

  FloatArrayArray* arrays = FloatArrayArray_Create(0);
  FloatArray* one = FloatArray_Create(1);
  FloatArrayArray_Add(arrays, one);
  EXPECT_EQ(FloatArrayArray_Pop(arrays), one);
  EXPECT_EQ(arrays->size, 0);
  FloatArrayArray_Dispose(arrays);  // holds pointers only
  FloatArray_Dispose(one);
}

// A recording malloc hook.
std::vector<size_t> g_requests;
void* RecordingMalloc(size_t size) {
  g_requests.push_back(size);
  return malloc(size == 0 ? 1 : size);
}

TEST(SkeletonArrays, ZeroingAllocationOfNothingAsksForZeroBytes) {
  void* (*saved)(size_t) = Spine_MallocHook;
  Spine_MallocHook = RecordingMalloc;
  g_requests.clear();
  void* p = Spine_Calloc(0, 16, "test", __LINE__);
  void* q = Spine_Calloc(3, 4, "test", __LINE__);
  Spine_MallocHook = saved;
  EXPECT_EQ(g_requests, (std::vector<size_t>{0, 12}));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(static_cast<unsigned char*>(q)[i], 0);
  free(p);
  free(q);
  // A product past size_t is refused before the hook is asked.
  EXPECT_EQ(Spine_Calloc(SIZE_MAX / 2, 4, "test", __LINE__), nullptr);
}

TEST(SkeletonArrays, GrowthPastTheInt32RangeEndsThroughTheFailurePath) {
  EXPECT_EQ(Spine_GrowCapacity(1000), 1750);
  EXPECT_DEATH(Spine_GrowCapacity(1300000000), "");
}

// ---- JSON reader ----

struct JsonCase {
  const char* text;
  bool parses;
  int32_t errorAt;  // offset of the error position (failures)
  int32_t type;
  int32_t valueInt;
  float valueFloat;
  const char* valueString;  // exact bytes, or null
};

TEST(SkeletonJsonReader, ValuesAndFailures) {
  const JsonCase cases[] = {
      {"  {}", true, 0, Json_Object, 0, 0, nullptr},
      {"[]", true, 0, Json_Array, 0, 0, nullptr},
      {"[1,2,]", false, 5, 0, 0, 0, nullptr},
      {"{\"a\" 1}", false, 5, 0, 0, 0, nullptr},
      {"-", true, 0, Json_Number, 0, 0, nullptr},
      {"-2.5", true, 0, Json_Number, -2, -2.5f, nullptr},
      {"1e3", true, 0, Json_Number, 1000, 1000, nullptr},
      {"12E-1", true, 0, Json_Number, 1, 1.2f, nullptr},
      {"3x", true, 0, Json_Number, 3, 3, nullptr},
      {"true", true, 0, Json_True, 1, 0, nullptr},
      {"false", true, 0, Json_False, 0, 0, nullptr},
      {"null", true, 0, Json_NULL, 0, 0, nullptr},
      {"\"\\u00e9\"", true, 0, Json_String, 0, 0, "\xC3\xA9"},
      {"\"\\ud83d\\ude00\"", true, 0, Json_String, 0, 0, "\xF0\x9F\x98\x80"},
      {"\"a\\u0000b\"", true, 0, Json_String, 0, 0, "ab"},
      {"\"a\\ud83db\"", true, 0, Json_String, 0, 0, "ab"},
      {"\"a\\n\\\"\\/\\\\\"", true, 0, Json_String, 0, 0, "a\n\"/\\"},
      {"\"unterminated", true, 0, Json_String, 0, 0, "unterminated"},
      // A short escape moves past four characters, the closing quote included; the copy never
      // outgrows what it measured.
      {"\"\\u41\" tail text\"", true, 0, Json_String, 0, 0, "Atail text"},
      {"{} words", true, 0, Json_Object, 0, 0, nullptr},
      {"tru", false, 0, 0, 0, 0, nullptr},
      {"", false, 0, 0, 0, 0, nullptr},
      {"{\"k\":1,", false, 7, 0, 0, 0, nullptr},
      {"{1:2}", false, 1, 0, 0, 0, nullptr},
  };
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.text);
    Json* root = Json_Create(c.text);
    ASSERT_EQ(root != nullptr, c.parses);
    if (!c.parses) {
      ASSERT_NE(Json_GetError(), nullptr);
      EXPECT_EQ(Json_GetError() - c.text, c.errorAt);
      continue;
    }
    EXPECT_EQ(root->type, c.type);
    EXPECT_EQ(root->valueInt, c.valueInt);
    EXPECT_FLOAT_EQ(root->valueFloat, c.valueFloat);
    if (c.valueString != nullptr) {
      EXPECT_STREQ(root->valueString, c.valueString);
    }
    Json_Dispose(root);
  }
}

TEST(SkeletonJsonReader, LookupsIgnoreCaseAndKeepDefaults) {
  Json* root = Json_Create("{\"name\":\"x\",\"flag\":true,\"n\":2.5,\"s\":\"t\",\"n\":9}");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->size, 5);
  EXPECT_STREQ(Json_GetString(root, "NAME", "d"), "x");
  EXPECT_STREQ(Json_GetString(root, "missing", "d"), "d");
  EXPECT_EQ(Json_GetString(root, "n", "d"), nullptr);  // not a string
  EXPECT_EQ(Json_GetInt(root, "flag", 7), 1);
  EXPECT_EQ(Json_GetFloat(root, "flag", 7), 0);  // true is not a number, not the default
  EXPECT_EQ(Json_GetFloat(root, "n", 0), 2.5f);  // the first of duplicate names
  EXPECT_EQ(Json_GetInt(root, "s", 7), 0);
  Json_Dispose(root);
  EXPECT_EQ(Json_Create(nullptr), nullptr);
}

TEST(SkeletonJsonReader, NestingIsBoundedAndFailsAtTheBound) {
  const std::string deep(300, '[');
  EXPECT_EQ(Json_Create(deep.c_str()), nullptr);
  ASSERT_NE(Json_GetError(), nullptr);
  EXPECT_EQ(Json_GetError() - deep.c_str(), kJsonMaxDepth);
  // At the bound itself the value parses.
  const std::string ok = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  Json* root = Json_Create(ok.c_str());
  ASSERT_NE(root, nullptr);
  Json_Dispose(root);
}

TEST(SkeletonJsonReader, NumbersSaturateAndOverflowToInfinity) {
  Json* big = Json_Create("1e40");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->valueInt, INT32_MAX);
  EXPECT_TRUE(std::isinf(big->valueFloat));
  Json_Dispose(big);
  Json* nan = Json_Create("0e99999");
  ASSERT_NE(nan, nullptr);
  EXPECT_EQ(nan->valueInt, 0);
  Json_Dispose(nan);
}

// An allocation the hooks refuse fails the parse without moving the error position.
int g_allowed = 0;
void* FailingMalloc(size_t size) {
  if (g_allowed-- <= 0) return nullptr;
  return malloc(size == 0 ? 1 : size);
}

TEST(SkeletonJsonReader, RefusedAllocationsFailTheParseCleanly) {
  void* (*saved)(size_t) = Spine_MallocHook;
  Spine_MallocHook = FailingMalloc;
  for (int allowed = 0; allowed < 12; ++allowed) {
    g_allowed = allowed;
    Json* root = Json_Create("{\"a\":[1,\"two\",{\"b\":null}]}");
    if (root == nullptr) {
      EXPECT_EQ(Json_GetError(), nullptr);
    }
    Json_Dispose(root);
  }
  Spine_MallocHook = saved;
}

}  // namespace
