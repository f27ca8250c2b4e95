// The breakpoint table, the break instruction, the debugger loop's step and pause check, and
// the view of the running frames that the debugger's state packets read.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "runtime/object.h"
#include "runtime/value.h"
#include "vm/debugger.h"
#include "vm_internal.h"

namespace {

struct Slot {
  VMCode* code = nullptr;  // null: free
  uint32_t offset = 0;
  uint32_t savedWord = 0;
  std::vector<uint8_t> condition;
};

// Add, find and remove-one stop before the last slot.
constexpr int32_t kSearchSlots = VM_BREAKPOINT_SLOTS - 1;

Slot g_slots[VM_BREAKPOINT_SLOTS];
// Verified blocks still alive. Never destroyed: a block in static storage may go after it.
std::unordered_set<VMCode*>& Blocks() {
  static auto* blocks = new std::unordered_set<VMCode*>;
  return *blocks;
}
VMDebugState g_state;
VMBreakHooks g_hooks;

// The live blocks sorted by the address of their bytes, so a handle from the network is found
// without walking every block: rebuilt on the first lookup after a block came or went.
struct IndexEntry {
  uint64_t start = 0;
  uint64_t end = 0;
  VMCode* code = nullptr;
};
std::vector<IndexEntry>& Index() {
  static auto* index = new std::vector<IndexEntry>;
  return *index;
}
bool g_indexStale = true;

void RebuildIndex() {
  std::vector<IndexEntry>& index = Index();
  index.clear();
  for (VMCode* block : Blocks()) {
    if (block->bytes.empty()) continue;
    const uint64_t start = VM_CodeAddress(block, 0);
    index.push_back({start, start + block->bytes.size(), block});
  }
  std::sort(index.begin(), index.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return a.start < b.start; });
  g_indexStale = false;
}

// The block whose bytes hold `address` as the index saw it; null when none does. False when the
// entry found no longer matches its block (the caller rebuilds).
bool FindInIndex(uint64_t address, VMCode** found) {
  *found = nullptr;
  const std::vector<IndexEntry>& index = Index();
  auto it = std::upper_bound(index.begin(), index.end(), address,
                             [](uint64_t a, const IndexEntry& e) { return a < e.start; });
  if (it == index.begin()) return true;
  --it;
  if (address >= it->end) return true;
  if (VM_CodeAddress(it->code, 0) != it->start || it->start + it->code->bytes.size() != it->end)
    return false;
  *found = it->code;
  return true;
}

uint32_t WordAt(const VMCode* code, uint32_t offset) {
  uint32_t word;
  std::memcpy(&word, code->bytes.data() + offset, 4);
  return word;
}
void PutWord(VMCode* code, uint32_t offset, uint32_t word) {
  std::memcpy(code->bytes.data() + offset, &word, 4);
}

int32_t SlotOf(const VMCode* code, uint32_t offset) {
  for (int32_t i = 0; i < kSearchSlots; ++i)
    if (g_slots[i].code == code && g_slots[i].offset == offset) return i;
  return -1;
}

// The instruction word as the block was verified: a breakpoint word in place of an
// instruction reads as the word it covers.
uint32_t OriginalWord(const VMCode* code, uint32_t offset) {
  uint32_t word = WordAt(code, offset);
  if (word == VM_BREAKPOINT_WORD) {
    for (const Slot& s : g_slots)
      if (s.code == code && s.offset == offset) return s.savedWord;
  }
  return word;
}

bool IsInstructionStart(const VMCode* code, uint32_t offset) {
  const size_t size = code->bytes.size();
  if (offset % 4 != 0 || offset >= size) return false;
  // A verified block knows its instruction starts (breakpoint words do not change them).
  if (code->valid && code->decoded.size() == size / 4) return code->decoded[offset / 4].size != 0;
  size_t at = 0;
  while (at < offset) {
    if (at + 4 > size) return false;
    at += static_cast<size_t>(VM_InstructionSize(OriginalWord(code, static_cast<uint32_t>(at))));
  }
  return at == offset;
}

void FreeSlot(Slot& s) {
  s.code = nullptr;
  s.offset = 0;
  s.savedWord = 0;
  std::vector<uint8_t>().swap(s.condition);
}

// The number of script-call levels over every running frame (each frame counts its own code).
int32_t CallDepth() {
  int32_t depth = 0;
  for (vm::Frame* f = vm::Current(); f != nullptr; f = f->caller)
    depth += static_cast<int32_t>(f->levels.size());
  return depth;
}

int32_t LineOf(const VMCode& code, size_t pc) {
  const VMLineEntry* entry =
      LineTable_Find(code.lines.data(), code.lines.size(), static_cast<int32_t>(pc));
  return VM_SourceLineNumber(entry, code.source.c_str(), nullptr);
}

// A condition's result as a number; anything that is not a number does not stop.
double ConditionValue(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v.real;
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return static_cast<double>(v.v64);
    default: return 0.0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Blocks and addresses

VMCodeAnchor::VMCodeAnchor(VMCodeAnchor&& other) noexcept {
  if (other.owner != nullptr) VM_ForgetCode(other.owner, true);
}
VMCodeAnchor& VMCodeAnchor::operator=(const VMCodeAnchor&) {
  if (owner != nullptr) VM_ForgetCode(owner, true);
  return *this;
}
VMCodeAnchor& VMCodeAnchor::operator=(VMCodeAnchor&& other) noexcept {
  if (owner != nullptr) VM_ForgetCode(owner, true);
  if (other.owner != nullptr) VM_ForgetCode(other.owner, true);
  return *this;
}
VMCodeAnchor::~VMCodeAnchor() {
  // The anchor is the block's first member: the bytes are gone, nothing to restore.
  if (owner != nullptr) VM_ForgetCode(owner, false);
}

void VM_RegisterCode(VMCode* code) {
  g_indexStale = true;
  Blocks().insert(code);
  code->anchor.owner = code;
}

void VM_ForgetCode(VMCode* code, bool restore) {
  for (Slot& s : g_slots) {
    if (s.code != code) continue;
    if (restore && s.offset + 4 <= code->bytes.size() && WordAt(code, s.offset) == VM_BREAKPOINT_WORD)
      PutWord(code, s.offset, s.savedWord);
    FreeSlot(s);
  }
  Blocks().erase(code);
  g_indexStale = true;
  code->anchor.owner = nullptr;
}

uint64_t VM_CodeAddress(const VMCode* code, uint32_t offset) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(code->bytes.data())) + offset;
}

bool VM_ResolveCodeAddress(uint64_t address, const VMCode** code, uint32_t* offset) {
  VMCode* block = nullptr;
  if (g_indexStale || !FindInIndex(address, &block)) {
    RebuildIndex();
    FindInIndex(address, &block);
  }
  if (block == nullptr) return false;
  const auto at = static_cast<uint32_t>(address - VM_CodeAddress(block, 0));
  if (!IsInstructionStart(block, at)) return false;
  *code = block;
  *offset = at;
  return true;
}

// ---------------------------------------------------------------------------
// The table

bool VM_AddBreakpoint(uint64_t address, int32_t conditionLength, const uint8_t* condition) {
  const VMCode* code = nullptr;
  uint32_t offset = 0;
  if (!VM_ResolveCodeAddress(address, &code, &offset)) return false;
  if (SlotOf(code, offset) >= 0) return false;
  for (int32_t i = 0; i < kSearchSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.code != nullptr) continue;
    s.code = const_cast<VMCode*>(code);
    s.offset = offset;
    s.savedWord = OriginalWord(code, offset);
    if (condition != nullptr && conditionLength > 0)
      s.condition.assign(condition, condition + conditionLength);
    return true;
  }
  return false;
}

void VM_RemoveBreakpoint(uint64_t address) {
  const VMCode* code = nullptr;
  uint32_t offset = 0;
  if (!VM_ResolveCodeAddress(address, &code, &offset)) return;
  const int32_t i = SlotOf(code, offset);
  if (i < 0) return;
  // The link removes slots while the words are out; should one still be in, it goes back
  // rather than staying a breakpoint without a slot.
  if (WordAt(code, offset) == VM_BREAKPOINT_WORD) PutWord(g_slots[i].code, offset, g_slots[i].savedWord);
  FreeSlot(g_slots[i]);
}

int32_t VM_FindBreakpoint(uint64_t address) {
  const VMCode* code = nullptr;
  uint32_t offset = 0;
  if (!VM_ResolveCodeAddress(address, &code, &offset)) return -1;
  return SlotOf(code, offset);
}

void VM_InsertAllBreakpoints() {
  if (g_state.breakpointsDisabled) return;
  for (Slot& s : g_slots)
    if (s.code != nullptr) PutWord(s.code, s.offset, VM_BREAKPOINT_WORD);
}

void VM_RemoveAllBreakpoints() {
  for (int32_t i = VM_BREAKPOINT_SLOTS - 1; i >= 0; --i) {
    Slot& s = g_slots[i];
    if (s.code != nullptr) PutWord(s.code, s.offset, s.savedWord);
  }
}

void VM_ClearBreakpoints() {
  for (Slot& s : g_slots) FreeSlot(s);
}

void VM_ResetBreakpoints() {
  VM_ClearBreakpoints();
  vm::ResetDebugPoll();
}

VMBreakpointInfo VM_BreakpointAt(int32_t slot) {
  VMBreakpointInfo info;
  if (slot < 0 || slot >= VM_BREAKPOINT_SLOTS || g_slots[slot].code == nullptr) return info;
  const Slot& s = g_slots[slot];
  info.code = s.code;
  info.offset = s.offset;
  info.savedWord = s.savedWord;
  info.condition = s.condition;
  return info;
}

// ---------------------------------------------------------------------------
// Stepping and the break instruction

VMDebugState& VM_DebugState() { return g_state; }
void VM_SetBreakHooks(const VMBreakHooks& hooks) { g_hooks = hooks; }

void VM_BeginStep(int32_t mode) {
  vm::Frame* f = vm::Current();
  if (f != nullptr && !f->levels.empty()) {
    g_state.stepLine = LineOf(f->code(), f->currentPc);
    g_state.stepCode = &f->code();
    g_state.stepDepth = CallDepth();
  } else {
    g_state.stepLine = -1;
    g_state.stepCode = nullptr;
    g_state.stepDepth = 0;
  }
  g_state.stepMode = mode;
}

namespace vm {

uint32_t DebugBeforeInstruction(Frame& f, uint32_t word) {
  bool stop = false;
  if (g_state.stepMode >= 0 && !f.code().source.empty()) {
    const VMCode& code = f.code();
    const int32_t line = LineOf(code, f.currentPc);
    const int32_t depth = CallDepth();
    if (line != g_state.stepLine || &code != g_state.stepCode) {
      switch (g_state.stepMode) {
        case 0: stop = true; break;
        case 1: stop = depth <= g_state.stepDepth; break;
        case 2: stop = depth <= g_state.stepDepth && &code != g_state.stepCode; break;
        default: break;
      }
    }
  }
  if (!stop && !g_state.pauseRequested) return word;
  g_state.pauseRequested = false;
  g_state.stepMode = -1;
  return VM_FORCED_STOP_WORD;
}

void DoBreak(Frame& f) {
  VMCode* code = f.levels.back().code;
  const uint32_t at = static_cast<uint32_t>(f.pc - 4);
  bool stop = true;
  if (g_state.conditions) {
    const int32_t slot = SlotOf(code, at);
    if (slot >= 0 && !g_slots[slot].condition.empty() && g_hooks.runCondition != nullptr) {
      // The evaluation may change the table: it runs on a copy.
      const std::vector<uint8_t> condition = g_slots[slot].condition;
      RValue result;
      const bool failed =
          g_hooks.runCondition(condition.data(), static_cast<int32_t>(condition.size()), &result);
      if (!failed) stop = ConditionValue(result) > 0.5;
      result.Free();
    }
  }
  if (stop && g_hooks.suspendProfiler != nullptr) g_hooks.suspendProfiler(true);
  f.pc = at;
  VM_RemoveAllBreakpoints();
  // The words go back in on every way out, also when the covered instruction raises.
  struct Reinsert {
    ~Reinsert() { VM_InsertAllBreakpoints(); }
  } reinsert;
  if (stop && DebugServerRunning() && g_hooks.waitWhilePaused != nullptr) g_hooks.waitWhilePaused();
  // The instruction the break word covered (or the one a forced stop stood for) runs once.
  code = f.levels.back().code;
  const uint32_t word = WordAt(code, at);
  if (VM_Opcode(word) == VM_OP_BREAK && VM_Immediate(word) == VM_SUB_BREAK) {
    // A break word that is part of the block itself has nothing under it.
    f.pc = at + 4;
    return;
  }
  f.currentPc = at;
  f.pc = at + static_cast<size_t>(VM_InstructionSize(word));
  ExecuteWord(f, word, code->bytes.data() + at + 4);
}

}  // namespace vm

// ---------------------------------------------------------------------------
// The running frames

std::vector<VMLevelView> VM_DebugLevels() {
  std::vector<VMLevelView> out;
  for (vm::Frame* f = vm::Current(); f != nullptr; f = f->caller) {
    for (size_t k = f->levels.size(); k-- > 0;) {
      vm::Level& level = f->levels[k];
      const bool top = k + 1 == f->levels.size();
      VMLevelView v;
      v.code = level.code;
      v.frameTop = top;
      v.pc = static_cast<uint32_t>(top ? f->currentPc : f->levels[k + 1].savedPc);
      v.self = reinterpret_cast<KZObjectBase*>(top ? f->self : f->levels[k + 1].savedSelf);
      v.other = reinterpret_cast<KZObjectBase*>(top ? f->other : f->levels[k + 1].savedOther);
      v.argCount = level.argCount;
      v.args = reinterpret_cast<const RValue*>(f->At(level.argsTop));
      // The level's Locals object keeps its locals in direct slots.
      const bool slots = level.locals != nullptr && level.locals->slots != nullptr;
      v.localCount = slots ? static_cast<int32_t>(level.locals->slotCount) : 0;
      v.locals = slots ? level.locals->slots : nullptr;
      v.localsObject = level.locals;
      out.push_back(v);
    }
  }
  return out;
}
