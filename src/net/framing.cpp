// Packet framing and the TKS handshake: the header in front of framed packets, cutting packets
// out of stream reads, and the client side of the greeting / reply / acknowledgement exchange.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/console.h"
#include "net_internal.h"

int64_t kzSocket::SendFramed(const void* data, int64_t length) {
  if (Net().debug) {
    DebugConsole->Print("WRI : ");
    Socket_HexDump(static_cast<const uint8_t*>(data), length);
  }
  const int64_t total = length + kPacketHeaderSize;
  if (static_cast<int64_t>(staging.size()) < total) staging.resize(static_cast<size_t>(total));
  WriteLE32(staging.data(), kPacketMagic);
  WriteLE32(staging.data() + 4, kPacketHeaderSize);
  WriteLE32(staging.data() + 8, static_cast<uint32_t>(length));
  if (length > 0) memcpy(staging.data() + kPacketHeaderSize, data, static_cast<size_t>(length));
  return Send(staging.data(), total);
}

namespace {

// True when the n bytes agree with the words as far as both go: the bytes begin a unit whose
// head is those words (or are one whole).
bool HeadMatches(const uint8_t* bytes, int64_t n, std::initializer_list<uint32_t> words) {
  uint8_t head[16];
  int64_t size = 0;
  for (uint32_t w : words) {
    WriteLE32(head + size, w);
    size += 4;
  }
  return memcmp(bytes, head, static_cast<size_t>(std::min(n, size))) == 0;
}

}  // namespace

bool kzSocket::ExtractPacket(const uint8_t** cursor, const uint8_t* end, const uint8_t** packet,
                             int64_t* length) {
  int64_t total = 0;
  const uint8_t* start = packetCarry.Prepend(*cursor, end - *cursor, &total);
  if (total <= 0) return false;
  int64_t size = total;  // by default everything left is one packet
  int64_t whole = -1;    // the length of the unit the bytes begin with; -1: none
  if (connState == kConnAwaitReply) {
    // A server waiting for the client's login reply takes its 16 bytes as one unit; what
    // follows them is the connection's first data.
    if (HeadMatches(start, total, {kReplyWord0, kReplyWord1, kReplyLength})) whole = kReplyLength;
  } else if (total >= kPacketHeaderSize) {
    const uint32_t w0 = ReadLE32(start);
    const uint32_t w1 = ReadLE32(start + 4);
    const uint32_t w2 = ReadLE32(start + 8);
    if (w0 == kPacketMagic && w1 == kPacketHeaderSize) {
      if (int64_t{w2} > Net().maxMessage) {
        FailInput("Packet", w2);
        return false;
      }
      whole = int64_t{kPacketHeaderSize} + w2;
    } else if (w0 == kDebugPacketMagic && w1 == kDebugPacketWord1 && w2 >= kPacketHeaderSize) {
      // A length below the header's own size is no debugger header: those bytes are one packet.
      if (int64_t{w2} > Net().maxMessage) {
        FailInput("Debugger packet", w2);
        return false;
      }
      whole = w2;
    }
  } else if (HeadMatches(start, total, {kPacketMagic, kPacketHeaderSize}) ||
             HeadMatches(start, total, {kDebugPacketMagic, kDebugPacketWord1})) {
    // TCP keeps no message boundaries: the first bytes of a header wait for the rest of it.
    whole = kPacketHeaderSize;
  }
  if (whole >= 0) {
    if (total < whole) {
      packetCarry.Store(start, total);
      *cursor = end;
      return false;
    }
    size = whole;
  }
  *packet = start;
  *length = size;
  if (start == *cursor) {
    // The packet lies in the read itself; the next call starts behind it.
    *cursor += size;
  } else {
    // The packet began in the carry store, which now holds the whole read behind it: the rest
    // stays where it lies (nothing moves, so the packet's bytes too stay put until the next
    // read), and the next call takes it through Prepend.
    packetCarry.Store(start + size, total - size);
    *cursor = end;
  }
  return true;
}

// --- Client handshake ------------------------------------------------------------------------

namespace {

void CloseForHandshake(kzSocket* s) {
  s->Close();
}

}  // namespace

bool kzSocket::ProcessTKSHandshakeData1(int32_t timeoutMs, const uint8_t* bytes, int64_t length) {
  if (bytes == nullptr) length = ReadSync(timeoutMs, kGreetingSize, &bytes);
  if (length == kGreetingSize && memcmp(bytes, kGreeting, kGreetingSize) == 0) {
    uint8_t reply[kReplyLength];
    WriteLE32(reply, kReplyWord0);
    WriteLE32(reply + 4, kReplyWord1);
    WriteLE32(reply + 8, kReplyLength);
    WriteLE32(reply + 12, 0);
    if (kind == kSocketWebSocket)
      SendWebSocketFrame(reply, sizeof reply, false);
    else
      Send(reply, sizeof reply);
    return true;
  }
  if (length > 0 && bytes != nullptr) {
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    DebugConsole->Print("Process Handshake failed size %d expected %d returned %s\n",
                        static_cast<int>(length), kGreetingSize, text.c_str());
  } else {
    DebugConsole->Print("Process Handshake failed size %d expected %d returned NULL buffer\n",
                        static_cast<int>(length), kGreetingSize);
  }
  return false;
}

bool kzSocket::ProcessTKSHandshakeData2(int32_t timeoutMs) {
  const uint8_t* bytes = nullptr;
  int64_t n = ReadSync(timeoutMs, 12, &bytes);
  uint32_t w[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    if (n >= (i + 1) * 4) w[i] = ReadLE32(bytes + i * 4);
  if (n == 12 && w[0] == kAckWord0 && w[1] == kAckWord1 && w[2] == 12) {
    DebugConsole->Print("ProcessTKSHandshakeData2 returning true %d\n", id);
    return true;
  }
  DebugConsole->Print("ProcessTKSHandshakeData2 failed size %d expected %d SIG1 %d SIG2 %d Size %d\n",
                      static_cast<int>(n), 12, static_cast<int>(w[0]), static_cast<int>(w[1]),
                      static_cast<int>(w[2]));
  return false;
}

int kzSocket::ProcessTKSHandshake() {
  const int64_t now = Network_Now();
  const bool timedOut = now - handshakeStart > int64_t{Net().connectTimeoutMs} * 1000;
  switch (handshakeState) {
    case kHsNotStarted:
      handshakeStart = now;
      if (kind == kSocketWebSocket) {
        DebugConsole->Print("Starting WebSocket handshake for socket(%d) at t=%lld\n", id,
                            static_cast<long long>(handshakeStart));
        SendWebSocketUpgrade(addressText);
        handshakeState = kHsAwaitUpgrade;
      } else if (wantHandshake) {
        DebugConsole->Print("Starting TKS handshake for socket(%d) at t=%lld\n", id,
                            static_cast<long long>(handshakeStart));
        handshakeState = kHsAwaitGreeting;
      } else {
        DebugConsole->Print("ProcessTKSHandshake shouldn't happen %d\n", id);
        return kHsCompleted;
      }
      break;
    case kHsAwaitGreeting:
      if (BytesAvailable() >= kGreetingSize) {
        if (ProcessTKSHandshakeData1(0, nullptr, 0)) {
          DebugConsole->Print("Socket(%d): Handshake step 1 completed.\n", id);
          handshakeStart = now;
          handshakeState = kHsAwaitAck;
        } else {
          DebugConsole->Print("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
          CloseForHandshake(this);
          return kHsFailed;
        }
      } else if (timedOut) {
        DebugConsole->Print("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", id,
                            static_cast<long long>(handshakeStart), static_cast<long long>(now));
        CloseForHandshake(this);
        return kHsFailed;
      }
      break;
    case kHsIdle:
      break;
    case kHsAwaitAck: {
      int64_t available = BytesAvailable();
      DebugConsole->Print("Socket(%d): Waiting for handshake step 2 (have %d, need %d)\n", id,
                          static_cast<int>(available), 12);
      if (available >= 12) {
        if (ProcessTKSHandshakeData2(0)) {
          DebugConsole->Print("Socket(%d): Handshake completed.\n", id);
          return kHsCompleted;
        }
        DebugConsole->Print("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
        CloseForHandshake(this);
        return kHsFailed;
      }
      if (timedOut) {
        DebugConsole->Print("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", id,
                            static_cast<long long>(handshakeStart), static_cast<long long>(now));
        CloseForHandshake(this);
        return kHsFailed;
      }
      break;
    }
    case kHsAwaitUpgrade: {
      int64_t available = BytesAvailable();
      DebugConsole->Print("Socket(%d): Waiting for websocket handshake (have %d, need %d)\n", id,
                          static_cast<int>(available), 13);
      if (available >= 13) {
        int r = ReadWebSocketUpgradeReply(0, wantHandshake);
        if (r == 0) return kHsFailed;
        DebugConsole->Print("Socket(%d): WebSocket handshake completed.\n", id);
        if (!wantHandshake) return kHsCompleted;
        handshakeStart = now;
        if (r == 2) {
          DebugConsole->Print("Socket(%d): Handshake step 1 completed (was after WS handshake).\n",
                              id);
          handshakeState = kHsAwaitAck;
        } else {
          handshakeState = kHsAwaitGreeting;
        }
      } else if (timedOut) {
        DebugConsole->Print("Socket(%d): WebSocket handshake expired (start=%lld, now=%lld).\n", id,
                            static_cast<long long>(handshakeStart), static_cast<long long>(now));
        CloseForHandshake(this);
        return kHsFailed;
      }
      break;
    }
    default:
      break;
  }
  DebugConsole->Print("ProcessTKSHandshake returning TKS_HANDSHAKE_PENDING %d\n", id);
  return TKS_HANDSHAKE_PENDING;
}

int ConnectWrap(kzSocket* s, const char* host, int32_t port, bool wantHandshake) {
  int r = s->Connect(host, port);
  if (r != 0) {
    DebugConsole->Print("Socket ConnectWrap failed error:%d\n", r);
    return r;
  }
  if (Net().asyncConnect) {
    s->wantHandshake = wantHandshake;
    s->handshakeAfterConnect = true;
    DebugConsole->Print("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                        wantHandshake ? 1 : 0, s->id);
    return 0;
  }
  s->wantHandshake = wantHandshake;
  int upgrade = 0;
  if (s->kind == kSocketWebSocket) {
    s->SendWebSocketUpgrade(host);
    upgrade = s->ReadWebSocketUpgradeReply(5000, wantHandshake);
    if (upgrade == 0) {
      DebugConsole->Print("Socket(%d): synchronous WebSocket handshake failed.\n", s->id);
      return -1;
    }
    DebugConsole->Print("Socket(%d): synchronous WebSocket handshake completed.\n", s->id);
  }
  if (!wantHandshake) return 0;
  if (upgrade != 2) {
    if (!s->ProcessTKSHandshakeData1(5000, nullptr, 0)) {
      DebugConsole->Print("Socket(%d): synchronous handshake step 1 failed.\n", s->id);
      s->Close();
      return -1;
    }
    DebugConsole->Print("Socket(%d): synchronous handshake step 1 completed.\n", s->id);
  }
  if (s->ProcessTKSHandshakeData2(5000)) {
    DebugConsole->Print("Socket(%d): synchronous handshake step 2 completed.\n", s->id);
    return 0;
  }
  DebugConsole->Print("Socket(%d): synchronous handshake step 2 failed.\n", s->id);
  s->Close();
  return -1;
}
