// The interpreter's side of the remote debugger: the breakpoint table and the break
// instruction, the step and pause requests the debugger loop checks before each instruction,
// and a read-only view of the running frames for the debugger's state packets.
//
// A code address is a 64-bit handle: the address of an instruction word inside a registered
// code block's bytes. Blocks register when they are verified and leave the table (their
// breakpoints freed) when they go, so a handle from the network can only ever name an
// instruction start of a live block.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/value.h"

struct VMCode;
struct KZObjectBase;

// Slots of the table; add, find and remove-one use slots 0-254 only, so at most 255 exist.
constexpr int32_t VM_BREAKPOINT_SLOTS = 256;

// One slot as the debugger sees it (code null: free).
struct VMBreakpointInfo {
  const VMCode* code = nullptr;
  uint32_t offset = 0;
  uint32_t savedWord = 0;
  std::vector<uint8_t> condition;  // the condition's packet bytes; empty when none
};

// Records `condition` (copied) for the instruction at `address` in the first free slot among
// 0-254. False, and nothing changes, when the address is not an instruction start of a live
// block, the address already has a slot (its condition stays) or no slot is free. The code
// word is not changed here.
bool VM_AddBreakpoint(uint64_t address, int32_t conditionLength, const uint8_t* condition);
// Frees the first slot among 0-254 with this address (the word is not restored here).
void VM_RemoveBreakpoint(uint64_t address);
// The slot index of an address among 0-254, or -1.
int32_t VM_FindBreakpoint(uint64_t address);
// Writes the breakpoint word over every used slot's instruction, unless breakpoints are
// disabled (VMDebugState::breakpointsDisabled).
void VM_InsertAllBreakpoints();
// Restores every used slot's saved word; the slots stay used.
void VM_RemoveAllBreakpoints();
// Every slot free (the words are not restored).
void VM_ClearBreakpoints();
// Every slot free and the debugger poll counter at 0 (runner start-up).
void VM_ResetBreakpoints();
// A copy of slot i (0..255).
VMBreakpointInfo VM_BreakpointAt(int32_t slot);

// The handle of the instruction word at `offset` of `code`, and back: false for a handle
// that names no instruction start of a live block.
uint64_t VM_CodeAddress(const VMCode* code, uint32_t offset);
bool VM_ResolveCodeAddress(uint64_t address, const VMCode** code, uint32_t* offset);
// Registration of a verified block (VM_Resolve does it) and its removal: the block's
// breakpoints are freed first, their words restored while `restore` says the bytes are live.
void VM_RegisterCode(VMCode* code);
void VM_ForgetCode(VMCode* code, bool restore);

// What the debugger link sets and the debugger loop reads.
struct VMDebugState {
  int32_t stepMode = -1;             // -1 none, 0 into, 1 over, 2 out
  int32_t stepLine = -1;             // source line where the step was given
  const VMCode* stepCode = nullptr;  // code block where the step was given
  int32_t stepDepth = 0;             // call depth where the step was given
  bool pauseRequested = false;       // stop before the next instruction
  bool breakpointsDisabled = false;  // insert-all writes nothing
  bool conditions = true;            // breakpoint conditions are read (game data version 2+)
};
VMDebugState& VM_DebugState();
// Starts a step of `mode` from the running code: the start line, block and call depth come
// from the current frame (-1, none and 0 outside the interpreter).
void VM_BeginStep(int32_t mode);

// What the break instruction calls in the debugger link. A missing hook does nothing; a
// missing condition runner leaves every conditional breakpoint stopping.
struct VMBreakHooks {
  // Holds the game until the debugger lets it go on.
  void (*waitWhilePaused)() = nullptr;
  // Runs a condition (its packet bytes) into result; true when it raised a runtime error.
  bool (*runCondition)(const uint8_t* bytes, int32_t length, RValue* result) = nullptr;
  // The profiler is suspended while the game stops at a breakpoint.
  void (*suspendProfiler)(bool suspended) = nullptr;
};
void VM_SetBreakHooks(const VMBreakHooks& hooks);

// One script-call level of the running interpreter frames.
struct VMLevelView {
  const VMCode* code = nullptr;
  uint32_t pc = 0;                 // byte position of the instruction running (or to resume)
  KZObjectBase* self = nullptr;
  KZObjectBase* other = nullptr;
  int32_t argCount = 0;
  const RValue* args = nullptr;    // argCount values, argument 0 first
  int32_t localCount = 0;
  const RValue* locals = nullptr;  // localCount values (unset when not yet written)
  KZObjectBase* localsObject = nullptr;  // the level's Locals object (null: none)
  bool frameTop = false;           // the running level of its frame
};
// Every level of every running frame, innermost first; empty outside the interpreter.
std::vector<VMLevelView> VM_DebugLevels();
