// Code the debugger sends: the compiled code block of a watch or a breakpoint condition (its
// instructions, the variable and function names to patch in, local names and marker offsets),
// decoded inside the packet, verified as any block and run with runtime errors suppressed and
// under an instruction budget, so an endless expression cannot hold the game.
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "debugger/debug_link.h"
#include "debugger/debug_values.h"
#include "link_internal.h"
#include "room/instance.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "vm/debugger.h"
#include "vm/interpreter.h"

namespace debugger {
namespace {

constexpr uint32_t kMarkerWord = 0xC0070000u;
constexpr int32_t kScopeLocal = 2;
constexpr const char* kUnableToEvaluate = "Unable to evaluate";

struct NameUse {
  std::string name;
  std::vector<std::pair<uint32_t, uint32_t>> uses;  // {scope, offset} or {0, offset}
};

// A decoded code block: the block to run and the local names it may use.
struct DecodedBlock {
  VMCode code;
  std::vector<std::string> locals;
};

// The word at `offset` of the code, when it lies wholly inside it.
bool PatchWord(std::vector<uint8_t>& code, uint64_t offset, uint32_t mask, uint32_t bits) {
  if (offset + 4 > code.size()) return false;
  uint32_t word;
  std::memcpy(&word, code.data() + offset, 4);
  word = (word & ~mask) | (bits & mask);
  std::memcpy(code.data() + offset, &word, 4);
  return true;
}

int32_t VariableId(const DecodedBlock& block, const std::string& name, int32_t scope) {
  // A local is named by its place among the block's local names (the slot it runs in).
  if (scope == kScopeLocal) {
    for (size_t i = 0; i < block.locals.size(); ++i)
      if (block.locals[i] == name) return static_cast<int32_t>(i);
  }
  return Variable_FindIdByName(name.c_str(), scope);
}

// Reads one code block from the request (its size, code, names and offsets) and patches the names in;
// false with the reason for one that does not fit the request or its own code. A function's id
// goes into the word at its offset (watches) or at offset + 4 (conditions).
bool DecodeBlock(PacketReader& in, bool functionAfterOffset, DecodedBlock* out, std::string* error) {
  const uint32_t size = in.U32();
  const uint8_t* instructions = in.Bytes(size);
  if (instructions == nullptr) return *error = "the code runs past the request", false;
  out->code.bytes.assign(instructions, instructions + size);
  std::vector<NameUse> variables, functions;
  const uint32_t variableGroups = in.U32();
  for (uint32_t g = 0; g < variableGroups && in.ok(); ++g) {
    NameUse& group = variables.emplace_back();
    group.name = in.String();
    const uint32_t count = in.U32();
    if (!in.Fits(count, 8)) break;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t scope = in.U32();
      group.uses.emplace_back(scope, in.U32());
    }
  }
  const uint32_t functionGroups = in.U32();
  for (uint32_t g = 0; g < functionGroups && in.ok(); ++g) {
    NameUse& group = functions.emplace_back();
    group.name = in.String();
    const uint32_t count = in.U32();
    if (!in.Fits(count, 4)) break;
    for (uint32_t i = 0; i < count; ++i) group.uses.emplace_back(0, in.U32());
  }
  const uint32_t locals = in.U32();
  for (uint32_t i = 0; i < locals && in.ok(); ++i) out->locals.push_back(in.String());
  const uint32_t markers = in.U32();
  std::vector<uint32_t> markerOffsets;
  if (in.Fits(markers, 4))
    for (uint32_t i = 0; i < markers; ++i) markerOffsets.push_back(in.U32());
  if (!in.ok()) return *error = "the code block ends early", false;

  std::vector<uint8_t>& code = out->code.bytes;
  for (const NameUse& group : variables) {
    for (const auto& [scope, offset] : group.uses) {
      const int32_t id = VariableId(*out, group.name, static_cast<int32_t>(scope));
      if (!PatchWord(code, uint64_t{offset} + 4, 0x07FFFFFFu, static_cast<uint32_t>(id)))
        return *error = "a variable offset lies outside the code", false;
    }
  }
  for (const NameUse& group : functions) {
    int32_t id = -1;
    Function_FindByName(group.name.c_str(), &id);
    for (const auto& use : group.uses) {
      const uint64_t at = uint64_t{use.second} + (functionAfterOffset ? 4 : 0);
      if (!PatchWord(code, at, ~0u, static_cast<uint32_t>(id)))
        return *error = "a function offset lies outside the code", false;
    }
  }
  for (uint32_t offset : markerOffsets) {
    if (offset < 4 || !PatchWord(code, uint64_t{offset} - 4, ~0u, kMarkerWord))
      return *error = "a marker offset lies outside the code", false;
  }
  out->code.localCount = static_cast<int32_t>(out->locals.size());
  return true;
}

// Runs a decoded block: self and other (and the locals) are the paused code's while code runs,
// else the watch-self instance's. Errors are suppressed and the step request is held back; true
// when the run raised a runtime error.
bool EvaluateCode(DecodedBlock& block, RValue* result) {
  LinkState& link = Link();
  if (link.watchSelf == nullptr) {
    // A neutral self that belongs to no object, kept alive as a root.
    link.watchSelf = new CInstance(0, -1, 0.0, 0.0);
    GC_AddRoot(link.watchSelf);
  }
  result->Free();
  RValue_SetUnset(*result);
  const std::vector<VMLevelView> levels = VM_DebugLevels();
  CInstance* self = link.watchSelf;
  CInstance* other = link.watchSelf;
  KZObjectBase* locals = nullptr;
  if (!levels.empty()) {
    self = reinterpret_cast<CInstance*>(levels.front().self);
    other = reinterpret_cast<CInstance*>(levels.front().other);
    locals = levels.front().localsObject;
  }
  VMDebugState& state = VM_DebugState();
  const int32_t stepMode = state.stepMode;
  state.stepMode = -1;
  bool failed;
  {
    ErrorSuppressScope suppressed;
    Error_ClearOccurred();
    RValue value;
    RValue_SetUnset(value);
    try {
      VMBudgetScope budget(kEvaluationBudget);
      VM_ExecuteCode(&block.code, self, other, &value, 0, nullptr, locals);
    } catch (const KZTKLException&) {
      Error_RuntimeText("the debugger's code raised an exception");
    }
    failed = Error_Occurred();
    Error_ClearOccurred();
    *result = value;
  }
  state.stepMode = stepMode;
  return failed;
}

void SetUnable(RValue* result) {
  result->Free();
  RValue_SetString(*result, kUnableToEvaluate);
}

}  // namespace

bool EvaluateWatches(Request& in, IBuffer* out) {
  const uint32_t n = in.U32();
  // Each watch holds at least its id, a name count and the five counts of a code block.
  if (!in.Fits(n, 28)) return false;
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t id = in.U32();
    const std::string name = in.String();
    DecodedBlock block;
    block.code.name = name;
    std::string error;
    const bool decoded = DecodeBlock(in, false, &block, &error);
    if (!in.ok()) return false;
    RValue value;
    if (!decoded) {
      DebugConsole->Print("Debugger: watch %u refused: %s\n", id, error.c_str());
      SetUnable(&value);
    } else if (out->position >= kReplyLimit || OnDebuggerThread()) {
      // Script code runs on the main thread only; a reply past its limit takes no more values.
      SetUnable(&value);
    } else if (EvaluateCode(block, &value)) {
      SetUnable(&value);
    }
    Debug_PutU32(out, id);
    Debug_WriteValue(value, out);
    value.Free();
  }
  return true;
}

}  // namespace debugger

using debugger::DecodedBlock;

bool Debug_RunCondition(const uint8_t* bytes, int32_t length, RValue* result) {
  DecodedBlock block;
  std::string error;
  debugger::PacketReader in(bytes, bytes != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
  block.code.name = in.String();
  if (bytes == nullptr || length <= 0 || !in.ok() || !debugger::DecodeBlock(in, true, &block, &error)) {
    DebugConsole->Print("Debugger: breakpoint condition refused: %s\n", error.c_str());
    return true;
  }
  return debugger::EvaluateCode(block, result);
}
