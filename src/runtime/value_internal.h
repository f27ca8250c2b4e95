// Runtime-internal helpers shared by the value sources.
#pragma once

#include "runtime/value.h"

// The text form of a value copied into the scratch area of Arg_GetString.
const char* Value_ScratchText(const RValue& value);
