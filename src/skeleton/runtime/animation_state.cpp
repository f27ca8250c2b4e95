// The animation state: tracks, mixing between entries, timeline modes, mixed rotations, and
// the notification queue drained at the end of every operation.
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "skeleton/animation_state.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/animation_state";
constexpr int32_t kCollectedEvents = 128;
constexpr float kNoEnd = 2147483648.0f;

float Signum(float v) {
  return v < 0 ? -1.0f : (v > 0 ? 1.0f : 0.0f);
}

// ---- entries ----

TrackEntryArray* TrackEntryArray_Create(int32_t capacity) {
  auto* array = Spine_New<TrackEntryArray>(kSource, __LINE__);
  array->capacity = capacity;
  array->items = Spine_NewArray<TrackEntry*>(capacity, kSource, __LINE__);
  return array;
}

void TrackEntryArray_Dispose(TrackEntryArray* array) {
  Spine_Free(array->items);
  Spine_Free(array);
}

void TrackEntryArray_SetSize(TrackEntryArray* array, int32_t size) {
  array->size = size;
  if (array->capacity >= size) return;
  const int32_t capacity = Spine_GrowCapacity(size);
  array->items = static_cast<TrackEntry**>(Spine_ReallocChecked(
      array->items, sizeof(TrackEntry*) * size_t(capacity), kSource, __LINE__));
  array->capacity = capacity;
}

void DisposeEntry(TrackEntry* entry) {
  IntArray_Dispose(entry->timelineModes);
  TrackEntryArray_Dispose(entry->holdMixEntries);
  Spine_Free(entry->rotationMemory);
  Spine_Free(entry);
}

TrackEntry* NewEntry(const AnimationState* state, int32_t trackIndex, Animation* animation,
                     int32_t loop, const TrackEntry* previous) {
  TrackEntry* entry = Spine_New<TrackEntry>(kSource, __LINE__);
  entry->animation = animation;
  entry->trackIndex = trackIndex;
  entry->loop = loop;
  entry->playEnd = animation->duration;
  entry->lastAnimationTime = -1;
  entry->pendingAnimationTime = -1;
  entry->lastTrackTime = -1;
  entry->pendingTrackTime = -1;
  entry->trackEndTime = kNoEnd;
  entry->timeScale = 1;
  entry->alpha = 1;
  entry->mixDuration =
      previous != nullptr ? AnimationStateData_GetMix(state->data, previous->animation, animation)
                          : 0;
  entry->interruptedAlpha = 1;
  entry->blend = MIX_BLEND_REPLACE;
  entry->timelineModes = IntArray_Create(16);
  entry->holdMixEntries = TrackEntryArray_Create(16);
  return entry;
}

// ---- the queue ----

void Queue(AnimationState* state, int32_t type, TrackEntry* entry, Event* event = nullptr) {
  EventQueue* queue = state->queue;
  if (queue->count == queue->capacity) {
    if (queue->capacity > INT32_MAX / 2) Spine_AllocationFailed(UINT64_MAX);
    const int32_t capacity = queue->capacity * 2;
    queue->items = static_cast<EventQueueItem*>(Spine_ReallocChecked(
        queue->items, sizeof(EventQueueItem) * size_t(capacity), kSource, __LINE__));
    queue->capacity = capacity;
  }
  queue->items[queue->count++] = {type, entry, event};
  if (type == TRACK_EVENT_START || type == TRACK_EVENT_END) state->modesDirty = 1;
}

void Notify(AnimationState* state, int32_t type, TrackEntry* entry, Event* event) {
  if (state->listener != nullptr) state->listener(state, type, entry, event);
}

// Delivers the queue in order. A listener's own notifications are appended and delivered by
// this same drain (a nested drain returns at once).
void Drain(AnimationState* state) {
  EventQueue* queue = state->queue;
  if (queue->draining) return;
  queue->draining = 1;
  for (int32_t i = 0; i < queue->count; ++i) {
    const EventQueueItem item = queue->items[i];
    switch (item.type) {
      case TRACK_EVENT_START:
      case TRACK_EVENT_INTERRUPT:
      case TRACK_EVENT_COMPLETE: Notify(state, item.type, item.entry, nullptr); break;
      case TRACK_EVENT_END:
        Notify(state, TRACK_EVENT_END, item.entry, nullptr);
        [[fallthrough]];
      case TRACK_EVENT_DISPOSE:
        Notify(state, TRACK_EVENT_DISPOSE, item.entry, nullptr);
        DisposeEntry(item.entry);
        break;
      case TRACK_EVENT_EVENT: Notify(state, TRACK_EVENT_EVENT, item.entry, item.event); break;
    }
  }
  queue->count = 0;
  queue->draining = 0;
}

// ---- property ids ----

// Adds id to the set; false when it was there already.
bool AddPropertyId(AnimationState* state, int32_t id) {
  IntArray* ids = state->propertyIds;
  for (int32_t i = 0; i < ids->size; ++i) {
    if (ids->items[i] == id) return false;
  }
  if (ids->size == ids->capacity) {
    const int64_t capacity = int64_t{ids->size} * 2 + 2;
    if (capacity > INT32_MAX) Spine_AllocationFailed(UINT64_MAX);
    ids->items = static_cast<int32_t*>(Spine_ReallocChecked(
        ids->items, sizeof(int32_t) * size_t(capacity), kSource, __LINE__));
    ids->capacity = static_cast<int32_t>(capacity);
  }
  ids->items[ids->size++] = id;
  return true;
}

bool AnimationHasId(const Animation* animation, int32_t id) {
  for (int32_t i = 0; i < animation->timelinesCount; ++i) {
    if (Timeline_GetPropertyId(animation->timelines[i]) == id) return true;
  }
  return false;
}

void ComputeModes(AnimationState* state, TrackEntry* entry) {
  const Animation* animation = entry->animation;
  const int32_t count = animation->timelinesCount;
  int32_t* modes = IntArray_SetSize(entry->timelineModes, count)->items;
  TrackEntryArray_SetSize(entry->holdMixEntries, count);
  TrackEntry** holdMix = entry->holdMixEntries->items;
  const TrackEntry* to = entry->mixTo;
  for (int32_t i = 0; i < count; ++i) {
    holdMix[i] = nullptr;
    const int32_t id = Timeline_GetPropertyId(animation->timelines[i]);
    if (!AddPropertyId(state, id)) {
      modes[i] = TIMELINE_MODE_SUBSEQUENT;
    } else if (to == nullptr || !AnimationHasId(to->animation, id)) {
      modes[i] = TIMELINE_MODE_FIRST;
    } else {
      modes[i] = TIMELINE_MODE_HOLD;
      for (TrackEntry* next = to->mixTo; next != nullptr; next = next->mixTo) {
        if (AnimationHasId(next->animation, id)) continue;
        if (next->mixDuration > 0) {
          modes[i] = TIMELINE_MODE_HOLD_MIX;
          holdMix[i] = next;
        }
        break;
      }
    }
  }
}

void AnimationsChanged(AnimationState* state) {
  state->modesDirty = 0;
  state->propertyIds->size = 0;
  for (int32_t i = 0; i < state->tracksCount; ++i) {
    TrackEntry* entry = state->tracks[i];
    if (entry == nullptr) continue;
    while (entry->mixFrom != nullptr)
      entry = entry->mixFrom;
    for (; entry != nullptr; entry = entry->mixTo)
      ComputeModes(state, entry);
  }
}

// ---- updating ----

// Advances the entries `to` mixes out; true when every one of them has finished.
bool UpdateMixingFrom(AnimationState* state, TrackEntry* to, float delta) {
  TrackEntry* from = to->mixFrom;
  if (from == nullptr) return true;
  const bool finished = UpdateMixingFrom(state, from, delta);
  from->lastAnimationTime = from->pendingAnimationTime;
  from->lastTrackTime = from->pendingTrackTime;
  if (to->mixTime > 0 && to->mixTime >= to->mixDuration) {
    // An entry that applied no weight (or an instant mix) leaves alone; otherwise the whole
    // chain leaves together once the older entries are finished.
    if (from->appliedAlphaSum == 0 || to->mixDuration == 0) {
      to->mixFrom = from->mixFrom;
      if (from->mixFrom != nullptr) from->mixFrom->mixTo = to;
      to->interruptedAlpha = from->interruptedAlpha;
      Queue(state, TRACK_EVENT_END, from);
    }
    return finished;
  }
  from->trackTime += delta * from->timeScale;
  to->mixTime += delta == 0 ? 0.001f : delta;
  return false;
}

void SetCurrent(AnimationState* state, int32_t index, TrackEntry* current, bool interrupt) {
  TrackEntry* from = state->tracks[index];
  state->tracks[index] = current;
  if (from != nullptr) {
    if (interrupt) Queue(state, TRACK_EVENT_INTERRUPT, from);
    current->mixFrom = from;
    from->mixTo = current;
    current->mixTime = 0;
    if (from->mixFrom != nullptr && from->mixDuration > 0) {
      const float mix = from->mixTime / from->mixDuration;
      current->interruptedAlpha *= mix < 1 ? mix : 1;
    }
    Spine_Free(from->rotationMemory);
    from->rotationMemory = nullptr;
  }
  Queue(state, TRACK_EVENT_START, current);
}

// ---- applying ----

void ApplyRotateTimeline(const Timeline* timeline, Skeleton* skeleton, float time, float alpha,
                         int32_t blend, float* memory, int32_t i, bool firstFrame) {
  if (firstFrame) memory[i] = 0;
  if (alpha == 1) {
    Timeline_Apply(timeline, skeleton, 0, time, nullptr, 1, blend, MIX_DIRECTION_IN);
    return;
  }
  const auto* rotate = reinterpret_cast<const CurveTimeline*>(timeline);
  if (rotate->framesCount < 2) return;
  const float* frames = rotate->frames;
  const int32_t length = rotate->framesCount;
  Bone* bone = skeleton->bones[rotate->index];
  const float setup = bone->data->rotation;
  if (time < frames[0]) {
    if (blend == MIX_BLEND_SETUP) bone->rotation = setup;
    return;
  }
  float r2;
  if (!(time < frames[length - 2])) {
    r2 = setup + frames[length - 1];
  } else {
    const int32_t frame = Animation_BinarySearch(frames, length, time, 2);
    const float previous = frames[frame - 1];
    const float frameTime = frames[frame];
    const float percent = CurveTimeline_GetCurvePercent(
        rotate, (frame >> 1) - 1, 1 - (time - frameTime) / (frames[frame - 2] - frameTime));
    r2 = WrapDegrees(previous + WrapDegrees(frames[frame + 1] - previous) * percent + setup);
  }
  const float r1 = blend == MIX_BLEND_SETUP ? setup : bone->rotation;
  const float diff = WrapDegrees(r2 - r1);
  float total;
  if (diff == 0) {
    total = memory[i];
  } else {
    float lastTotal, lastDiff;
    if (firstFrame) {
      lastTotal = 0;
      lastDiff = diff;
    } else {
      lastTotal = memory[i];
      lastDiff = memory[i + 1];
    }
    const bool current = diff > 0;
    bool dir = lastTotal >= 0;
    // The direction flips only when the difference crossed 0 rather than 180.
    if (Signum(lastDiff) != Signum(diff) && std::fabs(lastDiff) <= 90) {
      if (std::fabs(lastTotal) > 180) lastTotal += 360 * Signum(lastTotal);
      dir = current;
    }
    total = static_cast<float>(double{diff} + double{lastTotal} -
                               std::fmod(double{lastTotal}, 360.0));
    if (dir != current) total += 360 * Signum(lastTotal);
    memory[i] = total;
  }
  memory[i + 1] = diff;
  bone->rotation = WrapDegrees(r1 + total * alpha);
}

float* RotationMemory(TrackEntry* entry, bool* firstFrame) {
  *firstFrame = entry->rotationMemory == nullptr;
  if (*firstFrame)
    entry->rotationMemory =
        Spine_NewArray<float>(int64_t{entry->animation->timelinesCount} * 2, kSource, __LINE__);
  return entry->rotationMemory;
}

void QueueEvents(AnimationState* state, TrackEntry* entry, float animationTime) {
  const float start = entry->playStart, end = entry->playEnd;
  const double duration = double{end} - double{start};
  const double lastWrapped = std::fmod(double{entry->lastTrackTime}, duration);
  const EventList* events = state->events;
  int32_t i = 0;
  for (; i < events->count; ++i) {
    Event* event = events->items[i];
    if (event->time < lastWrapped) break;
    if (event->time > end) continue;
    Queue(state, TRACK_EVENT_EVENT, entry, event);
  }
  bool complete;
  if (entry->loop)
    complete = duration == 0 || lastWrapped > std::fmod(double{entry->trackTime}, duration);
  else
    complete = animationTime >= end && entry->lastAnimationTime < end;
  if (complete) Queue(state, TRACK_EVENT_COMPLETE, entry);
  for (; i < events->count; ++i) {
    Event* event = events->items[i];
    if (event->time < start) continue;
    Queue(state, TRACK_EVENT_EVENT, entry, event);
  }
}

// Applies the entries `to` mixes out (oldest first) and gives to's mix.
float ApplyMixingFrom(AnimationState* state, TrackEntry* to, Skeleton* skeleton, int32_t blend) {
  TrackEntry* from = to->mixFrom;
  if (from->mixFrom != nullptr) ApplyMixingFrom(state, from, skeleton, blend);
  float mix;
  if (to->mixDuration == 0) {
    mix = 1;
    if (blend == MIX_BLEND_FIRST) blend = MIX_BLEND_SETUP;
  } else {
    mix = to->mixTime / to->mixDuration;
    if (mix > 1) mix = 1;
    if (blend != MIX_BLEND_FIRST) blend = from->blend;
  }
  EventList* events = mix < from->eventCutoff ? state->events : nullptr;
  const bool attachments = mix < from->attachmentCutoff;
  const bool drawOrder = mix < from->drawOrderCutoff;
  const float animationLast = from->lastAnimationTime;
  const float animationTime = TrackEntry_GetAnimationTime(from);
  const Animation* animation = from->animation;
  const float alphaHold = from->alpha * to->interruptedAlpha;
  const float alphaMix = alphaHold * (1 - mix);
  bool firstFrame;
  float* memory = RotationMemory(from, &firstFrame);
  const int32_t* modes = from->timelineModes->items;
  TrackEntry* const* holdMix = from->holdMixEntries->items;
  from->appliedAlphaSum = 0;
  for (int32_t i = 0; i < animation->timelinesCount; ++i) {
    const Timeline* timeline = animation->timelines[i];
    int32_t timelineBlend = MIX_BLEND_SETUP;
    float alpha = alphaMix;
    switch (modes[i]) {
      case TIMELINE_MODE_SUBSEQUENT:
        if (!attachments && timeline->type == TIMELINE_ATTACHMENT) continue;
        if (!drawOrder && timeline->type == TIMELINE_DRAWORDER) continue;
        timelineBlend = blend;
        break;
      case TIMELINE_MODE_FIRST: break;
      case TIMELINE_MODE_HOLD: alpha = alphaHold; break;
      default: {
        const TrackEntry* hold = holdMix[i];
        const float fade = 1 - hold->mixTime / hold->mixDuration;
        alpha = alphaHold * (fade > 0 ? fade : 0);
        break;
      }
    }
    from->appliedAlphaSum += alpha;
    if (timeline->type == TIMELINE_ROTATE)
      ApplyRotateTimeline(timeline, skeleton, animationTime, alpha, timelineBlend, memory, i << 1,
                          firstFrame);
    else
      Timeline_Apply(timeline, skeleton, animationLast, animationTime, events, alpha,
                     timelineBlend, MIX_DIRECTION_OUT);
  }
  if (to->mixDuration > 0) QueueEvents(state, from, animationTime);
  state->events->count = 0;
  from->pendingAnimationTime = animationTime;
  from->pendingTrackTime = from->trackTime;
  return mix;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State data
// ---------------------------------------------------------------------------------------------

AnimationStateData* AnimationStateData_Create(SkeletonData* skeletonData) {
  AnimationStateData* data = Spine_New<AnimationStateData>(kSource, __LINE__);
  data->skeletonData = skeletonData;
  return data;
}

void AnimationStateData_Dispose(AnimationStateData* data) {
  if (data == nullptr) return;
  for (MixFromNode* from = data->fromNodes; from != nullptr;) {
    MixFromNode* nextFrom = from->next;
    for (MixToNode* to = from->toNodes; to != nullptr;) {
      MixToNode* nextTo = to->next;
      Spine_Free(to);
      to = nextTo;
    }
    Spine_Free(from);
    from = nextFrom;
  }
  Spine_Free(data);
}

float AnimationStateData_GetMix(const AnimationStateData* data, const Animation* from,
                                const Animation* to) {
  for (const MixFromNode* f = data->fromNodes; f != nullptr; f = f->next) {
    if (f->from != from) continue;
    for (const MixToNode* t = f->toNodes; t != nullptr; t = t->next) {
      if (t->to == to) return t->duration;
    }
  }
  return data->defaultMix;
}

void AnimationStateData_SetMix(AnimationStateData* data, Animation* from, Animation* to,
                               float duration) {
  MixFromNode* fromNode = data->fromNodes;
  while (fromNode != nullptr && fromNode->from != from)
    fromNode = fromNode->next;
  if (fromNode == nullptr) {
    fromNode = Spine_New<MixFromNode>(kSource, __LINE__);
    fromNode->from = from;
    fromNode->next = data->fromNodes;
    data->fromNodes = fromNode;
  }
  for (MixToNode* t = fromNode->toNodes; t != nullptr; t = t->next) {
    if (t->to == to) {
      t->duration = duration;
      return;
    }
  }
  MixToNode* toNode = Spine_New<MixToNode>(kSource, __LINE__);
  toNode->to = to;
  toNode->duration = duration;
  toNode->next = fromNode->toNodes;
  fromNode->toNodes = toNode;
}

void AnimationStateData_SetMixByName(AnimationStateData* data, const char* fromName,
                                     const char* toName, float duration) {
  Animation* from = SkeletonData_FindAnimation(data->skeletonData, fromName);
  Animation* to = SkeletonData_FindAnimation(data->skeletonData, toName);
  if (from == nullptr || to == nullptr) return;
  AnimationStateData_SetMix(data, from, to, duration);
}

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------

AnimationState* AnimationState_Create(AnimationStateData* data) {
  AnimationState* state = Spine_New<AnimationState>(kSource, __LINE__);
  state->data = data;
  state->timeScale = 1;
  state->events = EventList_Create(kCollectedEvents);
  state->queue = Spine_New<EventQueue>(kSource, __LINE__);
  state->queue->capacity = 16;
  state->queue->items = Spine_NewArray<EventQueueItem>(16, kSource, __LINE__);
  state->propertyIds = IntArray_Create(128);
  return state;
}

void AnimationState_Dispose(AnimationState* state) {
  if (state == nullptr) return;
  for (int32_t i = 0; i < state->tracksCount; ++i) {
    TrackEntry* current = state->tracks[i];
    if (current == nullptr) continue;
    for (TrackEntry* entry = current->mixFrom; entry != nullptr;) {
      TrackEntry* older = entry->mixFrom;
      Notify(state, TRACK_EVENT_DISPOSE, entry, nullptr);
      DisposeEntry(entry);
      entry = older;
    }
    Notify(state, TRACK_EVENT_DISPOSE, current, nullptr);
    DisposeEntry(current);
  }
  Spine_Free(state->tracks);
  Spine_Free(state->queue->items);
  Spine_Free(state->queue);
  EventList_Dispose(state->events);
  IntArray_Dispose(state->propertyIds);
  Spine_Free(state);
}

TrackEntry* AnimationState_SetAnimation(AnimationState* state, int32_t trackIndex,
                                        Animation* animation, int32_t loop) {
  if (trackIndex < 0 || trackIndex >= kMaxTracks) {
    DebugConsole->Print("Animation track %d is outside 0 to %d; nothing is played\n", trackIndex,
                        kMaxTracks - 1);
    return nullptr;
  }
  if (animation == nullptr) return nullptr;
  if (trackIndex >= state->tracksCount) {
    state->tracks = static_cast<TrackEntry**>(Spine_ReallocChecked(
        state->tracks, sizeof(TrackEntry*) * size_t(trackIndex + 1), kSource, __LINE__));
    for (int32_t i = state->tracksCount; i <= trackIndex; ++i)
      state->tracks[i] = nullptr;
    state->tracksCount = trackIndex + 1;
  }
  bool interrupt = true;
  TrackEntry* current = state->tracks[trackIndex];
  if (current != nullptr && current->pendingTrackTime == -1) {
    // Never applied: it goes at once and the entry before it is mixed from, uninterrupted.
    state->tracks[trackIndex] = current->mixFrom;
    Queue(state, TRACK_EVENT_INTERRUPT, current);
    Queue(state, TRACK_EVENT_END, current);
    current = current->mixFrom;
    interrupt = false;
  }
  TrackEntry* entry = NewEntry(state, trackIndex, animation, loop, current);
  SetCurrent(state, trackIndex, entry, interrupt);
  Drain(state);
  return entry;
}

void AnimationState_ClearTrack(AnimationState* state, int32_t trackIndex) {
  if (trackIndex < 0 || trackIndex >= state->tracksCount) return;
  TrackEntry* current = state->tracks[trackIndex];
  if (current == nullptr) return;
  Queue(state, TRACK_EVENT_END, current);
  for (TrackEntry* entry = current;;) {
    TrackEntry* from = entry->mixFrom;
    if (from == nullptr) break;
    Queue(state, TRACK_EVENT_END, from);
    entry->mixFrom = nullptr;
    entry->mixTo = nullptr;
    entry = from;
  }
  state->tracks[trackIndex] = nullptr;
  Drain(state);
}

void AnimationState_Update(AnimationState* state, float delta) {
  delta *= state->timeScale;
  for (int32_t i = 0; i < state->tracksCount; ++i) {
    TrackEntry* current = state->tracks[i];
    if (current == nullptr) continue;
    current->lastAnimationTime = current->pendingAnimationTime;
    current->lastTrackTime = current->pendingTrackTime;
    const float currentDelta = delta * current->timeScale;
    if (current->lastTrackTime >= current->trackEndTime && current->mixFrom == nullptr) {
      state->tracks[i] = nullptr;
      Queue(state, TRACK_EVENT_END, current);
      continue;
    }
    if (current->mixFrom != nullptr && UpdateMixingFrom(state, current, delta)) {
      TrackEntry* from = current->mixFrom;
      current->mixFrom = nullptr;
      if (from != nullptr) from->mixTo = nullptr;
      for (; from != nullptr; from = from->mixFrom)
        Queue(state, TRACK_EVENT_END, from);
    }
    current->trackTime += currentDelta;
  }
  Drain(state);
}

int32_t AnimationState_Apply(AnimationState* state, Skeleton* skeleton) {
  if (state->modesDirty) AnimationsChanged(state);
  int32_t applied = 0;
  for (int32_t i = 0; i < state->tracksCount; ++i) {
    TrackEntry* current = state->tracks[i];
    if (current == nullptr) continue;
    applied = 1;
    const int32_t blend = i == 0 ? MIX_BLEND_FIRST : current->blend;
    float mix = current->alpha;
    if (current->mixFrom != nullptr)
      mix *= ApplyMixingFrom(state, current, skeleton, blend);
    else if (current->trackTime >= current->trackEndTime)
      mix = 0;
    const float animationLast = current->lastAnimationTime;
    const float animationTime = TrackEntry_GetAnimationTime(current);
    const Animation* animation = current->animation;
    if (i == 0 && mix == 1) {
      for (int32_t ii = 0; ii < animation->timelinesCount; ++ii)
        Timeline_Apply(animation->timelines[ii], skeleton, animationLast, animationTime,
                       state->events, 1, blend, MIX_DIRECTION_IN);
    } else {
      bool firstFrame;
      float* memory = RotationMemory(current, &firstFrame);
      const int32_t* modes = current->timelineModes->items;
      for (int32_t ii = 0; ii < animation->timelinesCount; ++ii) {
        const Timeline* timeline = animation->timelines[ii];
        const int32_t timelineBlend =
            modes[ii] == TIMELINE_MODE_SUBSEQUENT ? blend : MIX_BLEND_SETUP;
        if (timeline->type == TIMELINE_ROTATE)
          ApplyRotateTimeline(timeline, skeleton, animationTime, mix, timelineBlend, memory,
                              ii << 1, firstFrame);
        else
          Timeline_Apply(timeline, skeleton, animationLast, animationTime, state->events, mix,
                         timelineBlend, MIX_DIRECTION_IN);
      }
    }
    QueueEvents(state, current, animationTime);
    state->events->count = 0;
    current->pendingAnimationTime = animationTime;
    current->pendingTrackTime = current->trackTime;
  }
  Drain(state);
  return applied;
}

float TrackEntry_GetAnimationTime(const TrackEntry* entry) {
  if (entry->loop) {
    const float duration = entry->playEnd - entry->playStart;
    if (duration == 0) return entry->playStart;
    return static_cast<float>(std::fmod(double{entry->trackTime}, double{duration})) +
           entry->playStart;
  }
  const float time = entry->trackTime + entry->playStart;
  return time < entry->playEnd ? time : entry->playEnd;
}

}  // namespace skel
