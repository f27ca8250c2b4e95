// Breakpoint conditions: the compiled code block the debugger sends (its name, instructions,
// the variable and function names to patch in, local names and marker offsets), checked,
// verified as any block and run with runtime errors suppressed.
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "debugger/debug_link.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/variable_names.h"
#include "vm/debugger.h"
#include "vm/interpreter.h"
#include "packet_reader.h"

namespace {

constexpr uint32_t kMarkerWord = 0xC0070000u;

// The word at `offset` of the code, when it lies wholly inside it.
bool PatchWord(std::vector<uint8_t>& code, uint64_t offset, uint32_t mask, uint32_t bits) {
  if (offset + 4 > code.size()) return false;
  uint32_t word;
  std::memcpy(&word, code.data() + offset, 4);
  word = (word & ~mask) | (bits & mask);
  std::memcpy(code.data() + offset, &word, 4);
  return true;
}

// Decodes a condition into `code`; false (with the reason) for a malformed one.
bool Decode(const uint8_t* bytes, int32_t length, VMCode* code, std::string* error) {
  debugger::PacketReader in(bytes, static_cast<size_t>(length));
  code->name = in.String();
  const uint32_t size = in.U32();
  const uint8_t* instructions = in.Bytes(size);
  if (instructions == nullptr) return *error = "code runs past the condition", false;
  code->bytes.assign(instructions, instructions + size);
  const uint32_t variables = in.U32();
  for (uint32_t g = 0; g < variables && in.ok(); ++g) {
    const std::string name = in.String();
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
      const int32_t scope = static_cast<int32_t>(in.U32());
      const uint32_t offset = in.U32();
      const int32_t id = Variable_FindIdByName(name.c_str(), scope);
      if (in.ok() && !PatchWord(code->bytes, uint64_t{offset} + 4, 0x07FFFFFFu, static_cast<uint32_t>(id)))
        return *error = "variable offset outside the code", false;
    }
  }
  const uint32_t functions = in.U32();
  for (uint32_t g = 0; g < functions && in.ok(); ++g) {
    const std::string name = in.String();
    int32_t id = -1;
    Function_FindByName(name.c_str(), &id);
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
      const uint32_t offset = in.U32();
      if (in.ok() && !PatchWord(code->bytes, uint64_t{offset} + 4, ~0u, static_cast<uint32_t>(id)))
        return *error = "function offset outside the code", false;
    }
  }
  const uint32_t locals = in.U32();
  for (uint32_t i = 0; i < locals && in.ok(); ++i) in.String();
  code->localCount = in.ok() ? static_cast<int32_t>(locals) : 0;
  const uint32_t markers = in.U32();
  for (uint32_t i = 0; i < markers && in.ok(); ++i) {
    const uint32_t offset = in.U32();
    if (in.ok() && (offset < 4 || !PatchWord(code->bytes, uint64_t{offset} - 4, ~0u, kMarkerWord)))
      return *error = "marker offset outside the code", false;
  }
  if (!in.ok()) return *error = "condition ends early", false;
  return true;
}

}  // namespace

bool Debug_RunCondition(const uint8_t* bytes, int32_t length, RValue* result) {
  VMCode code;
  std::string error;
  if (bytes == nullptr || length <= 0 || !Decode(bytes, length, &code, &error)) {
    DebugConsole->Print("Debugger: breakpoint condition refused: %s\n", error.c_str());
    return true;
  }
  // Self and other are the paused code's.
  const std::vector<VMLevelView> levels = VM_DebugLevels();
  auto* self = levels.empty() ? nullptr : reinterpret_cast<CInstance*>(levels.front().self);
  auto* other = levels.empty() ? nullptr : reinterpret_cast<CInstance*>(levels.front().other);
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
      VM_ExecuteCode(&code, self, other, &value, 0, nullptr);
    } catch (const KZTKLException&) {
      Error_RuntimeText("breakpoint condition raised an exception");
    }
    failed = Error_Occurred();
    Error_ClearOccurred();
    result->Free();
    *result = value;
    value.Free();
  }
  state.stepMode = stepMode;
  return failed;
}
