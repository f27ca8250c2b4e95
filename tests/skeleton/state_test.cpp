// The animation state: mixing, entry lifecycles and the listener's exact notifications.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/skeleton_fixture.h"

namespace {

using namespace skel;
using skeltest::Bone;

builder::SkeletonKeyDef Angle(float time, float angle) {
  return {.time = time, .fields = builder::JsonFields().Set("angle", double{angle})};
}

builder::SkeletonAnimationDef Rotate(const std::string& name, const std::string& bone,
                                     std::vector<builder::SkeletonKeyDef> keys) {
  builder::SkeletonAnimationDef a{.name = name};
  a.bones = {{.name = bone, .timelines = {{"rotate", std::move(keys)}}}};
  return a;
}

// Bones root, b (setup rotation given), other; animations as the tests name them.
builder::SkeletonDef StateDef(float setup) {
  builder::SkeletonBoneDef b = Bone("b", "root");
  b.rotation = setup;
  builder::SkeletonDef def{.bones = {Bone("root"), b, Bone("other", "root")}};
  def.events = {{{.name = "e"}}};
  builder::SkeletonAnimationDef events = Rotate("events", "other", {Angle(0, 0), Angle(1, 0)});
  events.events = std::vector<builder::SkeletonKeyDef>{
      {.time = 0.1f, .fields = builder::JsonFields().Set("name", "e")},
      {.time = 0.9f, .fields = builder::JsonFields().Set("name", "e")}};
  // One angle held for a second: a duration of 0 would complete on every apply.
  auto hold = [](const char* name, const char* bone, float angle) {
    return Rotate(name, bone, {Angle(0, angle), Angle(1, angle)});
  };
  def.animations = {{hold("A", "b", 0), hold("B", "b", 90), hold("A60", "b", 60),
                     hold("other", "other", 45), hold("p170", "b", 170), hold("m170", "b", -170),
                     events}};
  return def;
}

// Records every notification as "kind name" ("event 0.1" for events).
struct Recorder {
  std::vector<std::string> log;
  std::function<void(AnimationState*, int32_t, TrackEntry*)> hook;
};

void Listen(AnimationState* state, int32_t type, TrackEntry* entry, Event* event) {
  auto* recorder = static_cast<Recorder*>(state->userObject);
  static const char* kinds[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
  char text[64];
  if (type == TRACK_EVENT_EVENT)
    snprintf(text, sizeof text, "event %.1f", double(event->time));
  else
    snprintf(text, sizeof text, "%s %s", kinds[type], entry->animation->name);
  recorder->log.push_back(text);
  if (recorder->hook) recorder->hook(state, type, entry);
}

class StateTest : public ::testing::Test {
 protected:
  void Build(float setup) {
    loaded_ = skeltest::Load(StateDef(setup));
    skeleton_ = Skeleton_Create(loaded_->data);
    stateData_ = AnimationStateData_Create(loaded_->data);
    state_ = AnimationState_Create(stateData_);
    state_->listener = Listen;
    state_->userObject = &recorder_;
  }
  void TearDown() override {
    AnimationState_Dispose(state_);
    AnimationStateData_Dispose(stateData_);
    Skeleton_Dispose(skeleton_);
  }
  Animation* Find(const char* name) { return SkeletonData_FindAnimation(loaded_->data, name); }
  TrackEntry* Set(const char* name, bool loop = true, int32_t track = 0) {
    return AnimationState_SetAnimation(state_, track, Find(name), loop ? 1 : 0);
  }
  void Step(float delta) {
    AnimationState_Update(state_, delta);
    AnimationState_Apply(state_, skeleton_);
  }
  float Rotation() const { return skeleton_->bones[1]->rotation; }

  std::unique_ptr<skeltest::Loaded> loaded_;
  Skeleton* skeleton_ = nullptr;
  AnimationStateData* stateData_ = nullptr;
  AnimationState* state_ = nullptr;
  Recorder recorder_;
};

using Log = std::vector<std::string>;

TEST_F(StateTest, CrossFadeAndTheOldEntryLeaving) {
  Build(0);
  AnimationStateData_SetMixByName(stateData_, "A", "B", 0.2f);
  AnimationStateData_SetMixByName(stateData_, "A", "ghost", 1);  // unknown names: nothing
  EXPECT_FLOAT_EQ(AnimationStateData_GetMix(stateData_, Find("A"), Find("B")), 0.2f);
  EXPECT_EQ(AnimationStateData_GetMix(stateData_, Find("B"), Find("A")), 0);
  TrackEntry* a = Set("A");
  EXPECT_EQ(a->mixDuration, 0);
  Step(0);
  TrackEntry* b = Set("B");
  EXPECT_FLOAT_EQ(b->mixDuration, 0.2f);
  EXPECT_EQ(b->mixFrom, a);
  Step(0.1f);
  EXPECT_NEAR(Rotation(), 45, 1e-3);
  Step(0.1f);
  EXPECT_NEAR(Rotation(), 90, 1e-3);
  EXPECT_EQ(b->mixFrom, a);  // still mixing out
  EXPECT_EQ(recorder_.log, (Log{"start A", "interrupt A", "start B"}));
  AnimationState_Update(state_, 0.1f);
  EXPECT_EQ(b->mixFrom, nullptr);
  EXPECT_EQ(recorder_.log, (Log{"start A", "interrupt A", "start B", "end A", "dispose A"}));
}

TEST_F(StateTest, AnOldEntryAloneOnItsBoneFadesToSetupAndLeavesAlone) {
  Build(30);
  AnimationStateData_SetMixByName(stateData_, "A60", "other", 0.2f);
  Set("A60");
  Step(0);
  EXPECT_NEAR(Rotation(), 90, 1e-3);
  Set("other");
  Step(0.1f);
  EXPECT_NEAR(Rotation(), 60, 1e-3);
  Step(0.1f);
  EXPECT_NEAR(Rotation(), 30, 1e-3);
  AnimationState_Update(state_, 0.1f);
  EXPECT_EQ(recorder_.log,
            (Log{"start A60", "interrupt A60", "start other", "end A60", "dispose A60"}));
}

TEST_F(StateTest, MixedRotationKeepsItsDirectionThroughOneEighty) {
  Build(0);
  AnimationStateData_SetMixByName(stateData_, "p170", "m170", 1);
  Set("p170");
  Step(0);
  EXPECT_NEAR(Rotation(), 170, 1e-3);
  Set("m170");
  Step(0.5f);
  EXPECT_NEAR(Rotation(), -180, 1e-3);
  Step(0.25f);
  EXPECT_NEAR(Rotation(), -175, 1e-3);
}

TEST_F(StateTest, SettingTwiceBeforeAnyApply) {
  Build(0);
  AnimationStateData_SetMixByName(stateData_, "A", "B", 0.2f);
  TrackEntry* e0 = Set("A");
  Step(0);
  Set("B");
  TrackEntry* a2 = Set("B");
  EXPECT_EQ(recorder_.log, (Log{"start A", "interrupt A", "start B", "interrupt B", "end B",
                                "dispose B", "start B"}));
  EXPECT_EQ(a2->mixFrom, e0);
  EXPECT_FLOAT_EQ(a2->mixDuration, 0.2f);
}

TEST_F(StateTest, ZeroDeltasAndZeroMixes) {
  Build(0);
  AnimationStateData_SetMixByName(stateData_, "A", "B", 0.2f);
  Set("A");
  Step(0);
  TrackEntry* b = Set("B");
  for (int i = 0; i < 200; ++i)
    AnimationState_Update(state_, 0);
  EXPECT_GE(b->mixTime, 0.2f);
  EXPECT_NE(b->mixFrom, nullptr);
  AnimationState_Update(state_, 0);
  EXPECT_EQ(b->mixFrom, nullptr);
  EXPECT_EQ(recorder_.log.back(), "dispose A");

  // Without a mix the old entry is applied once, with first turned into setup.
  AnimationState_Apply(state_, skeleton_);
  recorder_.log.clear();
  skeleton_->bones[1]->rotation = 5;
  TrackEntry* other = Set("other");
  EXPECT_EQ(other->mixDuration, 0);
  AnimationState_Update(state_, 0.1f);
  AnimationState_Apply(state_, skeleton_);
  EXPECT_EQ(Rotation(), 0);  // B (driving b alone) faded to setup at once
  EXPECT_EQ(recorder_.log, (Log{"interrupt B", "start other"}));
  AnimationState_Update(state_, 0.1f);
  EXPECT_EQ(recorder_.log, (Log{"interrupt B", "start other", "end B", "dispose B"}));
}

TEST_F(StateTest, EventsAndCompletionOfLoopingAndSingleEntries) {
  Build(0);
  Set("events");
  recorder_.log.clear();
  Step(0.8f);
  EXPECT_EQ(recorder_.log, (Log{"event 0.1"}));
  Step(0.4f);
  EXPECT_EQ(recorder_.log, (Log{"event 0.1", "event 0.9", "complete events", "event 0.1"}));

  recorder_.log.clear();
  Set("events", false, 1);
  recorder_.log.clear();
  AnimationState_ClearTrack(state_, 0);
  recorder_.log.clear();
  Step(0.8f);
  Step(0.4f);
  Step(0.4f);
  EXPECT_EQ(recorder_.log, (Log{"event 0.1", "event 0.9", "complete events"}));
}

TEST_F(StateTest, AMixingOutEntryFiresNoEvents) {
  Build(0);
  AnimationStateData_SetMixByName(stateData_, "events", "other", 1);
  Set("events");
  Step(0.05f);
  Set("other");
  recorder_.log.clear();
  Step(0.5f);  // the old entry passes 0.1 while mixing out
  EXPECT_EQ(recorder_.log, (Log{}));
}

TEST_F(StateTest, AListenerSettingAnAnimationIsServedInTheSameDrain) {
  Build(0);
  Set("events");
  Step(0.8f);
  recorder_.hook = [this](AnimationState* state, int32_t type, TrackEntry* entry) {
    if (type == TRACK_EVENT_COMPLETE) {
      recorder_.hook = nullptr;
      AnimationState_SetAnimation(state, 0, Find("A"), 1);
    }
  };
  recorder_.log.clear();
  Step(0.4f);
  EXPECT_EQ(recorder_.log, (Log{"event 0.9", "complete events", "event 0.1", "interrupt events",
                                "start A"}));
}

TEST_F(StateTest, TracksOutsideTheRangeAreRefusedAndClearingEndsChains) {
  Build(0);
  EXPECT_EQ(Set("A", true, -1), nullptr);
  EXPECT_EQ(Set("A", true, kMaxTracks), nullptr);
  EXPECT_EQ(state_->tracksCount, 0);
  ASSERT_NE(Set("other", true, 3), nullptr);
  EXPECT_EQ(state_->tracksCount, 4);
  AnimationStateData_SetMixByName(stateData_, "A", "B", 0.5f);
  Set("A");
  Step(0);
  Set("B");
  Step(0.1f);
  recorder_.log.clear();
  AnimationState_ClearTrack(state_, 0);
  EXPECT_EQ(recorder_.log, (Log{"end B", "dispose B", "end A", "dispose A"}));
  EXPECT_EQ(state_->tracks[0], nullptr);
  AnimationState_ClearTrack(state_, 99);  // nothing
  // Dispose notifies what is left.
  recorder_.log.clear();
  AnimationState_Dispose(state_);
  state_ = nullptr;
  EXPECT_EQ(recorder_.log, (Log{"dispose other"}));
}

}  // namespace
