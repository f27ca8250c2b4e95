// What the library hands back is outside input: counts near 2^31, detail counts in the millions,
// texts without terminators, results for calls nobody waits for, callbacks after shut-down and
// long runs of random results end in log lines and bounded state, never in a crash (the suite
// runs under AddressSanitizer).
#include "data/ds.h"
#include "data/json.h"
#include "store_fixture.h"

namespace storetest {
namespace {

class HostileTest : public StoreTest {
 protected:
  Map Download(int32_t count) {
    const double id = Real(Call("steam_download_scores", {S("lb"), N(1), N(10)}));
    AnswerDownload(fake_->LastCall(), 77, count);
    Frame();
    for (const Event& e : events_)
      if (e.map.count("id") != 0 && e.map.at("id").real == id) return e.map;
    ADD_FAILURE() << "no event for " << id;
    return {};
  }
};

TEST_F(HostileTest, EntryAndDetailCountsAreBounded) {
  StartReady();
  Found("lb", 77);
  const struct {
    int32_t count;
    double entries;
  } counts[] = {{INT32_MIN, 0}, {-1, 0}, {INT32_MAX, 100}, {101, 100}};
  for (const auto& c : counts) {
    fake_->ClearRecord();
    EXPECT_EQ(Download(c.count).at("num_entries").real, c.entries) << c.count;
    EXPECT_EQ(CountLines(fake_->Record(), "GetDownloadedLeaderboardEntry"), c.entries);
  }
  // A million detail words claimed, 70 handed: 64 go out (256 bytes, 344 base64 characters).
  std::vector<int32_t> words(70, 0x11223344);
  fake_->SetEntry(0, 1, 10, 1, 1000000, words.data(), 70);
  fake_->SetEntry(1, 2, 10, 2, -5, words.data(), 70);
  const std::string text = Download(2).at("entries").text;
  const size_t data = text.find("\"data\":\"");
  ASSERT_NE(data, std::string::npos) << text;
  EXPECT_EQ(text.find('"', data + 8) - (data + 8), 344u);
  EXPECT_EQ(text.find("\"data\"", data + 1), std::string::npos) << "a negative count: no data";
}

TEST_F(HostileTest, TextsWithoutTerminatorsAreCut) {
  StartReady();
  Found("lb", 77);
  fake_->SetLeaderboardName(77, nullptr);
  fake_->SetPersonaName(1000, nullptr);
  const Map m = Download(1);
  EXPECT_EQ(m.at("lb_name").text, std::string(128, 'x'));
  const std::string& entries = m.at("entries").text;
  EXPECT_NE(entries.find("\"name\":\"" + std::string(128, 'x') + "\""), std::string::npos);
  JsonError error = JSON_OK;
  JsonObject* tree = Json_Parse(entries.c_str(), &error);
  EXPECT_NE(tree, nullptr);
  JsonObject_Put(tree);
  // An upload's result names the board the same way.
  events_.clear();
  Call("steam_upload_score", {S("lb"), N(3)});
  AnswerUpload(fake_->LastCall(), true, 77, 3, true);
  Frame();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].map.at("lb_name").text, std::string(128, 'x'));
}

TEST_F(HostileTest, ResultsForOtherCallsAreIgnored) {
  StartReady();
  Found("lb", 77);
  Call("steam_download_scores", {S("lb"), N(1), N(5)});
  Call("steam_upload_score", {S("lb"), N(5)});
  Call("steam_download_scores", {S("new"), N(1), N(5)});
  const int32_t registered = fake_->RegisteredCount();
  ClearLog();
  std::vector<uint8_t> garbage(9784, 0xEE);
  fake_->DeliverToWrongCalls(garbage.data(), static_cast<int32_t>(garbage.size()));
  Frame();
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(fake_->RegisteredCount(), registered);
}

TEST_F(HostileTest, NothingRunsAfterShutDown) {
  StartReady();
  Found("lb", 77);
  // Handlers still waiting when the store stops: a find, a download and an upload.
  Call("steam_download_scores", {S("pending"), N(1), N(5)});
  Call("steam_download_scores", {S("lb"), N(1), N(5)});
  Call("steam_upload_score", {S("lb"), N(5)});
  UserStatsReceived_t received{};
  received.gameId = 480;
  received.result = 1;
  fake_->QueueCallback(1101, &received, sizeof received);
  fake_->ClearRecord();
  Steam_Shutdown();
  // Every holder left the library before its shut-down, the waiting call results too.
  const std::string record = fake_->Record();
  EXPECT_EQ(fake_->RegisteredCount(), 0);
  EXPECT_EQ(CountLines(record, "UnregisterCallResult"), 3);
  EXPECT_EQ(CountLines(record, "UnregisterCallback"), 8);
  ExpectInOrder(record, {"UnregisterCallResult", "Shutdown\n"});
  EXPECT_GT(record.find("Shutdown\n"), record.rfind("UnregisterCallResult"));
  fake_->ClearRecord();
  fake_->QueueCallback(1101, &received, sizeof received);
  ClearLog();
  for (int i = 0; i < 3; ++i)
    Frame();
  EXPECT_EQ(fake_->Record(), std::string());
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(events_.empty());
}

TEST_F(HostileTest, ATenthOfAMillionRandomResults) {
  OpenFake()->DefineAchievement("A");
  StartReady();
  fake_->SetRecording(false);
  const char* names[] = {"a", "b", "c", "d", "e"};
  int32_t requests = 0;
  for (uint32_t round = 0; round < 100; ++round) {
    for (int k = 0; k < 3; ++k) {
      Call("steam_download_scores", {S(names[(round + k) % 5]), N(1), N(50)});
      Call("steam_upload_score", {S(names[(round * 3 + k) % 5]), N(round)});
    }
    Call("steam_create_leaderboard", {S(names[round % 5]), N(1), N(1)});
    Call("steam_set_achievement", {S("A")});
    requests += 3;
    fake_->DeliverRandom(round + 1, 1000);
    Frame();
    events_.clear();
  }
  // What stays is bounded by what was asked: records of downloads still waiting, their maps.
  EXPECT_LE(AsyncEvent_RecordCount(), requests);
  EXPECT_LE(DS_CountMaps(), requests);
  EXPECT_LE(fake_->RegisteredCount(), 3 + 7 * 100);
  EXPECT_LE(Store_LeaderboardNames().size(), 5u);
}

TEST_F(HostileTest, WorkshopCountsNearTwoToThe32AreBounded) {
  // Start-up reads at most 65,536 of 2^32 - 1 subscribed items.
  OpenFake()->SetSubscribed(nullptr, 0, 0xFFFFFFFFu);
  StartReady();
  EXPECT_NE(Log().find("Steam UGC - 4294967295 subscribed items, only the first 65536 are read\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(CountLines(fake_->Record(), "GetSubscribedItems 65536"), 1);
  const int32_t list = DsList_Create();
  EXPECT_EQ(Real(Call("steam_ugc_get_subscribed_items", {N(list)})), 65536.0);
  EXPECT_EQ(DsList_Find(list)->Size(), 65536);
  DsList_DestroyHandle(list);
  // A query of 2^32 - 1 results, every one readable: the event lists 1,000.
  fake_->SetQueryResults(0xFFFFFFFFu);
  const RValue query = Call("steam_ugc_create_query_all", {N(0), N(0), N(1)});
  Call("steam_ugc_send_query", {query});
  SteamUGCQueryCompleted_t done{};
  done.handle = static_cast<uint64_t>(query.v64);
  done.result = 1;
  done.numResultsReturned = 0xFFFFFFFFu;
  done.totalMatchingResults = 0xFFFFFFFFu;
  fake_->QueueCallResult(fake_->LastCall(), &done, sizeof done, false);
  fake_->SetRecording(false);
  ClearLog();
  events_.clear();
  Frame();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].map.at("num_results").real, 4294967295.0);
  EXPECT_EQ(events_[0].map.at("results_list").list.size(), 1000u);
  EXPECT_EQ(Log(), "Steam UGC - query of 4294967295 results, only the first 1000 are listed\n");
  // Cloud sizes the library reports: negative, far too large, or more than it holds.
  fake_->SetRecording(true);
  fake_->SetCloudFile("f", "abc", 3);
  const struct {
    int32_t size;
    const char* text;
    const char* line;
  } sizes[] = {{-16, "", ""},
               {INT32_MAX, "", "File read failed: file of 2147483647 bytes is too large\n"},
               {10, "abc", ""}};
  for (const auto& c : sizes) {
    fake_->SetReportedFileSize("f", c.size);
    ClearLog();
    EXPECT_STREQ(RValue_StringOrEmpty(Call("steam_file_read", {S("f")})), c.text) << c.size;
    EXPECT_EQ(Log(), c.line);
  }
}

TEST_F(HostileTest, UnterminatedFoldersAndDetailsAreCut) {
  // A subscribed item whose folder fills the start-up's 1024-byte buffer without an end.
  OpenFake()->SetItem(5000, 4, nullptr, 2000, 1, 0, 0);
  fake_->SetSubscribed(nullptr, 0, 1);
  StartReady();
  EXPECT_EQ(Log().find("Adding Workshop Item"), std::string::npos);
  const int32_t map = DsMap_Create();
  EXPECT_EQ(Real(Call("steam_ugc_get_item_install_info", {RValue_Int64(5000), N(map)})), 1.0);
  EXPECT_EQ(ReadMap(map).at("folder").text, std::string(512, 'f'));
  EXPECT_EQ(Log().find("Adding Workshop Item"), std::string::npos);
  // Details whose every text fills its array.
  SteamUGCDetails_t details{};
  memset(details.title, 't', sizeof details.title);
  memset(details.description, 'd', sizeof details.description);
  memset(details.tags, 'g', sizeof details.tags);
  memset(details.fileName, 'n', sizeof details.fileName);
  memset(details.url, 'u', sizeof details.url);
  details.result = 1;
  const double id = Real(Call("steam_ugc_request_item_details", {RValue_Int64(1), N(0)}));
  SteamUGCRequestUGCDetailsResult_t result{};
  result.details = details;
  fake_->QueueCallResult(fake_->LastCall(), &result, sizeof result, false);
  events_.clear();
  Frame();
  ASSERT_EQ(events_.size(), 1u);
  const Map& m = events_[0].map;
  EXPECT_EQ(m.at("id").real, id);
  EXPECT_EQ(m.at("title").text, std::string(129, 't'));
  EXPECT_EQ(m.at("description").text, std::string(8000, 'd'));
  EXPECT_EQ(m.at("tags").text, std::string(1025, 'g'));
  EXPECT_EQ(m.at("filename").text, std::string(260, 'n'));
  EXPECT_EQ(m.at("url").text, std::string(256, 'u'));
}

TEST_F(HostileTest, RandomWorkshopAndCloudResults) {
  StartReady();
  fake_->SetRecording(false);
  fake_->SetQueryResults(5);
  for (uint32_t round = 0; round < 20; ++round) {
    Call("steam_ugc_create_item", {N(480), N(0)});
    Call("steam_ugc_subscribe_item", {RValue_Int64(round)});
    Call("steam_ugc_unsubscribe_item", {RValue_Int64(round)});
    Call("steam_ugc_request_item_details", {RValue_Int64(round), N(0)});
    const RValue query = Call("steam_ugc_create_query_all", {N(0), N(0), N(1)});
    Call("steam_ugc_send_query", {query});
    Call("steam_ugc_download", {RValue_Int64(round), S("mods/x.bin")});
    const RValue update = Call("steam_ugc_start_item_update", {N(480), RValue_Int64(round)});
    Call("steam_ugc_submit_item_update", {update, S("note")});
    fake_->SetCloudFile("s", "x", 1);
    Call("steam_file_share", {S("s")});
    fake_->DeliverRandom(round + 7, 500);
    Frame();
    events_.clear();
  }
  EXPECT_LE(fake_->RegisteredCount(), 3 + 3 + 2 + 9 * 20);
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
}

}  // namespace
}  // namespace storetest
