// Calls into native extension libraries: the table of defined library functions, loading (only
// from the game's bundle folder), the call shapes, and freeing.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value.h"

// Most arguments a library function may declare; the argument block holds one more.
inline constexpr int32_t kDllMaxArguments = 16;
inline constexpr int32_t kDllArgumentSlots = 17;

// Defines a library function: loads the library (once per path while it stays loaded) and
// looks the entry point up by its plain name. stringFlags holds kDllArgumentSlots flags.
// Returns the entry index, or -1 (too many arguments, strings among more than 4, no library,
// no entry point). The convention flag is kept for the callers' sake; one convention exists.
int32_t DLL_Define(const std::string& library, const std::string& function, bool cdecl,
                   int32_t argumentCount, const bool* stringFlags, bool returnsString);
// Calls entry `index` with argc script values; result becomes the real 0 first and stays so for
// a bad index, a different argument count, a freed library or while "-ext" is in force.
void DLL_Call(int32_t index, int32_t argc, const RValue* args, RValue& result);
// Frees the library of that name (resolved as DLL_Define resolves it); its entries stop calling.
void DLL_Free(const std::string& library);
// Number of defined entries.
int32_t DLL_Count();
// Closes every library and empties the table (shut-down, tests). Safe to call twice.
void DLL_Reset();
// Extension preparation binds through DLL_Define.
void NativeCalls_Install();
