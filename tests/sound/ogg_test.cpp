// Ogg decoding: the in-memory data source, decode on load against the encoded source tone, the
// stream facts of compressed sounds, and bad Ogg data on every path that opens it.
#include <ogg/ogg.h>

#include <cmath>
#include <cstdio>

#include "sound/ogg.h"
#include "sound_fixture.h"
#include "support/temp_dir.h"

namespace {

using soundtest::SoundFixture;

std::vector<uint8_t> OggFixture(const std::string& name) {
  std::string text = test::ReadFile(std::string(OGG_FIXTURE_DIR) + "/" + name + ".ogg");
  EXPECT_FALSE(text.empty()) << name;
  return {text.begin(), text.end()};
}

// Sample n of the encoder's tone (the encoder's own formula and amplitude).
double Tone(double hz, int32_t rate, size_t n) {
  return std::round(12000.0 * std::sin(6.283185307179586 * hz * double(n) / double(rate)));
}

TEST(OggMemorySourceTest, SeekMovesWithinTheDataAndRefusesTheRest) {
  uint8_t bytes[100] = {};
  struct Case {
    const char* what;
    int64_t start, offset;
    int whence;
    int result;
    int64_t position;
  };
  const Case cases[] = {
      {"set", 50, 10, SEEK_SET, 0, 10},
      {"current", 10, 5, SEEK_CUR, 0, 15},
      {"end back", 0, -20, SEEK_END, 0, 80},
      {"end", 0, 0, SEEK_END, 0, 100},
      {"negative set", 30, -1, SEEK_SET, -1, 30},
      {"negative current", 5, -6, SEEK_CUR, -1, 5},
      {"past the end", 0, 101, SEEK_SET, -1, 100},
      {"past the end from end", 0, 1, SEEK_END, -1, 100},
      {"overflowing current", 10, INT64_MAX, SEEK_CUR, -1, 100},
      {"unknown whence", 10, 0, 7, -1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OggMemorySource m{bytes, 100, c.start};
    EXPECT_EQ(OggMemory_Seek(&m, c.offset, c.whence), c.result);
    EXPECT_EQ(m.position, c.position);
    EXPECT_EQ(OggMemory_Tell(&m), long(c.position));
  }
}

TEST(OggMemorySourceTest, ReadCopiesWhatIsLeftAndAdvances) {
  uint8_t bytes[10];
  for (int i = 0; i < 10; ++i) bytes[i] = uint8_t(i);
  OggMemorySource m{bytes, 10, 6};
  uint8_t out[16] = {};
  EXPECT_EQ(OggMemory_Read(out, 2, 8, &m), 4u);  // 16 asked, 4 left
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[3], 9);
  EXPECT_EQ(m.position, 10);
  EXPECT_EQ(OggMemory_Read(out, 1, 4, &m), 0u);
  EXPECT_EQ(OggMemory_Read(out, SIZE_MAX, 2, &m), 0u);  // no overflow in size x count
}

class OggTest : public SoundFixture {
 protected:
  // A game whose sounds are the given entries, each of the given kind.
  void StartWith(const std::vector<std::vector<uint8_t>>& entries, int32_t kind) {
    builder::GameDataBuilder b = Game();
    b.audio.clear();
    b.sounds.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
      b.audio.push_back(entries[i]);
      b.sounds.push_back({.name = "snd_" + std::to_string(i), .kind = kind,
                          .file_name = "sound" + std::to_string(i) + ".ogg",
                          .data_index = int32_t(i)});
    }
    b.group_audio.clear();
    Start(b);
  }
  static const ALbuffer* BufferOf(int32_t sound) {
    const CSound* s = Audio_LookupSound(sound);
    if (!s || s->libraryBuffer == 0) return nullptr;
    return alcGetCurrentContext()->bufferById.at(s->libraryBuffer);
  }
};

TEST_F(OggTest, DecodeOnLoadGivesTheWholeToneWithinTheCodecError) {
  StartWith({OggFixture("sine_mono"), OggFixture("sine_stereo"), OggFixture("short_mono")}, 103);
  struct Case {
    int32_t sound, channels, rate, frames;
    double hz[2];
  };
  const Case cases[] = {{0, 1, 44100, 44100, {440, 440}},
                        {1, 2, 44100, 44100, {440, 660}},
                        {2, 1, 22050, 3000, {330, 330}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    const ALbuffer* b = BufferOf(c.sound);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->format, c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    EXPECT_EQ(b->frequency, c.rate);
    ASSERT_EQ(b->size, uint32_t(c.frames * c.channels * 2));
    double error = 0, signal = 0;
    for (size_t n = 0; n < size_t(c.frames); ++n)
      for (int32_t ch = 0; ch < c.channels; ++ch) {
        int16_t got;
        std::memcpy(&got, b->data + (n * size_t(c.channels) + size_t(ch)) * 2, 2);
        double want = Tone(c.hz[ch], c.rate, n);
        error += (got - want) * (got - want);
        signal += want * want;
      }
    EXPECT_LT(std::sqrt(error / signal), 0.02);  // lossy, but well under 2% of the tone
    EXPECT_NEAR(Audio_SoundLength(c.sound), double(c.frames) / c.rate, 1e-4);
  }
  EXPECT_NE(Log().find("Decoding ogg sound1.ogg ...\n"), std::string::npos);
  EXPECT_EQ(Log().find("unexpected decompressed size"), std::string::npos);
}

TEST_F(OggTest, CompressedSoundsReportTheirStreamFacts) {
  StartWith({OggFixture("sine_stereo"), OggFixture("short_mono")}, 102);
  EXPECT_NEAR(Audio_SoundLength(0), 1.0, 1e-4);
  EXPECT_NEAR(Audio_SoundLength(1), 3000.0 / 22050.0, 1e-4);
  const CSound* s = Audio_LookupSound(0);
  EXPECT_EQ(s->libraryBuffer, 0);  // kept compressed
  EXPECT_EQ(s->channels, 2);
  EXPECT_EQ(s->sampleRate, 44100);
  EXPECT_EQ(s->totalSamples, 44100);
}

// An Ogg stream whose first packet is not a Vorbis header.
std::vector<uint8_t> NotVorbisOgg() {
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  unsigned char head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
  ogg_packet p{};
  p.packet = head;
  p.bytes = sizeof head;
  p.b_o_s = 1;
  ogg_stream_packetin(&os, &p);
  std::vector<uint8_t> out;
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
  ogg_stream_clear(&os);
  return out;
}

// The setup header holds the codebooks; breaking the first codebook's sync word spoils it.
std::vector<uint8_t> BrokenSetupHeader() {
  std::vector<uint8_t> bytes = OggFixture("sine_mono");
  const char kSetup[] = "\x05vorbis";
  auto at = std::search(bytes.begin(), bytes.end(), kSetup, kSetup + 7);
  EXPECT_NE(at, bytes.end());
  if (at != bytes.end()) *(at + 8) ^= 0xff;  // 'B' of "BCV" after the codebook count
  return bytes;
}

std::vector<uint8_t> RandomBytes() {
  std::vector<uint8_t> bytes(5000);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

TEST_F(OggTest, BadDataDecodesToNothingAndSaysSo) {
  std::vector<uint8_t> cut = OggFixture("long_stereo");
  cut.resize(cut.size() / 2);  // about half of its audio pages
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;  // the headers are whole: what is there decodes
  };
  const Case cases[] = {{"random bytes", RandomBytes(), false},
                        {"cut off", cut, true},
                        {"broken setup header", BrokenSetupHeader(), false},
                        {"not vorbis", NotVorbisOgg(), false},
                        {"empty", {}, false}};
  std::vector<std::vector<uint8_t>> entries;
  for (const Case& c : cases) entries.push_back(c.bytes);
  StartWith(entries, 103);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    std::string name = "sound" + std::to_string(i) + ".ogg";
    bool refused = Log().find(" opening ogg stream for " + name + "\n") != std::string::npos;
    EXPECT_EQ(refused, !cases[i].opens);
    const ALbuffer* b = BufferOf(int32_t(i));
    EXPECT_EQ(b != nullptr, cases[i].opens);
    if (b) {
      EXPECT_GT(b->size, 44100u * 4 * 20);
      EXPECT_LT(b->size, 44100u * 4 * 40);
      continue;
    }
    // A sound that does not decode still plays, silently, and its voice ends.
    int32_t voice = Audio_PlaySoundSimple(int32_t(i), 1.0f, 0);
    EXPECT_GE(voice, kFirstVoiceId);
    for (int k = 0; k < 70; ++k) Frame();
    EXPECT_FALSE(Audio_IsPlaying(voice));
  }
}

}  // namespace

namespace {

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
    for (int i = 0; i < 2000; ++i) {
      ALsource* src = SourceOf(voice);
      int32_t processed = 0, queued = 0, state = 0;
      alGetSourcei(src->id, AL_BUFFERS_PROCESSED, &processed);
      alGetSourcei(src->id, AL_BUFFERS_QUEUED, &queued);
      alGetSourcei(src->id, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING && processed == 0 && queued == 2) return true;
      Thread_Sleep(1);
    }
    return false;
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
  for (int i = 0; i < 2000 && Audio_GetTrackPos(voice) > 0.51f; ++i) Thread_Sleep(1);
  out = Stream(voice, 8000, 4096);
  ExpectMatches(out, mono, 22050, mono.size());
  EXPECT_NEAR(Audio_GetTrackPos(voice), (22050 + 8000) / 44100.0, 1e-3);

  // A hard stop ends the channel; the update after that releases the voice.
  Audio_StopSound(voice);
  Audio_StopAll(true);
  for (int i = 0; i < 2000 && VoiceOf(voice)->active; ++i) {
    Thread_Sleep(1);
    Audio_Tick();
  }
  EXPECT_FALSE(VoiceOf(voice)->active);
}

TEST_F(OggStreamTest, AClipShorterThanABlockPlaysOnceAndItsVoiceIsReleased) {
  StartWith({OggFixture("short_mono")}, 102);
  int32_t voice = Audio_PlaySoundSimple(0, 1.0f, 0);
  ASSERT_GE(voice, kFirstVoiceId);
  ASSERT_TRUE([&] {
    for (int i = 0; i < 2000; ++i) {
      int32_t state = 0;
      alGetSourcei(SourceOf(voice)->id, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING) return true;
      Thread_Sleep(1);
    }
    return false;
  }());
  // 3000 samples at 22050 Hz last about 6000 device frames; then silence.
  std::vector<int16_t> out = Render(8000);
  EXPECT_NE(out[100], 0);
  EXPECT_EQ(out[7000], 0);
  EXPECT_TRUE(VoiceOf(voice)->active);
  for (int i = 0; i < 2000 && VoiceOf(voice)->active; ++i) {
    Thread_Sleep(1);
    Audio_Tick();
  }
  EXPECT_FALSE(VoiceOf(voice)->active);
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
  for (int i = 0; i < 3000; ++i) {
    bool any = false;
    for (int32_t v : voices) any = any || (VoiceOf(v) && VoiceOf(v)->active);
    if (!any) break;
    Render(1024);
    Thread_Sleep(1);
    Audio_Tick();
  }
  for (int32_t v : voices) EXPECT_FALSE(VoiceOf(v)->active) << v;
  EXPECT_NE(Log().find("): ov_open_callbacks error -13"), std::string::npos) << Log();
}

}  // namespace
