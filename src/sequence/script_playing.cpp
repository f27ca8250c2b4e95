// Script access to playing sequences and the nodes of their evaluated track trees: the two
// prototypes with their accessor rows. A node write stays until the evaluator next evaluates
// the node (the head moved or its parent was evaluated), so scripts can override this step's
// values before the node is drawn.
#include <cmath>
#include <vector>

#include "core/console.h"
#include "data/ds.h"
#include "room/layers.h"
#include "room/room.h"
#include "runtime/gc.h"
#include "sequence_internal.h"

using namespace seqscript;

namespace {

constexpr const char* kIndexBounds = "trying to access index %d from an array with %d elements";

KZObjectBase* g_instancePrototype = nullptr;
KZObjectBase* g_nodePrototype = nullptr;

// ---- SequenceInstance

RValue* InstanceGetSequence(CInstance* self, CInstance*, RValue* result, int32_t argc,
                            RValue** args) {
  if (!NoIndex(GetterIndex(argc, args))) return result;
  const int32_t index = Target<CSequenceInstance>(self)->sequence;
  CSequence* seq = SequenceManager::GetSequence(index);
  if (seq != nullptr) {
    SetObjectOrNone(result, seq);
  } else {
    SetReal(result, index);
  }
  return result;
}
RValue* InstanceSetSequence(CInstance* self, CInstance*, RValue* result, int32_t argc,
                            RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const RValue& v = *args[0];
  CSequence* seq = nullptr;
  if (v.Kind() == VALUE_OBJECT) {
    if (v.obj == nullptr) {
      DebugConsole->Print("sequence property - invalid sequence specified\n");
      return result;
    }
    if (v.obj->type != SEQ_KIND_SEQUENCE) {
      DebugConsole->Print("sequence property - specified object is not a sequence\n");
      return result;
    }
    seq = static_cast<CSequence*>(v.obj);
    // A sequence no longer in the table keeps an index that names another sequence, or none.
    if (!SequenceManager::ContainsSequence(seq)) seq = nullptr;
  } else {
    seq = SequenceManager::GetSequence(Arg_GetInt32(&v, 0));
  }
  if (seq == nullptr) {
    DebugConsole->Print("sequence property - specified sequence does not exist\n");
    return result;
  }
  CSequenceInstance* instance = Target<CSequenceInstance>(self);
  instance->sequence = seq->index;
  GC_WriteBarrier(instance, seq);
  DebugConsole->Print("setting sequence ID %d!!!\n", seq->index);
  return result;
}

template <float LayerSequenceState::*member>
RValue* InstanceGetFloat(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<CSequenceInstance>(self)->*member);
  return result;
}
template <bool LayerSequenceState::*member>
RValue* InstanceGetFlag(CInstance* self, CInstance*, RValue* result, int32_t argc,
                        RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetReal(result, Target<CSequenceInstance>(self)->*member ? 1 : 0);
  return result;
}

RValue* InstanceSetHead(CInstance* self, CInstance*, RValue* result, int32_t argc,
                        RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  CSequenceInstance* instance = Target<CSequenceInstance>(self);
  float head = static_cast<float>(Arg_GetReal(args[0], 0));
  if (!(head > 0.0f)) head = 0.0f;
  if (const CSequence* seq = SequenceManager::GetSequence(instance->sequence)) {
    if (!(head < seq->length)) head = seq->length;
  }
  // Both heads move, so no keyframe between the old and the new head counts as crossed.
  instance->headPosition = instance->previousHeadPosition = head;
  return result;
}
RValue* InstanceSetDirection(CInstance* self, CInstance*, RValue* result, int32_t argc,
                             RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const double v = Arg_GetReal(args[0], 0);
  CSequenceInstance* instance = Target<CSequenceInstance>(self);
  if (v > 0.0) {
    instance->headDirection = 1.0f;
  } else if (v < 0.0) {
    instance->headDirection = -1.0f;
  }
  return result;
}
RValue* InstanceSetSpeedScale(CInstance* self, CInstance*, RValue* result, int32_t argc,
                              RValue** args) {
  if (NoIndex(SetterIndex(argc, args)))
    Target<CSequenceInstance>(self)->speedScale = static_cast<float>(Arg_GetReal(args[0], 0));
  return result;
}
RValue* InstanceGetVolume(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<CSequenceInstance>(self)->volume);
  return result;
}
RValue* InstanceSetVolume(CInstance* self, CInstance*, RValue* result, int32_t argc,
                          RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  const double v = Arg_GetReal(args[0], 0);
  Target<CSequenceInstance>(self)->volume = v > 0.0 ? static_cast<float>(v) : 0.0f;
  return result;
}

// A node chain (through the next-sibling links) as a list.
std::vector<KZObjectBase*> Chain(TrackEvalNode* first) {
  std::vector<KZObjectBase*> nodes;
  for (TrackEvalNode* n = first; n != nullptr; n = n->nextNode) nodes.push_back(n);
  return nodes;
}

RValue* InstanceGetActiveTracks(CInstance* self, CInstance*, RValue* result, int32_t argc,
                                RValue** args) {
  ReadObjectList(Chain(Target<CSequenceInstance>(self)->activeTracks), GetterIndex(argc, args),
                 result, kIndexBounds);
  return result;
}

// The id of the current room's sequence element that plays this instance; the cached id while
// it still names such an element, else the first in layer and element order, cached.
int32_t FindElementId(CSequenceInstance* instance) {
  CRoom* room = Room_Current();
  if (room == nullptr) {
    instance->elementID = -1;
    return -1;
  }
  auto plays = [instance](const CLayerElement* e) {
    return e != nullptr && e->type == LAYER_ELEMENT_SEQUENCE &&
           static_cast<const CLayerSequenceElement*>(e)->instanceId == instance->index;
  };
  if (instance->elementID != -1 && plays(Layer_FindElementById(room, instance->elementID)))
    return instance->elementID;
  for (CLayer* layer = room->layerData.first; layer != nullptr; layer = layer->next) {
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
      if (plays(e)) {
        instance->elementID = e->id;
        return e->id;
      }
    }
  }
  instance->elementID = -1;
  return -1;
}

RValue* InstanceGetElementId(CInstance* self, CInstance*, RValue* result, int32_t argc,
                             RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetReal(result, FindElementId(Target<CSequenceInstance>(self)));
  return result;
}
// The event maps as the built-in variables give them (a map handle, -1 outside their events).
RValue* InstanceGetAsyncLoad(CInstance*, CInstance*, RValue* result, int32_t argc,
                             RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, DS_AsyncLoadHandle());
  return result;
}
RValue* InstanceGetEventData(CInstance*, CInstance*, RValue* result, int32_t argc,
                             RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, DS_EventDataHandle());
  return result;
}

constexpr SequencePropertyRow kInstanceRows[] = {
    {"sequence", InstanceGetSequence, InstanceSetSequence},
    {"headPosition", InstanceGetFloat<&LayerSequenceState::headPosition>, InstanceSetHead},
    {"headDirection", InstanceGetFloat<&LayerSequenceState::headDirection>,
     InstanceSetDirection},
    {"speedScale", InstanceGetFloat<&LayerSequenceState::speedScale>, InstanceSetSpeedScale},
    {"volume", InstanceGetVolume, InstanceSetVolume},
    {"paused", InstanceGetFlag<&LayerSequenceState::paused>, nullptr},
    {"finished", InstanceGetFlag<&LayerSequenceState::finished>, nullptr},
    {"activeTracks", InstanceGetActiveTracks, nullptr},
    {"elementID", InstanceGetElementId, nullptr},
    {"async_load", InstanceGetAsyncLoad, nullptr},
    {"event_data", InstanceGetEventData, nullptr},
};

// ---- SequenceEvalNode

template <float TrackEvalNode::*member>
RValue* NodeGetFloat(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetReal(result, Target<TrackEvalNode>(self)->*member);
  return result;
}
// A transform value: stored, its override bit set (0 for none), the matrix rebuilt from the
// node's values.
template <float TrackEvalNode::*member, uint32_t kOverride>
RValue* NodeSetTransform(CInstance* self, CInstance*, RValue* result, int32_t argc,
                         RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  TrackEvalNode* node = Target<TrackEvalNode>(self);
  node->*member = static_cast<float>(Arg_GetReal(args[0], 0));
  node->overrideBits |= kOverride;
  TrackEvalNode_BuildMatrix(node);
  return result;
}
// A value that does not shape the matrix: stored, its override bit set (0 for none).
template <float TrackEvalNode::*member, uint32_t kOverride>
RValue* NodeSetValue(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (!NoIndex(SetterIndex(argc, args))) return result;
  TrackEvalNode* node = Target<TrackEvalNode>(self);
  node->*member = static_cast<float>(Arg_GetReal(args[0], 0));
  node->overrideBits |= kOverride;
  return result;
}

// Array-valued node fields: `count` floats. The elements of a written array are converted
// before any is stored, so a conversion error leaves the field as it was.
bool ReadArray(const RValue& value, int32_t count, const char* invalid, double* out) {
  if (value.Kind() != VALUE_ARRAY || value.arr == nullptr ||
      Array_GetLength(value.arr) != count || value.arr->items == nullptr) {
    Error_Runtime("%s", invalid);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) out[i] = Arg_GetReal(Array_GetElement(value.arr, i), 0);
  return true;
}

RValue* NodeGetMatrix(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  const float* m = Target<TrackEvalNode>(self)->matrix;
  const int32_t index = GetterIndex(argc, args);
  if (index == ARRAY_INDEX_NONE) {
    RValue_SetNewArray(*result, 16);
    for (int32_t i = 0; i < 16; ++i) SetReal(Array_GetElement(result->arr, i), m[i]);
  } else if (index < 0 || index >= 16) {
    Error_Runtime(kIndexBounds, index, 16);
  } else {
    SetReal(result, m[index]);
  }
  return result;
}
RValue* NodeSetMatrix(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  TrackEvalNode* node = Target<TrackEvalNode>(self);
  const int32_t index = SetterIndex(argc, args);
  if (index == ARRAY_INDEX_NONE) {
    double values[16];
    if (!ReadArray(*args[0], 16, "Invalid array passed to matrix property", values))
      return result;
    for (int32_t i = 0; i < 16; ++i) node->matrix[i] = static_cast<float>(values[i]);
  } else if (index < 0 || index >= 16) {
    Error_Runtime("Trying to access index %d from an array with 16 elements", index);
    return result;
  } else {
    node->matrix[index] = static_cast<float>(Arg_GetReal(args[0], 0));
  }
  node->setFlags |= 0x8c100u;
  return result;
}

// Colour multiply and colour add: stored red, green, blue, alpha; read and written whole as
// [alpha, red, green, blue], or as a colour word (red in the low byte), or by storage index.
template <float (TrackEvalNode::*member)[4]>
RValue* NodeGetColour(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  const float* c = Target<TrackEvalNode>(self)->*member;
  const int32_t index = GetterIndex(argc, args);
  if (index == ARRAY_INDEX_NONE) {
    RValue_SetNewArray(*result, 4);
    const float argb[4] = {c[3], c[0], c[1], c[2]};
    for (int32_t i = 0; i < 4; ++i) SetReal(Array_GetElement(result->arr, i), argb[i]);
  } else if (index < 0 || index >= 4) {
    Error_Runtime(kIndexBounds, index, 4);
  } else {
    SetReal(result, c[index]);
  }
  return result;
}
template <float (TrackEvalNode::*member)[4], uint32_t kSetFlags>
RValue* NodeSetColour(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  TrackEvalNode* node = Target<TrackEvalNode>(self);
  float* c = node->*member;
  const int32_t index = SetterIndex(argc, args);
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index >= 4) {
      Error_Runtime("Trying to access index %d from an array with 4 elements", index);
      return result;
    }
    c[index] = static_cast<float>(Arg_GetReal(args[0], 0));
    return result;
  }
  const RValue& v = *args[0];
  if (v.Kind() == VALUE_ARRAY) {
    double argb[4];
    if (!ReadArray(v, 4,
                   kSetFlags == 0x200u ? "Invalid array passed to colorAdd property"
                                       : "Invalid array passed to colorMultiply property",
                   argb))
      return result;
    c[0] = static_cast<float>(argb[1]);
    c[1] = static_cast<float>(argb[2]);
    c[2] = static_cast<float>(argb[3]);
    c[3] = static_cast<float>(argb[0]);
  } else {
    const auto word = static_cast<uint32_t>(Arg_GetInt32(&v, 0));
    for (int32_t i = 0; i < 4; ++i)
      c[i] = static_cast<float>((word >> (8 * i)) & 0xFFu) / 255.0f;
  }
  node->setFlags |= kSetFlags;
  return result;
}

// The track-kind values: a resource word of the node while its track is of the kind, else the
// "none" value.
enum class Resource { kFirst, kSecond };
template <int32_t kTrackType, Resource kWord, int32_t kNone>
RValue* NodeGetResource(CInstance* self, CInstance*, RValue* result, int32_t argc,
                        RValue** args) {
  if (!NoIndex(GetterIndex(argc, args))) return result;
  const TrackEvalNode* node = Target<TrackEvalNode>(self);
  if (node->track == nullptr || node->track->type != kTrackType) {
    SetReal(result, kNone);
  } else {
    SetReal(result, kWord == Resource::kFirst ? node->resource1 : node->resource2);
  }
  return result;
}
RValue* NodeGetSequence(CInstance* self, CInstance*, RValue* result, int32_t argc,
                        RValue** args) {
  if (!NoIndex(GetterIndex(argc, args))) return result;
  const TrackEvalNode* node = Target<TrackEvalNode>(self);
  const bool nests = node->track != nullptr && node->track->type == 7;
  SetObjectOrNone(result, nests ? node->nestedSequence : nullptr);
  return result;
}
RValue* NodeGetTrack(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args))) SetObjectOrNone(result, Target<TrackEvalNode>(self)->track);
  return result;
}
RValue* NodeGetParent(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args) {
  if (NoIndex(GetterIndex(argc, args)))
    SetObjectOrNone(result, Target<TrackEvalNode>(self)->parent);
  return result;
}
RValue* NodeGetActiveTracks(CInstance* self, CInstance*, RValue* result, int32_t argc,
                            RValue** args) {
  ReadObjectList(Chain(Target<TrackEvalNode>(self)->firstChild), GetterIndex(argc, args), result,
                 kIndexBounds);
  return result;
}

using N = TrackEvalNode;
constexpr SequencePropertyRow kNodeRows[] = {
    {"posx", NodeGetFloat<&N::posx>, NodeSetTransform<&N::posx, 0>},
    {"posy", NodeGetFloat<&N::posy>, NodeSetTransform<&N::posy, 0>},
    {"rotation", NodeGetFloat<&N::rotation>, NodeSetTransform<&N::rotation, 0>},
    {"scalex", NodeGetFloat<&N::scalex>, NodeSetTransform<&N::scalex, 0>},
    {"scaley", NodeGetFloat<&N::scaley>, NodeSetTransform<&N::scaley, 0>},
    {"xorigin", NodeGetFloat<&N::xorigin>, NodeSetTransform<&N::xorigin, 0x01>},
    {"yorigin", NodeGetFloat<&N::yorigin>, NodeSetTransform<&N::yorigin, 0x02>},
    {"gain", NodeGetFloat<&N::gain>, NodeSetValue<&N::gain, 0>},
    {"pitch", NodeGetFloat<&N::pitch>, NodeSetValue<&N::pitch, 0>},
    {"falloff", NodeGetFloat<&N::falloff>, NodeSetValue<&N::falloff, 0>},
    {"width", NodeGetFloat<&N::width>, NodeSetValue<&N::width, 0x10>},
    {"height", NodeGetFloat<&N::height>, NodeSetValue<&N::height, 0x20>},
    {"imageindex", NodeGetFloat<&N::imageindex>, NodeSetValue<&N::imageindex, 0x08>},
    {"imagespeed", NodeGetFloat<&N::imagespeed>, NodeSetValue<&N::imagespeed, 0x04>},
    {"matrix", NodeGetMatrix, NodeSetMatrix},
    {"colormultiply", NodeGetColour<&N::colorMultiply>,
     NodeSetColour<&N::colorMultiply, 0x100400u>},
    {"colourmultiply", NodeGetColour<&N::colorMultiply>,
     NodeSetColour<&N::colorMultiply, 0x100400u>},
    {"coloradd", NodeGetColour<&N::colorAdd>, NodeSetColour<&N::colorAdd, 0x200u>},
    {"colouradd", NodeGetColour<&N::colorAdd>, NodeSetColour<&N::colorAdd, 0x200u>},
    {"spriteIndex", NodeGetResource<1, Resource::kFirst, -1>, nullptr},
    {"emitterIndex", NodeGetResource<2, Resource::kFirst, -1>, nullptr},
    {"soundIndex", NodeGetResource<2, Resource::kSecond, -1>, nullptr},
    {"instanceID", NodeGetResource<14, Resource::kFirst, -4>, nullptr},
    {"sequence", NodeGetSequence, nullptr},
    {"sequenceID", NodeGetResource<7, Resource::kSecond, -1>, nullptr},
    {"track", NodeGetTrack, nullptr},
    {"parent", NodeGetParent, nullptr},
    {"activeTracks", NodeGetActiveTracks, nullptr},
};

template <size_t N>
void Attach(KZObjectBase* object, KZObjectBase** slot, const char* classText,
            const char* prototypeName, const SequencePropertyRow (&rows)[N]) {
  SequenceObject_AttachPrototype(object, slot, classText, prototypeName, rows,
                                 static_cast<int32_t>(N));
}

}  // namespace

namespace seqscript {

bool AttachPlayingFamily(CSequenceBaseClass* object) {
  switch (object->type) {
    case SEQ_KIND_INSTANCE:
      Attach(object, &g_instancePrototype, "SequenceInstance", "SequenceInstancePrototype",
             kInstanceRows);
      return true;
    case SEQ_KIND_EVAL_NODE:
      Attach(object, &g_nodePrototype, "SequenceEvalNode", "SequenceEvalNodePrototype",
             kNodeRows);
      return true;
    default:
      return false;
  }
}

void ShutdownPlayingFamily() {
  for (KZObjectBase** slot : {&g_instancePrototype, &g_nodePrototype}) {
    if (*slot != nullptr) GC_RemoveRoot(*slot);
    *slot = nullptr;
  }
}

}  // namespace seqscript
