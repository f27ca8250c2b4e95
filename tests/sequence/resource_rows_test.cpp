// The sequence and animation-curve resource built-ins as scripts call them through the
// registry: sequences and curves from the game data and made at run time, the field setters'
// clamps, track and keyframe listings, the keyframe description maps, the constructors, and
// each built-in's own error texts.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "host/resource_builtins.h"
#include "runtime/function.h"
#include "runtime/js_runtime.h"
#include "sequence_fixture.h"
#include "support/registry_call.h"

namespace seqtest {
namespace {

using test::CallOutcome;
using test::RegistryCallCatching;
using test::Str;

RValue Num(double d) {
  return RValue_Real(d);
}

class ResourceRowsTest : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    JS_InstallBaseHooks();
    SequenceScript_Install();
    Sequence_InstallBuiltins();
    Function_Resource_Register({.generation = 800, .version2 = true});
  }
  void TearDown() override {
    ResourceBuiltins_SetSequenceRows(nullptr);
    Function_FreeAll();
    DS_Shutdown();
    SequenceFixture::TearDown();
  }

  static CallOutcome Call(const char* name, std::vector<RValue> args) {
    return RegistryCallCatching(name, std::move(args));
  }
  // A call that must succeed; its result.
  static RValue Ok(const char* name, std::vector<RValue> args) {
    CallOutcome o = Call(name, std::move(args));
    EXPECT_EQ(o.error, "") << name;
    return o.result;
  }
  static double Real(const char* name, std::vector<RValue> args) {
    CallOutcome o = Call(name, std::move(args));
    EXPECT_EQ(o.error, "") << name;
    return o.Real();
  }
  static KZObjectBase* Obj(const RValue& v) {
    return v.Kind() == VALUE_OBJECT ? v.obj : nullptr;
  }
  // The keys of a ds map, sorted.
  static std::vector<std::string> MapKeys(int32_t map) {
    std::vector<std::string> keys;
    CDS_Map* m = DsMap_Get(map);
    if (m == nullptr) return keys;
    m->ForEach([&keys](const MapEntry& e) { keys.push_back(RValue_StringOrEmpty(e.key)); });
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  static RValue MapValue(int32_t map, const char* key) {
    CDS_Map* m = DsMap_Get(map);
    MapEntry* e = m != nullptr ? m->Find(RValue_String(key)) : nullptr;
    return e != nullptr ? e->value : RValue();
  }
};

TEST_F(ResourceRowsTest, SequencesFromTheDataStayAndRunTimeOnesGo) {
  ASSERT_TRUE(LoadSequences({{.name = "seq_intro", .length = 40}}));
  // The game data's sequence refuses to go and stays usable.
  CallOutcome o = Call("sequence_destroy", {Str("seq_intro")});
  EXPECT_EQ(o.error, "sequence_destroy() - can't delete a sequence created in the IDE");
  EXPECT_EQ(o.Real(), -1);
  EXPECT_EQ(Real("sequence_exists", {Num(0)}), 1);
  EXPECT_EQ(Real("sequence_get_length", {Num(0)}), 40);
  EXPECT_EQ(RValue_StringOrEmpty(Ok("sequence_get_name", {Num(0)})), std::string("seq_intro"));

  // One made at run time: a struct, found by index and struct, then gone.
  RValue made = Ok("sequence_create", {});
  auto* seq = static_cast<CSequence*>(Obj(made));
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->type, SEQ_KIND_SEQUENCE);
  EXPECT_EQ(seq->index, 1);
  EXPECT_EQ(Obj(Ok("sequence_get", {Num(1)})), seq);
  EXPECT_EQ(RValue_StringOrEmpty(Ok("sequence_get_name", {made})), std::string(""));
  EXPECT_EQ(Real("sequence_exists", {made}), 1);
  EXPECT_EQ(Call("sequence_destroy", {made}).error, "");
  EXPECT_EQ(Real("sequence_exists", {made}), 0);
  EXPECT_EQ(Real("sequence_exists", {Num(1)}), 0);
  EXPECT_EQ(Call("sequence_destroy", {made}).error,
            "sequence_destroy() - specified sequence not valid");
  EXPECT_EQ(Call("sequence_get", {Num(1)}).error, "sequence_get() - specified sequence not valid");

  // A struct of another kind is no sequence: 0 for exists, an error for destroy and get.
  RValue track = Ok("sequence_track_new", {Num(1)});
  EXPECT_EQ(Real("sequence_exists", {track}), 0);
  EXPECT_EQ(Call("sequence_destroy", {track}).error,
            "sequence_destroy() - specified sequence not valid");
  EXPECT_EQ(Call("sequence_get", {track}).error, "sequence_get() - specified sequence not valid");
  // Absent sequences give the getters' default and the setters change nothing.
  EXPECT_EQ(Real("sequence_get_fps", {Num(9)}), -1);
  EXPECT_EQ(Real("sequence_length", {Num(9), Num(3)}), -1);
}

TEST_F(ResourceRowsTest, SettersClampLengthAndSpeedAndStoreAnyLoopMode) {
  RValue s = Ok("sequence_create", {});
  const struct {
    const char* setter;
    double value;
    const char* getter;
    double stored;
  } cases[] = {
      {"sequence_fps", -5, "sequence_get_fps", 0},
      {"sequence_fps", 12.5, "sequence_get_fps", 12.5},
      {"sequence_length", 2.7, "sequence_get_length", 2},
      {"sequence_length", -3, "sequence_get_length", 0},
      {"sequence_loopmode", 7, "sequence_get_loopmode", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setter << " " << c.value);
    EXPECT_EQ(Real(c.setter, {s, Num(c.value)}), -1);
    EXPECT_EQ(Real(c.getter, {s}), c.stored);
  }
  Ok("sequence_name", {s, Str("seq_made")});
  EXPECT_EQ(Obj(Ok("sequence_get", {Str("seq_made")})), Obj(s));
}

TEST_F(ResourceRowsTest, TracksListTheirIdsCurvesKeyframesAndObjects) {
  RValue s = Ok("sequence_create", {});
  auto* seq = static_cast<CSequence*>(Obj(s));
  RValue group = Ok("sequence_track_new", {Num(11)});
  RValue actors = Ok("sequence_track_new", {Num(14)});
  auto* g = static_cast<CSequenceBaseTrack*>(Obj(group));
  auto* a = static_cast<CSequenceBaseTrack*>(Obj(actors));
  seq->AddTrack(g);
  seq->AddTrack(a);
  CSequenceBaseTrack* child = Track_Create(3);
  g->AddSubTrack(child);
  for (int i = 0; i < 3; ++i) g->AddOwnedCurve(AnimCurveManager::CreateCurve());
  // Objects 4, 4, -1 and 2 give 4 then 2.
  const int32_t objects[] = {4, 4, -1, 2};
  for (int i = 0; i < 4; ++i)
    AddKey(a->store, float(i * 10), 10, false, [&](CTrackKeyBase* k) { k->objectIndex = objects[i]; });

  auto ints = [](const RValue& v) {
    std::vector<int32_t> out;
    for (int32_t i = 0; v.Kind() == VALUE_ARRAY && i < Array_GetLength(v.arr); ++i)
      out.push_back(RValue_ToInt32(*Array_GetElement(v.arr, i)));
    return out;
  };
  EXPECT_EQ(ints(Ok("sequence_get_tracks", {s})), (std::vector<int32_t>{g->trackId, a->trackId}));
  EXPECT_EQ(ints(Ok("sequence_track_get_tracks", {Num(g->trackId)})),
            std::vector<int32_t>{child->trackId});
  EXPECT_EQ(ints(Ok("sequence_track_get_animcurves", {group})),
            (std::vector<int32_t>{g->ownedCurves[0]->index, g->ownedCurves[1]->index,
                                  g->ownedCurves[2]->index}));
  EXPECT_EQ(ints(Ok("sequence_get_objects", {s})), (std::vector<int32_t>{4, 2}));
  EXPECT_EQ(Real("sequence_track_get_numkeyframes", {actors}), 4);
  EXPECT_EQ(Real("sequence_track_get_type", {Num(a->trackId)}), 14);
  child->name = "alpha";
  EXPECT_EQ(RValue_StringOrEmpty(Ok("sequence_track_get_name", {Num(child->trackId)})),
            std::string("alpha"));
  // An absent track: the counts' default is 0, the others' -1.
  EXPECT_EQ(Real("sequence_track_get_numkeyframes", {Num(99999)}), 0);
  EXPECT_EQ(Real("sequence_track_get_tracks", {Num(99999)}), 0);
  EXPECT_EQ(Real("sequence_track_get_type", {s}), -1);
}

TEST_F(ResourceRowsTest, KeyframeMapsHoldExactlyTheKeysOfTheirTrackType) {
  const std::vector<std::string> common = {"disabled", "key", "length", "stretch"};
  const struct {
    int32_t type;
    std::vector<std::string> extra;  // empty: no map
  } cases[] = {
      {1, {"sprite_index"}},
      {2, {"emitter_index", "mode", "sound_index"}},
      {3, {"curve_index", "value"}},
      {4, {"value"}},
      {5, {"value"}},
      {6, {"value"}},
      {7, {"sequence_index"}},
      {14, {"object_index"}},
      {13, {}},
  };
  CAnimCurve* curve = AnimCurveManager::CreateCurve();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "track type " << c.type);
    RValue t = Ok("sequence_track_new", {Num(c.type)});
    auto* track = static_cast<CSequenceBaseTrack*>(Obj(t));
    ASSERT_NE(track, nullptr);
    ASSERT_NE(track->store, nullptr);
    AddKey(track->store, 5, 3, true, [&](CTrackKeyBase* k) {
      k->sequence = 2;
      k->curveIndex = curve->index;
      k->text = "hello";
    });
    const double map = Real("sequence_track_get_keyframe", {t, Num(0)});
    if (c.extra.empty()) {
      EXPECT_EQ(map, -1);
      continue;
    }
    std::vector<std::string> want = common;
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    std::sort(want.begin(), want.end());
    const auto handle = static_cast<int32_t>(map);
    EXPECT_EQ(MapKeys(handle), want);
    EXPECT_EQ(RValue_ToReal(MapValue(handle, "key")), 5);
    EXPECT_EQ(RValue_ToReal(MapValue(handle, "stretch")), 1);
    if (c.type == 3) {
      EXPECT_EQ(RValue_ToReal(MapValue(handle, "curve_index")), curve->index);
    } else if (c.type == 6) {
      EXPECT_STREQ(RValue_StringOrEmpty(MapValue(handle, "value")), "hello");
    } else if (c.type == 7) {
      EXPECT_EQ(RValue_ToReal(MapValue(handle, "sequence_index")), 2);
    }
    // Past the keyframes and negative indices give no map.
    EXPECT_EQ(Real("sequence_track_get_keyframe", {t, Num(1)}), -1);
    EXPECT_EQ(Real("sequence_track_get_keyframe", {t, Num(-1)}), -1);
  }
}

// A real key names its curve by id: among the track's embedded curves when its flag says so,
// else in the curve table.
TEST_F(ResourceRowsTest, RealKeysNameTheirCurveById) {
  RValue t = Ok("sequence_track_new", {Num(3)});
  auto* track = static_cast<CSequenceBaseTrack*>(Obj(t));
  CAnimCurve* table = AnimCurveManager::CreateCurve();  // index 0
  CAnimCurve* owned = AnimCurveManager::CreateCurve();  // index 1, embedded in the track
  track->AddOwnedCurve(owned);
  const struct {
    int32_t embedded, curveIndex;
    double id;
  } cases[] = {
      {1, owned->index, 1},   // the track's own curve
      {1, table->index, -1},  // not one of the track's
      {0, table->index, 0},   // the table's
      {0, 7, -1},             // no such curve
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    AddKey(track->store, float(i * 10), 10, false, [&](CTrackKeyBase* k) {
      k->hasEmbeddedCurve = c.embedded;
      k->curveIndex = c.curveIndex;
    });
    const auto map = static_cast<int32_t>(Real("sequence_track_get_keyframe", {t, Num(double(i))}));
    EXPECT_EQ(RValue_ToReal(MapValue(map, "curve_index")), c.id) << "case " << i;
  }
}

TEST_F(ResourceRowsTest, CurvesAndTheirChannels) {
  builder::CurveDef two{.name = "ease"};
  two.channels = {{.name = "a", .points = {{0, 0}, {1, 10}}}, {.name = "b", .points = {{0, 4}}}};
  ASSERT_TRUE(LoadCurves({two}));
  RValue c = Ok("animcurve_get", {Num(0)});
  ASSERT_NE(Obj(c), nullptr);

  // By name: a miss is -1 without an error; by index: outside the channels is an error.
  EXPECT_EQ(Real("animcurve_get_channel", {c, Str("x")}), -1);
  EXPECT_EQ(Obj(Ok("animcurve_get_channel", {c, Str("b")})),
            AnimCurveManager::GetCurve(0)->channels[1]);
  CallOutcome far = Call("animcurve_get_channel", {c, Num(7)});
  EXPECT_EQ(far.error, "animcurve_get_channel() - specified channel index out of range");
  EXPECT_EQ(far.Real(), -1);
  EXPECT_EQ(Real("animcurve_get_channel", {Num(5), Num(0)}), -1);
  RValue point = Ok("animcurve_point_new", {});
  EXPECT_EQ(Call("animcurve_get_channel", {point, Num(0)}).error,
            "animcurve_get_channel() - invalid object specified as curve object (either null or "
            "wrong type)");
  EXPECT_EQ(Real("animcurve_get_channel_index", {Num(0), Str("b")}), 1);
  EXPECT_EQ(Real("animcurve_get_channel_index", {c, Str("x")}), -1);
  EXPECT_NE(Call("animcurve_get_channel_index", {c, Num(1)}).error, "");
  EXPECT_NE(Call("animcurve_get_channel_index", {Num(5), Str("a")}).error, "");

  // Evaluation of a channel at x; anything else is refused with 0.
  RValue a = Ok("animcurve_get_channel", {c, Num(0)});
  EXPECT_NEAR(Real("animcurve_channel_evaluate", {a, Num(0.5)}), 5, 1e-4);
  CallOutcome bad = Call("animcurve_channel_evaluate", {c, Num(0.5)});
  EXPECT_EQ(bad.error,
            "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
  EXPECT_EQ(bad.Real(), 0);

  // The data's curve stays; one made at run time goes.
  EXPECT_EQ(Call("animcurve_destroy", {c}).error,
            "animcurve_destroy() - can't delete a curve created in the IDE");
  EXPECT_EQ(Real("animcurve_exists", {Num(0)}), 1);
  RValue made = Ok("animcurve_create", {});
  EXPECT_EQ(Real("animcurve_exists", {made}), 1);
  EXPECT_EQ(Call("animcurve_destroy", {made}).error, "");
  EXPECT_EQ(Real("animcurve_exists", {made}), 0);
  EXPECT_EQ(Call("animcurve_destroy", {made}).error,
            "animcurve_destroy() - specified curve not valid");
  EXPECT_EQ(Real("animcurve_exists", {point}), 0);
  EXPECT_EQ(Call("animcurve_get", {Num(9)}).error, "animcurve_get() - specified curve not valid");
}

// A track's embedded curve enters the curve table from the game data: it stays like the curve
// chunk's own, and the track lists it by that id.
TEST_F(ResourceRowsTest, ATracksCurveFromTheDataStays) {
  builder::SequenceDef s;
  builder::TrackDef real{.model = "GMRealTrack", .name = "rotation"};
  real.resources.push_back({.curve = Curve(0, 16, {{0, 0}, {1, 1}})});
  s.tracks = {real};
  ASSERT_TRUE(LoadSequences({s})) << console_.Text();
  const int32_t track = SequenceManager::GetSequence(0)->firstTrack->trackId;
  RValue ids = Ok("sequence_track_get_animcurves", {Num(track)});
  ASSERT_EQ(ids.Kind(), VALUE_ARRAY);
  ASSERT_EQ(Array_GetLength(ids.arr), 1);
  EXPECT_EQ(RValue_ToInt32(*Array_GetElement(ids.arr, 0)), 0);
  EXPECT_EQ(Call("animcurve_destroy", {Num(0)}).error,
            "animcurve_destroy() - can't delete a curve created in the IDE");
  EXPECT_EQ(Real("animcurve_exists", {Num(0)}), 1);
}

TEST_F(ResourceRowsTest, ConstructorsMakeTheTypedObjectsAndRefuseOtherCodes) {
  const struct {
    const char* name;
    int32_t code;
    int32_t kind;  // 0: refused
    const char* error;
  } cases[] = {
      {"sequence_track_new", 13, SEQ_KIND_TRACK, ""},
      {"sequence_track_new", 12, 0, "Unsupported track type"},
      {"sequence_track_new", 0, 0, "Unsupported track type"},
      {"sequence_track_new", 15, 0, "Unsupported track type"},
      {"sequence_keyframe_new", 16, SEQ_KIND_KEYFRAME, ""},
      {"sequence_keyframe_new", 8, 0, "Unsupported keyframe type"},
      {"sequence_keyframedata_new", 15, SEQ_KIND_KEY, ""},
      {"sequence_keyframedata_new", 11, 0, "Unsupported keyframe type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << "(" << c.code << ")");
    CallOutcome o = Call(c.name, {Num(c.code)});
    EXPECT_EQ(o.error, c.error);
    if (c.kind == 0) {
      EXPECT_EQ(o.Real(), -1);
    } else {
      ASSERT_NE(Obj(o.result), nullptr);
      EXPECT_EQ(Obj(o.result)->type, c.kind);
    }
  }
  // A new track is in the track map under its id; keys of the code's kind.
  RValue t = Ok("sequence_track_new", {Num(13)});
  auto* track = static_cast<CSequenceBaseTrack*>(Obj(t));
  EXPECT_EQ(track->type, 13);
  EXPECT_EQ(Track_FindById(track->trackId), track);
  EXPECT_EQ(static_cast<CTrackKeyBase*>(Obj(Ok("sequence_keyframedata_new", {Num(3)})))->keyKind,
            KeyKind::kReal);
  EXPECT_EQ(Obj(Ok("animcurve_channel_new", {}))->type, SEQ_KIND_CHANNEL);
  EXPECT_EQ(Obj(Ok("animcurve_point_new", {}))->type, SEQ_KIND_POINT);
}

TEST_F(ResourceRowsTest, WrongArgumentCountsRaiseEachNamesText) {
  const struct {
    const char* name;
    int32_t argc;
    const char* error;
    double result;
  } cases[] = {
      {"sequence_destroy", 2, "sequence_destroy() - requires a sequence ID or object", -1},
      {"sequence_exists", 0, "sequence_exists() - requires a sequence ID or struct", -1},
      {"sequence_get", 2, "sequence_get() - requires a sequence ID", -1},
      {"sequence_get_length", 2, "sequence_get_length() - wrong number of arguments", -1},
      {"sequence_get_fps", 0, "sequence_get_fps() - wrong number of arguments", -1},
      {"sequence_get_loopmode", 2, "sequence_get_loopmode() - wrong number of arguments", -1},
      {"sequence_get_name", 2, "sequence_get_name() - wrong number of arguments", -1},
      {"sequence_length", 1, "sequence_length() - wrong number of arguments", -1},
      {"sequence_fps", 3, "sequence_fps() - wrong number of arguments", -1},
      {"sequence_loopmode", 1, "sequence_loopmode() - wrong number of arguments", -1},
      {"sequence_name", 1, "sequence_name() - wrong number of arguments", -1},
      {"sequence_get_tracks", 0, "sequence_get_tracks() - wrong number of arguments", -1},
      {"sequence_get_objects", 2, "sequence_get_objects() - wrong number of arguments", -1},
      {"sequence_instance_override_object", 2,
       "sequence_instance_override_object() - wrong number of arguments", -1},
      {"sequence_track_get_name", 0, "sequence_track_get_name() - wrong number of arguments", -1},
      {"sequence_track_get_type", 2, "sequence_track_get_type() - wrong number of arguments", -1},
      {"sequence_track_get_numkeyframes", 0,
       "sequence_track_get_numkeyframes() - wrong number of arguments", 0},
      {"sequence_track_get_tracks", 2, "sequence_track_get_tracks() - wrong number of arguments",
       0},
      {"sequence_track_get_animcurves", 0,
       "sequence_track_get_animcurves() - wrong number of arguments", -1},
      {"sequence_track_get_keyframe", 1,
       "sequence_track_get_keyframe() - wrong number of arguments", -1},
      {"sequence_track_new", 0, "sequencetrack_new() - requires a type parameter", -1},
      {"sequence_keyframe_new", 2, "sequencekeyframe_new() - requires a type parameter", -1},
      {"sequence_keyframedata_new", 0, "sequencekeyframedata_new() - requires a type parameter",
       -1},
      {"animcurve_destroy", 0, "animcurve_destroy() - requires a curve ID or object", -1},
      {"animcurve_exists", 2, "animcurve_exists() - requires an animcurve ID or struct", -1},
      {"animcurve_get", 0, "animcurve_get() - requires a curve ID", -1},
      {"animcurve_get_channel", 1, "animcurve_get_channel() - wrong number of arguments", -1},
      {"animcurve_get_channel_index", 3,
       "animcurve_get_channel_index() - wrong number of arguments", -1},
      {"animcurve_channel_evaluate", 1, "animcurvechannel_evaluate() - wrong number of arguments",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RValue> args(static_cast<size_t>(c.argc), Num(0));
    CallOutcome o = Call(c.name, args);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.Real(), c.result);
  }
}

TEST_F(ResourceRowsTest, OverridingNeedsAPlayingSequence) {
  ASSERT_TRUE(LoadSequences({{.name = "seq_cast"}}));
  CSequenceInstance* playing = SequenceManager::CreateInstance();
  RValue inst = ObjectValue(playing);
  playing->sequence = 3;  // names no sequence
  const char* invalid =
      "sequence_instance_override_object() - specified sequence instance is not valid";
  EXPECT_EQ(Call("sequence_instance_override_object", {inst, Num(0), Num(1)}).error, invalid);
  EXPECT_EQ(Call("sequence_instance_override_object", {Num(0), Num(0), Num(1)}).error, invalid);
  playing->sequence = 0;
  CallOutcome o = Call("sequence_instance_override_object", {inst, Num(0), Num(1)});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.Real(), -1);
  EXPECT_EQ(SequenceStack_Count(), 0);
}

}  // namespace
}  // namespace seqtest
