// Inner types of networking: the socket object, the server and its client set, the carry
// buffers, the table and the shared state. Every table socket is touched under SocketMutex.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/lock.h"
#include "net/network.h"
#include "platform/socket.h"

// Packet framing words.
inline constexpr uint32_t kPacketMagic = 0xDEADC0DE;
inline constexpr uint32_t kPacketHeaderSize = 12;
inline constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
inline constexpr uint32_t kDebugPacketWord1 = 44;
inline constexpr char kGreeting[] = "TK:Studio-Connect";  // 17 characters + the zero byte
inline constexpr int32_t kGreetingSize = 18;
inline constexpr uint32_t kReplyWord0 = 0xCAFEBABE;
inline constexpr uint32_t kReplyWord1 = 0xDEADB00B;
inline constexpr uint32_t kReplyLength = 16;  // the client's login reply, its third word
inline constexpr uint32_t kAckWord0 = 0xDEAFBEAD;
inline constexpr uint32_t kAckWord1 = 0xF00DBEEB;

// Socket kinds.
enum SocketKind : int32_t {
  kSocketTcp = 0,
  kSocketUdp = 1,
  kSocketBluetooth = 2,
  kSocketKind3 = 3,
  kSocketKind4 = 4,
  kSocketKind5 = 5,
  kSocketWebSocket = 6,
};
inline bool Kind_IsDatagram(int32_t kind) {
  return kind == kSocketUdp || kind == kSocketKind4 || kind == kSocketKind5;
}

// Connection states of accepted sockets.
enum ConnState : int32_t {
  kConnNew = 0,
  kConnAwaitReply = 1,
  kConnEstablished = 2,
  kConnClosed = 3,
  kConnAwaitUpgrade = 4,
};

// Client handshake states and results.
enum HandshakeState : int32_t {
  kHsNotStarted = 0,
  kHsAwaitGreeting = 1,
  kHsIdle = 2,
  kHsAwaitAck = 3,
  kHsAwaitUpgrade = 4,
};
enum HandshakeResult : int32_t { kHsFailed = 0, TKS_HANDSHAKE_PENDING = 1, kHsCompleted = 2 };

uint32_t ReadLE32(const uint8_t* p);
void WriteLE32(uint8_t* p, uint32_t v);

// Bytes left over from one read, put in front of the next. The pending bytes begin at `head`
// in the store: when a unit is cut from the store's bytes, the rest stays where it lies, so
// cutting many units out of one read that followed a carried unit costs the read's bytes once,
// not once per unit.
struct CarryBuffer {
  std::vector<uint8_t> store;
  int64_t head = 0;
  int64_t pending = 0;
  int64_t copied = 0;  // bytes copied or moved into the store so far (tests count them)
  // The bytes with the pending ones in front (the pending count becomes 0).
  const uint8_t* Prepend(const uint8_t* bytes, int64_t n, int64_t* total);
  // Keeps n unconsumed bytes as the pending ones; bytes already in the store are not moved.
  void Store(const uint8_t* start, int64_t n);
  void Clear() { head = pending = 0; }
};

class kzServer;

class kzSocket {
 public:
  explicit kzSocket(int32_t kind);
  kzSocket(int handle, int32_t kind, bool allocate);
  ~kzSocket();
  kzSocket(const kzSocket&) = delete;
  kzSocket& operator=(const kzSocket&) = delete;

  void AllocReceiveBlock(int32_t size) { recv.assign(static_cast<size_t>(size), 0); }
  int CreateHandle();
  int Open();
  int Bind(uint32_t addr, int32_t port);
  int Listen(int backlog);
  int Accept();
  void Close();
  int SetTimeouts(int32_t receiveMs, int32_t sendMs);
  int SetAbortiveClose();

  int Connect(const char* host, int32_t port);
  void PollConnect();

  int64_t Send(const void* data, int64_t length);
  int64_t SendFramed(const void* data, int64_t length);
  int64_t SendWebSocketFrame(const void* data, int64_t length, bool withHeader);
  int64_t SendWebSocketControl(int opcode, const uint8_t* data, int64_t length);
  int SendTo(const char* host, int32_t port, const void* data, int64_t length);
  int64_t SendUdp(const char* host, int32_t port, const void* data, int64_t length, bool header);
  int SendBroadcast(int32_t port, const void* data, int64_t length);

  int64_t BytesAvailable() const { return Socket_BytesAvailable(handle); }
  int64_t ReadUpTo(int64_t count);
  bool ReadStream(kzServer* server);
  // Cuts the first n bytes of the receive block into packets where they lie (WebSocket frames
  // decoded first), handing each to take(packet, length) until none is left or the connection
  // failed or was dropped; the unit the bytes end inside waits in the carry buffers.
  template <typename Take>
  void CutRead(int64_t n, Take take);
  void ReadDatagrams();
  // Bytes obtained (0 for none); *at points at them.
  int64_t ReadSync(int32_t timeoutMs, int64_t count, const uint8_t** at);
  void DeliverData(int64_t length, const uint8_t* data);
  void UpdatePeerAddress();

  // Packet extraction and WebSocket decoding over one read; false when none is left. The bytes
  // of a unit the read ends inside (a packet, a header, the login reply) wait in the carry
  // buffer for the next read.
  bool ExtractPacket(const uint8_t** cursor, const uint8_t* end, const uint8_t** packet,
                     int64_t* length);
  bool DecodeWebSocketFrame(const uint8_t** cursor, const uint8_t* end, const uint8_t** message,
                            int64_t* length);

  // Client handshake.
  int ProcessTKSHandshake();
  bool ProcessTKSHandshakeData1(int32_t timeoutMs, const uint8_t* bytes, int64_t length);
  bool ProcessTKSHandshakeData2(int32_t timeoutMs);
  int64_t SendWebSocketUpgrade(const char* host);
  int ReadWebSocketUpgradeReply(int32_t timeoutMs, bool wantHs);

  // Closes the connection after a peer broke a limit (logged).
  void FailInput(const char* what, uint64_t size);

  int handle = -1;
  int broadcastHandle = -1;
  int32_t kind = kSocketTcp;
  SocketAddress peer;
  int32_t connState = kConnNew;
  bool debugLink = false;
  bool connectPending = false;
  bool handshakeAfterConnect = false;
  bool wantHandshake = false;
  bool handshakeActive = false;
  bool reliable = false;
  bool inputFailed = false;  // a peer broke a size limit: the connection is being dropped
  bool dropQuietly = false;  // its server refused it (handshake or upgrade): freed, no event
  bool readyMark = false;    // reported readable by the server's current poll
  int32_t handshakeState = kHsNotStarted;
  int64_t handshakeStart = 0;
  int64_t connectStart = 0;
  std::vector<uint8_t> recv;      // receive block
  std::vector<uint8_t> staging;   // send staging block
  std::vector<uint8_t> delivery;  // private copy of a packet being delivered
  CarryBuffer packetCarry;
  CarryBuffer wsCarry;
  int32_t id = -1;
  char addressText[64] = {};
  int32_t port = 0;
  int32_t otherPort = 0;
  int32_t receiveTimeout = 120;
  int32_t sendTimeout = 120;
  kzServer* owner = nullptr;
  std::vector<uint8_t> wsMessage;
  int64_t wsLength = 0;
  std::string wsExpectedAccept;  // the Sec-WebSocket-Accept value the client waits for
};

template <typename Take>
void kzSocket::CutRead(int64_t n, Take take) {
  // Nothing below reads into the receive block again, so messages and packets are cut in place.
  const uint8_t* cursor = recv.data();
  const uint8_t* end = cursor + n;
  const uint8_t* message;
  int64_t messageLength;
  while (!inputFailed && !dropQuietly && DecodeWebSocketFrame(&cursor, end, &message, &messageLength)) {
    const uint8_t* mc = message;
    const uint8_t* me = message + messageLength;
    const uint8_t* packet;
    int64_t packetLength;
    while (!inputFailed && !dropQuietly && ExtractPacket(&mc, me, &packet, &packetLength))
      take(packet, packetLength);
  }
}

// The sockets a server polls: pointer slots and the handles list.
struct kzClientSet {
  static constexpr int32_t kCapacity = 1024;
  std::array<kzSocket*, kCapacity> slots{};
  std::vector<int> handles;
  void Add(kzSocket* socket);
  bool Remove(kzSocket* socket);
};

class kzServer {
 public:
  explicit kzServer(bool raw);
  ~kzServer();
  kzServer(const kzServer&) = delete;
  kzServer& operator=(const kzServer&) = delete;

  int Init(int32_t kind, int32_t port, int32_t maximum, bool debugger);
  void Process();
  void HandleClientData(kzSocket* client, const uint8_t* bytes, int64_t length);
  void HandleWebSocketUpgrade(kzSocket* client, const uint8_t* bytes, int64_t length);
  bool RemoveClient(kzSocket* socket);
  void SetId(int32_t index);

  kzSocket* listener = nullptr;
  kzClientSet clients;
  std::vector<uint8_t> recv;
  int32_t id = -1;
  bool raw = false;
  bool debugger = false;
  int32_t kind = kSocketTcp;
  int32_t maximum = kMaxServerClients;
  int32_t clientCount = 0;

 private:
  void ProcessStream();
  void ProcessDatagrams();
  void AcceptOne();
  void Refuse(kzSocket* socket);
  void ClientGone(kzSocket* socket);
};

// --- Table -----------------------------------------------------------------------------------

struct SocketTableEntry {
  bool inUse = false;
  bool accepted = false;
  kzSocket* socket = nullptr;
  kzServer* server = nullptr;
};

CMutex& SocketMutex();
class SocketMutex_Lock {
 public:
  SocketMutex_Lock() { SocketMutex().Lock(); }
  ~SocketMutex_Lock() { SocketMutex().Unlock(); }
  SocketMutex_Lock(const SocketMutex_Lock&) = delete;
  SocketMutex_Lock& operator=(const SocketMutex_Lock&) = delete;
};

SocketTableEntry& Network_Entry(int32_t index);
int32_t AllocSocket();
void FreeSocket(int32_t index);
int32_t FreeSocket(kzSocket* socket);
// The entry's socket, or its server's listening socket; null when neither.
kzSocket* Network_EntrySocket(int32_t index);
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maximum, bool raw);
int64_t Network_SendUdp(int32_t index, const char* host, int32_t port, const uint8_t* data,
                        int64_t size, bool header);

// --- Shared state ----------------------------------------------------------------------------

struct NetworkState {
  int32_t lastSocketResult = 0;
  bool asyncConnect = false;
  int32_t connectTimeoutMs = 50000;
  bool started = false;
  bool debug = false;
  bool bindLoopbackOnly = false;
  int64_t maxMessage = int64_t{16} << 20;
};
NetworkState& Net();
void Socket_Startup();
int64_t Network_Now();
void Socket_LogWSAError(int32_t code);
void Socket_HexDump(const uint8_t* data, int64_t length);
// A dotted IPv4 text for a host name, false when it does not resolve.
bool Socket_ResolveToText(const char* host, char* out, size_t size);

// --- Events ----------------------------------------------------------------------------------

void Network_PostConnectEvent(int32_t server, int32_t client, int32_t port, int32_t otherPort,
                              const char* ip, bool connected);
void Network_PostDataEvent(int32_t socket, int32_t buffer, int32_t size);
void Network_PostConnectResultEvent(int32_t socket, bool succeeded);

// --- Debugger link (seam) --------------------------------------------------------------------

void Debug_ProcessPacket(kzSocket* socket, const uint8_t* bytes, int32_t length);
void Debug_SetConnected(bool connected);
void Debug_CleanUp();
void Debug_DestroyDiscoverySocket();

// --- Reliable UDP ----------------------------------------------------------------------------

int64_t Reliable_Send(int32_t index, const char* host, int32_t port, const uint8_t* data,
                      int64_t size);
// The payload to deliver (start and length) or false.
bool Reliable_Receive(int32_t index, const uint8_t* datagram, int64_t length, const char* sender,
                      int32_t senderPort, uint32_t senderAddr, const uint8_t** payload,
                      int64_t* payloadLength);
void Reliable_Tick();
void Reliable_ForgetSocket(int32_t index);
void Reliable_Reset();

// --- Connect with handshake ------------------------------------------------------------------

int ConnectWrap(kzSocket* socket, const char* host, int32_t port, bool wantHandshake);
// XORs bytes with a 4-byte masking key, key index = byte index mod 4.
void WebSocket_Mask(uint8_t* bytes, int64_t length, const uint8_t key[4]);
// The WebSocket accept value for a key (base64 of the SHA-1 of key + the RFC 6455 GUID).
std::string WebSocket_AcceptFor(const char* key, size_t keyLength);
