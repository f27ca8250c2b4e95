// The three process-wide consoles, the standard-output console and the in-memory error console.
#include "core/console.h"

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/settings.h"

namespace {

// Longest message (with its terminator) that reaches the log files, the debug-string channel and,
// once the game data's version flag is set, standard output.
constexpr size_t kConsoleBytes = 4096;

// The debug console: failed operations and debugging messages.
constinit TConsole g_debugConsole(true);
// The output console: the runtime error line, general output and warnings.
constinit TConsole g_outputConsole(false);
// The loading console while "-debugoutput" is not given.
constinit DummyConsole g_loadingDummy;
// The loading console once "-debugoutput" is given: a copy of the debug console.
constinit TConsole g_loadingDebug(true);

// The debug-string channel; the platform has no debugger string, so it goes to stderr.
void OutputDebugText(const char* text, size_t length) {
  fwrite(text, 1, length, stderr);
  fflush(stderr);
}

// Appends one message to a log file, opened and closed around it so the file is complete even if
// the process dies. An unopenable file is skipped for this message.
void AppendToLog(const std::string& fileName, const char* text, size_t length) {
  if (fileName.empty()) return;
  FILE* f = fopen(fileName.c_str(), "a+");
  if (f == nullptr) return;
  fwrite(text, 1, length, f);
  fclose(f);
}

// Writes text to standard output with each "\r\n" or "\n\r" pair turned into one "\n".
void WriteCollapsingLineEnds(const char* text, size_t length) {
  char out[kConsoleBytes];
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (i + 1 < length &&
        ((c == '\r' && text[i + 1] == '\n') || (c == '\n' && text[i + 1] == '\r'))) {
      c = '\n';
      ++i;
    }
    out[n++] = c;
  }
  fwrite(out, 1, n, stdout);
}

// Formats into buf (cut to size - 1 bytes); returns the length kept.
size_t FormatCut(char* buf, size_t size, const char* format, va_list args) {
  int r = vsnprintf(buf, size, format, args);
  if (r < 0) {
    buf[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(r) < size ? static_cast<size_t>(r) : size - 1;
}

}  // namespace

tagIConsole* DebugConsole = &g_debugConsole;
tagIConsole* OutputConsole = &g_outputConsole;
tagIConsole* LoadingConsole = &g_loadingDummy;

void Console_ApplySettings() {
  LoadingConsole = g_RunnerSettings.debugOutputFile.empty()
                       ? static_cast<tagIConsole*>(&g_loadingDummy)
                       : static_cast<tagIConsole*>(&g_loadingDebug);
}

void TConsole::Print(const char* format, ...) {
  if (format == nullptr) return;
  const bool versionFlag = RunnerSettings_VersionFlag();
  va_list args;
  va_start(args, format);
  if (!versionFlag) {
    va_list whole;
    va_copy(whole, args);
    vfprintf(stdout, format, whole);
    va_end(whole);
  }
  char text[kConsoleBytes];
  size_t length = FormatCut(text, sizeof text, format, args);
  va_end(args);

  if (RunnerSettings_OutputDebugString()) OutputDebugText(text, length);
  AppendToLog(debug_ ? g_RunnerSettings.debugOutputFile : g_RunnerSettings.outputFile, text,
              length);
  if (versionFlag) WriteCollapsingLineEnds(text, length);
  fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole()
    : capacity_(kInitialCapacity),
      text_(static_cast<char*>(MemoryManager_Alloc(kInitialCapacity, __FILE__, __LINE__, true))) {
  // The allocation-failure handler may let a null through; keep the invariant with a static "".
  if (text_ == nullptr) {
    static char empty[1] = {'\0'};
    text_ = empty;
    capacity_ = 1;
  }
}

TErrStreamConsole::~TErrStreamConsole() {
  if (capacity_ > 1) MemoryManager_Free(text_);
}

void TErrStreamConsole::Print(const char* format, ...) {
  if (format == nullptr) return;
  char piece[kFormatBytes];
  va_list args;
  va_start(args, format);
  size_t add = FormatCut(piece, sizeof piece, format, args);
  va_end(args);

  size_t used = strlen(text_);
  if (used + add + 2 >= static_cast<size_t>(capacity_)) {
    const int64_t grown = static_cast<int64_t>(capacity_) + static_cast<int64_t>(add) + 1024;
    if (grown > INT32_MAX) return;
    char* bigger;
    if (capacity_ > 1) {
      bigger = static_cast<char*>(
          MemoryManager_Realloc(text_, static_cast<uint64_t>(grown), __FILE__, __LINE__));
    } else {
      bigger = static_cast<char*>(
          MemoryManager_Alloc(static_cast<uint64_t>(grown), __FILE__, __LINE__, true));
    }
    if (bigger == nullptr) return;
    text_ = bigger;
    capacity_ = static_cast<int32_t>(grown);
  }
  memcpy(text_ + used, piece, add);
  text_[used + add] = '\0';
}
