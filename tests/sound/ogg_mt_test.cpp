// Streaming voices rendered on the buffer device (the channel threads on the real clock), and
// streaming voices under the channel threads while the main thread starts, seeks, pauses and
// stops them, a group loads on its worker and the null device mixes on its own thread.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "ogg_fixture.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "host/debug_overlay.h"
#include "sound/sound_scripts.h"
#include "support/wait_until.h"

namespace {

using namespace soundtest;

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

  // A looping sync group of the same sounds mixes on its own thread beside the channels.
  int32_t group = OggSync::Create(true);
  ASSERT_EQ(Audio_PlayInSyncGroup(group, 4), 0);
  ASSERT_EQ(Audio_PlayInSyncGroup(group, 4), 1);
  OggSync::Start(group);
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
    if (step % 50 == 0) OggSync::TrackPos(group);
    if (step % 97 == 0) Audio_SoundGain(4, 0.5f, 50);  // the group follows its sounds' gain
    Audio_Tick();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_TRUE(OggSync::IsPlaying(group));
  Audio_ChannelNum(64);  // tears the threads down under load and makes new channels
  EXPECT_EQ(OggStreams::ChannelCount(), 64);
  EXPECT_GE(Audio_PlaySoundSimple(4, 1, 1), kFirstVoiceId);
  EXPECT_TRUE(test::WaitUntil([] { return AudioGroup_IsLoaded(1); }, [] { Audio_Tick(); }));
  EXPECT_TRUE(test::WaitUntil([] { return alcGetCurrentContext()->device->blocksMixed.load() > 0; }));
}

}  // namespace

namespace {

using namespace soundtest;

// Voices of compressed sounds, streamed by the channel threads and rendered on the buffer
// device. The threads run on the real clock: each render step stays within what the two
// queued blocks hold and waits for the thread to refill them.
class OggStreamTest : public OggTest {
 protected:
  // The reference samples: the same bytes decoded whole.
  std::vector<int16_t> Decoded(int32_t sound) {
    CSound copy = *Audio_LookupSound(sound);
    int32_t id = DecompressOgg(&copy);
    EXPECT_NE(id, 0);
    const ALbuffer* b = alcGetCurrentContext()->bufferById.at(id);
    std::vector<int16_t> pcm(b->size / 2);
    std::memcpy(pcm.data(), b->data, b->size);
    alDeleteBuffers(1, &id);
    return pcm;
  }
  // Waits until the voice's queue is full again (or its source has stopped for good).
  static bool WaitRefilled(int32_t voice) {
    return test::WaitUntil([voice] {
      ALsource* src = SourceOf(voice);
      int32_t processed = 0, queued = 0, state = 0;
      alGetSourcei(src->id, AL_BUFFERS_PROCESSED, &processed);
      alGetSourcei(src->id, AL_BUFFERS_QUEUED, &queued);
      alGetSourcei(src->id, AL_SOURCE_STATE, &state);
      return state == AL_PLAYING && processed == 0 && queued == 2;
    });
  }
  // Renders frames in steps of at most one block's worth, refilled between steps.
  std::vector<int16_t> Stream(int32_t voice, int32_t frames, int32_t step) {
    std::vector<int16_t> left;
    while (frames > 0) {
      EXPECT_TRUE(WaitRefilled(voice));
      int32_t n = std::min(frames, step);
      std::vector<int16_t> part = Render(n);
      left.insert(left.end(), part.begin(), part.end());
      frames -= n;
    }
    return left;
  }
  // Left output of a centred voice at gain 1 for a mono sample.
  static int32_t Centre(int16_t sample) {
    return int32_t(float(sample) / 32768.0f * 0.70710678f * 32768.0f);
  }
  static void ExpectMatches(const std::vector<int16_t>& got, const std::vector<int16_t>& mono,
                            size_t from, size_t length) {
    size_t bad = 0;
    for (size_t k = 0; k < got.size(); ++k)
      if (std::abs(got[k] - Centre(mono[(from + k) % length])) > 1) ++bad;
    EXPECT_EQ(bad, 0u);
  }
};

TEST_F(OggStreamTest, CompressedVoicesPlayTheDecodedSamplesLoopAndSeek) {
  StartWith({OggFixture("sine_mono"), OggFixture("short_mono")}, 102);
  const std::vector<int16_t> mono = Decoded(0);
  ASSERT_EQ(mono.size(), 44100u);

  // Looping: the second pass over the sound continues from its first sample.
  int32_t voice = Audio_PlaySoundSimple(0, 1.0f, 1);
  ASSERT_GE(voice, kFirstVoiceId);
  std::vector<int16_t> out = Stream(voice, 50000, 4096);
  ExpectMatches(out, mono, 0, mono.size());
  EXPECT_NEAR(Audio_GetTrackPos(voice), (50000 - 44100) / 44100.0, 1e-3);

  // A seek restarts the stream there and the position follows.
  Audio_SoundSetTrackPosition(voice, 0.5f);
  EXPECT_TRUE(test::WaitUntil([voice] { return Audio_GetTrackPos(voice) <= 0.51f; }));
  out = Stream(voice, 8000, 4096);
  ExpectMatches(out, mono, 22050, mono.size());
  EXPECT_NEAR(Audio_GetTrackPos(voice), (22050 + 8000) / 44100.0, 1e-3);

  // A hard stop ends the channel; the update after that releases the voice.
  Audio_StopSound(voice);
  Audio_StopAll(true);
  EXPECT_TRUE(test::WaitUntil([voice] { return !VoiceOf(voice)->active; }, [] { Audio_Tick(); }));
}

TEST_F(OggStreamTest, AClipShorterThanABlockPlaysOnceAndItsVoiceIsReleased) {
  StartWith({OggFixture("short_mono")}, 102);
  int32_t voice = Audio_PlaySoundSimple(0, 1.0f, 0);
  ASSERT_GE(voice, kFirstVoiceId);
  ASSERT_TRUE(test::WaitUntil([voice] {
    int32_t state = 0;
    alGetSourcei(SourceOf(voice)->id, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }));
  // 3000 samples at 22050 Hz last about 6000 device frames; then silence.
  std::vector<int16_t> out = Render(8000);
  EXPECT_NE(out[100], 0);
  EXPECT_EQ(out[7000], 0);
  EXPECT_TRUE(VoiceOf(voice)->active);
  EXPECT_TRUE(test::WaitUntil([voice] { return !VoiceOf(voice)->active; }, [] { Audio_Tick(); }));
  EXPECT_FALSE(Audio_IsPlaying(voice));
}

TEST_F(OggStreamTest, VoiceSlotsMapOntoThreadGroupChannels) {
  StartWith({OggFixture("short_mono")}, 102);
  CSound* s = Audio_LookupSound(0);
  // Slot i is channel i / 4 of thread group i mod 4: sources 5 and 9 share group 1.
  EXPECT_EQ(OggStreams::PlaySound(5, s, false, 0, 1), 1);
  EXPECT_EQ(OggStreams::PlaySound(9, s, false, 0, 1), 2);
  EXPECT_EQ(OggStreams::PlaySound(-1, s, false, 0, 1), -1);
  // After an odd channel count the last two slots have no channel: an Ogg start is refused.
  Audio_ChannelNum(5);
  ASSERT_EQ(Audio_SourceCount(), 6);
  EXPECT_EQ(OggStreams::ChannelCount(), 4);
  EXPECT_EQ(OggStreams::PlaySound(3, s, false, 0, 1), 0);
  EXPECT_EQ(OggStreams::PlaySound(4, s, false, 0, 1), -1);
  for (int i = 0; i < 6; ++i) Audio_PlaySoundSimple(0, 1.0f, 0);
  int active = 0;
  for (int i = 0; i < Audio_VoiceCount(); ++i) active += Audio_VoiceAt(i)->active;
  EXPECT_EQ(active, 4);
}

TEST_F(OggStreamTest, BadDataEndsTheVoiceQuietlyWithTheThreadsText) {
  std::vector<uint8_t> cut = OggFixture("long_stereo");
  cut.resize(cut.size() / 40);
  StartWith({RandomBytes(), BrokenSetupHeader(), NotVorbisOgg(), {}, cut}, 102);
  std::vector<int32_t> voices;
  for (int32_t i = 0; i < 5; ++i) voices.push_back(Audio_PlaySoundSimple(i, 1.0f, 0));
  test::WaitUntil([&] {
    for (int32_t v : voices)
      if (VoiceOf(v) && VoiceOf(v)->active) return false;
    return true;
  }, [&] {
    Render(1024);
    Audio_Tick();
  });
  for (int32_t v : voices) EXPECT_FALSE(VoiceOf(v)->active) << v;
  EXPECT_NE(Log().find("): ov_open_callbacks error -13"), std::string::npos) << Log();
}

}  // namespace

namespace {

using namespace soundtest;

class SyncGroupTest : public OggTest {
 protected:
  // Waits until the group's source plays with both blocks queued again.
  static bool WaitQueued(int32_t group) {
    int32_t src = OggSync::SourceOf(group);
    return test::WaitUntil([src] {
      int32_t processed = 0, queued = 0, state = 0;
      alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
      alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
      alGetSourcei(src, AL_SOURCE_STATE, &state);
      return state == AL_PLAYING && processed == 0 && queued == 2;
    });
  }
};

TEST_F(SyncGroupTest, LoopingStreamsStayInLockStepAndTrackTheirPosition) {
  StartWith({OggFixture("sine_mono"), OggFixture("tone_mono")}, 102);
  std::vector<int16_t> a, b;
  for (int32_t i = 0; i < 2; ++i) {
    CSound copy = *Audio_LookupSound(i);
    int32_t id = DecompressOgg(&copy);
    const ALbuffer* buf = alcGetCurrentContext()->bufferById.at(id);
    (i == 0 ? a : b).assign(reinterpret_cast<const int16_t*>(buf->data),
                            reinterpret_cast<const int16_t*>(buf->data) + buf->size / 2);
    alDeleteBuffers(1, &id);
  }
  ASSERT_EQ(a.size(), 44100u);
  ASSERT_EQ(b.size(), 30000u);

  int32_t group = OggSync::Create(true);
  ASSERT_EQ(group, 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), 1);
  OggSync::Start(group);
  EXPECT_TRUE(OggSync::IsPlaying(group));
  std::vector<int16_t> out;
  while (out.size() < 70000) {
    ASSERT_TRUE(WaitQueued(group));
    std::vector<int16_t> part = Render(4096);
    out.insert(out.end(), part.begin(), part.end());
    if (out.size() == 4096 * 11) {  // 45056 frames: just past one second
      EXPECT_NEAR(OggSync::TrackPos(group), 45056 / 44100.0, 0.001);
    }
  }
  // The output is one fixed scale of the two streams summed, each wrapped at its own length.
  double num = 0, den = 0;
  for (size_t n = 0; n < out.size(); ++n) {
    double mix = double(a[n % a.size()]) + double(b[n % b.size()]);
    num += mix * out[n];
    den += mix * mix;
  }
  double scale = num / den;
  EXPECT_GT(scale, 0.5);
  double residual = 0;
  for (size_t n = 0; n < out.size(); ++n) {
    double mix = scale * (double(a[n % a.size()]) + double(b[n % b.size()]));
    residual += (out[n] - mix) * (out[n] - mix);
  }
  EXPECT_LT(std::sqrt(residual / double(out.size())), 3.0);

  // A second start while playing is reported once, and the group plays on.
  ClearLog();
  OggSync::Start(group);
  const std::string text = "OggSyncThread already playing, ignoring new play request\n";
  ASSERT_TRUE(test::WaitUntil([&] { return Log().find("): " + text) != std::string::npos; },
                              [] { Audio_Tick(); }))
      << Log();
  // A while on, it has still been reported once.
  for (int i = 0; i < 50; ++i) {
    Thread_Sleep(2);
    Audio_Tick();
  }
  std::string log = Log();
  EXPECT_EQ(log.find(text, log.find(text) + 1), std::string::npos);

  OggSync::Destroy(group);  // joins the thread
  EXPECT_EQ(OggSync::SourceOf(group), 0);
  EXPECT_EQ(OggSync::TrackPos(group), -1);
}

TEST_F(SyncGroupTest, CapacityAndBadIndices) {
  StartWith({OggFixture("short_mono")}, 102);
  int32_t group = OggSync::Create(false);
  for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), i);
  ClearLog();
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), -1);
  EXPECT_NE(Log().find("Too many sounds added to sync group, not adding this one.\n"),
            std::string::npos);
  OggSync::Start(group);
  for (int i = 0; i < 10; ++i) {
    Render(2048);
    Thread_Sleep(2);
    Audio_Tick();
  }
  // Unknown groups do nothing.
  for (int32_t bad : {-1, 1, 99}) {
    SCOPED_TRACE(bad);
    OggSync::Start(bad);
    OggSync::Stop(bad);
    OggSync::Pause(bad);
    OggSync::Resume(bad);
    OggSync::Destroy(bad);
    EXPECT_FALSE(OggSync::IsPlaying(bad));
    EXPECT_EQ(OggSync::TrackPos(bad), -1);
    EXPECT_EQ(Audio_PlayInSyncGroup(bad, 0), -1);
  }
  ClearLog();
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 999), -1);
  EXPECT_NE(Log().find("Error: no sound exists for soundid 999\n"), std::string::npos);
  OggSync::Destroy(group);
}

// What the overlay's kit was handed: text in its own colour (outline copies left out), quads.
struct OverlayRecord {
  struct Run {
    float x, y;
    uint32_t colour;
    std::string text;
  };
  static inline std::vector<Run> runs;
  static inline std::vector<DebugOverlayQuad> quads;
  static void Install() {
    runs.clear();
    quads.clear();
    DebugOverlayDrawKit& kit = DebugOverlay_DrawKit();
    kit.text = [](float x, float y, uint32_t colour, const char* text) {
      if (colour != 0xFF000000u) runs.push_back({x, y, colour, text});
      return 8.0f * float(std::strlen(text));
    };
    kit.textWidth = [](const char* text) { return 8.0f * float(std::strlen(text)); };
    kit.filledQuad = [](const DebugOverlayQuad& q) { quads.push_back(q); };
    kit.lineHeight = 12;
  }
  static const Run* Find(const std::string& prefix) {
    for (const Run& r : runs)
      if (r.text.rfind(prefix, 0) == 0) return &r;
    return nullptr;
  }
};

// The overlay's sync page (flag bit 5) for the selected group: its counts, a box per queued
// buffer with the play position, each slot's stream facts, coloured by the source's state.
TEST_F(SyncGroupTest, TheOverlaySyncPageShowsTheSelectedGroup) {
  StartWith({OggFixture("sine_mono"), OggFixture("tone_mono")}, 102);
  const DebugOverlayDrawKit saved = DebugOverlay_DrawKit();
  ASSERT_NE(saved.audioSyncPage, nullptr) << "the sound library draws the page";
  // Without a selected group only the count of groups made (over the process) shows.
  OggSync::SetDebug(-1);
  OverlayRecord::Install();
  DebugOverlay_DrawKit().audioSyncPage();
  ASSERT_EQ(OverlayRecord::runs.size(), 1u);
  const std::string prefix = "Audio Sync Count ";
  ASSERT_EQ(OverlayRecord::runs[0].text.rfind(prefix, 0), 0u);
  const std::string made = std::to_string(std::stoi(OverlayRecord::runs[0].text.substr(prefix.size())) + 1);
  int32_t group = OggSync::Create(true);
  ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
  ASSERT_EQ(Audio_PlayInSyncGroup(group, 1), 1);
  OggSync::Start(group);
  ASSERT_TRUE(WaitQueued(group));
  OggSync::SetDebug(group);
  // Two blocks of 8192 mono frames were mixed at the start: 16384 samples played.
  const std::string first = " bytes 1 channels 44100 hz synclen 44100 (16384)";
  auto draw = [&](const std::function<bool()>& until) {
    return test::WaitUntil(until, [] {
      OverlayRecord::Install();
      DebugOverlay_DrawKit().audioSyncPage();
    });
  };
  ASSERT_TRUE(draw([&] {
    const OverlayRecord::Run* r = OverlayRecord::Find("Channel 0 ");
    return r != nullptr && r->text.find(first) != std::string::npos;
  }));
  const OverlayRecord::Run* head = OverlayRecord::Find("Audio Sync Count");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->text, prefix + made + " Debug 0, 2 channels, 0 fails");
  EXPECT_EQ(head->colour, 0xFFFFFFFFu) << "playing";
  EXPECT_EQ(head->y, 100);
  const OverlayRecord::Run* queued = OverlayRecord::Find("2 buffers queued");
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(queued->x, 10 + 2 * 104);
  EXPECT_EQ(queued->y, 112);
  int32_t boxes = 0;
  for (const DebugOverlayQuad& q : OverlayRecord::quads)
    boxes += q.x1 - q.x0 == 100 && q.y0 == 112 ? 1 : 0;
  EXPECT_EQ(boxes, 2);
  const OverlayRecord::Run* c0 = OverlayRecord::Find("Channel 0 : sound0.ogg : ");
  const OverlayRecord::Run* c1 = OverlayRecord::Find("Channel 1 : sound1.ogg : ");
  const OverlayRecord::Run* c2 = OverlayRecord::Find("Channel 2 ");
  ASSERT_TRUE(c0 != nullptr && c1 != nullptr && c2 != nullptr);
  EXPECT_EQ(c0->y, 124);
  EXPECT_NE(c1->text.find(" bytes 1 channels 44100 hz synclen 30000 (16384)"), std::string::npos)
      << c1->text;
  EXPECT_EQ(c2->text, "Channel 2 : NULL : 0 bytes 0 channels 0 hz synclen 0 (0)");

  OggSync::Pause(group);
  EXPECT_TRUE(draw([] {
    const OverlayRecord::Run* r = OverlayRecord::Find("Audio Sync Count");
    return r != nullptr && r->colour == 0xFF00FFFFu;
  })) << "paused";

  // A selection that names no group shows the count only.
  OggSync::SetDebug(7);
  OverlayRecord::Install();
  DebugOverlay_DrawKit().audioSyncPage();
  ASSERT_EQ(OverlayRecord::runs.size(), 1u);
  EXPECT_EQ(OverlayRecord::runs[0].text, prefix + made);
  DebugOverlay_DrawKit() = saved;
  OggSync::Destroy(group);
}

}  // namespace

namespace {

// Captured samples reach scripts in byte buffers through kind-73 events; the capture input is
// SDL's disk driver reading a ramp from a file.
struct Captured {
  int32_t kind, channel, length;
  std::vector<int16_t> samples;
  bool bufferGone;
};
std::vector<Captured> g_captured;
void RecordCapture(int32_t kind, int32_t map, int32_t buffer) {
  CDS_Map* m = DsMap_Get(map);
  auto real = [&](const char* key) {
    MapEntry* e = m ? m->Find(RValue_String(key)) : nullptr;
    return e ? int32_t(e->value.real) : -999;
  };
  Captured c{kind, real("channel_index"), real("data_len"), {}, false};
  EXPECT_EQ(real("buffer_id"), buffer);
  if (IBuffer* b = Buffer_Get(buffer)) {
    c.samples.assign(reinterpret_cast<const int16_t*>(b->data),
                     reinterpret_cast<const int16_t*>(b->data) + b->usedSize / 2);
    Buffer_Delete(buffer);  // as the event queue does after the event
  }
  c.bufferGone = Buffer_Get(buffer) == nullptr;
  g_captured.push_back(std::move(c));
}

TEST_F(OggTest, RecordersDeliverCapturedSamplesInOrder) {
  std::vector<int16_t> input(64000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = int16_t(i % 30000 + 1);
  std::string file = dir_.file("mic.raw");
  test::WriteFile(file, std::string(reinterpret_cast<const char*>(input.data()), input.size() * 2));
  setenv("SDL_DISKAUDIOFILEIN", file.c_str(), 1);
  const char* old = std::getenv("SDL_AUDIODRIVER");
  std::string oldDriver = old ? old : "";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  Buffer_Init();
  Start(Game());
  g_captured.clear();
  Audio_SetAsyncBufferEventHook(&RecordCapture);

  int32_t count = Audio_GetRecorderCount();
  ASSERT_GE(count, 1);
  ClearLog();
  EXPECT_EQ(Audio_StartRecording(count), -1);  // one past the list
  EXPECT_NE(Log().find("audio_start_recording: device " + std::to_string(count) + " out of range\n"),
            std::string::npos);
  int32_t recorder = Audio_StartRecording(0);
  ASSERT_EQ(recorder, 0);
  EXPECT_EQ(Audio_StartRecording(0), -1);
  EXPECT_NE(Log().find("audio_start_recording: device 0 already recording\n"), std::string::npos);

  std::vector<int16_t> got;
  for (int i = 0; i < 3000 && got.size() < 12000; ++i) {
    Audio_Tick();
    for (const Captured& c : g_captured) got.insert(got.end(), c.samples.begin(), c.samples.end());
    for (const Captured& c : g_captured) {
      EXPECT_EQ(c.kind, 73);
      EXPECT_EQ(c.channel, recorder);
      EXPECT_GT(c.length, 1600 * 2);  // nothing is posted before 0.1 s of samples wait
      EXPECT_EQ(size_t(c.length), c.samples.size() * 2);
      EXPECT_TRUE(c.bufferGone);
    }
    g_captured.clear();
    Thread_Sleep(2);
  }
  EXPECT_EQ(Audio_StopRecording(recorder), 0);
  EXPECT_EQ(Audio_StopRecording(recorder), -1);
  Audio_SetAsyncBufferEventHook(nullptr);
  unsetenv("SDL_DISKAUDIOFILEIN");
  if (old) setenv("SDL_AUDIODRIVER", oldDriver.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");

  // From the first captured sound on, the samples follow the input in order.
  size_t first = 0;
  while (first < got.size() && got[first] == 0) ++first;
  ASSERT_LT(first + 4000, got.size());
  size_t offset = size_t(got[first] - 1);
  for (size_t i = 0; i < 4000 && offset + i < input.size(); ++i)
    ASSERT_EQ(got[first + i], input[offset + i]) << i;
  Audio_Shutdown();
  Buffer_Shutdown();
}

}  // namespace
