// Native libraries through dlopen and dlsym.
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <vector>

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

std::vector<std::string> PlatformLibrary_LoadedPaths() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        return 0;
      },
      &paths);
  std::sort(paths.begin(), paths.end());
  return paths;
}

void PlatformLibrary_KeepWhatLoads(const std::function<void()>& load) {
  const std::vector<std::string> before = PlatformLibrary_LoadedPaths();
  load();
  // Reopening a loaded object with RTLD_NOLOAD | RTLD_NODELETE only marks it; the reference it
  // takes is never given back, so the object outlives every close. What it needs stays too.
  for (const std::string& path : PlatformLibrary_LoadedPaths())
    if (!std::binary_search(before.begin(), before.end(), path))
      dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
