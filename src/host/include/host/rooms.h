// The room registry: room slots and names from the ROOM chunk and run-time additions, the room
// order of the game header and the instance and tile id counters.
#pragma once

#include <cstdint>

#include "host/game_image.h"
#include "room/room.h"

void Room_Init();
// The ROOM chunk. False for a malformed chunk (counts or offsets outside the file).
bool Room_Load(const ChunkView& chunk);
// The room order at the header version's place in the header body. False when it does not fit.
bool Room_SetOrderFromHeader(const ChunkView& header);
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
int32_t Room_GetLastInstanceId();
int32_t Room_GetLastTileId();
bool Room_Prepare();
int32_t Room_Count();
int32_t Room_CountUsed();
CRoom* Room_Get(int32_t index);
bool Room_Exists(int32_t index);
// The slot's name or "<undefined>".
const char* Room_GetName(int32_t index);
int32_t Room_FindByName(const char* name);
// First and last entry of the room order; -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
int32_t Room_OrderCount();
int32_t Room_OrderAt(int32_t position);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t source);
bool Room_Assign(int32_t target, int32_t source);
void Room_FreeAll();
void Room_Shutdown();
