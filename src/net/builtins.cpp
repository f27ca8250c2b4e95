// The network_* built-ins and their registration list.
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "data/buffer_table.h"
#include "net_internal.h"
#include "runtime/error.h"

namespace {

void SetReal(RValue& result, double value) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = value;
}

// The first `size` bytes of a buffer, clipped to its size; false when the id names no buffer.
bool BufferBytes(int32_t id, int64_t size, const uint8_t** bytes, int64_t* length) {
  IBuffer* b = Buffer_Get(id);
  if (b == nullptr) return false;
  *bytes = b->data;
  *length = std::clamp<int64_t>(size, 0, b->data != nullptr ? b->size : 0);
  return true;
}

// A new table socket of the kind with its receive block; null after raising the error of a
// Bluetooth kind or a full table. The caller holds SocketMutex.
kzSocket* NewTableSocket(int32_t kind) {
  Socket_Startup();
  if (kind == kSocketBluetooth) {
    Error_Runtime("Error: Bluetooth not yet implemented");
    return nullptr;
  }
  int32_t index = AllocSocket();
  if (index < 0) {
    Error_Runtime("Cannot allocate any more sockets");
    return nullptr;
  }
  auto* s = new kzSocket(kind);
  s->id = index;
  s->AllocReceiveBlock(65536);
  Network_Entry(index).socket = s;
  return s;
}

void F_CreateSocket(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  const int32_t kind = Arg_GetInt32(args, 0);
  SocketMutex_Lock lock;
  kzSocket* s = NewTableSocket(kind);
  if (s == nullptr) return;
  if (Kind_IsDatagram(kind)) s->CreateHandle();
  SetReal(result, s->id);
}

void F_CreateSocketExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  const int32_t kind = Arg_GetInt32(args, 0);
  const int32_t port = Arg_GetInt32(args, 1);
  // Held throughout: the debugger's thread may poll its server meanwhile.
  SocketMutex_Lock lock;
  kzSocket* s = NewTableSocket(kind);
  if (s == nullptr) return;
  const int32_t index = s->id;
  s->handle = Socket_Create(kind == kSocketUdp);
  if (kind != kSocketKind3) {
    const uint32_t any = Net().bindLoopbackOnly ? 0x0100007Fu : 0;
    if (s->handle < 0 || s->Bind(any, port) != 0) {
      FreeSocket(index);
      return;
    }
  }
  SetReal(result, index);
}

void CreateServer(RValue& result, RValue* args, bool raw) {
  SetReal(result, -1);  // stays when the creation raises an error
  SetReal(result, Network_CreateServer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1),
                                       Arg_GetInt32(args, 2), raw));
}
void F_CreateServer(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  CreateServer(r, a, false);
}
void F_CreateServerRaw(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  CreateServer(r, a, true);
}

// The socket a connect built-in names, or null after raising "Illegal socket index".
kzSocket* ConnectTarget(int32_t index) {
  SocketTableEntry* e = index >= 0 && index < kSocketTableSize ? &Network_Entry(index) : nullptr;
  if (e == nullptr || !e->inUse || e->socket == nullptr) {
    Error_Runtime("Illegal socket index");
    return nullptr;
  }
  return e->socket;
}

// The connects: framed (TKS handshake) or raw, synchronous result or the index.
void Connect(RValue& result, int32_t argc, RValue* args, bool raw, bool async) {
  SetReal(result, raw || async ? -1 : 0);
  SocketMutex_Lock lock;
  Socket_Startup();
  if (!raw && argc != 3) {
    Error_Runtime("Illegal argument count");
    return;
  }
  const int32_t index = Arg_GetInt32(args, 0);
  const char* host = Arg_GetString(args, 1);
  const int32_t port = Arg_GetInt32(args, 2);
  kzSocket* s = ConnectTarget(index);
  if (s == nullptr) return;
  int r;
  if (!raw || s->kind == kSocketWebSocket)
    r = ConnectWrap(s, host, port, !raw);
  else
    r = s->Connect(host, port);
  if (!async) {
    SetReal(result, r);
    return;
  }
  if (r != 0) return;
  // With non-blocking connects the completion posts the one outcome; otherwise the connect has
  // already ended and succeeded.
  if (!Net().asyncConnect) Network_PostConnectResultEvent(index, true);
  SetReal(result, index);
}
void F_Connect(RValue& r, CInstance*, CInstance*, int32_t n, RValue* a) {
  Connect(r, n, a, false, false);
}
void F_ConnectRaw(RValue& r, CInstance*, CInstance*, int32_t n, RValue* a) {
  Connect(r, n, a, true, false);
}
void F_ConnectAsync(RValue& r, CInstance*, CInstance*, int32_t n, RValue* a) {
  Connect(r, n, a, false, true);
}
void F_ConnectRawAsync(RValue& r, CInstance*, CInstance*, int32_t n, RValue* a) {
  Connect(r, n, a, true, true);
}

void Send(RValue& result, RValue* args, bool framed) {
  SetReal(result, -1);
  const int32_t index = Arg_GetInt32(args, 0);
  const int32_t buffer = Arg_GetInt32(args, 1);
  const int64_t size = Arg_GetInt32(args, 2);
  SocketMutex_Lock lock;
  kzSocket* s = Network_EntrySocket(index);
  const uint8_t* bytes;
  int64_t length;
  if (s == nullptr || !BufferBytes(buffer, size, &bytes, &length)) return;
  int64_t r;
  if (s->kind == kSocketWebSocket)
    r = s->SendWebSocketFrame(bytes, length, framed);
  else
    r = framed ? s->SendFramed(bytes, length) : s->Send(bytes, length);
  SetReal(result, static_cast<double>(r));
}
void F_SendPacket(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  Send(r, a, true);
}
void F_SendRaw(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  Send(r, a, false);
}

void F_SendBroadcast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  const int32_t index = Arg_GetInt32(args, 0);
  const int32_t port = Arg_GetInt32(args, 1);
  const int32_t buffer = Arg_GetInt32(args, 2);
  const int64_t size = Arg_GetInt32(args, 3);
  SocketMutex_Lock lock;
  Socket_Startup();
  kzSocket* s = Network_EntrySocket(index);
  if (s == nullptr) return;
  const uint8_t* bytes;
  int64_t length;
  if (!BufferBytes(buffer, size, &bytes, &length)) {
    Error_Runtime("Illegal Buffer ID");
    return;
  }
  int r = s->SendBroadcast(port, bytes, length);
  SetReal(result, r == 0 ? static_cast<double>(size) : r);
}

void SendUdp(RValue& result, RValue* args, bool header) {
  SetReal(result, -1);
  const int32_t index = Arg_GetInt32(args, 0);
  const char* host = Arg_GetString(args, 1);
  const int32_t port = Arg_GetInt32(args, 2);
  const int32_t buffer = Arg_GetInt32(args, 3);
  const int64_t size = Arg_GetInt32(args, 4);
  SocketMutex_Lock lock;
  const uint8_t* bytes;
  int64_t length;
  if (!BufferBytes(buffer, size, &bytes, &length)) return;
  SetReal(result, static_cast<double>(Network_SendUdp(index, host, port, bytes, length, header)));
}
void F_SendUdp(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  SendUdp(r, a, true);
}
void F_SendUdpRaw(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  SendUdp(r, a, false);
}

void F_Resolve(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* host = Arg_GetString(args, 0);
  {
    SocketMutex_Lock lock;
    Socket_Startup();
  }
  char text[64] = "";
  if (!Socket_ResolveToText(host, text, sizeof text)) text[0] = '\0';
  RValue_SetString(result, text);
}

void F_Destroy(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  FreeSocket(Arg_GetInt32(args, 0));
}

void F_SetTimeout(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  const int32_t index = Arg_GetInt32(args, 0);
  const int32_t readMs = Arg_GetInt32(args, 1);
  const int32_t writeMs = Arg_GetInt32(args, 2);
  SocketMutex_Lock lock;
  if (kzSocket* s = Network_EntrySocket(index)) SetReal(result, s->SetTimeouts(readMs, writeMs));
}

void F_SetConfig(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  const int32_t option = Arg_GetInt32(args, 0);
  SocketMutex_Lock lock;
  if (option == 0) {
    Net().connectTimeoutMs = Arg_GetInt32(args, 1);
    return;
  }
  if (option == 1) {
    Net().asyncConnect = Arg_GetBool(args, 1);
    return;
  }
  if (option < 2 || option > 4) {
    SetReal(result, -1);
    Error_Runtime("network_set_config : unknown parameter");
    return;
  }
  const int32_t index = Arg_GetInt32(args, 1);
  if (index < 0 || index >= kSocketTableSize || !Network_Entry(index).inUse) return;
  SocketTableEntry& e = Network_Entry(index);
  if (option == 4) {
    if (kzSocket* s = Network_EntrySocket(index)) SetReal(result, s->SetAbortiveClose());
    return;
  }
  if (e.server != nullptr) {
    Error_Runtime(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                              : "unable to disable reliable UDP on a server it must be a socket");
    return;
  }
  if (e.socket != nullptr) e.socket->reliable = option == 2;
}

const BuiltinListEntry kNetworkList[] = {
    {"network_create_socket", F_CreateSocket, 1},
    {"network_create_socket_ext", F_CreateSocketExt, 2},
    {"network_create_server", F_CreateServer, 3},
    {"network_create_server_raw", F_CreateServerRaw, 3},
    {"network_connect", F_Connect, 3},
    {"network_connect_raw", F_ConnectRaw, 3},
    {"network_connect_async", F_ConnectAsync, 3},
    {"network_connect_raw_async", F_ConnectRawAsync, 3},
    {"network_send_packet", F_SendPacket, 3},
    {"network_send_raw", F_SendRaw, 3},
    // Reads four arguments; the registry reports the three it was always registered with.
    {"network_send_broadcast", F_SendBroadcast, 3},
    {"network_send_udp", F_SendUdp, 5},
    {"network_send_udp_raw", F_SendUdpRaw, 5},
    {"network_resolve", F_Resolve, 1},
    {"network_destroy", F_Destroy, 1},
    {"network_set_timeout", F_SetTimeout, 3},
    {"network_set_config", F_SetConfig, 2},
};

}  // namespace

int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maximum, bool raw) {
  SocketMutex_Lock lock;
  Socket_Startup();
  if (maximum > kMaxServerClients) {
    Error_Runtime("Maximum number of clients for server must be less than %d on this platform",
                  kMaxServerClients);
    return -1;
  }
  if (maximum < 1) {
    Error_Runtime("Maximum number of clients for server cannot be less than 1");
    return -1;
  }
  if (kind == kSocketBluetooth) Error_Runtime("Error: Bluetooth not yet implemented");
  int32_t index = AllocSocket();
  if (index < 0) {
    Error_Runtime("Cannot allocate anymore sockets");
    return -1;
  }
  auto* server = new kzServer(raw);
  Network_Entry(index).server = server;
  if (server->Init(kind, port, maximum, false) != 0) {
    delete server;
    Network_Entry(index) = SocketTableEntry{};
    return -1;
  }
  server->SetId(index);
  return index;
}

int64_t Network_SendUdp(int32_t index, const char* host, int32_t port, const uint8_t* data,
                        int64_t size, bool header) {
  SocketMutex_Lock lock;
  if (index < 0 || index >= kSocketTableSize || !Network_Entry(index).inUse) return -1;
  SocketTableEntry& e = Network_Entry(index);
  if (header && e.socket != nullptr && e.socket->reliable)
    return Reliable_Send(index, host, port, data, size);
  kzSocket* s = Network_EntrySocket(index);
  if (s == nullptr) return -1;
  return s->SendUdp(host, port, data, size, header);
}

const BuiltinListEntry* Function_NetworkList(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kNetworkList));
  return kNetworkList;
}

BuiltinRoutine Network_FindRoutine(const char* name) {
  return Function_FindInTable(kNetworkList, name);
}

void Network_Register() {
  Network_ResetTable();
  Function_RegisterTable(kNetworkList);
}
