// The runner with "-debugger <port>" serves a remote debugger over loopback. A game whose Step
// event is bytecode stops at a break instruction; the debugger checks the handshake bytes, is
// the only debugger let in, reads the game data and the paused state, evaluates watches, sets
// conditional breakpoints from the code address it was given, reads and changes a ds_list and
// an instance, restarts the game (its breakpoints come back, no game-end code runs), is shown a
// runtime error instead of the game ending on it, and leaves. A second game is switched to its
// next room, draws a surface that the debugger reads back, and takes hostile requests while it
// goes on running.
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "bytecode_code.h"
#include "debugger/support/debug_client.h"
#include "host_fixture.h"
#include "vm/support/assembler.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace debugger_runner_test {

namespace {

using builder::GameDataBuilder;
using debugtest::CodeBlock;
using debugtest::DebugClient;
using debugtest::FromHex;
using debugtest::Get32;
using debugtest::Get64;
using debugtest::Hex;
using debugtest::Put32;
using debugtest::Put64;
using hosttest::HostTest;

// Step: n += 1; on the first step a break instruction; the game throws 42 once n passes 40.
constexpr const char* kStep =
    "push.v global 0\npush.e 1\nconv.i.v\nadd.v.v\npop.v.v global 0\n"  // 0 .. 20
    "push.v global 0\npush.e 1\nconv.i.v\nset.v.v kind=3\nbf skip\n"    // 28 .. 48
    "break\n"                                                           // 52
    "skip: push.v global 0\npush.e 40\nconv.i.v\nset.v.v kind=6\n"      // 56 .. 72
    "bf end\npush.e 42\nconv.i.v\ncall.i 0 argc=1\npopz.v\n"            // 76 .. 96
    "end: push.e 0\npopz.i\n";                                          // 100
// Room creation: n = 0; list = ds_list_create(); ds_list_add(list, 7).
constexpr const char* kRoomCode =
    "push.e 0\nconv.i.v\npop.v.v global 0\n"                          // 0 .. 8
    "call.i 0 argc=0\npop.v.v global 1\npush.e 7\nconv.i.v\n"          // 16 .. 36
    "push.v global 1\ncall.i 0 argc=2\npopz.v\n";                      // 40 .. 56

GameDataBuilder DebuggedGame() {
  GameDataBuilder b;
  // A small window: every frame draws it on the software renderer.
  b.header.window_width = b.header.window_height = 64;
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
  // The game-end code shows -9494; the object's Game End event asks for the game's end.
  const int32_t gameEnd = hosttest::AddNamedCode(
      b, "tkl_GameEnd", {"push.e -9494", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  b.game_end_codes.push_back(gameEnd);
  const int32_t endEvent = hosttest::AddNamedCode(
      b, "tkl_Object_obj_counter_Other_3", {"call.i 0 argc=0 @fn game_end", "popz.v"});
  b.objects.push_back({.name = "obj_counter", .events = {{.type = 3, .number = 0, .code = 0},
                                                         {.type = 7, .number = 3, .code = endEvent}}});
  b.rooms[0].creation_code = 1;
  b.rooms[0].instances.push_back({.object = 0, .id = 100001});
  return b;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) Put32(b, w);
  return b;
}

struct Paused {
  uint64_t code = 0;
  uint32_t pc = 0;
  uint32_t self = 0;
  double n = -1;  // the global n
  std::vector<uint8_t> record;
};

// Asks for the state with the globals until the game is paused inside code.
bool WaitForStop(DebugClient& d, Paused* out) {
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> r = d.Ask(11, Words({0x08}));
    // u32 paused, u32 heap, u64 pool, then u64 code address, u32 pc, u32 self, u32 other,
    // an empty locals list, no instance record, no call stack (0xFFFFFFFF), the globals.
    if (Get32(r, 0) == 1 && Get64(r, 16) != ~uint64_t{0}) {
      *out = {Get64(r, 16), Get32(r, 24), Get32(r, 28)};
      out->record = r;
      const uint32_t globals = Get32(r, 48);
      for (uint32_t g = 0; g < globals && g < 8; ++g) {
        const size_t at = 52 + 16 * g;
        if (Get32(r, at) == 0 && Get32(r, at + 4) == 0) {
          const uint64_t bits = Get64(r, at + 8);
          std::memcpy(&out->n, &bits, 8);
        }
      }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The global of this id in a state reply (paused in code, paused outside code, or running):
// true with its kind and value bits when the reply lists it.
bool StateGlobal(const std::vector<uint8_t>& state, uint32_t id, uint32_t* kind, uint64_t* bits) {
  if (state.size() < 8) return false;
  // Running: the globals come first; paused: after the memory use and the code address, which
  // outside code is all ones and has no more of its record.
  size_t at = 4;
  if (Get32(state, 0) == 1) at = state.size() >= 24 && Get64(state, 16) == ~uint64_t{0} ? 24 : 48;
  if (state.size() < at + 4) return false;
  const uint32_t count = Get32(state, at);
  for (uint32_t g = 0; g < count && g < 16 && state.size() >= at + 4 + 16 * (g + 1); ++g) {
    const size_t entry = at + 4 + 16 * g;
    if (Get32(state, entry) != id) continue;
    *kind = Get32(state, entry + 4) & 0x0FFFFFFF;
    *bits = Get64(state, entry + 8);
    return true;
  }
  return false;
}

// Asks for the state with the globals until the game start holds the game (paused outside
// code); the last reply goes to `state`.
bool WaitForStartHold(DebugClient& d, std::vector<uint8_t>* state) {
  for (int i = 0; i < 3000; ++i) {
    *state = d.Ask(11, Words({0x08}));
    if (state->size() >= 24 && Get32(*state, 0) == 1 && Get64(*state, 16) == ~uint64_t{0})
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The bytecode runner on `game` on a thread of its own, serving a debugger on `port` and waiting
// for it at the start ("-debuggerwait"); `run` receives how it ended.
std::thread WaitingRun(const std::string& game, int port, const std::string& out,
                       hosttest::RunResult* run, hosttest::RunLimit limit = {}) {
  return std::thread([=] {
    *run = hosttest::RunProgram(BYTECODE_PATH,
                                {"-game", game, "-debugger", std::to_string(port), "-debuggerwait"},
                                out, false, limit);
  });
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// A breakpoint request of one entry (version-2 form: the condition bytes follow).
std::vector<uint8_t> Breakpoint(uint64_t address, bool set, const std::vector<uint8_t>& condition = {}) {
  std::vector<uint8_t> b;
  Put32(b, 1);
  Put64(b, address);
  Put32(b, set ? 1 : 0);
  Put32(b, static_cast<uint32_t>(condition.size()));
  b.insert(b.end(), condition.begin(), condition.end());
  return b;
}

// A condition: its name, then its code block.
std::vector<uint8_t> Condition(const std::string& name, const CodeBlock& block) {
  std::vector<uint8_t> b;
  debugtest::PutString(b, name);
  const std::vector<uint8_t> code = block.Bytes();
  b.insert(b.end(), code.begin(), code.end());
  return b;
}

// One watch's value: its kind and, for numbers, the number ("" for other kinds but strings).
struct WatchValue {
  uint32_t kind = 0xFFFFFFFF;
  double number = 0;
  std::string text;
};

WatchValue Watch(DebugClient& d, const CodeBlock& block) {
  std::vector<uint8_t> b;
  Put32(b, 1);
  Put32(b, 77);
  debugtest::PutString(b, "watch");
  const std::vector<uint8_t> code = block.Bytes();
  b.insert(b.end(), code.begin(), code.end());
  const std::vector<uint8_t> r = d.Ask(10, b);
  WatchValue v;
  if (Get32(r, 0) != 1 || Get32(r, 4) != 77) return v;
  v.kind = Get32(r, 8) & 0x0FFFFFFF;
  if (v.kind == 0) {
    const uint64_t bits = Get64(r, 12);
    std::memcpy(&v.number, &bits, 8);
  } else if (v.kind == 7) {
    v.number = static_cast<int32_t>(Get32(r, 12));
  } else if (v.kind == 1 && r.size() > 16) {
    v.text = std::string(reinterpret_cast<const char*>(r.data() + 16));
  }
  return v;
}

// Joins the runner's thread on every way out of a test: a failed assertion closes the debugger
// first (the runner's own alarm ends a game that then does not end).
struct JoinOnExit {
  std::thread& runner;
  DebugClient& debugger;
  ~JoinOnExit() {
    debugger.Close();
    if (runner.joinable()) runner.join();
  }
};

CodeBlock Block(const std::string& text) {
  CodeBlock block;
  block.code = AssembleOrDie(text).bytes;
  return block;
}

// self.id, the variable patched in by name.
CodeBlock SelfId() {
  CodeBlock block = Block("push.v self 0\nret.v\n");
  block.variables.push_back({"id", {{1, 0}}});
  return block;
}

TEST_F(HostTest, RunnerServesTheDebugger) {
  GameDataBuilder b = DebuggedGame();
  const std::string game = dir_.file("debugged.win");
  ASSERT_EQ(b.Write(game), "");
  const int port = debugtest::FreePort();
  hosttest::RunResult run;
  std::thread runner([&] {
    run = hosttest::RunProgram(BYTECODE_PATH,
                               {"-game", game, "-noerrors", "-debugger", std::to_string(port)},
                               dir_.file("out"));
  });
  DebugClient d;
  JoinOnExit joined{runner, d};
  ASSERT_TRUE(d.Attach(port));
  EXPECT_EQ(Hex(d.greeting()), "54 4B 3A 53 74 75 64 69 6F 2D 43 6F 6E 6E 65 63 74 00");
  EXPECT_EQ(Hex(d.acknowledgement()), "AD BE AF DE EB BE 0D F0 0C 00 00 00");
  {
    // One debugger at a time: a second one is closed at once.
    DebugClient second;
    ASSERT_TRUE(second.Connect(port));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.Read(6, 5000).data()), 6), "TK:BYE");
    EXPECT_TRUE(second.PeerClosed());
  }
  // Frames need not wait for their period from now on.
  EXPECT_EQ(Get32(d.Ask(1, Words({1234, 2})), 4), 1234u);

  // The game data: the version section first, the time lines (none) last.
  d.Request(2);
  const std::vector<uint8_t> data = d.ReadPacket();
  ASSERT_GT(data.size(), 40u);
  EXPECT_EQ(Hex({data.begin() + 12, data.begin() + 24}), "5F 52 45 56 0C 00 00 00 00 00 00 00");
  EXPECT_EQ(Hex({data.end() - 8, data.end()}), "4E 4C 4D 54 00 00 00 00");
  EXPECT_TRUE(Contains(data, "tkl_Object_obj_counter_Step_0"));
  EXPECT_TRUE(Contains(data, "ds_list_create"));

  // The break instruction of the first step holds the game.
  Paused stop;
  ASSERT_TRUE(WaitForStop(d, &stop));
  EXPECT_EQ(stop.pc, 52u);
  EXPECT_EQ(stop.self, 100001u);
  EXPECT_EQ(stop.n, 1.0);

  // Watches while paused in code see the code's self; a runtime error, a call of nothing and
  // an endless loop are all "Unable to evaluate", and the game is still there.
  EXPECT_EQ(Watch(d, SelfId()).number, 100001.0);
  EXPECT_EQ(Watch(d, Block("push.e 1\nconv.i.v\npush.e 2\nconv.i.v\nadd.v.v\nret.v\n")).number, 3.0);
  CodeBlock missing = Block("call.i 0 argc=0\nret.v\n");
  missing.functions.push_back({"no_such_function", {4}});
  EXPECT_EQ(Watch(d, missing).text, "Unable to evaluate");
  EXPECT_EQ(Watch(d, Block("loop: b loop\n")).text, "Unable to evaluate");

  // A breakpoint further on, taken from the code address the state gave, with the condition
  // n == 3: the game runs two more steps and stops there.
  CodeBlock nIs3 = Block("push.v global 0\npush.e 3\nconv.i.v\nset.v.v kind=3\nret.b\n");
  nIs3.variables.push_back({"n", {{0, 0}}});
  d.Request(9, Breakpoint(stop.code + 56, true, Condition("n == 3", nIs3)));
  d.Request(4);
  Paused atBreakpoint;
  ASSERT_TRUE(WaitForStop(d, &atBreakpoint));
  EXPECT_EQ(atBreakpoint.code, stop.code);
  EXPECT_EQ(atBreakpoint.pc, 56u);
  EXPECT_EQ(atBreakpoint.n, 3.0);

  // The room's ds_list (handle 0) holds 7; the debugger writes a string over it.
  const std::vector<uint8_t> dump = Words({1, 0, 0, 0xFFFFFFFFu});
  std::vector<uint8_t> r = d.Ask(13, dump);
  // n, kind, index, start, total, sent, then the value: kind 0 and the f64 7.
  ASSERT_EQ(r.size(), 4u * 7 + 8) << "list dump";
  EXPECT_EQ(Get32(r, 16), 1u);
  EXPECT_EQ(Get32(r, 24), 0u);
  EXPECT_EQ(Get64(r, 28), 0x401C000000000000u);  // 7.0
  std::vector<uint8_t> write = Words({0, 0, 0, 0, 1});
  debugtest::PutString(write, "x");
  EXPECT_EQ(Get32(d.Ask(17, write), 0), 1u);
  r = d.Ask(13, dump);
  EXPECT_EQ(Get32(r, 24), 1u) << "a string now";
  EXPECT_EQ(Get32(r, 28), 2u);
  ASSERT_GE(r.size(), 34u);
  EXPECT_EQ(r[32], 'x');
  EXPECT_EQ(r[33], 0);

  // The instance record of the running self.
  r = d.Ask(7, Words({1, 100001}));
  EXPECT_EQ(Get32(r, 4), 100001u);
  EXPECT_EQ(Get32(r, 8), 1u);
  EXPECT_EQ(Get32(r, 12), 100001u);
  EXPECT_EQ(Get32(r, 16), 0u) << "object index";

  // An endless condition ends at its budget and stops the game there; without it the game
  // goes on.
  d.Request(9, Breakpoint(stop.code + 56, false));
  d.Request(9, Breakpoint(stop.code + 56, true, Condition("endless", Block("loop: b loop\nret.b\n"))));
  d.Request(4);
  Paused endless;
  ASSERT_TRUE(WaitForStop(d, &endless));
  EXPECT_EQ(endless.pc, 56u);
  EXPECT_EQ(endless.n, 4.0) << "the next step's condition";

  // Restart: an unconditional breakpoint survives it; the break of the new game's first step
  // stops, then the breakpoint; the old game's end ran no game-end code.
  d.Request(9, Breakpoint(stop.code + 56, false));
  d.Request(9, Breakpoint(stop.code + 56, true));
  EXPECT_EQ(Get32(d.Ask(1, Words({1, 2})), 4), 1u) << "messages drained";
  d.Request(14);
  Paused restarted;
  ASSERT_TRUE(WaitForStop(d, &restarted));
  EXPECT_EQ(restarted.pc, 52u);
  EXPECT_EQ(restarted.n, 1.0) << "a new game";
  r = d.Ask(1, Words({2, 2}));
  const std::string restartedText = "Game restarted";
  const auto restartedAt = std::search(r.begin(), r.end(), restartedText.begin(), restartedText.end());
  ASSERT_NE(restartedAt, r.end()) << Hex(r);
  EXPECT_EQ(restartedAt[-6] | restartedAt[-5] << 8, 2) << "kind";
  d.Request(4);
  ASSERT_TRUE(WaitForStop(d, &restarted));
  EXPECT_EQ(restarted.pc, 56u) << "the breakpoint is back in the code";
  EXPECT_EQ(restarted.n, 1.0);

  // While running, a watch's self is the watch-self instance.
  d.Request(9, Breakpoint(stop.code + 56, false));
  d.Request(4);
  // Frames wait for their period again (flags 0): n is far from 40 while the watch runs.
  for (int i = 0; i < 100 && Get32(d.Ask(1, Words({3, 0})), 0) != 0; ++i) {
  }
  EXPECT_EQ(Watch(d, SelfId()).number, 0.0);

  // Past n = 40 the step throws: the error waits for the debugger, which reads it in the
  // state; resumed, the game goes on to the next step's error.
  Paused failing;
  ASSERT_TRUE(WaitForStop(d, &failing));
  EXPECT_EQ(failing.n, 41.0);
  EXPECT_TRUE(Contains(failing.record, "Unable to find a handler for exception 42"));
  d.Request(4);
  ASSERT_TRUE(WaitForStop(d, &failing));
  EXPECT_EQ(failing.n, 42.0);

  // The debugger leaves: the game is resumed and the next error ends it.
  d.Close();
  runner.join();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  hosttest::ExpectInOrder(run.output, {"Debugger listening on 127.0.0.1:", "Debugger connected",
                                       "Client Refused", "code buffers added",
                                       "Debugger disconnected",
                                       "Unable to find a handler for exception 42"});
  EXPECT_EQ(run.output.find("-9494"), std::string::npos) << "no game-end code ran";
}

// A second game: a persistent counter switches to the next room; the first room's creation
// code makes a 2 x 2 surface cleared red and an array it drops later. The debugger reads the
// pixels, sees the room switch once, and sends hostile requests while the game runs on; a
// watch that calls game_end ends it.
GameDataBuilder ToolGame() {
  GameDataBuilder b;
  b.header.window_width = b.header.window_height = 64;
  b.variables.global_count = 3;
  b.variables.variables.push_back({.name = "n", .kind = -5, .id = 0});
  b.variables.variables.push_back({.name = "surf", .kind = -5, .id = 1});
  b.variables.variables.push_back({.name = "arr", .kind = -5, .id = 2});
  // Creation: surf = surface_create(2, 2); surface_set_target(surf); draw_clear(c_red);
  // surface_reset_target(); arr = array_create(3, 1.5); n = 0.
  const int32_t create = hosttest::AddNamedCode(
      b, "tkl_RoomCC_rm_one_Create",
      {"push.e 2", "conv.i.v", "push.e 2", "conv.i.v", "call.i 0 argc=2 @fn surface_create",
       "pop.v.v global 0 @var surf", "push.v global 0 @var surf", "call.i 0 argc=1 @fn surface_set_target", "popz.v",
       "push.e 255", "conv.i.v", "call.i 0 argc=1 @fn draw_clear", "popz.v",
       "call.i 0 argc=0 @fn surface_reset_target", "popz.v",
       "push.d 1.5", "conv.d.v", "push.e 3", "conv.i.v", "call.i 0 argc=2 @fn array_create",
       "pop.v.v global 0 @var arr", "push.e 0", "conv.i.v", "pop.v.v global 0 @var n"});
  // Step: n += 1; if (n == 1) break; if (n == 20) room_goto_next();
  //   if (n == 40) { arr = 0; gc_collect(); }
  const int32_t step = hosttest::AddNamedCode(
      b, "tkl_Object_obj_flow_Step_0",
      {"push.v global 0 @var n", "push.e 1", "conv.i.v", "add.v.v", "pop.v.v global 0 @var n",
       "push.v global 0 @var n", "push.e 1", "conv.i.v", "set.v.v kind=3", "bf first", "break", "first:",
       "push.v global 0 @var n", "push.e 20", "conv.i.v", "set.v.v kind=3", "bf later",
       "call.i 0 argc=0 @fn room_goto_next", "popz.v", "later:",
       "push.v global 0 @var n", "push.e 40", "conv.i.v", "set.v.v kind=3", "bf end",
       "push.e 0", "conv.i.v", "pop.v.v global 0 @var arr", "call.i 0 argc=0 @fn gc_collect", "popz.v",
       "end:", "push.e 0", "popz.i"});
  b.objects.push_back({.name = "obj_flow", .persistent = true, .events = {{.type = 3, .number = 0, .code = step}}});
  b.rooms.push_back({.name = "rm_one", .speed = 60});
  b.rooms.push_back({.name = "rm_two", .speed = 60});
  b.rooms[0].creation_code = create;
  b.rooms[0].instances.push_back({.object = 0, .id = 100001});
  return b;
}

// The value bits of global `id` in a paused-in-code state record (kind too); 0 when absent.
uint64_t GlobalBits(const std::vector<uint8_t>& state, uint32_t id, uint32_t* kind = nullptr) {
  // The globals list at 48 (see WaitForStop); each global is an id and a 12-byte value.
  const uint32_t count = Get32(state, 48);
  for (uint32_t g = 0; g < count && g < 16; ++g) {
    const size_t at = 52 + 16 * g;
    if (Get32(state, at) != id) continue;
    if (kind != nullptr) *kind = Get32(state, at + 4) & 0x0FFFFFFF;
    return Get64(state, at + 8);
  }
  return 0;
}

// Handles that name no object in any build: objects live at user-space addresses, which stay
// far below 2^63 on 64-bit Linux, so setting the top bit of an address makes a handle that
// cannot land on a live object however memory is laid out.
constexpr uint64_t kNoObject = uint64_t{1} << 63;

size_t Count(const std::vector<uint8_t>& bytes, const std::string& text, std::vector<size_t>* at) {
  for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), text.begin(), text.end())) != bytes.end(); ++it)
    at->push_back(static_cast<size_t>(it - bytes.begin()));
  return at->size();
}

TEST_F(HostTest, RunnerDebuggerReadsPixelsSeesRoomSwitchesAndSurvivesHostileRequests) {
  const std::string game = dir_.file("tool.win");
  ASSERT_EQ(ToolGame().Write(game), "");
  const int port = debugtest::FreePort();
  hosttest::RunResult run;
  // The hostile requests are much work for the game: it gets a budget of processor time, which
  // a loaded machine does not shorten, and real time only as a guard against a hang (within
  // the suite's own limit for one test).
  const hosttest::RunLimit limit{.realSeconds = 270, .processorSeconds = 120};
  std::thread runner = WaitingRun(game, port, dir_.file("out"), &run, limit);
  DebugClient d;
  JoinOnExit joined{runner, d};
  ASSERT_TRUE(d.Attach(port));
  // The start-up waits for the debugger's breakpoints (none here), and the game start holds the
  // game until the debugger resumes it.
  d.Request(9, Words({0}));
  std::vector<uint8_t> held;
  ASSERT_TRUE(WaitForStartHold(d, &held));
  d.Request(4);
  // The first step stops at its break: the array's handle and the surface's id are globals.
  Paused first;
  ASSERT_TRUE(WaitForStop(d, &first));
  uint32_t arrayKind = 0;
  const uint64_t array = GlobalBits(first.record, 2, &arrayKind);
  ASSERT_EQ(arrayKind, 2u) << Hex(first.record);
  const uint64_t surfaceBits = GlobalBits(first.record, 1);
  double surface;
  std::memcpy(&surface, &surfaceBits, 8);

  // The surface's pixels, and a surface that does not exist.
  std::vector<uint8_t> pixels =
      d.Ask(18, Words({2, static_cast<uint32_t>(surface), 0, 999, 0}));
  ASSERT_GE(pixels.size(), 4u + 20 + 16 + 4) << Hex(pixels);
  EXPECT_EQ(static_cast<int32_t>(Get32(pixels, 8)), static_cast<int32_t>(surface));
  EXPECT_EQ(Hex({pixels.begin() + 12, pixels.begin() + 24}), "02 00 00 00 02 00 00 00 10 00 00 00");
  EXPECT_EQ(Hex({pixels.begin() + 24, pixels.begin() + 40}),
            "FF 00 00 FF FF 00 00 FF FF 00 00 FF FF 00 00 FF");
  EXPECT_EQ(Hex({pixels.begin() + 40, pixels.end()}), "FF FF FF FF");

  // The array: three reals while it lives.
  std::vector<uint8_t> arrays;
  Put32(arrays, 1);
  Put64(arrays, array);
  Put32(arrays, 0);
  std::vector<uint8_t> r = d.Ask(12, arrays);
  EXPECT_EQ(Get32(r, 12), 3u);

  // The room switch arrives once, with kind 2; later the array is gone.
  d.Request(4);
  std::vector<size_t> switches;
  const std::string text = "Room switch from rm_one to rm_two";
  for (int i = 0; i < 2000; ++i) {
    r = d.Ask(1, Words({5, 0}));
    std::vector<size_t> found;
    Count(r, text, &found);
    for (size_t at : found) {
      EXPECT_EQ(r[at - 6] | r[at - 5] << 8, 2) << "kind";
      switches.push_back(at);
    }
    if (!switches.empty() && Get32(d.Ask(12, arrays), 12) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(switches.size(), 1u);
  EXPECT_EQ(Get32(d.Ask(12, arrays), 12), 0u) << "a freed array's handle: length 0";

  // Hostile requests, one at a time: each is answered or refused, and the game runs on.
  CodeBlock lastWord = Block("push.e 1\nconv.i.v\nret.v\n");  // 12 bytes
  lastWord.variables.push_back({"n", {{0, 8}}});                // the word at 12: outside
  CodeBlock firstWord = Block("push.e 1\nconv.i.v\nret.v\n");
  firstWord.markers.push_back(0);                               // the word at -4
  CodeBlock threeBytes;
  threeBytes.code = {1, 2, 3};
  std::vector<uint8_t> watches;
  Put32(watches, 3);
  for (const CodeBlock* block : {&lastWord, &firstWord, &threeBytes}) {
    Put32(watches, 1);
    debugtest::PutString(watches, "hostile");
    const std::vector<uint8_t> bytes = block->Bytes();
    watches.insert(watches.end(), bytes.begin(), bytes.end());
  }
  r = d.Ask(10, watches);
  EXPECT_EQ(Get32(r, 0), 3u);
  EXPECT_TRUE(Contains(r, "Unable to evaluate"));
  std::vector<uint8_t> invented;
  Put32(invented, 1);
  Put64(invented, kNoObject | array);
  EXPECT_EQ(Get32(d.Ask(8, invented), 12), 0u) << "an invented handle";
  d.Request(9, Breakpoint(0x10, true));  // no code there
  // Inside the operand of the step's first instruction (push.v's variable word): not an
  // instruction, so nothing is written there and the step goes on counting.
  d.Request(9, Breakpoint(first.code + 4, true));
  std::vector<uint8_t> emptyString = Words({0, 0, 0, 0, 1, 0});
  EXPECT_EQ(Get32(d.Ask(17, emptyString), 0), 0u) << "no element 0: nothing stored";
  std::vector<uint8_t> pastTheEnd = Words({0, 0, 0, 0, 1, 400});
  EXPECT_EQ(d.Ask(17, pastTheEnd).size(), 0u) << "a string past the end: nothing answered";
  for (uint32_t command : {7u, 8u, 12u, 13u, 16u, 18u, 10u})
    EXPECT_EQ(d.Ask(command, Words({0x80000000u})).size(), 0u) << "a count of 2^31, command " << command;

  // 2 million handles in one 16 MiB request (frames without their wait from here on).
  d.Ask(1, Words({6, 2}));
  const uint32_t most = ((16u << 20) - 20) / 8;
  std::vector<uint8_t> many;
  many.reserve(20 + 8 * size_t{most});
  Put32(many, most);
  for (uint32_t i = 0; i < most; ++i) Put64(many, kNoObject | (array + 16 * i));
  r = d.Ask(8, many);
  EXPECT_EQ(Get32(r, 0), most);
  EXPECT_EQ(r.size(), 4u + 12 * size_t{most});

  // 10^5 mutated requests, their replies read as they come.
  std::vector<std::vector<uint8_t>> seeds = {
      debugtest::Packet(1, Words({1, 0})),          debugtest::Packet(7, Words({2, 100001, 5})),
      debugtest::Packet(8, invented),               debugtest::Packet(11, Words({0x7F})),
      debugtest::Packet(12, arrays),                debugtest::Packet(13, Words({2, 0, 0, 0, 5, 0, 3})),
      debugtest::Packet(16, Words({1, 0, 0})),      debugtest::Packet(17, emptyString),
      debugtest::Packet(19, Words({3, 15, 1, 7, 0, 11, 0x7F}))};
  std::thread drain([&] {
    for (;;) {
      std::vector<uint8_t> p = d.ReadPacket(60000);
      if (p.empty() || (Get32(p, 8) == 1 && Get32(p, 16) == 0x5EED)) return;
    }
  });
  std::mt19937 random(94);
  std::vector<uint8_t> blast;
  for (int i = 0; i < 100000; ++i) {
    std::vector<uint8_t> p = seeds[random() % seeds.size()];
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
      p[16 + random() % (p.size() - 16)] = static_cast<uint8_t>(random());
    if (random() % 4 == 0) p.resize(16 + random() % (p.size() - 15));
    const auto total = static_cast<uint32_t>(p.size());
    std::memcpy(p.data() + 8, &total, 4);
    // A status keeps the frames from waiting out their period, so the blast is not paced by them.
    if (Get32(p, 12) == 1 && p.size() >= 24) p[20] |= 2;
    blast.insert(blast.end(), p.begin(), p.end());
    if (blast.size() > 65536) {
      d.Send(blast);
      blast.clear();
    }
  }
  d.Send(blast);
  d.Request(1, Words({0x5EED, 0}));
  drain.join();

  // Still running: the step counter moves, and a watch that calls game_end ends the game.
  d.Request(4);
  CodeBlock readN = Block("push.v global 0\nret.v\n");
  readN.variables.push_back({"n", {{0, 0}}});
  const double before = Watch(d, readN).number;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_GT(Watch(d, readN).number, before);
  CodeBlock end = Block("call.i 0 argc=0\nret.v\n");
  end.functions.push_back({"game_end", {4}});
  Watch(d, end);
  d.Close();
  runner.join();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  hosttest::ExpectInOrder(run.output, {"Waiting for debugger to connect...", "Debugger connected",
                                       "Debug_ReadCommand: truncated request"});
}

// "-debuggerwait": script preparation serves the debugger until it has connected and sent its
// breakpoints; then the game start makes the first room (its creation code runs) and holds the
// game, so no Step of that room runs until the debugger resumes it. The Step counts n up and
// ends the game at 3.
TEST_F(HostTest, RunnerWithDebuggerWaitRunsNoStepBeforeTheDebuggerResumes) {
  GameDataBuilder b;
  b.header.window_width = b.header.window_height = 32;
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "n", .kind = -5, .id = 0});
  const int32_t create = hosttest::AddNamedCode(
      b, "tkl_RoomCC_rm_wait_Create", {"push.e 0", "conv.i.v", "pop.v.v global 0 @var n"});
  const int32_t step = hosttest::AddNamedCode(
      b, "tkl_Object_obj_wait_Step_0",
      {"push.v global 0 @var n", "push.e 1", "conv.i.v", "add.v.v", "pop.v.v global 0 @var n",
       "push.v global 0 @var n", "push.e 3", "conv.i.v", "set.v.v kind=3", "bf end",
       "call.i 0 argc=0 @fn game_end", "popz.v", "end:", "push.e 0", "popz.i"});
  b.objects.push_back({.name = "obj_wait", .events = {{.type = 3, .number = 0, .code = step}}});
  b.rooms.push_back({.name = "rm_wait", .speed = 60});
  b.rooms[0].creation_code = create;
  b.rooms[0].instances.push_back({.object = 0, .id = 100001});
  const std::string game = dir_.file("wait.win");
  ASSERT_EQ(b.Write(game), "");
  const int port = debugtest::FreePort();
  hosttest::RunResult run;
  std::thread runner = WaitingRun(game, port, dir_.file("out"), &run);
  DebugClient d;
  JoinOnExit joined{runner, d};
  ASSERT_TRUE(d.Attach(port));
  uint32_t kind = 0;
  uint64_t bits = 0;
  // Connected, no breakpoints yet: still preparing, so no room has made n.
  std::vector<uint8_t> state = d.Ask(11, Words({0x08}));
  EXPECT_EQ(Get32(state, 0), 0u) << "not held yet";
  EXPECT_FALSE(StateGlobal(state, 0, &kind, &bits)) << Hex(state);

  // The breakpoints: the room starts, its creation code sets n = 0, and the game is held.
  d.Request(9, Words({0}));
  ASSERT_TRUE(WaitForStartHold(d, &state)) << Hex(state);
  ASSERT_TRUE(StateGlobal(state, 0, &kind, &bits)) << Hex(state);
  EXPECT_EQ(kind, 0u);
  EXPECT_EQ(bits, 0u) << "n == 0: no Step ran";
  // Frames go on while held, without a step.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  state = d.Ask(11, Words({0x08}));
  EXPECT_EQ(Get32(state, 0), 1u) << "still held";
  ASSERT_TRUE(StateGlobal(state, 0, &kind, &bits)) << Hex(state);
  EXPECT_EQ(bits, 0u) << "n == 0: no Step ran";

  // Resumed, the Steps run and the third ends the game.
  d.Request(4);
  runner.join();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  hosttest::ExpectInOrder(run.output, {"Debugger listening on 127.0.0.1:",
                                       "\nWaiting for debugger to connect...\n",
                                       "Debugger connected", "Entering main loop.\n",
                                       "\n...Waiting for debugger to connect...\n"});
}

}  // namespace

}  // namespace debugger_runner_test
