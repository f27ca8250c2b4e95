// Extension packages declared by the EXTN chunk and the per-id tables of their functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/game_image.h"
#include "runtime/value.h"

struct CExtensionPackage;

struct CExtensionFunction final {
  // Every member has its initialiser; a user-provided constructor keeps a new record from
  // being zero-filled first (one per function record of a load).
  CExtensionFunction() {}  // NOLINT(modernize-use-equals-default)
  // Held by value in its file's table and never derived from: no virtual destructor, so the
  // record is trivially destructible and a table of thousands is freed without a call each.
  CExtensionFunction(CExtensionFunction&&) = default;
  CExtensionFunction& operator=(CExtensionFunction&&) = default;
  ~CExtensionFunction() = default;
  // Both point into the game data, which the loader keeps as long as the packages read from it;
  // "" when the record has none.
  const char* name = "";          // the name scripts call
  const char* externalName = "";  // entry point in the library
  int32_t kind = 0;          // 12 = cdecl, other = stdcall
  int32_t id = -1;           // registry id is 500000 + id
  int32_t argumentCount = 0;
  // Bit i set: argument i (of the first 16) has type 1 and goes to the library as a string;
  // every other type goes as a real. The record keeps only that much of the types, so a table
  // of thousands of functions stays small.
  uint16_t stringArguments = 0;
  int32_t returnType = 2;
  CExtensionPackage* package = nullptr;  // set by Extension_Prepare
};

struct CExtensionConstant {
  virtual ~CExtensionConstant() = default;
  std::string name;
  std::string value;
};

struct CExtensionFile {
  virtual ~CExtensionFile() = default;
  std::string fileName;             // library file name relative to the game folder
  int32_t kind = 0;                 // kept, not interpreted
  const char* initName = nullptr;   // may be null (points into the image)
  const char* finalName = nullptr;  // may be null (points into the image)
  // Held by value: one block per file. Fixed once the chunk is read (the tables point into it).
  std::vector<CExtensionFunction> functions;
  std::vector<std::unique_ptr<CExtensionConstant>> constants;  // never filled by EXTN
};

struct CExtensionPackage {
  CExtensionPackage();
  virtual ~CExtensionPackage() = default;
  std::string name;                  // "temp%d" until the chunk names it
  const char* secondText = nullptr;  // kept, not interpreted
  const char* thirdText = nullptr;   // kept, not interpreted
  std::vector<std::unique_ptr<CExtensionFile>> files;

  CExtensionFunction* FindFunction(const char* name) const;
};

// One entry of the per-id function tables.
struct ExtensionFunctionEntry {
  int32_t libraryEntry = -1;  // native-library entry index, -1 when unbound
  int32_t kind = -1;          // 0 native library function, -1 none
  CExtensionFunction* function = nullptr;
};

// Reads the EXTN chunk into packages. False for a malformed chunk.
bool Extension_Load(const ChunkView& chunk);
// Drops the engine maker's packages, builds the per-id tables and binds the functions.
bool Extension_Prepare();
int32_t Extension_FindFunctionId(const char* name);
int32_t Extension_PackageCount();
CExtensionPackage* Extension_GetPackage(int32_t index);
const std::vector<ExtensionFunctionEntry>& Extension_FunctionTable();
// Library binding: the native-call issue installs DLL_Define; without it every id stays -1.
using ExtensionDefineFn = int32_t (*)(const std::string& path, const std::string& externalName,
                                      bool cdecl, int32_t argumentCount, const bool* stringArgs,
                                      bool returnsString);
void Extension_SetDefine(ExtensionDefineFn define);
// Frees every package and table (tests, restart).
void Extension_Reset();

// Calls extension function `id` (registry id 500000 + id): a native-library function gets the
// native call and true (result the real 0 when its library failed to bind); an id outside the
// table or without a function gives false and leaves the result as the caller set it.
bool Extension_Call(int32_t id, int32_t argc, RValue* args, RValue* result);
// Runs every file's initialisation (final) function, packages and files in order: a script
// "tkl_Script_<name>" first, else the package's extension function of that name. A name that
// is neither raises "Could not locate initialization (finalization) function %s"; an error
// stops the pass (no later file runs). True when every function ran.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
// Routes calls of extension ids from the built-in registry and the interpreter, and installs
// the game start's and end's passes in the frame loop.
void Extension_InstallCalls();
