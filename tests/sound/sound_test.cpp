// The audio front end over built game data: the sound table from SOND, AGRP and AUDO, bad
// chunks, start-up with its channel count and falloff model, and the runner end to end.
#include <cstdlib>
#include <functional>

#include "audio/audio_fixture.h"
#include "audio/kzopenal.h"
#include "game_manifest.h"
#include "host/command_line.h"
#include "host/host_fixture.h"
#include "host/options.h"
#include "host/tags.h"
#include "sound/sound.h"

namespace {

using builder::GameDataBuilder;
using builder::SoundDef;
using test::BuildWav;
using test::WavSpec;

constexpr uint64_t kAudioOption = 1u << 2;  // the options' audio-engine flag

std::vector<uint8_t> Wav(uint16_t channels, uint16_t bits, uint32_t rate, size_t frames,
                         bool list = false) {
  WavSpec spec;
  spec.channels = channels;
  spec.bits = bits;
  spec.rate = rate;
  spec.data.assign(frames * channels * bits / 8, 0x11);
  if (list) {
    spec.extraTag = "LIST";
    spec.extraBytes.assign(9, 'i');
  }
  return BuildWav(spec);
}

class SoundTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Sound_Install([] { return g_Switches.audioOff; });
    Timing_SetManualTime(1000000);
    KZOpenAL_SetDeviceFactory([] { return new ALCdevice_buffer(AL_FORMAT_STEREO16, 44100); });
  }
  void TearDown() override {
    Audio_Shutdown();
    KZOpenAL_SetDeviceFactory(nullptr);
    Timing_UseRealClock();
    HostTest::TearDown();
  }

  // Sounds in groups 0, 1 and 2 with an empty slot and a duplicated name.
  static GameDataBuilder Game(bool groups = true) {
    GameDataBuilder b;
    b.options.flags |= kAudioOption;
    b.rooms.push_back({.name = "rm_a"});
    if (groups) b.audio_groups = {"audiogroup_default", "music", "effects"};
    b.audio = {Wav(1, 8, 11025, 100), Wav(2, 16, 44100, 44100, true), Wav(1, 16, 22050, 10)};
    b.group_audio[1] = {Wav(2, 16, 22050, 50)};
    b.sounds = {
        SoundDef{.name = "snd_blip", .kind = 101, .file_name = "blip.wav", .volume = 0.5f,
                 .group = 0, .data_index = 0},
        SoundDef{.name = "snd_long", .kind = 104, .volume = 0.25f, .group = 0, .data_index = 1},
        SoundDef{.empty = true},
        SoundDef{.name = "snd_theme", .kind = 57, .group = 1, .data_index = 0},
        SoundDef{.name = "snd_dup", .kind = 102, .group = 2, .data_index = 2},
        SoundDef{.name = "snd_dup", .kind = 103, .group = 0, .data_index = 2},
        SoundDef{.name = "snd_nodata", .kind = 101, .group = 0, .data_index = -5},
    };
    return b;
  }
};

TEST_F(SoundTest, BuiltSoundsLoadIntoTheTable) {
  ASSERT_TRUE(Load(Game()));
  ASSERT_EQ(Audio_GetSoundCount(), 7);
  struct Want {
    const char* name;
    float gain;
    int32_t group;
    bool streamed, compressed, decode, data;
  };
  const Want want[] = {
      {"snd_blip", 0.5f, 0, false, false, false, true},
      {"snd_long", 0.25f, 0, false, false, false, true},  // 104 behaves as 101
      {nullptr, 0, 0, false, false, false, false},
      {"snd_theme", 1.0f, 1, true, true, false, false},   // 57 behaves as 100; group 1 unbound
      {"snd_dup", 1.0f, 2, false, true, false, false},
      {"snd_dup", 1.0f, 0, false, false, true, true},
      {"snd_nodata", 1.0f, 0, false, false, false, false},
  };
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    CSound* s = Audio_LookupSound(i);
    if (!want[i].name) {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(Audio_GetSoundName(i), nullptr);
      EXPECT_FALSE(Audio_Exists(i));
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(Audio_GetSoundName(i), want[i].name);
    EXPECT_FLOAT_EQ(s->gain, want[i].gain);
    EXPECT_EQ(s->audioGroup, want[i].group);
    EXPECT_EQ(s->streamed, want[i].streamed);
    EXPECT_EQ(s->compressed, want[i].compressed);
    EXPECT_EQ(s->decodeOnLoad, want[i].decode);
    EXPECT_EQ(s->data != nullptr, want[i].data);
  }
  EXPECT_EQ(Audio_LookupSound(0)->fileName, "blip.wav");
  EXPECT_EQ(Audio_FindSoundByName("snd_dup"), 5);
  EXPECT_EQ(Audio_FindSoundByName("SND_DUP"), -1);
  EXPECT_EQ(Audio_FindSoundByName("snd_missing"), -1);
  EXPECT_STREQ(Audio_GetName(99), "<undefined>");
  EXPECT_EQ(Audio_GroupCount(), 3);
  EXPECT_STREQ(AudioGroup_GetName(1), "music");
  EXPECT_STREQ(AudioGroup_GetName(3), "<undefined>");
  EXPECT_EQ(Audio_GetType(3), 1);
  EXPECT_EQ(Audio_GetType(0), 0);
  EXPECT_EQ(Audio_GetType(2), -1);
  int32_t type = -1;
  EXPECT_EQ(Asset_FindByName("snd_long", &type), 1);
  EXPECT_EQ(type, 2);
  EXPECT_TRUE(Audio_Exists(kPlayQueueIdBase + 7));

  // Preparation makes library buffers for group 0's WAV sounds only.
  EXPECT_EQ(Audio_MaxVoices(), 127);  // before start-up
  Audio_Init();
  ASSERT_TRUE(Audio_IsAvailable());
  EXPECT_EQ(Audio_SourceCount(), 128);
  EXPECT_EQ(Audio_MaxVoices(), 128);
  Audio_PrepareDefaultGroupSounds();
  EXPECT_TRUE(alIsBuffer(Audio_LookupSound(0)->libraryBuffer));
  EXPECT_TRUE(alIsBuffer(Audio_LookupSound(1)->libraryBuffer));
  EXPECT_EQ(Audio_LookupSound(3)->libraryBuffer, 0);
  EXPECT_EQ(Audio_LookupSound(5)->libraryBuffer, 0);  // decode on load waits for the Ogg layer
  EXPECT_EQ(Audio_LookupSound(6)->libraryBuffer, 0);
  EXPECT_FLOAT_EQ(Audio_SoundLength(1), 1.0f);
  EXPECT_FLOAT_EQ(Audio_LookupSound(1)->length, 1.0f);
}

TEST_F(SoundTest, WithoutGroupsEverySoundIsInTheDefaultGroup) {
  ASSERT_TRUE(Load(Game(false)));
  EXPECT_EQ(Audio_GroupCount(), 0);
  for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(Audio_LookupSound(i)->audioGroup, 0) << i;
  EXPECT_NE(Audio_LookupSound(4)->data, nullptr);
}

TEST_F(SoundTest, AudioGroupFileHasItsOwnOffsets) {
  std::vector<uint8_t> file = builder::WriteAudioGroupFile({Wav(1, 8, 8000, 4), std::nullopt});
  ASSERT_GE(file.size(), 24u);
  EXPECT_EQ(std::memcmp(file.data(), "FORM", 4), 0);
  EXPECT_EQ(std::memcmp(file.data() + 8, "AUDO", 4), 0);
  EXPECT_EQ(hosttest::Get32(file, 4), file.size() - 8);
  EXPECT_EQ(Audio_CheckAudioData(file.data() + 16, hosttest::Get32(file, 12), file.data(),
                                 file.size()),
            "");
  uint32_t entry = hosttest::Get32(file, 20);
  EXPECT_EQ(std::memcmp(file.data() + entry + 4, "RIFF", 4), 0);
  EXPECT_EQ(hosttest::Get32(file, 24), 0u);
}

TEST_F(SoundTest, BadAudioChunksFailTheLoad) {
  std::vector<uint8_t> good = hosttest::Build(Game());
  size_t sond = hosttest::BodyOf(good, "SOND");
  size_t agrp = hosttest::BodyOf(good, "AGRP");
  size_t audo = hosttest::BodyOf(good, "AUDO");
  uint32_t audoLength = hosttest::Get32(good, audo - 4);
  uint32_t entry0 = hosttest::Get32(good, audo + 4);
  struct Case {
    const char* name;
    const char* tag;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"SOND count beyond its body", "SOND", [&](auto& b) { hosttest::Put32(b, sond, 1000000); }},
      {"SOND entry outside the file", "SOND",
       [&](auto& b) { hosttest::Put32(b, sond + 4, uint32_t(b.size() - 8)); }},
      {"SOND name offset outside the file", "SOND",
       [&](auto& b) { hosttest::Put32(b, hosttest::Get32(b, sond + 4), 0xFFFFFF00u); }},
      {"AGRP count beyond its body", "AGRP", [&](auto& b) { hosttest::Put32(b, agrp, 99); }},
      {"AGRP record outside the file", "AGRP",
       [&](auto& b) { hosttest::Put32(b, agrp + 4, uint32_t(b.size())); }},
      {"AUDO entry offset past the chunk", "AUDO",
       [&](auto& b) { hosttest::Put32(b, audo + 4, uint32_t(audo + audoLength)); }},
      {"AUDO entry offset before the chunk", "AUDO", [&](auto& b) { hosttest::Put32(b, audo + 4, 8); }},
      {"AUDO entry size past the chunk", "AUDO",
       [&](auto& b) { hosttest::Put32(b, entry0, audoLength); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    ClearLog();
    EXPECT_FALSE(LoadBytes(bytes));
    EXPECT_NE(Log().find(std::string("Bad chunk ") + c.tag), std::string::npos) << Log();
  }
}

TEST_F(SoundTest, StartUpChannelCountAndFalloff) {
  ASSERT_TRUE(Load(Game()));
  g_Switches.audioOff = true;
  Audio_Init();
  EXPECT_FALSE(Audio_IsAvailable());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_EQ(Audio_SourceCount(), 0);
  Audio_Tick();
  EXPECT_EQ(Audio_FrameTime(), 0u);
  g_Switches.audioOff = false;
  g_GameOptions.audioEngineEnabled = true;

  Audio_Init();
  ASSERT_NE(alcGetCurrentContext(), nullptr);
  struct Step {
    int32_t ask, sources;
    bool logged;
  };
  const Step steps[] = {{5, 6, true}, {1, 4, true}, {4, 4, false}, {2000000000, 1024, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.ask);
    ClearLog();
    Audio_ChannelNum(s.ask);
    EXPECT_EQ(Audio_SourceCount(), s.sources);
    EXPECT_EQ(Log().find("Audio setting channel count to " + std::to_string(s.sources) + "\n") !=
                  std::string::npos,
              s.logged);
  }

  ClearLog();
  Audio_FalloffSetModel(9);
  EXPECT_EQ(Audio_CurrentFalloffModel(), -1);
  EXPECT_NE(Log().find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
  EXPECT_NE(Log().find("Audio falloff is an unknown model\n"), std::string::npos);
  Audio_FalloffSetModel(3);
  EXPECT_EQ(Audio_CurrentFalloffModel(), AL_LINEAR_DISTANCE);

  // The tick stamps the frame time and hands the listener to the library.
  Timing_SetManualTime(2500000);
  Audio_ListenerSetPosition(0, 3, 4, 5);
  Audio_ListenerSetPosition(1, 9, 9, 9);  // only index 0 exists
  Audio_SetMasterGain(0, -2);
  Audio_Tick();
  EXPECT_EQ(Audio_FrameTime(), 2500000u);
  EXPECT_EQ(KZOpenAL_FrameTime(), 2500000u);
  EXPECT_FLOAT_EQ(alcGetCurrentContext()->listener.position[0], 3);
  EXPECT_FLOAT_EQ(alcGetCurrentContext()->listener.gain, 0);
  EXPECT_FLOAT_EQ(alcGetCurrentContext()->listener.at[2], 1);
}

TEST_F(SoundTest, RealDeviceOpensThroughSdlOrFallsBack) {
  Timing_UseRealClock();
  KZOpenAL_SetDeviceFactory(nullptr);
  ASSERT_TRUE(Load(Game()));
  ClearLog();
  Audio_Init();  // SDL's dummy driver (the suite's)
  EXPECT_EQ(Log().find("Falling back"), std::string::npos) << Log();
  Audio_Shutdown();

  const char* old = std::getenv("SDL_AUDIODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  g_GameOptions.audioEngineEnabled = true;
  Audio_Init();
  EXPECT_NE(Log().find("Could not initialize audio output device.  Falling back to use dummy output.\n"),
            std::string::npos);
  EXPECT_TRUE(Audio_IsAvailable());
  if (old) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
}

TEST_F(SoundTest, RunnerLoadsAndPreparesSoundsFromAManifest) {
  test::WriteFile(dir_.file("blip.wav"), [] {
    std::vector<uint8_t> w = Wav(1, 16, 22050, 100);
    return std::string(w.begin(), w.end());
  }());
  std::string manifest = tarnwick::GameTable_ManifestLines() +
                         "room name=rm_a\n"
                         "options flags=359956\n"
                         "audio_group name=audiogroup_default\n"
                         "audio file=blip.wav\n"
                         "sound name=snd_blip volume=0.5 data=0\n"
                         "sound empty=true\n";
  GameDataBuilder b;
  builder::ManifestResult parsed = builder::Manifest_Parse(manifest, dir_.path(), b);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  std::string game = dir_.file("t.win");
  ASSERT_EQ(b.WriteWithAudioGroups(game), "");

  std::string log = dir_.file("run.log");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, dir_.file("out")), 0)
      << test::ReadFile(dir_.file("out"));
  std::string text = test::ReadFile(log);
  for (const char* line : {"Audio_Load()\n", "AudioGroup_Load()\n", "Audio_WAVs()\n",
                           "Finished PrepareGame() \n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_EQ(text.find("Falling back"), std::string::npos) << text;

  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-noaudio", "-debugoutput", log},
                        dir_.file("out")),
            0);

  // A bad AUDO entry fails the load.
  std::string raw = test::ReadFile(game);
  std::vector<uint8_t> bytes(raw.begin(), raw.end());
  size_t audo = hosttest::BodyOf(bytes, "AUDO");
  hosttest::Put32(bytes, audo + 4, uint32_t(bytes.size() + 4));
  test::WriteFile(game, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, dir_.file("out")), 1);
  EXPECT_NE(test::ReadFile(log).find("Bad chunk AUDO"), std::string::npos);
}

}  // namespace
