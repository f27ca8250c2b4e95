// The built-in function registry: registration, lookup, calls by index and
// calls of method values.
#include <string>
#include <vector>

#include "runtime/compiled.h"
#include "runtime/profile_hook.h"
#include "support/code_fixture.h"

namespace {

using test::ErrorOf;

using test::CodeFixture;

class FunctionRegistryTest : public CodeFixture {};

std::string g_seen;  // what the probing built-ins saw

void F_One(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  g_seen = "one";
  result.kind = VALUE_REAL;
  result.real = 1;
}
void F_Two(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  g_seen = "two";
}
// Reports the running built-in's name, then calls test_fail by index, whose
// argument error must name test_fail, not this built-in.
void F_Outer(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  g_seen = Function_GetRunningName();
  int32_t fail = -1;
  Function_FindByName("test_fail", &fail);
  RValue text = compiled::String("x");
  RValue* pointers[] = {&text};
  RValue inner;
  Function_CallByIndex(self, other, inner, 1, fail, pointers);
}
TEST_F(FunctionRegistryTest, DuplicatesFindAndReplaceTheFirstRecord) {
  int32_t before = Function_GetCount();
  Function_Register("dup", F_One, 0);
  Function_Register("dup", F_Two, 3);
  EXPECT_EQ(Function_GetCount(), before + 2);
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("dup", &id));
  EXPECT_EQ(id, before);
  Function_Replace("dup", F_Two);
  BuiltinRoutine routine = nullptr;
  int32_t count = 99;
  Function_GetInfo(before, nullptr, &routine, &count);
  EXPECT_EQ(routine, F_Two);
  EXPECT_EQ(count, 0);
  Function_GetInfo(before + 1, nullptr, &routine, &count);
  EXPECT_EQ(count, 3);

  // Outside the registry the outputs are left alone.
  const char* name = "unchanged";
  Function_GetInfo(Function_GetCount(), &name, &routine, &count);
  EXPECT_STREQ(name, "unchanged");
  EXPECT_FALSE(Function_FindByName("", &id));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(Function_FindByName(nullptr, &id));
}

TEST_F(FunctionRegistryTest, ScriptsHideBuiltinsOfTheSameName) {
  Function_Register("shadowed", F_One, 0);
  int32_t script = Script_Add("shadowed", 2);
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("shadowed", &id));
  EXPECT_EQ(id, 100000 + script);
}

TEST_F(FunctionRegistryTest, TableGrowsInStepsAndCutsLongNames) {
  for (int i = 0; i < 1200; ++i)
    Function_Register(("f" + std::to_string(i)).c_str(), F_One, 0);
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("f1199", &id));
  std::string longName(100, 'n');
  Function_Register(longName.c_str(), F_One, 0);
  EXPECT_TRUE(Function_FindByName(longName.substr(0, 63).c_str(), &id));
  EXPECT_EQ(Function_GetRecord(id)->reserved, -1);
}

TEST_F(FunctionRegistryTest, CallByIndexChecksItsIndex) {
  RValue result = compiled::Real(5);
  EXPECT_EQ(ErrorOf([&] { Function_CallByIndex(nullptr, nullptr, result, 0, -1, nullptr); }),
            "attempting to call invalid built-in function with index -1");
  EXPECT_EQ(ErrorOf([&] {
              Function_CallByIndex(nullptr, nullptr, result, 0, Function_GetCount(), nullptr);
            }),
            "attempting to call invalid built-in function with index " +
                std::to_string(Function_GetCount()));
  EXPECT_EQ(result.real, 5);
}

TEST_F(FunctionRegistryTest, ArgumentErrorsNameTheInnermostBuiltin) {
  Function_Register("outer_builtin", F_Outer, 0);
  int32_t outer = -1;
  Function_FindByName("outer_builtin", &outer);
  RValue result;
  std::string error =
      ErrorOf([&] { Function_CallByIndex(nullptr, nullptr, result, 0, outer, nullptr); });
  EXPECT_EQ(g_seen, "outer_builtin");
  EXPECT_EQ(error, "test_fail argument 1 incorrect type (string) expecting a Number (KZGR)");
  EXPECT_STREQ(Function_GetRunningName(), "");  // restored after the error
  EXPECT_EQ(Function_GetRunning(), nullptr);
}

// Reports the running built-in and the result's state as the callee found it.
void F_Probe(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  g_seen = std::string(Function_GetRunningName()) + " kind " + std::to_string(result.Kind()) +
           " argc " + std::to_string(argc);
  if (argc > 0 && args[0].Kind() == VALUE_STRING) Error_Runtime("probe refused");
  RValue_SetReal(result, 7);
}

std::vector<std::string> g_samples;  // the profiler hook's calls
void RecordSample(int32_t kind, int32_t id, bool enter) {
  g_samples.push_back(std::to_string(kind) + ":" + std::to_string(id) + (enter ? "+" : "-"));
}

// Compiled code's call of a registered built-in, whichever result it lands in and whether the
// profiler samples or not: the callee runs named, on an undefined result, and the running name,
// the samples and the result come out the same.
TEST_F(FunctionRegistryTest, CompiledCallsOfBuiltinsNameTheCalleeAndSampleIt) {
  Function_Register("probe", F_Probe, -1);
  NameSlot probe{"probe", -1};
  ASSERT_TRUE(Function_FindByName("probe", &probe.id));
  const std::string id = std::to_string(probe.id);
  for (bool profiling : {false, true}) {
    SCOPED_TRACE(profiling ? "profiling" : "not profiling");
    g_samples.clear();
    g_ProfileSampleHook = profiling ? RecordSample : nullptr;
    // Over a plain value and over a string whose holder the call must release.
    for (RValue start : {compiled::Real(1), compiled::String("held")}) {
      RValue result = start;
      start.Free();
      g_seen.clear();
      compiled::CallBuiltin(Global(), Global(), result, probe, compiled::Real(2));
      EXPECT_EQ(g_seen, "probe kind 5 argc 1");
      EXPECT_EQ(result.real, 7);
      EXPECT_STREQ(Function_GetRunningName(), "");
      EXPECT_EQ(Function_GetRunning(), nullptr);
    }
    // A refusing callee: the error names it, and the running name and sample still close.
    RValue result;
    EXPECT_EQ(ErrorOf([&] {
                compiled::CallBuiltin(Global(), Global(), result, probe, compiled::String("x"));
              }),
              "probe refused");
    EXPECT_STREQ(Function_GetRunningName(), "");
    const std::vector<std::string> sampled = {"0:" + id + "+", "0:0-"};
    std::vector<std::string> expected;
    if (profiling)
      for (int call = 0; call < 3; ++call)
        expected.insert(expected.end(), sampled.begin(), sampled.end());
    EXPECT_EQ(g_samples, expected);
  }
  g_ProfileSampleHook = nullptr;

  // Once the registry is freed, an id it handed out is refused, not read from the old records.
  Function_FreeAll();
  RValue result = compiled::Real(5);
  EXPECT_EQ(ErrorOf([&] { compiled::CallBuiltin(Global(), Global(), result, probe); }),
            "attempting to call invalid built-in function with index " + id);
  EXPECT_EQ(result.real, 5);
}

TEST_F(FunctionRegistryTest, MethodCallWithANumberRunsThatBuiltin) {
  Function_Register("by_number", F_One, 0);
  int32_t id = -1;
  Function_FindByName("by_number", &id);
  RValue result;
  g_seen.clear();
  Method_Call(nullptr, nullptr, result, 0, compiled::Real(id), nullptr);
  EXPECT_EQ(g_seen, "one");
  EXPECT_EQ(result.real, 1);

  // A script id runs the compiled script.
  RValue arg = compiled::Real(9);
  RValue* pointers[] = {&arg};
  Method_Call(Global(), Global(), result, 1, compiled::Real(100001), pointers);
  EXPECT_EQ(result.real, 9);
}

TEST_F(FunctionRegistryTest, MethodCallErrors) {
  RValue result = compiled::Real(3);
  EXPECT_EQ(
      ErrorOf([&] { Method_Call(nullptr, nullptr, result, 0, compiled::Real(99999), nullptr); }),
      "attempting to call invalid function with script index 99999");
  EXPECT_EQ(
      ErrorOf([&] { Method_Call(nullptr, nullptr, result, 0, compiled::String("f"), nullptr); }),
      "argument is not a method, unable to call");
  EXPECT_EQ(result.real, 3);
  {
    ErrorSuppressScope quiet;
    Method_Call(nullptr, nullptr, result, 0, compiled::Real(99999), nullptr);
    EXPECT_TRUE(Error_Occurred());
    EXPECT_EQ(result.real, 3);
  }
}

TEST_F(FunctionRegistryTest, AMethodValueThatIsAlsoTheResultStillRuns) {
  RValue method, a = compiled::Real(2), b = compiled::Real(3);
  RValue_MakeMethod(method, testgame::tkl_Script_add2, nullptr);
  RValue* pointers[] = {&a, &b};
  Method_Call(Global(), Global(), method, 2, method, pointers);  // m = m(2, 3)
  ASSERT_EQ(method.Kind(), VALUE_REAL);
  EXPECT_EQ(method.real, 5);
}

RValue* NameOfSelf(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
  RValue_SetString(*result, reinterpret_cast<KZObjectBase*>(self)->className);
  return result;
}

TEST_F(FunctionRegistryTest, BoundMethodsRunWithTheirSelf) {
  RValue bound;
  RValue_NewStruct(bound);
  bound.obj->className = "bound";
  RValue method;
  RValue_MakeMethod(method, NameOfSelf, bound.obj);
  RValue caller;
  RValue_NewStruct(caller);
  caller.obj->className = "caller";
  RValue result;
  compiled::CallMethod(reinterpret_cast<CInstance*>(caller.obj), nullptr, result, method);
  EXPECT_STREQ(RValue_StringOrEmpty(result), "bound");
  RValue_MakeMethod(method, NameOfSelf, nullptr);
  compiled::CallMethod(reinterpret_cast<CInstance*>(caller.obj), nullptr, result, method);
  EXPECT_STREQ(RValue_StringOrEmpty(result), "caller");
}

}  // namespace
