// Folder and file-name helpers: create, test and delete folders, split names.
#include "data/file_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "data/text_helpers.h"

namespace {

std::mutex g_tempLock;        // guards g_tempDirectory
std::string g_tempDirectory;  // the temporary directory, set at start-up

// Deletes everything inside the open folder fd (which it closes). Entries are
// examined without following links: a link is unlinked, never entered.
bool DeleteContents(int fd) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (ok) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) ok = false;
      break;
    }
    if (Support_IsDotEntry(entry->d_name)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      int child = openat(dirfd(dir), entry->d_name, flags);
      if (child < 0 && errno == EACCES) {
        // A folder we may not read must be opened before it can be emptied.
        fchmodat(dirfd(dir), entry->d_name, (st.st_mode & 07777) | S_IRWXU, 0);
        child = openat(dirfd(dir), entry->d_name, flags);
      }
      // Through the open descriptor, never through a name that could be a link.
      if (child >= 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(child, (st.st_mode & 07777) | S_IRWXU);
      if (child < 0 || !DeleteContents(child) ||
          unlinkat(dirfd(dir), entry->d_name, AT_REMOVEDIR) != 0)
        ok = false;
    } else if (unlinkat(dirfd(dir), entry->d_name, 0) != 0) {
      ok = false;
    }
  }
  closedir(dir);
  return ok;
}

}  // namespace

bool Directory_Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Support_CreateOneDirectory(const std::string& path) {
  return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

std::string& FilePath_StripTrailingBackslash(std::string& path) {
  if (path.size() >= 2 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

bool Directory_Create(std::string& path) {
  if (path.empty()) return false;
  FilePath_StripTrailingBackslash(path);
  // The root and a drive name are always there.
  if (path == "/" || (path.size() == 2 && path[1] == ':')) return true;
  if (Directory_Exists(path)) return true;
  std::string parent = Path_ExtractDirectory(path, false);
  // The root has no text before its separator.
  if (parent.empty() && path[0] == '/') {
    // GCC 12 reports an overlapping copy (-Wrestrict) inside std::string's assignment of this
    // short literal; a literal never overlaps the string's own buffer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    parent = "/";
#pragma GCC diagnostic pop
  }
  if (parent.empty()) return false;
  if (parent == path) return true;
  if (!Directory_Create(parent)) return false;
  if (Support_CreateOneDirectory(path)) return true;
  return errno == EEXIST && Directory_Exists(path);
}

bool Directory_DeleteTree(const std::string& path) {
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  if (!DeleteContents(fd)) return false;
  return rmdir(path.c_str()) == 0;
}

void Directory_Destroy(const std::string& path) {
  if (path.empty()) return;
  Directory_DeleteTree(path);
}

std::string Filename_Drive(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return path.substr(0, 2);
  return std::string();
}

std::string Filename_Ext(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string Filename_Name(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool Support_FileExists(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

std::string Support_InitTempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && tmp[0] ? tmp : "/tmp";
  std::lock_guard<std::mutex> hold(g_tempLock);
  g_tempDirectory = folder;
  return g_tempDirectory;
}

std::string Support_GetTempDirectory() {
  std::lock_guard<std::mutex> hold(g_tempLock);
  return g_tempDirectory;
}

std::string Support_GetCurrentDirectory() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return std::string();
  return buffer;
}

bool Support_IsDotEntry(const char* name) {
  return name && name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}
