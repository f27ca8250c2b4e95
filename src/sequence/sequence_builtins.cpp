// The sequence and animation-curve rows of the resource built-ins: making and destroying
// sequences and curves at run time, their fields, track and keyframe listings, and the empty
// track, keyframe, key, channel and point objects scripts fill themselves. The host's resource
// list calls RegisterRows at its place (version-2 data only); this library hands it over
// because it sits above the host.
#include <cmath>
#include <vector>

#include "data/ds.h"
#include "host/resource_builtins.h"
#include "runtime/function.h"
#include "sequence_internal.h"

namespace {

using seqscript::SetObjectOrNone;
using seqscript::SetReal;

// Raises "<name>() - wrong number of arguments" unless the count matches.
bool CountIs(int32_t argc, int32_t want, const char* name) {
  if (argc == want) return true;
  Error_Runtime("%s() - wrong number of arguments", name);
  return false;
}
// The same with a text of the built-in's own.
bool CountIsOr(int32_t argc, int32_t want, const char* text) {
  if (argc == want) return true;
  Error_RuntimeText(text);
  return false;
}

bool IsObjectOfKind(const RValue& v, int32_t kind) {
  return v.Kind() == VALUE_OBJECT && v.obj != nullptr && v.obj->type == kind;
}
bool IsObject(const RValue& v) {
  return v.Kind() == VALUE_OBJECT;
}

// A sequence argument: a sequence struct, a name, or an index; a struct of another kind is none.
CSequence* SequenceArg(const RValue& v) {
  if (IsObject(v))
    return IsObjectOfKind(v, SEQ_KIND_SEQUENCE) ? static_cast<CSequence*>(v.obj) : nullptr;
  if (v.Kind() == VALUE_STRING) return SequenceManager::FindSequenceByName(RValue_GetCString(v));
  return SequenceManager::GetSequence(RValue_ToInt32(v));
}
// A track argument: a track struct, or an id of the global track map.
CSequenceBaseTrack* TrackArg(const RValue& v) {
  if (IsObject(v))
    return IsObjectOfKind(v, SEQ_KIND_TRACK) ? static_cast<CSequenceBaseTrack*>(v.obj) : nullptr;
  return Track_FindById(RValue_ToInt32(v));
}
// A curve argument: a curve struct, or an index of the curve table.
CAnimCurve* CurveArg(const RValue& v) {
  if (IsObject(v))
    return IsObjectOfKind(v, SEQ_KIND_CURVE) ? static_cast<CAnimCurve*>(v.obj) : nullptr;
  return AnimCurveManager::GetCurve(RValue_ToInt32(v));
}

void SetInts(RValue& result, const std::vector<int32_t>& values) {
  RValue_SetNewArray(result, static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
    RValue_SetReal(*Array_GetElement(result.arr, static_cast<int32_t>(i)), values[i]);
}

// ---------------------------------------------------------------------------
// Sequences

void F_SequenceCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(&result, -1);
  CSequence* seq = SequenceManager::CreateSequence();
  if (seq == nullptr) {
    Error_Runtime("sequence_create() - could not create new sequence");
    return;
  }
  SetObjectOrNone(&result, seq);
}

void F_SequenceDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIsOr(argc, 1, "sequence_destroy() - requires a sequence ID or object")) return;
  CSequence* seq = SequenceArg(args[0]);
  // A struct that left the table is no sequence to remove either.
  if (seq == nullptr || !SequenceManager::ContainsSequence(seq)) {
    Error_Runtime("sequence_destroy() - specified sequence not valid");
    return;
  }
  if (seq->fromDataFile) {
    Error_Runtime("sequence_destroy() - can't delete a sequence created in the IDE");
    return;
  }
  SequenceManager::DestroySequence(seq);
}

void F_SequenceExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIsOr(argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
  const RValue& v = args[0];
  bool exists = false;
  if (IsObject(v)) {
    exists = IsObjectOfKind(v, SEQ_KIND_SEQUENCE) &&
             SequenceManager::ContainsSequence(static_cast<CSequence*>(v.obj));
  } else {
    exists = SequenceManager::GetSequence(RValue_ToInt32(v)) != nullptr;
  }
  SetReal(&result, exists ? 1 : 0);
}

void F_SequenceGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIsOr(argc, 1, "sequence_get() - requires a sequence ID")) return;
  CSequence* seq = SequenceArg(args[0]);
  if (seq == nullptr) {
    Error_Runtime("sequence_get() - specified sequence not valid");
    return;
  }
  SetObjectOrNone(&result, seq);
}

enum class SeqField { kLength, kFps, kLoopMode };

template <SeqField field>
void F_SequenceGetField(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  static constexpr const char* kNames[] = {"sequence_get_length", "sequence_get_fps",
                                           "sequence_get_loopmode"};
  SetReal(&result, -1);
  if (!CountIs(argc, 1, kNames[static_cast<int>(field)])) return;
  const CSequence* seq = SequenceArg(args[0]);
  if (seq == nullptr) return;
  switch (field) {
    case SeqField::kLength: SetReal(&result, seq->length); break;
    case SeqField::kFps: SetReal(&result, seq->playbackSpeed); break;
    case SeqField::kLoopMode: SetReal(&result, seq->loopmode); break;
  }
}

void F_SequenceGetName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 1, "sequence_get_name")) return;
  const CSequence* seq = SequenceArg(args[0]);
  if (seq != nullptr) RValue_SetString(result, seq->hasName ? seq->name.c_str() : "");
}

void F_SequenceLength(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 2, "sequence_length")) return;
  CSequence* seq = SequenceArg(args[0]);
  if (seq == nullptr) return;
  // Whole frames; a length that is not positive (or not a number) is none.
  const int64_t frames = Real_TruncateToInt64(RValue_ToReal(args[1]));
  seq->length = frames > 0 ? static_cast<float>(frames) : 0.0f;
}

void F_SequenceFps(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 2, "sequence_fps")) return;
  CSequence* seq = SequenceArg(args[0]);
  if (seq == nullptr) return;
  const double speed = RValue_ToReal(args[1]);
  seq->playbackSpeed = speed > 0.0 ? Real_NarrowToFloat(speed) : 0.0f;
}

void F_SequenceLoopMode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 2, "sequence_loopmode")) return;
  CSequence* seq = SequenceArg(args[0]);
  if (seq != nullptr) seq->loopmode = RValue_ToInt32(args[1]);
}

void F_SequenceName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 2, "sequence_name")) return;
  CSequence* seq = SequenceArg(args[0]);
  if (seq == nullptr) return;
  const char* text = Arg_GetString(args, 1);
  seq->name = text != nullptr ? text : "";
  seq->hasName = true;
}

void F_SequenceGetTracks(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 1, "sequence_get_tracks")) return;
  const CSequence* seq = SequenceArg(args[0]);
  if (seq == nullptr) return;
  std::vector<int32_t> ids;
  for (const CSequenceBaseTrack* t = seq->firstTrack; t != nullptr; t = t->next)
    ids.push_back(t->trackId);
  SetInts(result, ids);
}

void F_SequenceGetObjects(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 1, "sequence_get_objects")) return;
  CSequence* seq = SequenceArg(args[0]);
  if (seq != nullptr) SetInts(result, Sequence_GetObjectIndices(seq));
}

void F_SequenceInstanceOverrideObject(RValue& result, CInstance*, CInstance*, int32_t argc,
                                      RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 3, "sequence_instance_override_object")) return;
  auto* instance = IsObjectOfKind(args[0], SEQ_KIND_INSTANCE)
                       ? static_cast<CSequenceInstance*>(args[0].obj)
                       : nullptr;
  CSequence* seq = instance != nullptr ? SequenceManager::GetSequence(instance->sequence) : nullptr;
  if (seq == nullptr) {
    Error_Runtime("sequence_instance_override_object() - specified sequence instance is not valid");
    return;
  }
  const int32_t object = RValue_ToInt32(args[1]);
  const int32_t replacement = RValue_ToInt32(args[2]);
  SequenceStack_Push(seq);
  SequenceInstance_CreateInstances(instance, seq->firstTrack, object, replacement, -1);
  SequenceStack_Pop();
}

// ---------------------------------------------------------------------------
// Tracks

void F_TrackGetName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 1, "sequence_track_get_name")) return;
  if (const CSequenceBaseTrack* t = TrackArg(args[0])) RValue_SetString(result, t->name.c_str());
}

void F_TrackGetType(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 1, "sequence_track_get_type")) return;
  if (const CSequenceBaseTrack* t = TrackArg(args[0])) SetReal(&result, t->type);
}

void F_TrackGetNumKeyframes(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, 0);
  if (!CountIs(argc, 1, "sequence_track_get_numkeyframes")) return;
  if (CSequenceBaseTrack* t = TrackArg(args[0])) SetReal(&result, t->GetKeyframeCount());
}

void F_TrackGetTracks(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, 0);
  if (!CountIs(argc, 1, "sequence_track_get_tracks")) return;
  const CSequenceBaseTrack* t = TrackArg(args[0]);
  if (t == nullptr) return;
  std::vector<int32_t> ids;
  for (const CSequenceBaseTrack* c = t->firstChild; c != nullptr; c = c->next)
    ids.push_back(c->trackId);
  SetInts(result, ids);
}

void F_TrackGetAnimCurves(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 1, "sequence_track_get_animcurves")) return;
  const CSequenceBaseTrack* t = TrackArg(args[0]);
  if (t == nullptr) return;
  std::vector<int32_t> ids;
  for (const CAnimCurve* c : t->ownedCurves) ids.push_back(c != nullptr ? c->index : -1);
  SetInts(result, ids);
}

// The curve id a real key names: among the track's embedded curves when the key says its curve
// is embedded, else in the curve table; -1 when it is not found there.
int32_t KeyCurveId(const CSequenceBaseTrack* track, const CTrackKeyBase& key) {
  const CAnimCurve* curve = key.hasEmbeddedCurve != 0 ? track->FindOwnedCurve(key.curveIndex)
                                                      : AnimCurveManager::GetCurve(key.curveIndex);
  return curve != nullptr ? curve->index : -1;
}

void F_TrackGetKeyframe(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 2, "sequence_track_get_keyframe")) return;
  CSequenceBaseTrack* track = TrackArg(args[0]);
  const int32_t index = RValue_ToInt32(args[1]);
  if (track == nullptr || index < 0) return;
  const CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr || index >= store->count) return;
  const Keyframe* keyframe = store->keys[index];
  const CTrackKeyBase* key = Keyframe_FirstKey(keyframe);
  // A keyframe without key data has nothing to describe.
  if (key == nullptr) return;
  std::vector<DsMapPair> pairs = {{"key", keyframe->frame, nullptr},
                                  {"length", keyframe->length, nullptr},
                                  {"stretch", keyframe->stretch ? 1.0 : 0.0, nullptr},
                                  {"disabled", keyframe->disabled ? 1.0 : 0.0, nullptr}};
  switch (track->type) {
    case 1: pairs.push_back({"sprite_index", double(key->spriteIndex), nullptr}); break;
    case 2:
      pairs.push_back({"sound_index", double(key->soundIndex), nullptr});
      pairs.push_back({"emitter_index", double(key->emitterIndex), nullptr});
      pairs.push_back({"mode", double(key->playbackMode), nullptr});
      break;
    case 3:
      pairs.push_back({"value", key->value, nullptr});
      pairs.push_back({"curve_index", double(KeyCurveId(track, *key)), nullptr});
      break;
    case 4: pairs.push_back({"value", double(key->colour), nullptr}); break;
    case 5: pairs.push_back({"value", key->boolValue ? 1.0 : 0.0, nullptr}); break;
    case 6: pairs.push_back({"value", 0, key->text.c_str()}); break;
    case 7: pairs.push_back({"sequence_index", double(key->sequence), nullptr}); break;
    case 14: pairs.push_back({"object_index", double(key->objectIndex), nullptr}); break;
    default: return;
  }
  SetReal(&result, DsMap_CreateFromPairs(static_cast<int32_t>(pairs.size()), pairs.data()));
}

// The key kind of a keyframe or key-data type code; false for a code that has none.
bool KeyKindOf(int32_t code, KeyKind* kind) {
  switch (code) {
    case 1: *kind = KeyKind::kGraphic; return true;
    case 2: *kind = KeyKind::kAudio; return true;
    case 3: *kind = KeyKind::kReal; return true;
    case 4: *kind = KeyKind::kColour; return true;
    case 5: *kind = KeyKind::kBool; return true;
    case 6: *kind = KeyKind::kString; return true;
    case 7: *kind = KeyKind::kSequence; return true;
    case 13: *kind = KeyKind::kSpriteFrames; return true;
    case 14: *kind = KeyKind::kInstance; return true;
    case 15: *kind = KeyKind::kMessage; return true;
    case 16: *kind = KeyKind::kMoment; return true;
    default: return false;
  }
}

void F_TrackNew(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIsOr(argc, 1, "sequencetrack_new() - requires a type parameter")) return;
  const int32_t type = RValue_ToInt32(args[0]);
  // Code 0 makes a bare track inside the library; scripts get only the typed ones.
  CSequenceBaseTrack* track = type != 0 ? Track_Create(type) : nullptr;
  if (track == nullptr) {
    Error_Runtime("Unsupported track type");
    return;
  }
  SetObjectOrNone(&result, track);
}

void F_KeyframeNew(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIsOr(argc, 1, "sequencekeyframe_new() - requires a type parameter")) return;
  KeyKind kind;
  if (!KeyKindOf(RValue_ToInt32(args[0]), &kind)) {
    Error_Runtime("Unsupported keyframe type");
    return;
  }
  SetObjectOrNone(&result, new Keyframe(kind));
}

void F_KeyframeDataNew(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIsOr(argc, 1, "sequencekeyframedata_new() - requires a type parameter")) return;
  KeyKind kind;
  if (!KeyKindOf(RValue_ToInt32(args[0]), &kind)) {
    Error_Runtime("Unsupported keyframe type");
    return;
  }
  SetObjectOrNone(&result, TrackKey_New(kind));
}

// ---------------------------------------------------------------------------
// Animation curves

void F_CurveCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(&result, -1);
  CAnimCurve* curve = AnimCurveManager::CreateCurve();
  if (curve == nullptr) {
    Error_Runtime("animcurve_create() - could not create new curve");
    return;
  }
  SetObjectOrNone(&result, curve);
}

void F_CurveDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIsOr(argc, 1, "animcurve_destroy() - requires a curve ID or object")) return;
  CAnimCurve* curve = CurveArg(args[0]);
  if (curve == nullptr || !AnimCurveManager::Contains(curve)) {
    Error_Runtime("animcurve_destroy() - specified curve not valid");
    return;
  }
  if (curve->fromDataFile != 0) {
    Error_Runtime("animcurve_destroy() - can't delete a curve created in the IDE");
    return;
  }
  AnimCurveManager::DestroyCurve(curve);
}

void F_CurveExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIsOr(argc, 1, "animcurve_exists() - requires an animcurve ID or struct")) return;
  const RValue& v = args[0];
  bool exists = false;
  if (IsObject(v)) {
    exists = IsObjectOfKind(v, SEQ_KIND_CURVE) &&
             AnimCurveManager::Contains(static_cast<CAnimCurve*>(v.obj));
  } else {
    exists = AnimCurveManager::GetCurve(RValue_ToInt32(v)) != nullptr;
  }
  SetReal(&result, exists ? 1 : 0);
}

void F_CurveGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIsOr(argc, 1, "animcurve_get() - requires a curve ID")) return;
  CAnimCurve* curve = CurveArg(args[0]);
  if (curve == nullptr) {
    Error_Runtime("animcurve_get() - specified curve not valid");
    return;
  }
  SetObjectOrNone(&result, curve);
}

int32_t ChannelIndexByName(const CAnimCurve& curve, const char* name) {
  for (size_t i = 0; i < curve.channels.size(); ++i) {
    const CAnimCurveChannel* c = curve.channels[i];
    if (c != nullptr && name != nullptr && c->name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void F_CurveGetChannel(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 2, "animcurve_get_channel")) return;
  if (IsObject(args[0]) && !IsObjectOfKind(args[0], SEQ_KIND_CURVE)) {
    Error_Runtime(
        "animcurve_get_channel() - invalid object specified as curve object (either null or "
        "wrong type)");
    return;
  }
  const CAnimCurve* curve = CurveArg(args[0]);
  if (curve == nullptr) return;
  const auto count = static_cast<int32_t>(curve->channels.size());
  int32_t index = -1;
  if (args[1].Kind() == VALUE_STRING) {
    index = ChannelIndexByName(*curve, RValue_GetCString(args[1]));
    if (index < 0) return;
  } else {
    index = RValue_ToInt32(args[1]);
    if (index < 0 || index >= count) {
      Error_Runtime("animcurve_get_channel() - specified channel index out of range");
      return;
    }
  }
  CAnimCurveChannel* channel = curve->channels[static_cast<size_t>(index)];
  if (channel == nullptr) {
    Error_Runtime("animcurve_get_channel() - specified channel is invalid");
    return;
  }
  SetObjectOrNone(&result, channel);
}

void F_CurveGetChannelIndex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, -1);
  if (!CountIs(argc, 2, "animcurve_get_channel_index")) return;
  const CAnimCurve* curve =
      !IsObject(args[0]) || IsObjectOfKind(args[0], SEQ_KIND_CURVE) ? CurveArg(args[0]) : nullptr;
  if (curve == nullptr) {
    Error_Runtime(
        "animcurve_get_channel_index() - invalid object specified as curve object (either null "
        "or wrong type)");
    return;
  }
  if (args[1].Kind() != VALUE_STRING) {
    Error_Runtime("animcurve_get_channel_index() - channel must be specified by name");
    return;
  }
  SetReal(&result, ChannelIndexByName(*curve, RValue_GetCString(args[1])));
}

void F_ChannelEvaluate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(&result, 0);
  if (!CountIsOr(argc, 2, "animcurvechannel_evaluate() - wrong number of arguments")) return;
  if (!IsObjectOfKind(args[0], SEQ_KIND_CHANNEL)) {
    Error_Runtime(
        "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
    return;
  }
  auto* channel = static_cast<CAnimCurveChannel*>(args[0].obj);
  SetReal(&result, channel->Evaluate(Real_NarrowToFloat(RValue_ToReal(args[1]))));
}

void F_ChannelNew(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetObjectOrNone(&result, new CAnimCurveChannel());
}

void F_PointNew(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetObjectOrNone(&result, new CCurvePoint());
}

constexpr BuiltinListEntry kRows[] = {
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"sequence_get_length", F_SequenceGetField<SeqField::kLength>, 1},
    {"sequence_get_fps", F_SequenceGetField<SeqField::kFps>, 1},
    {"sequence_get_loopmode", F_SequenceGetField<SeqField::kLoopMode>, 1},
    {"sequence_get_name", F_SequenceGetName, 1},
    {"sequence_length", F_SequenceLength, 2},
    {"sequence_fps", F_SequenceFps, 2},
    {"sequence_loopmode", F_SequenceLoopMode, 2},
    {"sequence_name", F_SequenceName, 2},
    {"sequence_get_tracks", F_SequenceGetTracks, 1},
    {"sequence_get_objects", F_SequenceGetObjects, 1},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3},
    {"sequence_track_get_name", F_TrackGetName, 1},
    {"sequence_track_get_type", F_TrackGetType, 1},
    {"sequence_track_get_numkeyframes", F_TrackGetNumKeyframes, 1},
    {"sequence_track_get_tracks", F_TrackGetTracks, 1},
    {"sequence_track_get_animcurves", F_TrackGetAnimCurves, 1},
    {"sequence_track_get_keyframe", F_TrackGetKeyframe, 2},
    {"sequence_track_new", F_TrackNew, 1},
    {"sequence_keyframe_new", F_KeyframeNew, 1},
    {"sequence_keyframedata_new", F_KeyframeDataNew, 1},
    {"animcurve_create", F_CurveCreate, 0},
    {"animcurve_destroy", F_CurveDestroy, 1},
    {"animcurve_exists", F_CurveExists, 1},
    {"animcurve_get", F_CurveGet, 1},
    {"animcurve_get_channel", F_CurveGetChannel, 2},
    {"animcurve_get_channel_index", F_CurveGetChannelIndex, 2},
    {"animcurve_channel_evaluate", F_ChannelEvaluate, 2},
    {"animcurve_channel_new", F_ChannelNew, 0},
    {"animcurve_point_new", F_PointNew, 0},
};

void RegisterRows() {
  Function_RegisterTable(kRows);
}

}  // namespace

void Sequence_InstallBuiltins() {
  ResourceBuiltins_SetSequenceRows(RegisterRows);
}
