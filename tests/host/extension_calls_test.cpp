// Extension functions through the registry and the game start's and end's passes, over an EXTN
// fixture bound to the test library.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/extension.h"
#include "host/frame_services.h"
#include "data/paths.h"
#include "host/native_calls.h"
#include "host_fixture.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/function.h"

namespace {

namespace fs = std::filesystem;

int g_scriptRuns[2] = {};
RValue* InitScript(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
  if (self != nullptr && self == other) ++g_scriptRuns[0];
  return result;
}
RValue* LaterScript(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
  ++g_scriptRuns[1];
  return result;
}
const CodeTableEntry kInitEntry{"tkl_Script_ext_init", InitScript, nullptr};
const CodeTableEntry kLaterEntry{"tkl_Script_later_init", LaterScript, nullptr};

class ExtensionCallsTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const std::string bundle = dir_.file("bundle");
    fs::create_directories(bundle);
    fs::copy_file(NATIVE_TEST_LIBRARY, bundle + "/native.so");
    Paths_SetGameDirectory(bundle);
    NativeCalls_Install();
    Extension_InstallCalls();
    g_scriptRuns[0] = g_scriptRuns[1] = 0;
  }
  void TearDown() override {
    DLL_Reset();
    g_Switches.extensionCallsOff = false;
    HostTest::TearDown();
  }

  // Pkg: ext_add (id 1), ext_init (2; also a script), ext_final (3), ext_broken (5, no entry
  // point); Second: its own ext_add (4, another shape); Third: an init name nothing has; Fourth:
  // an init script that a failed pass never reaches. Id 0 has no function.
  void LoadFixture() {
    builder::GameDataBuilder b;
    using builder::ExtensionFunctionDef;
    b.extensions = {
        {.name = "Pkg",
         .files = {{.file_name = "native.so",
                    .final_name = "ext_final",
                    .init_name = "ext_init",
                    .functions = {{.name = "ext_add", .external_name = "ext_add", .id = 1,
                                   .argument_types = {2, 2}},
                                  {.name = "ext_init", .external_name = "shape_1", .id = 2},
                                  {.name = "ext_final", .external_name = "shape_1", .id = 3},
                                  {.name = "ext_broken", .external_name = "no_such", .id = 5}}}}},
        {.name = "Second",
         .files = {{.file_name = "native.so",
                    .functions = {{.name = "ext_add", .external_name = "shape_111", .id = 4,
                                   .argument_types = {2, 2}}}}}},
        {.name = "Third", .files = {{.file_name = "native.so", .init_name = "nowhere"}}},
        {.name = "Fourth", .files = {{.file_name = "native.so", .init_name = "later_init"}}},
    };
    ASSERT_TRUE(Load(b));
    ASSERT_TRUE(Extension_Prepare());
    Script_GetByIndex(Script_Add("tkl_Script_ext_init", -1))->compiledEntry = &kInitEntry;
    Script_GetByIndex(Script_Add("tkl_Script_later_init", -1))->compiledEntry = &kLaterEntry;
  }

  static RValue CallId(int32_t id, std::vector<double> numbers) {
    std::vector<RValue> values(numbers.size());
    std::vector<RValue*> args;
    for (size_t i = 0; i < numbers.size(); ++i) {
      RValue_SetReal(values[i], numbers[i]);
      args.push_back(&values[i]);
    }
    RValue result;
    RValue_SetReal(result, 99);
    Function_CallByIndex(nullptr, nullptr, result, static_cast<int32_t>(args.size()), id,
                         args.data());
    return result;
  }
};

TEST_F(ExtensionCallsTest, CallsByRegistryIdReachTheLibraryOfTheFirstPackage) {
  LoadFixture();
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("ext_add", &id));
  EXPECT_EQ(id, FUNCTION_EXTENSION_BASE + 1) << "the first package's ext_add";
  EXPECT_EQ(CallId(id, {2, 3}).real, 5);
  g_Switches.extensionCallsOff = true;
  EXPECT_EQ(CallId(id, {2, 3}).real, 0);
  g_Switches.extensionCallsOff = false;
  // A function whose library entry failed gives 0; an id without a function and one past the
  // table leave the result undefined; neither is an error.
  RValue broken = CallId(FUNCTION_EXTENSION_BASE + 5, {});
  EXPECT_EQ(broken.Kind(), VALUE_REAL);
  EXPECT_EQ(broken.real, 0);
  EXPECT_EQ(CallId(FUNCTION_EXTENSION_BASE + 0, {}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(CallId(FUNCTION_EXTENSION_BASE + 77, {}).Kind(), VALUE_UNDEFINED);
}

TEST_F(ExtensionCallsTest, InitPassPrefersTheScriptAndStopsAtAMissingName) {
  LoadFixture();
  try {
    Extension_RunInitFunctions();
    ADD_FAILURE() << "a missing initialisation function raises";
  } catch (const KZTKLException& e) {
    EXPECT_NE(std::string(e.Message()).find("Could not locate initialization function nowhere"),
              std::string::npos)
        << e.Message();
  }
  EXPECT_EQ(g_scriptRuns[0], 1) << "the script, not the native ext_init";
  EXPECT_EQ(g_scriptRuns[1], 0) << "later files do not run";
}

TEST_F(ExtensionCallsTest, FinalPassCallsNativeFunctionsOfZeroArguments) {
  LoadFixture();
  bool none[kDllArgumentSlots] = {};
  const int32_t counter = DLL_Define("native.so", "native_test_calls", true, 0, none, false);
  RValue before, after;
  DLL_Call(counter, 0, nullptr, before);
  EXPECT_TRUE(Extension_RunFinalFunctions());
  DLL_Call(counter, 0, nullptr, after);
  EXPECT_EQ(after.real, before.real + 1) << "ext_final (shape_1) ran once";
  EXPECT_EQ(Frame_Services().extensionFinal, &Extension_RunFinalFunctions);
  EXPECT_EQ(Frame_Services().extensionInit, &Extension_RunInitFunctions);
}

}  // namespace
