// A remote debugger for the tests: a plain POSIX client over loopback that speaks the link's
// handshake and packets, with the little-endian field helpers the tests build requests with.
// While it waits for bytes it calls a pump (the in-process tests serve the link there; the
// runner's tests need none).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace debugtest {

constexpr uint32_t kMagic = 0xBE11C0DE;

void Put16(std::vector<uint8_t>& b, uint16_t v);
void Put32(std::vector<uint8_t>& b, uint32_t v);
void Put64(std::vector<uint8_t>& b, uint64_t v);
// A string as requests carry it: the count with the NUL, the text, the NUL.
void PutString(std::vector<uint8_t>& b, const std::string& text);
void PutBytes(std::vector<uint8_t>& b, const std::vector<uint8_t>& bytes);
// 0xDEADDEAD past the end.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at);
uint64_t Get64(const std::vector<uint8_t>& b, size_t at);
// The words one after another, little-endian.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words);
// A request packet: magic, 44, total length, command, payload.
std::vector<uint8_t> Packet(uint32_t command, const std::vector<uint8_t>& payload = {});
// Bytes written as hexadecimal pairs ("DE C0 11 BE"), for readable failures.
std::string Hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FromHex(const std::string& text);
// A loopback port nothing listens on now.
int FreePort();

// The code block of a watch or condition: instructions, one global variable group per name
// (used at the given offsets), function groups, local names and marker offsets.
struct CodeBlock {
  std::vector<uint8_t> code;
  std::vector<std::pair<std::string, std::vector<std::pair<uint32_t, uint32_t>>>> variables;
  std::vector<std::pair<std::string, std::vector<uint32_t>>> functions;
  std::vector<std::string> locals;
  std::vector<uint32_t> markers;
  std::vector<uint8_t> Bytes() const;
};

class DebugClient {
 public:
  explicit DebugClient(std::function<void()> pump = {}) : pump_(std::move(pump)) {}
  ~DebugClient();
  DebugClient(const DebugClient&) = delete;
  // What runs while the client waits (null: nothing).
  void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
  DebugClient& operator=(const DebugClient&) = delete;

  // Connects to the loopback port, retrying for a while (the runner may still be starting).
  bool Connect(int port);
  // The server's greeting, the reply, the acknowledgement: true when all three went as the
  // protocol says. The greeting and the acknowledgement are kept for the caller.
  bool Handshake();
  // Connect, then Handshake.
  bool Attach(int port) { return Connect(port) && Handshake(); }
  const std::vector<uint8_t>& greeting() const { return greeting_; }
  const std::vector<uint8_t>& acknowledgement() const { return ack_; }

  void Send(const std::vector<uint8_t>& bytes);
  void Request(uint32_t command, const std::vector<uint8_t>& payload = {}) {
    Send(Packet(command, payload));
  }
  // Exactly n bytes, or fewer when nothing came for timeoutMs or the peer closed.
  std::vector<uint8_t> Read(size_t n, int timeoutMs = 30000);
  // One whole reply packet as it arrived (magic and length included); empty on time-out.
  std::vector<uint8_t> ReadPacket(int timeoutMs = 30000);
  // The reply's payload after magic, length and a command word that must equal `command`.
  std::vector<uint8_t> Ask(uint32_t command, const std::vector<uint8_t>& payload = {});
  // True when the peer closed the connection (after reading what it still sent).
  bool PeerClosed(int timeoutMs = 5000);
  void Close();

 private:
  std::function<void()> pump_;
  int fd_ = -1;
  std::vector<uint8_t> greeting_, ack_;
};

}  // namespace debugtest
