// Animation state: animations played on numbered tracks over one skeleton, cross-faded (mixed)
// from the entry a new one replaces over durations looked up in an AnimationStateData.
// Lifecycle notifications and animation events reach one listener through a queue, in order,
// at the end of each operation.
#pragma once

#include <cstdint>

#include "skeleton/animation.h"

namespace skel {

struct MixToNode {
  Animation* to;
  float duration;
  MixToNode* next;
};

struct MixFromNode {
  Animation* from;
  MixToNode* toNodes;
  MixFromNode* next;
};

// New nodes go to the front of their list.
struct AnimationStateData {
  SkeletonData* skeletonData;
  float defaultMix;  // seconds; the mix of a pair without a node
  MixFromNode* fromNodes;
};

AnimationStateData* AnimationStateData_Create(SkeletonData* skeletonData);
void AnimationStateData_Dispose(AnimationStateData* data);
float AnimationStateData_GetMix(const AnimationStateData* data, const Animation* from,
                                const Animation* to);
void AnimationStateData_SetMix(AnimationStateData* data, Animation* from, Animation* to,
                               float duration);
// Nothing when either name is not an animation of the skeleton data.
void AnimationStateData_SetMixByName(AnimationStateData* data, const char* fromName,
                                     const char* toName, float duration);

enum TrackEventType : int32_t {
  TRACK_EVENT_START = 0,
  TRACK_EVENT_INTERRUPT = 1,
  TRACK_EVENT_END = 2,
  TRACK_EVENT_COMPLETE = 3,
  TRACK_EVENT_DISPOSE = 4,
  TRACK_EVENT_EVENT = 5,
};

enum TimelineMode : int32_t {
  TIMELINE_MODE_SUBSEQUENT = 0,  // an older entry already drives the property
  TIMELINE_MODE_FIRST = 1,       // the first entry to drive it: blend from setup
  TIMELINE_MODE_HOLD = 2,        // the entry mixing this one in drives it too: full weight
  TIMELINE_MODE_HOLD_MIX = 3,    // as hold, faded with the mix of a later entry that does not
};

struct TrackEntry;

// A growable array of entries (the hold-mix entries of each timeline).
struct TrackEntryArray {
  int32_t size;
  int32_t capacity;
  TrackEntry** items;
};

struct TrackEntry {
  Animation* animation;
  TrackEntry* mixFrom;   // the entry this one mixes out (its own mixFrom is older still)
  TrackEntry* mixTo;     // the entry mixing this one out
  int32_t trackIndex;
  int32_t loop;
  // While this entry mixes out, its events, attachment and draw-order timelines apply only
  // while the mix is below these.
  float eventCutoff, attachmentCutoff, drawOrderCutoff;
  float playStart;             // first animation time played
  float playEnd;               // last animation time played
  float lastAnimationTime;     // animation time of the previous apply
  float pendingAnimationTime;  // animation time of the latest apply
  float trackTime;             // seconds played
  float lastTrackTime;         // track time at the previous apply
  float pendingTrackTime;      // track time at the latest apply; -1: never applied
  float trackEndTime;          // track time at which the entry ends by itself
  float timeScale;
  float alpha;
  float mixTime;               // seconds mixed from mixFrom
  float mixDuration;
  float interruptedAlpha;      // weight carried over from interrupted mixes
  float appliedAlphaSum;       // total alpha applied while mixing out, last apply
  int32_t blend;               // MixBlend of its timelines on tracks above 0
  IntArray* timelineModes;     // TimelineMode per timeline
  TrackEntryArray* holdMixEntries;
  float* rotationMemory;       // 2 floats per timeline, or null before its first mixed apply
};

struct AnimationState;
using AnimationStateListener = void (*)(AnimationState* state, int32_t type, TrackEntry* entry,
                                        Event* event);

// One queued notification; event is set for TRACK_EVENT_EVENT only.
struct EventQueueItem {
  int32_t type;
  TrackEntry* entry;
  Event* event;
};

struct EventQueue {
  int32_t count;
  int32_t capacity;
  EventQueueItem* items;
  int32_t draining;
};

// Tracks 0 to kMaxTracks - 1 exist; a higher index is refused.
constexpr int32_t kMaxTracks = 1024;

struct AnimationState {
  AnimationStateData* data;
  int32_t tracksCount;
  TrackEntry** tracks;           // null for an empty track
  AnimationStateListener listener;
  float timeScale;
  void* userObject;              // for the listener's owner
  EventList* events;             // collected during one track's apply
  EventQueue* queue;
  IntArray* propertyIds;         // the set of claimed property ids
  int32_t modesDirty;
};

AnimationState* AnimationState_Create(AnimationStateData* data);
void AnimationState_Dispose(AnimationState* state);
// The new entry, or null (with a console line) for a track outside 0..kMaxTracks - 1.
TrackEntry* AnimationState_SetAnimation(AnimationState* state, int32_t trackIndex,
                                        Animation* animation, int32_t loop);
void AnimationState_ClearTrack(AnimationState* state, int32_t trackIndex);
void AnimationState_Update(AnimationState* state, float delta);
// Non-zero when at least one track was applied.
int32_t AnimationState_Apply(AnimationState* state, Skeleton* skeleton);
// The entry's animation time: looping entries wrap inside playStart..playEnd.
float TrackEntry_GetAnimationTime(const TrackEntry* entry);

}  // namespace skel
