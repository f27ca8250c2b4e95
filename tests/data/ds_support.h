// Shared fixture of the ds container tests: clean ds state, built-in calls by name, console
// capture.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/hash.h"
#include "data/ds.h"
#include "runtime/value_support.h"

namespace test {

// Calls a ds built-in by name with copies of the arguments.
inline RValue Ds(const char* name, std::initializer_list<RValue> args = {}) {
  std::vector<RValue> a(args);
  RValue result;
  RunBuiltin(result, DS_FindRoutine, name, a);
  return result;
}

// The built-in's real result (NaN when it is not a real).
inline double DsReal(const char* name, std::initializer_list<RValue> args = {}) {
  RValue r = Ds(name, args);
  return r.Kind() == VALUE_REAL ? r.real : std::nan("");
}

inline std::string Text(const RValue& v) {
  return RValue_StringOrEmpty(v);
}

// Captures the output console for the test's lifetime.
class ConsoleCapture {
 public:
  ConsoleCapture() : previous_(OutputConsole) { OutputConsole = &capture_; }
  ~ConsoleCapture() { OutputConsole = previous_; }
  std::string Take() {
    std::string t = capture_.Text();
    capture_.Reset();
    return t;
  }

 private:
  TErrStreamConsole capture_;
  tagIConsole* previous_;
};

class DsFixture : public ValueFixture {
 protected:
  void SetUp() override {
    ValueFixture::SetUp();
    DS_Init();
    Random_Reset();
  }
  void TearDown() override {
    DS_Shutdown();
    ValueFixture::TearDown();
  }
};

}  // namespace test
