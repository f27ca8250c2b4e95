// Shared pieces of the audio suites: a thread-safe console capture, WAV images built in memory,
// and a fixture with a context on the buffer device under the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "support/capture_console.h"
#include "data/timing.h"

namespace test {

// Routes the debug and output consoles into a capture for one scope.
class ConsoleScope {
 public:
  ConsoleScope() : debug_(DebugConsole), output_(OutputConsole) {
    DebugConsole = &capture;
    OutputConsole = &capture;
  }
  ~ConsoleScope() {
    DebugConsole = debug_;
    OutputConsole = output_;
  }
  CaptureConsole capture;

 private:
  tagIConsole* debug_;
  tagIConsole* output_;
};

inline void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
inline void PutU16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void PutTag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(tag[i]));
}

// A WAV image: an optional chunk before "fmt " (odd sizes get their pad byte), then "fmt " and
// "data" with the given bytes.
struct WavSpec {
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  std::vector<uint8_t> data;
  std::string extraTag;             // chunk before "fmt ", none when empty
  std::vector<uint8_t> extraBytes;  // its body
};

inline std::vector<uint8_t> BuildWav(const WavSpec& s) {
  std::vector<uint8_t> v;
  PutTag(v, "RIFF");
  PutU32(v, 0);
  PutTag(v, "WAVE");
  if (!s.extraTag.empty()) {
    PutTag(v, s.extraTag.c_str());
    PutU32(v, uint32_t(s.extraBytes.size()));
    v.insert(v.end(), s.extraBytes.begin(), s.extraBytes.end());
    if (s.extraBytes.size() & 1) v.push_back(0);
  }
  PutTag(v, "fmt ");
  PutU32(v, 16);
  PutU16(v, s.formatTag);
  PutU16(v, s.channels);
  PutU32(v, s.rate);
  PutU32(v, s.rate * s.channels * s.bits / 8);
  PutU16(v, uint16_t(s.channels * s.bits / 8));
  PutU16(v, s.bits);
  PutTag(v, "data");
  PutU32(v, uint32_t(s.data.size()));
  v.insert(v.end(), s.data.begin(), s.data.end());
  uint32_t riff = uint32_t(v.size() - 8);
  std::memcpy(v.data() + 4, &riff, 4);
  return v;
}

inline std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> v(samples.size() * 2);
  std::memcpy(v.data(), samples.data(), v.size());
  return v;
}

// A context on a device opened through the factory (the buffer device unless a test says
// otherwise), with the clock stopped at 1 s.
class AudioFixture : public ::testing::Test {
 protected:
  static constexpr int64_t kStartTime = 1000000;

  void SetUp() override {
    Timing_SetManualTime(kStartTime);
    KZOpenAL_SetLastMixTime(0);
    KZOpenAL_SetFrameTime(0);
    alGetError();
  }

  void TearDown() override {
    Close();
    KZOpenAL_SetDeviceFactory(nullptr);
    Timing_UseRealClock();
    alGetError();
  }

  // Opens a buffer device of the format and rate through alcOpenDevice, with a current context.
  ALCdevice_buffer* OpenBuffer(int32_t format = AL_FORMAT_STEREO16, int32_t frequency = 44100) {
    KZOpenAL_SetDeviceFactory([format, frequency] { return new ALCdevice_buffer(format, frequency); });
    Open();
    return static_cast<ALCdevice_buffer*>(device_);
  }

  void Open() {
    device_ = alcOpenDevice(nullptr);
    context_ = alcCreateContext(device_);
    alcMakeContextCurrent(context_);
  }

  void Close() {
    if (device_) alcCloseDevice(device_);  // threads end before the context goes
    device_ = nullptr;
    alcMakeContextCurrent(nullptr);
    if (context_) alcDestroyContext(context_);
    context_ = nullptr;
  }

  // A buffer over samples the fixture keeps alive.
  int32_t Buffer(int32_t format, int32_t frequency, std::vector<int16_t> samples) {
    keep_.push_back(std::make_unique<std::vector<int16_t>>(std::move(samples)));
    int32_t id = 0;
    alGenBuffers(1, &id);
    alBufferData(id, format, keep_.back()->data(), int32_t(keep_.back()->size() * 2), frequency);
    return id;
  }

  // A source playing a buffer, listener-relative at the listener unless moved.
  int32_t Source(int32_t buffer, bool direct = true) {
    int32_t id = 0;
    alGenSources(1, &id);
    if (buffer) alSourcei(id, AL_BUFFER, buffer);
    alSourcei(id, AL_DIRECT_SOURCE, direct ? 1 : 0);
    alSourcei(id, AL_SOURCE_RELATIVE, 1);
    return id;
  }

  ALsource* Find(int32_t id) { return context_->sourceById.at(id); }

  int32_t State(int32_t id) {
    int32_t state = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    return state;
  }

  // Renders frames on the buffer device and returns them as 16-bit samples.
  std::vector<int16_t> Render16(int32_t frames) {
    auto* device = static_cast<ALCdevice_buffer*>(device_);
    size_t at = device->output.size();
    device->Render(frames);
    std::vector<int16_t> out((device->output.size() - at) / 2);
    std::memcpy(out.data(), device->output.data() + at, out.size() * 2);
    return out;
  }

  ALCdevice_struct* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  std::vector<std::unique_ptr<std::vector<int16_t>>> keep_;
};

}  // namespace test
