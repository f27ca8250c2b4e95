// Streaming voices under the channel threads while the main thread starts, seeks, pauses and
// stops them, a group loads on its worker and the null device mixes on its own thread.
#include <chrono>
#include <string>
#include <thread>

#include "sound/ogg.h"
#include "sound_fixture.h"
#include "support/temp_dir.h"

namespace {

std::vector<uint8_t> OggFixture(const std::string& name) {
  std::string text = test::ReadFile(std::string(OGG_FIXTURE_DIR) + "/" + name + ".ogg");
  return {text.begin(), text.end()};
}

class OggThreadsTest : public soundtest::SoundFixture {};

TEST_F(OggThreadsTest, ThirtyTwoStreamsUnderCommandsBesideAGroupLoad) {
  Timing_UseRealClock();
  KZOpenAL_SetDeviceFactory([] {
    ALCdevice_struct* device = KZOpenAL_NewNullDevice();
    device->updateSize = 64;
    return device;
  });
  builder::GameDataBuilder b = Game();
  b.audio.push_back(OggFixture("sine_stereo"));
  b.audio.push_back(OggFixture("short_mono"));
  b.sounds.push_back({.name = "snd_loop", .kind = 102, .file_name = "loop.ogg", .data_index = 3});
  b.sounds.push_back({.name = "snd_short", .kind = 102, .file_name = "short.ogg", .data_index = 4});
  ASSERT_EQ(b.WriteWithAudioGroups(dir_.file("game.win")), "");
  Paths_SetGameDirectory(dir_.str());
  Start(b);
  ASSERT_TRUE(AudioGroup_StartLoad(1));

  std::vector<int32_t> voices;
  for (int i = 0; i < 32; ++i) voices.push_back(Audio_PlaySoundSimple(4 + i % 2, 1, i % 2 == 0));
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
    int32_t v = voices[size_t(step) % voices.size()];
    switch (step % 5) {
      case 0: Audio_SoundSetTrackPosition(v, 0.25f); break;
      case 1: Audio_PauseSound(v); break;
      case 2: Audio_ResumeSound(v); break;
      case 3: Audio_GetTrackPos(v); break;
      case 4:
        Audio_StopSound(v);
        voices[size_t(step) % voices.size()] = Audio_PlaySoundSimple(4 + step % 2, 1, step % 3 == 0);
        break;
    }
    Audio_Tick();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  Audio_ChannelNum(64);  // tears the threads down under load and makes new channels
  EXPECT_EQ(OggStreams::ChannelCount(), 64);
  EXPECT_GE(Audio_PlaySoundSimple(4, 1, 1), kFirstVoiceId);
  for (int i = 0; i < 200 && !AudioGroup_IsLoaded(1); ++i) {
    Audio_Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(AudioGroup_IsLoaded(1));
  EXPECT_GT(alcGetCurrentContext()->device->blocksMixed.load(), 0);
}

}  // namespace
