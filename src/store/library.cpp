// The store library: loading it by absolute path, resolving its eleven exports, the call-result
// holders it delivers through, and bounded copies of the texts it hands back.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "host/runner.h"
#include "platform/dynamic_library.h"
#include "store/store.h"
#include "store_internal.h"

namespace {

PlatformLibrary g_library = nullptr;  // the loaded library, null when none
StoreExports g_exports;               // all resolved while g_library is set, else all null
bool g_missingExport = false;         // an export lookup failed (never cleared)
const char* g_failureReason = nullptr;
std::string g_libraryPath;  // test seam: empty = kStoreLibraryFileName beside the executable

// Call-result handlers alive now, in creation order.
std::vector<StoreCallResult*> g_waiting;

std::string LibraryPath() {
  if (!g_libraryPath.empty()) return g_libraryPath;
  return Posix_GetExecutableDirectory() + kStoreLibraryFileName;
}

}  // namespace

const StoreExports& Store_Exports() {
  return g_exports;
}

const char*& Store_FailureReason() {
  return g_failureReason;
}

void Store_SetLibraryPath(const std::string& absolutePath) {
  g_libraryPath = absolutePath;
}

bool LoadSteamLib() {
  // Only the file of our own name beside the executable is ever loaded, by its absolute path:
  // a search of the usual library folders could run any library planted there.
  std::string error;
  g_library = PlatformLibrary_Open(LibraryPath(), &error);
  if (g_library == nullptr) {
    DebugConsole->Print("ERROR: Failed to load steam_api.dll error %d\n",
                        kLibraryErrorModuleNotFound);
    g_failureReason = "Error loading steam_api.dll";
    return false;
  }
  void* found[kStoreExportCount] = {};
  bool missing = false;
  for (size_t i = 0; i < kStoreExportCount; ++i) {
    found[i] = PlatformLibrary_Symbol(g_library, kStoreExportNames[i]);
    if (found[i] == nullptr) {
      DebugConsole->Print("ERROR: Failed to find function %s error %d\n", kStoreExportNames[i],
                          kLibraryErrorProcedureNotFound);
      g_missingExport = true;
      missing = true;
    }
  }
  if (missing) {
    g_failureReason = "Failed to find steam api functions";
    return false;
  }
  g_exports.init = reinterpret_cast<StoreApi_InitFn>(found[0]);
  g_exports.initSafe = reinterpret_cast<StoreApi_InitFn>(found[1]);
  g_exports.client = reinterpret_cast<StoreApi_ClientFn>(found[2]);
  g_exports.runCallbacks = reinterpret_cast<StoreApi_RunCallbacksFn>(found[3]);
  g_exports.shutdown = reinterpret_cast<StoreApi_ShutdownFn>(found[4]);
  g_exports.user = reinterpret_cast<StoreApi_UserFn>(found[5]);
  g_exports.pipe = reinterpret_cast<StoreApi_PipeFn>(found[6]);
  g_exports.registerCallback = reinterpret_cast<StoreApi_RegisterCallbackFn>(found[7]);
  g_exports.unregisterCallback = reinterpret_cast<StoreApi_UnregisterCallbackFn>(found[8]);
  g_exports.registerCallResult = reinterpret_cast<StoreApi_RegisterCallResultFn>(found[9]);
  g_exports.unregisterCallResult = reinterpret_cast<StoreApi_UnregisterCallResultFn>(found[10]);
  return true;
}

void UnloadSteamLib() {
  g_exports = StoreExports{};
  if (g_library == nullptr) return;
  PlatformLibrary_Close(g_library);
  g_library = nullptr;
}

void Store_ResetLibrary() {
  // Handlers of a library that is going are forgotten with it.
  std::vector<StoreCallResult*> waiting;
  waiting.swap(g_waiting);
  for (StoreCallResult* handler : waiting) {
    handler->Set(0);
    delete handler;
  }
  UnloadSteamLib();
  g_missingExport = false;
  g_failureReason = nullptr;
}

// ---------------------------------------------------------------------------
// Call results

StoreCallResult::StoreCallResult(int32_t id, int32_t size) : size_(size) {
  callbackId = id;
  g_waiting.push_back(this);
}

StoreCallResult::~StoreCallResult() {
  Set(0);
  auto at = std::find(g_waiting.begin(), g_waiting.end(), this);
  if (at != g_waiting.end()) g_waiting.erase(at);
}

void StoreCallResult::Set(StoreCallHandle call) {
  if (held_ != 0 && g_exports.unregisterCallResult != nullptr)
    g_exports.unregisterCallResult(this, held_);
  held_ = call;
  if (call != 0 && g_exports.registerCallResult != nullptr)
    g_exports.registerCallResult(this, call);
}

void StoreCallResult::Run(void* result, bool ioFailure, StoreCallHandle call) {
  // A result for a call nobody here waits for is not ours to read.
  if (held_ == 0 || call != held_ || result == nullptr) return;
  held_ = 0;
  OnResult(result, ioFailure);
}

void StoreCallResult::Run(void* result) {
  if (held_ == 0 || result == nullptr) return;
  held_ = 0;
  OnResult(result, false);
}

void Store_DeleteWaitingCallResults() {
  // Deleting a handler takes it off the list.
  while (!g_waiting.empty())
    delete g_waiting.back();
}

int32_t Store_WaitingCallResultCount() {
  return static_cast<int32_t>(g_waiting.size());
}

// ---------------------------------------------------------------------------
// Texts

std::string Store_CopyText(const char* text, size_t limit) {
  if (text == nullptr) return std::string();
  return std::string(text, strnlen(text, limit));
}

void Store_CopyInto(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  const size_t n = src != nullptr ? strnlen(src, size - 1) : 0;
  if (n > 0) memcpy(dst, src, n);
  dst[n] = '\0';
}
