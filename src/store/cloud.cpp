// Cloud files: the script's texts and local files written to the store's cloud, read back as
// text, tested, measured and deleted, the quota, and sharing a file (its outcome only logged).
// Cloud files are named by the script's text: the local file rules do not apply to them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/file_support.h"
#include "data/files.h"
#include "store/store.h"
#include "store_internal.h"

namespace {

// The largest cloud file read back (the store's own limit for one file); a larger size the
// library reports is not read.
constexpr int32_t kMaxCloudFileBytes = 100 * 1024 * 1024;
// Reads up to this size reuse one block instead of a new one each time.
constexpr int32_t kKeptReadBytes = 4 * 1024 * 1024;

// The remote-storage interface when the store is started and has it, with n arguments.
StoreRemoteStorage* Storage(RValue& result, StoreAbsent absent, int32_t argc, int32_t n) {
  if (!Store_Ready(result, absent)) return nullptr;
  StoreRemoteStorage* storage = Store_Context().remoteStorage;
  if (storage == nullptr) {
    Store_SetAbsent(result, absent);
    return nullptr;
  }
  return Store_HasArgs(argc, n) ? storage : nullptr;
}

// Forget, write, then every platform: true when the store took the bytes.
bool Write(StoreRemoteStorage* storage, const char* name, const void* bytes, int32_t count) {
  storage->FileForget(name);
  if (!storage->FileWrite(name, bytes, count)) return false;
  storage->SetSyncPlatforms(name, 0xFFFFFFFFu);
  return true;
}

class CFileShareResultHandler final : public TypedCallResult<RemoteStorageFileShareResult_t> {
 public:
  CFileShareResultHandler() : TypedCallResult(1307) {}

 private:
  void OnTypedResult(const RemoteStorageFileShareResult_t& result, bool ioFailure) override {
    if (ioFailure) {
      DebugConsole->Print("File share failed : IO Failure\n");
    } else if (result.result != kStoreResultOk) {
      DebugConsole->Print("File share failed with error: %d\n", result.result);
    } else {
      DebugConsole->Print("File share success\n");
    }
    delete this;
  }
};

// A query answered 1 or 0.
template <typename Ask>
void Ask1(RValue& result, int32_t argc, int32_t n, Ask ask) {
  StoreRemoteStorage* storage = Storage(result, StoreAbsent::kMinusOne, argc, n);
  if (storage != nullptr) RValue_SetReal(result, ask(storage) ? 1.0 : 0.0);
}

}  // namespace

bool Store_FindLocalFile(const char* name, std::string* path) {
  path->clear();
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_ResolveSavePath(*path, name);
  } else if (LoadSave_BundleFileExists(name)) {
    LoadSave_ResolveBundlePath(*path, name);
  }
  return !path->empty();
}

bool Store_FindLocalFolder(const char* name, std::string* path) {
  std::string save, bundle;
  if (LoadSave_ResolveSavePath(save, name) == 0 && !save.empty() && Directory_Exists(save)) {
    *path = save;
    return true;
  }
  if (LoadSave_ResolveBundlePath(bundle, name) == 0 && !bundle.empty() &&
      Directory_Exists(bundle)) {
    *path = bundle;
    return true;
  }
  return false;
}

void Steam_RemoteStorage_Init() {}

void Steam_RemoteStorage_Shutdown() {}

// ---------------------------------------------------------------------------
// Built-ins

void F_SteamIsCloudEnabledForAccount(RValue& result, CInstance*, CInstance*, int32_t argc,
                                     RValue*) {
  Ask1(result, argc, 0, [](StoreRemoteStorage* s) { return s->IsCloudEnabledForAccount(); });
}

void F_SteamIsCloudEnabledForApp(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
  Ask1(result, argc, 0, [](StoreRemoteStorage* s) { return s->IsCloudEnabledForApp(); });
}

void F_SteamFileExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Ask1(result, argc, 1,
       [&](StoreRemoteStorage* s) { return s->FileExists(Arg_GetString(args, 0)); });
}

void F_SteamFilePersisted(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Ask1(result, argc, 1,
       [&](StoreRemoteStorage* s) { return s->FilePersisted(Arg_GetString(args, 0)); });
}

void F_SteamFileDelete(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Ask1(result, argc, 1,
       [&](StoreRemoteStorage* s) { return s->FileDelete(Arg_GetString(args, 0)); });
}

void F_SteamFileSize(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreRemoteStorage* storage = Storage(result, StoreAbsent::kMinusOne, argc, 1);
  if (storage != nullptr) RValue_SetReal(result, storage->GetFileSize(Arg_GetString(args, 0)));
}

void F_SteamGetQuotaTotal(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
  StoreRemoteStorage* storage = Storage(result, StoreAbsent::kMinusOne, argc, 0);
  if (storage == nullptr) return;
  int32_t total = 0, available = 0;
  storage->GetQuota(&total, &available);
  RValue_SetReal(result, total);
}

void F_SteamGetQuotaFree(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
  StoreRemoteStorage* storage = Storage(result, StoreAbsent::kMinusOne, argc, 0);
  if (storage == nullptr) return;
  int32_t total = 0, available = 0;
  storage->GetQuota(&total, &available);
  RValue_SetReal(result, available);
}

// A count beyond the text writes only the text (none is read past it); a negative one writes
// nothing.
void F_SteamFileWrite(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreRemoteStorage* storage = Storage(result, StoreAbsent::kMinusOne, argc, 3);
  if (storage == nullptr) return;
  const std::string name = Arg_GetString(args, 0);
  const std::string text = Arg_GetString(args, 1);
  const int64_t asked = Arg_GetInt32(args, 2);
  const auto count = static_cast<int32_t>(std::clamp<int64_t>(asked, 0, text.size()));
  RValue_SetReal(result, Write(storage, name.c_str(), text.data(), count) ? 1.0 : 0.0);
}

void F_SteamFileWriteFile(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreRemoteStorage* storage = Storage(result, StoreAbsent::kMinusOne, argc, 2);
  if (storage == nullptr) return;
  const std::string name = Arg_GetString(args, 0);
  const std::string local = Arg_GetString(args, 1);
  RValue_SetReal(result, 0.0);
  std::string path;
  if (!Store_FindLocalFile(local.c_str(), &path)) {
    DebugConsole->Print("Failed to find local file %s\n", local.c_str());
    return;
  }
  std::string bytes;
  if (!LoadSave_ReadWholeFile(path, bytes) || bytes.size() > static_cast<size_t>(INT32_MAX)) {
    DebugConsole->Print("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  const bool ok = Write(storage, name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
  RValue_SetReal(result, ok ? 1.0 : 0.0);
}

void F_SteamFileRead(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreRemoteStorage* storage = Storage(result, StoreAbsent::kEmptyString, argc, 1);
  if (storage == nullptr) return;
  const std::string name = Arg_GetString(args, 0);
  RValue_SetString(result, "");
  if (!storage->FileExists(name.c_str())) {
    DebugConsole->Print("File read failed: file does not exist\n");
    return;
  }
  const int32_t size = storage->GetFileSize(name.c_str());
  if (size <= 0) return;
  if (size > kMaxCloudFileBytes) {
    DebugConsole->Print("File read failed: file of %d bytes is too large\n", size);
    return;
  }
  // The bytes go through a block kept between reads (up to kKeptReadBytes), zeroed first so
  // bytes the library leaves unwritten read as the text's end.
  static std::vector<char> kept;
  std::vector<char> large;
  std::vector<char>& bytes = size <= kKeptReadBytes ? kept : large;
  bytes.assign(static_cast<size_t>(size), 0);
  if (storage->FileRead(name.c_str(), bytes.data(), size) != size) return;
  // The text ends at the first zero byte.
  result.Free();
  RValue_MakeStringN(result, bytes.data(), strnlen(bytes.data(), bytes.size()));
}

void F_SteamFileShare(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreRemoteStorage* storage = Storage(result, StoreAbsent::kMinusOne, argc, 1);
  if (storage == nullptr) return;
  StoreUser* user = Store_Context().user;
  if (user == nullptr) {
    Store_SetAbsent(result, StoreAbsent::kMinusOne);
    return;
  }
  const std::string name = Arg_GetString(args, 0);
  RValue_SetReal(result, 0.0);
  if (!user->BLoggedOn()) {
    DebugConsole->Print("File share failed: must be logged on\n");
    return;
  }
  if (!storage->FileExists(name.c_str())) {
    DebugConsole->Print("File share failed: \"%s\" does not exist, must write first\n",
                        name.c_str());
    return;
  }
  DebugConsole->Print("Uploading %s to cloud...\n", name.c_str());
  auto* handler = new CFileShareResultHandler();
  handler->Set(storage->FileShare(name.c_str()));
  RValue_SetReal(result, 1.0);
}
