// Keyframe lookup (key at a time, keys crossed during a step) and the playhead (advance and
// wrap by loop mode). Everything here runs every step for every track: no allocation.
#include <algorithm>
#include <cmath>

#include "sequence_internal.h"

namespace {

constexpr float kStretchedLastSpan = 2147483648.0f;  // a stretched last key holds "forever"

// Index of the last key whose frame passes the test against t (frame <= t, or frame < t when
// strict), -1 when none.
int32_t LastKeyAtOrBefore(const CKeyFrameStore& s, float t, bool strict) {
  int32_t lo = 0, hi = s.count - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const float f = s.keys[mid]->frame;
    if (strict ? f < t : f <= t) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

}  // namespace

float CKeyFrameStore::SpanEnd(int32_t i) const {
  const Keyframe* k = keys[i];
  if (!k->stretch) return k->frame + k->length;
  return i + 1 < count ? keys[i + 1]->frame : k->frame + kStretchedLastSpan;
}

int32_t CKeyFrameStore::FindKeyAt(float time, float endTime) const {
  if (count == 0) return -1;
  int32_t lo = 0, hi = count - 1, found = 0;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const Keyframe* k = keys[mid];
    if (time >= k->frame && time < SpanEnd(mid)) return mid;
    if (k->frame <= time) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (time >= keys[found]->frame && time < SpanEnd(found)) return found;
  // The end of the sequence belongs to a last key that ends exactly there.
  if (found == count - 1 && time == endTime && endTime == SpanEnd(found)) return found;
  return -1;
}

Keyframe* CKeyFrameStore::FindKeyPtrAt(float t) const {
  if (count <= 0) return nullptr;
  int32_t lo = 0, hi = count, mid = count / 2;
  if (count > 1) {
    for (;;) {
      if (t >= keys[mid]->frame && t < SpanEnd(mid)) return keys[mid];
      if (keys[mid]->frame > t) {
        hi = mid;
      } else {
        lo = mid;
      }
      mid = (lo + hi) / 2;
      if (mid == lo) break;
    }
  }
  return keys[mid]->frame <= t ? keys[mid] : nullptr;
}

void CKeyFrameStore::FindKeyPairAt(float time, Keyframe** key, Keyframe** next) const {
  int32_t i = LastKeyAtOrBefore(*this, time, false);
  if (i < 0) i = 0;
  if (count == 0 || !(time >= keys[i]->frame && time < SpanEnd(i))) return;
  *key = keys[i];
  if (i + 1 < count) *next = keys[i + 1];
}

float CKeyFrameStore::GetKeyLength(int32_t index, float endTime) const {
  if (index < 0 || index >= count) return 0.0f;
  const Keyframe* k = keys[index];
  if (!k->stretch) return k->length;
  const float until = index + 1 < count ? keys[index + 1]->frame : endTime;
  return until - k->frame - 1.0f;
}

bool CKeyFrameStore::FindCrossedKeys(float from, float to, int32_t* first, int32_t* last,
                                     float direction, bool endFlag, float endTime) const {
  if (count == 0) return false;
  const float low = std::min(from, to), high = std::max(from, to);
  const bool forwards = direction > 0;
  // Which keys touching the ends of [low, high] count this step.
  const bool endAtLowCounts = forwards || (endFlag && low == 0.0f);
  const bool startAtHighCounts = !forwards || (endFlag && high == endTime);

  const float firstFrame = keys[0]->frame;
  if (firstFrame > high || (firstFrame == high && !startAtHighCounts)) return false;
  const Keyframe* lastKey = keys[count - 1];
  if (!lastKey->stretch) {
    const float end = lastKey->frame + lastKey->length;
    if (end < low || (end == low && !endAtLowCounts)) return false;
  }
  int32_t fi = std::max(LastKeyAtOrBefore(*this, low, false), 0);
  const float fiEnd = keys[fi]->frame + keys[fi]->length;
  if (low > fiEnd || (low == fiEnd && !endAtLowCounts)) ++fi;
  const int32_t li = std::max(LastKeyAtOrBefore(*this, high, !startAtHighCounts), 0);
  if (li < fi) return false;
  if (from <= to) {
    *first = fi;
    *last = li;
  } else {
    *first = li;
    *last = fi;
  }
  return true;
}

bool CKeyFrameStore::GetKeyframeRange(int32_t loopMode, float stepsPerFrame, float length,
                                      float previous, float head, float direction,
                                      int32_t first[2], int32_t last[2], bool endFlag) const {
  first[0] = first[1] = last[0] = last[1] = -1;
  const bool forwards = direction > 0;
  bool found0 = false, found1 = false;
  switch (loopMode) {
    case 0:
      found0 = FindCrossedKeys(previous, head, &first[0], &last[0], direction, endFlag, length);
      break;
    case 1:
      if (forwards && previous > head) {
        if (!(endFlag && previous == length))
          found0 = FindCrossedKeys(previous, length, &first[0], &last[0], direction, endFlag,
                                   length);
        found1 = FindCrossedKeys(0.0f, head, &first[1], &last[1], direction, endFlag, length);
      } else if (!forwards && head > previous) {
        if (!(endFlag && previous == 0.0f))
          found0 = FindCrossedKeys(previous, 0.0f, &first[0], &last[0], direction, endFlag,
                                   length);
        found1 = FindCrossedKeys(length, head, &first[1], &last[1], direction, endFlag, length);
      } else {
        found0 = FindCrossedKeys(previous, head, &first[0], &last[0], direction, endFlag, length);
      }
      break;
    case 2: {
      const float step = stepsPerFrame > 0.0f ? 1.0f / stepsPerFrame : 0.0f;
      const float bound = 0.99f * step;
      const bool bounced = forwards ? (previous > head || head - previous < bound)
                                    : (head > previous || previous - head < bound);
      if (!bounced) {
        found0 = FindCrossedKeys(previous, head, &first[0], &last[0], direction, false, -1.0f);
      } else if (forwards) {
        // Reflected at 0.
        if (!(endFlag && previous == 0.0f))
          found0 = FindCrossedKeys(previous, 0.0f, &first[0], &last[0], -direction, false, -1.0f);
        found1 = FindCrossedKeys(0.0f, head, &first[1], &last[1], direction, endFlag, length);
      } else {
        // Reflected at the end.
        if (!(endFlag && previous == length))
          found0 =
              FindCrossedKeys(previous, length, &first[0], &last[0], -direction, false, -1.0f);
        found1 = FindCrossedKeys(length, head, &first[1], &last[1], direction, endFlag, length);
      }
      break;
    }
    default:
      return false;
  }
  return found1 || found0;
}

bool CSequenceBaseTrack::GetKeyframeRange(float head, float previous, float direction,
                                          float speedFactor, const CSequence* sequence,
                                          int32_t first[2], int32_t last[2]) {
  first[0] = first[1] = last[0] = last[1] = -1;
  CKeyFrameStore* s = GetLinkedKeyframeStore();
  if (s == nullptr || sequence == nullptr) return false;
  float movement = sequence->playbackSpeed * speedFactor;
  if (movement < 0.0f) {
    movement = -movement;
    direction = -direction;
  }
  // Steps per frame is the reciprocal of the movement per step, as the events use it.
  const float stepsPerFrame = movement > 0.0f ? 1.0f / movement : 0.0f;
  return s->GetKeyframeRange(sequence->loopmode, stepsPerFrame, sequence->length, previous, head,
                             direction, first, last, false);
}

float CSequenceSpriteFramesTrack::GetImageIndexAt(float time) {
  CKeyFrameStore* s = GetLinkedKeyframeStore();
  if (s == nullptr) return -1.0f;
  Keyframe* key = nullptr;
  Keyframe* next = nullptr;
  s->FindKeyPairAt(time, &key, &next);
  if (key == nullptr) return -1.0f;
  auto image = [](const Keyframe* k) -> const CTrackKeyBase* {
    return k != nullptr && !k->channels.empty() ? k->channels.front().second : nullptr;
  };
  const CTrackKeyBase* data = image(key);
  const CTrackKeyBase* nextData = image(next);
  if (data == nullptr) return nextData != nullptr ? static_cast<float>(nextData->imageIndex) : -1.0f;
  if (nextData != nullptr) {
    const float f = (time - key->frame) / (next->frame - key->frame);
    return static_cast<float>(data->imageIndex) +
           f * static_cast<float>(nextData->imageIndex - data->imageIndex);
  }
  const float d = key->length != 0.0f ? key->length : 1.0f;
  return static_cast<float>(data->imageIndex) + (time - key->frame) / d;
}

// ---------------------------------------------------------------------------
// Playhead

void Sequence_WrapHeadPosition(const CSequence& sequence, float* head, float* direction,
                               bool* finished, bool* wrapped) {
  *finished = false;
  const float length = sequence.length;
  switch (sequence.loopmode) {
    case 0:
      if (*head <= 0.0f) {
        *head = 0.0f;
        if (*direction < 0.0f) *finished = *wrapped = true;
      } else if (*head >= length) {
        *head = length;
        if (*direction > 0.0f) *finished = *wrapped = true;
      }
      break;
    case 1:
      if (*head < 0.0f || *head >= length) *wrapped = true;
      if (!std::isfinite(*head)) {
        *head = 0.0f;  // nothing sensible to wrap: start over
      } else if (length > 0.0f && std::isfinite(length)) {
        const double l = length;
        *head = static_cast<float>(*head - std::floor(*head / l) * l);
      }
      break;
    case 2: {
      const bool negated = *head < 0.0f;
      if (negated) *head = -*head;
      if (!negated && *head < length) break;
      if (std::isnan(*head) || std::isinf(*head)) {
        *head = 0.0f;
        *direction = 1.0f;
        *wrapped = true;
        break;
      }
      // A length that is not positive and finite reflects nothing: |head| going forwards.
      if (!(length > 0.0f) || !std::isfinite(length)) {
        *direction = 1.0f;
        *wrapped = true;
        break;
      }
      const double l = length;
      const double n = std::trunc(*head / l);
      const double r = *head - std::floor(*head / l) * l;
      if (std::fmod(n, 2.0) != 0.0) {
        *head = static_cast<float>(l - r);
        *direction = -1.0f;
      } else {
        *head = static_cast<float>(r);
        *direction = 1.0f;
      }
      *wrapped = true;
      break;
    }
    default:
      break;
  }
}

bool CSequenceInstance::AdvanceHead(const CSequence& seq, double fps) {
  previousHeadPosition = headPosition;
  if (!paused && !finished) {
    float step = seq.playbackSpeed;
    if (seq.playbackSpeedType == 0)
      step = fps > 0.0 && std::isfinite(fps) ? static_cast<float>(step / fps) : 0.0f;
    headPosition += speedScale * headDirection * step;
  }
  bool wrapped = false;
  bool done = false;
  Sequence_WrapHeadPosition(seq, &headPosition, &headDirection, &done, &wrapped);
  return done;
}
