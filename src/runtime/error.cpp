// The runtime error raiser and its suppression switch.
#include "runtime/error.h"

#include <cstdarg>
#include <cstdio>

#include "core/console.h"

namespace {

bool g_suppressed = false;  // while set, errors are recorded, not raised
bool g_occurred = false;    // a suppressed error happened since the last clear

[[noreturn]] void Raise(const char* message) {
  if (OutputConsole != nullptr) OutputConsole->Print("ERROR!!! :: %s\n", message);
  RValue value;
  RValue_MakeString(value, message);
  throw KZTKLException(value);
}

}  // namespace

void Error_Runtime(const char* format, ...) {
  if (g_suppressed) {
    g_occurred = true;
    return;
  }
  char message[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (n < 0) message[0] = '\0';
  if (g_suppressed) {  // read again once the message is composed, as the report path does
    g_occurred = true;
    return;
  }
  Raise(message);
}

void Error_RuntimeText(const char* text) {
  Error_Runtime("%s", text != nullptr ? text : "");
}

bool Error_SetSuppressed(bool on) {
  bool previous = g_suppressed;
  g_suppressed = on;
  return previous;
}

bool Error_IsSuppressed() {
  return g_suppressed;
}

bool Error_Occurred() {
  return g_occurred;
}

void Error_ClearOccurred() {
  g_occurred = false;
}

void Error_Shutdown() {
  g_suppressed = false;
  g_occurred = false;
}
