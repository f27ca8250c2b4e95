// Script access to sequence and curve objects: one prototype per class, built on the first
// object of the class, holding an accessor per property that calls the engine's getter or
// setter routine on the object it is reached through.
#include <climits>

#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/value.h"
#include "sequence_internal.h"

namespace {

// The prototype of each class, made once and kept as a collector root until shut-down.
KZObjectBase* g_curvePrototype = nullptr;
KZObjectBase* g_channelPrototype = nullptr;
KZObjectBase* g_pointPrototype = nullptr;

KZObjectBase** const kPrototypeSlots[] = {&g_curvePrototype, &g_channelPrototype,
                                          &g_pointPrototype};

// The array index of an access: the accessor passes it as an int64 argument.
int32_t GetterIndex(int32_t argc, RValue** args) {
  return argc >= 1 && args[0] != nullptr ? static_cast<int32_t>(args[0]->v64) : ARRAY_INDEX_NONE;
}
// The setter's count is 1 (the value); the index follows it in the argument array.
int32_t SetterIndex(int32_t argc, RValue** args) {
  return argc >= 1 && args[1] != nullptr ? static_cast<int32_t>(args[1]->v64) : ARRAY_INDEX_NONE;
}

// A property that is not an array takes no index.
bool NoIndex(int32_t index) {
  if (index == ARRAY_INDEX_NONE) return true;
  Error_Runtime("trying to index a property which is not an array");
  return false;
}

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

template <typename T>
T* Target(CInstance* self) {
  return static_cast<T*>(reinterpret_cast<KZObjectBase*>(self));
}

void SetReal(RValue* result, double v) {
  result->Free();
  result->kind = VALUE_REAL;
  result->real = v;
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

// The class builders, by object kind; kinds without script access yet keep no prototype.
void AttachByKind(CSequenceBaseClass* object) {
  switch (object->type) {
    case SEQ_KIND_CURVE:
      return Attach(object, &g_curvePrototype, "AnimationCurve", "AnimationCurvePrototype",
                    kCurveRows);
    case SEQ_KIND_CHANNEL:
      return Attach(object, &g_channelPrototype, "AnimationCurveChannel",
                    "AnimationCurveChannelPrototype", kChannelRows);
    case SEQ_KIND_POINT:
      return Attach(object, &g_pointPrototype, "CurvePoint", "CurvePointPrototype", kPointRows);
    default:
      return;
  }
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
  for (KZObjectBase** slot : kPrototypeSlots) {
    if (*slot != nullptr) GC_RemoveRoot(*slot);
    *slot = nullptr;
  }
}
