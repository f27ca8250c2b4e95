// The running built-in: the name that argument errors print. Saved, set and
// restored around every call of a built-in by index.
#pragma once

// Sets the running built-in's name (null: none); returns the previous one.
const char* Function_SetRunningName(const char* name);
// The running built-in's name, "" when none runs.
const char* Function_GetRunningName();

// Names a running built-in for a scope and restores the previous name.
class RunningFunctionScope {
 public:
  explicit RunningFunctionScope(const char* name) : previous_(Function_SetRunningName(name)) {}
  ~RunningFunctionScope() { Function_SetRunningName(previous_); }
  RunningFunctionScope(const RunningFunctionScope&) = delete;
  RunningFunctionScope& operator=(const RunningFunctionScope&) = delete;

 private:
  const char* previous_;
};
