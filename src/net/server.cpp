// The listening server: accepts, the server side of the handshake, client reads and departures,
// and the datagram server.
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "net_internal.h"
#include "platform/clock.h"

void kzClientSet::Add(kzSocket* socket) {
  for (auto& slot : slots) {
    if (slot == nullptr) {
      slot = socket;
      break;
    }
  }
  if (socket->handle >= 0 && static_cast<int32_t>(handles.size()) < kCapacity &&
      std::find(handles.begin(), handles.end(), socket->handle) == handles.end())
    handles.push_back(socket->handle);
}

bool kzClientSet::Remove(kzSocket* socket) {
  for (auto& slot : slots) {
    if (slot == socket) {
      slot = nullptr;
      auto h = std::find(handles.begin(), handles.end(), socket->handle);
      if (h != handles.end()) handles.erase(h);
      return true;
    }
  }
  return false;
}

kzServer::kzServer(bool raw) : recv(65536), raw(raw) {
  Socket_Startup();
}

kzServer::~kzServer() {
  if (debugger) {
    // Debugger connections have no table entry: the server owns them.
    for (auto& slot : clients.slots) {
      if (slot != nullptr && slot != listener) delete slot;
      slot = nullptr;
    }
  }
  delete listener;
}

int kzServer::Init(int32_t kindIn, int32_t port, int32_t maximumIn, bool debuggerIn) {
  maximum = maximumIn;
  kind = kindIn;
  debugger = debuggerIn;
  if (kind < 0 || kind > kSocketWebSocket || kind == kSocketBluetooth) return -1;
  delete listener;
  listener = new kzSocket(kind);
  listener->debugLink = debugger;
  if (listener->Open() != 0 && listener->handle < 0) {
    DebugConsole->Print("Error: Can't open main server socket\n");
    delete listener;
    listener = nullptr;
    return -1;
  }
  const uint32_t any = Net().bindLoopbackOnly ? 0x0100007Fu /* 127.0.0.1 */ : 0;
  int r = listener->Bind(any, port);
  if (r != 0) {
    DebugConsole->Print("cannot bind port ");
    delete listener;
    listener = nullptr;
    return r;
  }
  if (!Kind_IsDatagram(kind)) {
    r = listener->Listen(5);
    if (r != 0) {
      DebugConsole->Print("cannot listen on selected port");
      delete listener;
      listener = nullptr;
      return r;
    }
  }
  listener->port = port;
  clients = kzClientSet();
  clients.Add(listener);
  return 0;
}

void kzServer::SetId(int32_t index) {
  id = index;
  if (listener != nullptr) listener->id = index;
}

bool kzServer::RemoveClient(kzSocket* socket) {
  if (socket == listener || !clients.Remove(socket)) return false;
  --clientCount;
  return true;
}

void kzServer::Process() {
  if (listener == nullptr) return;
  if (Kind_IsDatagram(kind)) {
    ProcessDatagrams();
  } else {
    SocketMutex_Lock lock;
    ProcessStream();
  }
}

void kzServer::Refuse(kzSocket* socket) {
  socket->UpdatePeerAddress();
  DebugConsole->Print("Client Refused: %s\n", socket->addressText);
  if (socket->Send("TK:BYE", 6) != 6) DebugConsole->Print("send error");
  delete socket;
}

void kzServer::AcceptOne() {
  int h = listener->Accept();
  if (h < 0) return;
  auto* s = new kzSocket(h, kind, true);
  s->owner = this;
  if (clientCount >= maximum) {
    Refuse(s);
    return;
  }
  if (debugger) {
    s->debugLink = true;
  } else {
    int32_t index = AllocSocket();
    if (index < 0) {
      Refuse(s);
      return;
    }
    SocketTableEntry& e = Network_Entry(index);
    e.accepted = true;
    e.socket = s;
    s->id = index;
  }
  ++clientCount;
  clients.Add(s);
  s->UpdatePeerAddress();
  DebugConsole->Print("Client(%d) Connected: %s\n", s->id, s->addressText);
  s->port = listener->port;
  if (!raw && kind != kSocketWebSocket) {
    s->connState = kConnAwaitReply;
    if (s->Send(kGreeting, kGreetingSize) != kGreetingSize) {
      // A connection that missed its greeting can never finish the handshake: free it now.
      DebugConsole->Print("send error");
      RemoveClient(s);
      if (debugger)
        delete s;
      else
        FreeSocket(s);
      return;
    }
  }
  if (kind == kSocketWebSocket) {
    s->connState = kConnAwaitUpgrade;
  } else if (raw) {
    s->connState = kConnEstablished;
    if (!debugger)
      Network_PostConnectEvent(id, s->id, s->port, s->otherPort, s->addressText, true);
  }
}

void kzServer::ClientGone(kzSocket* s) {
  DebugConsole->Print("Client(%d) Disconnected: %s\n", s->id, s->addressText);
  const int32_t port = s->port;
  const int32_t otherPort = s->otherPort;
  char ip[64];
  memcpy(ip, s->addressText, sizeof ip);
  if (s->debugLink) {
    Debug_CleanUp();
    Debug_SetConnected(false);
  }
  --clientCount;
  clients.Remove(s);
  s->Close();
  const int32_t before = s->connState;
  s->connState = kConnClosed;
  if (s->debugLink) {
    delete s;
    return;
  }
  int32_t index = FreeSocket(s);
  if (before >= kConnEstablished && index >= 0)
    Network_PostConnectEvent(id, index, port, otherPort, ip, false);
}

void kzServer::ProcessStream() {
  std::vector<SocketPollEntry> entries;
  std::vector<kzSocket*> polled;
  for (kzSocket* s : clients.slots) {
    if (s == nullptr || s->handle < 0) continue;
    SocketPollEntry e;
    e.handle = s->handle;
    e.wantRead = true;
    entries.push_back(e);
    polled.push_back(s);
    s->readyMark = false;
  }
  if (entries.empty()) return;
  int ready = Socket_Poll(entries.data(), entries.size(), 0);
  if (ready == 0) return;
  if (ready < 0) Socket_LogWSAError(Socket_LastError());
  for (size_t i = 0; i < entries.size(); ++i)
    polled[i]->readyMark = entries[i].readable;
  // Walk the live slots, so clients added or removed during the walk are seen.
  for (int32_t i = 0; i < kzClientSet::kCapacity; ++i) {
    kzSocket* s = clients.slots[i];
    if (s == nullptr || !s->readyMark) continue;
    s->readyMark = false;
    if (s == listener) {
      AcceptOne();
      continue;
    }
    bool read = s->ReadStream(this);
    if (s->dropQuietly) {
      RemoveClient(s);
      if (s->debugLink)
        delete s;
      else
        FreeSocket(s);
    } else if (!read) {
      ClientGone(s);
    }
  }
}

void kzServer::ProcessDatagrams() {
  SocketPollEntry e;
  e.handle = listener->handle;
  e.wantRead = true;
  if (e.handle < 0 || Socket_Poll(&e, 1, 0) <= 0) return;
  for (int pass = 0; pass < 4096 && listener != nullptr && listener->handle >= 0; ++pass) {
    int64_t queued = listener->BytesAvailable();
    if (queued > static_cast<int64_t>(recv.size())) recv.resize(recv.size() + 32768);
    SocketAddress from;
    int64_t n = Socket_RecvFrom(listener->handle, recv.data(), recv.size(), &from);
    if (n < 0) break;
    if (n == 0) continue;  // an empty datagram: consumed and dropped
    Socket_FormatAddress(from.addr, listener->addressText, sizeof listener->addressText);
    listener->port = from.port;
    listener->otherPort = from.port;
    HandleClientData(listener, recv.data(), n);
  }
}

void kzServer::HandleClientData(kzSocket* client, const uint8_t* bytes, int64_t length) {
  const bool datagram = Kind_IsDatagram(kind);
  if (!datagram && client->connState == kConnAwaitUpgrade) {
    HandleWebSocketUpgrade(client, bytes, length);
    return;
  }
  if (!datagram && client->connState == kConnAwaitReply) {
    if (length >= 12 && ReadLE32(bytes) == kReplyWord0 && ReadLE32(bytes + 4) == kReplyWord1 &&
        ReadLE32(bytes + 8) == kReplyLength) {
      uint8_t ack[12];
      WriteLE32(ack, kAckWord0);
      WriteLE32(ack + 4, kAckWord1);
      WriteLE32(ack + 8, 12);
      if (kind == kSocketWebSocket)
        client->SendWebSocketFrame(ack, sizeof ack, false);
      else
        client->Send(ack, sizeof ack);
      client->connState = kConnEstablished;
      if (client->debugLink) {
        Debug_DestroyDiscoverySocket();
        Debug_SetConnected(true);
      } else {
        Network_PostConnectEvent(id, client->id, client->port, client->otherPort,
                                 client->addressText, true);
      }
    } else {
      DebugConsole->Print("ERROR: login failed\n");
      client->dropQuietly = true;
    }
    return;
  }
  if (datagram || client->connState == kConnEstablished) {
    if (client->debugLink && length >= 8 && ReadLE32(bytes) == kDebugPacketMagic &&
        ReadLE32(bytes + 4) == kDebugPacketWord1) {
      Debug_ProcessPacket(client, bytes, static_cast<int32_t>(length));
      return;
    }
    // A connection without a table entry (debugger link) has no script to hand data to.
    if (client->id < 0) return;
    client->DeliverData(length, bytes);
  }
}

int32_t Server_LocalPort(kzServer* server) {
  SocketAddress a;
  if (server == nullptr || server->listener == nullptr ||
      !Socket_LocalAddress(server->listener->handle, &a))
    return 0;
  return a.port;
}

kzServer* DebugServer_Create(int32_t port) {
  SocketMutex_Lock lock;
  auto* server = new kzServer(false);
  // The link reads and changes the whole game without a login: it listens on loopback only.
  const bool loopbackOnly = Net().bindLoopbackOnly;
  Net().bindLoopbackOnly = true;
  // One debugger at a time: a second connection is refused at accept while the first is served.
  const int failed = server->Init(kSocketTcp, port, 1, true);
  Net().bindLoopbackOnly = loopbackOnly;
  if (failed != 0) {
    delete server;
    return nullptr;
  }
  return server;
}

int64_t DebugSocket_Send(kzSocket* socket, const void* bytes, int64_t length) {
  if (socket == nullptr || bytes == nullptr || length <= 0 || socket->handle < 0) return 0;
  // A reply is one packet: a part of it would leave the debugger reading the rest as the next
  // reply. The connection is non-blocking, so a full send buffer is waited out as long as the
  // debugger goes on reading (a large reply to a debugger on a busy machine takes a while);
  // one that has taken nothing for ten seconds is given up on.
  constexpr int64_t kStallMicros = 10000000;
  const auto* at = static_cast<const uint8_t*>(bytes);
  int64_t deadline = Platform_MonotonicMicros() + kStallMicros;
  int64_t sent = 0;
  while (sent < length) {
    const int64_t n = socket->Send(at + sent, length - sent);
    if (n > 0) {
      sent += n;
      deadline = Platform_MonotonicMicros() + kStallMicros;
      continue;
    }
    if ((n < 0 && Socket_LastError() != kSockErrWouldBlock) || Platform_MonotonicMicros() >= deadline) break;
    SocketPollEntry e;
    e.handle = socket->handle;
    e.wantWrite = true;
    Socket_Poll(&e, 1, 100);
  }
  if (sent < length)
    DebugConsole->Print("Debugger reply cut: %lld of %lld bytes sent\n", static_cast<long long>(sent),
                        static_cast<long long>(length));
  return sent;
}

void DebugServer_Process(kzServer* server) {
  if (server != nullptr) server->Process();
}

void DebugServer_Destroy(kzServer* server) {
  SocketMutex_Lock lock;
  delete server;
}
