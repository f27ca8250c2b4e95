// Script access to sequence and curve objects: one prototype per class, built on the first
// object of the class, holding an accessor per property that calls the engine's getter or
// setter routine on the object it is reached through.
#include <climits>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"
#include "runtime/value.h"
#include "sequence_internal.h"

using namespace seqscript;

namespace {

// The prototype of each class, made once and kept as a collector root until shut-down.
KZObjectBase* g_curvePrototype = nullptr;
KZObjectBase* g_channelPrototype = nullptr;
KZObjectBase* g_pointPrototype = nullptr;
KZObjectBase* g_sequencePrototype = nullptr;

KZObjectBase** const kPrototypeSlots[] = {&g_curvePrototype, &g_channelPrototype,
                                          &g_pointPrototype, &g_sequencePrototype};

// The list routines take -1 for "the whole list"; a script's own negative index is out of range.
bool ListIndex(int32_t index, int32_t count, int32_t* out) {
  if (index == ARRAY_INDEX_NONE) {
    *out = -1;
    return true;
  }
  if (index < 0) {
    Error_Runtime("Trying to access entry %d in an array with %d elements", index, count);
    return false;
  }
  *out = index;
  return true;
}

// ---- AnimationCurve

RValue* CurveGetName(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) AnimCurve_GetName(Target<CAnimCurve>(self), result);
  return result;
}
RValue* CurveSetName(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    AnimCurve_SetName(Target<CAnimCurve>(self), Arg_GetString(args[0], 0));
  return result;
}
RValue* CurveGetChannels(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  CAnimCurve* curve = Target<CAnimCurve>(self);
  int32_t index = -1;
  if (ListIndex(GetterIndex(argc, args), static_cast<int32_t>(curve->channels.size()), &index))
    AnimCurve_GetChannels(curve, index, result);
  return result;
}
RValue* CurveSetChannels(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  const int32_t index = SetterIndex(argc, args);
  AnimCurve_SetChannels(Target<CAnimCurve>(self), index == ARRAY_INDEX_NONE ? -1 : index,
                        *args[0]);
  return result;
}

// ---- AnimationCurveChannel

RValue* ChannelGetName(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    AnimCurveChannel_GetName(Target<CAnimCurveChannel>(self), result);
  return result;
}
RValue* ChannelSetName(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    AnimCurveChannel_SetName(Target<CAnimCurveChannel>(self), Arg_GetString(args[0], 0));
  return result;
}
RValue* ChannelGetType(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<CAnimCurveChannel>(self)->type);
  return result;
}
RValue* ChannelSetType(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    Target<CAnimCurveChannel>(self)->SetType(Arg_GetInt32(args[0], 0));
  return result;
}
RValue* ChannelGetIterations(CInstance* self, CInstance*, RValue* result, int32_t argc,
                             RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetReal(result, Target<CAnimCurveChannel>(self)->iterations);
  return result;
}
RValue* ChannelSetIterations(CInstance* self, CInstance*, RValue* result, int32_t argc,
                             RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    Target<CAnimCurveChannel>(self)->SetIterations(Arg_GetInt32(args[0], 0));
  return result;
}
RValue* ChannelGetPoints(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  CAnimCurveChannel* channel = Target<CAnimCurveChannel>(self);
  int32_t index = -1;
  if (ListIndex(GetterIndex(argc, args), static_cast<int32_t>(channel->points.size()), &index))
    AnimCurveChannel_GetPoints(channel, index, result);
  return result;
}
RValue* ChannelSetPoints(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  const int32_t index = SetterIndex(argc, args);
  AnimCurveChannel_SetPoints(Target<CAnimCurveChannel>(self),
                             index == ARRAY_INDEX_NONE ? -1 : index, *args[0]);
  return result;
}

// ---- CurvePoint

RValue* PointGetPosX(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<CCurvePoint>(self)->posx);
  return result;
}
RValue* PointSetPosX(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    CurvePoint_SetPosX(Target<CCurvePoint>(self), Arg_GetReal(args[0], 0));
  return result;
}
RValue* PointGetValue(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<CCurvePoint>(self)->value);
  return result;
}
RValue* PointSetValue(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    CurvePoint_SetValue(Target<CCurvePoint>(self), Arg_GetReal(args[0], 0));
  return result;
}

// ---- Sequence

// Reads and writes of one scalar field: the getter gives it as a real, the setter converts the
// value and stores it.
template <typename Field, Field CSequence::*member>
RValue* SequenceGetField(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<CSequence>(self)->*member);
  return result;
}

RValue* SequenceGetName(CInstance* self, CInstance*, RValue* result, int32_t argc,
                        RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    RValue_SetString(*result, Target<CSequence>(self)->name.c_str());
  return result;
}
RValue* SequenceSetName(CInstance* self, CInstance*, RValue* result, int32_t argc,
                        RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const char* text = Arg_GetString(args[0], 0);
  CSequence* seq = Target<CSequence>(self);
  seq->name = text != nullptr ? text : "";
  seq->hasName = true;
  return result;
}

// An integer mode with a console line for a value outside 0..max; the old mode stays.
void SetMode(int32_t* field, const RValue& value, int32_t max, const char* property) {
  const int32_t mode = Arg_GetInt32(&value, 0);
  if (mode < 0 || mode > max) {
    DebugConsole->Print("Trying to set %s property of sequence to out-of-bounds value %f\n",
                        property, RValue_ToReal(value));
    return;
  }
  *field = mode;
}
RValue* SequenceSetLoopMode(CInstance* self, CInstance*, RValue* result, int32_t argc,
                            RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    SetMode(&Target<CSequence>(self)->loopmode, *args[0], 2, "loopmode");
  return result;
}
RValue* SequenceSetSpeedType(CInstance* self, CInstance*, RValue* result, int32_t argc,
                             RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    SetMode(&Target<CSequence>(self)->playbackSpeedType, *args[0], 1, "playbackSpeedType");
  return result;
}

template <float CSequence::*member>
RValue* SequenceSetFloat(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    Target<CSequence>(self)->*member = static_cast<float>(Arg_GetReal(args[0], 0));
  return result;
}
RValue* SequenceSetLength(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    Target<CSequence>(self)->length = std::max(0.0f, static_cast<float>(Arg_GetReal(args[0], 0)));
  return result;
}
RValue* SequenceSetVolume(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const double v = Arg_GetReal(args[0], 0);
  // Zero, negative and not-a-number all store 0.
  Target<CSequence>(self)->volume = v > 0.0 ? static_cast<float>(v) : 0.0f;
  return result;
}

// A store's keyframes as a new array; the real -1 without a store.
template <CKeyFrameStore* CSequence::*member>
RValue* SequenceGetKeyframes(CInstance* self, CInstance*, RValue* result, int32_t argc,
                             RValue** args) {
  if (!NoIndex(GetterIndex(argc, args))) return result;
  const CKeyFrameStore* store = Target<CSequence>(self)->*member;
  if (store == nullptr) {
    SetReal(result, -1);
    return result;
  }
  ReadKeyframes(store, ARRAY_INDEX_NONE, result);
  return result;
}
template <CKeyFrameStore* CSequence::*member>
RValue* SequenceSetKeyframes(CInstance* self, CInstance*, RValue* result, int32_t argc,
                             RValue** args) {
  const int32_t index = SetterIndex(argc, args);
  CKeyFrameStore* store = Target<CSequence>(self)->*member;
  if (index == ARRAY_INDEX_NONE && store == nullptr) {
    Error_Runtime("Sequence data is corrupted");
    return result;
  }
  WriteKeyframes(store, index, *args[0]);
  return result;
}

RValue* SequenceGetTracks(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  std::vector<KZObjectBase*> tracks;
  for (CSequenceBaseTrack* t = Target<CSequence>(self)->firstTrack; t != nullptr; t = t->next)
    tracks.push_back(t);
  ReadObjectList(tracks, GetterIndex(argc, args), result,
                 "trying to access index %d from an array with %d elements");
  return result;
}
RValue* SequenceSetTracks(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  CSequence* seq = Target<CSequence>(self);
  WriteTracks(seq, nullptr, &seq->firstTrack, &seq->lastTrack, SetterIndex(argc, args), *args[0]);
  return result;
}

constexpr SequencePropertyRow kSequenceRows[] = {
    {"name", SequenceGetName, SequenceSetName},
    {"loopmode", SequenceGetField<int32_t, &CSequence::loopmode>, SequenceSetLoopMode},
    {"playbackSpeed", SequenceGetField<float, &CSequence::playbackSpeed>,
     SequenceSetFloat<&CSequence::playbackSpeed>},
    {"playbackSpeedType", SequenceGetField<int32_t, &CSequence::playbackSpeedType>,
     SequenceSetSpeedType},
    {"length", SequenceGetField<float, &CSequence::length>, SequenceSetLength},
    {"xorigin", SequenceGetField<float, &CSequence::xorigin>,
     SequenceSetFloat<&CSequence::xorigin>},
    {"yorigin", SequenceGetField<float, &CSequence::yorigin>,
     SequenceSetFloat<&CSequence::yorigin>},
    {"volume", SequenceGetField<float, &CSequence::volume>, SequenceSetVolume},
    {"messageEventKeyframes", SequenceGetKeyframes<&CSequence::messageEventKeyframes>,
     SequenceSetKeyframes<&CSequence::messageEventKeyframes>},
    {"momentKeyframes", SequenceGetKeyframes<&CSequence::momentKeyframes>,
     SequenceSetKeyframes<&CSequence::momentKeyframes>},
    {"tracks", SequenceGetTracks, SequenceSetTracks},
};

constexpr SequencePropertyRow kCurveRows[] = {
    {"name", CurveGetName, CurveSetName},
    {"channels", CurveGetChannels, CurveSetChannels},
};
constexpr SequencePropertyRow kChannelRows[] = {
    {"name", ChannelGetName, ChannelSetName},
    {"type", ChannelGetType, ChannelSetType},
    {"iterations", ChannelGetIterations, ChannelSetIterations},
    {"points", ChannelGetPoints, ChannelSetPoints},
};
constexpr SequencePropertyRow kPointRows[] = {
    {"posx", PointGetPosX, PointSetPosX},
    {"value", PointGetValue, PointSetValue},
};

template <size_t N>
void Attach(CSequenceBaseClass* object, KZObjectBase** slot, const char* classText,
            const char* prototypeName, const SequencePropertyRow (&rows)[N]) {
  SequenceObject_AttachPrototype(object, slot, classText, prototypeName, rows,
                                 static_cast<int32_t>(N));
}

// The class builders, by object kind.
void AttachByKind(CSequenceBaseClass* object) {
  if (AttachTrackFamily(object) || AttachPlayingFamily(object)) return;
  switch (object->type) {
    case SEQ_KIND_CURVE:
      return Attach(object, &g_curvePrototype, "AnimationCurve", "AnimationCurvePrototype",
                    kCurveRows);
    case SEQ_KIND_CHANNEL:
      return Attach(object, &g_channelPrototype, "AnimationCurveChannel",
                    "AnimationCurveChannelPrototype", kChannelRows);
    case SEQ_KIND_POINT:
      return Attach(object, &g_pointPrototype, "CurvePoint", "CurvePointPrototype", kPointRows);
    case SEQ_KIND_SEQUENCE:
      return Attach(object, &g_sequencePrototype, "Sequence", "SequencePrototype", kSequenceRows);
    default:
      return;
  }
}

// "toString" of every class: "{ name : value, ... }" over the object's own members, then those
// of each prototype up the chain, accessors read through their getters.
void SequenceObjectToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* object = reinterpret_cast<KZObjectBase*>(self);
  StringBuilder text;
  text.Append("{ ");
  bool first = true;
  size_t depth = 0;
  for (KZObjectBase* holder = object; holder != nullptr && depth < 64;
       holder = holder->prototype, ++depth) {
    if (holder->variables == nullptr) continue;
    int32_t position = 0;
    int32_t key = 0;
    while (auto* entry = CHashMap_NextEntry(holder->variables, &position, &key)) {
      const RValue* cell = entry->value;
      // Ids below the variable base are the runtime's internal slots, not members.
      if (cell == nullptr || cell->Kind() == VALUE_UNSET || key < VARIABLE_SLOT_BASE) continue;
      const char* name = Variable_GetName(nullptr, SCOPE_SELF, key);
      if (name == nullptr || strcmp(name, "toString") == 0) continue;
      RValue value;
      Property_Get(&value, cell, object, ARRAY_INDEX_NONE);
      if (!first) text.Append(", ");
      first = false;
      text.Append(name);
      text.Append(" : ");
      if (value.Kind() == VALUE_UNDEFINED) {
        text.Append("undefined");
      } else {
        TextBlock block;
        RValue_ToString(block, value);
        text.Append(block.text);
        TextBlock_Free(block);
      }
    }
  }
  text.Append(" }");
  RValue_SetString(result, text.text);
}

}  // namespace

void SequenceObject_AttachPrototype(KZObjectBase* object, KZObjectBase** prototypeSlot,
                                    const char* classText, const char* prototypeName,
                                    const SequencePropertyRow* rows, int32_t count) {
  // The ordinary-object callbacks come from the object runtime when it is installed.
  if (auto hook = Object_Hooks().attachObjectPrototype) hook(object);
  object->className = classText;
  object->flags |= OBJECT_FLAG_EXTENSIBLE;
  if (*prototypeSlot == nullptr) {
    KZObjectBase* prototype = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
    prototype->className = prototypeName;
    prototype->prototype = nullptr;
    prototype->AddMemberObject("toString", JS_NewFunctionObject(SequenceObjectToString, 0, false),
                               0);
    // Accessors unbound to a store act on the object they are reached through.
    for (int32_t i = 0; i < count; ++i)
      prototype->AddPropertyMember(rows[i].name, true, rows[i].getter, rows[i].setter,
                                   PROPERTY_ENUMERABLE);
    GC_AddRoot(prototype);
    *prototypeSlot = prototype;
  }
  object->prototype = *prototypeSlot;
  GC_WriteBarrier(object, *prototypeSlot);
}

void SequenceScript_Install() {
  Sequence_Seams().attachPrototype = AttachByKind;
}

void SequenceScript_Shutdown() {
  ShutdownTrackFamily();
  ShutdownPlayingFamily();
  for (KZObjectBase** slot : kPrototypeSlots) {
    if (*slot != nullptr) GC_RemoveRoot(*slot);
    *slot = nullptr;
  }
}
