// Statistics and achievements: nothing changes before the statistics arrive inside a frame's
// callback run; accepted changes are stored once by the next pump; refused stores are retried;
// the stored and received callbacks of other games are ignored.
#include "store_fixture.h"

namespace storetest {
namespace {

TEST_F(StoreTest, AnAchievementCountsOnlyOnceTheStatisticsArrived) {
  OpenFake()->DefineAchievement("ACH_WIN");
  Start();
  EXPECT_EQ(Real(Call("steam_stats_ready")), 0.0);
  EXPECT_EQ(Real(Call("steam_set_achievement", {S("ACH_WIN")})), 0.0);
  EXPECT_EQ(CountLines(fake_->Record(), "SetAchievement"), 0);
  // The first frame's callback run brings the statistics; nothing is dirty, nothing stored.
  Frame();
  EXPECT_EQ(Real(Call("steam_stats_ready")), 1.0);
  EXPECT_EQ(CountLines(fake_->Record(), "StoreStats"), 0);
  EXPECT_EQ(Real(Call("steam_set_achievement", {S("ACH_WIN")})), 1.0);
  EXPECT_EQ(Real(Call("steam_get_achievement", {S("ACH_WIN")})), 1.0);
  EXPECT_EQ(Real(Call("steam_get_achievement", {S("ACH_NONE")})), 0.0);
  ClearLog();
  Frame();
  EXPECT_EQ(Log(), "StoreStats called\n");
  Frame();
  Frame();
  EXPECT_EQ(CountLines(fake_->Record(), "StoreStats"), 1);
  EXPECT_NE(Log().find("StoreStats - success\n"), std::string::npos);
  EXPECT_EQ(Real(Call("steam_clear_achievement", {S("ACH_WIN")})), 1.0);
  EXPECT_EQ(Real(Call("steam_get_achievement", {S("ACH_WIN")})), 0.0);
}

TEST_F(StoreTest, ChangesOfOneFrameAreStoredOnceAndARefusedStoreIsRetried) {
  OpenFake()->DefineAchievement("A");
  fake_->DefineStat("KILLS", false);
  StartReady();
  EXPECT_EQ(Real(Call("steam_set_achievement", {S("A")})), 1.0);
  EXPECT_EQ(Real(Call("steam_set_stat_int", {S("KILLS"), N(7)})), 1.0);
  // A change the store refuses answers 0 and marks nothing.
  EXPECT_EQ(Real(Call("steam_set_stat_int", {S("NO_SUCH_STAT"), N(7)})), 0.0);
  fake_->Refuse("StoreStats", 1);
  Frame();
  EXPECT_EQ(CountLines(fake_->Record(), "StoreStats"), 1);
  Frame();
  EXPECT_EQ(CountLines(fake_->Record(), "StoreStats"), 2);
  Frame();
  EXPECT_EQ(CountLines(fake_->Record(), "StoreStats"), 2);
  EXPECT_EQ(Real(Call("steam_get_stat_int", {S("KILLS")})), 7.0);
}

TEST_F(StoreTest, StoreResultsAreLoggedAndDoNotMarkTheStatisticsAgain) {
  const struct {
    int32_t result;
    const char* line;
  } cases[] = {
      {1, "StoreStats - success\n"},
      {8, "StoreStats - some failed to validate\n"},
      {2, "Error storing stats\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    TearDown();
    SetUp();
    OpenFake()->DefineAchievement("A");
    fake_->SetStatsStoredResult(c.result);
    StartReady();
    Call("steam_set_achievement", {S("A")});
    Frame();  // stores
    ClearLog();
    Frame();  // the stored callback
    Frame();
    EXPECT_EQ(Log(), c.line);
    EXPECT_EQ(CountLines(fake_->Record(), "StoreStats"), 1);
  }
}

TEST_F(StoreTest, CallbacksOfOtherGamesAreIgnored) {
  OpenFake()->SetStatsReceivedResult(0);
  fake_->DefineAchievement("A");
  Start();
  const struct {
    uint64_t game;
    int32_t result;
    bool ready;
    const char* line;
  } cases[] = {
      {481, 1, false, ""},
      {480 | (uint64_t{1} << 32), 1, false, ""},
      {480, 2, false, "RequestStats - failed: 2\n"},
      {480, 1, true, "Received stats and achievements from Steam\n"},
  };
  for (const auto& c : cases) {
    UserStatsReceived_t received{};
    received.gameId = c.game;
    received.result = c.result;
    fake_->QueueCallback(1101, &received, sizeof received);
    ClearLog();
    Frame();
    EXPECT_EQ(Log(), c.line) << c.game;
    EXPECT_EQ(Real(Call("steam_stats_ready")), c.ready ? 1.0 : 0.0) << c.game;
  }
  // A stored callback of another game logs nothing.
  UserStatsStored_t stored{};
  stored.gameId = 7;
  stored.result = 1;
  fake_->QueueCallback(1102, &stored, sizeof stored);
  UserAchievementStored_t achievement{};
  achievement.gameId = 480;
  fake_->QueueCallback(1103, &achievement, sizeof achievement);
  ClearLog();
  Frame();
  EXPECT_EQ(Log(), "achievement store SUCCESS\n");
}

TEST_F(StoreTest, StatisticsReadBackAndResetsAnswerUndefined) {
  OpenFake()->DefineStat("SPEED", true);
  fake_->DefineStat("RATE", true);
  fake_->DefineStat("LIVES", false);
  StartReady();
  EXPECT_EQ(Real(Call("steam_set_stat_float", {S("SPEED"), N(2.5)})), 1.0);
  EXPECT_EQ(Real(Call("steam_get_stat_float", {S("SPEED")})), 2.5);
  EXPECT_EQ(Real(Call("steam_get_stat_avg_rate", {S("SPEED")})), 2.5);
  EXPECT_EQ(Real(Call("steam_set_stat_avg_rate", {S("RATE"), N(10), N(4)})), 1.0);
  EXPECT_EQ(Real(Call("steam_get_stat_avg_rate", {S("RATE")})), 2.5);
  EXPECT_EQ(Real(Call("steam_get_stat_float", {S("RATE")})), 2.5);
  // A statistic that does not exist reads 0, as one whose value is 0.
  EXPECT_EQ(Real(Call("steam_get_stat_int", {S("NOTHING")})), 0.0);
  EXPECT_EQ(Real(Call("steam_get_stat_int", {S("LIVES")})), 0.0);
  EXPECT_EQ(Real(Call("steam_set_stat_int", {S("LIVES"), N(3)})), 1.0);
  Frame();
  const int stores = CountLines(fake_->Record(), "StoreStats");
  EXPECT_EQ(Call("steam_reset_all_stats").Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("steam_reset_all_stats_achievements").Kind(), VALUE_UNDEFINED);
  ExpectInOrder(fake_->Record(), {"ResetAllStats 0\n", "ResetAllStats 1\n"});
  // A reset marks the statistics for the next store.
  Frame();
  EXPECT_EQ(CountLines(fake_->Record(), "StoreStats"), stores + 1);
  EXPECT_EQ(Real(Call("steam_get_stat_int", {S("LIVES")})), 0.0);
}

}  // namespace
}  // namespace storetest
