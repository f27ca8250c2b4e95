// The evaluation tree over sequences from the builder: parameter tracks into nodes, exclusive
// tracks, combination with the parent, origins, nested sequences and self-nesting.
#include <algorithm>

#include "sequence/sequence_fixture.h"

namespace {

using builder::SequenceDef;
using builder::TrackDef;
using seqtest::SequenceFixture;

// A real parameter track of one key (frames 0..100) holding the channel values.
TrackDef Param(int32_t id, std::vector<float> values, bool exclusive = false) {
  TrackDef t{.model = "GMRealTrack", .name = "p", .sub_type = id, .exclusive = exclusive};
  builder::SequenceKeyframeDef k{.frame = 0, .length = 100};
  for (size_t c = 0; c < values.size(); ++c)
    k.channels.push_back({.channel = static_cast<int32_t>(c), .value = values[c]});
  t.keys.push_back(k);
  return t;
}
TrackDef Colour(int32_t id, uint32_t colour) {
  // One entry per component channel (0 alpha, 1 red, 2 green, 3 blue), each the whole word.
  TrackDef t{.model = "GMColourTrack", .name = "c", .sub_type = id};
  builder::SequenceKeyframeDef k{.frame = 0, .length = 100};
  for (int32_t c = 0; c < 4; ++c)
    k.channels.push_back({.channel = c, .colour = colour});
  t.keys.push_back(k);
  return t;
}
TrackDef Group(std::vector<TrackDef> children, int32_t traits = 0) {
  TrackDef t{.model = "GMGroupTrack", .name = "g", .traits = traits};
  // The reader lists sub-tracks in reverse: write them reversed so they evaluate as given.
  t.tracks.assign(children.rbegin(), children.rend());
  return t;
}

class EvaluateTest : public SequenceFixture {
 protected:
  // Loads the sequences and evaluates sequence 0 at the head on a new playing instance.
  TrackEvalNode* Evaluate(std::vector<SequenceDef> sequences, float head, float previous = -1) {
    for (SequenceDef& s : sequences)
      std::reverse(s.tracks.begin(), s.tracks.end());
    EXPECT_TRUE(LoadSequences(sequences)) << console_.Text();
    inst_ = SequenceManager::CreateInstance();
    inst_->sequence = 0;
    return Again(head, previous < 0 ? head : previous);
  }
  TrackEvalNode* Again(float head, float previous, float direction = 1.0f) {
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CSequence* seq = SequenceManager::GetSequence(inst_->sequence);
    SequenceStack_Push(seq);
    SequenceManager::EvaluateTracks(nullptr, seq, inst_, world, head, previous, direction, false);
    SequenceStack_Pop();
    EXPECT_EQ(SequenceStack_Count(), 0);
    return inst_->activeTracks;
  }
  CSequenceInstance* inst_ = nullptr;
};

TEST_F(EvaluateTest, GroupTransformMapsPoints) {
  SequenceDef s;
  s.tracks = {Group({Param(14, {10, 20}), Param(8, {90}), Param(15, {2, 2})})};
  TrackEvalNode* node = Evaluate({s}, 5);
  ASSERT_NE(node, nullptr);
  const float* m = node->matrix;
  EXPECT_NEAR(1 * m[0] + 0 * m[4] + m[12], 10.0f, 1e-5);
  EXPECT_NEAR(1 * m[1] + 0 * m[5] + m[13], 18.0f, 1e-5);
  EXPECT_EQ(node->setFlags & 0x4000, 0x4000u);
  EXPECT_EQ(node->setFlags & 0x80100, 0x80100u);
}

TEST_F(EvaluateTest, ExclusiveSiblings) {
  const struct {
    bool exclusive;
    float x;
  } cases[] = {{false, 7}, {true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exclusive);
    Sequence_Shutdown();
    SequenceDef s;
    s.tracks = {Group({Param(14, {3, 0}), Param(14, {7, 0}, c.exclusive)})};
    TrackEvalNode* node = Evaluate({s}, 1);
    EXPECT_EQ(node->posx, c.x);
  }
}

TEST_F(EvaluateTest, ChildrenCombineWithTheirParent) {
  // Parent: multiply (red 0.5 via 0x80), image index 3, image speed 2. Children: one without
  // values, one with its own multiply, index 2 and speed 0.5.
  SequenceDef s;
  TrackDef plain = Group({});
  TrackDef own = Group({Colour(10, 0xFF000080), Param(18, {2}), Param(17, {0.5f})});
  s.tracks = {Group({Colour(10, 0xFF0000FF), Param(18, {3}), Param(17, {2}), plain, own})};
  TrackEvalNode* parent = Evaluate({s}, 1);
  ASSERT_NE(parent, nullptr);
  TrackEvalNode* copied = parent->firstChild;
  ASSERT_NE(copied, nullptr);
  TrackEvalNode* multiplied = copied->nextNode;
  ASSERT_NE(multiplied, nullptr);
  EXPECT_FLOAT_EQ(copied->colorMultiply[0], 1.0f);  // red 0xFF
  EXPECT_FLOAT_EQ(copied->colorMultiply[1], 0.0f);
  EXPECT_FLOAT_EQ(multiplied->colorMultiply[0], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(copied->imageindex, 3.0f);
  EXPECT_FLOAT_EQ(multiplied->imageindex, 5.0f);
  EXPECT_FLOAT_EQ(copied->imagespeed, 2.0f);
  EXPECT_FLOAT_EQ(multiplied->imagespeed, 1.0f);
  EXPECT_EQ(multiplied->overrideBits & 0x0C, 0x0Cu);
}

TEST_F(EvaluateTest, TraitsBitZeroKeepsTheOriginOffChildren) {
  for (int32_t traits : {0, 1}) {
    SCOPED_TRACE(traits);
    Sequence_Shutdown();
    SequenceDef s;
    s.tracks = {Group({Param(16, {4, 6}), Group({})}, traits)};
    TrackEvalNode* parent = Evaluate({s}, 1);
    const float* m = parent->firstChild->matrix;
    EXPECT_EQ(m[12], traits == 0 ? 4.0f : 0.0f);
    EXPECT_EQ(m[13], traits == 0 ? 6.0f : 0.0f);
  }
}

// Outer sequence 0: a sequence track with one key at 10 of length 20 naming sequence 1, whose
// group track has a position track at its head, so the nested head shows in the node.
SequenceDef Outer(bool stretch = false) {
  SequenceDef s{.length = 60};
  TrackDef t{.model = "GMSequenceTrack", .name = "nest"};
  t.keys.push_back(
      {.frame = 10, .length = 20, .stretch = stretch, .channels = {{.channel = 0, .sequence = 1}}});
  s.tracks = {t};
  return s;
}
SequenceDef Nested(float speed) {
  SequenceDef s{.speed = speed, .length = 100, .xorigin = 3};
  TrackDef position{.model = "GMRealTrack", .name = "x", .sub_type = 14};
  // x = the head: a linear key pair 0 -> 0, 100 -> 100.
  position.keys.push_back({.frame = 0, .length = 100, .channels = {{.channel = 0, .value = 0}}});
  position.keys.push_back({.frame = 100, .length = 1, .channels = {{.channel = 0, .value = 100}}});
  position.interpolation = 1;
  s.tracks = {Group({position})};
  return s;
}

TEST_F(EvaluateTest, NestedSequencesPlayUnderTheHead) {
  const struct {
    float nestedSpeed, head, previous, nested;  // nested -1: not played
  } cases[] = {
      {30, 15, 14, 5}, {30, 29.5f, 29, 19}, {30, 35, 34, -1}, {60, 15, 14, 10}, {30, 15, 16, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    Sequence_Shutdown();
    TrackEvalNode* node = Evaluate({Outer(), Nested(c.nestedSpeed)}, c.head, c.previous);
    ASSERT_NE(node, nullptr);
    if (c.nested < 0) {
      EXPECT_EQ(node->nestedSequence, nullptr);
      EXPECT_EQ(node->resource2, -1);
      continue;
    }
    EXPECT_EQ(node->resource2, 1);
    ASSERT_NE(node->firstChild, nullptr);
    EXPECT_EQ(node->firstChild->cachedHead, c.nested);
    EXPECT_EQ(node->xorigin, 3.0f);  // the nested sequence's origin, once
  }
}

TEST_F(EvaluateTest, StillHeadKeepsNodeValues) {
  TrackEvalNode* node = Evaluate({Outer(), Nested(30)}, 15, 14);
  node->yorigin = 42;  // a script's change survives until the node is evaluated again
  for (int i = 0; i < 3; ++i)
    Again(15, 15);
  EXPECT_EQ(node->xorigin, 3.0f);
  EXPECT_EQ(node->yorigin, 42.0f);
  Again(16, 15);
  EXPECT_EQ(node->yorigin, 0.0f);
}

TEST_F(EvaluateTest, SequencesContainingThemselvesEnd) {
  // Sequence 0 nests itself, through data; the walks skip a sequence they are inside.
  SequenceDef s = Outer(true);
  s.tracks[0].keys[0].channels[0].sequence = 0;
  TrackDef instances{.model = "GMInstanceTrack", .name = "i"};
  instances.keys.push_back({.frame = 0, .length = 60, .channels = {{.channel = 0, .object = 4}}});
  s.tracks.push_back(instances);
  TrackEvalNode* node = Evaluate({s}, 15, 14);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->firstChild, nullptr);
  CSequence* seq = SequenceManager::GetSequence(0);
  EXPECT_EQ(Sequence_GetObjectIndices(seq), std::vector<int32_t>{4});
  static int created;
  created = 0;
  Sequence_Seams().createInstance = [](CSequenceInstance*, int32_t, int32_t) {
    ++created;
    return -1;
  };
  SequenceStack_Push(seq);
  SequenceInstance_CreateInstances(inst_, seq->firstTrack, -1, -1, -1);
  SequenceStack_Pop();
  EXPECT_EQ(created, 1);
  // A key set in C++ to a sequence that nests back.
  CSequence* other = SequenceManager::CreateSequence();
  other->length = 60;
  CSequenceBaseTrack* back = Track_Create(7);
  other->AddTrack(back);
  AddKey(back->store, 0, 60, false, [](CTrackKeyBase* k) { k->sequence = 0; });
  seq->firstTrack->store->keys[0]->channels[0].second->sequence = other->index;
  Again(16, 15);
  EXPECT_EQ(Sequence_GetObjectIndices(seq), std::vector<int32_t>{4});
  EXPECT_EQ(SequenceStack_Count(), 0);
}

}  // namespace
