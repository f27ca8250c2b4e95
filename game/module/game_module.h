// The compiled game module: its code, expanded from the game table, and its link record.
#pragma once

#include "game_table.h"
#include "runtime/compiled.h"
#include "runtime/ops.h"

namespace tarnwick {

CODE_TABLE_DECLARE(TARNWICK_CODE, TARNWICK_VARIABLES, TARNWICK_BUILTIN_VARIABLES,
                   TARNWICK_FUNCTIONS)

// Fills the link record that the loader asks for at the start of a load.
void Link_GetCompiledCodeInfo(CompiledCodeInfo* info);

// The function of every reserved entry: does nothing.
RValue* tkl_Reserved(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                     RValue** args);

}  // namespace tarnwick
