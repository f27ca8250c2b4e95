// The socket object: handles, connects, sends, reads and delivery of received packets.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "data/buffer_table.h"
#include "data/timing.h"
#include "net_internal.h"
#include "platform/clock.h"

namespace {

int64_t (*g_clock)() = nullptr;

int64_t RealMicros() {
  return Platform_MonotonicMicros();
}

}  // namespace

NetworkState& Net() {
  static NetworkState state;
  return state;
}

int64_t Network_Now() {
  return g_clock != nullptr ? g_clock() : Timing_Time();
}

void Network_ResetSettings() {
  const bool started = Net().started;
  Net() = NetworkState{};
  Net().started = started;
}

void Network_SetClock(int64_t (*now)()) {
  g_clock = now;
}
void Network_SetDebug(bool on) {
  Net().debug = on;
}
void Network_SetMaxMessageSize(int64_t bytes) {
  Net().maxMessage = bytes > 0 ? bytes : int64_t{16} << 20;
}
int64_t Network_MaxMessageSize() {
  return Net().maxMessage;
}
void Network_SetBindLoopbackOnly(bool on) {
  Net().bindLoopbackOnly = on;
}

uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void WriteLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Socket_Startup() {
  if (Net().started) return;
  Net().started = true;
  Socket_PlatformStartup();
}

void Socket_LogWSAError(int32_t code) {
  const char* text = nullptr;
  switch (code) {
    case 10004: text = "Error (WSAEINTR): interrupted system call\n"; break;
    case 10009: text = "Error (WSAEBADF): bad file number\n"; break;
    case 10013: text = "Error (WSAEACCES): permission denied\n"; break;
    case 10014: text = "Error (WSAEFAULT): bad address\n"; break;
    case 10022: text = "Error (WSAEINVAL): invalid argument\n"; break;
    case 10024: text = "Error (WSAEMFILE): too many open files\n"; break;
    case 10035: text = "Error (WSAEWOULDBLOCK): operation would block\n"; break;
    case 10036: text = "Error (WSAEINPROGRESS): operation now in progress\n"; break;
    case 10037: text = "Error (WSAEALREADY): operation already in progress\n"; break;
    case 10038: text = "Error (WSAENOTSOCK): socket operation on non-socket\n"; break;
    case 10039: text = "Error (WSAEDESTADDRREQ): destination address required\n"; break;
    case 10040: text = "Error (WSAEDESTADDRREQ): message too long\n"; break;
    case 10041: text = "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"; break;
    case 10042:
      text = "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n";
      break;
    case 10043: text = "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"; break;
    case 10045: text = "Error (WSAEOPNOTSUPP): operation not supported on socket\n"; break;
    case 10060: text = "Error (WSAETIMEDOUT): Connection timed out.\n"; break;
    case 10061: text = "Error (WSAECONNREFUSED): Connection refused.\n"; break;
    case 10108: text = "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"; break;
    default: return;
  }
  DebugConsole->Print("%s", text);
}

void Socket_HexDump(const uint8_t* data, int64_t length) {
  for (int64_t row = 0; row < length; row += 16) {
    char line[256];
    int at = snprintf(line, sizeof line, "%08x :: ", static_cast<unsigned>(row));
    int64_t end = std::min<int64_t>(row + 16, length);
    for (int64_t i = row; i < end; ++i)
      at += snprintf(line + at, sizeof line - at, " %02x", data[i]);
    at += snprintf(line + at, sizeof line - at, "\t");
    for (int64_t i = row; i < end; ++i) {
      char c = static_cast<char>(data[i]);
      bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      at += snprintf(line + at, sizeof line - at, " %c", plain ? c : '.');
    }
    DebugConsole->Print("%s\n", line);
  }
}

bool Socket_ResolveToText(const char* host, char* out, size_t size) {
  uint32_t addr = 0;
  int rc = Socket_Resolve(host, &addr);
  if (rc != 0) {
    Net().lastSocketResult = rc;
    return false;
  }
  Socket_FormatAddress(addr, out, size);
  return true;
}

// --- CarryBuffer -----------------------------------------------------------------------------

const uint8_t* CarryBuffer::Prepend(const uint8_t* bytes, int64_t n, int64_t* total) {
  if (pending == 0) {
    *total = n;
    return bytes;
  }
  *total = pending + n;
  if (n > 0) {
    // The pending bytes move to the store's front (once per carried unit: a unit that is still
    // short after this read is kept from the front), then the new bytes follow them.
    const uint8_t* begin = store.data();
    std::vector<uint8_t> inside;  // new bytes that lie in the store itself are copied first
    if (bytes >= begin && bytes < begin + store.size()) {
      inside.assign(bytes, bytes + n);
      bytes = inside.data();
    }
    if (head > 0) {
      memmove(store.data(), store.data() + head, static_cast<size_t>(pending));
      copied += pending;
      head = 0;
    }
    if (static_cast<int64_t>(store.size()) < pending + n)
      store.resize(static_cast<size_t>(pending + n));
    memcpy(store.data() + pending, bytes, static_cast<size_t>(n));
    copied += n;
  }
  pending = 0;
  return store.data() + head;
}

void CarryBuffer::Store(const uint8_t* start, int64_t n) {
  pending = n < 0 ? 0 : n;
  if (pending == 0) {
    head = 0;
    return;
  }
  const uint8_t* begin = store.data();
  if (start >= begin && start < begin + store.size()) {
    head = start - begin;
    return;
  }
  if (static_cast<int64_t>(store.size()) < n) store.resize(static_cast<size_t>(n));
  memcpy(store.data(), start, static_cast<size_t>(n));
  copied += n;
  head = 0;
}

// --- kzSocket --------------------------------------------------------------------------------

kzSocket::kzSocket(int32_t kind) : kind(kind) {
  Net().lastSocketResult = 0;
}

kzSocket::kzSocket(int handle, int32_t kind, bool allocate) : handle(handle), kind(kind) {
  Net().lastSocketResult = 0;
  if (allocate) AllocReceiveBlock(4096);
}

kzSocket::~kzSocket() {
  Close();
  Socket_CloseHandle(broadcastHandle);
  broadcastHandle = -1;
}

int kzSocket::CreateHandle() {
  if (handle >= 0) return 0;
  handle = Socket_Create(kind == kSocketUdp);
  return handle >= 0 ? 0 : -1;
}

int kzSocket::Open() {
  if (kind != kSocketTcp && kind != kSocketWebSocket && kind != kSocketUdp) return -1;
  handle = Socket_Create(kind == kSocketUdp);
  if (handle < 0) {
    DebugConsole->Print("Error: Can't create socket\n");
    return -1;
  }
  if (kind != kSocketUdp) {
    if (Socket_SetNoDelay(handle, true) != 0) {
      DebugConsole->Print("Error (0x%8x): Could not set socket option\n", Socket_LastError());
      return -1;
    }
    if (Socket_SetLinger(handle, debugLink, 0) != 0) {
      DebugConsole->Print("Error (0x%08x): Could not set socket option\n", Socket_LastError());
      return -1;
    }
  }
  if (Socket_SetNonBlocking(handle, true) != 0)
    DebugConsole->Print("Error: Can't put socket into ASYNC mode\n");
  return SetTimeouts(receiveTimeout, sendTimeout);
}

int kzSocket::Bind(uint32_t addr, int32_t bindPort) {
  SocketAddress at{addr, bindPort};
  int r = Socket_Bind(handle, at);
  if (r != 0) {
    DebugConsole->Print("Error (0x%8x): Can't bind port\n", Socket_LastError());
    DebugConsole->Print("Setting SO_REUSEADDR and retrying...");
    Socket_SetReuseAddress(handle, true);
    r = Socket_Bind(handle, at);
    if (r != 0)
      DebugConsole->Print("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n",
                          Socket_LastError());
  }
  return r;
}

int kzSocket::Listen(int backlog) {
  int r = Socket_Listen(handle, backlog);
  if (r != 0) DebugConsole->Print("Error: Can't listen to socket\n");
  return r;
}

int kzSocket::Accept() {
  int h = Socket_Accept(handle, &peer);
  if (h < 0) Socket_LogWSAError(Socket_LastError());
  return h;
}

void kzSocket::Close() {
  Socket_CloseHandle(handle);
  handle = -1;
  inputFailed = false;
  packetCarry.Clear();
  wsCarry.Clear();
  wsLength = 0;
}

int kzSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
  receiveTimeout = receiveMs;
  sendTimeout = sendMs;
  if (handle < 0) return -1;
  int r = Socket_SetReceiveTimeout(handle, receiveMs);
  if (r != 0) return r;
  return Socket_SetSendTimeout(handle, sendMs);
}

int kzSocket::SetAbortiveClose() {
  int r = handle >= 0 ? Socket_SetLinger(handle, true, 0) : -1;
  if (r != 0)
    DebugConsole->Print("Error (0x%08x): Could not set socket option\n", Socket_LastError());
  return r;
}

int kzSocket::Connect(const char* host, int32_t toPort) {
  uint32_t addr = 0;
  int rc = Socket_Resolve(host, &addr);
  if (rc != 0) {
    Net().lastSocketResult = rc;
    return -1;
  }
  Socket_FormatAddress(addr, addressText, sizeof addressText);
  port = toPort;
  if (handle < 0 && CreateHandle() != 0) return -1;
  Socket_SetNoDelay(handle, true);
  if (Socket_SetLinger(handle, true, 0) != 0)
    DebugConsole->Print("Error (0x%08x): Could not set socket option\n", Socket_LastError());
  int nb = Socket_SetNonBlocking(handle, true);
  if (nb != 0) DebugConsole->Print("ioctlsocket failed with error: %ld\n", static_cast<long>(nb));
  int c = Socket_Connect(handle, SocketAddress{addr, toPort});
  if (c < 0) {
    int32_t err = Socket_LastError();
    Net().lastSocketResult = -1;
    DebugConsole->Print("Error (0x%8x): Could not set socket option\n", err);
    Close();
    return -1;
  }
  Net().lastSocketResult = 0;
  if (Net().asyncConnect) {
    connectPending = true;
    connectStart = Network_Now();
    return 0;
  }
  // Synchronous: wait for the connect to end, at most the connect time-out.
  const int64_t deadline = RealMicros() + int64_t{Net().connectTimeoutMs} * 1000;
  for (;;) {
    SocketPollEntry e;
    e.handle = handle;
    e.wantWrite = true;
    int64_t left = (deadline - RealMicros()) / 1000;
    if (left < 0) left = 0;
    int ready = Socket_Poll(&e, 1, static_cast<int32_t>(std::min<int64_t>(left, 100)));
    if (ready > 0) {
      // A refused or failed connect is ready too: its pending error tells them apart.
      if (Socket_TakePendingError(handle) != 0) {
        Close();
        return -1;
      }
      Socket_SetNonBlocking(handle, false);
      return 0;
    }
    if (RealMicros() >= deadline) break;
  }
  DebugConsole->Print("Socket timeout connecting\n");
  Close();
  return -1;
}

void kzSocket::PollConnect() {
  if (connectPending) {
    SocketPollEntry e;
    e.handle = handle;
    e.wantWrite = true;
    if (handle >= 0 && Socket_Poll(&e, 1, 0) > 0) {
      connectStart = 0;
      connectPending = false;
      if (Socket_TakePendingError(handle) != 0) {
        // Refused or unreachable: the one outcome is a failure, now.
        Close();
        Network_PostConnectResultEvent(id, false);
        return;
      }
      if (handshakeAfterConnect) {
        handshakeState = kHsNotStarted;
        handshakeActive = true;
      } else {
        Network_PostConnectResultEvent(id, true);
      }
    } else if (Network_Now() - connectStart > int64_t{Net().connectTimeoutMs} * 1000) {
      connectStart = 0;
      connectPending = false;
      DebugConsole->Print("Socket timeout connecting\n");
      Close();
      Network_PostConnectResultEvent(id, false);
      return;
    }
  }
  if (handshakeActive) {
    int r = ProcessTKSHandshake();
    if (r == kHsFailed) {
      connectStart = 0;
      connectPending = false;
      Close();
      handshakeActive = false;
      Network_PostConnectResultEvent(id, false);
    } else if (r == kHsCompleted) {
      handshakeActive = false;
      Network_PostConnectResultEvent(id, true);
    }
  }
}

int64_t kzSocket::Send(const void* data, int64_t length) {
  if (handle < 0 || length < 0) return -1;
  return Socket_SendBytes(handle, data, static_cast<size_t>(length));
}

int kzSocket::SendTo(const char* host, int32_t toPort, const void* data, int64_t length) {
  uint32_t addr = 0;
  int rc = Socket_Resolve(host, &addr);
  if (rc != 0) {
    Net().lastSocketResult = rc;
    return -1;
  }
  if (handle < 0) return -2;
  int64_t n = Socket_SendTo(handle, data, static_cast<size_t>(length), SocketAddress{addr, toPort});
  if (n < 0) {
    Socket_LogWSAError(Socket_LastError());
    return -2;
  }
  return n < length ? -3 : 0;
}

int64_t kzSocket::SendUdp(const char* host, int32_t toPort, const void* data, int64_t length,
                          bool header) {
  const int64_t total = length + (header ? kPacketHeaderSize : 0);
  if (static_cast<int64_t>(staging.size()) < total) staging.resize(static_cast<size_t>(total));
  uint8_t* at = staging.data();
  if (header) {
    WriteLE32(at, kPacketMagic);
    WriteLE32(at + 4, kPacketHeaderSize);
    WriteLE32(at + 8, static_cast<uint32_t>(length));
    at += kPacketHeaderSize;
  }
  if (length > 0) memcpy(at, data, static_cast<size_t>(length));
  int r = SendTo(host, toPort, staging.data(), total);
  return r < 0 ? r : total;
}

int kzSocket::SendBroadcast(int32_t toPort, const void* data, int64_t length) {
  if (broadcastHandle < 0) {
    broadcastHandle = Socket_Create(true);
    if (broadcastHandle < 0) return -1;
    Socket_SetBroadcast(broadcastHandle, true);
  }
  int64_t n = Socket_SendTo(broadcastHandle, data, static_cast<size_t>(length),
                            SocketAddress{0xFFFFFFFFu, toPort});
  if (n < 0) {
    Socket_LogWSAError(Socket_LastError());
    return -2;
  }
  return n < length ? -3 : 0;
}

int64_t kzSocket::ReadUpTo(int64_t count) {
  if (recv.empty() || handle < 0) return 0;
  int64_t got = 0;
  int64_t available;
  while (got < count && (available = BytesAvailable()) > 0) {
    int64_t space = static_cast<int64_t>(recv.size()) - got;
    if (available > space) recv.resize(recv.size() + static_cast<size_t>(available - space + 16384));
    int64_t want = std::min<int64_t>(count - got, static_cast<int64_t>(recv.size()) - got);
    int64_t n = Socket_RecvBytes(handle, recv.data() + got, static_cast<size_t>(want));
    if (n <= 0) break;
    got += n;
  }
  return got;
}

void kzSocket::FailInput(const char* what, uint64_t size) {
  if (!inputFailed)
    DebugConsole->Print("Socket(%d): %s of %llu bytes is over the limit of %lld; closing.\n", id,
                        what, static_cast<unsigned long long>(size),
                        static_cast<long long>(Net().maxMessage));
  inputFailed = true;
}

bool kzSocket::ReadStream(kzServer* server) {
  int64_t available = BytesAvailable();
  if (available <= 0) return false;
  int64_t n = ReadUpTo(available);
  if (n <= 0) return false;
  CutRead(n, [&](const uint8_t* packet, int64_t packetLength) {
    if (server != nullptr)
      server->HandleClientData(this, packet, packetLength);
    else
      DeliverData(packetLength, packet);
  });
  if (inputFailed) {
    if (server != nullptr) return false;  // the server drops it as gone
    Close();
  }
  return true;
}

int64_t Network_CutReads(int32_t kind, const std::vector<std::vector<uint8_t>>& reads,
                         const std::function<void(const uint8_t*, int64_t)>& take) {
  kzSocket socket(kind);
  for (const std::vector<uint8_t>& read : reads) {
    if (socket.inputFailed) break;
    socket.recv.assign(read.begin(), read.end());  // as a read leaves it in the receive block
    socket.CutRead(static_cast<int64_t>(read.size()), take);
  }
  return socket.packetCarry.copied + socket.wsCarry.copied;
}

void kzSocket::ReadDatagrams() {
  if (handle < 0 || recv.empty()) return;
  // Bounded per pass, so a flooding peer cannot hold the frame.
  for (int pass = 0; pass < 4096; ++pass) {
    int64_t queued = BytesAvailable();
    if (queued > static_cast<int64_t>(recv.size())) recv.resize(recv.size() + 32768);
    SocketAddress from;
    int64_t n = Socket_RecvFrom(handle, recv.data(), recv.size(), &from);
    if (n < 0) break;     // nothing more waiting
    if (n == 0) continue;  // an empty datagram: consumed and dropped
    Socket_FormatAddress(from.addr, addressText, sizeof addressText);
    port = from.port;
    if (reliable) {
      const uint8_t* payload;
      int64_t payloadLength;
      std::vector<uint8_t> copy(recv.begin(), recv.begin() + n);
      if (Reliable_Receive(id, copy.data(), n, addressText, port, from.addr, &payload,
                           &payloadLength))
        DeliverData(payloadLength, payload);
    } else {
      DeliverData(n, recv.data());
    }
    if (handle < 0) break;
  }
}

int64_t kzSocket::ReadSync(int32_t timeoutMs, int64_t count, const uint8_t** at) {
  const bool decode = kind == kSocketWebSocket && handshakeState != kHsAwaitUpgrade;
  const int64_t start = RealMicros();
  int64_t result = 0;
  *at = recv.data();
  for (;;) {
    int64_t want = count;
    if (decode) want += count >= 65536 ? 10 : count >= 126 ? 4 : 2;
    int64_t n = ReadUpTo(want);
    if (decode) {
      const uint8_t* cursor = recv.data();
      const uint8_t* message = nullptr;
      int64_t length = 0;
      if (DecodeWebSocketFrame(&cursor, recv.data() + n, &message, &length)) {
        // Keep the message where the caller can read it: the delivery block.
        delivery.assign(message, message + length);
        *at = delivery.data();
        result = length;
      }
    } else {
      *at = recv.data();
      result = n;
    }
    if (result > 0) return result;
    if (handle < 0) return 0;
    Network_PollServers();
    if (RealMicros() - start > int64_t{timeoutMs} * 1000) break;
    // Wait for bytes, at most 1 ms a pass.
    SocketPollEntry e;
    e.handle = handle;
    e.wantRead = true;
    Socket_Poll(&e, 1, timeoutMs > 0 ? 1 : 0);
  }
  if (timeoutMs > 0) DebugConsole->Print("Socket(%d): Synchronous read timed out.\n", id);
  return 0;
}

void kzSocket::DeliverData(int64_t length, const uint8_t* data) {
  if (data == nullptr) data = recv.data();
  if (length < 0) return;
  if (Net().debug) {
    DebugConsole->Print("RCV : ");
    Socket_HexDump(data, length);
  }
  delivery.assign(data, data + length);
  const uint8_t* payload = delivery.data();
  if (length >= kPacketHeaderSize && ReadLE32(payload) == kPacketMagic &&
      ReadLE32(payload + 4) == kPacketHeaderSize) {
    // The header's length is clipped to the bytes that came with it.
    int64_t said = ReadLE32(payload + 8);
    length = std::min<int64_t>(said, length - kPacketHeaderSize);
    payload += kPacketHeaderSize;
  }
  // A connection with no table entry (a debugger link) has no one to post data to.
  if (id < 0 || id >= kSocketTableSize) return;
  if (length > BUFFER_MAX_SIZE) return;
  int32_t buffer = Buffer_Create(static_cast<int32_t>(length), 0 /* buffer_fixed */, 1);
  if (buffer < 0) return;
  if (IBuffer* b = Buffer_Get(buffer); b != nullptr && length > 0 && b->data != nullptr)
    memcpy(b->data, payload, static_cast<size_t>(length));
  Network_PostDataEvent(id, buffer, static_cast<int32_t>(length));
}

void kzSocket::UpdatePeerAddress() {
  SocketAddress a;
  if (!Socket_PeerAddress(handle, &a)) return;
  Socket_FormatAddress(a.addr, addressText, sizeof addressText);
  otherPort = a.port;
}
