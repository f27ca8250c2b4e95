#include "input/support/playback_writer.h"

#include <cstdio>

#include "runtime/utf8.h"

namespace inputtest {

std::vector<uint8_t> PlaybackFrames(const std::vector<PlaybackStep>& steps) {
  std::vector<uint8_t> out;
  InputStepState previous;
  for (const PlaybackStep& step : steps) {
    InputStepState s;
    for (uint8_t k : step.keys) {
      s.keyHeld[k] = 1;
      s.keyPressed[k] = previous.keyHeld[k] == 0;
      s.currentKey = s.lastKey = k;
    }
    for (int k = 0; k < IO_KEY_COUNT; ++k)
      s.keyReleased[k] = previous.keyHeld[k] && !s.keyHeld[k];
    for (int32_t b : step.buttons) {
      if (b < 1 || b > 3) continue;
      s.buttonHeld[b - 1] = 1;
      s.buttonPressed[b - 1] = previous.buttonHeld[b - 1] == 0;
      s.currentButton[0] = s.lastButton[0] = b;
    }
    for (int b = 0; b < 3; ++b)
      s.buttonReleased[b] = previous.buttonHeld[b] && !s.buttonHeld[b];
    const char* p = step.text.c_str();
    int n = 0;
    while (*p != '\0' && n < IO_STRING_CAPACITY)
      s.string[n++] = Utf8_DecodeNext(&p);
    s.wheelUp[0] = step.wheelUp ? 1 : 0;
    s.windowMouseX = step.x;
    s.windowMouseY = step.y;
    uint8_t frame[IO_FRAME_SIZE];
    IO_EncodeFrame(s, frame);
    out.insert(out.end(), frame, frame + IO_FRAME_SIZE);
    previous = s;
  }
  return out;
}

bool WritePlaybackFile(const std::string& path, const std::vector<PlaybackStep>& steps) {
  const std::vector<uint8_t> bytes = PlaybackFrames(steps);
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace inputtest
