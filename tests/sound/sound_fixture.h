// A built game with sounds loaded into the front end, audio started on the buffer device under
// the manual clock, and frames that tick then mix one 60 Hz frame.
#pragma once

#include <cmath>

#include "audio/audio_fixture.h"
#include "audio/kzopenal.h"
#include "data/paths.h"
#include "host/command_line.h"
#include "host/host_fixture.h"
#include "sound/sound.h"

namespace soundtest {

constexpr uint64_t kAudioOption = 1u << 2;  // the options' audio-engine flag
constexpr int32_t kRate = 44100;
constexpr int32_t kFrameSamples = 735;      // one 60 Hz frame at 44.1 kHz

// A mono 16-bit WAV of `frames` samples of one value.
inline std::vector<uint8_t> ToneWav(size_t frames, int16_t value, uint32_t rate = kRate) {
  test::WavSpec spec;
  spec.rate = rate;
  std::vector<int16_t> samples(frames, value);
  spec.data = test::Bytes16(samples);
  return test::BuildWav(spec);
}

class SoundFixture : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Sound_Install([] { return g_Switches.audioOff; });
    time_ = 1000000;
    Timing_SetManualTime(time_);
    KZOpenAL_SetLastMixTime(0);
    KZOpenAL_SetFrameTime(0);
    KZOpenAL_SetDeviceFactory([] { return new ALCdevice_buffer(AL_FORMAT_STEREO16, kRate); });
  }
  void TearDown() override {
    Audio_Shutdown();
    KZOpenAL_SetDeviceFactory(nullptr);
    Timing_UseRealClock();
    Audio_SetAsyncEventHook(nullptr);
    HostTest::TearDown();
  }

  // Loads the game, starts audio and prepares group 0.
  void Start(const builder::GameDataBuilder& b) {
    ASSERT_TRUE(Load(b));
    Audio_Init();
    Audio_PrepareDefaultGroupSounds();
    ASSERT_TRUE(Audio_IsAvailable());
  }

  // Game with sound 0 a one-second tone of 8192, sound 1 a two-second tone of 16384, sound 2 a
  // broken WAV, and sound 3 a tone in group 1 (its data in audiogroup1.dat).
  static builder::GameDataBuilder Game() {
    builder::GameDataBuilder b;
    b.options.flags |= kAudioOption;
    b.rooms.push_back({.name = "rm_a"});
    b.audio_groups = {"audiogroup_default", "music"};
    std::vector<uint8_t> broken = ToneWav(10, 1);
    broken.resize(broken.size() - 4);  // data chunk longer than the image
    b.audio = {ToneWav(kRate, 8192), ToneWav(2 * kRate, 16384), broken};
    b.group_audio[1] = {ToneWav(kRate / 2, 4096)};
    b.sounds = {
        {.name = "snd_one", .group = 0, .data_index = 0},
        {.name = "snd_two", .group = 0, .data_index = 1},
        {.name = "snd_broken", .group = 0, .data_index = 2},
        {.name = "snd_music", .group = 1, .data_index = 0},
    };
    return b;
  }

  ALCdevice_buffer* Device() { return static_cast<ALCdevice_buffer*>(alcGetCurrentContext()->device); }
  // The library source of the voice with that id (null when no voice has it).
  static ALsource* SourceOf(int32_t voiceId) {
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
      const CAudioVoice* v = Audio_VoiceAt(i);
      if (v->voiceId == voiceId)
        return alcGetCurrentContext()->sourceById.at(Audio_SourceId(v->sourceIndex));
    }
    return nullptr;
  }
  static const CAudioVoice* VoiceOf(int32_t voiceId) {
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i)
      if (Audio_VoiceAt(i)->voiceId == voiceId) return Audio_VoiceAt(i);
    return nullptr;
  }

  // Renders frames on the buffer device; returns the left channel.
  std::vector<int16_t> Render(int32_t frames) {
    ALCdevice_buffer* d = Device();
    size_t at = d->output.size();
    d->Render(frames);
    std::vector<int16_t> left(static_cast<size_t>(frames));
    for (int32_t k = 0; k < frames; ++k)
      std::memcpy(&left[size_t(k)], d->output.data() + at + size_t(k) * 4, 2);
    return left;
  }

  // One frame: the clock moves 1/60 s, the tick runs, then the device mixes the frame.
  std::vector<int16_t> Frame() {
    time_ += 16667;
    Timing_SetManualTime(time_);
    Audio_Tick();
    return Render(kFrameSamples);
  }

  int64_t time_ = 0;
};

}  // namespace soundtest
