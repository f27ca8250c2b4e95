// Friends, overlay, screenshots, user and app queries over the fake: the overlay's dialogs, the
// two callbacks' flags, screenshots from the save area or the game folder, unsigned ids and
// languages, and persona names with the request ids and events they give.
#include "store_fixture.h"

namespace storetest {
namespace {

TEST_F(StoreTest, TheOverlayOpensOnItsDialogsOnly) {
  StartReady();
  fake_->ClearRecord();
  const struct {
    double dialog;
    double answer;
    const char* opened;
  } cases[] = {{-1, 0, nullptr},
               {6, 0, nullptr},
               {0, 1, "Friends"},
               {4, 1, "OfficialGameGroup"},
               {5, 1, "Achievements"}};
  for (const auto& c : cases) {
    fake_->ClearRecord();
    EXPECT_EQ(Real(Call("steam_activate_overlay", {N(c.dialog)})), c.answer) << c.dialog;
    if (c.opened == nullptr) {
      EXPECT_EQ(CountLines(fake_->Record(), "ActivateGameOverlay"), 0);
    } else {
      EXPECT_EQ(CountLines(fake_->Record(), std::string("ActivateGameOverlay ") + c.opened), 1);
    }
  }
  EXPECT_EQ(Real(Call("steam_activate_overlay_browser", {S("https://example.org/")})), 1.0);
  EXPECT_EQ(Real(Call("steam_activate_overlay_store", {N(-1)})), 1.0);
  EXPECT_EQ(
      Real(Call("steam_activate_overlay_user", {S("steamid"), RValue_Int64(0x0110000100000007)})),
      1.0);
  ExpectInOrder(fake_->Record(), {"ActivateGameOverlayToWebPage https://example.org/",
                                  "ActivateGameOverlayToStore 4294967295 0",
                                  "ActivateGameOverlayToUser steamid 76561197960265735"});
  EXPECT_EQ(Real(Call("steam_is_overlay_enabled")), 1.0);
}

TEST_F(StoreTest, WithoutTheFriendsInterfaceTheOverlayAndNamesAnswerTheirDefaults) {
  // The second request is the friends interface: it and every later one stay null.
  OpenFake()->NullInterfaceFrom(2);
  Start();
  EXPECT_EQ(Real(Call("steam_activate_overlay", {N(4)})), 0.0);
  EXPECT_EQ(Real(Call("steam_is_overlay_enabled")), 0.0);
  const RValue name = Call("steam_get_persona_name");
  EXPECT_EQ(name.Kind(), VALUE_STRING);
  EXPECT_STREQ(RValue_StringOrEmpty(name), "Unknown");
  EXPECT_EQ(Real(Call("steam_activate_overlay_browser", {S("https://example.org/")})), 0.0);
  EXPECT_EQ(Real(Call("steam_get_user_persona_name", {RValue_Int64(5)})), 0.0);
  EXPECT_EQ(Real(Call("steam_get_app_id")), -1.0);
  EXPECT_EQ(Real(Call("steam_is_user_logged_on")), 1.0);
  EXPECT_EQ(CountLines(fake_->Record(), "ActivateGameOverlay"), 0);
}

TEST_F(StoreTest, OverlayAndScreenshotCallbacksSetTheirFlags) {
  Start();
  EXPECT_EQ(CountLines(fake_->Record(), "HookScreenshots 1"), 1);
  EXPECT_EQ(Real(Call("steam_is_overlay_activated")), 0.0);
  const GameOverlayActivated_t open{1}, closed{0};
  fake_->QueueCallback(331, &open, sizeof open);
  ClearLog();
  Frame();
  EXPECT_EQ(Log(), "Received stats and achievements from Steam\nSteam overlay now active\n");
  EXPECT_EQ(Real(Call("steam_is_overlay_activated")), 1.0);
  fake_->QueueCallback(331, &closed, sizeof closed);
  ClearLog();
  Frame();
  EXPECT_EQ(Log(), "Steam overlay now inactive\n");
  EXPECT_EQ(Real(Call("steam_is_overlay_activated")), 0.0);
  // Two presses before the script asks: one answer of 1, then 0.
  const ScreenshotRequested_t press{};
  fake_->QueueCallback(2302, &press, sizeof press);
  fake_->QueueCallback(2302, &press, sizeof press);
  Frame();
  EXPECT_EQ(Real(Call("steam_is_screenshot_requested")), 1.0);
  EXPECT_EQ(Real(Call("steam_is_screenshot_requested")), 0.0);
}

TEST_F(StoreTest, ScreenshotsAreSentFromTheSaveAreaOrTheGameFolder) {
  OpenFake()->SetScreenshotHandle(0xFFFFFFF0u);
  StartReady();
  test::WriteFile(GameFolder() + "shot.png", "png");
  ClearLog();
  EXPECT_EQ(Real(Call("steam_send_screenshot", {S("none.png"), N(64), N(48)})), -1.0);
  EXPECT_EQ(Log(), "steam_send_screenshot: failed to find file none.png\n");
  EXPECT_EQ(CountLines(fake_->Record(), "AddScreenshotToLibrary"), 0);
  EXPECT_EQ(Real(Call("steam_send_screenshot", {S("shot.png"), N(64), N(48)})), 4294967280.0);
  EXPECT_EQ(
      CountLines(fake_->Record(), "AddScreenshotToLibrary " + GameFolder() + "shot.png - 64 48"),
      1);
  test::WriteFile(SaveArea() + "shot.png", "png");
  Call("steam_send_screenshot", {S("shot.png"), N(64), N(48)});
  EXPECT_EQ(CountLines(fake_->Record(), "AddScreenshotToLibrary " + SaveArea() + "shot.png"), 1);
}

TEST_F(StoreTest, UserAndAppQueriesAreUnsigned) {
  OpenFake()->SetUserId(0x0110000180000001ull);
  fake_->SetAppId(0xFFFFFFFFu);
  fake_->SetLanguages("german", "german,english,french");
  Header(480);
  Steam_Register();
  const RValue id = Call("steam_get_user_steam_id");
  EXPECT_EQ(id.Kind(), VALUE_INT64);
  EXPECT_EQ(static_cast<uint64_t>(id.v64), 0x0110000180000001ull);
  EXPECT_EQ(Real(Call("steam_get_user_account_id")), 2147483649.0);
  EXPECT_EQ(Real(Call("steam_get_app_id")), 4294967295.0);
  EXPECT_EQ(Real(Call("steam_is_user_logged_on")), 1.0);
  const RValue current = Call("steam_current_game_language", {N(0)});
  const RValue all = Call("steam_available_languages", {N(0)});
  EXPECT_EQ(current.Kind(), VALUE_STRING);
  EXPECT_STREQ(RValue_StringOrEmpty(current), "german");
  EXPECT_STREQ(RValue_StringOrEmpty(all), "german,english,french");
  EXPECT_STREQ(RValue_StringOrEmpty(Call("steam_get_persona_name")), "Fake Player");
}

TEST_F(StoreTest, APersonaNameThatIsKnownComesAsAnEventWithItsId) {
  StartReady();
  const uint64_t known = 0x0110000100000042ull;
  fake_->SetPersonaName(known, "Ann");
  const double id =
      Real(Call("steam_get_user_persona_name", {RValue_Int64(static_cast<int64_t>(known))}));
  events_.clear();
  Frame();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, 69);
  const Map& m = events_[0].map;
  EXPECT_EQ(m.at("id").real, id);
  EXPECT_EQ(m.at("event_type").text, "user_persona_name");
  EXPECT_EQ(m.at("persona_name").text, "Ann");
  EXPECT_EQ(m.at("steamid").kind, VALUE_INT64);
  EXPECT_EQ(static_cast<uint64_t>(m.at("steamid").int64), known);
  // A name the store must fetch first: an id and no event from here.
  const double fetching = Real(Call("steam_get_user_persona_name", {RValue_Int64(99)}));
  EXPECT_GT(fetching, id);
  events_.clear();
  Frame();
  Frame();
  EXPECT_TRUE(events_.empty());
  // The next request of any kind gets another id.
  const double next = Real(Call("steam_download_scores", {S("lb"), N(1), N(2)}));
  EXPECT_GT(next, fetching);
}

}  // namespace
}  // namespace storetest
