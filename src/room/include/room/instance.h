// Game instances as the host's event passes and frame read them: identity, flags, position,
// bounding box, image, alarms, creation pass and the time-line state, linked on their object's
// list and on their room's active list. The rooms subsystem grows this record.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/object.h"
#include "runtime/services.h"

// Flag word bits (INSTANCE_FLAG_DELETED and INSTANCE_FLAG_DEACTIVATED are the runtime's).
constexpr uint32_t INSTANCE_FLAG_CREATED = 0x4;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_FLAG_DESTROYED = 0x80;  // its Destroy has run (or is running)
constexpr uint32_t INSTANCE_FLAG_CARRIED = 0x100;  // carried over from the previous room
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOPS = 0x1000;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000;
constexpr uint32_t INSTANCE_FLAG_OBJECT_CHANGE = 0x40000;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// The time-line part of an instance's extra record, made on first use.
struct InstanceTimeLine {
  int32_t index = -1;  // -1: none
  float prevPosition = 0.0f;
  float position = 0.0f;
  float speed = 1.0f;
};

struct CInstance : KZObjectBase {
  CInstance(int32_t instanceId, int32_t object, double px, double py);
  ~CInstance() override;

  // Recomputes the bounding box from the sprite (or mask) when flag bit 3 is set.
  void ComputeBoundingBox();
  // The mask sprite, else the sprite, when it exists; -1 otherwise.
  int32_t CollisionSprite() const;
  bool HasSpriteOrMask() const { return CollisionSprite() >= 0; }

  // Time-line accessors: position and speed read -1 without a record; setting a position makes
  // the record.
  float GetTimelinePosition() const { return timeLine ? timeLine->position : -1.0f; }
  float GetTimelineSpeed() const { return timeLine ? timeLine->speed : -1.0f; }
  void SetTimelinePosition(float position) { TimeLineRecord().position = position; }
  void SetTimelinePrevPosition(float position) { TimeLineRecord().prevPosition = position; }
  InstanceTimeLine& TimeLineRecord();

  // Motion: the path advance (true when the path ended this step; no paths are followed yet),
  // friction and gravity before the move, and the move (the box becomes stale).
  bool AdvancePath() { return false; }
  void ApplyFrictionGravity() {}
  void MoveTo(double nx, double ny);

  // What every event pass reads sits together: identity, flags, creation pass and the links of
  // the object's instance list and the room's active list.
  int32_t id = 0;
  int32_t objectIndex = -1;
  uint32_t instanceFlags = INSTANCE_FLAG_BBOX_DIRTY;
  int64_t creationPass = 0;  // the event pass counter when the instance was made
  CInstance* objectPrev = nullptr;
  CInstance* objectNext = nullptr;
  CInstance* roomPrev = nullptr;
  CInstance* roomNext = nullptr;

  double x = 0, y = 0;
  double xPrevious = 0, yPrevious = 0;
  int32_t spriteIndex = -1;
  int32_t maskIndex = -1;
  double hspeed = 0, vspeed = 0;
  int32_t pathIndex = -1;  // -1: no path
  float pathPosition = 0.0f, pathPositionPrevious = 0.0f;
  float depth = 0.0f;
  float imageIndex = 0.0f;
  float imageSpeed = 1.0f;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t alarm[INSTANCE_ALARM_COUNT];
  int64_t creationStep = 0;  // the motion step counter when the instance was made
  // The mouse pass's word: bits 0-1 the last under-the-mouse test (1 over, 2 not), bits 2-3
  // that result XOR the one before.
  uint16_t mouseOver = 2;
  std::unique_ptr<InstanceTimeLine> timeLine;
};

// A room coordinate as a whole number: truncated, NaN as 0, clamped to the 32-bit range (scripts
// may move instances anywhere).
int32_t Instance_CoordToInt(double value);

// The event pass counter: every event pass advances it by one before it starts and uses the
// value from before; a new instance stores the current value, so the passes running while it is
// made skip it.
int64_t& Instance_PassCounter();
// The motion step counter: the frame's motion stage advances it; an instance made during a
// step does not end its path in that step.
int64_t& Instance_MotionStepCounter();
// The last instance id given; new instances count up from it.
int32_t& Instance_LastId();
