// The debugger's thread polls its server while the main thread runs the network: ticks,
// creates and destroys sockets, sends, and takes the posted events as the delivery pass does.
#include <atomic>

#include "net_fixture.h"

namespace {

using namespace nettest;

using NetThreads = NetFixture;

TEST_F(NetThreads, DebuggerThreadPollsWhileTheMainThreadWorks) {
  DummyConsole quiet;
  DebugConsole = &quiet;
  kzServer* server = DebugServer_Create(0);
  ASSERT_NE(server, nullptr);
  const int debugPort = Server_LocalPort(server);
  std::atomic<bool> stop{false};
  std::thread debugger([&] {
    while (!stop.load()) {
      DebugServer_Process(server);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  int link = RawConnect(debugPort);
  std::vector<uint8_t> packet;
  Put32(packet, 0xBE11C0DE);
  Put32(packet, 44);
  Put32(packet, 16);
  Put32(packet, 0);
  size_t delivered = 0;
  for (int round = 0; round < 200; ++round) {
    if (round == 5) SendAll(link, Reply());
    if (round > 10 && round % 10 == 0) SendAll(link, packet);
    const int s = static_cast<int>(Num("network_create_socket_ext", {Real(1), Real(0)}));
    ASSERT_GE(s, 0);
    const int buf = Buf(std::string("ping"));
    Num("network_send_udp_raw",
        {Real(s), Str("127.0.0.1"), Real(Network_LocalPort(s)), Real(buf), Real(4)});
    Buffer_Delete(buf);
    std::vector<Event> events;
    for (int k = 0; k < 5 && events.empty(); ++k) {
      Network_Tick();
      Collect(events);
    }
    delivered += events.size();
    Num("network_destroy", {Real(s)});
  }
  // Let the debugger's thread catch up with the last packets (generous: sanitizer builds on a
  // loaded machine can lag by far more than the polling interval).
  // TCP may join packets sent close together into one read, and the link hands the debugger
  // each read as it came: count the bytes, not the reads.
  auto bytesSeen = [] {
    size_t n = 0;
    for (const auto& p : Network_DebuggerRecord().packets) n += p.size();
    return n;
  };
  const size_t expected = 18 * packet.size();  // rounds 20, 30 .. 190
  for (int i = 0; i < 10000 && bytesSeen() < expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  debugger.join();
  DebugServer_Destroy(server);
  EXPECT_GT(delivered, 150u);
  NetworkDebuggerRecord r = Network_DebuggerRecord();
  EXPECT_EQ(r.setConnected, std::vector<bool>{true});
  EXPECT_EQ(bytesSeen(), expected);
  DebugConsole = &log_;
}

}  // namespace
