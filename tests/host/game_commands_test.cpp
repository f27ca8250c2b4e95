// Room and game commands: the pending room code each stores, the room order's ends, and the
// game-end code run by the real runner once, in order, ending with the exit code asked for.
#include "host/game_commands.h"

#include "bytecode_code.h"
#include "flow_fixture.h"
#include "host/instance_commands.h"
#include "host_fixture.h"
#include "support/registry_call.h"

namespace {

using hosttest::FlowTest;

class GameCommandTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    GameCommands_Register();
    Rooms(3, {0, 2, 1});  // the order: 0, 2, 1
  }
  double Call(const char* name, std::vector<RValue> args) {
    return test::RegistryCall(name, std::move(args)).real;
  }
};

TEST_F(GameCommandTest, RoomCommandsStoreThePendingRoom) {
  struct Case {
    const char* name;
    int32_t current;
    std::vector<std::pair<const char*, std::vector<RValue>>> calls;
    int32_t pending;
    const char* error;
  } cases[] = {
      {"missing room",
       0,
       {{"room_goto", {RValue_Real(7)}}},
       ROOM_PENDING_STOP,
       "Unexisting room number: 7"},
      {"next after the last",
       1,
       {{"room_goto_next", {}}},
       ROOM_PENDING_STOP,
       "Moving to next room after the last room."},
      {"previous before the first",
       0,
       {{"room_goto_previous", {}}},
       ROOM_PENDING_STOP,
       "Moving to previous room before the first room."},
      {"next follows the current room, not an earlier target",
       0,
       {{"room_goto", {RValue_Real(1)}}, {"room_goto_next", {}}},
       2,
       ""},
      {"previous", 1, {{"room_goto_previous", {}}}, 2, ""},
      {"restart", 2, {{"room_restart", {}}}, 2, ""},
  };
  for (const Case& c : cases) {
    Run_State().room = c.current;
    Run_State().transitionKind = -1;
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    std::string error;
    for (auto& [name, args] : c.calls)
      error = test::ErrorOf([&, name = name, args = args] { Call(name, args); });
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(Run_PendingRoom(), c.pending) << c.name;
    if (c.pending >= 0) {
      EXPECT_EQ(Run_State().transitionKind, 0) << c.name;
    }
  }
  {
    ErrorSuppressScope quiet;
    Run_State().room = 1;
    Call("room_goto_next", {});
    EXPECT_EQ(Run_PendingRoom(), ROOM_PENDING_STOP);
  }
  Run_SetPendingRoom(ROOM_PENDING_NONE);
  const struct {
    const char* name;
    double room, result;
  } neighbours[] = {{"room_next", 0, 2},      {"room_next", 2, 1},      {"room_next", 1, -1},
                    {"room_next", 9, -1},     {"room_previous", 0, -1}, {"room_previous", 1, 2},
                    {"room_previous", -3, -1}};
  for (const auto& n : neighbours)
    EXPECT_EQ(Call(n.name, {RValue_Real(n.room)}), n.result) << n.name << " " << n.room;
  EXPECT_EQ(Call("transition_exists", {RValue_Real(1)}), -1);
}

// A runner game whose room creation code calls game_end(exitCode), with these game-end blocks.
builder::GameDataBuilder EndingGame(int32_t exitCode,
                                    const std::vector<std::vector<std::string>>& endBlocks) {
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a"});
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "log", .kind = -5, .id = 0});
  b.rooms[0].creation_code = hosttest::AddMarkedCode(
      b, "tkl_RoomCC_rm_a_Create",
      {"push.e " + std::to_string(exitCode), "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  for (size_t k = 0; k < endBlocks.size(); ++k)
    b.game_end_codes.push_back(
        hosttest::AddMarkedCode(b, "tkl_GameEnd_" + std::to_string(k), endBlocks[k]));
  return b;
}

using GameEndRunnerTest = hosttest::HostTest;

// Headless: the room creation code runs in start-up, and no frame is drawn.
TEST_F(GameEndRunnerTest, TarnwickRunsTheGameEndCodeOnceInOrderAndExitsWithTheCode) {
  const std::string game = dir_.file("end.win");
  ASSERT_EQ(EndingGame(3, {}).Write(game), "");
  hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 3) << r.output;
  // log = 1; game_end() from inside (runs no block again), then append 2; throw log.
  ASSERT_EQ(EndingGame(3, {{"push.e 1", "conv.i.v", "pop.v.v global 0 @var"},
                           hosttest::Join({"call.i 0 argc=0 @fn game_end", "popz.v"},
                                          hosttest::AppendDigit(2)),
                           {"push.v global 0 @var", "call.i 0 argc=1 @fn @@throw@@"}})
                .Write(game),
            "");
  r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  hosttest::ExpectInOrder(r.output, {"Unable to find a handler for exception 12"});
}

}  // namespace
