// The platform entry points the window procedure calls that have no owner yet: they do nothing
// but record the calls while recording is on (tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A pause event for the frame (another application took the focus).
void OS_RegisterPauseEvent();

// One recorded call: its name and up to three arguments.
struct InputSeamCall {
  std::string name;
  int64_t a = 0, b = 0, c = 0;
  bool operator==(const InputSeamCall&) const = default;
};
// Recording is off at start (a running game records nothing); turning it on or off clears.
void InputSeam_SetRecording(bool on);
const std::vector<InputSeamCall>& InputSeam_Calls();
