// The built-in debug_get_callstack: the stack-trace list as an array of texts.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct CInstance;

// result = array of "name:line" (line counted from 1; the name alone for a
// frame with a negative line), innermost first, then one more element, the
// real 0. Arguments are ignored.
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                         RValue* args);
