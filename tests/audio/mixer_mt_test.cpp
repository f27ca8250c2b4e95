// The main thread changes sources and buffers while the null device mixes on its own thread;
// once an output is open its mixing thread allocates nothing.
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

#include "audio_fixture.h"
#include "core/memory.h"
#include "support/wait_until.h"

namespace {

// This binary's operator new and the memory manager's observer count the allocations of every
// thread but the test's own while the count is on.
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_otherThreadNews{0};
std::thread::id g_testThread;

void Count(uint64_t) {
  if (g_counting.load(std::memory_order_relaxed) && std::this_thread::get_id() != g_testThread)
    g_otherThreadNews.fetch_add(1, std::memory_order_relaxed);
}

void* CountedNew(std::size_t n) {
  Count(n);
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
  return CountedNew(n);
}
void* operator new[](std::size_t n) {
  return CountedNew(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

class MixerThreadsTest : public test::AudioFixture {};

TEST_F(MixerThreadsTest, SourceChangesWhileTheNullDeviceMixes) {
  Timing_UseRealClock();
  KZOpenAL_SetDeviceFactory([] {
    ALCdevice_struct* device = KZOpenAL_NewNullDevice();
    device->updateSize = 64;  // a block every 1.3 ms: many mixes between the changes
    return device;
  });
  Open();

  constexpr int kSources = 128;
  constexpr int kBuffers = 16;
  std::vector<std::vector<int16_t>> storage;  // outlives every buffer made over it
  for (int i = 0; i < kBuffers; ++i)
    storage.emplace_back(size_t(200 + 150 * i) * (i % 2 ? 2 : 1), int16_t(100 * i));
  auto makeBuffer = [&](int i) {
    int32_t id = 0;
    alGenBuffers(1, &id);
    alBufferData(id, i % 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, storage[i].data(),
                 int32_t(storage[i].size() * 2), i % 3 ? 44100 : 22050);
    return id;
  };
  std::vector<int32_t> buffers(kBuffers);
  for (int i = 0; i < kBuffers; ++i) buffers[i] = makeBuffer(i);
  std::vector<int32_t> sources(kSources);
  alGenSources(kSources, sources.data());

  std::mt19937 rng(45);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  int64_t blocksAtStart = device_->blocksMixed.load();
  while (std::chrono::steady_clock::now() < end) {
    int32_t s = sources[pick(kSources)];
    switch (pick(8)) {
      case 0:
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, buffers[pick(kBuffers)]);
        alSourcei(s, AL_LOOPING, pick(2));
        alSourcePlay(s);
        break;
      case 1: alSourceStop(s); break;
      case 2: alSourcePause(s); break;
      case 3: {  // requeue
        alSourceStop(s);
        int32_t processed = 0;
        alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
        std::vector<int32_t> out(size_t(processed) + 1);
        if (processed > 0) alSourceUnqueueBuffers(s, processed, out.data());
        int32_t q[2] = {buffers[pick(kBuffers)], buffers[pick(kBuffers)]};
        alSourceQueueBuffers(s, 2, q);
        alSourcePlay(s);
        break;
      }
      case 4: alSourcef(s, AL_GAIN, float(pick(100)) / 50.0f); break;
      case 5: alSourcef(s, AL_PITCH, float(pick(300) + 1) / 100.0f); break;
      case 6: {
        int i = pick(kBuffers);
        alDeleteBuffers(1, &buffers[i]);
        buffers[i] = makeBuffer(i);
        break;
      }
      default:
        alSource3f(s, AL_POSITION, float(pick(20)) - 10, 0, float(pick(20)) - 10);
        alSourcei(s, AL_DIRECT_SOURCE, pick(2));
        break;
    }
    alGetError();
    if (pick(64) == 0) std::this_thread::yield();
  }
  // The device's thread mixed meanwhile (on a loaded machine it may get its turn only now).
  EXPECT_TRUE(test::WaitUntil([&] { return device_->blocksMixed.load() > blocksAtStart; }));

  {
    CMutexGuard guard(context_->lock);
    for (ALsource* s : context_->sources) {
      EXPECT_TRUE(s->state == AL_INITIAL || s->state == AL_PLAYING || s->state == AL_PAUSED ||
                  s->state == AL_STOPPED);
      EXPECT_LE(s->processed, s->queued);
      EXPECT_EQ(size_t(s->queued), s->queue.size());
      if (s->current) {
        EXPECT_TRUE(context_->bufferById.count(s->current->id));
        if (s->state == AL_PLAYING) {
          EXPECT_LT(s->framePos, s->current->length);
        }
      }
    }
  }
  Close();  // the device stops mixing before the sample storage goes
}

// Mono and stereo sources of 16-bit and float samples play and loop on the null device's thread and on SDL's callback
// thread: from the output's opening on, whole blocks mix without one allocation there.
TEST_F(MixerThreadsTest, TheMixingThreadAllocatesNothingOnceTheOutputIsOpen) {
  Timing_UseRealClock();
  struct Case {
    const char* name;
    AudioDeviceFactory factory;  // empty: the SDL output (the dummy driver in tests)
  } cases[] = {
      {"null device",
       [] {
         ALCdevice_struct* device = KZOpenAL_NewNullDevice();
         device->updateSize = 64;
         return device;
       }},
      {"SDL output", nullptr},
  };
  const int32_t formats[] = {AL_FORMAT_MONO16, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32};
  std::vector<int16_t> samples(4 * 4000, 300);  // 4000 frames of the widest format
  g_testThread = std::this_thread::get_id();
  MemoryManager_SetAllocationObserver(Count);
  for (const Case& c : cases) {
    KZOpenAL_SetDeviceFactory(c.factory);
    g_otherThreadNews = 0;
    g_counting = true;
    Open();
    std::vector<int32_t> sources(3), buffers(3);
    alGenSources(3, sources.data());
    alGenBuffers(3, buffers.data());
    for (int i = 0; i < 3; ++i) {
      alBufferData(buffers[i], formats[i], samples.data(), int32_t(samples.size() * 2), 44100);
      alSourcei(sources[i], AL_BUFFER, buffers[i]);
      alSourcei(sources[i], AL_LOOPING, 1);
      alSourcePlay(sources[i]);
    }
    ASSERT_EQ(alGetError(), 0) << c.name;
    const int64_t until = device_->blocksMixed.load() + 20;
    const bool mixed = test::WaitUntil([&] { return device_->blocksMixed.load() >= until; });
    g_counting = false;
    EXPECT_TRUE(mixed) << c.name;
    EXPECT_EQ(g_otherThreadNews.load(), 0) << c.name;
    Close();
  }
  MemoryManager_SetAllocationObserver(nullptr);
  KZOpenAL_SetDeviceFactory(nullptr);
}

}  // namespace
