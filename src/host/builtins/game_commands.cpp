// Room and game flow commands for scripts: they store the pending room code the frame acts on
// after the current frame (go to a room, restart it, end or restart the game), run the game-end
// code, and save or queue the loading of the game state.
#include "host/game_commands.h"

#include <memory>

#include "host/events.h"
#include "host/loader.h"
#include "host/rooms.h"
#include "host/run_state.h"
#include "host/runner.h"
#include "host/saved_game.h"
#include "runtime/error.h"
#include "runtime/event.h"
#include "runtime/function.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variable_slot.h"
#include "vm/debugger.h"

namespace {

bool g_gameEndRunning = false;
bool g_gameEndCodesRun = false;  // the game-end code runs once per process

void F_RoomGoto(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc >= 1) Command_RoomGoto(Arg_GetInt32(args, 0));
}

void F_RoomGotoNext(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Command_RoomGotoNext();
}

void F_RoomGotoPrevious(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Command_RoomGotoPrevious();
}

void F_RoomRestart(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Command_RoomGoto(Run_State().room);
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1);
  const int32_t room = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  if (Room_Exists(room) && room != Room_Last()) RValue_SetReal(result, Room_Next(room));
}

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1);
  const int32_t room = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  if (Room_Exists(room) && room != Room_First()) RValue_SetReal(result, Room_Previous(room));
}

void F_GameEnd(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc >= 1) g_Runner.exitCode = Arg_GetInt32(args, 0);
  if (!g_gameEndRunning) Command_GameEnd();
}

void F_GameRestart(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Command_GameRestart();
}

// The save and load built-ins answer with their operation's result.
void F_GameSave(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetBool(result, argc >= 1 && Game_SaveToFile(Arg_GetString(args, 0)));
}

void F_GameLoad(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetBool(result, argc >= 1 && Game_LoadFromFile(Arg_GetString(args, 0)));
}

void F_GameSaveBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetBool(result, argc >= 1 && Game_SaveToBuffer(Arg_GetInt32(args, 0)));
}

void F_GameLoadBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetBool(result, argc >= 1 && Game_QueueLoad(Arg_GetInt32(args, 0)));
}

// Room transitions are gone: both only answer -1.
void F_TransitionStub(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, -1);
}

// The room and game rows of the family's table, in its order.
constexpr BuiltinListEntry kRows[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_restart", F_RoomRestart, 0},
    {"room_next", F_RoomNext, 1},
    {"room_previous", F_RoomPrevious, 1},
    {"game_end", F_GameEnd, -1},
    {"game_restart", F_GameRestart, 0},
    {"game_save", F_GameSave, 1},
    {"game_load", F_GameLoad, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"transition_define", F_TransitionStub, 2},
    {"transition_exists", F_TransitionStub, 1},
};

// A room change to `room` of a command that stops the game when the room does not exist.
void GotoOrStop(int32_t room) {
  Run_SetPendingRoom(room);
  Run_State().transitionKind = 0;
  if (!Room_Exists(room)) {
    Run_SetPendingRoom(ROOM_PENDING_STOP);
    Error_Runtime("Unexisting room number: %d", room);
  }
}

}  // namespace

void Command_RoomGoto(int32_t room) {
  GotoOrStop(room);
}

void Command_RoomGotoNext() {
  const int32_t current = Run_State().room;
  if (current == Room_Last()) {
    Run_SetPendingRoom(ROOM_PENDING_STOP);
    Error_Runtime("Moving to next room after the last room.");
    return;
  }
  GotoOrStop(Room_Next(current));
}

void Command_RoomGotoPrevious() {
  const int32_t current = Run_State().room;
  if (current == Room_First()) {
    Run_SetPendingRoom(ROOM_PENDING_STOP);
    Error_Runtime("Moving to previous room before the first room.");
    return;
  }
  GotoOrStop(Room_Previous(current));
}

void Command_GameEnd() {
  // While the debugger restarts the game the end of the old one is not the game's end.
  if (VM_DebugState().breakpointsDisabled) return;
  g_gameEndRunning = true;
  if (!g_gameEndCodesRun) {
    g_gameEndCodesRun = true;
    auto* global = reinterpret_cast<CInstance*>(Variable_GetGlobalObject());
    for (int32_t index : Loader_GameEndCodes()) {
      CEvent block;
      block.SetCode(index);  // an index the code table lacks runs nothing
      try {
        block.Execute(global, global);
      } catch (...) {
        g_gameEndRunning = false;
        throw;
      }
    }
  }
  g_gameEndRunning = false;
  Run_SetPendingRoom(ROOM_PENDING_END_GAME);
}

void Command_GameRestart() {
  Run_SetPendingRoom(ROOM_PENDING_RESTART);
  Debug_AddOutputMessage(2, "Game restarted");
}

void GameCommands_Register() {
  Function_RegisterTable(kRows);
}

void GameCommands_Reset() {
  g_gameEndRunning = false;
  g_gameEndCodesRun = false;
}
