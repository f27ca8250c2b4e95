// Input tests: a fresh input state over the fake system queries, the interaction list
// registered, and built-in calls by name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/builtins.h"
#include "input/hooks.h"
#include "input/input.h"
#include "platform/input.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "support/registry_call.h"

namespace inputtest {

// Calls a registered built-in through the registry and gives its result.
inline RValue CallBuiltin(const char* name, std::vector<RValue> args = {}) {
  return test::RegistryCall(name, std::move(args));
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_ResetProcessState();
    PlatformInput_SetFake(true);
    Function_FreeAll();
    Function_Interaction_Register({true, false});
    Highscore_ResetMemoryTable();
    IO_Init({});
    IO_Update();  // the first step
  }
  void TearDown() override {
    IO_ResetProcessState();
    PlatformInput_SetFake(false);
    Function_FreeAll();
  }

  static RValue Call(const char* name, std::vector<RValue> args = {}) {
    return CallBuiltin(name, std::move(args));
  }
  static double Real(const char* name, std::vector<RValue> args = {}) {
    return RValue_ToReal(Call(name, std::move(args)));
  }
  static RValue R(double d) { return RValue_Real(d); }
};

}  // namespace inputtest
