// What the store services share inside the library: the loaded exports, the interface context,
// the callback holders the library delivers through, the bounded copies of library texts and
// the services' start-up and shut-down steps. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/store_api.h"
#include "runtime/function.h"
#include "runtime/value.h"

// ---------------------------------------------------------------------------
// Library and context

// The eleven exports, all resolved or all null.
struct StoreExports {
  StoreApi_InitFn init = nullptr;
  StoreApi_InitFn initSafe = nullptr;
  StoreApi_ClientFn client = nullptr;
  StoreApi_RunCallbacksFn runCallbacks = nullptr;
  StoreApi_ShutdownFn shutdown = nullptr;
  StoreApi_UserFn user = nullptr;
  StoreApi_PipeFn pipe = nullptr;
  StoreApi_RegisterCallbackFn registerCallback = nullptr;
  StoreApi_UnregisterCallbackFn unregisterCallback = nullptr;
  StoreApi_RegisterCallResultFn registerCallResult = nullptr;
  StoreApi_UnregisterCallResultFn unregisterCallResult = nullptr;
};
const StoreExports& Store_Exports();

// True when the library is loaded and all exports are resolved; on failure the reason is set
// and the lines are logged.
bool LoadSteamLib();
// Frees the library when it is loaded and forgets its exports.
void UnloadSteamLib();
// The failure reason of the last start-up (null when none was recorded).
const char*& Store_FailureReason();
// Process-start state of the library part: waiting handlers dropped, the library unloaded, the
// missing-export flag and the reason cleared (tests).
void Store_ResetLibrary();

// The twenty interfaces in declaration order; an interface the library did not give stays null
// (and so does every one acquired after it). Those never called are kept as plain pointers.
struct SteamContext {
  StoreUser* user = nullptr;
  StoreFriends* friends = nullptr;
  StoreUtils* utils = nullptr;
  void* matchmaking = nullptr;
  StoreUserStats* userStats = nullptr;
  StoreApps* apps = nullptr;
  void* matchmakingServers = nullptr;
  void* networking = nullptr;
  StoreRemoteStorage* remoteStorage = nullptr;
  StoreScreenshots* screenshots = nullptr;
  void* http = nullptr;
  void* unifiedMessages = nullptr;
  void* controller = nullptr;
  StoreUgc* ugc = nullptr;
  void* appList = nullptr;
  void* music = nullptr;
  void* musicRemote = nullptr;
  void* htmlSurface = nullptr;
  void* inventory = nullptr;
  void* video = nullptr;
};
SteamContext& Store_Context();

// ---------------------------------------------------------------------------
// Callback holders

// A callback: registered for its id when made, unregistered when destroyed if the library marked
// it registered. Run(result) calls the owner's routine; a null result is ignored.
template <class Owner, class Result>
class StoreCallback final : public CCallbackBase {
 public:
  using Routine = void (Owner::*)(const Result& result);
  StoreCallback(int32_t id, Owner* owner, Routine routine) : owner_(owner), routine_(routine) {
    callbackId = id;
    if (Store_Exports().registerCallback != nullptr) Store_Exports().registerCallback(this, id);
  }
  ~StoreCallback() {
    if ((callbackFlags & kCallbackRegistered) != 0 && Store_Exports().unregisterCallback != nullptr)
      Store_Exports().unregisterCallback(this);
  }
  void Run(void* result, bool, StoreCallHandle) override { Run(result); }
  void Run(void* result) override {
    if (result != nullptr) (owner_->*routine_)(*static_cast<const Result*>(result));
  }
  int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(Result)); }

 private:
  Owner* owner_;
  Routine routine_;
};

// A call result: waits for one call at a time. A result for any other call, or when nothing is
// waited for, is ignored. Handlers are heap objects that usually delete themselves in their
// routine; those still waiting at shut-down are deleted there (Store_DeleteWaitingCallResults).
class StoreCallResult : public CCallbackBase {
 public:
  StoreCallResult(const StoreCallResult&) = delete;
  StoreCallResult& operator=(const StoreCallResult&) = delete;
  // Waits for `call` in place of the held one (unregistered first). A call of 0 registers
  // nothing, so no result ever comes for it.
  void Set(StoreCallHandle call);
  StoreCallHandle Held() const { return held_; }

  void Run(void* result, bool ioFailure, StoreCallHandle call) final;
  void Run(void* result) final;
  int GetCallbackSizeBytes() final { return size_; }

  // Unregisters a held call.
  virtual ~StoreCallResult();

 protected:
  StoreCallResult(int32_t id, int32_t size);
  // The routine: the held call is already clear; it may Set again or delete this.
  virtual void OnResult(const void* result, bool ioFailure) = 0;

 private:
  StoreCallHandle held_ = 0;
  int32_t size_;
};

// A call result over its result structure.
template <class Result>
class TypedCallResult : public StoreCallResult {
 protected:
  explicit TypedCallResult(int32_t id)
      : StoreCallResult(id, static_cast<int32_t>(sizeof(Result))) {}
  virtual void OnTypedResult(const Result& result, bool ioFailure) = 0;

 private:
  void OnResult(const void* result, bool ioFailure) final {
    OnTypedResult(*static_cast<const Result*>(result), ioFailure);
  }
};

// Deletes every call-result handler still waiting (shut-down, while the library is loaded).
void Store_DeleteWaitingCallResults();
// Handlers alive now (tests).
int32_t Store_WaitingCallResultCount();

// ---------------------------------------------------------------------------
// Event maps

// A store event's map (or a script's map the store fills), written in the order its keys are
// given: values through ds_map_add, so a key already there keeps its value.
class StoreEventMap {
 public:
  // A new map.
  StoreEventMap();
  // The script's map of that handle.
  explicit StoreEventMap(int32_t existing);
  StoreEventMap& Real(const char* key, double value);
  StoreEventMap& Int64(const char* key, int64_t value);
  StoreEventMap& String(const char* key, const char* text);
  // A list that the map then owns.
  StoreEventMap& List(const char* key, int32_t list);
  int32_t Handle() const { return handle_; }
  // Posts the map as a store event (Other event 69); the event owns it from then on.
  void Post();

 private:
  void Note(const char* key);
  int32_t handle_;
  size_t slot_ = 0;  // its list of recorded keys
};

// ---------------------------------------------------------------------------
// Local files

// The full path of a local file: in the save area when a file of that name exists there, else
// in the game's folder when it exists there. False when neither.
bool Store_FindLocalFile(const char* name, std::string* path);
// The same for a folder.
bool Store_FindLocalFolder(const char* name, std::string* path);

// ---------------------------------------------------------------------------
// Library texts

// The text at `text` as the library gave it, read up to its terminator but never more than
// `limit` bytes ("" for null): a text that is not terminated within the limit is cut there.
std::string Store_CopyText(const char* text, size_t limit);
// Copies into dst[0..size): at most size - 1 bytes of src (stopping at its terminator) and a
// terminator.
void Store_CopyInto(char* dst, size_t size, const char* src);

// ---------------------------------------------------------------------------
// Services

// "This game": the game id (or app id) equals the utilities interface's application id, with
// the high 32 bits zero. False without the utilities interface.
bool Store_IsThisGame(uint64_t gameId);

// Statistics and achievements with the leaderboard cache: the first service started and the
// first shut down, and the only one pumped every frame.
void Steam_UserStats_Init();
void Steam_UserStats_Pump();
void Steam_UserStats_Shutdown();
bool UserStats_Ready();
// The holder gone (unregistered while the library is loaded) and both flags clear, without the
// log lines (tests).
void UserStats_Reset();

// The services of the cloud, screenshots, friends and workshop, started and shut down after the
// statistics, in this order.
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
// Their holders gone without the log lines (tests).
void Friends_Reset();
void Workshop_Reset();

// The kind of every store event (Other event 69, ev_steam).
inline constexpr int32_t kAsyncKindStore = 69;

// Leaderboards: start-up (the cache, cleared), shut-down (the cache and the pending operations).
void Leaderboard_Startup();
void Leaderboard_Shutdown();
// The process-start state of the post id counter (tests).
void Leaderboard_ResetProcessState();
struct HTTP_REQ_CONTEXT;
// The completion routine of a download's request record: the "leaderboard_download" map.
int32_t Leaderboard_BuildDownloadEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut);

// The built-ins of each service (argument conversion and results of the registration list).
void F_SteamSetAchievement(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_SteamGetAchievement(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_SteamClearAchievement(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                             RValue* args);
void F_SteamSetStatInt(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);
void F_SteamSetStatFloat(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                         RValue* args);
void F_SteamSetStatAvgRate(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_SteamGetStatInt(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);
void F_SteamGetStatFloat(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                         RValue* args);
void F_SteamResetAllStats(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                          RValue* args);
void F_SteamResetAllStatsAchievements(RValue& result, CInstance* self, CInstance* other,
                                      int32_t argc, RValue* args);
void F_SteamStatsReady(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);

void F_SteamCreateLeaderboard(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                              RValue* args);
void F_SteamUploadScore(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                        RValue* args);
void F_SteamUploadScoreExt(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_SteamUploadScoreBuffer(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                              RValue* args);
void F_SteamUploadScoreBufferExt(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                 RValue* args);
void F_SteamDownloadScores(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_SteamDownloadScoresAroundUser(RValue& result, CInstance* self, CInstance* other,
                                     int32_t argc, RValue* args);
void F_SteamDownloadFriendsScores(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                  RValue* args);

// Cloud files.
void F_SteamIsCloudEnabledForAccount(RValue& result, CInstance* self, CInstance* other,
                                     int32_t argc, RValue* args);
void F_SteamIsCloudEnabledForApp(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                 RValue* args);
void F_SteamFileExists(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);
void F_SteamFilePersisted(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                          RValue* args);
void F_SteamFileDelete(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);
void F_SteamFileSize(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SteamGetQuotaTotal(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                          RValue* args);
void F_SteamGetQuotaFree(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                         RValue* args);
void F_SteamFileWrite(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args);
void F_SteamFileWriteFile(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                          RValue* args);
void F_SteamFileRead(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SteamFileShare(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args);
// Friends, overlay, screenshots, user and app queries.
void F_SteamIsUserLoggedOn(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_SteamGetUserSteamId(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_SteamGetUserAccountId(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                             RValue* args);
void F_SteamGetAppId(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SteamCurrentGameLanguage(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                RValue* args);
void F_SteamAvailableLanguages(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                               RValue* args);
void F_SteamGetPersonaName(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_SteamGetUserPersonaName(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                               RValue* args);
void F_SteamIsOverlayEnabled(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                             RValue* args);
void F_SteamIsOverlayActivated(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                               RValue* args);
void F_SteamActivateOverlay(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                            RValue* args);
void F_SteamActivateOverlayBrowser(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                   RValue* args);
void F_SteamActivateOverlayStore(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                 RValue* args);
void F_SteamActivateOverlayUser(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                RValue* args);
void F_SteamIsScreenshotRequested(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                  RValue* args);
void F_SteamSendScreenshot(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
// Workshop items.
void F_SteamUgcCreateItem(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                          RValue* args);
void F_SteamUgcStartItemUpdate(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                               RValue* args);
void F_SteamUgcSetItemTitle(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                            RValue* args);
void F_SteamUgcSetItemDescription(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                  RValue* args);
void F_SteamUgcSetItemVisibility(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                 RValue* args);
void F_SteamUgcSetItemTags(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void F_SteamUgcSetItemContent(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                              RValue* args);
void F_SteamUgcSetItemPreview(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                              RValue* args);
void F_SteamUgcSubmitItemUpdate(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                RValue* args);
void F_SteamUgcGetItemUpdateProgress(RValue& result, CInstance* self, CInstance* other,
                                     int32_t argc, RValue* args);
void F_SteamUgcSubscribeItem(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                             RValue* args);
void F_SteamUgcUnsubscribeItem(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                               RValue* args);
void F_SteamUgcNumSubscribedItems(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                  RValue* args);
void F_SteamUgcGetSubscribedItems(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                  RValue* args);
void F_SteamUgcGetItemInstallInfo(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                  RValue* args);
void F_SteamUgcGetItemUpdateInfo(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                 RValue* args);
void F_SteamUgcRequestItemDetails(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                  RValue* args);
void F_SteamUgcCreateQueryUser(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                               RValue* args);
void F_SteamUgcCreateQueryUserEx(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                 RValue* args);
void F_SteamUgcCreateQueryAll(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                              RValue* args);
void F_SteamUgcCreateQueryAllEx(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                RValue* args);
void F_SteamUgcQuerySetCloudFilenameFilter(RValue& result, CInstance* self, CInstance* other,
                                           int32_t argc, RValue* args);
void F_SteamUgcQuerySetMatchAnyTag(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                   RValue* args);
void F_SteamUgcQuerySetSearchText(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                  RValue* args);
void F_SteamUgcQuerySetRankedByTrendDays(RValue& result, CInstance* self, CInstance* other,
                                         int32_t argc, RValue* args);
void F_SteamUgcQueryAddRequiredTag(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                   RValue* args);
void F_SteamUgcQueryAddExcludedTag(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                   RValue* args);
void F_SteamUgcQuerySetReturnLongDescription(RValue& result, CInstance* self, CInstance* other,
                                             int32_t argc, RValue* args);
void F_SteamUgcQuerySetReturnTotalOnly(RValue& result, CInstance* self, CInstance* other,
                                       int32_t argc, RValue* args);
void F_SteamUgcQuerySetAllowCachedResponse(RValue& result, CInstance* self, CInstance* other,
                                           int32_t argc, RValue* args);
void F_SteamUgcSendQuery(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                         RValue* args);
void F_SteamUgcDownload(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                        RValue* args);

// What a built-in answers while the store is not started (and when the interface it calls was
// not acquired).
enum class StoreAbsent {
  kEmptyString,
  kInt64MinusOne,
  kUndefined,
  kZero,
  kMinusOne,
};
void Store_SetAbsent(RValue& result, StoreAbsent absent);
// True when the store is started; otherwise sets the absent result and returns false.
bool Store_Ready(RValue& result, StoreAbsent absent);
// True when the call has at least n arguments; otherwise raises "<name> :: takes n arguments".
bool Store_HasArgs(int32_t argc, int32_t n);
