// Runs the real runner headless on SDL's offscreen driver over the software renderer, on a game
// file a test wrote, and hands back its debug log.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace rendertest {

// The runner's exit code (-1 when it did not exit); `log` receives its debug output and the
// file "out.txt" in `dir` its standard output and error.
inline int RunTarnwickHeadless(const test::TempDir& dir, const std::string& game,
                               std::string* log) {
  const std::string logPath = dir.file("run.log");
  const std::string command = std::string("SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 '") +
                              TARNWICK_PATH + "' -game '" + game + "' -headless -debugoutput '" +
                              logPath + "' >'" + dir.file("out.txt") + "' 2>&1";
  const int status = std::system(command.c_str());
  *log = test::ReadFile(logPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace rendertest
