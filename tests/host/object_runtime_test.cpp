// The object runtime in a load: its internal built-ins close the registration lists at every
// start; the header step builds the prototypes and the global members only when the game data
// enables the runtime, and the resource object names the loaded assets.
#include "game_manifest.h"
#include "game_module.h"
#include "host/code_link.h"
#include "host_fixture.h"
#include "runtime/js_runtime.h"
#include "runtime/variable_slot.h"

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;

constexpr uint32_t kObjectRuntimeFlag = 0x8000;

GameDataBuilder GameData(const std::string& folder, uint32_t flags) {
  GameDataBuilder b = hosttest::GameTableData(folder);
  b.header.flags = flags;
  return b;
}

class HostObjectRuntimeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    CodeLink_RuntimeInit();
    CodeLink_Install();
  }

  bool LoadGame(uint32_t flags) {
    if (!Link_InstallFrom(tarnwick::Link_GetCompiledCodeInfo)) return false;
    return LoadBytes(hosttest::Build(GameData(dir_.str(), flags))) && PrepareGame_Steps();
  }

  // A global member's value ([[Get]] on the global object); unset when absent.
  static RValue GlobalMember(const char* name) {
    RValue out;
    JS_GetProperty(Variable_GetGlobalObject(), out, name);
    return out;
  }
};

TEST_F(HostObjectRuntimeTest, InternalBuiltinsCloseTheLastList) {
  ASSERT_TRUE(LoadGame(0));
  const int32_t count = Function_GetCount();
  ASSERT_GE(count, 32);
  EXPECT_STREQ(Function_GetRecord(count - 32)->name, "$PRINT");
  EXPECT_STREQ(Function_GetRecord(count - 6)->name, "@@NewTKLObject@@");
  EXPECT_STREQ(Function_GetRecord(count - 1)->name, "@@ForInIteratorDelete@@");
}

TEST_F(HostObjectRuntimeTest, HeaderFlagDecidesThePrototypes) {
  ASSERT_TRUE(LoadGame(0));
  EXPECT_EQ(GlobalMember("Object").Kind(), static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_FALSE(Object_Hooks().objectRuntime);

  ASSERT_TRUE(LoadGame(kObjectRuntimeFlag));
  EXPECT_TRUE(Object_Hooks().objectRuntime);
  RValue object = GlobalMember("Object");
  ASSERT_TRUE(JS_IsCallable(object));
  // The library objects fill their start-up slots in the same load.
  EXPECT_TRUE(JS_IsCallable(GlobalMember("Number")));
  EXPECT_TRUE(JS_IsCallable(GlobalMember("Boolean")));
  EXPECT_EQ(GlobalMember("Math").Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  RValue tk = GlobalMember("tk");
  ASSERT_EQ(tk.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  RValue member;
  JS_GetProperty(tk.obj, member, "debug_get_callstack");
  EXPECT_TRUE(JS_IsCallable(member));
  JS_GetProperty(tk.obj, member, "room_speed");  // a global built-in variable: an accessor
  EXPECT_EQ(member.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  RValue resource = GlobalMember("resource");
  ASSERT_EQ(resource.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  JS_GetProperty(resource.obj, member, "rm_a");
  EXPECT_EQ(member.Kind(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(member.real, 0);
  JS_GetProperty(resource.obj, member, "tkl_Script_wrap");  // the script, by its stored name
  EXPECT_EQ(member.Kind(), static_cast<uint32_t>(VALUE_REAL));
}

TEST_F(HostObjectRuntimeTest, RunnerStartsAGameThatEnablesTheRuntime) {
  std::string game = dir_.file("t.win");
  ASSERT_EQ(GameData(dir_.str(), kObjectRuntimeFlag).Write(game), "");
  std::string log = dir_.file("run.log");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, dir_.file("out")), 0)
      << test::ReadFile(dir_.file("out"));
  hosttest::ExpectInOrder(test::ReadFile(log), {"Vanto..", "Fini\n", "Process Chunk: GEN8",
                                                "Finished PrepareGame() \n"});
  EXPECT_NE(test::ReadFile(dir_.file("out")).find("Entering main loop.\n"), std::string::npos);
}

}  // namespace
