// Start-up and shut-down of the store services. Each scenario is a test of its own, so under
// CTest each runs in a process of its own, as a failed start-up is never retried in a process
// (the fixture's process-state reset lets a whole binary run them one after another too).
#include <chrono>
#include <filesystem>

#include "platform/dynamic_library.h"
#include "store_fixture.h"

namespace storetest {
namespace {

std::string AppIdFile(const test::TempDir& dir) {
  return dir.str() + "/steam_appid.txt";
}

TEST_F(StoreTest, ApplicationIdZeroLeavesTheStoreAlone) {
  Header(0);
  const int64_t opens = PlatformLibrary_OpenCount();
  Steam_Register();
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(PlatformLibrary_OpenCount(), opens);
  EXPECT_FALSE(std::filesystem::exists(AppIdFile(dir_)));
  EXPECT_EQ(Real(Call("steam_initialised")), 0.0);
  Steam_Shutdown();
  EXPECT_EQ(Log(), "Not shutting down steam as it is not initialised\n");
}

TEST_F(StoreTest, WithoutTheLibraryTheIdIsWrittenAndTheGameRuns) {
  Store_SetLibraryPath(dir_.str() + "/absent/" + kStoreLibraryFileName);
  Header(480);
  Steam_Register();
  EXPECT_EQ(test::ReadFile(AppIdFile(dir_)), "480");
  EXPECT_EQ(Log(), "steamfile:" + AppIdFile(dir_) +
                       "\n"
                       "Steam_Init\n"
                       "ERROR: Failed to load steam_api.dll error 126\n"
                       "Failed LoadSteamLib() call: Error loading steam_api.dll\n"
                       "SteamInit failed: Error loading steam_api.dll\n");
  // The game goes on: frames run and the built-ins answer without the store.
  Frame();
  Frame();
  EXPECT_EQ(Real(Call("steam_initialised")), 0.0);
  EXPECT_EQ(Real(Call("steam_set_achievement", {RValue_String("A")})), -1.0);
  ClearLog();
  Steam_Init();
  EXPECT_EQ(Log(), "Steam already initialised\n");
}

TEST_F(StoreTest, ANegativeIdWritesNoFile) {
  Store_SetLibraryPath(dir_.str() + "/absent.so");
  Header(-480);
  Steam_Register();
  EXPECT_FALSE(std::filesystem::exists(AppIdFile(dir_)));
  ExpectInOrder(Log(), {"steamfile:" + AppIdFile(dir_) + "\n",
                        "Steam being initialised with appId 480\n", "Steam_Init\n"});
}

TEST_F(StoreTest, AMissingExportFailsTheLoadAndTheLibraryIsUnloaded) {
  FakeStoreControl* fake = OpenFake(FAKE_STORE_NO_UNREGISTER_CALL_RESULT);
  int32_t unloads = 0;
  fake->SetUnloadCounter(&unloads);
  Header(480);
  Steam_Register();
  EXPECT_EQ(Log().find("Failed to find function"), Log().rfind("Failed to find function"));
  ExpectInOrder(Log(), {"ERROR: Failed to find function SteamAPI_UnregisterCallResult error 127\n",
                        "Failed LoadSteamLib() call: Failed to find steam api functions\n",
                        "SteamInit failed: Failed to find steam api functions\n"});
  EXPECT_FALSE(Steam_IsInitialised());
  // The store let its reference go: closing ours unloads the library.
  EXPECT_EQ(unloads, 0);
  dlclose(library_);
  library_ = nullptr;
  EXPECT_EQ(unloads, 1);
}

TEST_F(StoreTest, ARefusedStartUpGivesItsReason) {
  OpenFake()->RefuseStartup(true);
  Start();
  ExpectInOrder(Log(), {"Steam_Init\n", "Steam - SteamAPI_InitSafe\n",
                        "SteamAPI_InitSafe() failed\n", "Steam_Init\n",
                        "SteamInit failed: Steam must be running to play this game "
                        "(SteamAPI_InitSafe() failed)\n"});
  EXPECT_FALSE(Steam_IsInitialised());
  // Only the safe start-up is ever called.
  EXPECT_EQ(CountLines(fake_->Record(), "InitSafe"), 1);
  EXPECT_EQ(CountLines(fake_->Record(), "Init") - CountLines(fake_->Record(), "InitSafe"), 0);
  ClearLog();
  Steam_Init();
  EXPECT_EQ(Log(), "Steam already initialised\n");
}

TEST_F(StoreTest, TheFullLibraryStartsInOrder) {
  Start();
  EXPECT_EQ(Log(), "steamfile:" + AppIdFile(dir_) +
                       "\n"
                       "Steam_Init\n"
                       "Steam - SteamAPI_InitSafe\n"
                       "Steam - SteamClient()->SetWarningMessageHook()\n"
                       "Steam - Steam_UserStats_Init()\n"
                       "Steam - Steam_RemoteStorage_Init()\n"
                       "Steam - Steam_Screenshots_Init()\n"
                       "Steam - Steam_Friends_Init()\n"
                       "Steam - Steam_UGC_Init()\n"
                       "Logged in steam user id 1\n"
                       "Found 0 subscribed items\n"
                       "g_bSteamInitialised being set to true"
                       "Steam_Init\n"
                       "LoadSteamLib and _steamInit both ok\n");
  std::vector<std::string> asked;
  for (const std::string& line : Lines(fake_->Record()))
    if (line.rfind("GetInterface ", 0) == 0) asked.push_back(line.substr(13));
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "SteamUser018",
                       "SteamFriends015",
                       "SteamUtils007",
                       "SteamMatchMaking009",
                       "SteamMatchMakingServers002",
                       "STEAMUSERSTATS_INTERFACE_VERSION011",
                       "STEAMAPPS_INTERFACE_VERSION007",
                       "SteamNetworking005",
                       "STEAMREMOTESTORAGE_INTERFACE_VERSION013",
                       "STEAMSCREENSHOTS_INTERFACE_VERSION002",
                       "STEAMHTTP_INTERFACE_VERSION002",
                       "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
                       "SteamController003",
                       "STEAMUGC_INTERFACE_VERSION007",
                       "STEAMAPPLIST_INTERFACE_VERSION001",
                       "STEAMMUSIC_INTERFACE_VERSION001",
                       "STEAMMUSICREMOTE_INTERFACE_VERSION001",
                       "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
                       "STEAMINVENTORY_INTERFACE_V001",
                       "STEAMVIDEO_INTERFACE_V001",
                   }));
  // The services' holders in start-up order: statistics (and the request for them), screenshots
  // (hooked), friends, workshop.
  ExpectInOrder(fake_->Record(),
                {"SetWarningMessageHook\n", "RegisterCallback 1102\n", "RegisterCallback 1103\n",
                 "RegisterCallback 1101\n", "RequestCurrentStats\n", "RegisterCallback 2302\n",
                 "HookScreenshots 1\n", "RegisterCallback 331\n", "RegisterCallback 1321\n",
                 "RegisterCallback 1322\n", "RegisterCallback 3405\n", "GetNumSubscribedItems\n"});
  EXPECT_EQ(Real(Call("steam_initialised")), 1.0);
  ClearLog();
  Steam_Init();
  EXPECT_EQ(Log(), "Steam already initialised\n");
}

TEST_F(StoreTest, AMissingInterfaceLeavesItAndTheLaterOnesNull) {
  // The fifth request is the matchmaking servers; the statistics (sixth) are never asked for.
  OpenFake()->NullInterfaceFrom(5);
  Start();
  EXPECT_EQ(CountLines(fake_->Record(), "GetInterface "), 5);
  EXPECT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(CountLines(fake_->Record(), "RequestCurrentStats"), 0);
  Frame();
  const struct {
    const char* name;
    std::vector<RValue> args;
  } calls[] = {
      {"steam_set_achievement", {RValue_String("A")}},
      {"steam_get_stat_int", {RValue_String("S")}},
      {"steam_create_leaderboard", {RValue_String("lb"), RValue_Real(1), RValue_Real(1)}},
      {"steam_upload_score", {RValue_String("lb"), RValue_Real(5)}},
      {"steam_download_scores", {RValue_String("lb"), RValue_Real(1), RValue_Real(10)}},
  };
  for (const auto& c : calls)
    EXPECT_EQ(Real(Call(c.name, c.args)), -1.0) << c.name;
  EXPECT_EQ(Call("steam_reset_all_stats").Kind(), VALUE_UNDEFINED);
}

TEST_F(StoreTest, ShutDownStopsInOrderUnloadsAndSleepsOneSecond) {
  int32_t unloads = 0;
  OpenFake()->SetUnloadCounter(&unloads);
  Start();
  Frame();
  ClearLog();
  fake_->ClearRecord();
  // The real clock: shut-down returns only after its sleep.
  Timing_UseRealClock();
  const auto begin = std::chrono::steady_clock::now();
  Steam_Shutdown();
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
  EXPECT_EQ(Log(),
            "Steam_Shutdown1\nSteam_Shutdown2\nSteam_Shutdown3\nSteam_Shutdown4\n"
            "Steam_Shutdown5\nSteam_Shutdown6\nSteam_Shutdown7\nSteam_Shutdown8\n"
            "Steam_Shutdown9\n");
  // Each holder's callbacks go in the reverse order of their registration, the services in the
  // order of the shut-down steps, all before the library's shut-down.
  ExpectInOrder(
      fake_->Record(),
      {"UnregisterCallback 1101\n", "UnregisterCallback 1103\n", "UnregisterCallback 1102\n",
       "UnregisterCallback 2302\n", "UnregisterCallback 331\n", "UnregisterCallback 3405\n",
       "UnregisterCallback 1322\n", "UnregisterCallback 1321\n", "Shutdown\n"});
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(Real(Call("steam_initialised")), 0.0);
  dlclose(library_);
  library_ = nullptr;
  EXPECT_EQ(unloads, 1);
  ClearLog();
  Steam_Shutdown();
  EXPECT_EQ(Log(), "Not shutting down steam as it is not initialised\n");
}

TEST_F(StoreTest, AStartUpAfterAShutDownRunsAgain) {
  Start();
  Steam_Shutdown();
  ClearLog();
  Steam_Init();
  EXPECT_TRUE(Steam_IsInitialised());
  EXPECT_NE(Log().find("LoadSteamLib and _steamInit both ok\n"), std::string::npos);
}

}  // namespace
}  // namespace storetest
