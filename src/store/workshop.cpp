// Workshop items: creating and updating items, subscriptions, install and download state, item
// details and queries, content downloads into the save area, the three item callbacks, and the
// install folders of subscribed items joined to the allowed write paths.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/async_events.h"
#include "data/ds.h"
#include "data/file_support.h"
#include "data/files.h"
#include "data/paths.h"
#include "data/text_helpers.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "store/store.h"
#include "store_internal.h"

namespace {

// Bounds against counts the library may give near 2^32.
constexpr uint32_t kMaxQueryResults = 1000;      // maps one query event lists
constexpr uint32_t kMaxSubscribedItems = 65536;  // ids fetched at once
constexpr size_t kMaxDestinationText = 1023;     // the destination a download keeps
constexpr size_t kMaxLocationText = 2047;        // save-area root and destination together
constexpr uint32_t kFolderBytesStartUp = 1024;   // install folders asked at start-up
constexpr uint32_t kFolderBytesBuiltIn = 512;    // install folders asked by the built-in

// Item state bits.
constexpr uint32_t kItemLegacy = 2;
constexpr uint32_t kItemInstalled = 4;
constexpr uint32_t kItemNeedsUpdate = 8;
constexpr uint32_t kItemDownloading = 16;
constexpr uint32_t kItemDownloadPending = 32;

// The three item callbacks side by side, registered in declaration order.
struct CUGCCallbacks {
  void OnItemSubscribed(const RemoteStoragePublishedFileSubscribed_t& result);
  void OnItemUnsubscribed(const RemoteStoragePublishedFileUnsubscribed_t& result);
  void OnItemInstalled(const ItemInstalled_t& result);

  StoreCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> subscribed{
      1321, this, &CUGCCallbacks::OnItemSubscribed};
  StoreCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> unsubscribed{
      1322, this, &CUGCCallbacks::OnItemUnsubscribed};
  StoreCallback<CUGCCallbacks, ItemInstalled_t> installed{3405, this,
                                                          &CUGCCallbacks::OnItemInstalled};
};
std::unique_ptr<CUGCCallbacks> g_callbacks;

// The result of an event: 0 after an IO failure, else the store's code.
double ResultOf(int32_t result, bool ioFailure) {
  return ioFailure ? 0.0 : static_cast<double>(result);
}

// A text field of a result structure: read no further than its array.
template <size_t N>
std::string Field(const char (&text)[N]) {
  return Store_CopyText(text, N);
}

// True for a path with a ".." component.
bool HasParentSegment(const std::string& path) {
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find_first_of("/\\", at);
    if (end == std::string::npos) end = path.size();
    if (path.compare(at, end - at, "..") == 0 && end - at == 2) return true;
    at = end + 1;
  }
  return false;
}

// Joins an install folder to the allowed write paths. The folder comes from the library: it must
// have ended inside the buffer it was written into (a cut folder names another, possibly
// broader, one), be absolute, not the root, free of ".." and an existing directory. A legacy
// item's entry is the directory that holds its file.
void AllowFolder(const char* buffer, uint32_t size, uint32_t state) {
  if (memchr(buffer, '\0', size) == nullptr) {
    DebugConsole->Print("Workshop Item folder not terminated, not added to whitelist\n");
    return;
  }
  std::string folder = buffer;
  if ((state & kItemLegacy) != 0) folder = Path_ExtractDirectory(folder, false);
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  if (trimmed.empty() || trimmed[0] != '/' || trimmed == "/" || HasParentSegment(trimmed) ||
      !Directory_Exists(trimmed)) {
    DebugConsole->Print("Workshop Item folder not added to whitelist: %s\n", folder.c_str());
    return;
  }
  if (LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, folder.c_str())) return;
  DebugConsole->Print("Adding Workshop Item to whitelist: %s\n", folder.c_str());
  LoadSave_AddAllowedPath(ALLOWED_WRITE_PATHS, folder.c_str(), true);
}

void AllowItemFolder(StoreUgc* ugc, StorePublishedFileId id) {
  const uint32_t state = ugc->GetItemState(id);
  uint64_t sizeOnDisk = 0;
  uint32_t stamp = 0;
  char folder[kFolderBytesStartUp] = {};
  if (ugc->GetItemInstallInfo(id, &sizeOnDisk, folder, sizeof folder, &stamp))
    AllowFolder(folder, sizeof folder, state);
}

// The subscribed item ids, at most kMaxSubscribedItems of them.
std::vector<StorePublishedFileId> SubscribedItems(StoreUgc* ugc, uint32_t count) {
  if (count > kMaxSubscribedItems) {
    DebugConsole->Print("Steam UGC - %u subscribed items, only the first %u are read\n", count,
                        kMaxSubscribedItems);
    count = kMaxSubscribedItems;
  }
  std::vector<StorePublishedFileId> ids(count);
  const uint32_t got = ugc->GetSubscribedItems(ids.data(), count);
  ids.resize(std::min(got, count));
  return ids;
}

// The 27 keys of an item's details.
void FillDetails(StoreEventMap& map, const SteamUGCDetails_t& d) {
  map.Int64("published_file_id", static_cast<int64_t>(d.publishedFileId))
      .Real("result", d.result)
      .Real("file_type", d.fileType)
      .Real("creator_app_id", d.creatorAppId)
      .Real("consumer_app_id", d.consumerAppId)
      .String("title", Field(d.title).c_str())
      .String("description", Field(d.description).c_str())
      .Int64("steam_id_owner", static_cast<int64_t>(d.steamIdOwner))
      .Real("time_created", d.timeCreated)
      .Real("time_updated", d.timeUpdated)
      .Real("time_added_to_user_list", d.timeAddedToUserList)
      .Real("visibility", d.visibility)
      .Real("banned", d.banned != 0 ? 1.0 : 0.0)
      .Real("accepted_for_use", d.acceptedForUse != 0 ? 1.0 : 0.0)
      .Real("tags_truncated", d.tagsTruncated != 0 ? 1.0 : 0.0)
      .String("tags", Field(d.tags).c_str())
      .Int64("handle_file", static_cast<int64_t>(d.file))
      .Int64("handle_preview_file", static_cast<int64_t>(d.previewFile))
      .String("filename", Field(d.fileName).c_str())
      .Real("file_size", d.fileSize)
      .Real("preview_file_size", d.previewFileSize)
      .String("url", Field(d.url).c_str())
      .Real("votes_up", d.votesUp)
      .Real("votes_down", d.votesDown)
      .Real("score", d.score)
      .Real("num_children", d.numChildren)
      .Real("account_id_owner", static_cast<uint32_t>(d.steamIdOwner));
}

// ---------------------------------------------------------------------------
// Call-result handlers: each posts its event and deletes itself.

template <class Result>
class RequestHandler : public TypedCallResult<Result> {
 public:
  RequestHandler(int32_t id, int32_t request) : TypedCallResult<Result>(id), request_(request) {}

 protected:
  // A new event map with its type and request id.
  StoreEventMap Event(const char* type) const {
    StoreEventMap map;
    map.String("event_type", type).Real("id", request_);
    return map;
  }
  int32_t request_;
};

class CCreateItemResultHandler final : public RequestHandler<CreateItemResult_t> {
 public:
  explicit CCreateItemResultHandler(int32_t request) : RequestHandler(3403, request) {}

 private:
  void OnTypedResult(const CreateItemResult_t& r, bool io) override {
    StoreEventMap map = Event("ugc_create_item");
    // The agreement flag is read after an IO failure too.
    map.Real("result", ResultOf(r.result, io))
        .Real("legal_agreement_required", r.userNeedsToAcceptAgreement != 0 ? 1.0 : 0.0)
        .Int64("published_file_id", static_cast<int64_t>(r.publishedFileId))
        .Post();
    delete this;
  }
};

class CSubmitItemUpdateResultHandler final : public RequestHandler<SubmitItemUpdateResult_t> {
 public:
  explicit CSubmitItemUpdateResultHandler(int32_t request) : RequestHandler(3404, request) {}

 private:
  void OnTypedResult(const SubmitItemUpdateResult_t& r, bool io) override {
    Event("ugc_update_item")
        .Real("result", ResultOf(r.result, io))
        .Real("legal_agreement_required", r.userNeedsToAcceptAgreement != 0 ? 1.0 : 0.0)
        .Post();
    delete this;
  }
};

template <class Result, int32_t kId>
class SubscriptionHandler final : public RequestHandler<Result> {
 public:
  SubscriptionHandler(int32_t request, const char* type)
      : RequestHandler<Result>(kId, request), type_(type) {}

 private:
  void OnTypedResult(const Result& r, bool io) override {
    this->Event(type_)
        .Real("result", ResultOf(r.result, io))
        .Int64("published_file_id", static_cast<int64_t>(r.publishedFileId))
        .Post();
    delete this;
  }
  const char* type_;
};
using CSubscribeItemResultHandler =
    SubscriptionHandler<RemoteStorageSubscribePublishedFileResult_t, 1313>;
using CUnsubscribeItemResultHandler =
    SubscriptionHandler<RemoteStorageUnsubscribePublishedFileResult_t, 1315>;

class CRequestUGCDetailsResultHandler final
    : public RequestHandler<SteamUGCRequestUGCDetailsResult_t> {
 public:
  explicit CRequestUGCDetailsResultHandler(int32_t request) : RequestHandler(3402, request) {}

 private:
  void OnTypedResult(const SteamUGCRequestUGCDetailsResult_t& r, bool io) override {
    StoreEventMap map = Event("ugc_item_details");
    const double result = ResultOf(r.details.result, io);
    map.Real("result", result).Real("cached_data", r.cachedData != 0 ? 1.0 : 0.0);
    if (result == kStoreResultOk) FillDetails(map, r.details);
    map.Post();
    delete this;
  }
};

class CQueryUGCResultHandler final : public RequestHandler<SteamUGCQueryCompleted_t> {
 public:
  explicit CQueryUGCResultHandler(int32_t request) : RequestHandler(3401, request) {}

 private:
  void OnTypedResult(const SteamUGCQueryCompleted_t& r, bool io) override {
    StoreEventMap map = Event("ugc_query");
    const double result = ResultOf(r.result, io);
    map.Real("result", result)
        .Real("num_results", r.numResultsReturned)
        .Real("total_matching", r.totalMatchingResults)
        .Int64("ugc_query_handle", static_cast<int64_t>(r.handle))
        .Real("cached_data", r.cachedData != 0 ? 1.0 : 0.0);
    StoreUgc* ugc = Store_Context().ugc;
    if (result == kStoreResultOk && r.numResultsReturned > 0 && ugc != nullptr) {
      uint32_t count = r.numResultsReturned;
      if (count > kMaxQueryResults) {
        DebugConsole->Print("Steam UGC - query of %u results, only the first %u are listed\n",
                            count, kMaxQueryResults);
        count = kMaxQueryResults;
      }
      const int32_t list = DsList_Create();
      map.List("results_list", list);
      auto details = std::make_unique<SteamUGCDetails_t>();
      for (uint32_t i = 0; i < count; ++i) {
        *details = SteamUGCDetails_t{};
        if (!ugc->GetQueryUGCResult(r.handle, i, details.get())) continue;
        StoreEventMap item;
        FillDetails(item, *details);
        DsList_AddMapIndex(list, item.Handle());
      }
    }
    // The handle is let go before scripts see it.
    if (ugc != nullptr) ugc->ReleaseQueryUGCRequest(r.handle);
    map.Post();
    delete this;
  }
};

class CUGCDownloadResultHandler final : public RequestHandler<RemoteStorageDownloadUGCResult_t> {
 public:
  CUGCDownloadResultHandler(int32_t request, const std::string& destination)
      : RequestHandler(1317, request), destination_(destination.substr(0, kMaxDestinationText)) {}

 private:
  void OnTypedResult(const RemoteStorageDownloadUGCResult_t& r, bool io) override {
    Event("ugc_download")
        .Real("result", ResultOf(r.result, io))
        .String("original_filename", Field(r.fileName).c_str())
        .String("dest_filename", destination_.c_str())
        .Int64("ugc_handle", static_cast<int64_t>(r.file))
        .Post();
    delete this;
  }
  std::string destination_;
};

void CUGCCallbacks::OnItemSubscribed(const RemoteStoragePublishedFileSubscribed_t& r) {
  if (!Store_IsThisGame(r.appId)) return;
  DebugConsole->Print("Steam UGC - an item was subscribed (%ld)\n",
                      static_cast<long>(static_cast<uint32_t>(r.publishedFileId)));
  StoreEventMap map;
  map.String("event_type", "ugc_item_subscribed")
      .Int64("published_file_id", static_cast<int64_t>(r.publishedFileId))
      .Post();
}

void CUGCCallbacks::OnItemUnsubscribed(const RemoteStoragePublishedFileUnsubscribed_t& r) {
  if (!Store_IsThisGame(r.appId)) return;
  DebugConsole->Print("Steam UGC - an item was unsubscribed (%ld)\n",
                      static_cast<long>(static_cast<uint32_t>(r.publishedFileId)));
  StoreEventMap map;
  map.String("event_type", "ugc_item_unsubscribed")
      .Int64("published_file_id", static_cast<int64_t>(r.publishedFileId))
      .Post();
}

void CUGCCallbacks::OnItemInstalled(const ItemInstalled_t& r) {
  if (!Store_IsThisGame(r.appId)) return;
  DebugConsole->Print("SteamUGC - an item was installed (%x)\n",
                      static_cast<uint32_t>(r.publishedFileId));
  if (StoreUgc* ugc = Store_Context().ugc) AllowItemFolder(ugc, r.publishedFileId);
  StoreEventMap map;
  map.String("event_type", "ugc_item_installed")
      .Int64("published_file_id", static_cast<int64_t>(r.publishedFileId))
      .Post();
}

// ---------------------------------------------------------------------------
// Built-in helpers

// The UGC interface when the store is started and has it, with n arguments; otherwise the
// absent result is set (or the argument error raised) and null returned.
StoreUgc* Ugc(RValue& result, StoreAbsent absent, int32_t argc, int32_t n) {
  if (!Store_Ready(result, absent)) return nullptr;
  StoreUgc* ugc = Store_Context().ugc;
  if (ugc == nullptr) {
    Store_SetAbsent(result, absent);
    return nullptr;
  }
  return Store_HasArgs(argc, n) ? ugc : nullptr;
}

// The script's map for a writing built-in: -1 (or any negative index) for none; a live map is
// cleared. An index that names no map raises the containers' error and gives -1.
int32_t ScriptMap(int32_t index) {
  if (index < 0) return -1;
  if (DsMap_Get(index) == nullptr) {
    Error_Runtime("%s", kDsBadHandle);
    return -1;
  }
  AsyncMap_Clear(index);
  return index;
}

// Starts a request: the handler waits for the call; the request id is the script's answer.
template <class Handler, typename... Extra>
void Request(RValue& result, StoreCallHandle (*issue)(StoreUgc*, const RValue*), StoreUgc* ugc,
             const RValue* args, Extra&&... extra) {
  const int32_t request = AsyncEvent_TakeId();
  auto* handler = new Handler(request, std::forward<Extra>(extra)...);
  handler->Set(issue(ugc, args));
  RValue_SetReal(result, request);
}

// A setter on an update or query handle (argument 0): 1 when the store accepts it.
template <typename Set>
void Setter(RValue& result, int32_t argc, RValue* args, Set set) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 2);
  if (ugc == nullptr) return;
  const auto handle = static_cast<uint64_t>(Arg_GetInt64(args, 0));
  RValue_SetReal(result, set(ugc, handle) ? 1.0 : 0.0);
}

const char* UpdateStatusText(int32_t status) {
  static const char* const kTexts[] = {
      "Invalid",          "PreparingConfig",      "PreparingContent",
      "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
  return status >= 0 && status < 6 ? kTexts[status] : "unknown";
}

// A destination inside the save area: relative, without "..", accepted by the file layer's
// save-path rules, and short enough. The location handed to the library is the save-area root
// followed by it.
bool DownloadLocation(const std::string& destination, std::string* location) {
  if (destination.empty() || destination[0] == '/' || destination[0] == '\\' ||
      HasParentSegment(destination))
    return false;
  std::string resolved;
  if (LoadSave_ResolveSavePath(resolved, destination.c_str()) != 0 || resolved.empty())
    return false;
  const std::string root = Paths_GetSaveAreaRoot();
  if (root.empty()) return false;
  *location = root + destination;
  return location->size() <= kMaxLocationText;
}

}  // namespace

void Steam_UGC_Init() {
  g_callbacks = std::make_unique<CUGCCallbacks>();
  if (StoreUser* user = Store_Context().user; user != nullptr && user->BLoggedOn())
    DebugConsole->Print("Logged in steam user id %ld\n",
                        static_cast<long>(static_cast<uint32_t>(user->GetSteamID())));
  StoreUgc* ugc = Store_Context().ugc;
  if (ugc == nullptr) {
    DebugConsole->Print("SteamUGC is NULL, stopping init\n");
    return;
  }
  const uint32_t count = ugc->GetNumSubscribedItems();
  DebugConsole->Print("Found %d subscribed items\n", static_cast<int32_t>(count));
  if (count == 0) return;
  for (StorePublishedFileId id : SubscribedItems(ugc, count))
    AllowItemFolder(ugc, id);
}

void Steam_UGC_Shutdown() {
  g_callbacks.reset();
}

// ---------------------------------------------------------------------------
// Built-ins

void F_SteamUgcCreateItem(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 2);
  if (ugc == nullptr) return;
  Request<CCreateItemResultHandler>(
      result,
      [](StoreUgc* u, const RValue* a) {
        return u->CreateItem(static_cast<StoreAppId>(Arg_GetInt32(a, 0)), Arg_GetInt32(a, 1));
      },
      ugc, args);
}

void F_SteamUgcStartItemUpdate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kUndefined, argc, 2);
  if (ugc == nullptr) return;
  const auto app = static_cast<StoreAppId>(Arg_GetInt32(args, 0));
  const auto item = static_cast<StorePublishedFileId>(Arg_GetInt64(args, 1));
  RValue_SetInt64(result, static_cast<int64_t>(ugc->StartItemUpdate(app, item)));
}

void F_SteamUgcSetItemTitle(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Setter(result, argc, args,
         [&](StoreUgc* u, uint64_t h) { return u->SetItemTitle(h, Arg_GetString(args, 1)); });
}

void F_SteamUgcSetItemDescription(RValue& result, CInstance*, CInstance*, int32_t argc,
                                  RValue* args) {
  Setter(result, argc, args,
         [&](StoreUgc* u, uint64_t h) { return u->SetItemDescription(h, Arg_GetString(args, 1)); });
}

void F_SteamUgcSetItemVisibility(RValue& result, CInstance*, CInstance*, int32_t argc,
                                 RValue* args) {
  Setter(result, argc, args,
         [&](StoreUgc* u, uint64_t h) { return u->SetItemVisibility(h, Arg_GetInt32(args, 1)); });
}

// The strings of an array, in order (other elements skipped); anything but an array, or an
// array without strings, answers 0 without a call.
void F_SteamUgcSetItemTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Setter(result, argc, args, [&](StoreUgc* u, uint64_t h) {
    if (args[1].Kind() != VALUE_ARRAY || args[1].arr == nullptr) return false;
    RefDynamicArrayOfRValue* array = args[1].arr;
    std::vector<const char*> tags;
    for (int32_t i = 0; i < Array_GetLength(array); ++i) {
      const RValue* item = Array_GetElement(array, i);
      if (item->Kind() == VALUE_STRING) tags.push_back(RValue_StringOrEmpty(*item));
    }
    if (tags.empty()) return false;
    const SteamParamStringArray_t strings{tags.data(), static_cast<int32_t>(tags.size())};
    return u->SetItemTags(h, &strings);
  });
}

void F_SteamUgcSetItemContent(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Setter(result, argc, args, [&](StoreUgc* u, uint64_t h) {
    const std::string folder = Arg_GetString(args, 1);
    std::string path;
    if (!Store_FindLocalFolder(folder.c_str(), &path)) {
      DebugConsole->Print("ERROR:failed to find content directory %s\n", folder.c_str());
      return false;
    }
    DebugConsole->Print("Found content directory: %s\n", path.c_str());
    const bool ok = u->SetItemContent(h, path.c_str());
    DebugConsole->Print("SetItemContent result=%d\n", ok ? 1 : 0);
    return ok;
  });
}

void F_SteamUgcSetItemPreview(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Setter(result, argc, args, [&](StoreUgc* u, uint64_t h) {
    const std::string file = Arg_GetString(args, 1);
    std::string path;
    if (!Store_FindLocalFile(file.c_str(), &path)) {
      DebugConsole->Print("ERROR:failed to find preview file %s\n", file.c_str());
      return false;
    }
    DebugConsole->Print("found preview file: %s\n", path.c_str());
    const bool ok = u->SetItemPreview(h, path.c_str());
    DebugConsole->Print("SetItemPreview result=%d\n", ok ? 1 : 0);
    return ok;
  });
}

void F_SteamUgcSubmitItemUpdate(RValue& result, CInstance*, CInstance*, int32_t argc,
                                RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 2);
  if (ugc == nullptr) return;
  Request<CSubmitItemUpdateResultHandler>(
      result,
      [](StoreUgc* u, const RValue* a) {
        const auto handle = static_cast<uint64_t>(Arg_GetInt64(a, 0));
        return u->SubmitItemUpdate(handle, Arg_GetString(a, 1));
      },
      ugc, args);
}

void F_SteamUgcGetItemUpdateProgress(RValue& result, CInstance*, CInstance*, int32_t argc,
                                     RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 2);
  if (ugc == nullptr) return;
  const auto handle = static_cast<uint64_t>(Arg_GetInt64(args, 0));
  const int32_t index = Arg_GetInt32(args, 1);
  uint64_t processed = 0, total = 0;
  const int32_t status = ugc->GetItemUpdateProgress(handle, &processed, &total);
  const int32_t map = ScriptMap(index);
  if (map >= 0) {
    StoreEventMap(map)
        .Real("status_code", status)
        .String("status_string", UpdateStatusText(status))
        .Real("bytes_processed", static_cast<double>(processed))
        .Real("bytes_total", static_cast<double>(total));
  }
  RValue_SetReal(result, 1.0);
}

void F_SteamUgcSubscribeItem(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 1);
  if (ugc == nullptr) return;
  Request<CSubscribeItemResultHandler>(
      result,
      [](StoreUgc* u, const RValue* a) {
        return u->SubscribeItem(static_cast<StorePublishedFileId>(Arg_GetInt64(a, 0)));
      },
      ugc, args, "ugc_subscribe_item");
}

void F_SteamUgcUnsubscribeItem(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 1);
  if (ugc == nullptr) return;
  Request<CUnsubscribeItemResultHandler>(
      result,
      [](StoreUgc* u, const RValue* a) {
        return u->UnsubscribeItem(static_cast<StorePublishedFileId>(Arg_GetInt64(a, 0)));
      },
      ugc, args, "ugc_unsubscribe_item");
}

void F_SteamUgcNumSubscribedItems(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 0);
  if (ugc == nullptr) return;
  RValue_SetReal(result, ugc->GetNumSubscribedItems());
}

void F_SteamUgcGetSubscribedItems(RValue& result, CInstance*, CInstance*, int32_t argc,
                                  RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 1);
  if (ugc == nullptr) return;
  const int32_t list = Arg_GetInt32(args, 0);
  const uint32_t count = ugc->GetNumSubscribedItems();
  RValue_SetReal(result, 0.0);
  if (list < 0) return;
  if (DsList_Find(list) == nullptr) {
    Error_Runtime("%s", kDsBadHandle);
    return;
  }
  DsList_ClearByIndex(list);
  if (count == 0) return;
  const std::vector<StorePublishedFileId> ids = SubscribedItems(ugc, count);
  for (StorePublishedFileId id : ids)
    DsList_AddInt64(list, static_cast<int64_t>(id));
  RValue_SetReal(result, static_cast<double>(ids.size()));
}

void F_SteamUgcGetItemInstallInfo(RValue& result, CInstance*, CInstance*, int32_t argc,
                                  RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 2);
  if (ugc == nullptr) return;
  const auto item = static_cast<StorePublishedFileId>(Arg_GetInt64(args, 0));
  const int32_t index = Arg_GetInt32(args, 1);
  const uint32_t state = ugc->GetItemState(item);
  uint64_t sizeOnDisk = 0;
  uint32_t stamp = 0;
  char folder[kFolderBytesBuiltIn] = {};
  const bool ok = ugc->GetItemInstallInfo(item, &sizeOnDisk, folder, sizeof folder, &stamp);
  const int32_t map = ScriptMap(index);
  if (map >= 0 && ok) {
    StoreEventMap(map)
        .Real("size_on_disk", static_cast<double>(sizeOnDisk))
        .Real("legacy_item", (state & kItemLegacy) != 0 ? 1.0 : 0.0)
        .String("folder", Field(folder).c_str());
  }
  if (ok) AllowFolder(folder, sizeof folder, state);
  RValue_SetReal(result, ok ? 1.0 : 0.0);
}

void F_SteamUgcGetItemUpdateInfo(RValue& result, CInstance*, CInstance*, int32_t argc,
                                 RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 2);
  if (ugc == nullptr) return;
  const auto item = static_cast<StorePublishedFileId>(Arg_GetInt64(args, 0));
  const int32_t index = Arg_GetInt32(args, 1);
  uint64_t downloaded = 0, total = 0;
  const bool ok = ugc->GetItemDownloadInfo(item, &downloaded, &total);
  const uint32_t state = ugc->GetItemState(item);
  const int32_t map = ScriptMap(index);
  if (map >= 0 && ok) {
    auto bit = [state](uint32_t b) { return (state & b) != 0 ? 1.0 : 0.0; };
    StoreEventMap(map)
        .Real("needs_update", bit(kItemNeedsUpdate))
        .Real("is_downloading", bit(kItemDownloading))
        .Real("bytes_downloaded", static_cast<double>(downloaded))
        .Real("bytes_total", static_cast<double>(total))
        .Real("is_legacy", bit(kItemLegacy))
        .Real("is_download_pending", bit(kItemDownloadPending))
        .Real("is_installed", bit(kItemInstalled));
  }
  RValue_SetReal(result, ok ? 1.0 : 0.0);
}

void F_SteamUgcRequestItemDetails(RValue& result, CInstance*, CInstance*, int32_t argc,
                                  RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 2);
  if (ugc == nullptr) return;
  Request<CRequestUGCDetailsResultHandler>(
      result,
      [](StoreUgc* u, const RValue* a) {
        const auto item = static_cast<StorePublishedFileId>(Arg_GetInt64(a, 0));
        return u->RequestUGCDetails(item, static_cast<uint32_t>(Arg_GetInt32(a, 1)));
      },
      ugc, args);
}

// A query over the user's lists: the account is the low word of the user's id and the consumer
// this application, unless the _ex form names them.
void CreateQueryUser(RValue& result, int32_t argc, RValue* args, bool ex) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kInt64MinusOne, argc, ex ? 7 : 4);
  if (ugc == nullptr) return;
  StoreUser* user = Store_Context().user;
  StoreUtils* utils = Store_Context().utils;
  if (!ex && (user == nullptr || utils == nullptr)) {
    Store_SetAbsent(result, StoreAbsent::kInt64MinusOne);
    return;
  }
  const int32_t list = Arg_GetInt32(args, 0), match = Arg_GetInt32(args, 1);
  const int32_t sort = Arg_GetInt32(args, 2);
  const auto page = static_cast<uint32_t>(Arg_GetInt32(args, 3));
  uint32_t account = 0;
  StoreAppId creator = 0, consumer = 0;
  if (ex) {
    account = static_cast<uint32_t>(Arg_GetInt32(args, 4));
    creator = static_cast<StoreAppId>(Arg_GetInt32(args, 5));
    consumer = static_cast<StoreAppId>(Arg_GetInt32(args, 6));
  } else {
    account = static_cast<uint32_t>(user->GetSteamID());
    consumer = utils->GetAppID();
  }
  RValue_SetInt64(result, static_cast<int64_t>(ugc->CreateQueryUserUGCRequest(
                              account, list, match, sort, creator, consumer, page)));
}

void CreateQueryAll(RValue& result, int32_t argc, RValue* args, bool ex) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kInt64MinusOne, argc, ex ? 5 : 3);
  if (ugc == nullptr) return;
  StoreUtils* utils = Store_Context().utils;
  if (!ex && utils == nullptr) {
    Store_SetAbsent(result, StoreAbsent::kInt64MinusOne);
    return;
  }
  const int32_t query = Arg_GetInt32(args, 0), match = Arg_GetInt32(args, 1);
  const auto page = static_cast<uint32_t>(Arg_GetInt32(args, 2));
  StoreAppId creator = 0, consumer = 0;
  if (ex) {
    creator = static_cast<StoreAppId>(Arg_GetInt32(args, 3));
    consumer = static_cast<StoreAppId>(Arg_GetInt32(args, 4));
  } else {
    consumer = utils->GetAppID();
  }
  RValue_SetInt64(result, static_cast<int64_t>(ugc->CreateQueryAllUGCRequest(query, match, creator,
                                                                             consumer, page)));
}

void F_SteamUgcCreateQueryUser(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CreateQueryUser(result, argc, args, false);
}

void F_SteamUgcCreateQueryUserEx(RValue& result, CInstance*, CInstance*, int32_t argc,
                                 RValue* args) {
  CreateQueryUser(result, argc, args, true);
}

void F_SteamUgcCreateQueryAll(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CreateQueryAll(result, argc, args, false);
}

void F_SteamUgcCreateQueryAllEx(RValue& result, CInstance*, CInstance*, int32_t argc,
                                RValue* args) {
  CreateQueryAll(result, argc, args, true);
}

void F_SteamUgcQuerySetCloudFilenameFilter(RValue& result, CInstance*, CInstance*, int32_t argc,
                                           RValue* args) {
  Setter(result, argc, args, [&](StoreUgc* u, uint64_t h) {
    return u->SetCloudFileNameFilter(h, Arg_GetString(args, 1));
  });
}

void F_SteamUgcQuerySetMatchAnyTag(RValue& result, CInstance*, CInstance*, int32_t argc,
                                   RValue* args) {
  Setter(result, argc, args,
         [&](StoreUgc* u, uint64_t h) { return u->SetMatchAnyTag(h, Arg_GetInt32(args, 1) != 0); });
}

void F_SteamUgcQuerySetSearchText(RValue& result, CInstance*, CInstance*, int32_t argc,
                                  RValue* args) {
  Setter(result, argc, args,
         [&](StoreUgc* u, uint64_t h) { return u->SetSearchText(h, Arg_GetString(args, 1)); });
}

void F_SteamUgcQuerySetRankedByTrendDays(RValue& result, CInstance*, CInstance*, int32_t argc,
                                         RValue* args) {
  Setter(result, argc, args, [&](StoreUgc* u, uint64_t h) {
    return u->SetRankedByTrendDays(h, static_cast<uint32_t>(Arg_GetInt32(args, 1)));
  });
}

void F_SteamUgcQueryAddRequiredTag(RValue& result, CInstance*, CInstance*, int32_t argc,
                                   RValue* args) {
  Setter(result, argc, args,
         [&](StoreUgc* u, uint64_t h) { return u->AddRequiredTag(h, Arg_GetString(args, 1)); });
}

void F_SteamUgcQueryAddExcludedTag(RValue& result, CInstance*, CInstance*, int32_t argc,
                                   RValue* args) {
  Setter(result, argc, args,
         [&](StoreUgc* u, uint64_t h) { return u->AddExcludedTag(h, Arg_GetString(args, 1)); });
}

void F_SteamUgcQuerySetReturnLongDescription(RValue& result, CInstance*, CInstance*, int32_t argc,
                                             RValue* args) {
  Setter(result, argc, args, [&](StoreUgc* u, uint64_t h) {
    return u->SetReturnLongDescription(h, Arg_GetInt32(args, 1) != 0);
  });
}

void F_SteamUgcQuerySetReturnTotalOnly(RValue& result, CInstance*, CInstance*, int32_t argc,
                                       RValue* args) {
  Setter(result, argc, args, [&](StoreUgc* u, uint64_t h) {
    return u->SetReturnTotalOnly(h, Arg_GetInt32(args, 1) != 0);
  });
}

void F_SteamUgcQuerySetAllowCachedResponse(RValue& result, CInstance*, CInstance*, int32_t argc,
                                           RValue* args) {
  Setter(result, argc, args, [&](StoreUgc* u, uint64_t h) {
    return u->SetAllowCachedResponse(h, static_cast<uint32_t>(Arg_GetInt32(args, 1)));
  });
}

void F_SteamUgcSendQuery(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreUgc* ugc = Ugc(result, StoreAbsent::kMinusOne, argc, 1);
  if (ugc == nullptr) return;
  Request<CQueryUGCResultHandler>(
      result,
      [](StoreUgc* u, const RValue* a) {
        return u->SendQueryUGCRequest(static_cast<uint64_t>(Arg_GetInt64(a, 0)));
      },
      ugc, args);
}

// The destination goes through the save-path rules; a refused one is logged and answers -1
// without calling the library.
void F_SteamUgcDownload(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!Store_Ready(result, StoreAbsent::kMinusOne)) return;
  StoreRemoteStorage* storage = Store_Context().remoteStorage;
  if (storage == nullptr) {
    Store_SetAbsent(result, StoreAbsent::kMinusOne);
    return;
  }
  if (!Store_HasArgs(argc, 2)) return;
  const auto content = static_cast<uint64_t>(Arg_GetInt64(args, 0));
  const std::string destination = Arg_GetString(args, 1);
  std::string location;
  if (!DownloadLocation(destination, &location)) {
    DebugConsole->Print("steam_ugc_download: destination '%s' refused\n", destination.c_str());
    RValue_SetReal(result, -1.0);
    return;
  }
  const int32_t request = AsyncEvent_TakeId();
  auto* handler = new CUGCDownloadResultHandler(request, destination);
  handler->Set(storage->UGCDownloadToLocation(content, location.c_str(), 0));
  RValue_SetReal(result, request);
}

void Workshop_Reset() {
  g_callbacks.reset();
}
