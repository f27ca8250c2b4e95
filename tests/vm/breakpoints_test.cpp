// The breakpoint table and the break instruction, with a fake debugger server: which addresses
// are accepted, what insert and remove do to the code, conditions, blocks that go while they
// carry breakpoints, and stepping into, over and out of a script call.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/function.h"
#include "vm/debugger.h"
#include "vm/support/vm_fixture.h"

namespace {

using vmtest::VMFixture;

int g_ticks = 0;
bool g_server = true;
struct Stop {
  std::string code;
  uint32_t pc;
  bool operator==(const Stop&) const = default;
};
std::vector<Stop> g_stops;
// What the fake debugger does at each stop: a step mode, or -1 to let the game go on.
std::vector<int32_t> g_actions;
// The condition's answer: its result, or a runtime error.
double g_conditionResult = 0;
bool g_conditionFails = false;
int g_conditionRuns = 0;

void B_Tick(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  ++g_ticks;
  result = RValue_Real(g_ticks);
}

void Wait() {
  std::vector<VMLevelView> levels = VM_DebugLevels();
  g_stops.push_back({levels.empty() ? "" : levels.front().code->name, levels.empty() ? 0 : levels.front().pc});
  const size_t k = g_stops.size() - 1;
  if (k < g_actions.size() && g_actions[k] >= 0) VM_BeginStep(g_actions[k]);
}

bool RunCondition(const uint8_t*, int32_t, RValue* result) {
  ++g_conditionRuns;
  *result = RValue_Real(g_conditionResult);
  return g_conditionFails;
}

std::string Bytes(const VMCode* code) {
  return std::string(reinterpret_cast<const char*>(code->bytes.data()), code->bytes.size());
}
uint32_t WordAt(const VMCode* code, uint32_t at) {
  uint32_t w;
  std::memcpy(&w, code->bytes.data() + at, 4);
  return w;
}

class Breakpoints : public VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    Function_Register("tick", B_Tick, 0);
    g_ticks = 0;
    g_server = true;
    g_stops.clear();
    g_actions.clear();
    g_conditionResult = 0;
    g_conditionFails = false;
    g_conditionRuns = 0;
    VMDebugLink link;
    link.serverExists = [] { return g_server; };
    VM_SetDebugLink(link);
    VMBreakHooks hooks;
    hooks.waitWhilePaused = Wait;
    hooks.runCondition = RunCondition;
    VM_SetBreakHooks(hooks);
    VM_DebugState() = VMDebugState{};
    VM_ResetBreakpoints();
  }
  void TearDown() override {
    VM_ResetBreakpoints();
    VM_SetBreakHooks({});
    VM_DebugState() = VMDebugState{};
    VMFixture::TearDown();
  }
  VMCode* Resolved(const std::string& text, int32_t locals = 0) {
    VMCode* code = Code(text, 0, locals);
    EXPECT_TRUE(VM_Resolve(*code)) << code->error;
    return code;
  }
  void RunAndFree(VMCode* code) {
    RValue r = Run(code);
    r.Free();
  }
};

// 0 push.e, 4 popz.i, 8 push.d (operand 12..19), 20 popz.d, 24 call.i tick (operand 28), 32 popz.v
constexpr const char* kMixed =
    "push.i.e 1\npopz.i\npush.d 2.5\npopz.d\ncall.i tick argc=0\npopz.v\n";

TEST_F(Breakpoints, TableAcceptsOnlyInstructionStartsOfLiveBlocksAndKeepsTheFirstCondition) {
  VMCode* code = Resolved(kMixed);
  const uint64_t base = VM_CodeAddress(code, 0);
  VMCode* unresolved = Code(kMixed);  // never verified: not a live block
  const struct {
    const char* name;
    uint64_t address;
    bool accepted;
  } cases[] = {
      {"first instruction", base, true},
      {"instruction with an 8-byte operand", base + 8, true},
      {"inside that operand", base + 12, false},
      {"unaligned", base + 2, false},
      {"the block's end", base + code->bytes.size(), false},
      {"before the block", base - 4, false},
      {"a block never verified", VM_CodeAddress(unresolved, 0), false},
      {"null", 0, false},
  };
  for (const auto& c : cases) {
    VM_ClearBreakpoints();
    EXPECT_EQ(VM_AddBreakpoint(c.address, 0, nullptr), c.accepted) << c.name;
    EXPECT_EQ(VM_FindBreakpoint(c.address) >= 0, c.accepted) << c.name;
  }

  VM_ClearBreakpoints();
  const uint8_t first[] = {1, 2, 3};
  const uint8_t second[] = {9};
  EXPECT_TRUE(VM_AddBreakpoint(base + 24, 3, first));
  EXPECT_FALSE(VM_AddBreakpoint(base + 24, 1, second));
  const VMBreakpointInfo info = VM_BreakpointAt(VM_FindBreakpoint(base + 24));
  EXPECT_EQ(info.condition, std::vector<uint8_t>(first, first + 3));
  EXPECT_EQ(VM_BreakpointAt(1).code, nullptr);
  VM_RemoveBreakpoint(base + 24);
  EXPECT_EQ(VM_FindBreakpoint(base + 24), -1);
  VM_RemoveBreakpoint(base + 24);  // no slot: nothing happens
}

TEST_F(Breakpoints, AtMost255AndInsertRemoveRestoreEveryWord) {
  std::string text;
  for (int i = 0; i < 256; ++i) text += "push.i.e 1\npopz.i\n";
  VMCode* code = Resolved(text);
  const std::string original = Bytes(code);
  for (uint32_t i = 0; i < 256; ++i)
    EXPECT_EQ(VM_AddBreakpoint(VM_CodeAddress(code, 8 * i), 0, nullptr), i < 255) << i;

  VM_DebugState().breakpointsDisabled = true;
  VM_InsertAllBreakpoints();
  EXPECT_EQ(Bytes(code), original);
  VM_DebugState().breakpointsDisabled = false;
  VM_InsertAllBreakpoints();
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t before;
    std::memcpy(&before, original.data() + 8 * i, 4);
    EXPECT_EQ(WordAt(code, 8 * i), i < 255 ? VM_BREAKPOINT_WORD : before) << i;
  }
  VM_RemoveAllBreakpoints();
  EXPECT_EQ(Bytes(code), original);
  EXPECT_NE(VM_BreakpointAt(254).code, nullptr);  // remove-all keeps the slots
}

TEST_F(Breakpoints, TheCoveredInstructionRunsOnceAndConditionsDecide) {
  const struct {
    const char* name;
    bool conditions;  // game data of version 2 or more
    double result;
    bool fails;
    bool stops;
  } cases[] = {
      {"0.5 does not stop", true, 0.5, false, false},
      {"0.6 stops", true, 0.6, false, true},
      {"a failing condition stops", true, 0, true, true},
      {"version 1 never reads the condition", false, 0.0, false, true},
  };
  for (const auto& c : cases) {
    VMCode* code = Resolved("call.i tick argc=0\npopz.v\ncall.i tick argc=0\npopz.v\n"
                            "call.i tick argc=0\npopz.v\n");
    const std::string original = Bytes(code);
    g_ticks = 0;
    g_stops.clear();
    g_conditionRuns = 0;
    g_conditionResult = c.result;
    g_conditionFails = c.fails;
    VM_DebugState().conditions = c.conditions;
    const uint8_t condition[] = {7};
    ASSERT_TRUE(VM_AddBreakpoint(VM_CodeAddress(code, 12), 1, condition));
    VM_InsertAllBreakpoints();
    RunAndFree(code);
    EXPECT_EQ(g_ticks, 3) << c.name;
    EXPECT_EQ(g_conditionRuns, c.conditions ? 1 : 0) << c.name;
    const std::vector<Stop> expected =
        c.stops ? std::vector<Stop>{{code->name, 12}} : std::vector<Stop>{};
    EXPECT_EQ(g_stops, expected) << c.name;
    EXPECT_EQ(WordAt(code, 12), VM_BREAKPOINT_WORD) << c.name << ": back in after the stop";
    VM_RemoveAllBreakpoints();
    EXPECT_EQ(Bytes(code), original) << c.name;
    VM_ClearBreakpoints();
  }
}

TEST_F(Breakpoints, ABreakWordWithoutASlotStopsOnceAndRunsAsNothing) {
  // A break word that is part of the block: it stops, then there is nothing under it to run.
  VMCode* code = Resolved("call.i tick argc=0\npopz.v\nbreak\ncall.i tick argc=0\npopz.v\n");
  RunAndFree(code);
  EXPECT_EQ(g_ticks, 2);
  EXPECT_EQ(g_stops, (std::vector<Stop>{{code->name, 12}}));
  // Without a server nothing waits.
  g_server = false;
  g_stops.clear();
  RunAndFree(code);
  EXPECT_EQ(g_ticks, 4);
  EXPECT_TRUE(g_stops.empty());
}

TEST_F(Breakpoints, BlocksThatGoOrMoveTakeTheirBreakpointsWithThem) {
  auto block = [] {
    auto code = std::make_unique<VMCode>();
    code->name = "short_lived";
    code->bytes = AssembleOrDie(kMixed).bytes;
    EXPECT_TRUE(VM_Resolve(*code));
    return code;
  };
  // A move takes the bytes: the breakpoint word goes back and the slot is freed first.
  std::unique_ptr<VMCode> code = block();
  const std::string original = Bytes(code.get());
  ASSERT_TRUE(VM_AddBreakpoint(VM_CodeAddress(code.get(), 24), 0, nullptr));
  VM_InsertAllBreakpoints();
  VMCode moved = std::move(*code);
  EXPECT_EQ(VM_BreakpointAt(0).code, nullptr);
  EXPECT_EQ(Bytes(&moved), original);
  // The moved block was never verified in its new place: its addresses are refused.
  EXPECT_FALSE(VM_AddBreakpoint(VM_CodeAddress(&moved, 24), 0, nullptr));

  // A block that goes frees its slots; nothing is written into its freed bytes afterwards
  // (AddressSanitizer watches).
  code = block();
  ASSERT_TRUE(VM_AddBreakpoint(VM_CodeAddress(code.get(), 8), 0, nullptr));
  VM_InsertAllBreakpoints();
  code.reset();
  EXPECT_EQ(VM_BreakpointAt(0).code, nullptr);
  VM_InsertAllBreakpoints();
  VM_RemoveAllBreakpoints();
}

// Two levels with line tables: outer's line 2 calls inner, which ticks once and returns.
class Stepping : public Breakpoints {
 protected:
  void SetUp() override {
    Breakpoints::SetUp();
    inner_ = Resolved("call.i tick argc=0\npopz.v\npush.e 5\nconv.i.v\nret.v\n");
    inner_->name = "inner";
    inner_->source = "i1\ni2\n";
    inner_->lines = {{0, 0}, {12, 3}};
    const int32_t script = AddScript("inner", inner_);
    outer_ = Resolved("call.i tick argc=0\npopz.v\ncall.i " + std::to_string(100000 + script) +
                      " argc=0\npopz.v\ncall.i tick argc=0\npopz.v\n");
    outer_->name = "outer";
    outer_->source = "o1\no2\no3\n";
    outer_->lines = {{0, 0}, {12, 3}, {24, 6}};
  }
  VMCode* inner_ = nullptr;
  VMCode* outer_ = nullptr;
};

TEST_F(Stepping, IntoOverAndOutStopWhereTheLinesAndDepthsSay) {
  const struct {
    const char* name;
    std::vector<int32_t> actions;
    std::vector<Stop> stops;
  } cases[] = {
      {"into, into, out, over",
       {0, 0, 2, 1, -1},
       {{"outer", 0}, {"outer", 12}, {"inner", 0}, {"outer", 20}, {"outer", 24}}},
      {"over the call", {1, 1, -1}, {{"outer", 0}, {"outer", 12}, {"outer", 24}}},
      {"out of the outermost level runs to the end", {2}, {{"outer", 0}}},
      {"a pause alone stops once", {-1}, {{"outer", 0}}},
  };
  for (const auto& c : cases) {
    g_ticks = 0;
    g_stops.clear();
    g_actions = c.actions;
    VM_DebugState().pauseRequested = true;
    RunAndFree(outer_);
    EXPECT_EQ(g_stops, c.stops) << c.name;
    EXPECT_EQ(g_ticks, 3) << c.name << ": every instruction ran once";
    // A step whose stop never comes stays asked for.
    EXPECT_EQ(VM_DebugState().stepMode, c.actions.back()) << c.name;
    VM_DebugState().stepMode = -1;
    EXPECT_FALSE(VM_DebugState().pauseRequested) << c.name;
  }
}

TEST_F(Stepping, ABreakpointWhereAStepStopsIsOneStop) {
  ASSERT_TRUE(VM_AddBreakpoint(VM_CodeAddress(outer_, 12), 0, nullptr));
  VM_InsertAllBreakpoints();
  g_actions = {0, -1};
  VM_DebugState().pauseRequested = true;
  RunAndFree(outer_);
  EXPECT_EQ(g_stops, (std::vector<Stop>{{"outer", 0}, {"outer", 12}}));
  EXPECT_EQ(g_ticks, 3);
}

}  // namespace
