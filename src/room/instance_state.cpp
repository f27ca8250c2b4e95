// An instance's saved record: typed values in a byte buffer, in the field order that is the
// format (no header, no length). Saved games are outside input: reading stops cleanly at the
// first value the buffer does not hold, and the variable count is bounded by the bytes left.
#include <cstring>

#include "room/instance.h"
#include "runtime/error.h"
#include "runtime/ibuffer.h"
#include "runtime/saved_values.h"

namespace {

// The smallest record of a variable: its id and the value's kind.
constexpr int64_t kMinVariableBytes = 8;

using savestate::Reader;
using savestate::Writer;

}  // namespace

bool CInstance::SaveState(IBuffer& buffer) {
  ComputeBoundingBox();
  Writer w{buffer};
  w.S32(id);
  w.U32(instanceFlags);
  w.S32(objectIndex);
  w.S32(spriteIndex);
  for (float v : {imageIndex, imageSpeed, xScale, yScale, angle, alpha})
    w.F32(v);
  w.U32(blend);
  w.S32(maskIndex);
  w.F32(depth);
  for (double v : {x, y, xStart, yStart, xPrevious, yPrevious})
    w.F32(static_cast<float>(v));
  for (float v : {direction, speed, friction, gravityDirection, gravity})
    w.F32(v);
  w.F32(static_cast<float>(hspeed));
  w.F32(static_cast<float>(vspeed));
  for (int32_t v : {bboxLeft, bboxRight, bboxTop, bboxBottom})
    w.S32(v);
  w.S32((instanceFlags & INSTANCE_FLAG_PERSISTENT) != 0 ? 1 : 0);
  for (int32_t a : alarm)
    w.S32(a);
  // The path and time-line state.
  const bool pathState = pathIndex >= 0 || timeLine != nullptr;
  w.S32(pathState ? 1 : 0);
  if (pathState) {
    w.S32(pathIndex);
    w.F32(pathPosition);
    w.F32(pathPositionPrevious);
    for (float v : {pathSpeed, pathScale, pathOrientation})
      w.F32(v);
    w.S32(pathEndAction);
    w.F32(pathOriginX);
    w.F32(pathOriginY);
    w.S32(timeLine ? timeLine->index : -1);
    w.F32(0.0f);  // spare word
    w.F32(timeLine ? timeLine->position : 0.0f);
    w.F32(timeLine ? timeLine->speed : 1.0f);
  }
  w.S32(layer);
  if (variables == nullptr) {
    w.S32(0);
    return w.ok;
  }
  w.S32(variables->count);
  int32_t position = 0;
  int32_t variableId = 0;
  while (w.ok) {
    auto* e = CHashMap_NextEntry(variables, &position, &variableId);
    if (e == nullptr) break;
    w.S32(variableId);
    w.ok = w.ok && RValue_WriteToBuffer(*e->value, buffer);
  }
  return w.ok;
}

bool CInstance::LoadState(IBuffer& buffer, bool addToObjectList) {
  Reader r{buffer};
  const int32_t savedId = r.S32();
  const uint32_t flags = r.U32();
  const int32_t object = r.S32();
  if (!r.ok) return false;
  id = savedId;
  instanceFlags = (flags & ~INSTANCE_FLAG_ON_LAYER) | (instanceFlags & INSTANCE_FLAG_ON_LAYER);
  // Pending-list membership belongs to the running game, not to the record.
  instanceFlags &= ~INSTANCE_FLAG_OBJECT_CHANGE;
  SetObjectIndex(object, addToObjectList && (flags & INSTANCE_FLAG_DEACTIVATED) == 0);
  // The object sets visible and solid; the record's own values (a script may have changed
  // them) are what was saved, so they win.
  SetVisible((flags & INSTANCE_FLAG_VISIBLE) != 0);
  SetSolid((flags & INSTANCE_FLAG_SOLID) != 0);
  // Stored as they were: no setter recomputes speeds, flags or the box.
  spriteIndex = r.S32();
  imageIndex = r.F32();
  imageSpeed = r.F32();
  xScale = r.F32();
  yScale = r.F32();
  angle = r.F32();
  alpha = r.F32();
  blend = r.U32();
  maskIndex = r.S32();
  depth = r.F32();
  for (double* v : {&x, &y, &xStart, &yStart, &xPrevious, &yPrevious})
    *v = r.F32();
  for (float* v : {&direction, &speed, &friction, &gravityDirection, &gravity})
    *v = r.F32();
  hspeed = r.F32();
  vspeed = r.F32();
  for (int32_t* v : {&bboxLeft, &bboxRight, &bboxTop, &bboxBottom})
    *v = r.S32();
  // The record has no place for the head of the sprite's own sequence: without one the next
  // step would play on from wherever this instance's head was, losing the saved frame. It
  // starts again on the loaded frame, forwards.
  float head = 0.0f, frame = 0.0f;
  if (const auto frameAt = Instance_SequenceHooks().frameAt;
      frameAt != nullptr && frameAt(spriteIndex, imageIndex, &frame, &head)) {
    sequenceHead = sequencePreviousHead = head;
    sequenceDirection = 1.0f;
  }
  // The box was saved up to date: it stays as loaded until something moves the instance.
  instanceFlags = (instanceFlags & ~INSTANCE_FLAG_BBOX_DIRTY) | (flags & INSTANCE_FLAG_BBOX_DIRTY);
  SetPersistent(r.S32() != 0);
  for (int32_t& a : alarm)
    a = r.S32();
  if (r.S32() == 1) {
    pathIndex = r.S32();
    pathPosition = r.F32();
    pathPositionPrevious = r.F32();
    for (float* v : {&pathSpeed, &pathScale, &pathOrientation})
      *v = r.F32();
    pathEndAction = r.S32();
    pathOriginX = r.F32();
    pathOriginY = r.F32();
    const int32_t timeLineIndex = r.S32();
    r.F32();  // spare word
    const float timeLinePosition = r.F32();
    const float timeLineSpeed = r.F32();
    InstanceTimeLine& t = TimeLineRecord();
    t.index = timeLineIndex;
    t.position = timeLinePosition;
    t.speed = timeLineSpeed;
  }
  layer = r.S32();
  const int32_t count = r.S32();
  if (!r.ok || count < 0 || count > (int64_t{buffer.size} - buffer.position) / kMinVariableBytes)
    return false;
  // A damaged value fails the record; the caller reports the failed load.
  ErrorSuppressScope quiet;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t variableId = r.S32();
    if (!r.ok) return false;
    if (!RValue_ReadFromBuffer(*GetOrCreateVariable(variableId), buffer)) return false;
  }
  return r.ok;
}
