// The compiled-code link: the record through which the game module hands the
// runtime its code table, its name slots and the stack-trace list, the load
// steps that fill the slots, and the stack-trace frames compiled code links.
#pragma once

#include <cstdint>

#include "runtime/function.h"

// One frame of the stack-trace list; lives in the compiled function's own
// stack frame. Invariant: the list head is the innermost running function.
struct StackTraceFrame {
  StackTraceFrame* previous;  // the caller's frame (outward), null at the bottom
  const char* name;           // function name, e.g. "tkl_Script_wrap"
  int32_t line;               // current source line; -1 for built-in calls
};

// The process-wide head of the stack-trace list. Compiled code links into it
// directly (two stores to link, one to unlink).
extern StackTraceFrame* g_StackTraceHead;
// The head the runtime walks: the location the game module named in its link
// record, else g_StackTraceHead.
StackTraceFrame* StackTrace_Head();
StackTraceFrame** StackTrace_HeadLocation();

// A name through which compiled code refers to a variable, a function or its
// own code entry by id; the load writes the id.
struct NameSlot {
  const char* name;  // the name as the game data's tables carry it
  int32_t id;        // preset by the game module, resolved by the load
};

// One compiled code unit, indexed by code index.
struct CodeTableEntry {
  const char* name;           // e.g. "tkl_Script_wrap", "tkl_Object_obj_test_Step_0"
  CompiledFunction function;  // the compiled routine
  NameSlot* slot;             // the entry's own name slot (its code id), may be null
};

// The link record: nine pointer-sized words, filled by the game module.
struct CompiledCodeInfo {
  const uint8_t* gameData;           // 0: game data kept in memory; null = read from disk
  uintptr_t gameDataLength;          // 1: its byte length (read only when word 0 is set)
  intptr_t globalNameCount;          // 2: global variable names to create (used when above 0)
  intptr_t variableNameCount;        // 3: instance variable names to create (used when above 0)
  intptr_t codeCount;                // 4: entries of the code table
  NameSlot** variableSlots;          // 5: variable-name slots, null-terminated
  NameSlot** functionSlots;          // 6: function-name slots, null-terminated
  CodeTableEntry* codeTable;         // 7: codeCount entries
  StackTraceFrame** stackTraceHead;  // 8: address of the stack-trace list head
};
static_assert(sizeof(CompiledCodeInfo) == 9 * sizeof(void*), "nine pointer-sized words");

// The game module's routine that fills the record.
using LinkProvider = void (*)(CompiledCodeInfo* info);

// First, when the game module is named: takes its record (copied). Checks it: a negative
// count, a code table missing for a positive count, or missing slot lists give
// false and leave no link. The code count becomes word 4 and the stack-trace
// head word 8 (when set).
bool Link_Install(const CompiledCodeInfo& info);
// Calls the provider into a fresh record and installs it.
bool Link_InstallFrom(LinkProvider provider);
// The installed record, or null when no game module is linked.
const CompiledCodeInfo* Link_Get();
// Code table entry `index`, or null when none (outside the table or no link).
const CodeTableEntry* Link_GetEntry(int32_t index);
// The number of code table entries (0 without a link).
int32_t Link_GetCodeCount();

// At the start of preparation: creates the variable name tables
// with words 2 and 3, registers the first (word 3) variable slots as names
// 100000 + i in list order, appends the first (word 2) to the global-name
// list, and gives every slot still at -1 its built-in variable's index.
void Link_DefineVariables();
// At the end of preparation, once every name exists: every variable slot gets its id by
// name, every function slot its callable id, and every code-entry slot whose
// entry name is callable that id. A function slot that nothing bears raises
// "Error on load\nUnable to find function %s\n" (the game module and the game
// data disagree). Returns true when every function slot resolved.
bool Link_ResolveSlots();

// Forgets the link (code count 0, stack head back to g_StackTraceHead).
void Link_Reset();

// The shared undefined value that compiled code reads for missing arguments.
extern const RValue g_UndefinedValue;
