// Native libraries through dlopen and dlsym.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<int64_t> g_opens{0};  // successful opens, for tests

}  // namespace

PlatformLibrary PlatformLibrary_Open(const std::string& absolutePath, std::string* error) {
  if (absolutePath.empty() || absolutePath[0] != '/') {
    if (error != nullptr) *error = "not an absolute path";
    return nullptr;
  }
  void* handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error != nullptr) {
      const char* text = dlerror();
      *error = text != nullptr ? text : "dlopen failed";
    }
    return nullptr;
  }
  ++g_opens;
  return handle;
}

PlatformLibrary PlatformLibrary_OpenLoaded(const char* soname) {
  if (soname == nullptr || soname[0] == '\0') return nullptr;
  return dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

void* PlatformLibrary_Symbol(PlatformLibrary library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void PlatformLibrary_Close(PlatformLibrary library) {
  if (library != nullptr) dlclose(library);
}

int64_t PlatformLibrary_OpenCount() {
  return g_opens.load();
}
