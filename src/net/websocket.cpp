// WebSocket (RFC 6455, version 13): the client's upgrade request and its reply check, the
// server's answer to an upgrade request, frame sending and frame decoding.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/console.h"
#include "data/digest.h"
#include "net_internal.h"

namespace {

constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string Base64Of(const uint8_t* bytes, int64_t length) {
  std::string out(static_cast<size_t>(Base64_EncodedSize(length)), '\0');
  Base64_Encode(out.data(), bytes, length);
  out.resize(strlen(out.c_str()));
  return out;
}

// The first line of a text, for logs that must not show headers.
std::string FirstLine(const uint8_t* bytes, int64_t length) {
  int64_t n = 0;
  while (n < length && n < 200 && bytes[n] != '\r' && bytes[n] != '\n')
    ++n;
  std::string line;
  for (int64_t i = 0; i < n; ++i)
    line += (bytes[i] >= 32 && bytes[i] < 127) ? static_cast<char>(bytes[i]) : '.';
  return line;
}

// The value of a header in an HTTP reply, names compared without case; empty when absent.
std::string HeaderValue(std::string_view head, std::string_view name) {
  size_t at = 0;
  while (at < head.size()) {
    size_t eol = head.find("\r\n", at);
    if (eol == std::string_view::npos) eol = head.size();
    std::string_view line = head.substr(at, eol - at);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon == name.size()) {
      bool same = true;
      for (size_t i = 0; i < colon && same; ++i)
        same = tolower(static_cast<unsigned char>(line[i])) ==
               tolower(static_cast<unsigned char>(name[i]));
      if (same) {
        std::string_view v = line.substr(colon + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
          v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
          v.remove_suffix(1);
        return std::string(v);
      }
    }
    at = eol + 2;
  }
  return std::string();
}

}  // namespace

void WebSocket_Mask(uint8_t* bytes, int64_t length, const uint8_t key[4]) {
  // Eight bytes at a time: the key repeats every four, so a doubled key covers a word.
  uint8_t k8[8];
  for (int i = 0; i < 8; ++i)
    k8[i] = key[i & 3];
  uint64_t word;
  memcpy(&word, k8, 8);
  int64_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t v;
    memcpy(&v, bytes + i, 8);
    v ^= word;
    memcpy(bytes + i, &v, 8);
  }
  for (; i < length; ++i)
    bytes[i] ^= key[i & 3];
}

std::string WebSocket_AcceptFor(const char* key, size_t keyLength) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  SHA1_Input(&ctx, key, static_cast<int64_t>(keyLength));
  SHA1_Input(&ctx, kWebSocketGuid, static_cast<int64_t>(strlen(kWebSocketGuid)));
  SHA1_Result(&ctx);
  uint8_t digest[20];
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b)
      digest[i * 4 + b] = static_cast<uint8_t>(ctx.hash[i] >> (24 - 8 * b));
  return Base64Of(digest, 20);
}

int64_t kzSocket::SendWebSocketUpgrade(const char* host) {
  uint8_t nonce[16];
  if (!Socket_RandomBytes(nonce, sizeof nonce)) return -1;
  std::string key = Base64Of(nonce, sizeof nonce);
  wsExpectedAccept = WebSocket_AcceptFor(key.data(), key.size());
  std::string request = "GET / HTTP/1.1\r\nHost: ";
  request += host != nullptr ? host : "";
  request += ":" + std::to_string(port) + "\r\n";
  request += "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
  request += key;
  request += "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  return Send(request.data(), static_cast<int64_t>(request.size()));
}

int kzSocket::ReadWebSocketUpgradeReply(int32_t timeoutMs, bool wantHs) {
  const int32_t saved = handshakeState;
  handshakeState = kHsAwaitUpgrade;
  const uint8_t* at = nullptr;
  int64_t n = ReadSync(timeoutMs, 65536, &at);
  handshakeState = saved;
  std::vector<uint8_t> reply(at, at + n);
  const char* reason = nullptr;
  std::string_view text(reinterpret_cast<const char*>(reply.data()), reply.size());
  size_t headEnd = text.find("\r\n\r\n");
  std::string_view head = text.substr(0, headEnd == std::string_view::npos ? text.size() : headEnd);
  if (n < 12 || text.substr(0, 12) != "HTTP/1.1 101") {
    reason = "the reply is not 'HTTP/1.1 101'";
  } else if (HeaderValue(head, "Sec-WebSocket-Accept") != wsExpectedAccept) {
    reason = "'Sec-WebSocket-Accept' does not match the key";
  }
  if (reason != nullptr) {
    DebugConsole->Print("Socket(%d): WebSocket upgrade failed (%s): %s\n", id, reason,
                        FirstLine(reply.data(), n).c_str());
    Close();
    return 0;
  }
  if (headEnd == std::string_view::npos || headEnd + 4 >= reply.size()) return 1;
  const uint8_t* cursor = reply.data() + headEnd + 4;
  const uint8_t* end = reply.data() + reply.size();
  const uint8_t* message;
  int64_t length;
  if (wantHs) {
    if (DecodeWebSocketFrame(&cursor, end, &message, &length)) {
      std::vector<uint8_t> copy(message, message + length);
      if (ProcessTKSHandshakeData1(0, copy.data(), length)) return 2;
    }
    return 1;
  }
  while (DecodeWebSocketFrame(&cursor, end, &message, &length)) {
    std::vector<uint8_t> copy(message, message + length);
    DeliverData(length, copy.data());
  }
  return 1;
}

namespace {

// Fills a frame header for an opcode and payload size; returns its length (mask excluded).
int FrameHeader(uint8_t* out, int opcode, uint64_t payload, bool masked) {
  out[0] = static_cast<uint8_t>(0x80 | opcode);
  const uint8_t maskBit = masked ? 0x80 : 0;
  if (payload <= 125) {
    out[1] = static_cast<uint8_t>(maskBit | payload);
    return 2;
  }
  if (payload < 65536) {
    out[1] = static_cast<uint8_t>(maskBit | 126);
    out[2] = static_cast<uint8_t>(payload >> 8);
    out[3] = static_cast<uint8_t>(payload);
    return 4;
  }
  out[1] = static_cast<uint8_t>(maskBit | 127);
  for (int i = 0; i < 8; ++i)
    out[2 + i] = static_cast<uint8_t>(payload >> (56 - 8 * i));
  return 10;
}

}  // namespace

// One frame: header, mask (client side), then prefix and data as the payload.
static int64_t SendFrame(kzSocket* s, int opcode, const uint8_t* prefix, int64_t prefixLength,
                         const uint8_t* data, int64_t length) {
  const bool masked = s->owner == nullptr;
  const int64_t payload = prefixLength + length;
  const int64_t total = 14 + payload;
  if (static_cast<int64_t>(s->staging.size()) < total) s->staging.resize(static_cast<size_t>(total));
  uint8_t* out = s->staging.data();
  int h = FrameHeader(out, opcode, static_cast<uint64_t>(payload), masked);
  uint8_t mask[4] = {0, 0, 0, 0};
  if (masked) {
    if (!Socket_RandomBytes(mask, 4)) return -1;
    memcpy(out + h, mask, 4);
    h += 4;
  }
  uint8_t* body = out + h;
  if (prefixLength > 0) memcpy(body, prefix, static_cast<size_t>(prefixLength));
  if (length > 0) memcpy(body + prefixLength, data, static_cast<size_t>(length));
  if (masked) WebSocket_Mask(body, payload, mask);
  return s->Send(out, h + payload);
}

int64_t kzSocket::SendWebSocketFrame(const void* data, int64_t length, bool withHeader) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (Net().debug) {
    DebugConsole->Print("WRI : ");
    Socket_HexDump(bytes, length);
  }
  uint8_t header[kPacketHeaderSize];
  WriteLE32(header, kPacketMagic);
  WriteLE32(header + 4, kPacketHeaderSize);
  WriteLE32(header + 8, static_cast<uint32_t>(length));
  return SendFrame(this, 2, header, withHeader ? kPacketHeaderSize : 0, bytes, length);
}

int64_t kzSocket::SendWebSocketControl(int opcode, const uint8_t* data, int64_t length) {
  return SendFrame(this, opcode, nullptr, 0, data, length);
}

bool kzSocket::DecodeWebSocketFrame(const uint8_t** cursor, const uint8_t* end,
                                    const uint8_t** message, int64_t* length) {
  if (kind != kSocketWebSocket || (owner != nullptr && connState == kConnAwaitUpgrade)) {
    if (*cursor >= end) return false;
    *message = *cursor;
    *length = end - *cursor;
    *cursor = end;
    return true;
  }
  int64_t total = 0;
  const uint8_t* original = *cursor;
  uint8_t* start = const_cast<uint8_t*>(wsCarry.Prepend(*cursor, end - *cursor, &total));
  const bool fromStore = start != original;
  uint8_t* p = start;
  int64_t left = total;
  *cursor = end;  // every path below consumes the read (the unread rest goes to the store)
  for (;;) {
    if (left <= 0) return false;
    if (left < 2) break;
    const uint8_t b0 = p[0];
    const uint8_t b1 = p[1];
    const int opcode = b0 & 0x0F;
    const bool fin = (b0 & 0x80) != 0;
    const bool masked = (b1 & 0x80) != 0;
    const int lengthCode = b1 & 0x7F;
    int64_t hdr = 2 + (lengthCode == 126 ? 2 : lengthCode == 127 ? 8 : 0) + (masked ? 4 : 0);
    if (left < hdr) break;
    uint64_t plen = static_cast<uint64_t>(lengthCode);
    if (lengthCode == 126) {
      plen = uint64_t{p[2]} << 8 | p[3];
    } else if (lengthCode == 127) {
      plen = 0;
      for (int i = 0; i < 8; ++i)
        plen = plen << 8 | p[2 + i];
    }
    if (plen > static_cast<uint64_t>(Net().maxMessage)) {
      FailInput("WebSocket frame", plen);
      wsCarry.Clear();
      return false;
    }
    if (static_cast<uint64_t>(left - hdr) < plen) break;
    uint8_t* payload = p + hdr;
    const int64_t n = static_cast<int64_t>(plen);
    if (masked) WebSocket_Mask(payload, n, p + hdr - 4);
    const int64_t frame = hdr + n;
    const uint8_t* rest = p + frame;
    const int64_t restLength = left - frame;
    if (opcode <= 2) {
      const uint8_t* out = payload;
      int64_t outLength = n;
      if (!(fin && opcode != 0)) {
        int64_t base = opcode == 0 ? wsLength : 0;
        if (base + n > Net().maxMessage) {
          FailInput("WebSocket message", static_cast<uint64_t>(base + n));
          wsCarry.Clear();
          wsLength = 0;
          return false;
        }
        if (static_cast<int64_t>(wsMessage.size()) < base + n)
          wsMessage.resize(static_cast<size_t>(base + n));
        if (n > 0) memcpy(wsMessage.data() + base, payload, static_cast<size_t>(n));
        if (!fin) {
          wsLength = base + n;
          p += frame;
          left = restLength;
          continue;
        }
        out = wsMessage.data();
        outLength = base + n;
      }
      wsLength = 0;
      *message = out;
      *length = outLength;
      if (fromStore) {
        // The rest stays in the store where it lies, and so does a message cut from it.
        wsCarry.Store(rest, restLength);
      } else {
        *cursor = rest;
      }
      return true;
    }
    if (opcode == 9) {
      SendWebSocketControl(10, payload, n);
    } else if (opcode == 10) {
      // nothing: pongs only answer our pings
    } else if (opcode == 8) {
      if (n >= 2)
        DebugConsole->Print("Socket(%d): Connection closed, error code %d.\n", id,
                            (payload[0] << 8) | payload[1]);
      else
        DebugConsole->Print("Socket(%d): Connection closed, no error.\n", id);
      wsCarry.Clear();
      return false;
    } else {
      DebugConsole->Print("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n",
                          id, opcode, b0, static_cast<int>(left));
      wsCarry.Clear();
      return false;
    }
    p += frame;
    left = restLength;
  }
  // An incomplete frame waits for the next read.
  wsCarry.Store(p, left);
  return false;
}

// --- Server side -----------------------------------------------------------------------------

void kzServer::HandleWebSocketUpgrade(kzSocket* client, const uint8_t* bytes, int64_t length) {
  const char* reason = nullptr;
  std::string key;
  bool upgradeOk = false;
  bool connectionOk = false;
  if (length < 4 || memcmp(bytes, "GET", 3) != 0) {
    reason = "first packet isn't a HTTP request";
    DebugConsole->Print("Socket(%d): WS handshake failed (%s).\n", client->id, reason);
    // Only the first line: a request's headers may carry credentials.
    int64_t n = 0;
    while (n < length && n < 200 && bytes[n] != '\r' && bytes[n] != '\n')
      ++n;
    std::string dump = "Request data:";
    char piece[8];
    for (int64_t i = 0; i < n; ++i) {
      if (bytes[i] >= 32 && bytes[i] < 127)
        snprintf(piece, sizeof piece, " %c", bytes[i]);
      else
        snprintf(piece, sizeof piece, " %02x", bytes[i]);
      dump += piece;
    }
    DebugConsole->Print("%s\n", dump.c_str());
  } else {
    std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    size_t at = 0;
    while (at < text.size() && reason == nullptr) {
      size_t eol = text.find_first_of("\r\n", at);
      if (eol == std::string_view::npos) eol = text.size();
      std::string_view line = text.substr(at, eol - at);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string_view name = line.substr(0, colon);
        // The value starts two characters behind the colon (one blank assumed).
        std::string_view value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
        if (name == "Upgrade") {
          if (value.substr(0, 9) != "websocket") reason = "'Upgrade' is not 'websocket'";
          else upgradeOk = true;
        } else if (name == "Connection") {
          if (value.find("Upgrade") == std::string_view::npos)
            reason = "'Connection' does not contain 'Upgrade'";
          else connectionOk = true;
        } else if (name == "Sec-WebSocket-Key") {
          key = std::string(value);
        }
      }
      at = eol;
      if (at < text.size() && text[at] == '\r') ++at;
      if (at < text.size() && text[at] == '\n') ++at;
    }
    if (reason == nullptr) {
      if (key.empty()) reason = "'Sec-WebSocket-Key' was not sent";
      else if (!connectionOk) reason = "'Connection' was not sent";
      else if (!upgradeOk) reason = "'Upgrade' was not sent";
    }
    if (reason != nullptr)
      DebugConsole->Print("Socket(%d): WS handshake failed (%s).\n", client->id, reason);
  }
  if (reason != nullptr) {
    client->dropQuietly = true;  // the server frees it after this read, with no event
    return;
  }
  std::string reply =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: ";
  reply += WebSocket_AcceptFor(key.data(), key.size());
  reply += "\r\n\r\n";
  client->Send(reply.data(), static_cast<int64_t>(reply.size()));
  DebugConsole->Print("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n",
                      client->id);
  if (raw) {
    client->connState = kConnEstablished;
    Network_PostConnectEvent(id, client->id, client->port, client->otherPort, client->addressText,
                             true);
  } else {
    client->connState = kConnAwaitReply;
    client->SendWebSocketFrame(kGreeting, kGreetingSize, false);
  }
}
