// The operating-system layer behind the OS built-ins: kernel version, locale, network state,
// the machine identifier and launching a URL in the user's browser. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// uname's release as major × 65536 + minor; -1 when it cannot be read.
int32_t PlatformOS_GetVersion();
// The user's locale name: LC_ALL, then LC_MESSAGES, then LANG (the first set and not empty);
// "" when none is.
std::string PlatformOS_LocaleName();
// The language part of a locale name ("da_DK.UTF-8": "da"), the region part ("DK"); "" when
// the name has none.
std::string PlatformOS_LocaleLanguage(const std::string& locale);
std::string PlatformOS_LocaleRegion(const std::string& locale);
// An interface is up, running and not loopback.
bool PlatformOS_NetworkConnected();
// The machine identifier text (/etc/machine-id), "" when it cannot be read.
std::string PlatformOS_MachineId();

// Launching a URL: the launcher gets the program's argument vector. A URL never reaches a
// shell. Results of a launch:
enum class UrlLaunch {
  kStarted,    // the program was started (it is not waited for)
  kNoProgram,  // xdg-open is not on the path
  kFailed,     // the spawn failed
};
// The program that opens URLs in the user's browser (argument 0 of every launch).
inline constexpr const char* kPlatformUrlLauncher = "xdg-open";
using UrlLauncher = UrlLaunch (*)(const std::vector<std::string>& argv);
// Starts xdg-open with the URL as its one argument (posix_spawnp; the child is reaped later).
UrlLaunch PlatformOS_OpenUrl(const std::string& url);
// Replaces the launcher (tests); null restores xdg-open.
void PlatformOS_SetUrlLauncher(UrlLauncher launcher);
// A launched program that ended unsuccessfully: its exit status, or the signal that ended it.
struct LaunchedProgramEnd {
  std::string program;
  int status = 0;      // the exit status, when not signalled
  bool signalled = false;
  int signal = 0;
};
// Reaps launched children that have ended (each frame and at shut-down); never waits. The ones
// that failed (a non-zero exit status, or a signal) are returned, so the caller can say why a
// URL did not open.
std::vector<LaunchedProgramEnd> PlatformOS_ReapChildren();
// Launched programs not reaped yet (tests wait on it).
size_t PlatformOS_UnreapedChildren();
