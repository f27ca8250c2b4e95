// Runtime errors: the raisers every runtime part reports by, the composed
// report, the script exception that carries it across compiled code, built-ins
// and the interpreter, the unhandled-exception report, the error window, and
// the event and key names the report uses.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct CInstance;
struct KZObjectBase;

// The native exception of a script error. It carries one script value:
// normally the exception struct with "message", "longMessage", "script",
// "line" and "stacktrace"; a script's throw may carry any value.
struct KZTKLException {
  RValue value;  // what a script's catch receives

  KZTKLException() = default;
  explicit KZTKLException(const RValue& v) { value.CopyFrom(v); }
  KZTKLException(const KZTKLException& other) { value.CopyFrom(other.value); }
  KZTKLException& operator=(const KZTKLException& other) = default;
  // The raw error text: the struct's "message", a string value's text, else "".
  const char* Message() const;
  // A string member of the exception struct ("longMessage", "script", ...);
  // "" when the value is no struct or the member is no string.
  const char* MemberText(const char* name) const;
};

// Reports a script error: formats the message (printf-style into 1024 bytes;
// the format is ours, arguments may be outside text), composes the report and
// throws KZTKLException. While errors are suppressed it only records that an
// error happened and returns.
void Error_Runtime(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Error_Runtime with a ready text; the text is data, never a format.
void Error_RuntimeText(const char* text);
// Composes the report for `message` (null = "") and throws it. Never returns.
[[noreturn]] void Error_ComposeFatal(const char* message);
// Fills `exception` with a new exception struct. Stack texts are given
// innermost first; any text may be null (read as "").
void KZTKLException_Create(RValue& exception, CInstance* self, CInstance* other,
                           const char* message, const char* longMessage, const char* script,
                           int32_t line, const char* const* stackTexts, int32_t stackCount);

// The report of a script exception that nothing caught: runs the installed
// unhandled-exception handler (exit code = its result), else prints the
// report, shows it (Error_Show) and exits with code 1. Never returns.
[[noreturn]] void Error_ReportUnhandledException(const RValue& value);
// The error window, the last-error text, the console line "ERROR!!! :: %s\n"
// and the end of the game. Does nothing once a fatal error was shown.
void Error_Show(const char* text);
// Prepares the window text (a rule, CR LF line ends, tabs as 7 spaces) and
// shows it: always on stderr, in a message box when the host installed one.
// With a debugger connected the text becomes the link's pending error instead.
void Error_Dialog(const char* text);
// The window text Error_Dialog builds for `text`; the caller frees it with
// MemoryManager_Free.
char* Error_FormatDialogText(const char* text);

// Event, key and other names for the report. Event and key names are built
// in shared buffers that the next call overwrites.
const char* Error_EventName(int32_t type, int32_t number);
const char* Error_KeyName(int32_t code);
const char* Error_MouseEventName(int32_t number);
const char* Error_OtherEventName(int32_t number);
const char* Error_AsyncEventName(int32_t number);

// The process-wide "errors suppressed" switch; returns its previous state.
bool Error_SetSuppressed(bool on);
bool Error_IsSuppressed();
// Set by every suppressed error; cleared by its readers.
bool Error_Occurred();
void Error_ClearOccurred();
// The text of the last error shown ("" before any); error_last reads it.
const char* Error_LastText();
// An error has been shown (error_occurred reads it); the game ended on one.
bool Error_WasShown();
// What scripts write to error_occurred and error_last (the text is copied).
void Error_SetShown(bool shown);
void Error_SetLastText(const char* text);
bool Error_IsFatal();
// The error window switch ("-noerrors" turns it off); on by default.
void Error_SetWindowEnabled(bool on);
// The unhandled-exception handler (exception_unhandled_handler); a copy is kept.
void Error_SetUnhandledHandler(const RValue& handler);
const RValue& Error_GetUnhandledHandler();

// How the process ends after an unhandled exception: the hook receives the
// exit code and must not return (tests throw from it); when it returns, or
// none is set, the process exits with the code.
using ErrorExitHook = void (*)(int code);
ErrorExitHook Error_SetExitHook(ErrorExitHook hook);

// What the interpreter tells the report about its running frame; compiled
// code and the runner have none.
struct ErrorFrameInfo {
  const char* name = nullptr;        // the frame's code name
  const char* file = nullptr;        // source file from the line information, or null
  int32_t line = 0;                  // source line, 0 when unknown
  const char* sourceLine = nullptr;  // text of that line, or null
  bool hasDebugInfo = false;         // the frame has a debug record
  CInstance* self = nullptr;
  CInstance* other = nullptr;
};
// Installed by the interpreter: fills `info` and returns true while a frame runs.
using ErrorFrameQuery = bool (*)(ErrorFrameInfo* info);
void Error_SetFrameQuery(ErrorFrameQuery query);

// Resets the error state (switch off, nothing shown, no handler, no hooks).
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
