// Room and game flow: starting the game and its first room, switching rooms with their events in
// a fixed order, keeping persistent rooms, carrying persistent instances into the next room, and
// ending the game.
#pragma once

#include <cstdint>

struct CRoom;

// Starts the game: event lists, extensions, the stored-room table, then the first room of the
// order (and at once a room change requested while it started).
void Run_StartGame();
// Enters the room `index`: a stored (persistent) room comes back as it was left, any other is
// made from its asset; carried instances join; Pre-Create and Create on a first visit, Game Start
// when the game starts, the room creation code, then Room Start.
void Run_StartRoom(int32_t index, bool gameStarting);
// Leaves the current room: Room End (and, when the game ends, Clean Up on the persistent
// instances, then Game End), persistent instances carried, a persistent room kept, any other
// cleared and freed.
void Run_EndRoom(bool gameEnding);
void Run_SwitchRoom(int32_t index);
// Ends the game: the room, every stored room, the extensions' final functions, all audio.
void Run_EndGame();
// Shut-down: frees the carried instances still waiting for a room.
void Run_FreeCarriedInstances();

// The stored-room table: one slot per room index; null when the room is not stored. Saved games
// read and replace it.
int32_t RoomFlow_StoredCount();
CRoom* RoomFlow_Stored(int32_t index);
// Resizes the table (slots beyond the count are cleared and freed; new slots are null).
void RoomFlow_ResizeStored(int32_t count);
// Clears and frees the room in a slot (the current room with it, which then becomes none):
// with version-2 data its instances that are neither destroyed, deactivated nor persistent get
// Clean Up first.
void RoomFlow_FreeStored(int32_t index);
// Stores `room` in a slot (the table takes it); false for a slot outside the table.
bool RoomFlow_Store(int32_t index, CRoom* room);
// Instances waiting in the carried list.
int32_t RoomFlow_CarriedCount();

// Installs the flow as the frame loop's start, end and switch (every pass).
void RoomFlow_Install();
// Frees the stored rooms (no events) and the carried list and empties the code cache (tests,
// shut-down).
void RoomFlow_Reset();
