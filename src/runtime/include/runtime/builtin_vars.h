// The built-in variable registry: the table of named engine values that scripts read and write
// like variables (x, room_speed, mouse_x, ...), its name lookup and the registration list.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/value.h"

struct CInstance;  // a game instance (any object may be passed as self)

// Getter: fills out (arrayIndex is 0x80000000 for the whole value); true on success.
using BuiltinGetter = bool (*)(CInstance* instance, int32_t arrayIndex, RValue* out);
// Setter: stores `in`; true on success.
using BuiltinSetter = bool (*)(CInstance* instance, int32_t arrayIndex, RValue* in);

// One record; its index in the table is the variable's id.
struct BuiltinVariable {
  char* name = nullptr;            // copy owned by the record (memory manager)
  BuiltinGetter getter = nullptr;  // reads the value
  BuiltinSetter setter = nullptr;  // null for a read-only variable
  bool canSet = false;             // setter != null
};

// Most records the table holds.
constexpr int32_t BUILTIN_VARIABLE_MAX = 500;
// The array index that means the whole value, not an element.
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;

// Creates the name map (capacity 128) and clears all records (count 0).
void Variable_InitBuiltinTable();
// Appends a record; the 501st shows "INTERNAL ERROR: Adding too many variables" and adds
// nothing. A name already registered maps to its newest index.
void Variable_AddBuiltin(const char* name, BuiltinGetter getter, BuiltinSetter setter);
// Index of a registered name (exact, case-sensitive text comparison), or -1.
int32_t Variable_FindBuiltin(const char* name);
// The record's name, or "<unknown built-in variable>" for an index outside the table.
const char* Variable_GetBuiltinName(int32_t index);
// The record of a registered index, or null.
const BuiltinVariable* Variable_GetBuiltinRecord(int32_t index);
// Number of records.
int32_t Variable_BuiltinCount();
// Records the first global built-in index (the count when called); ids below it are
// instance built-ins.
void Variable_MarkFirstGlobalBuiltin();
// The first global built-in index (0 before registration).
int32_t Variable_FirstGlobalBuiltin();
// The same index, read inline by compiled code's member road (main thread; written only by the
// registration above and Variable_InitBuiltinTable).
extern int32_t g_VariableFirstGlobalBuiltin;
// Frees every record's name and the map; count 0 (runner shut-down; safe twice).
void Variable_FreeBuiltins();

// Registers the 213 names of the runtime in their fixed order (89 instance names, then global
// names from index 89, then the six operating-system names last) after Variable_InitBuiltinTable. Each
// name's getter and setter come from the accessor provider when one is installed, else a
// placeholder that yields undefined (and, for a settable name, accepts and drops a value).
void Variable_InitBuiltIns();
// Supplies the getter and setter of a built-in name for Variable_InitBuiltIns; the owning
// subsystems install one. A null getter keeps the placeholder.
using BuiltinAccessorProvider = void (*)(const char* name, BuiltinGetter* getter,
                                         BuiltinSetter* setter);
void Variable_SetBuiltinAccessorProvider(BuiltinAccessorProvider provider);
// A provider's table row: one name's getter and setter (null for a read-only variable).
struct BuiltinAccessor {
  const char* name;
  BuiltinGetter getter;
  BuiltinSetter setter;
};
// Fills getter and setter from the row of that name; false (both untouched) when absent.
bool Variable_FindAccessor(std::span<const BuiltinAccessor> table, const char* name,
                           BuiltinGetter* getter, BuiltinSetter* setter);

// The 129 names shown as properties of the global object, not of each instance (a fixed list
// that does not follow the registration groups).
std::span<const char* const> Variable_GlobalBuiltinNames();
bool Variable_IsGlobalBuiltinName(const char* name);

// Shows a message box text (the host's ShowMessage); replaceable so tests and the host can
// route it. The default prints the text on the debug console.
using ShowMessageHook = void (*)(const char* text);
void Variable_SetShowMessageHook(ShowMessageHook hook);
