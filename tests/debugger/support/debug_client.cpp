#include "debugger/support/debug_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace debugtest {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put64(std::vector<uint8_t>& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}

void PutString(std::vector<uint8_t>& b, const std::string& text) {
  Put32(b, static_cast<uint32_t>(text.size() + 1));
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
}

void PutBytes(std::vector<uint8_t>& b, const std::vector<uint8_t>& bytes) {
  b.insert(b.end(), bytes.begin(), bytes.end());
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0xDEADDEAD;
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

uint64_t Get64(const std::vector<uint8_t>& b, size_t at) {
  return Get32(b, at) | uint64_t{Get32(b, at + 4)} << 32;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) Put32(b, w);
  return b;
}

std::vector<uint8_t> Packet(uint32_t command, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> b;
  Put32(b, kMagic);
  Put32(b, 44);
  Put32(b, static_cast<uint32_t>(16 + payload.size()));
  Put32(b, command);
  PutBytes(b, payload);
  return b;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char pair[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", bytes[i]);
    out += pair;
  }
  return out;
}

std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == ' ') continue;
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    ++i;
  }
  return out;
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

std::vector<uint8_t> CodeBlock::Bytes() const {
  std::vector<uint8_t> b;
  Put32(b, static_cast<uint32_t>(code.size()));
  PutBytes(b, code);
  Put32(b, static_cast<uint32_t>(variables.size()));
  for (const auto& [name, uses] : variables) {
    PutString(b, name);
    Put32(b, static_cast<uint32_t>(uses.size()));
    for (const auto& [scope, offset] : uses) {
      Put32(b, scope);
      Put32(b, offset);
    }
  }
  Put32(b, static_cast<uint32_t>(functions.size()));
  for (const auto& [name, offsets] : functions) {
    PutString(b, name);
    Put32(b, static_cast<uint32_t>(offsets.size()));
    for (uint32_t o : offsets) Put32(b, o);
  }
  Put32(b, static_cast<uint32_t>(locals.size()));
  for (const std::string& name : locals) PutString(b, name);
  Put32(b, static_cast<uint32_t>(markers.size()));
  for (uint32_t o : markers) Put32(b, o);
  return b;
}

DebugClient::~DebugClient() { Close(); }

void DebugClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool DebugClient::Connect(int port) {
  for (int tries = 0; tries < 3000 && fd_ < 0; ++tries) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fd_ = fd;
    } else {
      close(fd);
      if (pump_) pump_();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return fd_ >= 0;
}

bool DebugClient::Handshake() {
  greeting_ = Read(18);
  if (greeting_.size() != 18) return false;
  std::vector<uint8_t> reply;
  for (uint32_t w : {0xCAFEBABEu, 0xDEADB00Bu, 16u, 0u}) Put32(reply, w);
  Send(reply);
  ack_ = Read(12);
  return ack_.size() == 12;
}

void DebugClient::Send(const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size() && fd_ >= 0) {
    ssize_t w = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      at += static_cast<size_t>(w);
      continue;
    }
    // The peer's buffer is full: let it read (in-process it is served by the pump).
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    if (pump_) pump_();
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, 1);
  }
}

std::vector<uint8_t> DebugClient::Read(size_t n, int timeoutMs) {
  std::vector<uint8_t> out;
  // The time limit bounds a silence, not the whole read: a large reply on a loaded machine
  // may take longer than that while it keeps arriving.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<uint8_t> tmp(65536);
  while (out.size() < n && fd_ >= 0 && std::chrono::steady_clock::now() < until) {
    if (pump_) pump_();
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, pump_ ? 1 : 10) <= 0) continue;
    ssize_t r = recv(fd_, tmp.data(), std::min(tmp.size(), n - out.size()), 0);
    if (r <= 0) break;
    out.insert(out.end(), tmp.begin(), tmp.begin() + r);
    until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  }
  return out;
}

std::vector<uint8_t> DebugClient::ReadPacket(int timeoutMs) {
  std::vector<uint8_t> head = Read(8, timeoutMs);
  if (head.size() != 8 || Get32(head, 0) != kMagic || Get32(head, 4) < 8) return {};
  std::vector<uint8_t> rest = Read(Get32(head, 4) - 8, timeoutMs);
  head.insert(head.end(), rest.begin(), rest.end());
  return head;
}

std::vector<uint8_t> DebugClient::Ask(uint32_t command, const std::vector<uint8_t>& payload) {
  Request(command, payload);
  std::vector<uint8_t> packet = ReadPacket();
  if (packet.size() < 12 || Get32(packet, 8) != command) return {};
  return {packet.begin() + 12, packet.end()};
}

bool DebugClient::PeerClosed(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  uint8_t tmp[256];
  while (fd_ >= 0 && std::chrono::steady_clock::now() < until) {
    if (pump_) pump_();
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    ssize_t r = recv(fd_, tmp, sizeof tmp, 0);
    if (r <= 0) return true;
  }
  return false;
}

}  // namespace debugtest
