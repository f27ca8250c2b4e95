// Asynchronous buffer save and load: entries gathered singly or in a named group become one
// request record whose per-frame callback does all the file work in the next delivery pass.
#include "data/async_save_load.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/async_events.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/files.h"
#include "runtime/error.h"

namespace {

struct AsyncSaveLoadEntry {
  int32_t buffer = -1;
  std::string fileName;
  std::vector<uint8_t> data;  // saves: the bytes at call time
  int32_t size = -1;          // loads: bytes to take from the file (-1 all)
  int32_t offset = 0;         // saves: source offset; loads: destination offset
};
// Most recent entry first.
using EntryList = std::vector<std::unique_ptr<AsyncSaveLoadEntry>>;

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  ASYNC_SAVE_LOAD_REQ_CONTEXT(int32_t (*complete)(HTTP_REQ_CONTEXT*, void*, int32_t*))
      : HTTP_REQ_CONTEXT(nullptr, 0, complete, nullptr, nullptr, false) {}
  EntryList entries;
  std::string groupName;
  int32_t isSave = 0;
  int32_t status = 1;
  int32_t error = 0;
};

struct GroupOptions {
  std::string subtitle;
  std::string slotTitle;
  bool showDialog = false;
  int32_t savePadIndex = 0;
  int32_t saveSlotSize = 0;
  int32_t outOfSpaceMessage = 0;
  int32_t accountIndex = -1;
};

// Main thread only.
struct ModuleState {
  bool groupOpen = false;
  std::string groupName;
  EntryList pendingSaves;
  EntryList pendingLoads;
  GroupOptions options;
};
ModuleState g_state;

// Gives back the in-flight count each load entry took.
void ReleaseInFlight(const EntryList& entries) {
  for (const auto& entry : entries) {
    const int32_t index = entry->buffer;
    if (index < 0 || index >= Buffer_Capacity()) {
      DebugConsole->Print("Attempting to dec buffer ref count on buffer with invalid index %d\n",
                          index);
      continue;
    }
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
      DebugConsole->Print(
          "Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
      continue;
    }
    if (--buffer->inFlight < 0) {
      DebugConsole->Print("Decrementing buffer ref count to less than zero\n");
    }
  }
}

bool IsAbsolute(const std::string& name) {
  if (name.size() <= 2) return false;
  const bool drive = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
                     name[1] == ':' && (name[2] == '\\' || name[2] == '/');
  return drive || name[0] == '\\' || name[0] == '/';
}

// The entry's name inside the group's folder, or the name itself when it is absolute or the
// group has no folder. The file layer resolves it and keeps it inside the sandbox.
std::string EntryPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsAbsolute(name)) return name;
  return folder + "/" + name;
}

// The file's bytes: from the save area when it is there, else from the game folder. False
// when neither gives it.
bool ReadEither(const std::string& name, std::string& bytes, bool* failedInSaveArea) {
  if (LoadSave_SaveFileExists(name.c_str())) {
    if (LoadSave_ReadSaveFile(name.c_str(), bytes)) return true;
    *failedInSaveArea = true;
    return false;
  }
  return LoadSave_ReadBundleFile(name.c_str(), bytes);
}

void SaveEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const AsyncSaveLoadEntry& entry) {
  const std::string path = EntryPath(request->groupName, entry.fileName);
  if (!LoadSave_WriteSaveFile(path.c_str(), entry.data.data(), entry.data.size()))
    request->status = 0;
}

void LoadEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const AsyncSaveLoadEntry& entry) {
  std::string bytes;
  bool failed = false;
  bool found = ReadEither(EntryPath(request->groupName, entry.fileName), bytes, &failed);
  if (!found && !failed) found = ReadEither(entry.fileName, bytes, &failed);
  if (!found || bytes.size() > size_t(INT32_MAX)) {
    request->status = 0;
    return;
  }
  if (IBuffer* buffer = Buffer_Get(entry.buffer)) {
    IBuffer_CopyMemory(buffer, bytes.data(), int32_t(bytes.size()), 0, entry.size, entry.offset,
                       true, false, false);
  }
}

void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* record) {
  if (record->state.load() == kRequestFinished) return;
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
  for (const auto& entry : request->entries) {
    if (request->isSave != 0) {
      SaveEntry(request, *entry);
    } else {
      LoadEntry(request, *entry);
    }
  }
  record->state.store(kRequestFinished);
}

int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* record, void*, int32_t* mapOut) {
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
  if (request->isSave == 0) ReleaseInFlight(request->entries);
  const DsMapPair pairs[] = {
      {"id", double(request->id), nullptr},
      {"status", double(request->status), nullptr},
      {"error", double(request->error), nullptr},
  };
  *mapOut = DsMap_CreateFromPairs(3, pairs);
  return kAsyncKindSaveLoad;
}

// The group's entries become one request; -1 (no request) for a load group that mixes the
// game folder and the save area.
int32_t AsyncSaveLoad_Submit(bool isSave, EntryList entries, const std::string& groupName) {
  // Whatever the other list held goes with this submission.
  ReleaseInFlight(g_state.pendingLoads);
  g_state.pendingLoads.clear();
  g_state.pendingSaves.clear();
  if (!isSave && entries.size() >= 2) {
    int32_t inBundle = 0;
    for (const auto& entry : entries) {
      DebugConsole->Print("LOAD: checking file %s\n", entry->fileName.c_str());
      if (LoadSave_BundleFileExists(entry->fileName.c_str())) ++inBundle;
    }
    const auto count = int32_t(entries.size());
    DebugConsole->Print("LOAD: numFiles %d, numBundleFiles %d\n", count, inBundle);
    if (inBundle > 0 && inBundle < count) {
      // The refused entries give their buffers back, so those can still be deleted.
      ReleaseInFlight(entries);
      entries.clear();
      Error_Runtime("Do not mix buffer loads from bundle and savedata in one group.");
      return -1;
    }
  }
  auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoad_Complete);
  request->entries = std::move(entries);
  request->groupName = groupName;
  request->isSave = isSave ? 1 : 0;
  request->perFrame = AsyncSaveLoad_Process;
  return request->id;
}

// The buffer an index argument names; null after "Illegal Buffer Index %d".
IBuffer* BufferArg(RValue* args) {
  const int32_t index = Arg_GetInt32(args, 0);
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) Error_Runtime("Illegal Buffer Index %d", index);
  return buffer;
}

// The range [offset, offset + size) cut to the buffer's bytes; size < 0 means to the end.
void ClipRange(const IBuffer& buffer, int32_t offset, int32_t size, int32_t* from,
               int32_t* count) {
  *from = 0;
  *count = 0;
  if (offset < 0 || offset >= buffer.size) return;
  const int64_t left = int64_t(buffer.size) - offset;
  *from = offset;
  *count = int32_t(size < 0 || size > left ? left : size);
}

// The checks a save and a load share, then an entry for the buffer and the file name; null
// after a runtime error (the other kind pending in the group, or a bad index).
std::unique_ptr<AsyncSaveLoadEntry> StartEntry(const EntryList& otherKind, RValue* args,
                                               IBuffer** buffer) {
  if (!otherKind.empty()) {
    Error_Runtime("mixing async save and loads in the same group");
    return nullptr;
  }
  *buffer = BufferArg(args);
  if (*buffer == nullptr) return nullptr;
  auto entry = std::make_unique<AsyncSaveLoadEntry>();
  entry->buffer = Arg_GetInt32(args, 0);
  entry->fileName = Arg_GetString(args, 1);
  return entry;
}

// Adds the entry to its pending list; without an open group the list is submitted at once
// under "default" and the request id is the result.
void Queue(RValue& result, bool isSave, std::unique_ptr<AsyncSaveLoadEntry> entry) {
  EntryList& pending = isSave ? g_state.pendingSaves : g_state.pendingLoads;
  pending.insert(pending.begin(), std::move(entry));
  if (!g_state.groupOpen)
    RValue_SetReal(result, AsyncSaveLoad_Submit(isSave, std::move(pending), "default"));
}

bool HasBadGroupCharacter(const std::string& name) {
  return name == "." || name == ".." || name.find_first_of(" \t\r\n\\/") != std::string::npos;
}

}  // namespace

void F_BufferSaveAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = nullptr;
  auto entry = StartEntry(g_state.pendingLoads, args, &buffer);
  if (entry == nullptr) return;
  int32_t from = 0, count = 0;
  ClipRange(*buffer, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), &from, &count);
  entry->data.assign(buffer->data + from, buffer->data + from + count);
  entry->offset = from;
  entry->size = count;
  Queue(result, true, std::move(entry));
}

void F_BufferLoadAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = nullptr;
  auto entry = StartEntry(g_state.pendingSaves, args, &buffer);
  if (entry == nullptr) return;
  entry->offset = Arg_GetInt32(args, 2);
  entry->size = Arg_GetInt32(args, 3);
  ++buffer->inFlight;
  Queue(result, false, std::move(entry));
}

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (g_state.groupOpen) {
    Error_Runtime("only one buffer group at a time");
    return;
  }
  const std::string name = Arg_GetString(args, 0);
  if (HasBadGroupCharacter(name)) {
    Error_Runtime("Group name should not contain whitespace or slash characters.");
    return;
  }
  g_state.groupOpen = true;
  g_state.groupName = name;
}

void F_BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, -1.0);
  if (!g_state.groupOpen) {
    Error_Runtime("no matching buffer_group_begin");
    return;
  }
  // The group closes before anything is raised, so a caught error leaves no group open.
  const std::string name = std::move(g_state.groupName);
  g_state.groupName.clear();
  g_state.groupOpen = false;
  g_state.options.accountIndex = -1;
  if (!g_state.pendingLoads.empty()) {
    RValue_SetReal(result, AsyncSaveLoad_Submit(false, std::move(g_state.pendingLoads), name));
  } else if (!g_state.pendingSaves.empty()) {
    RValue_SetReal(result, AsyncSaveLoad_Submit(true, std::move(g_state.pendingSaves), name));
  } else {
    Error_Runtime("no content in group to save");
  }
}

void F_BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  if (args[0].Kind() != VALUE_STRING) return;
  const std::string option = Arg_GetString(args, 0);
  GroupOptions& o = g_state.options;
  if (option == "subtitle" || option == "slottitle") {
    (option == "subtitle" ? o.subtitle : o.slotTitle) = Arg_GetString(args, 1);
    RValue_SetReal(result, 1.0);
  } else if (option == "showdialog") {
    o.showDialog = Arg_GetBool(args, 1);
    RValue_SetReal(result, 1.0);
  } else if (option == "temprloc") {
    // Accepted, but it opens nothing to writes: scripts may not widen the sandbox.
  } else if (option == "savepadindex") {
    o.savePadIndex = Arg_GetInt32(args, 1);
  } else if (option == "saveslotsize") {
    o.saveSlotSize = Arg_GetInt32(args, 1);
  } else if (option == "vita_outofspace_msg") {
    o.outOfSpaceMessage = Arg_GetInt32(args, 1);
  } else if (option == "accountindex") {
    o.accountIndex = Arg_GetInt32(args, 1);
  } else {
    DebugConsole->Print("unknown option %s passed to F_BUFFER_Async_Group_Option\n",
                        option.c_str());
  }
}

void AsyncSaveLoad_Reset() {
  ReleaseInFlight(g_state.pendingLoads);
  g_state = ModuleState{};
}
