// Runtime errors: the one script error type that crosses compiled code,
// built-ins and the interpreter, and the raiser every runtime part reports by.
#pragma once

#include "runtime/value.h"

// The native exception of a script error; carries one script value (for now
// the message as a string value).
struct KZTKLException {
  RValue value;  // what the script's catch receives

  explicit KZTKLException(const RValue& v) { value.CopyFrom(v); }
  KZTKLException(const KZTKLException& other) { value.CopyFrom(other.value); }
  KZTKLException& operator=(const KZTKLException& other) = default;
  // The message text when the value is a string, else "".
  const char* Message() const { return RValue_StringOrEmpty(value); }
};

// Reports a script error: formats the message (printf-style; the format is
// ours, arguments may be outside text), prints "ERROR!!! :: <message>" on the
// output console and throws KZTKLException. While errors are suppressed it
// only records that an error happened and returns.
void Error_Runtime(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Error_Runtime with a ready text (never used as a format).
void Error_RuntimeText(const char* text);

// The process-wide "errors suppressed" switch; returns its previous state.
bool Error_SetSuppressed(bool on);
bool Error_IsSuppressed();
// Set by every suppressed error; cleared by its readers.
bool Error_Occurred();
void Error_ClearOccurred();
// Resets the error state (switch off, no error occurred).
void Error_Shutdown();

// Suppresses errors for a scope and restores the previous state.
class ErrorSuppressScope {
 public:
  ErrorSuppressScope() : previous_(Error_SetSuppressed(true)) {}
  ~ErrorSuppressScope() { Error_SetSuppressed(previous_); }
  ErrorSuppressScope(const ErrorSuppressScope&) = delete;
  ErrorSuppressScope& operator=(const ErrorSuppressScope&) = delete;

 private:
  bool previous_;
};
