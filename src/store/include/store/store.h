// The store services (user and app queries, statistics and achievements, leaderboards, cloud
// files, workshop items, friends, overlay and screenshots) over the store library, which is
// loaded at run time from beside the executable when the game data names a store application.
// Without it the game runs and the steam_* built-ins give their not-initialised results.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/function.h"

// Installs the services into the runner: their start-up and registration list among the
// built-in lists, the frame's store step and the shut-down step.
void Store_Install();

// The registration list: start-up (Steam_Init), the frame's store step, then the 81 rows.
void Steam_Register();
// Start-up: writes the application id file, loads the library and starts the services, once per
// game pass; a failed start-up is not attempted again in the process.
void Steam_Init();
bool Steam_IsInitialised();
// Once per frame after the network poll: the library delivers ready results, then the
// statistics are stored when changed.
void Steam_RunFrame();
// Stops the services, the library and unloads it; ends with a one-second sleep.
void Steam_Shutdown();

// The file name of the library beside the executable.
inline constexpr const char* kStoreLibraryFileName = "libsteam_api.so";

// The rows of the registration list, in order.
const BuiltinListEntry* Steam_BuiltinList(int32_t* count);

// Test seams. The library loaded from an absolute path (empty: the file beside the executable);
// the folder the application id file is written to (empty: the executable's folder).
void Store_SetLibraryPath(const std::string& absolutePath);
void Store_SetAppIdFolder(const std::string& folder);
// Records the keys of every event map (and script map) the services write, in their order, one
// list per map, from now on (tests); off forgets them.
void Store_RecordEventKeys(bool on);
const std::vector<std::vector<std::string>>& Store_RecordedEventKeys();
// The names of the leaderboard cache in its order (tests).
std::vector<std::string> Store_LeaderboardNames();
// Back to the process-start state: the library unloaded without shutting it down, flags, the
// context, the caches and the post ids reset (tests).
void Store_ResetProcessState();
