// Runtime state for interpreter tests: memory, collector, built-in tables,
// the internal built-ins, test built-ins and the installed interpreter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/error.h"
#include "runtime/value.h"
#include "vm/interpreter.h"
#include "vm/support/assembler.h"

namespace vmtest {

class VMFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Assembles `text` into a fresh code block owned by the fixture.
  VMCode* Code(const std::string& text, int32_t arguments = 0, int32_t locals = 0);
  // Runs a block and returns its result.
  RValue Run(VMCode* code, int32_t argc = 0, RValue* args = nullptr);
  // Adds a script whose block is `code`; returns its script index.
  int32_t AddScript(const char* name, VMCode* code);
  // The text of the runtime error that running `code` raises ("" when none).
  std::string ErrorOf(VMCode* code, int32_t argc = 0, RValue* args = nullptr);
};

}  // namespace vmtest
