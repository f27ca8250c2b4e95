// The socket table: allocation and release of entries, the per-frame poll and shut-down.
#include <array>

#include "core/console.h"
#include "net_internal.h"

namespace {

std::array<SocketTableEntry, kSocketTableSize> g_table;

}  // namespace

CMutex& SocketMutex() {
  static CMutex mutex("SocketMutex");
  return mutex;
}

SocketTableEntry& Network_Entry(int32_t index) {
  return g_table[static_cast<size_t>(index)];
}

int32_t AllocSocket() {
  SocketMutex_Lock lock;
  for (int32_t i = 0; i < kSocketTableSize; ++i) {
    SocketTableEntry& e = g_table[i];
    if (!e.inUse) {
      e = SocketTableEntry{};
      e.inUse = true;
      return i;
    }
  }
  return -1;
}

void FreeSocket(int32_t index) {
  if (index < 0 || index >= kSocketTableSize) {
    DebugConsole->Print("FreeSocket: Specified socket %d invalid\n", index);
    return;
  }
  SocketMutex_Lock lock;
  SocketTableEntry& e = g_table[index];
  if (!e.inUse) return;
  e.inUse = false;
  e.accepted = false;
  if (kzServer* server = e.server) {
    for (auto& other : g_table) {
      if (other.accepted && other.socket != nullptr && server->RemoveClient(other.socket)) {
        other.accepted = false;
        other.inUse = false;
        Reliable_ForgetSocket(static_cast<int32_t>(&other - g_table.data()));
        delete other.socket;
        other.socket = nullptr;
      }
    }
    delete server;
  }
  if (kzSocket* socket = e.socket) {
    for (auto& other : g_table)
      if (other.inUse && other.server != nullptr) other.server->RemoveClient(socket);
    socket->Close();
    socket->connState = kConnClosed;
    delete socket;
  }
  e.socket = nullptr;
  e.server = nullptr;
  Reliable_ForgetSocket(index);
}

int32_t FreeSocket(kzSocket* socket) {
  SocketMutex_Lock lock;
  for (int32_t i = 0; i < kSocketTableSize; ++i) {
    if (g_table[i].inUse && g_table[i].socket == socket) {
      FreeSocket(i);
      return i;
    }
  }
  return -1;
}

kzSocket* Network_EntrySocket(int32_t index) {
  if (index < 0 || index >= kSocketTableSize || !g_table[index].inUse) return nullptr;
  SocketTableEntry& e = g_table[index];
  if (e.socket != nullptr) return e.socket;
  if (e.server != nullptr) return e.server->listener;
  return nullptr;
}

void Network_ResetTable() {
  SocketMutex_Lock lock;
  for (auto& e : g_table)
    e = SocketTableEntry{};
}

void Network_Tick() {
  SocketMutex_Lock lock;
  for (int32_t i = 0; i < kSocketTableSize; ++i) {
    SocketTableEntry& e = g_table[i];
    if (!e.inUse) continue;
    if (e.socket != nullptr) e.socket->PollConnect();
    if (e.server != nullptr) {
      e.server->Process();
      continue;
    }
    kzSocket* s = e.socket;
    if (s == nullptr || s->recv.empty() || e.accepted || s->connectPending || s->handshakeActive)
      continue;
    if (Kind_IsDatagram(s->kind))
      s->ReadDatagrams();
    else
      s->ReadStream(nullptr);
  }
  Reliable_Tick();
}

void Network_PollServers() {
  SocketMutex_Lock lock;
  for (auto& e : g_table)
    if (e.inUse && e.server != nullptr) e.server->Process();
}

void Network_Shutdown() {
  for (int32_t i = 0; i < kSocketTableSize; ++i)
    FreeSocket(i);
  Reliable_Reset();
  Network_FreeQueuedEvents();
}

int32_t Network_LocalPort(int32_t index) {
  SocketMutex_Lock lock;
  kzSocket* s = Network_EntrySocket(index);
  SocketAddress a;
  if (s == nullptr || s->handle < 0 || !Socket_LocalAddress(s->handle, &a)) return 0;
  return a.port;
}
