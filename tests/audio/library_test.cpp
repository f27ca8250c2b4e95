// The library's entry points and the WAV reader.
#include <functional>

#include "audio_fixture.h"

namespace {

using test::AudioFixture;
using test::BuildWav;
using test::Bytes16;
using test::WavSpec;

class LibraryTest : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    OpenBuffer();
  }
};

TEST_F(LibraryTest, EntryPointCases) {
  std::vector<int16_t> tone(64, 1000);
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"pitch below the floor stores 0.001",
       [&] {
         int32_t s = Source(0);
         alSourcef(s, AL_PITCH, 0.0005f);
         float pitch = 0;
         alGetSourcef(s, AL_PITCH, &pitch);
         EXPECT_FLOAT_EQ(pitch, 0.001f);
         EXPECT_EQ(alGetError(), 0);
       }},
      {"negative gain is refused and the gain kept",
       [&] {
         int32_t s = Source(0);
         alSourcef(s, AL_GAIN, 0.25f);
         alSourcef(s, AL_GAIN, -1.0f);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         EXPECT_FLOAT_EQ(Find(s)->gain, 0.25f);
       }},
      {"gain reads the last mix's gain until the next mix",
       [&] {
         int32_t s = Source(Buffer(AL_FORMAT_MONO16, 44100, tone));
         alSourcePlay(s);
         alSourcef(s, AL_GAIN, 0.5f);
         float gain = 0;
         alGetSourcef(s, AL_GAIN, &gain);
         EXPECT_FLOAT_EQ(gain, 1.0f);
         Render16(16);
         alGetSourcef(s, AL_GAIN, &gain);
         EXPECT_FLOAT_EQ(gain, 0.5f);
       }},
      {"a buffer can not be set on a playing source",
       [&] {
         int32_t b = Buffer(AL_FORMAT_MONO16, 44100, tone);
         int32_t s = Source(b);
         alSourcePlay(s);
         alSourcei(s, AL_BUFFER, b);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
       }},
      {"unqueueing more than were processed moves nothing",
       [&] {
         int32_t ids[2] = {Buffer(AL_FORMAT_MONO16, 44100, tone),
                           Buffer(AL_FORMAT_MONO16, 44100, tone)};
         int32_t s = Source(0);
         alSourceQueueBuffers(s, 2, ids);
         Find(s)->processed = 1;
         int32_t out[2] = {0, 0};
         alSourceUnqueueBuffers(s, 2, out);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         int32_t queued = 0;
         alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
         EXPECT_EQ(queued, 2);
         EXPECT_EQ(out[0], 0);
         alSourceUnqueueBuffers(s, 1, out);
         EXPECT_EQ(out[0], ids[0]);
         alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
         EXPECT_EQ(queued, 1);
       }},
      {"distance model range",
       [&] {
         alDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED + 1);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alDistanceModel(0);
         EXPECT_EQ(alGetError(), 0);
         alDistanceModel(AL_LINEAR_DISTANCE);
         EXPECT_EQ(context_->distanceModel, AL_LINEAR_DISTANCE);
       }},
      {"reading a missing id names the error",
       [&] {
         float f = 0;
         int32_t i = 0;
         alGetSourcef(99999, AL_PITCH, &f);
         EXPECT_EQ(alGetError(), AL_INVALID_NAME);
         alGetSourcei(99999, AL_SOURCE_STATE, &i);
         EXPECT_EQ(alGetError(), AL_INVALID_NAME);
         alGetBufferi(99999, AL_FREQUENCY, &i);
         EXPECT_EQ(alGetError(), AL_INVALID_NAME);
         alSourcef(99999, AL_GAIN, 0.5f);  // writes to a missing id are silent
         EXPECT_EQ(alGetError(), 0);
       }},
      {"alGetError clears the error",
       [&] {
         alListenerf(AL_GAIN, -1);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         EXPECT_EQ(alGetError(), 0);
       }},
      {"a deleted source's id comes back",
       [&] {
         int32_t s = Source(0);
         alDeleteSources(1, &s);
         int32_t again = 0;
         alGenSources(1, &again);
         EXPECT_EQ(again, s);
       }},
      {"buffer bytes are referenced, not copied",
       [&] {
         int32_t b = Buffer(AL_FORMAT_MONO16, 44100, tone);
         EXPECT_EQ(context_->bufferById.at(b)->data,
                   reinterpret_cast<const uint8_t*>(keep_.back()->data()));
       }},
      {"buffer data refuses a rate of 0 and a partial frame",
       [&] {
         int32_t b = 0;
         alGenBuffers(1, &b);
         alBufferData(b, AL_FORMAT_MONO16, tone.data(), 128, 0);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alBufferData(b, AL_FORMAT_STEREO16, tone.data(), 6, 44100);
         EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
         alBufferData(b, AL_FORMAT_QUAD16, tone.data(), 128, 44100);
         EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
         EXPECT_EQ(context_->bufferById.at(b)->length, 0u);
       }},
      {"deleting a buffer a playing source and a queue hold leaves both safe",
       [&] {
         std::vector<int16_t> samples(4096, 3000);
         int32_t shared = Buffer(AL_FORMAT_MONO16, 44100, samples);
         int32_t other = Buffer(AL_FORMAT_MONO16, 44100, samples);
         int32_t playing = Source(shared);
         int32_t queued = Source(0);
         int32_t ids[2] = {other, shared};
         alSourceQueueBuffers(queued, 2, ids);
         alSourcePlay(playing);
         alSourcePlay(queued);
         Render16(64);
         alDeleteBuffers(1, &shared);
         EXPECT_FALSE(alIsBuffer(shared));
         EXPECT_EQ(State(playing), AL_STOPPED);
         int32_t count = 0;
         alGetSourcei(queued, AL_BUFFERS_QUEUED, &count);
         EXPECT_EQ(count, 1);
         EXPECT_EQ(State(queued), AL_PLAYING);
         Render16(8192);  // the queue runs out past where the freed buffer was
         EXPECT_EQ(State(queued), AL_STOPPED);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    alGetError();
  }
}

TEST_F(LibraryTest, WavImagesGiveFormatRateAndLength) {
  struct Case {
    uint16_t channels, bits;
    int32_t frames;
  };
  for (Case c : {Case{1, 8, 100}, Case{1, 16, 100}, Case{2, 8, 50}, Case{2, 16, 25}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
    WavSpec spec;
    spec.channels = c.channels;
    spec.bits = c.bits;
    spec.rate = 11025;
    spec.data.assign(size_t(c.frames) * c.channels * c.bits / 8, 0x40);
    std::vector<uint8_t> image = BuildWav(spec);
    int32_t id = alBufferFromWav(image.data(), int32_t(image.size()));
    ASSERT_NE(id, 0);
    int32_t v = 0;
    alGetBufferi(id, AL_CHANNELS, &v);
    EXPECT_EQ(v, c.channels);
    alGetBufferi(id, AL_BITS, &v);
    EXPECT_EQ(v, c.bits);
    alGetBufferi(id, AL_FREQUENCY, &v);
    EXPECT_EQ(v, 11025);
    EXPECT_EQ(context_->bufferById.at(id)->length, uint32_t(c.frames));
  }
}

TEST_F(LibraryTest, WavChunksBeforeTheFormatAndRefusedFormats) {
  WavSpec base;
  base.data = Bytes16({1, 2, 3, 4});
  struct Case {
    const char* name;
    std::function<void(WavSpec&)> change;
    bool parses;
  };
  const Case cases[] = {
      {"LIST before fmt", [](WavSpec& s) { s.extraTag = "LIST"; s.extraBytes.assign(12, 'x'); },
       true},
      {"odd chunk with its pad byte", [](WavSpec& s) { s.extraTag = "junk"; s.extraBytes.assign(3, 7); },
       true},
      {"float samples", [](WavSpec& s) { s.formatTag = 3; s.bits = 32; }, false},
      {"24-bit samples", [](WavSpec& s) { s.bits = 24; s.data.resize(6); }, false},
      {"rate 0", [](WavSpec& s) { s.rate = 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavSpec spec = base;
    c.change(spec);
    std::vector<uint8_t> image = BuildWav(spec);
    int32_t id = alBufferFromWav(image.data(), int32_t(image.size()));
    EXPECT_EQ(id != 0, c.parses);
    if (id) {
      EXPECT_EQ(context_->bufferById.at(id)->length, 4u);
    }
  }
}

TEST_F(LibraryTest, EveryPrefixOfAWavImageIsSafe) {
  WavSpec spec;
  spec.extraTag = "LIST";
  spec.extraBytes.assign(5, 'y');
  spec.data = Bytes16({10, -20, 30, -40, 50});
  std::vector<uint8_t> image = BuildWav(spec);
  for (size_t n = 0; n <= image.size(); ++n) {
    // An exactly sized copy, so a read past the end trips the address sanitizer.
    std::vector<uint8_t> prefix(image.begin(), image.begin() + n);
    WavInfo info;
    bool ok = KZOpenAL_ParseWav(prefix.empty() ? nullptr : prefix.data(), int32_t(n), &info);
    if (n < image.size()) {
      EXPECT_FALSE(ok) << n;
    } else {
      ASSERT_TRUE(ok);
      EXPECT_EQ(info.size, 10);
      EXPECT_EQ(info.frequency, 22050);
    }
  }
}

}  // namespace
