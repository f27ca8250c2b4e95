// The HTTP request engine: request records, worker threads over the transfer layer, the
// per-frame reaping, and the completion routines of the http_* built-ins.
#include "net/http.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "data/buffer_table.h"
#include "data/builtins.h"
#include "data/ds.h"
#include "data/files.h"
#include "data/json_convert.h"
#include "platform/http_transfer.h"
#include "runtime/builtins.h"
#include "runtime/error.h"
#include "runtime/function.h"

namespace {

constexpr int32_t kInitialBuffer = 131072;
constexpr int32_t kMaxWorkers = 8;
constexpr int64_t kMaxPresize = 16 * 1024 * 1024;

// States of the worker.
constexpr int32_t kSending = 5;
constexpr int32_t kSendingPost = 6;
constexpr int32_t kWaitingPost = 8;
constexpr int32_t kWaitingGet = 9;
constexpr int32_t kWaitingRequest = 10;

enum class Kind { kGet, kPost, kRequest };

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// One request. The worker alone writes the response fields until it has ended; the main thread
// reads the atomics for progress events and the rest after the join.
struct HttpRequestRecord : HTTP_REQ_CONTEXT, HttpTransferSink {
  HttpRequestRecord(const char* url, Kind kind, AsyncProcessFn completion, AsyncCleanupFn cleanup,
                    void* payload)
      : HTTP_REQ_CONTEXT(url, kInitialBuffer, completion, cleanup, payload, false), kind(kind) {}

  bool HeaderLine(const char* line, size_t length) override;
  bool Body(const uint8_t* bytes, size_t length) override;
  bool Aborted() override;
  void Fail(const char* name, const std::string& text) {
    if (errorName.empty()) errorName = name;
    errorText = std::string(errorName) + ": " + text + "\n";
  }
  // The final header block is complete: the map, the status, the content length.
  void FinishHeaders();
  bool Grow(int64_t needed);

  Kind kind;
  std::string verb;
  std::string headerText;
  std::vector<uint8_t> body;
  bool hasBody = false;
  std::atomic<bool> done{false};
  std::string errorName;
  std::string errorText;
  // The header block being read (a new one starts at every status line).
  std::vector<std::string> block;
  int32_t blockStatus = 0;
  bool blockHasLocation = false;
  bool headersFinal = false;
  size_t headerBytes = 0;
  bool sawReply = false;
};

struct Worker {
  std::thread thread;
  HttpRequestRecord* record = nullptr;
};

Worker g_workers[kMaxWorkers];
int32_t g_workerCount = 0;
std::atomic<bool> g_abort{false};
std::atomic<int64_t> g_maxBody{int64_t(256) * 1024 * 1024};
bool g_errorLog = false;
bool g_transferReady = false;

bool HttpRequestRecord::Aborted() {
  return g_abort.load(std::memory_order_relaxed);
}

int32_t StatusOf(const std::string& line) {
  // "HTTP/1.1 200 OK": the three digits after the first blank.
  const size_t blank = line.find(' ');
  if (blank == std::string::npos || line.size() < blank + 4) return 0;
  int32_t status = 0;
  for (size_t i = blank + 1; i < blank + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

bool HttpRequestRecord::HeaderLine(const char* line, size_t length) {
  headerBytes += length + 2;
  if (headerBytes > HttpTransfer_Settings().maxHeaderBytes) {
    Fail("HttpSendRequest", "response headers too large");
    return false;
  }
  std::string text(line, length);
  if (StartsWithNoCase(text, "HTTP/")) {
    block.clear();
    blockStatus = StatusOf(text);
    blockHasLocation = false;
    sawReply = true;
    block.push_back(std::move(text));
    return true;
  }
  if (headersFinal) return true;  // trailers
  if (!text.empty()) {
    if (StartsWithNoCase(text, "location:")) blockHasLocation = true;
    block.push_back(std::move(text));
    return true;
  }
  // The end of a block: an interim answer or a redirect being followed is not the final one.
  const bool interim = blockStatus >= 100 && blockStatus < 200;
  const bool followed = blockStatus >= 300 && blockStatus < 400 && blockHasLocation;
  if (!interim && !followed) FinishHeaders();
  return true;
}

void HttpRequestRecord::FinishHeaders() {
  headersFinal = true;
  httpStatus = blockStatus;
  std::string all;
  int64_t length = -1;
  bool chunked = false;
  for (const std::string& line : block) {
    all += line;
    all += "\r\n";
    if (StartsWithNoCase(line, "content-length:")) {
      const char* p = line.c_str() + 15;
      while (*p == ' ' || *p == '\t')
        ++p;
      char* end = nullptr;
      const long long n = strtoll(p, &end, 10);
      if (end != p && n >= 0) length = n;
    } else if (StartsWithNoCase(line, "transfer-encoding:") &&
               line.find("chunked") != std::string::npos) {
      chunked = true;
    }
  }
  ParseResponseHeaders(all.c_str());
  block.clear();
  if (chunked || length > INT32_MAX) length = -1;
  contentLength.store(int32_t(length), std::memory_order_relaxed);
  if (length > dataSize) Grow(std::min<int64_t>(length + 1, kMaxPresize));
  state.store(kRequestInProgress, std::memory_order_release);
}

bool HttpRequestRecord::Grow(int64_t needed) {
  if (needed <= dataSize) return true;
  auto* bigger = new (std::nothrow) uint8_t[size_t(needed)];
  if (bigger == nullptr) return false;
  const int32_t have = received.load(std::memory_order_relaxed);
  if (have > 0) memcpy(bigger, data, size_t(have));
  delete[] data;
  data = bigger;
  dataSize = int32_t(needed);
  return true;
}

bool HttpRequestRecord::Body(const uint8_t* bytes, size_t length) {
  if (!headersFinal) FinishHeaders();
  const int64_t have = received.load(std::memory_order_relaxed);
  const int64_t limit = std::min<int64_t>(g_maxBody.load(std::memory_order_relaxed), INT32_MAX);
  int64_t take = int64_t(length);
  bool tooLarge = false;
  if (have + take > limit) {
    take = limit - have;
    tooLarge = true;
  }
  if (dataSize - have < take) {
    // Grows by half at a time, computed wide.
    int64_t capacity = dataSize > 0 ? dataSize : kInitialBuffer;
    while (capacity - have < take)
      capacity = capacity * 3 / 2;
    if (!Grow(std::min<int64_t>(capacity, limit))) {
      Fail("InternetReadFile", "out of memory");
      return false;
    }
  }
  if (take > 0) memcpy(data + have, bytes, size_t(take));
  received.store(int32_t(have + take), std::memory_order_release);
  if (tooLarge) {
    Fail("InternetReadFile", "response body too large");
    return false;
  }
  return true;
}

void Run(HttpRequestRecord* r) {
  HttpUrlParts parts;
  std::string error;
  if (!Http_CrackUrl(r->url, &parts, &error)) {
    DebugConsole->Print("InternetCanonicalizeUrl: %s\n", error.c_str());
    r->Fail("InternetConnect", error);
    return;
  }
  HttpTransfer t;
  t.url = &parts;
  bool getLike = r->kind == Kind::kGet;
  switch (r->kind) {
    case Kind::kGet:
      t.kind = HttpVerbKind::kGet;
      r->state.store(kSending);
      break;
    case Kind::kPost:
      t.kind = HttpVerbKind::kFormPost;
      r->state.store(kSending);
      break;
    case Kind::kRequest:
      t.verb = r->verb;
      t.kind = r->verb == "HEAD" ? HttpVerbKind::kHead : HttpVerbKind::kOther;
      if (r->verb == "POST") r->state.store(kSendingPost);
      if (r->verb == "GET") {
        r->state.store(kSending);
        getLike = true;
      }
      break;
  }
  bool setsAccept = false;
  for (size_t at = 0; at < r->headerText.size();) {
    size_t end = r->headerText.find("\r\n", at);
    if (end == std::string::npos) end = r->headerText.size();
    if (end > at) {
      t.headerLines.push_back(r->headerText.substr(at, end - at));
      if (StartsWithNoCase(t.headerLines.back(), "accept:")) setsAccept = true;
    }
    at = end + 2;
  }
  t.keepDefaultAccept = !getLike || setsAccept;
  if (r->hasBody) {
    t.body = r->body.data();
    t.bodyLength = r->body.size();
  }
  const HttpTransferResult result = HttpTransfer_Run(t, r);
  if (!result.ok) {
    if (!r->sawReply && result.malformedReply) r->httpStatus = 0;
    if (!r->errorName.empty()) return;  // the sink's own reason
    r->Fail(r->headersFinal ? "InternetReadFile" : "HttpSendRequest", result.errorText);
  }
}

void WorkerMain(HttpRequestRecord* record) {
  Run(record);
  record->done.store(true, std::memory_order_release);
}

int32_t WaitingStateOf(Kind kind) {
  return kind == Kind::kPost ? kWaitingPost : kind == Kind::kGet ? kWaitingGet : kWaitingRequest;
}

// False when all workers are busy.
bool StartWorker(HttpRequestRecord* record) {
  if (g_workerCount >= kMaxWorkers) return false;
  try {
    g_workers[g_workerCount].thread = std::thread(WorkerMain, record);
  } catch (const std::system_error& e) {
    DebugConsole->Print("Create Http Thread: %s\n", e.what());
    AsyncEvent_Remove(record);
    return true;
  }
  g_workers[g_workerCount].record = record;
  ++g_workerCount;
  return true;
}

// The oldest waiting request (records are linked at the head: the last one in list order).
void StartQueued() {
  HttpRequestRecord* oldest = nullptr;
  AsyncEvent_ForEach([&](HTTP_REQ_CONTEXT* r) {
    const int32_t s = r->state.load();
    if (r->active != 0 && (s == kWaitingPost || s == kWaitingGet || s == kWaitingRequest)) {
      if (auto* h = dynamic_cast<HttpRequestRecord*>(r)) oldest = h;
    }
  });
  if (oldest == nullptr) return;
  oldest->state.store(kRequestMade);
  if (!StartWorker(oldest)) oldest->state.store(WaitingStateOf(oldest->kind));
}

bool EnsureTransfer() {
  if (g_transferReady) return true;
  std::string error;
  if (!HttpTransfer_GlobalInit(&error)) {
    DebugConsole->Print("InternetOpen: %s\n", error.c_str());
    return false;
  }
  g_transferReady = true;
  return true;
}

void Submit(HttpRequestRecord* record) {
  if (!StartWorker(record)) record->state.store(WaitingStateOf(record->kind));
}

// ---------------------------------------------------------------------------
// Completion routines

// The received bytes as text, cut at the first zero byte.
std::string ReceivedText(const HTTP_REQ_CONTEXT* r) {
  const int32_t n = r->received.load();
  if (n <= 0 || r->data == nullptr) return std::string();
  const void* zero = memchr(r->data, 0, size_t(n));
  const size_t length = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - r->data) : size_t(n);
  return std::string(reinterpret_cast<const char*>(r->data), length);
}

HttpFinalObserver g_finalObserver = nullptr;  // tests: each request as its final map is made

int32_t FinalMap(const HTTP_REQ_CONTEXT* r, const DsMapPair& result, double status,
                 const DsMapPair* extra, int32_t extraCount) {
  if (g_finalObserver != nullptr) g_finalObserver(*r);
  std::vector<DsMapPair> pairs = {
      {"id", double(r->id), nullptr},
      {"url", 0.0, r->url != nullptr ? r->url : ""},
      result,
      {"http_status", double(r->httpStatus), nullptr},
      {"response_headers", double(r->map), nullptr},
  };
  for (int32_t i = 0; i < extraCount; ++i)
    pairs.push_back(extra[i]);
  pairs.push_back({"status", status, nullptr});
  return DsMap_CreateFromPairs(int32_t(pairs.size()), pairs.data());
}

int32_t Http_OnTextResult(HTTP_REQ_CONTEXT* r, void*, int32_t* mapOut) {
  const std::string text = ReceivedText(r);
  *mapOut = FinalMap(r, {"result", 0.0, text.c_str()}, r->received.load() > 0 ? 0.0 : -1.0,
                     nullptr, 0);
  return kAsyncKindHttp;
}

// The payload: the resolved save-area path, empty when the sandbox refused the name.
int32_t Http_OnFileResult(HTTP_REQ_CONTEXT* r, void* payload, int32_t* mapOut) {
  auto* path = static_cast<std::string*>(payload);
  bool written = false;
  if (path != nullptr && !path->empty()) {
    const int32_t n = r->received.load();
    written = LoadSave_WriteFileAtomic(*path, r->data, size_t(n > 0 ? n : 0));
  }
  *mapOut = FinalMap(r, {"result", 0.0, path != nullptr ? path->c_str() : ""},
                     written ? 0.0 : -1.0, nullptr, 0);
  delete path;
  r->userData = nullptr;
  return kAsyncKindHttp;
}

// The payload: the target buffer's index (its in-flight count was raised).
int32_t Http_OnBufferResult(HTTP_REQ_CONTEXT* r, void* payload, int32_t* mapOut) {
  const auto index = int32_t(reinterpret_cast<intptr_t>(payload));
  const int32_t n = r->received.load();
  double position = 0;
  if (IBuffer* buffer = Buffer_Get(index)) {
    const int32_t end =
        n > 0 ? IBuffer_CopyMemory(buffer, r->data, n, 0, -1, buffer->position, true, false, false)
              : -1;
    buffer->position = end < 0 ? 0 : end;
    position = buffer->position;
    if (--buffer->inFlight < 0) DebugConsole->Print("Decrementing buffer ref count to less than zero\n");
  }
  const DsMapPair extra[] = {{"contentLength", double(n), nullptr},
                             {"sizeDownloaded", double(n), nullptr}};
  *mapOut = FinalMap(r, {"result", position, nullptr}, n > 0 ? 0.0 : -1.0, extra, 2);
  return kAsyncKindHttp;
}

// ---------------------------------------------------------------------------
// Built-ins

// The common start: the log flag, the -1 result and the URL check. The URL, or null.
const char* StartRequest(RValue& result, RValue* args) {
  g_errorLog = true;
  RValue_SetReal(result, -1.0);
  const char* url = Arg_GetString(args, 0);
  if (strncmp(url, "http://", 7) != 0 && strncmp(url, "https://", 8) != 0) return nullptr;
  return url;
}

void F_HttpGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* url = StartRequest(result, args);
  if (url == nullptr) return;
  const int32_t id = AsyncEvent_NextId();
  Http_Get(url, Http_OnTextResult, nullptr, nullptr);
  RValue_SetReal(result, id);
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* urlText = StartRequest(result, args);
  if (urlText == nullptr) return;
  const std::string url = urlText;
  const std::string name = Arg_GetString(args, 1);
  auto* path = new std::string;
  LoadSave_ResolveSavePath(*path, name.c_str());
  if (!path->empty()) File_CreateDirectoriesForPath(*path);
  const int32_t id = AsyncEvent_NextId();
  Http_Get(url.c_str(), Http_OnFileResult,
           [](HTTP_REQ_CONTEXT* r) { delete static_cast<std::string*>(r->userData); }, path);
  RValue_SetReal(result, id);
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* url = StartRequest(result, args);
  if (url == nullptr) return;
  const std::string target = url;
  const std::string body = Arg_GetString(args, 1);
  const int32_t id = AsyncEvent_NextId();
  Http_Post(target.c_str(), body.c_str(), Http_OnTextResult, nullptr, nullptr);
  RValue_SetReal(result, id);
}

// A method is one token of the characters HTTP allows there.
bool IsToken(const char* text) {
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (isalnum(c) == 0 && strchr("!#$%&'*+-.^_`|~", c) == nullptr) return false;
  }
  return true;
}

void F_HttpRequest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* urlText = StartRequest(result, args);
  if (urlText == nullptr) return;
  const std::string url = urlText;
  const std::string method = Arg_GetString(args, 1);
  const int32_t headerMap = Arg_GetInt32(args, 2);
  if (!IsToken(method.c_str())) {
    DebugConsole->Print("http_request: the method is not a token\n");
    return;
  }
  std::string badHeader;
  if (!Http_RequestHeadersValid(headerMap, &badHeader)) {
    for (char& c : badHeader)
      if (c == '\r' || c == '\n') c = ' ';
    DebugConsole->Print("http_request: refused header \"%s\"\n", badHeader.c_str());
    return;
  }
  const uint8_t* body = nullptr;
  int64_t bodyLength = 0;
  std::string bodyText;
  int32_t target = -1;
  if (args[3].Kind() == VALUE_STRING) {
    bodyText = RValue_StringOrEmpty(args[3]);
    body = reinterpret_cast<const uint8_t*>(bodyText.data());
    bodyLength = int64_t(bodyText.size());
  } else {
    const int32_t index = Arg_GetInt32(args, 3);
    if (IBuffer* buffer = Buffer_Get(index)) {
      if (buffer->usedSize != 0) {
        body = buffer->data;
        bodyLength = buffer->usedSize;
      } else {
        target = index;
      }
    }
  }
  const std::string headers = Http_BuildRequestHeaders(headerMap, &bodyLength);
  const int32_t id = AsyncEvent_NextId();
  if (target >= 0) {
    ++Buffer_Get(target)->inFlight;
    Http_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, 0, Http_OnBufferResult,
                 nullptr, reinterpret_cast<void*>(intptr_t(target)));
    if (AsyncEvent_NextId() == id) --Buffer_Get(target)->inFlight;  // no record was made
  } else {
    Http_Request(url.c_str(), method.c_str(), headers.c_str(), body, bodyLength,
                 Http_OnTextResult, nullptr, nullptr);
  }
  RValue_SetReal(result, id);
}

void F_HttpGetRequestCrossOrigin(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetString(result, "");
}

void F_HttpSetRequestCrossOrigin(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

HttpRequestRecord* NewRecord(const char* url, Kind kind, AsyncProcessFn completion,
                             AsyncCleanupFn cleanup, void* payload) {
  if (!EnsureTransfer()) return nullptr;
  return new HttpRequestRecord(url, kind, completion, cleanup, payload);
}

}  // namespace

void Http_Get(const char* url, AsyncProcessFn completion, AsyncCleanupFn cleanup, void* payload) {
  if (HttpRequestRecord* r = NewRecord(url, Kind::kGet, completion, cleanup, payload)) Submit(r);
}

void Http_Post(const char* url, const char* body, AsyncProcessFn completion,
               AsyncCleanupFn cleanup, void* payload) {
  HttpRequestRecord* r = NewRecord(url, Kind::kPost, completion, cleanup, payload);
  if (r == nullptr) return;
  const size_t n = body != nullptr ? strlen(body) : 0;
  r->body.assign(body, body + n);
  r->hasBody = true;
  Submit(r);
}

void Http_Request(const char* url, const char* verb, const char* headerText, const uint8_t* body,
                  int64_t bodyLength, AsyncProcessFn completion, AsyncCleanupFn cleanup,
                  void* payload) {
  HttpRequestRecord* r = NewRecord(url, Kind::kRequest, completion, cleanup, payload);
  if (r == nullptr) return;
  r->verb = verb != nullptr ? verb : "GET";
  r->headerText = headerText != nullptr ? headerText : "";
  if (body != nullptr) {
    if (bodyLength < 0) bodyLength = int64_t(strlen(reinterpret_cast<const char*>(body)));
    r->body.assign(body, body + bodyLength);
    r->hasBody = true;
  }
  Submit(r);
}

void Http_Tick() {
  for (int32_t i = 0; i < g_workerCount; ++i) {
    HttpRequestRecord* r = g_workers[i].record;
    if (!r->done.load(std::memory_order_acquire)) continue;
    g_workers[i].thread.join();
    if (!r->errorText.empty() && g_errorLog) DebugConsole->Print("HttpError:%s\n", r->errorText.c_str());
    r->state.store(kRequestFinished, std::memory_order_release);
    g_workers[i] = std::move(g_workers[g_workerCount - 1]);
    g_workers[g_workerCount - 1].record = nullptr;
    --g_workerCount;
    if (g_workerCount >= kMaxWorkers - 1) StartQueued();
  }
}

void Http_Shutdown() {
  g_abort.store(true);
  for (int32_t i = 0; i < g_workerCount; ++i) {
    g_workers[i].thread.join();
    g_workers[i].record = nullptr;
  }
  g_workerCount = 0;
  if (g_transferReady) HttpTransfer_GlobalCleanup();
  g_transferReady = false;
  g_abort.store(false);
  g_errorLog = false;
}

void Http_Install() {
  Function_File_SetExternal("http_post_string", F_HttpPostString);
  Function_File_SetExternal("http_get", F_HttpGet);
  Function_File_SetExternal("http_get_file", F_HttpGetFile);
  Function_File_SetExternal("http_request", F_HttpRequest);
  Function_File_SetExternal("http_get_request_crossorigin", F_HttpGetRequestCrossOrigin);
  Function_File_SetExternal("http_set_request_crossorigin", F_HttpSetRequestCrossOrigin);
}

int32_t Http_RunningCount() {
  return g_workerCount;
}

void Http_SetFinalObserver(HttpFinalObserver observer) {
  g_finalObserver = observer;
}

void Http_SetMaxBodyBytes(int64_t bytes) {
  g_maxBody.store(bytes > 0 ? bytes : 0);
}

void Http_SetErrorLog(bool on) {
  g_errorLog = on;
}
