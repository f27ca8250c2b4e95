// What the runtime core reads of its neighbours (host, rooms, renderer, input,
// sequences, debugger link): the running event, the pending room, the shader
// being compiled, and hooks those subsystems install for names and signals.
#pragma once

#include <cstdint>

struct CInstance;
struct KZObjectBase;

// Running-event type codes outside the object event types.
constexpr int32_t EVENT_TYPE_SHADER_COMPILE = -1;
constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;
constexpr int32_t EVENT_TYPE_TIMELINE = 100000;

// The running-event state (built-in variables event_type, event_number,
// event_action, event_object). Written by the event dispatcher, room creation,
// time lines and shader compilation; read by error reports.
struct RunningEvent {
  int32_t type = 0;           // event type, or one of the EVENT_TYPE_* codes above
  int32_t number = 0;         // event number (the step for a time line's moment)
  int32_t action = 0;         // action index, 0-based
  int32_t object = -1;        // running object index (the time line's index for a moment)
  CInstance* self = nullptr;  // the running event's self instance
};
RunningEvent& Event_Current();

// Pending room codes of the main loop.
constexpr int32_t ROOM_PENDING_NONE = -1;
constexpr int32_t ROOM_PENDING_END_GAME = -100;
constexpr int32_t ROOM_PENDING_RESTART = -200;
constexpr int32_t ROOM_PENDING_LOAD = -300;
constexpr int32_t ROOM_PENDING_STOP = -400;
// The room code the next frame acts on (ROOM_PENDING_NONE by default): a room index or one of
// the codes above, set by the room and game commands, errors and the room flow.
int32_t Run_PendingRoom();
void Run_SetPendingRoom(int32_t room);

// The shader being compiled, for reports raised during its compilation.
struct ShaderCompileState {
  const char* name = nullptr;  // shader name, null when none
  bool fragment = false;       // its fragment part is being compiled
};
ShaderCompileState& Shader_CompileState();

// Hooks the owning subsystems install. Every hook may stay null: names then
// read "<undefined>", signals do nothing.
struct RuntimeServices {
  const char* (*currentRoomName)() = nullptr;               // rooms: the current room's name
  const char* (*objectGetName)(int32_t index) = nullptr;    // rooms: an object definition's name
  const char* (*timeLineGetName)(int32_t index) = nullptr;  // sequences: a time line's name
  void (*ioClear)() = nullptr;                              // input: clear keyboard and mouse state
  void (*windowPostQuit)() = nullptr;                       // host: post the quit message
  bool (*debugIsConnected)() = nullptr;      // debugger link: a debugger is connected
  void (*debugWaitWhilePaused)() = nullptr;  // debugger link: hold while paused
  void (*debugSetPendingError)(const char* text) =
      nullptr;  // debugger link: pending error (null clears)
  // Platform: shows the error window text (a message box); installed by the host
  // only where a display exists. Returns when the window is closed.
  void (*errorWindow)(const char* text) = nullptr;
};
RuntimeServices& Runtime_Services();

// Instance flags bits that the walks test.
constexpr uint32_t INSTANCE_FLAG_DELETED = 0x1;      // marked for deletion
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;  // deactivated

// Visits one instance; returns false to stop the walk.
using InstanceVisitor = bool (*)(KZObjectBase* instance, void* context);

// The rooms subsystem's instance lists and instance fields, as the variable
// access by target walks them. Every hook may stay null: nothing is found.
struct InstanceServices {
  // The current room's active list in order; false when no room is current.
  bool (*forEachActive)(InstanceVisitor visit, void* context) = nullptr;
  // An object's own instance list; false when the object does not exist.
  bool (*forEachOfObject)(int32_t objectIndex, InstanceVisitor visit, void* context) = nullptr;
  // The main loop's pending list 1 (object changed) or 2 (re-activated).
  void (*forEachPending)(int32_t list, InstanceVisitor visit, void* context) = nullptr;
  KZObjectBase* (*findById)(int32_t id) = nullptr;           // the instance with that id, or null
  uint32_t (*flags)(KZObjectBase* instance) = nullptr;       // INSTANCE_FLAG_* bits
  int32_t (*objectIndex)(KZObjectBase* instance) = nullptr;  // its object index
  int32_t (*instanceId)(KZObjectBase* instance) = nullptr;   // its id
  int32_t (*objectParent)(int32_t objectIndex) = nullptr;    // parent object index, -1 none
  bool (*objectExists)(int32_t objectIndex) = nullptr;       // the object table has the index
  int32_t (*objectCount)() = nullptr;  // the object table's size (deleted objects included)
};
InstanceServices& Instance_Services();

// Name lookups through the hooks; "<undefined>" when the hook is missing or
// gives nothing.
const char* Services_CurrentRoomName();
const char* Services_ObjectName(int32_t index);
const char* Services_TimeLineName(int32_t index);

// Back to defaults: no event, no pending room, no hooks (instance hooks included).
void Services_Reset();
