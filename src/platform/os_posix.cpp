// The operating-system layer over POSIX: uname, the locale variables, getifaddrs,
// /etc/machine-id and xdg-open started with an argument vector.
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os.h"

extern char** environ;

namespace {

UrlLauncher g_launcher = nullptr;  // tests' stand-in for xdg-open

struct Child {
  pid_t pid;
  std::string program;
};
std::vector<Child> g_children;  // launched programs not yet reaped

// True when an executable file of that name is on PATH.
bool OnPath(const char* program) {
  const char* path = getenv("PATH");
  if (path == nullptr) return false;
  std::string all = path;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string dir = end > start ? all.substr(start, end - start) : std::string(".");
    const std::string full = dir + "/" + program;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

UrlLaunch SpawnXdgOpen(const std::vector<std::string>& argv) {
  if (!OnPath(argv[0].c_str())) return UrlLaunch::kNoProgram;
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (auto& a : copy)
    args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    return UrlLaunch::kFailed;
  }
  g_children.push_back({pid, argv[0]});
  return UrlLaunch::kStarted;
}

}  // namespace

int32_t PlatformOS_GetVersion() {
  struct utsname u;
  if (uname(&u) != 0) return -1;
  unsigned major = 0, minor = 0;
  if (sscanf(u.release, "%u.%u", &major, &minor) != 2 || major > 0x7FFF || minor > 0xFFFF) {
    return -1;
  }
  return static_cast<int32_t>(major * 65536u + minor);
}

std::string PlatformOS_LocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenv(name);
    if (v != nullptr && v[0] != '\0') return v;
  }
  return std::string();
}

std::string PlatformOS_LocaleLanguage(const std::string& locale) {
  const size_t end = locale.find_first_of("_.@");
  return locale.substr(0, end);
}

std::string PlatformOS_LocaleRegion(const std::string& locale) {
  const size_t bar = locale.find('_');
  if (bar == std::string::npos) return std::string();
  const size_t end = locale.find_first_of(".@", bar + 1);
  return locale.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
}

bool PlatformOS_NetworkConnected() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (struct ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    const unsigned flags = i->ifa_flags;
    if ((flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0) {
      connected = true;
      break;
    }
  }
  freeifaddrs(list);
  return connected;
}

std::string PlatformOS_MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) continue;
    char buffer[128] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    std::string id(buffer, n);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) {
      id.pop_back();
    }
    if (!id.empty()) return id;
  }
  return std::string();
}

UrlLaunch PlatformOS_OpenUrl(const std::string& url) {
  const std::vector<std::string> argv{kPlatformUrlLauncher, url};
  return g_launcher != nullptr ? g_launcher(argv) : SpawnXdgOpen(argv);
}

void PlatformOS_SetUrlLauncher(UrlLauncher launcher) {
  g_launcher = launcher;
}

std::vector<LaunchedProgramEnd> PlatformOS_ReapChildren() {
  std::vector<LaunchedProgramEnd> failed;
  for (size_t i = 0; i < g_children.size();) {
    int status = 0;
    const pid_t r = waitpid(g_children[i].pid, &status, WNOHANG);
    if (r == g_children[i].pid || (r < 0 && errno == ECHILD)) {
      if (r == g_children[i].pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        failed.push_back({g_children[i].program, WEXITSTATUS(status), false, 0});
      else if (r == g_children[i].pid && WIFSIGNALED(status))
        failed.push_back({g_children[i].program, 0, true, WTERMSIG(status)});
      g_children.erase(g_children.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return failed;
}

size_t PlatformOS_UnreapedChildren() {
  return g_children.size();
}
