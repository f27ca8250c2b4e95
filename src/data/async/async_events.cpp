// The request list and its delivery pass.
#include "data/async_events.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/lock.h"
#include "data/buffer_table.h"
#include "data/ds.h"

namespace {

// Made on first use inside the function, so no two threads can race to make it.
CMutex& HttpMutex() {
  static CMutex mutex("HttpMutex");
  return mutex;
}

// The list and the id counter, guarded by "HttpMutex". The tail is kept so posting stays
// constant-time however long the list grows.
HTTP_REQ_CONTEXT* g_head = nullptr;
HTTP_REQ_CONTEXT* g_tail = nullptr;
int32_t g_nextId = 0;

AsyncEventHooks g_hooks;

// The user data of a posted map.
struct PostedMap {
  int32_t map;
  int32_t kind;
  int32_t buffer;  // -1 = none
};

int32_t PostedProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapOut) {
  const auto* posted = static_cast<const PostedMap*>(userData);
  *mapOut = posted->map;
  return posted->kind;
}

void PostedCleanup(HTTP_REQ_CONTEXT* record) {
  auto* posted = static_cast<PostedMap*>(record->userData);
  record->userData = nullptr;
  if (posted == nullptr) return;
  DsMap_DestroyHandle(posted->map);
  if (posted->buffer >= 0 && Buffer_Get(posted->buffer) != nullptr) Buffer_Delete(posted->buffer);
  delete posted;
}

void Post(int32_t map, int32_t kind, int32_t buffer) {
  HttpMutex_Lock lock;
  auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, PostedProcess, PostedCleanup,
                                      new PostedMap{map, kind, buffer}, true);
  record->state.store(kRequestFinished, std::memory_order_release);
}

void Perform(int32_t kind) {
  if (g_hooks.performEvent != nullptr) g_hooks.performEvent(kind);
}

// async_load for the length of one event: the map named there is destroyed and async_load set
// back to -1 on every way out, exceptions included.
struct AsyncLoadScope {
  AsyncLoadScope() { DS_AsyncLoadHandle() = -1; }
  ~AsyncLoadScope() {
    int32_t& handle = DS_AsyncLoadHandle();
    if (handle >= 0) DsMap_DestroyHandle(handle);
    handle = -1;
  }
  AsyncLoadScope(const AsyncLoadScope&) = delete;
  AsyncLoadScope& operator=(const AsyncLoadScope&) = delete;
};

// A record taken off the list: its clean-up callback runs, then it is deleted, on every way out.
struct Delivered {
  explicit Delivered(HTTP_REQ_CONTEXT* r) : record(r) {}
  ~Delivered() {
    if (record->cleanup != nullptr) record->cleanup(record);
    delete record;
  }
  Delivered(const Delivered&) = delete;
  Delivered& operator=(const Delivered&) = delete;
  HTTP_REQ_CONTEXT* record;
};

void Unlink(HTTP_REQ_CONTEXT* record, HTTP_REQ_CONTEXT* previous) {
  if (previous == nullptr) {
    g_head = record->next;
  } else {
    previous->next = record->next;
  }
  if (g_tail == record) g_tail = previous;
  record->next = nullptr;
}

void DeliverProgress(HTTP_REQ_CONTEXT* record) {
  AsyncLoadScope scope;
  Http_ProgressMap(record, record->userData, &DS_AsyncLoadHandle());
  Perform(kAsyncKindHttp);
}

void DeliverFinished(HTTP_REQ_CONTEXT* record) {
  // Declared first, so the map is gone before the clean-up runs and the record is deleted.
  Delivered delivered(record);
  AsyncLoadScope scope;
  if (record->process == nullptr) return;
  const int32_t kind = record->process(record, record->userData, &DS_AsyncLoadHandle());
  if (kind >= kAsyncKindImageLoad) Perform(kind);
}

}  // namespace

HttpMutex_Lock::HttpMutex_Lock() {
  HttpMutex().Lock();
}

HttpMutex_Lock::~HttpMutex_Lock() {
  HttpMutex().Unlock();
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, AsyncProcessFn process,
                                   AsyncCleanupFn cleanup, void* userData, bool append)
    : userData(userData), process(process), cleanup(cleanup) {
  HttpMutex_Lock http;
  DsMutex_Lock ds;
  if (dataSize > 0) {
    data = new uint8_t[static_cast<size_t>(dataSize)];
    memset(data, 0xFF, static_cast<size_t>(dataSize));
    this->dataSize = dataSize;
  }
  if (append && g_head != nullptr) {
    g_tail->next = this;
    g_tail = this;
  } else {
    next = g_head;
    g_head = this;
    if (g_tail == nullptr) g_tail = this;
  }
  if (url != nullptr) this->url = strdup(url);
  id = g_nextId++;
  map = DsMap_Create();
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  HttpMutex_Lock http;
  delete[] data;
  data = nullptr;
  free(url);
  url = nullptr;
  if (map >= 0) DsMap_DestroyHandle(map);
  map = -1;
}

void HTTP_REQ_CONTEXT::ParseResponseHeaders(const char* text) {
  if (text == nullptr) return;
  DsMutex_Lock ds;
  const std::string all(text);
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find_first_of("\r\n", at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    at = end + 1;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    DsMap_AddString(map, line.substr(0, colon).c_str(), line.substr(colon + 2).c_str());
  }
}

void AsyncEvent_PostMap(int32_t map, int32_t kind) {
  Post(map, kind, -1);
}

void AsyncEvent_PostMapAndBuffer(int32_t map, int32_t kind, int32_t buffer) {
  Post(map, kind, buffer);
}

int32_t Http_ProgressMap(HTTP_REQ_CONTEXT* record, void*, int32_t* mapOut) {
  const DsMapPair pairs[] = {
      {"id", static_cast<double>(record->id), nullptr},
      {"status", 1.0, nullptr},
      {"url", 0.0, record->url != nullptr ? record->url : ""},
      {"contentLength", static_cast<double>(record->contentLength.load()), nullptr},
      {"sizeDownloaded", static_cast<double>(record->received.load()), nullptr},
  };
  *mapOut = DsMap_CreateFromPairs(5, pairs);
  return kAsyncKindHttp;
}

AsyncEventHooks& AsyncEvent_Hooks() {
  return g_hooks;
}

void Run_ProcessAsyncEvents() {
  if (g_hooks.httpTick != nullptr) g_hooks.httpTick();
  HttpMutex_Lock http;
  DsMutex_Lock ds;
  // Each record is visited once per pass. After a delivery the walk goes on after the record
  // before it: only this pass unlinks, and records event code adds land at the head (not seen
  // until the next pass) or at the tail (seen in this one).
  HTTP_REQ_CONTEXT* previous = nullptr;
  HTTP_REQ_CONTEXT* record = g_head;
  while (record != nullptr) {
    HTTP_REQ_CONTEXT* successor = record->next;
    if (record->active == 0) {
      previous = record;
      record = successor;
      continue;
    }
    if (record->perFrame != nullptr) record->perFrame(record);
    const int32_t state = record->state.load(std::memory_order_acquire);
    if (state == kRequestInProgress && record->process != nullptr) {
      DeliverProgress(record);
    } else if (state == kRequestFinished) {
      Unlink(record, previous);
      DeliverFinished(record);
      record = previous != nullptr ? previous->next : g_head;
      continue;
    }
    previous = record;
    record = record->next;
  }
}

int32_t AsyncEvent_NextId() {
  HttpMutex_Lock http;
  return g_nextId;
}

int32_t AsyncEvent_TakeId() {
  HttpMutex_Lock http;
  return g_nextId++;
}

HTTP_REQ_CONTEXT* AsyncEvent_Head() {
  return g_head;
}

bool AsyncEvent_Remove(HTTP_REQ_CONTEXT* record) {
  HttpMutex_Lock http;
  HTTP_REQ_CONTEXT* previous = nullptr;
  for (HTTP_REQ_CONTEXT* r = g_head; r != nullptr; previous = r, r = r->next) {
    if (r != record) continue;
    Unlink(r, previous);
    delete r;
    return true;
  }
  return false;
}

int32_t AsyncEvent_RecordCount() {
  HttpMutex_Lock http;
  int32_t n = 0;
  for (const HTTP_REQ_CONTEXT* r = g_head; r != nullptr; r = r->next)
    ++n;
  return n;
}

void AsyncEvent_Shutdown() {
  HttpMutex_Lock http;
  DsMutex_Lock ds;
  HTTP_REQ_CONTEXT* record = g_head;
  g_head = nullptr;
  g_tail = nullptr;
  while (record != nullptr) {
    HTTP_REQ_CONTEXT* successor = record->next;
    Delivered release(record);
    record = successor;
  }
  DS_AsyncLoadHandle() = -1;
}
