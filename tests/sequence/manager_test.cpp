// The managers' tables and the per-step update over the recording seams: head movement,
// paused, finished and play-once sequences, the root matrix, elements removed mid-walk, and
// releasing the instances a sequence drove.
#include <algorithm>
#include <map>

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
  // A sequence of the given length at 30 frames per second, played by a new element.
  CSequenceInstance* Place(int32_t id, float length, int32_t loopmode = 1) {
    CSequence* seq = SequenceManager::CreateSequence();
    seq->length = length;
    seq->loopmode = loopmode;
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    inst->sequence = seq->index;
    room_.ids.push_back(id);
    room_.elements[id] = SequenceElementView{.id = id, .instanceIndex = inst->index};
    return inst;
  }
  // One step; the collector runs as the frame would (every step in the stress build).
  void Step() {
    Sequence_SeamLog().clear();
    SequenceManager::UpdateRoom(&room_);
    GC_FrameStep(-1);
  }
  static int Calls(const char* name) {
    const auto& log = Sequence_SeamLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const SeqSeamCall& c) { return c.name == name; }));
  }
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

TEST_F(UpdateTest, HeadMovesHalfAFramePerStepAndTheWalkIsRecorded) {
  CSequenceInstance* inst = Place(7, 60);
  Step();
  EXPECT_EQ(inst->headPosition, 0.5f);
  EXPECT_TRUE(inst->started);
  EXPECT_EQ(Calls("CreateInstances"), 1);
  EXPECT_EQ(Calls("EvaluateTracks"), 1);
  EXPECT_EQ(Calls("QueueMessageEvents"), 1);
  EXPECT_EQ(Calls("PostMessageEvents"), 1);
  EXPECT_EQ(SequenceStack_Count(), 0);
  Step();
  EXPECT_EQ(inst->headPosition, 1.0f);
  EXPECT_EQ(Calls("CreateInstances"), 0);  // only on the first processed step
  EXPECT_EQ(Sequence_SeamLog()[0].name, "EvaluateTracks");
  EXPECT_EQ(Sequence_SeamLog()[0].previous, 0.5f);
}

TEST_F(UpdateTest, PausedFinishedAndPlayOnceElements) {
  CSequenceInstance* paused = Place(1, 60);
  paused->paused = true;
  Step();
  EXPECT_TRUE(paused->started);
  EXPECT_EQ(paused->headPosition, 0.0f);
  EXPECT_EQ(Calls("EvaluateTracks"), 1);
  EXPECT_EQ(Calls("QueueMessageEvents"), 0);
  Step();
  EXPECT_EQ(Calls("EvaluateTracks"), 0);

  CSequenceInstance* once = Place(2, 1, 0);
  Step();  // 0.5
  Step();  // reaches the end: evaluated, queued, then finished and detached
  EXPECT_EQ(Calls("EvaluateTracks"), 1);
  EXPECT_EQ(Calls("QueueMomentEvents"), 1);
  EXPECT_EQ(Calls("DetachInstances"), 1);
  EXPECT_TRUE(once->finished);
  EXPECT_EQ(once->headPosition, 1.0f);
  Step();
  EXPECT_EQ(Calls("EvaluateTracks"), 0);
  room_.elements[2].changedFlags = 4;  // a script moved the element
  Step();
  EXPECT_EQ(Calls("EvaluateTracks"), 1);
  EXPECT_EQ(Calls("QueueMessageEvents"), 0);
  EXPECT_EQ(room_.elements[2].changedFlags, 0u);
  EXPECT_EQ(once->headPosition, 1.0f);
}

TEST_F(UpdateTest, RootMatrixPlacesTheSequenceOrigin) {
  CSequenceInstance* inst = Place(3, 60);
  CSequence* seq = SequenceManager::GetSequence(inst->sequence);
  seq->xorigin = 16;
  seq->yorigin = 8;
  SequenceElementView& e = room_.elements[3];
  e.x = 100;
  e.y = 50;
  e.scaleX = e.scaleY = 2;
  const struct {
    float angle, x, y;
  } cases[] = {{0, 102, 50}, {90, 100, 48}};
  for (const auto& c : cases) {
    e.angle = c.angle;
    e.changedFlags = 1;
    Step();
    const auto& log = Sequence_SeamLog();
    auto eval = std::find_if(log.begin(), log.end(),
                             [](const SeqSeamCall& call) { return call.name == "EvaluateTracks"; });
    ASSERT_NE(eval, log.end());
    const float* m = eval->matrix;
    const float px = 17, py = 8;  // row vector (17, 8, 0, 1) times the matrix
    EXPECT_NEAR(px * m[0] + py * m[4] + m[12], c.x, 1e-4) << c.angle;
    EXPECT_NEAR(px * m[1] + py * m[5] + m[13], c.y, 1e-4) << c.angle;
  }
}

TEST_F(UpdateTest, ElementRemovedByAStartWalkCreateEventIsSkipped) {
  Place(1, 60);
  CSequenceInstance* victim = Place(2, 60);
  Sequence_Seams().createInstances = [](CSequenceInstance* inst, CSequence*, void*) {
    if (inst->index != 0) return;
    // The Create event of element 1's instance destroys element 2 and its instance.
    SequenceManager::DestroyInstance(SequenceManager::GetInstance(1));
    g_room->elements.erase(2);
  };
  Step();
  EXPECT_EQ(Calls("EvaluateTracks"), 1);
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
  EXPECT_EQ(GC_GetObjectTable().liveCount, live - 4);  // instance, sequence, its two stores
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

}  // namespace
