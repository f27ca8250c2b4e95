// Gamepads inside the real runner: the "Gamepad.." list loads the mapping sources, window
// creation makes the slots, "-nodirectinput" keeps only the XInput role, shut-down frees them.
#include <cstdlib>

#include "data/async_events.h"
#include "gamepad/gamepad.h"
#include "host/gamepad_link.h"
#include "host/host_fixture.h"

namespace {

using hosttest::HostTest;

TEST_F(HostTest, TarnwickMakesAndFreesGamepadSlots) {
  const std::string game = dir_.file("t.win");
  builder::GameDataBuilder b = hosttest::GameTableData(dir_.str());
  b.header.room_order = std::vector<int32_t>{3};  // no such room: the game ends at once
  ASSERT_EQ(b.Write(game), "");
  // The bundle's mapping file is read at registration; its bad row is logged.
  test::WriteFile(dir_.file("gamecontrollerdb.txt"), "# pads\r\nnot a mapping\r\n");
  for (const bool off : {false, true}) {
    std::vector<std::string> args = {"-game", game, "-noerrors"};
    if (off) args.push_back("-nodirectinput");
    hosttest::RunResult r = hosttest::RunProgram(TARNWICK_PATH, args, dir_.file("out"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    hosttest::ExpectInOrder(r.output, {"Unable to parse mapping string - not a mapping\n",
                                       off ? "Attempting to set gamepadcount to 4\n"
                                           : "Attempting to set gamepadcount to 12\n",
                                       "Attempting to set gamepadcount to 0\n"});
  }
}

// Connection changes go through the request list as system events of kind 75.
TEST_F(HostTest, GamepadConnectionPostsSystemEvents) {
  GamepadLink_Install();
  CGamepad pad(4, 2);
  pad.slot = 2;
  pad.SetConnected(true);
  pad.SetConnected(false);
  static std::vector<int32_t> kinds;
  kinds.clear();
  AsyncEvent_Hooks().performEvent = [](int32_t kind) { kinds.push_back(kind); };
  Run_ProcessAsyncEvents();
  AsyncEvent_Hooks().performEvent = nullptr;
  Gamepad_Hooks() = GamepadHooks{};
  EXPECT_EQ(kinds, (std::vector<int32_t>{kGamepadEventKind, kGamepadEventKind}));
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
}

}  // namespace
