// The built-in variable registry as the rooms library fills it: ids, read-only refusals, the
// argument variables inside a compiled script run by Script_Perform, and the directories.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/file_support.h"
#include "data/paths.h"
#include "room/instance.h"
#include "room/variables.h"
#include "runtime/code.h"
#include "runtime/link.h"
#include "runtime/object_fixture.h"
#include "runtime/variable_access.h"
#include "support/capture_console.h"

using namespace test;

namespace {

class VariablesTest : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
    Variable_InitBuiltIns();
    self_ = NewStruct();
  }
  void TearDown() override {
    Code_Shutdown();
    Variable_ResetWorkingDirectory();
    Paths_Reset();
    ObjectFixture::TearDown();
  }

  static int32_t Id(const char* name) {
    int32_t id = Variable_FindBuiltin(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  RValue Read(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    Variable_GetValueById(self_, Id(name), index, &out, false, false);
    return out;
  }
  void Write(const char* name, const RValue& value, int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValueById(self_, Id(name), index, value);
  }

  KZObjectBase* self_ = nullptr;
};

TEST_F(VariablesTest, RegistryHasItsFixedIdsAndRebuildsTheSameTable) {
  EXPECT_EQ(Variable_BuiltinCount(), 213);
  EXPECT_EQ(Variable_FirstGlobalBuiltin(), 89);
  const struct {
    const char* name;
    int32_t id;
  } ids[] = {{"x", 0},
             {"event_data", 53},
             {"iap_data", 54},
             {"phy_rotation", 55},
             {"sequence_instance", 88},
             {"argument_relative", 89},
             {"os_type", 207},
             {"browser_height", 212}};
  for (const auto& c : ids)
    EXPECT_EQ(Variable_FindBuiltin(c.name), c.id) << c.name;

  std::vector<std::string> first;
  for (int32_t i = 0; i < Variable_BuiltinCount(); ++i)
    first.emplace_back(Variable_GetBuiltinName(i));
  Variable_InitBuiltIns();  // a restart pass: the old names are freed (LeakSanitizer)
  ASSERT_EQ(Variable_BuiltinCount(), 213);
  for (int32_t i = 0; i < 213; ++i)
    EXPECT_EQ(first[i], Variable_GetBuiltinName(i));
  EXPECT_EQ(Variable_FirstGlobalBuiltin(), 89);
}

TEST_F(VariablesTest, GlobalBuiltinNamesHoldTheFixedList) {
  EXPECT_EQ(Variable_GlobalBuiltinNames().size(), 129u);
  for (const char* name : {"iap_data", "webgl_enabled", "working_directory", "delta_time",
                           "tarnwick_version", "argument_relative"})
    EXPECT_TRUE(Variable_IsGlobalBuiltinName(name)) << name;
  for (const char* name : {"x", "NaN", "infinity", "font_texture_page_size", "layer", ""})
    EXPECT_FALSE(Variable_IsGlobalBuiltinName(name)) << name;
}

// Registered among the instance variables, they ignore self: read through the getters.
TEST_F(VariablesTest, GameWideValuesReadTheirSources) {
  auto read = [](const char* name) {
    RValue out;
    EXPECT_TRUE(Variable_GetBuiltinRecord(Id(name))->getter(nullptr, ARRAY_INDEX_NONE, &out));
    return out.real;
  };
  EXPECT_EQ(read("iap_data"), -1.0);
  EXPECT_EQ(read("event_data"), -1.0);
  EXPECT_EQ(read("webgl_enabled"), 1.0);
  Variable_Sources().deltaTime = [] { return int64_t{16667}; };
  EXPECT_EQ(read("delta_time"), 16667.0);
  Variable_Sources() = BuiltinVariableSources{};
}

// A compiled script: its body is the test's lambda, run by Script_Perform.
std::function<void()> g_scriptBody;
RValue* ScriptEntry(CInstance*, CInstance*, RValue* result, int, RValue**) {
  g_scriptBody();
  return result;
}
const CodeTableEntry kScriptEntry{"tkl_Script_variables_probe", ScriptEntry, nullptr};

class ArgumentsTest : public VariablesTest {
 protected:
  void SetUp() override {
    VariablesTest::SetUp();
    script_ = Script_Add("tkl_Script_variables_probe", -1);
    Script_GetByIndex(script_)->compiledEntry = &kScriptEntry;
  }
  // Runs body inside the script with the given arguments.
  void Run(std::vector<RValue>& args, std::function<void()> body) {
    g_scriptBody = std::move(body);
    RValue result;
    ASSERT_TRUE(Script_Perform(100000 + script_, nullptr, nullptr,
                               static_cast<int32_t>(args.size()), &result, args.data()));
    g_scriptBody = nullptr;
  }
  int32_t script_ = -1;
};

TEST_F(ArgumentsTest, ReadsSeeTheRunningVector) {
  std::vector<RValue> args = {ArrayOf({Real(6), Real(7)}), Real(4)};
  Run(args, [&] {
    EXPECT_EQ(Read("argument_count").real, 2.0);
    EXPECT_EQ(Read("argument_relative").real, 0.0);
    EXPECT_EQ(Read("argument1").real, 4.0);
    EXPECT_EQ(Read("argument", 1).real, 4.0);
    EXPECT_EQ(Read("argument0", 1).real, 7.0) << "argument0[1] is element 1 of the array";
    EXPECT_EQ(Read("argument0").Kind(), VALUE_ARRAY);
    EXPECT_EQ(Read("argument2").Kind(), VALUE_UNDEFINED);
    for (int32_t bad : {2, -1, ARRAY_INDEX_NONE})
      EXPECT_NE(ErrorOf([&] { Read("argument", bad); })
                    .find("illegal access of argument, argument is not provided to script"),
                std::string::npos)
          << bad;
    ErrorSuppressScope quiet;
    EXPECT_EQ(Read("argument", 5).Kind(), VALUE_UNDEFINED);
  });
  // Outside a script the vector is empty again.
  EXPECT_EQ(Read("argument_count").real, 0.0);
}

TEST_F(ArgumentsTest, WritesReplaceArgumentsInsideTheVectorOnly) {
  std::vector<RValue> args = {RValue_Real(1), RValue_Real(2)};
  Run(args, [&] {
    Write("argument", RValue_Real(5));
    EXPECT_EQ(Read("argument0").real, 5.0);
    Write("argument", RValue_Real(6), 20);  // outside 0..15: argument 0
    EXPECT_EQ(Read("argument0").real, 6.0);
    Write("argument1", RValue_Real(8));
    EXPECT_EQ(Read("argument", 1).real, 8.0);
    Write("argument1", RValue_Real(9), 2);  // an element: argument 1 becomes an array
    EXPECT_EQ(Read("argument1", 2).real, 9.0);
    // Beyond the vector: the read's text, and nothing written (AddressSanitizer).
    for (const char* name : {"argument2", "argument15"})
      EXPECT_NE(ErrorOf([&] { Write(name, RValue_Real(3)); }).find("illegal access of argument"),
                std::string::npos);
    EXPECT_NE(ErrorOf([&] { Write("argument", RValue_Real(3), 2); }).find("illegal access"),
              std::string::npos);
    EXPECT_EQ(Read("argument_count").real, 2.0);
  });
  EXPECT_EQ(args[0].real, 6.0);
  EXPECT_EQ(args[1].Kind(), VALUE_ARRAY);
}

TEST_F(VariablesTest, WorkingDirectoryIsTheGameFilesFolder) {
  const std::string rule(73, '#');
  const struct {
    const char* path;
    const char* directory;
    bool logged;
  } cases[] = {
      {"t.win", "", false},
      {"/games/g/t.win", "/games/g/", true},
      {"a/b\\c.win", "a/", true},
      {"C:\\games\\t.win", "C:\\games\\", true},
  };
  CaptureConsole console;
  tagIConsole* previous = DebugConsole;
  DebugConsole = &console;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    console.text.clear();
    Variable_ResetWorkingDirectory();
    Variable_InitWorkingDirectory(c.path);
    Variable_InitWorkingDirectory("/elsewhere/other.win");  // the first call of the pass wins
    EXPECT_EQ(Variable_GetWorkingDirectory(), c.directory);
    EXPECT_EQ(Paths_GetProgramDirectory(), c.directory);
    const std::string expected =
        c.logged ? rule + "\n####!!!!$$$$$$ pwd - " + c.directory + "\n" + rule + "\n" : "";
    EXPECT_EQ(console.text, expected);
    const std::string read = RValue_StringOrEmpty(Read("working_directory"));
    EXPECT_EQ(read, *c.directory ? std::string(c.directory) : "/");
  }
  DebugConsole = previous;
}

TEST_F(VariablesTest, DirectoryValuesEndInOneSeparator) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {{"", "/"}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"c:\\x\\", "c:\\x\\"}};
  for (const auto& c : cases) {
    RValue out;
    Variable_SetDirectoryValue(&out, c.text);
    EXPECT_STREQ(RValue_StringOrEmpty(out), c.value);
  }
  Paths_SetGameName("probe");
  Support_InitTempDirectory();
  Variable_Sources().programDirectory = [] { return std::string("/opt/game"); };
  for (const char* name : {"game_save_id", "temp_directory", "program_directory"}) {
    const std::string text = RValue_StringOrEmpty(Read(name));
    ASSERT_GE(text.size(), 2u) << name;
    EXPECT_EQ(text.back(), '/') << name;
    EXPECT_NE(text[text.size() - 2], '/') << name;
  }
  EXPECT_STREQ(RValue_StringOrEmpty(Read("program_directory")), "/opt/game/");
  Variable_Sources() = BuiltinVariableSources{};
}

TEST(NumberToInt32Test, EachRuleHasAnExplicitResult) {
  const double nan = std::nan("");
  const struct {
    double number;
    int32_t round, truncate, floor;
  } cases[] = {
      {2.5, 2, 2, 2},           {3.5, 4, 3, 3},
      {-2.5, -2, -2, -3},       {3.7, 4, 3, 3},
      {-0.4, 0, 0, -1},         {nan, 0, 0, 0},
      {1e12, INT32_MAX, INT32_MAX, INT32_MAX},
      {-1e12, INT32_MIN, INT32_MIN, INT32_MIN},
      {-2147483648.5, INT32_MIN, INT32_MIN, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Variable_NumberToInt32(c.number, IntRule::RoundEven), c.round);
    EXPECT_EQ(Variable_NumberToInt32(c.number, IntRule::Truncate), c.truncate);
    EXPECT_EQ(Variable_NumberToInt32(c.number, IntRule::Floor), c.floor);
  }
}

}  // namespace
