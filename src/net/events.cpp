// Networking events (asynchronous kind 68) and the debugger link seam.
#include <mutex>

#include "data/buffer_table.h"
#include "data/ds.h"
#include "net_internal.h"

namespace {

std::mutex g_queueLock;
std::vector<QueuedNetworkEvent> g_queue;

void Post(int32_t map, int32_t buffer) {
  NetworkEventHooks& hooks = Network_EventHooks();
  if (buffer >= 0 && hooks.postMapAndBuffer != nullptr) {
    hooks.postMapAndBuffer(map, buffer, kNetworkEventKind);
    return;
  }
  if (buffer < 0 && hooks.postMap != nullptr) {
    hooks.postMap(map, kNetworkEventKind);
    return;
  }
  std::lock_guard<std::mutex> lock(g_queueLock);
  g_queue.push_back({map, buffer});
}

std::mutex g_debugLock;
NetworkDebuggerRecord g_debugRecord;

}  // namespace

NetworkEventHooks& Network_EventHooks() {
  static NetworkEventHooks hooks;
  return hooks;
}

std::vector<QueuedNetworkEvent> Network_TakeQueuedEvents() {
  std::lock_guard<std::mutex> lock(g_queueLock);
  std::vector<QueuedNetworkEvent> out;
  out.swap(g_queue);
  return out;
}

void Network_FreeQueuedEvents() {
  for (const QueuedNetworkEvent& e : Network_TakeQueuedEvents()) {
    DsMap_DestroyHandle(e.map);
    if (e.buffer >= 0 && Buffer_Get(e.buffer) != nullptr) Buffer_Delete(e.buffer);
  }
}

void Network_PostConnectEvent(int32_t server, int32_t client, int32_t port, int32_t otherPort,
                              const char* ip, bool connected) {
  DsMutex_Lock ds;
  int32_t map = DsMap_CreateFromPairs(0, nullptr);
  DsMap_AddReal(map, "type", connected ? 1 : 2);
  DsMap_AddReal(map, "id", server);
  DsMap_AddReal(map, "socket", client);
  DsMap_AddReal(map, "port", port);
  DsMap_AddReal(map, "other_port", otherPort);
  DsMap_AddString(map, "ip", ip);
  Post(map, -1);
}

// A new map for a data (3) or connect-result (4) event of a table entry. Such events report
// the address and port of the entry's socket, or of its server's listening socket.
static int32_t EntryEventMap(int32_t type, int32_t index, const char** ip, int32_t* port) {
  kzSocket* s = Network_EntrySocket(index);
  *ip = s != nullptr ? s->addressText : "";
  *port = s != nullptr ? s->port : 0;
  int32_t map = DsMap_CreateFromPairs(0, nullptr);
  DsMap_AddReal(map, "type", type);
  return map;
}

void Network_PostDataEvent(int32_t socket, int32_t buffer, int32_t size) {
  SocketMutex_Lock lock;
  DsMutex_Lock ds;
  const char* ip;
  int32_t port;
  int32_t map = EntryEventMap(3, socket, &ip, &port);
  DsMap_AddReal(map, "id", socket);
  DsMap_AddReal(map, "buffer", buffer);
  DsMap_AddReal(map, "size", size);
  DsMap_AddString(map, "ip", ip);
  DsMap_AddReal(map, "port", port);
  Post(map, buffer);
}

void Network_PostConnectResultEvent(int32_t socket, bool succeeded) {
  SocketMutex_Lock lock;
  DsMutex_Lock ds;
  const char* ip;
  int32_t port;
  int32_t map = EntryEventMap(4, socket, &ip, &port);
  DsMap_AddReal(map, "socket", socket);
  DsMap_AddReal(map, "id", socket);
  DsMap_AddReal(map, "succeeded", succeeded ? 1 : 0);
  DsMap_AddString(map, "ip", ip);
  DsMap_AddReal(map, "port", port);
  Post(map, -1);
}

// --- Debugger link seam ----------------------------------------------------------------------

NetworkDebuggerHooks& Network_DebuggerHooks() {
  static NetworkDebuggerHooks hooks;
  return hooks;
}

NetworkDebuggerRecord Network_DebuggerRecord() {
  std::lock_guard<std::mutex> lock(g_debugLock);
  return g_debugRecord;
}

void Network_ClearDebuggerRecord() {
  std::lock_guard<std::mutex> lock(g_debugLock);
  g_debugRecord = NetworkDebuggerRecord{};
}

void Debug_ProcessPacket(kzSocket* socket, const uint8_t* bytes, int32_t length) {
  if (auto f = Network_DebuggerHooks().processPacket) return f(socket, bytes, length);
  std::lock_guard<std::mutex> lock(g_debugLock);
  g_debugRecord.packets.emplace_back(bytes, bytes + length);
}

void Debug_SetConnected(bool connected) {
  if (auto f = Network_DebuggerHooks().setConnected) return f(connected);
  std::lock_guard<std::mutex> lock(g_debugLock);
  g_debugRecord.setConnected.push_back(connected);
}

void Debug_CleanUp() {
  if (auto f = Network_DebuggerHooks().cleanUp) return f();
  std::lock_guard<std::mutex> lock(g_debugLock);
  ++g_debugRecord.cleanUps;
}

void Debug_DestroyDiscoverySocket() {
  if (auto f = Network_DebuggerHooks().destroyDiscoverySocket) return f();
  std::lock_guard<std::mutex> lock(g_debugLock);
  ++g_debugRecord.discoveryDestroyed;
}
