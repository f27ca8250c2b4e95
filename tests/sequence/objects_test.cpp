// The object model and keyframe stores: the version protocol, evaluation-path hashing,
// ordered insertion and growth, and what survives a collection.
#include "sequence/sequence_fixture.h"

namespace {

using seqtest::SequenceFixture;

struct CountingObject : CSequenceBaseClass {
  CountingObject() : CSequenceBaseClass(SEQ_KIND_POINT, "CurvePoint") {}
  void Recompute() override { ++recomputes; }
  int recomputes = 0;
};

TEST_F(SequenceFixture, VersionProtocolRecomputesOncePerCounterValue) {
  auto* a = new CountingObject;
  auto* b = new CountingObject;
  EXPECT_EQ(a->version, a->recomputeStamp);
  EXPECT_EQ(b->version, a->version + 1);
  EXPECT_TRUE(a->ChangedSince(a->version - 1));
  EXPECT_EQ(a->recomputes, 1);
  EXPECT_FALSE(a->ChangedSince(a->version));
  EXPECT_EQ(a->recomputes, 1);  // the counter did not move
  a->Touch();
  EXPECT_GT(a->version, b->version);
  a->ChangedSince(0);
  EXPECT_EQ(a->recomputes, 2);
}

TEST_F(SequenceFixture, EvalPathHashAndDefaults) {
  const uint32_t one[] = {1}, two[] = {1, 1};
  EXPECT_EQ(EvalPath_Hash(one, 1), 0x01000000u);
  EXPECT_EQ(EvalPath_Hash(two, 2), 0x01800000u);
  EXPECT_FALSE(EvalPath_Equal({1}, {1, 1}));

  auto* seq = new CSequence;
  EXPECT_EQ(seq->playbackSpeed, 30.0f);
  EXPECT_EQ(seq->messageEventKeyframes->count, 0);
  RValue* create = seq->FindVariableByName("event_create");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->real, -1.0);
  auto* node = new TrackEvalNode;
  EXPECT_EQ(node->cachedHead, -1.0f);
  EXPECT_EQ(node->colorMultiply[3], 1.0f);
  EXPECT_EQ(TrackKey_New(KeyKind::kColour)->colour, 0xFFFFFFFFu);
  EXPECT_EQ(TrackKey_New(KeyKind::kSpriteFrames)->imageIndex, 0);
  EXPECT_EQ((new CAnimCurveChannel)->iterations, 16);
}

TEST_F(SequenceFixture, StoreKeepsFramesOrderedRefusesDuplicatesAndDoubles) {
  auto* store = new CKeyFrameStore(KeyKind::kReal);
  EXPECT_EQ(store->capacity, 0);
  const int32_t capacities[] = {1, 2, 4};
  const float frames[] = {10, 0, 5};
  for (int i = 0; i < 3; ++i) {
    AddPlain(store, frames[i], 1);
    EXPECT_EQ(store->capacity, capacities[i]);
  }
  ASSERT_EQ(store->count, 3);
  EXPECT_EQ(store->keys[0]->frame, 0);
  EXPECT_EQ(store->keys[1]->frame, 5);
  EXPECT_EQ(store->keys[2]->frame, 10);
  const int32_t version = store->version;
  EXPECT_FALSE(store->AddKeyframe(5, 1, false, false, {}));
  EXPECT_EQ(store->count, 3);
  EXPECT_EQ(store->version, version);
  AddPlain(store, 5.0001f, 1);
  EXPECT_EQ(store->keys[2]->frame, 5.0001f);
}

TEST_F(SequenceFixture, TrackNamesAndIds) {
  CSequenceBaseTrack* a = Track_Create(3);
  CSequenceBaseTrack* b = Track_Create(1);
  EXPECT_EQ(b->trackId, a->trackId + 1);
  EXPECT_EQ(Track_FindById(a->trackId), a);
  EXPECT_EQ(Track_Create(12), nullptr);
  const struct {
    const char* name;
    int32_t subType;
  } cases[] = {{"IMAGE_INDEX", 18}, {"Position", 14}, {"width", 0}, {"", 0}};
  for (const auto& c : cases) {
    a->name = c.name;
    Track_SubTypeFromName(a);
    EXPECT_EQ(a->subType, c.subType) << c.name;
  }
}

TEST_F(SequenceFixture, LinkCycleReadsOwnStoreWithALine) {
  CSequenceBaseTrack* a = Track_Create(3);
  CSequenceBaseTrack* b = Track_Create(3);
  a->AddTag(std::make_unique<TagLink>(b->trackId));
  b->AddTag(std::make_unique<TagLink>(a->trackId));
  EXPECT_EQ(a->GetLinkedKeyframeStore(), a->store);
  EXPECT_NE(console_.Text().find("cycle"), std::string::npos);
  CSequenceBaseTrack* c = Track_Create(3);
  c->AddTag(std::make_unique<TagLink>(9999));  // no such track: its own store
  EXPECT_EQ(c->GetLinkedKeyframeStore(), c->store);
}

// A whole tree reachable from a table sequence survives full collections; destroying it gives
// every object back.
TEST_F(SequenceFixture, TreeSurvivesCollectionsAndGoesWhenDestroyed) {
  const int32_t before = GC_GetObjectTable().liveCount;
  ASSERT_TRUE(LoadCurves({Curve(0, 16, {{0, 0}, {1, 10}})}));
  CAnimCurve* tableCurve = AnimCurveManager::GetCurve(0);
  const int32_t withCurve = GC_GetObjectTable().liveCount;
  CSequence* seq = SequenceManager::CreateSequence();
  auto* group = Track_Create(11);
  auto* real = static_cast<CSequenceParameterTrack*>(Track_Create(3));
  real->interpolation = 1;
  seq->AddTrack(group);
  group->AddSubTrack(real);
  auto* embedded = new CAnimCurve;
  auto* channel = new CAnimCurveChannel;
  auto* point = new CCurvePoint;
  channel->SetPoints({point});
  embedded->SetChannels({channel});
  real->AddOwnedCurve(embedded);
  AddKey(real->store, 0, 4, false, [&](CTrackKeyBase* k) { k->curveIndex = tableCurve->index; });
  AddKey(real->store, 8, 4, false, [&](CTrackKeyBase* k) { k->SetEmbeddedCurve(embedded); });
  CSequenceInstance* inst = SequenceManager::CreateInstance();
  inst->sequence = seq->index;
  auto* node = new TrackEvalNode;
  node->track = real;
  GC_WriteBarrier(node, real);
  auto* child = new TrackEvalNode;
  node->SetFirstChild(child);
  inst->SetActiveTracks(node);
  const int32_t live = GC_GetObjectTable().liveCount;
  GC_RequestCollect();
  GC_FrameStep(4);
  GC_FrameStep(4);
  EXPECT_EQ(GC_GetObjectTable().liveCount, live);
  const char* why = nullptr;
  EXPECT_TRUE(GC_Validate(&why)) << why;
  float v = 0;
  EXPECT_TRUE(real->EvaluateValue(0, 2, 20, &v));  // every object still readable
  EXPECT_FLOAT_EQ(v, 5);

  SequenceManager::DestroyInstance(inst);
  SequenceManager::DestroySequence(seq);
  GC_FrameStep(4);
  GC_FrameStep(4);
  EXPECT_EQ(GC_GetObjectTable().liveCount, withCurve);
  AnimCurveManager::DestroyCurve(tableCurve);
  GC_FrameStep(4);
  EXPECT_EQ(GC_GetObjectTable().liveCount, before);
  EXPECT_EQ(AnimCurveManager::Curves().used, 0);
}

}  // namespace
