// Saved games: the whole game state as typed values in a buffer (a header of run-state globals,
// the global variables, the cameras, every stored room with its instances, the virtual keys),
// saving at once and loading through a one-entry queue applied at the start of the next step.
#pragma once

#include <cstdint>

// Format marker, the first value of every saved game.
constexpr int32_t SAVED_GAME_MARKER = 852;

// Writes the game state at the buffer's position; false for no buffer, or a buffer that cannot
// hold it.
bool Game_SaveToBuffer(int32_t bufferIndex);
// Saves into a file of the save area; false when the buffer or the file cannot be written.
bool Game_SaveToFile(const char* fileName);
// Queues the buffer's saved game for the next step; false while a load is queued or for no
// buffer (each with its console warning).
bool Game_QueueLoad(int32_t bufferIndex);
// Reads a saved-game file (the save area, else the bundle) into a new buffer and queues it.
bool Game_LoadFromFile(const char* fileName);
// Applies the queued load (the frame's first act of a step); true when every section loaded.
// False when nothing is queued.
bool Game_ApplyQueuedLoad();
// Whether a load waits.
bool Game_LoadQueued();

// The camera section's writer and reader (the cameras install them; null restores the empty
// table that an earlier saved game without cameras holds). A reader's false fails the load.
class IBuffer;
void SavedGame_SetCameraSection(bool (*write)(IBuffer& buffer), bool (*read)(IBuffer& buffer));

// Installs the queued load as the frame's load stage.
void SavedGame_Install();
// Empties the queue (its file buffer deleted).
void SavedGame_Reset();
