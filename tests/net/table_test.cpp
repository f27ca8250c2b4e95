// The socket table and the network built-ins: allocation order and limits, the argument and
// option errors, send results, name resolution and datagram servers.
#include <sched.h>
#include <sys/wait.h>

#include "net_fixture.h"

namespace {

using namespace nettest;

using NetTable = NetFixture;

TEST_F(NetTable, IndicesAreLowestFirstAndReusedAfterDestroy) {
  EXPECT_EQ(Num("network_create_socket", {Real(0)}), 0);
  EXPECT_EQ(Num("network_create_socket", {Real(1)}), 1);
  EXPECT_EQ(Num("network_create_socket", {Real(0)}), 2);
  Num("network_destroy", {Real(1)});
  EXPECT_EQ(Num("network_create_socket", {Real(0)}), 1);
  Num("network_destroy", {Real(0)});
  EXPECT_EQ(Num("network_create_server_raw", {Real(0), Real(0), Real(2)}), 0);
  // A bad index is logged, not raised.
  EXPECT_EQ(Invoke("network_destroy", {Real(1024)}).error, "");
  EXPECT_NE(Log().find("FreeSocket: Specified socket 1024 invalid\n"), std::string::npos);
}

TEST_F(NetTable, AFullTableRefusesSocketsAndServersWithTheirOwnTexts) {
  for (int i = 0; i < kSocketTableSize; ++i)
    ASSERT_EQ(Num("network_create_socket", {Real(0)}), i);
  Call socketCall = Invoke("network_create_socket", {Real(0)});
  EXPECT_EQ(socketCall.error, "Cannot allocate any more sockets");
  EXPECT_EQ(socketCall.Num(), -1);
  Call serverCall = Invoke("network_create_server", {Real(0), Real(0), Real(4)});
  EXPECT_EQ(serverCall.error, "Cannot allocate anymore sockets");
  EXPECT_EQ(serverCall.Num(), -1);
}

TEST_F(NetTable, ArgumentAndOptionErrors) {
  const int server = static_cast<int>(Num("network_create_server", {Real(1), Real(0), Real(4)}));
  ASSERT_GE(server, 0);
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
    double result;
  } cases[] = {
      {"network_create_server", {Real(0), Real(0), Real(1015)},
       "Maximum number of clients for server must be less than 1014 on this platform", -1},
      {"network_create_server", {Real(0), Real(0), Real(0)},
       "Maximum number of clients for server cannot be less than 1", -1},
      {"network_create_socket", {Real(2)}, "Error: Bluetooth not yet implemented", -1},
      {"network_set_config", {Real(7), Real(0)}, "network_set_config : unknown parameter", -1},
      {"network_set_config", {Real(2), Real(server)},
       "unable to enable reliable UDP on a server it must be a socket", 0},
      {"network_set_config", {Real(3), Real(server)},
       "unable to disable reliable UDP on a server it must be a socket", 0},
      {"network_set_config", {Real(2), Real(900)}, "", 0},  // an unused index does nothing
      {"network_connect", {Real(-1), Str("127.0.0.1"), Real(1)}, "Illegal socket index", 0},
      {"network_connect", {Real(server), Str("127.0.0.1"), Real(1)}, "Illegal socket index", 0},
      {"network_connect", {Real(0), Str("127.0.0.1")}, "Illegal argument count", 0},
      {"network_connect_raw", {Real(1024), Str("127.0.0.1"), Real(1)}, "Illegal socket index", -1},
      {"network_send_broadcast", {Real(server), Real(9), Real(77), Real(4)}, "Illegal Buffer ID",
       -1},
      {"network_send_packet", {Real(server), Real(77), Real(4)}, "", -1},
  };
  for (auto& c : cases) {
    Call call = Invoke(c.name, c.args);
    EXPECT_EQ(call.error, c.error) << c.name;
    EXPECT_EQ(call.Num(), c.result) << c.name;
  }
  EXPECT_EQ(Num("network_create_server", {Real(0), Real(0), Real(1014)}), 1);
}

TEST_F(NetTable, SendResultsCountHeaderAndClipToTheBuffer) {
  int port = 0;
  int listener = RawListen(&port);
  const int s = static_cast<int>(Num("network_create_socket", {Real(0)}));
  ASSERT_EQ(Num("network_connect_raw", {Real(s), Str("localhost"), Real(port)}), 0);
  int peer = RawAccept(listener);
  ASSERT_GE(peer, 0);
  const int ten = Buf(std::string("0123456789"));
  EXPECT_EQ(Num("network_send_packet", {Real(s), Real(ten), Real(10)}), 22);
  EXPECT_EQ(ReadN(peer, 22), Framed(Bytes("0123456789")));
  // A size beyond the buffer sends only what the buffer holds.
  EXPECT_EQ(Num("network_send_raw", {Real(s), Real(ten), Real(1000)}), 10);
  EXPECT_EQ(ReadN(peer, 10), Bytes("0123456789"));
  // The address text is the resolved host's.
  Network_Tick();
  SendAll(peer, Bytes("hi"));
  auto events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].ip, "127.0.0.1");
  EXPECT_EQ(events[0].port, port);
}

TEST_F(NetTable, ResolveGivesDottedTextOrEmpty) {
  EXPECT_EQ(Text("network_resolve", {Str("localhost")}), "127.0.0.1");
  EXPECT_EQ(Text("network_resolve", {Str("127.0.0.9")}), "127.0.0.9");
  EXPECT_EQ(Text("network_resolve", {Str("")}), "");
}

TEST_F(NetTable, UdpServerEventsCarryEachSenderAndSkipEmptyDatagrams) {
  const int server = static_cast<int>(Num("network_create_server", {Real(1), Real(0), Real(4)}));
  ASSERT_GE(server, 0);
  const int port = Network_LocalPort(server);
  int a = RawUdp("127.0.0.1");
  int b = RawUdp("127.0.0.2");
  ASSERT_GE(b, 0);
  sockaddr_in to = Loopback(port);
  sendto(a, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);  // empty: dropped
  sendto(a, "one", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  sendto(b, "two!", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  auto events = PumpUntil([](auto& e) { return e.size() >= 2; });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, 3);
  EXPECT_EQ(events[0].id, server);
  EXPECT_EQ(events[0].bytes, Bytes("one"));
  EXPECT_EQ(events[0].ip, "127.0.0.1");
  EXPECT_EQ(events[0].port, PortOf(a));
  EXPECT_EQ(events[1].bytes, Bytes("two!"));
  EXPECT_EQ(events[1].ip, "127.0.0.2");
  EXPECT_EQ(events[1].port, PortOf(b));
}

TEST_F(NetTable, UdpSocketsSendWithAndWithoutHeader) {
  const int s = static_cast<int>(Num("network_create_socket", {Real(1)}));
  int peer = RawUdp();
  const int buf = Buf(std::string("abcd"));
  EXPECT_EQ(Num("network_send_udp", {Real(s), Str("127.0.0.1"), Real(PortOf(peer)), Real(buf),
                                     Real(4)}),
            16);
  EXPECT_EQ(Num("network_send_udp_raw", {Real(s), Str("127.0.0.1"), Real(PortOf(peer)),
                                         Real(buf), Real(4)}),
            4);
  // A host that does not resolve is a failure, not a length.
  EXPECT_EQ(Num("network_send_udp", {Real(s), Str(""), Real(PortOf(peer)), Real(buf), Real(4)}),
            -1);
  uint8_t got[64];
  EXPECT_EQ(recv(peer, got, sizeof got, 0), 16);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 16), Framed(Bytes("abcd")));
  EXPECT_EQ(recv(peer, got, sizeof got, 0), 4);
  // Replies come back as data events, header stripped, from the sender's address.
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ASSERT_EQ(getsockname(peer, reinterpret_cast<sockaddr*>(&from), &len), 0);
  const int local = Network_LocalPort(s);
  sockaddr_in to = Loopback(local);
  auto framed = Framed(Bytes("xyz"));
  sendto(peer, framed.data(), framed.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  // A header that claims more than came with it is clipped to the bytes present.
  std::vector<uint8_t> liar;
  Put32(liar, 0xDEADC0DE);
  Put32(liar, 12);
  Put32(liar, 100000);
  liar.insert(liar.end(), {'a', 'b'});
  sendto(peer, liar.data(), liar.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  auto events = PumpUntil([](auto& e) { return e.size() >= 2; });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, Bytes("xyz"));
  EXPECT_EQ(events[0].port, PortOf(peer));
  EXPECT_EQ(events[1].bytes, Bytes("ab"));
  EXPECT_EQ(events[1].size, 2);
}

}  // namespace

namespace {

using namespace nettest;

TEST_F(NetTable, DebugSwitchDumpsSendsAndDeliveries) {
  Network_SetDebug(true);
  const int s = static_cast<int>(Num("network_create_socket_ext", {Real(1), Real(0)}));
  const int b = Buf(std::string("Hi, net"));
  Num("network_send_udp", {Real(s), Str("127.0.0.1"), Real(Network_LocalPort(s)), Real(b), Real(7)});
  ASSERT_EQ(PumpUntil([](auto& e) { return !e.empty(); }).size(), 1u);
  // Rows of 16: offset, hex bytes, a tab, then letters and digits with '.' for the rest.
  EXPECT_NE(Log().find("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 07 00 00 00 48 69 2c 20\t . . . "
                       ". . . . . . . . . H i . .\n00000010 ::  6e 65 74\t n e t\n"),
            std::string::npos)
      << Log();
}

TEST_F(NetTable, TheLoopbackSettingBindsNewServersTo127001) {
  auto boundTo = [&](int index) {
    int port = Network_LocalPort(index);
    // A connect to another local address of this machine must fail when bound to loopback.
    int fd = Track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(port, "127.0.0.2");
    return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  };
  const int open = static_cast<int>(Num("network_create_server_raw", {Real(0), Real(0), Real(2)}));
  EXPECT_TRUE(boundTo(open));
  Network_SetBindLoopbackOnly(true);
  const int local = static_cast<int>(Num("network_create_server_raw", {Real(0), Real(0), Real(2)}));
  EXPECT_FALSE(boundTo(local));
}

}  // namespace

// A broadcast answers with the size sent, or -2 when the send fails. It runs in a child process
// inside a network namespace of its own, so no datagram can leave the machine: there, with no
// route for the broadcast address, the send fails and the result is -2.
TEST_F(NetTable, ABroadcastGivesItsSizeOrMinusTwo) {
  const int s = static_cast<int>(Num("network_create_socket", {Real(1)}));
  ASSERT_GE(s, 0);
  const int four = Buf(std::string("ping"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    const double sent = Num("network_send_broadcast", {Real(s), Real(9), Real(four), Real(4)});
    _exit(sent == 4 ? 0 : sent == -2 ? 2 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace could be made";
  EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << WEXITSTATUS(status);
}
