// Hostile input: mutated streams into framed, raw and WebSocket connections, random datagrams
// into reliable sockets, and lengths that would ask for gigabytes. Nothing may crash or hang,
// memory stays bounded, and the other connections keep working. The debugger-mode server's
// seam is checked here too, since it shares the stream cutting.
#include <random>

#include "core/hash.h"
#include "net_fixture.h"

namespace {

using namespace nettest;

using NetHostile = NetFixture;

std::vector<uint8_t> Mutate(std::mt19937& rng, std::vector<uint8_t> b) {
  const int edits = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < edits && !b.empty(); ++i) {
    switch (rng() % 4) {
      case 0: b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      case 1: b[rng() % b.size()] = static_cast<uint8_t>(rng()); break;
      case 2: b.resize(rng() % b.size()); break;
      default: {
        // A length word out of nowhere.
        if (b.size() >= 12) {
          uint32_t v = rng();
          for (int k = 0; k < 4; ++k)
            b[8 + k] = static_cast<uint8_t>(v >> (8 * k));
        }
      }
    }
  }
  return b;
}

std::vector<uint8_t> WsFrame(const std::vector<uint8_t>& payload, bool mask) {
  std::vector<uint8_t> f = {0x82};
  const uint8_t m = mask ? 0x80 : 0;
  if (payload.size() <= 125) {
    f.push_back(static_cast<uint8_t>(m | payload.size()));
  } else {
    f.push_back(m | 126);
    f.push_back(static_cast<uint8_t>(payload.size() >> 8));
    f.push_back(static_cast<uint8_t>(payload.size()));
  }
  if (mask) f.insert(f.end(), {1, 2, 3, 4});
  for (size_t i = 0; i < payload.size(); ++i)
    f.push_back(mask ? payload[i] ^ static_cast<uint8_t>(i % 4 + 1) : payload[i]);
  return f;
}

TEST_F(NetHostile, MutatedStreamsNeitherCrashNorStopOtherConnections) {
  std::mt19937 rng(1234);
  Network_SetMaxMessageSize(1 << 20);
  const int raw = static_cast<int>(Num("network_create_server_raw", {Real(0), Real(0), Real(64)}));
  const int ws = static_cast<int>(Num("network_create_server_raw", {Real(6), Real(0), Real(64)}));
  // A healthy connection that must keep working throughout.
  int healthy = RawConnect(Network_LocalPort(raw));
  PumpUntil([](auto& e) { return !e.empty(); });
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> base = Framed(std::vector<uint8_t>(rng() % 300, 'p'));
    auto more = Framed(Bytes("tail"));
    base.insert(base.end(), more.begin(), more.end());
    int fd = RawConnect(Network_LocalPort(raw));
    SendAll(fd, Mutate(rng, base));
    int w = RawConnect(Network_LocalPort(ws));
    SendAll(w, Bytes(upgrade));
    Pump(2);
    SendAll(w, Mutate(rng, WsFrame(base, true)));
    Pump(2);
    CloseFd(fd);
    CloseFd(w);
    Pump(2);
  }
  SendAll(healthy, Framed(Bytes("still here")));
  auto events = PumpUntil([](auto& e) {
    for (auto& x : e)
      if (x.bytes == Bytes("still here")) return true;
    return false;
  });
  bool found = false;
  for (auto& e : events)
    found |= e.bytes == Bytes("still here");
  EXPECT_TRUE(found);
}

TEST_F(NetHostile, HugeLengthsCloseTheirConnectionWithoutAllocating) {
  const int raw = static_cast<int>(Num("network_create_server_raw", {Real(0), Real(0), Real(8)}));
  const int ws = static_cast<int>(Num("network_create_server_raw", {Real(6), Real(0), Real(8)}));
  int healthy = RawConnect(Network_LocalPort(raw));
  PumpUntil([](auto& e) { return !e.empty(); });

  // A framed header that promises 4 GiB.
  int a = RawConnect(Network_LocalPort(raw));
  std::vector<uint8_t> header;
  Put32(header, 0xDEADC0DE);
  Put32(header, 12);
  Put32(header, 0xFFFFFFF0u);
  header.resize(64, 'x');
  auto events = PumpUntil([](auto& e) { return !e.empty(); });
  SendAll(a, header);
  EXPECT_TRUE(ClosedByPeer(a));
  events = Pump(3);
  ASSERT_EQ(CountType(events, 2), 1u);  // the client leaves with its disconnect event
  EXPECT_NE(Log().find("Packet of 4294967280 bytes is over the limit"), std::string::npos);

  // A WebSocket frame that promises 2^63 bytes.
  int w = RawConnect(Network_LocalPort(ws));
  SendAll(w, Bytes("GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"));
  PumpUntil([](auto& e) { return !e.empty(); });
  std::vector<uint8_t> frame = {0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 9, 9};
  SendAll(w, frame);
  EXPECT_TRUE(ClosedByPeer(w));
  EXPECT_NE(Log().find("WebSocket frame of 9223372036854775808 bytes is over the limit"),
            std::string::npos);

  // A debugger header whose length is below its own size is plain data.
  std::vector<uint8_t> tiny;
  Put32(tiny, 0xBE11C0DE);
  Put32(tiny, 44);
  Put32(tiny, 0);
  SendAll(healthy, tiny);
  events = OfType(PumpUntil([](auto& e) { return CountType(e, 3) > 0; }), 3);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, tiny);
}

TEST_F(NetHostile, RandomDatagramsAndManySendersLeaveReliableSocketsBounded) {
  std::mt19937 rng(77);
  Network_SetReliableTrackerCap(16);
  const int s = static_cast<int>(Num("network_create_socket_ext", {Real(1), Real(0)}));
  Num("network_set_config", {Real(2), Real(s)});
  sockaddr_in to = Loopback(Network_LocalPort(s));
  int noise = RawUdp();
  for (int i = 0; i < 500; ++i) {
    std::vector<uint8_t> d(rng() % 64);
    for (auto& b : d)
      b = static_cast<uint8_t>(rng());
    if (d.size() >= 5 && rng() % 2) {
      d[4] = static_cast<uint8_t>(rng() % 4);
      uint32_t crc = Crc32_Update(d.data() + 4, static_cast<int64_t>(d.size()) - 4);
      for (int k = 0; k < 4 && k < static_cast<int>(d.size()); ++k)
        d[k] = static_cast<uint8_t>(crc >> (8 * k));
    }
    sendto(noise, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (i % 50 == 0) Pump(1);
  }
  Pump(3);
  // Valid data packets from more senders than the tracker cap: 127.0.x.y sources.
  for (int i = 0; i < 40; ++i) {
    std::string ip = "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(2 + i % 200);
    int fd = RawUdp(ip.c_str());
    ASSERT_GE(fd, 0) << ip;
    std::vector<uint8_t> p = ReliablePacket(1, 7, Bytes("v"));
    sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    Pump(1);
    EXPECT_LE(Network_ReliableTrackerCount(), 16);
  }
  g_manualNow += 2000000;
  auto events = Pump(3);
  EXPECT_LE(Network_ReliableTrackerCount(), 16);
  // Senders that never acknowledge leave at most their trackers' acknowledgements pending.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 16; ++i) {
      std::string ip = "127.1." + std::to_string(round) + "." + std::to_string(2 + i);
      int fd = RawUdp(ip.c_str());
      std::vector<uint8_t> p = ReliablePacket(1, 100 + i, Bytes("w"));
      sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      CloseFd(fd);
    }
    Pump(3);  // new trackers (evicting the last round's)
    g_manualNow += 1100000;
    Pump(3);  // their acknowledgements go out and stay pending
  }
  EXPECT_LE(Network_ReliablePendingCount(), 16);
  // The socket still takes a good packet.
  int good = RawUdp();
  std::vector<uint8_t> p = ReliablePacket(1, 9, Bytes("!"));
  sendto(good, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().bytes, Bytes("!"));
}

TEST_F(NetHostile, DebuggerServerHandsItsPacketsOverWholeWithoutEntriesOrEvents) {
  kzServer* server = DebugServer_Create(0);
  ASSERT_NE(server, nullptr);
  int c = RawConnect(Server_LocalPort(server));
  std::vector<uint8_t> greeting;
  for (int i = 0; i < 200 && greeting.size() < 18; ++i) {
    DebugServer_Process(server);
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) greeting = ReadN(c, 18, false);
  }
  EXPECT_EQ(greeting, Greeting());
  SendAll(c, Reply());
  std::vector<uint8_t> packet;
  Put32(packet, 0xBE11C0DE);
  Put32(packet, 44);
  Put32(packet, 20);
  Put32(packet, 0x11111111);
  Put32(packet, 0x22222222);
  std::vector<uint8_t> cut1(packet.begin(), packet.begin() + 14);
  std::vector<uint8_t> cut2(packet.begin() + 14, packet.end());
  auto spin = [&] {
    for (int i = 0; i < 20; ++i) {
      DebugServer_Process(server);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  spin();
  EXPECT_EQ(ReadN(c, 12, false), Ack());
  SendAll(c, cut1);
  spin();
  SendAll(c, cut2);
  SendAll(c, Framed(Bytes("not for the debugger")));
  spin();
  NetworkDebuggerRecord r = Network_DebuggerRecord();
  EXPECT_EQ(r.setConnected, std::vector<bool>{true});
  EXPECT_EQ(r.discoveryDestroyed, 1);
  EXPECT_EQ(r.packets, std::vector<std::vector<uint8_t>>{packet}) << Log();
  EXPECT_TRUE(Network_TakeQueuedEvents().empty()) << Log();
  EXPECT_EQ(Num("network_create_socket", {Real(0)}), 0);  // no table entry was taken
  CloseFd(c);
  spin();
  r = Network_DebuggerRecord();
  EXPECT_EQ(r.setConnected, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.cleanUps, 1);
  DebugServer_Destroy(server);
}

}  // namespace
