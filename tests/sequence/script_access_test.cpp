// Script access to curves: the prototypes each class gets, and every property read and written
// through the accessor path compiled code takes (variable id and index pair).
#include <cmath>
#include <limits>

#include "runtime/builtin_vars.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "sequence_fixture.h"

namespace seqtest {
namespace {

class ScriptAccessTest : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    SequenceScript_Install();
    ASSERT_TRUE(LoadCurves({Curve(0, 16, {{0, 0}, {1, 10}})}));
    curve_ = AnimCurveManager::GetCurve(0);
    channel_ = curve_->channels[0];
    point_ = channel_->points[1];
  }
  static RValue Get(KZObjectBase* object, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    RValue_SetUnset(out);
    Variable_GetValueById(object, Variable_FindOrAddSlotId(name), index, &out, false, false);
    return out;
  }
  static void Set(KZObjectBase* object, const char* name, const RValue& value,
                  int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValueById(object, Variable_FindOrAddSlotId(name), index, value);
  }
  CAnimCurve* curve_ = nullptr;
  CAnimCurveChannel* channel_ = nullptr;
  CCurvePoint* point_ = nullptr;
};

TEST_F(ScriptAccessTest, EachClassSharesOnePrototypeNamedForIt) {
  struct Case {
    KZObjectBase* object;
    const char* classText;
    const char* prototype;
  } cases[] = {{curve_, "AnimationCurve", "AnimationCurvePrototype"},
               {channel_, "AnimationCurveChannel", "AnimationCurveChannelPrototype"},
               {point_, "CurvePoint", "CurvePointPrototype"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(c.object->className, c.classText);
    ASSERT_NE(c.object->prototype, nullptr) << c.classText;
    EXPECT_STREQ(c.object->prototype->className, c.prototype);
    EXPECT_EQ(c.object->prototype->prototype, nullptr);
    EXPECT_TRUE(c.object->IsExtensible());
  }
  EXPECT_EQ(channel_->points[0]->prototype, point_->prototype);
  // The prototypes survive a full collection while objects still use them, and a script's own
  // member on one object does not reach the others.
  GC_Collect(4, 0, true);
  EXPECT_STREQ(point_->prototype->className, "CurvePointPrototype");
  Set(point_, "note", RValue_Real(4));
  EXPECT_EQ(Get(channel_->points[0], "note").Kind(), static_cast<uint32_t>(VALUE_UNSET));
}

TEST_F(ScriptAccessTest, RealPropertiesReadWriteAndRefuseAnIndex) {
  struct Case {
    const char* what;
    KZObjectBase* target;
    const char* name;
    int32_t index;
    double write;       // NaN: read only
    double read;        // expected read after the write (unindexed)
    const char* error;  // expected error of the access, "" for none
  };
  const double kRead = std::numeric_limits<double>::quiet_NaN();
  KZObjectBase* point = point_;
  KZObjectBase* channel = channel_;
  const Case cases[] = {
      {"posx stored as float32", point, "posx", ARRAY_INDEX_NONE, 0.1, double{0.1f}, ""},
      {"value", point, "value", ARRAY_INDEX_NONE, -3, -3, ""},
      {"indexed read", point, "value", 0, kRead, -3,
       "trying to index a property which is not an array"},
      {"indexed write", point, "posx", 2, 7, double{0.1f}, "trying to index a property which is not an array"},
      {"type", channel, "type", ARRAY_INDEX_NONE, 2, 2, ""},
      {"type truncated", channel, "type", ARRAY_INDEX_NONE, 1.7, 1, ""},
      {"iterations", channel, "iterations", ARRAY_INDEX_NONE, 4, 4, ""},
  };
  for (const Case& c : cases) {
    KZObjectBase* target = c.target;
    std::string error;
    if (std::isnan(c.write)) {
      error = test::ErrorOf([&] { Get(target, c.name, c.index); });
    } else {
      error = test::ErrorOf([&] { Set(target, c.name, RValue_Real(c.write), c.index); });
    }
    EXPECT_EQ(error, c.error) << c.what;
    const RValue read = Get(target, c.name);
    EXPECT_EQ(read.Kind(), static_cast<uint32_t>(VALUE_REAL)) << c.what;
    EXPECT_EQ(read.real, c.read) << c.what;
  }
  // A written type or iteration count lets the samples go stale.
  EXPECT_TRUE(channel_->samples.empty());
}

TEST_F(ScriptAccessTest, NamesAndListsThroughTheAccessors) {
  RValue name;
  RValue_SetString(name, "ease");
  Set(curve_, "name", name);
  Set(channel_, "name", name);
  name.Free();
  for (KZObjectBase* o : {static_cast<KZObjectBase*>(curve_), static_cast<KZObjectBase*>(channel_)}) {
    RValue read = Get(o, "name");
    ASSERT_EQ(read.Kind(), static_cast<uint32_t>(VALUE_STRING));
    EXPECT_STREQ(RValue_GetCString(read), "ease");
    read.Free();
  }
  RValue one = Get(curve_, "channels", 0);
  EXPECT_EQ(one.obj, channel_);
  RValue all = Get(channel_, "points");
  ASSERT_EQ(all.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(Array_GetLength(all.arr), 2);
  EXPECT_EQ(Array_GetElement(all.arr, 1)->obj, point_);
  struct Case {
    KZObjectBase* target;
    const char* name;
    int32_t index;
    bool write;
    const char* error;
  } cases[] = {
      {channel_, "points", 5, false, "Trying to access entry 5 in an array with 2 elements"},
      {channel_, "points", -1, false, "Trying to access entry -1 in an array with 2 elements"},
      {curve_, "channels", 0, true,
       "Can't currently set an individual element of the channels property"},
      {channel_, "points", 1, true,
       "Can't currently set an individual element of the points property"},
  };
  for (const Case& c : cases) {
    const std::string error = test::ErrorOf([&] {
      if (c.write) {
        Set(c.target, c.name, all, c.index);
      } else {
        Get(c.target, c.name, c.index);
      }
    });
    EXPECT_EQ(error, c.error) << c.name << "[" << c.index << "]";
  }
  // A whole-list write of the points in reverse order stores them.
  std::swap(*Array_GetElement(all.arr, 0), *Array_GetElement(all.arr, 1));
  Set(channel_, "points", all);
  EXPECT_EQ(channel_->points[0], point_);
  all.Free();
}

TEST_F(ScriptAccessTest, SequenceProperties) {
  auto* seq = new CSequence;
  EXPECT_STREQ(seq->className, "Sequence");
  EXPECT_STREQ(seq->prototype->className, "SequencePrototype");
  EXPECT_EQ(Get(seq, "event_step").real, -1);  // its own plain members
  seq->length = 60;
  seq->AddTrack(new CSequenceBaseTrack(0, KeyKind::kCount, "SequenceTrack"));
  seq->AddTrack(new CSequenceBaseTrack(0, KeyKind::kCount, "SequenceTrack"));
  const double kRead = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t index;
    double write;  // NaN: read only
    double read;
    const char* error;
    const char* console;
  } cases[] = {
      {"loopmode", ARRAY_INDEX_NONE, 2, 2, "", ""},
      {"loopmode", ARRAY_INDEX_NONE, 3, 2, "",
       "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
      {"playbackSpeedType", ARRAY_INDEX_NONE, -1, 0, "",
       "Trying to set playbackSpeedType property of sequence to out-of-bounds value -1.000000\n"},
      {"playbackSpeed", ARRAY_INDEX_NONE, 0.1, double{0.1f}, "", ""},
      {"length", ARRAY_INDEX_NONE, -5, 0, "", ""},
      {"xorigin", ARRAY_INDEX_NONE, 12.5, 12.5, "", ""},
      {"volume", ARRAY_INDEX_NONE, -2, 0, "", ""},
      {"volume", ARRAY_INDEX_NONE, kRead, 0, "", ""},
      {"volume", ARRAY_INDEX_NONE, 0.5, 0.5, "", ""},
      {"yorigin", 0, kRead, 0, "trying to index a property which is not an array", ""},
  };
  for (const Case& c : cases) {
    console_.text.clear();
    const std::string error = test::ErrorOf([&] {
      if (std::isnan(c.write) && c.index != ARRAY_INDEX_NONE) {
        Get(seq, c.name, c.index);
      } else {
        Set(seq, c.name, RValue_Real(c.write), c.index);
      }
    });
    EXPECT_EQ(error, c.error) << c.name << " " << c.write;
    EXPECT_EQ(console_.Text(), c.console) << c.name << " " << c.write;
    EXPECT_EQ(Get(seq, c.name).real, c.read) << c.name << " " << c.write;
  }
  // Lists: the tracks in list order, one of them, the bounds message; a store's keyframes; a
  // store property takes no index.
  RValue tracks = Get(seq, "tracks");
  ASSERT_EQ(tracks.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(Array_GetLength(tracks.arr), 2);
  EXPECT_EQ(Array_GetElement(tracks.arr, 1)->obj, seq->lastTrack);
  tracks.Free();
  EXPECT_EQ(Get(seq, "tracks", 0).obj, seq->firstTrack);
  EXPECT_EQ(test::ErrorOf([&] { Get(seq, "tracks", 5); }),
            "trying to access index 5 from an array with 2 elements");
  RValue keys = Get(seq, "momentKeyframes");
  ASSERT_EQ(keys.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(Array_GetLength(keys.arr), 0);
  keys.Free();
  EXPECT_EQ(test::ErrorOf([&] { Get(seq, "messageEventKeyframes", 0); }),
            "trying to index a property which is not an array");
  RValue name;
  RValue_SetString(name, "seq_intro");
  Set(seq, "name", name);
  name.Free();
  EXPECT_EQ(seq->name, "seq_intro");
}

}  // namespace
}  // namespace seqtest
