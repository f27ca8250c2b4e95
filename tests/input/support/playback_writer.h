// Writes playback files for tests: per step the held keys, buttons, typed string and window
// position, with pressed and released edges derived from the step before, through the engine's
// frame encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/input.h"

namespace inputtest {

struct PlaybackStep {
  std::vector<uint8_t> keys;     // held key codes
  std::vector<int32_t> buttons;  // held buttons of device 0
  std::string text;              // keyboard_string (UTF-8)
  int32_t x = 0, y = 0;          // window mouse position
  bool wheelUp = false;
};

// The frame bytes of the steps, in order.
std::vector<uint8_t> PlaybackFrames(const std::vector<PlaybackStep>& steps);
// Writes them as a file; false when it cannot be written.
bool WritePlaybackFile(const std::string& path, const std::vector<PlaybackStep>& steps);

}  // namespace inputtest
