// What the sequence manager asks of rooms, layers, instances and audio, and what they ask of it:
// the seams filled with the real services, the layer hooks and the frame loop's sequence calls.
#include <unordered_map>

#include "host/frame_services.h"
#include "host/instance_commands.h"
#include "room/instance.h"
#include "room/layer_builtins.h"
#include "room/layers.h"
#include "room/room.h"
#include "sequence_internal.h"
#include "sound/sound.h"
#include "sprite/sprite.h"

namespace {

// Views of the current room's sequence elements, refreshed on every lookup; node-based, so a
// view stays where it is while other elements are looked up.
std::unordered_map<int32_t, SequenceElementView>& Views() {
  static std::unordered_map<int32_t, SequenceElementView> views;
  return views;
}

SequenceElementView* FindElement(int32_t id) {
  CLayer* layer = nullptr;
  CLayerElement* e = Layer_FindElementById(Room_Current(), id, &layer);
  if (e == nullptr || e->type != LAYER_ELEMENT_SEQUENCE) {
    Views().erase(id);
    return nullptr;
  }
  auto* s = static_cast<CLayerSequenceElement*>(e);
  if (layer == nullptr) layer = e->layer;
  SequenceElementView& v = Views()[id];
  v.id = id;
  v.instanceIndex = s->instanceId;
  v.layerX = layer != nullptr ? layer->x : 0.0f;
  v.layerY = layer != nullptr ? layer->y : 0.0f;
  v.layer = layer;
  v.layerId = layer != nullptr ? layer->id : -1;
  v.x = s->x;
  v.y = s->y;
  v.scaleX = s->xscale;
  v.scaleY = s->yscale;
  v.angle = s->angle;
  v.blend = s->colour & 0xFFFFFF;
  v.alpha = s->alpha;
  v.changedFlags = s->changeFlags;
  v.changedFlagsWord = &s->changeFlags;
  return &v;
}

std::vector<int32_t> RoomElementIds(void* room) {
  if (room == nullptr) return {};
  const PackedVector<int32_t>& ids = static_cast<CRoom*>(room)->sequenceElements;
  return std::vector<int32_t>(ids.begin(), ids.end());
}

int32_t CreateInstance(CSequenceInstance* owner, int32_t object, int32_t layerId) {
  int32_t& pending = Instance_NewSequenceOwner();
  const int32_t saved = pending;
  pending = owner != nullptr ? owner->index : -1;
  CInstance* made = layerId == -1 ? Command_InstanceCreateDepth(object, 0, 0, 0)
                                  : Command_InstanceCreateLayer(object, 0, 0, layerId);
  pending = saved;
  return made != nullptr ? made->id : -1;
}

uint32_t* InstanceFlags(int32_t id) {
  CInstance* i = Instance_Find(id);
  return i != nullptr ? &i->instanceFlags : nullptr;
}

LayerSequenceState* LayerInstance(int32_t id) {
  return SequenceManager::GetInstance(id);
}

bool LayerLength(int32_t sequence, float* frames) {
  CSequence* seq = SequenceManager::GetSequence(sequence);
  if (seq == nullptr) return false;
  *frames = seq->length;
  return true;
}

int32_t FromValue(const RValue& value) {
  CSequence* seq = nullptr;
  if (value.Kind() == VALUE_OBJECT) {
    if (value.obj != nullptr && value.obj->type == SEQ_KIND_SEQUENCE)
      seq = static_cast<CSequence*>(value.obj);
  } else if (value.Kind() == VALUE_STRING) {
    seq = SequenceManager::FindSequenceByName(RValue_GetCString(value));
  } else {
    seq = SequenceManager::GetSequence(RValue_ToInt32(value));
  }
  return seq != nullptr && SequenceManager::ContainsSequence(seq) ? seq->index : -1;
}

bool ObjectValue(KZObjectBase* object, RValue* out) {
  if (object == nullptr) return false;
  out->Free();
  out->kind = VALUE_OBJECT;
  out->obj = object;
  return true;
}

int32_t NewPlayingInstance(CLayerSequenceElement* element) {
  CSequenceInstance* instance = SequenceManager::CreateInstance();
  instance->sequence = element->sequence;
  instance->headPosition = instance->previousHeadPosition = element->headPos;
  instance->speedScale = element->speedScale;
  instance->elementID = element->id;
  return instance->index;
}

}  // namespace

void Sequence_InstallServices() {
  SequenceSeams& seams = Sequence_Seams();
  seams.roomElementIds = RoomElementIds;
  seams.findElement = FindElement;
  seams.findInstance = Instance_Find;
  seams.createInstance = CreateInstance;
  seams.instanceFlags = InstanceFlags;
  seams.clearDriver = [](int32_t id) {
    if (CInstance* i = Instance_Find(id)) i->sequenceInstance = -1;
  };
  seams.destroyInstance = [](int32_t id) {
    if (CInstance* i = Instance_Find(id)) Command_InstanceDestroy(i);
  };
  seams.instanceObject = [](int32_t id) -> KZObjectBase* { return Instance_Find(id); };
  seams.stopSound = Audio_StopSound;
  seams.emitterFree = Audio_EmitterFree;
  seams.soundIsPaused = Audio_SoundIsPaused;
  seams.pauseSound = Audio_PauseSound;
  seams.resumeSound = Audio_ResumeSound;

  LayerHooks& layers = Layer_Hooks();
  layers.sequenceExists = Sequence_Exists;
  layers.createSequenceInstance = NewPlayingInstance;
  layers.destroySequenceInstance = [](int32_t id) {
    SequenceManager::DestroyInstance(SequenceManager::GetInstance(id));
  };
  LayerSequenceHooks& hooks = Layer_SequenceHooks();
  hooks.instance = LayerInstance;
  hooks.length = LayerLength;
  hooks.fromValue = FromValue;
  hooks.performEvent = [](int32_t id, int32_t type, int32_t subtype) {
    SequenceManager::PerformEvent(SequenceManager::GetInstance(id), type, subtype);
  };
  hooks.resumeSounds = [](int32_t id) {
    CSequenceInstance* instance = SequenceManager::GetInstance(id);
    if (instance == nullptr) return;
    for (const SeqAudioEntry& e : instance->audio) {
      if (Audio_SoundIsPaused(e.voice)) Audio_ResumeSound(e.voice);
    }
  };
  hooks.pause = [](int32_t id) {
    if (CSequenceInstance* instance = SequenceManager::GetInstance(id)) instance->Pause();
  };
  hooks.sequenceObject = [](int32_t index, RValue* out) {
    return ObjectValue(SequenceManager::GetSequence(index), out);
  };
  hooks.instanceObject = [](int32_t id, RValue* out) {
    return ObjectValue(SequenceManager::GetInstance(id), out);
  };

  // The game step: step methods around the instances' step events, the update, the sprite
  // messages after the Step stage, and the room's sequences in asynchronous delivery.
  FrameServices& frame = Frame_Services();
  frame.sequenceStepBegin = [] { SequenceManager::PerformEventForRoom(Room_Current(), 3, 1); };
  frame.sequenceUpdateRoom = [] { SequenceManager::UpdateRoom(Room_Current()); };
  frame.sequenceStep = [] { SequenceManager::PerformEventForRoom(Room_Current(), 3, 0); };
  frame.sequenceStepEnd = [] { SequenceManager::PerformEventForRoom(Room_Current(), 3, 2); };
  frame.sequenceMessages = [] {
    Sprite_PostMessageEvents();
    Sprite_ClearMessageEventQueue();
  };
  frame.sequenceAsyncEvent = [](int32_t kind) {
    SequenceManager::PerformEventForRoom(Room_Current(), 7, kind);
  };
}

void Sequence_ResetServices() {
  Views().clear();
}
