// HTTP requests on worker threads against a server on 127.0.0.1: what goes on the wire, the
// events scripts get, bad answers, the worker limit and shut-down during a transfer.
#include <cmath>
#include <filesystem>
#include <map>

#include "data/async_events.h"
#include "data/builtins.h"
#include "data/files.h"
#include "data/paths.h"
#include "net/http.h"
#include "net/support/http_server.h"
#include "runtime/value_support.h"
#include "support/ds_call.h"
#include "net_fixture.h"
#include "platform/http_transfer.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace nettest {
namespace {

// One HTTP event read out of async_load (and the response-header map, which lives only during
// the event).
struct HttpEvent {
  std::map<std::string, std::string> values;
  std::vector<std::string> keys;  // in the map's order
  std::map<std::string, std::string> headers;
  bool Final() const { return values.count("http_status") != 0; }
  std::string operator[](const char* key) const {
    auto it = values.find(key);
    return it == values.end() ? "<absent>" : it->second;
  }
};

std::vector<HttpEvent>* g_events = nullptr;

using test::DsCall;
using test::TextOf;

std::map<std::string, std::string> ReadMap(int32_t handle, std::vector<std::string>* keys) {
  std::map<std::string, std::string> out;
  const RValue h = RValue_Real(handle);
  for (RValue key = DsCall("ds_map_find_first", {h}); key.Kind() == VALUE_STRING;
       key = DsCall("ds_map_find_next", {h, key})) {
    out[RValue_StringOrEmpty(key)] = TextOf(DsCall("ds_map_find_value", {h, key}));
    if (keys != nullptr) keys->push_back(RValue_StringOrEmpty(key));
  }
  return out;
}

void RecordEvent(int32_t kind) {
  if (kind != kAsyncKindHttp || g_events == nullptr) return;
  HttpEvent e;
  e.values = ReadMap(DS_AsyncLoadHandle(), &e.keys);
  if (e.values.count("response_headers") != 0)
    e.headers = ReadMap(std::stoi(e.values["response_headers"]), nullptr);
  g_events->push_back(std::move(e));
}

class HttpTest : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    Files_Init();
    Paths_Reset();
    Paths_SetSaveAreaRoot(save_.str());
    Http_Install();
    AsyncEvent_Hooks().httpTick = Http_Tick;
    AsyncEvent_Hooks().performEvent = RecordEvent;
    g_events = &events_;
    HttpTransfer_Settings() = HttpTransferSettings{};
    HttpTransfer_Settings().connectTimeoutSeconds = 5;
    HttpTransfer_Settings().lowSpeedSeconds = 5;
    Http_SetMaxBodyBytes(int64_t(256) * 1024 * 1024);
  }
  void TearDown() override {
    Http_Shutdown();
    AsyncEvent_Shutdown();
    AsyncEvent_Hooks() = AsyncEventHooks{};
    g_events = nullptr;
    Paths_Reset();
    NetFixture::TearDown();
  }

  // An http built-in by name; its result as a real (NaN for other kinds).
  double Http(const char* name, std::vector<RValue> args) {
    int32_t count = 0;
    const BuiltinListEntry* list = Function_FileList(&count);
    for (int32_t i = 0; i < count; ++i) {
      if (strcmp(list[i].name, name) != 0) continue;
      RValue result;
      RunningFunctionScope running(name);
      list[i].routine(result, nullptr, nullptr, int32_t(args.size()), args.data());
      return result.kind == VALUE_REAL ? result.real : NAN;
    }
    ADD_FAILURE() << "no built-in " << name;
    return NAN;
  }

  // Delivery passes until `finals` final events arrived (or ten seconds passed).
  void StepUntilFinals(size_t finals) {
    const auto start = Clock::now();
    while (Finals() < finals && Clock::now() - start < std::chrono::seconds(10)) {
      Run_ProcessAsyncEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(Finals(), finals);
  }
  size_t Finals() const {
    size_t n = 0;
    for (const HttpEvent& e : events_)
      n += e.Final() ? 1 : 0;
    return n;
  }
  const HttpEvent& Last() const { return events_.back(); }

  HttpTestServer server_;
  test::TempDir save_;
  std::vector<HttpEvent> events_;
};

TEST_F(HttpTest, GetDeliversOneFinalEventAndSendsItsAgentWithoutAccept) {
  const double id = Http("http_get", {Str(server_.Url("/text").c_str())});
  ASSERT_GE(id, 0);
  StepUntilFinals(1);
  const HttpEvent& e = Last();
  EXPECT_EQ(e["id"], TextOf(RValue_Real(id)));
  EXPECT_EQ(e["url"], server_.Url("/text"));
  EXPECT_EQ(e["result"], "hello");
  EXPECT_EQ(e["http_status"], "200");
  EXPECT_EQ(e["status"], "0");
  EXPECT_EQ(e.headers.at("X-Dup"), "first") << "of two headers with one name the first is kept";
  Run_ProcessAsyncEvents();
  EXPECT_EQ(Finals(), 1u) << "exactly one final event";
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
  const auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_TRUE(seen[0].HasHeader("User-Agent: Tarnwick HTTP"));
  EXPECT_EQ(seen[0].Header("Accept"), "");
  EXPECT_EQ(seen[0].Header("Expect"), "");
}

TEST_F(HttpTest, PostSendsTheFormTypeAndAcceptsEverything) {
  Http("http_post_string", {Str(server_.Url("/echo").c_str()), Str("a=1&b=2")});
  StepUntilFinals(1);
  EXPECT_EQ(Last()["result"], "POST a=1&b=2");
  const auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("Accept"), "*/*");
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(HttpTest, RedirectLeavesOnlyTheFinalResponsesHeaders) {
  Http("http_get", {Str(server_.Url("/redirect").c_str())});
  StepUntilFinals(1);
  EXPECT_EQ(Last()["result"], "hello");
  EXPECT_EQ(Last().headers.count("X-Stage"), 0u);
  EXPECT_EQ(Last().headers.at("X-Dup"), "first");
}

TEST_F(HttpTest, SlowBodyWithoutLengthRaisesRisingProgressEventsFirst) {
  Http("http_get", {Str(server_.Url("/slowbody").c_str())});
  StepUntilFinals(1);
  ASSERT_GE(events_.size(), 2u);
  int64_t last = -1;
  for (size_t i = 0; i + 1 < events_.size(); ++i) {
    const HttpEvent& p = events_[i];
    EXPECT_FALSE(p.Final());
    EXPECT_EQ(p["status"], "1");
    EXPECT_EQ(p["contentLength"], "-1");
    const int64_t size = std::stoll(p["sizeDownloaded"]);
    EXPECT_GE(size, last);
    last = size;
  }
  EXPECT_GT(last, 0) << "some progress was seen while the body arrived";
  EXPECT_EQ(Last()["result"].size(), 300u * 1024);
}

TEST_F(HttpTest, RequestSendsWhatTheScriptGaveAndNothingPastIt) {
  const int32_t headers = DsMap_Create();
  DsMap_AddString(headers, "X-One", "1");
  DsMap_AddString(headers, "Content-Type", "text/plain");
  struct Case {
    const char* name;
    const char* method;
    const char* length;  // the map's "Content-Length" entry, or null
    bool bufferBody;
    std::string sent;
  } cases[] = {
      {"PUT with a string body", "PUT", nullptr, false, "abcdef"},
      {"buffer body, smaller entry", "POST", "3", true, "abc"},
      {"entry larger than the body", "POST", "4000", true, "abcdef"},
      {"negative entry", "POST", "-5", true, "abcdef"},
      {"entry that is no number", "PATCH", "12abc", false, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DsCall("ds_map_delete", {Real(headers), Str("Content-Length")});
    if (c.length != nullptr) DsMap_AddString(headers, "Content-Length", c.length);
    const int32_t buffer = Buffer_Create(6, BUFFER_FIXED, 1);
    Buffer_WriteBytes(buffer, "abcdef", 6);
    const RValue body = c.bufferBody ? Real(buffer) : Str("abcdef");
    const size_t before = server_.Requests().size();
    ASSERT_GE(Http("http_request", {Str(server_.Url("/echo").c_str()), Str(c.method), Real(headers), body}), 0);
    StepUntilFinals(Finals() + 1);
    const auto seen = server_.Requests();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().method, c.method);
    EXPECT_EQ(seen.back().body, c.sent);
    EXPECT_EQ(seen.back().Header("Content-Length"), std::to_string(c.sent.size()));
    EXPECT_TRUE(seen.back().HasHeader("X-One: 1"));
    EXPECT_TRUE(seen.back().HasHeader("Content-Type: text/plain"));
    Buffer_Delete(buffer);
  }
}

TEST_F(HttpTest, RequestRefusesHeaderTextThatWouldSplitLines) {
  struct Case {
    const char* name;
    const char* method;
    const char* key;
    const char* value;
  } cases[] = {
      {"value with a line end", "GET", "X-Bad", "1\r\nX-Injected: 2"},
      {"name with a colon", "GET", "X:Bad", "1"},
      {"method with a line end", "GET\r\nX", "X-Fine", "1"},
      {"method with a blank", "GET /x", "X-Fine", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t headers = DsMap_Create();
    DsMap_AddString(headers, c.key, c.value);
    const int32_t next = AsyncEvent_NextId();
    EXPECT_EQ(Http("http_request", {Str(server_.Url("/echo").c_str()), Str(c.method), Real(headers), Str("x")}), -1);
    EXPECT_EQ(AsyncEvent_NextId(), next) << "no record";
  }
  EXPECT_EQ(Log().find("X-Injected"), std::string::npos) << "the console never shows a value";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpTest, EmptyBufferTargetReceivesTheResponse) {
  struct Case {
    int32_t kind, size;
    std::string contents;
  } cases[] = {{BUFFER_GROW, 0, "GET "}, {BUFFER_FIXED, 2, "GE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int32_t buffer = Buffer_Create(c.size, c.kind, 1);
    Http("http_request", {Str(server_.Url("/echo").c_str()), Str("GET"), Real(-1), Real(buffer)});
    EXPECT_EQ(Buffer_Get(buffer)->inFlight, 1);
    StepUntilFinals(Finals() + 1);
    IBuffer* b = Buffer_Get(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), size_t(b->size)), c.contents);
    EXPECT_EQ(Last()["result"], std::to_string(c.contents.size()));
    EXPECT_EQ(Last()["sizeDownloaded"], "4");
    EXPECT_EQ(b->inFlight, 0);
  }
}

TEST_F(HttpTest, GetFileSavesIntoTheSaveAreaOnly) {
  Http("http_get_file", {Str(server_.Url("/missing").c_str()), Str("pages/missing.html")});
  StepUntilFinals(1);
  EXPECT_EQ(Last()["http_status"], "404");
  EXPECT_EQ(Last()["status"], "0");
  EXPECT_EQ(test::ReadFile(save_.file("pages/missing.html")), "missing page");
  Http("http_get_file", {Str(server_.Url("/text").c_str()), Str("../../x")});
  StepUntilFinals(2);
  EXPECT_EQ(Last()["status"], "-1");
  EXPECT_FALSE(std::filesystem::exists(save_.path().parent_path().parent_path() / "x"));
  for (const char* url : {"HTTP://127.0.0.1/", "ftp://127.0.0.1/x", ""}) {
    EXPECT_EQ(Http("http_get", {Str(url)}), -1) << url;
    EXPECT_EQ(Http("http_get_file", {Str(url), Str("f")}), -1) << url;
  }
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
}

TEST_F(HttpTest, NineRequestsRunAtMostEightAtOnce) {
  server_.SetSlowMillis(400);
  for (int i = 0; i < 9; ++i)
    Http("http_get", {Str(server_.Url("/slow").c_str())});
  EXPECT_EQ(Http_RunningCount(), 8);
  // The step that reaps the first workers starts the ninth at once.
  const auto start = Clock::now();
  while (Finals() == 0 && Clock::now() - start < std::chrono::seconds(10)) {
    Run_ProcessAsyncEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(Finals(), 0u);
  EXPECT_EQ(Http_RunningCount(), int32_t(std::min<size_t>(8, 9 - Finals())));
  StepUntilFinals(9);
  EXPECT_LE(server_.MaxConcurrent(), 8);
  std::map<std::string, int> finalsPerId;
  for (const HttpEvent& e : events_)
    if (e.Final()) ++finalsPerId[e["id"]];
  EXPECT_EQ(finalsPerId.size(), 9u);
  for (const auto& [id, n] : finalsPerId)
    EXPECT_EQ(n, 1) << id;
}

TEST_F(HttpTest, BadAnswersEndInOneFinalEventWithAnError) {
  Http_SetMaxBodyBytes(1 << 20);
  // A port nothing listens on.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &length);
  close(probe);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  struct Case {
    std::string url;
    const char* httpStatus;  // null: not checked
    const char* status;
    const char* error;
    size_t resultSize;  // checked when not npos
  } cases[] = {
      {server_.Url("/garbage"), "0", "-1", "HttpError:HttpSendRequest", std::string::npos},
      {refused, "200", "-1", "HttpError:HttpSendRequest", 0},
      {server_.Url("/bigheader"), nullptr, "-1", "HttpError:HttpSendRequest", 0},
      {server_.Url("/hugelength"), "200", "0", "HttpError:InternetReadFile", 10},
      {server_.Url("/badchunk"), "200", "-1", "HttpError:InternetReadFile", std::string::npos},
      {server_.Url("/endless"), "200", "0", "HttpError:InternetReadFile", std::string::npos},
      {server_.Url("/stall"), "200", "0", "HttpError:InternetReadFile", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    log_.text.clear();
    // Only the stalled body is to fail for want of bytes: a second without any ends it. The
    // others are given time, so a loaded machine that is slow to answer cannot end them that
    // way before their own fault shows.
    const bool stalls = c.url == server_.Url("/stall");
    HttpTransfer_Settings().lowSpeedSeconds = stalls ? 1 : 30;
    Http("http_get", {Str(c.url.c_str())});
    StepUntilFinals(Finals() + 1);
    const HttpEvent& e = Last();
    if (c.httpStatus != nullptr) {
      EXPECT_EQ(e["http_status"], c.httpStatus);
    }
    EXPECT_EQ(e["status"], c.status);
    if (c.resultSize != std::string::npos) {
      EXPECT_EQ(e["result"].size(), c.resultSize);
    }
    EXPECT_NE(Log().find(c.error), std::string::npos) << Log();
  }
}

// The answer's buffer starts at 131072 bytes; a body without a length that outgrows it grows it
// by half at a time (196608, 294912, ...), one with a length is sized to it at once.
std::vector<int32_t>* g_sizes = nullptr;
TEST_F(HttpTest, TheAnswerBufferGrowsByHalfWithoutALength) {
  const struct {
    const char* path;
    int32_t size;
  } cases[] = {{"/nolength?100000", 131072},
               {"/nolength?150000", 196608},
               {"/nolength?300000", 442368},
               {"/bytes?150000", 150001}};
  std::vector<int32_t> sizes;
  g_sizes = &sizes;
  Http_SetFinalObserver([](const HTTP_REQ_CONTEXT& r) { g_sizes->push_back(r.dataSize); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    sizes.clear();
    const size_t finals = Finals();
    ASSERT_GE(Http("http_get", {Str(server_.Url(c.path).c_str())}), 0);
    StepUntilFinals(finals + 1);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], c.size);
  }
  Http_SetFinalObserver(nullptr);
  g_sizes = nullptr;
}

// The final map holds its keys as they were added in the order "id", "url", "result",
// "http_status", "response_headers", ("contentLength", "sizeDownloaded" for a buffer), "status":
// it walks as a map built in that order does.
TEST_F(HttpTest, TheFinalMapWalksAsOneBuiltInItsKeyOrder) {
  auto reference = [](std::vector<std::string> keys) {
    const int32_t map = DsMap_Create();
    for (const std::string& k : keys)
      DsCall("ds_map_add", {RValue_Real(map), RValue_String(k.c_str()), RValue_Real(0)});
    std::vector<std::string> order;
    ReadMap(map, &order);
    DsCall("ds_map_destroy", {RValue_Real(map)});
    return order;
  };
  ASSERT_GE(Http("http_get", {Str(server_.Url("/text").c_str())}), 0);
  StepUntilFinals(1);
  EXPECT_EQ(Last().keys,
            reference({"id", "url", "result", "http_status", "response_headers", "status"}));
  const int32_t buffer = Buffer_Create(16, BUFFER_GROW, 1);
  ASSERT_GE(Http("http_request",
                 {Str(server_.Url("/text").c_str()), Str("GET"), Real(-1), Real(buffer)}),
            0);
  StepUntilFinals(2);
  EXPECT_EQ(Last().keys, reference({"id", "url", "result", "http_status", "response_headers",
                                    "contentLength", "sizeDownloaded", "status"}));
}

TEST_F(HttpTest, CrackUrlTable) {
  struct Case {
    const char* url;
    const char* host;
    uint16_t port;
    bool secure;
    const char* path;
    const char* user;
    const char* password;
  } cases[] = {
      {"https://example.com/a", "example.com", 443, true, "/a", "", ""},
      {"http://example.com:443/", "example.com", 443, true, "/", "", ""},
      {"https://example.com:8443/x", "example.com", 8443, true, "/x", "", ""},
      {"http://user:pass@example.com/", "example.com", 80, false, "/", "user", "pass"},
      {"http://example.com/p?q=1#frag", "example.com", 80, false, "/p?q=1", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpUrlParts parts;
    std::string error;
    ASSERT_TRUE(Http_CrackUrl(c.url, &parts, &error)) << error;
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.secure, c.secure);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.user, c.user);
    EXPECT_EQ(parts.password, c.password);
  }
  HttpUrlParts parts;
  std::string error;
  EXPECT_FALSE(Http_CrackUrl("ftp://example.com/", &parts, &error));
}

TEST_F(HttpTest, ShutdownDuringAStalledTransferEndsSoon) {
  // Left alone, the stalled transfer would fail only after a minute without bytes: a shutdown
  // that ends well before that did not wait for it (the margin absorbs a loaded machine).
  HttpTransfer_Settings().lowSpeedSeconds = 60;
  Http("http_get", {Str(server_.Url("/stall").c_str())});
  ASSERT_TRUE(test::WaitUntil([&] { return !server_.Requests().empty(); }));
  const auto stop = Clock::now();
  Http_Shutdown();
  EXPECT_LT(Clock::now() - stop, std::chrono::seconds(20));
  EXPECT_EQ(Http_RunningCount(), 0);
  AsyncEvent_Shutdown();
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
}

// A self-signed certificate (its own CA) for the subject names given, made with the openssl
// command in the test's folder; "" when it could not be made.
std::string MakeCertificate(const test::TempDir& dir, const std::string& name,
                            const std::string& subjectAltName) {
  const std::string cert = dir.file(name + ".pem"), key = dir.file(name + ".key");
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
      "-subj /CN=tarnwick-test -addext subjectAltName=" + subjectAltName + " -keyout '" + key +
      "' -out '" + cert + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? cert : "";
}

TEST_F(HttpTest, TlsTrustsOnlyTheCertificateItWasGivenForTheRightHost) {
  test::TempDir certs;
  const std::string good = MakeCertificate(certs, "good", "IP:127.0.0.1");
  const std::string other = MakeCertificate(certs, "other", "DNS:other.example");
  ASSERT_FALSE(good.empty());
  ASSERT_FALSE(other.empty());
  HttpTestServer tls(std::chrono::seconds(60), good, certs.file("good.key"));
  HttpTestServer wrongName(std::chrono::seconds(60), other, certs.file("other.key"));
  struct Case {
    const char* name;
    std::string url;
    std::string ca;
    const char* status;
  } cases[] = {
      {"with the test CA", tls.Url("/text"), good, "0"},
      {"without the test CA", tls.Url("/text"), "", "-1"},
      {"certificate for another host", wrongName.Url("/text"), other, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.text.clear();
    HttpTransfer_Settings().extraCaFile = c.ca;
    Http_Shutdown();  // no TLS session carries over between the cases
    Http("http_get", {Str(c.url.c_str())});
    StepUntilFinals(Finals() + 1);
    EXPECT_EQ(Last()["status"], c.status);
    if (std::string(c.status) == "0") {
      EXPECT_EQ(Last()["result"], "hello");
    } else {
      EXPECT_NE(Log().find("HttpError:HttpSendRequest"), std::string::npos) << Log();
    }
  }
  // From https down to http is never followed.
  HttpTransfer_Settings().extraCaFile = good;
  Http("http_get", {Str(tls.Url("/redirect-to?" + server_.Url("/text")).c_str())});
  StepUntilFinals(Finals() + 1);
  EXPECT_EQ(Last()["status"], "-1");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpTest, RedirectToAnotherPortDropsAuthorization) {
  HttpTestServer second;
  const int32_t headers = DsMap_Create();
  DsMap_AddString(headers, "Authorization", "Bearer secret");
  Http("http_request", {Str(server_.Url("/redirect-to?" + second.Url("/echo")).c_str()), Str("GET"),
                        Real(headers), Real(-1)});
  StepUntilFinals(1);
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].Header("Authorization"), "Bearer secret");
  ASSERT_EQ(second.Requests().size(), 1u);
  EXPECT_EQ(second.Requests()[0].Header("Authorization"), "");
}

}  // namespace
}  // namespace nettest
