// Calls a built-in through the function registry by name, as compiled code does, with one
// instance (or none) as self and other.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runtime/error.h"

#include "runtime/function.h"
#include "runtime/value.h"

namespace test {

// Calls into `result`, so whatever the built-in stored before raising an error stays there.
inline void RegistryCallInto(RValue& result, const char* name, std::vector<RValue>& args,
                             CInstance* self) {
  int32_t id = -1;
  EXPECT_TRUE(Function_FindByName(name, &id)) << name;
  std::vector<RValue*> pointers;
  for (RValue& a : args)
    pointers.push_back(&a);
  Function_CallByIndex(self, self, result, static_cast<int32_t>(args.size()), id,
                       pointers.data());
}

inline RValue RegistryCall(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
  RValue result;
  RegistryCallInto(result, name, args, self);
  return result;
}
// The same call's result as a number.
inline double RegistryNumber(const char* name, std::vector<RValue> args,
                             CInstance* self = nullptr) {
  return RValue_ToReal(RegistryCall(name, std::move(args), self));
}

// What a call that may raise a script error left: the result, and the error's texts ("" when
// none was raised).
struct CallOutcome {
  RValue result;
  std::string error, longMessage;
  // The result as a number; NaN when it is none (a refused call may leave it undefined, and
  // reading that through the argument getters would raise a script error of its own).
  double Real() const {
    const uint32_t k = result.Kind();
    const bool number = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
    return number ? RValue_ToReal(result) : std::numeric_limits<double>::quiet_NaN();
  }
};

// RegistryCall that keeps a raised script error instead of letting it end the test.
inline CallOutcome RegistryCallCatching(const char* name, std::vector<RValue> args,
                                        CInstance* self = nullptr) {
  CallOutcome o;
  try {
    RegistryCallInto(o.result, name, args, self);
  } catch (const KZTKLException& e) {
    o.error = e.Message();
    o.longMessage = e.MemberText("longMessage");
  }
  return o;
}

}  // namespace test
