// The platform stubs: one table per registration list names each row, its argument count and
// its routine; rows named Vanto_ share the routine of the row beside them.
#include "host/platform_stubs.h"

#include "core/console.h"
#include "data/async_events.h"
#include "data/files.h"
#include "host/achievement_cache.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;

bool IsString(const RValue& v) {
  return v.Kind() == VALUE_STRING;
}
bool IsNumber(const RValue& v) {
  const uint32_t k = v.Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// ---- Fixed answers
void F_Nothing(RValue&, CInstance*, CInstance*, int32_t, Args) {}
void F_Zero(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, 0.0);
}
void F_MinusOne(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, -1.0);
}
void F_EmptyString(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetString(r, "");
}

// ---- Achievements and leaderboards
// achievement_post, achievement_post_score and achievement_increment: checked, then handed to
// the platform's post only while achievements are available (never here).
void F_AchievementPost(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, 0.0);
  if (argc != 2) {
    Error_Runtime("Illegal argument count");
    return;
  }
  if (!IsString(a[0]) || !IsNumber(a[1])) {
    Error_Runtime("Illegal argument type");
    return;
  }
}
void F_AchievementAvailable(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Achievements_Available() ? 1.0 : 0.0);
}
void F_AchievementEvent(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  OutputConsole->Print("Calling F_Vanto_AchievementEvent\n");
  RValue_SetReal(r, 0.0);
}

// ---- Cloud: no request starts; the answer is the id the next request would take.
bool CloudArgsOk(int32_t argc, Args a) {
  if (argc != 2) {
    Error_Runtime("Illegal argument count");
    return false;
  }
  if (!IsString(a[0]) && !IsString(a[1])) {
    Error_Runtime("Illegal argument type");
    return false;
  }
  return true;
}
void F_CloudFileSave(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  if (!CloudArgsOk(argc, a)) return;
  const char* name = Arg_GetString(a, 0);
  std::string bytes;
  // Only through the file layer's resolvers: no path outside the save area and the bundle.
  const bool inSave = LoadSave_SaveFileExists(name);
  if (!inSave && !LoadSave_BundleFileExists(name)) {
    DebugConsole->Print("ERROR!!! :: Failed to open file: %s\n", name);
    RValue_SetReal(r, 0.0);
    return;
  }
  std::string full;
  if (inSave) {
    LoadSave_ResolveSavePath(full, name);
  } else {
    LoadSave_ResolveBundlePath(full, name);
  }
  if (!LoadSave_ReadWholeFile(full, bytes)) {
    DebugConsole->Print("ERROR!!! :: Failed to open file: %s\n", full.c_str());
    RValue_SetReal(r, 0.0);
    return;
  }
  RValue_SetReal(r, AsyncEvent_NextId());
}
void F_CloudStringSave(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  if (!CloudArgsOk(argc, a)) return;
  RValue_SetReal(r, AsyncEvent_NextId());
}
void F_CloudSynchronise(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, AsyncEvent_NextId());
}

// ---- Advertising and analytics
bool SlotOk(Args a, int index) {
  const int32_t slot = Arg_GetInt32(a, index);
  if (slot < 0 || slot > 4) {
    Error_Runtime("Illegal advertising slot number");
    return false;
  }
  return true;
}
void F_AdsDisable(RValue&, CInstance*, CInstance*, int32_t argc, Args a) {
  if (argc >= 1) SlotOk(a, 0);
}
void F_AdsMove(RValue&, CInstance*, CInstance*, int32_t argc, Args a) {
  if (argc >= 3) SlotOk(a, 2);
}
void F_AdsDisplaySize(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  if (argc >= 1 && !SlotOk(a, 0)) return;
  RValue_SetReal(r, 0.0);
}
void F_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int32_t argc, Args a) {
  const int32_t pairs = argc > 1 ? (argc - 1) / 2 : 0;
  for (int32_t i = 0; i < pairs; ++i) {
    if (!IsString(a[1 + 2 * i]) || !IsNumber(a[2 + 2 * i])) {
      Error_Runtime("malformed analytics parameter must be string, number pair");
      return;
    }
  }
}

// ---- Windows Phone tiles
constexpr const char* kNotSupported = "Windows Phone functionality not supported on this platform\n";
constexpr const char* kTileUsage[] = {
    "incorrect arguments to winphone_tile_title( title )\n",
    "incorrect arguments to winphone_tile_back_title( title )\n",
    "incorrect arguments to winphone_tile_back_content( content )\n",
    "incorrect arguments to winphone_tile_back_content_wide( content )\n",
    "incorrect arguments to winphone_tile_front_image( filename )\n",
    "incorrect arguments to winphone_tile_front_image_small( filename )\n",
    "incorrect arguments to winphone_tile_front_image_wide( filename )\n",
    "incorrect arguments to winphone_tile_back_image( filename )\n",
    "incorrect arguments to winphone_tile_back_image_wide( filename )\n",
    "incorrect arguments to winphone_tile_icon_image( filename )\n",
    "incorrect arguments to winphone_tile_small_icon_image( filename )\n",
    "incorrect arguments to winphone_tile_small_background_image( filename )\n",
};
template <int kUsage>
void F_TileText(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  if (argc != 1 || !IsString(a[0])) {
    DebugConsole->Print("%s", kTileUsage[kUsage]);
  } else {
    DebugConsole->Print("%s", kNotSupported);
  }
  RValue_SetReal(r, 0.0);
}
void F_TileZero(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  DebugConsole->Print("%s", kNotSupported);
  RValue_SetReal(r, 0.0);
}
void F_TileMessage(RValue&, CInstance*, CInstance*, int32_t, Args) {
  DebugConsole->Print("%s", kNotSupported);
}
void F_TileCycleImages(RValue&, CInstance*, CInstance*, int32_t argc, Args a) {
  if (argc >= 1 && argc <= 9 && IsString(a[0])) {
    DebugConsole->Print("%s", kNotSupported);
    return;
  }
  DebugConsole->Print(
      "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
      "filename9 )\n");
  Error_Runtime("Illegal argument count");
}

// ---- Windows 8 and UWP
void F_Win8(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  DebugConsole->Print("Windows8 functionality not supported\n");
  RValue_SetReal(r, 0.0);
}
void F_Uwp(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  DebugConsole->Print("Windows UWP functionality not supported\n");
  RValue_SetReal(r, 0.0);
}

// ---- Push notifications
void F_PushLocal(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  DebugConsole->Print("Push notification functionality not supported on this platform\n");
  RValue_SetReal(r, 0.0);
}

const BuiltinListEntry kVantoRows[] = {
    {"Vanto_LoginAchievements", F_Nothing, 0},
    {"achievement_login", F_Nothing, 0},
    {"Vanto_LogoutAchievements", F_Nothing, 0},
    {"achievement_logout", F_Nothing, 0},
    {"Vanto_PostAchievement", F_AchievementPost, 2},
    {"achievement_post", F_AchievementPost, 2},
    {"Vanto_PostScore", F_AchievementPost, 2},
    {"achievement_post_score", F_AchievementPost, 2},
    {"achievement_increment", F_AchievementPost, 2},
    {"Vanto_AchievementsAvailable", F_AchievementAvailable, 0},
    {"achievement_available", F_AchievementAvailable, 0},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_reset", F_Nothing, 0},
    {"achievement_show_achievements", F_Nothing, 0},
    {"achievement_show_leaderboards", F_Nothing, 0},
    {"achievement_load_friends", F_Nothing, 0},
    {"achievement_get_challenges", F_Nothing, 0},
    {"achievement_show", F_Nothing, 2},
    {"achievement_show_challenge_notifications", F_Nothing, 3},
    {"achievement_get_pic", F_Nothing, 1},
    {"achievement_load_leaderboard", F_Zero, 4},
    {"achievement_get_info", F_Zero, 1},
    {"achievement_load_progress", F_Zero, 0},
    {"achievement_send_challenge", F_Zero, 5},
    {"Vanto_OF_IsOnline", F_Zero, 0},
    {"achievement_login_status", F_Zero, 0},
    {"Vanto_OF_StartDashboard", F_Nothing, 0},
    {"openfeint_start", F_Nothing, 0},
    {"Vanto_OF_AddAchievement", F_Nothing, 2},
    {"achievement_map_achievement", F_Nothing, 2},
    {"Vanto_OF_AddLeaderboard", F_Nothing, 3},
    {"achievement_map_leaderboard", F_Nothing, 3},
    {"Vanto_OF_SendChallenge", F_Nothing, 3},
    {"openfeint_send_challenge", F_Nothing, 3},
    {"Vanto_OF_SendInvite", F_Nothing, 1},
    {"openfeint_send_invite", F_Nothing, 1},
    {"Vanto_OF_SendSocial", F_Nothing, 3},
    {"openfeint_send_social", F_Nothing, 3},
    {"Vanto_OF_SetURL", F_Nothing, 1},
    {"openfeint_set_url", F_Nothing, 1},
    {"Vanto_OF_SendChallengeResult", F_Nothing, 2},
    {"openfeint_send_result", F_Nothing, 2},
    {"Vanto_OF_AcceptChallenge", F_EmptyString, 0},
    {"openfeint_accept_challenge", F_EmptyString, 0},
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
    {"Vanto_EnableAds", F_Nothing, 5},
    {"Vanto_DisableAds", F_AdsDisable, 0},
    {"ads_disable", F_AdsDisable, 1},
    {"ads_enable", F_Nothing, 3},
    {"ads_move", F_AdsMove, 3},
    {"ads_get_display_width", F_AdsDisplaySize, 1},
    {"ads_get_display_height", F_AdsDisplaySize, 1},
    {"ads_event", F_Nothing, 1},
    {"ads_event_preload", F_Nothing, 1},
    {"ads_interstitial_available", F_Zero, 0},
    {"ads_interstitial_display", F_Zero, 0},
    {"ads_engagement_available", F_Zero, 1},
    {"ads_engagement_active", F_Zero, 1},
    {"ads_engagement_launch", F_Nothing, 1},
    {"ads_set_reward_callback", F_Nothing, 1},
    {"ads_setup", F_Nothing, 2},
    {"Vanto_LeaveRating", F_Nothing, 4},
    {"shop_leave_rating", F_Nothing, 4},
    {"analytics_event", F_Nothing, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
    {"clickable_add", F_Nothing, 6},
    {"clickable_add_ext", F_Nothing, 8},
    {"clickable_change", F_Nothing, 4},
    {"clickable_change_ext", F_Nothing, 5},
    {"clickable_delete", F_Nothing, 1},
    {"clickable_exists", F_Nothing, 1},
    {"clickable_set_style", F_Nothing, 2},
    {"winphone_tile_title", F_TileText<0>, 1},
    {"winphone_tile_back_title", F_TileText<1>, 1},
    {"winphone_tile_back_content", F_TileText<2>, 1},
    {"winphone_tile_back_content_wide", F_TileText<3>, 1},
    {"winphone_tile_front_image", F_TileText<4>, 1},
    {"winphone_tile_front_image_small", F_TileText<5>, 1},
    {"winphone_tile_front_image_wide", F_TileText<6>, 1},
    {"winphone_tile_back_image", F_TileText<7>, 1},
    {"winphone_tile_back_image_wide", F_TileText<8>, 1},
    {"winphone_tile_icon_image", F_TileText<9>, 1},
    {"winphone_tile_small_icon_image", F_TileText<10>, 1},
    {"winphone_tile_small_background_image", F_TileText<11>, 1},
    {"winphone_tile_wide_content", F_TileZero, 2},
    {"winphone_tile_count", F_TileMessage, 1},
    {"winphone_tile_background_color", F_TileMessage, 1},
    {"winphone_tile_background_colour", F_TileMessage, 1},
    {"winphone_tile_cycle_images", F_TileCycleImages, -1},
    {"ps4_share_screenshot_enable", F_MinusOne, 1},
    {"ps4_share_video_enable", F_MinusOne, 1},
    {"ps4_touchpad_mouse_enable", F_MinusOne, 1},
    {"psn_get_leaderboard_score_range", F_MinusOne, 4},
    {"psn_default_user_name", F_MinusOne, 0},
    {"psn_name_for_pad", F_MinusOne, 1},
    {"psn_account_id_for_pad", F_MinusOne, 1},
    {"psn_unlock_trophy", F_MinusOne, 2},
    {"psn_get_trophy_unlock_state", F_MinusOne, 1},
    {"psn_init_np_libs", F_MinusOne, 3},
    {"psn_exit_np_libs", F_MinusOne, 0},
    {"psn_get_leaderboard_score", F_MinusOne, 2},
    {"psn_post_leaderboard_score", F_MinusOne, 3},
    {"psn_post_leaderboard_score_comment", F_MinusOne, 4},
    {"psn_check_np_availability", F_MinusOne, 2},
    {"psn_tick_error_dialog", F_MinusOne, 0},
    {"psn_get_friends_scores", F_MinusOne, 4},
    {"psn_name_for_user", F_MinusOne, 1},
    {"psn_default_user", F_MinusOne, 0},
    {"psn_user_for_pad", F_MinusOne, 1},
    {"psn_set_content_restriction", F_MinusOne, 1},
    {"psn_load_modules", F_MinusOne, 0},
    {"psn_get_avatar_url", F_MinusOne, 1},
    {"psn_get_tus_data", F_MinusOne, 2},
    {"psn_set_tus_data", F_MinusOne, 4},
    {"psn_get_tus_variable", F_MinusOne, 2},
    {"psn_set_tus_variable", F_MinusOne, 3},
    {"psn_delete_tus_data", F_MinusOne, 2},
    {"psn_content_restriction_add", F_MinusOne, 2},
    {"psn_mask_profanity", F_MinusOne, 1},
    {"psn_tick", F_MinusOne, 0},
    {"psn_init_trophy", F_MinusOne, 1},
    {"psn_init_leaderboard", F_MinusOne, 1},
    {"psn_np_status", F_MinusOne, 1},
    {"psn_show_error_dialog", F_MinusOne, 1},
    {"ps4_gamepad_reset_color", F_MinusOne, 1},
    {"ps4_gamepad_reset_colour", F_MinusOne, 1},
    {"ps4_delete_slot", F_MinusOne, 1},
    {"xboxone_get_user_count", F_MinusOne, 0},
    {"xboxone_get_user", F_MinusOne, 1},
    {"xboxone_get_activating_user", F_MinusOne, 1},
    {"xboxone_user_is_active", F_MinusOne, 1},
    {"xboxone_user_is_guest", F_MinusOne, 1},
    {"xboxone_user_is_signed_in", F_MinusOne, 1},
    {"xboxone_user_is_remote", F_MinusOne, 1},
    {"xboxone_gamedisplayname_for_user", F_MinusOne, 1},
    {"xboxone_appdisplayname_for_user", F_MinusOne, 1},
    {"xboxone_user_id_for_user", F_MinusOne, 1},
    {"xboxone_agegroup_for_user", F_MinusOne, 1},
    {"xboxone_gamerscore_for_user", F_MinusOne, 1},
    {"xboxone_reputation_for_user", F_MinusOne, 1},
    {"xboxone_user_for_pad", F_MinusOne, 1},
    {"xboxone_pad_count_for_user", F_MinusOne, 1},
    {"xboxone_pad_for_user", F_MinusOne, 2},
    {"xboxone_sponsor_for_user", F_MinusOne, 2},
    {"xboxone_show_account_picker", F_MinusOne, 2},
    {"xboxone_sprite_add_from_gamerpicture", F_MinusOne, 4},
    {"xboxone_show_profile_card_for_user", F_MinusOne, 2},
    {"xboxone_verify_string_async", F_MinusOne, 2},
    {"xboxone_generate_player_session_id", F_MinusOne, 0},
    {"xboxone_set_savedata_user", F_MinusOne, 1},
    {"xboxone_get_savedata_user", F_MinusOne, 0},
    {"xboxone_get_file_error", F_MinusOne, 0},
    {"xboxone_was_terminated", F_MinusOne, 0},
    {"xboxone_is_suspending", F_MinusOne, 0},
    {"xboxone_is_constrained", F_MinusOne, 0},
    {"xboxone_suspend", F_MinusOne, 0},
    {"xboxone_show_help", F_MinusOne, 1},
    {"xboxone_check_privilege", F_MinusOne, 3},
    {"xboxone_fire_event", F_MinusOne, -1},
    {"xboxone_get_stats_for_user", F_MinusOne, -1},
    {"xboxone_stats_setup", F_MinusOne, 2},
    {"xboxone_stats_set_stat_real", F_MinusOne, 3},
    {"xboxone_stats_set_stat_int", F_MinusOne, 3},
    {"xboxone_stats_set_stat_string", F_MinusOne, 3},
    {"xboxone_stats_delete_stat", F_MinusOne, 2},
    {"xboxone_stats_get_stat", F_MinusOne, 2},
    {"xboxone_stats_get_stat_names", F_MinusOne, 1},
    {"xboxone_stats_add_user", F_MinusOne, 1},
    {"xboxone_stats_remove_user", F_MinusOne, 1},
    {"xboxone_stats_flush_user", F_MinusOne, 2},
    {"xboxone_stats_get_leaderboard", F_MinusOne, 6},
    {"xboxone_stats_get_social_leaderboard", F_MinusOne, 7},
    {"xboxone_achievements_set_progress", F_MinusOne, 3},
    {"xboxone_set_rich_presence", F_MinusOne, 3},
    {"xboxone_matchmaking_create", F_MinusOne, 4},
    {"xboxone_matchmaking_find", F_MinusOne, 3},
    {"xboxone_matchmaking_start", F_MinusOne, 1},
    {"xboxone_matchmaking_stop", F_MinusOne, 1},
    {"xboxone_matchmaking_session_get_users", F_MinusOne, 1},
    {"xboxone_matchmaking_session_leave", F_MinusOne, 1},
    {"xboxone_matchmaking_send_invites", F_MinusOne, 3},
    {"xboxone_matchmaking_set_joinable_session", F_MinusOne, 2},
    {"xboxone_matchmaking_join_invite", F_MinusOne, 4},
    {"xboxone_matchmaking_join_session", F_MinusOne, 3},
    {"xboxone_matchmaking_set_find_timeout", F_MinusOne, 1},
    {"xboxone_chat_add_user_to_channel", F_MinusOne, 2},
    {"xboxone_chat_remove_user_from_channel", F_MinusOne, 2},
    {"xboxone_chat_set_muted", F_MinusOne, 2},
    {"xboxone_chat_get_muted", F_MinusOne, 1},
    {"xboxone_chat_add_user", F_MinusOne, 1},
    {"xboxone_chat_remove_user", F_MinusOne, 1},
    {"xboxone_chat_set_communication_relationship", F_MinusOne, 3},
    {"xboxone_set_service_configuration_id", F_MinusOne, 1},
    {"xboxone_read_player_leaderboard", F_MinusOne, 4},
    {"xboxlive_get_user_count", F_MinusOne, 0},
    {"xboxlive_get_user", F_MinusOne, 1},
    {"xboxlive_get_activating_user", F_MinusOne, 1},
    {"xboxlive_user_is_active", F_MinusOne, 1},
    {"xboxlive_user_is_guest", F_MinusOne, 1},
    {"xboxlive_user_is_signed_in", F_MinusOne, 1},
    {"xboxlive_user_is_signing_in", F_MinusOne, 1},
    {"xboxlive_user_is_remote", F_MinusOne, 1},
    {"xboxlive_gamedisplayname_for_user", F_MinusOne, 1},
    {"xboxlive_appdisplayname_for_user", F_MinusOne, 1},
    {"xboxlive_gamertag_for_user", F_MinusOne, -1},
    {"xboxlive_user_id_for_user", F_MinusOne, 1},
    {"xboxlive_agegroup_for_user", F_MinusOne, 1},
    {"xboxlive_gamerscore_for_user", F_MinusOne, 1},
    {"xboxlive_reputation_for_user", F_MinusOne, 1},
    {"xboxlive_user_for_pad", F_MinusOne, 1},
    {"xboxlive_pad_count_for_user", F_MinusOne, 1},
    {"xboxlive_pad_for_user", F_MinusOne, 2},
    {"xboxlive_sponsor_for_user", F_MinusOne, 2},
    {"xboxlive_show_account_picker", F_MinusOne, 2},
    {"xboxlive_sprite_add_from_gamerpicture", F_MinusOne, 4},
    {"xboxlive_show_profile_card_for_user", F_MinusOne, 2},
    {"xboxlive_verify_string_async", F_MinusOne, 2},
    {"xboxlive_get_store_id", F_MinusOne, 2},
    {"xboxlive_get_token_and_signature", F_MinusOne, -1},
    {"xboxlive_generate_player_session_id", F_MinusOne, 0},
    {"xboxlive_read_player_leaderboard", F_MinusOne, 4},
    {"xboxlive_set_savedata_user", F_MinusOne, 1},
    {"xboxlive_get_savedata_user", F_MinusOne, 0},
    {"xboxlive_get_file_error", F_MinusOne, 0},
    {"xboxlive_fire_event", F_MinusOne, -1},
    {"xboxlive_get_stats_for_user", F_MinusOne, -1},
    {"xboxlive_stats_setup", F_MinusOne, 2},
    {"xboxlive_stats_set_stat_real", F_MinusOne, 3},
    {"xboxlive_stats_set_stat_int", F_MinusOne, 3},
    {"xboxlive_stats_set_stat_string", F_MinusOne, 3},
    {"xboxlive_stats_delete_stat", F_MinusOne, 2},
    {"xboxlive_stats_get_stat", F_MinusOne, 2},
    {"xboxlive_stats_get_stat_names", F_MinusOne, 1},
    {"xboxlive_stats_add_user", F_MinusOne, 1},
    {"xboxlive_stats_remove_user", F_MinusOne, 1},
    {"xboxlive_stats_flush_user", F_MinusOne, 2},
    {"xboxlive_stats_get_leaderboard", F_MinusOne, 6},
    {"xboxlive_stats_get_social_leaderboard", F_MinusOne, 7},
    {"xboxlive_achievements_set_progress", F_MinusOne, 3},
    {"xboxlive_set_rich_presence", F_MinusOne, 3},
    {"xboxlive_matchmaking_create", F_MinusOne, -1},
    {"xboxlive_matchmaking_find", F_MinusOne, -1},
    {"xboxlive_matchmaking_start", F_MinusOne, 1},
    {"xboxlive_matchmaking_stop", F_MinusOne, 1},
    {"xboxlive_matchmaking_session_get_users", F_MinusOne, 1},
    {"xboxlive_matchmaking_session_leave", F_MinusOne, 1},
    {"xboxlive_matchmaking_send_invites", F_MinusOne, 3},
    {"xboxlive_matchmaking_set_joinable_session", F_MinusOne, 2},
    {"xboxlive_matchmaking_join_invite", F_MinusOne, 4},
    {"xboxlive_matchmaking_join_session", F_MinusOne, 3},
    {"xboxlive_matchmaking_set_find_timeout", F_MinusOne, 1},
    {"xboxlive_chat_add_user_to_channel", F_MinusOne, 2},
    {"xboxlive_chat_remove_user_from_channel", F_MinusOne, 2},
    {"xboxlive_chat_set_muted", F_MinusOne, 2},
    {"xboxlive_chat_get_muted", F_MinusOne, 1},
    {"xboxlive_chat_add_user", F_MinusOne, 1},
    {"xboxlive_chat_remove_user", F_MinusOne, 1},
    {"xboxlive_chat_set_communication_relationship", F_MinusOne, 3},
    {"xboxlive_set_service_configuration_id", F_MinusOne, 1},
    {"uwp_was_terminated", F_MinusOne, 0},
    {"uwp_is_suspending", F_MinusOne, 0},
    {"uwp_is_constrained", F_MinusOne, 0},
    {"uwp_suspend", F_MinusOne, 0},
    {"uwp_show_help", F_MinusOne, 1},
    {"uwp_check_privilege", F_MinusOne, 3},
    {"matchmaking_reset_create_params", F_MinusOne, 0},
    {"matchmaking_add_create_param", F_MinusOne, 2},
    {"matchmaking_session_create", F_MinusOne, 2},
    {"matchmaking_session_get_users", F_MinusOne, 1},
    {"matchmaking_session_get_owner", F_MinusOne, 1},
    {"matchmaking_session_set_closed", F_MinusOne, 1},
    {"matchmaking_session_set_open", F_MinusOne, 1},
    {"matchmaking_session_set_hidden", F_MinusOne, 1},
    {"matchmaking_reset_find_params", F_MinusOne, 0},
    {"matchmaking_add_find_param", F_MinusOne, 3},
    {"matchmaking_session_find", F_MinusOne, 0},
    {"matchmaking_session_join", F_MinusOne, 1},
    {"matchmaking_session_leave", F_MinusOne, 1},
    {"matchmaking_session_update", F_MinusOne, 1},
    {"matchmaking_start", F_MinusOne, 2},
    {"matchmaking_stop", F_MinusOne, 0},
    {"matchmaking_session_invite_start", F_MinusOne, 1},
    {"matchmaking_send_invites_no_ui", F_MinusOne, 4},
    {"matchmaking_send_invites", F_MinusOne, 3},
    {"matchmaking_tick_invites", F_MinusOne, 0},
    {"matchmaking_join_invite", F_MinusOne, 1},
    {"video_open", F_MinusOne, 1},
    {"video_close", F_MinusOne, 0},
    {"video_draw", F_MinusOne, 0},
    {"video_set_volume", F_MinusOne, 1},
    {"switch_get_operation_mode", F_MinusOne, 0},
    {"switch_get_performance_mode", F_MinusOne, 0},
    {"switch_set_performance_config", F_MinusOne, 2},
    {"switch_set_cpu_boost_mode", F_MinusOne, 1},
    {"switch_get_performance_config", F_MinusOne, 1},
    {"switch_language_get_desired_language", F_MinusOne, 0},
    {"switch_set_local_network_mode", F_MinusOne, 1},
    {"switch_controller_vibration_permitted", F_MinusOne, 0},
    {"switch_controller_show_strap_guide", F_MinusOne, 0},
    {"switch_controller_support_show", F_MinusOne, 0},
    {"switch_controller_support_set_defaults", F_MinusOne, 0},
    {"switch_controller_support_set_all", F_MinusOne, 8},
    {"switch_controller_support_set_identification_color", F_MinusOne, 2},
    {"switch_controller_support_set_identification_colour", F_MinusOne, 2},
    {"switch_controller_support_set_show_explain_text", F_MinusOne, 1},
    {"switch_controller_support_set_show_identification_colors", F_MinusOne, 1},
    {"switch_controller_support_set_show_identification_colours", F_MinusOne, 1},
    {"switch_controller_support_set_left_justify", F_MinusOne, 1},
    {"switch_controller_support_set_permit_joycon_dual", F_MinusOne, 1},
    {"switch_controller_support_set_singleplayer_only", F_MinusOne, 1},
    {"switch_controller_support_set_maintain_connections", F_MinusOne, 1},
    {"switch_controller_support_set_player_min", F_MinusOne, 1},
    {"switch_controller_support_set_player_max", F_MinusOne, 1},
    {"switch_controller_support_set_explain_text", F_MinusOne, 2},
    {"switch_controller_support_get_player_count", F_MinusOne, 0},
    {"switch_controller_support_get_selected_id", F_MinusOne, 0},
    {"switch_controller_joycon_set_holdtype", F_MinusOne, 1},
    {"switch_controller_joycon_get_holdtype", F_MinusOne, 0},
    {"switch_controller_joycon_left_connected", F_MinusOne, 1},
    {"switch_controller_joycon_right_connected", F_MinusOne, 1},
    {"switch_controller_set_supported_styles", F_MinusOne, 1},
    {"switch_controller_get_supported_styles", F_MinusOne, 0},
    {"switch_controller_set_handheld_activation_mode", F_MinusOne, 1},
    {"switch_controller_get_handheld_activation_mode", F_MinusOne, 0},
    {"switch_controller_vibrate_hd", F_MinusOne, 6},
    {"switch_controller_acceleration", F_MinusOne, -1},
    {"switch_controller_angular_velocity", F_MinusOne, -1},
    {"switch_controller_direction", F_MinusOne, -1},
    {"switch_controller_angle", F_MinusOne, -1},
    {"switch_controller_is_at_rest", F_MinusOne, -1},
    {"switch_controller_get_sixaxis_handle_count", F_MinusOne, 1},
    {"switch_controller_set_gyro_zero_drift_mode", F_MinusOne, 2},
    {"switch_controller_get_gyro_zero_drift_mode", F_MinusOne, 3},
    {"switch_controller_is_sensor_fusion_enabled", F_MinusOne, 2},
    {"switch_controller_enable_sensor_fusion", F_MinusOne, 3},
    {"switch_controller_set_sensor_fusion_params", F_MinusOne, 4},
    {"switch_controller_get_sensor_fusion_params", F_MinusOne, 2},
    {"switch_controller_reset_sensor_fusion_params", F_MinusOne, 2},
    {"switch_screenshot_disable", F_MinusOne, 0},
    {"switch_screenshot_enable", F_MinusOne, 0},
    {"switch_screenshot_set_orientation", F_MinusOne, 1},
    {"switch_recording_enable", F_MinusOne, 0},
    {"switch_recording_disable", F_MinusOne, 0},
    {"switch_save_data_mount", F_MinusOne, 1},
    {"switch_save_data_commit", F_MinusOne, 0},
    {"switch_save_data_unmount", F_MinusOne, 0},
    {"switch_theme_set", F_MinusOne, 1},
    {"switch_add_ssl_certificate", F_MinusOne, 2},
    {"switch_accounts_get_accounts", F_MinusOne, 0},
    {"switch_accounts_get_nickname", F_MinusOne, 1},
    {"switch_accounts_get_handle", F_MinusOne, 1},
    {"switch_accounts_open_preselected_user", F_MinusOne, 0},
    {"switch_accounts_open_user", F_MinusOne, 1},
    {"switch_accounts_close_user", F_MinusOne, 1},
    {"switch_accounts_login_user", F_MinusOne, 1},
    {"switch_accounts_is_user_open", F_MinusOne, 1},
    {"switch_accounts_is_user_online", F_MinusOne, 1},
    {"switch_accounts_select_account", F_MinusOne, -1},
    {"switch_accounts_get_online_token", F_MinusOne, 1},
    {"switch_accounts_network_service_available", F_MinusOne, 1},
    {"switch_irsensor_get_mode", F_MinusOne, 1},
    {"switch_irsensor_set_mode", F_MinusOne, 2},
    {"switch_accounts_get_netid", F_MinusOne, 1},
    {"switch_irsensor_common_config_set_all", F_MinusOne, 5},
    {"switch_irsensor_common_config_set_exposure_time", F_MinusOne, 2},
    {"switch_irsensor_common_config_set_light_target", F_MinusOne, 2},
    {"switch_irsensor_common_config_set_gain", F_MinusOne, 2},
    {"switch_irsensor_common_config_is_negative_image_used", F_MinusOne, 2},
    {"switch_irsensor_cluster_config_set_defaults", F_MinusOne, 1},
    {"switch_irsensor_cluster_config_set_window_of_interest", F_MinusOne, 5},
    {"switch_irsensor_cluster_config_set_object_pixel_count_min", F_MinusOne, 2},
    {"switch_irsensor_cluster_config_set_object_pixel_count_max", F_MinusOne, 2},
    {"switch_irsensor_cluster_config_set_object_intensity_min", F_MinusOne, 2},
    {"switch_irsensor_cluster_config_set_external_light_filtering", F_MinusOne, 2},
    {"switch_irsensor_cluster_create_state_buffer", F_MinusOne, 1},
    {"switch_irsensor_moment_config_set_defaults", F_MinusOne, 1},
    {"switch_irsensor_moment_config_set_window_of_interest", F_MinusOne, 5},
    {"switch_irsensor_moment_config_set_preprocess", F_MinusOne, 2},
    {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", F_MinusOne, 2},
    {"switch_irsensor_moment_create_state_buffer", F_MinusOne, 1},
    {"switch_irsensor_image_config_set_defaults", F_MinusOne, 1},
    {"switch_irsensor_image_config_set_format", F_MinusOne, 2},
    {"switch_irsensor_image_config_set_orig_format", F_MinusOne, 2},
    {"switch_irsensor_image_config_set_trimming_format", F_MinusOne, 2},
    {"switch_irsensor_image_config_set_trimming_start", F_MinusOne, 3},
    {"switch_irsensor_image_config_set_external_light_filtering", F_MinusOne, 2},
    {"switch_irsensor_image_create_state_buffers", F_MinusOne, 1},
    {"switch_irsensor_hand_config_set_mode", F_MinusOne, 2},
    {"switch_irsensor_hand_create_state_buffers", F_MinusOne, 1},
    {"switch_bnvib_load", F_MinusOne, 1},
    {"switch_bnvib_unload", F_MinusOne, 1},
    {"switch_bnvib_get_value", F_MinusOne, 2},
    {"switch_bnvib_is_looping", F_MinusOne, 1},
    {"switch_bnvib_get_loop_end_position", F_MinusOne, 1},
    {"switch_bnvib_get_loop_interval", F_MinusOne, 1},
    {"switch_bnvib_get_loop_start_position", F_MinusOne, 1},
    {"switch_bnvib_get_length", F_MinusOne, 1},
    {"switch_bnvib_get_sampling_rate", F_MinusOne, 1},
    {"switch_matchmaking_start", F_MinusOne, 1},
    {"switch_matchmaking_stop", F_MinusOne, 1},
    {"switch_matchmaking_session_create", F_MinusOne, 7},
    {"switch_matchmaking_session_leave", F_MinusOne, 2},
    {"switch_matchmaking_session_find", F_MinusOne, 3},
    {"switch_matchmaking_session_join", F_MinusOne, 2},
    {"switch_matchmaking_session_autojoin", F_MinusOne, 7},
    {"switch_gameserver_login_user", F_MinusOne, 3},
    {"switch_gameserver_logout_user", F_MinusOne, 1},
    {"switch_controller_get_default joycon_assignment", F_MinusOne, 0},
    {"switch_controller_set_default_joycon_assignment", F_MinusOne, 1},
    {"switch_controller_start_lr_assignment", F_MinusOne, 0},
    {"switch_controller_stop_lr_assignment", F_MinusOne, 0},
    {"switch_leaderboard_get_scores", F_MinusOne, -1},
    {"switch_leaderboard_post_score", F_MinusOne, 3},
    {"switch_leaderboard_post_common_data", F_MinusOne, -1},
    {"switch_error_show_os_code", F_MinusOne, 1},
    {"switch_error_get_os_code_info", F_MinusOne, 1},
    {"switch_error_begin", F_MinusOne, 0},
    {"switch_error_end", F_MinusOne, 0},
    {"switch_error_set_application_code", F_MinusOne, 1},
    {"switch_error_set_dialog_message", F_MinusOne, 1},
    {"switch_error_set_fullscreen_message", F_MinusOne, 1},
    {"switch_error_set_language_code", F_MinusOne, 1},
    {"switch_free_communication_start", F_MinusOne, 1},
    {"switch_free_communication_end", F_MinusOne, 0},
    {"switch_free_communication_available", F_MinusOne, 0},
    {"switch_check_profanity", F_MinusOne, 1},
    {"switch_mask_profanity", F_MinusOne, 1},
};

const BuiltinListEntry kWin8Rows[] = {
    {"win8_livetile_tile_notification", F_Win8, 4},
    {"win8_livetile_tile_clear", F_Win8, 0},
    {"win8_livetile_badge_notification", F_Win8, 1},
    {"win8_livetile_badge_clear", F_Win8, 0},
    {"win8_livetile_queue_enable", F_Win8, 1},
    {"win8_appbar_enable", F_Win8, 1},
    {"win8_appbar_add_element", F_Win8, 6},
    {"win8_appbar_remove_element", F_Win8, 1},
    {"win8_share_image", F_Win8, 3},
    {"win8_share_screenshot", F_Win8, 2},
    {"win8_share_file", F_Win8, 3},
    {"win8_share_url", F_Win8, 3},
    {"win8_share_text", F_Win8, 3},
    {"win8_settingscharm_add_entry", F_Win8, 2},
    {"win8_settingscharm_add_html_entry", F_Win8, 3},
    {"win8_settingscharm_add_xaml_entry", F_Win8, 4},
    {"win8_settingscharm_set_xaml_property", F_Win8, 4},
    {"win8_settingscharm_get_xaml_property", F_Win8, 3},
    {"win8_settingscharm_remove_entry", F_Win8, 1},
    {"win8_search_enable", F_Win8, 1},
    {"win8_search_disable", F_Win8, 0},
    {"win8_search_add_suggestions", F_Win8, 1},
    {"win8_device_touchscreen_available", F_Win8, 0},
    {"win8_secondarytile_pin", F_Win8, 8},
    {"win8_secondarytile_delete", F_Win8, 1},
    {"win8_secondarytile_badge_notification", F_Win8, 2},
    {"win8_livetile_notification_begin", F_Win8, 1},
    {"win8_livetile_notification_secondary_begin", F_Win8, 2},
    {"win8_livetile_notification_expiry", F_Win8, 1},
    {"win8_livetile_notification_tag", F_Win8, 1},
    {"win8_livetile_notification_text_add", F_Win8, 1},
    {"win8_livetile_notification_image_add", F_Win8, 1},
    {"win8_livetile_notification_end", F_Win8, 0},
    {"uwp_livetile_tile_clear", F_Uwp, 0},
    {"uwp_livetile_badge_notification", F_Uwp, 1},
    {"uwp_livetile_badge_clear", F_Uwp, 0},
    {"uwp_livetile_queue_enable", F_Uwp, 1},
    {"uwp_secondarytile_pin", F_Uwp, 8},
    {"uwp_secondarytile_delete", F_Uwp, 1},
    {"uwp_secondarytile_badge_notification", F_Uwp, 2},
    {"uwp_secondarytile_tile_clear", F_Uwp, 1},
    {"uwp_secondarytile_badge_clear", F_Uwp, 1},
    {"uwp_livetile_notification_begin", F_Uwp, 1},
    {"uwp_livetile_notification_secondary_begin", F_Uwp, 2},
    {"uwp_livetile_notification_expiry", F_Uwp, 1},
    {"uwp_livetile_notification_tag", F_Uwp, 1},
    {"uwp_livetile_notification_text_add", F_Uwp, 1},
    {"uwp_livetile_notification_image_add", F_Uwp, 1},
    {"uwp_livetile_notification_end", F_Uwp, 0},
    {"uwp_livetile_notification_template_add", F_Uwp, 1},
    {"uwp_appbar_enable", F_Uwp, 1},
    {"uwp_appbar_add_element", F_Uwp, 7},
    {"uwp_appbar_remove_element", F_Uwp, 1},
    {"uwp_device_touchscreen_available", F_Uwp, 0},
};

const BuiltinListEntry kPushRows[] = {
    {"push_local_notification", F_PushLocal, 4},
    {"push_get_first_local_notification", F_MinusOne, 1},
    {"push_get_next_local_notification", F_MinusOne, 1},
    {"push_cancel_local_notification", F_MinusOne, 1},
    {"push_get_application_badge_number", F_MinusOne, 0},
    {"push_set_application_badge_number", F_MinusOne, 1},
};

}  // namespace

const BuiltinListEntry* PlatformStubs_VantoRows(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kVantoRows));
  return kVantoRows;
}

void Win8Functions_Register() {
  Function_RegisterTable(kWin8Rows);
}

void InitPushFunctions() {
  // "InitPushFunctions..." goes to the runtime's silent console: nothing is written.
  Function_RegisterTable(kPushRows);
}

void Push_Poll() {}

void Push_Shutdown() {}
