// Calls a built-in by name as compiled code does and keeps what came back: the result and the
// text of a raised script error ("" when none).
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

// A namespace of its own: other render test headers keep an Outcome and a Call of their own in
// rendertest, and two inline classes of one name in one program would be one class.
namespace builtincall {

struct Outcome {
  RValue result;
  std::string error;
  // The result as a number; NaN when it is none (a refused call may leave it undefined, and
  // reading that through the argument getters would raise a script error of its own).
  double Real() const {
    const uint32_t k = result.Kind();
    const bool number = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
    return number ? RValue_ToReal(result) : std::numeric_limits<double>::quiet_NaN();
  }
};

inline Outcome CallValues(const char* name, std::vector<RValue> args) {
  Outcome o;
  int32_t id = -1;
  EXPECT_TRUE(Function_FindByName(name, &id)) << name;
  std::vector<RValue*> pointers;
  for (RValue& a : args) pointers.push_back(&a);
  try {
    Function_CallByIndex(nullptr, nullptr, o.result, static_cast<int32_t>(args.size()), id,
                         pointers.data());
  } catch (const KZTKLException& e) {
    o.error = e.Message();
  }
  return o;
}

inline Outcome Call(const char* name, std::vector<double> args = {}) {
  std::vector<RValue> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) RValue_SetReal(values[i], args[i]);
  return CallValues(name, std::move(values));
}

}  // namespace builtincall
