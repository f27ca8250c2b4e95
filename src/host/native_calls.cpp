// Native library calls: the defined-function table, library loading confined to the bundle
// folder, the call shapes generated from their argument and return types, and freeing.
#include "host/native_calls.h"

#include <sys/stat.h>

#include <array>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/console.h"
#include "data/async_events.h"
#include "data/ds.h"
#include "data/paths.h"
#include "host/command_line.h"
#include "host/extension.h"
#include "host/extension_callbacks.h"
#include "platform/dynamic_library.h"

namespace {

struct DllFunctionEntry {
  std::string path;                        // the resolved library path
  PlatformLibrary module = nullptr;        // null after DLL_Free
  std::string functionName;                // the name asked for
  void* entryPoint = nullptr;              // address found by the plain name
  int32_t argumentCount = 0;               // 0..16
  bool stringFlags[kDllArgumentSlots] = {};  // per argument: string (else real)
  bool returnsString = false;
  void (*shape)(void*, const double*, const char* const*, RValue&) = nullptr;  // how it is called
};

// Entries are never removed; an index is the id DLL_Define returned.
std::vector<std::unique_ptr<DllFunctionEntry>> g_entries;

// ---------------------------------------------------------------------------
// Call shapes. A shape is fixed by the argument count, which arguments are strings (bit i of
// the mask) and whether it returns a string. Up to 4 arguments every mix has its shape (the
// extension records name them by those digits); from 5 to 16 only all-real shapes exist. Each one is instantiated from
// the templates below, never written out.

using ShapeFn = void (*)(void* fn, const double* reals, const char* const* strings,
                         RValue& result);

template <bool IsString>
using ArgType = std::conditional_t<IsString, const char*, double>;

template <bool IsString>
ArgType<IsString> Pick(const double* reals, const char* const* strings, size_t i) {
  if constexpr (IsString) {
    return strings[i];
  } else {
    return reals[i];
  }
}

template <bool ReturnsString, unsigned Mask, size_t... I>
void Invoke(void* fn, [[maybe_unused]] const double* reals,
            [[maybe_unused]] const char* const* strings, RValue& result,
            std::index_sequence<I...>) {
  using Ret = ArgType<ReturnsString>;
  using Fn = Ret (*)(ArgType<((Mask >> I) & 1u) != 0>...);
  Ret value = reinterpret_cast<Fn>(fn)(Pick<((Mask >> I) & 1u) != 0>(reals, strings, I)...);
  if constexpr (ReturnsString) {
    // A null text leaves the string-kind result without text.
    if (value != nullptr) {
      RValue_SetString(result, value);
    } else {
      result.Free();
      RValue_MakeString(result, nullptr);
    }
  } else {
    RValue_SetReal(result, value);
  }
}

template <size_t N, bool ReturnsString, unsigned Mask>
void Shape(void* fn, const double* reals, const char* const* strings, RValue& result) {
  Invoke<ReturnsString, Mask>(fn, reals, strings, result, std::make_index_sequence<N>{});
}

// Mixed shapes: [returns string][count 0..4][mask 0..15] (masks above 2^count - 1 unused).
template <bool R, size_t N, size_t... M>
constexpr std::array<ShapeFn, 16> MixedRow(std::index_sequence<M...>) {
  return {(M < (1u << N) ? &Shape<N, R, static_cast<unsigned>(M)> : nullptr)...};
}
template <bool R, size_t... N>
constexpr std::array<std::array<ShapeFn, 16>, 5> MixedTable(std::index_sequence<N...>) {
  return {MixedRow<R, N>(std::make_index_sequence<16>{})...};
}
constexpr std::array<std::array<std::array<ShapeFn, 16>, 5>, 2> kMixed = {
    MixedTable<false>(std::make_index_sequence<5>{}),
    MixedTable<true>(std::make_index_sequence<5>{})};

// All-real shapes: [returns string][count 5..16].
template <bool R, size_t... N>
constexpr std::array<ShapeFn, 12> RealTable(std::index_sequence<N...>) {
  return {&Shape<N + 5, R, 0u>...};
}
constexpr std::array<std::array<ShapeFn, 12>, 2> kAllReal = {
    RealTable<false>(std::make_index_sequence<12>{}),
    RealTable<true>(std::make_index_sequence<12>{})};

// The shape of a definition: count 0..16, bit i of stringMask set for a string argument.
ShapeFn ShapeOf(int32_t count, unsigned stringMask, bool returnsString) {
  const size_t r = returnsString ? 1 : 0;
  if (count <= 4) return kMixed[r][static_cast<size_t>(count)][stringMask & 15u];
  return kAllReal[r][static_cast<size_t>(count - 5)];
}

// ---------------------------------------------------------------------------
// Library paths. Native code runs unchecked, so libraries load only from the game's bundle
// folder: never from the save area (downloads and unzipped archives land there), never through
// a search path. A name that normalises outside the bundle is refused.

std::string BundleFolder() {
  std::string folder = Paths_GetGameDirectory();
  if (folder.empty()) return folder;
  std::string normal = std::filesystem::path(folder).lexically_normal().string();
  if (normal.empty() || normal.back() != '/') normal += '/';
  return normal;
}

// The bundle path of a library name, or "" when it lies outside the bundle.
std::string InBundle(const std::string& name) {
  const std::string bundle = BundleFolder();
  if (bundle.empty() || name.empty()) return std::string();
  std::string text = name;
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  std::filesystem::path p(text);
  if (!p.is_absolute()) p = std::filesystem::path(bundle) / p;
  const std::string full = p.lexically_normal().string();
  if (full.size() <= bundle.size() || full.compare(0, bundle.size(), bundle) != 0) {
    return std::string();
  }
  return full;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

PlatformLibrary TryOpen(const std::string& path) {
  if (path.empty() || !IsRegularFile(path)) return nullptr;
  std::string error;
  PlatformLibrary lib = PlatformLibrary_Open(path, &error);
  if (lib == nullptr) DebugConsole->Print("dlopen %s: %s\n", path.c_str(), error.c_str());
  return lib;
}

// The alternative names of a library whose own name did not load: the stem (the file name cut
// at its first '.') in the same folder with the platform's suffix, plain and with "lib".
PlatformLibrary TryAlternatives(const std::string& name) {
  static const char* const kPatterns[] = {"%s.so",        "lib%s.so",     "%s_x64.so",
                                          "lib%s_x64.so", "%s_arm.so",    "lib%s_arm.so",
                                          "%s_arm64.so",  "lib%s_arm64.so"};
  std::string text = name;
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  const size_t slash = text.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? text : text.substr(slash + 1);
  const size_t dot = base.find('.');
  if (dot == std::string::npos) return nullptr;
  const std::string stem = base.substr(0, dot);
  for (const char* pattern : kPatterns) {
    char candidate[1024];
    snprintf(candidate, sizeof candidate, pattern, stem.c_str());
    if (PlatformLibrary lib = TryOpen(InBundle(folder + candidate))) return lib;
  }
  return nullptr;
}

int32_t DefineFromPrepare(const std::string& path, const std::string& externalName, bool cdecl,
                          int32_t argumentCount, const bool* stringArgs, bool returnsString) {
  bool flags[kDllArgumentSlots] = {};
  for (int32_t i = 0; i < kDllMaxArguments; ++i)
    flags[i] = stringArgs[i];
  return DLL_Define(path, externalName, cdecl, argumentCount, flags, returnsString);
}

}  // namespace

// ---------------------------------------------------------------------------
// The services "RegisterCallbacks" hands over.

extern "C" void ExtensionCallback_PostMap(int map, int kind) {
  AsyncEvent_PostMap(map, kind);
}

extern "C" int ExtensionCallback_CreateMap(int count, ...) {
  std::vector<DsMapPair> pairs(count > 0 ? static_cast<size_t>(count) : 0);
  va_list list;
  va_start(list, count);
  for (DsMapPair& p : pairs) {
    p.key = va_arg(list, const char*);
    p.real = va_arg(list, double);
    p.text = va_arg(list, const char*);
  }
  va_end(list);
  return DsMap_CreateFromPairs(static_cast<int32_t>(pairs.size()), pairs.data());
}

extern "C" int ExtensionCallback_AddReal(int map, const char* key, double value) {
  return DsMap_AddReal(map, key, value) ? 1 : 0;
}

extern "C" int ExtensionCallback_AddString(int map, const char* key, const char* text) {
  return DsMap_AddString(map, key, text) ? 1 : 0;
}

int32_t DLL_Define(const std::string& library, const std::string& function, bool,
                   int32_t argumentCount, const bool* stringFlags, bool returnsString) {
  if (argumentCount > kDllMaxArguments) {
    DebugConsole->Print(
        "ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
        function.c_str(), argumentCount);
    return -1;
  }
  if (argumentCount < 0) argumentCount = 0;
  if (argumentCount > 4) {
    for (int32_t i = 0; i < argumentCount; ++i) {
      if (stringFlags[i]) {
        DebugConsole->Print(
            "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all "
            "numbers\n",
            function.c_str());
        return -1;
      }
    }
  }
  std::string path = InBundle(library);
  // A library already loaded under this path is reused (the last entry for it counts).
  PlatformLibrary module = nullptr;
  for (const auto& e : g_entries) {
    if (!path.empty() && e->path == path && e->module != nullptr) module = e->module;
  }
  if (module == nullptr) {
    module = TryOpen(path);
    if (module == nullptr) module = TryAlternatives(library);
    if (module == nullptr) {
      OutputConsole->Print("LoadLibraryW %s failed with error code %d\n",
                           path.empty() ? library.c_str() : path.c_str(),
                           kLibraryErrorModuleNotFound);
      return -1;
    }
  }
  auto entry = std::make_unique<DllFunctionEntry>();
  entry->path = path;
  entry->module = module;
  entry->functionName = function;
  entry->entryPoint = PlatformLibrary_Symbol(module, function.c_str());
  if (entry->entryPoint == nullptr) {
    // Keep the library's reference balanced: another entry may hold the same module.
    bool shared = false;
    for (const auto& e : g_entries) shared = shared || e->module == module;
    if (!shared) PlatformLibrary_Close(module);
    return -1;
  }
  entry->argumentCount = argumentCount;
  for (int32_t i = 0; i < argumentCount; ++i)
    entry->stringFlags[i] = stringFlags[i];
  entry->returnsString = returnsString;
  unsigned mask = 0;
  for (int32_t i = argumentCount - 1; i >= 0; --i)
    mask = (mask << 1) | (stringFlags[i] ? 1u : 0u);
  entry->shape = ShapeOf(argumentCount, mask, returnsString);
  void* point = entry->entryPoint;
  g_entries.push_back(std::move(entry));
  if (function.find("RegisterCallbacks") != std::string::npos) {
    reinterpret_cast<ExtensionRegisterCallbacksFn>(point)(
        ExtensionCallback_PostMap, ExtensionCallback_CreateMap, ExtensionCallback_AddReal,
        ExtensionCallback_AddString);
  }
  return static_cast<int32_t>(g_entries.size()) - 1;
}

void DLL_Call(int32_t index, int32_t argc, const RValue* args, RValue& result) {
  RValue_SetReal(result, 0.0);
  if (index < 0 || index >= DLL_Count()) return;
  const DllFunctionEntry& e = *g_entries[static_cast<size_t>(index)];
  if (argc != e.argumentCount || e.module == nullptr) return;
  if (g_Switches.extensionCallsOff) return;
  double reals[kDllArgumentSlots] = {};
  const char* strings[kDllArgumentSlots] = {};
  for (int32_t i = 0; i < argc && i < kDllArgumentSlots; ++i) {
    const RValue& v = args[i];
    switch (v.Kind()) {
      case VALUE_REAL:
      case VALUE_BOOL: reals[i] = v.real; break;
      case VALUE_INT32: reals[i] = v.v32; break;
      case VALUE_INT64: reals[i] = static_cast<double>(v.v64); break;
      case VALUE_STRING: strings[i] = v.str != nullptr ? v.str->text : nullptr; break;
      case VALUE_PTR: strings[i] = static_cast<const char*>(v.ptr); break;
      default: break;
    }
  }
  e.shape(e.entryPoint, reals, strings, result);
}

void DLL_Free(const std::string& library) {
  const std::string path = InBundle(library);
  if (path.empty()) return;
  bool freed = false;
  for (auto& e : g_entries) {
    if (e->path != path || e->module == nullptr) continue;
    if (!freed) PlatformLibrary_Close(e->module);
    freed = true;
    e->module = nullptr;
  }
}

int32_t DLL_Count() {
  return static_cast<int32_t>(g_entries.size());
}

void DLL_Reset() {
  std::vector<PlatformLibrary> closed;
  for (auto& e : g_entries) {
    if (e->module == nullptr) continue;
    bool seen = false;
    for (PlatformLibrary c : closed) seen = seen || c == e->module;
    if (!seen) {
      PlatformLibrary_Close(e->module);
      closed.push_back(e->module);
    }
    e->module = nullptr;
  }
  g_entries.clear();
}

void NativeCalls_Install() {
  Extension_SetDefine(DefineFromPrepare);
}
