// Mixer exactness on the buffer device: rendered samples against values worked out by hand from
// the mixing rules (linear interpolation, gains, panning, ramps, start offsets, clamping).
#include <cmath>
#include <limits>

#include "audio_fixture.h"

namespace {

using test::AudioFixture;

constexpr float kHalfRoot2 = 0.70710678f;

class MixerTest : public AudioFixture {};

TEST_F(MixerTest, HalfRateMonoStepsByHalfAFrameAndInterpolates) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  std::vector<int16_t> samples = {0, 1000, -2000, 3000, 4000, -6000, 8000, 100};
  int32_t s = Source(Buffer(AL_FORMAT_MONO16, 22050, samples));
  alSourcePlay(s);
  std::vector<int16_t> out = Render16(14);
  std::vector<int16_t> expect;
  for (size_t i = 0; i + 1 < samples.size(); ++i) {
    expect.push_back(samples[i]);
    expect.push_back(int16_t((samples[i] + samples[i + 1]) / 2));
  }
  for (size_t k = 0; k < expect.size(); ++k) {
    EXPECT_EQ(out[2 * k], expect[k]) << k;
    EXPECT_EQ(out[2 * k + 1], expect[k]) << k;
  }
  EXPECT_EQ(Find(s)->framePos, 7u);
  EXPECT_EQ(Find(s)->fraction, 0u);
}

TEST_F(MixerTest, GainsPanningAndClamping) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  // A relative source at the listener: no direction, so each channel gets gain / sqrt(2).
  int32_t centre = Source(Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(8, 16384)), false);
  alSourcef(centre, AL_GAIN, 0.5f);
  alSourcePlay(centre);
  std::vector<int16_t> out = Render16(4);
  int16_t want = int16_t(0.5f * kHalfRoot2 * 0.5f * 32768.0f);
  EXPECT_NEAR(out[0], want, 1);
  EXPECT_NEAR(out[1], want, 1);
  alSourceStop(centre);

  // To the listener's left (default orientation): only the left channel.
  int32_t left = Source(Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(8, 8192)), false);
  alSourcei(left, AL_SOURCE_RELATIVE, 0);
  alSourcei(left, AL_DISTANCE_MODEL_SOURCE, 0);
  alSource3f(left, AL_POSITION, -10, 0, 0);
  alSourcePlay(left);
  out = Render16(4);
  EXPECT_EQ(out[0], 8192);
  EXPECT_EQ(out[1], 0);
  alSourceStop(left);

  // Two full-scale contributions: 1.5 clamps to 32767 and -1.5 to -32768.
  std::vector<int16_t> loud = {24576, -24576};
  int32_t a = Source(Buffer(AL_FORMAT_MONO16, 44100, loud));
  int32_t b = Source(Buffer(AL_FORMAT_MONO16, 44100, loud));
  alSourcePlay(a);
  alSourcePlay(b);
  out = Render16(2);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[2], -32768);
}

TEST_F(MixerTest, FloatOutputIsCopiedUnclamped) {
  ALCdevice_buffer* device = OpenBuffer(AL_FORMAT_STEREO_FLOAT32, 44100);
  std::vector<int16_t> loud = {24576, 24576};
  alSourcePlay(Source(Buffer(AL_FORMAT_MONO16, 44100, loud)));
  alSourcePlay(Source(Buffer(AL_FORMAT_MONO16, 44100, loud)));
  device->Render(1);
  float v[2];
  std::memcpy(v, device->output.data(), sizeof v);
  EXPECT_FLOAT_EQ(v[0], 1.5f);
  EXPECT_FLOAT_EQ(v[1], 1.5f);
}

TEST_F(MixerTest, SourceGainRules) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  struct Case {
    const char* name;
    int32_t model;
    float ref, max, rolloff, x;
    float dir[3];
    float inner, outer, outerGain, minGain, maxGain;
    float gain;  // expected, before panning (direct sources get it on every channel)
  };
  constexpr float kBig = 3.402823466e38f;
  const Case cases[] = {
      {"no model", 0, 1, kBig, 1, 2, {0, 0, 0}, 360, 360, 0, 0, 1, 1.0f},
      {"inverse", AL_INVERSE_DISTANCE, 1, kBig, 1, 2, {0, 0, 0}, 360, 360, 0, 0, 1, 0.5f},
      {"inverse without a reference", AL_INVERSE_DISTANCE, 0, kBig, 1, 2, {0, 0, 0}, 360, 360, 0,
       0, 1, 1.0f},
      {"inverse clamped to max", AL_INVERSE_DISTANCE_CLAMPED, 1, 1.5f, 1, 2, {0, 0, 0}, 360, 360,
       0, 0, 1, 1.0f / 1.5f},
      {"inverse clamped, ref above max", AL_INVERSE_DISTANCE_CLAMPED, 3, 2, 1, 2, {0, 0, 0}, 360,
       360, 0, 0, 1, 1.0f},
      {"linear", AL_LINEAR_DISTANCE, 1, 11, 1, 6, {0, 0, 0}, 360, 360, 0, 0, 1, 0.5f},
      {"linear past max", AL_LINEAR_DISTANCE, 1, 11, 1, 20, {0, 0, 0}, 360, 360, 0, 0, 1, 0.0f},
      {"linear clamped below ref", AL_LINEAR_DISTANCE_CLAMPED, 1, 11, 1, 0.5f, {0, 0, 0}, 360,
       360, 0, 0, 1, 1.0f},
      {"exponent", AL_EXPONENT_DISTANCE, 1, kBig, 2, 4, {0, 0, 0}, 360, 360, 0, 0, 1, 0.0625f},
      {"exponent clamped", AL_EXPONENT_DISTANCE_CLAMPED, 1, 2, 2, 4, {0, 0, 0}, 360, 360, 0, 0, 1,
       0.25f},
      {"cone facing away", 0, 1, kBig, 1, 2, {1, 0, 0}, 90, 180, 0.5f, 0, 1, 0.5f},
      {"cone half way", 0, 1, kBig, 1, 2, {1, 0, 1}, 90, 180, 0.5f, 0, 1, 0.75f},
      {"cone facing the listener", 0, 1, kBig, 1, 2, {-1, 0, 0}, 90, 180, 0.5f, 0, 1, 1.0f},
      {"outside the outer cone", 0, 1, kBig, 1, 2, {1, 0, 0}, 30, 60, 0.25f, 0, 1, 0.25f},
      {"max gain", 0, 1, kBig, 1, 2, {0, 0, 0}, 360, 360, 0, 0, 0.3f, 0.3f},
      {"min gain", AL_INVERSE_DISTANCE, 1, kBig, 1, 2, {0, 0, 0}, 360, 360, 0, 0.8f, 1, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ALsource s;
    s.relative = true;
    s.direct = true;
    s.distanceModel = c.model;
    s.referenceDistance = c.ref;
    s.maxDistance = c.max;
    s.rolloffFactor = c.rolloff;
    s.position[0] = c.x;
    std::memcpy(s.direction, c.dir, sizeof c.dir);
    s.coneInnerAngle = c.inner;
    s.coneOuterAngle = c.outer;
    s.coneOuterGain = c.outerGain;
    s.minGain = c.minGain;
    s.maxGain = c.maxGain;
    float gains[kSpeakerChannelCount];
    float ratio = 0;
    CMutexGuard guard(context_->lock);
    KZOpenAL_ComputeSourceGains_Locked(&s, context_, device_, 1.0f, gains, &ratio);
    EXPECT_NEAR(gains[0], c.gain, 1e-5);
    EXPECT_NEAR(gains[1], c.gain, 1e-5);
    EXPECT_FLOAT_EQ(ratio, 1.0f);
  }

  // Doppler: a source at 10 to the right, closing in; the listener gain scales everything.
  struct Doppler {
    const char* name;
    float velocity, factor, ratio;
  };
  const Doppler doppler[] = {
      {"approaching at a tenth of sound", -34.33f, 1, 343.3f / (343.3f - 34.33f)},
      {"Doppler off", -34.33f, 0, 1.0f},
      {"faster than sound is held below it", -1000.0f, 1, 343.3f},
      {"receding", 34.33f, 1, 343.3f / (343.3f + 34.33f)},
  };
  context_->listener.gain = 0.5f;
  for (const Doppler& d : doppler) {
    SCOPED_TRACE(d.name);
    ALsource s;
    s.relative = true;
    s.distanceModel = 0;
    s.position[0] = 10;
    s.velocity[0] = d.velocity;
    s.dopplerFactor = d.factor;
    float gains[kSpeakerChannelCount];
    float ratio = 0;
    CMutexGuard guard(context_->lock);
    KZOpenAL_ComputeSourceGains_Locked(&s, context_, device_, 1.0f, gains, &ratio);
    EXPECT_NEAR(ratio, d.ratio, d.ratio * 1e-5);
    EXPECT_NEAR(gains[1], 0.5f, 1e-6);  // fully right, times the listener gain
    EXPECT_NEAR(gains[0], 0.0f, 1e-6);
  }
}

TEST_F(MixerTest, PanningTableForEveryArrangement) {
  const float h = kHalfRoot2;
  const float c675 = 0.38268343f, s675 = 0.92387953f;
  struct Case {
    int32_t format;
    float at[4][kSpeakerChannelCount];  // gains by channel id at positions 0, 128, 256, 384
  };
  const Case cases[] = {
      {AL_FORMAT_MONO16, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
      {AL_FORMAT_STEREO16, {{h, h}, {0, 1}, {h, h}, {1, 0}}},
      {AL_FORMAT_QUAD16,
       {{h, h}, {0, h, 0, 0, 0, h}, {0, 0, 0, 0, h, h}, {h, 0, 0, 0, h, 0}}},
      {AL_FORMAT_51CHN16,
       {{0, 0, 1}, {0, c675, 0, 0, 0, s675}, {0, 0, 0, 0, h, h}, {c675, 0, 0, 0, s675, 0}}},
      {AL_FORMAT_61CHN16,
       {{0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}}},
      {AL_FORMAT_71CHN16,
       {{0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, h, h}, {0, 0, 0, 0, 0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    ALCdevice_struct device;
    device.format = c.format;
    KZOpenAL_SetSpeakerArrangement(&device);
    EXPECT_EQ(device.channels, KZOpenAL_FormatChannels(c.format));
    for (int p = 0; p < 4; ++p) {
      for (int ch = 0; ch < kSpeakerChannelCount; ++ch) {
        EXPECT_NEAR(device.panning[size_t(p * 128) * kSpeakerChannelCount + ch], c.at[p][ch],
                    1e-5)
            << "format 0x" << std::hex << c.format << std::dec << " position " << p * 128
            << " channel " << ch;
      }
    }
  }
}

TEST_F(MixerTest, GainChangesRampOverOneBlockButNotAtStart) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  int32_t s = Source(Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(64, 16384)));
  alSourcei(s, AL_LOOPING, 1);
  alSourcef(s, AL_GAIN, 0.5f);
  alSourcePlay(s);
  std::vector<int16_t> out = Render16(256);
  EXPECT_EQ(out[0], 8192);  // just started: the new gain at once
  EXPECT_EQ(out[511], 8192);
  alSourcef(s, AL_GAIN, 1.0f);
  Render16(256);
  alSourcef(s, AL_GAIN, 0.0f);
  out = Render16(256);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(out[2 * k], 16384 - 64 * k) << k;
  out = Render16(256);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[511], 0);
}

TEST_F(MixerTest, BufferEndsLoopsAndQueues) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[i] = int16_t(100 + i);
  int32_t once = Source(Buffer(AL_FORMAT_MONO16, 44100, ramp));
  alSourcePlay(once);
  std::vector<int16_t> out = Render16(256);
  EXPECT_EQ(out[2 * 99], 199);
  EXPECT_EQ(out[2 * 100], 0);
  EXPECT_EQ(out[2 * 255], 0);
  EXPECT_EQ(State(once), AL_STOPPED);
  EXPECT_EQ(Find(once)->framePos, 0u);

  int32_t loop = Source(Buffer(AL_FORMAT_MONO16, 44100, ramp));
  alSourcei(loop, AL_LOOPING, 1);
  alSourcePlay(loop);
  out = Render16(256);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(out[2 * k], 100 + k % 100) << k;
  EXPECT_EQ(Find(loop)->framePos, 56u);
  alSourceStop(loop);

  int32_t queue = Source(0);
  int32_t ids[2] = {Buffer(AL_FORMAT_MONO16, 44100, ramp),
                    Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(100, -5))};
  alSourceQueueBuffers(queue, 2, ids);
  alSourcePlay(queue);
  out = Render16(150);
  EXPECT_EQ(out[2 * 99], 199);
  EXPECT_EQ(out[2 * 100], -5);
  EXPECT_EQ(out[2 * 149], -5);
  int32_t processed = 0;
  alGetSourcei(queue, AL_BUFFERS_PROCESSED, &processed);
  EXPECT_EQ(processed, 1);
  EXPECT_EQ(Find(queue)->current->id, ids[1]);
  EXPECT_EQ(Find(queue)->framePos, 50u);
}

TEST_F(MixerTest, QueueOfMixedFormatsNeverReadsPastABuffer) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  int32_t s = Source(0);
  // Exactly sized sample storage: a stereo read of the mono buffer would leave it.
  int32_t ids[2] = {Buffer(AL_FORMAT_STEREO16, 44100, std::vector<int16_t>(200, 300)),
                    Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(10, 700))};
  alSourceQueueBuffers(s, 2, ids);
  alSourcePlay(s);
  std::vector<int16_t> out = Render16(150);
  EXPECT_EQ(out[2 * 99], 300);
  EXPECT_EQ(out[2 * 100], 0);  // the mono buffer is not read with the stereo layout
  EXPECT_EQ(State(s), AL_STOPPED);
}

TEST_F(MixerTest, StartBetweenBlocksBeginsPartWayIn) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  Render16(256);  // the last mix is now
  KZOpenAL_SetFrameTime(uint64_t(kStartTime + 1000));
  int32_t s = Source(Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(1000, 777)));
  alSourcePlay(s);
  std::vector<int16_t> out = Render16(256);
  // 1 ms after the last mix at 44.1 kHz: 44 frames in.
  EXPECT_EQ(out[2 * 43], 0);
  EXPECT_EQ(out[2 * 44], 777);
  EXPECT_EQ(Find(s)->framePos, 256u - 44u);
}

TEST_F(MixerTest, MaskedOutSourceIsSilentButAdvances) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  int32_t s = Source(Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(1000, 777)));
  alSourcePlay(s);
  alSetSourceMask(s, 2);
  std::vector<int16_t> out = Render16(128);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[255], 0);
  EXPECT_EQ(Find(s)->framePos, 128u);
}

// The mixer runs on the audio thread, where a console line per block would write and flush for
// every block: the source is skipped silently there, and its start says why, once per play.
TEST_F(MixerTest, EightByteSamplesHaveNoMixingFunctionSaidOncePerPlay) {
  test::ConsoleScope console;
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  const std::string line = "no mixing function for 1 source channels 8 source bytes\n";
  auto count = [&] {
    const std::string text = console.capture.Text();
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  std::vector<int16_t> doubles(16, 0x3FF0);
  int32_t s = Source(Buffer(AL_FORMAT_MONO_DOUBLE_EXT, 44100, doubles));
  alSourcei(s, AL_LOOPING, 1);
  alSourcePlay(s);
  EXPECT_EQ(count(), 1u) << "said when the source starts";
  for (int block = 0; block < 3; ++block) {
    std::vector<int16_t> out = Render16(4);
    EXPECT_EQ(out[0], 0);
  }
  EXPECT_EQ(count(), 1u) << "the mix blocks add nothing";
  alSourceStop(s);
  alSourcePlay(s);
  Render16(4);
  EXPECT_EQ(count(), 2u) << "a new play says it again";
}

TEST_F(MixerTest, NotANumberPositionSilencesOnlyItsSource) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  int32_t bad = Source(Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(8, 9000)), false);
  alSource3f(bad, AL_POSITION, std::nanf(""), 0, std::numeric_limits<float>::infinity());
  alSourcePlay(bad);
  alSourcePlay(Source(Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(8, 1000))));
  std::vector<int16_t> out = Render16(4);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1], 1000);
}

TEST_F(MixerTest, HugePitchNeverOverflowsTheStep) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  int32_t s = Source(Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(1000, 5)));
  alSourcei(s, AL_LOOPING, 1);
  alSourcef(s, AL_PITCH, 3e38f);
  alSourcePlay(s);
  Render16(1024);
  EXPECT_EQ(State(s), AL_PLAYING);
  EXPECT_LT(Find(s)->framePos, 1000u);
}

TEST_F(MixerTest, DebugPageListsSourcesAndQueues) {
  OpenBuffer(AL_FORMAT_STEREO16, 44100);
  struct Text {
    float x, y;
    uint32_t colour;
    std::string text;
  };
  std::vector<Text> texts;
  int rects = 0;
  DebugDrawCalls calls;
  calls.textOutlined = [&](float x, float y, uint32_t, uint32_t colour, const char* t) {
    texts.push_back({x, y, colour, t});
    return 10.0f;
  };
  calls.filledRect = [&](float, float, float w, float, uint32_t) { rects += w == 100 ? 1 : 0; };
  calls.textWidth = [](const char* t, int32_t) { return 8.0f * float(std::strlen(t)); };
  calls.lineHeight = 12;
  KZOpenAL_SetDebugDraw(calls);
  KZOpenAL_SetVoiceActiveHook([](int32_t) { return true; });

  int32_t b = Buffer(AL_FORMAT_MONO16, 44100, std::vector<int16_t>(100, 1));
  alSetBufferName(b, "shot");
  int32_t playing = Source(b), paused = Source(b), stopped = Source(0);
  int32_t q[2] = {b, b};
  alSourceQueueBuffers(stopped, 2, q);
  alSourcePlay(playing);
  alSourcePlay(paused);
  alSourcePause(paused);
  alSourceStop(stopped);
  Source(0);  // initial: not listed
  KZOpenAL_DrawDebugPage();
  KZOpenAL_SetDebugDraw(DebugDrawCalls{});
  KZOpenAL_SetVoiceActiveHook(nullptr);

  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Audio Debug!");
  EXPECT_EQ(texts[0].y, 100);
  EXPECT_EQ(texts[1].text, "Active Sources");
  EXPECT_EQ(texts[1].y, 112);
  struct Line {
    int32_t id;
    uint32_t colour;
  };
  const Line lines[] = {{playing, 0xFFFFFFFF}, {paused, 0xFF00FFFF}, {stopped, 0xFF0000FF}};
  for (int i = 0; i < 3; ++i) {
    float y = 124 + 12.0f * i;
    std::vector<std::string> row;
    for (const Text& t : texts)
      if (t.y == y) {
        row.push_back(t.text);
        EXPECT_EQ(t.colour, lines[i].colour);
      }
    ASSERT_GE(row.size(), 7u) << i;
    EXPECT_EQ(row[0], std::to_string(lines[i].id));
    EXPECT_EQ(row[4], "65536");
  }
  std::vector<std::string> playingRow;
  for (const Text& t : texts)
    if (t.y == 124) playingRow.push_back(t.text);
  EXPECT_EQ(playingRow[1], std::to_string(b));
  EXPECT_EQ(playingRow[5], "shot      ");
  EXPECT_EQ(playingRow[6], "00000000");
  EXPECT_EQ(rects, 2);  // one box per queued buffer of the stopped source
  EXPECT_EQ(texts.back().y, 124 + 24);
}

}  // namespace
