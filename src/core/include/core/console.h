// The console family through which all runtime text output goes.
#pragma once

#include <cstdarg>
#include <cstdint>

struct tagIConsole {
  constexpr tagIConsole() = default;
  virtual ~tagIConsole() = default;
  // Every implementation ignores both arguments and returns true.
  virtual bool Init(void* a, void* b) { return true; }
  // printf-style output; a null format writes nothing. Outside text goes through "%s".
  virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Writes to standard output, to the debug-string channel when that is on, and appends to the
// log file named by "-debugoutput" (debug flag set) or "-output" (flag clear). With the game
// data's version flag set, each message is cut to 4095 bytes and "\r\n"/"\n\r" pairs reach
// standard output as one "\n"; with it clear standard output gets the whole text unchanged.
// Takes no lock and keeps its buffers on the caller's stack: any thread may print.
class TConsole : public tagIConsole {
 public:
  explicit constexpr TConsole(bool debug) : debug_(debug) {}
  void Print(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  bool IsDebug() const { return debug_; }

 private:
  bool debug_;  // selects the "-debugoutput" log file instead of the "-output" one
};

// Discards everything.
class DummyConsole : public tagIConsole {
 public:
  constexpr DummyConsole() = default;
  void Print(const char* format, ...) override __attribute__((format(printf, 2, 3))) {}
};

// Collects text in memory for error reports. Main thread only. Invariant: Text() is always
// zero-terminated and its length + 1 is below Capacity().
class TErrStreamConsole : public tagIConsole {
 public:
  static constexpr int32_t kInitialCapacity = 102400;
  // Longest text one Print appends (longer text is cut).
  static constexpr int32_t kFormatBytes = 16384;

  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  // Appends the formatted text, growing the buffer by the text length + 1024 when needed. A
  // failed growth keeps the text collected so far and drops the new piece.
  void Print(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  // The collected text (never null).
  const char* Text() const { return text_; }
  int32_t Capacity() const { return capacity_; }
  // Empties the text and keeps the buffer for reuse.
  void Reset() { text_[0] = '\0'; }

 private:
  int32_t capacity_;  // bytes of text_
  char* text_;        // zero-terminated text, from the memory manager
};

// Failed operations and debugging messages.
extern tagIConsole* DebugConsole;
// The runtime error line, general output and warnings.
extern tagIConsole* OutputConsole;
// Start-up and loading progress; discards unless "-debugoutput" was given.
extern tagIConsole* LoadingConsole;

// Applies the host settings to the consoles: with "-debugoutput" the loading console becomes a
// copy of the debug console, otherwise it discards. Safe to call again after the settings change.
void Console_ApplySettings();
