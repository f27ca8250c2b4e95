// Bodies of the file built-ins that are not about file numbers.
#include "data/file_builtins.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "data/file_support.h"
#include "data/files.h"
#include "data/text_helpers.h"
#include "files/files_log.h"

const char* const kFileErrorNullFilenameDir = "null string passed to filename_dir";
const char* const kFileErrorNullFilenamePath = "null string passed to filename_path";

namespace {

struct FileSearch {
  bool active = false;                   // between a successful find_first and find_close
  int32_t index = 0;                     // position of the name last returned
  std::vector<std::string> names;        // collected names, collection order, no duplicates
  std::unordered_set<std::string> seen;  // the same names, for the duplicate test
};

FileSearch g_search;                    // the one file search of the program
std::vector<std::string> g_parameters;  // command-line parameters recorded at start-up

uint32_t AttributesOf(const std::string& folder, const char* name, const struct stat& st) {
  uint32_t attr = 0;
  if (S_ISDIR(st.st_mode))
    attr |= FILE_ATTR_DIRECTORY;
  else
    attr |= FILE_ATTR_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTR_READONLY;
  if (name[0] == '.') attr |= FILE_ATTR_HIDDEN;
  return attr & 0x37;
}

void Collect(const std::string& resolvedPattern, uint32_t mask) {
  if (resolvedPattern.empty()) return;
  size_t slash = resolvedPattern.rfind('/');
  if (slash == std::string::npos) return;
  std::string folder = slash == 0 ? std::string("/") : resolvedPattern.substr(0, slash);
  std::string pattern = resolvedPattern.substr(slash + 1);
  // "*.*" names every entry, with or without a dot.
  if (pattern == "*.*") pattern = "*";
  // The wildcards are '*' and '?' only: a '[' is a plain character of the name.
  std::string escaped;
  for (char c : pattern) {
    if (c == '[') escaped += '\\';
    escaped += c;
  }
  pattern = std::move(escaped);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (Support_IsDotEntry(name)) continue;
    if (fnmatch(pattern.c_str(), name, 0) != 0) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), name, &st, 0) != 0) continue;
    uint32_t attr = AttributesOf(folder, name, st);
    bool take = (attr & FILE_ATTR_DIRECTORY)
                    ? (mask & FILE_ATTR_DIRECTORY) != 0
                    : ((mask & ~FILE_ATTR_DIRECTORY) == 0 || (mask & attr));
    if (take) found.push_back(name);
  }
  closedir(dir);
  for (std::string& name : found) {
    if (g_search.seen.insert(name).second) g_search.names.push_back(std::move(name));
  }
}

// Save side when the save file exists, else bundle side when that exists.
std::string ExistingPath(const char* name) {
  std::string path;
  if (LoadSave_SaveFileExists(name))
    LoadSave_ResolveSavePath(path, name);
  else if (LoadSave_BundleFileExists(name))
    LoadSave_ResolveBundlePath(path, name);
  return path;
}

bool EndsWithSeparator(const std::string& text) {
  return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

}  // namespace

void FileBuiltins_Init() {
  g_search = FileSearch{};
}
void FileBuiltins_Shutdown() {
  g_search = FileSearch{};
}

bool FileBuiltin_FileExists(const char* name) {
  return LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name);
}

bool FileBuiltin_FileDelete(const char* name) {
  return LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name);
}

std::optional<bool> FileBuiltin_FileRename(const char* oldName, const char* newName) {
  if (!LoadSave_SaveFileExists(oldName)) return std::nullopt;
  std::string from, to;
  LoadSave_ResolveSavePath(from, oldName);
  LoadSave_ResolveSavePath(to, newName);
  if (from.empty() || to.empty()) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

int FileBuiltin_FileCopy(const char* source, const char* destination) {
  std::string from = ExistingPath(source);
  std::string to;
  LoadSave_ResolveSavePath(to, destination);
  if (!to.empty()) File_CreateDirectoriesForPath(to);
  std::string bytes;
  if (!LoadSave_ReadWholeFile(from, bytes) && !LoadSave_ReadBundleFile(source, bytes)) {
    Files_LogDebug("Unable to open source file %s\n", source ? source : "");
    return -1;
  }
  if (!LoadSave_WriteFileAtomic(to, bytes.data(), bytes.size())) {
    Files_LogDebug("Unable to open destination file %s\n", destination ? destination : "");
    return -1;
  }
  return 0;
}

bool FileBuiltin_DirectoryExists(const char* name) {
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  if (Directory_Exists(path)) return true;
  if (LoadSave_ResolveBundlePath(path, name) == 0) return Directory_Exists(path);
  return false;
}

bool FileBuiltin_DirectoryCreate(const char* name) {
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  if (path.empty()) return false;
  Directory_Create(path);
  return Directory_Exists(path);
}

void FileBuiltin_DirectoryDestroy(const char* name) {
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  if (!path.empty()) Directory_Destroy(path);
}

std::string FileBuiltin_FindFirst(const char* pattern, uint32_t attributeMask) {
  g_search = FileSearch{};
  std::string savePattern, bundlePattern;
  LoadSave_ResolveSavePath(savePattern, pattern);
  LoadSave_ResolveBundlePath(bundlePattern, pattern);
  Collect(savePattern, attributeMask);
  if (bundlePattern != savePattern) Collect(bundlePattern, attributeMask);
  if (g_search.names.empty()) return std::string();
  g_search.active = true;
  return g_search.names[0];
}

std::string FileBuiltin_FindNext() {
  if (!g_search.active) return std::string();
  g_search.index += 1;
  if (g_search.index < static_cast<int32_t>(g_search.names.size()))
    return g_search.names[static_cast<size_t>(g_search.index)];
  return std::string();
}

void FileBuiltin_FindClose() {
  g_search = FileSearch{};
}

uint32_t FileBuiltin_FileAttributes(const char* name) {
  std::string path = ExistingPath(name);
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
  return AttributesOf(Path_ExtractDirectory(path, false), Filename_Name(path).c_str(), st);
}

std::string FileBuiltin_FilenamePath(const char* name, FileErrorText* error) {
  if (!name) {
    if (error) *error = kFileErrorNullFilenamePath;
    return std::string();
  }
  std::string folder = Path_ExtractDirectory(name, true);
  if (folder.empty()) {
    std::string path = ExistingPath(name);
    if (path.empty()) return std::string();
    folder = Path_ExtractDirectory(path, false);
  }
  if (folder.empty()) return std::string();
  if (!EndsWithSeparator(folder)) folder.push_back('/');
  return folder;
}

std::string FileBuiltin_FilenameDir(const char* name, FileErrorText* error) {
  if (!name) {
    if (error) *error = kFileErrorNullFilenameDir;
    return std::string();
  }
  std::string folder = Path_ExtractDirectory(name, false);
  if (folder.empty()) {
    std::string path = ExistingPath(name);
    if (path.empty()) return std::string();
    folder = Path_ExtractDirectory(path, false);
  }
  if (folder.size() > 1 && EndsWithSeparator(folder)) folder.pop_back();
  return folder;
}

std::string FileBuiltin_FilenameChangeExt(const char* name, const char* extension) {
  if (!name) return std::string();
  std::string text(name);
  std::string ext = extension ? extension : "";
  size_t dot = text.rfind('.');
  if (dot != std::string::npos) return text.substr(0, dot) + ext;
  if (!ext.empty() && ext[0] != '.') return text + "." + ext;
  return text + ext;
}

void FileBuiltin_SetParameters(const std::vector<std::string>& parameters) {
  g_parameters = parameters;
}

int32_t FileBuiltin_ParameterCount() {
  return static_cast<int32_t>(g_parameters.size());
}

std::string FileBuiltin_ParameterString(int32_t index) {
  if (index < 0 || index >= FileBuiltin_ParameterCount()) return std::string();
  return g_parameters[static_cast<size_t>(index)];
}

std::string FileBuiltin_EnvironmentGetVariable(const char* name) {
  return Environment_GetVariable(name).value_or(std::string());
}
