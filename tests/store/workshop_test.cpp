// Workshop items over the fake: request ids and their events with the keys in order, queries and
// their release, update progress, subscribed items, tags, content folders and previews, install
// folders joined to the allowed write paths (and the folders refused), downloads kept inside the
// save area, the three item callbacks, and 64-bit ids beyond a real's precision.
#include <filesystem>

#include "data/ds.h"
#include "data/files.h"
#include "runtime/array.h"
#include "store_fixture.h"

namespace storetest {
namespace {

RValue I64(uint64_t value) {
  return RValue_Int64(static_cast<int64_t>(value));
}

const std::vector<std::string> kDetailKeys = {"published_file_id",
                                              "result",
                                              "file_type",
                                              "creator_app_id",
                                              "consumer_app_id",
                                              "title",
                                              "description",
                                              "steam_id_owner",
                                              "time_created",
                                              "time_updated",
                                              "time_added_to_user_list",
                                              "visibility",
                                              "banned",
                                              "accepted_for_use",
                                              "tags_truncated",
                                              "tags",
                                              "handle_file",
                                              "handle_preview_file",
                                              "filename",
                                              "file_size",
                                              "preview_file_size",
                                              "url",
                                              "votes_up",
                                              "votes_down",
                                              "score",
                                              "num_children",
                                              "account_id_owner"};

class WorkshopTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    StartReady();
    Store_RecordEventKeys(true);
    fake_->ClearRecord();
    ClearLog();
  }
  // The events of one frame's callback run and delivery.
  std::vector<Event> FrameEvents() {
    events_.clear();
    Frame();
    return events_;
  }
  // A script array of the values.
  static RValue Array(std::vector<RValue> values) {
    RValue array;
    RValue_SetNewArray(array, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
      *Array_GetElement(array.arr, static_cast<int32_t>(i)) = values[i];
    return array;
  }
};

TEST_F(WorkshopTest, ARequestAnswersAnIdItsEventCarriesAndPostingTakesAnother) {
  const double id = Real(Call("steam_ugc_create_item", {N(480), N(0)}));
  ExpectInOrder(fake_->Record(), {"CreateItem 480 0"});
  CreateItemResult_t created{};
  created.result = 1;
  created.publishedFileId = 0x0110000100000001ull;
  created.userNeedsToAcceptAgreement = 1;
  fake_->QueueCallResult(fake_->LastCall(), &created, sizeof created, false);
  const std::vector<Event> events = FrameEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 69);
  const Map& m = events[0].map;
  EXPECT_EQ(m.at("event_type").text, "ugc_create_item");
  EXPECT_EQ(m.at("id").real, id);
  EXPECT_EQ(m.at("result").real, 1.0);
  EXPECT_EQ(m.at("legal_agreement_required").real, 1.0);
  EXPECT_EQ(m.at("published_file_id").kind, VALUE_INT64);
  EXPECT_EQ(static_cast<uint64_t>(m.at("published_file_id").int64), 0x0110000100000001ull);
  ASSERT_FALSE(Store_RecordedEventKeys().empty());
  EXPECT_EQ(Store_RecordedEventKeys().back(),
            (std::vector<std::string>{"event_type", "id", "result", "legal_agreement_required",
                                      "published_file_id"}));
  // The event's post took the next id.
  EXPECT_EQ(Real(Call("steam_ugc_subscribe_item", {I64(m.at("published_file_id").int64)})), id + 2);
  // The id beyond 2^53 goes back into the library unchanged.
  EXPECT_EQ(CountLines(fake_->Record(), "SubscribeItem 110000100000001 "), 1);
  // After an IO failure the result is 0; the agreement flag is still read.
  Call("steam_ugc_create_item", {N(480), N(1)});
  fake_->QueueCallResult(fake_->LastCall(), &created, sizeof created, true);
  const std::vector<Event> failed = FrameEvents();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].map.at("result").real, 0.0);
  EXPECT_EQ(failed[0].map.at("legal_agreement_required").real, 1.0);
}

TEST_F(WorkshopTest, UpdatesSubscriptionsAndDetailsPostTheirEvents) {
  const RValue update = Call("steam_ugc_start_item_update", {N(480), I64(12)});
  ASSERT_EQ(update.Kind(), VALUE_INT64);
  EXPECT_EQ(Real(Call("steam_ugc_set_item_title", {update, S("My level")})), 1.0);
  EXPECT_EQ(Real(Call("steam_ugc_set_item_description", {update, S("Fun")})), 1.0);
  EXPECT_EQ(Real(Call("steam_ugc_set_item_visibility", {update, N(2)})), 1.0);
  fake_->Refuse("SetItemTitle", 1);
  EXPECT_EQ(Real(Call("steam_ugc_set_item_title", {update, S("Refused")})), 0.0);
  ExpectInOrder(fake_->Record(), {"StartItemUpdate 480 c", "SetItemTitle a00000000000000c My level",
                                  "SetItemDescription a00000000000000c Fun",
                                  "SetItemVisibility a00000000000000c 2"});
  const double submit = Real(Call("steam_ugc_submit_item_update", {update, S("first")}));
  SubmitItemUpdateResult_t submitted{1, 0};
  fake_->QueueCallResult(fake_->LastCall(), &submitted, sizeof submitted, false);
  const double unsubscribe = Real(Call("steam_ugc_unsubscribe_item", {I64(12)}));
  RemoteStorageUnsubscribePublishedFileResult_t gone{1, 12};
  fake_->QueueCallResult(fake_->LastCall(), &gone, sizeof gone, false);
  const double details = Real(Call("steam_ugc_request_item_details", {I64(12), N(60)}));
  SteamUGCRequestUGCDetailsResult_t item{};
  item.details.result = 1;
  item.details.publishedFileId = 12;
  snprintf(item.details.title, sizeof item.details.title, "Level");
  item.details.steamIdOwner = 0x0110000180000005ull;
  item.cachedData = 1;
  fake_->QueueCallResult(fake_->LastCall(), &item, sizeof item, false);
  const std::vector<Event> events = FrameEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].map.at("event_type").text, "ugc_update_item");
  EXPECT_EQ(events[0].map.at("id").real, submit);
  EXPECT_EQ(events[1].map.at("event_type").text, "ugc_unsubscribe_item");
  EXPECT_EQ(events[1].map.at("id").real, unsubscribe);
  EXPECT_EQ(events[1].map.at("published_file_id").int64, 12);
  const Map& d = events[2].map;
  EXPECT_EQ(d.at("event_type").text, "ugc_item_details");
  EXPECT_EQ(d.at("id").real, details);
  EXPECT_EQ(d.at("cached_data").real, 1.0);
  EXPECT_EQ(d.at("title").text, "Level");
  EXPECT_EQ(d.at("account_id_owner").real, 2147483653.0);
  EXPECT_EQ(d.size(), 4u + kDetailKeys.size() - 1) << "result is shared with the details";
  const auto& keys = Store_RecordedEventKeys();
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(keys[keys.size() - 3],
            (std::vector<std::string>{"event_type", "id", "result", "legal_agreement_required"}));
  EXPECT_EQ(keys[keys.size() - 2],
            (std::vector<std::string>{"event_type", "id", "result", "published_file_id"}));
  std::vector<std::string> detailEvent = {"event_type", "id", "result", "cached_data"};
  detailEvent.insert(detailEvent.end(), kDetailKeys.begin(), kDetailKeys.end());
  EXPECT_EQ(keys.back(), detailEvent);
}

TEST_F(WorkshopTest, AQueryListsItsResultsAndIsReleasedBeforeItsEvent) {
  fake_->SetQueryResults(3);
  const RValue query = Call("steam_ugc_create_query_all", {N(1), N(0), N(1)});
  ASSERT_EQ(query.Kind(), VALUE_INT64);
  EXPECT_EQ(Real(Call("steam_ugc_query_set_search_text", {query, S("castle")})), 1.0);
  EXPECT_EQ(Real(Call("steam_ugc_query_add_required_tag", {query, S("maps")})), 1.0);
  EXPECT_EQ(Real(Call("steam_ugc_query_set_return_long_description", {query, N(1)})), 1.0);
  const double id = Real(Call("steam_ugc_send_query", {query}));
  SteamUGCQueryCompleted_t done{};
  done.handle = static_cast<uint64_t>(query.v64);
  done.result = 1;
  done.numResultsReturned = 3;
  done.totalMatchingResults = 40;
  fake_->QueueCallResult(fake_->LastCall(), &done, sizeof done, false);
  std::vector<Event> events = FrameEvents();
  ASSERT_EQ(events.size(), 1u);
  const Map& m = events[0].map;
  EXPECT_EQ(m.at("id").real, id);
  EXPECT_EQ(m.at("num_results").real, 3.0);
  EXPECT_EQ(m.at("total_matching").real, 40.0);
  EXPECT_EQ(m.at("ugc_query_handle").int64, query.v64);
  ASSERT_TRUE(m.at("results_list").isList);
  ASSERT_EQ(m.at("results_list").list.size(), 3u);
  EXPECT_EQ(m.at("results_list").list[2].at("title").text, "Item 2");
  EXPECT_EQ(m.at("results_list").list[2].size(), kDetailKeys.size());
  const auto& keys = Store_RecordedEventKeys();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0],
            (std::vector<std::string>{"event_type", "id", "result", "num_results", "total_matching",
                                      "ugc_query_handle", "cached_data", "results_list"}));
  for (size_t i = 1; i < 4; ++i)
    EXPECT_EQ(keys[i], kDetailKeys);
  EXPECT_EQ(CountLines(events[0].record, "ReleaseQueryUGCRequest"), 1)
      << "released before the event was delivered";
  // A failed query posts no list and is released too.
  const RValue other = Call("steam_ugc_create_query_user", {N(0), N(0), N(0), N(1)});
  ExpectInOrder(fake_->Record(), {"CreateQueryUserUGCRequest 1 0 0 0 0 480 1"});
  Call("steam_ugc_send_query", {other});
  done.handle = static_cast<uint64_t>(other.v64);
  done.result = 2;
  fake_->QueueCallResult(fake_->LastCall(), &done, sizeof done, false);
  events = FrameEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].map.count("results_list"), 0u);
  EXPECT_EQ(events[0].map.at("result").real, 2.0);
  EXPECT_EQ(CountLines(events[0].record, "ReleaseQueryUGCRequest"), 2);
}

TEST_F(WorkshopTest, UpdateProgressNamesTheStatusAndSubscribedItemsFillAList) {
  const RValue update = Call("steam_ugc_start_item_update", {N(480), I64(3)});
  const int32_t map = DsMap_Create();
  const struct {
    int32_t status;
    const char* text;
  } cases[] = {{3, "UploadingContent"}, {0, "Invalid"}, {5, "CommittingChanges"}, {7, "unknown"}};
  for (const auto& c : cases) {
    fake_->SetUpdateProgress(c.status, 10, 40);
    EXPECT_EQ(Real(Call("steam_ugc_get_item_update_progress", {update, N(map)})), 1.0);
    const Map m = ReadMap(map);
    EXPECT_EQ(m.at("status_code").real, c.status);
    EXPECT_EQ(m.at("status_string").text, c.text);
    EXPECT_EQ(m.at("bytes_processed").real, 10.0);
    EXPECT_EQ(m.at("bytes_total").real, 40.0);
  }
  const int32_t maps = DS_CountMaps();
  EXPECT_EQ(Real(Call("steam_ugc_get_item_update_progress", {update, N(-1)})), 1.0);
  EXPECT_EQ(DS_CountMaps(), maps);
  EXPECT_EQ(ReadMap(map).at("status_code").real, 7.0) << "nothing written";
  // A map that does not exist is the containers' error, and nothing is written.
  const test::CallOutcome bad =
      test::RegistryCallCatching("steam_ugc_get_item_update_progress", {update, N(map + 50)});
  EXPECT_NE(bad.error.find("Data structure with index does not exist."), std::string::npos);

  const StorePublishedFileId items[] = {0x0110000100000001ull, 7};
  fake_->SetSubscribed(items, 2, 2);
  EXPECT_EQ(Real(Call("steam_ugc_num_subscribed_items")), 2.0);
  const int32_t list = DsList_Create();
  DsList_AddInt64(list, 99);
  EXPECT_EQ(Real(Call("steam_ugc_get_subscribed_items", {N(list)})), 2.0);
  CDS_List* l = DsList_Find(list);
  ASSERT_EQ(l->Size(), 2);
  EXPECT_EQ(l->GetItem(0)->Kind(), VALUE_INT64);
  EXPECT_EQ(static_cast<uint64_t>(l->GetItem(0)->v64), 0x0110000100000001ull);
  EXPECT_EQ(l->GetItem(1)->v64, 7);
  DsList_AddInt64(list, 5);
  EXPECT_EQ(Real(Call("steam_ugc_get_subscribed_items", {N(-1)})), 0.0);
  EXPECT_EQ(l->Size(), 3) << "list -1 touches no list";
}

TEST_F(WorkshopTest, TagsPassTheStringsOfAnArray) {
  const RValue update = Call("steam_ugc_start_item_update", {N(480), I64(3)});
  const struct {
    RValue tags;
    double answer;
    const char* call;
  } cases[] = {
      {Array({N(1), N(2)}), 0, nullptr},
      {Array({}), 0, nullptr},
      {S("maps"), 0, nullptr},
      {Array({S("maps"), N(4), S("hard"), S("co-op")}), 1,
       "SetItemTags a000000000000003 3 [maps,hard,co-op]"},
  };
  for (const auto& c : cases) {
    fake_->ClearRecord();
    EXPECT_EQ(Real(Call("steam_ugc_set_item_tags", {update, c.tags})), c.answer);
    if (c.call == nullptr) {
      EXPECT_EQ(CountLines(fake_->Record(), "SetItemTags"), 0);
    } else {
      EXPECT_EQ(CountLines(fake_->Record(), c.call), 1) << fake_->Record();
    }
  }
}

TEST_F(WorkshopTest, ContentFoldersAndPreviewsAreFoundInTheSaveAreaThenTheGameFolder) {
  const RValue update = Call("steam_ugc_start_item_update", {N(480), I64(3)});
  std::filesystem::create_directories(SaveArea() + "both");
  std::filesystem::create_directories(GameFolder() + "both");
  std::filesystem::create_directories(GameFolder() + "game");
  test::WriteFile(SaveArea() + "both.png", "s");
  test::WriteFile(GameFolder() + "both.png", "g");
  test::WriteFile(GameFolder() + "game.png", "g");
  const struct {
    const char* row;
    const char* name;
    std::string path;  // empty: missing
    const char* found;
    const char* missing;
    const char* call;
    const char* result;
  } cases[] = {
      {"steam_ugc_set_item_content", "both", SaveArea() + "both", "Found content directory: %s\n",
       "ERROR:failed to find content directory %s\n", "SetItemContent",
       "SetItemContent result=1\n"},
      {"steam_ugc_set_item_content", "game", GameFolder() + "game", "Found content directory: %s\n",
       "", "SetItemContent", "SetItemContent result=1\n"},
      {"steam_ugc_set_item_content", "none", "", "", "ERROR:failed to find content directory %s\n",
       "SetItemContent", ""},
      {"steam_ugc_set_item_preview", "both.png", SaveArea() + "both.png",
       "found preview file: %s\n", "", "SetItemPreview", "SetItemPreview result=1\n"},
      {"steam_ugc_set_item_preview", "game.png", GameFolder() + "game.png",
       "found preview file: %s\n", "", "SetItemPreview", "SetItemPreview result=1\n"},
      {"steam_ugc_set_item_preview", "none.png", "", "", "ERROR:failed to find preview file %s\n",
       "SetItemPreview", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    fake_->ClearRecord();
    const double answer = Real(Call(c.row, {update, S(c.name)}));
    char line[1024];
    if (c.path.empty()) {
      EXPECT_EQ(answer, 0.0);
      snprintf(line, sizeof line, c.missing, c.name);
      EXPECT_EQ(Log(), line);
      EXPECT_EQ(CountLines(fake_->Record(), c.call), 0);
    } else {
      EXPECT_EQ(answer, 1.0);
      snprintf(line, sizeof line, c.found, c.path.c_str());
      EXPECT_EQ(Log(), std::string(line) + c.result);
      EXPECT_EQ(CountLines(fake_->Record(), std::string(c.call) + " a000000000000003 " + c.path),
                1);
    }
  }
}

TEST_F(WorkshopTest, InstallFoldersJoinTheAllowedWritePathsOnlyWhenSound) {
  const std::string folder = dir_.str() + "/items/42";
  const std::string legacy = dir_.str() + "/legacy/item.bin";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(dir_.str() + "/legacy");
  fake_->SetItem(42, 4, folder.c_str(), 0, 1000, 0, 0);
  fake_->SetItem(43, 4 | 2, legacy.c_str(), 0, 10, 0, 0);
  const int32_t map = DsMap_Create();
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Real(Call("steam_ugc_get_item_install_info", {I64(42), N(map)})), 1.0);
  EXPECT_EQ(CountLines(Log(), "Adding Workshop Item to whitelist: " + folder), 1) << Log();
  EXPECT_TRUE(LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, (folder + "/level.txt").c_str()));
  Map m = ReadMap(map);
  EXPECT_EQ(m.at("folder").text, folder);
  EXPECT_EQ(m.at("size_on_disk").real, 1000.0);
  EXPECT_EQ(m.at("legacy_item").real, 0.0);
  // A legacy item allows the directory that holds its file.
  EXPECT_EQ(Real(Call("steam_ugc_get_item_install_info", {I64(43), N(map)})), 1.0);
  EXPECT_EQ(ReadMap(map).at("legacy_item").real, 1.0);
  EXPECT_TRUE(LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, (dir_.str() + "/legacy/x").c_str()));
  // Folders that are not sound add nothing: the root, "..", relative, and one cut at 512 bytes.
  std::string longFolder = dir_.str();
  while (longFolder.size() < 400)
    longFolder += "/" + std::string(150, 'l');
  longFolder += "/" + std::string(600 - longFolder.size() - 1, 'm');
  std::filesystem::create_directories(longFolder);
  const struct {
    StorePublishedFileId item;
    std::string folder;
  } refused[] = {{50, "/"},
                 {51, "../../x"},
                 {52, "rel/x"},
                 {53, longFolder},
                 {54, dir_.str() + "/items/../items"}};
  for (const auto& r : refused) {
    fake_->SetItem(r.item, 4, r.folder.c_str(), 0, 1, 0, 0);
    ClearLog();
    Call("steam_ugc_get_item_install_info", {I64(r.item), N(-1)});
    EXPECT_EQ(Log().find("Adding Workshop Item"), std::string::npos) << r.folder;
  }
  EXPECT_FALSE(LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, "/etc/passwd"));
  EXPECT_FALSE(LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, (longFolder + "/x").c_str()));
  EXPECT_FALSE(
      LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, (longFolder.substr(0, 511) + "/x").c_str()));
  // The update info of an item.
  fake_->SetItem(44, 8 | 16 | 4, folder.c_str(), 0, 1, 30, 90);
  EXPECT_EQ(Real(Call("steam_ugc_get_item_update_info", {I64(44), N(map)})), 1.0);
  m = ReadMap(map);
  EXPECT_EQ(m.at("needs_update").real, 1.0);
  EXPECT_EQ(m.at("is_downloading").real, 1.0);
  EXPECT_EQ(m.at("is_installed").real, 1.0);
  EXPECT_EQ(m.at("is_legacy").real, 0.0);
  EXPECT_EQ(m.at("is_download_pending").real, 0.0);
  EXPECT_EQ(m.at("bytes_downloaded").real, 30.0);
  EXPECT_EQ(m.at("bytes_total").real, 90.0);
  EXPECT_EQ(Real(Call("steam_ugc_get_item_update_info", {I64(999), N(map)})), 0.0);
  EXPECT_TRUE(ReadMap(map).empty()) << "the map is cleared";
}

TEST_F(WorkshopTest, DownloadsStayInsideTheSaveArea) {
  const double id = Real(Call("steam_ugc_download", {I64(0x77), S("mods/a.bin")}));
  EXPECT_EQ(CountLines(fake_->Record(), "UGCDownloadToLocation 119 " + SaveArea() + "mods/a.bin 0"),
            1)
      << fake_->Record();
  RemoteStorageDownloadUGCResult_t done{};
  done.result = 1;
  done.file = 0x77;
  memset(done.fileName, 'n', sizeof done.fileName);  // no terminator
  fake_->QueueCallResult(fake_->LastCall(), &done, sizeof done, false);
  const std::vector<Event> events = FrameEvents();
  ASSERT_EQ(events.size(), 1u);
  const Map& m = events[0].map;
  EXPECT_EQ(m.at("id").real, id);
  EXPECT_EQ(m.at("dest_filename").text, "mods/a.bin");
  EXPECT_EQ(m.at("original_filename").text, std::string(260, 'n'));
  EXPECT_EQ(m.at("ugc_handle").int64, 0x77);
  EXPECT_EQ(Store_RecordedEventKeys().back(),
            (std::vector<std::string>{"event_type", "id", "result", "original_filename",
                                      "dest_filename", "ugc_handle"}));
  for (const char* refused : {"../x", "mods/../../x", "/tmp/x", ""}) {
    fake_->ClearRecord();
    ClearLog();
    EXPECT_EQ(Real(Call("steam_ugc_download", {I64(0x77), S(refused)})), -1.0) << refused;
    EXPECT_EQ(CountLines(fake_->Record(), "UGCDownloadToLocation"), 0) << refused;
    EXPECT_NE(Log().find("steam_ugc_download: destination"), std::string::npos) << refused;
  }
}

TEST_F(WorkshopTest, ItemCallbacksPostEventsWithoutIdOnlyForThisGame) {
  const std::string folder = dir_.str() + "/installed";
  std::filesystem::create_directories(folder);
  fake_->SetItem(0xABCDEF12ull, 4, folder.c_str(), 0, 1, 0, 0);
  RemoteStoragePublishedFileSubscribed_t subscribed{0x0110000100000001ull, 480};
  RemoteStoragePublishedFileUnsubscribed_t unsubscribed{5, 480};
  ItemInstalled_t installed{480, 0xABCDEF12ull};
  RemoteStoragePublishedFileSubscribed_t other{9, 481};
  ItemInstalled_t otherInstalled{481, 0xABCDEF12ull};
  fake_->QueueCallback(1321, &other, sizeof other);
  fake_->QueueCallback(3405, &otherInstalled, sizeof otherInstalled);
  fake_->QueueCallback(1321, &subscribed, sizeof subscribed);
  fake_->QueueCallback(1322, &unsubscribed, sizeof unsubscribed);
  fake_->QueueCallback(3405, &installed, sizeof installed);
  const std::vector<Event> events = FrameEvents();
  ASSERT_EQ(events.size(), 3u);
  const char* types[] = {"ugc_item_subscribed", "ugc_item_unsubscribed", "ugc_item_installed"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].map.at("event_type").text, types[i]);
    EXPECT_EQ(events[i].map.count("id"), 0u);
    EXPECT_EQ(events[i].map.size(), 2u);
  }
  EXPECT_EQ(static_cast<uint64_t>(events[0].map.at("published_file_id").int64),
            0x0110000100000001ull);
  ExpectInOrder(Log(), {"Steam UGC - an item was subscribed (1)\n",
                        "Steam UGC - an item was unsubscribed (5)\n",
                        "SteamUGC - an item was installed (abcdef12)\n",
                        "Adding Workshop Item to whitelist: " + folder + "\n"});
  EXPECT_TRUE(LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, (folder + "/a").c_str()));
}

}  // namespace
}  // namespace storetest
