// Platform helpers of the runner: executable and game folders, the save-area root, the '@'
// file mover and the fatal-signal crash report.
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/paths.h"
#include "host/runner.h"

namespace {

// Crash report state, fixed before a signal can arrive: the handler only reads it.
constexpr size_t kPathBytes = 4096;
char g_dumpFolder[kPathBytes];  // "-minidumpdir" folder, "" for none
char g_saveRoot[kPathBytes];    // save-area root once known, "" before
bool g_handlerInstalled = false;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[sizeof(kSignals) / sizeof(kSignals[0])];
std::vector<char> g_altStack;  // the handler runs here, so a stack overflow can be reported
// Seconds the stack walk may take before the process ends without the rest of it.
constexpr unsigned kStackWalkSeconds = 3;

// The handler and its helpers are left out of the sanitizers' instrumentation. After a
// sanitizer's report the handler runs inside the sanitizer's abort(), and a sanitized build
// prepares every call that never returns (here _exit) by clearing the stack's shadow, which on
// the signal stack reads the thread's stack bounds from /proc through stdio and malloc: neither
// may be used in a signal handler.
#define CRASH_SAFE __attribute__((no_sanitize("address", "undefined")))

void CopyInto(char* out, const std::string& text) {
  size_t n = text.size() < kPathBytes - 1 ? text.size() : kPathBytes - 1;
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Async-signal-safe output helpers.
CRASH_SAFE void Put(int fd, const char* text) {
  size_t n = strlen(text);
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

CRASH_SAFE void PutHex(int fd, uint64_t value, int digits) {
  char buf[17];
  for (int i = digits - 1; i >= 0; --i) {
    buf[i] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  }
  buf[digits] = '\0';
  Put(fd, buf);
}

CRASH_SAFE void PutDecimal(int fd, int64_t value) {
  char buf[24];
  int i = 23;
  buf[i] = '\0';
  bool negative = value < 0;
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    buf[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) buf[--i] = '-';
  Put(fd, buf + i);
}

// A random (version 4) UUID as 36 characters.
CRASH_SAFE void MakeUuid(char out[37]) {
  uint8_t b[16] = {};
  ssize_t got = getrandom(b, sizeof b, GRND_NONBLOCK);
  if (got != static_cast<ssize_t>(sizeof b)) {
    // Without random bytes, the clock and the process id still give a unique name.
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t a =
        static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    uint64_t p = static_cast<uint64_t>(getpid());
    memcpy(b, &a, 8);
    memcpy(b + 8, &p, 8);
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  int o = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[o++] = '-';
    out[o++] = "0123456789abcdef"[b[i] >> 4];
    out[o++] = "0123456789abcdef"[b[i] & 0xF];
  }
  out[o] = '\0';
}

// Ends the process when the stack walk has not finished in time.
CRASH_SAFE void StackWalkTimedOut(int) {
  _exit(1);
}

CRASH_SAFE void CrashHandler(int sig, siginfo_t* info, void*) {
  Put(STDOUT_FILENO, "\n");
  Put(STDOUT_FILENO, "Exception detected during headless!\n");
  Put(STDOUT_FILENO, "TKL stack frame is!\n");
  char uuid[37];
  MakeUuid(uuid);
  Put(STDOUT_FILENO, "CreateMiniDump called...\n");
  Put(STDOUT_FILENO, "minidump - ");
  Put(STDOUT_FILENO, uuid);
  Put(STDOUT_FILENO, "\n");
  const char* folder = g_dumpFolder[0] ? g_dumpFolder : g_saveRoot;
  char path[kPathBytes + 64];
  path[0] = '\0';
  size_t n = strlen(folder);
  if (n > 0 && n + 48 < sizeof path) {
    memcpy(path, folder, n);
    if (folder[n - 1] != '/') path[n++] = '/';
    memcpy(path + n, uuid, 36);
    memcpy(path + n + 36, ".dmp", 5);
    mkdir(folder, 0700);
  }
  int fd = path[0] ? open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
  if (fd < 0) {
    Put(STDOUT_FILENO, "CreateFile ");
    Put(STDOUT_FILENO, path);
    Put(STDOUT_FILENO, " failed. Error: ");
    PutDecimal(STDOUT_FILENO, errno);
    Put(STDOUT_FILENO, " \n");
  } else {
    // A text report: the signal, the faulting address and the native call stack. Memory
    // contents are never written (they would hold tokens and secrets in clear).
    Put(fd, "Tarnwick crash report ");
    Put(fd, uuid);
    Put(fd, "\nsignal ");
    PutDecimal(fd, sig);
    Put(fd, "\naddress 0x");
    PutHex(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
    Put(fd, "\nstack:\n");
    // The stack walk is the one step that is not async-signal-safe: the symbol lookup waits for
    // the dynamic loader's lock, and a thread that holds it and never lets go (one stopped
    // inside a library's start-up, or waiting on the crashed thread) would keep the process
    // from ending. The walk gets a few seconds; then the process ends as it does after it.
    struct sigaction timeout {};
    timeout.sa_handler = StackWalkTimedOut;
    sigemptyset(&timeout.sa_mask);
    sigaction(SIGALRM, &timeout, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    alarm(kStackWalkSeconds);
    void* frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    alarm(0);
    close(fd);
    Put(STDOUT_FILENO, "Minidump created.\n");
    Put(STDOUT_FILENO, "Minidump filepath is ");
    Put(STDOUT_FILENO, path);
    Put(STDOUT_FILENO, ".\n");
  }
  Put(STDOUT_FILENO, "Exception happened code=");
  PutHex(STDOUT_FILENO, static_cast<uint32_t>(sig), 8);
  Put(STDOUT_FILENO, " address=0x");
  PutHex(STDOUT_FILENO, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
  Put(STDOUT_FILENO, "\n");
  _exit(1);
}

bool IsPlainComponent(const std::string& part) {
  return !part.empty() && part != "." && part != "..";
}

}  // namespace

std::string Posix_GetExecutablePath() {
  char buf[kPathBytes];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return std::string(buf);
}

std::string Posix_GetExecutableDirectory() {
  std::string path = Posix_GetExecutablePath();
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

int Posix_OpenRegularFileDescriptor(const std::string& path, uint64_t* size) {
  // Non-blocking, so that opening a FIFO returns at once; the mode is checked on the open file.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    close(fd);
    return -1;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

FILE* Posix_OpenRegularFile(const std::string& path) {
  uint64_t size;
  int fd = Posix_OpenRegularFileDescriptor(path, &size);
  if (fd < 0) return nullptr;
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) close(fd);
  return f;
}

std::string Posix_GetGameDirectory(const std::string& gameFile) {
  size_t cut = gameFile.find_last_of('/');
  if (cut == std::string::npos) cut = gameFile.find_last_of('\\');
  return (cut == std::string::npos ? std::string() : gameFile.substr(0, cut)) + "/";
}

bool Posix_IsPlainFolderName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
  }
  return strlen(name) < 256;
}

std::string Posix_GetSaveAreaRoot() {
  // The file layer computes the root (and announces it with "SavePrePend") once per name.
  std::string root = Paths_GetSaveAreaRoot();
  CopyInto(g_saveRoot, root);
  return root;
}

bool Posix_MoveAtNamedFile(const std::string& folder, const std::string& name) {
  if (name.find('@') == std::string::npos) return false;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = name.find('@', start);
    parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  for (const auto& p : parts) {
    if (!IsPlainComponent(p)) return false;  // would leave the folder or name nothing
  }
  std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string target = base;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    target += parts[i];
    if (mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;  // no symlinks
    target += "/";
  }
  target += parts.back();
  // The old file is never replaced, as a failed move leaves everything where it was.
  return renameat2(AT_FDCWD, (base + name).c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
         0;
}

void Posix_UnpackAtNamedFiles(const std::string& folder) {
  if (folder.empty()) return;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.' || name.find('@') == std::string::npos) continue;
    struct stat st;
    std::string path = (folder.back() == '/' ? folder : folder + "/") + name;
    // Plain files only: not hidden, not read-only, not folders, links or devices.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
      continue;
    }
    names.push_back(name);
  }
  closedir(dir);
  for (const auto& name : names)
    Posix_MoveAtNamedFile(folder, name);
}

void Posix_InstallCrashHandler(const std::string& dumpFolder) {
  CopyInto(g_dumpFolder, dumpFolder);
  if (g_handlerInstalled) return;
  // backtrace() loads its unwinder on first use; do that now, outside any signal.
  void* warm[1];
  backtrace(warm, 1);
  g_altStack.assign(64 * 1024, 0);
  stack_t ss{};
  ss.ss_sp = g_altStack.data();
  ss.ss_size = g_altStack.size();
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = CrashHandler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
    sigaction(kSignals[i], &sa, &g_previous[i]);
  g_handlerInstalled = true;
}

void Posix_RemoveCrashHandler() {
  if (!g_handlerInstalled) return;
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
    sigaction(kSignals[i], &g_previous[i], nullptr);
  stack_t ss{};
  ss.ss_flags = SS_DISABLE;
  sigaltstack(&ss, nullptr);
  g_handlerInstalled = false;
}
