// Console output of the file layer.
#include "files/files_log.h"

#include <cstdarg>
#include <cstdio>

#include "core/console.h"

namespace {

void LogTo(tagIConsole* console, const char* format, va_list args) {
  if (!console) return;
  char line[4096];
  vsnprintf(line, sizeof line, format, args);
  console->Print("%s", line);
}

}  // namespace

void Files_LogDebug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogTo(DebugConsole, format, args);
  va_end(args);
}

void Files_LogOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogTo(OutputConsole, format, args);
  va_end(args);
}
