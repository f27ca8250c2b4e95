// The steam_* built-ins' registration list, in the order scripts' function ids rely on, and what
// they answer while the store is not started.
#include <iterator>

#include "runtime/error.h"
#include "store/store.h"
#include "store_internal.h"

namespace {

void F_SteamInitialised(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, Steam_IsInitialised() ? 1.0 : 0.0);
}

// The rows of the cloud, workshop, friends, overlay, screenshot and query services answer their
// not-initialised results until those services are built.
template <StoreAbsent kAbsent>
void F_NotYet(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Store_SetAbsent(result, kAbsent);
}
constexpr BuiltinRoutine kNotYetMinusOne = F_NotYet<StoreAbsent::kMinusOne>;
constexpr BuiltinRoutine kNotYetZero = F_NotYet<StoreAbsent::kZero>;
constexpr BuiltinRoutine kNotYetString = F_NotYet<StoreAbsent::kEmptyString>;
constexpr BuiltinRoutine kNotYetInt64 = F_NotYet<StoreAbsent::kInt64MinusOne>;
constexpr BuiltinRoutine kNotYetUndefined = F_NotYet<StoreAbsent::kUndefined>;

// The one row that converts its argument before it asks whether the store is started.
void F_SteamActivateOverlay(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc >= 1) Arg_GetInt32(args, 0);
  Store_SetAbsent(result, StoreAbsent::kMinusOne);
}

const BuiltinListEntry kSteamList[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_is_overlay_enabled", kNotYetMinusOne, 0},
    {"steam_is_overlay_activated", kNotYetMinusOne, 0},
    {"steam_get_persona_name", kNotYetString, 0},
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_is_cloud_enabled_for_app", kNotYetMinusOne, 0},
    {"steam_is_cloud_enabled_for_account", kNotYetMinusOne, 0},
    {"steam_file_persisted", kNotYetMinusOne, 1},
    {"steam_get_quota_total", kNotYetMinusOne, 0},
    {"steam_get_quota_free", kNotYetMinusOne, 0},
    {"steam_file_write", kNotYetMinusOne, 3},
    {"steam_file_write_file", kNotYetMinusOne, 2},
    {"steam_file_read", kNotYetString, 1},
    {"steam_file_delete", kNotYetMinusOne, 1},
    {"steam_file_exists", kNotYetMinusOne, 1},
    {"steam_file_size", kNotYetMinusOne, 1},
    {"steam_file_share", kNotYetMinusOne, 1},
    {"steam_is_screenshot_requested", kNotYetMinusOne, 0},
    {"steam_send_screenshot", kNotYetMinusOne, 3},
    {"steam_is_user_logged_on", kNotYetMinusOne, 0},
    {"steam_get_user_steam_id", kNotYetInt64, 0},
    // The two language rows are registered with one argument, which they do not read.
    {"steam_current_game_language", kNotYetString, 1},
    {"steam_available_languages", kNotYetString, 1},
    {"steam_activate_overlay_browser", kNotYetZero, 1},
    {"steam_activate_overlay_user", kNotYetZero, 2},
    {"steam_activate_overlay_store", kNotYetZero, 1},
    {"steam_get_user_persona_name", kNotYetZero, 1},
    {"steam_set_achievement", F_SteamSetAchievement, 1},
    {"steam_get_achievement", F_SteamGetAchievement, 1},
    {"steam_clear_achievement", F_SteamClearAchievement, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamGetStatInt, 1},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1},
    {"steam_get_stat_avg_rate", F_SteamGetStatFloat, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_upload_score", F_SteamUploadScore, 2},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
    {"steam_download_scores", F_SteamDownloadScores, 3},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
    {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3},
    {"steam_upload_score_ext", F_SteamUploadScoreExt, 3},
    {"steam_upload_score_buffer_ext", F_SteamUploadScoreBufferExt, 4},
    {"steam_get_app_id", kNotYetMinusOne, 0},
    {"steam_get_user_account_id", kNotYetMinusOne, 0},
    {"steam_ugc_download", kNotYetMinusOne, 2},
    {"steam_ugc_create_item", kNotYetMinusOne, 2},
    {"steam_ugc_start_item_update", kNotYetUndefined, 2},
    {"steam_ugc_set_item_title", kNotYetMinusOne, 2},
    {"steam_ugc_set_item_description", kNotYetMinusOne, 2},
    {"steam_ugc_set_item_visibility", kNotYetMinusOne, 2},
    {"steam_ugc_set_item_tags", kNotYetMinusOne, 2},
    {"steam_ugc_set_item_content", kNotYetMinusOne, 2},
    {"steam_ugc_set_item_preview", kNotYetMinusOne, 2},
    {"steam_ugc_submit_item_update", kNotYetMinusOne, 2},
    {"steam_ugc_get_item_update_progress", kNotYetMinusOne, 2},
    {"steam_ugc_subscribe_item", kNotYetMinusOne, 1},
    {"steam_ugc_unsubscribe_item", kNotYetMinusOne, 1},
    {"steam_ugc_num_subscribed_items", kNotYetMinusOne, 0},
    {"steam_ugc_get_subscribed_items", kNotYetMinusOne, 1},
    {"steam_ugc_get_item_install_info", kNotYetMinusOne, 2},
    {"steam_ugc_get_item_update_info", kNotYetMinusOne, 2},
    {"steam_ugc_request_item_details", kNotYetMinusOne, 2},
    {"steam_ugc_create_query_user", kNotYetInt64, 4},
    {"steam_ugc_create_query_user_ex", kNotYetInt64, 7},
    {"steam_ugc_create_query_all", kNotYetInt64, 3},
    {"steam_ugc_create_query_all_ex", kNotYetInt64, 5},
    {"steam_ugc_query_set_cloud_filename_filter", kNotYetMinusOne, 2},
    {"steam_ugc_query_set_match_any_tag", kNotYetMinusOne, 2},
    {"steam_ugc_query_set_search_text", kNotYetMinusOne, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", kNotYetMinusOne, 2},
    {"steam_ugc_query_add_required_tag", kNotYetMinusOne, 2},
    {"steam_ugc_query_add_excluded_tag", kNotYetMinusOne, 2},
    {"steam_ugc_query_set_return_long_description", kNotYetMinusOne, 2},
    {"steam_ugc_query_set_return_total_only", kNotYetMinusOne, 2},
    {"steam_ugc_query_set_allow_cached_response", kNotYetMinusOne, 2},
    {"steam_ugc_send_query", kNotYetMinusOne, 1},
};
static_assert(std::size(kSteamList) == 81);

}  // namespace

const BuiltinListEntry* Steam_BuiltinList(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kSteamList));
  return kSteamList;
}

void Store_SetAbsent(RValue& result, StoreAbsent absent) {
  switch (absent) {
    case StoreAbsent::kEmptyString:
      RValue_SetString(result, "");
      break;
    case StoreAbsent::kInt64MinusOne:
      RValue_SetInt64(result, -1);
      break;
    case StoreAbsent::kUndefined:
      result.Free();
      break;
    case StoreAbsent::kZero:
      RValue_SetReal(result, 0.0);
      break;
    case StoreAbsent::kMinusOne:
      RValue_SetReal(result, -1.0);
      break;
  }
}

bool Store_Ready(RValue& result, StoreAbsent absent) {
  if (Steam_IsInitialised()) return true;
  Store_SetAbsent(result, absent);
  return false;
}

bool Store_HasArgs(int32_t argc, int32_t n) {
  if (argc >= n) return true;
  Error_Runtime("%s :: takes %d arguments", Function_GetRunningName(), n);
  return false;
}
