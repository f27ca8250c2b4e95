// The online screens in the running game against the local service over loopback HTTP, with the
// service as the player's browser: the account prompt in the game's first room (with the online
// driver that room places), the final score screen with its leaderboard answers, and the driver
// object itself. Each frame waits a little for the service and the HTTP workers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "front_end.h"
#include "front_end_texts.h"
#include "game_harness.h"
#include "host/runner.h"
#include "leaderboard_service.h"
#include "net/network.h"
#include "online_config_testing.h"
#include "runtime/builtin_vars.h"
#include "runtime/function.h"
#include "script_kit.h"
#include "support/temp_dir.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace online_screens_test {

namespace {

using gametest::GameTest;
using gametest::Registry;
using gametest::LeaderboardService;
using inputtest::PlaybackStep;
using namespace tarnwick;

using gametest::kClientId;
using gametest::kFirstAccess;
using gametest::kGameToken;
using gametest::kSecret;
constexpr uint8_t kZ = 90, kX = 88;
constexpr int32_t kMaxFrames = 4000;

const RValue& Global(int32_t variable) {
  return *Variable_GetGlobalObject()->FindOrCreateVariable(variable);
}
// A global's number; NaN when it holds none (unset before the driver made it).
double Number(int32_t variable) {
  const RValue& v = Global(variable);
  const uint32_t k = v.Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL
             ? RValue_ToReal(v)
             : NAN;
}
void SetState(int64_t state) {
  compiled::SetGlobal(VAR_jx31_oauth2_state, RValue_Int64(state));
}
// A linked client: the service's first access token, held until far in the future.
void Link() {
  SetState(3);
  compiled::SetGlobal(VAR_jx31_oauth2_access_token, RValue_String(kFirstAccess));
  compiled::SetGlobal(VAR_jx31_oauth2_expires, RValue_Real(1e15));
}
int64_t State() {
  const RValue& v = Global(VAR_jx31_oauth2_state);
  return v.Kind() == VALUE_INT64 ? v.v64 : -1;
}
double Room() {
  RValue out;
  Variable_GetBuiltIn(nullptr, Variable_FindBuiltin("room"), ARRAY_INDEX_NONE, &out);
  return RValue_ToReal(out);
}
using gametest::RoomIndex;
// An instance of `object` made first in room `room` of the data.
void PlaceFirst(builder::GameDataBuilder& b, const std::string& room, int32_t object) {
  builder::RoomDef& r = b.rooms[static_cast<size_t>(RoomIndex(b, room))];
  ASSERT_FALSE(r.layers.empty());
  builder::RoomInstanceDef i;
  i.object = object;
  i.id = ++b.header.last_instance_id;
  r.instances.insert(r.instances.begin(), i);
  r.layers.front().instance_ids.insert(r.layers.front().instance_ids.begin(), i.id);
}
std::string RedirectRequest(const LeaderboardService::Launch& launch) {
  return "GET /?code=" + launch.code + "&state=" + launch.state +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}
std::string Question(const std::string& accept, const std::string& back) {
  return std::string(texts::kQuestion) + accept + texts::kQuestionAccept + back +
         texts::kQuestionBack;
}
std::string Waiting(const std::string& back) {
  return std::string(texts::kWaiting) + back + texts::kWaitingBack;
}

class OnlineScreensTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    service_ = std::make_unique<LeaderboardService>(kGameToken, kFirstAccess);
    Configure(service_->Address());
    service_->UseAsBrowser(kClientId);
  }
  void TearDown() override {
    Online_ResetConfigForTests();
    Network_ResetSettings();
    service_.reset();
    GameTest::TearDown();
  }
  static void Configure(const std::string& address) {
    OnlineConfig c;
    c.serviceAddress = address;
    c.gameApiToken = kGameToken;
    c.clientId = kClientId;
    c.clientSecret = kSecret;
    c.redirectPort = 0;
    Online_SetConfigForTests(c);
  }

  // Runs the game from `first` (then `next` in the room order) until `step(frame)` returns true
  // (at most kMaxFrames), each frame a millisecond apart in real time. `screen` is the object
  // whose `frame` and `text` each trace row keeps.
  int RunScreen(const std::string& first, const std::string& next, int32_t screen,
                const std::function<bool(int32_t)>& step,
                const std::function<void(builder::GameDataBuilder&)>& more = nullptr) {
    bool done = false;
    Watch(screen, VAR_frame);
    Watch(screen, VAR_text);
    rooms_.clear();
    OnFrame([&](int32_t frame) {
      rooms_.push_back(Room());
      end_ = {Number(VAR_online), Number(VAR_high_score), Number(VAR_jx31_oauth2_localhost_server),
              State()};
      StepUntilDone(done, step, frame);
    });
    const int code = Run(kMaxFrames, [&](builder::GameDataBuilder& b) {
      b.header.room_order = std::vector<int32_t>{RoomIndex(b, first), RoomIndex(b, next)};
      next_ = RoomIndex(b, next);
      if (more) more(b);
    });
    EXPECT_TRUE(done) << "the run ended before its steps did";
    return code;
  }

 public:
  // The screen's `frame` and `text` after step row `f` (what the rows' checks read).
  double Frame(size_t f) const {
    const auto& v = Trace().at(f).values;
    return v.empty() ? -1 : v[0].real;
  }
  std::string Text(size_t f) const {
    const auto& v = Trace().at(f).values;
    return v.size() < 2 ? "<gone>" : v[1].text;
  }
  size_t Launches() { return service_->Launches().size(); }
  size_t RequestsTo(const std::string& method, const std::string& target) {
    const auto all = service_->Requests();
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const auto& r) {
      return r.method == method && r.target == target;
    }));
  }
  // Every line the console wrote in the run.
  std::string Console() const {
    std::string all;
    for (const auto& row : Trace())
      for (const std::string& line : row.console)
        all += line + "\n";
    return all + Log();
  }

  std::unique_ptr<LeaderboardService> service_;
  std::vector<double> rooms_;
  // Globals as the last step left them (the global object goes with the run).
  struct {
    double online = -1, highScore = -1, listener = -1;
    int64_t state = -1;
  } end_;
  int32_t next_ = -1;
};

// --- The account prompt ----------------------------------------------------------------------

using PromptTest = OnlineScreensTest;

// The key names of the question: the default bindings, the space bar, a gamepad.
TEST_F(PromptTest, TheQuestionNamesTheKeysOfTheDeviceInUse) {
  const struct {
    const char* what;
    std::function<void()> setUp;
    std::string question;
  } rows[] = {
      {"default keys", [] {}, Question("Z", "X")},
      {"accept on the space bar", [] { kit::SetGlobalElement(VAR_key_input, 0, RValue_Real(32)); },
       Question("Space", "X")},
      {"a gamepad in use", [] { compiled::SetGlobal(VAR_control_type, RValue_Real(1)); },
       Question("A button", "B button")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    BeforeFirstStep(row.setUp);
    ASSERT_EQ(RunScreen("rm_login", "rm_empty", OBJ_obj_login, [](int32_t f) { return f == 1; }), 0)
        << Log();
    EXPECT_EQ(Text(0), row.question);
    EXPECT_EQ(Frame(1), 0);
    EXPECT_EQ(Launches(), 0u);
  }
}

// Accept with the client idle: one browser page however long the wait; the redirect and the
// token answer link the account, and the prompt says so and sets `online`.
TEST_F(PromptTest, AcceptOpensTheBrowserOnceAndTheLinkCompletes) {
  service_->UseAsBrowser(kClientId, false);
  Playback({{}, {{kZ}}});
  size_t launchesAfterWait = 0;
  std::future<std::string> redirect;
  int32_t linkedAt = -1;
  ASSERT_EQ(RunScreen("rm_login", "rm_empty", OBJ_obj_login,
                      [&](int32_t f) {
                        if (f == 101) {
                          launchesAfterWait = Launches();
                          if (launchesAfterWait != 1) return true;
                          const auto launch = service_->Launches()[0];
                          redirect =
                              LeaderboardService::Browse(launch.port, {RedirectRequest(launch)});
                        }
                        if (f > 101 && linkedAt < 0 && Frame(static_cast<size_t>(f) - 1) == 2)
                          linkedAt = f;
                        return linkedAt >= 0 && f > linkedAt + 1;
                      }),
            0)
      << Console();
  EXPECT_EQ(launchesAfterWait, 1u);
  EXPECT_EQ(Frame(1), 1);
  EXPECT_EQ(Text(50), Waiting("X"));
  EXPECT_EQ(Launches(), 1u);
  EXPECT_EQ(Text(static_cast<size_t>(linkedAt)),
            std::string(texts::kLinked) + "Z" + texts::kLinkedAccept);
  EXPECT_EQ(end_.online, 1);
  EXPECT_EQ(end_.state, 3);
  EXPECT_EQ(Console().find(service_->LastAccessToken()), std::string::npos)
      << "no token on the console";
}

// What the prompt does from each start, one run per row.
TEST_F(PromptTest, EachWayOutOfTheQuestion) {
  struct Row {
    const char* what;
    std::vector<PlaybackStep> keys;
    std::function<void()> before;       // before the first step
    std::function<void(int32_t)> each;  // each frame
    int32_t frames;
    std::function<void(PromptTest&)> check;
  };
  const std::vector<Row> rows = {
      {"linked already: straight to linked, no page",
       {{}, {{kZ}}},
       [] { Link(); },
       nullptr,
       4,
       [](PromptTest& t) {
         EXPECT_EQ(t.Frame(0), 0);
         EXPECT_EQ(t.Frame(1), 2);
         EXPECT_EQ(t.Launches(), 0u);
         EXPECT_EQ(t.end_.online, 1);
       }},
      {"back while waiting: the question again, the client idle, the listener closed",
       {{}, {{kZ}}, {}, {}, {{kX}}},
       nullptr,
       nullptr,
       7,
       [](PromptTest& t) {
         EXPECT_EQ(t.Frame(3), 1);
         EXPECT_EQ(t.Frame(4), 0);
         EXPECT_EQ(t.Text(4), Question("Z", "X"));
         EXPECT_EQ(t.end_.state, 0);
         EXPECT_LT(t.end_.listener, 0);
         EXPECT_EQ(t.Launches(), 1u);
         EXPECT_EQ(t.rooms_.back(), t.rooms_.front()) << "still asking";
       }},
      {"the deadline passes while waiting: the question again, one page",
       {{}, {{kZ}}},
       nullptr,
       [](int32_t f) {
         if (f == 3) compiled::SetGlobal(VAR_jx31_oauth2_expires, RValue_Real(0));
       },
       8,
       [](PromptTest& t) {
         EXPECT_EQ(t.Frame(3), 1);
         EXPECT_EQ(t.Frame(5), 0);
         EXPECT_EQ(t.Text(6), Question("Z", "X"));
         EXPECT_EQ(t.Launches(), 1u);
       }},
      {"no online configuration (the example's placeholders): accept goes on offline as back "
       "does, no page, and the console says why",
       {{}, {{kZ}}},
       [] {
         OnlineConfig c = Online_Config();
         c.configured = false;
         Online_SetConfigForTests(c);
       },
       nullptr,
       4,
       [](PromptTest& t) {
         EXPECT_EQ(t.rooms_.at(1), t.next_);
         EXPECT_EQ(t.Launches(), 0u);
         EXPECT_EQ(t.end_.online, 0);
         EXPECT_EQ(t.end_.state, 0);
         EXPECT_NE(t.Console().find(front_end::kNoOnlineConfiguration), std::string::npos)
             << t.Console();
       }},
      {"accept and back together: the next room, no page",
       {{}, {{kZ, kX}}},
       nullptr,
       nullptr,
       4,
       [](PromptTest& t) {
         EXPECT_EQ(t.rooms_.at(1), t.next_);
         EXPECT_EQ(t.Launches(), 0u);
         EXPECT_EQ(t.end_.online, 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    service_ = std::make_unique<LeaderboardService>(kGameToken, kFirstAccess);
    Configure(service_->Address());
    service_->UseAsBrowser(kClientId, false);
    Playback(row.keys);
    if (row.before) BeforeFirstStep(row.before);
    ASSERT_EQ(RunScreen("rm_login", "rm_empty", OBJ_obj_login,
                        [&](int32_t f) {
                          if (row.each) row.each(f);
                          return f + 1 >= row.frames;
                        }),
              0)
        << Console();
    row.check(*this);
    BeforeFirstStep(nullptr);
  }
}

// The service turns the code down: the question comes back, and no second page opens.
TEST_F(PromptTest, ARefusedCodeBringsTheQuestionBack) {
  LeaderboardService::Fault refused;
  refused.status = 400;
  refused.body = "{\"error\":\"invalid_grant\"}";
  service_->Queue(refused);
  Playback({{}, {{kZ}}});
  int32_t askedAgain = -1;
  ASSERT_EQ(RunScreen("rm_login", "rm_empty", OBJ_obj_login,
                      [&](int32_t f) {
                        if (f > 2 && askedAgain < 0 && Frame(static_cast<size_t>(f) - 1) == 0)
                          askedAgain = f;
                        return askedAgain >= 0 && f > askedAgain + 30;
                      }),
            0)
      << Console();
  EXPECT_EQ(Text(static_cast<size_t>(askedAgain)), Question("Z", "X"));
  EXPECT_EQ(Launches(), 1u);
  EXPECT_EQ(end_.state, 0);
}

// An account linked earlier in the run: the prompt goes to the main menu at once, with its chime.
TEST_F(PromptTest, OnlineAtCreateGoesToTheMainMenuWithTheChime) {
  ASSERT_EQ(RunScreen("rm_empty", "rm_login", OBJ_obj_login,
                      [&](int32_t f) {
                        if (f == 0) {
                          compiled::SetGlobal(VAR_online, RValue_Real(1));
                          Registry("room_goto_next", {});
                        }
                        return f == 4;
                      }),
            0)
      << Console();
  EXPECT_NE(std::find(rooms_.begin(), rooms_.end(), 11), rooms_.end());
  int32_t chimes = 0;
  for (const auto& row : Trace())
    chimes += static_cast<int32_t>(std::count(row.sounds.begin(), row.sounds.end(), 9));
  EXPECT_EQ(chimes, 1);
}

// Golden frame on llvmpipe: the question with the default keys, in the colour the game starts
// with, on the first start and again after a restart from a level, whose controller leaves the
// draw colour white; a settings file of scale 1 keeps the window at 640 x 360.
TEST_F(PromptTest, TheQuestionDrawsAsItsGoldenFrameOnTheFirstStartAndAfterARestart) {
  constexpr int32_t kShown = 3, kLevel = 4, kRestart = 10;
  std::filesystem::create_directories(std::filesystem::path(SaveFile("x")).parent_path());
  test::WriteFile(SaveFile("OPTIONS.sav"), "[opt]\r\nsize=\"1.000000\"\r\n");
  ReadFrames();
  int32_t meadow = -1, login = -1;
  double colour = -1;
  ASSERT_EQ(RunScreen(
                "rm_login", "rm_empty", OBJ_obj_login,
                [&](int32_t f) {
                  if (f == kLevel) Registry("room_goto", {RValue_Real(meadow)});
                  if (f == kRestart) {
                    colour = RValue_ToReal(Registry("draw_get_colour", {}));
                    Registry("game_restart", {});
                  }
                  return f == kRestart + 1 + kShown;
                },
                [&](builder::GameDataBuilder& b) {
                  meadow = RoomIndex(b, "rm_meadow");
                  login = RoomIndex(b, "rm_login");
                }),
            0)
      << Log();
  ASSERT_EQ(Frames().size(), size_t{kRestart + kShown + 2});
  EXPECT_EQ(rooms_[kRestart], meadow);
  EXPECT_EQ(colour, 16777215) << "the level left white";
  EXPECT_EQ(rooms_.back(), login);
  ExpectGoldenFrame(Frames()[kShown], "prompt");
  ExpectGoldenFrame(Frames()[kRestart + 1 + kShown], "prompt");
}

// --- The final score screen ------------------------------------------------------------------

// The score screen in room 5, returning to the title; the driver placed first in its room, as the
// first room's persistent one is there in the game.
class ScoreTest : public OnlineScreensTest {
 protected:
  int RunScore(const std::function<bool(int32_t)>& step) {
    return RunScreen(
        "rm_score", "rm_title", OBJ_obj_score_summit, step,
        [](builder::GameDataBuilder& b) { PlaceFirst(b, "rm_score", OBJ_obj_dev_leaderboard); });
  }
  // Before the first step: the run's score, the best known, and whether an account is linked.
  void Start(double score, double high, bool online, bool linked) {
    BeforeFirstStep([=] {
      compiled::SetBuiltin(First(OBJ_obj_score_summit), SLOT_BV_score, RValue_Real(score));
      compiled::SetGlobal(VAR_high_score, RValue_Real(high));
      compiled::SetGlobal(VAR_online, RValue_Real(online ? 1 : 0));
      if (linked) Link();
    });
  }
  static std::string Ending(const char* first) {
    return std::string(first) + "Z" + texts::kToMainMenu;
  }
};

TEST_F(ScoreTest, OfflineKeepsTheBestAndLeavesAtOnceWhateverIsPressed) {
  Start(1234, 1000, false, false);
  Playback({{{kZ}}, {{kZ}}});
  ASSERT_EQ(RunScore([](int32_t f) { return f == 3; }), 0) << Console();
  EXPECT_EQ(end_.highScore, 1234);
  EXPECT_EQ(rooms_.at(0), 11);
  EXPECT_EQ(service_->RequestCount(), 0u);
  EXPECT_EQ(Launches(), 0u);
}

TEST_F(ScoreTest, LinkedAsksForThePlayersScoresOnce) {
  Start(10, 0, true, true);
  ASSERT_EQ(RunScore([](int32_t f) { return f == 600; }), 0) << Console();
  EXPECT_EQ(RequestsTo("GET", "/api/v4/leaderboards/3/me"), 1u);
  EXPECT_EQ(service_->RequestCount(), 1u);
  EXPECT_EQ(Text(599), std::string(texts::kFinalScore) + "10" + texts::kFinalPress + "Z" +
                           texts::kFinalAccept + "X" + texts::kToMainMenu);
}

// my_scores: the best "value" of data.scores, never lower; what is not a score is passed over.
TEST_F(ScoreTest, TheAnswerRaisesTheHighScoreToTheBestEntry) {
  const struct {
    double high;
    const char* answer;
    double want;
  } rows[] = {
      {200, R"({"data":{"scores":[{"value":120},{"value":300},{"value":250}]}})", 300},
      {500, R"({"data":{"scores":[{"value":120},{"value":300}]}})", 500},
      {200, R"({"other":1})", 200},
      {200, R"({"data":{"other":1}})", 200},
      {200, R"({"data":{"scores":{"value":900}}})", 200},
      {200, R"({"data":{"scores":["x",{"value":700}]}})", 700},
      {200, R"({"data":{"scores":[{"value":"a"},{"points":900}]}})", 200},
      {200, R"({"data":{"scores":[]}})", 200},
  };
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    CInstance* self = Create(OBJ_obj_null, 0, 0);
    for (const auto& row : rows) {
      compiled::SetGlobal(VAR_high_score, RValue_Real(row.high));
      const RValue answer = Registry("json_parse", {RValue_String(row.answer)});
      const auto o = Call(tkl_Script_my_scores_tkl_Object_obj_score_summit_Step_0, self,
                          {answer, RValue_Real(7)});
      EXPECT_EQ(o.error, "") << row.answer;
      EXPECT_EQ(Number(VAR_high_score), row.want) << row.answer;
    }
    const auto none = Call(tkl_Script_my_scores_tkl_Object_obj_score_summit_Step_0, self, {});
    EXPECT_EQ(none.error, "");
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// Accept submits the best score to board 3 and reports what the service answered.
TEST_F(ScoreTest, TheSubmissionReportsTheServicesAnswer) {
  struct Row {
    const char* what;
    int failures;  // answers in place of the service's, from the first request on
    bool closedPort;
    const char* ending;
  };
  const Row rows[] = {
      {"accepted", 0, false, texts::kSubmitted},
      {"a 500", 2, false, texts::kNotSubmitted},
      {"a refused connection", 0, true, texts::kNotSubmitted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    service_ = std::make_unique<LeaderboardService>(kGameToken, kFirstAccess);
    service_->UseAsBrowser(kClientId);
    std::string address = service_->Address();
    if (row.closedPort) {
      LeaderboardService closed(kGameToken, kFirstAccess);
      address = closed.Address();
    }
    Configure(address);
    for (int i = 0; i < row.failures; ++i) {
      LeaderboardService::Fault fault;
      fault.status = 500;
      service_->Queue(fault);
    }
    Start(1234, 0, true, true);
    Playback({{}, {}, {{kZ}}});
    int32_t shown = -1;
    ASSERT_EQ(RunScore([&](int32_t f) {
                if (f > 2 && shown < 0 && !Text(static_cast<size_t>(f) - 1).empty() &&
                    Frame(static_cast<size_t>(f) - 1) == 2)
                  shown = f - 1;
                return shown >= 0;
              }),
              0)
        << Console();
    EXPECT_EQ(Text(static_cast<size_t>(shown)), Ending(row.ending));
    EXPECT_EQ(Text(2), "") << "nothing to read until the answer is in";
    if (!row.closedPort) {
      EXPECT_EQ(RequestsTo("POST", "/api/v4/leaderboards/3/scores"), 1u);
      for (const auto& r : service_->Requests())
        if (r.method == "POST") {
          EXPECT_EQ(r.body, "value=1234");
        }
    }
    if (row.failures == 0 && !row.closedPort) {
      EXPECT_EQ(service_->Scores("3", "player1"), std::vector<double>{1234});
    }
    BeforeFirstStep(nullptr);
  }
}

// Accept without a link: one browser page, and the submission once the link is made.
TEST_F(ScoreTest, AcceptWhileUnlinkedLinksOnceThenSubmits) {
  Start(55, 40, true, false);
  Playback({{}, {{kZ}}});
  ASSERT_EQ(RunScore([&](int32_t) { return !service_->Scores("3", "player1").empty(); }), 0)
      << Console();
  EXPECT_EQ(Launches(), 1u);
  EXPECT_EQ(service_->Scores("3", "player1"), std::vector<double>{55});
  EXPECT_EQ(Frame(1), 1);
  EXPECT_EQ(Text(1), Waiting("X"));
}

// Golden frame on llvmpipe: the offer with a score of 1234 and the default keys, in white as the
// game's drawing leaves it.
TEST_F(ScoreTest, TheOfferDrawsAsItsGoldenFrame) {
  BeforeFirstStep([] {
    compiled::SetBuiltin(First(OBJ_obj_score_summit), SLOT_BV_score, RValue_Real(1234));
    compiled::SetGlobal(VAR_online, RValue_Real(1));
    Registry("draw_set_colour", {RValue_Real(16777215)});
  });
  ReadFrames();
  ASSERT_EQ(RunScore([](int32_t f) { return f == 2; }), 0) << Log();
  ASSERT_EQ(Frames().size(), 3u);
  ExpectGoldenFrame(Frames()[2], "score");
}

// --- The driver -------------------------------------------------------------------------------

using DriverTest = OnlineScreensTest;

// Create hands the configuration to both clients, and no access token is made up; a second
// instance starts both clients afresh.
TEST_F(DriverTest, CreateStartsBothClientsAndASecondInstanceResetsThem) {
  double firstRequests = -1, secondRequests = -1;
  uint32_t accessKind = 0;
  ASSERT_EQ(RunScreen("rm_login", "rm_empty", OBJ_obj_login,
                      [&](int32_t f) {
                        if (f != 0) return true;
                        EXPECT_EQ(RValue_StringOrEmpty(Global(VAR_jx31_game_api_token)),
                                  std::string(kGameToken));
                        EXPECT_EQ(RValue_StringOrEmpty(Global(VAR_jx31_oauth2_client_id)),
                                  std::string(kClientId));
                        EXPECT_EQ(RValue_StringOrEmpty(Global(VAR_jx31_oauth2_client_secret)),
                                  std::string(kSecret));
                        EXPECT_EQ(State(), 0);
                        EXPECT_EQ(Number(VAR_jx31_leaderboards_callback), -1);
                        accessKind = Global(VAR_jx31_oauth2_access_token).Kind();
                        firstRequests = Number(VAR_jx31_leaderboards_requests);
                        SetState(3);
                        Create(OBJ_obj_dev_leaderboard, 0, 0);
                        secondRequests = Number(VAR_jx31_leaderboards_requests);
                        EXPECT_EQ(State(), 0);
                        return false;
                      }),
            0)
      << Console();
  EXPECT_EQ(accessKind, uint32_t{VALUE_UNSET});
  EXPECT_NE(firstRequests, secondRequests);
}

// Each answer reaches both handlers: a token answer links the account (the OAuth2 handler), and
// the leaderboard handler, in debug mode, says it is not one of its own.
TEST_F(DriverTest, AnswersReachTheOAuth2HandlerThenTheLeaderboardHandler) {
  Playback({{}, {{kZ}}});
  ASSERT_EQ(RunScreen(
                "rm_login", "rm_empty", OBJ_obj_login, [&](int32_t) { return State() == 3; },
                [](builder::GameDataBuilder& b) { b.header.debugging_off = 0; }),
            0)
      << Console();
  EXPECT_NE(Console().find("HTTP request is not of Leaderboards variant."), std::string::npos)
      << Console();
}

}  // namespace

// --- The whole game online ----------------------------------------------------------------------

// A player's session from the game's first room, keys pressed as the screens ask: the prompt's
// accept links an account through the local service (its browser), the splash passes, New Game,
// the story cut short, a level where the player runs and then loses the last hit point, the
// score screen submits the run's score to board 3, and the title's Quit Game ends the game.
TEST_F(OnlineScreensTest, ALinkedSessionSubmitsItsScoreAndQuits) {
  constexpr uint8_t kEscape = 27, kRight = 39, kUp = 38;
  constexpr int32_t kTitle = 11, kLogin = 12, kIntro = 14, kScore = 5;
  uint8_t down = 0;  // the key a tap pressed in the last frame, let go in this one
  int32_t inRoom = 0, lastRoom = -1, titles = 0;
  bool submitted = false;
  double score = -1;
  std::vector<double> rooms;
  bool done = false;  // never: Quit Game ends the run
  int32_t frames = 0;
  auto tap = [&](uint8_t key) {
    IO_OnKeyDown(key, false);
    down = key;
  };
  OnFrame([&](int32_t frame) {
    frames = frame + 1;
    const double room = Room();
    if (rooms.empty() || rooms.back() != room) rooms.push_back(room);
    inRoom = room == lastRoom ? inRoom + 1 : 0;
    if (room != lastRoom && room == kTitle) ++titles;
    lastRoom = static_cast<int32_t>(room);
    StepUntilDone(done, [&](int32_t) { return false; }, frame);
    if (down != 0) {
      IO_OnKeyUp(down);
      down = 0;
      return;
    }
    if (inRoom < 10) return;  // each screen settles first
    if (room == kLogin) {
      CInstance* login = First(OBJ_obj_login);
      const double state = login ? RValue_ToReal(compiled::Get(login, VAR_frame)) : -1;
      if (state == 0 || state == 2) tap(kZ);  // link; then go on once linked
    } else if (room == kTitle) {
      if (titles == 1 && inRoom == 10) tap(kZ);  // New Game
      if (titles == 2 && inRoom == 10) tap(kUp);  // to Quit Game
      if (titles == 2 && inRoom == 12) tap(kZ);
    } else if (room == kIntro) {
      if (inRoom == 10) tap(kEscape);
    } else if (room == kScore) {
      CInstance* screen = First(OBJ_obj_score_summit);
      if (screen == nullptr) return;
      const double state = RValue_ToReal(compiled::Get(screen, VAR_frame));
      const std::string text = gametest::Snapshot(compiled::Get(screen, VAR_text)).text;
      if (state == 0 && !text.empty()) {
        score = RValue_ToReal(compiled::GetBuiltin(screen, SLOT_BV_score));
        tap(kZ);  // submit
      } else if (state == 2 && text.rfind(texts::kSubmitted, 0) == 0) {
        submitted = true;
        tap(kZ);  // back to the title
      }
    } else if (First(OBJ_obj_player) != nullptr && inRoom < 70) {
      IO_OnKeyDown(kRight, false);  // run for a second
    } else if (First(OBJ_obj_player) != nullptr && inRoom == 70) {
      IO_OnKeyUp(kRight);
      compiled::SetGlobal(VAR_hp, kit::kZero);
    }
  });
  const int code = Run(kMaxFrames * 2);
  ASSERT_EQ(code, 0) << Console();
  EXPECT_LT(frames, kMaxFrames * 2) << "Quit Game ends the run";
  ASSERT_GE(rooms.size(), 7u);
  EXPECT_EQ(std::vector<double>(rooms.begin(), rooms.begin() + 4),
            (std::vector<double>{kLogin, 13, kTitle, kIntro}));
  EXPECT_EQ(std::vector<double>(rooms.end() - 2, rooms.end()), (std::vector<double>{kScore, kTitle}));
  EXPECT_TRUE(submitted);
  EXPECT_EQ(Launches(), 1u);
  EXPECT_GE(score, 0);
  EXPECT_EQ(service_->Scores("3", "player1"), std::vector<double>{score});
  EXPECT_EQ(Console().find(service_->LastAccessToken()), std::string::npos)
      << "no token on the console";
}

}  // namespace online_screens_test
