// The store library's surface as the store services call it: the eleven C exports resolved by
// name, the client that hands out the interfaces by version text, the interfaces with the
// methods the services call, the callback base the library runs results through, and the result
// structures with the fields the services read. The library is loaded at run time (dlopen by
// absolute path); nothing here links it. Every text and count that comes back through these
// types is outside input.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Handles and ids

using StoreUserHandle = int32_t;        // the library's user handle
using StorePipeHandle = int32_t;        // the library's pipe handle
using StoreCallHandle = uint64_t;       // an asynchronous call; 0 = none (never answered)
using StoreLeaderboard = uint64_t;      // a leaderboard, known once a find succeeded
using StoreEntriesHandle = uint64_t;    // the entries of one download
using StoreUserId = uint64_t;           // a user's 64-bit id (account id in the low word)
using StoreAppId = uint32_t;            // an application id
using StorePublishedFileId = uint64_t;  // a workshop item
using StoreUgcHandle = uint64_t;        // a content file of the cloud or the workshop
using StoreUgcQueryHandle = uint64_t;   // a workshop query being set up
using StoreUgcUpdateHandle = uint64_t;  // a workshop item update being set up
using StoreScreenshotHandle = uint32_t;

// Result codes the services test.
inline constexpr int32_t kStoreResultOk = 1;
inline constexpr int32_t kStoreResultInvalidParam = 8;  // "some failed to validate"

// Leaderboard upload methods.
inline constexpr int32_t kStoreUploadKeepBest = 1;
inline constexpr int32_t kStoreUploadForceUpdate = 2;

// ---------------------------------------------------------------------------
// Callback base

// What the library calls to deliver a result. The library calls the three virtual operations in
// this slot order, so none may be added, removed or reordered, and the holders have no virtual
// destructor (the library never deletes them): run with result, failure flag and call; run with
// result; the result size.
class CCallbackBase {
 public:
  // A call result: the result of `call`, whose request failed to reach the store when ioFailure.
  virtual void Run(void* result, bool ioFailure, StoreCallHandle call) = 0;
  // A callback (and a call result's plain form).
  virtual void Run(void* result) = 0;
  // Bytes of the result structure this holder takes.
  virtual int GetCallbackSizeBytes() = 0;

  uint8_t callbackFlags = 0;  // bit 0 (kCallbackRegistered) is set by the library
  int32_t callbackId = 0;     // the id of the result structure

 protected:
  CCallbackBase() = default;
  ~CCallbackBase() = default;
  CCallbackBase(const CCallbackBase&) = delete;
  CCallbackBase& operator=(const CCallbackBase&) = delete;
};
inline constexpr uint8_t kCallbackRegistered = 0x01;

// ---------------------------------------------------------------------------
// Result structures (natural x86-64 layout; the sizes are the holders' result sizes). Flags are
// bytes, not bool: the library may hand any byte value.

// 1101: the current user's statistics arrived (or failed to).
struct UserStatsReceived_t {
  uint64_t gameId;
  int32_t result;
  uint64_t userId;
};
// 1102: a StoreStats request ended.
struct UserStatsStored_t {
  uint64_t gameId;
  int32_t result;
};
// 1103: an achievement was stored.
struct UserAchievementStored_t {
  uint64_t gameId;
  uint8_t groupAchievement;
  char achievementName[128];  // not terminated when full
  uint32_t currentProgress;
  uint32_t maxProgress;
};
// 1104: a find or find-or-create ended.
struct LeaderboardFindResult_t {
  StoreLeaderboard leaderboard;
  uint8_t found;  // 0: the leaderboard does not exist
};
// 1105: a download of entries ended.
struct LeaderboardScoresDownloaded_t {
  StoreLeaderboard leaderboard;
  StoreEntriesHandle entries;
  int32_t entryCount;  // any value: the library's
};
// 1106: an upload ended.
struct LeaderboardScoreUploaded_t {
  uint8_t success;
  StoreLeaderboard leaderboard;
  int32_t score;
  uint8_t scoreChanged;
  int32_t globalRankNew;
  int32_t globalRankPrevious;
};
// One downloaded entry.
struct LeaderboardEntry_t {
  StoreUserId user;
  int32_t globalRank;
  int32_t score;
  int32_t detailCount;  // words the library holds for the entry (any value)
  uint64_t ugc;
};
// 331: the overlay opened or closed.
struct GameOverlayActivated_t {
  uint8_t active;
};
// 2302: the player pressed the screenshot key (no fields).
struct ScreenshotRequested_t {};

// 1307: a cloud file was shared.
struct RemoteStorageFileShareResult_t {
  int32_t result;
  StoreUgcHandle file;
  char fileName[260];  // not terminated when full
};
// 3403: an item was created.
struct CreateItemResult_t {
  int32_t result;
  StorePublishedFileId publishedFileId;
  uint8_t userNeedsToAcceptAgreement;
};
// 3404: an item update was submitted.
struct SubmitItemUpdateResult_t {
  int32_t result;
  uint8_t userNeedsToAcceptAgreement;
};
// 1313 and 1315: a subscription or unsubscription ended.
struct RemoteStorageSubscribePublishedFileResult_t {
  int32_t result;
  StorePublishedFileId publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
  int32_t result;
  StorePublishedFileId publishedFileId;
};
// An item's details; every text may be unterminated when its array is full.
struct SteamUGCDetails_t {
  StorePublishedFileId publishedFileId;
  int32_t result;
  int32_t fileType;
  StoreAppId creatorAppId;
  StoreAppId consumerAppId;
  char title[129];
  char description[8000];
  StoreUserId steamIdOwner;
  uint32_t timeCreated;
  uint32_t timeUpdated;
  uint32_t timeAddedToUserList;
  int32_t visibility;
  uint8_t banned;
  uint8_t acceptedForUse;
  uint8_t tagsTruncated;
  char tags[1025];
  StoreUgcHandle file;
  StoreUgcHandle previewFile;
  char fileName[260];
  int32_t fileSize;
  int32_t previewFileSize;
  char url[256];
  uint32_t votesUp;
  uint32_t votesDown;
  float score;
  uint32_t numChildren;
};
// 3402: an item's details arrived.
struct SteamUGCRequestUGCDetailsResult_t {
  SteamUGCDetails_t details;
  uint8_t cachedData;
};
// 3401: a query ended; its results are read by index until the handle is released.
struct SteamUGCQueryCompleted_t {
  StoreUgcQueryHandle handle;
  int32_t result;
  uint32_t numResultsReturned;  // any value: the library's
  uint32_t totalMatchingResults;
  uint8_t cachedData;
};
// 1317: a content file was downloaded.
struct RemoteStorageDownloadUGCResult_t {
  int32_t result;
  StoreUgcHandle file;
  StoreAppId appId;
  int32_t sizeInBytes;
  char fileName[260];  // not terminated when full
  StoreUserId steamIdOwner;
};
// 1321 and 1322: an item was subscribed or unsubscribed outside the game.
struct RemoteStoragePublishedFileSubscribed_t {
  StorePublishedFileId publishedFileId;
  StoreAppId appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
  StorePublishedFileId publishedFileId;
  StoreAppId appId;
};
// 3405: an item was installed.
struct ItemInstalled_t {
  StoreAppId appId;
  StorePublishedFileId publishedFileId;
};
// The texts handed to SetItemTags.
struct SteamParamStringArray_t {
  const char** strings;
  int32_t count;
};

static_assert(sizeof(UserStatsReceived_t) == 24);
static_assert(sizeof(UserStatsStored_t) == 16);
static_assert(sizeof(UserAchievementStored_t) == 152);
static_assert(sizeof(LeaderboardFindResult_t) == 16);
static_assert(sizeof(LeaderboardScoresDownloaded_t) == 24);
static_assert(sizeof(LeaderboardScoreUploaded_t) == 32);
static_assert(sizeof(GameOverlayActivated_t) == 1);
static_assert(sizeof(ScreenshotRequested_t) == 1);
static_assert(sizeof(RemoteStorageFileShareResult_t) == 280);
static_assert(sizeof(CreateItemResult_t) == 24);
static_assert(sizeof(SubmitItemUpdateResult_t) == 8);
static_assert(sizeof(RemoteStorageSubscribePublishedFileResult_t) == 16);
static_assert(sizeof(RemoteStorageUnsubscribePublishedFileResult_t) == 16);
static_assert(sizeof(SteamUGCDetails_t) == 9776);
static_assert(sizeof(SteamUGCRequestUGCDetailsResult_t) == 9784);
static_assert(sizeof(SteamUGCQueryCompleted_t) == 24);
static_assert(sizeof(RemoteStorageDownloadUGCResult_t) == 296);
static_assert(sizeof(RemoteStoragePublishedFileSubscribed_t) == 16);
static_assert(sizeof(RemoteStoragePublishedFileUnsubscribed_t) == 16);
static_assert(sizeof(ItemInstalled_t) == 16);

// ---------------------------------------------------------------------------
// Interfaces (the library owns them; they live while it is started)

class StoreUser {
 public:
  virtual bool BLoggedOn() = 0;
  virtual StoreUserId GetSteamID() = 0;

 protected:
  ~StoreUser() = default;
};

class StoreFriends {
 public:
  virtual const char* GetPersonaName() = 0;
  virtual const char* GetFriendPersonaName(StoreUserId user) = 0;
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual void ActivateGameOverlayToUser(const char* dialog, StoreUserId user) = 0;
  virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
  virtual void ActivateGameOverlayToStore(StoreAppId app, int32_t flag) = 0;
  // True when the name must be fetched first (a later callback brings it).
  virtual bool RequestUserInformation(StoreUserId user, bool namesOnly) = 0;

 protected:
  ~StoreFriends() = default;
};

class StoreUtils {
 public:
  virtual StoreAppId GetAppID() = 0;
  virtual bool IsOverlayEnabled() = 0;

 protected:
  ~StoreUtils() = default;
};

class StoreApps {
 public:
  virtual const char* GetCurrentGameLanguage() = 0;
  virtual const char* GetAvailableGameLanguages() = 0;

 protected:
  ~StoreApps() = default;
};

class StoreUserStats {
 public:
  virtual bool RequestCurrentStats() = 0;
  virtual bool GetStat(const char* name, int32_t* value) = 0;
  virtual bool GetStat(const char* name, float* value) = 0;
  virtual bool SetStat(const char* name, int32_t value) = 0;
  virtual bool SetStat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float count, double seconds) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual StoreCallHandle FindOrCreateLeaderboard(const char* name, int32_t sortMethod,
                                                  int32_t displayType) = 0;
  virtual StoreCallHandle FindLeaderboard(const char* name) = 0;
  virtual const char* GetLeaderboardName(StoreLeaderboard leaderboard) = 0;
  virtual StoreCallHandle DownloadLeaderboardEntries(StoreLeaderboard leaderboard,
                                                     int32_t requestType, int32_t start,
                                                     int32_t end) = 0;
  // Fills *entry and up to maxDetails words of details.
  virtual bool GetDownloadedLeaderboardEntry(StoreEntriesHandle entries, int32_t index,
                                             LeaderboardEntry_t* entry, int32_t* details,
                                             int32_t maxDetails) = 0;
  virtual StoreCallHandle UploadLeaderboardScore(StoreLeaderboard leaderboard, int32_t method,
                                                 int32_t score, const int32_t* details,
                                                 int32_t detailCount) = 0;

 protected:
  ~StoreUserStats() = default;
};

class StoreRemoteStorage {
 public:
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  // Bytes read (the size asked when the whole file was read).
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual StoreCallHandle FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  virtual StoreCallHandle UGCDownloadToLocation(StoreUgcHandle content, const char* location,
                                                uint32_t priority) = 0;

 protected:
  ~StoreRemoteStorage() = default;
};

class StoreScreenshots {
 public:
  virtual StoreScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail,
                                                       int32_t width, int32_t height) = 0;
  // While hooked, the screenshot key is reported to the game instead of taking a picture.
  virtual void HookScreenshots(bool hook) = 0;

 protected:
  ~StoreScreenshots() = default;
};

class StoreUgc {
 public:
  virtual StoreUgcQueryHandle CreateQueryUserUGCRequest(uint32_t account, int32_t listType,
                                                        int32_t matchType, int32_t sortOrder,
                                                        StoreAppId creator, StoreAppId consumer,
                                                        uint32_t page) = 0;
  virtual StoreUgcQueryHandle CreateQueryAllUGCRequest(int32_t queryType, int32_t matchType,
                                                       StoreAppId creator, StoreAppId consumer,
                                                       uint32_t page) = 0;
  virtual StoreCallHandle SendQueryUGCRequest(StoreUgcQueryHandle query) = 0;
  virtual bool GetQueryUGCResult(StoreUgcQueryHandle query, uint32_t index,
                                 SteamUGCDetails_t* details) = 0;
  virtual bool ReleaseQueryUGCRequest(StoreUgcQueryHandle query) = 0;
  virtual bool AddRequiredTag(StoreUgcQueryHandle query, const char* tag) = 0;
  virtual bool AddExcludedTag(StoreUgcQueryHandle query, const char* tag) = 0;
  virtual bool SetReturnLongDescription(StoreUgcQueryHandle query, bool on) = 0;
  virtual bool SetReturnTotalOnly(StoreUgcQueryHandle query, bool on) = 0;
  virtual bool SetAllowCachedResponse(StoreUgcQueryHandle query, uint32_t maxAgeSeconds) = 0;
  virtual bool SetCloudFileNameFilter(StoreUgcQueryHandle query, const char* name) = 0;
  virtual bool SetMatchAnyTag(StoreUgcQueryHandle query, bool on) = 0;
  virtual bool SetSearchText(StoreUgcQueryHandle query, const char* text) = 0;
  virtual bool SetRankedByTrendDays(StoreUgcQueryHandle query, uint32_t days) = 0;
  virtual StoreCallHandle RequestUGCDetails(StorePublishedFileId item, uint32_t maxAgeSeconds) = 0;
  virtual StoreCallHandle CreateItem(StoreAppId consumer, int32_t fileType) = 0;
  virtual StoreUgcUpdateHandle StartItemUpdate(StoreAppId consumer, StorePublishedFileId item) = 0;
  virtual bool SetItemTitle(StoreUgcUpdateHandle update, const char* title) = 0;
  virtual bool SetItemDescription(StoreUgcUpdateHandle update, const char* description) = 0;
  virtual bool SetItemVisibility(StoreUgcUpdateHandle update, int32_t visibility) = 0;
  virtual bool SetItemTags(StoreUgcUpdateHandle update, const SteamParamStringArray_t* tags) = 0;
  virtual bool SetItemContent(StoreUgcUpdateHandle update, const char* folder) = 0;
  virtual bool SetItemPreview(StoreUgcUpdateHandle update, const char* file) = 0;
  virtual StoreCallHandle SubmitItemUpdate(StoreUgcUpdateHandle update, const char* note) = 0;
  // The update's status number.
  virtual int32_t GetItemUpdateProgress(StoreUgcUpdateHandle update, uint64_t* processed,
                                        uint64_t* total) = 0;
  virtual StoreCallHandle SubscribeItem(StorePublishedFileId item) = 0;
  virtual StoreCallHandle UnsubscribeItem(StorePublishedFileId item) = 0;
  virtual uint32_t GetNumSubscribedItems() = 0;
  // Writes up to max ids; answers how many it wrote.
  virtual uint32_t GetSubscribedItems(StorePublishedFileId* items, uint32_t max) = 0;
  // Item state bits: 2 legacy, 4 installed, 8 needs update, 16 downloading, 32 pending.
  virtual uint32_t GetItemState(StorePublishedFileId item) = 0;
  // Writes the install folder into folder[0..folderSize), terminated only when it fits.
  virtual bool GetItemInstallInfo(StorePublishedFileId item, uint64_t* sizeOnDisk, char* folder,
                                  uint32_t folderSize, uint32_t* timeStamp) = 0;
  virtual bool GetItemDownloadInfo(StorePublishedFileId item, uint64_t* downloaded,
                                   uint64_t* total) = 0;

 protected:
  ~StoreUgc() = default;
};

// Hands out the interfaces by version text; null when the library has none of that version.
class StoreClient {
 public:
  virtual StoreUser* GetUser(StoreUserHandle user, StorePipeHandle pipe, const char* version) = 0;
  virtual StoreFriends* GetFriends(StoreUserHandle user, StorePipeHandle pipe,
                                   const char* version) = 0;
  virtual StoreUtils* GetUtils(StorePipeHandle pipe, const char* version) = 0;
  virtual StoreUserStats* GetUserStats(StoreUserHandle user, StorePipeHandle pipe,
                                       const char* version) = 0;
  virtual StoreApps* GetApps(StoreUserHandle user, StorePipeHandle pipe, const char* version) = 0;
  virtual StoreRemoteStorage* GetRemoteStorage(StoreUserHandle user, StorePipeHandle pipe,
                                               const char* version) = 0;
  virtual StoreScreenshots* GetScreenshots(StoreUserHandle user, StorePipeHandle pipe,
                                           const char* version) = 0;
  virtual StoreUgc* GetUgc(StoreUserHandle user, StorePipeHandle pipe, const char* version) = 0;
  // The interfaces the services acquire but never call (matchmaking, networking, HTTP, ...).
  virtual void* GetOther(StoreUserHandle user, StorePipeHandle pipe, const char* version) = 0;
  virtual void SetWarningMessageHook(void (*hook)(int32_t severity, const char* text)) = 0;

 protected:
  ~StoreClient() = default;
};

// ---------------------------------------------------------------------------
// The library's exports, in the order they are looked up

extern "C" {
using StoreApi_InitFn = bool (*)();
using StoreApi_ClientFn = StoreClient* (*)();
using StoreApi_RunCallbacksFn = void (*)();
using StoreApi_ShutdownFn = void (*)();
using StoreApi_UserFn = StoreUserHandle (*)();
using StoreApi_PipeFn = StorePipeHandle (*)();
using StoreApi_RegisterCallbackFn = void (*)(CCallbackBase* holder, int32_t id);
using StoreApi_UnregisterCallbackFn = void (*)(CCallbackBase* holder);
using StoreApi_RegisterCallResultFn = void (*)(CCallbackBase* holder, StoreCallHandle call);
using StoreApi_UnregisterCallResultFn = void (*)(CCallbackBase* holder, StoreCallHandle call);
}

inline constexpr const char* kStoreExportNames[] = {
    "SteamAPI_Init",
    "SteamAPI_InitSafe",
    "SteamClient",
    "SteamAPI_RunCallbacks",
    "SteamAPI_Shutdown",
    "SteamAPI_GetHSteamUser",
    "SteamAPI_GetHSteamPipe",
    "SteamAPI_RegisterCallback",
    "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult",
    "SteamAPI_UnregisterCallResult",
};
inline constexpr size_t kStoreExportCount = sizeof kStoreExportNames / sizeof kStoreExportNames[0];
static_assert(kStoreExportCount == 11);
