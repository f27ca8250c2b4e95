// Folder state of the file layer: game folder, save-area root and program directory.
#include "data/paths.h"

#include <cstdlib>
#include <mutex>

#include "core/console.h"

namespace {

struct PathsState {
  std::mutex lock;               // guards every field: workers resolve names too
  std::string gameDirectory;     // folder of the game data file, ends with '/'
  std::string gameName;          // the game's folder name in the per-user area
  std::string saveRootSet;       // root given by Paths_SetSaveAreaRoot, ends with '/'
  std::string saveRootCached;    // root computed from the environment, ends with '/'
  std::string programDirectory;  // folder of the data file as named at load
};

PathsState& State() {
  static PathsState state;
  return state;
}

std::string WithSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

}  // namespace

void Paths_SetGameDirectory(const std::string& folder) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().gameDirectory = WithSlash(folder);
}

std::string Paths_GetGameDirectory() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().gameDirectory;
}

void Paths_SetGameName(const std::string& name) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().gameName = name;
  State().saveRootCached.clear();
}

std::string Paths_GetGameName() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().gameName;
}

void Paths_SetSaveAreaRoot(const std::string& folder) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().saveRootSet = WithSlash(folder);
}

std::string Paths_GetSaveAreaRoot() {
  PathsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.saveRootSet.empty()) return s.saveRootSet;
  if (!s.saveRootCached.empty() || s.gameName.empty()) return s.saveRootCached;
  // A game name that could climb out of the data folder is not a folder name; '\' counts as a
  // separator because the resolvers read it as one.
  if (s.gameName == "." || s.gameName == ".." ||
      s.gameName.find_first_of("/\\") != std::string::npos)
    return std::string();
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    base = std::string(home) + "/.local/share";
  }
  s.saveRootCached = WithSlash(base) + s.gameName + "/";
  if (LoadingConsole) LoadingConsole->Print("SavePrePend = %s\n", s.saveRootCached.c_str());
  return s.saveRootCached;
}

void Paths_SetProgramDirectory(const std::string& folder) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().programDirectory = folder;
}

std::string Paths_GetProgramDirectory() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().programDirectory;
}

void Paths_Reset() {
  PathsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.gameDirectory.clear();
  s.gameName.clear();
  s.saveRootSet.clear();
  s.saveRootCached.clear();
  s.programDirectory.clear();
}
