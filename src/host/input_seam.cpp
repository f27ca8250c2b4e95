// The window procedure's entry points without an owner yet, recorded while recording is on.
#include "host/input_seam.h"

namespace {

bool g_recording = false;            // calls are kept (tests)
std::vector<InputSeamCall> g_calls;  // the calls since recording was turned on

void Record(const char* name, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
  if (g_recording) g_calls.push_back({name, a, b, c});
}

}  // namespace

void OS_RegisterPauseEvent() {
  Record("OS_RegisterPauseEvent");
}

void InputSeam_SetRecording(bool on) {
  g_recording = on;
  g_calls.clear();
}

const std::vector<InputSeamCall>& InputSeam_Calls() {
  return g_calls;
}
