// Calls a data-structure built-in by name with reals and texts, as scripts do; for suites that
// link the data library.
#pragma once

#include <vector>

#include "data/ds.h"
#include "runtime/value.h"

namespace test {

inline RValue DsCall(const char* name, std::vector<RValue> args) {
  RValue result;
  DS_FindRoutine(name)(result, nullptr, nullptr, int32_t(args.size()), args.data());
  return result;
}

}  // namespace test
