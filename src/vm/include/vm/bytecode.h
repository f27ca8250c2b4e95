// The bytecode format: the 32-bit instruction word, opcodes and their
// mnemonics, stack type codes and operand sizes, branch offsets, the older
// opcode numbering, the one-pass verifier that every block passes before it
// runs, the line table of debug information, and the disassembler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Opcode bytes.
enum VMOpcode : uint8_t {
  VM_OP_POPV = 0x05,
  VM_OP_CONV = 0x07,
  VM_OP_MUL = 0x08,
  VM_OP_DIV = 0x09,
  VM_OP_REM = 0x0A,
  VM_OP_MOD = 0x0B,
  VM_OP_ADD = 0x0C,
  VM_OP_SUB = 0x0D,
  VM_OP_AND = 0x0E,
  VM_OP_OR = 0x0F,
  VM_OP_XOR = 0x10,
  VM_OP_NEG = 0x11,
  VM_OP_NOT = 0x12,
  VM_OP_SHL = 0x13,
  VM_OP_SHR = 0x14,
  VM_OP_SET = 0x15,
  VM_OP_POP = 0x45,
  VM_OP_PUSHV = 0x80,
  VM_OP_PUSHI = 0x84,
  VM_OP_DUP = 0x86,
  VM_OP_CALLV = 0x99,
  VM_OP_CALL = 0xD9,
  VM_OP_RET = 0x9C,
  VM_OP_EXIT = 0x9D,
  VM_OP_POPZ = 0x9E,
  VM_OP_B = 0xB6,
  VM_OP_BT = 0xB7,
  VM_OP_BF = 0xB8,
  VM_OP_PUSHENV = 0xBA,
  VM_OP_POPENV = 0xBB,
  VM_OP_PUSH = 0xC0,
  VM_OP_PUSHL = 0xC1,
  VM_OP_PUSHG = 0xC2,
  VM_OP_PUSHB = 0xC3,
  VM_OP_BREAK = 0xFF,
};

// Stack type codes (bits 16-19 and 20-23 of the word).
enum VMType : uint8_t {
  VM_T_DOUBLE = 0,
  VM_T_FLOAT = 1,
  VM_T_INT = 2,
  VM_T_LONG = 3,
  VM_T_BOOL = 4,
  VM_T_VAR = 5,
  VM_T_STRING = 6,
  VM_T_DSTRING = 7,
  VM_T_NONE = 8,
  VM_T_UNDEF = 9,
  VM_T_IMM = 15,
};

// Sub-codes of the 0xFF family.
enum VMSubCode : int16_t {
  VM_SUB_BREAK = 0,
  VM_SUB_CHKINDEX = -1,
  VM_SUB_PUSHAF = -2,
  VM_SUB_POPAF = -3,
  VM_SUB_PUSHAC = -4,
  VM_SUB_SETOWNER = -5,
  VM_SUB_ISSTATICOK = -6,
  VM_SUB_SETSTATIC = -7,
};

constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;
constexpr uint32_t VM_FORCED_STOP_WORD = 0xFF0F0000u;

// Word fields.
constexpr uint8_t VM_Opcode(uint32_t word) { return static_cast<uint8_t>(word >> 24); }
constexpr int VM_Type1(uint32_t word) { return static_cast<int>((word >> 16) & 0xF); }
constexpr int VM_Type2(uint32_t word) { return static_cast<int>((word >> 20) & 0xF); }
constexpr int VM_Mode(uint32_t word) { return static_cast<int>((word >> 8) & 0xF); }
constexpr int16_t VM_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
constexpr bool VM_HasOperand(uint32_t word) { return (word & 0x40000000u) != 0; }
constexpr bool VM_IsBranchClass(uint8_t opcode) { return (opcode & 0x20) != 0; }
// The signed 23-bit word offset of a branch, pushenv or popenv.
constexpr int32_t VM_BranchOffset(uint32_t word) {
  return static_cast<int32_t>((word & 0x7FFFFFu) << 9) >> 9;
}
// The byte position a branch at `position` reaches (64-bit: no overflow).
constexpr int64_t VM_BranchTarget(uint32_t word, int64_t position) {
  return position + 4 * static_cast<int64_t>(VM_BranchOffset(word));
}
// The byte length of the instruction whose word is `word`.
int VM_InstructionSize(uint32_t word);

// The operand-size rule: 8, 4, 4, 8, 4, 4, 4, 4, then 0; low 4 bits count.
int VM_OperandSize(int type);
// Width of an item of `type` on the value stack (string items hold a pointer).
int VM_StackItemSize(int type);
// ".d", ".f", ... for the low 4 bits; empty for 10-14.
const char* VM_TypeSuffix(int type);
// The mnemonic of an opcode byte; for 0xFF the sub-code in `word` picks it;
// "unknown" for bytes outside the table.
const char* VM_OpcodeName(uint8_t opcode, uint32_t word);
// Whether `opcode` is one of the table's opcode bytes.
bool VM_IsKnownOpcode(uint8_t opcode);

// Converts code in the older opcode numbering in place, instruction by
// instruction. False with `error` set when an operand runs past the end.
bool VM_TranslateOldNumbering(uint8_t* code, size_t size, std::string* error);

// What the verifier needs to know about the data around a block.
struct VMVerifyLimits {
  int32_t stringCount = 0;          // entries of the game's string table
  int32_t debugStringCount = 0;     // entries of the debugger's string table
  int32_t builtinCount = 0;         // registered built-in functions
  int32_t builtinVariableCount = -1;  // -1: push.b indices are checked when run
};

// Checks a block once before it runs: size a multiple of 4, every opcode in
// the table, operands inside the block, branch/pushenv/popenv targets on an
// instruction start or the end, constant-string, debugger-string and
// built-in indices in range. False with `error` naming block, position and fault.
bool VM_Verify(const char* name, const uint8_t* code, size_t size, const VMVerifyLimits& limits,
               std::string* error);

// A line-table entry: {code position, source position in code points}.
struct VMLineEntry {
  int32_t codePosition;
  int32_t sourcePosition;
};
// The last entry at or below `position`; null when there is no table or the
// first entry lies above it.
const VMLineEntry* LineTable_Find(const VMLineEntry* table, size_t count, int32_t position);
// The source line of an entry (a "#line FILE N" directive renames the file
// and renumbers); -1 for a null entry or a negative position. `file`, when
// given, receives the directive's file token (empty when none).
int VM_SourceLineNumber(const VMLineEntry* entry, const char* source, std::string* file);
// The text of the source line holding the entry; "<unknown source line>"
// for a null entry.
std::string VM_FindSourceLine(const VMLineEntry* entry, const char* source);

// Lookups the disassembler uses for operands.
struct VMDisasmContext {
  const char* (*stringAt)(void* user, int32_t index) = nullptr;       // type 6
  const char* (*debugStringAt)(void* user, int32_t index) = nullptr;  // type 7
  const char* (*variableName)(void* user, int32_t scope, int32_t id) = nullptr;
  const char* (*builtinName)(void* user, int32_t id) = nullptr;
  void* user = nullptr;
};
// Appends one line for the instruction at `position`; returns the next
// position (the size when the instruction runs past the end).
size_t VM_DisassembleInstruction(const char* name, const uint8_t* code, size_t size,
                                 size_t position, const VMDisasmContext& context,
                                 std::string& out);
// Every instruction of the block, one line each.
std::string VM_Disassemble(const char* name, const uint8_t* code, size_t size,
                           const VMDisasmContext& context);
