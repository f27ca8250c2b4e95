// The operating-system, display and device built-ins, url_open through a stub launcher, the
// achievement cache file, the callback queue, the cloud completion, the registration lists and
// the platform stubs.
#include "host/os_builtins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/digest.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/files.h"
#include "data/paths.h"
#include "host/achievement_cache.h"
#include "host/display.h"
#include "host/platform_stubs.h"
#include "host_fixture.h"
#include "input/input.h"
#include "input/virtual_keys.h"
#include "platform/os.h"
#include "runtime/constant.h"
#include "runtime/error.h"
#include "runtime/code.h"
#include "runtime/function.h"
#include "runtime/link.h"
#include "data/async_events.h"
#include "runtime/value_support.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace os_builtins_test {

namespace {

using test::Real;
using test::Str;

using hosttest::HostTest;
using test::RegistryCall;
namespace fs = std::filesystem;

std::vector<std::vector<std::string>> g_launched;  // what the stub launcher was given
UrlLaunch g_launchAnswer = UrlLaunch::kStarted;

UrlLaunch StubLauncher(const std::vector<std::string>& argv) {
  g_launched.push_back(argv);
  return g_launchAnswer;
}

std::string Text(const RValue& v) {
  return v.Kind() == VALUE_STRING && v.str != nullptr && v.str->text != nullptr ? v.str->text
                                                                                : "<no text>";
}

// The message of the runtime error a call raises, "" when it raises none.
std::string ErrorOf(const char* name, std::vector<RValue> args, RValue* result = nullptr) {
  try {
    RValue r = RegistryCall(name, std::move(args));
    if (result != nullptr) *result = r;
  } catch (const KZTKLException& e) {
    return e.Message();
  }
  return "";
}

class OsBuiltinsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    DS_Init();
    Files_Init();
    Paths_Reset();
    fs::create_directories(dir_.path() / "game");
    fs::create_directories(dir_.path() / "save");
    Paths_SetGameDirectory(dir_.file("game"));
    Paths_SetSaveAreaRoot(dir_.file("save"));
    Function_DS_Register();
    VantoFunctions_Init(nullptr);
    Win8Functions_Register();
    InitPushFunctions();
    IO_Init({});
    g_launched.clear();
    g_launchAnswer = UrlLaunch::kStarted;
    PlatformOS_SetUrlLauncher(StubLauncher);
  }
  void TearDown() override {
    PlatformOS_SetUrlLauncher(nullptr);
    IO_Shutdown();
    DS_Shutdown();
    Paths_Reset();
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    HostTest::TearDown();
  }
  std::string Save(const char* name) const { return dir_.file("save") + "/" + name; }
  std::string Game(const char* name) const { return dir_.file("game") + "/" + name; }
};

TEST_F(OsBuiltinsTest, UrlOpenLaunchesOnlyWebAndMailAddressesAsOneArgument) {
  test::WriteFile(Game("bundled.txt"), "x");
  struct Case {
    const char* url;
    std::string error;              // the runtime error raised, "" for none
    std::vector<std::string> argv;  // what was launched (empty: nothing)
  };
  const std::string launchError = "Could not launch openUrl";
  const Case cases[] = {
      {"https://x/y//z?scope=me leaderboards", "", {"xdg-open", "https://x/y/z?scope=me leaderboards"}},
      {"mailto:a@b", "", {"xdg-open", "mailto:a@b"}},
      {"HTTP://h\\a\\\\b", "", {"xdg-open", "HTTP://h/a/b"}},
      {"FILE:/x/y", "file URI protocol not support.", {}},
      {"file:///x", "file URI protocol not support.", {}},
      {"javascript:alert(1)", launchError, {}},
      {"ftp://h/", launchError, {}},
      {"bundled.txt", launchError, {}},
      {"missing.txt",
       "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
       "saved or included file.",
       {}},
      {"C:\\nowhere", "Protocol missing from URL. Should start with http, https, mailto etc or "
                      "reference a saved or included file.", {}},
  };
  for (const Case& c : cases) {
    g_launched.clear();
    const std::string error = ErrorOf("url_open", {Str(c.url)});
    EXPECT_NE(error.find(c.error), std::string::npos) << c.url << ": " << error;
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.url;
    }
    if (c.argv.empty()) {
      EXPECT_TRUE(g_launched.empty()) << c.url;
    } else {
      EXPECT_EQ(g_launched, (std::vector<std::vector<std::string>>{c.argv})) << c.url;
    }
  }
  // Results: 0 after a launch, 1 after a refused one (seen with errors suppressed).
  {
    ErrorSuppressScope quiet;
    EXPECT_EQ(RegistryCall("url_open", {Str("https://a/")}).real, 0.0);
    EXPECT_EQ(RegistryCall("url_open", {Str("ftp://h/")}).real, 1.0);
    EXPECT_EQ(RegistryCall("url_open_ext", {Str("ftp://h/"), Str("_blank")}).real, 1.0);
    g_launchAnswer = UrlLaunch::kNoProgram;
    EXPECT_EQ(RegistryCall("url_open", {Str("https://a/")}).real, 1.0);
    g_launchAnswer = UrlLaunch::kFailed;
    EXPECT_EQ(RegistryCall("url_open", {Str("https://a/")}).real, 1.0);
    Error_ClearOccurred();
  }
  EXPECT_NE(ErrorOf("url_open", {Real(1)}).find("Illegal argument type"), std::string::npos);
  // The failure lines name the launcher and what went wrong with it.
  const std::string log = Log();
  EXPECT_NE(log.find("OpenURL: the browser launcher xdg-open is not on the PATH.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("OpenURL: the browser launcher xdg-open could not be started.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("registry"), std::string::npos);
  // The address (a sign-in address carries a state value) never reaches a log.
  EXPECT_EQ(log.find("scope=me"), std::string::npos);
  EXPECT_EQ(log.find("https://a/"), std::string::npos);
}

// The real launcher: none on the PATH launches nothing; a stand-in is started without waiting,
// and the per-step pass that reaps it says when it failed, with its exit status.
TEST_F(OsBuiltinsTest, RealLauncherIsStartedAndItsFailureIsReportedWhenReaped) {
  PlatformOS_SetUrlLauncher(nullptr);
  const char* path = getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  setenv("PATH", dir_.file("game").c_str(), 1);
  EXPECT_EQ(PlatformOS_OpenUrl("https://example.invalid/"), UrlLaunch::kNoProgram);
  const struct {
    const char* script;
    const char* line;  // "" for none
  } launchers[] = {
      {"#!/bin/sh\nexit 0\n", ""},
      {"#!/bin/sh\nexit 3\n", "OpenURL: the browser launcher xdg-open exited with status 3.\n"},
      {"#!/bin/sh\nkill -9 $$\n", "OpenURL: the browser launcher xdg-open was ended by signal 9.\n"},
  };
  for (const auto& l : launchers) {
    SCOPED_TRACE(l.script);
    test::WriteFile(Game("xdg-open"), l.script);
    fs::permissions(Game("xdg-open"), fs::perms::owner_all);
    const size_t mark = Log().size();
    EXPECT_EQ(PlatformOS_OpenUrl("https://example.invalid/"), UrlLaunch::kStarted);
    // The pass never waits: it is run until the launcher has gone (a generous bound).
    for (int i = 0; i < 2000 && PlatformOS_UnreapedChildren() > 0; ++i) {
      Platform_FrameUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(PlatformOS_UnreapedChildren(), 0u);
    const std::string lines = Log().substr(mark);
    if (*l.line == '\0')
      EXPECT_EQ(lines.find("OpenURL:"), std::string::npos) << lines;
    else
      EXPECT_NE(lines.find(l.line), std::string::npos) << lines;
  }
  setenv("PATH", saved.c_str(), 1);
}

TEST_F(OsBuiltinsTest, OsAndDeviceAnswers) {
  // Language and region from the locale variables, LC_ALL first.
  struct Locale {
    const char* lang;
    const char* language;
    const char* region;
  };
  for (const Locale& l : {Locale{"da_DK.UTF-8", "da", "DK"}, Locale{"C", "--", "--"},
                          Locale{"xx_YY", "--", "YY"}, Locale{"pt_BR@euro", "pt", "BR"}}) {
    setenv("LC_ALL", l.lang, 1);
    EXPECT_EQ(Text(RegistryCall("os_get_language", {})), l.language) << l.lang;
    EXPECT_EQ(Text(RegistryCall("os_get_region", {})), l.region) << l.lang;
  }

  // os_get_info: the keys in order, a keyed identifier, a 32-bit answer.
  const int32_t map = static_cast<int32_t>(RegistryCall("os_get_info", {}).real);
  CDS_Map* m = DsMap_Get(map);
  ASSERT_NE(m, nullptr);
  std::vector<std::string> keys;
  RValue key = RegistryCall("ds_map_find_first", {Real(map)});
  while (key.Kind() == VALUE_STRING) {
    keys.push_back(Text(key));
    key = RegistryCall("ds_map_find_next", {Real(map), key});
  }
  std::vector<std::string> want = {"video_adapter_description",
                                   "video_adapter_vendorid",
                                   "video_adapter_deviceid",
                                   "video_adapter_subsysid",
                                   "video_adapter_revision",
                                   "video_adapter_dedicatedvideomemory",
                                   "video_adapter_dedicatedsystemmemory",
                                   "video_adapter_sharedsystemmemory",
                                   "video_d3d11_device",
                                   "video_d3d11_context",
                                   "video_d3d11_swapchain"};
  // "udid" is always there: an unreadable identity reads "NOT SUPPORTED" (only a "NOT YET
  // SUPPORTED" identity would leave it out).
  const std::string raw = PlatformOS_MachineId();
  want.push_back("udid");
  want.push_back("is64bit");
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> sorted = want;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(keys, sorted);
  if (raw.empty()) {
    EXPECT_EQ(Text(RegistryCall("ds_map_find_value", {Real(map), Str("udid")})), "NOT SUPPORTED");
  } else {
    const std::string udid = Text(RegistryCall("ds_map_find_value", {Real(map), Str("udid")}));
    EXPECT_EQ(udid.size(), 40u);
    EXPECT_EQ(udid.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(udid.find(raw), std::string::npos);
    const int32_t again = static_cast<int32_t>(RegistryCall("os_get_info", {}).real);
    EXPECT_EQ(Text(RegistryCall("ds_map_find_value", {Real(again), Str("udid")})), udid);
  }
  EXPECT_EQ(RegistryCall("ds_map_find_value", {Real(map), Str("is64bit")}).real, 0.0);

  // Digests: UTF-16 units, code points above 0xFFFF as low 16 bits, then the bits above.
  auto md5 = [](const std::string& bytes) {
    return MD5_HexOf(bytes.data(), static_cast<int64_t>(bytes.size()));
  };
  EXPECT_EQ(Text(RegistryCall("md5_string_unicode", {Str("A")})), md5(std::string("A\0", 2)));
  EXPECT_EQ(Text(RegistryCall("md5_string_unicode", {Str("\xF0\x9F\x98\x80")})),
            md5(std::string("\x00\xF6\x01\x00", 4)));
  EXPECT_EQ(Text(RegistryCall("md5_string_utf8", {Str("")})), md5(""));
  EXPECT_EQ(Text(RegistryCall("sha1_string_utf8", {Str("abc")})),
            "a9993e364706816aba3e25717850c26c9cd0d89d");

  // Files: the save area first, then the bundle; nothing outside either.
  test::WriteFile(Save("s.txt"), "save");
  test::WriteFile(Game("b.txt"), "bundle");
  test::WriteFile(dir_.file("outside.txt"), "outside");
  EXPECT_EQ(Text(RegistryCall("md5_file", {Str("s.txt")})), md5("save"));
  EXPECT_EQ(Text(RegistryCall("md5_file", {Str("b.txt")})), md5("bundle"));
  EXPECT_EQ(Text(RegistryCall("md5_file", {Str("missing.txt")})), "<no text>");
  EXPECT_EQ(Text(RegistryCall("sha1_file", {Str("../../outside.txt")})), "<no text>");
  EXPECT_EQ(Text(RegistryCall("md5_file", {Str("../outside.txt")})), "<no text>");

  // base64_decode ends at the first zero byte.
  EXPECT_EQ(Text(RegistryCall("base64_encode", {Str("hello")})), "aGVsbG8=");
  EXPECT_EQ(Text(RegistryCall("base64_decode", {Str("aGkAdGhlcmU=")})), "hi");

  // Virtual keys: handle 1 first; 0 and past the table refused.
  EXPECT_EQ(
      RegistryCall("virtual_key_add", {Real(0), Real(0), Real(10), Real(10), Real(65)}).real, 1);
  EXPECT_EQ(
      RegistryCall("Vanto_AddVirtualKey", {Real(0), Real(0), Real(10), Real(10), Real(66)}).real,
      2);
  EXPECT_EQ(ErrorOf("virtual_key_show", {Real(1)}), "");
  EXPECT_EQ(IO_VirtualKeys()[0].flags, 3);
  EXPECT_EQ(ErrorOf("virtual_key_delete", {Real(0)}), "Illegal virtual key handle");
  EXPECT_EQ(ErrorOf("virtual_key_hide", {Real(IO_VIRTUAL_KEY_SLOTS + 1)}),
            "Illegal virtual key handle");

  // Devices outside 0..9 read 0, or leave the result as it was.
  IO_StepState().deviceX[3] = 17;
  IO_StepState().deviceY[3] = 23;
  EXPECT_EQ(RegistryCall("device_mouse_raw_x", {Real(3)}).real, 17);
  EXPECT_EQ(RegistryCall("device_mouse_raw_y", {Real(3)}).real, 23);
  EXPECT_EQ(RegistryCall("device_mouse_x", {Real(3)}).real, 17);  // no room: window position
  EXPECT_EQ(RegistryCall("device_mouse_x_to_gui", {Real(3)}).real, 17);
  EXPECT_EQ(RegistryCall("device_mouse_raw_x", {Real(10)}).real, 0);
  EXPECT_EQ(RegistryCall("device_mouse_raw_y", {Real(10)}).real, 0);
  EXPECT_EQ(RegistryCall("device_mouse_x", {Real(10)}).real, 0);
  EXPECT_EQ(RegistryCall("device_mouse_x_to_gui", {Real(10)}).Kind(), VALUE_UNDEFINED);

  // The GUI size: the surface's size unless set; maximising forgets it again.
  DisplayState& d = Display_State();
  d.appSurfaceWidth = 640;
  d.appSurfaceHeight = 480;
  EXPECT_EQ(RegistryCall("display_get_gui_width", {}).real, 640);
  RegistryCall("display_set_gui_size", {Real(320), Real(200)});
  EXPECT_EQ(RegistryCall("display_get_gui_width", {}).real, 320);
  EXPECT_EQ(RegistryCall("display_get_gui_height", {}).real, 200);
  RegistryCall("display_set_gui_maximise", {Real(2), Real(3)});
  EXPECT_EQ(RegistryCall("display_get_gui_width", {}).real, 640);
  EXPECT_EQ(d.guiScaleX, 2.0f);
  EXPECT_EQ(d.guiScaleY, 3.0f);
  EXPECT_EQ(d.guiOffsetX, 2147483648.0f);

  // The application surface: strictly above 0.5 enables; the size is saved while enabled.
  RegistryCall("application_surface_enable", {Real(0.5)});
  EXPECT_EQ(RegistryCall("application_surface_is_enabled", {}).real, 0);
  EXPECT_EQ(d.appSurfaceSavedWidth, 640);
  RegistryCall("application_surface_enable", {Real(1)});
  EXPECT_EQ(RegistryCall("application_surface_is_enabled", {}).real, 1);
  RegistryCall("application_surface_draw_enable", {Real(0.5)});
  EXPECT_FALSE(d.appSurfaceAutoDraw);

  // Release mode re-binds the grid accessors; guarded again below 0.5.
  RegistryCall("tkl_release_mode", {Real(1)});
  EXPECT_TRUE(DS_ReleaseMode());
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("ds_grid_get", &id));
  EXPECT_EQ(Function_GetRecord(id)->function, DS_FindRoutine("ds_grid_get"));
  RegistryCall("tkl_release_mode", {Real(0.4)});
  EXPECT_FALSE(DS_ReleaseMode());
  EXPECT_EQ(Function_GetRecord(id)->function, DS_FindRoutine("ds_grid_get"));
  // A module's selector sees each switch; replacing a name nobody registered adds nothing.
  static std::vector<bool> selected;
  Runtime_AddReleaseModeSelector([](bool guarded) {
    selected.push_back(guarded);
    Function_Replace("vertex_position", [](RValue&, CInstance*, CInstance*, int32_t, RValue*) {});
  });
  RegistryCall("tkl_release_mode", {Real(1)});
  RegistryCall("tkl_release_mode", {Real(0)});
  EXPECT_EQ(selected, (std::vector<bool>{false, true}));
  int32_t vertexId = -1;
  EXPECT_FALSE(Function_FindByName("vertex_position", &vertexId));

  EXPECT_EQ(RegistryCall("os_get_config", {}).Kind(), VALUE_STRING);
  EXPECT_EQ(RegistryCall("code_is_compiled", {}).real, 1);
  EXPECT_EQ(RegistryCall("url_get_domain", {Str("x")}).Kind(), VALUE_STRING);
  EXPECT_EQ(RegistryCall("extension_stubfunc_string", {}).Kind(), VALUE_STRING);
}

TEST_F(OsBuiltinsTest, AFocusLossPausesForExactlyOneStep) {
  EXPECT_EQ(RegistryCall("os_is_paused", {}).real, 0);
  OS_RegisterPauseEvent();
  EXPECT_EQ(RegistryCall("os_is_paused", {}).real, 0);
  Platform_FrameUpdate();
  EXPECT_EQ(RegistryCall("os_is_paused", {}).real, 1);
  Platform_FrameUpdate();
  EXPECT_EQ(RegistryCall("os_is_paused", {}).real, 0);
  Platform_FrameUpdate();
  hosttest::ExpectInOrder(Log(), {"Pause event has been registered for this frame\n",
                                  "Pause event has been unregistered\n"});
  EXPECT_EQ(Log().find("unregistered", Log().find("unregistered") + 1), std::string::npos);
}

TEST_F(OsBuiltinsTest, OsConstantsFollowTheLastLoadedGamesVersion) {
  for (bool version2 : {false, true}) {
    Constant_FreeAll();
    static bool s_version;
    s_version = version2;
    Constant_Hooks().versionFlag = [] { return s_version; };
    OSConstants_Register();
    EXPECT_EQ(Constant_Find("os_psp") != nullptr, !version2);
    EXPECT_EQ(Constant_Find("kbv_type_url") != nullptr, version2);
    ASSERT_NE(Constant_Find("ds_type_grid"), nullptr);
    EXPECT_EQ(Constant_Find("ds_type_grid")->real, 5);
    EXPECT_EQ(Constant_Find("os_llvm_winphone")->real, 65543);
    EXPECT_EQ(Constant_GetName(0), std::string("os_unknown"));
    EXPECT_EQ(Constant_GetName(Constant_Count() - 1),
              std::string(version2 ? "kbv_autocapitalize_characters" : "ds_type_priority"));
    EXPECT_EQ(Constant_Count(), version2 ? 110 : 88);
  }
  Constant_Hooks().versionFlag = nullptr;
  Constant_FreeAll();
}

TEST_F(OsBuiltinsTest, RegistrationListsInTheirOrder) {
  // The family's own rows, then the stubs; the Windows 8 rows, then the push rows.
  const std::vector<std::string> own = {
      "Vanto_AddVirtualKey", "virtual_key_add", "Vanto_DeleteVirtualKey", "virtual_key_delete",
      "Vanto_ShowVirtualKey", "virtual_key_show", "Vanto_HideVirtualKey", "virtual_key_hide",
      "Vanto_OpenURL", "url_open", "Vanto_OpenURL_ext", "url_open_ext", "Vanto_OpenURL_full",
      "url_open_full", "url_get_domain", "Vanto_GetTimer", "get_timer", "Vanto_GetPlatform",
      "Vanto_GetDevice", "Vanto_GetCPUDetails", "Vanto_GetConfig", "os_get_config",
      "Vanto_GetSessionKey", "os_get_info", "os_get_language", "os_get_region",
      "os_request_permission", "os_check_permission", "code_is_compiled", "display_get_dpi_x",
      "display_get_dpi_y", "display_set_gui_size", "display_get_gui_width",
      "display_get_gui_height", "display_set_gui_maximise", "display_set_gui_maximize",
      "Vanto_MouseCheckButton", "device_mouse_check_button", "Vanto_MouseCheckButtonPressed",
      "device_mouse_check_button_pressed", "Vanto_MouseCheckButtonReleased",
      "device_mouse_check_button_released", "Vanto_MouseX", "device_mouse_x", "Vanto_MouseY",
      "device_mouse_y", "Vanto_MouseXRaw", "device_mouse_raw_x", "Vanto_MouseYRaw",
      "device_mouse_raw_y", "device_mouse_x_to_gui", "device_mouse_y_to_gui", "Vanto_GetTiltX",
      "Vanto_GetTiltY", "Vanto_GetTiltZ", "device_get_tilt_x", "device_get_tilt_y",
      "device_get_tilt_z", "Vanto_IsKeypadOpen", "device_is_keypad_open", "os_is_paused",
      "window_has_focus", "base64_encode", "base64_decode", "md5_string_utf8",
      "md5_string_unicode", "md5_file", "sha1_string_utf8", "sha1_string_unicode", "sha1_file",
      "os_is_network_connected", "os_powersave_enable", "os_lock_orientation",
      "tkl_release_mode", "application_surface_draw_enable", "application_get_position",
      "application_surface_enable", "application_surface_is_enabled",
      "extension_stubfunc_real", "extension_stubfunc_string"};
  int32_t first = -1;
  ASSERT_TRUE(Function_FindByName("Vanto_AddVirtualKey", &first));
  std::vector<std::string> names;
  for (int32_t i = first; i < Function_GetCount(); ++i)
    names.push_back(Function_GetRecord(i)->name);
  ASSERT_GE(names.size(), own.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + own.size()), own);
  // Every routine is set; a Vanto_ row shares its partner's.
  for (int32_t i = first; i < Function_GetCount(); ++i)
    EXPECT_NE(Function_GetRecord(i)->function, nullptr) << Function_GetRecord(i)->name;
  auto routine = [](const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    return id >= 0 ? Function_GetRecord(id)->function : nullptr;
  };
  for (auto [a, b] : {std::pair{"Vanto_AddVirtualKey", "virtual_key_add"},
                      std::pair{"Vanto_GetTimer", "get_timer"},
                      std::pair{"Vanto_PostScore", "achievement_post_score"},
                      std::pair{"Vanto_OF_AcceptChallenge", "openfeint_accept_challenge"}}) {
    EXPECT_EQ(routine(a), routine(b)) << a;
  }
  // Boundaries and counts of the stub sections.
  auto at = [&](const char* name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_EQ(at("Vanto_LoginAchievements"), static_cast<long>(own.size()));
  EXPECT_EQ(at("winphone_tile_cycle_images") + 1, at("ps4_share_screenshot_enable"));
  EXPECT_EQ(at("switch_mask_profanity") + 1, at("win8_livetile_tile_notification"));
  EXPECT_EQ(at("uwp_device_touchscreen_available") + 1, at("push_local_notification"));
  EXPECT_EQ(at("switch_mask_profanity") - at("ps4_share_screenshot_enable") + 1, 338);
  EXPECT_EQ(at("uwp_device_touchscreen_available") - at("win8_livetile_tile_notification") + 1,
            54);
  EXPECT_EQ(static_cast<long>(names.size()) - at("push_local_notification"), 6);
  EXPECT_EQ(at("switch_controller_get_default joycon_assignment") + 1,
            at("switch_controller_set_default_joycon_assignment"));
  // The six uwp_ rows of the -1 list stay among them, once each.
  EXPECT_EQ(at("uwp_was_terminated") + 6, at("matchmaking_reset_create_params"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "window_has_focus"), 1);
}

TEST_F(OsBuiltinsTest, PlatformStubAnswers) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::string error;  // "" none
    double result;      // NaN: left undefined
  };
  const double kNone = std::nan("");
  const Case cases[] = {
      {"achievement_post", {Str("a"), Str("b")}, "Illegal argument type", kNone},
      {"achievement_post", {Str("a"), Real(1)}, "", 0},
      {"achievement_post", {Str("a")}, "Illegal argument count", kNone},
      {"achievement_available", {}, "", 0},
      {"ads_disable", {Real(5)}, "Illegal advertising slot number", kNone},
      {"ads_get_display_width", {Real(4)}, "", 0},
      {"ads_move", {Real(0), Real(0), Real(-1)}, "Illegal advertising slot number", kNone},
      {"analytics_event_ext", {Str("e"), Real(1), Real(2)},
       "malformed analytics parameter must be string, number pair", kNone},
      {"analytics_event_ext", {Str("e"), Str("k"), Real(2), Real(9)}, "", kNone},
      {"winphone_tile_cycle_images", {}, "Illegal argument count", kNone},
      {"winphone_tile_cycle_images", {Real(1)}, "Illegal argument count", kNone},
      {"winphone_tile_cycle_images", {Str("a"), Str("b")}, "", kNone},
      {"winphone_tile_title", {Real(1)}, "", 0},
      {"xboxlive_get_user_count", {}, "", -1},
      {"switch_get_operation_mode", {}, "", -1},
      {"win8_search_enable", {Real(1)}, "", 0},
      {"push_get_application_badge_number", {}, "", -1},
      {"push_local_notification", {Real(0), Real(0), Str("t"), Str("m")}, "", 0},
      {"cloud_string_save", {Real(1), Real(2)}, "Illegal argument type", kNone},
      {"cloud_file_save", {Str("nowhere.txt"), Str("d")}, "", 0},
  };
  for (const Case& c : cases) {
    RValue result;
    EXPECT_EQ(ErrorOf(c.name, c.args, &result), c.error) << c.name;
    if (!c.error.empty()) continue;
    if (std::isnan(c.result)) {
      EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << c.name;
    } else {
      EXPECT_EQ(result.Kind(), VALUE_REAL) << c.name;
      EXPECT_EQ(result.real, c.result) << c.name;
    }
  }
  // Cloud saves answer the id the next request would take, the same every time.
  const double next = AsyncEvent_NextId();
  EXPECT_EQ(RegistryCall("cloud_string_save", {Str("a"), Str("b")}).real, next);
  EXPECT_EQ(RegistryCall("cloud_synchronise", {}).real, next);
  test::WriteFile(Save("c.txt"), "cloud");
  EXPECT_EQ(RegistryCall("cloud_file_save", {Str("c.txt"), Str("d")}).real, next);
  const std::string log = Log();
  EXPECT_NE(log.find("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, "
                     "... up to filename9 )\n"),
            std::string::npos);
  EXPECT_NE(log.find("incorrect arguments to winphone_tile_title( title )\n"), std::string::npos);
  EXPECT_NE(log.find("ERROR!!! :: Failed to open file: nowhere.txt\n"), std::string::npos);
  EXPECT_NE(log.find("Windows8 functionality not supported\n"), std::string::npos);
}

// ---- The achievement cache and the callback queue

std::string Record(int32_t type, const std::string& text, uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>(static_cast<uint32_t>(type) >> (8 * i)));
  out += text;
  out.push_back('\0');
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

TEST_F(OsBuiltinsTest, CacheFileLoadsWholeRecordsAndIsWrittenBackUnchanged) {
  const std::string file = Save("playerachievementcache.dat");
  EXPECT_EQ(AchievementCache_FileName(), "playerachievementcache.dat");
  EXPECT_EQ(Record(1, "", 7).size(), 9u);
  const std::string two = Record(1, "ach_one", 1) + Record(2, "board", 0x42280000u);
  struct Case {
    std::string bytes;
    size_t entries;
  };
  std::string many;
  for (int i = 0; i < 5000; ++i)
    many += Record(3, "b" + std::to_string(i), static_cast<uint32_t>(i));
  const Case cases[] = {
      {two, 2},
      {two + std::string("\x01\x00", 2), 2},              // a cut type
      {two + Record(1, "x", 1).substr(0, 6), 2},          // an unterminated text
      {two + Record(1, "x", 1).substr(0, 8), 2},          // a value past the end
      {many, static_cast<size_t>(ACHIEVEMENT_CACHE_LIMIT)},
  };
  for (const Case& c : cases) {
    AchievementCache_Reset();
    test::WriteFile(file, c.bytes);
    AchievementCache_Load();
    EXPECT_EQ(AchievementCache_Entries().size(), c.entries);
  }
  AchievementCache_Reset();
  test::WriteFile(file, two);
  AchievementCache_Load();
  ASSERT_EQ(AchievementCache_Entries().size(), 2u);
  EXPECT_EQ(AchievementCache_Entries()[0], (AchievementCacheEntry{1, "ach_one", 1}));
  EXPECT_EQ(AchievementCache_Entries()[1], (AchievementCacheEntry{2, "board", 0x42280000u}));
  // Unavailable achievements: the step never touches the list; shut-down writes it back.
  for (int i = 0; i < 700; ++i)
    AchievementCache_Step();
  fs::remove(file);
  AchievementCache_Shutdown();
  EXPECT_EQ(test::ReadFile(file), two);
  AchievementCache_Add(1, "", 9);
  EXPECT_EQ(test::ReadFile(file), two + Record(1, "", 9));
  // An empty list writes nothing: an earlier file stays.
  AchievementCache_Reset();
  AchievementCache_Save();
  EXPECT_EQ(test::ReadFile(file), two + Record(1, "", 9));
}

int32_t g_calls = 0;
std::vector<double> g_callArgs;
RValue* CountingScript(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
  ++g_calls;
  for (int32_t i = 0; i < argc; ++i)
    g_callArgs.push_back(RValue_ToReal(*args[i]));
  return result;
}

const CodeTableEntry kCallbackEntry{"tkl_Script_callback_probe", CountingScript, nullptr};

TEST_F(OsBuiltinsTest, CallbackQueueRunsGroupsAndSkipsBadLeaders) {
  Callbacks_Drain();  // no queue: nothing
  const int32_t queue = static_cast<int32_t>(RegistryCall("ds_queue_create", {}).real);
  Callbacks_QueueHandle() = queue;
  const int32_t script = 100000 + Script_Add("tkl_Script_callback_probe", -1);
  Script_GetByIndex(script - 100000)->compiledEntry = &kCallbackEntry;
  auto put = [&](RValue v) { RegistryCall("ds_queue_enqueue", {Real(queue), v}); };
  put(Real(-1));  // a group led by -1: skipped value by value
  put(Str("x"));  // and one led by a string
  put(Real(script));
  put(Real(2));
  put(Real(5));
  put(Real(6));
  g_calls = 0;
  g_callArgs.clear();
  Callbacks_Drain();
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_callArgs, (std::vector<double>{5, 6}));
  EXPECT_EQ(RegistryCall("ds_queue_size", {Real(queue)}).real, 0);
  // A count larger than what is queued takes only what is there.
  put(Real(script));
  put(Real(1e9));
  put(Real(7));
  Callbacks_Drain();
  EXPECT_EQ(g_callArgs, (std::vector<double>{5, 6, 7}));
  Callbacks_QueueHandle() = -1;
}

TEST_F(OsBuiltinsTest, CloudCompletionMapsByStatus) {
  struct Case {
    int32_t status;
    int32_t offset;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {-1, 3, {"errorString", "id", "status"}},
      {0, 3, {"description", "id", "resultString", "status"}},
      {2, 99, {"description", "id", "status"}},  // an offset past the payload is clamped
  };
  for (const Case& c : cases) {
    int32_t map = -1;
    EXPECT_EQ(Cloud_AsyncComplete({7, c.status, "abcdef", c.offset}, &map), 67);
    std::vector<std::string> keys;
    RValue key = RegistryCall("ds_map_find_first", {Real(map)});
    while (key.Kind() == VALUE_STRING) {
      keys.push_back(Text(key));
      key = RegistryCall("ds_map_find_next", {Real(map), key});
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, c.keys) << c.status;
    if (c.status == -1) {
      EXPECT_EQ(Text(RegistryCall("ds_map_find_value", {Real(map), Str("errorString")})), "def");
    }
    if (c.status == 2) {
      EXPECT_EQ(Text(RegistryCall("ds_map_find_value", {Real(map), Str("description")})),
                "abcdef");
    }
  }
}

}  // namespace

namespace {

std::vector<std::string>* g_seen = nullptr;

// A preparation step of the real runner: what registration left, seen mid-run.
bool SeeRegistry() {
  int32_t id = -1;
  for (const char* name : {"os_get_info", "window_set_size", "clipboard_get_text",
                           "win8_search_enable", "push_set_application_badge_number"}) {
    if (Function_FindByName(name, &id)) g_seen->push_back(name);
  }
  g_seen->push_back(Function_GetRecord(Function_GetCount() - 1)->name);
  if (Constant_Find("os_llvm_linux") != nullptr) g_seen->push_back("os_llvm_linux");
  g_seen->push_back(std::to_string(AchievementCache_Entries().size()));
  // The entries go back to the file at shut-down: remove it to see it written again.
  fs::remove(fs::path(Paths_GetSaveAreaRoot()) / "playerachievementcache.dat");
  return true;
}

TEST_F(HostTest, TheRunnerRegistersTheFamilyLoadsTheCacheAndWritesItBack) {
  setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
  builder::GameDataBuilder b;
  b.header.name = "os_game";
  b.rooms.push_back({.name = "rm_start"});
  ASSERT_EQ(b.Write(dir_.file("t.win")), "");
  const std::string cache = Record(1, "first", 1) + Record(3, "board", 2);
  fs::create_directories(dir_.path() / "os_game");
  test::WriteFile(dir_.file("os_game/playerachievementcache.dat"), cache);
  std::vector<std::string> seen;
  g_seen = &seen;
  Loader_SetPrepareStep(PrepareStep::kTimeLines, SeeRegistry);
  EXPECT_EQ(hosttest::RunMain({"tarnwick", "-game", dir_.file("t.win"), "-headless"}), 0);
  Loader_SetPrepareStep(PrepareStep::kTimeLines, nullptr);
  g_seen = nullptr;
  unsetenv("XDG_DATA_HOME");
  // The layer list (sequence_instance_exists last) closes the registration, after the
  // Windows 8 rows ("Vanto.." comes after the push rows).
  EXPECT_EQ(seen, (std::vector<std::string>{"os_get_info", "window_set_size",
                                            "clipboard_get_text", "win8_search_enable",
                                            "push_set_application_badge_number",
                                            "sequence_instance_exists", "os_llvm_linux",
                                            "2"}));
  EXPECT_EQ(test::ReadFile(dir_.file("os_game/playerachievementcache.dat")), cache);
}

}  // namespace

}  // namespace os_builtins_test
