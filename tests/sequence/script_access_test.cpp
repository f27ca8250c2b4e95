// Script access to curves: the prototypes each class gets, and every property read and written
// through the accessor path compiled code takes (variable id and index pair).
#include <cmath>
#include <limits>

#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/function.h"
#include "runtime/js_runtime.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "sequence_fixture.h"

namespace seqtest {
namespace {

class ScriptAccessTest : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    JS_InstallBaseHooks();  // the runtime's plain-object prototype, which keyframe stores take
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
  void TearDown() override {
    SequenceFixture::TearDown();
    Function_Hooks() = FunctionHooks{};
  }
  // A script array of object references.
  static RValue ArrayOf(std::vector<KZObjectBase*> objects) {
    RValue out;
    Sequence_MakeObjectArray(&out, objects.data(), static_cast<int32_t>(objects.size()));
    return out;
  }
  static std::vector<KZObjectBase*> Objects(const RValue& array) {
    std::vector<KZObjectBase*> out;
    for (int32_t i = 0; i < Array_GetLength(array.arr); ++i)
      out.push_back(Array_GetElement(array.arr, i)->obj);
    return out;
  }
  static std::string TextOf(KZObjectBase* object) {
    RValue text;
    EXPECT_TRUE(object->CallToString(text));
    return RValue_GetCString(text) != nullptr ? RValue_GetCString(text) : "";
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

TEST_F(ScriptAccessTest, TrackFamilyClassesAndPrototypes) {
  const struct {
    int32_t type;
    const char* classText;
    const char* prototype;
  } tracks[] = {
      {0, "SequenceTrack", "SequenceTrackPrototype"},
      {1, "SequenceTrack", "SequenceTrackPrototype"},
      {3, "SequenceRealTrack", "SequenceRealTrackPrototype"},  // kept after the generic one
      {4, "SequenceColourTrack", "SequenceColourPrototype"},
      {8, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"},
      {11, "SequenceTrack", "SequenceTrackPrototype"},
      {14, "SequenceTrack", "SequenceTrackPrototype"},
  };
  for (const auto& c : tracks) {
    CSequenceBaseTrack* track = Track_Create(c.type);
    EXPECT_STREQ(track->className, c.classText) << c.type;
    EXPECT_STREQ(track->prototype->className, c.prototype) << c.type;
  }
  const struct {
    KeyKind kind;
    const char* classText;
  } keys[] = {
      {KeyKind::kAudio, "SequenceAudioKeyframeData"},
      {KeyKind::kColour, "SequenceColourKeyframeData"},
      {KeyKind::kMoment, "SequenceKeyframeData"},
      {KeyKind::kReal, "SequenceRealKeyframeData"},
      {KeyKind::kSpriteFrames, "SequenceSpriteFramesKeyframeData"},
      {KeyKind::kString, "SequenceStringKeyframeData"},
  };
  for (const auto& c : keys) {
    CTrackKeyBase* key = TrackKey_New(c.kind);
    EXPECT_STREQ(key->className, c.classText);
    EXPECT_EQ(std::string(key->prototype->className), std::string(c.classText) + "Prototype");
  }
  // A store is a plain object of its own class with an own "keyframes" member bound to it.
  CSequenceBaseTrack* real = Track_Create(3);
  AddPlain(real->store, 2, 1);
  EXPECT_STREQ(real->store->className, "SequenceKeyframeStore");
  EXPECT_STREQ(real->store->prototype->className, "[[Object]]");
  RValue own = Get(real->store, "keyframes");
  ASSERT_EQ(own.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(Objects(own), std::vector<KZObjectBase*>{real->store->keys[0]});
  Keyframe* keyframe = real->store->keys[0];
  EXPECT_STREQ(keyframe->prototype->className, "SequenceKeyframePrototype");

  // toString: own members and the prototype's accessors, nested objects through theirs.
  CTrackKeyBase* key = keyframe->channels[0].second;
  Set(key, "value", RValue_Real(2.5));
  const std::string keyText = TextOf(key);
  EXPECT_EQ(keyText.rfind("{ ", 0), 0u) << keyText;
  for (const char* part : {"channel : 0", "value : 2.5", "curve : -1"})
    EXPECT_NE(keyText.find(part), std::string::npos) << keyText;
  EXPECT_NE(TextOf(keyframe).find("channels : [ " + keyText + " ]"), std::string::npos)
      << TextOf(keyframe);
}

TEST_F(ScriptAccessTest, TrackAndKeyframePropertiesThroughTheAccessors) {
  CSequence* seq = SequenceManager::CreateSequence();
  CSequenceBaseTrack* a = Track_Create(3);
  CSequenceBaseTrack* b = Track_Create(1);
  seq->AddTrack(a);
  seq->AddTrack(b);
  RValue order = Get(seq, "tracks");
  Set(seq, "tracks", order);
  EXPECT_EQ(Objects(Get(seq, "tracks")), (std::vector<KZObjectBase*>{a, b}));
  Set(a, "tracks", ArrayOf({b}));  // a track's children get it as their parent
  EXPECT_EQ(b->parent, a);
  EXPECT_EQ(a->firstChild, b);

  // Refused writes change nothing: each message, the object as it was.
  CSequenceBaseTrack* group = Track_Create(11);
  CKeyFrameStore* store = a->store;
  AddPlain(store, 0, 1);
  Keyframe* k = store->keys[0];
  CSequenceBaseTrack* graphic = Track_Create(1);
  AddPlain(graphic->store, 0, 1);
  RValue withReal = ArrayOf({k, k});
  Array_GetElement(withReal.arr, 1)->kind = VALUE_REAL;
  CTrackKeyBase* audio = TrackKey_New(KeyKind::kAudio);
  const struct {
    const char* what;
    KZObjectBase* target;
    const char* name;
    RValue value;
    int32_t index;
    const char* error;
  } refused[] = {
      {"[k, 3]", a, "keyframes", withReal, ARRAY_INDEX_NONE,
       "Invalid value found in keyframe array passed to keyframes property"},
      {"a graphic keyframe in a real track", a, "keyframes", ArrayOf({graphic->store->keys[0]}),
       ARRAY_INDEX_NONE, "Invalid value found in keyframe array passed to keyframes property"},
      {"an audio key in a real keyframe", k, "channels", ArrayOf({audio}), ARRAY_INDEX_NONE,
       "Entry 0 in array passed to channels property is not an keyframe channel"},
      {"a track twice", seq, "tracks", ArrayOf({a, a}), ARRAY_INDEX_NONE,
       "Entry 1 in array passed to tracks property is not a track"},
      {"a track below itself", b, "tracks", ArrayOf({a}), ARRAY_INDEX_NONE,
       "Entry 0 in array passed to tracks property is not a track"},
      {"an element write", seq, "tracks", ArrayOf({a}), 0,
       "Can't currently set an individual element of the tracks property"},
      {"no store", group, "keyframes", ArrayOf({}), ARRAY_INDEX_NONE, "Track data is corrupted"},
      {"a mask that is no mask", Track_Create(8), "mask", ArrayOf({}), ARRAY_INDEX_NONE,
       "Attempting to set mask track to an invalid value"},
      {"an empty sequence slot", TrackKey_New(KeyKind::kSequence), "sequence", RValue_Real(5),
       ARRAY_INDEX_NONE, "Invalid sequence passed to sequence property of keyframe channel"},
      {"an empty curve slot", k->channels[0].second, "curve", RValue_Real(9), ARRAY_INDEX_NONE,
       "Invalid curve passed to curve property of keyframe channel"},
      {"a scalar with an index", k, "frame", RValue_Real(1), 0,
       "trying to index a property which is not an array"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(test::ErrorOf([&] { Set(c.target, c.name, c.value, c.index); }), c.error) << c.what;
  EXPECT_EQ(store->count, 1);
  EXPECT_EQ(store->keys[0], k);
  EXPECT_EQ(k->channels.size(), 1u);
  EXPECT_EQ(Objects(Get(seq, "tracks")), (std::vector<KZObjectBase*>{a, b}));
  EXPECT_EQ(test::ErrorOf([&] { Get(a, "keyframes", 3); }),
            "trying to access index 3 from an array with 1 elements");

  // Scalars: conversions, console lines, renames, tags.
  Set(a, "interpolation", RValue_Real(2));
  EXPECT_EQ(console_.Text(), "Trying to set interpolation property of track to out-of-bounds value 2.000000\n");
  RValue name;
  RValue_SetString(name, "Position");
  Set(a, "name", name);
  EXPECT_EQ(Get(a, "subType").real, 14);
  RValue_SetString(name, "width");
  Set(a, "name", name);
  EXPECT_EQ(Get(a, "subType").real, 0);
  Set(a, "traits", RValue_Real(6.7));
  EXPECT_EQ(Get(a, "traits").Kind(), static_cast<uint32_t>(VALUE_INT32));
  EXPECT_EQ(Get(a, "traits").v32, 6);
  Set(a, "visible", RValue_Bool(false));
  Set(a, "visible", RValue_Bool(false));
  ASSERT_NE(a->tags, nullptr);
  EXPECT_EQ(a->tags->size(), 1u);
  EXPECT_EQ(Get(a, "visible").real, 0);
  Set(a, "visible", RValue_Real(1));
  EXPECT_EQ(a->FindTag(1), nullptr);
  Set(k, "frame", RValue_Real(0.1));
  EXPECT_EQ(Get(k, "frame").real, double{0.1f});

  // Keyframe data: a colour word and its array form, curves by index or embedded, channels
  // keyed by number.
  CTrackKeyBase* colour = TrackKey_New(KeyKind::kColour);
  colour->colour = 0xFF0000FFu;  // alpha 255, red 255
  RValue argb = Get(colour, "colour");
  ASSERT_EQ(Array_GetLength(argb.arr), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Array_GetElement(argb.arr, i)->real, i < 2 ? 1 : 0);
  EXPECT_EQ(Get(colour, "color", 1).real, 1);
  RValue written;
  RValue_SetNewArray(written, 4);
  for (int32_t i = 0; i < 4; ++i) *Array_GetElement(written.arr, i) = RValue_Real(i == 0 ? 0.5 : 1);
  Set(colour, "color", written);
  EXPECT_EQ(colour->colour, 0x7FFFFFFFu);

  CTrackKeyBase* real = k->channels[0].second;
  Set(real, "curve", RValue_Real(0));
  EXPECT_EQ(real->curveIndex, 0);
  EXPECT_EQ(Get(real, "curve").obj, curve_);
  auto* free = new CAnimCurve;
  RValue freeRef;
  freeRef.kind = VALUE_OBJECT;
  freeRef.obj = free;
  Set(real, "curve", freeRef);
  EXPECT_EQ(real->embeddedCurve, free);
  EXPECT_EQ(real->curveIndex, -1);
  Set(real, "value", RValue_Real(3));  // a value clears the curve
  EXPECT_EQ(real->FindCurve(), nullptr);

  CTrackKeyBase* first = TrackKey_New(KeyKind::kReal);
  CTrackKeyBase* later = TrackKey_New(KeyKind::kReal);
  first->channel = later->channel = 2;
  Set(k, "channels", ArrayOf({first, later}));
  ASSERT_EQ(k->channels.size(), 1u);
  EXPECT_EQ(k->FindChannel(2), later);
}

// Writes reach the evaluation: a key's new value at its frame, the rest unchanged.
TEST_F(ScriptAccessTest, KeyValueWriteReachesTheNextEvaluation) {
  auto* track = static_cast<CSequenceParameterTrack*>(Track_Create(3));
  track->interpolation = 1;
  AddKey(track->store, 0, 1, false, [](CTrackKeyBase* key) { key->value = 0; });
  AddKey(track->store, 10, 1, false, [](CTrackKeyBase* key) { key->value = 100; });
  float v = 0;
  ASSERT_TRUE(track->EvaluateValue(0, 10, 30, &v));
  EXPECT_FLOAT_EQ(v, 100);
  Set(track->store->keys[1]->channels[0].second, "value", RValue_Real(7));
  for (const auto& [time, expected] : {std::pair{10.0f, 7.0f}, {0.0f, 0.0f}, {5.0f, 3.5f}}) {
    ASSERT_TRUE(track->EvaluateValue(0, time, 30, &v));
    EXPECT_FLOAT_EQ(v, expected) << time;
  }
}

// A track moved to the top level drops its parent, so the old parent can be collected.
TEST_F(ScriptAccessTest, ATrackMovedToTheTopLevelLetsItsOldParentGo) {
  CSequence* seq = SequenceManager::CreateSequence();
  CSequenceBaseTrack* parent = Track_Create(11);
  CSequenceBaseTrack* child = Track_Create(1);
  seq->AddTrack(parent);
  parent->AddSubTrack(child);
  const int32_t parentId = parent->trackId, childId = child->trackId;
  Set(seq, "tracks", ArrayOf({child}));
  EXPECT_EQ(child->parent, nullptr);
  GC_Collect(4, 0, true);
  EXPECT_EQ(Track_FindById(parentId), nullptr);
  EXPECT_EQ(Track_FindById(childId), child);
  EXPECT_EQ(Objects(Get(seq, "tracks")), std::vector<KZObjectBase*>{child});
}

}  // namespace
}  // namespace seqtest
