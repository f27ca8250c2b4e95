// Loopback throughput and packet rates of the socket layer against plain POSIX loops of the
// same sizes; WebSocket and reliable UDP against the runtime's own TCP and UDP.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/lock.h"
#include "core/memory.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "net/network.h"
#include "runtime/value.h"

namespace {

double Call(const char* name, std::vector<RValue> args) {
  RValue r;
  Network_FindRoutine(name)(r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
  return r.kind == VALUE_REAL ? r.real : -1;
}
RValue R(double d) { return RValue_Real(d); }
RValue S(const char* s) { return RValue_String(s); }

void Init() {
  static bool done = false;
  static DummyConsole quiet;
  DebugConsole = &quiet;
  if (done) return;
  done = true;
  MemoryManager_Init();
  RefCount_CreateLock();
  Buffer_Init();
  DS_Init();
}

// Ticks until `want` data events were posted; frees them as the delivery pass would.
void TickUntil(int want) {
  int got = 0;
  for (int spins = 0; got < want && spins < 1000000; ++spins) {
    Network_Tick();
    for (const QueuedNetworkEvent& e : Network_TakeQueuedEvents()) {
      if (e.buffer >= 0) {
        ++got;
        Buffer_Delete(e.buffer);
      }
      DsMap_DestroyHandle(e.map);
    }
  }
}

// A runtime stream pair: a raw server of `kind` and a connected client; the client's index.
struct RuntimePair {
  int server = -1, client = -1;
  RuntimePair(int kind, bool framedServer) {
    Init();
    Network_ResetTable();
    server = static_cast<int>(Call(framedServer ? "network_create_server" : "network_create_server_raw",
                                   {R(kind), R(0), R(4)}));
    client = static_cast<int>(Call("network_create_socket", {R(kind)}));
    Call(framedServer ? "network_connect" : "network_connect_raw",
         {R(client), S("127.0.0.1"), R(Network_LocalPort(server))});
    for (int i = 0; i < 50; ++i)
      Network_Tick();
    Network_FreeQueuedEvents();
  }
  ~RuntimePair() { Network_Shutdown(); }
};

void RuntimeStream(benchmark::State& state, int kind) {
  const int size = static_cast<int>(state.range(0));
  RuntimePair pair(kind, false);
  const int buf = Buffer_Create(size, BUFFER_FIXED, 1);
  for (auto _ : state) {
    Call("network_send_packet", {R(pair.client), R(buf), R(size)});
    TickUntil(1);
  }
  Buffer_Delete(buf);
  state.SetBytesProcessed(state.iterations() * size);
}
void BM_RuntimeTcp(benchmark::State& s) { RuntimeStream(s, 0); }
void BM_RuntimeWebSocket(benchmark::State& s) { RuntimeStream(s, 6); }

void BM_PosixTcp(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  int l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(l, 1);
  socklen_t len = sizeof a;
  getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int one = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int s = accept4(l, nullptr, nullptr, SOCK_NONBLOCK);
  std::vector<uint8_t> out(size), in(65536);
  for (auto _ : state) {
    size_t sent = 0, got = 0;
    while (got < size) {
      if (sent < size) {
        ssize_t w = send(c, out.data() + sent, size - sent, MSG_NOSIGNAL);
        if (w > 0) sent += static_cast<size_t>(w);
      }
      ssize_t r = recv(s, in.data(), in.size(), 0);
      if (r > 0) got += static_cast<size_t>(r);
    }
  }
  close(c);
  close(s);
  close(l);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void RuntimeUdp(benchmark::State& state, bool reliable) {
  Init();
  Network_ResetTable();
  const int a = static_cast<int>(Call("network_create_socket_ext", {R(1), R(0)}));
  const int b = static_cast<int>(Call("network_create_socket_ext", {R(1), R(0)}));
  if (reliable) {
    Call("network_set_config", {R(2), R(a)});
    Call("network_set_config", {R(2), R(b)});
  }
  const int port = Network_LocalPort(b);
  const int buf = Buffer_Create(64, BUFFER_FIXED, 1);
  for (auto _ : state) {
    Call("network_send_udp", {R(a), S("127.0.0.1"), R(port), R(buf), R(64)});
    TickUntil(1);
  }
  Buffer_Delete(buf);
  Network_Shutdown();
  state.SetItemsProcessed(state.iterations());
}
void BM_RuntimeUdp(benchmark::State& s) { RuntimeUdp(s, false); }
void BM_RuntimeReliableUdp(benchmark::State& s) { RuntimeUdp(s, true); }

void BM_PosixUdp(benchmark::State& state) {
  int a = socket(AF_INET, SOCK_DGRAM, 0);
  int b = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(b, reinterpret_cast<sockaddr*>(&to), sizeof to);
  socklen_t len = sizeof to;
  getsockname(b, reinterpret_cast<sockaddr*>(&to), &len);
  uint8_t data[76] = {}, in[2048];
  for (auto _ : state) {
    sendto(a, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    while (recv(b, in, sizeof in, 0) < 0) {
    }
  }
  close(a);
  close(b);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_PosixTcp)->Arg(64)->Arg(65536);
BENCHMARK(BM_RuntimeTcp)->Arg(64)->Arg(65536);
BENCHMARK(BM_RuntimeWebSocket)->Arg(64)->Arg(65536);
BENCHMARK(BM_PosixUdp);
BENCHMARK(BM_RuntimeUdp);
BENCHMARK(BM_RuntimeReliableUdp);
