// Game instances: collectable script objects (object type 1) whose built-in fields are plain
// members with setters that keep the couplings (speed and direction with hspeed and vspeed, the
// plain-drawing flag with scales, angle, blend and alpha, the stale bounding box with position,
// sprite and mask), linked on their object's list and on their room's active list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "runtime/object.h"
#include "runtime/services.h"

// Flag word bits (INSTANCE_FLAG_DELETED and INSTANCE_FLAG_DEACTIVATED are the runtime's).
constexpr uint32_t INSTANCE_FLAG_CREATED = 0x4;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_FLAG_SOLID = 0x20;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_FLAG_DESTROYED = 0x80;  // its Destroy has run (or is running)
constexpr uint32_t INSTANCE_FLAG_CARRIED = 0x100;   // carried over from the previous room
constexpr uint32_t INSTANCE_FLAG_MASK_PER_FRAME = 0x200;  // the mask sprite is precise (masks follow the frame)
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOPS = 0x1000;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000;
constexpr uint32_t INSTANCE_FLAG_SIMPLE_DRAW = 0x4000;  // scales 1, angle 0, white, opaque
constexpr uint32_t INSTANCE_FLAG_IN_TREE = 0x8000;       // in the collision tree
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE = 0x30000;
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE_MEMBER = 0x20000;  // the bit in_sequence reads
constexpr uint32_t INSTANCE_FLAG_OBJECT_CHANGE = 0x40000;
constexpr uint32_t INSTANCE_FLAG_IN_DEACTIVATED_LIST = 0x80000;  // held by the deactivated list
// The box came from the skeleton's bounding boxes at the last refresh (precise tests then ask
// the skeleton's polygons).
constexpr uint32_t INSTANCE_FLAG_SKELETON_BOX = 0x100000;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// The time-line part of an instance's extra record, made on first use.
struct InstanceTimeLine {
  int32_t index = -1;  // -1: none
  float prevPosition = 0.0f;
  float position = 0.0f;
  float speed = 1.0f;
};

struct CRoom;
class CObjectGM;
class CPhysicsObject;
class CSkeletonInstance;
struct ObjectInstanceNode;
class IBuffer;

// What an instance asks of the frame loop's pending lists (the host installs them; each may
// stay null): leave every list, join the object-change list, join the depth-change list.
struct InstanceListHooks {
  void (*leaveFrameLists)(CInstance* instance) = nullptr;
  void (*queueObjectChange)(CInstance* instance) = nullptr;
  void (*queueDepthChange)(CInstance* instance) = nullptr;
};
InstanceListHooks& Instance_ListHooks();

// Invariants: an instance on its object's list has objectIndex naming that object; once
// Unlink has run it is on no object list and no pending list, and only the room's own list
// operations may link it again.
struct CInstance : KZObjectBase {
  // A new instance with a collector table slot, the defaults, and the object's sprite, mask,
  // depth and flags (joining the object's list when asked).
  CInstance(int32_t instanceId, int32_t object, double px, double py, bool addToObjectList = false);
  // Unlinks when that has not happened yet and gives the table slot back; the collector deletes
  // unlinked instances, so this never touches a list of another thread.
  ~CInstance() override;

  // The collector's pre-free step: unlinked from the pending and object lists, then weak
  // references cleared.
  void ClearWeakRefs() override;
  // Leaves the pending lists and its object's list (the room calls it when it lets go).
  void Unlink();
  bool IsUnlinked() const { return unlinked_; }

  // Lifecycle operations on the object.
  void SetObjectIndex(int32_t object, bool addToObjectList);
  // instance_change: the object now, the lists when the frame flushes its object-change list.
  void ChangeObject(int32_t object);
  // The flush of an object change: leaves the old object's list, joins the new one's.
  void RelinkObject();
  // instance_copy: fields, variables, alarms, flags and the time-line record of the source
  // (the id too: the caller puts its own back).
  void CopyFrom(const CInstance& source, bool addToObjectList);

  // Setters of the built-in fields. Equal values change nothing, so no flag goes stale.
  void SetPosition(double nx, double ny);
  void SetHSpeed(double value);
  void SetVSpeed(double value);
  void SetSpeed(float value);
  void SetDirection(float value);
  void SetImageXScale(float value);
  void SetImageYScale(float value);
  void SetImageAngle(float value);
  void SetImageBlend(uint32_t value);
  void SetImageAlpha(float value);
  void UpdateSimpleDrawFlag();
  void SetSpriteIndex(int32_t index);
  // A sprite that carries its own sequence with frames wraps the value by its frame keys and
  // moves the sequence's head to the matching place in them; any other takes the value as is.
  void SetImageIndex(float value);
  void SetMaskIndex(int32_t index);
  // A depth write: stored, and the instance queued for the frame's depth-change flush.
  void SetDepth(float value);
  void SetDeactivated(bool deactivated);
  void SetVisible(bool on) { SetFlag(INSTANCE_FLAG_VISIBLE, on); }
  // Solid instances are kept in the spatial tree: setting queues the instance for it, clearing
  // takes it out unless its object or an all-instances query keeps it there.
  void SetSolid(bool on);
  void SetPersistent(bool on) { SetFlag(INSTANCE_FLAG_PERSISTENT, on); }
  // Alarms 0 to 11; other indices read -1 and ignore writes.
  void SetAlarm(int32_t index, int32_t value);
  int32_t GetAlarm(int32_t index) const;
  // The image index; for a skeleton sprite whose animation's frame count changed since the last
  // read, the index (and the state's last posed frame) first scale by new / old.
  float GetImageIndex();
  // The instance's skeleton state, made on first need while its sprite is a skeleton sprite;
  // null for any other sprite.
  CSkeletonInstance* GetSkeletonAnimation();
  // The skeleton state is given up (a sprite change, a copy, the instance's end).
  void FreeSkeletonAnimation();
  // Path positions are kept within 0..1; the end action and time line as given.
  void SetPathPosition(float value) { pathPosition = std::clamp(value, 0.0f, 1.0f); }
  void SetPathPositionPrevious(float value) {
    pathPositionPrevious = std::clamp(value, 0.0f, 1.0f);
  }
  void SetPathEndAction(int32_t action) { pathEndAction = action; }
  void SetTimelineIndex(int32_t index) { TimeLineRecord().index = index; }
  // The sprite's frame count; 0 without a sprite. A skeleton sprite's is its animation's
  // (track 0 at the sprite's rate), which need not be whole.
  double GetImageNumber();
  // Draws the instance's sprite (not its mask) at its place, image index, scales, angle, blend
  // and alpha; instances flagged as plain take the simple form. Nothing without a sprite.
  void DrawSprite();

  // The saved record: typed buffer values in the format's field order (the box recomputed
  // first when stale), then the variables. LoadState reads it back into an instance the room
  // loader made, keeping its on-layer bit and joining the object's list when asked and the
  // record is not deactivated; false when the record ends early or its variable count cannot
  // fit in the bytes left.
  bool SaveState(IBuffer& buffer);
  bool LoadState(IBuffer& buffer, bool addToObjectList);

  // Asks the room's physics world for a body built from the object's physics properties and the
  // instance's scales; nothing without a physics object, sprite, room or world.
  void CreatePhysicsFixture(CRoom* room);

  // Motion: hspeed and vspeed from speed and direction, and back; motion_add; the step's
  // friction then gravity.
  void ComputeHVSpeed();
  void ComputeSpeedDirection();
  void AddMotion(float dir, float length);

  // Recomputes the bounding box from the mask sprite's box, origin, the scales and the angle
  // when flag bit 3 is set; without a mask sprite the box is the truncated position. Bit 9
  // follows the sprite's precise collision kind. With updateTree the spatial tree then takes the box
  // (CollisionTree_UpdateInstance), whether or not it had to be recomputed.
  void ComputeBoundingBox(bool updateTree = false);
  // The mask sprite (the mask when one is set, else the sprite) when it exists; -1 otherwise.
  int32_t CollisionSprite() const;
  bool HasSpriteOrMask() const { return CollisionSprite() >= 0; }
  // The box came from the skeleton at its last refresh.
  bool SkeletonBox() const { return (instanceFlags & INSTANCE_FLAG_SKELETON_BOX) != 0; }

  // Collision tests against a point, a rectangle, the ellipse inscribed in a rectangle, a
  // segment and another instance: the integer box first, then the rotated box for sprites of
  // the rotated-rectangle kind (and for precise tests of precise sprites), then, for precise
  // tests of precise sprites, the sprite's mask tests. An instance marked for deletion, or
  // without a mask sprite that has frames, is never hit.
  bool CollisionPoint(float px, float py, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionInstance(CInstance* other, bool precise, bool refreshBoxes);

  // Time-line accessors: position and speed read -1 without a record; setting a position makes
  // the record.
  float GetTimelinePosition() const { return timeLine ? timeLine->position : -1.0f; }
  float GetTimelineSpeed() const { return timeLine ? timeLine->speed : -1.0f; }
  void SetTimelinePosition(float position) { TimeLineRecord().position = position; }
  void SetTimelinePrevPosition(float position) { TimeLineRecord().prevPosition = position; }
  InstanceTimeLine& TimeLineRecord();

  // Paths: PathStart puts the instance on a path (a negative index takes it off; a missing or
  // zero-length path, or a negative scale, leaves it on none); UpdatePath is one step along it,
  // true when an end was reached while the path speed is not 0 (the "end of path" event).
  void PathStart(int32_t path, float speed, float scale, float orientation, bool relative,
                 int32_t endAction);
  bool UpdatePath();
  // Motion: friction and gravity before the move, and the move (the box becomes stale).
  void ApplyFrictionGravity();
  void MoveTo(double nx, double ny);

  // What every event pass reads sits together: identity, flags, creation pass and the links of
  // the object's instance list and the room's active list.
  int32_t id = 0;
  int32_t objectIndex = -1;
  uint32_t instanceFlags = INSTANCE_FLAG_BBOX_DIRTY;
  int64_t creationPass = 0;  // the event pass counter when the instance was made
  CInstance* objectPrev = nullptr;
  CInstance* objectNext = nullptr;
  CInstance* roomPrev = nullptr;  // links of the room's active or deactivated list
  CInstance* roomNext = nullptr;
  ObjectInstanceNode* familyNodes = nullptr;  // its nodes in the including-children lists

  double x = 0, y = 0;
  double xPrevious = 0, yPrevious = 0;
  double xStart = 0, yStart = 0;
  int32_t spriteIndex = -1;
  int32_t maskIndex = -1;
  double hspeed = 0, vspeed = 0;
  float speed = 0.0f;
  float direction = 0.0f;  // degrees counter-clockwise, 0 = right, in [0, 360)
  float friction = 0.0f;
  float gravity = 0.0f;
  float gravityDirection = 270.0f;
  float xScale = 1.0f, yScale = 1.0f;
  float angle = 0.0f;
  float alpha = 1.0f;
  uint32_t blend = 0xFFFFFF;
  int32_t layer = -1;
  // The playing sequence that drives it (its index in the sequence-instance table), -1 none;
  // an index, so a freed driver is never followed.
  int32_t sequenceInstance = -1;
  int32_t previousObject = -1;  // the object before an object change, until it is relinked
  int32_t pathIndex = -1;       // -1: no path
  float pathPosition = 0.0f, pathPositionPrevious = 0.0f;
  float pathSpeed = 0.0f, pathScale = 0.0f, pathOrientation = 0.0f;
  int32_t pathEndAction = 0;
  float pathOriginX = 0.0f, pathOriginY = 0.0f;  // where the path's first point is placed
  float depth = 0.0f;
  float imageIndex = 0.0f;
  float imageSpeed = 1.0f;
  // Where the sprite's own sequence plays (sprites that carry one animate through it): the head,
  // the head before the last step, and its direction (ping-pong flips it).
  float sequenceHead = 0.0f, sequencePreviousHead = 0.0f, sequenceDirection = 1.0f;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t alarm[INSTANCE_ALARM_COUNT];
  int64_t creationStep = 0;  // the motion step counter when the instance was made
  // The mouse pass's word: bits 0-1 the last under-the-mouse test (1 over, 2 not), bits 2-3
  // that result XOR the one before.
  uint16_t mouseOver = 2;
  std::unique_ptr<InstanceTimeLine> timeLine;
  // The body in the room's physics world (room/physics.h); owned, torn down on the main thread
  // before the instance is freed, never copied.
  CPhysicsObject* physicsObject = nullptr;
  // The pose and animation state of a skeleton sprite (room/skeleton.h); owned, made on first
  // need, never shared: a copy gets a copy. skeletonFrames is image_number at the last read.
  CSkeletonInstance* skeleton = nullptr;
  float skeletonFrames = 0.0f;

  // Spatial-tree upkeep (room/collision_tree.h): the moved list and the collision-event list
  // are intrusive, each with its owner mark; the tree box is the rectangle the tree holds for the
  // instance while flag bit 15 is set, in the leaf named beside it; the pass stamp is the
  // collision pass that last queried.
  CInstance* movedPrev = nullptr;
  CInstance* movedNext = nullptr;
  CInstance* eventPrev = nullptr;
  CInstance* eventNext = nullptr;
  bool onMovedList = false;
  bool onEventList = false;
  int32_t treeBox[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
  void* treeLeaf = nullptr;           // the tree's leaf node holding the instance (bit 15 set)
  int64_t collisionPass = -1;

 private:
  void SetFlag(uint32_t bit, bool on) {
    instanceFlags = on ? instanceFlags | bit : instanceFlags & ~bit;
  }
  // The box goes stale and the spatial tree hears of the move (CollisionTree_MarkMoved).
  void MarkMoved();
  // The box from the mask sprite, position, scales and angle.
  void ComputeBox();
  // The box from the skeleton's bounding boxes when the mask sprite is a skeleton sprite that
  // shows any; false (flag cleared) otherwise.
  bool ComputeSkeletonBox();
  // The box up to date for a test: a skeleton's is asked afresh, any other's when stale.
  void RefreshBox();
  // A scale or angle write: the plain-drawing flag and the box follow a change.
  void SetTransform(float& field, float value);
  // Mask, solid, visible and persistent flags and sprite of an object.
  void TakeObjectFields(const CObjectGM& def);
  bool unlinked_ = false;
};

// What instances and sprite elements ask of the sequence module about a sprite's own sequence
// (it installs these; null entries leave such sprites animating like the others).
struct InstanceSequenceHooks {
  // The image index `value` names in the sprite's frames keys: false when the sprite has no
  // frames track with keys; else the wrapped index and the head that shows it.
  bool (*frameAt)(int32_t sprite, float value, float* index, float* head) = nullptr;
  // A still sprite (sequence speed x image speed 0) queues the message starting exactly at the
  // head, as the id's sprite event.
  void (*messageAtHead)(int32_t sprite, float imageSpeed, float head, int32_t id) = nullptr;
  // One step of the instance's animation through its sprite's sequence: head, image index and
  // crossed messages; true when the head wrapped or met an end (the animation ended).
  bool (*advance)(CInstance* instance, double fps) = nullptr;
};
InstanceSequenceHooks& Instance_SequenceHooks();

// A room coordinate as a whole number: truncated, NaN as 0, clamped to the 32-bit range (scripts
// may move instances anywhere).
int32_t Instance_CoordToInt(double value);

// The event pass counter: every event pass advances it by one before it starts and uses the
// value from before; a new instance stores the current value, so the passes running while it is
// made skip it.
int64_t& Instance_PassCounter();
// The playing sequence (its table index) that instances made now belong to, -1 none: set by
// the sequence manager around the creations of its start walk.
int32_t& Instance_NewSequenceOwner();
// The motion step counter: the frame's motion stage advances it; an instance made during a
// step does not end its path in that step.
int64_t& Instance_MotionStepCounter();
// The last instance id given; new instances count up from it.
int32_t& Instance_LastId();
