// Leaderboards: a cache from names to the handles only a find returns, one find per name,
// uploads and downloads queued until their handle is known, and the results as store events
// (the download's entries as a JSON text).
#include <algorithm>
#include <charconv>
#include <cstring>
#include <list>
#include <new>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/async_events.h"
#include "data/buffer_table.h"
#include "data/digest.h"
#include "data/ds.h"
#include "store/store.h"
#include "store_internal.h"

namespace {

// Names are kept and compared over their first 128 characters.
constexpr size_t kNameLength = 128;
constexpr int32_t kMaxEntries = 100;      // entries kept of one download
constexpr int32_t kMaxDetails = 64;       // detail words of one entry or upload
constexpr int32_t kMaxDetailBytes = 256;  // bytes of an upload's details

using Name = char[kNameLength + 1];

bool SameName(const char* a, const char* b) {
  return strncmp(a, b, kNameLength) == 0;
}

// One leaderboard name. Invariant: found implies the handle is the one the find returned.
struct LeaderboardCacheEntry {
  StoreLeaderboard handle = 0;
  Name name = {};
  bool found = false;            // a find succeeded
  bool createRequested = false;  // a find-or-create has been issued
};

// An upload or download waiting for its leaderboard's handle.
struct LeaderboardPendingOp {
  Name name = {};
  bool isUpload = false;
  int32_t requestType = 0;               // downloads: 0 global, 1 around the user, 2 friends
  int32_t score = 0;                     // uploads
  int32_t rangeStart = 0, rangeEnd = 0;  // downloads
  int32_t recordId = -1;                 // downloads: the id of the waiting request record
  int32_t postId = 0;                    // uploads
  std::vector<int32_t> details;          // uploads: at most kMaxDetails words
};

// The data of a download's request record, filled when its result arrives. Entry i and detail
// block i belong together; count is at most kMaxEntries.
struct LeaderboardDownloadPayload {
  StoreLeaderboard leaderboard = 0;
  Name name = {};
  int32_t count = 0;
  LeaderboardEntry_t entries[kMaxEntries] = {};
  struct {
    int32_t count;  // below 1: no details
    int32_t words[kMaxDetails];
  } details[kMaxEntries] = {};
};

struct LeaderboardState {
  std::vector<LeaderboardCacheEntry> cache;  // appended at the end; removal moves the last in
  std::list<LeaderboardPendingOp> pending;   // pushed at the front, walked from the front
  int32_t nextPostId = 1;                    // each upload takes it and advances it
};
LeaderboardState g_boards;

// The leaderboard's name as the store reports it (bounded), "" when it cannot be asked.
std::string StoreName(StoreLeaderboard handle) {
  StoreUserStats* stats = Store_Context().userStats;
  if (!Steam_IsInitialised() || stats == nullptr) return std::string();
  return Store_CopyText(stats->GetLeaderboardName(handle), kNameLength);
}

LeaderboardCacheEntry* FindEntry(const char* name) {
  for (LeaderboardCacheEntry& e : g_boards.cache)
    if (SameName(e.name, name)) return &e;
  return nullptr;
}

LeaderboardCacheEntry& AppendEntry(const char* name) {
  // The array grows by 64 entries whenever an append fills it, so a free slot always remains.
  if (g_boards.cache.size() + 1 >= g_boards.cache.capacity())
    g_boards.cache.reserve(g_boards.cache.capacity() + 64);
  LeaderboardCacheEntry& e = g_boards.cache.emplace_back();
  Store_CopyInto(e.name, sizeof e.name, name);
  return e;
}

// Finds the request record with that id (null when none).
HTTP_REQ_CONTEXT* FindRecord(int32_t id) {
  HTTP_REQ_CONTEXT* found = nullptr;
  AsyncEvent_ForEach([&](HTTP_REQ_CONTEXT* r) {
    if (found == nullptr && r->id == id) found = r;
  });
  return found;
}

void Complete(HTTP_REQ_CONTEXT* record, int32_t status) {
  record->httpStatus = status;
  record->state.store(kRequestFinished, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Call-result handlers

class CLeaderboardFindHandler final : public TypedCallResult<LeaderboardFindResult_t> {
 public:
  CLeaderboardFindHandler(const char* name, bool create, int32_t sort, int32_t display)
      : TypedCallResult(1104), create_(create), sort_(sort), display_(display) {
    Store_CopyInto(name_, sizeof name_, name);
  }
  // Issues the find (or find-or-create) and waits for it.
  void Issue() {
    StoreUserStats* stats = Store_Context().userStats;
    Set(create_ ? stats->FindOrCreateLeaderboard(name_, sort_, display_)
                : stats->FindLeaderboard(name_));
  }

 private:
  void OnTypedResult(const LeaderboardFindResult_t& result, bool ioFailure) override;

  Name name_ = {};
  bool create_;
  int32_t sort_, display_;
};

class CLeaderboardDownloadHandler final : public TypedCallResult<LeaderboardScoresDownloaded_t> {
 public:
  explicit CLeaderboardDownloadHandler(int32_t recordId)
      : TypedCallResult(1105), recordId_(recordId) {}

 private:
  void OnTypedResult(const LeaderboardScoresDownloaded_t& result, bool ioFailure) override;
  int32_t recordId_;
};

class CLeaderboardUploadHandler final : public TypedCallResult<LeaderboardScoreUploaded_t> {
 public:
  explicit CLeaderboardUploadHandler(int32_t postId) : TypedCallResult(1106), postId_(postId) {}

 private:
  void OnTypedResult(const LeaderboardScoreUploaded_t& result, bool ioFailure) override;
  int32_t postId_;
};

void SendDownload(StoreLeaderboard handle, int32_t recordId, int32_t type, int32_t start,
                  int32_t end) {
  StoreUserStats* stats = Store_Context().userStats;
  auto* handler = new CLeaderboardDownloadHandler(recordId);
  handler->Set(stats->DownloadLeaderboardEntries(handle, type, start, end));
}

void SendUpload(StoreLeaderboard handle, int32_t method, int32_t score,
                const std::vector<int32_t>& details, int32_t postId) {
  StoreUserStats* stats = Store_Context().userStats;
  auto* handler = new CLeaderboardUploadHandler(postId);
  handler->Set(stats->UploadLeaderboardScore(handle, method, score,
                                             details.empty() ? nullptr : details.data(),
                                             static_cast<int32_t>(details.size())));
}

// Sends a queued operation now that its handle is known. A queued upload always goes out
// keep-best, whatever force flag its built-in had.
void SendPending(const LeaderboardPendingOp& op, StoreLeaderboard handle) {
  const std::string name = StoreName(handle);
  if (op.isUpload) {
    DebugConsole->Print("Sending queued LB post: %s, %d \n", name.c_str(), op.score);
    SendUpload(handle, kStoreUploadKeepBest, op.score, op.details, op.postId);
  } else {
    DebugConsole->Print("Sending queued LB get: %s, %d, %d, %d, %d \n", name.c_str(), op.recordId,
                        op.requestType, op.rangeStart, op.rangeEnd);
    SendDownload(handle, op.recordId, op.requestType, op.rangeStart, op.rangeEnd);
  }
}

bool IsKnown(const char* name, StoreLeaderboard* handle) {
  for (const LeaderboardCacheEntry& e : g_boards.cache) {
    if (e.found && SameName(e.name, name)) {
      *handle = e.handle;
      return true;
    }
  }
  return false;
}

void FlushPending() {
  for (auto op = g_boards.pending.begin(); op != g_boards.pending.end();) {
    StoreLeaderboard handle = 0;
    if (IsKnown(op->name, &handle)) {
      SendPending(*op, handle);
      op = g_boards.pending.erase(op);
    } else {
      ++op;
    }
  }
}

// Every queued operation of a missing leaderboard goes: downloads end with the failed event,
// uploads silently.
void DropPending(const char* name) {
  for (auto op = g_boards.pending.begin(); op != g_boards.pending.end();) {
    if (!SameName(op->name, name)) {
      ++op;
      continue;
    }
    if (!op->isUpload) {
      if (HTTP_REQ_CONTEXT* record = FindRecord(op->recordId)) Complete(record, -1);
    }
    op = g_boards.pending.erase(op);
  }
}

void CLeaderboardFindHandler::OnTypedResult(const LeaderboardFindResult_t& result, bool ioFailure) {
  LeaderboardCacheEntry* entry = FindEntry(name_);
  if (entry == nullptr) {
    DebugConsole->Print("ERROR: failed to find entry for leaderboard: %s\n", name_);
  } else if (ioFailure) {
    DebugConsole->Print("IO Error finding leaderboard \"%s\" - retrying\n", name_);
    Issue();
    return;  // this handler waits for the new call
  } else if (result.found == 0) {
    DebugConsole->Print("Failed to find leaderboard \"%s\"\n", name_);
    DropPending(name_);
    *entry = g_boards.cache.back();
    g_boards.cache.pop_back();
  } else {
    DebugConsole->Print("found leaderboard: %s\n", name_);
    entry->handle = result.leaderboard;
    entry->found = true;
    FlushPending();
  }
  delete this;
}

void CLeaderboardDownloadHandler::OnTypedResult(const LeaderboardScoresDownloaded_t& result,
                                                bool ioFailure) {
  HTTP_REQ_CONTEXT* record = FindRecord(recordId_);
  if (record == nullptr ||
      record->dataSize < static_cast<int32_t>(sizeof(LeaderboardDownloadPayload))) {
    DebugConsole->Print("ERROR: failed to identify context for leaderboard download result\n");
    delete this;
    return;
  }
  if (ioFailure) {
    DebugConsole->Print("Download leaderboard scores: IO Failure\n");
    Complete(record, -1);
    delete this;
    return;
  }
  // The entry count is the library's: whatever it says, at most 100 entries are read.
  auto* payload = new (record->data) LeaderboardDownloadPayload{};
  payload->count = std::clamp(result.entryCount, 0, kMaxEntries);
  payload->leaderboard = result.leaderboard;
  Store_CopyInto(payload->name, sizeof payload->name, StoreName(result.leaderboard).c_str());
  DebugConsole->Print("got scores for lb:%s %d entries\n", payload->name, payload->count);
  StoreUserStats* stats = Store_Context().userStats;
  for (int32_t i = 0; i < payload->count; ++i) {
    LeaderboardEntry_t& entry = payload->entries[i];
    if (!stats->GetDownloadedLeaderboardEntry(result.entries, i, &entry, payload->details[i].words,
                                              kMaxDetails)) {
      entry = LeaderboardEntry_t{};
    }
    payload->details[i].count = std::min(entry.detailCount, kMaxDetails);
  }
  Complete(record, 1);
  delete this;
}

void CLeaderboardUploadHandler::OnTypedResult(const LeaderboardScoreUploaded_t& result,
                                              bool ioFailure) {
  const std::string name = StoreName(result.leaderboard);
  bool success = false, updated = false;
  if (ioFailure) {
    DebugConsole->Print("IO Error uploading score %d to \"%s\"\n", result.score, name.c_str());
  } else if (result.success == 0) {
    DebugConsole->Print("Failed to upload score %d to \"%s\"\n", result.score, name.c_str());
  } else {
    success = true;
    updated = result.scoreChanged != 0;
    DebugConsole->Print(updated ? "uploaded score %d to lb %s - score was updated\n"
                                : "uploaded score %d to lb %s - score was not updated\n",
                        result.score, name.c_str());
  }
  StoreEventMap()
      .String("event_type", "leaderboard_upload")
      .String("lb_name", name.c_str())
      .Real("success", success ? 1.0 : 0.0)
      .Real("updated", updated ? 1.0 : 0.0)
      .Real("post_id", postId_)
      .Real("score", result.score)
      .Post();
  delete this;
}

// ---------------------------------------------------------------------------
// Operations

// The handle when found; otherwise issues a find for a new name (a known name's find is already
// on its way) and answers false.
bool Find(const char* name, StoreLeaderboard* handle) {
  if (LeaderboardCacheEntry* e = FindEntry(name)) {
    *handle = e->handle;
    return e->found;
  }
  AppendEntry(name);
  auto* handler = new CLeaderboardFindHandler(name, false, 0, 0);
  handler->Issue();
  return false;
}

void FindOrCreate(const char* name, int32_t sort, int32_t display) {
  LeaderboardCacheEntry* e = FindEntry(name);
  if (e != nullptr && (e->found || e->createRequested)) return;
  if (e == nullptr) e = &AppendEntry(name);
  e->createRequested = true;
  auto* handler = new CLeaderboardFindHandler(name, true, sort, display);
  handler->Issue();
}

// The user and statistics interfaces when the store is started and has them; otherwise the
// absent result is set and false returned.
bool Interfaces(RValue& result, int32_t argc, int32_t count) {
  if (!Store_Ready(result, StoreAbsent::kMinusOne)) return false;
  if (Store_Context().user == nullptr || Store_Context().userStats == nullptr) {
    Store_SetAbsent(result, StoreAbsent::kMinusOne);
    return false;
  }
  return Store_HasArgs(argc, count);
}

// The first n bytes of a buffer's written part as detail words (none for a missing buffer or an
// empty one). n is the buffer's position, cut to 256 bytes; only bytes the buffer holds are read,
// the rest of the last word is zero.
std::vector<int32_t> UploadDetails(int32_t bufferIndex) {
  std::vector<int32_t> words;
  if (bufferIndex < 0) return words;
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (buffer == nullptr) {
    DebugConsole->Print("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
    return words;
  }
  int32_t n = buffer->position;
  if (n <= 0) return words;
  if (n > kMaxDetailBytes) {
    DebugConsole->Print(
        "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 "
        "bytes\n",
        n);
    n = kMaxDetailBytes;
  }
  uint8_t bytes[kMaxDetailBytes] = {};
  const int32_t held = buffer->data != nullptr ? std::min(buffer->usedSize, buffer->size) : 0;
  const int32_t copied = std::clamp(held, 0, n);
  if (copied > 0) memcpy(bytes, buffer->data, static_cast<size_t>(copied));
  words.resize(static_cast<size_t>((n + 3) / 4));
  memcpy(words.data(), bytes, words.size() * 4);
  return words;
}

void Upload(RValue& result, int32_t argc, RValue* args, bool withBuffer, bool withForce) {
  const int32_t count = 2 + (withBuffer ? 1 : 0) + (withForce ? 1 : 0);
  if (!Interfaces(result, argc, count)) return;
  const std::string name = Store_CopyText(Arg_GetString(args, 0), kNameLength);
  const int32_t score = Arg_GetInt32(args, 1);
  const int32_t bufferIndex = withBuffer ? Arg_GetInt32(args, 2) : -1;
  const bool force = withForce && Arg_GetBool(args, withBuffer ? 3 : 2);
  if (!Store_Context().user->BLoggedOn()) {
    DebugConsole->Print("Upload score failed: must be logged on\n");
    RValue_SetReal(result, -1.0);
    return;
  }
  std::vector<int32_t> details = UploadDetails(bufferIndex);
  const int32_t postId = g_boards.nextPostId++;
  StoreLeaderboard handle = 0;
  if (Find(name.c_str(), &handle)) {
    SendUpload(handle, force ? kStoreUploadForceUpdate : kStoreUploadKeepBest, score, details,
               postId);
  } else {
    LeaderboardPendingOp& op = g_boards.pending.emplace_front();
    Store_CopyInto(op.name, sizeof op.name, name.c_str());
    op.isUpload = true;
    op.score = score;
    op.postId = postId;
    op.details = std::move(details);
  }
  RValue_SetReal(result, postId);
}

void Download(RValue& result, int32_t argc, RValue* args, int32_t type, bool withRange) {
  if (!Interfaces(result, argc, withRange ? 3 : 1)) return;
  const std::string name = Store_CopyText(Arg_GetString(args, 0), kNameLength);
  const int32_t start = withRange ? Arg_GetInt32(args, 1) : 0;
  const int32_t end = withRange ? Arg_GetInt32(args, 2) : 0;
  if (!Store_Context().user->BLoggedOn()) {
    DebugConsole->Print("Download scores failed: must be logged on\n");
    RValue_SetReal(result, -1.0);
    return;
  }
  // The record takes the id the counter holds now; it waits in the request list until the
  // result (or a missing leaderboard) completes it.
  const int32_t id = AsyncEvent_NextId();
  new HTTP_REQ_CONTEXT(nullptr, static_cast<int32_t>(sizeof(LeaderboardDownloadPayload)),
                       Leaderboard_BuildDownloadEvent, nullptr, nullptr, false);
  StoreLeaderboard handle = 0;
  if (Find(name.c_str(), &handle)) {
    SendDownload(handle, id, type, start, end);
  } else {
    LeaderboardPendingOp& op = g_boards.pending.emplace_front();
    Store_CopyInto(op.name, sizeof op.name, name.c_str());
    op.recordId = id;
    op.requestType = type;
    op.rangeStart = start;
    op.rangeEnd = end;
  }
  RValue_SetReal(result, id);
}

// A persona name inside a JSON string: quotes and backslashes escaped, and control characters
// as \u00XX so the text stays valid JSON.
void AppendEscaped(std::string& out, const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
}

void AppendNumber(std::string& out, int32_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The entries of a download as JSON text, one line per entry. Names are asked now, while the
// event is made; without the friends interface (or after shut-down) they are empty.
std::string EntriesText(const LeaderboardDownloadPayload& payload) {
  StoreFriends* friends = Steam_IsInitialised() ? Store_Context().friends : nullptr;
  std::string text = "{\n\"entries\": [\n";
  text.reserve(static_cast<size_t>(payload.count) * 96 + 16);
  char data[4 * (kMaxDetailBytes / 3 + 1) + 1];  // base64 of 64 words and the terminator
  for (int32_t i = 0; i < payload.count; ++i) {
    const LeaderboardEntry_t& entry = payload.entries[i];
    const int32_t details = payload.details[i].count;
    text += "{ \"name\":\"";
    if (friends != nullptr)
      AppendEscaped(text, Store_CopyText(friends->GetFriendPersonaName(entry.user), kNameLength));
    text += "\" , \"score\":";
    AppendNumber(text, entry.score);
    text += " , \"rank\":";
    AppendNumber(text, entry.globalRank);
    if (details < 1) {
      text += " }";
    } else {
      Base64_Encode(data, payload.details[i].words, int64_t{details} * 4);
      text += ", \"data\":\"";
      text += data;
      text += "\" }";
    }
    text += i + 1 < payload.count ? ",\n" : "\n";
  }
  text += "]}";
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up, shut-down and the event

void Leaderboard_Startup() {
  g_boards.cache.clear();
  g_boards.cache.reserve(std::max<size_t>(g_boards.cache.capacity(), 64));
  g_boards.pending.clear();
}

void Leaderboard_Shutdown() {
  g_boards.cache.clear();
  g_boards.pending.clear();
}

void Leaderboard_ResetProcessState() {
  g_boards = LeaderboardState{};
}

std::vector<std::string> Store_LeaderboardNames() {
  std::vector<std::string> names;
  for (const LeaderboardCacheEntry& e : g_boards.cache)
    names.emplace_back(e.name);
  return names;
}

int32_t Leaderboard_BuildDownloadEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* mapOut) {
  StoreEventMap map;
  map.String("event_type", "leaderboard_download").Real("id", record->id);
  const auto* payload = reinterpret_cast<const LeaderboardDownloadPayload*>(record->data);
  if (record->httpStatus < 0 || payload == nullptr) {
    map.Real("status", -1.0).Real("lb_name", 0.0).Real("num_entries", 0.0).Real("entries", 0.0);
  } else {
    const std::string text = EntriesText(*payload);
    map.Real("status", 0.0)
        .String("lb_name", payload->name)
        .Real("num_entries", payload->count)
        .String("entries", text.c_str());
  }
  *mapOut = map.Handle();
  return kAsyncKindStore;
}

// ---------------------------------------------------------------------------
// Built-ins

void F_SteamCreateLeaderboard(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!Interfaces(result, argc, 3)) return;
  const std::string name = Store_CopyText(Arg_GetString(args, 0), kNameLength);
  const int32_t sort = Arg_GetInt32(args, 1);
  const int32_t display = Arg_GetInt32(args, 2);
  if (!Store_Context().user->BLoggedOn()) {
    RValue_SetReal(result, 0.0);
    return;
  }
  FindOrCreate(name.c_str(), sort, display);
  RValue_SetReal(result, 1.0);
}

void F_SteamUploadScore(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Upload(result, argc, args, false, false);
}

void F_SteamUploadScoreExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Upload(result, argc, args, false, true);
}

void F_SteamUploadScoreBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Upload(result, argc, args, true, false);
}

void F_SteamUploadScoreBufferExt(RValue& result, CInstance*, CInstance*, int32_t argc,
                                 RValue* args) {
  Upload(result, argc, args, true, true);
}

void F_SteamDownloadScores(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Download(result, argc, args, 0, true);
}

void F_SteamDownloadScoresAroundUser(RValue& result, CInstance*, CInstance*, int32_t argc,
                                     RValue* args) {
  Download(result, argc, args, 1, true);
}

void F_SteamDownloadFriendsScores(RValue& result, CInstance*, CInstance*, int32_t argc,
                                  RValue* args) {
  Download(result, argc, args, 2, false);
}
