// Sequence elements through their built-ins: making and destroying them, their transform, and
// their playing instance's playhead, direction, speed and pause state. The playing instances
// belong to the sequence manager, reached through the layer sequence hooks.
#include <cmath>
#include <iterator>

#include "core/console.h"
#include "element_builtins_internal.h"
#include "room/layer_builtins.h"
#include "room/room.h"
#include "runtime/error.h"

namespace {

LayerSequenceHooks g_seq;

using layerbi::CountIs;
using layerbi::LayerArg;
using layerbi::SetReal;

// Change flags the sequence update reads: position, scale, rotation.
constexpr uint32_t kMoved = 0x4000, kScaled = 0x8000, kRotated = 0x80000;

CLayerSequenceElement* SequenceElementArg(const RValue* args) {
  CLayerElement* e = Layer_FindElementById(Layer_GetTargetRoom(), Arg_GetInt32(args, 0));
  return e != nullptr && e->type == LAYER_ELEMENT_SEQUENCE
             ? static_cast<CLayerSequenceElement*>(e)
             : nullptr;
}

LayerSequenceState* InstanceOf(const CLayerSequenceElement* e) {
  if (e == nullptr || e->instanceId < 0 || g_seq.instance == nullptr) return nullptr;
  return g_seq.instance(e->instanceId);
}

LayerSequenceState* InstanceArg(const RValue* args) {
  return InstanceOf(SequenceElementArg(args));
}

bool LengthOf(int32_t sequence, float* frames) {
  return g_seq.length != nullptr && g_seq.length(sequence, frames);
}

void F_SeqCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 4, "layer_sequence_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    Error_Runtime("layer_sequence_create() - could not find specified layer in current room");
    return;
  }
  const int32_t sequence = g_seq.fromValue != nullptr ? g_seq.fromValue(args[3]) : -1;
  if (sequence < 0) {
    Error_Runtime("layer_sequence_create() - couldn't find specified sequence\n");
    return;
  }
  auto* e = new CLayerSequenceElement();
  e->x = Real_NarrowToFloat(Arg_GetReal(args, 1));
  e->y = Real_NarrowToFloat(Arg_GetReal(args, 2));
  e->sequence = sequence;
  SetReal(result, Layer_AddElement(room, layer, e, room == Room_Current()));
}

void F_SeqDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_sequence_destroy")) return;
  CRoom* room = Layer_GetTargetRoom();
  const int32_t id = Arg_GetInt32(args, 0);
  CLayerSequenceElement* e = SequenceElementArg(args);
  if (e == nullptr) return;
  if (InstanceOf(e) != nullptr && g_seq.performEvent != nullptr)
    g_seq.performEvent(e->instanceId, 1, 0);
  // The Destroy event may have removed the element itself.
  Layer_RemoveElementById(room, id, true, false);
}

void F_SeqExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0);
  if (!CountIs(argc, 2, "layer_sequence_exists")) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  CLayerElement* e = Layer_FindElementInLayer(layer, Arg_GetInt32(args, 1));
  if (e != nullptr && e->type == LAYER_ELEMENT_SEQUENCE) SetReal(result, 1);
}

// The transform setters complain (without a newline) about anything but a sequence element.
template <float CLayerSequenceElement::*Field, uint32_t Flag>
void SetTransform(RValue& result, int32_t argc, RValue* args, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, name)) return;
  CLayerSequenceElement* e = SequenceElementArg(args);
  if (e == nullptr) {
    DebugConsole->Print("%s() - invalid sequence element specified", name);
    return;
  }
  e->*Field = Arg_GetFloat(args, 1);
  e->changeFlags |= Flag;
}
void F_SeqX(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  SetTransform<&CLayerSequenceElement::x, kMoved>(r, c, a, "layer_sequence_x");
}
void F_SeqY(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  SetTransform<&CLayerSequenceElement::y, kMoved>(r, c, a, "layer_sequence_y");
}
void F_SeqXScale(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  SetTransform<&CLayerSequenceElement::xscale, kScaled>(r, c, a, "layer_sequence_xscale");
}
void F_SeqYScale(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  SetTransform<&CLayerSequenceElement::yscale, kScaled>(r, c, a, "layer_sequence_yscale");
}
void F_SeqAngle(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  SetTransform<&CLayerSequenceElement::angle, kRotated>(r, c, a, "layer_sequence_angle");
}

void F_SeqHeadPos(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_sequence_headpos")) return;
  LayerSequenceState* s = InstanceArg(args);
  if (s == nullptr) return;
  const float value = Arg_GetFloat(args, 1);
  float position = value > 0.0f ? value : 0.0f;  // NaN too
  float length = 0.0f;
  if (LengthOf(s->sequence, &length) && position >= length) position = length;
  s->headPosition = s->previousHeadPosition = position;
}

void F_SeqHeadDir(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_sequence_headdir")) return;
  LayerSequenceState* s = InstanceArg(args);
  if (s == nullptr) return;
  const float value = Arg_GetFloat(args, 1);
  if (value > 0.0f) s->headDirection = 1.0f;
  if (value < 0.0f) s->headDirection = -1.0f;
}

void F_SeqSpeedScale(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_sequence_speedscale")) return;
  if (LayerSequenceState* s = InstanceArg(args)) s->speedScale = Arg_GetFloat(args, 1);
}

void F_SeqPause(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_sequence_pause")) return;
  CLayerSequenceElement* e = SequenceElementArg(args);
  LayerSequenceState* s = InstanceOf(e);
  if (s == nullptr) return;
  if (g_seq.pause != nullptr) {
    g_seq.pause(e->instanceId);
  } else {
    s->paused = true;
  }
}

void F_SeqPlay(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_sequence_play")) return;
  CLayerSequenceElement* e = SequenceElementArg(args);
  LayerSequenceState* s = InstanceOf(e);
  if (s == nullptr) return;
  if (s->paused) {
    s->paused = false;
    if (g_seq.resumeSounds != nullptr) g_seq.resumeSounds(e->instanceId);
  }
  if (!s->finished) return;
  float length = 0.0f;
  if (s->headDirection < 0.0f) {
    if (LengthOf(s->sequence, &length))
      s->headPosition = s->previousHeadPosition = length - 1.0f;
  } else {
    s->headPosition = s->previousHeadPosition = 0.0f;
  }
  s->finished = false;
}

template <double (*Read)(const CLayerSequenceElement&)>
void GetTransform(RValue& result, int32_t argc, RValue* args, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, name)) return;
  if (CLayerSequenceElement* e = SequenceElementArg(args)) SetReal(result, Read(*e));
}
double ReadX(const CLayerSequenceElement& e) { return e.x; }
double ReadY(const CLayerSequenceElement& e) { return e.y; }
double ReadXScale(const CLayerSequenceElement& e) { return e.xscale; }
double ReadYScale(const CLayerSequenceElement& e) { return e.yscale; }
double ReadAngle(const CLayerSequenceElement& e) { return e.angle; }
void F_SeqGetX(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetTransform<ReadX>(r, c, a, "layer_sequence_get_x");
}
void F_SeqGetY(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetTransform<ReadY>(r, c, a, "layer_sequence_get_y");
}
void F_SeqGetXScale(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetTransform<ReadXScale>(r, c, a, "layer_sequence_get_xscale");
}
void F_SeqGetYScale(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetTransform<ReadYScale>(r, c, a, "layer_sequence_get_yscale");
}
void F_SeqGetAngle(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetTransform<ReadAngle>(r, c, a, "layer_sequence_get_angle");
}

// Getters of the playing instance; `fallback` is the default after the count check.
template <double (*Read)(const LayerSequenceState&)>
void GetPlaying(RValue& result, int32_t argc, RValue* args, const char* name,
                double fallback = -1) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, name)) return;
  SetReal(result, fallback);
  if (LayerSequenceState* s = InstanceArg(args)) SetReal(result, Read(*s));
}
double ReadHead(const LayerSequenceState& s) { return s.headPosition; }
double ReadDir(const LayerSequenceState& s) { return s.headDirection; }
double ReadSpeed(const LayerSequenceState& s) { return s.speedScale; }
double ReadPaused(const LayerSequenceState& s) { return s.paused ? 1 : 0; }
double ReadFinished(const LayerSequenceState& s) { return s.finished ? 1 : 0; }
void F_SeqGetHeadPos(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetPlaying<ReadHead>(r, c, a, "layer_sequence_get_headpos");
}
void F_SeqGetHeadDir(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetPlaying<ReadDir>(r, c, a, "layer_sequence_get_headdir", 1);
}
void F_SeqGetSpeedScale(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetPlaying<ReadSpeed>(r, c, a, "layer_sequence_get_speedscale");
}
void F_SeqIsPaused(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetPlaying<ReadPaused>(r, c, a, "layer_sequence_is_paused");
}
void F_SeqIsFinished(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetPlaying<ReadFinished>(r, c, a, "layer_sequence_is_finished");
}

void F_SeqGetLength(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_sequence_get_length")) return;
  float length = 0.0f;
  if (LayerSequenceState* s = InstanceArg(args); s != nullptr && LengthOf(s->sequence, &length))
    SetReal(result, length);
}

void F_SeqGetSequence(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_sequence_get_sequence")) return;
  LayerSequenceState* s = InstanceArg(args);
  RValue object;
  if (s != nullptr && g_seq.sequenceObject != nullptr && g_seq.sequenceObject(s->sequence, &object))
    result = object;
}

void F_SeqGetInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_sequence_get_instance")) return;
  CLayerSequenceElement* e = SequenceElementArg(args);
  RValue object;
  if (InstanceOf(e) != nullptr && g_seq.instanceObject != nullptr &&
      g_seq.instanceObject(e->instanceId, &object))
    result = object;
}

void F_SequenceInstanceExists(RValue& result, CInstance*, CInstance*, int32_t argc,
                              RValue* args) {
  RValue_SetBool(result, false);
  if (!CountIs(argc, 1, "sequence_instance_exists")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  const int32_t sequence = Arg_GetInt32(args, 0);
  for (int32_t id : room->sequenceElements) {
    CLayerElement* e = Layer_FindElementById(room, id);
    if (e == nullptr || e->type != LAYER_ELEMENT_SEQUENCE) continue;
    LayerSequenceState* s = InstanceOf(static_cast<CLayerSequenceElement*>(e));
    if (s != nullptr && s->sequence == sequence) {
      RValue_SetBool(result, true);
      return;
    }
  }
}

constexpr BuiltinListEntry kRows[] = {
    {"layer_sequence_create", F_SeqCreate, 4},
    {"layer_sequence_destroy", F_SeqDestroy, 1},
    {"layer_sequence_exists", F_SeqExists, 2},
    {"layer_sequence_x", F_SeqX, 2},
    {"layer_sequence_y", F_SeqY, 2},
    {"layer_sequence_angle", F_SeqAngle, 2},
    {"layer_sequence_xscale", F_SeqXScale, 2},
    {"layer_sequence_yscale", F_SeqYScale, 2},
    {"layer_sequence_headpos", F_SeqHeadPos, 2},
    {"layer_sequence_headdir", F_SeqHeadDir, 2},
    {"layer_sequence_pause", F_SeqPause, 1},
    {"layer_sequence_play", F_SeqPlay, 1},
    {"layer_sequence_speedscale", F_SeqSpeedScale, 2},
    {"layer_sequence_get_x", F_SeqGetX, 1},
    {"layer_sequence_get_y", F_SeqGetY, 1},
    {"layer_sequence_get_angle", F_SeqGetAngle, 1},
    {"layer_sequence_get_xscale", F_SeqGetXScale, 1},
    {"layer_sequence_get_yscale", F_SeqGetYScale, 1},
    {"layer_sequence_get_headpos", F_SeqGetHeadPos, 1},
    {"layer_sequence_get_headdir", F_SeqGetHeadDir, 1},
    {"layer_sequence_get_sequence", F_SeqGetSequence, 1},
    {"layer_sequence_get_instance", F_SeqGetInstance, 1},
    {"layer_sequence_is_paused", F_SeqIsPaused, 1},
    {"layer_sequence_is_finished", F_SeqIsFinished, 1},
    {"layer_sequence_get_speedscale", F_SeqGetSpeedScale, 1},
    {"layer_sequence_get_length", F_SeqGetLength, 1},
    // sequence_instance_override_object is the Resource list's row, not this list's.
    {"sequence_instance_exists", F_SequenceInstanceExists, 1},
};

}  // namespace

LayerSequenceHooks& Layer_SequenceHooks() {
  return g_seq;
}

const BuiltinListEntry* layerbi::SequenceRows(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kRows));
  return kRows;
}
