// The file layer: resolvers, allowed-path lists, whole-file reads and writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <vector>

#include "data/file_support.h"
#include "data/files.h"
#include "data/paths.h"
#include "files/files_log.h"

namespace {

// Longest resolved path the layer hands out; longer results are refused.
constexpr size_t kMaxPathBytes = 4095;
// Largest file read whole: file handles and buffers count bytes in 32 bits.
constexpr int64_t kMaxWholeFileBytes = INT32_MAX - 64;

struct AllowedEntry {
  std::string path;  // normalised absolute path
  bool prefix;       // covers everything inside the folder too
};

struct FilesState {
  std::mutex lock;  // guards the lists: worker threads resolve names too
  std::vector<AllowedEntry> lists[ALLOWED_PATH_LIST_COUNT];  // newest first
  bool unrestricted = false;  // the unrestricted-file-paths game option
};

FilesState& State() {
  static FilesState state;
  return state;
}

// Folder text without its trailing '/' ("/" stays "/"); empty stays empty.
std::string FolderOf(const std::string& folder) {
  if (folder.empty()) return folder;
  std::string full = LoadSave_FullPath(folder.c_str());
  return full;
}

// True when full lies in folder or is the folder, comparing whole components;
// remainder receives the rest, beginning with '/' (empty for the folder itself).
bool UnderFolder(const std::string& full, const std::string& folder, std::string* remainder) {
  if (folder.empty() || full.empty()) return false;
  if (folder == "/") {
    if (remainder) *remainder = full == "/" ? std::string() : full;
    return true;
  }
  if (full.compare(0, folder.size(), folder) != 0) return false;
  if (full.size() == folder.size()) {
    if (remainder) remainder->clear();
    return true;
  }
  if (full[folder.size()] != '/') return false;
  if (remainder) *remainder = full.substr(folder.size());
  return true;
}

std::string Join(const std::string& folder, const std::string& remainder) {
  if (folder == "/") return remainder.empty() ? folder : remainder;
  return folder + remainder;
}

bool Covers(const AllowedEntry& entry, const std::string& full) {
  if (entry.prefix) return UnderFolder(full, entry.path, nullptr);
  return entry.path == full;
}

bool InList(AllowedPathList list, const char* path, bool prefixOnly) {
  if (!path || list < 0 || list >= ALLOWED_PATH_LIST_COUNT) return false;
  std::string full = LoadSave_FullPath(path);
  if (full.empty()) return false;
  FilesState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  for (const AllowedEntry& entry : s.lists[list]) {
    if (prefixOnly && !entry.prefix) continue;
    if (Covers(entry, full)) return true;
  }
  return false;
}

bool Unrestricted() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().unrestricted;
}

}  // namespace

void Files_Init() {
  FilesState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  for (auto& list : s.lists)
    list.clear();
  s.unrestricted = false;
}

void Files_Shutdown() {
  Files_Init();
}

void LoadSave_SetUnrestrictedFilePaths(bool on) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().unrestricted = on;
}

bool LoadSave_GetUnrestrictedFilePaths() {
  return Unrestricted();
}

namespace {

// The full path of name, a relative name taken from the folder cwd (the working directory, read
// once by the caller); "" for an empty name, or for a relative one without a working directory.
std::string FullPathFrom(const char* name, const std::string& cwd) {
  if (!name || !name[0]) return std::string();
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text[0] != '/') {
    if (cwd.empty()) return std::string();
    text = cwd + "/" + text;
  }
  // Fold "." and ".." lexically, as the system's full-path call does.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find('/', i);
    if (j == std::string::npos) j = text.size();
    std::string part = text.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string full;
  for (const std::string& part : parts)
    full += "/" + part;
  return full.empty() ? std::string("/") : full;
}

bool IsRelative(const char* name) {
  return name && name[0] && name[0] != '/' && name[0] != '\\';
}

}  // namespace

std::string LoadSave_FullPath(const char* name) {
  return FullPathFrom(name, IsRelative(name) ? Support_GetCurrentDirectory() : std::string());
}

int LoadSave_ResolveBundlePath(std::string& out, const char* name) {
  out.clear();
  if (!name || !name[0]) return -1;
  const std::string here = Support_GetCurrentDirectory();
  std::string full = FullPathFrom(name, here);
  std::string cwd = FolderOf(here);
  std::string bundle = FolderOf(Paths_GetGameDirectory());
  std::string program = FolderOf(Paths_GetProgramDirectory());
  std::string rest;
  if (!bundle.empty() && UnderFolder(full, bundle, nullptr)) {
    out = full;
  } else if (!bundle.empty() && UnderFolder(full, cwd, &rest)) {
    out = Join(bundle, rest);
  } else if (!bundle.empty() && UnderFolder(full, program, &rest)) {
    out = Join(bundle, rest);
  } else if (Unrestricted() || LoadSave_PathInList(ALLOWED_READ_PATHS, full.c_str())) {
    out = full;
  }
  if (out.size() > kMaxPathBytes) out.clear();
  return 0;
}

int LoadSave_ResolveSavePath(std::string& out, const char* name) {
  out.clear();
  if (!name || !name[0]) return -1;
  const std::string here = Support_GetCurrentDirectory();
  std::string full = FullPathFrom(name, here);
  std::string cwd = FolderOf(here);
  std::string root = FolderOf(Paths_GetSaveAreaRoot());
  std::string bundle = FolderOf(Paths_GetGameDirectory());
  std::string program = FolderOf(Paths_GetProgramDirectory());
  bool allowed = LoadSave_PathInList(ALLOWED_WRITE_PATHS, full.c_str());
  std::string rest;
  // The save area is tested first so that a save-area path stays itself even
  // when the working directory contains the save area.
  bool inside = UnderFolder(full, root, nullptr);
  if (inside) {
    out = full;
  } else if (UnderFolder(full, cwd, &rest) || UnderFolder(full, program, &rest) ||
             UnderFolder(full, bundle, &rest)) {
    // Names in the game's folders are redirected into the save area: the game
    // folder itself is never written.
    inside = true;
    if (!root.empty()) out = Join(root, rest);
  }
  if (inside && !out.empty()) {
    if (allowed) Files_LogOutput("Warning! Save location - redirected to: '%s'\n", out.c_str());
  } else if (!inside && (Unrestricted() || allowed)) {
    out = full;
  }
  if (out.size() > kMaxPathBytes) out.clear();
  if (out.empty())
    Files_LogDebug("Error! not allowing file operation with filename '%s'.\n", full.c_str());
  return 0;
}

bool LoadSave_FileOpens(const std::string& fullPath) {
  if (fullPath.empty()) return false;
  int fd = open(fullPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A folder opens for reading here, but it is not a file.
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return ok;
}

bool LoadSave_BundleFileExists(const char* name) {
  std::string path;
  LoadSave_ResolveBundlePath(path, name);
  return LoadSave_FileOpens(path);
}

bool LoadSave_SaveFileExists(const char* name) {
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  return LoadSave_FileOpens(path);
}

bool LoadSave_ReadWholeFile(const std::string& fullPath, std::string& out) {
  if (fullPath.empty()) return false;
  int fd = open(fullPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || st.st_size > kMaxWholeFileBytes) {
    close(fd);
    return false;
  }
  std::string bytes;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // Read to the end: the size is a hint; a file that shrinks meanwhile is cut.
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  out = std::move(bytes);
  return true;
}

bool LoadSave_ReadBundleFile(const char* name, std::string& out) {
  std::string path;
  LoadSave_ResolveBundlePath(path, name);
  return LoadSave_ReadWholeFile(path, out);
}

bool LoadSave_ReadSaveFile(const char* name, std::string& out) {
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  return LoadSave_ReadWholeFile(path, out);
}

bool LoadSave_WriteFileAtomicStreamed(const std::string& fullPath,
                                      const std::function<bool(const FileSink& put)>& produce) {
  if (fullPath.empty() || fullPath.back() == '/') return false;
  size_t slash = fullPath.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : fullPath.substr(0, slash);
  if (folder.empty()) {
    // GCC 12 reports an overlapping copy (-Wrestrict) inside std::string's assignment of this
    // short literal; a literal never overlaps the string's own buffer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    folder = "/";
#pragma GCC diagnostic pop
  }
  std::string base = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  std::string temp = folder + (folder == "/" ? "." : "/.") + base + ".tmpXXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  mode_t mode = 0644;
  struct stat old {};
  if (lstat(fullPath.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 0777;
  bool ok = fchmod(fd, mode) == 0;
  const FileSink put = [fd](const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(fd, bytes + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  };
  if (ok) ok = produce(put);
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), fullPath.c_str()) != 0) ok = false;
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool LoadSave_WriteFileAtomic(const std::string& fullPath, const void* data, size_t size) {
  return LoadSave_WriteFileAtomicStreamed(
      fullPath, [&](const FileSink& put) { return put(size ? data : "", size); });
}

bool LoadSave_WriteSaveFileStreamed(const char* name,
                                    const std::function<bool(const FileSink& put)>& produce) {
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  if (path.empty()) return false;
  File_CreateDirectoriesForPath(path);
  return LoadSave_WriteFileAtomicStreamed(path, produce);
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size) {
  return LoadSave_WriteSaveFileStreamed(
      name, [&](const FileSink& put) { return put(size ? data : "", size); });
}

bool LoadSave_DeleteSaveFile(const char* name) {
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  if (path.empty()) return false;
  return unlink(path.c_str()) == 0;
}

FILE* LoadSave_OpenFileUTF8(const std::string& fullPath, const char* mode) {
  if (fullPath.empty() || !mode) return nullptr;
  return fopen(fullPath.c_str(), mode);
}

void File_CreateDirectoriesForPath(const std::string& path) {
  size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.rfind('/');
  if (cut == std::string::npos) return;
  std::string folder = path.substr(0, cut);
  if (folder.empty()) return;  // a file in the root folder
  Directory_Create(folder);
}

void LoadSave_AddAllowedPath(AllowedPathList list, const char* path, bool prefix) {
  if (!path || list < 0 || list >= ALLOWED_PATH_LIST_COUNT) return;
  std::string full = LoadSave_FullPath(path);
  if (full.empty()) return;
  FilesState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.lists[list].insert(s.lists[list].begin(), AllowedEntry{full, prefix});
}

bool LoadSave_IsPathAllowed(AllowedPathList list, const char* path) {
  return InList(list, path, true);
}

bool LoadSave_PathInList(AllowedPathList list, const char* path) {
  return InList(list, path, false);
}

void LoadSave_AfterOptionsLoaded() {}
