// Instances: bounding box, time-line record, the pass counter and the id counter.
#include "room/instance.h"

#include <algorithm>

#include "room/object.h"
#include "sprite/sprite.h"

namespace {

int64_t g_passCounter = 0;
int64_t g_motionStep = 0;
int32_t g_lastId = 100000;

}  // namespace

int32_t Instance_CoordToInt(double value) {
  const int64_t whole = Real_TruncateToInt64(value);
  return static_cast<int32_t>(std::clamp<int64_t>(whole, INT32_MIN, INT32_MAX));
}

int64_t& Instance_PassCounter() {
  return g_passCounter;
}

int64_t& Instance_MotionStepCounter() {
  return g_motionStep;
}

int32_t& Instance_LastId() {
  return g_lastId;
}

CInstance::CInstance(int32_t instanceId, int32_t object, double px, double py)
    : KZObjectBase(OBJECT_INSTANCE), id(instanceId), objectIndex(object), x(px), y(py) {
  xPrevious = px;
  yPrevious = py;
  for (int32_t& a : alarm)
    a = -1;
  creationPass = g_passCounter;
  creationStep = g_motionStep;
}

void CInstance::MoveTo(double nx, double ny) {
  x = nx;
  y = ny;
  instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
}

CInstance::~CInstance() {
  Object_RemoveInstance(this);
}

int32_t CInstance::CollisionSprite() const {
  if (Sprite_Exists(maskIndex)) return maskIndex;
  if (Sprite_Exists(spriteIndex)) return spriteIndex;
  return -1;
}

void CInstance::ComputeBoundingBox() {
  if ((instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) == 0) return;
  instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  const CSprite* sprite = Sprite_Get(CollisionSprite());
  const int32_t ix = Instance_CoordToInt(x);
  const int32_t iy = Instance_CoordToInt(y);
  if (sprite == nullptr) {
    bboxLeft = bboxRight = ix;
    bboxTop = bboxBottom = iy;
    return;
  }
  // In 64 bits, so an instance at the edge of the range cannot overflow its box.
  const int64_t left = int64_t{ix} - sprite->xOrigin;
  const int64_t top = int64_t{iy} - sprite->yOrigin;
  bboxLeft = Instance_CoordToInt(static_cast<double>(left));
  bboxTop = Instance_CoordToInt(static_cast<double>(top));
  bboxRight = Instance_CoordToInt(static_cast<double>(left + sprite->width - 1));
  bboxBottom = Instance_CoordToInt(static_cast<double>(top + sprite->height - 1));
}

InstanceTimeLine& CInstance::TimeLineRecord() {
  if (!timeLine) timeLine = std::make_unique<InstanceTimeLine>();
  return *timeLine;
}
