// Shared fixture of the networking tests: clean runtime, buffer and ds state, the debug console
// captured, a manual clock, built-in calls by name, a frame pump that collects the posted
// events, and plain POSIX peers on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/console.h"
#include "core/hash.h"
#include "core/lock.h"
#include "core/memory.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "net/network.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "support/capture_console.h"

namespace nettest {

inline int64_t g_manualNow = 0;
inline int64_t ManualNow() { return g_manualNow; }

// One posted event, read out of its map (and its buffer's bytes).
struct Event {
  int type = -1;
  int id = -1, socket = -1, port = -1, otherPort = -1, size = -1, succeeded = -1;
  std::string ip;
  std::vector<uint8_t> bytes;
  bool bufferExisted = false;
};

struct Call {
  RValue result;
  std::string error;
  double Num() const { return result.kind == VALUE_REAL ? result.real : -12345; }
};

inline RValue Real(double d) { return RValue_Real(d); }
inline RValue Str(const char* s) { return RValue_String(s); }

// Milliseconds of real time since a start, to bound the loops below.
using Clock = std::chrono::steady_clock;

class NetFixture : public ::testing::Test {
 public:
  void SetUp() override {
    MemoryManager_Init();
    RefCount_CreateLock();
    Buffer_Init();
    DS_Init();
    oldDebug_ = DebugConsole;
    DebugConsole = &log_;
    g_manualNow = 1000000;
    Network_SetClock(ManualNow);
    Network_ResetSettings();
    Network_ResetTable();
    Network_ClearDebuggerRecord();
  }
  void TearDown() override {
    Network_Shutdown();
    Network_ResetSettings();
    Network_SetClock(nullptr);
    for (int fd : fds_)
      close(fd);
    DebugConsole = oldDebug_;
    DS_Shutdown();
    Buffer_Shutdown();
    Value_Shutdown();
    Error_Shutdown();
    Function_SetRunningName(nullptr);
  }

  Call Invoke(const char* name, std::vector<RValue> args) {
    Call c;
    BuiltinRoutine routine = Network_FindRoutine(name);
    EXPECT_NE(routine, nullptr) << name;
    RunningFunctionScope running(name);
    try {
      routine(c.result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    } catch (const KZTKLException& e) {
      c.error = e.Message();
    }
    return c;
  }
  double Num(const char* name, std::vector<RValue> args) {
    Call c = Invoke(name, std::move(args));
    EXPECT_EQ(c.error, "") << name;
    return c.Num();
  }
  std::string Text(const char* name, std::vector<RValue> args) {
    Call c = Invoke(name, std::move(args));
    return c.result.kind == VALUE_STRING ? RValue_StringOrEmpty(c.result) : "<not a string>";
  }
  // A fixed buffer holding the bytes; its id.
  int Buf(const std::vector<uint8_t>& bytes) {
    int id = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
    if (!bytes.empty()) memcpy(Buffer_Get(id)->data, bytes.data(), bytes.size());
    return id;
  }
  int Buf(const std::string& text) { return Buf(std::vector<uint8_t>(text.begin(), text.end())); }

  // Runs network ticks, collecting every posted event, until `until` holds for the events so
  // far or two seconds of real time have passed. The events' maps and buffers are freed.
  template <typename Pred>
  std::vector<Event> PumpUntil(Pred until, int minTicks = 1) {
    std::vector<Event> events;
    auto start = Clock::now();
    for (int tick = 0;; ++tick) {
      Network_Tick();
      Collect(events);
      if (tick + 1 >= minTicks && until(events)) break;
      if (Clock::now() - start > std::chrono::seconds(2)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return events;
  }
  std::vector<Event> Pump(int ticks) {
    std::vector<Event> events;
    for (int i = 0; i < ticks; ++i) {
      Network_Tick();
      Collect(events);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return events;
  }
  static std::vector<Event> OfType(const std::vector<Event>& all, int type) {
    std::vector<Event> out;
    for (const Event& e : all)
      if (e.type == type) out.push_back(e);
    return out;
  }
  static size_t CountType(const std::vector<Event>& all, int type) { return OfType(all, type).size(); }

  void Collect(std::vector<Event>& into) {
    for (const QueuedNetworkEvent& q : Network_TakeQueuedEvents()) {
      Event e;
      CDS_Map* map = DsMap_Get(q.map);
      auto num = [&](const char* key) {
        MapEntry* m = map ? map->Find(RValue_String(key)) : nullptr;
        return m && m->value.kind == VALUE_REAL ? static_cast<int>(m->value.real) : -1;
      };
      e.type = num("type");
      e.id = num("id");
      e.socket = num("socket");
      e.port = num("port");
      e.otherPort = num("other_port");
      e.size = num("size");
      e.succeeded = num("succeeded");
      if (MapEntry* m = map ? map->Find(RValue_String("ip")) : nullptr)
        e.ip = RValue_StringOrEmpty(m->value);
      if (q.buffer >= 0) {
        IBuffer* b = Buffer_Get(q.buffer);
        e.bufferExisted = b != nullptr;
        if (b != nullptr && b->size > 0) e.bytes.assign(b->data, b->data + b->size);
        Buffer_Delete(q.buffer);
      }
      DsMap_DestroyHandle(q.map);
      into.push_back(std::move(e));
    }
  }

  // --- Plain POSIX peers ---------------------------------------------------------------------

  int Track(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  void CloseFd(int fd) {
    for (auto& f : fds_)
      if (f == fd) f = -1;
    close(fd);
  }
  static sockaddr_in Loopback(int port, const char* ip = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
  }
  static int PortOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  // A listening TCP socket on 127.0.0.1 and a free port; *port receives the port.
  int RawListen(int* port, int backlog = 8) {
    int fd = Track(socket(AF_INET, SOCK_STREAM, 0));
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Loopback(0);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd, backlog), 0);
    *port = PortOf(fd);
    return fd;
  }
  // Accepts one connection within two seconds, pumping the network meanwhile (-1 on none).
  int RawAccept(int listener, bool pump = true) {
    auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(2)) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) return Track(accept(listener, nullptr, nullptr));
      if (pump) Network_Tick();
    }
    return -1;
  }
  int RawConnect(int port, const char* ip = "127.0.0.1") {
    int fd = Track(socket(AF_INET, SOCK_STREAM, 0));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a = Loopback(port, ip);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  int RawUdp(const char* ip = "127.0.0.1", int port = 0) {
    int fd = Track(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a = Loopback(port, ip);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return fd;
  }
  static void SendAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
      ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
      if (w <= 0) return;
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  static void SendAll(int fd, const std::vector<uint8_t>& b) { SendAll(fd, b.data(), b.size()); }
  // Reads exactly n bytes within two seconds (pumping the network while waiting); fewer on
  // time-out or end of stream.
  std::vector<uint8_t> ReadN(int fd, size_t n, bool pump = true) {
    std::vector<uint8_t> out;
    auto start = Clock::now();
    while (out.size() < n && Clock::now() - start < std::chrono::seconds(2)) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2) > 0) {
        uint8_t tmp[65536];
        ssize_t r = recv(fd, tmp, std::min(sizeof tmp, n - out.size()), 0);
        if (r <= 0) break;
        out.insert(out.end(), tmp, tmp + r);
      } else if (pump) {
        Network_Tick();
      }
    }
    return out;
  }
  // True when the peer closed (end of stream or reset) within two seconds.
  bool ClosedByPeer(int fd) {
    auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(2)) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2) > 0) {
        uint8_t tmp[4096];
        ssize_t r = recv(fd, tmp, sizeof tmp, 0);
        if (r <= 0) return true;
      } else {
        Network_Tick();
      }
    }
    return false;
  }

  std::string Log() { return log_.Text(); }

  test::CaptureConsole log_;
  tagIConsole* oldDebug_ = nullptr;
  std::vector<int> fds_;
};

// Packet and handshake byte makers.
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> b;
  Put32(b, 0xDEADC0DE);
  Put32(b, 12);
  Put32(b, static_cast<uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
// A reliable-UDP packet: checksum, type, sequence number, then the payload.
inline std::vector<uint8_t> ReliablePacket(uint8_t type, uint32_t sequence,
                                           const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> p = {0, 0, 0, 0, type, 0, 0, 0};
  Put32(p, sequence);
  p.insert(p.end(), payload.begin(), payload.end());
  uint32_t crc = Crc32_Update(p.data() + 4, static_cast<int64_t>(p.size()) - 4);
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(crc >> (8 * i));
  return p;
}
inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
inline std::vector<uint8_t> Greeting() {
  std::vector<uint8_t> g = Bytes("TK:Studio-Connect");
  g.push_back(0);
  return g;
}
inline std::vector<uint8_t> Reply() {
  std::vector<uint8_t> b;
  Put32(b, 0xCAFEBABE);
  Put32(b, 0xDEADB00B);
  Put32(b, 16);
  Put32(b, 0);
  return b;
}
inline std::vector<uint8_t> Ack() {
  std::vector<uint8_t> b;
  Put32(b, 0xDEAFBEAD);
  Put32(b, 0xF00DBEEB);
  Put32(b, 12);
  return b;
}

}  // namespace nettest
