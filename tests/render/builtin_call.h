// Calls a built-in by name as compiled code does and keeps what came back: the result and the
// text of a raised script error ("" when none).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/value.h"
#include "support/registry_call.h"

// A namespace of its own: other render test headers keep a Call of their own in rendertest.
namespace builtincall {

using Outcome = test::CallOutcome;

inline Outcome CallValues(const char* name, std::vector<RValue> args) {
  return test::RegistryCallCatching(name, std::move(args));
}

inline Outcome Call(const char* name, std::vector<double> args = {}) {
  std::vector<RValue> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) RValue_SetReal(values[i], args[i]);
  return CallValues(name, std::move(values));
}

}  // namespace builtincall
