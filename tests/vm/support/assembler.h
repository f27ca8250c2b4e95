// A hand assembler for test programs. One instruction a line, in the
// disassembler's form (an optional "[addr] pos : bytes" prefix is skipped):
//   mnemonic[.t1[.t2]] [operand] [mode=N] [imm=N] [argc=N] [x]
// Labels end with ':'; branch, pushenv and popenv operands are labels or
// absolute positions (0x...). Operands by type: numbers, true/false, "text"
// (added to the string table), a built-in name or id for call.i, and for
// variables `local N`, `arg N`, `self N`, `other N`, `global N`,
// `static N`, `argvar N`, `chain N`, `scopechain N`, `keyed N`, `container N`, `localfirst N`,
// `globalorself N` or a raw
// reference word with imm= giving the scope. `;` starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Assembly {
  std::vector<uint8_t> bytes;
  std::vector<std::string> strings;
  std::string error;
};

// False with `out->error` naming the line on a syntax error. With
// oldNumbering the opcodes are written in the older numbering.
bool Assemble(const std::string& text, Assembly* out, bool oldNumbering = false);
// Assembles or fails the current test (gtest assertion inside).
Assembly AssembleOrDie(const std::string& text, bool oldNumbering = false);
