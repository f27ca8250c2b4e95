// State shared by the files of the sequence library (never seen outside it).
#pragma once

#include <unordered_map>

#include "sequence/sequence.h"

struct SequenceState {
  int32_t changeCounter = 1;  // source of every version and recompute stamp
  int32_t nextTrackId = 0;    // never reset while the process runs
  std::unordered_map<int32_t, CSequenceBaseTrack*> trackMap;  // live tracks by id
  std::vector<KZObjectBase*> evalStack;                       // objects being descended
  std::vector<SeqQueuePair> messageQueue;  // {keyframe, element id}
  std::vector<SeqQueuePair> momentQueue;   // {keyframe, sequence instance}
  std::vector<SeqQueuePair> spriteQueue;   // {keyframe, caller's id}
  SlotTable<CSequence> sequences;
  SlotTable<CSequenceInstance> instances;
  SlotTable<CAnimCurve> curves;
  std::vector<std::pair<float, float>> catmullScratch;  // never shrinks
};
SequenceState& Seq();

// Raises a version to another when larger.
inline void RaiseVersion(int32_t* version, int32_t other) {
  if (other > *version) *version = other;
}
