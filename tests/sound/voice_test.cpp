// Voices and emitters on the buffer device under the manual clock: stealing, soft stops, fades,
// pitch, track positions, pausing, emitters following their voices, the listener.
#include "data/ds.h"
#include "data/ds_containers.h"
#include "host/misc_builtins.h"
#include "sound_fixture.h"

namespace {

using soundtest::kRate;
using soundtest::SoundFixture;

// A simple voice (listener-relative, at the listener) of a tone at a gain: each channel gets
// gain / sqrt(2) of it.
int32_t Centre(int16_t tone, float gain) {
  return int32_t(float(tone) / 32768.0f * gain * 0.70710678f * 32768.0f);
}

class VoiceTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    Start(Game());
  }
};

TEST_F(VoiceTest, PriorityDecidesStealing) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 128; ++i) ids.push_back(Audio_PlaySoundSimple(0, 5, 1));
  EXPECT_EQ(ids.front(), kFirstVoiceId + 1);
  EXPECT_EQ(ids.back(), kFirstVoiceId + 128);
  EXPECT_EQ(Audio_PlaySoundSimple(1, 5, 1), -1);
  int32_t stolen = Audio_PlaySoundSimple(1, 6, 1);
  ASSERT_GT(stolen, ids.back());
  EXPECT_EQ(VoiceOf(stolen), Audio_VoiceAt(0));
  EXPECT_FALSE(Audio_IsPlaying(ids.front()));
  EXPECT_TRUE(Audio_IsPlaying(ids[1]));
  EXPECT_EQ(SourceOf(stolen)->current->id, Audio_LookupSound(1)->libraryBuffer);
}

TEST_F(VoiceTest, SoftStopRampsOutAndFreesTheVoiceTwoFramesLater) {
  int32_t v = Audio_PlaySoundSimple(0, 1, 1);
  Frame();
  std::vector<int16_t> steady = Frame();
  EXPECT_NEAR(steady[100], Centre(8192, 1), 1);
  Audio_StopSound(v);  // in frame k
  EXPECT_FALSE(Audio_IsPlaying(v));
  std::vector<int16_t> out = Frame();  // k + 1: the gain ramps to 0 over the block
  EXPECT_NEAR(out[0], Centre(8192, 1), 2);
  EXPECT_NEAR(out[367], Centre(8192, 1) / 2, 12);
  EXPECT_LE(std::abs(out[734]), 10);
  EXPECT_TRUE(VoiceOf(v)->active);
  out = Frame();  // k + 2: stopped hard
  EXPECT_EQ(out[0], 0);
  EXPECT_FALSE(VoiceOf(v)->active);
  int32_t again = Audio_PlaySoundSimple(1, 1, 0);
  EXPECT_EQ(VoiceOf(again), Audio_VoiceAt(0));
  EXPECT_EQ(Audio_VoiceCount(), 1);
}

TEST_F(VoiceTest, GainFadesReachTheirTargetAndStay) {
  int32_t v = Audio_PlaySoundSimple(0, 1, 1);
  Frame();
  Audio_SoundGain(v, 0.5f, 1000);
  for (int i = 0; i < 59; ++i) Frame();
  EXPECT_GT(VoiceOf(v)->gain, 0.5f);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FLOAT_EQ(VoiceOf(v)->gain, 0.5f);
  EXPECT_EQ(VoiceOf(v)->fadeEndTime, 0u);
  std::vector<int16_t> out = Frame();
  EXPECT_NEAR(out[300], Centre(8192, 0.5f), 1);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_FLOAT_EQ(VoiceOf(v)->gain, 0.5f);

  // A sound-level fade reaches every voice of the sound.
  Audio_StopSound(v);
  int32_t a = Audio_PlaySoundSimple(1, 1, 1), b = Audio_PlaySoundSimple(1, 1, 1);
  Frame();
  Audio_SoundGain(1, 0.25f, 500);
  for (int i = 0; i < 32; ++i) Frame();
  EXPECT_FLOAT_EQ(Audio_SoundGetGain(1), 0.25f);
  EXPECT_FLOAT_EQ(SourceOf(a)->gain, 0.25f);
  EXPECT_FLOAT_EQ(SourceOf(b)->gain, 0.25f);
  out = Frame();
  EXPECT_NEAR(out[300], 2 * Centre(16384, 0.25f), 2);
}

// A one-second fade from 1 to 0 asked for well after the latest tick: before the first frame
// after a slow start-up, or after a slow frame; on a voice, a sound or a group. It runs from the
// call, whatever the tick's time.
enum class FadeOn { kVoice, kSound, kGroup };
struct LateFade {
  const char* name;
  bool frameFirst;  // a frame has run before the slow stretch
  int64_t late;     // microseconds from start-up or the latest tick to the call
  FadeOn on;
};
const LateFade kLateFades[] = {
    {"VoiceBeforeTheFirstFrame", false, 2000000, FadeOn::kVoice},
    {"GroupBeforeTheFirstFrame", false, 2000000, FadeOn::kGroup},
    {"SoundAfterASlowFrame", true, 200000, FadeOn::kSound},
    {"VoiceAfterASlowFrame", true, 200000, FadeOn::kVoice},
};

void PrintTo(const LateFade& c, std::ostream* os) {
  *os << c.name;
}

class LateFadeTest : public VoiceTest, public ::testing::WithParamInterface<LateFade> {};

TEST_P(LateFadeTest, RunsFromTheCallNotFromTheLatestTick) {
  const LateFade& c = GetParam();
  int32_t voice = Audio_PlaySoundSimple(0, 1, 1);
  if (c.frameFirst) Frame();
  time_ += c.late;
  Timing_SetManualTime(time_);
  int32_t id = voice;
  if (c.on == FadeOn::kVoice) Audio_SoundGain(voice, 0.0f, 1000);
  if (c.on == FadeOn::kSound) Audio_SoundGain(id = 1, 0.0f, 1000);
  if (c.on == FadeOn::kGroup) {
    Audio_GroupSetGain(1, 0.0f, 1000);
    id = 3;  // snd_music, the group's sound
  }
  Frame();  // 16.667 ms into the fade
  EXPECT_NEAR(Audio_SoundGetGain(id), 1.0f - 0.016667f, 0.001f);
  for (int i = 0; i < 29; ++i) Frame();  // 500 ms into it
  EXPECT_NEAR(Audio_SoundGetGain(id), 0.5f, 0.001f);
}

INSTANTIATE_TEST_SUITE_P(Voice, LateFadeTest, ::testing::ValuesIn(kLateFades),
                         [](const ::testing::TestParamInfo<LateFade>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VoiceTest, PitchIsClampedAndEmittersMultiplyIt) {
  Audio_SoundPitch(0, 1000);
  EXPECT_FLOAT_EQ(Audio_SoundGetPitch(0), 256.0f);
  Audio_SoundPitch(1, 1.5f);
  int32_t e = Audio_EmitterCreate();
  int32_t v = Audio_PlaySoundOn(e, 1, 1, 1);
  EXPECT_FLOAT_EQ(SourceOf(v)->pitch, 1.5f);
  Audio_EmitterPitch(e, 2);
  EXPECT_FLOAT_EQ(SourceOf(v)->pitch, 3.0f);
  Audio_EmitterPitch(e, -1);  // refused
  EXPECT_FLOAT_EQ(Audio_EmitterGetPitch(e), 2.0f);
}

TEST_F(VoiceTest, TrackPositionsStartPositionsAndLooping) {
  int32_t v = Audio_PlaySoundSimple(1, 1, 0);
  Render(22050);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(v), 0.5f);

  Audio_SoundSetTrackPosition(1, 0.25f);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(1), 0.25f);
  Audio_SoundSetTrackPosition(1, 5.0f);  // past its length: kept
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(1), 0.25f);
  int32_t started = Audio_PlaySoundSimple(1, 1, 0);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(started), 0.25f);

  int32_t loop = Audio_PlaySoundSimple(0, 1, 1);
  Render(kRate + 22050);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(loop), 0.5f);
  EXPECT_TRUE(Audio_IsPlaying(loop));
}

TEST_F(VoiceTest, PauseKeepsThePositionAndCountsAsPlaying) {
  int32_t v = Audio_PlaySoundSimple(1, 1, 0);
  Render(4410);
  Audio_PauseSound(v);
  Render(4410);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(v), 0.1f);
  EXPECT_TRUE(Audio_IsPlaying(v));
  EXPECT_TRUE(Audio_SoundIsPaused(v));
  EXPECT_TRUE(Audio_SoundIsPaused(1));
  Audio_ResumeSound(1);
  Render(4410);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(v), 0.2f);
  EXPECT_FALSE(Audio_SoundIsPaused(v));
}

TEST_F(VoiceTest, PlaysStopsAndRefusals) {
  test::ConsoleScope console;
  int32_t a = Audio_PlaySoundSimple(0, 1, 0), b = Audio_PlaySoundSimple(0, 1, 0);
  EXPECT_NE(a, b);
  EXPECT_TRUE(Audio_IsPlaying(a));
  EXPECT_TRUE(Audio_IsPlaying(0));
  EXPECT_TRUE(Audio_Exists(a));
  EXPECT_STREQ(Audio_GetName(a), "snd_one");
  Audio_StopSound(0);
  EXPECT_FALSE(Audio_Exists(a));
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_FALSE(Audio_IsPlaying(b));

  int32_t broken = Audio_PlaySoundSimple(2, 1, 0);  // its WAV did not parse
  EXPECT_GT(broken, kFirstVoiceId);
  Frame();
  EXPECT_FALSE(Audio_IsPlaying(broken));

  EXPECT_EQ(Audio_PlaySoundSimple(99, 1, 0), 0);  // also sound 0's id
  EXPECT_NE(console.capture.Text().find("Error: no sound exists for soundid 99\n"),
            std::string::npos);
  EXPECT_EQ(Audio_PlaySoundSimple(3, 1, 0), -1);
  EXPECT_EQ(Audio_PlaySoundAt(3, 0, 0, 0, 1, 100, 1, 0, 1), 0);
  EXPECT_NE(console.capture.Text().find("snd_music: Audio Group 1 is not loaded\n"),
            std::string::npos);
  EXPECT_EQ(Audio_PlaySoundOn(55, 0, 0, 1), -1);
  EXPECT_FLOAT_EQ(Audio_EmitterGetGain(55), 0.0f);
}

TEST_F(VoiceTest, PositionalVoicesAreNotAttenuatedBeforeAFalloffModel) {
  int32_t v = Audio_PlaySoundAt(0, 100, 0, 0, 1, 1000, 1, 1, 1);
  Render(16);
  std::vector<uint8_t>& out = Device()->output;
  int16_t right;
  std::memcpy(&right, out.data() + 8 * 4 + 2, 2);
  EXPECT_EQ(right, 8192);
  Audio_StopVoice(const_cast<CAudioVoice*>(VoiceOf(v)), true);

  // An unknown model is logged at the play and leaves the voice unattenuated too.
  test::ConsoleScope console;
  Audio_FalloffSetModel(9);
  v = Audio_PlaySoundAt(0, 100, 0, 0, 1, 1000, 1, 1, 1);
  size_t at = out.size();
  Render(16);
  std::memcpy(&right, out.data() + at + 8 * 4 + 2, 2);
  EXPECT_EQ(right, 8192);
  EXPECT_NE(console.capture.Text().find("Audio falloff is an unknown model\n"), std::string::npos);
  Audio_StopVoice(const_cast<CAudioVoice*>(VoiceOf(v)), true);

  Audio_FalloffSetModel(1);  // inverse distance: 1 / (1 + 99)
  Audio_PlaySoundAt(0, 100, 0, 0, 1, 1000, 1, 1, 1);
  at = out.size();
  Render(16);
  std::memcpy(&right, out.data() + at + 8 * 4 + 2, 2);
  EXPECT_NEAR(right, 82, 1);
}

TEST_F(VoiceTest, EmittersReuseSlotsGrowByEightAndCarryTheirVoices) {
  int32_t a = Audio_EmitterCreate(), b = Audio_EmitterCreate(), c = Audio_EmitterCreate();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(c, 2);
  Audio_EmitterFree(b);
  EXPECT_FALSE(Audio_EmitterExists(b));
  EXPECT_EQ(Audio_EmitterCreate(), 1);
  EXPECT_EQ(Audio_EmitterTableSize(), 8);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(Audio_EmitterCreate(), i);
  EXPECT_EQ(Audio_EmitterCreate(), 8);
  EXPECT_EQ(Audio_EmitterTableSize(), 16);
  EXPECT_EQ(Audio_CountEmitters(), 9);
  // debug_event("ResourceCounts") counts them through the counter the sound module installs.
  ASSERT_NE(Misc_ResourceCounters().audioEmitters, nullptr);
  EXPECT_EQ(Misc_ResourceCounters().audioEmitters(), 9);

  Audio_EmitterGain(a, -1);
  EXPECT_FLOAT_EQ(Audio_EmitterGetGain(a), 1.0f);
  Audio_EmitterPosition(a, 5, 0, 0);
  int32_t follows = Audio_PlaySoundOn(a, 1, 1, 1);
  int32_t ends = Audio_PlaySoundOn(a, 0, 0, 1);
  EXPECT_FLOAT_EQ(SourceOf(follows)->position[0], 5);
  Audio_EmitterPosition(a, -7, 2, 0);
  Frame();
  EXPECT_FLOAT_EQ(SourceOf(follows)->position[0], -7);
  EXPECT_FLOAT_EQ(SourceOf(follows)->position[1], 2);
  for (int i = 0; i < 62; ++i) Frame();  // the one-second voice runs out
  EXPECT_FALSE(VoiceOf(ends)->active);
  EXPECT_EQ(VoiceOf(ends)->emitter, nullptr);
  EXPECT_TRUE(VoiceOf(follows)->active);

  // The emitter's gain reaches its voices from the next frame.
  Audio_EmitterGain(a, 0.5f);
  Frame();
  EXPECT_FLOAT_EQ(SourceOf(follows)->gain, 0.5f);
}

TEST_F(VoiceTest, ListenerRecordMapsAndMasterGain) {
  Audio_ListenerSetPosition(1, 9, 9, 9);  // only index 0 exists
  Audio_ListenerSetPosition(0, 1, 2, 3);
  EXPECT_EQ(Audio_ListenerGetData(1), -1);
  EXPECT_EQ(Audio_GetListenerInfo(2), -1);
  EXPECT_EQ(Audio_GetListenerCount(), 1);
  int32_t data = Audio_ListenerGetData(0);
  CDS_Map* map = DsMap_Get(data);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Size(), 12);
  const std::pair<const char*, double> values[] = {{"x", 1}, {"y", 2}, {"z", 3},
                                                   {"lookat_z", 1}, {"up_y", 1}, {"vx", 0}};
  for (const auto& [key, value] : values) {
    MapEntry* e = map->Find(RValue_String(key));
    ASSERT_NE(e, nullptr) << key;
    EXPECT_EQ(e->value.real, value) << key;
  }
  CDS_Map* info = DsMap_Get(Audio_GetListenerInfo(0));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(RValue_StringOrEmpty(info->Find(RValue_String("name"))->value), "default");
  EXPECT_EQ(info->Find(RValue_String("mask"))->value.real, 1);
  EXPECT_EQ(info->Find(RValue_String("index"))->value.real, 0);

  Audio_ListenerSetPosition(0, 0, 0, 0);
  Audio_PlaySoundSimple(0, 1, 1);
  Audio_SetMasterGain(0, 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetMasterGain(1), 0.0f);
  std::vector<int16_t> out = Frame();
  EXPECT_NEAR(out[10], Centre(8192, 0.5f), 1);
}

}  // namespace
