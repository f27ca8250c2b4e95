// The debugger link against plain sockets: a status round trip over loopback (request, the
// link's service, reply) against a plain POSIX server that answers the same request with the
// same bytes; and a frame's Debug_Tick with a connected, idle debugger against no server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "data/ds.h"
#include "debugger/debug_link.h"
#include "debugger/support/debug_client.h"
#include "host/command_line.h"
#include "runtime/gc.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager_Init();
  RefCount_CreateLock();
  GC_Init();
  DS_Init();
}

const std::vector<uint8_t>& StatusRequest() {
  static const std::vector<uint8_t> request = debugtest::Packet(1, {0xD2, 0x04, 0, 0, 0, 0, 0, 0});
  return request;
}

// A connected debugger on the link's server, served by Debug_Tick on this thread.
struct Linked {
  Linked() {
    Setup();
    Debug_ResetState();
    g_Switches.debuggerPort = 0;
    Debug_InitRemoteInterface();
    g_Switches.debuggerPort = -1;
    client = std::make_unique<debugtest::DebugClient>([] { Debug_Tick(); });
    client->Attach(Debug_ServerPort());
    client->SetPump({});
  }
  ~Linked() {
    client.reset();
    for (int i = 0; i < 100 && Debug_IsConnected(); ++i) Debug_Tick();
    Debug_ShutdownRemoteInterface();
  }
  std::unique_ptr<debugtest::DebugClient> client;
};

void BM_StatusRoundTripThroughTheLink(benchmark::State& state) {
  Linked linked;
  for (auto _ : state) {
    linked.client->Send(StatusRequest());
    // Serve until the reply is there.
    linked.client->SetPump([] { Debug_Tick(); });
    std::vector<uint8_t> reply = linked.client->ReadPacket(5000);
    linked.client->SetPump({});
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_StatusRoundTripThroughTheLink)->Unit(benchmark::kMicrosecond);

// The same exchange with a plain non-blocking POSIX server polled on this thread: it reads the
// 24-byte request and sends back as many bytes as the link's status reply (45, version-1 data).
void BM_StatusRoundTripPlainEcho(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  socklen_t n = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
  int server = -1;
  std::vector<uint8_t> reply(45, 0);
  reply[0] = 0xDE;
  reply[4] = 45;
  auto serve = [&] {
    if (server < 0) {
      server = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
      return;
    }
    pollfd p{server, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    uint8_t in[4096];
    const ssize_t r = recv(server, in, sizeof in, 0);
    if (r == static_cast<ssize_t>(StatusRequest().size())) send(server, reply.data(), reply.size(), MSG_NOSIGNAL);
  };
  debugtest::DebugClient client(serve);
  client.Connect(ntohs(a.sin_port));
  for (int i = 0; i < 10 && server < 0; ++i) serve();
  for (auto _ : state) {
    client.Send(StatusRequest());
    std::vector<uint8_t> got = client.Read(reply.size(), 5000);
    benchmark::DoNotOptimize(got);
  }
  client.Close();
  close(server);
  close(listener);
}
BENCHMARK(BM_StatusRoundTripPlainEcho)->Unit(benchmark::kMicrosecond);

void BM_TickIdleDebugger(benchmark::State& state) {
  Linked linked;
  for (auto _ : state) Debug_Tick();
}
BENCHMARK(BM_TickIdleDebugger)->Unit(benchmark::kNanosecond);

void BM_TickWithoutServer(benchmark::State& state) {
  Setup();
  Debug_ResetState();
  for (auto _ : state) Debug_Tick();
}
BENCHMARK(BM_TickWithoutServer)->Unit(benchmark::kNanosecond);

}  // namespace
