// The variable-name registry: the tables that give variable names their ids and ids their
// names (variable-name list and name -> id map, global-name list, instance-name list, the
// per-code-block local tables).
#pragma once

#include <cstddef>
#include <cstdint>

// Id ranges of variables.
constexpr int32_t VARIABLE_SLOT_BASE = 100000;         // self, global, static, locals
constexpr int32_t VARIABLE_UNDECLARED_BASE = 1000000;  // undeclared built-in-scope names

// Instance kinds (scope codes) used with names.
constexpr int32_t SCOPE_SELF = -1;
constexpr int32_t SCOPE_GLOBAL = -5;
constexpr int32_t SCOPE_BUILTIN = -6;
constexpr int32_t SCOPE_LOCAL = -7;
constexpr int32_t SCOPE_ARGUMENT = -9;  // further kinds named by the rules
constexpr int32_t SCOPE_STATIC = -16;

// What the name rules read of the loaded game and the running code. Valid by default: a
// current bytecode version, the object runtime off, no script container lookup, no strings.
struct VariableNameContext {
  int32_t bytecodeVersion = 17;  // game data format byte; below 15 uses the instance-name list
  bool objectRuntime = false;    // header flag bit 15
  // Name of the script whose code contains the named function, or null (script table).
  const char* (*findScriptContainer)(const char* codeName) = nullptr;
  // Whether a script is running (debugger lookups of locals).
  bool (*scriptRunning)() = nullptr;
  // Position of a text in the game data's string table, or -1.
  int32_t (*findStringIndex)(const char* text) = nullptr;
};
VariableNameContext& Variable_NameContext();

// Advances whenever a name may have changed its id: a name re-mapped to another id in the
// name -> id map, the map made anew, a built-in variable registered (its name wins over a
// variable's) or the built-ins freed. A new name moves no other. Whoever keeps ids of names
// keeps the epoch they were found in (main thread). Never 0.
extern uint32_t g_VariableNamesEpoch;

// Empties the global-name and variable-name lists and gives them the numbers of entries
// asked for (empty entries), and makes a new name -> id map (capacity 128).
void Variable_InitNameTables(int32_t globalCount, int32_t slotCount);
// Registers one entry of the data file's variable table (scope -6, -5, -1, -16; others
// register nothing) and returns its id.
int32_t Variable_DefineName(const char* name, int32_t scope, int32_t index);
// A self-scope name whose id lies far beyond the table (the object runtime's "arguments"):
// only the name -> id entry, so no position list grows to the id. Returns the id.
int32_t Variable_DefineNameIdOnly(const char* name, int32_t index);
// Entries of the variable-name (position) list.
int32_t Variable_SlotListLength();
// Appends a name to the global-name list (the data file's global variables, in order).
void Variable_AddGlobalName(const char* name);
// Id of a self or global variable name, adding the name when it is new (100000 + position).
int32_t Variable_FindOrAddSlotId(const char* name);
// Id of a name, or -1; never inserts.
int32_t Variable_FindSlotId(const char* name);
// Position of a name in the global-name list, or -1.
int32_t Variable_FindGlobalIndex(const char* name);
// Id for the loader of older data: a built-in index, else 100000 + position in the
// instance-name list (appended when new).
int32_t Variable_FindOrAddInstanceName(const char* name);
// Reads the data file's table of code-block locals at `tableOffset` of the loaded image:
// u32 count, then per block {u32 local count, u32 name offset} and that many u32 name
// offsets (offsets into the image; 0 = no text). Outside input: every count and offset is
// checked; false (tables unchanged) with a debug-console message when the table does not fit.
bool Variable_LoadCodeLocals(const uint8_t* image, size_t imageSize, uint32_t tableOffset);
// The name of an id for messages and the debugger; "<unknown variable>" or
// "<unknown built-in variable>" when it has none.
const char* Variable_GetName(const char* codeName, int32_t scope, int32_t id);
// The debugger's name lookup (kind 0 global, 1 instance, 2 local, 4 any); -1 when none.
int32_t Variable_FindIdByName(const char* name, int32_t kind);
// The loader's hook after the variable tables are read; does nothing.
void Variable_AfterTablesLoaded();
// Frees every table (tests, restarts); safe twice.
void Variable_FreeNameTables();
