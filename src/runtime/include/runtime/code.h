// Code blocks and scripts: the code block bound to a compiled entry, the global
// code table and list, running a block, the script table with its lookups by
// name and id, performing a script, script preparation and static structs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/function.h"
#include "runtime/link.h"
#include "runtime/value.h"

struct KZObjectBase;

// A piece of game code: a script body, an object event, a room's creation
// code, a global initialisation block. In this program every block is bound to
// its compiled entry (or to nothing when its index has none).
class CCode {
 public:
  // Builds a block for code index `index` (low 31 bits kept; the top bit goes
  // to bit 31 of argumentFlags) and links it at the head of the global list
  // when the index is 0 or more.
  CCode(int32_t index, int32_t flag);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* next = nullptr;                          // link of the global list of code blocks
  int32_t kind = 1;                               // 1 and 2 run the code, 3 yields the constant
  uint8_t flagByte = 1;                           // set on creation
  const char* source = "";                        // source text (empty without debug information)
  RValue constant;                                // the value a kind-3 block yields
  void* bytecode = nullptr;                       // interpreter bytecode; null for compiled blocks
  void* debugRecord = nullptr;                    // debug record; null without debug information
  const char* name = "";                          // the code's name from the code table
  int32_t index = 0;                              // code index
  const CodeTableEntry* compiledEntry = nullptr;  // the game module's entry, or null
  uint8_t unlinked = 0;                  // set: the destructor leaves the global list alone
  int32_t codeOffset = 0;                // offset inside shared bytecode (bytecode mode)
  int32_t locals = 0;                    // local count (bytecode mode)
  int32_t arguments = 0;                 // argument count (bytecode mode)
  uint32_t argumentFlags = 0;            // bit 31: top bit of the given index
  KZObjectBase* staticStruct = nullptr;  // the function's static struct, made on first use
};

// Appends a block for `index` to the global code table (null slot when index
// is -1 or no code is carried); returns the table slot.
int32_t Code_Add(int32_t index, int32_t flag);
// The block in table slot `slot`, null outside the table.
CCode* Code_GetByIndex(int32_t slot);
// The head of the global list and its count.
CCode* Code_ListHead();
int32_t Code_ListCount();
// Runs a block: a compiled entry is called as (self, other, result, 0, none);
// a kind-3 block yields its constant. Clears the error-occurred mark first.
// Always true: a failing run leaves as a script exception.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argument);
bool Code_ExecuteOrFail(CInstance* self, CInstance* other, CCode* code, RValue* result,
                        int32_t argument);
bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result,
                         int32_t argument);
// The interpreter's entry for blocks that carry bytecode: runs `code` with
// argc values of args (they come back as the code left them). Null until the
// interpreter installs itself; blocks with bytecode then run nothing.
using CodeBytecodeRunner = void (*)(CCode* code, CInstance* self, CInstance* other, RValue* result,
                                    int32_t argc, RValue* args);
void Code_SetBytecodeRunner(CodeBytecodeRunner runner);
CodeBytecodeRunner Code_GetBytecodeRunner();
// The interpreter's entry for script function objects whose script has bytecode: runs the call
// with its bound arguments, its "length", and its Arguments and Locals objects. Null until the
// interpreter installs itself (the bytecode runner then runs the block alone).
using CodeFunctionRunner = void (*)(KZObjectBase* function, CInstance* self, CInstance* other,
                                    RValue* result, int32_t argc, RValue* args);
void Code_SetFunctionRunner(CodeFunctionRunner runner);
CodeFunctionRunner Code_GetFunctionRunner();
// Bytecode mode (the game module has no code table): the loader's routine that binds a new
// block to the loaded code chunk's entry of its index (bytecode, name, locals, arguments, code
// offset). Set only while a loaded code chunk is to be run as bytecode; null otherwise.
using CodeBytecodeSource = void (*)(CCode* code);
void Code_SetBytecodeSource(CodeBytecodeSource source);
CodeBytecodeSource Code_GetBytecodeSource();
// The run-code setting ("-oldexec" clears it): while off, Code_Execute runs nothing.
void Code_SetRunEnabled(bool on);
// The static struct of a function by code id: 100000 + script index names a
// script, else 100000 + a block's code index; ids below 100000 have none.
KZObjectBase* Code_GetStaticStruct(int32_t id);
// A new static struct: class text "[[Method]]", a "toString" member, a root of
// the collector.
KZObjectBase* Method_NewObject();
// Whether the game file has a code chunk (set by the loader's first pass).
void Code_SetChunkPresent(bool present);
// Deletes every code table block and empties the table (the list holds only
// blocks that their owners still keep).
void Code_FreeAll();

// A named script asset.
class CScript {
 public:
  CScript() = default;
  virtual ~CScript() { delete code; }
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Binds the script to its compiled entry, or in bytecode mode gives it a block for its code
  // index; false when neither is there.
  bool LinkCode();
  // The script's code block (null in compiled mode).
  CCode* GetCode() const { return code; }

  CCode* code = nullptr;                          // bytecode mode only
  const CodeTableEntry* compiledEntry = nullptr;  // compiled mode
  KZObjectBase* staticStruct = nullptr;           // made on first use
  int32_t codeIndex = -1;                         // top bit is a flag
  const char* name = nullptr;                     // the name copy of the script table
};

// Empties the script table (logs "Script_Init called with Script_Main_number %d\n"
// when a table exists).
void Script_Init();
// Empties the script table; logs "Script_Free called\n".
void Script_Free();
// Fills the script table from an SCPT chunk body {count u32, count u32 offsets
// into the game data image; 0 = absent}; each entry {name offset u32, code
// index u32}. Everything is bounds-checked against the image: a bad count or
// offset or a name outside the image raises a runtime error and gives false.
bool Script_Load(const uint8_t* image, size_t imageSize, const uint8_t* chunk, size_t chunkSize);
// Adds one script with a copy of `name` and `codeIndex` at the next index
// (builders of test modules and tools); returns its index.
int32_t Script_Add(const char* name, int32_t codeIndex);
CScript* Script_GetByIndex(int32_t index);
int32_t Script_GetCount();
// id below 100000 is an index, else id - 100000; true when the slot holds a script.
bool Script_Exists(int32_t id);
// Exact match, last script first, skipping empty slots; -1 when none.
int32_t Script_FindByName(const char* name);
// "tkl_Script_" + name or the name itself, last first: 100000 + index, else -1.
int32_t Script_FindByFullName(const char* name);
// The stored name without a leading "tkl_Script_"; "<undefined>" when none.
const char* Script_GetName(int32_t id);
const char* Script_GetNameByIndex(int32_t index);
CScript* Script_FindByCompiledFunction(CompiledFunction function);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
// The running script's argument vector: installed by Script_Perform (the script's arguments)
// and by Code_Execute (none) for the length of the call, and restored when it returns.
// Compiled code receives its arguments as parameters and never changes the vector.
struct ScriptArguments {
  RValue* values = nullptr;
  int32_t count = 0;
};
const ScriptArguments& Script_RunningArguments();
class ScriptArgumentsScope {
 public:
  ScriptArgumentsScope(RValue* values, int32_t count);
  ~ScriptArgumentsScope();
  ScriptArgumentsScope(const ScriptArgumentsScope&) = delete;
  ScriptArgumentsScope& operator=(const ScriptArgumentsScope&) = delete;

 private:
  ScriptArguments saved_;
};

// Performs a script with arguments; compiled scripts get pointers to the
// holder's values, which stay the caller's. False for an id naming no script.
bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                    RValue* args);
// Links every script to its compiled entry ("COMPILATION ERROR in Script: %s\n%s"
// and false for the first that fails) and runs the global initialisation
// blocks in list order with the global object as self and other.
bool Script_Prepare(const int32_t* globalInitCodes, int32_t globalInitCount);

// With the object runtime on, every script whose block starts its bytecode (code offset 0) is
// performed once, in index order, with the global object as self and other, so that its
// top-level code runs. Scripts without a block (compiled) are skipped.
void Script_RunTopLevel();

// Resets code blocks, scripts and static structs (tests and restarts).
void Code_Shutdown();
