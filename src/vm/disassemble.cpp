// One text line per instruction: address, position, raw bytes, mnemonic with
// type suffixes, and the operand.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vm/bytecode.h"

namespace {

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& out, const char* format, ...) {
  char scratch[4096];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(scratch, sizeof scratch, format, args);
  va_end(args);
  if (n > 0) out.append(scratch, static_cast<size_t>(n) < sizeof scratch ? n : sizeof scratch - 1);
}

template <typename T>
T ReadAt(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

const char* OrNull(const char* text) { return text != nullptr ? text : "<null>"; }

}  // namespace

size_t VM_DisassembleInstruction(const char* name, const uint8_t* code, size_t size,
                                 size_t position, const VMDisasmContext& context,
                                 std::string& out) {
  (void)name;
  if (position + 4 > size) return size;
  uint32_t word = ReadAt<uint32_t>(code + position);
  uint8_t opcode = VM_Opcode(word);
  size_t length = static_cast<size_t>(VM_InstructionSize(word));
  bool operandFits = position + length <= size;
  if (!operandFits) length = 4;
  const size_t lineStart = out.size();
  AppendFormat(out, "[%08x] %08zx : ",
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code + position)), position);
  for (size_t i = 0; i < length; ++i) AppendFormat(out, "%02x", code[position + i]);
  size_t column = 11 + 2 * length;
  while (column < 36) {
    out += ' ';
    ++column;
  }
  const char* mnemonic = VM_OpcodeName(opcode, word);
  out += mnemonic;
  column += std::strlen(mnemonic);
  int type1 = VM_Type1(word);
  if ((opcode & 0xA0) == 0x80) {
    out += VM_TypeSuffix(type1);
    column += 2;
  } else if ((opcode & 0xA0) == 0) {
    out += VM_TypeSuffix(type1);
    out += VM_TypeSuffix(VM_Type2(word));
    column += 4;
  }
  while (column < 46) {
    out += ' ';
    ++column;
  }
  const uint8_t* operand = code + position + 4;
  if (opcode == VM_OP_PUSHI) {
    AppendFormat(out, "%d", VM_Immediate(word));
  } else if (VM_HasOperand(word) && VM_OperandSize(type1) > 0 && operandFits) {
    switch (type1) {
      case VM_T_DOUBLE: AppendFormat(out, "%f", ReadAt<double>(operand)); break;
      case VM_T_FLOAT: AppendFormat(out, "%f", static_cast<double>(ReadAt<float>(operand))); break;
      case VM_T_INT: {
        int32_t value = ReadAt<int32_t>(operand);
        if (opcode == VM_OP_CALL && value >= 0 && value < 100000 && context.builtinName != nullptr)
          AppendFormat(out, "%s", OrNull(context.builtinName(context.user, value)));
        else
          AppendFormat(out, "%d", value);
        break;
      }
      case VM_T_LONG: AppendFormat(out, "%" PRId64, ReadAt<int64_t>(operand)); break;
      case VM_T_BOOL: out += ReadAt<int32_t>(operand) == 1 ? "true" : "false"; break;
      case VM_T_VAR: {
        uint32_t reference = ReadAt<uint32_t>(operand);
        if ((reference & 0x20000000u) == 0 || context.variableName == nullptr) {
          out += "$unknown$";
        } else {
          int32_t scope = VM_Immediate(word) + ((reference & 0x40000000u) ? 100000 : 0);
          AppendFormat(out, "$%s$",
                       OrNull(context.variableName(context.user, scope,
                                                   static_cast<int32_t>(reference & 0x7FFFFFF))));
        }
        break;
      }
      case VM_T_STRING:
      case VM_T_DSTRING: {
        auto lookup = type1 == VM_T_STRING ? context.stringAt : context.debugStringAt;
        const char* text = lookup != nullptr ? lookup(context.user, ReadAt<int32_t>(operand))
                                             : nullptr;
        AppendFormat(out, "\"%s\"", OrNull(text));
        break;
      }
      default: break;
    }
  } else if (type1 == VM_T_IMM && !VM_IsBranchClass(opcode)) {
    AppendFormat(out, "%d", VM_Immediate(word));
  } else if (VM_IsBranchClass(opcode)) {
    AppendFormat(out, "0x%08x",
                 static_cast<uint32_t>(VM_BranchTarget(word, static_cast<int64_t>(position))));
  }
  (void)lineStart;
  out += '\n';
  return position + length;
}

std::string VM_Disassemble(const char* name, const uint8_t* code, size_t size,
                           const VMDisasmContext& context) {
  std::string out;
  for (size_t position = 0; position < size;)
    position = VM_DisassembleInstruction(name, code, size, position, context, out);
  return out;
}
