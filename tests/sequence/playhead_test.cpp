// Keyframe lookup and the playhead: key at a time, keys crossed per step by loop mode, the
// head wrap and advance, and sprite-frame image indices.
#include <cmath>
#include <limits>

#include "sequence/sequence_fixture.h"

namespace {

using seqtest::SequenceFixture;

TEST_F(SequenceFixture, KeyAtTimeAndKeyLength) {
  auto* store = new CKeyFrameStore(KeyKind::kBool);
  AddPlain(store, 0, 10);
  AddPlain(store, 20, 5);
  const struct {
    float time, end;
    int32_t key;
  } cases[] = {{9.99f, 25, 0}, {10, 25, -1}, {25, 25, 1}, {25, 30, -1}, {-1, 25, -1},
               {std::numeric_limits<float>::quiet_NaN(), 25, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(store->FindKeyAt(c.time, c.end), c.key) << c.time << " end " << c.end;

  auto* stretched = new CKeyFrameStore(KeyKind::kBool);
  AddPlain(stretched, 10, 1, true);
  AddPlain(stretched, 20, 5);
  EXPECT_EQ(stretched->FindKeyAt(19.99f, 100), 0);
  EXPECT_EQ(stretched->FindKeyAt(20, 100), 1);
  EXPECT_EQ(stretched->GetKeyLength(0, 100), 9.0f);
  EXPECT_EQ(stretched->GetKeyLength(2, 100), 0.0f);
  EXPECT_EQ((new CKeyFrameStore(KeyKind::kBool))->FindKeyAt(0, 0), -1);
}

// The key pointer at a time: spans of plain keys, the gap after one (its key), stretched keys up
// to the next key, and a stretched last key without end.
TEST_F(SequenceFixture, KeyPointerAtTime) {
  auto* empty = new CKeyFrameStore(KeyKind::kMessage);
  EXPECT_EQ(empty->FindKeyPtrAt(0), nullptr);
  auto* one = new CKeyFrameStore(KeyKind::kMessage);
  AddPlain(one, 5, 2);
  auto* plain = new CKeyFrameStore(KeyKind::kMessage);
  AddPlain(plain, 0, 2);
  AddPlain(plain, 10, 2);
  AddPlain(plain, 20, 2);
  auto* stretched = new CKeyFrameStore(KeyKind::kMessage);
  AddPlain(stretched, 0, 1, true);
  AddPlain(stretched, 10, 1, true);
  AddPlain(stretched, 30, 1, true);
  const struct {
    CKeyFrameStore* store;
    float t;
    int32_t key;  // index in the store, -1 for none
  } cases[] = {
      {one, 4.9f, -1},       {one, 5, 0},         {one, 100, 0},  // n = 1: by start only
      {plain, 1.5f, 0},      {plain, 2, 0},       {plain, 11, 1}, {plain, 15, 1},
      {plain, 21, 2},        {plain, 99, 2},      {plain, -1, -1},
      {stretched, 9.9f, 0},  {stretched, 10, 1},  {stretched, 29, 1},
      {stretched, 30, 2},    {stretched, 1e9f, 2},
      {plain, std::numeric_limits<float>::quiet_NaN(), -1},
  };
  for (const auto& c : cases) {
    Keyframe* expected = c.key < 0 ? nullptr : c.store->keys[c.key];
    EXPECT_EQ(c.store->FindKeyPtrAt(c.t), expected) << c.t;
  }
}

// Keys crossed on one step, loop mode 0, one frame per step.
TEST_F(SequenceFixture, KeysCrossedAtOneFramePerStep) {
  const struct {
    float keyFrame, keyLength, from, to;
    bool endFlag, crossed;
  } cases[] = {
      {5, 1, 4, 5, false, false}, {5, 1, 5, 6, false, true}, {5, 1, 6, 7, false, true},
      {5, 1, 7, 8, false, false}, {5, 0, 4, 5, false, false}, {5, 0, 5, 6, false, true},
      {5, 0, 6, 7, false, false},
      // A key at the very end counts on the last step only with the end flag.
      {60, 0, 59, 60, true, true}, {60, 0, 59, 60, false, false},
  };
  for (const auto& c : cases) {
    auto* store = new CKeyFrameStore(KeyKind::kMoment);
    AddPlain(store, c.keyFrame, c.keyLength);
    int32_t first[2], last[2];
    EXPECT_EQ(store->GetKeyframeRange(0, 1, 60, c.from, c.to, 1, first, last, c.endFlag),
              c.crossed)
        << "key " << c.keyFrame << "+" << c.keyLength << " step " << c.from << "->" << c.to;
  }
}

TEST_F(SequenceFixture, LoopAndPingPongRangesVisitKeysInHeadOrder) {
  auto* store = new CKeyFrameStore(KeyKind::kMoment);
  AddPlain(store, 1, 0);
  AddPlain(store, 59, 0);
  int32_t first[2], last[2];
  ASSERT_TRUE(store->GetKeyframeRange(1, 1, 60, 58, 2, 1, first, last, false));
  EXPECT_EQ(first[0], 1);  // 58..60: the key at 59
  EXPECT_EQ(last[0], 1);
  EXPECT_EQ(first[1], 0);  // 0..2: the key at 1
  EXPECT_EQ(last[1], 0);

  // Ping-pong: the head at 59.5 moves +1 and reflects at 60 back to 59.5.
  CSequence& seq = *new CSequence;
  seq.loopmode = 2;
  seq.length = 60;
  float head = 60.5f, direction = 1;
  bool finished = false, wrapped = false;
  Sequence_WrapHeadPosition(seq, &head, &direction, &finished, &wrapped);
  EXPECT_EQ(head, 59.5f);
  EXPECT_EQ(direction, -1.0f);
  auto* near = new CKeyFrameStore(KeyKind::kMoment);
  AddPlain(near, 59.8f, 0);
  ASSERT_TRUE(near->GetKeyframeRange(2, 1, 60, 59.5f, head, direction, first, last, false));
  EXPECT_EQ(first[0], 0);  // on the way up to the end
  EXPECT_EQ(first[1], 0);  // and on the way back
}

TEST_F(SequenceFixture, WrapHeadPosition) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t mode;
    float length, head, direction;
    float wantHead, wantDirection;
    bool finished;
  } cases[] = {
      {0, 60, -1, -1, 0, -1, true},     // play once backwards reaches 0
      {0, 60, -1, 1, 0, 1, false},      // moved back by a negative speed scale: clamped only
      {0, 60, 61, 1, 60, 1, true},      {0, 60, 30, 1, 30, 1, false},
      {1, 60, 61, 1, 1, 1, false},      {1, 60, -1, 1, 59, 1, false},
      {2, 60, 61.5f, 1, 58.5f, -1, false}, {2, 60, -2.5f, -1, 2.5f, 1, false},
      {2, 0, -3, -1, 3, 1, false},      {2, 60, 130, 1, 10, 1, false},
      {2, inf, 5, 1, 5, 1, false},      {1, 60, inf, 1, 0, 1, false},
      {2, 60, nan, 1, 0, 1, false},     {1, nan, 3, 1, 3, 1, false},
      {2, nan, 3, 1, 3, 1, false},
  };
  for (const auto& c : cases) {
    CSequence& seq = *new CSequence;
    seq.loopmode = c.mode;
    seq.length = c.length;
    float head = c.head, direction = c.direction;
    bool finished = true, wrapped = false;
    Sequence_WrapHeadPosition(seq, &head, &direction, &finished, &wrapped);
    EXPECT_EQ(head, c.wantHead) << "mode " << c.mode << " length " << c.length << " head " << c.head;
    EXPECT_EQ(direction, c.wantDirection) << "mode " << c.mode << " head " << c.head;
    EXPECT_EQ(finished, c.finished) << "mode " << c.mode << " head " << c.head;
  }
}

TEST_F(SequenceFixture, HeadAdvancesByPlaybackSpeedOverGameSpeed) {
  CSequence& seq = *new CSequence;
  seq.length = 100;
  seq.playbackSpeed = 30;
  CSequenceInstance& inst = *new CSequenceInstance;
  inst.speedScale = 2;
  inst.headPosition = 10;
  EXPECT_FALSE(inst.AdvanceHead(seq, 60.0));
  EXPECT_EQ(inst.headPosition, 11.0f);
  EXPECT_EQ(inst.previousHeadPosition, 10.0f);
  seq.playbackSpeedType = 1;  // frames per game step
  inst.paused = true;
  inst.AdvanceHead(seq, 60.0);
  EXPECT_EQ(inst.headPosition, 11.0f);
  inst.paused = false;
  inst.AdvanceHead(seq, 60.0);
  EXPECT_EQ(inst.headPosition, 71.0f);
  EXPECT_TRUE(inst.AdvanceHead(seq, 60.0));  // past the end of a play-once sequence
  EXPECT_EQ(inst.headPosition, 100.0f);
}

TEST_F(SequenceFixture, SpriteFrameImageIndex) {
  auto image = [](int32_t i) { return [i](CTrackKeyBase* k) { k->imageIndex = i; }; };
  auto* track = static_cast<CSequenceSpriteFramesTrack*>(Track_Create(13));
  AddKey(track->store, 0, 1, true, image(0));
  AddKey(track->store, 10, 4, false, image(5));
  EXPECT_FLOAT_EQ(track->GetImageIndexAt(4), 2.0f);
  EXPECT_FLOAT_EQ(track->GetImageIndexAt(12), 5.5f);
  EXPECT_FLOAT_EQ(track->GetImageIndexAt(20), -1.0f);
  track->store->keys[1]->length = 0;
  track->store->keys[1]->stretch = true;
  EXPECT_FLOAT_EQ(track->GetImageIndexAt(12), 7.0f);
}

}  // namespace
