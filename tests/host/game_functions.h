// The game table names built-ins of modules that some host tests do not link (sound, the GPU
// state, input): do-nothing stand-ins registered for the names still missing let a load of the
// game's table resolve them, as the runner's own registrations would.
#pragma once

#include <string_view>

#include "game_module.h"
#include "runtime/function.h"

namespace hosttest {

inline void StandInForMissingGameFunctions() {
  constexpr std::string_view names[] = CODE_TABLE_NAMES(TARNWICK_FUNCTIONS);
  for (std::string_view name : names) {
    int32_t id = -1;
    if (Function_FindByName(name.data(), &id)) continue;
    Function_Register(name.data(), [](RValue&, CInstance*, CInstance*, int32_t, RValue*) {}, -1);
  }
}

}  // namespace hosttest
