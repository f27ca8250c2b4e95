// The neighbour state and hooks that the runtime core reads.
#include "runtime/services.h"

namespace {

RunningEvent g_event;                       // the running event
int32_t g_pendingRoom = ROOM_PENDING_NONE;  // room code the next frame acts on
ShaderCompileState g_shader;                // shader being compiled
RuntimeServices g_services;                 // hooks of the owning subsystems
InstanceServices g_instances;               // the rooms subsystem's instance hooks

const char* OrUndefined(const char* text) {
  return text != nullptr ? text : "<undefined>";
}

}  // namespace

RunningEvent& Event_Current() {
  return g_event;
}

int32_t Run_PendingRoom() {
  return g_pendingRoom;
}

void Run_SetPendingRoom(int32_t room) {
  g_pendingRoom = room;
}

ShaderCompileState& Shader_CompileState() {
  return g_shader;
}

RuntimeServices& Runtime_Services() {
  return g_services;
}

InstanceServices& Instance_Services() {
  return g_instances;
}

const char* Services_CurrentRoomName() {
  return OrUndefined(g_services.currentRoomName ? g_services.currentRoomName() : nullptr);
}

const char* Services_ObjectName(int32_t index) {
  return OrUndefined(g_services.objectGetName ? g_services.objectGetName(index) : nullptr);
}

const char* Services_TimeLineName(int32_t index) {
  return OrUndefined(g_services.timeLineGetName ? g_services.timeLineGetName(index) : nullptr);
}

void Services_Reset() {
  g_event = RunningEvent{};
  g_pendingRoom = ROOM_PENDING_NONE;
  g_shader = ShaderCompileState{};
  g_services = RuntimeServices{};
  g_instances = InstanceServices{};
}
