// The game module's link record and its reserved entries; the scripts live in one file per
// script asset beside this one.
#include "game_module.h"

namespace tarnwick {

CODE_TABLE_DEFINE_LINK(Link_GetCompiledCodeInfo, TARNWICK_CODE, TARNWICK_VARIABLES,
                       TARNWICK_BUILTIN_VARIABLES, TARNWICK_FUNCTIONS)

// A position of the table that no code owns yet: it runs nothing and leaves the result alone.
RValue* tkl_Reserved(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
  return result;
}

// Every reserved entry's function is the shared one.
#define TARNWICK_SKIP_ENTRY_(symbol, name)
#define TARNWICK_RESERVED_FUNCTION_(X, n)                                                 \
  RValue* tkl_Reserved_##n(CInstance* self, CInstance* other, RValue* result, int32_t argc, \
                           RValue** args) {                                                \
    return tkl_Reserved(self, other, result, argc, args);                                  \
  }
TARNWICK_CODE_AS(TARNWICK_SKIP_ENTRY_, TARNWICK_RESERVED_FUNCTION_)
#undef TARNWICK_RESERVED_FUNCTION_
#undef TARNWICK_SKIP_ENTRY_

}  // namespace tarnwick
