// The debugger link: the loopback server, its per-frame service and pause loop, and the
// request packets it serves. Requests are network input: every count, length and handle is
// checked against the packet and the live game before it is used.
#include "debugger/debug_link.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"
#include "data/timing.h"
#include "debugger/debug_values.h"
#include "draw/draw_state.h"
#include "host/command_line.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/profiler.h"
#include "host/runner.h"
#include "net/network.h"
#include "room/instance.h"
#include "room/room.h"
#include "vm/debugger.h"
#include "vm/interpreter.h"
#include "packet_reader.h"

namespace {

constexpr uint32_t kMagic = 0xBE11C0DEu;
constexpr uint32_t kRequestWord1 = 44;
constexpr int32_t kHeaderBytes = 16;
constexpr int32_t kReplyStartSize = 4096;

kzServer* g_server = nullptr;
bool g_connected = false;
bool g_quitRequested = false;
int64_t g_lastService = 0;

// A request: read past its 16-byte header.
class Request : public debugger::PacketReader {
 public:
  Request(const uint8_t* bytes, size_t length) : PacketReader(bytes, length, kHeaderBytes) {}
};

void SetPaused(bool paused) {
  g_Runner.paused = paused;
  VMDebugState& state = VM_DebugState();
  state.pauseRequested = paused;
  state.stepLine = -1;
  state.stepCode = nullptr;
}

// --- Request bodies (the reply is positioned after its command word) ---

void ReadInstances(Request& in, IBuffer* out) {
  const uint32_t n = in.U32();
  if (!in.Fits(n, 4)) return Debug_PutU32(out, 0);
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t id = in.S32();
    Debug_PutU32(out, static_cast<uint32_t>(id));
    CInstance* instance = id >= 0 ? Instance_Find(id) : nullptr;
    if (instance == nullptr) {
      Debug_PutU32(out, 0);
      continue;
    }
    Debug_PutU32(out, 1);
    Debug_WriteInstance(out, instance);
  }
}

void ReadObjects(Request& in, IBuffer* out) {
  const uint32_t n = in.U32();
  if (!in.Fits(n, 8)) return Debug_PutU32(out, 0);
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t handle = in.U64();
    Debug_PutU64(out, handle);
    KZObjectBase* object = Debug_ResolveObjectHandle(handle);
    if (object == nullptr) {
      Debug_PutU32(out, 0);
      continue;
    }
    Debug_PutU32(out, 1);
    Debug_WriteVariablesByName(out, object, true);
  }
}

void ReadState(Request& in, IBuffer* out) {
  const int32_t flags = in.S32();
  Debug_PutU32(out, g_Runner.paused ? 1 : 0);
  if (g_Runner.paused) {
    // Heap figures are not measured on this platform.
    Debug_PutU32(out, 0);
    Debug_PutU64(out, 0);
    Debug_WriteState(out, flags);
  } else {
    Debug_WriteStateReduced(out, flags);
  }
}

void ReadDataStructures(Request& in, IBuffer* out) {
  const uint32_t n = in.U32();
  if (!in.Fits(n, 12)) return Debug_PutU32(out, 0);
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t kind = in.U32();
    const int32_t index = in.S32();
    const int32_t start = in.S32();
    Debug_PutU32(out, kind);
    Debug_PutU32(out, static_cast<uint32_t>(index));
    Debug_PutU32(out, static_cast<uint32_t>(start < 0 ? 0 : start));
    switch (kind) {
      case 0: Debug_WriteList(out, index, start); break;
      case 1: GetDSMap(out, index, start); break;
      case 2: Debug_WriteStack(out, index, start); break;
      case 3: Debug_WriteQueue(out, index, start); break;
      case 4: Debug_WritePriority(out, index, start); break;
      case 5: Debug_WriteGrid(out, index, start); break;
      default: Debug_PutU32(out, 0xFFFFFFFFu); break;
    }
  }
}

void SetDataStructureValue(Request& in, IBuffer* out) {
  const uint32_t kind = in.U32();
  const int32_t index = in.S32();
  const int32_t position = in.S32();
  const int32_t row = in.S32();
  const uint32_t valueKind = in.U32();
  RValue value;
  if (valueKind == VALUE_STRING) RValue_SetString(value, in.String().c_str());
  else value = RValue_Real(in.F64());
  bool stored = false;
  if (in.ok()) {
    switch (kind) {
      case 0: stored = Debug_SetListValue(index, position, value); break;
      case 1: stored = Debug_SetMapValue(index, position, value); break;
      case 2: stored = Debug_SetStackValue(index, position, value); break;
      case 3: stored = Debug_SetQueueValue(index, position, value); break;
      case 4: stored = Debug_SetPriorityValue(index, position, value); break;
      case 5: stored = Debug_SetGridCell(index, position, row, value); break;
      default: break;
    }
  }
  value.Free();
  Debug_PutU32(out, stored ? 1 : 0);
}

// Runs one readable command; one this link does not serve adds nothing to the reply.
void ReadCommand(uint32_t command, Request& in, IBuffer* out) {
  switch (command) {
    case 7: ReadInstances(in, out); return;
    case 8: ReadObjects(in, out); return;
    case 11: ReadState(in, out); return;
    case 13: ReadDataStructures(in, out); return;
    case 17: SetDataStructureValue(in, out); return;
    default:
      DebugConsole->Print("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
      return;
  }
}

void ProcessRequest(kzSocket* socket, uint32_t command, Request& in) {
  Buffer_Standard reply(kReplyStartSize, BUFFER_GROW, 1);
  Debug_PutU32(&reply, kMagic);
  Debug_PutU32(&reply, 0);
  Debug_PutU32(&reply, command);
  if (command == 19) {
    const int32_t n = in.S32();
    const int32_t count = n > 0 && in.Fits(static_cast<uint32_t>(n), 4) ? n : 0;
    Debug_PutU32(&reply, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count && in.ok(); ++i) {
      const uint32_t inner = in.U32();
      Debug_PutU32(&reply, inner);
      ReadCommand(inner, in, &reply);
    }
  } else {
    ReadCommand(command, in, &reply);
  }
  const int32_t length = reply.position;
  reply.Poke(4, BUFFER_U32, RValue_Real(length));
  DebugSocket_Send(socket, reply.data, length);
}

void SetBreakpoints(Request& in) {
  const uint32_t n = in.U32();
  const bool conditions = Debug_Version2();
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    const uint64_t address = in.U64();
    const bool set = in.U32() != 0;
    const uint8_t* condition = nullptr;
    uint32_t size = 0;
    if (conditions) {
      size = in.U32();
      condition = in.Bytes(size);
    }
    if (!in.ok()) break;
    if (set) VM_AddBreakpoint(address, static_cast<int32_t>(size), condition);
    else VM_RemoveBreakpoint(address);
  }
}

void ProcessPacket(kzSocket* socket, const uint8_t* bytes, uint32_t length) {
  Request in(bytes, length);
  uint32_t word;
  std::memcpy(&word, bytes + 12, 4);
  switch (word) {
    case 7: case 8: case 11: case 13: case 17: case 19:
      ProcessRequest(socket, word, in);
      break;
    case 3: SetPaused(true); break;
    case 4: SetPaused(false); break;
    case 6: {
      const uint32_t mode = in.U32();
      if (in.ok() && mode <= 2) {
        VM_BeginStep(static_cast<int32_t>(mode));
        g_Runner.paused = false;
      }
      break;
    }
    case 9: SetBreakpoints(in); break;
    case 20:
      g_quitRequested = true;
      DebugConsole->Print("Got Debugger quit command\n");
      break;
    default:
      DebugConsole->Print("ProcessDebugPacket called with unknown command %d\n",
                          static_cast<int32_t>(word));
      break;
  }
}

void SetConnected(bool connected) {
  g_connected = connected;
  DebugConsole->Print(connected ? "Debugger connected\n" : "Debugger disconnected\n");
}

void CleanUp() {
  VM_ClearBreakpoints();
  SetPaused(false);
  VM_DebugState().stepMode = -1;
}

bool ServerExists() { return g_server != nullptr; }
bool GameRunning() { return g_Runner.running; }
int64_t LastService() { return g_lastService; }

void Shutdown() {
  Debug_DestroyServer();
  VM_SetDebugLink({});
  VM_SetBreakHooks({});
  Network_DebuggerHooks() = {};
}

}  // namespace

void Debug_HandlePackets(kzSocket* socket, const uint8_t* bytes, int32_t length) {
  // A read may hold several packets; each names its own total length.
  int64_t at = 0;
  while (length - at >= kHeaderBytes) {
    uint32_t magic, word1, total;
    std::memcpy(&magic, bytes + at, 4);
    std::memcpy(&word1, bytes + at + 4, 4);
    std::memcpy(&total, bytes + at + 8, 4);
    if (magic != kMagic || word1 != kRequestWord1 || total < kHeaderBytes ||
        total > static_cast<uint64_t>(length - at)) {
      DebugConsole->Print("Debugger packet refused: bad header, or a length of %u with %lld bytes read\n",
                          total, static_cast<long long>(length - at));
      return;
    }
    ProcessPacket(socket, bytes + at, total);
    at += total;
  }
}

void Debug_InitRemoteInterface() {
  Debug_SetVersion2(Loader_Header().majorVersion >= 2);
  // Every pass installs the hooks again: shut-down takes them out.
  Frame_Services().debugTick = Debug_Tick;
  VMDebugLink link;
  link.serverExists = ServerExists;
  link.gameRunning = GameRunning;
  link.nowMicros = Timing_Time;
  link.lastServiceMicros = LastService;
  link.tick = Debug_Tick;
  VM_SetDebugLink(link);
  VMBreakHooks hooks;
  hooks.waitWhilePaused = Debug_WaitWhilePaused;
  hooks.runCondition = Debug_RunCondition;
  hooks.suspendProfiler = CProfiler::SetSuspended;
  VM_SetBreakHooks(hooks);
  NetworkDebuggerHooks& net = Network_DebuggerHooks();
  net.processPacket = Debug_HandlePackets;
  net.setConnected = SetConnected;
  net.cleanUp = CleanUp;
  net.destroyDiscoverySocket = [] {};
  Runner_AddShutdownStep(Shutdown);
  if (g_server != nullptr || g_Switches.debuggerPort < 0) return;
  g_server = DebugServer_Create(g_Switches.debuggerPort);
  if (g_server == nullptr)
    DebugConsole->Print("Debugger: cannot listen on port %d\n", g_Switches.debuggerPort);
  else
    DebugConsole->Print("Debugger listening on 127.0.0.1:%d\n", Server_LocalPort(g_server));
}

void Debug_Tick() {
  if (g_server == nullptr) return;
  g_lastService = Timing_Time();
  VM_RemoveAllBreakpoints();
  DebugServer_Process(g_server);
  VM_InsertAllBreakpoints();
  if (!g_connected && g_quitRequested) {
    DebugConsole->Print("Killing debug server\n");
    g_quitRequested = false;
    Debug_DestroyServer();
  }
}

void Debug_WaitWhilePaused() {
  if (g_server == nullptr) return;
  g_Runner.paused = true;
  VM_DebugState().pauseRequested = false;
  while (g_server != nullptr) {
    g_lastService = Timing_Time();
    DebugServer_Process(g_server);
    if (VM_DebugState().stepMode >= 0 || !g_Runner.paused || !g_Runner.running) break;
    // The link answers within a millisecond without spinning a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  g_Runner.paused = false;
}

bool Debug_IsConnected() { return g_connected; }
bool Debug_IsPaused() { return g_Runner.paused; }

void Debug_DestroyServer() {
  if (g_server == nullptr) return;
  DebugServer_Destroy(g_server);
  g_server = nullptr;
  g_connected = false;
}

void Debugger_Install() {
  Runner_SetRemoteInterfaceHook(Debug_InitRemoteInterface);
  // The state summary shows the draw colour word and the alpha byte scripts set.
  DebugDrawStateQuery draw;
  draw.colour = Draw_GetColour;
  draw.alpha = Draw_GetAlphaByte;
  Debug_SetDrawStateQuery(draw);
}
