// The collector built-ins: settings they write, the statistics struct they build, and their
// argument checks.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "runtime/builtins.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/object.h"
#include "value_support.h"

namespace {

using test::ErrorOf;

BuiltinRoutine FindGc(const char* name) {
  int32_t count = 0;
  const BuiltinListEntry* list = Function_GcList(&count);
  return Function_FindInTable(list, count, name);
}

RValue Call(const char* name, std::vector<RValue> args = {}) {
  RValue result;
  test::RunBuiltin(result, FindGc, name, args);
  return result;
}

class GcBuiltinTest : public test::ValueFixture {
 protected:
  void SetUp() override {
    ValueFixture::SetUp();
    GC_Init();
  }
};

TEST_F(GcBuiltinTest, SettingsRoundTrip) {
  Call("gc_enable", {test::Bool(false)});
  EXPECT_FALSE(GC_IsEnabled());
  EXPECT_EQ(Call("gc_is_enabled").real, 0);
  Call("gc_enable", {test::Real(1)});
  EXPECT_EQ(Call("gc_is_enabled").real, 1);

  Call("gc_target_frame_time", {test::Real(250)});
  RValue target = Call("gc_get_target_frame_time");
  EXPECT_EQ(target.Kind(), VALUE_INT64);
  EXPECT_EQ(target.v64, 250);
  Call("gc_target_frame_time", {test::Real(-10)});  // negative times are stored as 0
  EXPECT_EQ(Call("gc_get_target_frame_time").v64, 0);

  Call("gc_collect");
  EXPECT_EQ(GC_GetNextGeneration(), 3);
}

TEST_F(GcBuiltinTest, StatsStructHasEveryMemberAndCountsPerGeneration) {
  RValue a, b;
  RValue_NewStruct(a);
  RValue_NewStruct(b);
  RValue stats = Call("gc_get_stats");
  ASSERT_EQ(stats.Kind(), VALUE_OBJECT);
  KZObjectBase* object = stats.obj;
  for (const char* name : {"objects_touched", "objects_collected", "traversal_time",
                           "collection_time", "gc_frame", "generation_collected"}) {
    RValue* member = object->FindVariableByName(name);
    ASSERT_NE(member, nullptr) << name;
    EXPECT_EQ(member->Kind(), VALUE_REAL) << name;
  }
  EXPECT_EQ(object->FindVariableByName("num_generations")->real, 5);
  // No step has collected: the last generation's counts read 0.
  EXPECT_EQ(object->FindVariableByName("objects_touched")->real, 0);
  RValue* counts = object->FindVariableByName("num_objects_in_generation");
  ASSERT_NE(counts, nullptr);
  ASSERT_EQ(counts->Kind(), VALUE_ARRAY);
  ASSERT_EQ(counts->arr->length, 5);
  // The two structs made before the call are live objects of the youngest generation.
  EXPECT_GE(counts->arr->items[0].real, 2);
}

TEST_F(GcBuiltinTest, MissingArgumentsAreScriptErrors) {
  EXPECT_EQ(ErrorOf([] { Call("gc_enable"); }), "gc_enable :: takes 1 arguments");
  EXPECT_EQ(ErrorOf([] { Call("gc_target_frame_time"); }),
            "gc_target_frame_time :: takes 1 arguments");
  EXPECT_TRUE(GC_IsEnabled());
}

}  // namespace
