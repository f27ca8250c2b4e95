// Parameter track values: rows from value keys and curve keys, interpolation, stretched keys,
// colour packing, missing curves and the rebuild on change.
#include "sequence/sequence_fixture.h"

namespace {

using seqtest::SequenceFixture;

CSequenceParameterTrack* RealTrack() {
  return static_cast<CSequenceParameterTrack*>(Track_Create(3));
}
auto Value(float v) {
  return [v](CTrackKeyBase* k) { k->value = v; };
}
float At(CSequenceParameterTrack* track, float time, float length = 30) {
  float v = -999;
  EXPECT_TRUE(track->EvaluateValue(0, time, length, &v)) << time;
  return v;
}

TEST_F(SequenceFixture, ValueKeysHoldAndInterpolate) {
  CSequenceParameterTrack* track = RealTrack();
  AddKey(track->store, 0, 1, false, Value(0));
  AddKey(track->store, 10, 1, false, Value(100));
  const struct {
    int32_t interpolation;
    float time, value;
  } cases[] = {{1, 5, 50}, {0, 5, 0}, {1, 12, 100}, {1, -3, 0}};
  for (const auto& c : cases) {
    track->interpolation = c.interpolation;
    EXPECT_FLOAT_EQ(At(track, c.time), c.value) << c.time;
  }

  CSequenceParameterTrack* held = RealTrack();
  held->interpolation = 1;
  AddKey(held->store, 0, 4, false, Value(1));
  AddKey(held->store, 10, 1, false, Value(3));
  for (float t : {0.0f, 2.0f, 4.0f})
    EXPECT_FLOAT_EQ(At(held, t), 1) << t;
  EXPECT_FLOAT_EQ(At(held, 7), 2);

  // A stretched last key holds its value to length + 1.
  CSequenceParameterTrack* last = RealTrack();
  last->interpolation = 1;
  AddKey(last->store, 0, 1, false, Value(0));
  AddKey(last->store, 20, 1, true, Value(8));
  EXPECT_FLOAT_EQ(At(last, 31), 8);
  EXPECT_EQ(last->rows[0].samples.back(), std::make_pair(31.0f, 8.0f));

  float v = 0;
  EXPECT_FALSE(RealTrack()->EvaluateValue(0, 0, 30, &v));  // empty store
  track->AddTag(std::make_unique<TagDisable>());
  EXPECT_FALSE(track->EvaluateValue(0, 0, 30, &v));
}

TEST_F(SequenceFixture, CurveKeysFollowTheirCurveAndRebuildOnChange) {
  ASSERT_TRUE(LoadCurves({Curve(2, 16, {{0, 0, 0, 0, 0.5f, 0}, {1, 1, -0.5f, 0, 0, 0}})}));
  CSequenceParameterTrack* track = RealTrack();
  track->interpolation = 1;
  AddKey(track->store, 0, 32, false, [](CTrackKeyBase* k) { k->curveIndex = 0; });
  EXPECT_EQ(At(track, 9.5f), 0.15625f);
  // A point of the table curve moves: the row is rebuilt from the changed curve.
  CAnimCurveChannel* ch = AnimCurveManager::GetCurve(0)->channels[0];
  CurvePoint_SetValue(ch->points[1], 2);
  EXPECT_FLOAT_EQ(At(track, 32), 2);
  // A real key's own value written by a script is seen too.
  CSequenceParameterTrack* plain = RealTrack();
  AddKey(plain->store, 0, 1, false, Value(4));
  EXPECT_FLOAT_EQ(At(plain, 0), 4);
  CTrackKeyBase* key = plain->store->keys[0]->channels[0].second;
  key->value = 6;
  key->Touch();
  EXPECT_FLOAT_EQ(At(plain, 0), 6);
}

TEST_F(SequenceFixture, MissingCurveIsReportedOncePerRebuild) {
  CSequenceParameterTrack* track = RealTrack();
  AddKey(track->store, 0, 1, false, Value(7));
  AddKey(track->store, 10, 1, false, [](CTrackKeyBase* k) { k->curveIndex = 42; });
  EXPECT_FLOAT_EQ(At(track, 20), 7);
  EXPECT_FLOAT_EQ(At(track, 20), 7);
  EXPECT_EQ(console_.Text(), "Could not find anim curve.\n");
}

TEST_F(SequenceFixture, ColourChannelsPackClampedBytes) {
  builder::CurveDef curve{.name = "rgba"};
  for (float v : {255.0f, 127.5f, 63.75f, 382.5f})  // alpha, red, green, blue before 1/255
    curve.channels.push_back({.name = "c", .type = 0, .iterations = 16, .points = {{0, v}}});
  builder::CurveDef negative{.name = "neg"};
  for (float v : {255.0f, -10.0f})
    negative.channels.push_back({.name = "c", .type = 0, .iterations = 16, .points = {{0, v}}});
  ASSERT_TRUE(LoadCurves({curve, negative}));
  const struct {
    int32_t curve;
    uint32_t packed;
  } cases[] = {{0, 0xFFFF3F7Fu}, {1, 0xFF000000u}};
  for (const auto& c : cases) {
    auto* track = static_cast<CSequenceParameterTrack*>(Track_Create(4));
    AddKey(track->store, 0, 1, false, [&](CTrackKeyBase* k) { k->curveIndex = c.curve; });
    uint32_t packed = 0;
    ASSERT_TRUE(track->EvaluateValue(0, 0, 30, &packed));
    EXPECT_EQ(packed, c.packed) << c.curve;
  }
  EXPECT_FLOAT_EQ(Colour_GetChannel(0x80FF0000u, 0), 128.0f / 255.0f);
  EXPECT_EQ(Colour_GetChannel(0xFFFFFFFFu, 4), 0.0f);
}

}  // namespace
