// The control surface of the fake store library (tests/store/fake): the tests reach it by dlsym
// of "FakeStore_Control" in the library the store services loaded, and steer what the library
// answers, queue the results it delivers and read the record of every call made into it.
#pragma once

#include <cstdint>

#include "platform/store_api.h"

class FakeStoreControl {
 public:
  // Back to the state at load: logged on, application id 480, user id 76561197960265728 + 1,
  // every call accepted, nothing queued, nothing recorded, no names, statistics received (OK)
  // right after they are asked for.
  virtual void Reset() = 0;

  // Every call made into the library since the last ClearRecord, one line each ("Name args").
  virtual const char* Record() = 0;
  virtual void ClearRecord() = 0;
  // Recording on (default) or off (long hostile runs).
  virtual void SetRecording(bool on) = 0;

  // Start-up refused: SteamAPI_InitSafe (and SteamAPI_Init) answer false.
  virtual void RefuseStartup(bool refuse) = 0;
  // The n-th interface request (1-based) and every later one answer null; 0 for none.
  virtual void NullInterfaceFrom(int32_t request) = 0;

  virtual void SetLoggedOn(bool on) = 0;
  virtual void SetAppId(StoreAppId app) = 0;
  virtual void SetUserId(StoreUserId user) = 0;
  // A user's persona name; null gives the user a name of 4096 bytes with no terminator.
  virtual void SetPersonaName(StoreUserId user, const char* name) = 0;
  // A leaderboard's name as GetLeaderboardName reports it; null: 4096 bytes, no terminator.
  virtual void SetLeaderboardName(StoreLeaderboard board, const char* name) = 0;

  // The next `times` calls of the method (by its name, "StoreStats", "SetAchievement", ...)
  // answer false; -1 for every call, 0 accepts again.
  virtual void Refuse(const char* method, int32_t times) = 0;
  // Statistics that exist (others are refused and read as not found).
  virtual void DefineStat(const char* name, bool isFloat) = 0;
  virtual void DefineAchievement(const char* name) = 0;
  // The result of the statistics-received callback queued when the statistics are asked for; 0
  // queues none.
  virtual void SetStatsReceivedResult(int32_t result) = 0;
  // The result of the stored callback queued when StoreStats is accepted; 0 queues none.
  virtual void SetStatsStoredResult(int32_t result) = 0;

  // Every asynchronous call answers call handle 0 (no result can ever come).
  virtual void AnswerZeroCalls(bool on) = 0;
  // The handle the last asynchronous call answered.
  virtual StoreCallHandle LastCall() = 0;

  // Results delivered, in queue order, by the next RunCallbacks: a callback to every holder
  // registered for the id; a call result to the holder waiting for `call` (none: dropped). The
  // holder is given max(size, its own size) bytes, zero-filled past `size`.
  virtual void QueueCallback(int32_t id, const void* data, int32_t size) = 0;
  virtual void QueueCallResult(StoreCallHandle call, const void* data, int32_t size,
                               bool ioFailure) = 0;
  // Calls every waiting call-result holder with a result for a call other than its own.
  virtual void DeliverToWrongCalls(const void* data, int32_t size) = 0;
  // `count` results of random bytes (each of its holder's size) to random registered holders:
  // call results with their own call or another, with or without the failure flag, and
  // callbacks. Downloaded entries then carry random detail counts.
  virtual void DeliverRandom(uint32_t seed, int32_t count) = 0;

  // Entry i of every download (others are made up: user 1000 + i, rank i + 1, score 1000 - i,
  // no details). A detail count above the words given writes only those.
  virtual void SetEntry(int32_t index, StoreUserId user, int32_t score, int32_t rank,
                        int32_t detailCount, const int32_t* words, int32_t wordCount) = 0;

  // Holders registered now (callbacks and call results).
  virtual int32_t RegisteredCount() = 0;
  // Incremented when the library is unloaded (its destructor runs).
  virtual void SetUnloadCounter(int32_t* counter) = 0;

  // --- Cloud files, workshop items, screenshots (the interfaces of the second services) ---

  // A cloud file's bytes; Forget keeps it. CloudFile copies up to `capacity` bytes out and
  // answers its size, -1 when it does not exist.
  virtual void SetCloudFile(const char* name, const void* bytes, int32_t size) = 0;
  virtual int32_t CloudFile(const char* name, void* bytes, int32_t capacity) = 0;
  // The size GetFileSize reports for a name, whatever it holds (-1 restores the real one).
  virtual void SetReportedFileSize(const char* name, int32_t size) = 0;
  virtual void SetQuota(int32_t total, int32_t available) = 0;

  // An item: its state bits, its install folder (null: `folderBytes` bytes of 'f' with no
  // terminator), its size on disk, and its download progress.
  virtual void SetItem(StorePublishedFileId item, uint32_t state, const char* folder,
                       uint32_t folderBytes, uint64_t sizeOnDisk, uint64_t downloaded,
                       uint64_t total) = 0;
  // The subscribed items GetSubscribedItems hands out, and the count GetNumSubscribedItems
  // reports (above the ids given, the rest are made up as 5000 + i).
  virtual void SetSubscribed(const StorePublishedFileId* items, int32_t count,
                             uint32_t reported) = 0;
  // What the details of results and requests are made from: result i of a query is this with
  // published file id base + i and the title "Item i".
  virtual void SetDetails(const SteamUGCDetails_t& details) = 0;
  // Results a query's GetQueryUGCResult answers true for (indices below it).
  virtual void SetQueryResults(uint32_t readable) = 0;
  virtual void SetUpdateProgress(int32_t status, uint64_t processed, uint64_t total) = 0;
  virtual void SetScreenshotHandle(uint32_t handle) = 0;
  virtual void SetLanguages(const char* current, const char* available) = 0;

 protected:
  ~FakeStoreControl() = default;
};

extern "C" {
using FakeStore_ControlFn = FakeStoreControl* (*)();
}
