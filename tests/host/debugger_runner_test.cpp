// The runner with "-debugger <port>" serves a remote debugger over loopback: a game whose Step
// event is bytecode stops at a break instruction; the debugger reads the paused state, sets a
// conditional breakpoint from the code address it was given, resumes, stops there when the
// condition holds, reads and changes a ds_list and an instance, removes the breakpoint and
// lets the game run to its end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host_fixture.h"
#include "vm/support/assembler.h"

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;

constexpr uint32_t kMagic = 0xBE11C0DE;

// Step: n += 1; on the first step a break instruction; the game throws 42 once n passes 600.
constexpr const char* kStep =
    "push.v global 0\npush.e 1\nconv.i.v\nadd.v.v\npop.v.v global 0\n"  // 0 .. 20
    "push.v global 0\npush.e 1\nconv.i.v\nset.v.v kind=3\nbf skip\n"    // 28 .. 48
    "break\n"                                                           // 52
    "skip: push.v global 0\npush.e 600\nconv.i.v\nset.v.v kind=6\n"     // 56 .. 72
    "bf end\npush.e 42\nconv.i.v\ncall.i 0 argc=1\npopz.v\n"            // 76 .. 96
    "end: push.e 0\npopz.i\n";                                          // 100
// Room creation: n = 0; list = ds_list_create(); ds_list_add(list, 7).
constexpr const char* kRoomCode =
    "push.e 0\nconv.i.v\npop.v.v global 0\n"                          // 0 .. 8
    "call.i 0 argc=0\npop.v.v global 1\npush.e 7\nconv.i.v\n"          // 16 .. 36
    "push.v global 1\ncall.i 0 argc=2\npopz.v\n";                      // 40 .. 56

GameDataBuilder DebuggedGame() {
  GameDataBuilder b;
  b.rooms.push_back({.name = "rm_debug", .speed = 300});
  b.code_entries.push_back({.name = "tkl_Object_obj_counter_Step_0", .bytecode = AssembleOrDie(kStep).bytes});
  b.code_entries.push_back({.name = "tkl_RoomCC_rm_debug_Create", .bytecode = AssembleOrDie(kRoomCode).bytes});
  b.variables.global_count = 2;
  b.variables.variables.push_back(
      {.name = "n", .kind = -5, .id = 0, .occurrences = {{0, 0}, {0, 20}, {0, 28}, {0, 56}, {1, 8}}});
  b.variables.variables.push_back(
      {.name = "list", .kind = -5, .id = 1, .occurrences = {{1, 24}, {1, 40}}});
  b.functions.push_back({.name = "@@throw@@", .occurrences = {{0, 92}}});
  b.functions.push_back({.name = "ds_list_create", .occurrences = {{1, 20}}});
  b.functions.push_back({.name = "ds_list_add", .occurrences = {{1, 52}}});
  b.objects.push_back({.name = "obj_counter", .events = {{.type = 3, .number = 0, .code = 0}}});
  b.rooms[0].creation_code = 1;
  b.rooms[0].instances.push_back({.object = 0, .id = 100001});
  return b;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}

// A debugger on the other end of the link.
class Debugger {
 public:
  ~Debugger() {
    if (fd_ >= 0) close(fd_);
  }
  // Connects (the runner may still be starting) and logs in.
  bool Attach(int port) {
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
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (fd_ < 0 || Read(1).empty()) return false;  // the server's greeting
    Drain();
    std::vector<uint8_t> reply;
    for (uint32_t w : {0xCAFEBABEu, 0xDEADB00Bu, 16u, 0u}) Put32(reply, w);
    Send(reply);
    return Read(12).size() == 12;
  }
  // Sends a request of `command` with `payload`.
  void Request(uint32_t command, const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> b;
    Put32(b, kMagic);
    Put32(b, 44);
    Put32(b, static_cast<uint32_t>(16 + payload.size()));
    Put32(b, command);
    b.insert(b.end(), payload.begin(), payload.end());
    Send(b);
  }
  // The payload of the next reply (after magic, length and command); empty on time-out.
  std::vector<uint8_t> Reply(uint32_t command) {
    std::vector<uint8_t> head = Read(12);
    if (head.size() != 12 || Get32(head, 0) != kMagic || Get32(head, 8) != command) return {};
    return Read(Get32(head, 4) - 12);
  }
  std::vector<uint8_t> Ask(uint32_t command, const std::vector<uint8_t>& payload) {
    Request(command, payload);
    return Reply(command);
  }
  static uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    if (at + 4 > b.size()) return 0xDEADDEAD;
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
  }
  static uint64_t Get64(const std::vector<uint8_t>& b, size_t at) {
    return Get32(b, at) | uint64_t{Get32(b, at + 4)} << 32;
  }

 private:
  void Send(const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at < b.size()) {
      ssize_t w = send(fd_, b.data() + at, b.size() - at, MSG_NOSIGNAL);
      if (w <= 0) return;
      at += static_cast<size_t>(w);
    }
  }
  std::vector<uint8_t> Read(size_t n) {
    std::vector<uint8_t> out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out.size() < n && std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      uint8_t tmp[4096];
      ssize_t r = recv(fd_, tmp, std::min(sizeof tmp, n - out.size()), 0);
      if (r <= 0) break;
      out.insert(out.end(), tmp, tmp + r);
    }
    return out;
  }
  void Drain() {
    pollfd p{fd_, POLLIN, 0};
    uint8_t tmp[256];
    while (poll(&p, 1, 50) > 0 && recv(fd_, tmp, sizeof tmp, 0) > 0) {
    }
  }
  int fd_ = -1;
};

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

struct Paused {
  uint64_t code = 0;
  uint32_t pc = 0;
  uint32_t self = 0;
  double n = -1;  // the global n
};

// Asks for the state with the globals until the game is paused inside code.
bool WaitForStop(Debugger& d, Paused* out) {
  std::vector<uint8_t> flags;
  Put32(flags, 0x08);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> r = d.Ask(11, flags);
    // u32 paused, u32 heap, u64 pool, then u64 code address, u32 pc, u32 self, u32 other,
    // an empty locals list, no instance record, no call stack (0xFFFFFFFF), the globals.
    if (Debugger::Get32(r, 0) == 1 && Debugger::Get64(r, 16) != ~uint64_t{0}) {
      *out = {Debugger::Get64(r, 16), Debugger::Get32(r, 24), Debugger::Get32(r, 28)};
      const uint32_t globals = Debugger::Get32(r, 48);
      for (uint32_t g = 0; g < globals && g < 8; ++g) {
        const size_t at = 52 + 16 * g;
        if (Debugger::Get32(r, at) == 0 && Debugger::Get32(r, at + 4) == 0) {
          const uint64_t bits = Debugger::Get64(r, at + 8);
          std::memcpy(&out->n, &bits, 8);
        }
      }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A breakpoint condition: n == 3, with n's id patched in by name.
std::vector<uint8_t> ConditionNIs3() {
  std::vector<uint8_t> out;
  auto text = [&](const std::string& s) {
    Put32(out, static_cast<uint32_t>(s.size() + 1));
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  };
  text("n == 3");
  const std::vector<uint8_t> code =
      AssembleOrDie("push.v global 0\npush.e 3\nconv.i.v\nset.v.v kind=3\nret.b\n").bytes;
  Put32(out, static_cast<uint32_t>(code.size()));
  out.insert(out.end(), code.begin(), code.end());
  Put32(out, 1);  // one variable group: n, global, at the first instruction
  text("n");
  Put32(out, 1);
  Put32(out, 0);
  Put32(out, 0);
  for (int i = 0; i < 3; ++i) Put32(out, 0);  // no functions, locals or markers
  return out;
}

TEST_F(HostTest, RunnerServesTheDebuggerBreakpointsAndDataStructuresOverLoopback) {
  const std::string game = dir_.file("debugged.win");
  ASSERT_EQ(DebuggedGame().Write(game), "");
  const int port = FreePort();
  hosttest::RunResult run;
  std::thread runner([&] {
    run = hosttest::RunProgram(BYTECODE_PATH,
                               {"-game", game, "-noerrors", "-debugger", std::to_string(port)},
                               dir_.file("out"));
  });
  Debugger d;
  ASSERT_TRUE(d.Attach(port));

  // The break instruction of the first step holds the game.
  Paused stop;
  ASSERT_TRUE(WaitForStop(d, &stop));
  EXPECT_EQ(stop.pc, 52u);
  EXPECT_EQ(stop.self, 100001u);

  EXPECT_EQ(stop.n, 1.0);

  // A breakpoint further on, taken from the code address the state gave, with the condition
  // n == 3: the game runs two more steps and stops there.
  const std::vector<uint8_t> condition = ConditionNIs3();
  std::vector<uint8_t> set;
  Put32(set, 1);
  Put64(set, stop.code + 56);
  Put32(set, 1);
  Put32(set, static_cast<uint32_t>(condition.size()));
  set.insert(set.end(), condition.begin(), condition.end());
  d.Request(9, set);
  d.Request(4);
  Paused atBreakpoint;
  ASSERT_TRUE(WaitForStop(d, &atBreakpoint));
  EXPECT_EQ(atBreakpoint.code, stop.code);
  EXPECT_EQ(atBreakpoint.pc, 56u);
  EXPECT_EQ(atBreakpoint.n, 3.0);

  // The room's ds_list (handle 0) holds 7; the debugger writes a string over it.
  std::vector<uint8_t> dump;
  for (uint32_t w : {1u, 0u, 0u, 0xFFFFFFFFu}) Put32(dump, w);
  std::vector<uint8_t> r = d.Ask(13, dump);
  // n, kind, index, start, total, sent, then the value: kind 0 and the f64 7.
  ASSERT_EQ(r.size(), 4u * 7 + 8) << "list dump";
  EXPECT_EQ(Debugger::Get32(r, 16), 1u);
  EXPECT_EQ(Debugger::Get32(r, 24), 0u);
  EXPECT_EQ(Debugger::Get64(r, 28), 0x401C000000000000u);  // 7.0
  std::vector<uint8_t> write;
  for (uint32_t w : {0u, 0u, 0u, 0u, 1u, 2u}) Put32(write, w);
  write.push_back('x');
  write.push_back(0);
  EXPECT_EQ(Debugger::Get32(d.Ask(17, write), 0), 1u);
  r = d.Ask(13, dump);
  EXPECT_EQ(Debugger::Get32(r, 24), 1u) << "a string now";
  EXPECT_EQ(Debugger::Get32(r, 28), 1u);
  ASSERT_GE(r.size(), 33u);
  EXPECT_EQ(r[32], 'x');

  // The instance record of the running self.
  std::vector<uint8_t> ids;
  Put32(ids, 1);
  Put32(ids, 100001);
  r = d.Ask(7, ids);
  EXPECT_EQ(Debugger::Get32(r, 4), 100001u);
  EXPECT_EQ(Debugger::Get32(r, 8), 1u);
  EXPECT_EQ(Debugger::Get32(r, 12), 100001u);
  EXPECT_EQ(Debugger::Get32(r, 16), 0u) << "object index";

  // Without the breakpoint the game runs to its end.
  std::vector<uint8_t> clear;
  Put32(clear, 1);
  Put64(clear, stop.code + 56);
  Put32(clear, 0);
  Put32(clear, 0);
  d.Request(9, clear);
  d.Request(4);
  runner.join();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  hosttest::ExpectInOrder(run.output, {"Debugger listening on 127.0.0.1:", "Debugger connected",
                                       "Unable to find a handler for exception 42"});
}

}  // namespace
