// The sound synthesiser: exact samples of waves, envelopes and mixes, note pitches and timing,
// seamless loops, spec errors with their lines, and the tool's WAV files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "audio/kzopenal.h"
#include "sfxgen/sfxgen.h"
#include "spectext/spectext.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

sfxgen::Sound Parse(const std::string& text) {
  sfxgen::Sound sound;
  EXPECT_EQ(sfxgen::ParseSound(text, "t.sfx", &sound), "") << text;
  return sound;
}

// At 8000 samples per second a 1000 Hz period is 8 samples, so every phase is a multiple of
// 1/8 and these samples are exact.
TEST(Sfxgen, WavesEnvelopesAndMixesGiveExactSamples) {
  struct Case {
    const char* name;
    std::string voices;
    std::vector<int16_t> expected;
  };
  const std::vector<Case> cases = {
      {"a square wave at half volume",
       "voice wave=square freq=1000 length=0.001 volume=0.5",
       {16384, 16384, 16384, 16384, -16384, -16384, -16384, -16384}},
      {"a quarter duty",
       "voice wave=square duty=0.25 freq=1000 length=0.001 volume=0.5",
       {16384, 16384, -16384, -16384, -16384, -16384, -16384, -16384}},
      {"a sine clipped at full scale",
       "voice wave=sine freq=2000 length=0.001",
       {0, 32767, 0, -32768, 0, 32767, 0, -32768}},
      {"an attack of four samples",
       "voice wave=square freq=1000 length=0.001 attack=0.0005 volume=0.5",
       {0, 4096, 8192, 12288, -16384, -16384, -16384, -16384}},
      {"a decay to half, then held",
       "voice wave=square freq=500 length=0.001 decay=0.0005 sustain=0.5 volume=0.5",
       {16384, 14336, 12288, 10240, 8192, 8192, 8192, 8192}},
      {"a release of four samples after a gate of four",
       "voice wave=square freq=1000 length=0.0005 release=0.0005 volume=0.5",
       {16384, 16384, 16384, 16384, -16384, -12288, -8192, -4096}},
      {"a triangle and a saw mixed",
       "voice wave=triangle freq=2000 length=0.001 volume=0.5\n"
       "voice wave=saw freq=1000 length=0.001 volume=0.25",
       {0, 18432, 4096, -10240, -8192, 10240, -4096, -18432}},
      {"a late start, and the sound lasts until the last voice ends",
       "voice wave=square freq=1000 start=0.0005 length=0.0005 volume=0.5",
       {0, 0, 0, 0, 16384, 16384, 16384, 16384}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sfxgen::Sound sound = Parse("sound rate=8000\n" + c.voices + "\n");
    EXPECT_EQ(sfxgen::Render(sound), c.expected);
  }
  // Gain scales the mix; the sum clips instead of wrapping round.
  sfxgen::Sound loud = Parse("sound rate=8000 gain=3\nvoice wave=square freq=1000 length=0.0005 volume=0.5\n");
  EXPECT_EQ(sfxgen::Render(loud), (std::vector<int16_t>{32767, 32767, 32767, 32767}));
}

TEST(Sfxgen, GlidesAndNoiseFollowTheSpec) {
  // A glide from 100 Hz to 400 Hz over one second crosses zero about as often as a 250 Hz
  // tone would (the mean of an exponential glide: 300 / ln 4 ≈ 216 Hz).
  auto crossings = [](const std::vector<int16_t>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
      n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
  };
  std::vector<int16_t> glide =
      sfxgen::Render(Parse("sound rate=8000\nvoice wave=square freq=100 to=400 length=1\n"));
  ASSERT_EQ(glide.size(), 8000u);
  EXPECT_NEAR(crossings(glide, 0, 8000), 2 * 216, 4);
  EXPECT_NEAR(crossings(glide, 0, 800), 2 * 100 * 0.1 * 1.07, 2);  // starts near 100 Hz
  EXPECT_NEAR(crossings(glide, 7200, 8000), 2 * 400 * 0.1 * 0.93, 3);  // ends near 400 Hz

  // Noise holds each value for one period of its frequency; a seed fixes the values.
  auto noise = [](const std::string& seed) {
    return sfxgen::Render(
        Parse("sound rate=8000\nvoice wave=noise freq=2000 length=0.1 volume=0.5 seed=" + seed + "\n"));
  };
  std::vector<int16_t> a = noise("5"), b = noise("5"), c = noise("6");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  for (size_t i = 0; i + 4 <= a.size(); i += 4) {
    EXPECT_EQ(a[i], a[i + 3]);
    EXPECT_LE(std::abs(a[i]), 16384);
  }
  EXPECT_NE(a[0], a[4]);
}

TEST(Sfxgen, NotesHaveTheirPitchesAndPlaceInTheBeat) {
  struct Pitch {
    const char* name;
    double hz;
  };
  for (const Pitch& p : {Pitch{"A4", 440}, Pitch{"A0", 27.5}, Pitch{"C4", 261.6255653},
                         Pitch{"C#4", 277.1826310}, Pitch{"Db4", 277.1826310}, Pitch{"B8", 7902.132820},
                         Pitch{"Cb4", 246.9416506}, Pitch{"H4", 0}, Pitch{"A9", 0}, Pitch{"A#", 0},
                         Pitch{"a4", 0}, Pitch{"A4x", 0}}) {
    EXPECT_NEAR(sfxgen::NoteFrequency(p.name), p.hz, 1e-6) << p.name;
  }
  // Tempo 480: a beat is 1000 samples. A4, a rest, A5 an octave up (transposed by 12), gate 0.5.
  sfxgen::Sound sound = Parse(
      "sound rate=8000\nnotes wave=square seq=\"A4 - A4:0.5\" tempo=480 gate=0.5 repeat=2\n"
      "notes wave=square seq=\"-:2 A4\" transpose=12 start=0.5 tempo=480\n");
  ASSERT_EQ(sound.voices.size(), 5u);
  EXPECT_EQ(sound.voices[4].freq, 880);
  std::vector<int16_t> s = sfxgen::Render(sound);
  ASSERT_EQ(s.size(), 7000u);  // the transposed note: 0.5 s + 2 beats, then one beat
  auto sounding = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (s[i] != 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(sounding(0, 500));      // first A4, held for half its beat
  EXPECT_FALSE(sounding(500, 2000));  // then the rest of it and the rest
  EXPECT_TRUE(sounding(2000, 2250));  // the half-beat A4, held for a quarter beat
  EXPECT_FALSE(sounding(2250, 2500));
  EXPECT_TRUE(sounding(2500, 3000));  // the repeat starts at beat 2.5
  EXPECT_TRUE(sounding(6000, 7000));  // the A5 starts at 0.5 s + 2 beats = sample 6000
  int crossings = 0;
  for (size_t i = 6001; i < 7000; ++i)
    crossings += (s[i - 1] < 0) != (s[i] < 0);
  EXPECT_NEAR(crossings, 2 * 110, 2);  // 880 Hz over an eighth of a second
}

// A looping sound is the sum of its endless repetition: the part that sounds past the end is
// mixed into the start, so the last sample runs on into the first.
TEST(Sfxgen, ALoopFoldsItsOverhangIntoItsStartSeamlessly) {
  // A tone that still sounds at the loop's end (0.5 s) and ends 0.16 s after it, in the middle
  // of a period.
  const std::string voice = "voice wave=sine freq=220 start=0.41 length=0.15 release=0.1 volume=0.8\n";
  sfxgen::Sound loop = Parse("sound rate=8000 length=0.5 loop=1\n" + voice);
  sfxgen::Sound twice = Parse("sound rate=8000 length=1\n" + voice);
  std::vector<double> folded = sfxgen::Mix(loop), open = sfxgen::Mix(twice);
  ASSERT_EQ(folded.size(), 4000u);
  for (size_t i = 0; i < 4000; ++i)
    ASSERT_EQ(folded[i], open[i] + open[i + 4000]) << i;

  // The seam is one more step of the tone: no larger than its steepest (2A·sin(πf/rate)).
  std::vector<int16_t> s = sfxgen::Render(loop);
  EXPECT_GT(std::abs(s[0]), 10000);
  EXPECT_LE(std::abs(s[0] - s.back()), 2 * 0.8 * 32768 * std::sin(3.14159265 * 220 / 8000) + 1);

  // A tempo and a beat count give the loop's length exactly.
  EXPECT_EQ(sfxgen::LengthInSamples(Parse("sound rate=22050 tempo=140 beats=8 loop=1\n")), 75600);
}

TEST(Sfxgen, SpecErrorsNameTheFileAndLine) {
  struct Case {
    std::string spec;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "t.sfx:1: the spec must start with a sound line"},
      {"# a comment\nvoice wave=sine freq=1 length=1\n", "t.sfx:2: the spec must start with a sound line"},
      {"\nsound rate=8000\n", "t.sfx:2: no voice and no length="},
      {"sound rate=4000\n", "t.sfx:1: rate=4000: not in 8000..48000"},
      {"sound length=1 beats=2\n", "t.sfx:1: sound: give length= or beats=, not both"},
      {"sound loop=1\n", "t.sfx:1: sound: a loop needs length= or beats="},
      {"sound beats=200 tempo=100\n", "t.sfx:1: sound: beats= lasts longer than 60 s"},
      {"sound length=1\nsound length=1\n", "t.sfx:2: a second sound line"},
      {"sound length=1\r\nchord wave=sine\r\n", "t.sfx:2: unknown directive chord"},
      {"sound length=1\nvoice freq=440 length=1\n", "t.sfx:2: voice: missing wave="},
      {"sound length=1\nvoice wave=organ freq=440 length=1\n",
       "t.sfx:2: wave=organ: must be sine, square, triangle, saw or noise"},
      {"sound length=1\nvoice wave=sine length=1\n", "t.sfx:2: voice: missing freq="},
      {"sound length=1\nvoice wave=sine freq=440\n", "t.sfx:2: voice: missing length="},
      {"sound length=1\nvoice wave=sine freq=0 length=1\n", "t.sfx:2: freq=0: not in 0.01..100000"},
      {"sound length=1\nvoice wave=sine freq=440 length=1 sustain=2\n",
       "t.sfx:2: sustain=2: not in 0..1"},
      {"sound length=1\nvoice wave=sine freq=440 length=1 duty=0.3\n",
       "t.sfx:2: duty= is for square waves"},
      {"sound length=1\nvoice wave=sine freq=440 length=1e2\n", "t.sfx:2: length=1e2: not a number"},
      {"sound length=1\nvoice wave=sine freq=440 length=50 start=20\n", "t.sfx:2: sounds past 60 s"},
      {"sound length=1\nvoice wave=sine freq=440 length=1 pan=1\n", "t.sfx:2: voice: unknown key pan="},
      {"sound length=1\nnotes wave=sine\n", "t.sfx:2: notes: missing seq="},
      {"sound length=1\nnotes wave=sine seq=\"C4 H4\"\n",
       "t.sfx:2: seq: H4 is not a note (like C4, F#3, Bb5) or a rest (-)"},
      {"sound length=1\nnotes wave=sine seq=C4:0\n",
       "t.sfx:2: seq: C4:0: a note lasts above 0 and up to 64 beats"},
      {"sound length=1\nnotes wave=sine seq=C4:x\n", "t.sfx:2: seq=x: not a number"},
      {"sound length=1\nnotes wave=sine seq=\" \"\n", "t.sfx:2: seq: no notes"},
      {"sound length=1\nnotes wave=sine seq=C4 freq=440\n", "t.sfx:2: notes: unknown key freq="},
      {"sound length=1\nnotes wave=sine seq=\"C4:64 C4:64\" repeat=64\n", "t.sfx:2: sounds past 60 s"},
  };
  for (const Case& c : cases) {
    sfxgen::Sound sound;
    EXPECT_EQ(sfxgen::ParseSound(c.spec, "t.sfx", &sound), c.error) << c.spec;
  }
}

// Runs the tool; stderr goes to err_path. Returns the exit code.
int RunSfxgen(const std::vector<std::string>& args, const std::string& err_path) {
  std::vector<std::string> copy = args;
  std::string tool = SFXGEN_PATH;
  std::vector<char*> argv{tool.data()};
  for (auto& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Every example synthesised twice by the tool gives the same bytes as the build step wrote,
// a 16-bit mono PCM file that the engine reads as the samples rendered in-process.
TEST(SfxgenTool, WritesTheSameWavOnEveryRun) {
  test::TempDir a, b;
  for (const auto& e : fs::directory_iterator(SFXGEN_EXAMPLES)) {
    const std::string spec = e.path().string(), name = e.path().stem().string() + ".wav";
    SCOPED_TRACE(name);
    ASSERT_EQ(RunSfxgen({spec, a.str()}, a.file("err")), 0) << test::ReadFile(a.file("err"));
    ASSERT_EQ(RunSfxgen({spec, b.str()}, b.file("err")), 0) << test::ReadFile(b.file("err"));
    const std::string bytes = test::ReadFile(a.file(name));
    EXPECT_EQ(bytes, test::ReadFile(b.file(name)));
    EXPECT_EQ(bytes, test::ReadFile(std::string(SFXGEN_EXAMPLES_OUT) + "/" + name));

    std::string text;
    ASSERT_TRUE(spectext::ReadFile(spec, &text));
    sfxgen::Sound sound = Parse(text);
    const std::vector<int16_t> samples = sfxgen::Render(sound);
    ASSERT_EQ(bytes.size(), 44 + 2 * samples.size());
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(bytes, 16), 16u);
    EXPECT_EQ(U32(bytes, 28), static_cast<uint32_t>(sound.rate) * 2);  // bytes per second
    EXPECT_EQ(U32(bytes, 32) & 0xFFFF, 2u);                             // bytes per frame
    // The engine's own reader takes it as 16-bit mono PCM holding exactly these samples.
    WavInfo info;
    ASSERT_TRUE(KZOpenAL_ParseWav(bytes.data(), static_cast<int32_t>(bytes.size()), &info));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bits, 16);
    EXPECT_EQ(info.frequency, sound.rate);
    ASSERT_EQ(info.size, static_cast<int32_t>(2 * samples.size()));
    EXPECT_EQ(std::memcmp(info.data, samples.data(), 2 * samples.size()), 0);
  }
}

// The game's own sounds: the tool synthesises every source of the game's sound folder, and doing it
// again in this process (another address layout) writes the same file, byte for byte, so the
// game's data is the same on every build.
TEST(SfxgenTool, TheGameSoundsSynthesiseTheSameBytesOnEveryRun) {
  test::TempDir tool, again;
  int sources = 0;
  for (const auto& e : fs::directory_iterator(SFXGEN_GAME_SPECS)) {
    if (e.path().extension() != ".sfx") continue;
    ++sources;
    const std::string source = e.path().string(), name = e.path().stem().string() + ".wav";
    EXPECT_EQ(RunSfxgen({source, tool.str()}, tool.file("err")), 0)
        << test::ReadFile(tool.file("err"));
    EXPECT_EQ(sfxgen::GenerateSound(source, again.str()), "");
    const std::string bytes = test::ReadFile(tool.file(name));
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes, test::ReadFile(again.file(name))) << name;
  }
  EXPECT_GT(sources, 0) << SFXGEN_GAME_SPECS;
}

TEST(SfxgenTool, ABadSpecWritesNothingAndExitsWithOne) {
  test::TempDir dir;
  fs::create_directory(dir.file("out"));
  test::WriteFile(dir.file("bad.sfx"), "sound length=1\n\nvoice wave=sine freq=440 length=-1\n");
  EXPECT_EQ(RunSfxgen({dir.file("bad.sfx"), dir.file("out")}, dir.file("err")), 1);
  EXPECT_EQ(test::ReadFile(dir.file("err")), dir.file("bad.sfx") + ":3: length=-1: not in 0..60\n");
  EXPECT_TRUE(fs::is_empty(dir.file("out")));
  test::WriteFile(dir.file("good.sfx"), "sound length=0.01\n");
  EXPECT_EQ(RunSfxgen({dir.file("good.sfx"), dir.file("none")}, dir.file("err")), 1);
  EXPECT_FALSE(fs::exists(dir.file("none")));
  EXPECT_EQ(RunSfxgen({dir.file("good.sfx")}, dir.file("err")), 2);
}

}  // namespace
