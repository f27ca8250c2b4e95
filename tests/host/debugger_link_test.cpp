// The debugger link's seams in the host, in-process: picking with the mouse while paused, the
// Debugger Thread around a modal dialog only while a debugger is connected, and the game end
// that the debugger's restart holds back.
#include "debugger/debug_link.h"
#include "debugger/support/debug_client.h"
#include "event_fixture.h"
#include "host/command_line.h"
#include "host/game_commands.h"
#include "input/dialogs.h"
#include "input/input.h"
#include "platform/dialog.h"
#include "support/test_sprite.h"
#include "support/wait_until.h"
#include "vm/debugger.h"

namespace {

using hosttest::EventTest;

class DebuggerLink : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Debug_ResetState();
    IO_ResetProcessState();
  }
  void TearDown() override {
    Debug_ShutdownRemoteInterface();
    IO_ResetProcessState();
    Sprite_FreeAll();
    EventTest::TearDown();
  }
};

TEST_F(DebuggerLink, ALeftClickWhilePausedPicksTheFirstInstanceUnderTheMouse) {
  const int32_t sprite = test::MakeSprite(16, 16, 1, 8, 8);
  const int32_t object = Object("obj", {});
  Object_Get(object)->spriteIndex = sprite;
  CInstance* first = Make(object, 100, 100);   // box 92..107
  CInstance* second = Make(object, 104, 100);  // box 96..111, overlapping the first
  enum Action { kPress, kRelease, kDrag };
  const struct {
    const char* name;
    Action action;
    int32_t x, y;
    int32_t picked;
  } steps[] = {
      {"a click where both lie: the earlier in the room's list", kPress, 100, 100, first->id},
      {"released", kRelease, 100, 100, first->id},
      {"a click on the second alone", kPress, 110, 100, second->id},
      {"held and dragged to empty space: no new pick", kDrag, 300, 300, second->id},
      {"released", kRelease, 300, 300, second->id},
      {"a click on empty space", kPress, 300, 300, -1},
  };
  for (const auto& s : steps) {
    switch (s.action) {
      case kPress: IO_OnMouseDown(1, s.x, s.y); break;
      case kRelease: IO_OnMouseUp(1, s.x, s.y); break;
      case kDrag: IO_LivePointers()[0] = PointerEntry{IO_POINTER_DOWN | 3, s.x, s.y, {0, 0}}; break;
    }
    Debug_PickInstanceUnderMouse();
    EXPECT_EQ(Debug_PickedInstance(), s.picked) << s.name;
  }
}

TEST_F(DebuggerLink, ShowMessageRunsTheDebuggerThreadOnlyWhileADebuggerIsConnected) {
  DialogHost_SetBackend(DialogBackend::Responder);
  g_Switches.debuggerPort = 0;
  Debug_InitRemoteInterface();
  g_Switches.debuggerPort = -1;
  RValue text;
  RValue_SetString(text, "hello");
  RValue result;
  const int32_t before = Debug_ThreadRuns();
  F_ShowMessage(result, nullptr, nullptr, 1, &text);
  EXPECT_EQ(Debug_ThreadRuns(), before) << "no debugger: no thread";

  debugtest::DebugClient client([] { Debug_Tick(); });
  ASSERT_TRUE(client.Attach(Debug_ServerPort()));
  ASSERT_TRUE(test::WaitUntil([] { return Debug_IsConnected(); }, [] { Debug_Tick(); }));
  F_ShowMessage(result, nullptr, nullptr, 1, &text);
  EXPECT_EQ(Debug_ThreadRuns(), before + 1) << "the thread served the dialog and was joined";
  text.Free();
  result.Free();
}

TEST_F(DebuggerLink, TheGameEndDoesNothingWhileTheDebuggerRestarts) {
  Run_SetPendingRoom(ROOM_PENDING_NONE);
  VM_DebugState().breakpointsDisabled = true;
  Command_GameEnd();
  EXPECT_EQ(Run_PendingRoom(), ROOM_PENDING_NONE);
  VM_DebugState().breakpointsDisabled = false;
  Command_GameEnd();
  EXPECT_EQ(Run_PendingRoom(), ROOM_PENDING_END_GAME);
  Command_GameRestart();
  EXPECT_EQ(Run_PendingRoom(), ROOM_PENDING_RESTART);
  Run_SetPendingRoom(ROOM_PENDING_NONE);
  GameCommands_Reset();
}

}  // namespace
