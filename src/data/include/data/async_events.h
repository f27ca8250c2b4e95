// Asynchronous requests: the request records every producer (HTTP workers, buffer saves and
// loads, networking, audio) puts on one global list, the two post calls for finished maps, and
// the once-per-step delivery pass that raises each result as an asynchronous event with its
// map as async_load.
#pragma once

#include <atomic>
#include <cstdint>

// Event kinds of the asynchronous Other events.
inline constexpr int32_t kAsyncKindImageLoad = 60;
inline constexpr int32_t kAsyncKindHttp = 62;
inline constexpr int32_t kAsyncKindNetworking = 68;
inline constexpr int32_t kAsyncKindSaveLoad = 72;
inline constexpr int32_t kAsyncKindBroadcast = 76;

// Record states the delivery pass acts on; the HTTP worker's own states (5, 6, 8, 9, 10) are
// passed over.
inline constexpr int32_t kRequestMade = 1;
inline constexpr int32_t kRequestInProgress = 3;
inline constexpr int32_t kRequestFinished = 7;

// Holds "HttpMutex" (re-entrant, made once inside a function-local static) for one scope. Code
// that needs both locks takes this one first, then "DsMutex".
class HttpMutex_Lock {
 public:
  HttpMutex_Lock();
  ~HttpMutex_Lock();
  HttpMutex_Lock(const HttpMutex_Lock&) = delete;
  HttpMutex_Lock& operator=(const HttpMutex_Lock&) = delete;
};

struct HTTP_REQ_CONTEXT;
// Builds the async_load map of a finished record (its id through mapOut) and returns the event
// kind; a kind below 60 raises no event.
using AsyncProcessFn = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut);
// Releases the producer's user data when the record is delivered (or dropped at shut-down).
using AsyncCleanupFn = void (*)(HTTP_REQ_CONTEXT* record);
// Called in every delivery pass before the record's state is looked at.
using AsyncFrameFn = void (*)(HTTP_REQ_CONTEXT* record);

// One request. Made with new on any thread; linked into the list by its constructor and
// unlinked and deleted only by the delivery pass (or the shut-down) on the main thread.
struct HTTP_REQ_CONTEXT {
  // Under "HttpMutex" then "DsMutex": a payload of dataSize bytes filled with 0xFF (none for
  // 0), state 1, a new id, http status 200, a new ds_map of its own; linked at the tail when
  // append is set and the list is not empty, else at the head.
  HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, AsyncProcessFn process,
                   AsyncCleanupFn cleanup, void* userData, bool append);
  // Frees the payload and url and destroys the record's own map, under "HttpMutex".
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  // Adds every "name: value" line of the header text to the record's map (first name wins);
  // lines are cut at CR and LF, empty ones and ones without ": " are skipped. Nothing for null.
  void ParseResponseHeaders(const char* text);

  HTTP_REQ_CONTEXT* next = nullptr;
  uint8_t* data = nullptr;
  void* userData = nullptr;
  char* url = nullptr;
  AsyncProcessFn process = nullptr;
  AsyncCleanupFn cleanup = nullptr;
  AsyncFrameFn perFrame = nullptr;
  uint8_t active = 1;
  // Written by a producer thread while the main thread reads them for progress events.
  std::atomic<int32_t> state{kRequestMade};
  int32_t id = 0;
  int32_t httpStatus = 200;
  int32_t map = -1;
  int32_t reserved = 0;
  int32_t dataSize = 0;
  std::atomic<int32_t> received{0};
  std::atomic<int32_t> contentLength{-1};
};

// Queue a finished map as a record in state 7, appended to the list: delivered in post order
// with the map as async_load and the kind's event, then the map is destroyed, and the buffer
// (when not negative) deleted. Any thread.
void AsyncEvent_PostMap(int32_t map, int32_t kind);
void AsyncEvent_PostMapAndBuffer(int32_t map, int32_t kind, int32_t buffer);

// The progress map of a record in state 3 ({"id", "status" 1, "url", "contentLength",
// "sizeDownloaded"}); returns 62.
int32_t Http_ProgressMap(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut);

// What the delivery pass calls of the host: the HTTP tick that first reaps finished workers,
// and the event performer. Missing hooks do nothing.
struct AsyncEventHooks {
  void (*httpTick)() = nullptr;
  void (*performEvent)(int32_t kind) = nullptr;
};
AsyncEventHooks& AsyncEvent_Hooks();

// The delivery pass (main thread, once per game step). A script exception thrown by an event
// leaves the pass with the locks released and the record and its map freed.
void Run_ProcessAsyncEvents();

// The id the next record will take (a caller that starts a request reads it just before).
int32_t AsyncEvent_NextId();
// Takes that id for a request that makes no record of its own: the counter moves past it.
int32_t AsyncEvent_TakeId();
// Calls fn for every record in list order, under "HttpMutex" (main thread: nothing unlinks
// meanwhile).
template <typename Fn>
void AsyncEvent_ForEach(Fn&& fn);
// Unlinks a record and deletes it without an event; false (record untouched) when it is not
// in the list. Main thread.
bool AsyncEvent_Remove(HTTP_REQ_CONTEXT* record);
// The head of the list, for AsyncEvent_ForEach; only under "HttpMutex".
HTTP_REQ_CONTEXT* AsyncEvent_Head();

template <typename Fn>
void AsyncEvent_ForEach(Fn&& fn) {
  HttpMutex_Lock lock;
  for (HTTP_REQ_CONTEXT* r = AsyncEvent_Head(); r != nullptr; r = r->next)
    fn(r);
}

// Records in the list (tests, statistics).
int32_t AsyncEvent_RecordCount();
// Shut-down, once the producers have stopped: the list is emptied and every record in it
// released (its clean-up callback, then the record). Safe to call twice.
void AsyncEvent_Shutdown();
