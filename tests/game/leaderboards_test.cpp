// The online leaderboard client in the running game, against the local leaderboard service over
// real HTTP on loopback: the requests on the wire, the Async HTTP handler's outcomes and its
// record clean-up, start-up and the token, the debug print, the bindings, and that no credential
// reaches the console or the save area.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "data/async_events.h"
#include "data/ds.h"
#include "data/paths.h"
#include "game_harness.h"
#include "host/runner.h"
#include "leaderboard_service.h"
#include "leaderboards.h"
#include "online_config_testing.h"
#include "support/registry_call.h"

namespace {

using gametest::CallOutcome;
using gametest::GameTest;
using gametest::R;
using gametest::S;
using gametest::Registry;
using gametest::LeaderboardService;
using namespace tarnwick;

// Test credentials only: made up for these tests, known to the local service.
using gametest::kGameToken;
constexpr const char* kAccess = "TestAccessToken9876543210zyxwvuTSRQ";
constexpr int32_t kMaxFrames = 6000;

double Real(const RValue& v) {
  return RValue_ToReal(v);
}

// A loopback port nothing listens on.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

class LeaderboardsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    service_ = std::make_unique<LeaderboardService>(kGameToken, kAccess);
    Configure(service_->Address());
    StartRoom("rm_empty");
  }
  void TearDown() override {
    Online_ResetConfigForTests();
    service_.reset();
    GameTest::TearDown();
  }

  static void Configure(const std::string& address) {
    OnlineConfig c;
    c.serviceAddress = address;
    c.gameApiToken = kGameToken;
    c.clientId = "test-client";
    Online_SetConfigForTests(c);
  }

  // Runs the game (debug mode on unless `debug` is false) with one instance of a test object
  // whose Async HTTP event runs the client's handler, as the driver object will. `step(frame)`
  // runs each frame (self_ is that instance) until it returns true. Frames are short in real
  // time, so each one waits a little for the service and the HTTP workers.
  int RunOnline(const std::function<bool(int32_t)>& step, bool debug = true,
                const std::function<void(builder::GameDataBuilder&)>& more = nullptr) {
    bool done = false;
    OnFrame([&](int32_t frame) {
      if (frame == 0) {
        self_ = Create(object_, 0, 0);
        saveArea_ = Paths_GetSaveAreaRoot();
      }
      StepUntilDone(done, step, frame);
    });
    const int code = Run(kMaxFrames, [&](builder::GameDataBuilder& b) {
      b.header.debugging_off = debug ? 0 : 1;
      object_ = static_cast<int32_t>(b.objects.size());
      builder::ObjectDef o;
      o.name = "obj_test_online";
      o.visible = false;
      o.events.push_back({7, 62, CODE_tkl_Script_jx31_leaderboards_http});
      b.objects.push_back(o);
      if (more) more(b);
    });
    EXPECT_TRUE(done) << "the run ended before its steps did";
    return code;
  }

  // The driver's start-up as the online controller does it: the access token, the game's API
  // token, then the client with no callback.
  void StartClient() {
    compiled::SetGlobal(VAR_jx31_oauth2_access_token, S(kAccess));
    Call(tkl_Script_jx31_set_game_api_token, self_, {S(kGameToken)});
    Call(tkl_Script_jx31_leaderboards_init, self_, {g_UndefinedValue});
  }
  static double TableSize() {
    return Real(Registry("ds_map_size", {compiled::GetGlobal(VAR_jx31_leaderboards_requests)}));
  }
  std::vector<std::string> Console(size_t from = 0, size_t to = SIZE_MAX) const {
    std::vector<std::string> lines;
    for (size_t i = from; i < Trace().size() && i <= to; ++i)
      lines.insert(lines.end(), Trace()[i].console.begin(), Trace()[i].console.end());
    return lines;
  }
  static bool Holds(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // No console line and no file of the save area holds either credential.
  void ExpectNoCredentialLeft() const {
    for (const std::string& line : Console()) {
      EXPECT_EQ(line.find(kGameToken), std::string::npos) << line;
      EXPECT_EQ(line.find(kAccess), std::string::npos) << line;
    }
    const std::string log = Log();
    EXPECT_EQ(log.find(kGameToken), std::string::npos);
    EXPECT_EQ(log.find(kAccess), std::string::npos);
    if (!saveArea_.empty() && std::filesystem::exists(saveArea_)) {
      EXPECT_TRUE(std::filesystem::is_empty(saveArea_)) << saveArea_;
    }
  }

  std::unique_ptr<LeaderboardService> service_;
  int32_t object_ = -1;
  CInstance* self_ = nullptr;
  std::string saveArea_;  // the run's save area, as the game saw it
};

// The game's own call: one form POST with the five headers, in the header map's walk order, the
// script's User-Agent and Accept in place of the HTTP layer's; the result is the request id.
TEST_F(LeaderboardsTest, AddScorePostsOneFormWithTheFiveHeaders) {
  RValue id;
  ASSERT_EQ(RunOnline([&](int32_t frame) {
              if (frame == 0) {
                StartClient();
                const CallOutcome o = Call(tkl_Script_jx31_leaderboards_add_score, self_,
                                           {R(3), R(1250), g_UndefinedValue});
                EXPECT_EQ(o.error, "");
                id = o.result;
                EXPECT_EQ(id.Kind(), uint32_t{VALUE_REAL});
                EXPECT_EQ(TableSize(), 1);
                return false;
              }
              const LeaderboardOutcome outcome = Leaderboards_TakeOutcome(Real(id));
              if (outcome == LeaderboardOutcome::kPending) return false;
              EXPECT_EQ(outcome, LeaderboardOutcome::kSucceeded);
              EXPECT_EQ(Leaderboards_TakeOutcome(Real(id)), LeaderboardOutcome::kPending);
              EXPECT_EQ(TableSize(), 0);
              return true;
            }),
            0)
      << Log();
  const auto requests = service_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.requestLine, "POST /api/v4/leaderboards/3/scores HTTP/1.1");
  EXPECT_EQ(r.body, "value=1250");
  EXPECT_EQ(LeaderboardService::HeaderLines(
                r, {"User-Agent", "Game-Token", "Content-Type", "Authorization", "Accept"}),
            (std::vector<std::string>{
                "User-Agent: tarnwick:Tarnwick:1.0.0.0", std::string("Game-Token: ") + kGameToken,
                "Content-Type: application/x-www-form-urlencoded",
                std::string("Authorization: Bearer ") + kAccess, "Accept: application/json"}));
  EXPECT_EQ(service_->Scores("3", "player1"), std::vector<double>{1250});
  EXPECT_TRUE(Holds(Console(), "(0) Request sent to Leaderboards API"));
  ExpectNoCredentialLeft();
}

// Meta data and values: every form value and the board id are percent-encoded; meta only with
// exactly three arguments, from a struct or a live ds_map (which goes).
TEST_F(LeaderboardsTest, MetaAndValuesAreEncoded) {
  struct Case {
    const char* name;
    double score;  // distinct per case, so each request is found by its body
    std::string expectBody;
  };
  // Filled in game: the JSON texts json_stringify and json_encode make.
  std::string structJson, mapJson;
  double metaMap = -1;
  RunOnline([&](int32_t frame) {
    if (frame == 0) {
      StartClient();
      const RValue meta = Registry("json_parse", {S("{\"k\":1}")});
      structJson = RValue_StringOrEmpty(Registry("json_stringify", {meta}));
      RValue map = Registry("ds_map_create", {});
      metaMap = Real(map);
      Registry("ds_map_set", {map, S("a"), S("x&y=z")});
      mapJson = RValue_StringOrEmpty(Registry("json_encode", {map}));
      auto send = [&](std::vector<RValue> args) {
        const CallOutcome o = Call(tkl_Script_jx31_leaderboards_add_score, self_, std::move(args));
        EXPECT_EQ(o.error, "");
        EXPECT_GE(Real(o.result), 0);
      };
      send({R(3), R(101), meta});
      send({R(3), R(102), map});
      send({R(3), R(103), S("{\"k\":1}")});
      send({R(3), R(104), R(99999)});
      send({R(3), R(105), meta, R(0)});
      send({R(3), R(12.5), g_UndefinedValue});
      send({R(3), S("1&value=9")});
      send({S("3/../x"), R(106)});
      return false;
    }
    if (service_->RequestCount() != 8 || TableSize() != 0) return false;
    // The meta map went with the request (its slot held the record meanwhile).
    EXPECT_EQ(Real(Registry("ds_exists", {R(metaMap), R(1)})), 0);
    return true;
  });
  std::map<std::string, std::string> bodies;  // body → target
  for (const auto& r : service_->Requests())
    bodies[r.body] = r.target;
  auto encoded = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        out += char(c);
      } else {
        char hex[4];
        snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
    return out;
  };
  ASSERT_FALSE(structJson.empty());
  ASSERT_FALSE(mapJson.empty());
  const struct {
    std::string body, target;
  } cases[] = {
      {"value=101&meta=" + encoded(structJson), "/api/v4/leaderboards/3/scores"},
      {"value=102&meta=" + encoded(mapJson), "/api/v4/leaderboards/3/scores"},
      {"value=103", "/api/v4/leaderboards/3/scores"},
      {"value=104", "/api/v4/leaderboards/3/scores"},
      {"value=105", "/api/v4/leaderboards/3/scores"},
      {"value=12.50", "/api/v4/leaderboards/3/scores"},
      {"value=1%26value%3D9", "/api/v4/leaderboards/3/scores"},
      {"value=106", "/api/v4/leaderboards/3%2F..%2Fx/scores"},
  };
  auto lower = [](std::string text) {
    for (char& c : text)
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(bodies.count(c.body)) << c.body;
    // The HTTP layer may write the escapes of the path in either case.
    EXPECT_EQ(lower(bodies[c.body]), lower(c.target)) << c.body;
  }
  EXPECT_EQ(LeaderboardService::Decode(encoded(mapJson)), mapJson);
  EXPECT_EQ(service_->Scores("3/../x", "player1"), std::vector<double>{106});
  ExpectNoCredentialLeft();
}

// The two GETs: their paths and four header lines, no body; the record's callback gets the
// parsed answer, then the client-wide callback gets it with the id.
TEST_F(LeaderboardsTest, GetRequestsAndTheirCallbacks) {
  RValue mine, all;
  std::string answerText;
  RunOnline([&](int32_t frame) {
    if (frame == 0) {
      StartClient();
      // A score of 300 the service already keeps for this player.
      const CallOutcome posted = Call(tkl_Script_jx31_leaderboards_add_score, self_,
                                      {R(3), R(300), g_UndefinedValue});
      EXPECT_GE(Real(posted.result), 0);
      return false;
    }
    if (mine.Kind() == VALUE_UNDEFINED) {
      if (service_->Scores("3", "player1").empty() || TableSize() != 0) return false;
      // The record callback stores the answer as the token (the setter's one argument); the
      // client-wide callback prints its two arguments.
      compiled::SetGlobal(VAR_jx31_leaderboards_callback, R(100000 + CODE_tkl_Script_jx31_debug));
      mine = Call(tkl_Script_jx31_leaderboards_get_my_scores, self_,
                  {R(3), R(100000 + CODE_tkl_Script_jx31_set_game_api_token)})
                 .result;
      all = Call(tkl_Script_jx31_leaderboards_get_all_scores, self_, {R(3)}).result;
      EXPECT_EQ(TableSize(), 2);
      return false;
    }
    if (TableSize() != 0) return false;
    answerText = RValue_StringOrEmpty(
        Registry("json_stringify", {compiled::GetGlobal(VAR_jx31_game_api_token)}));
    return true;
  });
  const auto requests = service_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    if (r.method == "POST") continue;
    EXPECT_EQ(r.body, "");
    const bool me = r.target.ends_with("/me");
    EXPECT_EQ(r.requestLine, me ? "GET /api/v4/leaderboards/3/me HTTP/1.1"
                                : "GET /api/v4/leaderboards/3 HTTP/1.1");
    EXPECT_EQ(LeaderboardService::HeaderLines(
                  r, {"User-Agent", "Game-Token", "Content-Type", "Authorization", "Accept"}),
              (std::vector<std::string>{"User-Agent: tarnwick:Tarnwick:1.0.0.0",
                                        std::string("Game-Token: ") + kGameToken,
                                        std::string("Authorization: Bearer ") + kAccess,
                                        "Accept: application/json"}));
  }
  // The record callback ran once, with the parsed answer: {"data":{"scores":[{"value":300}]}}.
  const std::vector<std::string> lines = Console();
  EXPECT_EQ(answerText, "{ \"data\": { \"scores\": [ { \"value\": 300.0 } ] } }");
  // The client-wide callback ran for both answers, each with its own id.
  for (const RValue* id : {&mine, &all}) {
    const std::string idLine = "(1) " + std::to_string(static_cast<long long>(Real(*id)));
    int blocks = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == "jx31:" && lines[i + 1].rfind("(0) ", 0) == 0 && i + 2 < lines.size() &&
          lines[i + 2] == idLine)
        ++blocks;
    EXPECT_GE(blocks, 1) << idLine;
  }
  EXPECT_EQ(Leaderboards_TakeOutcome(Real(mine)), LeaderboardOutcome::kSucceeded);
  EXPECT_EQ(Leaderboards_TakeOutcome(Real(all)), LeaderboardOutcome::kSucceeded);
}

// Each kind of answer, one request at a time: its debug line, whether the callback ran, the
// outcome, and the record gone after the final event. The game goes on through all of them.
TEST_F(LeaderboardsTest, HandlerOutcomes) {
  using Fault = LeaderboardService::Fault;
  struct Case {
    const char* name;
    Fault fault;
    bool refused;  // sent to a port nothing listens on
    const char* line;
    bool callback;
    LeaderboardOutcome outcome;
    const char* firstLine = nullptr;  // a line that comes before `line`
  };
  const int closed = ClosedPort();
  const Case cases[] = {
      {"300", {Fault::kStatus, 300}, false, "(0) Non-successful response.", false,
       LeaderboardOutcome::kFailed},
      {"404", {Fault::kStatus, 404}, false, "(0) Non-successful response.", false,
       LeaderboardOutcome::kFailed},
      {"200", {Fault::kStatus, 200, "{\"data\":1}"}, false, "(0) Successful response received.",
       true, LeaderboardOutcome::kSucceeded},
      {"299", {Fault::kStatus, 299, "[1,2]"}, false, "(0) Successful response received.", true,
       LeaderboardOutcome::kSucceeded},
      {"empty", {Fault::kEmpty}, false, "(0) Something went wrong with request.", false,
       LeaderboardOutcome::kFailed},
      {"refused", {}, true, "(0) Something went wrong with request.", false,
       LeaderboardOutcome::kFailed},
      {"slow chunked",
       {Fault::kSlowChunked, 200, "{\"data\":{\"scores\":[" + std::string(2000, ' ') + "]}}"},
       false, "(0) Successful response received.", true, LeaderboardOutcome::kSucceeded,
       "(0) Content is being downloaded."},
      {"OK", {Fault::kNotJson}, false, "(0) Something went wrong with request.", false,
       LeaderboardOutcome::kFailed},
      {"HTML 200", {Fault::kHtml, 200}, false, "(0) Something went wrong with request.", false,
       LeaderboardOutcome::kFailed},
      {"HTML 502", {Fault::kHtml, 502}, false, "(0) Non-successful response.", false,
       LeaderboardOutcome::kFailed},
      {"null", {Fault::kStatus, 200, "null"}, false, "(0) Something went wrong with request.",
       false, LeaderboardOutcome::kFailed},
  };
  const size_t count = std::size(cases);
  struct Progress {
    size_t started = 0;  // frame the case's request went out
    size_t ended = 0;    // frame its outcome was final
    LeaderboardOutcome outcome = LeaderboardOutcome::kPending;
  };
  std::vector<Progress> progress(count);
  size_t at = 0;
  RValue id;
  bool waiting = false;
  int32_t lastEnd = -1;
  RunOnline([&](int32_t frame) {
    if (frame == 0) {
      StartClient();
      compiled::SetGlobal(VAR_jx31_leaderboards_callback, R(100000 + CODE_tkl_Script_jx31_debug));
    }
    if (waiting) {
      const LeaderboardOutcome o = Leaderboards_TakeOutcome(Real(id));
      if (o == LeaderboardOutcome::kPending) return false;
      progress[at].outcome = o;
      progress[at].ended = static_cast<size_t>(frame);
      EXPECT_EQ(TableSize(), 0) << cases[at].name;
      waiting = false;
      lastEnd = frame;
      ++at;
      return false;
    }
    if (at == count) return true;
    if (frame == lastEnd) return false;  // the next case starts in a frame of its own
    const Case& c = cases[at];
    Configure(c.refused ? "http://127.0.0.1:" + std::to_string(closed) : service_->Address());
    if (!c.refused) service_->Queue(c.fault);
    id = Call(tkl_Script_jx31_leaderboards_get_my_scores, self_, {R(3)}).result;
    EXPECT_GE(Real(id), 0) << c.name;
    progress[at].started = static_cast<size_t>(frame);
    waiting = true;
    return false;
  });
  ASSERT_EQ(at, count);
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    const std::vector<std::string> lines = Console(progress[i].started, progress[i].ended);
    EXPECT_EQ(progress[i].outcome, c.outcome) << c.name;
    size_t line = SIZE_MAX, first = SIZE_MAX;
    for (size_t k = 0; k < lines.size(); ++k) {
      if (lines[k] == c.line && line == SIZE_MAX) line = k;
      if (c.firstLine != nullptr && lines[k] == c.firstLine && first == SIZE_MAX) first = k;
    }
    EXPECT_NE(line, SIZE_MAX) << c.name;
    if (c.firstLine != nullptr) {
      EXPECT_LT(first, line) << c.name;
    }
    // The client-wide callback prints the id as its second line.
    const std::string idLine = "(1) ";
    int callbacks = 0;
    for (size_t k = 0; k + 2 < lines.size(); ++k)
      if (lines[k] == "jx31:" && lines[k + 1].rfind("(0) ", 0) == 0 &&
          lines[k + 1].find("(0) Request sent") == std::string::npos &&
          lines[k + 1].find("response") == std::string::npos &&
          lines[k + 1].find("request.") == std::string::npos &&
          lines[k + 1].find("downloaded") == std::string::npos &&
          lines[k + 2].rfind(idLine, 0) == 0)
        ++callbacks;
    EXPECT_EQ(callbacks, c.callback ? 1 : 0) << c.name;
  }
  ExpectNoCredentialLeft();
}

// Answers that no server can give over HTTP (a 1xx status as the final one) and answers to
// another client's requests, delivered as the HTTP layer delivers its events.
TEST_F(LeaderboardsTest, InformationalStatusAndOtherClientsAnswers) {
  double filed = -1;
  RunOnline([&](int32_t frame) {
    if (frame == 0) {
      StartClient();
      // A record as the request scripts file it, under an id no request of this run has.
      filed = 900001;
      RValue record = Registry("ds_map_create", {});
      Registry("ds_map_set", {record, S("url"), S("http://127.0.0.1/")});
      DsMap_AddValue(static_cast<int32_t>(Real(compiled::GetGlobal(VAR_jx31_leaderboards_requests))),
                     R(filed), record);
      auto post = [](double id, double http) {
        RValue map = Registry("ds_map_create", {});
        Registry("ds_map_set", {map, S("id"), R(id)});
        Registry("ds_map_set", {map, S("status"), R(0)});
        Registry("ds_map_set", {map, S("http_status"), R(http)});
        Registry("ds_map_set", {map, S("result"), S("{}")});
        AsyncEvent_PostMap(static_cast<int32_t>(Real(map)), kAsyncKindHttp);
      };
      post(filed, 199);
      post(424242, 200);
      return false;
    }
    if (Leaderboards_TakeOutcome(filed) == LeaderboardOutcome::kPending) return false;
    EXPECT_EQ(TableSize(), 0);
    return true;
  });
  const std::vector<std::string> lines = Console();
  EXPECT_TRUE(Holds(lines, "(0) Non-successful response."));
  const std::vector<std::string> notOurs = {"jx31:",
                                            "(0) HTTP request is not of Leaderboards variant.",
                                            "(1) 424242", ""};
  EXPECT_NE(std::search(lines.begin(), lines.end(), notOurs.begin(), notOurs.end()), lines.end());
}

// Five hundred answered requests leave an empty request table and as many live ds_maps as before
// them (LeakSanitizer checks the rest). Ten thousand show the same and take minutes under the
// sanitizers, each request being a worker thread and a connection of its own.
TEST_F(LeaderboardsTest, ManyAnsweredRequestsLeaveNothingBehind) {
  constexpr int kRequests = 500;
  constexpr int kInFlight = 64;
  int sent = 0;
  int32_t mapsBefore = -1;
  RunOnline(
      [&](int32_t frame) {
        if (frame == 0) {
          StartClient();
          mapsBefore = DS_CountMaps();
        }
        const int answered = sent - static_cast<int>(TableSize());
        while (sent < kRequests && sent - answered < kInFlight) {
          Call(tkl_Script_jx31_leaderboards_add_score, self_, {R(7), R(sent), g_UndefinedValue});
          ++sent;
        }
        if (sent < kRequests || TableSize() != 0) return false;
        EXPECT_EQ(DS_CountMaps(), mapsBefore);
        return true;
      },
      /*debug=*/false,
      [](builder::GameDataBuilder& b) {
        // Out of debug mode start-up needs the OAuth2 client: a stand-in script of its name, on
        // code that does nothing (the title menu's Room End).
        b.scripts.push_back({"jx31_oauth2_init", CODE_tkl_Object_obj_menu_Other_5});
      });
  EXPECT_EQ(service_->RequestCount(), size_t{kRequests});
  EXPECT_EQ(service_->Scores("7", "player1").size(), size_t{kRequests});
}

// A configured address that is neither http nor https: every request script answers -1 and
// files nothing; nothing reaches the service.
TEST_F(LeaderboardsTest, AnAddressWithoutHttpSendsNothing) {
  RunOnline([&](int32_t frame) {
    StartClient();
    for (const std::string address : {"leaderboards.example.invalid", "ftp://127.0.0.1"}) {
      Configure(address);
      EXPECT_EQ(Real(Call(tkl_Script_jx31_leaderboards_add_score, self_, {R(3), R(1)}).result),
                -1);
      EXPECT_EQ(Real(Call(tkl_Script_jx31_leaderboards_get_my_scores, self_, {R(3)}).result), -1);
      EXPECT_EQ(Real(Call(tkl_Script_jx31_leaderboards_get_all_scores, self_, {R(3)}).result),
                -1);
      EXPECT_EQ(TableSize(), 0);
    }
    return frame >= 5;
  });
  EXPECT_EQ(service_->RequestCount(), 0u);
}

// The debug print: one message per call, numbered lines, texts as `string` writes them; nothing
// and -1 with debug mode off.
TEST_F(LeaderboardsTest, DebugPrint) {
  std::vector<RValue> eleven;
  for (int i = 0; i < 11; ++i)
    eleven.push_back(R(i));
  const struct {
    std::vector<RValue> args;
    std::vector<std::string> lines;
  } cases[] = {
      {{S("HTTP request is not of Leaderboards variant."), R(7)},
       {"jx31:", "(0) HTTP request is not of Leaderboards variant.", "(1) 7", ""}},
      {{}, {"jx31:", ""}},
      {{R(2.5), g_UndefinedValue, S("")}, {"jx31:", "(0) 2.50", "(1) undefined", "(2) ", ""}},
      {eleven,
       {"jx31:", "(0) 0", "(1) 1", "(2) 2", "(3) 3", "(4) 4", "(5) 5", "(6) 6", "(7) 7", "(8) 8",
        "(9) 9", "(10) 10", ""}},
  };
  for (bool debug : {true, false}) {
    RunOnline(
        [&](int32_t) {
          for (const auto& c : cases) {
            const CallOutcome o = Call(tkl_Script_jx31_debug, self_, c.args);
            EXPECT_EQ(o.error, "");
            if (debug)
              EXPECT_EQ(o.result.Kind(), uint32_t{VALUE_UNDEFINED});
            else
              EXPECT_EQ(Real(o.result), -1);
          }
          return true;
        },
        debug);
    const std::vector<std::string> lines = Console();
    std::vector<std::string> expected;
    if (debug)
      for (const auto& c : cases)
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    const auto start = std::find(lines.begin(), lines.end(), std::string("jx31:"));
    EXPECT_EQ(std::vector<std::string>(start, lines.end()), expected) << "debug " << debug;
  }
}

// Start-up and the token: the client-wide callback, the token's states, a second start-up.
TEST_F(LeaderboardsTest, StartUpAndToken) {
  const RValue undefined = g_UndefinedValue;
  auto token = [&]() { return gametest::Snapshot(Call(tkl_Script_jx31_get_game_api_token, self_, {}).result); };
  auto callback = []() { return gametest::Snapshot(compiled::GetGlobal(VAR_jx31_leaderboards_callback)); };
  const gametest::Value minusOne = gametest::Snapshot(R(-1));
  const gametest::Value undefinedValue = gametest::Snapshot(undefined);
  RValue early;
  double firstTable = -1;
  RunOnline([&](int32_t frame) {
    if (frame == 0) {
      EXPECT_EQ(token(), undefinedValue);  // never set
      Call(tkl_Script_jx31_leaderboards_init, self_, {});
      EXPECT_EQ(callback(), minusOne);
      EXPECT_EQ(token(), minusOne);  // start-up gives a token nobody set -1
      Call(tkl_Script_jx31_leaderboards_init, self_, {undefined});
      EXPECT_EQ(callback(), minusOne);
      Call(tkl_Script_jx31_leaderboards_init, self_, {R(100000 + CODE_tkl_Script_jx31_debug)});
      EXPECT_EQ(Real(compiled::GetGlobal(VAR_jx31_leaderboards_callback)), 100027);
      Call(tkl_Script_jx31_set_game_api_token, self_, {});  // no argument: undefined, not unset
      EXPECT_EQ(token(), undefinedValue);
      EXPECT_EQ(Real(Registry("variable_global_exists", {S("jx31_game_api_token")})), 1);
      Call(tkl_Script_jx31_leaderboards_init, self_, {});
      EXPECT_EQ(token(), undefinedValue);  // kept: it holds a value
      Call(tkl_Script_jx31_set_game_api_token, self_, {S("kept"), S("ignored")});
      Call(tkl_Script_jx31_leaderboards_init, self_, {});
      EXPECT_EQ(token(), gametest::Snapshot(S("kept")));
      // A request, then a second start-up: a new table, and the answer is not the client's.
      StartClient();
      firstTable = Real(compiled::GetGlobal(VAR_jx31_leaderboards_requests));
      early = Call(tkl_Script_jx31_leaderboards_get_all_scores, self_, {R(3)}).result;
      EXPECT_EQ(TableSize(), 1);
      Call(tkl_Script_jx31_leaderboards_init, self_, {});
      EXPECT_NE(Real(compiled::GetGlobal(VAR_jx31_leaderboards_requests)), firstTable);
      EXPECT_EQ(TableSize(), 0);
      EXPECT_EQ(token(), gametest::Snapshot(S(kGameToken)));
      return false;
    }
    const std::string line = "(1) " + std::to_string(static_cast<long long>(Real(early)));
    return Holds(Console(), line);
  });
  const std::vector<std::string> lines = Console();
  const std::vector<std::string> notOurs = {
      "jx31:", "(0) HTTP request is not of Leaderboards variant.",
      "(1) " + std::to_string(static_cast<long long>(Real(early)))};
  EXPECT_NE(std::search(lines.begin(), lines.end(), notOurs.begin(), notOurs.end()), lines.end());
  EXPECT_TRUE(Holds(lines, "(0) Leaderboards functionality initialized."));
  ExpectNoCredentialLeft();
}

// A missing credential is a script error, raised before anything is made or sent.
TEST_F(LeaderboardsTest, MissingCredentialsSendNothing) {
  const struct {
    bool access;
    const char* message;
  } cases[] = {
      {false, "jx31-leaderboards-kit: OAuth2 Access token is required."},
      {true, "jx31-leaderboards-kit: Game API Token is required."},
  };
  for (const auto& c : cases) {
    RunOnline([&](int32_t) {
      Call(tkl_Script_jx31_leaderboards_init, self_, {});  // the token stays -1
      // The OAuth2 kit's globals start the access token undefined until the player links.
      compiled::SetGlobal(VAR_jx31_oauth2_access_token,
                          c.access ? S(kAccess) : g_UndefinedValue);
      const int32_t maps = DS_CountMaps();
      for (CompiledFunction script :
           {tkl_Script_jx31_leaderboards_add_score, tkl_Script_jx31_leaderboards_get_my_scores,
            tkl_Script_jx31_leaderboards_get_all_scores}) {
        const CallOutcome o = Call(script, self_, {R(3), R(1)});
        EXPECT_EQ(o.error, c.message);
      }
      EXPECT_EQ(DS_CountMaps(), maps);
      return true;
    });
    EXPECT_EQ(service_->RequestCount(), 0u);
  }
}

// In the game nothing catches that error: the game ends with exit code 1.
TEST_F(LeaderboardsTest, MissingAccessTokenEndsTheGame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunOnline([&](int32_t) {
          Call(tkl_Script_jx31_leaderboards_init, self_, {});
          compiled::SetGlobal(VAR_jx31_oauth2_access_token, g_UndefinedValue);
          RValue ignored;
          tkl_Script_jx31_leaderboards_add_score(self_, self_, &ignored, 0, nullptr);
          return true;
        });
        std::exit(0);
      },
      testing::ExitedWithCode(1), "jx31-leaderboards-kit: OAuth2 Access token is required.");
}

// The asset's top-level code: seven globals always hold method values bound to the global
// object; the four helpers only when their names do not resolve to a script.
TEST_F(LeaderboardsTest, Bindings) {
  const struct {
    int32_t variable, code;
    bool conditional;
  } globals[] = {
      {VAR_jx31_leaderboards_init, CODE_tkl_Script_jx31_leaderboards_init, false},
      {VAR_jx31_leaderboards_macros, CODE_tkl_Script_jx31_leaderboards_macros, false},
      {VAR_jx31_leaderboards_globals, CODE_tkl_Script_jx31_leaderboards_globals, false},
      {VAR_jx31_leaderboards_add_score, CODE_tkl_Script_jx31_leaderboards_add_score, false},
      {VAR_jx31_leaderboards_get_my_scores, CODE_tkl_Script_jx31_leaderboards_get_my_scores, false},
      {VAR_jx31_leaderboards_get_all_scores, CODE_tkl_Script_jx31_leaderboards_get_all_scores,
       false},
      {VAR_jx31_leaderboards_http, CODE_tkl_Script_jx31_leaderboards_http, false},
      {VAR_jx31_debug, CODE_tkl_Script_jx31_debug, true},
      {VAR_jx31_retrieve_request, CODE_tkl_Script_jx31_retrieve_request, true},
      {VAR_jx31_get_game_api_token, CODE_tkl_Script_jx31_get_game_api_token, true},
      {VAR_jx31_set_game_api_token, CODE_tkl_Script_jx31_set_game_api_token, true},
  };
  for (bool resolved : {true, false}) {
    RunOnline(
        [&](int32_t) {
          KZObjectBase* global = Variable_GetGlobalObject();
          for (const auto& g : globals) {
            // The cell itself: a script's read of an unset global is an error.
            const RValue& value = *global->FindOrCreateVariable(g.variable);
            if (g.conditional && resolved) {
              EXPECT_EQ(value.Kind(), uint32_t{VALUE_UNSET}) << g.code;
              continue;
            }
            EXPECT_EQ(value.Kind(), uint32_t{VALUE_OBJECT}) << g.code;
            if (value.Kind() != VALUE_OBJECT) continue;
            if (!g.conditional) {
              EXPECT_EQ(Real(Registry("method_get_index", {value})), 100000 + g.code);
            }
            const RValue bound = Registry("method_get_self", {value});
            EXPECT_EQ(bound.Kind(), uint32_t{VALUE_OBJECT}) << g.code;
            EXPECT_EQ(bound.obj, global) << g.code;
          }
          return true;
        },
        true,
        [&](builder::GameDataBuilder& b) {
          if (resolved) return;
          // The four helpers' script slots emptied: their names resolve to nothing.
          for (builder::ScriptDef& s : b.scripts)
            for (const char* name : {"tkl_Script_jx31_debug", "tkl_Script_jx31_retrieve_request",
                                     "tkl_Script_jx31_get_game_api_token",
                                     "tkl_Script_jx31_set_game_api_token"})
              if (s.name == name) s.empty = true;
        });
  }
}

// The game's restart starts both online clients again from the first room's persistent driver:
// their request tables, with a pending request's record, go with the game they served, so the
// restarted game holds as many maps as the first.
using OnlineRestartTest = GameTest;
TEST_F(OnlineRestartTest, ARestartLeavesNoRequestTableBehind) {
  StartRoom("rm_login");
  std::vector<int32_t> maps;
  OnFrame([&](int32_t frame) {
    maps.push_back(DS_CountMaps());
    if (frame == 0 || frame == 3) {
      // A request the answer never came to, filed in each table.
      for (int32_t table : {VAR_jx31_leaderboards_requests, VAR_jx31_oauth2_requests}) {
        const RValue record = Registry("ds_map_create", {});
        Registry("ds_map_set", {compiled::GetGlobal(table), R(40 + frame), record});
      }
      Registry("game_restart", {});
    }
  });
  ASSERT_EQ(Run(6), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(maps, 6));
  EXPECT_EQ(maps[2], maps[0]) << "the records' maps gone with their tables";
  EXPECT_EQ(maps[5], maps[2]);
}

}  // namespace
