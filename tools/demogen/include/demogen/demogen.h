// Demo recordings from a text script: which keys are held for how many game steps, played through
// the input module's own recorder, so the file is what "-record" writes for the same key presses
// and "-playback" plays it back step for step.
//
//   # a comment
//   hold steps=60                  nothing held for 60 steps
//   hold steps=2 keys=x            X held for 2 steps (pressed in the first, released after)
//   repeat times=10                the lines up to the matching `end`, 10 times (nests)
//   hold steps=20 keys=right,z
//   end
//
// Key names: a-z, 0-9, left, up, right, down, space, enter, escape, shift.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demogen {

// A stretch of steps with the same keys held.
struct Segment {
  int32_t steps = 0;
  std::vector<uint8_t> keys;  // virtual key codes
};

// The script's segments in play order (repeats unrolled). Returns "" or "FILE:LINE: message";
// a script longer than kMaxSteps is refused.
constexpr int64_t kMaxSteps = 60 * 60 * 60;  // an hour at 60 steps a second
std::string Demo_Parse(std::string_view text, const std::string& file,
                       std::vector<Segment>* segments);

// Plays the segments as key-down and key-up events through the input module with recording on,
// one update per step, into `path`. Returns "" or the reason it failed.
std::string Demo_Record(const std::vector<Segment>& segments, const std::string& path);

}  // namespace demogen
