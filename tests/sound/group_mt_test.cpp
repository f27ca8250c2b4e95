// A group loads on its worker while the main thread plays and stops default-group voices and the
// null device mixes on its own thread.
#include <chrono>
#include <thread>

#include "sound_fixture.h"
#include "support/wait_until.h"

namespace {

int g_loadEvents = 0;
void CountEvent(int32_t, int32_t) {
  ++g_loadEvents;
}

class GroupThreadsTest : public soundtest::SoundFixture {};

TEST_F(GroupThreadsTest, GroupLoadsWhileVoicesPlayAndTheNullDeviceMixes) {
  Timing_UseRealClock();
  KZOpenAL_SetDeviceFactory([] {
    ALCdevice_struct* device = KZOpenAL_NewNullDevice();
    device->updateSize = 64;
    return device;
  });
  ASSERT_EQ(Game().WriteWithAudioGroups(dir_.file("game.win")), "");
  Paths_SetGameDirectory(dir_.str());
  Start(Game());
  g_loadEvents = 0;
  Audio_SetAsyncEventHook(&CountEvent);

  ASSERT_TRUE(AudioGroup_StartLoad(1));
  std::vector<int32_t> playing;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int step = 0;
  while ((std::chrono::steady_clock::now() < end || !AudioGroup_IsLoaded(1)) &&
         std::chrono::steady_clock::now() < deadline) {
    playing.push_back(Audio_PlaySoundSimple(step % 2, 1, step % 3 == 0));
    if (playing.size() > 20) {
      Audio_StopSound(playing.front());
      playing.erase(playing.begin());
    }
    if (step % 7 == 0) Audio_SoundGain(playing.back(), 0.5f, 100);
    Audio_Tick();
    ++step;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(AudioGroup_IsLoaded(1));
  EXPECT_EQ(g_loadEvents, 1);
  EXPECT_TRUE(alIsBuffer(Audio_LookupSound(3)->libraryBuffer));
  EXPECT_TRUE(test::WaitUntil([] { return alcGetCurrentContext()->device->blocksMixed.load() > 0; }));
}

}  // namespace
