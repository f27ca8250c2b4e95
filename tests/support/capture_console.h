// A console that collects every line printed on it, for tests that check logged texts.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/console.h"

namespace test {

// Print may come from any thread; read `text` once the printing threads are done (or Text()).
class CaptureConsole : public tagIConsole {
 public:
  void Print(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    char line[8192];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_);
    text += line;
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(m_);
    return text;
  }
  std::string text;

 private:
  std::mutex m_;
};

}  // namespace test
