// The one table format that defines a game module's code entries, variable
// names and name slots. The compiled module expands it into its link record;
// the game data builder expands the same lists into the names it writes, so
// the two cannot drift apart.
//
// A module writes four X-macro lists, each entry X(symbol, "name"):
//
//   #define MYGAME_CODE(X)              entries in code-index order; symbol is the
//                                       compiled function, "name" the entry name
//   #define MYGAME_VARIABLES(X)         the game's own variable names in slot
//                                       order: slot i has id 100000 + i
//   #define MYGAME_BUILTIN_VARIABLES(X) built-in variable names the code reads
//                                       through slots (id -1 until the load)
//   #define MYGAME_FUNCTIONS(X)         function-name slots (built-ins, scripts
//                                       used as values)
//
// In the module's C++ file, at namespace scope:
//
//   CODE_TABLE_DECLARE(MYGAME_CODE, MYGAME_VARIABLES, MYGAME_BUILTIN_VARIABLES,
//                      MYGAME_FUNCTIONS)
//     declares the compiled functions and defines the ids and name slots:
//     VAR_<symbol> (constant id), SLOT_VAR_<symbol>, SLOT_BV_<symbol>,
//     SLOT_FN_<symbol>, SLOT_CODE_<symbol> and CODE_<symbol> (entry index);
//   CODE_TABLE_DEFINE_LINK(Provider, MYGAME_CODE, MYGAME_VARIABLES,
//                          MYGAME_BUILTIN_VARIABLES, MYGAME_FUNCTIONS)
//     defines the slot lists, the code table and `void Provider(CompiledCodeInfo*)`.
//
// A reader that only needs the names (the builder) uses CODE_TABLE_NAMES(LIST):
// a braced list of the "name" texts of one list, e.g.
//   constexpr std::string_view kCode[] = CODE_TABLE_NAMES(MYGAME_CODE);
#pragma once

#include <cstdint>

#include "runtime/link.h"

// --- Names only ---------------------------------------------------------------------------

#define CODE_TABLE_NAME_(symbol, name) name,
#define CODE_TABLE_NAMES(LIST) \
  { LIST(CODE_TABLE_NAME_) }
// Number of entries of one list.
#define CODE_TABLE_COUNT_(symbol, name) +1
#define CODE_TABLE_COUNT(LIST) (0 LIST(CODE_TABLE_COUNT_))

// --- Module declarations ------------------------------------------------------------------

#define CODE_TABLE_FUNCTION_(symbol, name) \
  RValue* symbol(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
#define CODE_TABLE_CODE_INDEX_(symbol, name) CODE_##symbol,
#define CODE_TABLE_VAR_INDEX_(symbol, name) VARINDEX_##symbol,
#define CODE_TABLE_VAR_ID_(symbol, name) \
  constexpr int32_t VAR_##symbol = VARIABLE_SLOT_BASE_ID + VARINDEX_##symbol;
#define CODE_TABLE_VAR_SLOT_(symbol, name) inline NameSlot SLOT_VAR_##symbol{name, VAR_##symbol};
#define CODE_TABLE_BV_SLOT_(symbol, name) inline NameSlot SLOT_BV_##symbol{name, -1};
#define CODE_TABLE_FN_SLOT_(symbol, name) inline NameSlot SLOT_FN_##symbol{name, 0};
#define CODE_TABLE_CODE_SLOT_(symbol, name) \
  inline NameSlot SLOT_CODE_##symbol{name, VARIABLE_SLOT_BASE_ID + CODE_##symbol};

// The id base of the game's variables and of code entries (100000).
constexpr int32_t VARIABLE_SLOT_BASE_ID = 100000;

#define CODE_TABLE_DECLARE(CODE, VARS, BUILTIN_VARS, FUNCS) \
  CODE(CODE_TABLE_FUNCTION_)                                \
  enum : int32_t { CODE(CODE_TABLE_CODE_INDEX_) };          \
  enum : int32_t { VARS(CODE_TABLE_VAR_INDEX_) };           \
  VARS(CODE_TABLE_VAR_ID_)                                  \
  VARS(CODE_TABLE_VAR_SLOT_)                                \
  BUILTIN_VARS(CODE_TABLE_BV_SLOT_)                         \
  FUNCS(CODE_TABLE_FN_SLOT_)                                \
  CODE(CODE_TABLE_CODE_SLOT_)

// --- Module link record -------------------------------------------------------------------

#define CODE_TABLE_VAR_PTR_(symbol, name) &SLOT_VAR_##symbol,
#define CODE_TABLE_BV_PTR_(symbol, name) &SLOT_BV_##symbol,
#define CODE_TABLE_FN_PTR_(symbol, name) &SLOT_FN_##symbol,
#define CODE_TABLE_ENTRY_(symbol, name) {name, symbol, &SLOT_CODE_##symbol},

// Each request of the record starts the slots from the module's presets, so a
// second load (a restart) resolves the same way as the first.
#define CODE_TABLE_VAR_RESET_(symbol, name) SLOT_VAR_##symbol.id = VAR_##symbol;
#define CODE_TABLE_BV_RESET_(symbol, name) SLOT_BV_##symbol.id = -1;
#define CODE_TABLE_FN_RESET_(symbol, name) SLOT_FN_##symbol.id = 0;
#define CODE_TABLE_CODE_RESET_(symbol, name) \
  SLOT_CODE_##symbol.id = VARIABLE_SLOT_BASE_ID + CODE_##symbol;

#define CODE_TABLE_DEFINE_LINK(Provider, CODE, VARS, BUILTIN_VARS, FUNCS)                       \
  inline NameSlot* Provider##_variableSlots[] = {VARS(CODE_TABLE_VAR_PTR_)                      \
                                                     BUILTIN_VARS(CODE_TABLE_BV_PTR_) nullptr}; \
  inline NameSlot* Provider##_functionSlots[] = {FUNCS(CODE_TABLE_FN_PTR_) nullptr};            \
  inline CodeTableEntry Provider##_codeTable[] = {CODE(CODE_TABLE_ENTRY_)};                     \
  void Provider(CompiledCodeInfo* info) {                                                       \
    VARS(CODE_TABLE_VAR_RESET_)                                                                 \
    BUILTIN_VARS(CODE_TABLE_BV_RESET_)                                                          \
    FUNCS(CODE_TABLE_FN_RESET_)                                                                 \
    CODE(CODE_TABLE_CODE_RESET_)                                                                \
    info->gameData = nullptr;                                                                   \
    info->gameDataLength = 0;                                                                   \
    info->globalNameCount = CODE_TABLE_COUNT(VARS);                                             \
    info->variableNameCount = CODE_TABLE_COUNT(VARS);                                           \
    info->codeCount = CODE_TABLE_COUNT(CODE);                                                   \
    info->variableSlots = Provider##_variableSlots;                                             \
    info->functionSlots = Provider##_functionSlots;                                             \
    info->codeTable = Provider##_codeTable;                                                     \
    info->stackTraceHead = &g_StackTraceHead;                                                   \
  }
