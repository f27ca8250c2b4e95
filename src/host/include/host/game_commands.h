// Room and game flow commands: the pending room code they store (the frame acts on it after the
// current frame), the game-end code, and the "Game.." rows of the room, game, save and load
// built-ins.
#pragma once

#include <cstdint>

// Pending room = room and no transition; a room that does not exist raises "Unexisting room
// number: %d" and stops the game instead (-400).
void Command_RoomGoto(int32_t room);
// The room after (before) the current one in the room order; at the last (first) room a runtime
// error and -400.
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
// Runs the game data's game-end code once per process with the global object as self, then
// leaves the game's end pending (-100).
// Nothing while the debugger's restart is in progress (its breakpoints are held back then).
void Command_GameEnd();
// Leaves a restart of the game pending (-200) and tells the debugger "Game restarted".
void Command_GameRestart();

// Registers the room and game rows of the "Game.." list.
void GameCommands_Register();
// Process-start state: the game-end code may run again.
void GameCommands_Reset();
