// WebSocket against an independent RFC 6455 peer (its own SHA-1 and base64 from OpenSSL):
// the upgrade both ways, masking, the three header sizes, fragments, ping and pong, frames cut
// across reads and the server's refusals; and a runtime client talking to a runtime server.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "net_fixture.h"

namespace {

using namespace nettest;

std::string PeerAccept(const std::string& key) {
  std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char out[64];
  int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

std::string PeerKey() {
  unsigned char nonce[16];
  for (int i = 0; i < 16; ++i)
    nonce[i] = static_cast<unsigned char>(i * 13 + 5);
  unsigned char out[32];
  int n = EVP_EncodeBlock(out, nonce, 16);
  return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

struct Frame {
  bool fin = false;
  int opcode = -1;
  bool masked = false;
  size_t headerSize = 0;  // without the mask
  std::vector<uint8_t> payload;
};

std::vector<uint8_t> MakeFrame(int opcode, bool fin, const std::vector<uint8_t>& payload,
                               bool mask) {
  std::vector<uint8_t> f;
  f.push_back(static_cast<uint8_t>((fin ? 0x80 : 0) | opcode));
  const uint8_t m = mask ? 0x80 : 0;
  const uint64_t n = payload.size();
  if (n <= 125) {
    f.push_back(static_cast<uint8_t>(m | n));
  } else if (n < 65536) {
    f.push_back(m | 126);
    f.push_back(static_cast<uint8_t>(n >> 8));
    f.push_back(static_cast<uint8_t>(n));
  } else {
    f.push_back(m | 127);
    for (int i = 7; i >= 0; --i)
      f.push_back(static_cast<uint8_t>(n >> (8 * i)));
  }
  const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
  if (mask) f.insert(f.end(), key, key + 4);
  for (size_t i = 0; i < n; ++i)
    f.push_back(mask ? payload[i] ^ key[i & 3] : payload[i]);
  return f;
}

class NetWebSocket : public NetFixture {
 public:
  Frame ReadFrame(int fd) {
    Frame fr;
    auto h = ReadN(fd, 2, false);
    if (h.size() < 2) return fr;
    fr.fin = (h[0] & 0x80) != 0;
    fr.opcode = h[0] & 0x0F;
    fr.masked = (h[1] & 0x80) != 0;
    uint64_t n = h[1] & 0x7F;
    fr.headerSize = 2;
    if (n == 126) {
      auto e = ReadN(fd, 2, false);
      n = uint64_t{e[0]} << 8 | e[1];
      fr.headerSize = 4;
    } else if (n == 127) {
      auto e = ReadN(fd, 8, false);
      n = 0;
      for (uint8_t b : e)
        n = n << 8 | b;
      fr.headerSize = 10;
    }
    std::vector<uint8_t> key = fr.masked ? ReadN(fd, 4, false) : std::vector<uint8_t>{};
    fr.payload = ReadN(fd, static_cast<size_t>(n), false);
    if (fr.masked)
      for (size_t i = 0; i < fr.payload.size(); ++i)
        fr.payload[i] ^= key[i & 3];
    return fr;
  }
  // Reads an HTTP head up to its blank line.
  std::string ReadHead(int fd) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      auto b = ReadN(fd, 1, false);
      if (b.empty()) break;
      head += static_cast<char>(b[0]);
    }
    return head;
  }
  static std::string Header(const std::string& head, const std::string& name) {
    size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
  }
  // The peer's server side of the upgrade on its own thread; the accept value may be spoiled.
  std::thread ServeUpgrade(int listener, int* peer, std::string* request, bool spoil) {
    return std::thread([=, this] {
      *peer = RawAccept(listener, false);
      if (*peer < 0) return;
      *request = ReadHead(*peer);
      std::string accept = PeerAccept(Header(*request, "Sec-WebSocket-Key"));
      if (spoil) accept[0] = accept[0] == 'A' ? 'B' : 'A';
      std::string reply =
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Accept: " + accept + "\r\n\r\n";
      SendAll(*peer, Bytes(reply));
    });
  }
  std::string UpgradeRequest(const std::string& extraLines) {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraLines + "Sec-WebSocket-Version: 13\r\n\r\n";
  }
};

TEST_F(NetWebSocket, ClientUpgradesMasksAndUsesTheThreeHeaderSizes) {
  int port = 0;
  int listener = RawListen(&port);
  int peer = -1;
  std::string request;
  std::thread t = ServeUpgrade(listener, &peer, &request, false);
  const int s = static_cast<int>(Num("network_create_socket", {Real(6)}));
  EXPECT_EQ(Num("network_connect_raw", {Real(s), Str("127.0.0.1"), Real(port)}), 0);
  t.join();
  ASSERT_GE(peer, 0);
  EXPECT_EQ(request.rfind("GET / HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(Header(request, "Host"), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(Header(request, "Upgrade"), "websocket");
  EXPECT_EQ(Header(request, "Sec-WebSocket-Version"), "13");
  unsigned char decoded[32];
  EXPECT_EQ(EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(
                                         Header(request, "Sec-WebSocket-Key").c_str()),
                            24),
            18);  // 16 bytes and the two padding positions

  struct Case {
    size_t size;
    size_t header;
  } cases[] = {{125, 2}, {126, 4}, {65536, 10}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data(c.size);
    for (size_t i = 0; i < c.size; ++i)
      data[i] = static_cast<uint8_t>(i ^ c.size);
    const int b = Buf(data);
    EXPECT_EQ(Num("network_send_raw", {Real(s), Real(b), Real(static_cast<double>(c.size))}),
              static_cast<double>(c.header + 4 + c.size));
    Frame f = ReadFrame(peer);
    EXPECT_TRUE(f.masked) << c.size;
    EXPECT_TRUE(f.fin);
    EXPECT_EQ(f.opcode, 2);
    EXPECT_EQ(f.headerSize, c.header) << c.size;
    EXPECT_EQ(f.payload, data) << c.size;
  }
  // A framed packet travels as one frame: header and data.
  const int ten = Buf(std::string("0123456789"));
  Num("network_send_packet", {Real(s), Real(ten), Real(10)});
  EXPECT_EQ(ReadFrame(peer).payload, Framed(Bytes("0123456789")));

  // From the peer: three fragments give one message; a ping is answered; a frame cut inside
  // its extended length waits for the rest.
  SendAll(peer, MakeFrame(2, false, Bytes("ab"), false));
  SendAll(peer, MakeFrame(0, false, Bytes("cd"), false));
  SendAll(peer, MakeFrame(0, true, Bytes("ef"), false));
  SendAll(peer, MakeFrame(9, true, Bytes("hi"), false));
  auto events = PumpUntil([](auto& e) { return !e.empty(); }, 3);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, Bytes("abcdef"));
  Frame pong = ReadFrame(peer);
  EXPECT_EQ(pong.opcode, 10);
  EXPECT_TRUE(pong.masked);
  EXPECT_EQ(pong.payload, Bytes("hi"));
  std::vector<uint8_t> long200(200, 'z');
  auto cut = MakeFrame(2, true, long200, false);
  SendAll(peer, cut.data(), 3);
  EXPECT_TRUE(Pump(3).empty());
  SendAll(peer, cut.data() + 3, cut.size() - 3);
  events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, long200);
}

TEST_F(NetWebSocket, AWrongAcceptValueFailsTheClient) {
  int port = 0;
  int listener = RawListen(&port);
  int peer = -1;
  std::string request;
  std::thread t = ServeUpgrade(listener, &peer, &request, true);
  const int s = static_cast<int>(Num("network_create_socket", {Real(6)}));
  EXPECT_EQ(Num("network_connect_raw", {Real(s), Str("127.0.0.1"), Real(port)}), -1);
  t.join();
  EXPECT_NE(Log().find("'Sec-WebSocket-Accept' does not match the key"), std::string::npos);
  // The log shows the reply's first line only.
  EXPECT_EQ(Log().find("Sec-WebSocket-Accept: "), std::string::npos);
}

TEST_F(NetWebSocket, ServerAnswersAnIndependentClient) {
  const int server =
      static_cast<int>(Num("network_create_server_raw", {Real(6), Real(0), Real(4)}));
  int c = RawConnect(Network_LocalPort(server));
  const std::string key = PeerKey();
  SendAll(c, Bytes(UpgradeRequest("Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                                  "Sec-WebSocket-Key: " + key + "\r\n")));
  auto start = Clock::now();
  for (pollfd p{c, POLLIN, 0}; poll(&p, 1, 1) == 0 && Clock::now() - start < std::chrono::seconds(2);)
    Network_Tick();
  std::string reply = ReadHead(c);
  EXPECT_EQ(reply.rfind("HTTP/1.1 101", 0), 0u);
  EXPECT_EQ(Header(reply, "Sec-WebSocket-Accept"), PeerAccept(key));
  auto events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 1);
  const int client = events[0].socket;
  // The server's frames are not masked.
  const int b = Buf(std::string("to peer"));
  Num("network_send_raw", {Real(client), Real(b), Real(7)});
  Frame f = ReadFrame(c);
  EXPECT_FALSE(f.masked);
  EXPECT_EQ(f.payload, Bytes("to peer"));
  // Masked fragments from the client come out as one message.
  SendAll(c, MakeFrame(2, false, Bytes("one "), true));
  SendAll(c, MakeFrame(0, false, Bytes("two "), true));
  SendAll(c, MakeFrame(0, true, Bytes("three"), true));
  events = PumpUntil([](auto& e) { return !e.empty(); }, 3);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, Bytes("one two three"));
  EXPECT_EQ(events[0].id, client);
}

TEST_F(NetWebSocket, ServerRefusesMalformedUpgrades) {
  const std::string key = "Sec-WebSocket-Key: " + PeerKey() + "\r\n";
  struct Case {
    std::string lines;
    const char* reason;
  } cases[] = {
      {"upgrade: websocket\r\nConnection: Upgrade\r\n" + key, "'Upgrade' was not sent"},
      {"Upgrade:websocket\r\nConnection: Upgrade\r\n" + key, "'Upgrade' is not 'websocket'"},
      {"Upgrade: websocket\r\nConnection: Upgrade\r\n", "'Sec-WebSocket-Key' was not sent"},
      {"Upgrade: websocket\r\nConnection: close\r\n" + key,
       "'Connection' does not contain 'Upgrade'"},
  };
  const int server =
      static_cast<int>(Num("network_create_server_raw", {Real(6), Real(0), Real(4)}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    log_.text.clear();
    int fd = RawConnect(Network_LocalPort(server));
    SendAll(fd, Bytes(UpgradeRequest(c.lines)));
    EXPECT_TRUE(ClosedByPeer(fd));
    EXPECT_TRUE(Pump(2).empty());
    EXPECT_NE(Log().find(std::string("WS handshake failed (") + c.reason + ")"), std::string::npos);
  }
  // Not HTTP at all: the reason and the first line only.
  log_.text.clear();
  int fd = RawConnect(Network_LocalPort(server));
  SendAll(fd, Bytes("HELO\r\nSecret: hunter2\r\n\r\n"));
  EXPECT_TRUE(ClosedByPeer(fd));
  EXPECT_NE(Log().find("(first packet isn't a HTTP request)"), std::string::npos);
  EXPECT_NE(Log().find("Request data: H E L O\n"), std::string::npos);
  EXPECT_EQ(Log().find("hunter2"), std::string::npos);
}

TEST_F(NetWebSocket, RuntimeClientAndServerExchangeFramedPackets) {
  const int server = static_cast<int>(Num("network_create_server", {Real(6), Real(0), Real(4)}));
  const int s = static_cast<int>(Num("network_create_socket", {Real(6)}));
  // The synchronous connect polls the server while it waits, so both ends run here.
  ASSERT_EQ(Num("network_connect", {Real(s), Str("localhost"), Real(Network_LocalPort(server))}),
            0);
  auto events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 1);
  const int accepted = events[0].socket;
  const int up = Buf(std::string("client to server"));
  EXPECT_EQ(Num("network_send_packet", {Real(s), Real(up), Real(16)}), 2 + 4 + 12 + 16);
  const int down = Buf(std::string("server to client"));
  EXPECT_EQ(Num("network_send_packet", {Real(accepted), Real(down), Real(16)}), 2 + 12 + 16);
  events = PumpUntil([](auto& e) { return e.size() >= 2; });
  ASSERT_EQ(events.size(), 2u);
  for (const Event& e : events) {
    if (e.id == accepted) EXPECT_EQ(e.bytes, Bytes("client to server"));
    else if (e.id == s) EXPECT_EQ(e.bytes, Bytes("server to client"));
    else ADD_FAILURE() << "event for " << e.id;
  }
}

}  // namespace

namespace {

using namespace nettest;

// With non-blocking connects the upgrade and the handshake run frame by frame; the completion
// posts the one outcome.
TEST_F(NetWebSocket, NonBlockingClientUpgradesAndShakesHandsFrameByFrame) {
  const int server = static_cast<int>(Num("network_create_server", {Real(6), Real(0), Real(4)}));
  Num("network_set_config", {Real(1), Real(1)});
  const int s = static_cast<int>(Num("network_create_socket", {Real(6)}));
  EXPECT_EQ(Num("network_connect_async", {Real(s), Str("127.0.0.1"), Real(Network_LocalPort(server))}),
            s);
  auto events = PumpUntil([](auto& e) { return CountType(e, 4) > 0 && CountType(e, 1) > 0; });
  ASSERT_EQ(CountType(events, 4), 1u);
  EXPECT_EQ(OfType(events, 4)[0].succeeded, 1);
  ASSERT_EQ(CountType(events, 1), 1u);
  const int b = Buf(std::string("async"));
  Num("network_send_packet", {Real(s), Real(b), Real(5)});
  events = PumpUntil([](auto& e) { return !e.empty(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, Bytes("async"));
  EXPECT_NE(Log().find("Starting WebSocket handshake for socket(1)"), std::string::npos);
}

}  // namespace
