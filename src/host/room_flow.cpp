// Room and game flow: the game's start and end, room starts and ends with their events, stored
// persistent rooms and the instances carried from room to room.
#include "host/room_flow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "core/memory.h"
#include "draw/draw_state.h"
#include "host/events.h"
#include "host/instance_commands.h"
#include "host/frame_services.h"
#include "host/main_loop.h"
#include "host/rooms.h"
#include "host/run_state.h"
#include "input/input.h"
#include "room/collision_tree.h"
#include "room/layers.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/error.h"
#include "runtime/event.h"
#include "runtime/gc.h"
#include "runtime/services.h"
#include "runtime/variable_slot.h"

namespace {

// A persistent instance on its way to the next room, with the name of the layer it was on
// (empty for a layer made at run time).
struct Carried {
  CInstance* instance;
  std::string layer;
};

struct RoomFlow {
  std::vector<std::unique_ptr<CRoom>> stored;  // slot = room index; null when not stored
  std::vector<Carried> carried;                // persistent instances between two rooms
  std::unordered_map<int32_t, std::unique_ptr<CEvent>> code;  // code blocks by code index
  bool roomStarted = false;  // a room has started since the game started
};

RoomFlow g_flow;

void Trace(const char* name) {
  if (Frame_Services().trace != nullptr) Frame_Services().trace(name);
}

bool Succeeds(bool (*hook)(), const char* name) {
  Trace(name);
  return hook == nullptr || hook();
}

// The pending lists, then the instances destroyed meanwhile.
void FlushAndRemove() {
  Run_ProcessPendingLists();
  if (CRoom* room = Room_Current()) room->RemoveDestroyedInstances();
}

void PerformAllAndFlush(int32_t type, int32_t subtype) {
  Event_PerformAll(type, subtype);
  FlushAndRemove();
}

// Clean Up on every instance of a room's active list whose flags, among destroyed, deactivated
// and persistent, are exactly `wanted`, with the instance as self and other and the room current
// while the events run.
void CleanUpInstances(CRoom* room, uint32_t wanted) {
  CRoom* const previous = Room_Current();
  if (previous != room) Room_SetCurrent(room);
  for (CInstance* i = room->activeFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    const uint32_t flags = i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED |
                                               INSTANCE_FLAG_PERSISTENT);
    if (flags == wanted) Event_Perform(i, i, EVENT_CLEANUP, 0);
    i = next;
  }
  if (previous != room) Room_SetCurrent(previous);
}

// Frees a stored room. Clearing a room with version-2 data first performs Clean Up on its
// instances that are neither destroyed, deactivated nor persistent; `cleanUp` false (tests and
// shut-down) only lets the room go.
void FreeStoredRoom(int32_t index, bool cleanUp) {
  CRoom* room = RoomFlow_Stored(index);
  if (room == nullptr) return;
  if (cleanUp && Room_GameHasLayers()) CleanUpInstances(room, 0);
  // Clean Up may have freed the slot through a saved game's load: look again.
  if (RoomFlow_Stored(index) != room) return;
  // The destructor frees the room's instances and lets go of it as the current room.
  g_flow.stored[static_cast<size_t>(index)].reset();
}

void ResizeStored(int32_t count, bool cleanUp) {
  if (count < 0) count = 0;
  while (g_flow.stored.size() > static_cast<size_t>(count)) {
    FreeStoredRoom(static_cast<int32_t>(g_flow.stored.size()) - 1, cleanUp);
    g_flow.stored.pop_back();
  }
  g_flow.stored.resize(static_cast<size_t>(count));
}

// Runs the code of a code index with self and other; a script exception is the unhandled report.
void RunCode(int32_t codeIndex, CInstance* self) {
  if (codeIndex < 0) return;
  std::unique_ptr<CEvent>& block = g_flow.code[codeIndex];
  if (!block) {
    block = std::make_unique<CEvent>();
    block->SetCode(codeIndex);
  }
  try {
    block->Execute(self, self);
  } catch (const KZTKLException& e) {
    Error_ReportUnhandledException(e.value);
  }
}

void GrowStored(int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) >= g_flow.stored.size())
    g_flow.stored.resize(static_cast<size_t>(index) + 1);
}

void DropCarried() {
  for (Carried& c : g_flow.carried)
    Room_FreeInstance(c.instance);
  g_flow.carried.clear();
}

// The instance's body made again in the room's world. Any body it still has goes first: a
// deactivated instance keeps its body over a room's end, and a second bind would only add a
// second fixture to it.
void RemakeBody(CInstance* i, CRoom* room) {
  if (i->physicsObject != nullptr && Room_PhysicsHooks().deleteInstancePhysics != nullptr)
    Room_PhysicsHooks().deleteInstancePhysics(i);
  i->CreatePhysicsFixture(room);
}

// The carried instance's values on the instance that takes its place (links stay).
void TakeValues(CInstance* to, const CInstance* from) {
  if (to->objectIndex != from->objectIndex) {
    Object_RemoveInstance(to);
    to->objectIndex = from->objectIndex;
    Object_AddInstance(to);
  }
  // The list that holds the instance stays the one its flag names.
  to->instanceFlags = (from->instanceFlags & ~INSTANCE_FLAG_IN_DEACTIVATED_LIST) |
                      (to->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST);
  to->x = from->x;
  to->y = from->y;
  to->xPrevious = from->xPrevious;
  to->yPrevious = from->yPrevious;
  to->spriteIndex = from->spriteIndex;
  to->maskIndex = from->maskIndex;
  to->hspeed = from->hspeed;
  to->vspeed = from->vspeed;
  to->pathIndex = from->pathIndex;
  to->pathPosition = from->pathPosition;
  to->pathPositionPrevious = from->pathPositionPrevious;
  to->depth = from->depth;
  to->imageIndex = from->imageIndex;
  to->imageSpeed = from->imageSpeed;
  for (int32_t k = 0; k < INSTANCE_ALARM_COUNT; ++k)
    to->alarm[k] = from->alarm[k];
}

// A room start, after its layers exist: the carried instances join the room (layers come with
// the rooms' layer records).
void JoinCarried(CRoom* room) {
  std::vector<Carried> carried;
  carried.swap(g_flow.carried);
  for (Carried& c : carried) {
    CInstance* i = c.instance;
    CInstance* twin = Instance_Find(i->id);
    if (twin != nullptr && twin != i) {
      TakeValues(twin, i);
      RemakeBody(twin, room);
      twin->instanceFlags |= INSTANCE_FLAG_CARRIED | INSTANCE_FLAG_BBOX_DIRTY;
      // The twin carries on in its place: the carried one would otherwise be lost.
      Room_FreeInstance(i);
      continue;
    }
    Object_AddInstance(i);
    i->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_CARRIED;
    room->AddInstance(i);
    // Onto the layer of the name it had, made at its depth when the room has none; an instance
    // of an unnamed layer goes by its depth.
    if (Room_GameHasLayers()) {
      i->layer = -1;
      if (!c.layer.empty()) {
        CLayer* layer = Layer_FindLayerByName(room, c.layer.c_str());
        if (layer == nullptr) {
          float d = i->depth;
          const int32_t depth =
              std::isnan(d) ? 0 : static_cast<int32_t>(std::clamp(d, -2.0e9f, 2.0e9f));
          layer = Layer_Create(room, depth, c.layer.c_str());
        }
        Layer_AddInstanceToLayer(room, layer, i);
      } else {
        Layer_AddInstance(room, i);
      }
    }
  }
}

// Then the room's own instances: Pre-Create, pre-creation code, Create and creation code, in
// creation-list order.
void CreateListed(CRoom* room) {
  PackedVector<RoomCreation> list;
  list.swap(room->creationList);
  for (const RoomCreation& c : list) {
    CInstance* i = Instance_Find(c.id);
    if (i == nullptr) continue;
    if ((i->instanceFlags & INSTANCE_FLAG_CARRIED) != 0) {
      i->instanceFlags &= ~INSTANCE_FLAG_CARRIED;
      continue;
    }
    if ((i->instanceFlags & INSTANCE_FLAG_DELETED) != 0) continue;
    Event_Perform(i, i, EVENT_PRECREATE, 0);
    RunCode(c.preCreateCode, i);
    Event_Perform(i, i, EVENT_CREATE, 0);
    RunCode(c.creationCode, i);
    i->instanceFlags |= INSTANCE_FLAG_CREATED;
  }
}

// The room's creation code, with the running-event markers of room creation.
void RunRoomCreationCode(const CRoom* room) {
  RunningEvent& current = Event_Current();
  const RunningEvent saved = current;
  // Room creation code is no event: event_type -2, event_object and event_number -1.
  current.type = EVENT_TYPE_ROOM_CREATION;
  current.number = -1;
  current.object = -1;
  current.self = nullptr;
  // The global object is self and other; without one a fresh instance stands in.
  std::unique_ptr<CInstance> standIn;
  CInstance* self = reinterpret_cast<CInstance*>(Variable_GetGlobalObject());
  if (self == nullptr) {
    standIn = std::make_unique<CInstance>(0, -1, 0.0, 0.0);
    self = standIn.get();
  }
  RunCode(room->creationCode, self);
  current = saved;
}

}  // namespace

void Run_StartGame() {
  Trace("Graphics_ResetRenderState");
  if (Frame_Services().resetRenderState != nullptr) Frame_Services().resetRenderState();
  ObjectLists_Rebuild();
  if (!Succeeds(Frame_Services().extensionInit, "Extension_RunInitFunctions")) return;
  g_flow.code.clear();
  RoomFlow_ResizeStored(0);
  RoomFlow_ResizeStored(Room_Count());
  DropCarried();
  g_flow.roomStarted = false;
  const int32_t first = Room_First();
  Run_SetPendingRoom(first);
  // A first room the game lacks stays pending: the frame ends the game on it.
  if (!Room_Exists(first)) return;
  Run_StartRoom(first, true);
  const int32_t pending = Run_PendingRoom();
  if (pending >= 0 && Room_Exists(pending)) Run_SwitchRoom(pending);
}

void Run_StartRoom(int32_t index, bool gameStarting) {
  Run_SetPendingRoom(ROOM_PENDING_NONE);
  if (gameStarting) IO_Clear();
  const CRoom* asset = Room_Get(index);
  CRoom* stored = RoomFlow_Stored(index);
  if (asset == nullptr && stored == nullptr) {
    // Mended: a room that does not exist ends the game instead of running without a room.
    DebugConsole->Print("Room change to %d: no such room, ending the game\n", index);
    Run_SetPendingRoom(ROOM_PENDING_STOP);
    return;
  }
  GrowStored(index);
  Run_State().room = index;
  CRoom* room = stored;
  const bool firstVisit = room == nullptr;
  if (!firstVisit) {
    Room_SetCurrent(room);
    // The bodies went at the room's end; they are made again where the instances now are.
    for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext) {
      Object_RemoveInstance(i);
      Object_AddInstance(i);
      RemakeBody(i, room);
    }
    for (CInstance* i = room->deactivatedFirst; i != nullptr; i = i->roomNext)
      RemakeBody(i, room);
  } else {
    room = new CRoom();
    g_flow.stored[static_cast<size_t>(index)].reset(room);
    // Layers first, then the instances bound to their elements, then the tiles.
    room->CopyFrom(*asset, false, false);
    Room_SetCurrent(room);
    std::vector<int32_t> carriedIds;
    for (const Carried& c : g_flow.carried)
      carriedIds.push_back(c.instance->id);
    room->CreateInstances(carriedIds);
    room->CreateTiles();
  }
  // A persistent room's instances come back to a tree the room's end emptied.
  if (!firstVisit || CollisionTree_Get() == nullptr) CollisionTree_Rebuild(false);
  if (Room_CameraHooks().startRoom != nullptr) Room_CameraHooks().startRoom(room);
  Layer_CreateRoomElements(room);
  if (Room_GameHasLayers() && Frame_Services().particlesRoomStart != nullptr)
    Frame_Services().particlesRoomStart();
  JoinCarried(room);
  if (firstVisit) CreateListed(room);
  FlushAndRemove();
  if (gameStarting) PerformAllAndFlush(EVENT_OTHER, EVENT_OTHER_GAME_START);
  if (firstVisit && room->creationCode >= 0) RunRoomCreationCode(room);
  PerformAllAndFlush(EVENT_OTHER, EVENT_OTHER_ROOM_START);
  // Room Start may have changed the views; the drawing area follows them.
  if (Frame_Services().fitToViews != nullptr) Frame_Services().fitToViews();
  g_flow.roomStarted = true;
}

void Run_EndRoom(bool gameEnding) {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  FlushAndRemove();
  // The room's end runs without a pending room; what was pending is acted on afterwards.
  const int32_t saved = Run_PendingRoom();
  Run_SetPendingRoom(ROOM_PENDING_NONE);
  PerformAllAndFlush(EVENT_OTHER, EVENT_OTHER_ROOM_END);
  if (gameEnding) {
    // The persistent instances never reach a room's clearing: their Clean Up comes first.
    CleanUpInstances(room, INSTANCE_FLAG_PERSISTENT);
    FlushAndRemove();
    PerformAllAndFlush(EVENT_OTHER, EVENT_OTHER_GAME_END);
  }
  Run_SetPendingRoom(saved);
  room->ApplyActivation();

  // Persistent instances leave with their layer's name. They leave the room and their object's
  // list in every room, so the room's end can never free one still on the carried list.
  g_flow.carried.reserve(10);
  for (CInstance* i = room->activeFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    // No body outlives the room's end: a carried instance would keep one in a world it has
    // left, and a stored room remakes its instances' bodies when it is entered again.
    if (i->physicsObject != nullptr && Room_PhysicsHooks().deleteInstancePhysics != nullptr)
      Room_PhysicsHooks().deleteInstancePhysics(i);
    const uint32_t kept = i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED |
                                              INSTANCE_FLAG_PERSISTENT);
    if (kept == INSTANCE_FLAG_PERSISTENT) {
      const CLayer* layer = (i->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0
                                ? Layer_FindLayerById(room, i->layer)
                                : nullptr;
      std::string name = layer != nullptr && layer->named ? layer->name : std::string();
      Layer_RemoveInstance(room, i);
      room->DetachInstance(i);
      Object_RemoveInstance(i);
      g_flow.carried.push_back({i, std::move(name)});
    }
    i = next;
  }
  FlushAndRemove();
  if (Room_GameHasLayers() && Room_CameraHooks().endRoom != nullptr) Room_CameraHooks().endRoom(room);
  if (Room_GameHasLayers() && Frame_Services().particlesRoomEnd != nullptr)
    Frame_Services().particlesRoomEnd();
  Layer_DestroyRoomElements(room);
  // The tree goes first, so the instances freed below leave it at no cost.
  CollisionTree_Reset();

  const int32_t index = Run_State().room;
  if (room->persistent && RoomFlow_Stored(index) == room) {
    for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext) {
      if ((i->instanceFlags &
           (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT)) == 0)
        Object_RemoveInstance(i);
    }
    Room_SetCurrent(nullptr);
  } else if (RoomFlow_Stored(index) == room) {
    RoomFlow_FreeStored(index);
  } else {
    Room_SetCurrent(nullptr);
  }
}

void Run_SwitchRoom(int32_t index) {
  MemoryManager_LogEvent("SwitchRoom to %s", Room_GetName(index));
  // The debugger's game-flow message names the room being left and the one entered.
  char text[512];
  std::snprintf(text, sizeof text, "Room switch from %s to %s", Room_GetName(Run_State().room),
                Room_GetName(index));
  Debug_AddOutputMessage(2, text);
  Run_EndRoom(false);
  Run_StartRoom(index, false);
}

void Run_EndGame() {
  Run_EndRoom(true);
  RoomFlow_ResizeStored(0);
  Room_SetCurrent(nullptr);
  // A final function that cannot be found raises: it is reported as any unhandled script error
  // (the report ends the process with 1) rather than escaping the game's end.
  bool finalsRan = false;
  try {
    finalsRan = Succeeds(Frame_Services().extensionFinal, "Extension_RunFinalFunctions");
  } catch (const KZTKLException& e) {
    Error_ReportUnhandledException(e.value);
  }
  if (!finalsRan) return;
  Draw_ResetState();
  Trace("Audio_StopAll");
  if (Frame_Services().audioStopAll != nullptr) Frame_Services().audioStopAll();
  try {
    GC_FrameStep(4);
  } catch (const KZTKLException& e) {
    Error_ReportUnhandledException(e.value);
  }
}

void Run_FreeCarriedInstances() {
  DropCarried();
  g_flow.carried.shrink_to_fit();
}

int32_t RoomFlow_StoredCount() {
  return static_cast<int32_t>(g_flow.stored.size());
}

CRoom* RoomFlow_Stored(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_flow.stored.size()) return nullptr;
  return g_flow.stored[static_cast<size_t>(index)].get();
}

void RoomFlow_ResizeStored(int32_t count) {
  ResizeStored(count, true);
}

void RoomFlow_FreeStored(int32_t index) {
  FreeStoredRoom(index, true);
}

bool RoomFlow_Store(int32_t index, CRoom* room) {
  if (index < 0 || static_cast<size_t>(index) >= g_flow.stored.size()) {
    delete room;
    return false;
  }
  g_flow.stored[static_cast<size_t>(index)].reset(room);
  return true;
}

int32_t RoomFlow_CarriedCount() {
  return static_cast<int32_t>(g_flow.carried.size());
}

void RoomFlow_Install() {
  Layer_Hooks().roomByIndex = Room_Get;
  // Instances on a destroyed layer are destroyed with their events.
  Layer_SetInstanceDestroyHook(Command_InstanceDestroy);
  FrameServices& s = Frame_Services();
  s.startGame = Run_StartGame;
  s.endGame = Run_EndGame;
  s.switchRoom = Run_SwitchRoom;
  // Layered data animates its layers once per step at the frame timer's rate.
  s.layerAnimation = [](CRoom* room) {
    if (Room_GameHasLayers()) room->UpdateLayerAnimation(MainLoop_FrameTimer().GetFPS());
  };
}

void RoomFlow_Reset() {
  ResizeStored(0, false);
  Run_FreeCarriedInstances();
  g_flow.code.clear();
  g_flow.roomStarted = false;
}
