// The shipped demo (game/data/demo.txt, recorded into the data folder's demo.rec): played in the
// step harness under several seeds, so under several level choices, and in the real runner as
// `scripts/run.sh` plays it without a display. Whatever level comes and however the play in it
// ends, the demo brings the game back to the title and ends it through Quit Game.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game_harness.h"
#include "runtime/function.h"
#include "support/temp_dir.h"

namespace {

using gametest::GameStateTest;
using namespace tarnwick;

constexpr int32_t kLogin = 12, kSplash = 13, kTitle = 11, kIntro = 14;
// Level n plays entry n - 1.
constexpr int32_t kLevelRooms[] = {6, 10, 15, 7, 0, 4, 2, 3, 8, 9};

bool IsLevelRoom(int32_t room) {
  return std::find(std::begin(kLevelRooms), std::end(kLevelRooms), room) != std::end(kLevelRooms);
}

std::string DemoFile() {
  std::string path = gametest::GameDataFolder();
  path += "/demo.rec";
  return path;
}

int32_t CurrentRoom() {
  RValue out;
  Variable_GetBuiltIn(nullptr, Variable_FindBuiltin("room"), ARRAY_INDEX_NONE, &out);
  return RValue_ToInt32(out);
}

// The rooms a run went through, each once per visit.
std::vector<int32_t> Visits(const std::vector<int32_t>& perFrame) {
  std::vector<int32_t> visits;
  for (int32_t room : perFrame)
    if (visits.empty() || visits.back() != room) visits.push_back(room);
  return visits;
}

using DemoTest = GameStateTest;

// One run per seed: the front end in its order, a level, and the title last, left by Quit Game
// (the runner ends with exit code 0 before the recording does). Each level number the game
// prints names the level room that follows it. The table of levels played goes to the output.
TEST_F(DemoTest, EndsThroughQuitGameOnTheTitleWhateverLevelComes) {
  const std::string demo = test::ReadFile(DemoFile());
  ASSERT_FALSE(demo.empty());
  ASSERT_EQ(demo.size() % IO_FRAME_SIZE, 0u);
  const auto steps = static_cast<int32_t>(demo.size() / IO_FRAME_SIZE);
  for (int64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Seed(seed);
    PlaybackBytes(std::vector<uint8_t>(demo.begin(), demo.end()));
    std::vector<int32_t> rooms;
    OnFrame([&](int32_t) { rooms.push_back(CurrentRoom()); });
    ASSERT_EQ(Run(steps + 600), 0) << Log();
    EXPECT_LT(static_cast<int32_t>(rooms.size()), steps) << "Quit Game ends the run";
    const std::vector<int32_t> visits = Visits(rooms);
    ASSERT_GE(visits.size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(visits.begin(), visits.begin() + 5),
              (std::vector<int32_t>{kLogin, kSplash, kTitle, kIntro, visits[4]}));
    EXPECT_TRUE(IsLevelRoom(visits[4])) << visits[4];
    EXPECT_EQ(visits.back(), kTitle);
    // The level numbers the console shows, against the level rooms entered.
    std::vector<int32_t> printed, entered;
    for (const auto& row : Trace())
      for (const std::string& line : row.console) {
        int n = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%d%c", &n, &rest) == 1 && n >= 0 && n <= 10)
          printed.push_back(kLevelRooms[n == 0 ? 0 : n - 1]);  // level 0 plays level 1's room
      }
    for (int32_t room : visits)
      if (IsLevelRoom(room)) entered.push_back(room);
    EXPECT_EQ(printed, entered);
    std::string played;
    for (int32_t room : visits)
      played += " " + std::to_string(room);
    std::printf("seed %lld: rooms%s, %zu steps\n", static_cast<long long>(seed), played.c_str(),
                rooms.size());
    OnFrame(nullptr);
  }
}

// The real runner plays the shipped demo on the shipped data as `scripts/run.sh` does without a
// display (SDL's offscreen video, its dummy audio), writing its console to a file: the game goes
// from its first room to a level, whose number it prints and whose song it starts, and ends with
// exit code 0, which only Quit Game gives.
TEST(Demo, TheRealRunnerPlaysTheShippedDemoToQuitGame) {
  test::TempDir dir;
  const std::string log = dir.file("console.log");
  const hosttest::RunResult r = gametest::RunBuiltGame(dir.str(), DemoFile(), log, 900);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string console = test::ReadFile(log);
  hosttest::ExpectInOrder(console, {"Entering main loop.", "loop poin is 0"});
  bool level = false;
  for (size_t at = 0, end; at < console.size() && !level; at = end + 1) {
    end = console.find('\n', at);
    if (end == std::string::npos) end = console.size();
    const std::string line = console.substr(at, end - at);
    level = !line.empty() && line.size() <= 2 &&
            std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  EXPECT_TRUE(level) << "a level number: " << console;
  EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;
}

}  // namespace
