// A store library of our own for the tests: the eleven exports, the client and the interfaces
// of the store header over in-memory state, a record of every call, and the control surface of
// fake_store_control.h. Variants built from this file leave exports out (FAKE_STORE_OMIT_*).
// Built by the test suite only and never installed.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fake_store_control.h"

namespace {

// ---------------------------------------------------------------------------
// State

struct QueuedResult {
  bool isCallback = false;
  int32_t id = 0;            // callbacks
  StoreCallHandle call = 0;  // call results
  std::vector<uint8_t> data;
  bool ioFailure = false;
};

struct Entry {
  StoreUserId user = 0;
  int32_t score = 0, rank = 0, detailCount = 0;
  std::vector<int32_t> words;
};

// The kind of an issued call, so a find's result can name its leaderboard.
struct IssuedCall {
  std::string leaderboardName;  // finds
};

// A workshop item as the library knows it.
struct Item {
  uint32_t state = 0;
  std::string folder;
  bool terminated = true;  // the folder is written with its terminator when it fits
  uint64_t sizeOnDisk = 0, downloaded = 0, total = 0;
};

struct FakeState {
  std::string record;
  bool recording = true;
  bool refuseStartup = false;
  int32_t nullFrom = 0;
  int32_t requests = 0;  // interface requests so far
  bool loggedOn = true;
  StoreAppId appId = 480;
  StoreUserId userId = 76561197960265729ull;
  std::map<StoreUserId, std::string> personaNames;
  std::set<StoreUserId> unterminatedUsers;
  std::map<StoreLeaderboard, std::string> boardNames;
  std::set<StoreLeaderboard> unterminatedBoards;
  std::map<std::string, int32_t> refusals;
  std::map<std::string, int32_t> intStats;
  std::map<std::string, float> floatStats;
  std::map<std::string, bool> achievements;
  int32_t statsReceivedResult = 1;
  int32_t statsStoredResult = 1;
  bool zeroCalls = false;
  StoreCallHandle nextCall = 0x100;
  StoreCallHandle lastCall = 0;
  std::map<StoreCallHandle, IssuedCall> issued;
  std::vector<QueuedResult> queue;
  std::vector<CCallbackBase*> callbacks;                  // registered, in order
  std::map<CCallbackBase*, StoreCallHandle> callResults;  // registered, with their call
  std::map<int32_t, Entry> entries;
  bool randomDetails = false;
  std::mt19937 random{1};
  int32_t* unloadCounter = nullptr;
  char* unterminated = nullptr;  // 4096 bytes without a terminator
  // Cloud files, workshop items, screenshots.
  std::map<std::string, std::vector<uint8_t>> cloud;
  std::map<std::string, int32_t> reportedSizes;
  int32_t quotaTotal = 1000000, quotaAvailable = 750000;
  std::map<StorePublishedFileId, Item> items;
  std::vector<StorePublishedFileId> subscribed;
  uint32_t subscribedReported = 0;
  SteamUGCDetails_t details = {};
  uint32_t queryReadable = 0;
  uint64_t queries = 0;
  int32_t progressStatus = 0;
  uint64_t progressProcessed = 0, progressTotal = 0;
  uint32_t screenshotHandle = 77;
  std::string currentLanguage = "english", availableLanguages = "english,german";
};
FakeState* g = nullptr;

FakeState& S() {
  if (g == nullptr) g = new FakeState;
  return *g;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  if (!S().recording) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  S().record += line;
  S().record += '\n';
}

const char* Unterminated() {
  if (S().unterminated == nullptr) {
    S().unterminated = static_cast<char*>(malloc(4096));
    memset(S().unterminated, 'x', 4096);
  }
  return S().unterminated;
}

// False when the method is refused now (and counts the refusal down).
bool Accepts(const char* method) {
  auto it = S().refusals.find(method);
  if (it == S().refusals.end() || it->second == 0) return true;
  if (it->second > 0) --it->second;
  return false;
}

StoreCallHandle NewCall() {
  S().lastCall = S().zeroCalls ? 0 : S().nextCall++;
  return S().lastCall;
}

bool IsRegisteredCallback(CCallbackBase* holder) {
  for (CCallbackBase* c : S().callbacks)
    if (c == holder) return true;
  return false;
}

// A copy of the data as large as the holder's own result.
std::vector<uint8_t> Sized(const std::vector<uint8_t>& data, CCallbackBase* holder) {
  const int32_t want = holder->GetCallbackSizeBytes();
  if (static_cast<int32_t>(data.size()) != want)
    Log("SizeMismatch %d %d %d", holder->callbackId, want, static_cast<int32_t>(data.size()));
  std::vector<uint8_t> copy(std::max<size_t>(data.size(), static_cast<size_t>(std::max(want, 1))));
  memcpy(copy.data(), data.data(), data.size());
  return copy;
}

// A find's result names its leaderboard for GetLeaderboardName.
void NoteFindResult(StoreCallHandle call, const std::vector<uint8_t>& data) {
  auto it = S().issued.find(call);
  if (it == S().issued.end() || it->second.leaderboardName.empty()) return;
  if (data.size() < sizeof(LeaderboardFindResult_t)) return;
  LeaderboardFindResult_t r;
  memcpy(&r, data.data(), sizeof r);
  if (r.found != 0 && S().boardNames.count(r.leaderboard) == 0)
    S().boardNames[r.leaderboard] = it->second.leaderboardName;
}

void Deliver(const QueuedResult& q) {
  if (q.isCallback) {
    std::vector<CCallbackBase*> holders = S().callbacks;
    for (CCallbackBase* h : holders) {
      if (h->callbackId != q.id || !IsRegisteredCallback(h)) continue;
      std::vector<uint8_t> data = Sized(q.data, h);
      h->Run(data.data());
    }
    return;
  }
  NoteFindResult(q.call, q.data);
  for (auto& [holder, call] : S().callResults) {
    if (call != q.call) continue;
    CCallbackBase* h = holder;
    // The library forgets a call result once it delivers it.
    S().callResults.erase(holder);
    std::vector<uint8_t> data = Sized(q.data, h);
    h->Run(data.data(), q.ioFailure, q.call);
    return;
  }
}

// ---------------------------------------------------------------------------
// Interfaces

class FakeUser final : public StoreUser {
 public:
  bool BLoggedOn() override {
    Log("BLoggedOn");
    return S().loggedOn;
  }
  StoreUserId GetSteamID() override {
    Log("GetSteamID");
    return S().userId;
  }
};

class FakeFriends final : public StoreFriends {
 public:
  const char* GetPersonaName() override {
    Log("GetPersonaName");
    return "Fake Player";
  }
  const char* GetFriendPersonaName(StoreUserId user) override {
    Log("GetFriendPersonaName %llu", static_cast<unsigned long long>(user));
    if (S().unterminatedUsers.count(user) != 0) return Unterminated();
    auto it = S().personaNames.find(user);
    return it == S().personaNames.end() ? "" : it->second.c_str();
  }
  void ActivateGameOverlay(const char* dialog) override { Log("ActivateGameOverlay %s", dialog); }
  void ActivateGameOverlayToUser(const char* dialog, StoreUserId user) override {
    Log("ActivateGameOverlayToUser %s %llu", dialog, static_cast<unsigned long long>(user));
  }
  void ActivateGameOverlayToWebPage(const char* url) override {
    Log("ActivateGameOverlayToWebPage %s", url);
  }
  void ActivateGameOverlayToStore(StoreAppId app, int32_t flag) override {
    Log("ActivateGameOverlayToStore %u %d", app, flag);
  }
  bool RequestUserInformation(StoreUserId user, bool namesOnly) override {
    Log("RequestUserInformation %llu %d", static_cast<unsigned long long>(user), namesOnly);
    return S().personaNames.count(user) == 0 && S().unterminatedUsers.count(user) == 0;
  }
};

class FakeUtils final : public StoreUtils {
 public:
  StoreAppId GetAppID() override { return S().appId; }
  bool IsOverlayEnabled() override {
    Log("IsOverlayEnabled");
    return true;
  }
};

class FakeApps final : public StoreApps {
 public:
  const char* GetCurrentGameLanguage() override {
    Log("GetCurrentGameLanguage");
    return S().currentLanguage.c_str();
  }
  const char* GetAvailableGameLanguages() override {
    Log("GetAvailableGameLanguages");
    return S().availableLanguages.c_str();
  }
};

class FakeUserStats final : public StoreUserStats {
 public:
  bool RequestCurrentStats() override {
    Log("RequestCurrentStats");
    if (S().statsReceivedResult != 0) {
      UserStatsReceived_t r{};
      r.gameId = S().appId;
      r.result = S().statsReceivedResult;
      r.userId = S().userId;
      Control_QueueCallback(1101, &r, sizeof r);
    }
    return true;
  }
  bool GetStat(const char* name, int32_t* value) override {
    Log("GetStatInt %s", name);
    auto it = S().intStats.find(name);
    if (it == S().intStats.end()) return false;
    *value = it->second;
    return true;
  }
  bool GetStat(const char* name, float* value) override {
    Log("GetStatFloat %s", name);
    auto it = S().floatStats.find(name);
    if (it == S().floatStats.end()) return false;
    *value = it->second;
    return true;
  }
  bool SetStat(const char* name, int32_t value) override {
    Log("SetStatInt %s %d", name, value);
    if (!Accepts("SetStat") || S().intStats.count(name) == 0) return false;
    S().intStats[name] = value;
    return true;
  }
  bool SetStat(const char* name, float value) override {
    Log("SetStatFloat %s %g", name, static_cast<double>(value));
    if (!Accepts("SetStat") || S().floatStats.count(name) == 0) return false;
    S().floatStats[name] = value;
    return true;
  }
  bool UpdateAvgRateStat(const char* name, float count, double seconds) override {
    Log("UpdateAvgRateStat %s %g %g", name, static_cast<double>(count), seconds);
    if (!Accepts("UpdateAvgRateStat") || S().floatStats.count(name) == 0 || seconds <= 0)
      return false;
    S().floatStats[name] = static_cast<float>(count / seconds);
    return true;
  }
  bool GetAchievement(const char* name, bool* achieved) override {
    Log("GetAchievement %s", name);
    auto it = S().achievements.find(name);
    if (it == S().achievements.end()) return false;
    *achieved = it->second;
    return true;
  }
  bool SetAchievement(const char* name) override {
    Log("SetAchievement %s", name);
    if (!Accepts("SetAchievement") || S().achievements.count(name) == 0) return false;
    S().achievements[name] = true;
    return true;
  }
  bool ClearAchievement(const char* name) override {
    Log("ClearAchievement %s", name);
    if (!Accepts("ClearAchievement") || S().achievements.count(name) == 0) return false;
    S().achievements[name] = false;
    return true;
  }
  bool StoreStats() override {
    Log("StoreStats");
    if (!Accepts("StoreStats")) return false;
    if (S().statsStoredResult != 0) {
      UserStatsStored_t r{};
      r.gameId = S().appId;
      r.result = S().statsStoredResult;
      Control_QueueCallback(1102, &r, sizeof r);
    }
    return true;
  }
  bool ResetAllStats(bool achievementsToo) override {
    Log("ResetAllStats %d", achievementsToo);
    for (auto& [name, value] : S().intStats)
      value = 0;
    for (auto& [name, value] : S().floatStats)
      value = 0;
    if (achievementsToo)
      for (auto& [name, value] : S().achievements)
        value = false;
    return true;
  }
  StoreCallHandle FindOrCreateLeaderboard(const char* name, int32_t sort,
                                          int32_t display) override {
    const StoreCallHandle call = NewCall();
    Log("FindOrCreateLeaderboard %s %d %d -> %llu", name, sort, display,
        static_cast<unsigned long long>(call));
    if (call != 0) S().issued[call].leaderboardName = name;
    return call;
  }
  StoreCallHandle FindLeaderboard(const char* name) override {
    const StoreCallHandle call = NewCall();
    Log("FindLeaderboard %s -> %llu", name, static_cast<unsigned long long>(call));
    if (call != 0) S().issued[call].leaderboardName = name;
    return call;
  }
  const char* GetLeaderboardName(StoreLeaderboard board) override {
    if (S().unterminatedBoards.count(board) != 0) return Unterminated();
    auto it = S().boardNames.find(board);
    return it == S().boardNames.end() ? "" : it->second.c_str();
  }
  StoreCallHandle DownloadLeaderboardEntries(StoreLeaderboard board, int32_t type, int32_t start,
                                             int32_t end) override {
    const StoreCallHandle call = NewCall();
    Log("DownloadLeaderboardEntries %llu %d %d %d -> %llu", static_cast<unsigned long long>(board),
        type, start, end, static_cast<unsigned long long>(call));
    return call;
  }
  bool GetDownloadedLeaderboardEntry(StoreEntriesHandle entries, int32_t index,
                                     LeaderboardEntry_t* entry, int32_t* details,
                                     int32_t maxDetails) override {
    if (S().recording && index < 200)
      Log("GetDownloadedLeaderboardEntry %llu %d %d", static_cast<unsigned long long>(entries),
          index, maxDetails);
    if (index < 0) return false;
    auto it = S().entries.find(index);
    Entry made;
    if (it == S().entries.end()) {
      made.user = 1000 + static_cast<StoreUserId>(index);
      made.rank = index + 1;
      made.score = 1000 - index;
      if (S().randomDetails) {
        made.detailCount = static_cast<int32_t>(S().random());
        made.words.assign(static_cast<size_t>(S().random() % 80), 0x5A5A5A5A);
      }
    }
    const Entry& e = it == S().entries.end() ? made : it->second;
    entry->user = e.user;
    entry->globalRank = e.rank;
    entry->score = e.score;
    entry->detailCount = e.detailCount;
    entry->ugc = 0;
    const int32_t n = std::min<int32_t>(maxDetails, static_cast<int32_t>(e.words.size()));
    for (int32_t i = 0; i < n && details != nullptr; ++i)
      details[i] = e.words[static_cast<size_t>(i)];
    return true;
  }
  StoreCallHandle UploadLeaderboardScore(StoreLeaderboard board, int32_t method, int32_t score,
                                         const int32_t* details, int32_t count) override {
    const StoreCallHandle call = NewCall();
    std::string words;
    for (int32_t i = 0; i < count; ++i) {
      char w[12];
      snprintf(w, sizeof w, "%s%08x", i == 0 ? "" : " ", static_cast<uint32_t>(details[i]));
      words += w;
    }
    Log("UploadLeaderboardScore %llu %d %d %d [%s] -> %llu", static_cast<unsigned long long>(board),
        method, score, count, words.c_str(), static_cast<unsigned long long>(call));
    return call;
  }

  static void Control_QueueCallback(int32_t id, const void* data, int32_t size);
};

class FakeRemoteStorage final : public StoreRemoteStorage {
 public:
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    Log("FileWrite %s %d", name, size);
    if (!Accepts("FileWrite") || size < 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    S().cloud[name].assign(bytes, bytes + size);
    return true;
  }
  int32_t FileRead(const char* name, void* data, int32_t size) override {
    Log("FileRead %s %d", name, size);
    auto it = S().cloud.find(name);
    if (it == S().cloud.end()) return 0;
    const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(it->second.size()));
    if (n > 0) memcpy(data, it->second.data(), static_cast<size_t>(n));
    // A reported size beyond the bytes held: the read answers the size asked.
    return S().reportedSizes.count(name) != 0 ? size : n;
  }
  bool FileForget(const char* name) override {
    Log("FileForget %s", name);
    return true;
  }
  bool FileDelete(const char* name) override {
    Log("FileDelete %s", name);
    return S().cloud.erase(name) != 0;
  }
  StoreCallHandle FileShare(const char* name) override {
    const StoreCallHandle call = NewCall();
    Log("FileShare %s -> %llu", name, static_cast<unsigned long long>(call));
    return call;
  }
  bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
    Log("SetSyncPlatforms %s %08x", name, platforms);
    return true;
  }
  bool FileExists(const char* name) override {
    Log("FileExists %s", name);
    return S().cloud.count(name) != 0;
  }
  bool FilePersisted(const char* name) override {
    Log("FilePersisted %s", name);
    return S().cloud.count(name) != 0;
  }
  int32_t GetFileSize(const char* name) override {
    Log("GetFileSize %s", name);
    auto reported = S().reportedSizes.find(name);
    if (reported != S().reportedSizes.end()) return reported->second;
    auto it = S().cloud.find(name);
    return it == S().cloud.end() ? 0 : static_cast<int32_t>(it->second.size());
  }
  bool GetQuota(int32_t* total, int32_t* available) override {
    Log("GetQuota");
    *total = S().quotaTotal;
    *available = S().quotaAvailable;
    return true;
  }
  bool IsCloudEnabledForAccount() override {
    Log("IsCloudEnabledForAccount");
    return true;
  }
  bool IsCloudEnabledForApp() override {
    Log("IsCloudEnabledForApp");
    return false;
  }
  StoreCallHandle UGCDownloadToLocation(uint64_t content, const char* location,
                                        uint32_t priority) override {
    const StoreCallHandle call = NewCall();
    Log("UGCDownloadToLocation %llu %s %u -> %llu", static_cast<unsigned long long>(content),
        location, priority, static_cast<unsigned long long>(call));
    return call;
  }
};

class FakeScreenshots final : public StoreScreenshots {
 public:
  StoreScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail,
                                               int32_t width, int32_t height) override {
    Log("AddScreenshotToLibrary %s %s %d %d", file, thumbnail == nullptr ? "-" : thumbnail, width,
        height);
    return S().screenshotHandle;
  }
  void HookScreenshots(bool hook) override { Log("HookScreenshots %d", hook); }
};

std::string Hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

class FakeUgc final : public StoreUgc {
 public:
  uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t match, int32_t sort,
                                     StoreAppId creator, StoreAppId consumer,
                                     uint32_t page) override {
    const uint64_t handle = 0x9000000000000000ull + ++S().queries;
    Log("CreateQueryUserUGCRequest %u %d %d %d %u %u %u -> %s", account, list, match, sort, creator,
        consumer, page, Hex(handle).c_str());
    return handle;
  }
  uint64_t CreateQueryAllUGCRequest(int32_t query, int32_t match, StoreAppId creator,
                                    StoreAppId consumer, uint32_t page) override {
    const uint64_t handle = 0x9000000000000000ull + ++S().queries;
    Log("CreateQueryAllUGCRequest %d %d %u %u %u -> %s", query, match, creator, consumer, page,
        Hex(handle).c_str());
    return handle;
  }
  StoreCallHandle SendQueryUGCRequest(uint64_t query) override {
    const StoreCallHandle call = NewCall();
    Log("SendQueryUGCRequest %s -> %llu", Hex(query).c_str(),
        static_cast<unsigned long long>(call));
    return call;
  }
  bool GetQueryUGCResult(uint64_t query, uint32_t index, SteamUGCDetails_t* details) override {
    if (S().recording && index < 100) Log("GetQueryUGCResult %s %u", Hex(query).c_str(), index);
    if (index >= S().queryReadable) return false;
    *details = S().details;
    details->publishedFileId = S().details.publishedFileId + index;
    snprintf(details->title, sizeof details->title, "Item %u", index);
    return true;
  }
  bool ReleaseQueryUGCRequest(uint64_t query) override {
    Log("ReleaseQueryUGCRequest %s", Hex(query).c_str());
    return true;
  }
  bool AddRequiredTag(uint64_t query, const char* tag) override {
    Log("AddRequiredTag %s %s", Hex(query).c_str(), tag);
    return true;
  }
  bool AddExcludedTag(uint64_t query, const char* tag) override {
    Log("AddExcludedTag %s %s", Hex(query).c_str(), tag);
    return true;
  }
  bool SetReturnLongDescription(uint64_t query, bool on) override {
    Log("SetReturnLongDescription %s %d", Hex(query).c_str(), on);
    return true;
  }
  bool SetReturnTotalOnly(uint64_t query, bool on) override {
    Log("SetReturnTotalOnly %s %d", Hex(query).c_str(), on);
    return true;
  }
  bool SetAllowCachedResponse(uint64_t query, uint32_t seconds) override {
    Log("SetAllowCachedResponse %s %u", Hex(query).c_str(), seconds);
    return true;
  }
  bool SetCloudFileNameFilter(uint64_t query, const char* name) override {
    Log("SetCloudFileNameFilter %s %s", Hex(query).c_str(), name);
    return true;
  }
  bool SetMatchAnyTag(uint64_t query, bool on) override {
    Log("SetMatchAnyTag %s %d", Hex(query).c_str(), on);
    return true;
  }
  bool SetSearchText(uint64_t query, const char* text) override {
    Log("SetSearchText %s %s", Hex(query).c_str(), text);
    return Accepts("SetSearchText");
  }
  bool SetRankedByTrendDays(uint64_t query, uint32_t days) override {
    Log("SetRankedByTrendDays %s %u", Hex(query).c_str(), days);
    return true;
  }
  StoreCallHandle RequestUGCDetails(StorePublishedFileId item, uint32_t seconds) override {
    const StoreCallHandle call = NewCall();
    Log("RequestUGCDetails %s %u -> %llu", Hex(item).c_str(), seconds,
        static_cast<unsigned long long>(call));
    return call;
  }
  StoreCallHandle CreateItem(StoreAppId consumer, int32_t type) override {
    const StoreCallHandle call = NewCall();
    Log("CreateItem %u %d -> %llu", consumer, type, static_cast<unsigned long long>(call));
    return call;
  }
  uint64_t StartItemUpdate(StoreAppId consumer, StorePublishedFileId item) override {
    Log("StartItemUpdate %u %s", consumer, Hex(item).c_str());
    return 0xA000000000000000ull | item;
  }
  bool SetItemTitle(uint64_t update, const char* text) override {
    Log("SetItemTitle %s %s", Hex(update).c_str(), text);
    return Accepts("SetItemTitle");
  }
  bool SetItemDescription(uint64_t update, const char* text) override {
    Log("SetItemDescription %s %s", Hex(update).c_str(), text);
    return true;
  }
  bool SetItemVisibility(uint64_t update, int32_t visibility) override {
    Log("SetItemVisibility %s %d", Hex(update).c_str(), visibility);
    return true;
  }
  bool SetItemTags(uint64_t update, const SteamParamStringArray_t* tags) override {
    std::string all;
    for (int32_t i = 0; i < tags->count; ++i)
      all += std::string(i == 0 ? "" : ",") + tags->strings[i];
    Log("SetItemTags %s %d [%s]", Hex(update).c_str(), tags->count, all.c_str());
    return true;
  }
  bool SetItemContent(uint64_t update, const char* folder) override {
    Log("SetItemContent %s %s", Hex(update).c_str(), folder);
    return true;
  }
  bool SetItemPreview(uint64_t update, const char* file) override {
    Log("SetItemPreview %s %s", Hex(update).c_str(), file);
    return true;
  }
  StoreCallHandle SubmitItemUpdate(uint64_t update, const char* note) override {
    const StoreCallHandle call = NewCall();
    Log("SubmitItemUpdate %s %s -> %llu", Hex(update).c_str(), note,
        static_cast<unsigned long long>(call));
    return call;
  }
  int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) override {
    Log("GetItemUpdateProgress %s", Hex(update).c_str());
    *processed = S().progressProcessed;
    *total = S().progressTotal;
    return S().progressStatus;
  }
  StoreCallHandle SubscribeItem(StorePublishedFileId item) override {
    const StoreCallHandle call = NewCall();
    Log("SubscribeItem %s -> %llu", Hex(item).c_str(), static_cast<unsigned long long>(call));
    return call;
  }
  StoreCallHandle UnsubscribeItem(StorePublishedFileId item) override {
    const StoreCallHandle call = NewCall();
    Log("UnsubscribeItem %s -> %llu", Hex(item).c_str(), static_cast<unsigned long long>(call));
    return call;
  }
  uint32_t GetNumSubscribedItems() override {
    Log("GetNumSubscribedItems");
    return S().subscribedReported;
  }
  uint32_t GetSubscribedItems(StorePublishedFileId* items, uint32_t max) override {
    Log("GetSubscribedItems %u", max);
    const uint32_t n = std::min(max, S().subscribedReported);
    for (uint32_t i = 0; i < n; ++i)
      items[i] = i < S().subscribed.size() ? S().subscribed[i] : 5000 + i;
    return n;
  }
  uint32_t GetItemState(StorePublishedFileId item) override {
    Log("GetItemState %s", Hex(item).c_str());
    auto it = S().items.find(item);
    return it == S().items.end() ? 0 : it->second.state;
  }
  bool GetItemInstallInfo(StorePublishedFileId item, uint64_t* sizeOnDisk, char* folder,
                          uint32_t folderSize, uint32_t* stamp) override {
    Log("GetItemInstallInfo %s %u", Hex(item).c_str(), folderSize);
    auto it = S().items.find(item);
    if (it == S().items.end()) return false;
    // The library writes what fits, terminated only when there is room.
    const std::string& f = it->second.folder;
    const size_t n = std::min<size_t>(f.size() + (it->second.terminated ? 1 : 0), folderSize);
    memcpy(folder, f.c_str(), n);
    *sizeOnDisk = it->second.sizeOnDisk;
    *stamp = 1234;
    return true;
  }
  bool GetItemDownloadInfo(StorePublishedFileId item, uint64_t* downloaded,
                           uint64_t* total) override {
    Log("GetItemDownloadInfo %s", Hex(item).c_str());
    auto it = S().items.find(item);
    if (it == S().items.end()) return false;
    *downloaded = it->second.downloaded;
    *total = it->second.total;
    return true;
  }
};

// Interfaces the fake acquires but never calls: a non-null address.
struct Placeholder {
  char bytes[16];
} g_placeholder;

FakeUser g_user;
FakeFriends g_friends;
FakeUtils g_utils;
FakeApps g_apps;
FakeUserStats g_userStats;
FakeRemoteStorage g_remoteStorage;
FakeScreenshots g_screenshots;
FakeUgc g_ugc;

void (*g_warningHook)(int32_t, const char*) = nullptr;

// Counts a request and answers null from the configured one on.
template <typename T>
T* Answer(const char* version, T* object) {
  const int32_t request = ++S().requests;
  Log("GetInterface %s", version);
  if (S().nullFrom > 0 && request >= S().nullFrom) return nullptr;
  return object;
}

class FakeClient final : public StoreClient {
 public:
  StoreUser* GetUser(StoreUserHandle, StorePipeHandle, const char* v) override {
    return Answer(v, static_cast<StoreUser*>(&g_user));
  }
  StoreFriends* GetFriends(StoreUserHandle, StorePipeHandle, const char* v) override {
    return Answer(v, static_cast<StoreFriends*>(&g_friends));
  }
  StoreUtils* GetUtils(StorePipeHandle, const char* v) override {
    return Answer(v, static_cast<StoreUtils*>(&g_utils));
  }
  StoreUserStats* GetUserStats(StoreUserHandle, StorePipeHandle, const char* v) override {
    return Answer(v, static_cast<StoreUserStats*>(&g_userStats));
  }
  StoreApps* GetApps(StoreUserHandle, StorePipeHandle, const char* v) override {
    return Answer(v, static_cast<StoreApps*>(&g_apps));
  }
  StoreRemoteStorage* GetRemoteStorage(StoreUserHandle, StorePipeHandle, const char* v) override {
    return Answer(v, static_cast<StoreRemoteStorage*>(&g_remoteStorage));
  }
  StoreScreenshots* GetScreenshots(StoreUserHandle, StorePipeHandle, const char* v) override {
    return Answer(v, static_cast<StoreScreenshots*>(&g_screenshots));
  }
  StoreUgc* GetUgc(StoreUserHandle, StorePipeHandle, const char* v) override {
    return Answer(v, static_cast<StoreUgc*>(&g_ugc));
  }
  void* GetOther(StoreUserHandle, StorePipeHandle, const char* v) override {
    return Answer(v, static_cast<void*>(&g_placeholder));
  }
  void SetWarningMessageHook(void (*hook)(int32_t, const char*)) override {
    Log("SetWarningMessageHook");
    g_warningHook = hook;
  }
};
FakeClient g_client;

// ---------------------------------------------------------------------------
// Control

class Control final : public FakeStoreControl {
 public:
  void Reset() override {
    free(S().unterminated);
    int32_t* counter = S().unloadCounter;
    delete g;
    g = new FakeState;
    g->unloadCounter = counter;
  }
  const char* Record() override { return S().record.c_str(); }
  void ClearRecord() override { S().record.clear(); }
  void SetRecording(bool on) override { S().recording = on; }
  void RefuseStartup(bool refuse) override { S().refuseStartup = refuse; }
  void NullInterfaceFrom(int32_t request) override { S().nullFrom = request; }
  void SetLoggedOn(bool on) override { S().loggedOn = on; }
  void SetAppId(StoreAppId app) override { S().appId = app; }
  void SetUserId(StoreUserId user) override { S().userId = user; }
  void SetPersonaName(StoreUserId user, const char* name) override {
    if (name == nullptr) {
      S().unterminatedUsers.insert(user);
    } else {
      S().personaNames[user] = name;
    }
  }
  void SetLeaderboardName(StoreLeaderboard board, const char* name) override {
    if (name == nullptr) {
      S().unterminatedBoards.insert(board);
    } else {
      S().boardNames[board] = name;
    }
  }
  void Refuse(const char* method, int32_t times) override { S().refusals[method] = times; }
  void DefineStat(const char* name, bool isFloat) override {
    if (isFloat) {
      S().floatStats[name] = 0.0f;
    } else {
      S().intStats[name] = 0;
    }
  }
  void DefineAchievement(const char* name) override { S().achievements[name] = false; }
  void SetStatsReceivedResult(int32_t result) override { S().statsReceivedResult = result; }
  void SetStatsStoredResult(int32_t result) override { S().statsStoredResult = result; }
  void AnswerZeroCalls(bool on) override { S().zeroCalls = on; }
  StoreCallHandle LastCall() override { return S().lastCall; }
  void QueueCallback(int32_t id, const void* data, int32_t size) override {
    QueuedResult q;
    q.isCallback = true;
    q.id = id;
    q.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    S().queue.push_back(std::move(q));
  }
  void QueueCallResult(StoreCallHandle call, const void* data, int32_t size,
                       bool ioFailure) override {
    QueuedResult q;
    q.call = call;
    q.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    q.ioFailure = ioFailure;
    S().queue.push_back(std::move(q));
  }
  void DeliverToWrongCalls(const void* data, int32_t size) override {
    std::vector<std::pair<CCallbackBase*, StoreCallHandle>> waiting(S().callResults.begin(),
                                                                    S().callResults.end());
    for (auto& [holder, call] : waiting) {
      std::vector<uint8_t> bytes(
          static_cast<size_t>(std::max(size, holder->GetCallbackSizeBytes())));
      memcpy(bytes.data(), data, static_cast<size_t>(size));
      holder->Run(bytes.data(), false, call + 1);
      holder->Run(bytes.data(), false, 0);
    }
  }
  void DeliverRandom(uint32_t seed, int32_t count) override {
    S().random.seed(seed);
    S().randomDetails = true;
    for (int32_t n = 0; n < count; ++n) {
      const size_t callbacks = S().callbacks.size(), results = S().callResults.size();
      if (callbacks + results == 0) break;
      const size_t pick = S().random() % (callbacks + results);
      CCallbackBase* holder = nullptr;
      StoreCallHandle call = 0;
      if (pick < callbacks) {
        holder = S().callbacks[pick];
      } else {
        auto it = S().callResults.begin();
        std::advance(it, static_cast<long>(pick - callbacks));
        holder = it->first;
        call = it->second;
      }
      std::vector<uint8_t> data(static_cast<size_t>(std::max(holder->GetCallbackSizeBytes(), 1)));
      for (uint8_t& b : data)
        b = static_cast<uint8_t>(S().random());
      if (pick < callbacks) {
        // Now and then the result is for this game, so its routine runs.
        if ((S().random() & 1) != 0 && data.size() >= 8) {
          const uint64_t game = S().appId;
          memcpy(data.data(), &game, 8);
        }
        holder->Run(data.data());
      } else if ((S().random() & 3) == 0) {
        holder->Run(data.data(), false, call ^ (S().random() | 1));
      } else {
        S().callResults.erase(holder);
        holder->Run(data.data(), (S().random() & 7) == 0, call);
      }
    }
    S().randomDetails = false;
  }
  void SetEntry(int32_t index, StoreUserId user, int32_t score, int32_t rank, int32_t detailCount,
                const int32_t* words, int32_t wordCount) override {
    Entry& e = S().entries[index];
    e.user = user;
    e.score = score;
    e.rank = rank;
    e.detailCount = detailCount;
    e.words.assign(words, words + wordCount);
  }
  int32_t RegisteredCount() override {
    return static_cast<int32_t>(S().callbacks.size() + S().callResults.size());
  }
  void SetUnloadCounter(int32_t* counter) override { S().unloadCounter = counter; }
  void SetCloudFile(const char* name, const void* bytes, int32_t size) override {
    const auto* b = static_cast<const uint8_t*>(bytes);
    S().cloud[name].assign(b, b + size);
  }
  int32_t CloudFile(const char* name, void* bytes, int32_t capacity) override {
    auto it = S().cloud.find(name);
    if (it == S().cloud.end()) return -1;
    const size_t n = std::min<size_t>(static_cast<size_t>(capacity), it->second.size());
    if (n > 0) memcpy(bytes, it->second.data(), n);
    return static_cast<int32_t>(it->second.size());
  }
  void SetReportedFileSize(const char* name, int32_t size) override {
    if (size == -1) {
      S().reportedSizes.erase(name);
    } else {
      S().reportedSizes[name] = size;
    }
  }
  void SetQuota(int32_t total, int32_t available) override {
    S().quotaTotal = total;
    S().quotaAvailable = available;
  }
  void SetItem(StorePublishedFileId item, uint32_t state, const char* folder, uint32_t folderBytes,
               uint64_t sizeOnDisk, uint64_t downloaded, uint64_t total) override {
    Item& i = S().items[item];
    i.state = state;
    i.terminated = folder != nullptr;
    i.folder = folder != nullptr ? folder : std::string(folderBytes, 'f');
    i.sizeOnDisk = sizeOnDisk;
    i.downloaded = downloaded;
    i.total = total;
  }
  void SetSubscribed(const StorePublishedFileId* items, int32_t count, uint32_t reported) override {
    S().subscribed.assign(items, items + count);
    S().subscribedReported = reported;
  }
  void SetDetails(const SteamUGCDetails_t& details) override { S().details = details; }
  void SetQueryResults(uint32_t readable) override { S().queryReadable = readable; }
  void SetUpdateProgress(int32_t status, uint64_t processed, uint64_t total) override {
    S().progressStatus = status;
    S().progressProcessed = processed;
    S().progressTotal = total;
  }
  void SetScreenshotHandle(uint32_t handle) override { S().screenshotHandle = handle; }
  void SetLanguages(const char* current, const char* available) override {
    S().currentLanguage = current;
    S().availableLanguages = available;
  }
};
Control g_control;

void FakeUserStats::Control_QueueCallback(int32_t id, const void* data, int32_t size) {
  g_control.QueueCallback(id, data, size);
}

__attribute__((destructor)) void Unloaded() {
  if (g != nullptr && g->unloadCounter != nullptr) ++*g->unloadCounter;
  if (g != nullptr) free(g->unterminated);
  delete g;
  g = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exports

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT FakeStoreControl* FakeStore_Control() {
  return &g_control;
}

#ifndef FAKE_STORE_OMIT_Init
FAKE_EXPORT bool SteamAPI_Init() {
  Log("Init");
  return !S().refuseStartup;
}
#endif

#ifndef FAKE_STORE_OMIT_InitSafe
FAKE_EXPORT bool SteamAPI_InitSafe() {
  Log("InitSafe");
  return !S().refuseStartup;
}
#endif

#ifndef FAKE_STORE_OMIT_Client
FAKE_EXPORT StoreClient* SteamClient() {
  return &g_client;
}
#endif

#ifndef FAKE_STORE_OMIT_RunCallbacks
FAKE_EXPORT void SteamAPI_RunCallbacks() {
  Log("RunCallbacks");
  std::vector<QueuedResult> ready;
  ready.swap(S().queue);
  for (const QueuedResult& q : ready)
    Deliver(q);
}
#endif

#ifndef FAKE_STORE_OMIT_Shutdown
FAKE_EXPORT void SteamAPI_Shutdown() {
  Log("Shutdown");
  // The library lets go of every holder still registered and of what it had queued.
  S().callbacks.clear();
  S().callResults.clear();
  S().queue.clear();
  g_warningHook = nullptr;
}
#endif

#ifndef FAKE_STORE_OMIT_GetHSteamUser
FAKE_EXPORT StoreUserHandle SteamAPI_GetHSteamUser() {
  return 1;
}
#endif

#ifndef FAKE_STORE_OMIT_GetHSteamPipe
FAKE_EXPORT StorePipeHandle SteamAPI_GetHSteamPipe() {
  return 2;
}
#endif

#ifndef FAKE_STORE_OMIT_RegisterCallback
FAKE_EXPORT void SteamAPI_RegisterCallback(CCallbackBase* holder, int32_t id) {
  Log("RegisterCallback %d", id);
  holder->callbackFlags |= kCallbackRegistered;
  holder->callbackId = id;
  S().callbacks.push_back(holder);
}
#endif

#ifndef FAKE_STORE_OMIT_UnregisterCallback
FAKE_EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* holder) {
  Log("UnregisterCallback %d", holder->callbackId);
  holder->callbackFlags &= static_cast<uint8_t>(~kCallbackRegistered);
  for (auto it = S().callbacks.begin(); it != S().callbacks.end(); ++it) {
    if (*it == holder) {
      S().callbacks.erase(it);
      break;
    }
  }
}
#endif

#ifndef FAKE_STORE_OMIT_RegisterCallResult
FAKE_EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* holder, StoreCallHandle call) {
  Log("RegisterCallResult %d %llu", holder->callbackId, static_cast<unsigned long long>(call));
  holder->callbackFlags |= kCallbackRegistered;
  S().callResults[holder] = call;
}
#endif

#ifndef FAKE_STORE_OMIT_UnregisterCallResult
FAKE_EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* holder, StoreCallHandle call) {
  Log("UnregisterCallResult %d %llu", holder->callbackId, static_cast<unsigned long long>(call));
  holder->callbackFlags &= static_cast<uint8_t>(~kCallbackRegistered);
  auto it = S().callResults.find(holder);
  if (it != S().callResults.end() && it->second == call) S().callResults.erase(it);
}
#endif
