// The instance built-in variables: position and motion, identity, alarms, flags, depth and
// layer, sprite and image state, bounding box, path and time-line state. The setters go through
// the instance's own operations, which keep speed and direction, the plain-drawing flag and the
// stale bounding box consistent.
#include <cmath>

#include "room/instance.h"
#include "room/layer_builtins.h"
#include "room/room.h"
#include "room/variables.h"
#include "sprite/sprite.h"
#include "variables_internal.h"

namespace {

// Self when it is a game instance, else null: the registry only calls these on instances, but
// an accessor property may hand any object over.
CInstance* AsInstance(CInstance* self) {
  return self != nullptr && self->type == OBJECT_INSTANCE ? self : nullptr;
}

float Float(const RValue* value) {
  return Real_NarrowToFloat(Variable_Number(value));
}

// "Rounds to non-zero": the float rounded to the nearest integer is not 0.
bool RoundsToNonZero(const RValue* value) {
  return Variable_NumberToInt32(Float(value), IntRule::RoundEven) != 0;
}

// "Above one half": the number rounded to the nearest integer is above 0.5.
bool AboveOneHalf(const RValue* value) {
  return Variable_NumberToInt32(Variable_Number(value), IntRule::RoundEven) > 0;
}

bool Flag(const CInstance* i, uint32_t bit) {
  return (i->instanceFlags & bit) != 0;
}

void SetFlag(CInstance* i, uint32_t bit, bool on) {
  i->instanceFlags = on ? i->instanceFlags | bit : i->instanceFlags & ~bit;
}

// The array variables take an index outside their range, a missing one included, as 0.
int32_t AlarmIndex(int32_t index) {
  return index >= 0 && index < INSTANCE_ALARM_COUNT ? index : 0;
}

// A sprite measure times a scale; 0 without a live sprite.
double SpriteMeasure(const CInstance* i, int32_t CSprite::*field, float scale) {
  const CSprite* sprite = Sprite_Get(i->spriteIndex);
  return sprite != nullptr ? static_cast<double>(sprite->*field) * scale : 0.0;
}

// Getter and setter bodies over a checked instance: a getter for a non-instance leaves the
// result unset, a setter does nothing.
template <double (*Read)(CInstance*)>
bool Get(CInstance* self, int32_t, RValue* out) {
  if (CInstance* i = AsInstance(self)) RValue_SetReal(*out, Read(i));
  return true;
}
template <double (*Read)(CInstance*, int32_t)>
bool GetAt(CInstance* self, int32_t index, RValue* out) {
  if (CInstance* i = AsInstance(self)) RValue_SetReal(*out, Read(i, index));
  return true;
}
template <void (*Write)(CInstance*, const RValue*)>
bool Set(CInstance* self, int32_t, RValue* in) {
  if (CInstance* i = AsInstance(self)) Write(i, in);
  return true;
}
template <void (*Write)(CInstance*, int32_t, const RValue*)>
bool SetAt(CInstance* self, int32_t index, RValue* in) {
  if (CInstance* i = AsInstance(self)) Write(i, index, in);
  return true;
}

// --- Position and motion ---------------------------------------------------------------------

double X(CInstance* i) { return i->x; }
void SetX(CInstance* i, const RValue* v) { i->SetPosition(Float(v), i->y); }
double Y(CInstance* i) { return i->y; }
void SetY(CInstance* i, const RValue* v) { i->SetPosition(i->x, Float(v)); }
double XPrevious(CInstance* i) { return i->xPrevious; }
void SetXPrevious(CInstance* i, const RValue* v) { i->xPrevious = Float(v); }
double YPrevious(CInstance* i) { return i->yPrevious; }
void SetYPrevious(CInstance* i, const RValue* v) { i->yPrevious = Float(v); }
double XStart(CInstance* i) { return i->xStart; }
void SetXStart(CInstance* i, const RValue* v) { i->xStart = Float(v); }
double YStart(CInstance* i) { return i->yStart; }
void SetYStart(CInstance* i, const RValue* v) { i->yStart = Float(v); }
double HSpeed(CInstance* i) { return i->hspeed; }
void SetHSpeed(CInstance* i, const RValue* v) { i->SetHSpeed(Float(v)); }
double VSpeed(CInstance* i) { return i->vspeed; }
void SetVSpeed(CInstance* i, const RValue* v) { i->SetVSpeed(Float(v)); }
double Direction(CInstance* i) { return i->direction; }
void SetDirection(CInstance* i, const RValue* v) { i->SetDirection(Float(v)); }
double Speed(CInstance* i) { return i->speed; }
void SetSpeed(CInstance* i, const RValue* v) { i->SetSpeed(Float(v)); }
double Friction(CInstance* i) { return i->friction; }
void SetFriction(CInstance* i, const RValue* v) { i->friction = Float(v); }
double Gravity(CInstance* i) { return i->gravity; }
void SetGravity(CInstance* i, const RValue* v) { i->gravity = Float(v); }
double GravityDirection(CInstance* i) { return i->gravityDirection; }
void SetGravityDirection(CInstance* i, const RValue* v) { i->gravityDirection = Float(v); }

// --- Identity, alarms and flags --------------------------------------------------------------

double InCollisionTree(CInstance* i) { return Flag(i, INSTANCE_FLAG_IN_TREE) ? 1 : 0; }
double ObjectIndex(CInstance* i) { return i->objectIndex; }

bool GV_Id(CInstance* self, int32_t, RValue* out) {
  if (self == nullptr) return true;
  RValue_SetReal(*out, self->type == OBJECT_INSTANCE ? self->id : -1);
  return true;
}

double Alarm(CInstance* i, int32_t index) { return i->GetAlarm(AlarmIndex(index)); }
void SetAlarm(CInstance* i, int32_t index, const RValue* v) {
  i->SetAlarm(AlarmIndex(index), Variable_NumberToInt32(Float(v), IntRule::Floor));
}

double Solid(CInstance* i) { return Flag(i, INSTANCE_FLAG_SOLID) ? 1 : 0; }
// The collision tree keeps solid instances; the object's collision flags keep the others in it.
void SetSolid(CInstance* i, const RValue* v) {
  const bool on = RoundsToNonZero(v);
  i->SetSolid(on);
  if (on) i->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
}
double Visible(CInstance* i) { return Flag(i, INSTANCE_FLAG_VISIBLE) ? 1 : 0; }
void SetVisible(CInstance* i, const RValue* v) { i->SetVisible(RoundsToNonZero(v)); }
double Persistent(CInstance* i) { return Flag(i, INSTANCE_FLAG_PERSISTENT) ? 1 : 0; }
void SetPersistent(CInstance* i, const RValue* v) { i->SetPersistent(RoundsToNonZero(v)); }
double Depth(CInstance* i) { return i->depth; }
// Stored at once; the instance moves when the frame flushes its depth-change list.
void SetDepth(CInstance* i, const RValue* v) {
  const float depth = Float(v);
  if (depth != i->depth) i->SetDepth(depth);
}

double BBoxLeft(CInstance* i) {
  i->ComputeBoundingBox();
  return i->bboxLeft;
}
double BBoxRight(CInstance* i) {
  i->ComputeBoundingBox();
  return i->bboxRight;
}
double BBoxTop(CInstance* i) {
  i->ComputeBoundingBox();
  return i->bboxTop;
}
double BBoxBottom(CInstance* i) {
  i->ComputeBoundingBox();
  return i->bboxBottom;
}

// --- Sprite and image ------------------------------------------------------------------------

double SpriteIndex(CInstance* i) { return i->spriteIndex; }
void SetSpriteIndex(CInstance* i, const RValue* v) {
  i->SetSpriteIndex(Variable_NumberToInt32(Variable_Number(v), IntRule::Truncate));
}
double ImageIndex(CInstance* i) { return i->GetImageIndex(); }
void SetImageIndex(CInstance* i, const RValue* v) {
  i->SetImageIndex(Float(v));
  // Set onto a still frame, the message there is heard as if the sprite had reached it.
  if (const auto hook = Instance_SequenceHooks().messageAtHead)
    hook(i->spriteIndex, i->imageSpeed, i->sequenceHead, i->id);
}
double ImageSingle(CInstance* i) { return i->imageSpeed != 0.0f ? -1.0 : i->GetImageIndex(); }
// Stops the animation on a frame (stored as it is: no wrap), or restarts it for a negative one.
void SetImageSingle(CInstance* i, const RValue* v) {
  const double number = Variable_Number(v);
  if (number < 0) {
    i->imageSpeed = 1.0f;
    return;
  }
  i->imageSpeed = 0.0f;
  i->imageIndex = Real_NarrowToFloat(number);
}
double ImageNumber(CInstance* i) { return i->GetImageNumber(); }
double SpriteWidth(CInstance* i) { return SpriteMeasure(i, &CSprite::width, i->xScale); }
double SpriteHeight(CInstance* i) { return SpriteMeasure(i, &CSprite::height, i->yScale); }
double SpriteXOffset(CInstance* i) { return SpriteMeasure(i, &CSprite::xOrigin, i->xScale); }
double SpriteYOffset(CInstance* i) { return SpriteMeasure(i, &CSprite::yOrigin, i->yScale); }
double ImageXScale(CInstance* i) { return i->xScale; }
void SetImageXScale(CInstance* i, const RValue* v) { i->SetImageXScale(Float(v)); }
double ImageYScale(CInstance* i) { return i->yScale; }
void SetImageYScale(CInstance* i, const RValue* v) { i->SetImageYScale(Float(v)); }
double ImageAngle(CInstance* i) { return i->angle; }
void SetImageAngle(CInstance* i, const RValue* v) { i->SetImageAngle(Float(v)); }
double ImageAlpha(CInstance* i) { return i->alpha; }
void SetImageAlpha(CInstance* i, const RValue* v) { i->SetImageAlpha(Float(v)); }
double ImageBlend(CInstance* i) { return i->blend; }
void SetImageBlend(CInstance* i, const RValue* v) { i->SetImageBlend(Arg_GetUInt32(v, 0)); }
double ImageSpeed(CInstance* i) { return i->imageSpeed; }
void SetImageSpeed(CInstance* i, const RValue* v) { i->imageSpeed = Float(v); }
double MaskIndex(CInstance* i) { return i->maskIndex; }
void SetMaskIndex(CInstance* i, const RValue* v) {
  i->SetMaskIndex(Variable_NumberToInt32(Float(v), IntRule::RoundEven));
}

// --- Path and time line ----------------------------------------------------------------------

double PathIndex(CInstance* i) { return i->pathIndex; }
double PathPosition(CInstance* i) { return i->pathPosition; }
void SetPathPosition(CInstance* i, const RValue* v) { i->SetPathPosition(Float(v)); }
double PathPositionPrevious(CInstance* i) { return i->pathPositionPrevious; }
void SetPathPositionPrevious(CInstance* i, const RValue* v) {
  i->SetPathPositionPrevious(Float(v));
}
double PathSpeed(CInstance* i) { return i->pathSpeed; }
void SetPathSpeed(CInstance* i, const RValue* v) { i->pathSpeed = Float(v); }
double PathScale(CInstance* i) { return i->pathScale; }
void SetPathScale(CInstance* i, const RValue* v) { i->pathScale = Float(v); }
double PathOrientation(CInstance* i) { return i->pathOrientation; }
void SetPathOrientation(CInstance* i, const RValue* v) { i->pathOrientation = Float(v); }
double PathEndAction(CInstance* i) { return i->pathEndAction; }
void SetPathEndAction(CInstance* i, const RValue* v) {
  i->SetPathEndAction(Variable_NumberToInt32(Float(v), IntRule::RoundEven));
}
double TimelineIndex(CInstance* i) { return i->timeLine ? i->timeLine->index : -1; }
void SetTimelineIndex(CInstance* i, const RValue* v) {
  i->SetTimelineIndex(Variable_NumberToInt32(Float(v), IntRule::RoundEven));
}
double TimelinePosition(CInstance* i) { return i->GetTimelinePosition(); }
void SetTimelinePosition(CInstance* i, const RValue* v) { i->SetTimelinePosition(Float(v)); }
double TimelineSpeed(CInstance* i) { return i->GetTimelineSpeed(); }
void SetTimelineSpeed(CInstance* i, const RValue* v) { i->TimeLineRecord().speed = Float(v); }
double TimelineRunning(CInstance* i) { return Flag(i, INSTANCE_FLAG_TIMELINE_RUNNING) ? 1 : 0; }
void SetTimelineRunning(CInstance* i, const RValue* v) {
  SetFlag(i, INSTANCE_FLAG_TIMELINE_RUNNING, AboveOneHalf(v));
}
double TimelineLoop(CInstance* i) { return Flag(i, INSTANCE_FLAG_TIMELINE_LOOPS) ? 1 : 0; }
void SetTimelineLoop(CInstance* i, const RValue* v) {
  SetFlag(i, INSTANCE_FLAG_TIMELINE_LOOPS, AboveOneHalf(v));
}

// --- Layer and sequence ----------------------------------------------------------------------

// The layer the instance is on in the current room, or -1; an automatic layer (one the runtime
// made for a depth) reads -1 too.
double Layer(CInstance* i) {
  if (!Flag(i, INSTANCE_FLAG_ON_LAYER)) return -1;
  CRoom* room = Room_Current();
  const CLayer* layer = room != nullptr ? room->FindLayer(i->layer) : nullptr;
  return layer != nullptr && !layer->automatic ? i->layer : -1;
}
// Off its layer, then onto the named one of the current room, taking its depth; a layer id that
// names none leaves the instance on no layer.
void SetLayer(CInstance* i, const RValue* v) {
  CRoom* room = Room_Current();
  Layer_RemoveInstance(room, i);
  SetFlag(i, INSTANCE_FLAG_ON_LAYER, false);
  i->layer = Variable_NumberToInt32(Variable_Number(v), IntRule::Truncate);
  CLayer* layer = room != nullptr ? room->FindLayer(i->layer) : nullptr;
  if (layer == nullptr) return;
  Layer_AddInstanceToLayer(room, layer, i);
}
double InSequence(CInstance* i) { return Flag(i, INSTANCE_FLAG_IN_SEQUENCE_MEMBER) ? 1 : 0; }
// The playing sequence that drives the instance, undefined when none (or when it is gone).
bool GV_SequenceInstance(CInstance* i, int32_t, RValue* out) {
  out->Free();
  auto object = Layer_SequenceHooks().instanceObject;
  if (i->sequenceInstance < 0 || object == nullptr) return true;
  RValue value;
  if (object(i->sequenceInstance, &value)) out->CopyFrom(value);
  return true;
}

constexpr BuiltinAccessor kInstanceAccessors[] = {
    {"x", Get<X>, Set<SetX>},
    {"y", Get<Y>, Set<SetY>},
    {"xprevious", Get<XPrevious>, Set<SetXPrevious>},
    {"yprevious", Get<YPrevious>, Set<SetYPrevious>},
    {"xstart", Get<XStart>, Set<SetXStart>},
    {"ystart", Get<YStart>, Set<SetYStart>},
    {"hspeed", Get<HSpeed>, Set<SetHSpeed>},
    {"vspeed", Get<VSpeed>, Set<SetVSpeed>},
    {"direction", Get<Direction>, Set<SetDirection>},
    {"speed", Get<Speed>, Set<SetSpeed>},
    {"friction", Get<Friction>, Set<SetFriction>},
    {"gravity", Get<Gravity>, Set<SetGravity>},
    {"gravity_direction", Get<GravityDirection>, Set<SetGravityDirection>},
    {"in_collision_tree", Get<InCollisionTree>, nullptr},
    {"object_index", Get<ObjectIndex>, nullptr},
    {"id", GV_Id, nullptr},
    {"alarm", GetAt<Alarm>, SetAt<SetAlarm>},
    {"solid", Get<Solid>, Set<SetSolid>},
    {"visible", Get<Visible>, Set<SetVisible>},
    {"persistent", Get<Persistent>, Set<SetPersistent>},
    {"depth", Get<Depth>, Set<SetDepth>},
    {"bbox_left", Get<BBoxLeft>, nullptr},
    {"bbox_right", Get<BBoxRight>, nullptr},
    {"bbox_top", Get<BBoxTop>, nullptr},
    {"bbox_bottom", Get<BBoxBottom>, nullptr},
    {"sprite_index", Get<SpriteIndex>, Set<SetSpriteIndex>},
    {"image_index", Get<ImageIndex>, Set<SetImageIndex>},
    {"image_single", Get<ImageSingle>, Set<SetImageSingle>},
    {"image_number", Get<ImageNumber>, nullptr},
    {"sprite_width", Get<SpriteWidth>, nullptr},
    {"sprite_height", Get<SpriteHeight>, nullptr},
    {"sprite_xoffset", Get<SpriteXOffset>, nullptr},
    {"sprite_yoffset", Get<SpriteYOffset>, nullptr},
    {"image_xscale", Get<ImageXScale>, Set<SetImageXScale>},
    {"image_yscale", Get<ImageYScale>, Set<SetImageYScale>},
    {"image_angle", Get<ImageAngle>, Set<SetImageAngle>},
    {"image_alpha", Get<ImageAlpha>, Set<SetImageAlpha>},
    {"image_blend", Get<ImageBlend>, Set<SetImageBlend>},
    {"image_speed", Get<ImageSpeed>, Set<SetImageSpeed>},
    {"mask_index", Get<MaskIndex>, Set<SetMaskIndex>},
    {"path_index", Get<PathIndex>, nullptr},
    {"path_position", Get<PathPosition>, Set<SetPathPosition>},
    {"path_positionprevious", Get<PathPositionPrevious>, Set<SetPathPositionPrevious>},
    {"path_speed", Get<PathSpeed>, Set<SetPathSpeed>},
    {"path_scale", Get<PathScale>, Set<SetPathScale>},
    {"path_orientation", Get<PathOrientation>, Set<SetPathOrientation>},
    {"path_endaction", Get<PathEndAction>, Set<SetPathEndAction>},
    {"timeline_index", Get<TimelineIndex>, Set<SetTimelineIndex>},
    {"timeline_position", Get<TimelinePosition>, Set<SetTimelinePosition>},
    {"timeline_speed", Get<TimelineSpeed>, Set<SetTimelineSpeed>},
    {"timeline_running", Get<TimelineRunning>, Set<SetTimelineRunning>},
    {"timeline_loop", Get<TimelineLoop>, Set<SetTimelineLoop>},
    {"layer", Get<Layer>, Set<SetLayer>},
    {"in_sequence", Get<InSequence>, nullptr},
    {"sequence_instance", GV_SequenceInstance, nullptr},
};

}  // namespace

bool InstanceVariables_Find(const char* name, BuiltinGetter* getter, BuiltinSetter* setter) {
  return Variable_FindAccessor(kInstanceAccessors, name, getter, setter);
}
