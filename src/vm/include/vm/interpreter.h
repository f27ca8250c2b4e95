// The bytecode interpreter: one frame per VM_ExecuteCode with its typed value
// stack, script calls that stay inside the running loop, the instruction
// handlers, and the interpreter's side of script exceptions (try records,
// the handler search, unwinding).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/value.h"
#include "vm/bytecode.h"

struct CInstance;
struct KZObjectBase;
class CScript;
struct VMCode;

// Keeps the debugger's breakpoint table in step with a block's life (vm/debugger.h): a block
// that goes, or whose bytes are replaced or moved away, first loses its breakpoints. A copy
// is a new block that has not been registered.
struct VMCodeAnchor {
  VMCode* owner = nullptr;  // the block while it is registered
  VMCodeAnchor() = default;
  VMCodeAnchor(const VMCodeAnchor&) {}
  VMCodeAnchor(VMCodeAnchor&& other) noexcept;
  VMCodeAnchor& operator=(const VMCodeAnchor&);
  VMCodeAnchor& operator=(VMCodeAnchor&&) noexcept;
  ~VMCodeAnchor();
};

namespace vm {
struct Frame;
}

// One instruction as the fast loop runs it: the routine chosen for it once, its word, and its
// length with the operand.
struct VMDecoded {
  void (*handler)(vm::Frame& frame, uint32_t word, const uint8_t* operand) = nullptr;
  uint32_t word = 0;
  uint32_t size = 0;
};

// A block of bytecode with what running it needs. The loader or a tool fills
// it; VM_Resolve verifies it once before the first run.
struct VMCode {
  VMCodeAnchor anchor;  // first: it acts before the bytes change and after they are gone
  std::string name;
  std::vector<uint8_t> bytes;          // little-endian instruction words and operands
  int32_t argumentCount = 0;           // declared arguments
  int32_t localCount = 0;              // local variable slots
  // The top 3 bits of the code entry's argument word: bit 0 the code reads `arguments`, bit 1
  // its locals may outlive the call, bit 2 it has no locals.
  uint32_t flags = 0;
  // Where the block's code starts in `bytes`: blocks that share one body of instructions (a
  // function inside a script) hold the whole body and start at their offset, so a branch to
  // an earlier instruction of the body stays valid.
  size_t start = 0;
  // Blocks cut from the same body carry the same non-zero origin (the loader's file offset).
  uint64_t origin = 0;
  KZObjectBase* staticStruct = nullptr;  // the function's static variables, made on first use
  std::vector<std::string> strings;    // constant strings (type 6 operands)
  // A string table shared by many blocks (the game's), used when `strings` is empty; its
  // owner keeps it alive while the block may run.
  const std::vector<std::string>* sharedStrings = nullptr;
  std::vector<VMLineEntry> lines;      // debug line table, sorted by code position
  std::string source;                  // source text for the line table
  // Set by VM_Resolve.
  std::vector<VMDecoded> decoded;  // by word position (position / 4); instruction starts only
  bool resolved = false;
  bool valid = false;
  std::string error;

  const std::vector<std::string>& Strings() const {
    return strings.empty() && sharedStrings != nullptr ? *sharedStrings : strings;
  }
};

// Verifies the block once; false (and the error kept in `code.error`) when
// the block is malformed.
bool VM_Resolve(VMCode& code);

// Runs `code` for self and other. The argc values of args are moved into the
// frame and moved back as the code left them; result (when given) receives
// the value left on top of the stack. `locals` (the caller's Locals object) may be null: a new
// one is made; under the object runtime its slot 0 takes `argumentsObject` (may be null).
// Failures raise runtime errors.
void VM_ExecuteCode(VMCode* code, CInstance* self, CInstance* other, RValue* result, int32_t argc,
                    RValue* args, KZObjectBase* locals = nullptr,
                    KZObjectBase* argumentsObject = nullptr);

// The script whose body holds the named script's code: the last script whose block starts at
// offset 0 of the same instructions; null when none.
CScript* Script_FindContainer(const char* name);

// Limits that turn runaway code into runtime errors rather than exhausting memory.
constexpr int32_t VM_MAX_CALL_DEPTH = 4096;     // script-call levels in one frame
constexpr int32_t VM_MAX_NESTED_FRAMES = 128;   // nested VM_ExecuteCode frames
constexpr size_t VM_INITIAL_STACK = 32768;      // first stack block
constexpr size_t VM_STACK_GROWTH = 16384;       // growth when a call has under 1024 bytes free
constexpr size_t VM_MAX_STACK = 64u << 20;      // largest value stack

// ---------------------------------------------------------------------------
// Hooks that neighbouring subsystems point at their own routines.

// Called on every 4096th branch (the host points it at its message pump).
using VMPumpHook = void (*)();
void VM_SetPumpHook(VMPumpHook hook);
// Extension function `index` (call ids from 500000); false when none exists.
using VMExtensionHook = bool (*)(int32_t index, int32_t argc, RValue* args, RValue* result);
void VM_SetExtensionHook(VMExtensionHook hook);
// The debugger link, as far as running code must keep it serviced. While the
// server exists a frame polls it: with the game running, every 20001st
// instruction calls tick when more than 500 ms passed since its last service.
struct VMDebugLink {
  bool (*serverExists)() = nullptr;
  bool (*gameRunning)() = nullptr;
  int64_t (*nowMicros)() = nullptr;
  int64_t (*lastServiceMicros)() = nullptr;
  void (*tick)() = nullptr;
};
void VM_SetDebugLink(const VMDebugLink& link);

// The call trace ("-trace", the options file's "Trace", debug_event "VMTraceOn"): each code
// block run prints "script = <name>" and each script called from bytecode "script call =
// <name>" on the debug console.
void VM_SetTrace(bool on);
bool VM_Trace();
// The game data header's object-runtime flag (bit 15).
void VM_SetObjectRuntime(bool on);
bool VM_ObjectRuntime();
// Test-only: after this many executed instructions a frame raises a runtime
// error (0 = unlimited). Lets random code that loops end.
void VM_SetInstructionBudget(uint64_t budget);
// The branch counter (tests read it to place the pump).
uint32_t VM_BranchCount();
void VM_SetBranchCount(uint32_t count);

// Installs the interpreter into the runtime: bytecode blocks of Code_Execute
// and Script_Perform, the try/catch built-ins, the throw helpers and the
// error report's frame query. VM_Shutdown takes them out again.
void VM_Install();
void VM_Shutdown();

// ---------------------------------------------------------------------------
// Script exceptions

// Makes `value` the pending exception and searches a try record; without one
// raises "Unable to find a handler for exception ..." as a runtime error.
void JS_ThrowValue(const RValue& value);
// Whether a running frame has a try record that can catch.
bool VM_HasHandler();
// Whether an exception is unwinding toward a handler.
bool VM_IsUnwinding();
// Clears every exception state (tests, restarts).
void VM_ResetExceptions();
