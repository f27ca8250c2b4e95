// Saved games: the header of run-state globals, the order of the sections around their owners'
// readers and writers, the stored-room list, and the load queue.
#include "host/saved_game.h"

#include <cstdio>
#include <string>

#include "core/console.h"
#include "data/buffer_table.h"
#include "data/files.h"
#include "host/events.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/room_flow.h"
#include "host/rooms.h"
#include "host/run_state.h"
#include "input/virtual_keys.h"
#include "room/collision_tree.h"
#include "room/room.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "runtime/variable_access.h"

namespace {

// Size of the buffer a file save writes into first.
constexpr int32_t kFileSaveBufferSize = 131072;

// The load queue: one buffer, and the buffer a file load made (deleted after the load).
struct LoadQueue {
  int32_t pending = -1;     // the queued buffer's index; -1 when nothing is queued
  int32_t fileBuffer = -1;  // -1 when the queued buffer is the game's own
};
LoadQueue g_queue;

// ---------------------------------------------------------------------------
// Typed values

bool PutText(IBuffer& b, const char* text) {
  RValue v;
  RValue_SetString(v, text);
  return b.WriteTyped(BUFFER_STRING, v) == 0;
}

bool GetText(IBuffer& b, std::string* text) {
  RValue v;
  if (b.ReadTyped(BUFFER_STRING, v) != 0 || v.kind != VALUE_STRING) return false;
  *text = RValue_StringOrEmpty(v);
  return true;
}

// ---------------------------------------------------------------------------
// Header (items 2 to 18 after the marker)

struct Header {
  int32_t gameId = 0, room = 0, pendingRoom = 0, transitionKind = 0, score = 0;
  int32_t showScore = 0, showScoreSet = 0, lives = 0, showLives = 0, showHealth = 0;
  int32_t cursorSprite = 0, stepCounter = 0, drawEnable = 0;
  double health = 0;
  std::string captionScore, captionLives, captionHealth;
};

bool WriteHeader(IBuffer& b) {
  const RunState& s = Run_State();
  const FrameState& frame = MainLoop_State();
  return IBuffer_PutS32(b, SAVED_GAME_MARKER) && IBuffer_PutS32(b, Loader_Header().gameId) &&
         IBuffer_PutS32(b, s.room) && IBuffer_PutS32(b, Run_PendingRoom()) &&
         IBuffer_PutS32(b, s.transitionKind) && IBuffer_PutS32(b, s.score) &&
         IBuffer_PutS32(b, s.showScore ? 1 : 0) && IBuffer_PutS32(b, s.showScoreSet ? 1 : 0) &&
         PutText(b, Run_CaptionText(s.captionScore)) && IBuffer_PutS32(b, s.lives) &&
         IBuffer_PutS32(b, s.showLives ? 1 : 0) && PutText(b, Run_CaptionText(s.captionLives)) &&
         IBuffer_PutF64(b, s.health) && IBuffer_PutS32(b, s.showHealth ? 1 : 0) &&
         PutText(b, Run_CaptionText(s.captionHealth)) && IBuffer_PutS32(b, s.cursorSprite) &&
         IBuffer_PutS32(b, frame.stepCounter) && IBuffer_PutS32(b, frame.drawEnabled ? 1 : 0);
}

// Reads the whole header before anything changes, so a short one touches no global.
bool ReadHeader(IBuffer& b, Header* h) {
  return IBuffer_GetS32(b, &h->gameId) && IBuffer_GetS32(b, &h->room) &&
         IBuffer_GetS32(b, &h->pendingRoom) && IBuffer_GetS32(b, &h->transitionKind) &&
         IBuffer_GetS32(b, &h->score) && IBuffer_GetS32(b, &h->showScore) &&
         IBuffer_GetS32(b, &h->showScoreSet) && GetText(b, &h->captionScore) &&
         IBuffer_GetS32(b, &h->lives) && IBuffer_GetS32(b, &h->showLives) &&
         GetText(b, &h->captionLives) && IBuffer_GetF64(b, &h->health) &&
         IBuffer_GetS32(b, &h->showHealth) && GetText(b, &h->captionHealth) &&
         IBuffer_GetS32(b, &h->cursorSprite) && IBuffer_GetS32(b, &h->stepCounter) &&
         IBuffer_GetS32(b, &h->drawEnable);
}

void ApplyHeader(const Header& h) {
  RunState& s = Run_State();
  s.gameId = h.gameId;
  s.room = h.room;
  Run_SetPendingRoom(h.pendingRoom);
  s.transitionKind = h.transitionKind;
  s.score = h.score;
  s.showScore = h.showScore != 0;
  s.showScoreSet = h.showScoreSet != 0;
  Run_SetCaption(s.captionScore, h.captionScore.c_str());
  s.lives = h.lives;
  s.showLives = h.showLives != 0;
  Run_SetCaption(s.captionLives, h.captionLives.c_str());
  s.health = h.health;
  s.showHealth = h.showHealth != 0;
  Run_SetCaption(s.captionHealth, h.captionHealth.c_str());
  s.cursorSprite = h.cursorSprite;
  MainLoop_State().stepCounter = h.stepCounter;
  MainLoop_State().drawEnabled = h.drawEnable != 0;
}

// ---------------------------------------------------------------------------
// Sections

// Cameras: their owner's section, else the empty table.
bool (*g_writeCameras)(IBuffer& b) = nullptr;
bool (*g_readCameras)(IBuffer& b) = nullptr;

bool WriteCameras(IBuffer& b) {
  if (g_writeCameras != nullptr) return g_writeCameras(b);
  return IBuffer_PutS32(b, 0);
}

bool ReadCameras(IBuffer& b) {
  if (g_readCameras != nullptr) return g_readCameras(b);
  int32_t count = 0;
  return IBuffer_GetS32(b, &count) && count == 0;
}

// The global variables; the reader raises a script error for a mismatched section.
bool ReadGlobals(IBuffer& b) {
  try {
    return Variable_ReadSavedGlobals(b);
  } catch (const KZTKLException&) {
    return false;
  }
}

bool WriteRooms(IBuffer& b) {
  const int32_t count = RoomFlow_StoredCount();
  bool ok = IBuffer_PutS32(b, count) && IBuffer_PutS32(b, Instance_LastId()) &&
            IBuffer_PutS32(b, Room_GetLastTileId());
  for (int32_t i = 0; ok && i < count; ++i) {
    const CRoom* room = RoomFlow_Stored(i);
    ok = IBuffer_PutS32(b, room != nullptr ? 1 : 0) && (room == nullptr || room->SaveState(b));
  }
  return ok;
}

bool ReadRooms(IBuffer& b) {
  if (CRoom* current = Room_Current()) {
    current->FreeActiveInstances();
    current->FreeDeactivatedInstances();
  }
  int32_t count = 0, lastInstance = 0, lastTile = 0;
  if (!IBuffer_GetS32(b, &count) || !IBuffer_GetS32(b, &lastInstance) ||
      !IBuffer_GetS32(b, &lastTile))
    return false;
  // Every slot holds at least its flag.
  const int64_t left = int64_t{b.size} - b.position;
  if (count < 0 || count > left / 4) return false;
  Room_SetLastInstanceId(lastInstance);
  Room_SetLastTileId(lastTile);
  RoomFlow_ResizeStored(count);
  const int32_t currentIndex = Run_State().room;
  for (int32_t i = 0; i < count; ++i) {
    RoomFlow_FreeStored(i);
    int32_t present = 0;
    if (!IBuffer_GetS32(b, &present) || (present != 0 && present != 1)) return false;
    if (present == 0) continue;
    auto* room = new CRoom();
    if (const CRoom* asset = Room_Get(i)) room->CopyFrom(*asset, false, false);
    RoomFlow_Store(i, room);
    if (!room->LoadState(b, i == currentIndex)) return false;
  }
  Room_SetCurrent(RoomFlow_Stored(currentIndex));
  // The loaded instances were read outside any current room: the tree is built from them anew.
  CollisionTree_Rebuild(true);
  return true;
}

void DeleteFileBuffer() {
  if (g_queue.fileBuffer >= 0 && Buffer_Get(g_queue.fileBuffer) != nullptr)
    Buffer_Delete(g_queue.fileBuffer);
  g_queue.fileBuffer = -1;
}

}  // namespace

bool Game_SaveToBuffer(int32_t bufferIndex) {
  IBuffer* b = Buffer_Get(bufferIndex);
  if (b == nullptr) return false;
  Debug_AddOutputMessage(2, "Save game");
  if (!WriteHeader(*b) || !Variable_WriteSavedGlobals(*b) || !WriteCameras(*b) || !WriteRooms(*b))
    return false;
  // The key section reports nothing: a section that did not fit leaves the position behind.
  const int32_t before = b->position;
  IO_SaveVirtualKeys(b);
  return b->position >= before + 8;
}

bool Game_SaveToFile(const char* fileName) {
  const int32_t index = Buffer_Create(kFileSaveBufferSize, BUFFER_GROW, 1);
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) return false;
  bool ok = Game_SaveToBuffer(index);
  ok = ok && LoadSave_WriteSaveFile(fileName, b->data, static_cast<size_t>(b->position));
  Buffer_Delete(index);
  return ok;
}

bool Game_QueueLoad(int32_t bufferIndex) {
  if (g_queue.pending >= 0) {
    DebugConsole->Print("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  IBuffer* b = Buffer_Get(bufferIndex);
  if (b == nullptr) {
    DebugConsole->Print("WARNING: No buffer available for %d\n", bufferIndex);
    return false;
  }
  // Kept by index: a script may delete the buffer before the load is applied.
  g_queue.pending = bufferIndex;
  Debug_AddOutputMessage(2, "Load game");
  return true;
}

bool Game_LoadFromFile(const char* fileName) {
  if (fileName == nullptr) {
    DebugConsole->Print("WARNING: Game load failed, null filename passed\n");
    return false;
  }
  std::string path;
  if (LoadSave_SaveFileExists(fileName)) {
    LoadSave_ResolveSavePath(path, fileName);
  } else if (LoadSave_BundleFileExists(fileName)) {
    LoadSave_ResolveBundlePath(path, fileName);
  }
  FILE* f = path.empty() ? nullptr : LoadSave_OpenFileUTF8(path, "rb");
  if (f == nullptr) {
    DebugConsole->Print("WARNING: Game load failed, %s not found\n", path.c_str());
    return false;
  }
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || size > BUFFER_MAX_SIZE || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    DebugConsole->Print("WARNING: Game load failed, %s cannot be read\n", path.c_str());
    return false;
  }
  const int32_t index = Buffer_Create(static_cast<int32_t>(size), BUFFER_GROW, 1);
  IBuffer* b = Buffer_Get(index);
  const bool read = b != nullptr && (size == 0 || fread(b->data, 1, static_cast<size_t>(size), f) ==
                                                      static_cast<size_t>(size));
  fclose(f);
  if (!read) {
    if (b != nullptr) Buffer_Delete(index);
    DebugConsole->Print("WARNING: Game load failed, %s cannot be read\n", path.c_str());
    return false;
  }
  b->usedSize = static_cast<int32_t>(size);
  if (!Game_QueueLoad(index)) {
    // Refused: the queued load keeps its own buffer; this one goes at once.
    Buffer_Delete(index);
    return false;
  }
  g_queue.fileBuffer = index;
  return true;
}

bool Game_ApplyQueuedLoad() {
  if (g_queue.pending < 0) return false;
  IBuffer* b = Buffer_Get(g_queue.pending);
  g_queue.pending = -1;
  if (b == nullptr) {
    DebugConsole->Print("WARNING: Game load failed, its buffer was deleted\n");
    DeleteFileBuffer();
    return false;
  }
  if (b->position != 0) b->Seek(BUFFER_SEEK_START, 0);
  bool ok = false;
  int32_t marker = 0;
  Header header;
  if (!IBuffer_GetS32(*b, &marker) || marker != SAVED_GAME_MARKER) {
    DebugConsole->Print("WARNING: Game load failed, not a saved game\n");
  } else if (!ReadHeader(*b, &header)) {
    DebugConsole->Print("WARNING: Game load failed, the header is cut short\n");
  } else {
    ApplyHeader(header);
    const char* failed = nullptr;
    if (!ReadGlobals(*b))
      failed = "global variables";
    else if (!ReadCameras(*b))
      failed = "cameras";
    else if (!ReadRooms(*b))
      failed = "rooms";
    else if (!IO_LoadVirtualKeys(b))
      failed = "virtual keys";
    ok = failed == nullptr;
    if (!ok) DebugConsole->Print("WARNING: Game load failed in its %s\n", failed);
    if (Room_Current() == nullptr) {
      // No room to run: the game ends as it does on a stop request.
      DebugConsole->Print("WARNING: Saved game has no current room, ending the game\n");
      Run_SetPendingRoom(ROOM_PENDING_STOP);
    } else if (Frame_Services().fitToViews != nullptr) {
      // The loaded room's views set the drawing area, as at a room's start.
      Frame_Services().fitToViews();
    }
  }
  DeleteFileBuffer();
  return ok;
}

bool Game_LoadQueued() {
  return g_queue.pending >= 0;
}

void SavedGame_SetCameraSection(bool (*write)(IBuffer& buffer), bool (*read)(IBuffer& buffer)) {
  g_writeCameras = write;
  g_readCameras = read;
}

void SavedGame_Install() {
  Frame_Services().queuedLoad = [] { Game_ApplyQueuedLoad(); };
}

void SavedGame_Reset() {
  g_queue.pending = -1;
  DeleteFileBuffer();
}
