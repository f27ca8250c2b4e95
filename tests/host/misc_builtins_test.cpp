// The miscellaneous built-ins: their registration order, debug_event's command words, the
// overlay switch, extension options and the game speed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "data/ini.h"
#include "host/events.h"
#include "host/main_loop.h"
#include "host/misc_builtins.h"
#include "host_fixture.h"
#include "path/mp_grid.h"
#include "path/path.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value_support.h"
#include "sprite/sprite.h"
#include "support/registry_call.h"

namespace {

using test::Real;
using test::Str;

using test::RegistryCall;

class MiscBuiltinsTest : public hosttest::HostTest {
 protected:
  void LoadGame(int32_t major, bool steam) {
    builder::GameDataBuilder b;
    b.header.major_version = major;
    if (steam) b.header.flags |= 0x1000;
    ASSERT_TRUE(Load(b));
    Function_FreeAll();
    Function_Misc_Register();
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Function_GetCount(); ++i)
      names.push_back(Function_GetRecord(i)->name);
    return names;
  }
};

TEST_F(MiscBuiltinsTest, RegistrationOrderFollowsTheFamilyList) {
  const std::vector<std::string> head = {"event_inherited", "event_perform", "event_user",
                                         "event_perform_object"};
  const std::vector<std::string> external = {"external_define", "external_call", "external_free"};
  const std::vector<std::string> middle = {
      "window_handle", "window_device", "show_debug_message", "show_debug_overlay",
      "debug_event", "debug_get_callstack", "alarm_set", "alarm_get",
      "variable_global_exists", "variable_global_get", "variable_global_set",
      "variable_instance_exists", "variable_instance_get", "variable_instance_set",
      "variable_instance_get_names", "variable_instance_names_count", "variable_struct_exists",
      "variable_struct_get", "variable_struct_set", "variable_struct_set_pre",
      "variable_struct_set_post", "variable_struct_get_names", "variable_struct_names_count",
      "variable_struct_remove"};
  const std::vector<std::string> gc = {"gc_collect", "gc_enable", "gc_is_enabled",
                                       "gc_get_stats", "gc_target_frame_time",
                                       "gc_get_target_frame_time"};
  const std::vector<std::string> clipboard = {"clipboard_has_text", "clipboard_set_text",
                                              "clipboard_get_text"};
  const std::vector<std::string> tail = {"game_set_speed", "game_get_speed",
                                         "extension_get_string"};
  struct Case {
    int32_t major;
    bool steam;
  } cases[] = {{1, false}, {2, false}, {2, true}};
  for (const Case& c : cases) {
    LoadGame(c.major, c.steam);
    std::vector<std::string> expected = head;
    if (!c.steam) expected.insert(expected.end(), external.begin(), external.end());
    expected.insert(expected.end(), middle.begin(), middle.end());
    if (c.major >= 2) expected.insert(expected.end(), gc.begin(), gc.end());
    expected.insert(expected.end(), clipboard.begin(), clipboard.end());
    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), expected.size() + 43 + tail.size()) << c.major << c.steam;
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected)
        << "version " << c.major << (c.steam ? ", Steam" : "");
    EXPECT_EQ(names[expected.size()], "date_current_datetime");
    EXPECT_EQ(names[expected.size() + 42], "date_get_timezone");
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), tail);
  }
}

std::vector<std::pair<int32_t, std::string>> g_debuggerTexts;

TEST_F(MiscBuiltinsTest, DebugEventMatchesCommandPrefixesAndPassesTextAsData) {
  LoadGame(2, false);
  const std::string output = dir_.file("output.log");
  g_RunnerSettings.outputFile = output;
  Console_ApplySettings();
  const std::string events = dir_.file("events.log");
  ASSERT_TRUE(MemoryManager_OpenEventLog(events.c_str(), 4096));
  g_debuggerTexts.clear();
  Debug_SetOutputHook([](int32_t kind, const char* text) {
    g_debuggerTexts.emplace_back(kind, text);
  });

  RegistryCall("debug_event", {Str("DumpMe")});
  EXPECT_NE(test::ReadFile(output).find("Total memory used = "), std::string::npos);
  RegistryCall("debug_event", {Str("VMTraceOnX")});
  EXPECT_TRUE(Misc_Switches().interpreterTrace);
  RegistryCall("debug_event", {Str("VMTraceOff")});
  EXPECT_FALSE(Misc_Switches().interpreterTrace);
  RegistryCall("debug_event", {Str("BreakOnError")});
  EXPECT_TRUE(Misc_Switches().breakOnError);
  Misc_BreakOnErrorIfTraced();  // no tracer: the test goes on
  ClearLog();
  // The registries' own counts: slots that hold one, a destroyed one not counted.
  const int32_t grid = MPGrid_Create(0, 0, 4, 4, 16, 16);
  MPGrid_Create(0, 0, 2, 2, 16, 16);
  MPGrid_Destroy(grid);
  Path_Add();
  Sprite_CreateFromSurface();
  Sprite_CreateFromSurface();
  RegistryCall("debug_event", {Str("ResourceCounts")});
  hosttest::ExpectInOrder(Log(), {"Resource Counts\n", "DS Lists: 0\n", "DS Maps: 0\n",
                                  "DS Queues: 0\n", "DS Grids: 0\n", "DS Priority: 0\n",
                                  "DS Stacks: 0\n", "MP Grids: 1\n", "Sprites: 2\n",
                                  "Paths: 1\n", "Buffers: 0\n", "Rooms: ",
                                  "Particle Emitters: 0\n"});
  EXPECT_EQ(Log().find("Instances:"), std::string::npos) << "no current room";
  MPGrid_FreeAll();
  Path_FreeAll();
  Sprite_FreeAll();
  RegistryCall("debug_event", {Str("%s%n")});
  MemoryManager_CloseEventLog();
  EXPECT_NE(test::ReadFile(events).find("%s%n"), std::string::npos);
  ASSERT_EQ(g_debuggerTexts.size(), 6u);
  EXPECT_EQ(g_debuggerTexts.back(), (std::pair<int32_t, std::string>{1, "%s%n"}));
  Debug_SetOutputHook(nullptr);
  g_RunnerSettings.outputFile.clear();
  Console_ApplySettings();
}

TEST_F(MiscBuiltinsTest, OverlaySwitchSpeedAndExtensionOptions) {
  LoadGame(2, false);
  DebugOverlay_Flags() = 0x31;
  RegistryCall("show_debug_overlay", {Real(1)});
  EXPECT_EQ(DebugOverlay_Flags(), 0x33u);
  RegistryCall("show_debug_overlay", {Real(0)});
  EXPECT_EQ(DebugOverlay_Flags(), 0x31u);

  struct Speed {
    double speed;
    int32_t type;
    double fps;  // the frame timer's rate after the call
  } speeds[] = {{30, 0, 30}, {20000, 1, 50}, {60, 2, 50}, {0, 1, 0}, {45, 0, 45}};
  for (const Speed& s : speeds) {
    RegistryCall("game_set_speed", {Real(s.speed), Real(s.type)});
    EXPECT_EQ(MainLoop_FrameTimer().fixedRate, s.fps) << s.speed << " type " << s.type;
  }
  EXPECT_EQ(RegistryCall("game_get_speed", {Real(0)}).real, 45);
  EXPECT_DOUBLE_EQ(RegistryCall("game_get_speed", {Real(1)}).real, 1000000.0 / 45);
  RegistryCall("game_set_speed", {Real(0), Real(0)});
  EXPECT_EQ(RegistryCall("game_get_speed", {Real(0)}).real, 0);
  EXPECT_THROW(RegistryCall("game_set_speed", {Real(-1), Real(0)}), KZTKLException);

  Loader_Options()->LoadFromText("[MyExt]\nkey=value\n");
  EXPECT_STREQ(RegistryCall("extension_get_string", {Str("MyExt"), Str("key")}).str->text,
               "value");
  EXPECT_STREQ(RegistryCall("extension_get_string", {Str("MyExt"), Str("nope")}).str->text,
               "<none>");
  try {
    RegistryCall("extension_get_string", {Str("Other"), Str("key")});
    ADD_FAILURE();
  } catch (const KZTKLException& e) {
    EXPECT_NE(std::string(e.Message()).find("Extension not found"), std::string::npos);
  }
  try {
    RegistryCall("extension_get_string", {Str("MyExt")});
    ADD_FAILURE();
  } catch (const KZTKLException& e) {
    EXPECT_NE(std::string(e.Message()).find("should be passed two parameters"),
              std::string::npos);
  }
}

TEST_F(MiscBuiltinsTest, ExternalBuiltinsRefuseBadDefinitions) {
  LoadGame(2, false);
  EXPECT_EQ(RegistryCall("external_call", {Real(-5)}).real, -1);
  struct Case {
    std::vector<RValue> args;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({{Str("a.so"), Str("f"), Real(0), Real(0), Real(2), Real(0)},
                   "Wrong number of arguments to external_define()"});
  std::vector<RValue> five = {Str("a.so"), Str("f"), Real(0), Real(0), Real(5)};
  for (int i = 0; i < 5; ++i) five.push_back(Real(i == 2 ? 1 : 0));
  cases.push_back({five, "DLL functions with more than 4 arguments cannot have string arguments"});
  std::vector<RValue> many = {Str("a.so"), Str("f"), Real(0), Real(0), Real(17)};
  for (int i = 0; i < 17; ++i) many.push_back(Real(0));
  cases.push_back({many, "DLL functions can have at most 16 arguments"});
  cases.push_back({{Str("missing.so"), Str("f"), Real(0), Real(0), Real(0)},
                   "Error defining an external function."});
  for (Case& c : cases) {
    try {
      RegistryCall("external_define", c.args);
      ADD_FAILURE() << c.message;
    } catch (const KZTKLException& e) {
      EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
