// Leaderboards: one find per name, operations queued until it answers and sent in list order,
// upload details from a buffer, missing and retried finds, and the download and upload events
// read through the real delivery pass.
#include "data/buffer_table.h"
#include "data/json.h"
#include "store_fixture.h"

namespace storetest {
namespace {

// The words of the last upload ("count [words]").
std::string LastUploadDetails(const std::string& record) {
  std::string details;
  for (const std::string& line : Lines(record)) {
    if (line.rfind("UploadLeaderboardScore ", 0) != 0) continue;
    // "UploadLeaderboardScore board method score count [words] -> call"
    size_t at = 0;
    for (int field = 0; field < 4; ++field)
      at = line.find(' ', at) + 1;
    details = line.substr(at, line.rfind(" -> ") - at);
  }
  return details;
}

class LeaderboardTest : public StoreTest {
 protected:
  // The map of the one event with that id (fails when there is not exactly one).
  Map EventWithId(double id) {
    Map found;
    int n = 0;
    for (const Event& e : events_) {
      auto it = e.map.find("id");
      if (it != e.map.end() && it->second.real == id) {
        EXPECT_EQ(e.kind, 69);
        found = e.map;
        ++n;
      }
    }
    EXPECT_EQ(n, 1) << "events with id " << id;
    return found;
  }
  // Downloads from the found board 77 and answers with `count` entries; the event's map.
  Map Download(int32_t count) {
    const double id = Real(Call("steam_download_scores", {S("lb"), N(1), N(count)}));
    AnswerDownload(fake_->LastCall(), 77, count);
    Frame();
    return EventWithId(id);
  }
};

TEST_F(LeaderboardTest, TwoDownloadsOfANewBoardShareOneFindAndGoOutLatestFirst) {
  StartReady();
  const double first = Real(Call("steam_download_scores", {S("lb"), N(1), N(10)}));
  const double second = Real(Call("steam_download_scores", {S("lb"), N(11), N(20)}));
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(CountLines(fake_->Record(), "FindLeaderboard lb"), 1);
  EXPECT_EQ(CountLines(fake_->Record(), "DownloadLeaderboardEntries"), 0);
  AnswerFind(CallOf(fake_->Record(), "FindLeaderboard lb"), true, 77);
  ClearLog();
  Frame();
  const int a = static_cast<int>(first), b = static_cast<int>(second);
  ExpectInOrder(Log(), {"found leaderboard: lb\n",
                        "Sending queued LB get: lb, " + std::to_string(b) + ", 0, 11, 20 \n",
                        "Sending queued LB get: lb, " + std::to_string(a) + ", 0, 1, 10 \n"});
  ExpectInOrder(fake_->Record(),
                {"DownloadLeaderboardEntries 77 0 11 20", "DownloadLeaderboardEntries 77 0 1 10"});
  AnswerDownload(CallOf(fake_->Record(), "DownloadLeaderboardEntries 77 0 1 10"), 77, 0);
  AnswerDownload(CallOf(fake_->Record(), "DownloadLeaderboardEntries 77 0 11 20"), 77, 0);
  Frame();
  for (double id : {first, second}) {
    const Map m = EventWithId(id);
    EXPECT_EQ(m.at("event_type").text, "leaderboard_download");
    EXPECT_EQ(m.at("status").real, 0.0);
    EXPECT_EQ(m.at("lb_name").text, "lb");
    EXPECT_EQ(m.at("num_entries").real, 0.0);
    EXPECT_EQ(m.at("entries").text, "{\n\"entries\": [\n]}");
  }
  // The other request kinds with their ranges, straight out now that the board is known.
  Call("steam_download_scores_around_user", {S("lb"), N(-2), N(2)});
  Call("steam_download_friends_scores", {S("lb")});
  ExpectInOrder(fake_->Record(),
                {"DownloadLeaderboardEntries 77 1 -2 2", "DownloadLeaderboardEntries 77 2 0 0"});
}

TEST_F(LeaderboardTest, AnUploadWaitingForACreateGoesOutKeepBest) {
  StartReady();
  EXPECT_EQ(Real(Call("steam_create_leaderboard", {S("lb"), N(2), N(1)})), 1.0);
  EXPECT_EQ(Real(Call("steam_upload_score_ext", {S("lb"), N(100), RValue_Bool(true)})), 1.0);
  EXPECT_EQ(Real(Call("steam_create_leaderboard", {S("lb"), N(2), N(1)})), 1.0);
  EXPECT_EQ(CountLines(fake_->Record(), "FindOrCreateLeaderboard lb 2 1"), 1);
  EXPECT_EQ(CountLines(fake_->Record(), "FindLeaderboard"), 0);
  EXPECT_EQ(CountLines(fake_->Record(), "UploadLeaderboardScore"), 0);
  AnswerFind(CallOf(fake_->Record(), "FindOrCreateLeaderboard lb"), true, 77);
  ClearLog();
  Frame();
  EXPECT_NE(Log().find("Sending queued LB post: lb, 100 \n"), std::string::npos) << Log();
  EXPECT_EQ(CountLines(fake_->Record(), "UploadLeaderboardScore 77 1 100 0 []"), 1);
  // Once found, uploads go out at once with their own method; post ids count on.
  EXPECT_EQ(Real(Call("steam_upload_score_ext", {S("lb"), N(5), RValue_Bool(true)})), 2.0);
  EXPECT_EQ(Real(Call("steam_upload_score", {S("lb"), N(6)})), 3.0);
  EXPECT_EQ(CountLines(fake_->Record(), "UploadLeaderboardScore 77 2 5 0 []"), 1);
  EXPECT_EQ(CountLines(fake_->Record(), "UploadLeaderboardScore 77 1 6 0 []"), 1);
}

TEST_F(LeaderboardTest, UploadDetailsComeFromTheBufferUpToItsPosition) {
  StartReady();
  Found("lb", 77);
  auto make = [](int32_t bytes, int32_t position) {
    const int32_t id = Buffer_Create(1, BUFFER_GROW, 1);
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    for (int32_t i = 0; i < bytes; ++i)
      data[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    IBuffer* b = Buffer_Get(id);
    if (bytes > 0) b->Write(data.data(), 1, bytes);
    b->position = position;
    return id;
  };
  std::string words64;
  for (int32_t w = 0; w < 64; ++w) {
    char text[10];
    const int32_t k = 4 * w + 1;
    snprintf(text, sizeof text, "%s%02x%02x%02x%02x", w == 0 ? "" : " ", (k + 3) & 0xFF,
             (k + 2) & 0xFF, (k + 1) & 0xFF, k & 0xFF);
    words64 += text;
  }
  const struct {
    int32_t buffer;
    std::string details;
    std::string line;
  } cases[] = {
      {make(10, 10), "3 [04030201 08070605 00000a09]", ""},
      {make(300, 300), "64 [" + words64 + "]",
       "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 "
       "bytes\n"},
      // Past the written bytes only zeros go out: nothing beyond them is read.
      {make(8, 20), "5 [04030201 08070605 00000000 00000000 00000000]", ""},
      {make(0, 0), "0 []", ""},
      {99, "0 []", "buffer index 99 does not exist - no data will be uploaded\n"},
  };
  double post = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details);
    ClearLog();
    EXPECT_EQ(Real(Call("steam_upload_score_buffer", {S("lb"), N(50), N(c.buffer)})), post++);
    EXPECT_EQ(LastUploadDetails(fake_->Record()), c.details);
    EXPECT_EQ(Log(), c.line);
  }
  Call("steam_upload_score_buffer_ext", {S("lb"), N(51), N(cases[0].buffer), RValue_Bool(true)});
  EXPECT_EQ(CountLines(fake_->Record(), "UploadLeaderboardScore 77 2 51 3"), 1);
}

TEST_F(LeaderboardTest, NotLoggedOnNothingIsAskedOrQueued) {
  StartReady();
  fake_->SetLoggedOn(false);
  fake_->ClearRecord();
  const int32_t records = AsyncEvent_RecordCount();
  EXPECT_EQ(Real(Call("steam_upload_score", {S("lb"), N(5)})), -1.0);
  EXPECT_EQ(Real(Call("steam_download_scores", {S("lb"), N(1), N(5)})), -1.0);
  EXPECT_EQ(Real(Call("steam_create_leaderboard", {S("lb"), N(1), N(1)})), 0.0);
  EXPECT_EQ(Log().find("Upload score failed: must be logged on\n") != std::string::npos &&
                Log().find("Download scores failed: must be logged on\n") != std::string::npos,
            true)
      << Log();
  EXPECT_EQ(AsyncEvent_RecordCount(), records);
  EXPECT_EQ(CountLines(fake_->Record(), "Find"), 0);
  EXPECT_TRUE(Store_LeaderboardNames().empty());
  // The refused upload took no post id.
  fake_->SetLoggedOn(true);
  EXPECT_EQ(Real(Call("steam_upload_score", {S("lb"), N(5)})), 1.0);
}

TEST_F(LeaderboardTest, AFindThatFailsToArriveIsAskedAgain) {
  StartReady();
  const double id = Real(Call("steam_download_scores", {S("lb"), N(1), N(3)}));
  const StoreCallHandle first = CallOf(fake_->Record(), "FindLeaderboard lb");
  AnswerFind(first, false, 0, true);
  ClearLog();
  Frame();
  EXPECT_EQ(Log(), "IO Error finding leaderboard \"lb\" - retrying\n");
  const StoreCallHandle second = CallOf(fake_->Record(), "FindLeaderboard lb");
  EXPECT_NE(second, first);
  AnswerFind(second, true, 77);
  Frame();
  EXPECT_NE(Log().find("Sending queued LB get: lb, " + std::to_string(int(id)) + ", 0, 1, 3 \n"),
            std::string::npos);
}

TEST_F(LeaderboardTest, AMissingBoardFailsItsDownloadsDropsItsUploadsAndLeavesTheCache) {
  StartReady();
  Call("steam_create_leaderboard", {S("a"), N(1), N(1)});
  const double download = Real(Call("steam_download_scores", {S("b"), N(1), N(5)}));
  Call("steam_upload_score", {S("b"), N(10)});
  const double other = Real(Call("steam_download_scores", {S("c"), N(1), N(5)}));
  Call("steam_upload_score", {S("d"), N(11)});
  EXPECT_EQ(Store_LeaderboardNames(), (std::vector<std::string>{"a", "b", "c", "d"}));
  AnswerFind(CallOf(fake_->Record(), "FindLeaderboard b"), false, 0);
  ClearLog();
  Frame();
  EXPECT_EQ(Log(), "Failed to find leaderboard \"b\"\n");
  // The last entry moves into the removed one's place.
  EXPECT_EQ(Store_LeaderboardNames(), (std::vector<std::string>{"a", "d", "c"}));
  ASSERT_EQ(events_.size(), 1u) << "the dropped upload ends silently";
  const Map m = EventWithId(download);
  EXPECT_EQ(m.at("event_type").text, "leaderboard_download");
  EXPECT_EQ(m.at("status").real, -1.0);
  for (const char* key : {"lb_name", "num_entries", "entries"}) {
    EXPECT_EQ(m.at(key).kind, VALUE_REAL) << key;
    EXPECT_EQ(m.at(key).real, 0.0) << key;
  }
  // The others still wait for their finds; a new request for "b" asks again.
  AnswerFind(CallOf(fake_->Record(), "FindLeaderboard c"), true, 78);
  Frame();
  EXPECT_NE(Log().find("Sending queued LB get: c, " + std::to_string(int(other)) + ", 0, 1, 5 \n"),
            std::string::npos);
  Call("steam_download_scores", {S("b"), N(1), N(5)});
  EXPECT_EQ(CountLines(fake_->Record(), "FindLeaderboard b"), 2);
}

TEST_F(LeaderboardTest, TheEntriesTextIsValidJsonAndCutAtOneHundred) {
  StartReady();
  Found("lb", 77);
  // Two entries: a name with quotes, and one with a backslash and one detail word.
  fake_->SetPersonaName(11, "Ann \"Ace\"");
  fake_->SetPersonaName(12, "Bo\\b");
  const int32_t word = 0x04030201;
  fake_->SetEntry(0, 11, 120, 1, 0, nullptr, 0);
  fake_->SetEntry(1, 12, 90, 2, 1, &word, 1);
  Map m = Download(2);
  EXPECT_EQ(m.at("entries").text,
            "{\n\"entries\": [\n"
            "{ \"name\":\"Ann \\\"Ace\\\"\" , \"score\":120 , \"rank\":1 },\n"
            "{ \"name\":\"Bo\\\\b\" , \"score\":90 , \"rank\":2, \"data\":\"AQIDBA==\" }\n"
            "]}");
  EXPECT_EQ(m.at("num_entries").real, 2.0);
  // A control character goes out as \u00XX.
  fake_->SetPersonaName(13, "A\nB\x01");
  fake_->SetEntry(0, 13, 5, 1, 0, nullptr, 0);
  const Map controls = Download(1);
  EXPECT_NE(controls.at("entries").text.find("\"name\":\"A\\u000aB\\u0001\""), std::string::npos)
      << controls.at("entries").text;
  EXPECT_EQ(Download(0).at("entries").text, "{\n\"entries\": [\n]}");
  ClearLog();
  const Map many = Download(150);
  EXPECT_EQ(many.at("num_entries").real, 100.0);
  EXPECT_NE(Log().find("got scores for lb:lb 100 entries\n"), std::string::npos);
  // Every text parses, and names come back as they were.
  for (const Map* e : {static_cast<const Map*>(&m), &controls, static_cast<const Map*>(&many)}) {
    JsonError error = JSON_OK;
    JsonObject* tree = Json_Parse(e->at("entries").text.c_str(), &error);
    ASSERT_NE(tree, nullptr) << e->at("entries").text;
    JsonObject* entries = JsonObject_ObjectGet(tree, "entries");
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(JsonObject_ArrayLength(entries), static_cast<int32_t>(e->at("num_entries").real));
    JsonObject_Put(tree);
  }
  JsonError error = JSON_OK;
  JsonObject* tree = Json_Parse(m.at("entries").text.c_str(), &error);
  JsonObject* first = JsonObject_ArrayGet(JsonObject_ObjectGet(tree, "entries"), 0);
  EXPECT_STREQ(JsonObject_GetString(JsonObject_ObjectGet(first, "name")), "Ann \"Ace\"");
  JsonObject_Put(tree);
}

TEST_F(LeaderboardTest, UploadResultsBecomeUploadEvents) {
  StartReady();
  Found("lb", 77);
  const struct {
    bool io, success, changed;
    double reportedSuccess, updated;
    const char* line;
  } cases[] = {
      {false, true, true, 1, 1, "uploaded score 120 to lb lb - score was updated\n"},
      {false, true, false, 1, 0, "uploaded score 120 to lb lb - score was not updated\n"},
      {false, false, true, 0, 0, "Failed to upload score 120 to \"lb\"\n"},
      {true, true, true, 0, 0, "IO Error uploading score 120 to \"lb\"\n"},
  };
  double post = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    events_.clear();
    EXPECT_EQ(Real(Call("steam_upload_score", {S("lb"), N(120)})), post);
    AnswerUpload(fake_->LastCall(), c.success, 77, 120, c.changed, c.io);
    ClearLog();
    Frame();
    EXPECT_EQ(Log(), c.line);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].kind, 69);
    const Map& m = events_[0].map;
    EXPECT_EQ(m.size(), 6u);
    EXPECT_EQ(m.at("event_type").text, "leaderboard_upload");
    EXPECT_EQ(m.at("lb_name").text, "lb");
    EXPECT_EQ(m.at("success").real, c.reportedSuccess);
    EXPECT_EQ(m.at("updated").real, c.updated);
    EXPECT_EQ(m.at("post_id").real, post);
    EXPECT_EQ(m.at("score").real, 120.0);
    ++post;
  }
}

TEST_F(LeaderboardTest, DownloadsThatFailOrLoseTheirRecordOrNeverGetACall) {
  StartReady();
  Found("lb", 77);
  // The store could not be reached: the failed event.
  const double failed = Real(Call("steam_download_scores", {S("lb"), N(1), N(5)}));
  AnswerDownload(fake_->LastCall(), 77, 3, true);
  ClearLog();
  Frame();
  EXPECT_EQ(Log(), "Download leaderboard scores: IO Failure\n");
  EXPECT_EQ(EventWithId(failed).at("status").real, -1.0);
  // The record went before its result came: logged, no event.
  events_.clear();
  const double gone = Real(Call("steam_download_scores", {S("lb"), N(1), N(5)}));
  HTTP_REQ_CONTEXT* record = nullptr;
  AsyncEvent_ForEach([&](HTTP_REQ_CONTEXT* r) {
    if (r->id == static_cast<int32_t>(gone)) record = r;
  });
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(AsyncEvent_Remove(record));
  AnswerDownload(fake_->LastCall(), 77, 3);
  ClearLog();
  Frame();
  EXPECT_EQ(Log(), "ERROR: failed to identify context for leaderboard download result\n");
  EXPECT_TRUE(events_.empty());
  // A call answered with handle 0 registers nothing, so its request never sees an event.
  fake_->AnswerZeroCalls(true);
  fake_->ClearRecord();
  Call("steam_download_scores", {S("lb"), N(1), N(5)});
  EXPECT_EQ(CountLines(fake_->Record(), "RegisterCallResult"), 0);
  for (int i = 0; i < 5; ++i)
    Frame();
  EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace storetest
