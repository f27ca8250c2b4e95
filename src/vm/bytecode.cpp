// Instruction word tables, the older numbering, the verifier and line tables.
#include "vm/bytecode.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr const char* kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                     ".~", ".u", "",   "",   "",   "",   "",   ".e"};

struct OpcodeRow {
  uint8_t opcode;
  const char* name;
};
constexpr OpcodeRow kOpcodes[] = {
    {0x05, "popv"}, {0x07, "conv"},    {0x08, "mul"},    {0x09, "div"},    {0x0A, "rem"},
    {0x0B, "mod"},  {0x0C, "add"},     {0x0D, "sub"},    {0x0E, "and"},    {0x0F, "or"},
    {0x10, "xor"},  {0x11, "neg"},     {0x12, "not"},    {0x13, "shl"},    {0x14, "shr"},
    {0x15, "set"},  {0x45, "pop"},     {0x80, "pushv"},  {0x84, "push.i"}, {0x86, "dup"},
    {0x99, "call"}, {0xD9, "call"},    {0x9C, "ret"},    {0x9D, "exit"},   {0x9E, "popz"},
    {0xB6, "b"},    {0xB7, "bt"},      {0xB8, "bf"},     {0xBA, "pushenv"}, {0xBB, "popenv"},
    {0xC0, "push"}, {0xC1, "push.l"},  {0xC2, "push.g"}, {0xC3, "push.b"}, {0xFF, "break"},
};

struct KnownTable {
  bool known[256] = {};
  constexpr KnownTable() {
    for (const OpcodeRow& row : kOpcodes) known[row.opcode] = true;
  }
};
constexpr KnownTable kKnown;

uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t ReadInt(const uint8_t* p) { return static_cast<int32_t>(ReadWord(p)); }

void Fail(std::string* error, const char* name, size_t position, const char* fault) {
  if (error == nullptr) return;
  char text[256];
  std::snprintf(text, sizeof text, "Bad bytecode in %s at 0x%08zx: %s",
                name != nullptr ? name : "<unnamed>", position, fault);
  *error = text;
}

// Length in bytes of the UTF-8 sequence a lead byte opens (1 for stray bytes).
int SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Steps one code point forward without passing `end`.
size_t NextCodePoint(const char* text, size_t at, size_t end) {
  size_t next = at + static_cast<size_t>(SequenceLength(static_cast<unsigned char>(text[at])));
  return next > end ? end : next;
}

size_t CodePointCount(const char* text, size_t length) {
  size_t count = 0;
  for (size_t at = 0; at < length; at = NextCodePoint(text, at, length)) ++count;
  return count;
}

}  // namespace

int VM_OperandSize(int type) { return kOperandSize[type & 0xF]; }

int VM_StackItemSize(int type) {
  switch (type) {
    case VM_T_DOUBLE:
    case VM_T_LONG:
      return 8;
    case VM_T_FLOAT:
    case VM_T_INT:
    case VM_T_BOOL:
      return 4;
    case VM_T_VAR:
      return 16;
    case VM_T_STRING:
    case VM_T_DSTRING:
      return static_cast<int>(sizeof(void*));
    default:
      return 0;
  }
}

const char* VM_TypeSuffix(int type) { return kSuffix[type & 0xF]; }

bool VM_IsKnownOpcode(uint8_t opcode) { return kKnown.known[opcode]; }

const char* VM_OpcodeName(uint8_t opcode, uint32_t word) {
  if (opcode == VM_OP_BREAK) {
    switch (VM_Immediate(word)) {
      case VM_SUB_CHKINDEX: return "chkindex";
      case VM_SUB_PUSHAF: return "pushaf";
      case VM_SUB_POPAF: return "popaf";
      case VM_SUB_PUSHAC: return "pushac";
      case VM_SUB_SETOWNER: return "setowner";
      case VM_SUB_ISSTATICOK: return "isstaticok";
      case VM_SUB_SETSTATIC: return "setstatic";
      default: return "break";
    }
  }
  for (const OpcodeRow& row : kOpcodes)
    if (row.opcode == opcode) return row.name;
  return "unknown";
}

int VM_InstructionSize(uint32_t word) {
  return 4 + (VM_HasOperand(word) ? VM_OperandSize(VM_Type1(word)) : 0);
}

bool VM_TranslateOldNumbering(uint8_t* code, size_t size, std::string* error) {
  size_t position = 0;
  while (position + 4 <= size) {
    uint32_t word = ReadWord(code + position);
    uint8_t old = VM_Opcode(word);
    uint8_t low = old & 0x1F;
    uint8_t top = old & 0xE0;
    uint8_t mapped = low;
    if (low == 0x01) {
      mapped = 0x05;
    } else if (low == 0x02) {
      mapped = 0x06;
    } else if (low == 0x03) {
      mapped = 0x07;
    } else if (low >= 0x04 && low <= 0x10) {
      mapped = static_cast<uint8_t>(low + 4);
    } else if (low >= 0x11 && low <= 0x16) {
      mapped = 0x15;
      word = (word & 0xFFFF00FFu) | (static_cast<uint32_t>(low - 0x10) << 8);
    } else if (low >= 0x17 && low <= 0x1E) {
      mapped = static_cast<uint8_t>(low - 1);
    }
    word = (word & 0x00FFFFFFu) | static_cast<uint32_t>(top | mapped) << 24;
    for (int i = 0; i < 4; ++i) code[position + i] = static_cast<uint8_t>(word >> (8 * i));
    size_t next = position + static_cast<size_t>(VM_InstructionSize(word));
    if (next > size) {
      Fail(error, "old-format code", position, "operand runs past the end of the block");
      return false;
    }
    position = next;
  }
  if (position != size) {
    Fail(error, "old-format code", position, "size is not a multiple of 4");
    return false;
  }
  return true;
}

bool VM_Verify(const char* name, const uint8_t* code, size_t size, const VMVerifyLimits& limits,
               std::string* error) {
  if (size % 4 != 0) {
    Fail(error, name, size, "size is not a multiple of 4");
    return false;
  }
  if (size > 0x7FFFFFF0u) {
    Fail(error, name, 0, "block too large");
    return false;
  }
  std::vector<bool> starts(size / 4 + 1, false);
  starts[size / 4] = true;  // the end is a valid target
  char fault[128];
  for (size_t position = 0; position < size;) {
    uint32_t word = ReadWord(code + position);
    uint8_t opcode = VM_Opcode(word);
    if (!VM_IsKnownOpcode(opcode)) {
      std::snprintf(fault, sizeof fault, "unknown opcode 0x%02x", opcode);
      Fail(error, name, position, fault);
      return false;
    }
    starts[position / 4] = true;
    size_t length = static_cast<size_t>(VM_InstructionSize(word));
    if (position + length > size) {
      Fail(error, name, position, "operand runs past the end of the block");
      return false;
    }
    if (VM_HasOperand(word) && VM_OperandSize(VM_Type1(word)) == 4) {
      int32_t operand = ReadInt(code + position + 4);
      int type = VM_Type1(word);
      if (type == VM_T_STRING && (operand < 0 || operand >= limits.stringCount)) {
        std::snprintf(fault, sizeof fault, "string index %d out of range (%d strings)", operand,
                      limits.stringCount);
        Fail(error, name, position, fault);
        return false;
      }
      if (type == VM_T_DSTRING && (operand < 0 || operand >= limits.debugStringCount)) {
        std::snprintf(fault, sizeof fault, "debugger string index %d out of range (%d strings)",
                      operand, limits.debugStringCount);
        Fail(error, name, position, fault);
        return false;
      }
      if (opcode == VM_OP_CALL && type == VM_T_INT &&
          (operand < 0 || (operand < 100000 && operand >= limits.builtinCount))) {
        std::snprintf(fault, sizeof fault, "built-in function %d out of range (%d functions)",
                      operand, limits.builtinCount);
        Fail(error, name, position, fault);
        return false;
      }
    }
    position += length;
  }
  for (size_t position = 0; position < size;) {
    uint32_t word = ReadWord(code + position);
    uint8_t opcode = VM_Opcode(word);
    // popenv's leave-now form (sub-code 0xF0) does not branch.
    bool leaveNow = opcode == VM_OP_POPENV && ((word >> 16) & 0xFF) == 0xF0;
    if (VM_IsBranchClass(opcode) && opcode != VM_OP_BREAK && !leaveNow) {
      int64_t target = VM_BranchTarget(word, static_cast<int64_t>(position));
      if (target < 0 || target > static_cast<int64_t>(size) ||
          !starts[static_cast<size_t>(target) / 4]) {
        std::snprintf(fault, sizeof fault, "%s target %lld is not an instruction",
                      VM_OpcodeName(opcode, word), static_cast<long long>(target));
        Fail(error, name, position, fault);
        return false;
      }
    }
    position += static_cast<size_t>(VM_InstructionSize(word));
  }
  return true;
}

const VMLineEntry* LineTable_Find(const VMLineEntry* table, size_t count, int32_t position) {
  if (table == nullptr || count == 0 || table[0].codePosition > position) return nullptr;
  size_t low = 0, high = count;  // the answer is in [low, high)
  while (high - low > 1) {
    size_t middle = low + (high - low) / 2;
    if (table[middle].codePosition <= position)
      low = middle;
    else
      high = middle;
  }
  return &table[low];
}

int VM_SourceLineNumber(const VMLineEntry* entry, const char* source, std::string* file) {
  if (file != nullptr) file->clear();
  if (entry == nullptr || source == nullptr) return -1;
  size_t length = std::strlen(source);
  int64_t n = entry->sourcePosition;
  if (n > static_cast<int64_t>(length)) n = static_cast<int64_t>(length) - 1;
  if (n < 0) return -1;
  int count = 0;
  size_t at = 0;
  for (int64_t walked = 0; walked < n && at < length; ++walked) {
    if (source[at] == '\n') {
      // A directive starts one character into the line that follows.
      size_t directive = at + 2;
      if (directive + 6 <= length && std::memcmp(source + directive, "#line ", 6) == 0) {
        size_t p = directive + 6;
        size_t tokenStart = p;
        while (p < length && source[p] != ' ' && source[p] != '\t' && source[p] != '\n') ++p;
        if (file != nullptr) file->assign(source + tokenStart, p - tokenStart);
        while (p < length && (source[p] == ' ' || source[p] == '\t')) ++p;
        long number = 0;
        while (p < length && source[p] >= '0' && source[p] <= '9' && number < 100000000)
          number = number * 10 + (source[p++] - '0');
        return count + static_cast<int>(number) - 1;
      }
      ++count;
    }
    at = NextCodePoint(source, at, length);
  }
  return count + 1;
}

std::string VM_FindSourceLine(const VMLineEntry* entry, const char* source) {
  if (entry == nullptr || source == nullptr) return "<unknown source line>";
  size_t length = std::strlen(source);
  int64_t n = entry->sourcePosition;
  int64_t points = static_cast<int64_t>(CodePointCount(source, length));
  if (n > points - 1) n = points - 1;
  size_t at = 0, lineStart = 0;
  for (int64_t walked = 0; walked < n && at < length; ++walked) {
    bool newline = source[at] == '\n';
    at = NextCodePoint(source, at, length);
    if (newline) lineStart = at;
  }
  std::string line;
  for (size_t p = lineStart; p < length && source[p] != '\n';) {
    size_t next = NextCodePoint(source, p, length);
    if (line.size() + (next - p) > 255) break;
    line.append(source + p, next - p);
    p = next;
  }
  return line;
}
