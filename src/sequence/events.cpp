// Sequence events: crossed message and moment keyframes queued during the update, messages
// broadcast through asynchronous-event maps, moments and the sequences' event methods called
// with the playing sequence as self.
#include <cmath>

#include "data/ds.h"
#include "host/events.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/gc.h"
#include "runtime/js_runtime.h"
#include "sequence_internal.h"

namespace {

// The signed speed in frames per step and the direction as the range search wants them.
void SpeedAndDirection(const CSequence& seq, double fps, float scale, float direction, float* s,
                       float* d) {
  float speed = seq.playbackSpeed;
  if (seq.playbackSpeedType == 0)
    speed = fps > 0.0 && std::isfinite(fps) ? static_cast<float>(speed / fps) : 0.0f;
  // A zero scale leaves the speed unscaled: only ping-pong bounce detection reads it.
  if (scale != 0.0f) speed *= scale;
  *d = direction;
  if (speed < 0.0f) {
    speed = -speed;
    *d = -*d;
  }
  *s = speed;
}

template <typename Push>
void QueueCrossed(const CKeyFrameStore* store, const CSequence& seq, float speed, float previous,
                  float head, float direction, Push push) {
  if (store == nullptr || store->count == 0) return;
  int32_t first[2], last[2];
  const float stepsPerFrame = speed > 0.0f ? 1.0f / speed : 0.0f;
  store->GetKeyframeRange(seq.loopmode, stepsPerFrame, seq.length, previous, head, direction,
                          first, last, true);
  for (int slot = 0; slot < 2; ++slot) {
    if (first[slot] == -1 || last[slot] < 0 || first[slot] >= store->count ||
        last[slot] >= store->count)
      continue;
    const int32_t step = last[slot] >= first[slot] ? 1 : -1;
    for (int32_t i = first[slot];; i += step) {
      push(store->keys[i]);
      if (i == last[slot]) break;
    }
  }
}

// Calls a member of an object when it holds a method, with `self` as self and no arguments.
void CallMember(KZObjectBase* holder, const char* member, KZObjectBase* self) {
  RValue* cell = holder->FindVariableByName(member);
  if (cell == nullptr || cell->Kind() != VALUE_OBJECT || cell->obj == nullptr ||
      cell->obj->type != OBJECT_METHOD)
    return;
  // The method stays alive through its member while it runs; the cell may be rewritten.
  RValue function;
  function.CopyFrom(*cell);
  auto* method = static_cast<CScriptRef*>(function.obj);
  // Cleared for good, not just for this call: a sequence's event methods run with the playing
  // instance as self, and stay unbound wherever else the method is held.
  method->boundSelf.Free();
  method->boundSelf.kind = VALUE_REAL;
  method->boundSelf.real = 0;
  RValue result;
  GCRootScope keep(self);  // the method may destroy the element that holds `self`
  JS_CallIfMethod(self, result, function, 0, nullptr);
  result.Free();
  function.Free();
}

const char* StepMember(int32_t subtype) {
  switch (subtype) {
    case 0: return "event_step";
    case 1: return "event_step_begin";
    case 2: return "event_step_end";
    default: return nullptr;
  }
}

// The broadcast of one message: every running sequence of the room, then every instance whose
// object has Broadcast Message and that existed when it began.
void Broadcast(const char* eventType, int32_t id, const std::string& message) {
  const DsMapPair pairs[] = {{"event_type", 0.0, eventType},
                             {"element_id", static_cast<double>(id), nullptr},
                             {"message", 0.0, message.c_str()}};
  int32_t& asyncLoad = DS_AsyncLoadHandle();
  asyncLoad = DsMap_CreateFromPairs(3, pairs);
  SequenceManager::PerformEventForRoom(Room_Current(), EVENT_OTHER, 76);
  const int64_t v = Instance_PassCounter()++;
  const std::vector<int32_t>& objects = ObjectLists_Get(EVENT_OTHER, 76);
  for (size_t k = 0; k < objects.size(); ++k) {
    const CObjectGM* object = Object_Get(objects[k]);
    if (object == nullptr) continue;
    for (CInstance* i = object->firstInstance; i != nullptr;) {
      CInstance* next = i->objectNext;
      if ((i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0 &&
          i->creationPass <= v)
        Event_Perform(i, i, EVENT_OTHER, 76);
      i = next;
    }
  }
  if (asyncLoad >= 0) DsMap_DestroyHandle(asyncLoad);
  asyncLoad = -1;
}

void PostQueue(const std::vector<SeqQueuePair>& queue, const char* eventType) {
  // By position: a handler may queue more (its keyframes are held by their stores).
  for (size_t k = 0; k < queue.size(); ++k) {
    const SeqQueuePair pair = queue[k];
    CTrackKeyBase* data = Keyframe_FirstKey(pair.keyframe);
    if (data == nullptr) continue;
    // A copy: a handler may change the key's messages.
    const std::vector<std::string> messages = data->events;
    for (const std::string& m : messages)
      Broadcast(eventType, static_cast<int32_t>(pair.word), m);
  }
}

}  // namespace

void Sequence_QueueMessageEvents(CSequenceInstance* instance, CSequence* seq, int32_t elementId,
                                 double fps) {
  if (instance == nullptr || seq == nullptr) return;
  float s = 0, d = 0;
  SpeedAndDirection(*seq, fps, instance->speedScale, instance->headDirection, &s, &d);
  QueueCrossed(seq->messageEventKeyframes, *seq, s, instance->previousHeadPosition, instance->headPosition,
               d, [elementId](Keyframe* k) { SeqMessageQueue_Push(k, elementId); });
}

void Sequence_QueueMomentEvents(CSequenceInstance* instance, CSequence* seq, int32_t, double fps) {
  if (instance == nullptr || seq == nullptr) return;
  float s = 0, d = 0;
  SpeedAndDirection(*seq, fps, instance->speedScale, instance->headDirection, &s, &d);
  QueueCrossed(seq->momentKeyframes, *seq, s, instance->previousHeadPosition, instance->headPosition, d,
               [instance](Keyframe* k) { SeqMomentQueue_Push(k, instance); });
}

void Sprite_QueueMessageEvents(CSequence* seq, int32_t id, double fps, float speedFactor,
                               float direction, float previous, float position) {
  if (seq == nullptr) return;
  float s = 0, d = 0;
  SpeedAndDirection(*seq, fps, speedFactor, direction, &s, &d);
  QueueCrossed(seq->messageEventKeyframes, *seq, s, previous, position, d,
               [id](Keyframe* k) { SpriteMessageQueue_Push(k, id); });
}

void Sequence_PostMessageEvents() {
  PostQueue(Seq().messageQueue, "sequence event");
}

void Sprite_PostMessageEvents() {
  PostQueue(Seq().spriteQueue, "sprite event");
}

void Sprite_ClearMessageEventQueue() {
  Seq().spriteQueue.clear();
}

void Sequence_RunQueuedMoments() {
  std::vector<SeqQueuePair>& queue = Seq().momentQueue;
  // A moment may destroy the element of a playing sequence that has more moments queued: every
  // queued instance stays alive until the drain ends.
  const size_t held = queue.size();
  for (const SeqQueuePair& pair : queue)
    GCRoots_Push(reinterpret_cast<CSequenceInstance*>(pair.word));
  for (size_t k = 0; k < queue.size(); ++k) {
    const SeqQueuePair pair = queue[k];
    auto* instance = reinterpret_cast<CSequenceInstance*>(pair.word);
    if (pair.keyframe == nullptr || instance == nullptr) continue;
    CTrackKeyBase* data = Keyframe_FirstKey(pair.keyframe);
    if (data != nullptr) CallMember(data, "event", instance);
  }
  for (size_t k = 0; k < held; ++k)
    GCRoots_PopOne();
}

void SequenceManager::PerformEvent(CSequenceInstance* instance, int32_t type, int32_t subtype) {
  if (instance == nullptr) return;
  const char* member = nullptr;
  if (type == 0) member = "event_create";
  if (type == 1) member = "event_destroy";
  if (type == 3) member = StepMember(subtype);
  if (type == 12) member = "event_clean_up";
  if (member == nullptr) return;
  CSequence* seq = GetSequence(instance->sequence);
  if (seq != nullptr) CallMember(seq, member, instance);
}

void SequenceManager::PerformEventForRoom(void* room, int32_t type, int32_t subtype) {
  if (room == nullptr) return;
  const char* member = nullptr;
  if (type == 3) member = StepMember(subtype);
  if (type == 7 && subtype == 75) member = "event_async_system";
  if (type == 7 && subtype == 76) member = "event_broadcast_message";
  if (member == nullptr) return;
  SequenceSeams& seams = Sequence_Seams();
  if (seams.roomElementIds == nullptr || seams.findElement == nullptr) return;
  // A copy: the methods may add and remove elements.
  const std::vector<int32_t> ids = seams.roomElementIds(room);
  for (int32_t id : ids) {
    SequenceElementView* element = seams.findElement(id);
    if (element == nullptr) continue;
    CSequenceInstance* instance = GetInstance(element->instanceIndex);
    if (instance == nullptr || instance->paused || instance->finished) continue;
    CSequence* seq = GetSequence(instance->sequence);
    if (seq != nullptr) CallMember(seq, member, instance);
  }
}
