// The store services' life cycle: the application id and its file, start-up with the interface
// context, the frame's step, shut-down, and the hooks that put them into the runner.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "data/files.h"
#include "data/timing.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/runner.h"
#include "store/store.h"
#include "store_internal.h"

namespace {

// Process-wide state of the services (main thread).
struct StoreState {
  bool initialised = false;  // set at the end of a successful start-up, cleared by shut-down
  bool failed = false;       // a load or start-up failed; never retried in the process
  bool requested = false;    // the application id is not 0
  std::string appIdFolder;   // test seam: empty = the executable's folder
};
StoreState g_state;
SteamContext g_context;  // made by each start-up; kept until the process ends

// The version texts of the twenty interfaces, in declaration order.
constexpr const char* kVersionUser = "SteamUser018";
constexpr const char* kVersionFriends = "SteamFriends015";
constexpr const char* kVersionUtils = "SteamUtils007";
constexpr const char* kVersionMatchmaking = "SteamMatchMaking009";
constexpr const char* kVersionUserStats = "STEAMUSERSTATS_INTERFACE_VERSION011";
constexpr const char* kVersionApps = "STEAMAPPS_INTERFACE_VERSION007";
constexpr const char* kVersionMatchmakingServers = "SteamMatchMakingServers002";
constexpr const char* kVersionNetworking = "SteamNetworking005";
constexpr const char* kVersionRemoteStorage = "STEAMREMOTESTORAGE_INTERFACE_VERSION013";
constexpr const char* kVersionScreenshots = "STEAMSCREENSHOTS_INTERFACE_VERSION002";
constexpr const char* kVersionHttp = "STEAMHTTP_INTERFACE_VERSION002";
constexpr const char* kVersionUnifiedMessages = "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001";
constexpr const char* kVersionController = "SteamController003";
constexpr const char* kVersionUgc = "STEAMUGC_INTERFACE_VERSION007";
constexpr const char* kVersionAppList = "STEAMAPPLIST_INTERFACE_VERSION001";
constexpr const char* kVersionMusic = "STEAMMUSIC_INTERFACE_VERSION001";
constexpr const char* kVersionMusicRemote = "STEAMMUSICREMOTE_INTERFACE_VERSION001";
constexpr const char* kVersionHtmlSurface = "STEAMHTMLSURFACE_INTERFACE_VERSION_003";
constexpr const char* kVersionInventory = "STEAMINVENTORY_INTERFACE_V001";
constexpr const char* kVersionVideo = "STEAMVIDEO_INTERFACE_V001";

// Asks the client for the interfaces in acquisition order (the matchmaking servers right after
// matchmaking); the first one missing ends it, leaving it and every later one null. False when
// any is missing.
bool AcquireContext() {
  g_context = SteamContext{};
  StoreClient* client = Store_Exports().client();
  if (client == nullptr) return false;
  const StoreUserHandle user = Store_Exports().user();
  const StorePipeHandle pipe = Store_Exports().pipe();
  SteamContext& c = g_context;
  if ((c.user = client->GetUser(user, pipe, kVersionUser)) == nullptr) return false;
  if ((c.friends = client->GetFriends(user, pipe, kVersionFriends)) == nullptr) return false;
  if ((c.utils = client->GetUtils(pipe, kVersionUtils)) == nullptr) return false;
  if ((c.matchmaking = client->GetOther(user, pipe, kVersionMatchmaking)) == nullptr) return false;
  if ((c.matchmakingServers = client->GetOther(user, pipe, kVersionMatchmakingServers)) == nullptr)
    return false;
  if ((c.userStats = client->GetUserStats(user, pipe, kVersionUserStats)) == nullptr) return false;
  if ((c.apps = client->GetApps(user, pipe, kVersionApps)) == nullptr) return false;
  if ((c.networking = client->GetOther(user, pipe, kVersionNetworking)) == nullptr) return false;
  if ((c.remoteStorage = client->GetRemoteStorage(user, pipe, kVersionRemoteStorage)) == nullptr)
    return false;
  if ((c.screenshots = client->GetScreenshots(user, pipe, kVersionScreenshots)) == nullptr)
    return false;
  if ((c.http = client->GetOther(user, pipe, kVersionHttp)) == nullptr) return false;
  if ((c.unifiedMessages = client->GetOther(user, pipe, kVersionUnifiedMessages)) == nullptr)
    return false;
  if ((c.controller = client->GetOther(user, pipe, kVersionController)) == nullptr) return false;
  if ((c.ugc = client->GetUgc(user, pipe, kVersionUgc)) == nullptr) return false;
  if ((c.appList = client->GetOther(user, pipe, kVersionAppList)) == nullptr) return false;
  if ((c.music = client->GetOther(user, pipe, kVersionMusic)) == nullptr) return false;
  if ((c.musicRemote = client->GetOther(user, pipe, kVersionMusicRemote)) == nullptr) return false;
  if ((c.htmlSurface = client->GetOther(user, pipe, kVersionHtmlSurface)) == nullptr) return false;
  if ((c.inventory = client->GetOther(user, pipe, kVersionInventory)) == nullptr) return false;
  if ((c.video = client->GetOther(user, pipe, kVersionVideo)) == nullptr) return false;
  return true;
}

// The library's warnings go to the log; the severity is not shown. Its text is read no further
// than a long line.
void Steam_WarningHook(int32_t, const char* text) {
  DebugConsole->Print("%s", Store_CopyText(text, 4096).c_str());
}

// The start-up sequence over the loaded library.
bool SteamStartup() {
  DebugConsole->Print("Steam - SteamAPI_InitSafe\n");
  if (!Store_Exports().initSafe()) {
    DebugConsole->Print("SteamAPI_InitSafe() failed\n");
    Store_FailureReason() = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
    return false;
  }
  // A missing interface leaves it and the later ones null; the services test what they call.
  AcquireContext();
  DebugConsole->Print("Steam - SteamClient()->SetWarningMessageHook()\n");
  if (StoreClient* client = Store_Exports().client())
    client->SetWarningMessageHook(Steam_WarningHook);
  DebugConsole->Print("Steam - Steam_UserStats_Init()\n");
  Steam_UserStats_Init();
  DebugConsole->Print("Steam - Steam_RemoteStorage_Init()\n");
  Steam_RemoteStorage_Init();
  DebugConsole->Print("Steam - Steam_Screenshots_Init()\n");
  Steam_Screenshots_Init();
  DebugConsole->Print("Steam - Steam_Friends_Init()\n");
  Steam_Friends_Init();
  DebugConsole->Print("Steam - Steam_UGC_Init()\n");
  Steam_UGC_Init();
  g_state.initialised = true;
  DebugConsole->Print("g_bSteamInitialised being set to true");
  return true;
}

// Writes the id as decimal text, without terminator or line end.
void WriteAppIdFile(const std::string& path, int32_t appId) {
  FILE* f = LoadSave_OpenFileUTF8(path, "wb");
  if (f == nullptr) {
    DebugConsole->Print("Failed to open %s\n", path.c_str());
    return;
  }
  const std::string text = std::to_string(appId);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

std::string AppIdFolder() {
  std::string folder =
      g_state.appIdFolder.empty() ? Posix_GetExecutableDirectory() : g_state.appIdFolder;
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

}  // namespace

SteamContext& Store_Context() {
  return g_context;
}

void Store_SetAppIdFolder(const std::string& folder) {
  g_state.appIdFolder = folder;
}

bool Steam_IsInitialised() {
  return g_state.initialised;
}

void Steam_Init() {
  if (g_state.initialised || g_state.failed) {
    DebugConsole->Print("Steam already initialised\n");
    return;
  }
  const int32_t appId = Loader_Header().steamAppId;
  g_state.requested = appId != 0;
  if (!g_state.requested) return;
  const std::string path = AppIdFolder() + "/steam_appid.txt";
  DebugConsole->Print("steamfile:%s\n", path.c_str());
  if (appId > 0) {
    WriteAppIdFile(path, appId);
  } else {
    DebugConsole->Print("Steam being initialised with appId %lld\n",
                        -static_cast<long long>(appId));
  }
  DebugConsole->Print("Steam_Init\n");
  if (LoadSteamLib()) {
    const bool started = SteamStartup();
    DebugConsole->Print("Steam_Init\n");
    if (started) {
      DebugConsole->Print("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  } else {
    DebugConsole->Print("Failed LoadSteamLib() call: %s\n", Store_FailureReason());
  }
  g_state.failed = true;
  if (Store_FailureReason() != nullptr) {
    DebugConsole->Print("SteamInit failed: %s\n", Store_FailureReason());
  } else {
    DebugConsole->Print("SteamInit failed with no msg\n");
  }
  UnloadSteamLib();
}

void Steam_RunFrame() {
  if (!g_state.initialised) return;
  Store_Exports().runCallbacks();
  Steam_UserStats_Pump();
}

void Steam_Shutdown() {
  if (!g_state.initialised) {
    DebugConsole->Print("Not shutting down steam as it is not initialised\n");
    return;
  }
  DebugConsole->Print("Steam_Shutdown1\n");
  Steam_UserStats_Shutdown();
  DebugConsole->Print("Steam_Shutdown2\n");
  Steam_RemoteStorage_Shutdown();
  DebugConsole->Print("Steam_Shutdown3\n");
  Steam_Screenshots_Shutdown();
  DebugConsole->Print("Steam_Shutdown4\n");
  Steam_Friends_Shutdown();
  DebugConsole->Print("Steam_Shutdown5\n");
  Steam_UGC_Shutdown();
  DebugConsole->Print("Steam_Shutdown6\n");
  // Handlers still waiting for a result are let go while the library can still unregister
  // them; nothing will call them once it is gone.
  Store_DeleteWaitingCallResults();
  Store_Exports().shutdown();
  DebugConsole->Print("Steam_Shutdown7\n");
  g_state.initialised = false;
  DebugConsole->Print("Steam_Shutdown8\n");
  UnloadSteamLib();
  DebugConsole->Print("Steam_Shutdown9\n");
  Timing_Sleep(1000000);
}

void Steam_Register() {
  Steam_Init();
  Frame_Services().steamTick = Steam_RunFrame;
  int32_t count = 0;
  const BuiltinListEntry* rows = Steam_BuiltinList(&count);
  Function_RegisterTable(rows, count);
}

void Store_Install() {
  InitTKLFunctions_SetStoreRows(Steam_Register);
  Runner_SetStoreShutdownHook(Steam_Shutdown);
}

void Store_ResetProcessState() {
  UserStats_Reset();
  Friends_Reset();
  Workshop_Reset();
  Leaderboard_Shutdown();
  Leaderboard_ResetProcessState();
  Store_ResetLibrary();
  g_state = StoreState{};
  g_context = SteamContext{};
  Store_SetLibraryPath(std::string());
}
