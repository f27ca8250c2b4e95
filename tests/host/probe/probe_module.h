// A small compiled module for end-to-end runs of the runner: global initialisation codes that
// keep values in globals (for collections across frames), ones that fail start-up and one that
// reads out of bounds (for the sanitizer build), and the check that reads the kept values back.
#pragma once

#include <string>

#include "builder/builder.h"
#include "runtime/code_table.h"
#include "runtime/compiled.h"

#define PROBE_CODE(X)                                 \
  X(tkl_GlobalScript_keep, "tkl_GlobalScript_keep")   \
  X(tkl_GlobalScript_raise, "tkl_GlobalScript_raise") \
  X(tkl_GlobalScript_throw, "tkl_GlobalScript_throw") \
  X(tkl_GlobalScript_overrun, "tkl_GlobalScript_overrun")
#define PROBE_VARIABLES(X)          \
  X(kept_struct, "kept_struct")     \
  X(kept_array, "kept_array")       \
  X(kept_map, "kept_map")           \
  X(weak_kept, "weak_kept")         \
  X(weak_lost, "weak_lost")         \
  X(field, "field")
#define PROBE_BUILTIN_VARIABLES(X)
#define PROBE_FUNCTIONS(X)                    \
  X(ds_map_create, "ds_map_create")           \
  X(ds_map_add, "ds_map_add")                 \
  X(ds_map_find_value, "ds_map_find_value")   \
  X(weak_ref_create, "weak_ref_create")       \
  X(weak_ref_alive, "weak_ref_alive")         \
  X(gc_collect, "gc_collect")

namespace probe {

CODE_TABLE_DECLARE(PROBE_CODE, PROBE_VARIABLES, PROBE_BUILTIN_VARIABLES, PROBE_FUNCTIONS)
void Provide(CompiledCodeInfo* info);

// Game data of the module's own table with one room; `initCode` is the global initialisation
// code that runs at start-up (a CODE_ index), or -1 for none.
builder::GameDataBuilder GameData(int32_t initCode);

// Reads back what tkl_GlobalScript_keep stored: "" when everything holds, else what differs.
std::string CheckKept();

}  // namespace probe
