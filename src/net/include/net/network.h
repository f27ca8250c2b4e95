// Networking: the socket table and its network_* built-ins, the per-frame poll, shut-down,
// and the seams through which networking meets the event delivery and the debugger link.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/function.h"

// Asynchronous event kind of every networking event.
inline constexpr int32_t kNetworkEventKind = 68;
// Socket table size and the most clients one server may take on this platform.
inline constexpr int32_t kSocketTableSize = 1024;
inline constexpr int32_t kMaxServerClients = 1014;

// --- Start-up, frame and shut-down -----------------------------------------------------------

// Clears the table and registers the network built-ins (the "Networking.." step).
void Network_Register();
// The game step's network stage: connects, handshakes, servers, reads, reliable resends.
void Network_Tick();
// Every server's poll once (used while a synchronous read waits).
void Network_PollServers();
// Frees every table entry and the events no one took (runner shut-down).
void Network_Shutdown();
// Every entry cleared without closing anything (tests, restarts after Network_Shutdown).
void Network_ResetTable();
// Connect time-out, non-blocking connects, debug switch, size limit and loopback binding back
// at their defaults.
void Network_ResetSettings();

// --- The network_* built-ins -----------------------------------------------------------------

const BuiltinListEntry* Function_NetworkList(int32_t* count);
BuiltinRoutine Network_FindRoutine(const char* name);

// --- Settings --------------------------------------------------------------------------------

// "-networkdebug": dumps every framed send and every delivered packet to the console.
void Network_SetDebug(bool on);
// Largest framed packet, WebSocket frame or assembled message accepted from a peer (default
// 16 MiB); a larger one closes its connection.
void Network_SetMaxMessageSize(int64_t bytes);
int64_t Network_MaxMessageSize();
// Binds new servers to 127.0.0.1 instead of every address (off by default).
void Network_SetBindLoopbackOnly(bool on);
// The clock of connect and handshake time-outs and of reliable UDP, in microseconds
// (default: the runtime's clock). Null restores the default.
void Network_SetClock(int64_t (*now)());
// Tracker cap of reliable UDP (least recently used out); default 256.
void Network_SetReliableTrackerCap(int32_t cap);
// Counts of the reliable-UDP lists (tests and statistics).
int32_t Network_ReliablePendingCount();
// Pending records that carry data (acknowledgement packets left out).
int32_t Network_ReliablePendingDataCount();
int32_t Network_ReliableTrackerCount();

// --- Event posting seam ----------------------------------------------------------------------

// Where networking hands its finished event maps. Until the event delivery installs its
// functions, posted events wait in networking's own queue (Network_TakeQueuedEvents).
struct NetworkEventHooks {
  void (*postMap)(int32_t map, int32_t kind) = nullptr;
  void (*postMapAndBuffer)(int32_t map, int32_t buffer, int32_t kind) = nullptr;
};
NetworkEventHooks& Network_EventHooks();

struct QueuedNetworkEvent {
  int32_t map = -1;
  int32_t buffer = -1;  // -1 when the event owns no buffer
};
// The queued events in posting order; the caller owns their maps and buffers.
std::vector<QueuedNetworkEvent> Network_TakeQueuedEvents();
// Destroys the queued events' maps and buffers.
void Network_FreeQueuedEvents();

// --- Debugger link seam ----------------------------------------------------------------------

class kzSocket;
class kzServer;

// What a debugger-mode server calls in the debugger link. Until the link installs them the
// calls are recorded (Network_DebuggerRecord).
struct NetworkDebuggerHooks {
  void (*processPacket)(kzSocket* socket, const uint8_t* bytes, int32_t length) = nullptr;
  void (*setConnected)(bool connected) = nullptr;
  void (*cleanUp)() = nullptr;
  void (*destroyDiscoverySocket)() = nullptr;
};
NetworkDebuggerHooks& Network_DebuggerHooks();

struct NetworkDebuggerRecord {
  std::vector<bool> setConnected;
  std::vector<std::vector<uint8_t>> packets;
  int32_t cleanUps = 0;
  int32_t discoveryDestroyed = 0;
};
// A copy of the calls recorded so far; Network_ClearDebuggerRecord empties it.
NetworkDebuggerRecord Network_DebuggerRecord();
void Network_ClearDebuggerRecord();

// A server in debugger mode: no table entry for it or its connections, no events. Null when it
// cannot listen. Process may run on the debugger's thread.
kzServer* DebugServer_Create(int32_t port);
void DebugServer_Process(kzServer* server);
void DebugServer_Destroy(kzServer* server);
// Sends a reply on a debugger connection (the socket a packet came from); bytes sent.
int64_t DebugSocket_Send(kzSocket* socket, const void* bytes, int64_t length);
// The port a server listens on (useful with port 0).
int32_t Server_LocalPort(kzServer* server);
// The local port of a table entry's socket or server (0 when none): tests and tools.
int32_t Network_LocalPort(int32_t index);

// --- Stream cutting seam (tests and benchmarks) ----------------------------------------------

// Hands the reads, one after another, to a fresh socket of `kind` (0 TCP, 6 a WebSocket client)
// as what its reads brought, cut as a stream connection cuts them: WebSocket frames decoded,
// packets cut, the unit a read ends inside carried to the next. Each packet, header included,
// goes to `take`. Returns the bytes copied or moved into the socket's carry stores.
int64_t Network_CutReads(int32_t kind, const std::vector<std::vector<uint8_t>>& reads,
                         const std::function<void(const uint8_t*, int64_t)>& take);
