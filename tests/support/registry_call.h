// Calls a built-in through the function registry by name, as compiled code does, with one
// instance (or none) as self and other.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "runtime/function.h"
#include "runtime/value.h"

namespace test {

inline RValue RegistryCall(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
  int32_t id = -1;
  EXPECT_TRUE(Function_FindByName(name, &id)) << name;
  std::vector<RValue*> pointers;
  for (RValue& a : args)
    pointers.push_back(&a);
  RValue result;
  Function_CallByIndex(self, self, result, static_cast<int32_t>(args.size()), id,
                       pointers.data());
  return result;
}

}  // namespace test
