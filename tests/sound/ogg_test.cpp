// Ogg decoding: the in-memory data source, decode on load against the encoded source tone, the
// stream facts of compressed sounds, and bad Ogg data on every path that opens it.
#include <cstdio>

#include "game_manifest.h"
#include "ogg_fixture.h"

namespace {

using namespace soundtest;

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

// The real runner prepares a decode-on-load Ogg sound of a manifest-built game at start-up,
// with the audio built-ins registered under "Sound..".
TEST_F(OggTest, RunnerDecodesOggSoundsAtPreparation) {
  std::vector<uint8_t> ogg = OggFixture("sine_stereo");
  test::WriteFile(dir_.file("tone.ogg"), std::string(ogg.begin(), ogg.end()));
  std::string manifest = tarnwick::GameTable_ManifestLines() +
                         "room name=rm_a\n"
                         "options flags=359956\n"
                         "audio_group name=audiogroup_default\n"
                         "audio file=tone.ogg\n"
                         "sound name=snd_tone kind=103 file=tone.ogg data=0\n"
                         "sound name=snd_stream kind=102 file=tone.ogg data=0\n";
  builder::GameDataBuilder b;
  builder::ManifestResult parsed = builder::Manifest_Parse(manifest, dir_.path(), b);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  std::string game = dir_.file("t.win");
  ASSERT_EQ(b.WriteWithAudioGroups(game), "");
  std::string log = dir_.file("run.log");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log},
                                  dir_.file("out")),
            0)
      << test::ReadFile(dir_.file("out"));
  std::string text = test::ReadFile(log);
  EXPECT_NE(text.find("Decoding ogg tone.ogg ...\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("opening ogg stream"), std::string::npos) << text;
  EXPECT_EQ(text.find("unexpected decompressed size"), std::string::npos) << text;
  EXPECT_NE(text.find("DS..Sound..Physics"), std::string::npos) << text;
}

}  // namespace
