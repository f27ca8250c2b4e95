// Runtime-internal helpers shared by the value sources.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// Real, bool, 32- and 64-bit integer: the kinds read as a number wherever a
// number is expected (callable ids, instance ids, arithmetic operands).
constexpr bool Value_IsNumberKind(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

// The text form of a value copied into the scratch area of Arg_GetString.
const char* Value_ScratchText(const RValue& value);
