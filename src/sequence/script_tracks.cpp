// Script access to tracks, keyframe stores, keyframes and keyframe data: the prototype of each
// class with its accessor rows, the store's own "keyframes" member, and the array-valued writes
// ("tracks", "keyframes", "channels", "events") shared with the sequence's rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/console.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "sequence_internal.h"

using namespace seqscript;

namespace {

constexpr const char* kIndexBounds = "trying to access index %d from an array with %d elements";

// The prototype of each class, made once and kept as a collector root until shut-down.
KZObjectBase* g_trackPrototype = nullptr;
KZObjectBase* g_colourTrackPrototype = nullptr;
KZObjectBase* g_realTrackPrototype = nullptr;
KZObjectBase* g_clipMaskTrackPrototype = nullptr;
KZObjectBase* g_keyframePrototype = nullptr;
KZObjectBase* g_keyPrototypes[static_cast<int>(KeyKind::kCount)] = {};
// Moment keys share the generic keyframe-data prototype with the base key class.
KZObjectBase* g_keyDataPrototype = nullptr;

void SetInt32(RValue* result, int32_t v) {
  result->Free();
  result->kind = VALUE_INT32;
  result->v32 = v;
}

// ---- Keyframe stores

bool StoreTakes(const CKeyFrameStore* store, const Keyframe* keyframe) {
  // Keyframes of another key kind would be read as this store's kind by the evaluation.
  return keyframe->keyKind == store->keyKind;
}

// ---- Tracks

// Whether `holder` is `track` or lies below it (through the child lists, whatever the parent
// fields say): storing `track` among `holder`'s children would make the child lists a cycle
// that every walk would follow for ever.
bool HoldsOrIs(const CSequenceBaseTrack* track, const CSequenceBaseTrack* holder) {
  if (holder == nullptr) return false;
  std::unordered_set<const CSequenceBaseTrack*> seen;
  std::vector<const CSequenceBaseTrack*> pending{track};
  while (!pending.empty()) {
    const CSequenceBaseTrack* t = pending.back();
    pending.pop_back();
    if (t == holder) return true;
    if (!seen.insert(t).second) continue;
    for (const CSequenceBaseTrack* c = t->firstChild; c != nullptr && seen.count(c) == 0; c = c->next)
      pending.push_back(c);
  }
  return false;
}

template <typename Field>
RValue* TrackGetField(CInstance* self, RValue* result, int32_t argc, RValue** args, Field v) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, v);
  return result;
}

RValue* TrackGetType(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  return TrackGetField(self, result, argc, args, Target<CSequenceBaseTrack>(self)->type);
}
RValue* TrackGetSubType(CInstance* self, CInstance*, RValue* result, int32_t argc,
                        RValue** args) {
  return TrackGetField(self, result, argc, args, Target<CSequenceBaseTrack>(self)->subType);
}
RValue* TrackGetName(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    RValue_SetString(*result, Target<CSequenceBaseTrack>(self)->name.c_str());
  return result;
}
RValue* TrackSetName(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const char* text = Arg_GetString(args[0], 0);
  CSequenceBaseTrack* track = Target<CSequenceBaseTrack>(self);
  track->name = text != nullptr ? text : "";
  Track_SubTypeFromName(track);
  return result;
}
RValue* TrackGetTraits(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetInt32(result, Target<CSequenceBaseTrack>(self)->traits);
  return result;
}
RValue* TrackSetTraits(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    Target<CSequenceBaseTrack>(self)->traits = Arg_GetInt32(args[0], 0);
  return result;
}
RValue* TrackGetTracks(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  std::vector<KZObjectBase*> children;
  for (CSequenceBaseTrack* t = Target<CSequenceBaseTrack>(self)->firstChild; t != nullptr;
       t = t->next)
    children.push_back(t);
  ReadObjectList(children, GetterIndex(argc, args), result, kIndexBounds);
  return result;
}
RValue* TrackSetTracks(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  CSequenceBaseTrack* track = Target<CSequenceBaseTrack>(self);
  WriteTracks(track, track, &track->firstChild, &track->lastChild, SetterIndex(argc, args),
              *args[0]);
  return result;
}

// "visible" and "enabled": 1 while the track has no tag of the kind (1 invisible, 2 disable).
template <int32_t kTag>
RValue* TrackGetUntagged(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetReal(result, Target<CSequenceBaseTrack>(self)->FindTag(kTag) == nullptr ? 1 : 0);
  return result;
}
template <int32_t kTag>
RValue* TrackSetUntagged(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  CSequenceBaseTrack* track = Target<CSequenceBaseTrack>(self);
  const bool on = Arg_GetBool(args[0], 0);
  const bool tagged = track->FindTag(kTag) != nullptr;
  if (on && tagged) {
    auto& tags = *track->tags;
    tags.erase(std::remove_if(tags.begin(), tags.end(),
                              [](const std::unique_ptr<TrackTag>& t) { return t->kind == kTag; }),
               tags.end());
  } else if (!on && !tagged) {
    if (track->tags == nullptr) {
      track->tags = new std::vector<std::unique_ptr<TrackTag>>;
      track->tags->reserve(8);
    }
    if (kTag == 1) {
      track->AddTag(std::make_unique<TagInvisible>());
    } else {
      track->AddTag(std::make_unique<TagDisable>());
    }
  }
  return result;
}

RValue* TrackGetLinked(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetReal(result, Target<CSequenceBaseTrack>(self)->GetLinkedTrack() != nullptr ? 1 : 0);
  return result;
}
RValue* TrackGetLinkedTrack(CInstance* self, CInstance*, RValue* result, int32_t argc,
                            RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetObjectOrNone(result, Target<CSequenceBaseTrack>(self)->GetLinkedTrack());
  return result;
}
RValue* TrackGetKeyframes(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  const CKeyFrameStore* store = Target<CSequenceBaseTrack>(self)->GetLinkedKeyframeStore();
  if (store == nullptr) {
    if (NoIndex(GetterIndex(argc, args))) SetReal(result, -1);
    return result;
  }
  ReadKeyframes(store, GetterIndex(argc, args), result);
  return result;
}
RValue* TrackSetKeyframes(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  const int32_t index = SetterIndex(argc, args);
  CKeyFrameStore* store = Target<CSequenceBaseTrack>(self)->GetLinkedKeyframeStore();
  if (index == ARRAY_INDEX_NONE && store == nullptr) {
    Error_Runtime("Track data is corrupted");
    return result;
  }
  WriteKeyframes(store, index, *args[0]);
  return result;
}

RValue* TrackGetInterpolation(CInstance* self, CInstance*, RValue* result, int32_t argc,
                              RValue** args) {
  return TrackGetField(self, result, argc, args,
                       Target<CSequenceParameterTrack>(self)->interpolation);
}
RValue* TrackSetInterpolation(CInstance* self, CInstance*, RValue* result, int32_t argc,
                              RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const int32_t mode = Arg_GetInt32(args[0], 0);
  if (mode < 0 || mode > 1) {
    DebugConsole->Print("Trying to set interpolation property of track to out-of-bounds value %f\n",
                        RValue_ToReal(*args[0]));
    return result;
  }
  Target<CSequenceParameterTrack>(self)->interpolation = mode;
  return result;
}

// "mask" and "subject" of a clip-mask track: a track of the given type code (9 mask, 10
// subject) or -1.
template <CSequenceBaseTrack* CSequenceBaseTrack::*member>
RValue* ClipGetTrack(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetObjectOrNone(result, Target<CSequenceBaseTrack>(self)->*member);
  return result;
}
template <CSequenceBaseTrack* CSequenceBaseTrack::*member, int32_t kType>
RValue* ClipSetTrack(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const RValue& v = *args[0];
  if (v.Kind() != VALUE_OBJECT || v.obj == nullptr || v.obj->type != SEQ_KIND_TRACK ||
      static_cast<CSequenceBaseTrack*>(v.obj)->type != kType) {
    Error_Runtime(kType == 9 ? "Attempting to set mask track to an invalid value"
                             : "Attempting to set subject track to an invalid value");
    return result;
  }
  CSequenceBaseTrack* track = Target<CSequenceBaseTrack>(self);
  track->*member = static_cast<CSequenceBaseTrack*>(v.obj);
  GC_WriteBarrier(track, v.obj);
  return result;
}

constexpr SequencePropertyRow kTrackRows[] = {
    {"type", TrackGetType, nullptr},
    {"name", TrackGetName, TrackSetName},
    {"subType", TrackGetSubType, nullptr},
    {"traits", TrackGetTraits, TrackSetTraits},
    {"tracks", TrackGetTracks, TrackSetTracks},
    {"visible", TrackGetUntagged<1>, TrackSetUntagged<1>},
    {"enabled", TrackGetUntagged<2>, TrackSetUntagged<2>},
    {"linked", TrackGetLinked, nullptr},
    {"linkedTrack", TrackGetLinkedTrack, nullptr},
    {"keyframes", TrackGetKeyframes, TrackSetKeyframes},
};
constexpr size_t kTrackRowCount = sizeof kTrackRows / sizeof kTrackRows[0];

// A row table that extends the generic track rows.
template <size_t N>
struct TrackRows {
  SequencePropertyRow rows[kTrackRowCount + N];
  constexpr explicit TrackRows(const SequencePropertyRow (&extra)[N]) : rows{} {
    for (size_t i = 0; i < kTrackRowCount; ++i) rows[i] = kTrackRows[i];
    for (size_t i = 0; i < N; ++i) rows[kTrackRowCount + i] = extra[i];
  }
};
constexpr SequencePropertyRow kParameterExtra[] = {
    {"interpolation", TrackGetInterpolation, TrackSetInterpolation}};
constexpr SequencePropertyRow kClipMaskExtra[] = {
    {"mask", ClipGetTrack<&CSequenceBaseTrack::maskTrack>,
     ClipSetTrack<&CSequenceBaseTrack::maskTrack, 9>},
    {"subject", ClipGetTrack<&CSequenceBaseTrack::subjectTrack>,
     ClipSetTrack<&CSequenceBaseTrack::subjectTrack, 10>},
};
constexpr TrackRows<1> kParameterTrackRows(kParameterExtra);
constexpr TrackRows<2> kClipMaskTrackRows(kClipMaskExtra);

// ---- Keyframes

template <float Keyframe::*member>
RValue* KeyframeGetFloat(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<Keyframe>(self)->*member);
  return result;
}
template <float Keyframe::*member>
RValue* KeyframeSetFloat(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  Keyframe* keyframe = Target<Keyframe>(self);
  keyframe->*member = static_cast<float>(Arg_GetReal(args[0], 0));
  keyframe->Touch();
  return result;
}
template <bool Keyframe::*member>
RValue* KeyframeGetBool(CInstance* self, CInstance*, RValue* result, int32_t argc,
                        RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<Keyframe>(self)->*member ? 1 : 0);
  return result;
}
template <bool Keyframe::*member>
RValue* KeyframeSetBool(CInstance* self, CInstance*, RValue* result, int32_t argc,
                        RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  Keyframe* keyframe = Target<Keyframe>(self);
  keyframe->*member = Arg_GetBool(args[0], 0);
  keyframe->Touch();
  return result;
}

RValue* KeyframeGetChannels(CInstance* self, CInstance*, RValue* result, int32_t argc,
                            RValue** args) {
  const Keyframe* keyframe = Target<Keyframe>(self);
  const int32_t index = GetterIndex(argc, args);
  std::vector<std::pair<int32_t, CTrackKeyBase*>> entries(keyframe->channels.begin(),
                                                          keyframe->channels.end());
  if (index == ARRAY_INDEX_NONE) {
    // By ascending channel; equal numbers keep the map's order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::vector<KZObjectBase*> keys;
  for (const auto& entry : entries) keys.push_back(entry.second);
  ReadObjectList(keys, index, result, kIndexBounds);
  return result;
}
RValue* KeyframeSetChannels(CInstance* self, CInstance*, RValue* result, int32_t argc,
                            RValue** args) {
  if (SetterIndex(argc, args) != ARRAY_INDEX_NONE) {
    Error_Runtime("Can't currently set an individual element of the channels property");
    return result;
  }
  Keyframe* keyframe = Target<Keyframe>(self);
  std::vector<CTrackKeyBase*> keys;
  // Key data of another kind would be read as this keyframe's kind by the evaluation.
  if (!ObjectsOfKind(
          *args[0], SEQ_KIND_KEY, "Invalid array passed to channels property",
          "Entry %d in array passed to channels property is not an keyframe channel",
          [keyframe](CTrackKeyBase* key) { return key->keyKind == keyframe->keyKind; }, &keys))
    return result;
  KeyChannelMap map;
  for (CTrackKeyBase* key : keys) {
    auto same = std::find_if(map.begin(), map.end(),
                             [key](const auto& entry) { return entry.first == key->channel; });
    if (same != map.end()) {
      same->second = key;
    } else {
      map.emplace_back(key->channel, key);
    }
  }
  keyframe->channels = std::move(map);
  keyframe->BarrierChannels();
  keyframe->Touch();
  return result;
}

constexpr SequencePropertyRow kKeyframeRows[] = {
    {"frame", KeyframeGetFloat<&Keyframe::frame>, KeyframeSetFloat<&Keyframe::frame>},
    {"length", KeyframeGetFloat<&Keyframe::length>, KeyframeSetFloat<&Keyframe::length>},
    {"stretch", KeyframeGetBool<&Keyframe::stretch>, KeyframeSetBool<&Keyframe::stretch>},
    {"disabled", KeyframeGetBool<&Keyframe::disabled>, KeyframeSetBool<&Keyframe::disabled>},
    {"channels", KeyframeGetChannels, KeyframeSetChannels},
};

// ---- Keyframe data. Every write touches the key, so the parameter rows built from it are
// built again.

void ClearCurve(CTrackKeyBase* key) {
  key->curveIndex = -1;
  key->hasEmbeddedCurve = 0;
  key->embeddedCurve = nullptr;
}

template <int32_t CTrackKeyBase::*member>
RValue* KeyGetInt(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<CTrackKeyBase>(self)->*member);
  return result;
}
template <int32_t CTrackKeyBase::*member>
RValue* KeySetInt(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  CTrackKeyBase* key = Target<CTrackKeyBase>(self);
  key->*member = Arg_GetInt32(args[0], 0);
  key->Touch();
  return result;
}

RValue* KeyGetBool(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<CTrackKeyBase>(self)->boolValue ? 1 : 0);
  return result;
}
RValue* KeySetBool(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  CTrackKeyBase* key = Target<CTrackKeyBase>(self);
  key->boolValue = Arg_GetBool(args[0], 0);
  key->Touch();
  return result;
}

RValue* KeyGetText(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    RValue_SetString(*result, Target<CTrackKeyBase>(self)->text.c_str());
  return result;
}
RValue* KeySetText(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const char* text = Arg_GetString(args[0], 0);
  CTrackKeyBase* key = Target<CTrackKeyBase>(self);
  key->text = text != nullptr ? text : "";
  key->Touch();
  return result;
}

RValue* KeyGetValue(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<CTrackKeyBase>(self)->value);
  return result;
}
RValue* KeySetValue(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  CTrackKeyBase* key = Target<CTrackKeyBase>(self);
  key->value = static_cast<float>(Arg_GetReal(args[0], 0));
  ClearCurve(key);
  key->Touch();
  return result;
}

RValue* KeyGetCurve(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetObjectOrNone(result, Target<CTrackKeyBase>(self)->FindCurve());
  return result;
}
RValue* KeySetCurve(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  CTrackKeyBase* key = Target<CTrackKeyBase>(self);
  const RValue& v = *args[0];
  CAnimCurve* curve = nullptr;
  if (v.Kind() == VALUE_OBJECT && v.obj != nullptr && v.obj->type == SEQ_KIND_CURVE) {
    curve = static_cast<CAnimCurve*>(v.obj);
  } else {
    curve = AnimCurveManager::GetCurve(Arg_GetInt32(&v, 0));
    if (curve == nullptr) {
      Error_Runtime("Invalid curve passed to curve property of keyframe channel");
      return result;
    }
  }
  ClearCurve(key);
  if (curve->index == -1) {
    key->SetEmbeddedCurve(curve);  // a curve in no table slot travels with the key
  } else {
    key->curveIndex = curve->index;
    GC_WriteBarrier(key, curve);
  }
  key->Touch();
  return result;
}

// "color" / "colour": [alpha, red, green, blue], each byte / 255 (red is the low byte).
RValue* KeyGetColour(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  const uint32_t colour = Target<CTrackKeyBase>(self)->colour;
  const int32_t index = GetterIndex(argc, args);
  if (index == ARRAY_INDEX_NONE) {
    RValue_SetNewArray(*result, 4);
    for (int32_t i = 0; i < 4; ++i)
      SetReal(Array_GetElement(result->arr, i), Colour_GetChannel(colour, i));
  } else if (index < 0 || index > 3) {
    Error_Runtime("trying to access index %d from an array with 4 elements", index);
  } else {
    SetReal(result, Colour_GetChannel(colour, index));
  }
  return result;
}
RValue* KeySetColour(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  CTrackKeyBase* key = Target<CTrackKeyBase>(self);
  const RValue& v = *args[0];
  uint32_t word = 0;
  if (v.Kind() == VALUE_ARRAY) {
    RefDynamicArrayOfRValue* array = v.arr;
    if (array == nullptr || Array_GetLength(array) != 4 || array->items == nullptr) {
      Error_Runtime("Invalid array passed to color property");
      return result;
    }
    uint32_t bytes[4];  // a, r, g, b
    for (int32_t i = 0; i < 4; ++i) {
      // Truncated to its low byte; a value no integer holds (NaN, infinities) gives 0.
      const double channel = std::trunc(Arg_GetReal(Array_GetElement(array, i), 0) * 255.0);
      const bool whole = std::fabs(channel) < 9.0e18;
      bytes[i] = whole ? static_cast<uint32_t>(static_cast<int64_t>(channel)) & 0xFFu : 0u;
    }
    word = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | bytes[0] << 24;
  } else {
    word = static_cast<uint32_t>(Arg_GetInt32(&v, 0));
  }
  key->colour = word;
  ClearCurve(key);
  key->Touch();
  return result;
}

RValue* KeyGetEvents(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  const CTrackKeyBase* key = Target<CTrackKeyBase>(self);
  const int32_t index = GetterIndex(argc, args);
  const auto count = static_cast<int32_t>(key->events.size());
  if (index == ARRAY_INDEX_NONE) {
    RValue_SetNewArray(*result, count);
    for (int32_t i = 0; i < count; ++i)
      RValue_SetString(*Array_GetElement(result->arr, i), key->events[static_cast<size_t>(i)].c_str());
  } else if (index < 0 || index >= count) {
    Error_Runtime("Trying to access entry %d in an array with %d elements", index, count);
  } else {
    RValue_SetString(*result, key->events[static_cast<size_t>(index)].c_str());
  }
  return result;
}
RValue* KeySetEvents(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (SetterIndex(argc, args) != ARRAY_INDEX_NONE) {
    Error_Runtime("Can't currently set an individual element of the events property");
    return result;
  }
  const RValue& v = *args[0];
  if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) return result;
  const int32_t n = Array_GetLength(v.arr);
  if (n > 0 && v.arr->items == nullptr) {
    Error_Runtime("Invalid array passed to events property");
    return result;
  }
  std::vector<std::string> texts;
  for (int32_t i = 0; i < n; ++i) {
    const RValue* e = Array_GetElement(v.arr, i);
    const char* text = e->Kind() == VALUE_STRING ? RValue_GetCString(*e) : nullptr;
    if (text == nullptr) {
      Error_Runtime("Entry %d in array passed to events property is not a string", i);
      return result;
    }
    texts.emplace_back(text);
  }
  CTrackKeyBase* key = Target<CTrackKeyBase>(self);
  key->events = std::move(texts);
  key->Touch();
  return result;
}

RValue* KeyGetSequence(CInstance* self, CInstance*, RValue* result, int32_t argc,
                       RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetObjectOrNone(result, SequenceManager::GetSequence(Target<CTrackKeyBase>(self)->sequence));
  return result;
}
RValue* KeySetSequence(CInstance* self, CInstance*, RValue* result, int32_t argc,
                       RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const RValue& v = *args[0];
  int32_t index = -1;
  if (v.Kind() == VALUE_OBJECT && v.obj != nullptr && v.obj->type == SEQ_KIND_SEQUENCE) {
    index = static_cast<CSequence*>(v.obj)->index;
  } else {
    index = Arg_GetInt32(&v, 0);
    if (SequenceManager::GetSequence(index) == nullptr) {
      Error_Runtime("Invalid sequence passed to sequence property of keyframe channel");
      return result;
    }
  }
  CTrackKeyBase* key = Target<CTrackKeyBase>(self);
  key->sequence = index;
  key->Touch();
  return result;
}

constexpr SequencePropertyRow kChannelRow = {"channel", KeyGetInt<&CTrackKeyBase::channel>,
                                             KeySetInt<&CTrackKeyBase::channel>};

// The rows of a keyframe-data class: "channel", then the class's own.
template <size_t N>
struct KeyRows {
  SequencePropertyRow rows[N + 1];
  constexpr explicit KeyRows(const SequencePropertyRow (&own)[N]) : rows{} {
    rows[0] = kChannelRow;
    for (size_t i = 0; i < N; ++i) rows[i + 1] = own[i];
  }
};
constexpr SequencePropertyRow kAudioOwn[] = {
    {"soundIndex", KeyGetInt<&CTrackKeyBase::soundIndex>, KeySetInt<&CTrackKeyBase::soundIndex>},
    {"emitterIndex", KeyGetInt<&CTrackKeyBase::emitterIndex>,
     KeySetInt<&CTrackKeyBase::emitterIndex>},
    {"playbackMode", KeyGetInt<&CTrackKeyBase::playbackMode>,
     KeySetInt<&CTrackKeyBase::playbackMode>},
};
constexpr SequencePropertyRow kBoolOwn[] = {{"value", KeyGetBool, KeySetBool}};
constexpr SequencePropertyRow kColourOwn[] = {
    {"curve", KeyGetCurve, KeySetCurve},
    {"color", KeyGetColour, KeySetColour},
    {"colour", KeyGetColour, KeySetColour},
};
constexpr SequencePropertyRow kGraphicOwn[] = {
    {"spriteIndex", KeyGetInt<&CTrackKeyBase::spriteIndex>, KeySetInt<&CTrackKeyBase::spriteIndex>}};
constexpr SequencePropertyRow kInstanceOwn[] = {
    {"objectIndex", KeyGetInt<&CTrackKeyBase::objectIndex>, KeySetInt<&CTrackKeyBase::objectIndex>}};
constexpr SequencePropertyRow kMessageOwn[] = {{"events", KeyGetEvents, KeySetEvents}};
constexpr SequencePropertyRow kRealOwn[] = {
    {"value", KeyGetValue, KeySetValue},
    {"curve", KeyGetCurve, KeySetCurve},
};
constexpr SequencePropertyRow kSequenceOwn[] = {{"sequence", KeyGetSequence, KeySetSequence}};
constexpr SequencePropertyRow kSpriteFramesOwn[] = {
    {"imageIndex", KeyGetInt<&CTrackKeyBase::imageIndex>, KeySetInt<&CTrackKeyBase::imageIndex>}};
constexpr SequencePropertyRow kStringOwn[] = {{"value", KeyGetText, KeySetText}};

constexpr KeyRows<3> kAudioRows(kAudioOwn);
constexpr KeyRows<1> kBoolRows(kBoolOwn);
constexpr KeyRows<3> kColourRows(kColourOwn);
constexpr KeyRows<1> kGraphicRows(kGraphicOwn);
constexpr KeyRows<1> kInstanceRows(kInstanceOwn);
constexpr KeyRows<1> kMessageRows(kMessageOwn);
constexpr KeyRows<2> kRealRows(kRealOwn);
constexpr KeyRows<1> kSequenceRows(kSequenceOwn);
constexpr KeyRows<1> kSpriteFramesRows(kSpriteFramesOwn);
constexpr KeyRows<1> kStringRows(kStringOwn);

template <size_t N>
void Attach(KZObjectBase* object, KZObjectBase** slot, const char* classText,
            const char* prototypeName, const SequencePropertyRow (&rows)[N]) {
  SequenceObject_AttachPrototype(object, slot, classText, prototypeName, rows,
                                 static_cast<int32_t>(N));
}

void AttachTrack(CSequenceBaseTrack* track) {
  // Every track gets the generic prototype; colour, real and clip-mask tracks then their own,
  // the last one attached being the one they keep.
  Attach(track, &g_trackPrototype, "SequenceTrack", "SequenceTrackPrototype", kTrackRows);
  switch (track->type) {
    case 3:
      return Attach(track, &g_realTrackPrototype, "SequenceRealTrack",
                    "SequenceRealTrackPrototype", kParameterTrackRows.rows);
    case 4:
      return Attach(track, &g_colourTrackPrototype, "SequenceColourTrack",
                    "SequenceColourPrototype", kParameterTrackRows.rows);
    case 8:
      return Attach(track, &g_clipMaskTrackPrototype, "SequenceClipMaskTrack",
                    "SequenceClipMaskTrackPrototype", kClipMaskTrackRows.rows);
    default:
      return;
  }
}

void AttachKey(CTrackKeyBase* key) {
  KZObjectBase** slot = &g_keyPrototypes[static_cast<int>(key->keyKind)];
  switch (key->keyKind) {
    case KeyKind::kAudio:
      return Attach(key, slot, "SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype",
                    kAudioRows.rows);
    case KeyKind::kBool:
      return Attach(key, slot, "SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype",
                    kBoolRows.rows);
    case KeyKind::kColour:
      return Attach(key, slot, "SequenceColourKeyframeData",
                    "SequenceColourKeyframeDataPrototype", kColourRows.rows);
    case KeyKind::kGraphic:
      return Attach(key, slot, "SequenceGraphicKeyframeData",
                    "SequenceGraphicKeyframeDataPrototype", kGraphicRows.rows);
    case KeyKind::kInstance:
      return Attach(key, slot, "SequenceInstanceKeyframeData",
                    "SequenceInstanceKeyframeDataPrototype", kInstanceRows.rows);
    case KeyKind::kMessage:
      return Attach(key, slot, "SequenceMessageEventKeyframeData",
                    "SequenceMessageEventKeyframeDataPrototype", kMessageRows.rows);
    case KeyKind::kReal:
      return Attach(key, slot, "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype",
                    kRealRows.rows);
    case KeyKind::kSequence:
      return Attach(key, slot, "SequenceSequenceKeyframeData",
                    "SequenceSequenceKeyframeDataPrototype", kSequenceRows.rows);
    case KeyKind::kSpriteFrames:
      return Attach(key, slot, "SequenceSpriteFramesKeyframeData",
                    "SequenceSpriteFramesKeyframeDataPrototype", kSpriteFramesRows.rows);
    case KeyKind::kString:
      return Attach(key, slot, "SequenceStringKeyframeData",
                    "SequenceStringKeyframeDataPrototype", kStringRows.rows);
    default:  // moment keys and the base class: "channel" only
      return Attach(key, &g_keyDataPrototype, "SequenceKeyframeData",
                    "SequenceKeyframeDataPrototype", {kChannelRow});
  }
}

// The store's own "keyframes" member, bound to the store.
RValue* StoreGetKeyframes(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  ReadKeyframes(Target<CKeyFrameStore>(self), GetterIndex(argc, args), result);
  return result;
}
RValue* StoreSetKeyframes(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  WriteKeyframes(Target<CKeyFrameStore>(self), SetterIndex(argc, args), *args[0]);
  return result;
}

void AttachStore(CKeyFrameStore* store) {
  // A plain object on the runtime's shared prototype, then its own class text and member.
  if (auto hook = Object_Hooks().attachObjectPrototype) hook(store);
  store->className = "SequenceKeyframeStore";
  store->flags |= OBJECT_FLAG_EXTENSIBLE;
  store->AddPropertyMember("keyframes", false, StoreGetKeyframes, StoreSetKeyframes,
                           PROPERTY_ENUMERABLE);
}

}  // namespace

namespace seqscript {

void ReadKeyframes(const CKeyFrameStore* store, int32_t index, RValue* result) {
  std::vector<KZObjectBase*> keys(store->keys, store->keys + store->count);
  ReadObjectList(keys, index, result, kIndexBounds);
}

void WriteKeyframes(CKeyFrameStore* store, int32_t index, const RValue& value) {
  if (index != ARRAY_INDEX_NONE) {
    Error_Runtime("Can't currently set an individual element of the keyframes property");
    return;
  }
  constexpr const char* kBadEntry =
      "Invalid value found in keyframe array passed to keyframes property";
  std::vector<Keyframe*> keys;
  if (!ObjectsOfKind(
          value, SEQ_KIND_KEYFRAME, kBadEntry, kBadEntry,
          [store](Keyframe* keyframe) { return StoreTakes(store, keyframe); }, &keys))
    return;
  const auto n = static_cast<int32_t>(keys.size());
  if (n > store->capacity) {
    int32_t grown = 1;
    while (grown < n) grown *= 2;
    auto* bigger = new Keyframe*[static_cast<size_t>(grown)];
    delete[] store->keys;
    store->keys = bigger;
    store->capacity = grown;
  }
  for (int32_t i = 0; i < n; ++i) {
    store->keys[i] = keys[static_cast<size_t>(i)];
    GC_WriteBarrier(store, keys[static_cast<size_t>(i)]);
  }
  store->count = n;
  store->Touch();
}

void WriteTracks(KZObjectBase* holder, CSequenceBaseTrack* parent, CSequenceBaseTrack** first,
                 CSequenceBaseTrack** last, int32_t index, const RValue& value) {
  if (index != ARRAY_INDEX_NONE) {
    Error_Runtime("Can't currently set an individual element of the tracks property");
    return;
  }
  std::vector<CSequenceBaseTrack*> tracks;
  // A track listed twice, or stored below itself, would make the sibling or child links a
  // cycle: such an entry is refused like any other that is not a track.
  if (!ObjectsOfKind(
          value, SEQ_KIND_TRACK, "Invalid array passed to tracks property",
          "Entry %d in array passed to tracks property is not a track",
          [&tracks, parent](CSequenceBaseTrack* track) {
            return std::find(tracks.begin(), tracks.end(), track) == tracks.end() &&
                   !HoldsOrIs(track, parent);
          },
          &tracks))
    return;
  for (CSequenceBaseTrack* t = *first; t != nullptr;) {
    CSequenceBaseTrack* next = t->next;
    t->next = t->previous = nullptr;
    t = next;
  }
  *first = *last = nullptr;
  for (CSequenceBaseTrack* track : tracks) {
    Sequence_AppendTrack(holder, first, last, track);
    // A child belongs to the track it is stored in; at the top level of a sequence it has no
    // parent (a stale one would keep the old parent alive).
    track->parent = parent;
    if (parent != nullptr) GC_WriteBarrier(track, parent);
  }
}

bool AttachTrackFamily(CSequenceBaseClass* object) {
  switch (object->type) {
    case SEQ_KIND_TRACK:
      AttachTrack(static_cast<CSequenceBaseTrack*>(object));
      return true;
    case SEQ_KIND_KEYFRAME:
      Attach(object, &g_keyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype",
             kKeyframeRows);
      return true;
    case SEQ_KIND_KEY:
      AttachKey(static_cast<CTrackKeyBase*>(object));
      return true;
    case SEQ_KIND_STORE:
      AttachStore(static_cast<CKeyFrameStore*>(object));
      return true;
    default:
      return false;
  }
}

void ShutdownTrackFamily() {
  auto release = [](KZObjectBase*& slot) {
    if (slot != nullptr) GC_RemoveRoot(slot);
    slot = nullptr;
  };
  for (KZObjectBase** slot : {&g_trackPrototype, &g_colourTrackPrototype, &g_realTrackPrototype,
                              &g_clipMaskTrackPrototype, &g_keyframePrototype, &g_keyDataPrototype})
    release(*slot);
  for (KZObjectBase*& slot : g_keyPrototypes) release(slot);
}

}  // namespace seqscript
