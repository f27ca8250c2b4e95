// Animations and timelines: frame storage, bezier easing, the frame search and the apply rules
// of every timeline kind.
#include <cmath>
#include <cstring>

#include "skeleton/animation.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/animation";

// Entries per key of the curve kinds, the key's time included.
constexpr int32_t kRotateEntries = 2, kTranslateEntries = 3, kColorEntries = 5,
                  kTwoColorEntries = 8, kIkEntries = 5, kTransformEntries = 5,
                  kPathPositionEntries = 2, kPathMixEntries = 3;

float Sign(float v) {
  return v < 0 ? -1.0f : (v > 0 ? 1.0f : 0.0f);
}

// The percent between the key before `frame` (a float index into frames) and the key at it.
float PercentAt(const CurveTimeline* self, int32_t frame, float time) {
  const float* frames = self->frames;
  const int32_t e = self->entries;
  const float frameTime = frames[frame];
  return CurveTimeline_GetCurvePercent(self, frame / e - 1,
                                       1 - (time - frameTime) / (frames[frame - e] - frameTime));
}

// The interpolated values of a curve timeline at `time` (after the first key), `count` values
// after the time of each key, into out. The last key's values past the end.
void ValuesAt(const CurveTimeline* self, float time, int32_t count, float* out) {
  const float* frames = self->frames;
  const int32_t e = self->entries, length = self->framesCount;
  // NaN times count as past the end, so the search below always has two keys to choose from.
  if (!(time < frames[length - e])) {
    for (int32_t k = 0; k < count; ++k)
      out[k] = frames[length - e + 1 + k];
    return;
  }
  const int32_t frame = Animation_BinarySearch(frames, length, time, e);
  const float percent = PercentAt(self, frame, time);
  for (int32_t k = 0; k < count; ++k) {
    const float previous = frames[frame - e + 1 + k];
    out[k] = previous + (frames[frame + 1 + k] - previous) * percent;
  }
}

bool Empty(const CurveTimeline* self) {
  return self->framesCount < self->entries || self->framesCount == 0;
}

// ---- rotate ----

void RotateApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                 float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  Bone* bone = skeleton->bones[self->index];
  const float setup = bone->data->rotation;
  const float* frames = self->frames;
  const int32_t length = self->framesCount;
  if (time < frames[0]) {
    if (blend == MIX_BLEND_SETUP) bone->rotation = setup;
    else if (blend == MIX_BLEND_FIRST) bone->rotation += WrapDegrees(setup - bone->rotation) * alpha;
    return;
  }
  if (!(time < frames[length - kRotateEntries])) {
    const float r = frames[length - 1];
    switch (blend) {
      case MIX_BLEND_SETUP: bone->rotation = setup + r * alpha; break;
      case MIX_BLEND_FIRST:
      case MIX_BLEND_REPLACE: bone->rotation += WrapDegrees(r + setup - bone->rotation) * alpha; break;
      case MIX_BLEND_ADD: bone->rotation += r * alpha; break;
    }
    return;
  }
  const int32_t frame = Animation_BinarySearch(frames, length, time, kRotateEntries);
  const float previous = frames[frame - 1];
  const float percent = PercentAt(self, frame, time);
  const float r = previous + WrapDegrees(frames[frame + 1] - previous) * percent;
  switch (blend) {
    case MIX_BLEND_SETUP: bone->rotation = setup + WrapDegrees(r) * alpha; break;
    case MIX_BLEND_FIRST:
    case MIX_BLEND_REPLACE: bone->rotation += WrapDegrees(r + setup - bone->rotation) * alpha; break;
    case MIX_BLEND_ADD: bone->rotation += WrapDegrees(r) * alpha; break;
  }
}

// ---- translate and shear: two values over a bone's setup pair ----

void PairApply(const CurveTimeline* self, float time, float alpha, int32_t blend, float setupX,
               float setupY, float* x, float* y) {
  if (time < self->frames[0]) {
    if (blend == MIX_BLEND_SETUP) {
      *x = setupX;
      *y = setupY;
    } else if (blend == MIX_BLEND_FIRST) {
      *x += (setupX - *x) * alpha;
      *y += (setupY - *y) * alpha;
    }
    return;
  }
  float v[2];
  ValuesAt(self, time, 2, v);
  switch (blend) {
    case MIX_BLEND_SETUP:
      *x = setupX + v[0] * alpha;
      *y = setupY + v[1] * alpha;
      break;
    case MIX_BLEND_FIRST:
    case MIX_BLEND_REPLACE:
      *x += (setupX + v[0] - *x) * alpha;
      *y += (setupY + v[1] - *y) * alpha;
      break;
    case MIX_BLEND_ADD:
      *x += v[0] * alpha;
      *y += v[1] * alpha;
      break;
  }
}

void TranslateApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                    float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  Bone* bone = skeleton->bones[self->index];
  PairApply(self, time, alpha, blend, bone->data->x, bone->data->y, &bone->x, &bone->y);
}

void ShearApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  Bone* bone = skeleton->bones[self->index];
  PairApply(self, time, alpha, blend, bone->data->shearX, bone->data->shearY, &bone->shearX,
            &bone->shearY);
}

// ---- scale ----

// One axis of a scale mixed with alpha below 1: v is the key value times the setup scale.
float MixScale(float value, float setup, float v, float alpha, int32_t blend, int32_t direction) {
  if (direction == MIX_DIRECTION_OUT) {
    switch (blend) {
      case MIX_BLEND_SETUP: return setup + (std::fabs(v) * Sign(setup) - setup) * alpha;
      case MIX_BLEND_FIRST:
      case MIX_BLEND_REPLACE: return value + (std::fabs(v) * Sign(value) - value) * alpha;
      case MIX_BLEND_ADD: return value + (std::fabs(v) * Sign(value) - setup) * alpha;
    }
    return value;
  }
  switch (blend) {
    case MIX_BLEND_SETUP: {
      const float base = std::fabs(setup) * Sign(v);
      return base + (v - base) * alpha;
    }
    case MIX_BLEND_FIRST:
    case MIX_BLEND_REPLACE: {
      const float base = std::fabs(value) * Sign(v);
      return base + (v - base) * alpha;
    }
    case MIX_BLEND_ADD:
      return std::fabs(value) * Sign(v) + (v - std::fabs(setup) * Sign(v)) * alpha;
  }
  return value;
}

void ScaleApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                float alpha, int32_t blend, int32_t direction) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  Bone* bone = skeleton->bones[self->index];
  const float setupX = bone->data->scaleX, setupY = bone->data->scaleY;
  if (time < self->frames[0]) {
    if (blend == MIX_BLEND_SETUP) {
      bone->scaleX = setupX;
      bone->scaleY = setupY;
    } else if (blend == MIX_BLEND_FIRST) {
      bone->scaleX += (setupX - bone->scaleX) * alpha;
      bone->scaleY += (setupY - bone->scaleY) * alpha;
    }
    return;
  }
  float v[2];
  ValuesAt(self, time, 2, v);
  const float x = v[0] * setupX, y = v[1] * setupY;
  if (alpha == 1) {
    if (blend == MIX_BLEND_ADD) {
      bone->scaleX += x - setupX;
      bone->scaleY += y - setupY;
    } else {
      bone->scaleX = x;
      bone->scaleY = y;
    }
    return;
  }
  bone->scaleX = MixScale(bone->scaleX, setupX, x, alpha, blend, direction);
  bone->scaleY = MixScale(bone->scaleY, setupY, y, alpha, blend, direction);
}

// ---- colours ----

void ColorApplyTo(Color* color, const Color* setup, const float* v, float alpha, int32_t blend) {
  if (alpha == 1) {
    Color_SetFromFloats(color, v[0], v[1], v[2], v[3]);
    return;
  }
  if (blend == MIX_BLEND_SETUP) Color_SetFromColor(color, setup);
  Color_AddFloats(color, (v[0] - color->r) * alpha, (v[1] - color->g) * alpha,
                  (v[2] - color->b) * alpha, (v[3] - color->a) * alpha);
}

void ColorBefore(Color* color, const Color* setup, float alpha, int32_t blend, bool keepAlpha) {
  if (blend == MIX_BLEND_SETUP) {
    Color_SetFromColor(color, setup);
  } else if (blend == MIX_BLEND_FIRST) {
    Color_AddFloats(color, (setup->r - color->r) * alpha, (setup->g - color->g) * alpha,
                    (setup->b - color->b) * alpha,
                    keepAlpha ? 0.0f : (setup->a - color->a) * alpha);
  }
}

void ColorApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  Slot* slot = skeleton->slots[self->index];
  if (time < self->frames[0]) {
    ColorBefore(&slot->color, &slot->data->color, alpha, blend, false);
    return;
  }
  float v[4];
  ValuesAt(self, time, 4, v);
  ColorApplyTo(&slot->color, &slot->data->color, v, alpha, blend);
}

void TwoColorApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                   float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  Slot* slot = skeleton->slots[self->index];
  // A slot without a dark colour takes the light colour only.
  Color* dark = slot->data->darkColor != nullptr ? slot->darkColor : nullptr;
  if (time < self->frames[0]) {
    ColorBefore(&slot->color, &slot->data->color, alpha, blend, false);
    if (dark != nullptr) ColorBefore(dark, slot->data->darkColor, alpha, blend, true);
    return;
  }
  float v[7];
  ValuesAt(self, time, 7, v);
  ColorApplyTo(&slot->color, &slot->data->color, v, alpha, blend);
  if (dark == nullptr) return;
  if (alpha == 1) {
    Color_SetFromFloats(dark, v[4], v[5], v[6], 1);
    return;
  }
  if (blend == MIX_BLEND_SETUP) Color_SetFromColor(dark, slot->data->darkColor);
  Color_AddFloats(dark, (v[4] - dark->r) * alpha, (v[5] - dark->g) * alpha,
                  (v[6] - dark->b) * alpha, 0);
}

// ---- attachment and draw order ----

void SetSetupAttachment(Skeleton* skeleton, Slot* slot) {
  const char* name = slot->data->attachmentName;
  Slot_SetAttachment(slot, name == nullptr ? nullptr
                                           : Skeleton_GetAttachmentForSlotIndex(
                                                 skeleton, slot->data->index, name));
}

// The key at or before time, for timelines whose frames hold only times.
int32_t KeyAt(const float* frames, int32_t count, float time) {
  if (!(time < frames[count - 1])) return count - 1;
  return Animation_BinarySearch1(frames, count, time) - 1;
}

void AttachmentApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                     float, int32_t blend, int32_t direction) {
  const auto* self = reinterpret_cast<const AttachmentTimeline*>(base);
  if (self->framesCount == 0) return;
  Slot* slot = skeleton->slots[self->slotIndex];
  if (direction == MIX_DIRECTION_OUT && blend == MIX_BLEND_SETUP) {
    SetSetupAttachment(skeleton, slot);
    return;
  }
  if (time < self->frames[0]) {
    if (blend == MIX_BLEND_SETUP || blend == MIX_BLEND_FIRST) SetSetupAttachment(skeleton, slot);
    return;
  }
  const char* name = self->attachmentNames[KeyAt(self->frames, self->framesCount, time)];
  Slot_SetAttachment(slot, name == nullptr ? nullptr
                                           : Skeleton_GetAttachmentForSlotIndex(
                                                 skeleton, self->slotIndex, name));
}

void SetupDrawOrder(Skeleton* skeleton) {
  if (skeleton->slotsCount > 0)
    memcpy(skeleton->drawOrder, skeleton->slots, sizeof(Slot*) * size_t(skeleton->slotsCount));
}

void DrawOrderApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                    float, int32_t blend, int32_t direction) {
  const auto* self = reinterpret_cast<const DrawOrderTimeline*>(base);
  if (self->framesCount == 0) return;
  if (direction == MIX_DIRECTION_OUT && blend == MIX_BLEND_SETUP) {
    SetupDrawOrder(skeleton);
    return;
  }
  if (time < self->frames[0]) {
    if (blend == MIX_BLEND_SETUP || blend == MIX_BLEND_FIRST) SetupDrawOrder(skeleton);
    return;
  }
  const int32_t* order = self->drawOrders[KeyAt(self->frames, self->framesCount, time)];
  if (order == nullptr) {
    SetupDrawOrder(skeleton);
    return;
  }
  const int32_t n = self->slotsCount < skeleton->slotsCount ? self->slotsCount : skeleton->slotsCount;
  for (int32_t i = 0; i < n; ++i)
    skeleton->drawOrder[i] = skeleton->slots[order[i]];
}

// ---- events ----

void EventApply(const Timeline* base, Skeleton* skeleton, float lastTime, float time,
                EventList* events, float alpha, int32_t blend, int32_t direction) {
  const auto* self = reinterpret_cast<const EventTimeline*>(base);
  if (events == nullptr || self->framesCount == 0) return;
  const float* frames = self->frames;
  const int32_t count = self->framesCount;
  if (lastTime > time) {
    // The animation wrapped: the keys after lastTime first, then those from the start.
    EventApply(base, skeleton, lastTime, 2147483648.0f, events, alpha, blend, direction);
    lastTime = -1;
  } else if (!(lastTime < frames[count - 1])) {
    return;
  }
  if (time < frames[0]) return;
  int32_t frame;
  if (lastTime < frames[0]) {
    frame = 0;
  } else {
    frame = Animation_BinarySearch1(frames, count, lastTime);
    const float frameTime = frames[frame];
    while (frame > 0 && frames[frame - 1] == frameTime)
      --frame;
  }
  for (; frame < count && time >= frames[frame]; ++frame)
    EventList_Add(events, self->events[frame]);
}

// ---- constraints ----

void IkApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*, float alpha,
             int32_t blend, int32_t direction) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  IkConstraint* constraint = skeleton->ikConstraints[self->index];
  const IkConstraintData* data = constraint->data;
  const float* frames = self->frames;
  const int32_t length = self->framesCount;
  auto copySetup = [&] {
    constraint->bendDirection = data->bendDirection;
    constraint->compress = data->compress;
    constraint->stretch = data->stretch;
  };
  if (time < frames[0]) {
    if (blend == MIX_BLEND_SETUP) {
      constraint->mix = data->mix;
      copySetup();
    } else if (blend == MIX_BLEND_FIRST) {
      constraint->mix += (data->mix - constraint->mix) * alpha;
      copySetup();
    }
    return;
  }
  // The key whose bend, compress and stretch hold: the last key past the end, else the one before.
  int32_t key;
  float mix;
  if (!(time < frames[length - kIkEntries])) {
    key = length - kIkEntries;
    mix = frames[key + 1];
  } else {
    const int32_t frame = Animation_BinarySearch(frames, length, time, kIkEntries);
    key = frame - kIkEntries;
    const float previous = frames[key + 1];
    mix = previous + (frames[frame + 1] - previous) * PercentAt(self, frame, time);
  }
  if (blend == MIX_BLEND_SETUP) constraint->mix = data->mix + (mix - data->mix) * alpha;
  else constraint->mix += (mix - constraint->mix) * alpha;
  if (direction == MIX_DIRECTION_IN) {
    // The loader stores +1 or -1; anything else reads by its sign.
    constraint->bendDirection = frames[key + 2] < 0 ? -1 : 1;
    constraint->compress = frames[key + 3] != 0;
    constraint->stretch = frames[key + 4] != 0;
  } else if (blend == MIX_BLEND_SETUP) {
    copySetup();
  }
}

// Constraint values: before the first key setup copies and first lerps to the data values; after
// it setup starts from the data values and every other blend lerps to the keys.
void MixValues(const CurveTimeline* self, float time, float alpha, int32_t blend,
               const float* setup, float* const* values, int32_t count) {
  if (time < self->frames[0]) {
    for (int32_t k = 0; k < count; ++k) {
      if (blend == MIX_BLEND_SETUP) *values[k] = setup[k];
      else if (blend == MIX_BLEND_FIRST) *values[k] += (setup[k] - *values[k]) * alpha;
    }
    return;
  }
  float v[4];
  ValuesAt(self, time, count, v);
  for (int32_t k = 0; k < count; ++k) {
    if (blend == MIX_BLEND_SETUP) *values[k] = setup[k] + (v[k] - setup[k]) * alpha;
    else *values[k] += (v[k] - *values[k]) * alpha;
  }
}

void TransformApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                    float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  TransformConstraint* c = skeleton->transformConstraints[self->index];
  const float setup[4] = {c->data->rotateMix, c->data->translateMix, c->data->scaleMix,
                          c->data->shearMix};
  float* const values[4] = {&c->rotateMix, &c->translateMix, &c->scaleMix, &c->shearMix};
  MixValues(self, time, alpha, blend, setup, values, 4);
}

void PathPositionApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                       float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  PathConstraint* c = skeleton->pathConstraints[self->index];
  float* const values[1] = {&c->position};
  MixValues(self, time, alpha, blend, &c->data->position, values, 1);
}

void PathSpacingApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                      float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  PathConstraint* c = skeleton->pathConstraints[self->index];
  float* const values[1] = {&c->spacing};
  MixValues(self, time, alpha, blend, &c->data->spacing, values, 1);
}

void PathMixApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                  float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  if (Empty(self)) return;
  PathConstraint* c = skeleton->pathConstraints[self->index];
  const float setup[2] = {c->data->rotateMix, c->data->translateMix};
  float* const values[2] = {&c->rotateMix, &c->translateMix};
  MixValues(self, time, alpha, blend, setup, values, 2);
}

// ---- deform ----

void DeformApply(const Timeline* base, Skeleton* skeleton, float, float time, EventList*,
                 float alpha, int32_t blend, int32_t) {
  const auto* self = reinterpret_cast<const DeformTimeline*>(base);
  const CurveTimeline* curve = &self->super;
  if (curve->framesCount == 0) return;
  Slot* slot = skeleton->slots[curve->index];
  Attachment* slotAttachment = slot->attachment;
  if (slotAttachment == nullptr) return;
  if (slotAttachment != &self->attachment->super) {
    if (slotAttachment->type != ATTACHMENT_MESH) return;
    const auto* mesh = reinterpret_cast<const MeshAttachment*>(slotAttachment);
    if (!mesh->inheritDeform || mesh->parentMesh == nullptr ||
        &mesh->parentMesh->super != self->attachment)
      return;
  }
  const int32_t n = self->frameVerticesCount;
  const auto* vertexAttachment = reinterpret_cast<const VertexAttachment*>(slotAttachment);
  // The setup values are the vertices unweighted; weighted keys hold offsets from 0.
  const float* setup = vertexAttachment->bones == nullptr ? vertexAttachment->vertices : nullptr;
  if (slot->deformCount < n && slot->deformCapacity < n) {
    Spine_Free(slot->deform);
    slot->deform = Spine_NewArray<float>(n, kSource, __LINE__);
    slot->deformCapacity = n;
  }
  if (slot->deformCount == 0) blend = MIX_BLEND_SETUP;
  float* deform = slot->deform;
  const float* frames = curve->frames;
  const int32_t count = curve->framesCount;

  if (time < frames[0]) {
    if (blend == MIX_BLEND_SETUP) {
      slot->deformCount = 0;
    } else if (blend == MIX_BLEND_FIRST) {
      if (alpha == 1) {
        slot->deformCount = 0;
        return;
      }
      slot->deformCount = n;
      if (setup != nullptr) {
        for (int32_t i = 0; i < n; ++i)
          deform[i] += (setup[i] - deform[i]) * alpha;
      } else {
        const float keep = 1 - alpha;
        for (int32_t i = 0; i < n; ++i)
          deform[i] *= keep;
      }
    }
    return;
  }

  slot->deformCount = n;
  const float* last = self->frameVertices[count - 1];
  const float* previous = nullptr;
  const float* next = nullptr;
  float percent = 0;
  if (!(time < frames[count - 1])) {
    if (last == nullptr) return;
  } else {
    const int32_t frame = Animation_BinarySearch1(frames, count, time);
    previous = self->frameVertices[frame - 1];
    next = self->frameVertices[frame];
    if (previous == nullptr || next == nullptr) return;
    const float frameTime = frames[frame];
    percent = CurveTimeline_GetCurvePercent(
        curve, frame - 1, 1 - (time - frameTime) / (frames[frame - 1] - frameTime));
  }
  for (int32_t i = 0; i < n; ++i) {
    const float target =
        previous == nullptr ? last[i] : previous[i] + (next[i] - previous[i]) * percent;
    const float setupValue = setup != nullptr ? setup[i] : 0;
    if (alpha == 1) {
      if (blend == MIX_BLEND_ADD) deform[i] += target - setupValue;
      else deform[i] = target;
      continue;
    }
    switch (blend) {
      case MIX_BLEND_SETUP: deform[i] = setupValue + (target - setupValue) * alpha; break;
      case MIX_BLEND_FIRST:
      case MIX_BLEND_REPLACE: deform[i] += (target - deform[i]) * alpha; break;
      case MIX_BLEND_ADD: deform[i] += (target - setupValue) * alpha; break;
    }
  }
}

// ---- property ids and disposal ----

int32_t CurveId(const Timeline* base) {
  const auto* self = reinterpret_cast<const CurveTimeline*>(base);
  return (self->super.type << 24) + self->index;
}

int32_t DeformId(const Timeline* base) {
  const auto* self = reinterpret_cast<const DeformTimeline*>(base);
  return (TIMELINE_DEFORM << 27) + self->attachment->id + self->super.index;
}

int32_t AttachmentId(const Timeline* base) {
  return (TIMELINE_ATTACHMENT << 24) + reinterpret_cast<const AttachmentTimeline*>(base)->slotIndex;
}

int32_t TypeId(const Timeline* base) {
  return base->type << 24;
}

void CurveDispose(Timeline* base) {
  auto* self = reinterpret_cast<CurveTimeline*>(base);
  Spine_Free(self->curves);
  Spine_Free(self->frames);
  Spine_Free(self);
}

void DeformDispose(Timeline* base) {
  auto* self = reinterpret_cast<DeformTimeline*>(base);
  const int32_t frames = self->super.framesCount;
  for (int32_t i = 0; i < frames; ++i)
    Spine_Free(self->frameVertices[i]);
  Spine_Free(self->frameVertices);
  Spine_Free(self->super.curves);
  Spine_Free(self->super.frames);
  Spine_Free(self);
}

void AttachmentDispose(Timeline* base) {
  auto* self = reinterpret_cast<AttachmentTimeline*>(base);
  for (int32_t i = 0; i < self->framesCount; ++i)
    Spine_Free(self->attachmentNames[i]);
  Spine_Free(self->attachmentNames);
  Spine_Free(self->frames);
  Spine_Free(self);
}

void EventDispose(Timeline* base) {
  auto* self = reinterpret_cast<EventTimeline*>(base);
  for (int32_t i = 0; i < self->framesCount; ++i) {
    if (self->events[i] != nullptr) Event_Dispose(self->events[i]);
  }
  Spine_Free(self->events);
  Spine_Free(self->frames);
  Spine_Free(self);
}

void DrawOrderDispose(Timeline* base) {
  auto* self = reinterpret_cast<DrawOrderTimeline*>(base);
  for (int32_t i = 0; i < self->framesCount; ++i)
    Spine_Free(self->drawOrders[i]);
  Spine_Free(self->drawOrders);
  Spine_Free(self->frames);
  Spine_Free(self);
}

constexpr TimelineOps kRotateOps{RotateApply, CurveId, CurveDispose};
constexpr TimelineOps kTranslateOps{TranslateApply, CurveId, CurveDispose};
constexpr TimelineOps kScaleOps{ScaleApply, CurveId, CurveDispose};
constexpr TimelineOps kShearOps{ShearApply, CurveId, CurveDispose};
constexpr TimelineOps kColorOps{ColorApply, CurveId, CurveDispose};
constexpr TimelineOps kTwoColorOps{TwoColorApply, CurveId, CurveDispose};
constexpr TimelineOps kIkOps{IkApply, CurveId, CurveDispose};
constexpr TimelineOps kTransformOps{TransformApply, CurveId, CurveDispose};
constexpr TimelineOps kPathPositionOps{PathPositionApply, CurveId, CurveDispose};
constexpr TimelineOps kPathSpacingOps{PathSpacingApply, CurveId, CurveDispose};
constexpr TimelineOps kPathMixOps{PathMixApply, CurveId, CurveDispose};
constexpr TimelineOps kDeformOps{DeformApply, DeformId, DeformDispose};
constexpr TimelineOps kAttachmentOps{AttachmentApply, AttachmentId, AttachmentDispose};
constexpr TimelineOps kEventOps{EventApply, TypeId, EventDispose};
constexpr TimelineOps kDrawOrderOps{DrawOrderApply, TypeId, DrawOrderDispose};

void InitCurve(CurveTimeline* self, int32_t frames, int32_t type, int32_t entries,
               const TimelineOps* ops) {
  if (frames < 0) frames = 0;
  self->super.type = type;
  self->super.ops = ops;
  self->entries = entries;
  self->curves = Spine_NewArray<float>(int64_t{frames > 0 ? frames - 1 : 0} * kCurveBlockSize,
                                       kSource, __LINE__);
  self->framesCount = frames * entries;
  self->frames = Spine_NewArray<float>(int64_t{frames} * entries, kSource, __LINE__);
}

CurveTimeline* CurveTimeline_Create(int32_t frames, int32_t type, int32_t entries,
                                    const TimelineOps* ops) {
  CurveTimeline* self = Spine_New<CurveTimeline>(kSource, __LINE__);
  InitCurve(self, frames, type, entries, ops);
  return self;
}

// The number of keys of a curve timeline.
int32_t CurveFrames(const CurveTimeline* self) {
  return self->entries > 0 ? self->framesCount / self->entries : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Event lists
// ---------------------------------------------------------------------------------------------

EventList* EventList_Create(int32_t capacity) {
  EventList* list = Spine_New<EventList>(kSource, __LINE__);
  list->capacity = capacity > 0 ? capacity : 1;
  list->items = Spine_NewArray<Event*>(list->capacity, kSource, __LINE__);
  return list;
}

void EventList_Dispose(EventList* list) {
  if (list == nullptr) return;
  Spine_Free(list->items);
  Spine_Free(list);
}

void EventList_Add(EventList* list, Event* event) {
  if (list->count == list->capacity) {
    if (list->capacity > INT32_MAX / 2) Spine_AllocationFailed(UINT64_MAX);
    const int32_t capacity = list->capacity * 2;
    list->items = static_cast<Event**>(
        Spine_ReallocChecked(list->items, sizeof(Event*) * size_t(capacity), kSource, __LINE__));
    list->capacity = capacity;
  }
  list->items[list->count++] = event;
}

// ---------------------------------------------------------------------------------------------
// Animation and the frame search
// ---------------------------------------------------------------------------------------------

Animation* Animation_Create(const char* name, int32_t timelinesCount) {
  Animation* self = Spine_New<Animation>(kSource, __LINE__);
  self->name = Spine_CopyText(name, kSource, __LINE__);
  self->timelinesCount = timelinesCount > 0 ? timelinesCount : 0;
  self->timelines = Spine_NewArray<Timeline*>(self->timelinesCount, kSource, __LINE__);
  return self;
}

void Animation_Dispose(Animation* self) {
  if (self == nullptr) return;
  for (int32_t i = 0; i < self->timelinesCount; ++i) {
    if (self->timelines[i] != nullptr) Timeline_Dispose(self->timelines[i]);
  }
  Spine_Free(self->timelines);
  Spine_Free(self->name);
  Spine_Free(self);
}

int32_t Animation_BinarySearch(const float* values, int32_t length, float target, int32_t step) {
  int32_t low = 0;
  int32_t high = length / step - 2;
  if (high <= 0) return step;
  int32_t current = high >> 1;
  for (;;) {
    if (target >= values[(current + 1) * step]) low = current + 1;
    else high = current;
    if (low == high) return (low + 1) * step;
    current = (low + high) >> 1;
  }
}

int32_t Animation_BinarySearch1(const float* values, int32_t length, float target) {
  return Animation_BinarySearch(values, length, target, 1);
}

void Timeline_Apply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time,
                    EventList* events, float alpha, int32_t blend, int32_t direction) {
  timeline->ops->apply(timeline, skeleton, lastTime, time, events, alpha, blend, direction);
}

int32_t Timeline_GetPropertyId(const Timeline* timeline) {
  return timeline->ops->getPropertyId(timeline);
}

void Timeline_Dispose(Timeline* timeline) {
  timeline->ops->dispose(timeline);
}

int32_t Timeline_GetFrameCount(const Timeline* timeline) {
  switch (timeline->type) {
    case TIMELINE_ATTACHMENT: return reinterpret_cast<const AttachmentTimeline*>(timeline)->framesCount;
    case TIMELINE_EVENT: return reinterpret_cast<const EventTimeline*>(timeline)->framesCount;
    case TIMELINE_DRAWORDER: return reinterpret_cast<const DrawOrderTimeline*>(timeline)->framesCount;
    default: return CurveFrames(reinterpret_cast<const CurveTimeline*>(timeline));
  }
}

float Timeline_GetLastTime(const Timeline* timeline) {
  const int32_t count = Timeline_GetFrameCount(timeline);
  if (count == 0) return 0;
  switch (timeline->type) {
    case TIMELINE_ATTACHMENT:
      return reinterpret_cast<const AttachmentTimeline*>(timeline)->frames[count - 1];
    case TIMELINE_EVENT: return reinterpret_cast<const EventTimeline*>(timeline)->frames[count - 1];
    case TIMELINE_DRAWORDER:
      return reinterpret_cast<const DrawOrderTimeline*>(timeline)->frames[count - 1];
    default: {
      const auto* curve = reinterpret_cast<const CurveTimeline*>(timeline);
      return curve->frames[curve->framesCount - curve->entries];
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Curves
// ---------------------------------------------------------------------------------------------

namespace {

// The curve block of a gap, or null for the last key (which has no gap after it).
float* CurveBlock(CurveTimeline* self, int32_t frame) {
  if (frame < 0 || frame >= CurveFrames(self) - 1) return nullptr;
  return self->curves + int64_t{frame} * kCurveBlockSize;
}

}  // namespace

void CurveTimeline_SetStepped(CurveTimeline* self, int32_t frame) {
  if (float* block = CurveBlock(self, frame)) block[0] = CURVE_STEPPED;
}

void CurveTimeline_SetCurve(CurveTimeline* self, int32_t frame, float cx1, float cy1, float cx2,
                            float cy2) {
  float* block = CurveBlock(self, frame);
  if (block == nullptr) return;
  const float tmpx = (-cx1 * 2 + cx2) * 0.03f, tmpy = (-cy1 * 2 + cy2) * 0.03f;
  const float dddfx = ((cx1 - cx2) * 3 + 1) * 0.006f, dddfy = ((cy1 - cy2) * 3 + 1) * 0.006f;
  float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
  float dfx = cx1 * 0.3f + tmpx + dddfx * 0.16666667f;
  float dfy = cy1 * 0.3f + tmpy + dddfy * 0.16666667f;
  float x = dfx, y = dfy;
  block[0] = CURVE_BEZIER;
  for (int32_t i = 1; i < kCurveBlockSize; i += 2) {
    block[i] = x;
    block[i + 1] = y;
    dfx += ddfx;
    dfy += ddfy;
    ddfx += dddfx;
    ddfy += dddfy;
    x += dfx;
    y += dfy;
  }
}

float CurveTimeline_GetCurvePercent(const CurveTimeline* self, int32_t frame, float percent) {
  percent = percent < 0 ? 0 : (percent > 1 ? 1 : percent);
  if (frame < 0 || frame >= CurveFrames(self) - 1) return percent;
  const float* block = self->curves + int64_t{frame} * kCurveBlockSize;
  const float type = block[0];
  if (type == float{CURVE_LINEAR}) return percent;
  if (type == float{CURVE_STEPPED}) return 0;
  float x = 0;
  for (int32_t i = 1; i < kCurveBlockSize; i += 2) {
    x = block[i];
    if (x >= percent) {
      const float prevX = i == 1 ? 0 : block[i - 2];
      const float prevY = i == 1 ? 0 : block[i - 1];
      return prevY + (block[i + 1] - prevY) * (percent - prevX) / (x - prevX);
    }
  }
  const float y = block[kCurveBlockSize - 1];
  return y + (1 - y) * (percent - x) / (1 - x);
}

// ---------------------------------------------------------------------------------------------
// Creation and frame setters
// ---------------------------------------------------------------------------------------------

CurveTimeline* RotateTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_ROTATE, kRotateEntries, &kRotateOps);
}
CurveTimeline* TranslateTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_TRANSLATE, kTranslateEntries, &kTranslateOps);
}
CurveTimeline* ScaleTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_SCALE, kTranslateEntries, &kScaleOps);
}
CurveTimeline* ShearTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_SHEAR, kTranslateEntries, &kShearOps);
}
CurveTimeline* ColorTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_COLOR, kColorEntries, &kColorOps);
}
CurveTimeline* TwoColorTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_TWOCOLOR, kTwoColorEntries, &kTwoColorOps);
}
CurveTimeline* IkConstraintTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_IKCONSTRAINT, kIkEntries, &kIkOps);
}
CurveTimeline* TransformConstraintTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_TRANSFORMCONSTRAINT, kTransformEntries,
                              &kTransformOps);
}
CurveTimeline* PathConstraintPositionTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_PATHCONSTRAINTPOSITION, kPathPositionEntries,
                              &kPathPositionOps);
}
CurveTimeline* PathConstraintSpacingTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_PATHCONSTRAINTSPACING, kPathPositionEntries,
                              &kPathSpacingOps);
}
CurveTimeline* PathConstraintMixTimeline_Create(int32_t frames) {
  return CurveTimeline_Create(frames, TIMELINE_PATHCONSTRAINTMIX, kPathMixEntries, &kPathMixOps);
}

AttachmentTimeline* AttachmentTimeline_Create(int32_t frames) {
  if (frames < 0) frames = 0;
  AttachmentTimeline* self = Spine_New<AttachmentTimeline>(kSource, __LINE__);
  self->super = {TIMELINE_ATTACHMENT, &kAttachmentOps};
  self->framesCount = frames;
  self->frames = Spine_NewArray<float>(frames, kSource, __LINE__);
  self->attachmentNames = Spine_NewArray<char*>(frames, kSource, __LINE__);
  return self;
}

EventTimeline* EventTimeline_Create(int32_t frames) {
  if (frames < 0) frames = 0;
  EventTimeline* self = Spine_New<EventTimeline>(kSource, __LINE__);
  self->super = {TIMELINE_EVENT, &kEventOps};
  self->framesCount = frames;
  self->frames = Spine_NewArray<float>(frames, kSource, __LINE__);
  self->events = Spine_NewArray<Event*>(frames, kSource, __LINE__);
  return self;
}

DrawOrderTimeline* DrawOrderTimeline_Create(int32_t frames, int32_t slotsCount) {
  if (frames < 0) frames = 0;
  DrawOrderTimeline* self = Spine_New<DrawOrderTimeline>(kSource, __LINE__);
  self->super = {TIMELINE_DRAWORDER, &kDrawOrderOps};
  self->framesCount = frames;
  self->frames = Spine_NewArray<float>(frames, kSource, __LINE__);
  self->drawOrders = Spine_NewArray<int32_t*>(frames, kSource, __LINE__);
  self->slotsCount = slotsCount;
  return self;
}

DeformTimeline* DeformTimeline_Create(int32_t frames, int32_t frameVerticesCount) {
  DeformTimeline* self = Spine_New<DeformTimeline>(kSource, __LINE__);
  InitCurve(&self->super, frames, TIMELINE_DEFORM, 1, &kDeformOps);
  self->frameVerticesCount = frameVerticesCount;
  self->frameVertices = Spine_NewArray<float*>(self->super.framesCount, kSource, __LINE__);
  return self;
}

void RotateTimeline_SetFrame(CurveTimeline* self, int32_t frame, float time, float degrees) {
  float* f = self->frames + frame * kRotateEntries;
  f[0] = time;
  f[1] = degrees;
}

void TranslateTimeline_SetFrame(CurveTimeline* self, int32_t frame, float time, float x,
                                float y) {
  float* f = self->frames + frame * kTranslateEntries;
  f[0] = time;
  f[1] = x;
  f[2] = y;
}

void ColorTimeline_SetFrame(CurveTimeline* self, int32_t frame, float time, float r, float g,
                            float b, float a) {
  float* f = self->frames + frame * kColorEntries;
  f[0] = time;
  f[1] = r;
  f[2] = g;
  f[3] = b;
  f[4] = a;
}

void TwoColorTimeline_SetFrame(CurveTimeline* self, int32_t frame, float time, float r, float g,
                               float b, float a, float r2, float g2, float b2) {
  float* f = self->frames + frame * kTwoColorEntries;
  const float values[8] = {time, r, g, b, a, r2, g2, b2};
  memcpy(f, values, sizeof values);
}

void IkConstraintTimeline_SetFrame(CurveTimeline* self, int32_t frame, float time, float mix,
                                   int32_t bendDirection, int32_t compress, int32_t stretch) {
  float* f = self->frames + frame * kIkEntries;
  f[0] = time;
  f[1] = mix;
  f[2] = static_cast<float>(bendDirection);
  f[3] = compress ? 1.0f : 0.0f;
  f[4] = stretch ? 1.0f : 0.0f;
}

void TransformConstraintTimeline_SetFrame(CurveTimeline* self, int32_t frame, float time,
                                          float rotateMix, float translateMix, float scaleMix,
                                          float shearMix) {
  float* f = self->frames + frame * kTransformEntries;
  f[0] = time;
  f[1] = rotateMix;
  f[2] = translateMix;
  f[3] = scaleMix;
  f[4] = shearMix;
}

void PathConstraintPositionTimeline_SetFrame(CurveTimeline* self, int32_t frame, float time,
                                             float value) {
  float* f = self->frames + frame * kPathPositionEntries;
  f[0] = time;
  f[1] = value;
}

void PathConstraintMixTimeline_SetFrame(CurveTimeline* self, int32_t frame, float time,
                                        float rotateMix, float translateMix) {
  float* f = self->frames + frame * kPathMixEntries;
  f[0] = time;
  f[1] = rotateMix;
  f[2] = translateMix;
}

void AttachmentTimeline_SetFrame(AttachmentTimeline* self, int32_t frame, float time,
                                 const char* attachmentName) {
  self->frames[frame] = time;
  Spine_Free(self->attachmentNames[frame]);
  self->attachmentNames[frame] = Spine_CopyText(attachmentName, kSource, __LINE__);
}

void DeformTimeline_SetFrame(DeformTimeline* self, int32_t frame, float time,
                             const float* vertices) {
  self->super.frames[frame] = time;
  Spine_Free(self->frameVertices[frame]);
  self->frameVertices[frame] = nullptr;
  if (vertices == nullptr) return;
  float* copy = Spine_NewArray<float>(self->frameVerticesCount, kSource, __LINE__);
  if (self->frameVerticesCount > 0)
    memcpy(copy, vertices, sizeof(float) * size_t(self->frameVerticesCount));
  self->frameVertices[frame] = copy;
}

void DrawOrderTimeline_SetFrame(DrawOrderTimeline* self, int32_t frame, float time,
                                const int32_t* drawOrder) {
  self->frames[frame] = time;
  Spine_Free(self->drawOrders[frame]);
  self->drawOrders[frame] = nullptr;
  if (drawOrder == nullptr) return;
  int32_t* copy = Spine_NewArray<int32_t>(self->slotsCount, kSource, __LINE__);
  if (self->slotsCount > 0) memcpy(copy, drawOrder, sizeof(int32_t) * size_t(self->slotsCount));
  self->drawOrders[frame] = copy;
}

void EventTimeline_SetFrame(EventTimeline* self, int32_t frame, Event* event) {
  self->frames[frame] = event->time;
  if (self->events[frame] != nullptr) Event_Dispose(self->events[frame]);
  self->events[frame] = event;
}

}  // namespace skel
