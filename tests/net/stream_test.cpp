// Stream connections: the handshake bytes against raw peers, packet framing across reads,
// servers' accepts, refusals and departures, and connects that fail.
#include <fcntl.h>
#include <sys/resource.h>

#include "net_fixture.h"

namespace {

using namespace nettest;

using NetStream = NetFixture;

// The bytes of `packet` from `at` on, followed by `next`.
std::vector<uint8_t> SplitTail(const std::vector<uint8_t>& packet, size_t at,
                               const std::vector<uint8_t>& next) {
  std::vector<uint8_t> out(packet.begin() + static_cast<long>(at), packet.end());
  out.insert(out.end(), next.begin(), next.end());
  return out;
}

// --- Handshake -------------------------------------------------------------------------------

TEST_F(NetStream, ServerGreetsThenAcknowledgesBeforeTheConnectEvent) {
  const int server = static_cast<int>(Num("network_create_server", {Real(0), Real(0), Real(4)}));
  const int port = Network_LocalPort(server);
  int c = RawConnect(port);
  EXPECT_EQ(ReadN(c, 18), Greeting());
  EXPECT_EQ(CountType(Pump(3), 1), 0u);
  SendAll(c, Reply());
  pollfd idle{c, POLLIN, 0};
  EXPECT_EQ(poll(&idle, 1, 50), 0);  // nothing before the server reads the reply
  auto events = PumpUntil([](auto& e) { return !e.empty(); });
  EXPECT_EQ(ReadN(c, 12), Ack());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 1);
  EXPECT_EQ(events[0].id, server);
  EXPECT_EQ(events[0].socket, server + 1);
  EXPECT_EQ(events[0].ip, "127.0.0.1");
  EXPECT_EQ(events[0].otherPort, PortOf(c));
  // Framed data after the handshake arrives without its header.
  SendAll(c, Framed(Bytes("payload")));
  events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 3);
  EXPECT_EQ(events[0].id, server + 1);
  EXPECT_EQ(events[0].bytes, Bytes("payload"));
}

TEST_F(NetStream, TheLoginReplyIsTakenWholeHoweverTheReadsCutIt) {
  const int server = static_cast<int>(Num("network_create_server", {Real(0), Real(0), Real(8)}));
  const std::vector<uint8_t> reply = Reply();
  const std::vector<uint8_t> first = Framed(Bytes("first"));
  const std::vector<uint8_t> both = [&] {
    std::vector<uint8_t> b = reply;
    b.insert(b.end(), first.begin(), first.end());
    return b;
  }();
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> writes;  // the server reads each before the next is sent
    bool data;                                 // "first" follows the reply
  } cases[] = {
      {"the reply and the first data in one read", {both}, true},
      {"the reply as 5 + 11 bytes", {{reply.begin(), reply.begin() + 5}, {reply.begin() + 5, reply.end()}}, false},
      {"13 bytes, then the reply's last 3 with the first data",
       {{both.begin(), both.begin() + 13}, {both.begin() + 13, both.end()}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int client = RawConnect(Network_LocalPort(server));
    EXPECT_EQ(ReadN(client, 18), Greeting());
    std::vector<Event> events;
    for (const auto& bytes : c.writes) {
      SendAll(client, bytes);
      auto read = Pump(5);
      events.insert(events.end(), read.begin(), read.end());
    }
    const size_t want = c.data ? 2 : 1;
    auto rest = PumpUntil([&](auto& e) { return e.size() + events.size() >= want; });
    events.insert(events.end(), rest.begin(), rest.end());
    EXPECT_EQ(ReadN(client, 12), Ack());
    ASSERT_EQ(events.size(), want) << Log();
    EXPECT_EQ(events[0].type, 1);
    if (c.data) {
      EXPECT_EQ(events[1].type, 3);
      EXPECT_EQ(events[1].bytes, Bytes("first"));
    }
    CloseFd(client);
    PumpUntil([](auto& e) { return !e.empty(); });  // its disconnect
  }
}

TEST_F(NetStream, AWrongReplyIsRefusedWithoutAnEvent) {
  const int server = static_cast<int>(Num("network_create_server", {Real(0), Real(0), Real(4)}));
  int c = RawConnect(Network_LocalPort(server));
  EXPECT_EQ(ReadN(c, 18), Greeting());
  std::vector<uint8_t> wrong = Reply();
  wrong[4] ^= 1;
  SendAll(c, wrong);
  EXPECT_TRUE(ClosedByPeer(c));
  EXPECT_TRUE(Pump(3).empty());
  EXPECT_NE(Log().find("ERROR: login failed\n"), std::string::npos);
  // The entry is free again.
  EXPECT_EQ(Num("network_create_socket", {Real(0)}), server + 1);
}

// A raw peer playing the server's side of the handshake on its own thread, since the
// synchronous connect waits inside the built-in.
struct HandshakePeer {
  std::vector<uint8_t> greeting = Greeting();
  std::vector<uint8_t> reply;
  std::thread thread;
  void Run(NetFixture* f, int listener) {
    thread = std::thread([this, f, listener] {
      int c = f->RawAccept(listener, false);
      if (c < 0) return;
      NetFixture::SendAll(c, greeting);
      reply = f->ReadN(c, 16, false);
      if (reply == Reply()) NetFixture::SendAll(c, Ack());
      NetFixture::SendAll(c, Framed(Bytes("after")));
      f->ReadN(c, 1, false);  // holds the connection until the client goes
    });
  }
  ~HandshakePeer() {
    if (thread.joinable()) thread.join();
  }
};

TEST_F(NetStream, SynchronousConnectRunsTheClientHandshake) {
  int port = 0;
  int listener = RawListen(&port);
  HandshakePeer peer;
  peer.Run(this, listener);
  const int s = static_cast<int>(Num("network_create_socket", {Real(0)}));
  EXPECT_EQ(Num("network_connect", {Real(s), Str("127.0.0.1"), Real(port)}), 0);
  auto events = PumpUntil([](auto& e) { return !e.empty(); });
  Num("network_destroy", {Real(s)});
  peer.thread.join();
  EXPECT_EQ(peer.reply, Reply());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, Bytes("after"));
  EXPECT_NE(Log().find("Socket(0): synchronous handshake step 2 completed.\n"), std::string::npos);
}

TEST_F(NetStream, AGreetingOneCharacterOffFailsTheClient) {
  int port = 0;
  int listener = RawListen(&port);
  HandshakePeer peer;
  peer.greeting[3] = 'X';
  peer.Run(this, listener);
  const int s = static_cast<int>(Num("network_create_socket", {Real(0)}));
  EXPECT_EQ(Num("network_connect", {Real(s), Str("127.0.0.1"), Real(port)}), -1);
  Num("network_destroy", {Real(s)});
  peer.thread.join();
  EXPECT_TRUE(peer.reply.empty());
  EXPECT_NE(Log().find("Process Handshake failed size 18 expected 18 returned TK:Xtudio-Connect"),
            std::string::npos);
  EXPECT_NE(Log().find("Socket(0): synchronous handshake step 1 failed.\n"), std::string::npos);
}

TEST_F(NetStream, NonBlockingHandshakeTimesOutOnASilentServer) {
  int port = 0;
  int listener = RawListen(&port);
  Num("network_set_config", {Real(1), Real(1)});
  Num("network_set_config", {Real(0), Real(200)});
  const int s = static_cast<int>(Num("network_create_socket", {Real(0)}));
  EXPECT_EQ(Num("network_connect_async", {Real(s), Str("127.0.0.1"), Real(port)}), s);
  ASSERT_GE(RawAccept(listener), 0);
  std::vector<Event> events = Pump(5);
  g_manualNow += 150000;
  auto more = Pump(3);
  events.insert(events.end(), more.begin(), more.end());
  EXPECT_TRUE(events.empty());  // no early success, nothing before the time-out
  g_manualNow += 100000;
  events = Pump(3);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 4);
  EXPECT_EQ(events[0].succeeded, 0);
  EXPECT_EQ(events[0].socket, s);
  EXPECT_NE(Log().find("Socket(0): Handshake step 1 timed out (start="), std::string::npos);
}

TEST_F(NetStream, NonBlockingConnectsPostOneOutcome) {
  // A completed raw connect: one success, from the completion.
  int port = 0;
  int listener = RawListen(&port);
  Num("network_set_config", {Real(1), Real(1)});
  const int ok = static_cast<int>(Num("network_create_socket", {Real(0)}));
  EXPECT_EQ(Num("network_connect_raw_async", {Real(ok), Str("127.0.0.1"), Real(port)}), ok);
  auto events = PumpUntil([](auto& e) { return !e.empty(); }, 3);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].succeeded, 1);
  // A refused port: one failure, at once rather than after the time-out.
  CloseFd(listener);
  const int refused = static_cast<int>(Num("network_create_socket", {Real(0)}));
  double r = Num("network_connect_async", {Real(refused), Str("127.0.0.1"), Real(port)});
  events = PumpUntil([](auto& e) { return !e.empty(); }, 3);
  if (r == refused) {
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 4);
    EXPECT_EQ(events[0].succeeded, 0);
  } else {
    EXPECT_EQ(r, -1);  // refused inside connect() itself
    EXPECT_TRUE(events.empty());
  }
}

TEST_F(NetStream, SynchronousConnectsThatFail) {
  int port = 0;
  int listener = RawListen(&port, 0);
  // Fill the backlog so the next connect's SYN goes unanswered.
  for (int i = 0; i < 4; ++i) {
    int fd = Track(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    sockaddr_in a = Loopback(port);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Num("network_set_config", {Real(0), Real(300)});
  const int s = static_cast<int>(Num("network_create_socket", {Real(0)}));
  auto start = Clock::now();
  EXPECT_EQ(Num("network_connect_raw", {Real(s), Str("127.0.0.1"), Real(port)}), -1);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_NE(Log().find("Socket timeout connecting\n"), std::string::npos);
  // A refused port fails at once, and the connect-async built-in posts nothing.
  CloseFd(listener);
  log_.text.clear();
  EXPECT_EQ(Num("network_connect", {Real(s), Str("127.0.0.1"), Real(port)}), -1);
  EXPECT_EQ(Num("network_connect_async", {Real(s), Str("127.0.0.1"), Real(port)}), -1);
  EXPECT_TRUE(Pump(2).empty());
  EXPECT_EQ(Log().find("Socket timeout connecting\n"), std::string::npos);
}

TEST_F(NetStream, SynchronousAsyncConnectPostsItsSuccessAtOnce) {
  int port = 0;
  int listener = RawListen(&port);
  const int s = static_cast<int>(Num("network_create_socket", {Real(0)}));
  EXPECT_EQ(Num("network_connect_raw_async", {Real(s), Str("127.0.0.1"), Real(port)}), s);
  auto events = Pump(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 4);
  EXPECT_EQ(events[0].succeeded, 1);
  EXPECT_EQ(events[0].ip, "127.0.0.1");
  EXPECT_EQ(events[0].port, port);
  RawAccept(listener);
}

// --- Framing ---------------------------------------------------------------------------------

TEST_F(NetStream, PacketsAreCutWholeAcrossReads) {
  std::vector<uint8_t> big(70 * 1024);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> twoInOne = Framed(Bytes("first"));
  auto second = Framed(Bytes("second"));
  twoInOne.insert(twoInOne.end(), second.begin(), second.end());
  std::vector<uint8_t> split = Framed(Bytes("split packet"));
  // A read that ends with the first 5 bytes of the next packet's header.
  const std::vector<uint8_t> tail = Framed(Bytes("tail"));
  std::vector<uint8_t> trailing = Framed(Bytes("body"));
  trailing.insert(trailing.end(), tail.begin(), tail.begin() + 5);
  std::vector<uint8_t> otherSize;
  Put32(otherSize, 0xDEADC0DE);
  Put32(otherSize, 16);
  Put32(otherSize, 2);
  otherSize.push_back('x');
  otherSize.push_back('y');
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> writes;
    std::vector<std::vector<uint8_t>> packets;
    bool byteAtATime;  // every byte in a write of its own
  } cases[] = {
      {"two packets in one write", {twoInOne}, {Bytes("first"), Bytes("second")}, false},
      {"one packet over two writes",
       {{split.begin(), split.begin() + 15}, {split.begin() + 15, split.end()}},
       {Bytes("split packet")},
       false},
      {"the rest of a packet and the next one in one read",
       {{split.begin(), split.begin() + 15}, SplitTail(split, 15, Framed(Bytes("next")))},
       {Bytes("split packet"), Bytes("next")},
       false},
      {"70 KiB a byte at a time", {Framed(big)}, {big}, true},
      {"5 trailing header bytes wait for the rest of the header",
       {trailing, {tail.begin() + 5, tail.end()}},
       {Bytes("body"), Bytes("tail")},
       false},
      {"a short read that begins no header", {Bytes("hi")}, {Bytes("hi")}, false},
      {"second word other than 12", {otherSize}, {otherSize}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    int port = 0;
    int listener = RawListen(&port);
    const int s = static_cast<int>(Num("network_create_socket", {Real(0)}));
    ASSERT_EQ(Num("network_connect_raw", {Real(s), Str("127.0.0.1"), Real(port)}), 0);
    int peer = RawAccept(listener);
    std::vector<Event> events;
    for (size_t w = 0; w < c.writes.size(); ++w) {
      const auto& bytes = c.writes[w];
      if (c.byteAtATime) {
        for (size_t i = 0; i < bytes.size(); ++i) {
          SendAll(peer, &bytes[i], 1);
          if (i % 4096 == 0) {
            Network_Tick();
            Collect(events);
          }
        }
      } else {
        SendAll(peer, bytes);
      }
      if (w + 1 < c.writes.size()) {
        auto early = Pump(5);
        events.insert(events.end(), early.begin(), early.end());
        EXPECT_LT(events.size(), c.packets.size()) << "delivered before the packet was whole";
      }
    }
    size_t want = c.packets.size();
    auto rest = PumpUntil([&](auto& e) { return e.size() + events.size() >= want; });
    events.insert(events.end(), rest.begin(), rest.end());
    auto extra = Pump(3);
    events.insert(events.end(), extra.begin(), extra.end());
    ASSERT_EQ(events.size(), want);
    for (size_t i = 0; i < want; ++i) {
      EXPECT_EQ(events[i].bytes, c.packets[i]) << i;
      EXPECT_EQ(events[i].size, static_cast<int>(c.packets[i].size()));
      EXPECT_TRUE(events[i].bufferExisted);
    }
    Num("network_destroy", {Real(s)});
    CloseFd(listener);
  }
}

// The packets of reads cut one after another: their bytes end to end and each one's length.
struct CutPackets {
  std::vector<uint8_t> bytes;
  std::vector<int64_t> lengths;
  int64_t carried = 0;  // bytes copied or moved into the carry stores
  bool operator==(const CutPackets& o) const { return bytes == o.bytes && lengths == o.lengths; }
};
CutPackets Cut(int kind, const std::vector<std::vector<uint8_t>>& reads) {
  CutPackets out;
  out.carried = Network_CutReads(kind, reads, [&](const uint8_t* p, int64_t n) {
    out.bytes.insert(out.bytes.end(), p, p + n);
    out.lengths.push_back(n);
  });
  return out;
}

// A big read behind a read that ended inside a unit (a header, a payload, a WebSocket frame)
// gives the packets the same bytes give in one read, and its bytes pass through the carry
// store about once, not once for every packet cut behind the carried unit.
TEST_F(NetStream, AReadBehindACarriedUnitIsCutInOnePass) {
  const std::vector<uint8_t> empty = Framed({});
  std::vector<uint8_t> framedInFrame = {0x82, static_cast<uint8_t>(empty.size())};  // binary, fin
  for (uint8_t b : empty)
    framedInFrame.push_back(b);
  const struct {
    const char* name;
    int kind;
    std::vector<uint8_t> unit;  // the unit the first read ends inside
    size_t cut;                 // the first read's length
    const std::vector<uint8_t>& each;  // repeated behind the unit in the second read
  } streams[] = {
      {"5 bytes of a header", 0, empty, 5, empty},
      {"a read that ends inside a payload", 0, Framed(std::vector<uint8_t>(300, 'p')), 100,
       empty},
      {"a WebSocket frame cut in its payload", 6,
       [] {
         std::vector<uint8_t> f = {0x82, 100};
         f.resize(102, 'w');
         return f;
       }(),
       40, framedInFrame},
  };
  for (const auto& s : streams) {
    for (int count : {20000, 40000, 80000, 160000}) {
      SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(count) + " packets behind it");
      std::vector<uint8_t> whole = s.unit;
      for (int i = 0; i < count; ++i)
        whole.insert(whole.end(), s.each.begin(), s.each.end());
      const std::vector<uint8_t> first(whole.begin(), whole.begin() + static_cast<long>(s.cut));
      const std::vector<uint8_t> second(whole.begin() + static_cast<long>(s.cut), whole.end());
      const CutPackets split = Cut(s.kind, {first, second});
      const CutPackets once = Cut(s.kind, {whole});
      EXPECT_EQ(split.lengths.size(), static_cast<size_t>(count) + 1);
      EXPECT_TRUE(split == once) << "the packets differ from those of one read";
      EXPECT_EQ(once.carried, 0);
      EXPECT_LE(split.carried, 2 * static_cast<int64_t>(whole.size()));
    }
  }
}

// --- Servers ---------------------------------------------------------------------------------

TEST_F(NetStream, AFullServerRefusesWithBye) {
  const int server =
      static_cast<int>(Num("network_create_server_raw", {Real(0), Real(0), Real(2)}));
  const int port = Network_LocalPort(server);
  int a = RawConnect(port);
  int b = RawConnect(port);
  auto events = PumpUntil([](auto& e) { return e.size() >= 2; });
  EXPECT_EQ(CountType(events, 1), 2u);
  EXPECT_EQ(events[0].otherPort, PortOf(a));
  EXPECT_EQ(events[1].socket, server + 2);
  int c = RawConnect(port);
  EXPECT_EQ(ReadN(c, 6), Bytes("TK:BYE"));
  EXPECT_TRUE(ClosedByPeer(c));
  EXPECT_TRUE(Pump(3).empty());
  EXPECT_NE(Log().find("Client Refused: 127.0.0.1\n"), std::string::npos);
  (void)b;
}

TEST_F(NetStream, DepartingClientsPostOneDisconnectUnlessStillInTheHandshake) {
  const int server = static_cast<int>(Num("network_create_server", {Real(0), Real(0), Real(4)}));
  const int port = Network_LocalPort(server);
  int a = RawConnect(port);
  ReadN(a, 18);
  SendAll(a, Reply());
  ReadN(a, 12);
  auto events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  const int aIndex = events[0].socket;
  int b = RawConnect(port);
  ReadN(b, 18);
  CloseFd(b);  // still in the handshake: no event
  CloseFd(a);
  events = PumpUntil([](auto& e) { return !e.empty(); }, 10);
  auto more = Pump(5);
  events.insert(events.end(), more.begin(), more.end());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 2);
  EXPECT_EQ(events[0].socket, aIndex);
  EXPECT_EQ(events[0].id, server);
  EXPECT_EQ(events[0].ip, "127.0.0.1");
}

TEST_F(NetStream, DestroyingAServerFreesItsClientsSilently) {
  const int server =
      static_cast<int>(Num("network_create_server_raw", {Real(0), Real(0), Real(4)}));
  const int port = Network_LocalPort(server);
  int a = RawConnect(port);
  int b = RawConnect(port);
  ASSERT_EQ(PumpUntil([](auto& e) { return e.size() >= 2; }).size(), 2u);
  Num("network_destroy", {Real(server)});
  EXPECT_TRUE(ClosedByPeer(a));
  EXPECT_TRUE(ClosedByPeer(b));
  EXPECT_TRUE(Pump(3).empty());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Num("network_create_socket", {Real(0)}), i);
}

TEST_F(NetStream, APortIsFreeAgainOnceItsServerHasGoneButNotWhileAnotherSocketListens) {
  // A server that had a client closes its end first, so that connection lingers on the port.
  const int first = static_cast<int>(Num("network_create_server_raw", {Real(0), Real(0), Real(4)}));
  const int port = Network_LocalPort(first);
  int c = RawConnect(port);
  ASSERT_EQ(CountType(PumpUntil([](auto& e) { return !e.empty(); }), 1), 1u);
  Num("network_destroy", {Real(first)});
  EXPECT_TRUE(ClosedByPeer(c));
  CloseFd(c);
  size_t mark = Log().size();
  const int again = static_cast<int>(Num("network_create_server_raw", {Real(0), Real(port), Real(4)}));
  EXPECT_GE(again, 0);
  EXPECT_EQ(Network_LocalPort(again), port);
  EXPECT_EQ(Log().find("Can't bind port", mark), std::string::npos) << Log().substr(mark);

  // A port another socket listens on stays refused, with the retry and its lines.
  int plainPort = 0;
  {
    // A plain listener that never asked for the option.
    int fd = Track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    plainPort = PortOf(fd);
  }
  const struct {
    const char* name;
    int port;
  } taken[] = {{"a server of ours listens there", port}, {"a plain socket listens there", plainPort}};
  for (const auto& t : taken) {
    SCOPED_TRACE(t.name);
    mark = Log().size();
    EXPECT_EQ(Num("network_create_server", {Real(0), Real(t.port), Real(4)}), -1);
    const std::string lines = Log().substr(mark);
    const size_t failed = lines.find("Error (0x    2740): Can't bind port\n");
    const size_t retry = lines.find("Setting SO_REUSEADDR and retrying...");
    const size_t failedAgain = lines.find("Error (0x    2740): Can't bind port even with SO_REUSEADDR\n");
    const size_t closing = lines.find("cannot bind port ");
    EXPECT_NE(failed, std::string::npos) << lines;
    EXPECT_LT(failed, retry) << lines;
    EXPECT_LT(retry, failedAgain) << lines;
    EXPECT_LT(failedAgain, closing) << lines;
    EXPECT_NE(closing, std::string::npos) << lines;
  }
}

TEST_F(NetStream, RawServerPostsConnectThenOneDataEventPerRead) {
  const int server =
      static_cast<int>(Num("network_create_server_raw", {Real(0), Real(0), Real(4)}));
  int c = RawConnect(Network_LocalPort(server));
  auto events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 1);
  const std::string request = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  SendAll(c, Bytes(request));
  events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 3);
  EXPECT_EQ(events[0].bytes, Bytes(request));
  SendAll(c, Bytes("second read"));
  events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, Bytes("second read"));
}

TEST_F(NetStream, AServerTakesItsMaximumOf1014Clients) {
  // Both ends live in this process: about 2,030 descriptors, above the usual soft limit.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4096) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < 2200) GTEST_SKIP() << "needs 2,200 open files, the limit is " << files.rlim_cur;
  const int server =
      static_cast<int>(Num("network_create_server_raw", {Real(0), Real(0), Real(1014)}));
  const int port = Network_LocalPort(server);
  size_t connected = 0;
  for (int i = 0; i < 1015; ++i) {
    int fd = Track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(port);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::vector<Event> events;
    if (i < 1014) {
      events = PumpUntil([](auto& e) { return !e.empty(); });
      connected += CountType(events, 1);
    } else {
      EXPECT_EQ(ReadN(fd, 6), Bytes("TK:BYE"));
    }
  }
  EXPECT_EQ(connected, 1014u);
}

}  // namespace
