// The managers' tables and the per-step update over a fake room behind the seams: head
// movement, paused, finished and play-once sequences, the root matrix, elements removed
// mid-walk, and releasing the instances a sequence drove.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/function.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "sequence/sequence_fixture.h"

namespace {

using seqtest::SequenceFixture;

// A room of sequence elements and live game instances, reached through the seams.
struct FakeRoom {
  std::vector<int32_t> ids;
  std::map<int32_t, SequenceElementView> elements;
  std::map<int32_t, uint32_t> instanceFlags;
  std::vector<int32_t> destroyed;
};
FakeRoom* g_room = nullptr;

class UpdateTest : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    g_room = &room_;
    SequenceSeams& s = Sequence_Seams();
    s.roomElementIds = [](void* r) { return static_cast<FakeRoom*>(r)->ids; };
    s.findElement = [](int32_t id) -> SequenceElementView* {
      auto it = g_room->elements.find(id);
      return it != g_room->elements.end() ? &it->second : nullptr;
    };
    s.getFPS = [] { return 60.0; };
    s.instanceFlags = [](int32_t id) -> uint32_t* {
      auto it = g_room->instanceFlags.find(id);
      return it != g_room->instanceFlags.end() ? &it->second : nullptr;
    };
    s.destroyInstance = [](int32_t id) {
      g_room->destroyed.push_back(id);
      g_room->instanceFlags.erase(id);
    };
  }
  void TearDown() override {
    g_room = nullptr;
    SequenceFixture::TearDown();
  }
  // A sequence of the given length at 30 frames per second with one group track and a message
  // at frame 0.75, played by a new element.
  CSequenceInstance* Place(int32_t id, float length, int32_t loopmode = 1) {
    CSequence* seq = SequenceManager::CreateSequence();
    seq->length = length;
    seq->loopmode = loopmode;
    seq->AddTrack(Track_Create(11));
    CTrackKeyBase* message = TrackKey_New(KeyKind::kMessage);
    message->events = {"m"};
    seq->messageEventKeyframes->AddKeyframe(0.75f, 0, false, false, {{0, message}});
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    inst->sequence = seq->index;
    room_.ids.push_back(id);
    room_.elements[id] = SequenceElementView{.id = id, .instanceIndex = inst->index};
    return inst;
  }
  // One step; the collector runs as the frame would (every step in the stress build).
  void Step() {
    SequenceManager::UpdateRoom(&room_);
    GC_FrameStep(-1);
  }
  static size_t Queued() { return SeqMessageQueue().size(); }
  FakeRoom room_;
};

TEST_F(SequenceFixture, TablesReuseFreeSlotsAndFindNamesExactly) {
  const int32_t capacities[] = {1, 2, 4};
  CSequence* made[3];
  for (int i = 0; i < 3; ++i) {
    made[i] = SequenceManager::CreateSequence();
    EXPECT_EQ(SequenceManager::Sequences().capacity, capacities[i]);
  }
  SequenceManager::DestroySequence(made[1]);
  EXPECT_EQ(SequenceManager::GetSequence(1), nullptr);
  CSequence* fourth = SequenceManager::CreateSequence();
  EXPECT_EQ(fourth->index, 1);
  EXPECT_EQ(SequenceManager::Sequences().used, 3);
  EXPECT_EQ(SequenceManager::GetSequence(-1), nullptr);
  EXPECT_EQ(SequenceManager::GetSequence(4), nullptr);
  fourth->name = "intro";
  fourth->hasName = true;
  EXPECT_EQ(SequenceManager::FindSequenceByName("intro"), fourth);
  EXPECT_EQ(SequenceManager::FindSequenceByName("Intro"), nullptr);
  EXPECT_TRUE(SequenceManager::ContainsSequence(fourth));
  EXPECT_FALSE(SequenceManager::ContainsSequence(made[1]));
}

TEST_F(UpdateTest, HeadMovesHalfAFramePerStepAndTheTreeFollows) {
  CSequenceInstance* inst = Place(7, 60);
  Step();
  EXPECT_EQ(inst->headPosition, 0.5f);
  EXPECT_TRUE(inst->started);
  ASSERT_NE(inst->activeTracks, nullptr);
  EXPECT_EQ(inst->activeTracks->cachedHead, 0.5f);
  EXPECT_EQ(SequenceStack_Count(), 0);
  Step();
  EXPECT_EQ(inst->headPosition, 1.0f);
  EXPECT_EQ(inst->previousHeadPosition, 0.5f);
  EXPECT_EQ(inst->activeTracks->cachedHead, 1.0f);
  EXPECT_EQ(Queued(), 1u);  // 0.5 -> 1 crossed the message at 0.75
  Step();
  EXPECT_EQ(Queued(), 0u);  // the queue starts afresh every update
}

TEST_F(UpdateTest, PausedFinishedAndPlayOnceElements) {
  CSequenceInstance* paused = Place(1, 60);
  paused->paused = true;
  Step();
  EXPECT_TRUE(paused->started);
  EXPECT_EQ(paused->headPosition, 0.0f);
  ASSERT_NE(paused->activeTracks, nullptr);  // processed once: it starts
  paused->activeTracks->cachedHead = -5;
  Step();
  EXPECT_EQ(paused->activeTracks->cachedHead, -5.0f);  // not processed again

  CSequenceInstance* once = Place(2, 1, 0);
  Step();  // 0.5
  Step();  // reaches the end: evaluated, queued, then finished
  EXPECT_EQ(Queued(), 1u);
  EXPECT_TRUE(once->finished);
  EXPECT_EQ(once->headPosition, 1.0f);
  once->activeTracks->cachedHead = -5;
  Step();
  EXPECT_EQ(once->activeTracks->cachedHead, -5.0f);
  room_.elements[2].changedFlags = 4;  // a script moved the element
  Step();
  EXPECT_EQ(once->activeTracks->cachedHead, 1.0f);  // evaluated where it stands
  EXPECT_EQ(Queued(), 0u);
  EXPECT_EQ(room_.elements[2].changedFlags, 0u);
  EXPECT_EQ(once->headPosition, 1.0f);
}

TEST_F(UpdateTest, RootMatrixPlacesTheSequenceOrigin) {
  CSequence& seq = *new CSequence;  // collectable: the collector frees it
  seq.xorigin = 16;
  seq.yorigin = 8;
  SequenceElementView e{.x = 100, .y = 50, .scaleX = 2, .scaleY = 2};
  const struct {
    float angle, x, y;
  } cases[] = {{0, 102, 50}, {90, 100, 48}};
  for (const auto& c : cases) {
    e.angle = c.angle;
    float m[16];
    Sequence_RootMatrix(seq, e, m);
    const float px = 17, py = 8;  // row vector (17, 8, 0, 1) times the matrix
    EXPECT_NEAR(px * m[0] + py * m[4] + m[12], c.x, 1e-4) << c.angle;
    EXPECT_NEAR(px * m[1] + py * m[5] + m[13], c.y, 1e-4) << c.angle;
  }
}

TEST_F(UpdateTest, ElementRemovedByAStartWalkCreateEventIsSkipped) {
  CSequenceInstance* first = Place(1, 60);
  CSequenceInstance* victim = Place(2, 60);
  // Element 1's sequence drives an instance of object 0.
  CSequenceBaseTrack* track = Track_Create(14);
  SequenceManager::GetSequence(first->sequence)->AddTrack(track);
  AddKey(track->store, 0, 10, false, [](CTrackKeyBase* k) { k->objectIndex = 0; });
  Sequence_Seams().createInstance = [](CSequenceInstance* owner, int32_t, int32_t) {
    if (owner->index != 0) return -1;
    // The Create event of element 1's instance destroys element 2 and its instance.
    SequenceManager::DestroyInstance(SequenceManager::GetInstance(1));
    g_room->elements.erase(2);
    return -1;
  };
  Step();
  EXPECT_NE(first->activeTracks, nullptr);
  EXPECT_EQ(SequenceManager::Instances().used, 1);
  (void)victim;
}

TEST_F(UpdateTest, ReleasingDrivenInstancesDestroysOnlyCreatedOnesOnce) {
  CSequenceInstance* inst = Place(1, 60);
  room_.instanceFlags[100] = 0x20001;  // created by the sequence
  room_.instanceFlags[200] = 0x20001;  // adopted
  inst->instances.push_back({.path = {1}, .instanceId = 100, .created = 1});
  inst->instances.push_back({.path = {2}, .instanceId = 200, .created = 0});
  inst->instances.push_back({.path = {3}, .instanceId = 300, .created = 1});  // gone already
  inst->ReleaseInstanceTracks();
  EXPECT_EQ(room_.destroyed, std::vector<int32_t>{100});
  EXPECT_EQ(room_.instanceFlags[200], 0x1u);
  for (const auto& e : inst->instances)
    EXPECT_EQ(e.instanceId, -1);
  inst->ReleaseInstanceTracks();
  EXPECT_EQ(room_.destroyed.size(), 1u);

  const int32_t live = GC_GetObjectTable().liveCount;
  CSequence* seq = SequenceManager::GetSequence(inst->sequence);
  SequenceManager::DestroyInstance(inst);
  SequenceManager::DestroySequence(seq);
  GC_FrameStep(4);
  // The instance, the sequence, its two stores, its track, the message keyframe and its key.
  EXPECT_EQ(GC_GetObjectTable().liveCount, live - 7);
}

// Voices and emitters of a playing instance: paused and resumed with it, stopped and freed
// once when it is destroyed.
TEST_F(UpdateTest, AudioFollowsPauseResumeAndDestruction) {
  static std::vector<std::string> calls;
  calls.clear();
  static bool voicePaused = false;
  voicePaused = false;
  SequenceSeams& s = Sequence_Seams();
  s.soundIsPaused = [](int32_t) { return voicePaused; };
  s.pauseSound = [](int32_t v) { calls.push_back("pause " + std::to_string(v)); voicePaused = true; };
  s.resumeSound = [](int32_t v) { calls.push_back("resume " + std::to_string(v)); voicePaused = false; };
  s.stopSound = [](int32_t v) { calls.push_back("stop " + std::to_string(v)); };
  s.emitterFree = [](int32_t e) { calls.push_back("free " + std::to_string(e)); };
  CSequenceInstance* inst = Place(1, 60);
  inst->audio.push_back({.path = {1}, .voice = 5, .emitter = 2});
  inst->Pause();
  inst->Pause();  // already paused: nothing more
  inst->Play();
  inst->Play();
  SequenceManager::DestroyInstance(inst);
  inst->StopAudioTracks();  // released entries are skipped
  EXPECT_EQ(calls, (std::vector<std::string>{"pause 5", "resume 5", "stop 5", "free 2"}));
}

// Moments crossed over whole updates, in the order the head met them: a loop wrapping within
// one step, a head turned back over a moment, a ping-pong bounce crossing one twice, and paused
// or unscaled sequences crossing nothing.
TEST_F(UpdateTest, MomentsQueueInTheOrderTheHeadMeetsThem) {
  struct Update {
    std::vector<float> moments;  // frames of the moments queued by this update
    float turnFirst = 0;         // a head direction set before the update (0: none)
  };
  const struct {
    const char* name;
    int32_t loopmode;
    float speed, start;
    bool paused;
    float speedScale;
    std::vector<float> frames;
    std::vector<Update> updates;
  } cases[] = {
      {"loop, 4 frames per step, wrapping", 1, 4, 58, false, 1, {1, 59}, {{{59, 1}}, {{}}}},
      {"turned back over a moment",
       1,
       1,
       9,
       false,
       1,
       {10},
       {{{}}, {{10}}, {{}, -1}, {{10}}, {{}}}},
      {"ping-pong bouncing over a moment",
       2,
       1,
       58.5f,
       false,
       1,
       {59.8f},
       {{{}}, {{59.8f, 59.8f}}, {{}}}},
      {"paused", 1, 1, 9, true, 1, {10}, {{{}}, {{}}}},
      {"speed scale 0", 1, 1, 9.5f, false, 0, {10}, {{{}}, {{}}}},
  };
  int32_t id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSequence* seq = SequenceManager::CreateSequence();
    seq->length = 60;
    seq->loopmode = c.loopmode;
    seq->playbackSpeed = c.speed;
    seq->playbackSpeedType = 1;  // frames per step
    for (float f : c.frames)
      AddPlain(seq->momentKeyframes, f, 0);
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    inst->sequence = seq->index;
    inst->headPosition = inst->previousHeadPosition = c.start;
    inst->paused = c.paused;
    inst->speedScale = c.speedScale;
    room_.ids = {++id};
    room_.elements[id] = SequenceElementView{.id = id, .instanceIndex = inst->index};
    for (size_t k = 0; k < c.updates.size(); ++k) {
      if (c.updates[k].turnFirst != 0) inst->headDirection = c.updates[k].turnFirst;
      Step();
      std::vector<float> queued;
      for (const SeqQueuePair& p : SeqMomentQueue()) {
        EXPECT_EQ(p.word, reinterpret_cast<intptr_t>(inst));
        queued.push_back(p.keyframe->frame);
      }
      EXPECT_EQ(queued, c.updates[k].moments) << "update " << k << ", head " << inst->headPosition;
    }
  }
}

// Event methods record which member ran and on which playing sequence.
constexpr const char* kEventMembers[] = {
    "event_create",     "event_destroy",  "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};
std::vector<std::pair<std::string, intptr_t>> g_calls;
template <int N>
RValue* RecordCall(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  g_calls.emplace_back(kEventMembers[N], reinterpret_cast<intptr_t>(self));
  return result;
}
template <int... N>
void SetEventMethods(CSequence* seq, std::integer_sequence<int, N...>) {
  auto set = [seq](const char* name, CompiledFunction f) {
    RValue method;
    RValue_MakeMethod(method, f, nullptr);
    seq->AddMemberObject(name, method.obj, 0);
    method.Free();
  };
  (set(kEventMembers[N], RecordCall<N>), ...);
}

class EventMethodTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    JS_InstallBaseHooks();
    g_calls.clear();
  }
  void TearDown() override {
    UpdateTest::TearDown();
    Function_Hooks() = FunctionHooks{};
  }
};

// A room's step, asynchronous and broadcast events reach only its running sequences; an
// instance's own events reach it whatever its state; other codes, and a member holding no
// method, call nothing.
TEST_F(EventMethodTest, EventsCallTheirMemberOnRunningSequencesOnly) {
  CSequenceInstance* running = Place(1, 60);
  CSequenceInstance* paused = Place(2, 60);
  CSequenceInstance* finished = Place(3, 60);
  paused->paused = true;
  finished->finished = true;
  for (CSequenceInstance* i : {paused, finished})
    i->sequence = running->sequence;  // one sequence shared by all three
  CSequence* seq = SequenceManager::GetSequence(running->sequence);
  SetEventMethods(seq, std::make_integer_sequence<int, 8>{});
  using Calls = std::vector<std::pair<std::string, intptr_t>>;
  const auto on = [](CSequenceInstance* i) { return reinterpret_cast<intptr_t>(i); };
  const struct {
    int32_t type, subtype;
    const char* member;  // null: nothing runs
  } room[] = {{3, 0, "event_step"},
              {3, 1, "event_step_begin"},
              {3, 2, "event_step_end"},
              {7, 75, "event_async_system"},
              {7, 76, "event_broadcast_message"},
              {7, 74, nullptr},
              {3, 5, nullptr},
              {0, 0, nullptr}};
  for (const auto& c : room) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
    g_calls.clear();
    SequenceManager::PerformEventForRoom(&room_, c.type, c.subtype);
    const Calls want = c.member != nullptr ? Calls{{c.member, on(running)}} : Calls{};
    EXPECT_EQ(g_calls, want);
  }
  const struct {
    CSequenceInstance* instance;
    int32_t type, subtype;
    const char* member;
  } own[] = {{paused, 0, 0, "event_create"},     {finished, 1, 0, "event_destroy"},
             {running, 12, 0, "event_clean_up"}, {paused, 3, 2, "event_step_end"},
             {running, 3, 5, nullptr},           {running, 7, 75, nullptr}};
  for (const auto& c : own) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
    g_calls.clear();
    SequenceManager::PerformEvent(c.instance, c.type, c.subtype);
    const Calls want = c.member != nullptr ? Calls{{c.member, on(c.instance)}} : Calls{};
    EXPECT_EQ(g_calls, want);
  }
  seq->AddMemberReal("event_step", 3, 0);
  g_calls.clear();
  SequenceManager::PerformEventForRoom(&room_, 3, 0);
  EXPECT_TRUE(g_calls.empty());
}

// A moment that destroys its own playing sequence and element, with another moment of the same
// step still queued: the other one still runs on it (the leak and address checks watch).
RValue* DestroyOwnElement(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  auto* instance = reinterpret_cast<CSequenceInstance*>(self);
  g_calls.emplace_back("destroyer", reinterpret_cast<intptr_t>(self));
  g_room->elements.erase(1);
  SequenceManager::DestroyInstance(instance);
  return result;
}
RValue* CountMoment(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  g_calls.emplace_back("after", reinterpret_cast<intptr_t>(self));
  return result;
}

TEST_F(EventMethodTest, AMomentDestroyingItsElementLeavesTheRestToRun) {
  CSequenceInstance* inst = Place(1, 60);
  CSequence* seq = SequenceManager::GetSequence(inst->sequence);
  seq->playbackSpeedType = 1;  // one frame per step
  seq->playbackSpeed = 1;
  inst->headPosition = inst->previousHeadPosition = 0.5f;
  const std::pair<float, CompiledFunction> moments[] = {{1.0f, DestroyOwnElement},
                                                        {1.25f, CountMoment}};
  for (const auto& [frame, f] : moments) {
    AddPlain(seq->momentKeyframes, frame, 0);
    RValue method;
    RValue_MakeMethod(method, f, nullptr);
    Keyframe* k = seq->momentKeyframes->keys[seq->momentKeyframes->count - 1];
    Keyframe_FirstKey(k)->AddMemberObject("event", method.obj, 0);
    method.Free();
  }
  const intptr_t self = reinterpret_cast<intptr_t>(inst);
  Step();  // 0.5 -> 1.5 crosses both
  EXPECT_EQ(g_calls,
            (std::vector<std::pair<std::string, intptr_t>>{{"destroyer", self}, {"after", self}}));
  EXPECT_EQ(SequenceManager::Instances().used, 0);
  Step();  // nothing left to play
  EXPECT_EQ(g_calls.size(), 2u);
}

}  // namespace
