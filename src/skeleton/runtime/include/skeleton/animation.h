// Animations and their timelines: each timeline keys one property over time and applies itself
// to a skeleton with a weight (alpha), a blend and a mix direction. The skeleton reader makes
// them; the animation state applies them.
#pragma once

#include <cstdint>

#include "skeleton/skeleton.h"

namespace skel {

enum TimelineType : int32_t {
  TIMELINE_ROTATE = 0,
  TIMELINE_TRANSLATE = 1,
  TIMELINE_SCALE = 2,
  TIMELINE_SHEAR = 3,
  TIMELINE_ATTACHMENT = 4,
  TIMELINE_COLOR = 5,
  TIMELINE_DEFORM = 6,
  TIMELINE_EVENT = 7,
  TIMELINE_DRAWORDER = 8,
  TIMELINE_IKCONSTRAINT = 9,
  TIMELINE_TRANSFORMCONSTRAINT = 10,
  TIMELINE_PATHCONSTRAINTPOSITION = 11,
  TIMELINE_PATHCONSTRAINTSPACING = 12,
  TIMELINE_PATHCONSTRAINTMIX = 13,
  TIMELINE_TWOCOLOR = 14,
};

enum MixBlend : int32_t {
  MIX_BLEND_SETUP = 0,    // start from the setup value
  MIX_BLEND_FIRST = 1,    // lerp from the current value; the first layer
  MIX_BLEND_REPLACE = 2,  // lerp from the current value
  MIX_BLEND_ADD = 3,      // add to the current value
};

enum MixDirection : int32_t { MIX_DIRECTION_IN = 0, MIX_DIRECTION_OUT = 1 };

enum CurveType : int32_t { CURVE_LINEAR = 0, CURVE_STEPPED = 1, CURVE_BEZIER = 2 };
constexpr int32_t kCurveBlockSize = 19;  // type, then 9 sampled (x, y) points

// Events collected by applies. It grows past its first capacity, so no event of an apply is
// lost; the events are borrowed from their timelines.
struct EventList {
  int32_t count;
  int32_t capacity;
  Event** items;
};
EventList* EventList_Create(int32_t capacity);
void EventList_Dispose(EventList* list);
void EventList_Add(EventList* list, Event* event);

struct Timeline;
struct TimelineOps {
  void (*apply)(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time,
                EventList* events, float alpha, int32_t blend, int32_t direction);
  int32_t (*getPropertyId)(const Timeline* timeline);
  void (*dispose)(Timeline* timeline);
};

struct Timeline {
  int32_t type;  // TimelineType
  const TimelineOps* ops;
};

// Rotate, translate, scale, shear, colour, two-colour, IK, transform and the three path kinds.
// Frames hold per key the key's time followed by its values (entries floats); times ascend.
struct CurveTimeline {
  Timeline super;
  float* curves;        // (frame count - 1) blocks of kCurveBlockSize, zeroed (linear)
  int32_t framesCount;  // floats in frames: frame count x entries
  float* frames;
  int32_t entries;
  int32_t index;        // bone, slot or constraint index
};

// A curve timeline over a slot's deform values: frames hold only times; super.index is the slot.
struct DeformTimeline {
  CurveTimeline super;
  int32_t frameVerticesCount;  // floats per frame
  float** frameVertices;       // one owned array (or null) per frame
  VertexAttachment* attachment;
};

struct AttachmentTimeline {
  Timeline super;
  int32_t framesCount;
  float* frames;            // times
  int32_t slotIndex;
  char** attachmentNames;   // one owned name or null per frame
};

struct EventTimeline {
  Timeline super;
  int32_t framesCount;
  float* frames;   // times
  Event** events;  // one owned event per frame
};

struct DrawOrderTimeline {
  Timeline super;
  int32_t framesCount;
  float* frames;         // times
  int32_t** drawOrders;  // one owned array of slot indices (or null: setup order) per frame
  int32_t slotsCount;
};

struct Animation {
  char* name;
  float duration;  // seconds
  int32_t timelinesCount;
  Timeline** timelines;
};

Animation* Animation_Create(const char* name, int32_t timelinesCount);
void Animation_Dispose(Animation* animation);
// The float index of the first frame whose time exceeds target (the last frame when none does).
int32_t Animation_BinarySearch(const float* values, int32_t length, float target, int32_t step);
int32_t Animation_BinarySearch1(const float* values, int32_t length, float target);

void Timeline_Apply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time,
                    EventList* events, float alpha, int32_t blend, int32_t direction);
int32_t Timeline_GetPropertyId(const Timeline* timeline);
void Timeline_Dispose(Timeline* timeline);
// The number of keys of any timeline, and the time of its last key (0 without keys).
int32_t Timeline_GetFrameCount(const Timeline* timeline);
float Timeline_GetLastTime(const Timeline* timeline);

// Curves (frame is the gap between key frame and frame + 1; the last key has none).
void CurveTimeline_SetStepped(CurveTimeline* timeline, int32_t frame);
void CurveTimeline_SetCurve(CurveTimeline* timeline, int32_t frame, float cx1, float cy1,
                            float cx2, float cy2);
float CurveTimeline_GetCurvePercent(const CurveTimeline* timeline, int32_t frame, float percent);

CurveTimeline* RotateTimeline_Create(int32_t frames);
CurveTimeline* TranslateTimeline_Create(int32_t frames);
CurveTimeline* ScaleTimeline_Create(int32_t frames);
CurveTimeline* ShearTimeline_Create(int32_t frames);
CurveTimeline* ColorTimeline_Create(int32_t frames);
CurveTimeline* TwoColorTimeline_Create(int32_t frames);
CurveTimeline* IkConstraintTimeline_Create(int32_t frames);
CurveTimeline* TransformConstraintTimeline_Create(int32_t frames);
CurveTimeline* PathConstraintPositionTimeline_Create(int32_t frames);
CurveTimeline* PathConstraintSpacingTimeline_Create(int32_t frames);
CurveTimeline* PathConstraintMixTimeline_Create(int32_t frames);
AttachmentTimeline* AttachmentTimeline_Create(int32_t frames);
EventTimeline* EventTimeline_Create(int32_t frames);
DrawOrderTimeline* DrawOrderTimeline_Create(int32_t frames, int32_t slotsCount);
DeformTimeline* DeformTimeline_Create(int32_t frames, int32_t frameVerticesCount);

void RotateTimeline_SetFrame(CurveTimeline* timeline, int32_t frame, float time, float degrees);
// Also for scale and shear.
void TranslateTimeline_SetFrame(CurveTimeline* timeline, int32_t frame, float time, float x,
                                float y);
void ColorTimeline_SetFrame(CurveTimeline* timeline, int32_t frame, float time, float r, float g,
                            float b, float a);
void TwoColorTimeline_SetFrame(CurveTimeline* timeline, int32_t frame, float time, float r,
                               float g, float b, float a, float r2, float g2, float b2);
void IkConstraintTimeline_SetFrame(CurveTimeline* timeline, int32_t frame, float time, float mix,
                                   int32_t bendDirection, int32_t compress, int32_t stretch);
void TransformConstraintTimeline_SetFrame(CurveTimeline* timeline, int32_t frame, float time,
                                          float rotateMix, float translateMix, float scaleMix,
                                          float shearMix);
// Also for spacing.
void PathConstraintPositionTimeline_SetFrame(CurveTimeline* timeline, int32_t frame, float time,
                                             float value);
void PathConstraintMixTimeline_SetFrame(CurveTimeline* timeline, int32_t frame, float time,
                                        float rotateMix, float translateMix);
void AttachmentTimeline_SetFrame(AttachmentTimeline* timeline, int32_t frame, float time,
                                 const char* attachmentName);
void DeformTimeline_SetFrame(DeformTimeline* timeline, int32_t frame, float time,
                             const float* vertices);
void DrawOrderTimeline_SetFrame(DrawOrderTimeline* timeline, int32_t frame, float time,
                                const int32_t* drawOrder);
// Takes the event; its time becomes the frame's.
void EventTimeline_SetFrame(EventTimeline* timeline, int32_t frame, Event* event);

}  // namespace skel
