// Calls of the math-family built-ins by name and the fixture their tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hash.h"
#include "runtime/builtins.h"
#include "runtime/math.h"
#include "runtime/value_support.h"

namespace test {

// Calls the built-in registered as `name` with copies of args, as the
// registry does (the running built-in names it); returns its result.
inline RValue CallBuiltin(const char* name, std::vector<RValue> args = {}) {
  RValue result;
  RunBuiltin(result, Builtin_FindRoutine, name, args);
  return result;
}

// The text of a string value ("<not a string>" otherwise).
inline std::string StrOf(const RValue& v) {
  if (v.Kind() != VALUE_STRING) return "<not a string>";
  return RValue_StringOrEmpty(v);
}

class BuiltinFixture : public ValueFixture {
 protected:
  void SetUp() override {
    ValueFixture::SetUp();
    Random_Reset();
  }
  void TearDown() override {
    Math_Shutdown();
    Builtins_Shutdown();
    ValueFixture::TearDown();
  }
};

}  // namespace test
