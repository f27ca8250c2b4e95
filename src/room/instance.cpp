// Instances: construction as collectable objects, unlinking, object change and copy, the
// built-in field setters with their couplings, motion, bounding box, time-line record, the pass
// counter and the id counter.
#include "room/instance.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "room/collision_tree.h"
#include "room/instance_lists.h"
#include "room/object.h"
#include "room/room.h"
#include "room/skeleton.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "sprite/sprite.h"

namespace {

int64_t g_passCounter = 0;
int64_t g_motionStep = 0;
int32_t g_lastId = 100000;
InstanceListHooks g_listHooks;
InstanceSequenceHooks g_sequenceHooks;

constexpr float kPi = 3.14159265358979f;

// A value within 0.0001 of a whole number becomes that number (keeps 90 degrees exact).
float Snap(float value) {
  const float whole = std::round(value);
  return std::fabs(value - whole) < 0.0001f ? whole : value;
}

}  // namespace

RoomSkeletonHooks& Room_SkeletonHooks() {
  static RoomSkeletonHooks hooks;
  return hooks;
}

InstanceListHooks& Instance_ListHooks() {
  return g_listHooks;
}

InstanceSequenceHooks& Instance_SequenceHooks() {
  return g_sequenceHooks;
}

int32_t Instance_CoordToInt(double value) {
  const int64_t whole = Real_TruncateToInt64(value);
  return static_cast<int32_t>(std::clamp<int64_t>(whole, INT32_MIN, INT32_MAX));
}

int64_t& Instance_PassCounter() {
  return g_passCounter;
}

int32_t& Instance_NewSequenceOwner() {
  static int32_t owner = -1;
  return owner;
}

int64_t& Instance_MotionStepCounter() {
  return g_motionStep;
}

int32_t& Instance_LastId() {
  return g_lastId;
}

CInstance::CInstance(int32_t instanceId, int32_t object, double px, double py, bool addToObjectList)
    : KZObjectBase(0, VALUE_UNSET), x(px), y(py) {
  type = OBJECT_INSTANCE;
  for (int32_t& a : alarm)
    a = -1;
  creationPass = g_passCounter;
  creationStep = g_motionStep;
  SetObjectIndex(object, addToObjectList);
  id = instanceId;
  xPrevious = xStart = px;
  yPrevious = yStart = py;
  UpdateSimpleDrawFlag();
  // A playing sequence that makes the instance drives it from before its Create event.
  if (Instance_NewSequenceOwner() >= 0) {
    instanceFlags |= INSTANCE_FLAG_IN_SEQUENCE_MEMBER;
    sequenceInstance = Instance_NewSequenceOwner();
  }
  GC_RegisterNewObject(this);
  // Under the object runtime every instance shares the "[[Instance]]" prototype.
  if (Object_Hooks().objectRuntime) {
    prototype = JS_InstancePrototype();
    GC_WriteBarrier(this, prototype);
  }
}

CInstance::~CInstance() {
  // The body goes on the main thread (room end, purge, GC_RemoveRoot); a freeing thread must
  // never find one, since the world is not its to touch.
  assert(physicsObject == nullptr);
  FreeSkeletonAnimation();
  Room_ForgetInstanceId(this);
  if (!unlinked_) Unlink();
  if (tableSlot >= 0) {
    // Deleted outside a collection (collector off, a stand-in): the slot goes back here.
    GC_ForgetObject(this);
    ObjectTable_ReleaseSlot(tableSlot);
    tableSlot = -1;
  }
}

void CInstance::Unlink() {
  unlinked_ = true;
  if (g_listHooks.leaveFrameLists != nullptr) g_listHooks.leaveFrameLists(this);
  CollisionTree_RemoveInstance(this);
  Object_RemoveInstance(this);
  if (previousObject >= 0) {
    // Still listed under the object it had before a change that was never flushed.
    const int32_t now = objectIndex;
    objectIndex = previousObject;
    Object_RemoveInstance(this);
    objectIndex = now;
    previousObject = -1;
  }
}

void CInstance::ClearWeakRefs() {
  if (!unlinked_) Unlink();
  FreeSkeletonAnimation();
  KZObjectBase::ClearWeakRefs();
}

void CInstance::SetObjectIndex(int32_t object, bool addToObjectList) {
  CollisionTree_RemoveInstance(this);
  Object_RemoveInstance(this);
  objectIndex = object == -1 ? 0 : object;
  const CObjectGM* def = Object_Get(object);
  if (def == nullptr) return;
  if (addToObjectList) Object_AddInstance(this);
  depth = static_cast<float>(def->depth);
  TakeObjectFields(*def);
  MarkMoved();
}

void CInstance::TakeObjectFields(const CObjectGM& def) {
  maskIndex = def.maskIndex;
  SetFlag(INSTANCE_FLAG_SOLID, (def.flags & OBJECT_DEF_SOLID) != 0);
  SetFlag(INSTANCE_FLAG_VISIBLE, (def.flags & OBJECT_DEF_VISIBLE) != 0);
  SetFlag(INSTANCE_FLAG_PERSISTENT, (def.flags & OBJECT_DEF_PERSISTENT) != 0);
  SetSpriteIndex(def.spriteIndex);
}

void CInstance::ChangeObject(int32_t object) {
  if ((instanceFlags & INSTANCE_FLAG_OBJECT_CHANGE) == 0) {
    instanceFlags |= INSTANCE_FLAG_OBJECT_CHANGE;
    if (g_listHooks.queueObjectChange != nullptr) g_listHooks.queueObjectChange(this);
  }
  if (previousObject < 0) previousObject = objectIndex;
  // The new object decides afresh whether the tree keeps it (MarkMoved below).
  CollisionTree_RemoveInstance(this);
  // As SetObjectIndex without the lists: the instance stays on its old object's list until the
  // frame relinks it.
  objectIndex = object == -1 ? 0 : object;
  const CObjectGM* def = Object_Get(object);
  if (def != nullptr) {
    TakeObjectFields(*def);
    // With layers the instance keeps its depth (and layer); without, it takes the object's.
    if (!Room_GameHasLayers()) SetDepth(static_cast<float>(def->depth));
    CRoom* room = Room_Current();
    if (def->physics && room != nullptr && room->physicsWorld) {
      if (physicsObject != nullptr && Room_PhysicsHooks().deleteInstancePhysics != nullptr)
        Room_PhysicsHooks().deleteInstancePhysics(this);
      CreatePhysicsFixture(room);
    }
  }
  MarkMoved();
}

void CInstance::RelinkObject() {
  instanceFlags &= ~INSTANCE_FLAG_OBJECT_CHANGE;
  if (unlinked_) return;
  if (previousObject >= 0) {
    const int32_t now = objectIndex;
    objectIndex = previousObject;
    Object_RemoveInstance(this);
    objectIndex = now;
    previousObject = -1;
  }
  Object_RemoveInstance(this);  // a change back to the old object must not list it twice
  // A deactivated instance stands in no object list: its reactivation lists it.
  if ((instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0) return;
  Object_AddInstance(this);
  CRoom* room = Room_Current();
  if (room != nullptr && (instanceFlags & INSTANCE_FLAG_DEACTIVATED) == 0 &&
      room->HasInstance(this)) {
    room->DetachInstance(this);
    room->InsertInstanceByDepth(this);
  }
}

void CInstance::CopyFrom(const CInstance& source, bool addToObjectList) {
  Object_RemoveInstance(this);
  id = source.id;
  spriteIndex = source.spriteIndex;
  imageIndex = source.imageIndex;
  imageSpeed = source.imageSpeed;
  sequenceHead = source.sequenceHead;
  sequencePreviousHead = source.sequencePreviousHead;
  sequenceDirection = source.sequenceDirection;
  xScale = source.xScale;
  yScale = source.yScale;
  angle = source.angle;
  alpha = source.alpha;
  blend = source.blend;
  maskIndex = source.maskIndex;
  depth = source.depth;
  x = source.x;
  y = source.y;
  xStart = source.xStart;
  yStart = source.yStart;
  xPrevious = source.xPrevious;
  yPrevious = source.yPrevious;
  direction = source.direction;
  speed = source.speed;
  friction = source.friction;
  gravityDirection = source.gravityDirection;
  gravity = source.gravity;
  hspeed = source.hspeed;
  vspeed = source.vspeed;
  bboxLeft = source.bboxLeft;
  bboxTop = source.bboxTop;
  bboxRight = source.bboxRight;
  bboxBottom = source.bboxBottom;
  objectIndex = source.objectIndex;
  if (addToObjectList) Object_AddInstance(this);
  std::copy(std::begin(source.alarm), std::end(source.alarm), std::begin(alarm));
  // The variables: a fresh map of copies (strings shared by count, arrays by reference as a
  // plain assignment copies them).
  KZObjectBase_FreeVariables(this, false, nullptr);
  CopyVariablesFrom(const_cast<CInstance*>(&source));
  // The whole flag word, except the pending-list, deactivated-list and tree membership that are
  // the source's own; a stale box of the source makes this one stale and moved.
  instanceFlags = source.instanceFlags & ~(INSTANCE_FLAG_OBJECT_CHANGE | INSTANCE_FLAG_IN_TREE |
                                           INSTANCE_FLAG_IN_DEACTIVATED_LIST);
  if ((instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0) MarkMoved();
  pathIndex = source.pathIndex;
  pathPosition = std::clamp(source.pathPosition, 0.0f, 1.0f);
  pathPositionPrevious = source.pathPositionPrevious;
  pathSpeed = source.pathSpeed;
  pathScale = source.pathScale;
  pathOrientation = source.pathOrientation;
  pathEndAction = source.pathEndAction;
  if (source.timeLine) TimeLineRecord() = *source.timeLine;
  layer = source.layer;
  // The skeleton state is copied (tracks, skin, attachments, last pose), never shared.
  FreeSkeletonAnimation();
  if (source.skeleton != nullptr && Room_SkeletonHooks().copy != nullptr)
    skeleton = Room_SkeletonHooks().copy(*source.skeleton);
  skeletonFrames = source.skeletonFrames;
}

CSkeletonInstance* CInstance::GetSkeletonAnimation() {
  if (skeleton != nullptr) return skeleton;
  const CSprite* sprite = Sprite_Get(spriteIndex);
  if (sprite == nullptr || sprite->kind != SPRITE_KIND_SKELETON ||
      Room_SkeletonHooks().create == nullptr)
    return nullptr;
  skeleton = Room_SkeletonHooks().create(*sprite);
  return skeleton;
}

void CInstance::FreeSkeletonAnimation() {
  CSkeletonInstance* state = skeleton;
  skeleton = nullptr;
  skeletonFrames = 0.0f;
  if (state != nullptr && Room_SkeletonHooks().destroy != nullptr)
    Room_SkeletonHooks().destroy(state);
}

// ---------------------------------------------------------------------------
// Built-in field setters

void CInstance::MarkMoved() {
  instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
  CollisionTree_MarkMoved(this);
}

void CInstance::SetSolid(bool on) {
  if (on) {
    instanceFlags |= INSTANCE_FLAG_SOLID;
    MarkMoved();
    return;
  }
  instanceFlags &= ~INSTANCE_FLAG_SOLID;
  const CObjectGM* def = Object_Get(objectIndex);
  const bool kept = CollisionTree_AllInstances() ||
                    (def != nullptr && (def->flags & OBJECT_DEF_IN_TREE_FLAGS) != 0);
  if (!kept) CollisionTree_RemoveInstance(this);
}

void CInstance::SetPosition(double nx, double ny) {
  if (nx == x && ny == y) return;
  x = nx;
  y = ny;
  MarkMoved();
}

void CInstance::MoveTo(double nx, double ny) {
  SetPosition(nx, ny);
}

void CInstance::SetHSpeed(double value) {
  if (value == hspeed) return;
  hspeed = value;
  ComputeSpeedDirection();
}

void CInstance::SetVSpeed(double value) {
  if (value == vspeed) return;
  vspeed = value;
  ComputeSpeedDirection();
}

void CInstance::SetSpeed(float value) {
  if (value == speed) return;
  speed = value;
  ComputeHVSpeed();
}

void CInstance::SetDirection(float value) {
  float d = std::fmod(value, 360.0f);
  if (d < 0.0f) d += 360.0f;
  direction = d;
  ComputeHVSpeed();
}

void CInstance::SetImageXScale(float value) {
  SetTransform(xScale, value);
}

void CInstance::SetImageYScale(float value) {
  SetTransform(yScale, value);
}

void CInstance::SetImageAngle(float value) {
  SetTransform(angle, value);
}

void CInstance::SetTransform(float& field, float value) {
  if (value == field) return;
  field = value;
  UpdateSimpleDrawFlag();
  MarkMoved();
}

void CInstance::SetImageBlend(uint32_t value) {
  blend = value;
  UpdateSimpleDrawFlag();
}

void CInstance::SetImageAlpha(float value) {
  alpha = value;
  UpdateSimpleDrawFlag();
}

void CInstance::UpdateSimpleDrawFlag() {
  SetFlag(INSTANCE_FLAG_SIMPLE_DRAW,
          xScale == 1.0f && yScale == 1.0f && angle == 0.0f && blend == 0xFFFFFF && alpha == 1.0f);
}

void CInstance::SetImageIndex(float value) {
  float head = 0.0f;
  if (g_sequenceHooks.frameAt != nullptr &&
      g_sequenceHooks.frameAt(spriteIndex, value, &imageIndex, &head)) {
    sequenceHead = sequencePreviousHead = head;
    return;
  }
  imageIndex = value;
}

void CInstance::SetSpriteIndex(int32_t index) {
  if (index == spriteIndex) return;
  spriteIndex = index;
  // The next need makes a state for the new sprite.
  FreeSkeletonAnimation();
  const CSprite* sprite = Sprite_Get(index);
  const int32_t count = sprite != nullptr ? sprite->frameCount : 0;
  if (static_cast<int64_t>(imageIndex) >= count) SetImageIndex(0.0f);
  MarkMoved();
}

void CInstance::SetMaskIndex(int32_t index) {
  if (index == maskIndex) return;
  maskIndex = index;
  MarkMoved();
}

void CInstance::SetDepth(float value) {
  depth = value;
  if (g_listHooks.queueDepthChange != nullptr) g_listHooks.queueDepthChange(this);
}

void CInstance::SetDeactivated(bool deactivated) {
  const bool was = (instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
  if (was && !deactivated) MarkMoved();
  SetFlag(INSTANCE_FLAG_DEACTIVATED, deactivated);
  if (was != deactivated) Room_MarkSnapshotsStale();
}

void CInstance::SetAlarm(int32_t index, int32_t value) {
  if (static_cast<uint32_t>(index) < static_cast<uint32_t>(INSTANCE_ALARM_COUNT))
    alarm[index] = value;
}

int32_t CInstance::GetAlarm(int32_t index) const {
  return static_cast<uint32_t>(index) < static_cast<uint32_t>(INSTANCE_ALARM_COUNT) ? alarm[index]
                                                                                    : -1;
}

double CInstance::GetImageNumber() {
  const CSprite* sprite = Sprite_Get(spriteIndex);
  if (sprite == nullptr) return 0.0;
  if (sprite->kind == SPRITE_KIND_SKELETON && Room_SkeletonHooks().frameCount != nullptr) {
    CSkeletonInstance* state = GetSkeletonAnimation();
    return state != nullptr ? Room_SkeletonHooks().frameCount(state, sprite) : 0.0;
  }
  return sprite->frameCount;
}

float CInstance::GetImageIndex() {
  if (skeleton == nullptr) return imageIndex;
  // Another animation was set: the index keeps its place in proportion.
  const float count = static_cast<float>(GetImageNumber());
  if (count != skeletonFrames) {
    if (count > 0.0f && skeletonFrames > 0.0f) {
      const float ratio = count / skeletonFrames;
      imageIndex *= ratio;
      if (Room_SkeletonHooks().rescaleLastFrame != nullptr && skeleton != nullptr)
        Room_SkeletonHooks().rescaleLastFrame(skeleton, ratio);
    }
    skeletonFrames = count;
  }
  return imageIndex;
}

void CInstance::DrawSprite() {
  CSprite* sprite = Sprite_Get(spriteIndex);
  if (sprite == nullptr) return;
  CSprite::InstanceView view;
  view.instance = this;
  view.imageIndex = GetImageIndex();
  view.x = static_cast<float>(x);
  view.y = static_cast<float>(y);
  view.xscale = xScale;
  view.yscale = yScale;
  view.angle = angle;
  view.blend = blend;
  view.alpha = alpha;
  if ((instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW) != 0) {
    sprite->DrawInstanceSimple(view);
  } else {
    sprite->DrawInstance(view);
  }
}

void CInstance::CreatePhysicsFixture(CRoom* room) {
  const CObjectGM* def = Object_Get(objectIndex);
  if (def == nullptr || !def->physics || !Sprite_Exists(spriteIndex) || room == nullptr ||
      !room->physicsWorld || Room_PhysicsHooks().createInstanceBody == nullptr)
    return;
  Room_PhysicsHooks().createInstanceBody(this, room);
}

// ---------------------------------------------------------------------------
// Motion (single precision, as the fields are)

void CInstance::ComputeHVSpeed() {
  const float r = direction * kPi / 180.0f;
  hspeed = Snap(std::cos(r) * speed);
  vspeed = Snap(-(std::sin(r) * speed));
  MarkMoved();
}

void CInstance::ComputeSpeedDirection() {
  const float h = static_cast<float>(hspeed);
  const float v = static_cast<float>(vspeed);
  if (h == 0.0f) {
    direction = v > 0.0f ? 270.0f : v < 0.0f ? 90.0f : 0.0f;
  } else {
    const float a = std::atan2(v, h) * 180.0f / kPi;
    direction = a <= 0.0f ? -a : 360.0f - a;
  }
  direction = std::fmod(Snap(direction), 360.0f);
  speed = Snap(std::sqrt(h * h + v * v));
  MarkMoved();
}

void CInstance::AddMotion(float dir, float length) {
  const float r = dir * kPi / 180.0f;
  hspeed += std::cos(r) * length;
  vspeed -= std::sin(r) * length;
  ComputeSpeedDirection();
}

void CInstance::ApplyFrictionGravity() {
  if (friction != 0.0f) {
    const float s = speed;
    const float n = s > 0.0f ? s - friction : s + friction;
    if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {
      speed = 0.0f;
      ComputeHVSpeed();
    } else if (s != 0.0f && n != s) {
      speed = n;
      ComputeHVSpeed();
    }
  }
  if (gravity != 0.0f) {
    const float r = gravityDirection * kPi / 180.0f;
    hspeed += std::cos(r) * gravity;
    vspeed -= std::sin(r) * gravity;
    ComputeSpeedDirection();
  }
}

InstanceTimeLine& CInstance::TimeLineRecord() {
  if (!timeLine) timeLine = std::make_unique<InstanceTimeLine>();
  return *timeLine;
}
