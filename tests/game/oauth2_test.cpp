// The OAuth2 client in the running game against the local service over real HTTP and TCP on
// loopback: the whole account link, hostile input at the loopback listener, the token answers,
// the deadlines and the refresh on the manual clock, refusals of authorize, start-up and the
// bindings, and that no secret reaches the console or the save area.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "data/paths.h"
#include "data/timing.h"
#include "game_harness.h"
#include "host/runner.h"
#include "leaderboard_service.h"
#include "net/http.h"
#include "net/network.h"
#include "online_config_testing.h"
#include "script_kit.h"
#include "support/temp_dir.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace oauth2_test {

namespace {

using gametest::CallOutcome;
using gametest::GameTest;
using gametest::R;
using gametest::S;
using gametest::Registry;
using gametest::LeaderboardService;
using namespace tarnwick;

using gametest::kClientId;
using gametest::kFirstAccess;
using gametest::kGameToken;
using gametest::kSecret;
constexpr int32_t kMaxFrames = 8000;

// A global's cell as it stands (reading it through a script would raise for an unset one).
const RValue& Global(int32_t variable) {
  return *Variable_GetGlobalObject()->FindOrCreateVariable(variable);
}
std::string Text(int32_t variable) {
  return Global(variable).Kind() == VALUE_STRING ? RValue_StringOrEmpty(Global(variable)) : "";
}
double Number(int32_t variable) {
  const RValue& v = Global(variable);
  return v.Kind() == VALUE_REAL || v.Kind() == VALUE_INT64 ? RValue_ToReal(v) : NAN;
}
// The client state; -1 unless it is held as an int64.
int64_t State() {
  const RValue& v = Global(VAR_jx31_oauth2_state);
  return v.Kind() == VALUE_INT64 ? v.v64 : -1;
}
bool ListenerOpen() {
  return Number(VAR_jx31_oauth2_localhost_server) >= 0;
}
double Now() {
  return static_cast<double>(Timing_Time() / 1000);
}
// Moves the manual clock to `ms` on the current_time scale.
void SetNow(double ms) {
  Timing_SetManualTime(static_cast<int64_t>(ms) * 1000);
}
// An empty struct: what the callbacks get for a refused answer.
bool IsEmptyStruct(const RValue& v) {
  return v.Kind() == VALUE_OBJECT && RValue_ToReal(Registry("is_struct", {v})) == 1 &&
         RValue_ToReal(Registry("variable_struct_names_count", {v})) == 0;
}

// Token answers the HTTP layer finished (its final maps), counted on the main thread.
int g_finals = 0;

// A loopback TCP listener of the test's own on a free port, holding that port.
struct HeldPort {
  int fd = -1;
  int port = 0;
  HeldPort() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 1);
    socklen_t length = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    port = ntohs(addr.sin_port);
  }
  ~HeldPort() { close(fd); }
};

// The machine's first IPv4 address that is up and not loopback ("" when it has none).
std::string NonLoopbackAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    found = text;
  }
  freeifaddrs(list);
  return found;
}

bool Ready(const std::future<std::string>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::string RedirectRequest(const std::string& query) {
  return "GET /?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
}

// The names of a form body, in order.
std::vector<std::string> FieldNames(const std::string& form) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at <= form.size()) {
    size_t end = form.find('&', at);
    if (end == std::string::npos) end = form.size();
    names.push_back(form.substr(at, form.find('=', at) - at));
    at = end + 1;
  }
  return names;
}

class OAuth2Test : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    service_ = std::make_unique<LeaderboardService>(kGameToken, kFirstAccess);
    Configure(service_->Address());
    service_->UseAsBrowser(kClientId);
    StartRoom("rm_empty");
    g_finals = 0;
    Http_SetFinalObserver([](const HTTP_REQ_CONTEXT&) { ++g_finals; });
  }
  void TearDown() override {
    Http_SetFinalObserver(nullptr);
    Online_ResetConfigForTests();
    Network_ResetSettings();
    service_.reset();
    GameTest::TearDown();
  }

  static void Configure(const std::string& address, int32_t port = 0,
                        const std::string& secret = "") {
    OnlineConfig c;
    c.serviceAddress = address;
    c.gameApiToken = kGameToken;
    c.clientId = kClientId;
    c.clientSecret = secret;
    c.redirectPort = port;
    Online_SetConfigForTests(c);
  }

  // Runs the game with one instance of a test object that forwards Step and the two
  // asynchronous events to the client, as the driver object will. The stages run one after the
  // other, each once a frame until it returns true; frames wait a little for the service.
  int RunStages(std::vector<std::function<bool()>> stages,
                const std::function<void(builder::GameDataBuilder&)>& more = nullptr) {
    size_t at = 0;
    OnFrame([&](int32_t frame) {
      if (frame == 0) {
        self_ = Create(object_, 0, 0);
        saveArea_ = Paths_GetSaveAreaRoot();
      }
      if (at >= stages.size()) return;
      if (stages[at]()) ++at;
      if (at >= stages.size())
        g_Runner.running = false;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const int code = Run(kMaxFrames, [&](builder::GameDataBuilder& b) {
      object_ = static_cast<int32_t>(b.objects.size());
      builder::ObjectDef o;
      o.name = "obj_test_oauth2";
      o.visible = false;
      o.events.push_back({3, 0, CODE_tkl_Script_jx31_oauth2_keepalive});
      o.events.push_back({7, 62, CODE_tkl_Script_jx31_oauth2_http});
      o.events.push_back({7, 68, CODE_tkl_Script_jx31_oauth2_networking});
      b.objects.push_back(o);
      if (more) more(b);
    });
    EXPECT_EQ(at, stages.size()) << "the run ended before its stages did";
    return code;
  }

  // The driver's start-up: the first access token, then the client with its credentials.
  void StartClient(const std::string& secret = "") {
    compiled::SetGlobal(VAR_jx31_oauth2_access_token, S(kFirstAccess));
    const CallOutcome o = Call(tkl_Script_jx31_oauth2_init, self_, {S(kClientId), S(secret)});
    EXPECT_EQ(o.error, "");
  }
  // authorize(callback): true when the browser was sent; the callback stores its first argument
  // in jx31_game_api_token (the setter of that token is a one-argument script).
  bool Authorize(bool withCallback = true) {
    const RValue callback =
        withCallback ? R(100000 + CODE_tkl_Script_jx31_set_game_api_token) : g_UndefinedValue;
    const CallOutcome o = Call(tkl_Script_jx31_oauth2_authorize, self_, {callback});
    EXPECT_EQ(o.error, "");
    return RValue_ToBool(o.result);
  }
  void Keepalive() { EXPECT_EQ(Call(tkl_Script_jx31_oauth2_keepalive, self_, {}).error, ""); }
  void Reset() { EXPECT_EQ(Call(tkl_Script_jx31_oauth2_reset, self_, {}).error, ""); }

  std::vector<LeaderboardService::Request> TokenRequests() {
    std::vector<LeaderboardService::Request> out;
    for (const auto& r : service_->Requests())
      if (r.target == "/oauth/token") out.push_back(r);
    return out;
  }
  std::string Console() const {
    std::string all;
    for (const auto& row : Trace())
      for (const std::string& line : row.console)
        all += line + "\n";
    return all + Log();
  }

  std::unique_ptr<LeaderboardService> service_;
  int32_t object_ = -1;
  CInstance* self_ = nullptr;
  std::string saveArea_;
};

// The whole link: the authorization page with exactly its seven parameters, the listener on
// loopback only, the redirect answered on its own connection, the token request with the PKCE
// verifier the service checks, and the tokens, the state and the deadline after the answer.
TEST_F(OAuth2Test, FullLink) {
  double started = 0, answered = 0;
  LeaderboardService::Launch launch;
  std::future<std::string> outside;
  ASSERT_EQ(
      RunStages({
          [&] {
            StartClient();
            started = Now();
            EXPECT_TRUE(Authorize());
            EXPECT_EQ(State(), 1);
            EXPECT_EQ(Number(VAR_jx31_oauth2_expires), started + 600000);
            EXPECT_TRUE(ListenerOpen());
            const auto launches = service_->Launches();
            EXPECT_EQ(launches.size(), 1u);
            if (!launches.empty()) launch = launches[0];
            const std::string address = NonLoopbackAddress();
            if (address.empty()) {
              std::printf("[ SKIPPED ] the machine has no non-loopback address to try\n");
            } else {
              outside = LeaderboardService::Browse(launch.port, {RedirectRequest("code=x&state=y")},
                                                   0, 300, address);
            }
            return true;
          },
          [&] {
            if (State() != 3) return false;
            answered = Now();
            // The redirect's own connection got the redirect to the service's page; the listener
            // closed.
            const auto answers = service_->BrowserAnswers();
            EXPECT_EQ(answers.size(), 1u);
            if (answers.empty()) return true;
            EXPECT_EQ(answers[0],
                      "HTTP/1.1 302 Found\r\nLocation: " + service_->Address() +
                          "/oauth/authorized\r\nContent-Length: 0\r\nCache-Control: no-store\r\n"
                          "Connection: close\r\n\r\n");
            EXPECT_EQ(Number(VAR_jx31_oauth2_localhost_server), -1);

            // One token request: the code, the verifier that matched the challenge, no secret.
            const auto token = TokenRequests();
            EXPECT_EQ(token.size(), 1u);
            if (token.empty()) return true;
            EXPECT_EQ(FieldNames(token[0].body),
                      (std::vector<std::string>{"grant_type", "client_id", "redirect_uri", "code",
                                                "code_verifier"}));
            EXPECT_EQ(LeaderboardService::Field(token[0].body, "grant_type"), "authorization_code");
            EXPECT_EQ(LeaderboardService::Field(token[0].body, "redirect_uri"), launch.redirectUri);
            EXPECT_EQ(LeaderboardService::Field(token[0].body, "code_verifier").size(), 43u);
            EXPECT_EQ(service_->CodesRedeemed(), 1);

            // AUTHENTICATED with the service's tokens until 9/10 of the lifetime; the callback got
            // them.
            EXPECT_EQ(State(), 3);
            EXPECT_EQ(Number(VAR_jx31_oauth2_expires), answered + 900 * 3600);
            EXPECT_EQ(Text(VAR_jx31_oauth2_access_token), service_->LastAccessToken());
            EXPECT_EQ(Text(VAR_jx31_oauth2_refresh_token), service_->LastRefreshToken());
            EXPECT_EQ(Text(VAR_jx31_oauth2_token_type), "Bearer");
            EXPECT_EQ(Text(VAR_jx31_oauth2_auth_code), "");
            EXPECT_EQ(Global(VAR_jx31_oauth2_nonce).Kind(), uint32_t{VALUE_UNDEFINED});
            const RValue& outcome = Global(VAR_jx31_game_api_token);
            EXPECT_EQ(outcome.Kind(), uint32_t{VALUE_OBJECT});
            EXPECT_EQ(
                RValue_StringOrEmpty(Registry("variable_struct_get", {outcome, S("access_token")})),
                service_->LastAccessToken());
            return true;
          },
      }),
      0)
      << Log();

  // The page: the seven parameters in order, each value encoded, the service's checks passed.
  EXPECT_TRUE(launch.accepted) << launch.url;
  EXPECT_EQ(launch.names,
            (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope",
                                      "state", "code_challenge", "code_challenge_method"}));
  EXPECT_EQ(
      launch.url.rfind(service_->Address() + "/oauth/authorize?client_id=" + kClientId +
                           "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + std::to_string(launch.port) +
                           "%2F&response_type=code&scope=me%20leaderboards&state=" + launch.state +
                           "&code_challenge=",
                       0),
      0u)
      << launch.url;
  EXPECT_TRUE(launch.url.ends_with("&code_challenge_method=S256")) << launch.url;
  if (outside.valid()) {
    EXPECT_EQ(outside.get(), "refused");
  }
}

// What reaches the listener besides the real redirect gets 400 or 404 (or nothing) on its own
// connection, which closes; the client stays AUTHORIZING with the listener open and sends
// nothing. Then the real redirect in three segments, a turned-down sign-in and a late redirect.
TEST_F(OAuth2Test, ListenerRefusesHostileInput) {
  service_->UseAsBrowser(kClientId, false);
  LeaderboardService::Launch launch;
  std::future<std::string> answer;
  int32_t otherServer = -1;
  std::mt19937 rng(89);
  std::string noise(300, '\0');
  for (char& c : noise)
    c = static_cast<char>(rng() % 200);  // no CR: never a complete head
  struct Row {
    const char* what;
    std::function<std::vector<std::string>()> segments;
    const char* expected;  // the answer's start; "" for none
    bool toOtherServer = false;
  };
  const std::string& s = launch.state;
  const std::vector<Row> rows = {
      {"wrong state",
       [&] {
         return std::vector<std::string>{RedirectRequest(
             "code=c&state=" + std::string(1, s[0] == 'a' ? 'b' : 'a') + s.substr(1))};
       },
       "HTTP/1.1 400"},
      {"state one short",
       [&] { return std::vector<std::string>{RedirectRequest("code=c&state=" + s.substr(1))}; },
       "HTTP/1.1 400"},
      {"state one long",
       [&] { return std::vector<std::string>{RedirectRequest("code=c&state=" + s + "a")}; },
       "HTTP/1.1 400"},
      {"no code", [&] { return std::vector<std::string>{RedirectRequest("state=" + s)}; },
       "HTTP/1.1 400"},
      {"favicon",
       [&] { return std::vector<std::string>{"GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"}; },
       "HTTP/1.1 404"},
      {"9 KiB of headers",
       [&] {
         return std::vector<std::string>{"GET /?code=c&state=" + s + " HTTP/1.1\r\nX-Big: " +
                                         std::string(9216, 'a') + "\r\n\r\n"};
       },
       "HTTP/1.1 400"},
      {"random bytes", [&] { return std::vector<std::string>{noise}; }, ""},
      {"connect and close", [&] { return std::vector<std::string>{}; }, ""},
      {"another raw server",
       [&] { return std::vector<std::string>{RedirectRequest("code=c&state=" + s)}; }, "", true},
  };
  size_t row = 0;
  std::vector<std::function<bool()>> stages = {[&] {
    StartClient();
    EXPECT_TRUE(Authorize());
    launch = service_->Launches().at(0);
    otherServer = static_cast<int32_t>(
        RValue_ToReal(Registry("network_create_server_raw", {R(0), R(0), R(4)})));
    EXPECT_GE(otherServer, 0);
    return true;
  }};
  stages.push_back([&]() -> bool {
    if (!answer.valid()) {
      const Row& r = rows[row];
      const int port = r.toOtherServer ? Network_LocalPort(otherServer) : launch.port;
      const bool silent = std::string(r.expected).empty();
      answer = LeaderboardService::Browse(port, r.segments(), 40, silent ? 400 : 8000);
      return false;
    }
    if (!Ready(answer)) return false;
    const Row& r = rows[row];
    const std::string got = answer.get();
    EXPECT_EQ(got.substr(0, strlen(r.expected)), r.expected) << r.what << ": " << got;
    if (*r.expected == '\0') {
      EXPECT_EQ(got.size(), 0u) << r.what;
    }
    EXPECT_EQ(State(), 1) << r.what;
    EXPECT_TRUE(ListenerOpen()) << r.what;
    EXPECT_EQ(TokenRequests().size(), 0u) << r.what;
    return ++row == rows.size();
  });
  // The player turns the sign-in down: IDLE, the listener closed, the callback run.
  stages.push_back([&]() -> bool {
    if (!answer.valid()) {
      Registry("network_destroy", {R(otherServer)});
      answer = LeaderboardService::Browse(
          launch.port, {RedirectRequest("error=access_denied&state=" + launch.state)});
      return false;
    }
    if (!Ready(answer)) return false;
    EXPECT_EQ(answer.get().substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(State(), 0);
    EXPECT_FALSE(ListenerOpen());
    EXPECT_EQ(Global(VAR_jx31_game_api_token).Kind(), uint32_t{VALUE_REAL});  // the map index
    return true;
  });
  // A new sign-in whose code needs encoding, its redirect in three segments.
  stages.push_back([&]() -> bool {
    if (!answer.valid()) {
      service_->SetNextCode("a+b%2Fc");
      EXPECT_TRUE(Authorize(false));
      launch = service_->Launches().at(1);
      const std::string request = RedirectRequest("code=" + launch.code + "&state=" + launch.state);
      answer = LeaderboardService::Browse(
          launch.port, {request.substr(0, 14), request.substr(14, 60), request.substr(74)}, 60);
      return false;
    }
    if (!Ready(answer) || State() != 3) return false;
    EXPECT_EQ(answer.get().substr(0, 18), "HTTP/1.1 302 Found");
    const auto token = TokenRequests();
    EXPECT_EQ(token.size(), 1u);
    if (!token.empty()) {
      EXPECT_NE(token[0].body.find("&code=a%2Bb%2Fc&"), std::string::npos);
    }
    EXPECT_EQ(service_->CodesRedeemed(), 1);
    // The listener is gone: a second redirect finds no one.
    EXPECT_EQ(LeaderboardService::Browse(launch.port, {RedirectRequest("code=c&state=s")}).get(),
              "refused");
    return true;
  });
  ASSERT_EQ(RunStages(stages), 0) << Log();
}

// Answers the token endpoint refuses or that are no token answer: IDLE, the listener closed, the
// tokens cleared, the callback given an empty struct. An answer without refresh token and
// lifetime: AUTHENTICATED for 3600 s × 9/10, then reset at the deadline.
TEST_F(OAuth2Test, TokenAnswers) {
  using Fault = LeaderboardService::Fault;
  auto status = [](int code, const char* body) {
    Fault f;
    f.status = code;
    f.body = body;
    return f;
  };
  Fault html;
  html.kind = Fault::kHtml;
  html.status = 502;
  Fault notJson;
  notJson.kind = Fault::kNotJson;
  const struct {
    const char* what;
    std::optional<Fault> fault;  // none: the service answers, with the wrong challenge bound
  } refused[] = {
      {"400 invalid_grant", status(400, "{\"error\":\"invalid_grant\"}")},
      {"HTML 502", html},
      {"200 OK text", notJson},
      {"200 []", status(200, "[]")},
      {"200 without access_token", status(200, "{\"token_type\":\"Bearer\",\"expires_in\":60}")},
      {"wrong verifier", std::nullopt},
  };
  size_t row = 0;
  int finals = 0;
  bool sent = false;
  double answered = 0;
  std::vector<std::function<bool()>> stages = {[&] {
    StartClient();
    return true;
  }};
  stages.push_back([&]() -> bool {
    const auto& r = refused[row];
    if (!sent) {
      compiled::SetGlobal(VAR_jx31_game_api_token, R(-1));
      if (r.fault)
        service_->Queue(*r.fault);
      else
        service_->BindWrongChallengeOnce();
      finals = g_finals;
      EXPECT_TRUE(Authorize()) << r.what;
      sent = true;
      return false;
    }
    if (g_finals == finals) return false;
    sent = false;
    EXPECT_EQ(State(), 0) << r.what;
    EXPECT_FALSE(ListenerOpen()) << r.what;
    EXPECT_TRUE(IsEmptyStruct(Global(VAR_jx31_game_api_token))) << r.what;
    EXPECT_EQ(Text(VAR_jx31_oauth2_access_token), "") << r.what;
    EXPECT_EQ(Global(VAR_jx31_oauth2_refresh_token).Kind(), uint32_t{VALUE_UNDEFINED}) << r.what;
    return ++row == std::size(refused);
  });
  stages.push_back([&]() -> bool {
    if (!sent) {
      service_->Queue(status(200, "{\"access_token\":\"TestPlainAccess42\"}"));
      EXPECT_TRUE(Authorize());
      sent = true;
      return false;
    }
    if (State() != 3) return false;
    answered = Now();
    EXPECT_EQ(Number(VAR_jx31_oauth2_expires), answered + 3240000);
    EXPECT_EQ(Text(VAR_jx31_oauth2_access_token), "TestPlainAccess42");
    EXPECT_EQ(Global(VAR_jx31_oauth2_refresh_token).Kind(), uint32_t{VALUE_UNDEFINED});
    EXPECT_EQ(Global(VAR_jx31_oauth2_token_type).Kind(), uint32_t{VALUE_UNDEFINED});
    const size_t requests = service_->RequestCount();
    SetNow(answered + 3240000);
    Keepalive();
    EXPECT_EQ(State(), 3);
    SetNow(answered + 3240001);
    Keepalive();
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(service_->RequestCount(), requests);  // nothing to refresh with
    return true;
  });
  ASSERT_EQ(RunStages(stages), 0) << Log();
}

// An answer to an exchange abandoned by a reset arrives after a new authorize: it changes
// nothing and reaches no callback.
TEST_F(OAuth2Test, LateAnswerHasNoEffect) {
  service_->SetDelay(600);
  ASSERT_EQ(RunStages({
                [&] {
                  StartClient();
                  EXPECT_TRUE(Authorize());
                  return true;
                },
                [&] {
                  if (TokenRequests().empty()) return false;
                  Reset();
                  compiled::SetGlobal(VAR_jx31_game_api_token, R(-1));
                  service_->UseAsBrowser(kClientId, false);
                  EXPECT_TRUE(Authorize());
                  return true;
                },
                [&] {
                  if (g_finals == 0) return false;
                  EXPECT_EQ(State(), 1);
                  EXPECT_TRUE(ListenerOpen());
                  EXPECT_EQ(Text(VAR_jx31_oauth2_access_token), "");
                  EXPECT_EQ(Number(VAR_jx31_game_api_token), -1);
                  return true;
                },
            }),
            0)
      << Log();
}

// The deadlines on the manual clock, the refresh with a rotating refresh token, the two ways a
// refresh fails, and afterwards no secret anywhere in the console, the log or the save area.
TEST_F(OAuth2Test, KeepaliveAndRefresh) {
  Configure(service_->Address(), 0, kSecret);
  service_->SetRotateRefreshTokens(true);
  std::vector<std::string> secrets = {kSecret};
  std::string oldRefresh;
  bool sent = false;
  int finals = 0;
  auto keep = [&] {
    for (const int32_t v :
         {VAR_jx31_oauth2_nonce, VAR_jx31_oauth2_access_token, VAR_jx31_oauth2_refresh_token})
      if (!Text(v).empty()) secrets.push_back(Text(v));
  };
  auto expire = [&] { SetNow(Number(VAR_jx31_oauth2_expires) + 1); };
  ASSERT_EQ(
      RunStages({
          // A sign-in nobody completes: nothing at its deadline, a reset 1 ms past it.
          [&] {
            StartClient(kSecret);
            service_->UseAsBrowser(kClientId, false);
            EXPECT_TRUE(Authorize());
            keep();
            const double deadline = Number(VAR_jx31_oauth2_expires);
            SetNow(deadline);
            Keepalive();
            EXPECT_EQ(State(), 1);
            EXPECT_TRUE(ListenerOpen());
            SetNow(deadline + 1);
            Keepalive();
            EXPECT_EQ(State(), 0);
            EXPECT_FALSE(ListenerOpen());
            EXPECT_EQ(Global(VAR_jx31_oauth2_nonce).Kind(), uint32_t{VALUE_UNDEFINED});
            EXPECT_EQ(Global(VAR_jx31_oauth2_expires).Kind(), uint32_t{VALUE_UNDEFINED});
            service_->UseAsBrowser(kClientId, true);
            EXPECT_TRUE(Authorize());
            keep();
            return true;
          },
          // Linked: at the token's deadline nothing, 1 ms past it one refresh.
          [&] {
            if (State() != 3) return false;
            keep();
            oldRefresh = Text(VAR_jx31_oauth2_refresh_token);
            const double deadline = Number(VAR_jx31_oauth2_expires);
            SetNow(deadline);
            Keepalive();
            EXPECT_EQ(State(), 3);
            SetNow(deadline + 1);
            Keepalive();
            EXPECT_EQ(State(), 4);
            Keepalive();
            return true;
          },
          [&] {
            if (State() != 3) return false;
            const auto token = TokenRequests();
            EXPECT_EQ(token.size(), 2u);
            EXPECT_EQ(FieldNames(token.back().body),
                      (std::vector<std::string>{"grant_type", "refresh_token", "client_id",
                                                "client_secret", "scope"}));
            EXPECT_EQ(LeaderboardService::Field(token.back().body, "refresh_token"), oldRefresh);
            EXPECT_EQ(LeaderboardService::Field(token.back().body, "client_secret"), kSecret);
            EXPECT_EQ(LeaderboardService::Field(token.back().body, "scope"), "me leaderboards");
            EXPECT_EQ(Text(VAR_jx31_oauth2_refresh_token), service_->LastRefreshToken());
            EXPECT_NE(Text(VAR_jx31_oauth2_refresh_token), oldRefresh);
            EXPECT_EQ(Text(VAR_jx31_oauth2_access_token), service_->LastAccessToken());
            keep();
            // The next refresh is refused.
            LeaderboardService::Fault f;
            f.status = 400;
            f.body = "{\"error\":\"invalid_grant\"}";
            service_->Queue(f);
            finals = g_finals;
            expire();
            Keepalive();
            EXPECT_EQ(State(), 4);
            return true;
          },
          [&] {
            if (g_finals == finals) return false;
            EXPECT_EQ(State(), 0);
            EXPECT_EQ(Text(VAR_jx31_oauth2_access_token), "");
            EXPECT_EQ(Global(VAR_jx31_oauth2_refresh_token).Kind(), uint32_t{VALUE_UNDEFINED});
            return true;
          },
          // Linked again; the refresh finds no service (a refused connection).
          [&] {
            if (!sent) {
              EXPECT_TRUE(Authorize());
              sent = true;
              return false;
            }
            if (State() != 3) return false;
            keep();
            return true;
          },
          [&] {
            Configure("http://127.0.0.1:1", 0, kSecret);  // nothing listens on port 1
            finals = g_finals;
            expire();
            Keepalive();
            EXPECT_EQ(State(), 4);
            return true;
          },
          [&] {
            if (g_finals == finals) return false;
            EXPECT_EQ(State(), 0);
            EXPECT_EQ(Text(VAR_jx31_oauth2_access_token), "");
            EXPECT_EQ(Global(VAR_jx31_oauth2_refresh_token).Kind(), uint32_t{VALUE_UNDEFINED});
            return true;
          },
      }),
      0)
      << Log();

  for (const auto& r : TokenRequests()) {
    for (const char* field : {"code", "code_verifier"}) {
      const std::string value = LeaderboardService::Field(r.body, field);
      if (!value.empty()) secrets.push_back(value);
    }
  }
  for (const auto& l : service_->Launches())
    secrets.push_back(l.state);
  const std::string console = Console();
  for (const std::string& secret : secrets)
    EXPECT_EQ(console.find(secret), std::string::npos) << secret;
  if (!saveArea_.empty() && std::filesystem::exists(saveArea_)) {
    EXPECT_TRUE(std::filesystem::is_empty(saveArea_)) << saveArea_;
  }
}

// authorize refuses (false, no listener opened, no browser started) while a sign-in is under
// way, when the port is taken and without a service address. It opens the listener through the
// global jx31_oauth2_localhost_create. Random text comes from the system, not the game's
// generator.
TEST_F(OAuth2Test, AuthorizeRefusalsAndRandomText) {
  service_->UseAsBrowser(kClientId, false);
  ASSERT_EQ(
      RunStages({[&] {
        StartClient();
        EXPECT_TRUE(Authorize());
        EXPECT_FALSE(Authorize()) << "in state 1";
        EXPECT_EQ(service_->Launches().size(), 1u);
        Reset();

        const HeldPort taken;
        Configure(service_->Address(), taken.port);
        EXPECT_FALSE(Authorize()) << "port taken";
        EXPECT_EQ(Number(VAR_jx31_oauth2_localhost_server), -1);
        Configure("");
        EXPECT_FALSE(Authorize()) << "no service address";
        EXPECT_EQ(Number(VAR_jx31_oauth2_localhost_server), -1);
        Configure(service_->Address());

        // The listener comes through the global: a do-nothing method there opens none.
        const RValue bound = Global(VAR_jx31_oauth2_localhost_create);
        kit::BindGlobal(reinterpret_cast<CInstance*>(Variable_GetGlobalObject()),
                        VAR_jx31_oauth2_localhost_create, tkl_Script_jx31_oauth2_enums);
        EXPECT_FALSE(Authorize()) << "through the global";
        EXPECT_EQ(Number(VAR_jx31_oauth2_localhost_server), -1);
        compiled::SetGlobal(VAR_jx31_oauth2_localhost_create, bound);
        EXPECT_EQ(service_->Launches().size(), 1u);
        EXPECT_EQ(State(), 0);

        // Random text: 62 characters of the alphabet, new each time, the generator untouched.
        Registry("random_set_seed", {R(5)});
        const std::string a =
            RValue_StringOrEmpty(Call(tkl_Script_jx31_string_random, self_, {R(16)}).result);
        const std::string b = RValue_StringOrEmpty(Call(tkl_Script_jx31_nonce, self_, {}).result);
        const double drawn = RValue_ToReal(Registry("random", {R(1000)}));
        Registry("random_set_seed", {R(5)});
        EXPECT_EQ(RValue_ToReal(Registry("random", {R(1000)})), drawn);
        for (const std::string& t : {a, b}) {
          EXPECT_EQ(t.size(), 62u);
          EXPECT_EQ(
              t.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos);
        }
        EXPECT_NE(a, b);
        return true;
      }}),
      0)
      << Log();
}

// Start-up: the globals init makes, and the asset's eighteen bindings (the two random-text ones
// only when no script of their name exists).
TEST_F(OAuth2Test, InitAndBindings) {
  const struct {
    int32_t variable, code;
    bool conditional;
  } rows[] = {
      {VAR_jx31_oauth2_init, CODE_tkl_Script_jx31_oauth2_init, false},
      {VAR_jx31_oauth2_enums, CODE_tkl_Script_jx31_oauth2_enums, false},
      {VAR_jx31_oauth2_macros, CODE_tkl_Script_jx31_oauth2_macros, false},
      {VAR_jx31_oauth2_globals, CODE_tkl_Script_jx31_oauth2_globals, false},
      {VAR_jx31_oauth2_keepalive, CODE_tkl_Script_jx31_oauth2_keepalive, false},
      {VAR_jx31_oauth2_reset, CODE_tkl_Script_jx31_oauth2_reset, false},
      {VAR_jx31_oauth2_authorize, CODE_tkl_Script_jx31_oauth2_authorize, false},
      {VAR_jx31_oauth2_exchange_auth_code, CODE_tkl_Script_jx31_oauth2_exchange_auth_code, false},
      {VAR_jx31_oauth2_refresh_access_token, CODE_tkl_Script_jx31_oauth2_refresh_access_token,
       false},
      {VAR_jx31_oauth2_authenticated_user, CODE_tkl_Script_jx31_oauth2_authenticated_user, false},
      {VAR_jx31_oauth2_localhost_create, CODE_tkl_Script_jx31_oauth2_localhost_create, false},
      {VAR_jx31_oauth2_localhost_destroy, CODE_tkl_Script_jx31_oauth2_localhost_destroy, false},
      {VAR_jx31_oauth2_http, CODE_tkl_Script_jx31_oauth2_http, false},
      {VAR_jx31_oauth2_networking, CODE_tkl_Script_jx31_oauth2_networking, false},
      {VAR_jx31_string_random, CODE_tkl_Script_jx31_string_random, true},
      {VAR_jx31_nonce, CODE_tkl_Script_jx31_nonce, true},
      {VAR_qorvel_string_parse, CODE_tkl_Script_qorvel_string_parse, false},
      {VAR_qorvel_string_trim, CODE_tkl_Script_qorvel_string_trim, false},
  };
  for (const bool held : {true, false}) {
    ASSERT_EQ(
        RunStages(
            {[&] {
              KZObjectBase* global = Variable_GetGlobalObject();
              for (const auto& r : rows) {
                const RValue& value = Global(r.variable);
                if (r.conditional && held) {
                  EXPECT_EQ(value.Kind(), uint32_t{VALUE_UNSET}) << r.code;
                  continue;
                }
                EXPECT_EQ(value.Kind(), uint32_t{VALUE_OBJECT}) << r.code;
                if (value.Kind() != VALUE_OBJECT) continue;
                if (held) {
                  EXPECT_EQ(RValue_ToReal(Registry("method_get_index", {value})), 100000 + r.code);
                }
                EXPECT_EQ(Registry("method_get_self", {value}).obj, global) << r.code;
              }
              if (!held) return true;
              StartClient();
              EXPECT_EQ(Global(VAR_jx31_oauth2_state).Kind(), uint32_t{VALUE_INT64});
              EXPECT_EQ(State(), 0);
              for (const int32_t v : {VAR_jx31_oauth2_callback, VAR_jx31_oauth2_localhost_server,
                                      VAR_jx31_oauth2_nonce}) {
                EXPECT_EQ(Global(v).Kind(), uint32_t{VALUE_REAL}) << v;
                EXPECT_EQ(Number(v), -1) << v;
              }
              EXPECT_EQ(Global(VAR_jx31_oauth2_scope).Kind(), uint32_t{VALUE_STRING});
              EXPECT_EQ(Text(VAR_jx31_oauth2_scope), "");
              const RValue table = Global(VAR_jx31_oauth2_requests);
              EXPECT_EQ(RValue_ToReal(Registry("ds_exists", {table, R(1)})), 1);
              EXPECT_EQ(RValue_ToReal(Registry("ds_map_size", {table})), 0);
              EXPECT_EQ(Text(VAR_jx31_oauth2_client_id), kClientId);
              EXPECT_EQ(Text(VAR_jx31_oauth2_client_secret), "");
              for (const int32_t v : {VAR_jx31_oauth2_expires, VAR_jx31_oauth2_auth_code,
                                      VAR_jx31_oauth2_refresh_token, VAR_jx31_oauth2_out_socket})
                EXPECT_EQ(Global(v).Kind(), uint32_t{VALUE_UNSET}) << v;
              return true;
            }},
            [&](builder::GameDataBuilder& b) {
              if (held) return;
              for (builder::ScriptDef& sd : b.scripts)
                if (sd.name == "tkl_Script_jx31_string_random" ||
                    sd.name == "tkl_Script_jx31_nonce")
                  sd.empty = true;
            }),
        0)
        << Log();
  }
}

// In the game nothing catches init's refusal: the game ends with its message.
TEST_F(OAuth2Test, InitWithoutArgumentsEndsTheGame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunStages({[&] {
          RValue ignored;
          tkl_Script_jx31_oauth2_init(self_, self_, &ignored, 0, nullptr);
          return true;
        }});
        std::exit(0);
      },
      testing::ExitedWithCode(1),
      "jx31-oauth2-kit: The Client ID and Client Secret arguments must be filled");
}

// Wired into the real runner: the asset's top-level code runs at load, and the client's entries
// run as events of a room's instance. Create makes the globals (IDLE); the first Step asks for a
// code exchange, which IDLE refuses with the client's own message, and that ends the game.
TEST(OAuth2Runner, TheRealRunnerRunsTheClientsEntries) {
  test::TempDir dir;
  builder::GameDataBuilder b = gametest::TestData();
  auto room = std::find_if(b.rooms.begin(), b.rooms.end(),
                           [](const builder::RoomDef& r) { return r.name == "rm_empty"; });
  ASSERT_NE(room, b.rooms.end());
  b.header.room_order = std::vector<int32_t>{static_cast<int32_t>(room - b.rooms.begin())};
  builder::ObjectDef o;
  o.name = "obj_test_oauth2";
  o.visible = false;
  o.events.push_back({0, 0, CODE_tkl_Script_jx31_oauth2_globals});
  o.events.push_back({3, 0, CODE_tkl_Script_jx31_oauth2_exchange_auth_code});
  const int32_t id = ++b.header.last_instance_id;
  room->instances.push_back({.object = static_cast<int32_t>(b.objects.size()), .id = id});
  ASSERT_FALSE(room->layers.empty());
  room->layers[0].instance_ids.push_back(id);
  b.objects.push_back(o);
  const std::string game = dir.file("game.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(TARNWICK_PATH, {"-game", game, "-noerrors"}, dir.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("jx31-oauth2-kit: Cannot exchange authorization code at this time"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("tkl_Script_jx31_oauth2_exchange_auth_code"), std::string::npos);
}

}  // namespace

}  // namespace oauth2_test
