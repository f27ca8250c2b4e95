// Runtime state for the code, link, error and variable tests: the test game
// module loaded through its link record with a global object and the
// built-in tables.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/lock.h"
#include "core/memory.h"
#include "core/settings.h"
#include "runtime/builtin_vars.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/link.h"
#include "runtime/services.h"
#include "runtime/value_support.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"
#include "test_game.h"

namespace test {

// Thrown by the exit hook so the unhandled-exception report can be tested.
struct ExitCalled {
  int code;
};

class CodeFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the module's load sequence: link record, scripts, variable names,
  // preparation and slot resolution.
  void LoadModule();

  CInstance* Global() const { return reinterpret_cast<CInstance*>(Variable_GetGlobalObject()); }

 public:
  // room_speed's setter stores here; its getter reads it.
  static double roomSpeed;
};

}  // namespace test
