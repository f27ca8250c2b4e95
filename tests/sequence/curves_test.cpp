// Animation curves read from builder-made ACRV chunks: sampling by type, evaluation, cache
// refresh after writes, property writes, and malformed chunks.
#include <cmath>
#include <limits>

#include "host/tags.h"
#include "runtime/array.h"
#include "runtime/value_support.h"
#include "sequence/sequence_fixture.h"

namespace {

using seqtest::SequenceFixture;

CAnimCurveChannel* Channel0() {
  return AnimCurveManager::GetCurve(0)->channels[0];
}

TEST_F(SequenceFixture, LinearCurveEvaluatesAndClamps) {
  ASSERT_TRUE(LoadCurves({Curve(0, 16, {{0, 0}, {1, 10}})}));
  CAnimCurve* curve = AnimCurveManager::GetCurve(0);
  EXPECT_EQ(curve->index, 0);
  EXPECT_EQ(curve->fromDataFile, 1);
  EXPECT_EQ(AnimCurve_FindByName("curve"), 0);
  EXPECT_EQ(AnimCurve_FindByName("Curve"), -1);
  Sequence_Install();  // the asset registry finds curves as kind 12
  int32_t type = -1;
  EXPECT_EQ(Asset_FindByName("curve", &type), 0);
  EXPECT_EQ(type, ASSET_ANIMCURVE);
  EXPECT_STREQ(Asset_GetNameByType(0, ASSET_ANIMCURVE), "curve");
  EXPECT_TRUE(Channel0()->samples.empty());  // built on first use
  const struct {
    float x, value;
  } cases[] = {{0.5f, 5}, {-3, 0}, {7, 10}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(Channel0()->Evaluate(c.x), c.value) << c.x;
}

TEST_F(SequenceFixture, BezierSamplesExactly) {
  ASSERT_TRUE(LoadCurves({Curve(2, 16, {{0, 0, 0, 0, 0.5f, 0}, {1, 1, -0.5f, 0, 0, 0}})}));
  CAnimCurveChannel* ch = Channel0();
  ch->Evaluate(0);
  ASSERT_EQ(ch->samples.size(), 33u);
  EXPECT_EQ(ch->samples[8].first, 0.296875f);
  EXPECT_EQ(ch->samples[8].second, 0.15625f);
  EXPECT_EQ(ch->samples.front(), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(ch->samples.back(), std::make_pair(1.0f, 1.0f));
}

TEST_F(SequenceFixture, CatmullRomKeepsXMonotonicWithinEachSegment) {
  ASSERT_TRUE(LoadCurves({Curve(1, 4, {{0, 0}, {0.5f, 10}, {1, 0}})}));
  CAnimCurveChannel* ch = Channel0();
  EXPECT_FLOAT_EQ(ch->Evaluate(0.5f), 10.0f);
  ASSERT_EQ(ch->samples.size(), 9u);
  for (size_t i = 1; i < ch->samples.size(); ++i)
    EXPECT_GE(ch->samples[i].first, ch->samples[i - 1].first) << i;
  for (size_t i = 0; i < 4; ++i)
    EXPECT_LE(ch->samples[i].first, 0.5f) << i;
}

TEST_F(SequenceFixture, TooFewPointsAndFreshWrites) {
  ASSERT_TRUE(LoadCurves({Curve(1, 16, {{0, 3}}), Curve(0, 16, {{0, 0}, {1, 10}})}));
  CAnimCurveChannel* one = Channel0();
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(one->Evaluate(0.5f), 0.0f);
  const std::string line =
      "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n";
  EXPECT_EQ(console_.Text(), line + line);

  // A point written right after an evaluation shows in the next one.
  CAnimCurveChannel* linear = AnimCurveManager::GetCurve(1)->channels[0];
  EXPECT_FLOAT_EQ(linear->Evaluate(0.5f), 5);
  CurvePoint_SetValue(linear->points[1], 20);
  EXPECT_FLOAT_EQ(linear->Evaluate(0.5f), 10);
  linear->SetIterations(8);  // stale, rebuilt on the next use
  EXPECT_TRUE(linear->samples.empty());
  EXPECT_FLOAT_EQ(linear->Evaluate(1), 20);
}

TEST_F(SequenceFixture, ScriptIterationsBeyondTheCapSampleAtTheLargestThatFits) {
  ASSERT_TRUE(LoadCurves({Curve(2, 16, {{0, 0}, {1, 1}})}));
  CAnimCurveChannel* ch = Channel0();
  ch->SetIterations(1 << 30);
  ch->Evaluate(0.5f);
  EXPECT_LE(static_cast<int64_t>(ch->samples.size()), kCurveMaxSamples);
  EXPECT_GT(ch->samples.size(), 1000u);
  EXPECT_EQ(ch->iterations, 1 << 30);
  EXPECT_NE(console_.Text().find("sampled at"), std::string::npos);
}

TEST_F(SequenceFixture, ChannelsWriteRefusesNonChannelsAndKeepsTheOld) {
  ASSERT_TRUE(LoadCurves({Curve(0, 16, {{0, 0}, {1, 10}})}));
  CAnimCurve* curve = AnimCurveManager::GetCurve(0);
  CAnimCurveChannel* old = curve->channels[0];
  auto* fresh = new CAnimCurveChannel;
  RValue array;
  RValue_SetNewArray(array, 2);
  RValue* items = array.arr->items;
  items[0].kind = VALUE_OBJECT;
  items[0].obj = fresh;
  items[1] = RValue{};
  items[1].kind = VALUE_REAL;
  items[1].real = 3;
  EXPECT_EQ(test::ErrorOf([&] { AnimCurve_SetChannels(curve, -1, array); }),
            "Entry 1 in array passed to channels property is not an animation curve channel");
  ASSERT_EQ(curve->channels.size(), 1u);
  EXPECT_EQ(curve->channels[0], old);
  EXPECT_EQ(test::ErrorOf([&] { AnimCurve_SetChannels(curve, 0, array); }),
            "Can't currently set an individual element of the channels property");
  items[1].kind = VALUE_OBJECT;
  items[1].obj = old;
  const int32_t version = curve->version;
  AnimCurve_SetChannels(curve, -1, array);
  EXPECT_EQ(curve->channels.size(), 2u);
  EXPECT_GT(curve->version, version);
  array.Free();

  // Reads: the whole list as a new array, one entry, or the bounds error.
  RValue read;
  RValue_SetUnset(read);
  AnimCurve_GetChannels(curve, -1, &read);
  ASSERT_EQ(read.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(Array_GetLength(read.arr), 2);
  EXPECT_EQ(Array_GetElement(read.arr, 1)->obj, old);
  AnimCurve_GetChannels(curve, 0, &read);
  EXPECT_EQ(read.obj, fresh);
  EXPECT_EQ(test::ErrorOf([&] { AnimCurve_GetChannels(curve, 2, &read); }),
            "Trying to access entry 2 in an array with 2 elements");
  read.Free();
}

// Malformed chunks: each refused with its line, nothing read out of bounds.
TEST_F(SequenceFixture, BadCurveChunksAreRefused) {
  // Body: 0, N = 1, offset -> record at 12: name, 0, M = 1; channel at 24: name, type,
  // iterations, P = 2; points at 40.
  const struct {
    const char* what;
    uint32_t at, word;
    const char* line;
  } cases[] = {
      {"zero offset", 8, 0, "zero offset"},
      {"count beyond the body", 4, 1000, "curve offsets do not fit"},
      {"points past the chunk", 36, 3, "points run past the chunk"},
      {"P = 2^31 - 1", 36, 0x7FFFFFFF, "points run past the chunk"},
      {"NaN point", 40, 0x7FC00000, "not a finite number"},
      {"iterations 2^30", 32, 1u << 30, "iterations"},
      {"channels past the chunk", 20, 50, "channels run past the chunk"},
      {"name outside the file", 12, 0xFFFFFF00, "name outside the file"},
  };
  for (const auto& c : cases) {
    Sequence_Shutdown();
    console_.text.clear();
    BuildCurves({Curve(2, 16, {{0, 0}, {1, 1}})});
    if (c.at == 8) {
      PatchBody(c.at, c.word);
    } else if (c.at == 4) {
      PatchBody(c.at, c.word);
    } else {
      uint32_t record = 0;
      std::memcpy(&record, &file_[chunk_.offset + 8], 4);
      std::memcpy(&file_[record + (c.at - 12)], &c.word, 4);
    }
    EXPECT_FALSE(ReadCurves()) << c.what;
    EXPECT_NE(console_.Text().find("Bad chunk ACRV: "), std::string::npos) << c.what;
    EXPECT_NE(console_.Text().find(c.line), std::string::npos) << c.what << ": " << console_.Text();
  }
  // Truncated: the chunk ends inside the record.
  Sequence_Shutdown();
  BuildCurves({Curve(0, 16, {{0, 0}, {1, 1}})});
  chunk_.length = 20;
  EXPECT_FALSE(ReadCurves());
  // Curves made before the chunk would shift every index the data names.
  Sequence_Shutdown();
  AnimCurveManager::CreateCurve();
  BuildCurves({Curve(0, 16, {{0, 0}, {1, 1}})});
  EXPECT_FALSE(ReadCurves());
  EXPECT_NE(console_.Text().find("before the curve chunk"), std::string::npos);
}

}  // namespace
