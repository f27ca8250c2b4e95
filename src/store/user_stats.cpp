// Statistics and achievements of the current user: asked for at start-up, read and changed by
// the built-ins once they have arrived, and stored by the frame's pump after a change.
#include <memory>

#include "core/console.h"
#include "store/store.h"
#include "store_internal.h"

namespace {

// The three callbacks side by side, registered in declaration order and unregistered in the
// reverse order.
struct UserStatCallbacks {
  void OnStatsStored(const UserStatsStored_t& result);
  void OnAchievementStored(const UserAchievementStored_t& result);
  void OnStatsReceived(const UserStatsReceived_t& result);

  StoreCallback<UserStatCallbacks, UserStatsStored_t> stored{1102, this,
                                                             &UserStatCallbacks::OnStatsStored};
  StoreCallback<UserStatCallbacks, UserAchievementStored_t> achievement{
      1103, this, &UserStatCallbacks::OnAchievementStored};
  StoreCallback<UserStatCallbacks, UserStatsReceived_t> received{
      1101, this, &UserStatCallbacks::OnStatsReceived};
};

struct StatsState {
  std::unique_ptr<UserStatCallbacks> holder;  // from start-up to shut-down
  bool ready = false;  // set only by a successful statistics-received callback for this game
  bool dirty = false;  // an accepted change waits for StoreStats
};
StatsState g_stats;

void UserStatCallbacks::OnStatsStored(const UserStatsStored_t& result) {
  if (!Store_IsThisGame(result.gameId)) return;
  if (result.result == kStoreResultOk) {
    DebugConsole->Print("StoreStats - success\n");
  } else if (result.result == kStoreResultInvalidParam) {
    DebugConsole->Print("StoreStats - some failed to validate\n");
  } else {
    DebugConsole->Print("Error storing stats\n");
  }
}

void UserStatCallbacks::OnAchievementStored(const UserAchievementStored_t& result) {
  if (!Store_IsThisGame(result.gameId)) return;
  DebugConsole->Print("achievement store SUCCESS\n");
}

void UserStatCallbacks::OnStatsReceived(const UserStatsReceived_t& result) {
  if (!Store_IsThisGame(result.gameId)) return;
  if (result.result == kStoreResultOk) {
    DebugConsole->Print("Received stats and achievements from Steam\n");
    g_stats.ready = true;
  } else {
    DebugConsole->Print("RequestStats - failed: %d\n", result.result);
  }
}

// The statistics interface when the store is started and has it; otherwise the built-in's
// not-initialised result is set and null returned.
StoreUserStats* StatsFor(RValue& result, StoreAbsent absent) {
  if (!Store_Ready(result, absent)) return nullptr;
  StoreUserStats* stats = Store_Context().userStats;
  if (stats == nullptr) Store_SetAbsent(result, absent);
  return stats;
}

// The common shape of a change: 0 until the statistics have arrived, then 1 and dirty when the
// store accepts it.
template <typename Change>
void Changed(RValue& result, int32_t argc, int32_t count, Change change) {
  StoreUserStats* stats = StatsFor(result, StoreAbsent::kMinusOne);
  if (stats == nullptr || !Store_HasArgs(argc, count)) return;
  RValue_SetReal(result, 0.0);
  if (!g_stats.ready) return;
  if (change(stats)) {
    g_stats.dirty = true;
    RValue_SetReal(result, 1.0);
  }
}

void ResetAll(RValue& result, bool achievementsToo) {
  StoreUserStats* stats = StatsFor(result, StoreAbsent::kUndefined);
  if (stats == nullptr || !g_stats.ready) return;
  stats->ResetAllStats(achievementsToo);
  g_stats.dirty = true;
}

}  // namespace

bool Store_IsThisGame(uint64_t gameId) {
  StoreUtils* utils = Store_Context().utils;
  return utils != nullptr && gameId == static_cast<uint64_t>(utils->GetAppID());
}

void Steam_UserStats_Init() {
  g_stats.holder = std::make_unique<UserStatCallbacks>();
  Leaderboard_Startup();
  g_stats.ready = false;
  g_stats.dirty = false;
  if (StoreUserStats* stats = Store_Context().userStats) stats->RequestCurrentStats();
}

void Steam_UserStats_Pump() {
  StoreUserStats* stats = Store_Context().userStats;
  if (!g_stats.ready || !g_stats.dirty || stats == nullptr) return;
  DebugConsole->Print("StoreStats called\n");
  // A refused store stays dirty and is asked again next frame.
  g_stats.dirty = !stats->StoreStats();
}

void Steam_UserStats_Shutdown() {
  g_stats.holder.reset();
  Leaderboard_Shutdown();
}

void UserStats_Reset() {
  g_stats.holder.reset();
  g_stats.ready = false;
  g_stats.dirty = false;
}

bool UserStats_Ready() {
  return g_stats.ready;
}

// ---------------------------------------------------------------------------
// Built-ins

void F_SteamSetAchievement(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Changed(result, argc, 1,
          [&](StoreUserStats* s) { return s->SetAchievement(Arg_GetString(args, 0)); });
}

void F_SteamClearAchievement(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Changed(result, argc, 1,
          [&](StoreUserStats* s) { return s->ClearAchievement(Arg_GetString(args, 0)); });
}

void F_SteamSetStatInt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Changed(result, argc, 2, [&](StoreUserStats* s) {
    const std::string name = Arg_GetString(args, 0);
    return s->SetStat(name.c_str(), Arg_GetInt32(args, 1));
  });
}

void F_SteamSetStatFloat(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Changed(result, argc, 2, [&](StoreUserStats* s) {
    const std::string name = Arg_GetString(args, 0);
    return s->SetStat(name.c_str(), Real_NarrowToFloat(Arg_GetReal(args, 1)));
  });
}

void F_SteamSetStatAvgRate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Changed(result, argc, 3, [&](StoreUserStats* s) {
    const std::string name = Arg_GetString(args, 0);
    const float count = Real_NarrowToFloat(Arg_GetReal(args, 1));
    return s->UpdateAvgRateStat(name.c_str(), count, Arg_GetReal(args, 2));
  });
}

void F_SteamGetAchievement(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreUserStats* stats = StatsFor(result, StoreAbsent::kMinusOne);
  if (stats == nullptr || !Store_HasArgs(argc, 1)) return;
  bool achieved = false;
  const bool ok = g_stats.ready && stats->GetAchievement(Arg_GetString(args, 0), &achieved);
  RValue_SetReal(result, ok && achieved ? 1.0 : 0.0);
}

void F_SteamGetStatInt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreUserStats* stats = StatsFor(result, StoreAbsent::kMinusOne);
  if (stats == nullptr || !Store_HasArgs(argc, 1)) return;
  int32_t value = 0;
  const bool ok = g_stats.ready && stats->GetStat(Arg_GetString(args, 0), &value);
  RValue_SetReal(result, ok ? value : 0);
}

// Also steam_get_stat_avg_rate: an average-rate statistic reads as a float one.
void F_SteamGetStatFloat(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreUserStats* stats = StatsFor(result, StoreAbsent::kMinusOne);
  if (stats == nullptr || !Store_HasArgs(argc, 1)) return;
  float value = 0.0f;
  const bool ok = g_stats.ready && stats->GetStat(Arg_GetString(args, 0), &value);
  RValue_SetReal(result, ok ? value : 0.0);
}

void F_SteamResetAllStats(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  ResetAll(result, false);
}

void F_SteamResetAllStatsAchievements(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  ResetAll(result, true);
}

void F_SteamStatsReady(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  if (!Store_Ready(result, StoreAbsent::kMinusOne)) return;
  RValue_SetReal(result, g_stats.ready ? 1.0 : 0.0);
}
