// The runtime's side of a load: the CODE, VARI, FUNC and SCPT chunk readers, the variable name
// tables and global object of pass 2, the slot link after the chunks, script preparation, and
// the runtime state a runner pass starts and ends with.
#pragma once

#include "host/game_image.h"

// Plugs the chunk readers and the steps below into the loader's tables (once per process; safe
// to call again). CodeLink_Uninstall restores the loader's seams (tests).
void CodeLink_Install();
void CodeLink_Uninstall();

// Runner_Init: the collector, the string lock and the built-in variable table.
void CodeLink_RuntimeInit();
// Runner_Shutdown: the link record, scripts, code blocks, name tables, the global object and every
// collectable object are released; safe twice.
void CodeLink_RuntimeShutdown();

// Pass 1 "CODE": the code table's framing is checked (code runs compiled: the entries are the
// game module's).
bool CodeLink_CodeChunkPass1(const ChunkView& chunk);
// Pass 1 "VARI": the variable name tables and the names of the data file.
bool CodeLink_VariableChunk(const ChunkView& chunk);
// Pass 2 "FUNC": every function name must name a callable; then the code-locals table.
bool CodeLink_FunctionChunk(const ChunkView& chunk);
// Pass 2 "SCPT": the script table.
bool CodeLink_ScriptChunk(const ChunkView& chunk);
// Pass 2 "CODE": the code table's framing is checked again for this pass.
bool CodeLink_CodeChunkPass2(const ChunkView& chunk);

// The second pass's start: scripts reset, the name tables from the link record, the global object.
bool CodeLink_Setup();
// The second pass's end: the name slots of the game module get their ids.
bool CodeLink_Link();
// The verified bytecode block of a code index in bytecode mode; null for compiled code, a
// missing entry or an index outside the table.
struct VMCode;
VMCode* CodeLink_Bytecode(int32_t codeIndex);
// The debugger link's start-up wait, run by CodeLink_PrepareScripts before the global
// initialisation code (null: none).
void CodeLink_SetDebuggerWait(void (*wait)());
// "Script_Prepare() ": scripts bound to their compiled entries, global initialisation run.
bool CodeLink_PrepareScripts();
