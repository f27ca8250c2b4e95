// The table of named constants: the built-in constants registered at start,
// the operating-system constants after them, and the names the game options
// and extensions declare. Lookups search from the last entry added, so a
// later entry of the same name wins. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// What the table reads of the host (game header flags, assets, options, the
// message box). Every hook may stay null: flags read false, no asset or option
// constant exists, messages go to the output console.
struct ConstantHooks {
  bool (*versionFlag)() = nullptr;  // game header version 2 or more (last game loaded)
  bool (*steamFlag)() = nullptr;    // "-steam" or header flag 0x1000
  // The index of the asset named exactly `name`, or -1.
  int32_t (*assetFind)(const char* name) = nullptr;
  // Registers the operating-system constants after the built-in ones.
  void (*registerOsConstants)() = nullptr;
  // The game options' constant names, and beside them their value texts (an entry, or the
  // whole array, may be null: no value).
  const char* const* (*optionConstants)(int32_t* count, const char* const** values) = nullptr;
  // Shows a message box text.
  void (*messageBox)(const char* text) = nullptr;
};
ConstantHooks& Constant_Hooks();

// Appends a copy of name and value (strings and arrays gain a reference).
void Constant_Add(const char* name, const RValue& value);
void Constant_AddReal(const char* name, double number);
// Not empty, starts with an ASCII letter or '_', continues with letters, digits or '_'.
bool Constant_IsValidName(const char* text);
// Trims the text; adds a valid name with the value 0 (true), or shows
// "Constant name %s  is not valid." and gives false.
bool Constant_Define(const char* text);
// Constant_Define with the value the game data gives: a value text that is a number reads as
// that real, any other text as that string; no text reads 0.
bool Constant_DefineValue(const char* text, const char* value);
// Constant_DefineValue for every game option constant in order; false at the first invalid one.
bool Code_Constant_Prepare();
// The value of the last entry whose name matches ignoring ASCII letter case, or null.
const RValue* Constant_Find(const char* name);
// out = -1; an asset of that name gives its index (true); else the last
// constant whose name matches exactly is copied into out (true); else false.
bool Constant_LookupAssetOrConstant(const char* name, RValue* out);
// Registers the built-in constants (the version and Steam flags decide a few),
// then the operating-system constants.
void Constant_RegisterBuiltins();
// Number of entries and entry i (tests, debugger).
int32_t Constant_Count();
const char* Constant_GetName(int32_t index);
// Frees every name and value; the count becomes 0. Hooks stay.
void Constant_FreeAll();
