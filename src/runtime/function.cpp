// The running built-in's name, read by the argument getters' error texts.
#include "runtime/function.h"

namespace {
const char* g_runningName = nullptr;  // name of the innermost running built-in
}  // namespace

const char* Function_SetRunningName(const char* name) {
  const char* previous = g_runningName;
  g_runningName = name;
  return previous;
}

const char* Function_GetRunningName() {
  return g_runningName != nullptr ? g_runningName : "";
}
