// The steam_* registration list: its names and counts in order, what each answers without the
// store, and the kinds of the results while it runs.
#include "store_fixture.h"

namespace storetest {
namespace {

// The registration list as scripts' function ids rely on it: "name count" per row.
constexpr const char* kGolden =
    "steam_activate_overlay 1\nsteam_is_overlay_enabled 0\nsteam_is_overlay_activated 0\n"
    "steam_get_persona_name 0\nsteam_initialised 0\nsteam_is_cloud_enabled_for_app 0\n"
    "steam_is_cloud_enabled_for_account 0\nsteam_file_persisted 1\nsteam_get_quota_total 0\n"
    "steam_get_quota_free 0\nsteam_file_write 3\nsteam_file_write_file 2\nsteam_file_read 1\n"
    "steam_file_delete 1\nsteam_file_exists 1\nsteam_file_size 1\nsteam_file_share 1\n"
    "steam_is_screenshot_requested 0\nsteam_send_screenshot 3\nsteam_is_user_logged_on 0\n"
    "steam_get_user_steam_id 0\nsteam_current_game_language 1\nsteam_available_languages 1\n"
    "steam_activate_overlay_browser 1\nsteam_activate_overlay_user 2\n"
    "steam_activate_overlay_store 1\nsteam_get_user_persona_name 1\nsteam_set_achievement 1\n"
    "steam_get_achievement 1\nsteam_clear_achievement 1\nsteam_set_stat_int 2\n"
    "steam_set_stat_float 2\nsteam_set_stat_avg_rate 3\nsteam_get_stat_int 1\n"
    "steam_get_stat_float 1\nsteam_get_stat_avg_rate 1\nsteam_reset_all_stats 0\n"
    "steam_reset_all_stats_achievements 0\nsteam_stats_ready 0\nsteam_create_leaderboard 3\n"
    "steam_upload_score 2\nsteam_download_scores_around_user 3\nsteam_download_scores 3\n"
    "steam_download_friends_scores 1\nsteam_upload_score_buffer 3\nsteam_upload_score_ext 3\n"
    "steam_upload_score_buffer_ext 4\nsteam_get_app_id 0\nsteam_get_user_account_id 0\n"
    "steam_ugc_download 2\nsteam_ugc_create_item 2\nsteam_ugc_start_item_update 2\n"
    "steam_ugc_set_item_title 2\nsteam_ugc_set_item_description 2\n"
    "steam_ugc_set_item_visibility 2\nsteam_ugc_set_item_tags 2\nsteam_ugc_set_item_content 2\n"
    "steam_ugc_set_item_preview 2\nsteam_ugc_submit_item_update 2\n"
    "steam_ugc_get_item_update_progress 2\nsteam_ugc_subscribe_item 1\n"
    "steam_ugc_unsubscribe_item 1\nsteam_ugc_num_subscribed_items 0\n"
    "steam_ugc_get_subscribed_items 1\nsteam_ugc_get_item_install_info 2\n"
    "steam_ugc_get_item_update_info 2\nsteam_ugc_request_item_details 2\n"
    "steam_ugc_create_query_user 4\nsteam_ugc_create_query_user_ex 7\n"
    "steam_ugc_create_query_all 3\nsteam_ugc_create_query_all_ex 5\n"
    "steam_ugc_query_set_cloud_filename_filter 2\nsteam_ugc_query_set_match_any_tag 2\n"
    "steam_ugc_query_set_search_text 2\nsteam_ugc_query_set_ranked_by_trend_days 2\n"
    "steam_ugc_query_add_required_tag 2\nsteam_ugc_query_add_excluded_tag 2\n"
    "steam_ugc_query_set_return_long_description 2\nsteam_ugc_query_set_return_total_only 2\n"
    "steam_ugc_query_set_allow_cached_response 2\nsteam_ugc_send_query 1\n";

TEST_F(StoreTest, TheRowsAreRegisteredInTheirOrderWithTheirCounts) {
  Header(0);
  const int32_t before = Function_GetCount();
  Steam_Register();
  std::string rows;
  for (int32_t i = before; i < Function_GetCount(); ++i) {
    const char* name = nullptr;
    int32_t count = 0;
    Function_GetInfo(i, &name, nullptr, &count);
    rows += std::string(name) + " " + std::to_string(count) + "\n";
  }
  EXPECT_EQ(rows, kGolden);
  EXPECT_EQ(Function_GetCount() - before, 81);
}

// Without the store: the one table of results, and no argument is converted (arguments of the
// wrong kind go unreported) except the overlay dialog's.
TEST_F(StoreTest, WithoutTheStoreEveryRowAnswersItsNotInitialisedResult) {
  Header(0);
  Steam_Register();
  enum Absent { kString, kInt64, kUndefined, kZero, kMinusOne };
  std::map<std::string, Absent> table;
  for (const char* name : {"steam_get_persona_name", "steam_file_read",
                           "steam_current_game_language", "steam_available_languages"})
    table[name] = kString;
  for (const char* name :
       {"steam_get_user_steam_id", "steam_ugc_create_query_user", "steam_ugc_create_query_user_ex",
        "steam_ugc_create_query_all", "steam_ugc_create_query_all_ex"})
    table[name] = kInt64;
  for (const char* name : {"steam_ugc_start_item_update", "steam_reset_all_stats",
                           "steam_reset_all_stats_achievements"})
    table[name] = kUndefined;
  for (const char* name :
       {"steam_activate_overlay_browser", "steam_activate_overlay_user",
        "steam_activate_overlay_store", "steam_get_user_persona_name", "steam_initialised"})
    table[name] = kZero;
  int32_t count = 0;
  const BuiltinListEntry* rows = Steam_BuiltinList(&count);
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].name);
    // Undefined where numbers and texts belong: any conversion would raise a type error.
    std::vector<RValue> args(static_cast<size_t>(rows[i].argumentCount));
    const test::CallOutcome o = test::RegistryCallCatching(rows[i].name, args);
    const bool overlay = std::string(rows[i].name) == "steam_activate_overlay";
    EXPECT_EQ(o.error.empty(), !overlay) << o.error;
    const auto it = table.find(rows[i].name);
    const Absent want = it == table.end() ? kMinusOne : it->second;
    switch (want) {
      case kString:
        EXPECT_EQ(o.result.Kind(), VALUE_STRING);
        EXPECT_STREQ(RValue_StringOrEmpty(o.result), "");
        break;
      case kInt64:
        EXPECT_EQ(o.result.Kind(), VALUE_INT64);
        EXPECT_EQ(o.result.v64, -1);
        break;
      case kUndefined:
        EXPECT_EQ(o.result.Kind(), VALUE_UNDEFINED);
        break;
      case kZero:
      case kMinusOne:
        if (overlay) break;  // its argument's error came first
        EXPECT_EQ(o.result.Kind(), VALUE_REAL);
        EXPECT_EQ(o.result.real, want == kZero ? 0.0 : -1.0);
        break;
    }
  }
}

TEST_F(StoreTest, RunningTheRowsAnswerTheirKinds) {
  OpenFake()->DefineStat("S", false);
  StartReady();
  const struct {
    const char* name;
    std::vector<RValue> args;
    uint32_t kind;
  } cases[] = {
      {"steam_initialised", {}, VALUE_REAL},
      {"steam_stats_ready", {}, VALUE_REAL},
      {"steam_get_stat_int", {RValue_String("S")}, VALUE_REAL},
      {"steam_get_stat_float", {RValue_String("S")}, VALUE_REAL},
      {"steam_set_achievement", {RValue_String("A")}, VALUE_REAL},
      {"steam_create_leaderboard",
       {RValue_String("lb"), RValue_Real(1), RValue_Real(1)},
       VALUE_REAL},
      {"steam_download_scores", {RValue_String("lb"), RValue_Real(1), RValue_Real(2)}, VALUE_REAL},
      {"steam_upload_score", {RValue_String("lb"), RValue_Real(1)}, VALUE_REAL},
      {"steam_reset_all_stats", {}, VALUE_UNDEFINED},
      {"steam_reset_all_stats_achievements", {}, VALUE_UNDEFINED},
      {"steam_get_user_steam_id", {}, VALUE_INT64},
      {"steam_get_user_account_id", {}, VALUE_REAL},
      {"steam_get_persona_name", {}, VALUE_STRING},
      {"steam_file_read", {RValue_String("none")}, VALUE_STRING},
      {"steam_current_game_language", {RValue_Real(0)}, VALUE_STRING},
      {"steam_available_languages", {RValue_Real(0)}, VALUE_STRING},
      {"steam_ugc_start_item_update", {RValue_Real(480), RValue_Int64(1)}, VALUE_INT64},
      {"steam_ugc_create_query_user",
       {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(1)},
       VALUE_INT64},
      {"steam_ugc_create_query_user_ex",
       {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(5),
        RValue_Real(480), RValue_Real(480)},
       VALUE_INT64},
      {"steam_ugc_create_query_all", {RValue_Real(0), RValue_Real(0), RValue_Real(1)}, VALUE_INT64},
      {"steam_ugc_create_query_all_ex",
       {RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(480), RValue_Real(480)},
       VALUE_INT64},
      {"steam_ugc_num_subscribed_items", {}, VALUE_REAL},
      {"steam_is_overlay_activated", {}, VALUE_REAL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Call(c.name, c.args).Kind(), c.kind) << c.name;
  // A script error names a missing argument instead of reading past the call's arguments.
  const test::CallOutcome o =
      test::RegistryCallCatching("steam_set_stat_int", {RValue_String("S")});
  EXPECT_NE(o.error.find("steam_set_stat_int :: takes 2 arguments"), std::string::npos) << o.error;
}

}  // namespace
}  // namespace storetest
