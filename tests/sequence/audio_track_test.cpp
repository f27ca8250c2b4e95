// Audio tracks on the buffer device: the start walk's emitters, voices started at the key's
// offset in seconds, restarted when the head turns, paused and resumed with the playing
// sequence, stopped when a paused one is evaluated, and the emitter's gain and position.
#include <map>

#include "room/instance.h"
#include "runtime/gc.h"
#include "sequence/sequence.h"
#include "sound/sound_fixture.h"

namespace {

using soundtest::SoundFixture;

std::map<int32_t, SequenceElementView>* g_elements = nullptr;
std::vector<int32_t> g_ids;

class AudioTrackTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    Start(Game());
    g_elements = &elements_;
    g_ids = {1};
    SequenceSeams& s = Sequence_Seams();
    s.roomElementIds = [](void*) { return g_ids; };
    s.findElement = [](int32_t id) -> SequenceElementView* {
      auto it = g_elements->find(id);
      return it != g_elements->end() ? &it->second : nullptr;
    };
    s.getFPS = [] { return 60.0; };
    s.stopSound = Audio_StopSound;
    s.emitterFree = Audio_EmitterFree;
    s.soundIsPaused = Audio_SoundIsPaused;
    s.pauseSound = Audio_PauseSound;
    s.resumeSound = Audio_ResumeSound;
  }
  void TearDown() override {
    Sequence_Shutdown();
    Sequence_Seams() = SequenceSeams{};
    g_elements = nullptr;
    SoundFixture::TearDown();
  }

  // 30 frames per second (half a frame per 60 Hz step), length 60, volume 0.8; one audio
  // track playing sound 0 from a key at 10 of length 20, with a gain track of 0.5. Element 1
  // at (100, 50) plays it from `head`.
  CSequenceInstance* Place(float head) {
    CSequence* seq = SequenceManager::CreateSequence();
    seq->length = 60;
    seq->playbackSpeed = 30;
    seq->playbackSpeedType = 0;
    seq->volume = 0.8f;
    CSequenceBaseTrack* audio = Track_Create(2);
    seq->AddTrack(audio);
    CTrackKeyBase* key = TrackKey_New(KeyKind::kAudio);
    key->channel = 0;
    key->soundIndex = 0;
    EXPECT_TRUE(audio->store->AddKeyframe(10, 20, false, false, {{0, key}}));
    CSequenceBaseTrack* gain = Track_Create(3);
    gain->subType = 5;
    CTrackKeyBase* value = TrackKey_New(KeyKind::kReal);
    value->channel = 0;
    value->value = 0.5f;
    EXPECT_TRUE(gain->store->AddKeyframe(0, 60, false, false, {{0, value}}));
    audio->AddSubTrack(gain);
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    inst->sequence = seq->index;
    inst->headPosition = inst->previousHeadPosition = head;
    elements_[1] = SequenceElementView{.id = 1, .instanceIndex = inst->index, .x = 100, .y = 50};
    return inst;
  }
  void Step() { SequenceManager::UpdateRoom(&elements_); }
  static int32_t VoiceOf(CSequenceInstance* inst) {
    return inst->audio.empty() ? -1 : inst->audio[0].voice;
  }

  std::map<int32_t, SequenceElementView> elements_;
};

TEST_F(AudioTrackTest, VoiceStartsAtTheKeyOffsetAndRestartsWhenTheHeadTurns) {
  const int32_t emitters = Audio_CountEmitters();
  CSequenceInstance* inst = Place(12);
  Step();  // the start walk makes the emitter; 12 -> 12.5 is 2.5 frames into the key
  ASSERT_EQ(inst->audio.size(), 1u);
  EXPECT_EQ(Audio_CountEmitters(), emitters + 1);
  const int32_t first = VoiceOf(inst);
  ASSERT_NE(first, -1);
  EXPECT_TRUE(Audio_IsPlaying(first));
  EXPECT_NEAR(Audio_GetTrackPos(first), 2.5 / 30, 1e-3);
  Step();
  EXPECT_EQ(VoiceOf(inst), first) << "a moving head keeps its voice";

  // Backwards from 25: 24.5 is 4.5 frames before the key's last frame.
  inst->headPosition = inst->previousHeadPosition = 25;
  inst->headDirection = -1;
  Step();
  const int32_t second = VoiceOf(inst);
  ASSERT_NE(second, -1);
  EXPECT_NE(second, first);
  EXPECT_FALSE(Audio_IsPlaying(first));
  EXPECT_NEAR(Audio_GetTrackPos(second), 4.5 / 30, 1e-3);

  // Past the key: the voice stops, the emitter stays until the instance goes.
  inst->headPosition = inst->previousHeadPosition = 9;
  Step();
  EXPECT_EQ(VoiceOf(inst), -1);
  EXPECT_FALSE(Audio_IsPlaying(second));
  const int32_t emitter = inst->audio[0].emitter;
  EXPECT_TRUE(Audio_EmitterExists(emitter));
  SequenceManager::DestroyInstance(inst);
  EXPECT_FALSE(Audio_EmitterExists(emitter));
}

TEST_F(AudioTrackTest, PauseAndPlayFollowTheVoiceAndAChangedPausedElementStopsIt) {
  CSequenceInstance* inst = Place(12);
  Step();
  const int32_t voice = VoiceOf(inst);
  ASSERT_NE(voice, -1);
  inst->Pause();
  EXPECT_TRUE(Audio_SoundIsPaused(voice));
  Step();  // paused and unchanged: not evaluated, the voice waits
  EXPECT_TRUE(Audio_SoundIsPaused(voice));
  inst->Play();
  EXPECT_FALSE(Audio_SoundIsPaused(voice));
  EXPECT_TRUE(Audio_IsPlaying(voice));

  inst->Pause();
  elements_[1].changedFlags = 4;  // a script moved the element: evaluated, paused
  Step();
  EXPECT_EQ(VoiceOf(inst), -1);
  EXPECT_FALSE(Audio_IsPlaying(voice));
}

TEST_F(AudioTrackTest, EmitterTakesTheProductOfVolumesAtTheWorldTranslation) {
  CSequenceInstance* inst = Place(12);
  inst->volume = 0.5f;
  Step();
  ASSERT_EQ(inst->audio.size(), 1u);
  const int32_t emitter = inst->audio[0].emitter;
  // Instance volume 0.5 x node gain 0.5 x sequence volume 0.8.
  EXPECT_NEAR(Audio_EmitterGetGain(emitter), 0.2f, 1e-6);
  float at[3];
  Audio_EmitterGetPosition(emitter, at);
  EXPECT_FLOAT_EQ(at[0], 100);
  EXPECT_FLOAT_EQ(at[1], 50);
  EXPECT_FLOAT_EQ(at[2], 0);
}

// The start walk's emitters: one per audio key path naming a sound, so a child sequence reached
// through two keys of a parent's sequence track gets two; a second walk adds none.
TEST_F(AudioTrackTest, StartWalkMakesOneEmitterPerSoundingKeyPath) {
  CSequence* child = SequenceManager::CreateSequence();
  CSequenceBaseTrack* audio = Track_Create(2);
  child->AddTrack(audio);
  KeyChannelMap keys;
  for (int32_t channel : {0, 1}) {
    CTrackKeyBase* key = TrackKey_New(KeyKind::kAudio);
    key->channel = channel;
    key->soundIndex = channel == 0 ? 0 : -1;  // -1 names no sound: no emitter
    keys.emplace_back(channel, key);
  }
  ASSERT_TRUE(audio->store->AddKeyframe(0, 10, false, false, keys));
  CSequence* parent = SequenceManager::CreateSequence();
  CSequenceBaseTrack* nest = Track_Create(7);
  parent->AddTrack(nest);
  for (float frame : {0.0f, 30.0f}) {
    CTrackKeyBase* key = TrackKey_New(KeyKind::kSequence);
    key->channel = 0;
    key->sequence = child->index;
    ASSERT_TRUE(nest->store->AddKeyframe(frame, 30, false, false, {{0, key}}));
  }
  CSequenceInstance* inst = SequenceManager::CreateInstance();
  inst->sequence = parent->index;
  for (int walk = 0; walk < 2; ++walk) {
    SequenceStack_Push(parent);
    SequenceInstance_CreateAudioEmitters(inst, parent->firstTrack);
    SequenceStack_Pop();
    ASSERT_EQ(inst->audio.size(), 2u) << "walk " << walk;
  }
  EXPECT_NE(inst->audio[0].path, inst->audio[1].path);
  for (const SeqAudioEntry& e : inst->audio) {
    EXPECT_TRUE(Audio_EmitterExists(e.emitter));
    EXPECT_EQ(e.voice, -1);
    EXPECT_EQ(e.startDirection, 1);
  }
  EXPECT_NE(inst->audio[0].emitter, inst->audio[1].emitter);
  EXPECT_EQ(SequenceStack_Count(), 0);
}


// A playing sequence whose element goes away: after a full collection the sequence objects it
// made are gone (the live count is back), the instance it created is destroyed, the one it
// adopted lives on, its voice is stopped and its emitter freed.
struct FakeWorld {
  std::map<int32_t, CInstance*> live;
  std::vector<int32_t> destroyed;
  int32_t nextId = 100001;
};
FakeWorld* g_world = nullptr;

TEST_F(AudioTrackTest, DestroyedElementReleasesEverythingItsSequenceMade) {
  FakeWorld world;
  g_world = &world;
  SequenceSeams& seams = Sequence_Seams();
  seams.findInstance = [](int32_t id) -> CInstance* {
    auto it = g_world->live.find(id);
    return it != g_world->live.end() ? it->second : nullptr;
  };
  seams.instanceObject = [](int32_t id) -> KZObjectBase* { return Sequence_Seams().findInstance(id); };
  seams.createInstance = [](CSequenceInstance*, int32_t object, int32_t) {
    auto* i = new CInstance(g_world->nextId, object, 0, 0);
    g_world->live[i->id] = i;
    return g_world->nextId++;
  };
  seams.instanceFlags = [](int32_t id) -> uint32_t* {
    auto it = g_world->live.find(id);
    return it != g_world->live.end() ? &it->second->instanceFlags : nullptr;
  };
  seams.destroyInstance = [](int32_t id) {
    g_world->destroyed.push_back(id);
    g_world->live.erase(id);
  };
  GC_CollectAll();
  const int32_t before = GC_GetObjectTable().liveCount;
  // The fake room's instances are held by nothing the collector sees: the last collection
  // takes them too.
  auto* adopted = new CInstance(100500, 4, 0, 0);
  world.live[adopted->id] = adopted;
  CSequenceInstance* inst = Place(12);
  // An instance track: object 3 is created by the start walk, object 4's key adopts 100500.
  CSequence* seq = SequenceManager::GetSequence(inst->sequence);
  CSequenceBaseTrack* actors = Track_Create(14);
  seq->AddTrack(actors);
  KeyChannelMap keys;
  for (int32_t object : {3, 4}) {
    CTrackKeyBase* key = TrackKey_New(KeyKind::kInstance);
    key->channel = object - 3;
    key->objectIndex = object;
    keys.emplace_back(key->channel, key);
  }
  ASSERT_TRUE(actors->store->AddKeyframe(0, 60, false, false, keys));
  SequenceStack_Push(seq);
  SequenceInstance_CreateInstances(inst, seq->firstTrack, 4, adopted->id, -1);
  SequenceStack_Pop();
  Step();
  ASSERT_EQ(world.live.size(), 2u);
  const int32_t created = 100001;
  const int32_t voice = VoiceOf(inst);
  const int32_t emitter = inst->audio.at(0).emitter;
  ASSERT_TRUE(Audio_IsPlaying(voice));
  EXPECT_EQ(world.live.at(created)->sequenceInstance, inst->index);

  // The element goes: its playing sequence is destroyed with it, then the sequence itself.
  elements_.erase(1);
  SequenceManager::DestroyInstance(inst);
  SequenceManager::DestroySequence(seq);
  EXPECT_EQ(world.destroyed, std::vector<int32_t>{created});
  EXPECT_EQ(world.live.count(adopted->id), 1u);
  EXPECT_EQ(adopted->instanceFlags & 0x20000u, 0u);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_FALSE(Audio_EmitterExists(emitter));
  world.live.clear();
  GC_CollectAll();
  EXPECT_EQ(GC_GetObjectTable().liveCount, before);
  g_world = nullptr;
}

}  // namespace
