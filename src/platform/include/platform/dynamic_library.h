// Native libraries (dlopen in place of LoadLibraryW): open by absolute path, look a symbol up by
// its plain name, close. Relative names are refused, so no search path is ever consulted; a
// library already in the process may be bound to by its soname, which loads nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The error numbers load-failure lines show, whatever the loader reports: the module-not-found
// and procedure-not-found codes games and their logs already know.
inline constexpr int kLibraryErrorModuleNotFound = 126;
inline constexpr int kLibraryErrorProcedureNotFound = 127;

// An open library; null when none.
using PlatformLibrary = void*;

// Opens the library at an absolute path (RTLD_NOW | RTLD_LOCAL). Null with *error set (the
// loader's text, or "not an absolute path") when it cannot be opened.
PlatformLibrary PlatformLibrary_Open(const std::string& absolutePath, std::string* error);
// A new reference to a library already loaded into the process under that soname
// (RTLD_NOLOAD), such as one SDL's video driver brought in; null when none is loaded. Never
// loads a file, so no search path is consulted. Not counted as an open.
PlatformLibrary PlatformLibrary_OpenLoaded(const char* soname);
// The address of the exported symbol of that name, or null.
void* PlatformLibrary_Symbol(PlatformLibrary library, const char* name);
// Closes a library opened above; null does nothing.
void PlatformLibrary_Close(PlatformLibrary library);
// How many opens have succeeded since the process started (tests count loads with it).
int64_t PlatformLibrary_OpenCount();
// The paths of the shared objects loaded into the process now, sorted (the program itself has
// none).
std::vector<std::string> PlatformLibrary_LoadedPaths();
// Runs `load` and keeps every shared object it brought into the process loaded until the process
// ends, whoever loaded it and whatever closes it later (RTLD_NODELETE). For system libraries
// that keep state in their globals which an unload loses rather than frees, such as the GL
// driver under SDL's windows.
void PlatformLibrary_KeepWhatLoads(const std::function<void()>& load);
