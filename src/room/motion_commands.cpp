// Motion built-ins: motion_set and motion_add, bounces, moves to and out of contact, random
// free places, snapping, aiming and wrapping, all through the instance's coupled setters and
// the free and empty place tests.
#include "room/motion_commands.h"

#include <cmath>

#include "core/hash.h"
#include "room/collision_queries.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kAll = -3;

bool IsInstance(const CInstance* self) {
  return self != nullptr && self->type == OBJECT_INSTANCE;
}

CInstance* CheckedSelf(CInstance* self) {
  if (!IsInstance(self)) {
    Error_Runtime("current self is not an instance");
    return nullptr;
  }
  return self;
}

// Nearest whole number, ties to even, saturated into the 32-bit range (NaN is 0).
int32_t RoundEvenInt(double value) {
  if (!(value == value)) return 0;
  const double r = std::nearbyint(value);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

bool Free(CInstance* self, double x, double y, bool all) {
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  return all ? Collision_PlaceEmpty(self, fx, fy, kAll) : Collision_PlaceFree(self, fx, fy);
}

// The free test one speed-length along `degrees` from the caller.
bool FreeAlong(CInstance* self, float degrees, bool all) {
  const float r = degrees * kPi / 180.0f;
  return Free(self, self->x + std::cos(r) * self->speed, self->y - std::sin(r) * self->speed, all);
}

int32_t Steps(float maxdist) {
  return maxdist <= 0.0f ? 1000 : RoundEvenInt(maxdist);
}

}  // namespace

void Motion_Bounce(CInstance* self, bool advanced, bool all) {
  CInstance* i = CheckedSelf(self);
  if (i == nullptr) return;
  bool stuck = false;
  if (!Free(i, i->x, i->y, all)) {
    i->SetPosition(i->xPrevious, i->yPrevious);
    stuck = true;
  }
  if (!advanced) {
    const bool hFree = Free(i, i->x + i->hspeed, i->y, all);
    const bool vFree = Free(i, i->x, i->y + i->vspeed, all);
    const bool reverseH = !hFree || (vFree && !Free(i, i->x + i->hspeed, i->y + i->vspeed, all));
    const bool reverseV = !vFree || (hFree && !Free(i, i->x + i->hspeed, i->y + i->vspeed, all));
    if (reverseH) i->SetHSpeed(-i->hspeed);
    if (reverseV) i->SetVSpeed(-i->vspeed);
    return;
  }
  const float h = static_cast<float>(std::nearbyint(i->direction / 10.0f) * 10.0f);
  // The free opening: its clockwise edge a1 and its anticlockwise edge a2.
  float a1 = h - 350.0f;
  for (int32_t k = 1; k <= 35; ++k) {
    const float a = h - 10.0f * static_cast<float>(k);
    if (FreeAlong(i, a, all)) {
      a1 = a;
      break;
    }
    stuck = true;
  }
  float a2 = h + 350.0f;
  for (int32_t k = 1; k <= 35; ++k) {
    const float a = h + 10.0f * static_cast<float>(k);
    if (FreeAlong(i, a, all)) {
      if (!stuck) return;  // free on both sides of the motion: nothing to bounce off
      a2 = a;
      break;
    }
    stuck = true;
  }
  // Reflects the motion about the middle of the opening; the speed stays.
  i->SetDirection(a1 + a2 + 180.0f - h);
}

void Motion_Contact(CInstance* self, float dir, float maxdist, bool all) {
  CInstance* i = CheckedSelf(self);
  if (i == nullptr) return;
  const int32_t n = Steps(maxdist);
  const float r = dir * kPi / 180.0f;
  const float dx = std::cos(r), dy = -std::sin(r);
  if (!Free(i, i->x, i->y, all)) return;
  for (int32_t k = 0; k < n; ++k) {
    if (!Free(i, i->x + dx, i->y + dy, all)) return;
    i->SetPosition(i->x + dx, i->y + dy);
  }
}

void Motion_Outside(CInstance* self, float dir, float maxdist, bool all) {
  CInstance* i = CheckedSelf(self);
  if (i == nullptr) return;
  const int32_t n = Steps(maxdist);
  const float r = dir * kPi / 180.0f;
  const float dx = std::cos(r), dy = -std::sin(r);
  if (Free(i, i->x, i->y, all)) return;
  for (int32_t k = 0; k < n; ++k) {
    i->SetPosition(i->x + dx, i->y + dy);
    if (Free(i, i->x, i->y, all)) return;
  }
}

void Motion_TowardsPoint(CInstance* self, float x, float y, float speed) {
  if (!IsInstance(self)) return;
  self->SetHSpeed(x - self->x);
  self->SetVSpeed(y - self->y);
  self->SetSpeed(speed);
}

void Motion_Snap(CInstance* self, float hsnap, float vsnap) {
  CInstance* i = CheckedSelf(self);
  if (i == nullptr) return;
  double nx = i->x, ny = i->y;
  if (hsnap > 0.0f) nx = std::nearbyint(i->x / hsnap) * hsnap;
  if (vsnap > 0.0f) ny = std::nearbyint(i->y / vsnap) * vsnap;
  i->SetPosition(nx, ny);
}

namespace {

// One random draw in [low, high) (the low end when the range is empty: the generator answers 0
// without drawing), snapped down to a multiple of `snap` when it is positive.
double RandomCoordinate(int32_t low, int32_t high, int32_t snap) {
  const int64_t span = int64_t{high} - low;
  const auto n = static_cast<int32_t>(std::clamp<int64_t>(span, INT32_MIN + 1, INT32_MAX));
  double g = static_cast<double>(low) + Random_IRandom(n);
  if (snap > 0) g = snap * std::floor(g / snap);
  return g;
}

void MoveRandom(CInstance* i, int32_t hsnap, int32_t vsnap) {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  int32_t xLow = 0, xHigh = room->width, yLow = 0, yHigh = room->height;
  if (i->HasSpriteOrMask()) {
    // Keeps the box inside the room.
    i->ComputeBoundingBox();
    xLow = RoundEvenInt(i->x - i->bboxLeft);
    xHigh = RoundEvenInt(room->width + i->x - i->bboxRight);
    yLow = RoundEvenInt(i->y - i->bboxTop);
    yHigh = RoundEvenInt(room->height + i->y - i->bboxBottom);
  }
  for (int32_t tries = 0; tries < 100; ++tries) {
    const double gx = RandomCoordinate(xLow, xHigh, hsnap);
    const double gy = RandomCoordinate(yLow, yHigh, vsnap);
    if (Collision_PlaceFree(i, static_cast<float>(gx), static_cast<float>(gy))) {
      i->SetPosition(gx, gy);
      return;
    }
  }
}

void MoveWrap(CInstance* i, bool hor, bool vert, float margin) {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  if (hor) {
    const double w = room->width + 2.0 * margin;
    if (i->x < -margin) i->SetPosition(i->x + w, i->y);
    if (i->x > room->width + margin) i->SetPosition(i->x - w, i->y);
  }
  if (vert) {
    const double h = room->height + 2.0 * margin;
    if (i->y < -margin) i->SetPosition(i->x, i->y + h);
    if (i->y > room->height + margin) i->SetPosition(i->x, i->y - h);
  }
}

bool OffGrid(double v, double snap) {
  return snap > 0.0 && std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001;
}

// ---------------------------------------------------------------------------
// Built-ins

float F(const RValue* a, int k) {
  return Arg_GetFloat(a, k);
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  if (!IsInstance(self)) return;
  self->SetDirection(F(a, 0));
  self->SetSpeed(F(a, 1));
}
void F_MotionAdd(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  if (IsInstance(self)) self->AddMotion(F(a, 0), F(a, 1));
}
void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  Motion_Bounce(self, Arg_GetBool(a, 0), false);
}
void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  Motion_Bounce(self, Arg_GetBool(a, 0), true);
}
void F_MoveContactSolid(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  Motion_Contact(self, F(a, 0), F(a, 1), false);
}
void F_MoveContactAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  Motion_Contact(self, F(a, 0), F(a, 1), true);
}
void F_MoveOutsideSolid(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  Motion_Outside(self, F(a, 0), F(a, 1), false);
}
void F_MoveOutsideAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  Motion_Outside(self, F(a, 0), F(a, 1), true);
}
void F_MoveRandom(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  if (IsInstance(self)) MoveRandom(self, Arg_GetInt32(a, 0), Arg_GetInt32(a, 1));
}
void F_MoveSnap(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  Motion_Snap(self, F(a, 0), F(a, 1));
}
void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  Motion_TowardsPoint(self, F(a, 0), F(a, 1), F(a, 2));
}
void F_MoveWrap(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  if (IsInstance(self)) MoveWrap(self, Arg_GetBool(a, 0), Arg_GetBool(a, 1), F(a, 2));
}
void F_PlaceSnapped(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  if (!IsInstance(self)) return RValue_SetReal(r, 0);
  const double h = Arg_GetReal(a, 0), v = Arg_GetReal(a, 1);
  RValue_SetReal(r, OffGrid(self->x, h) || OffGrid(self->y, v) ? 0 : 1);
}

constexpr BuiltinListEntry kRows[] = {
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_random", F_MoveRandom, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_wrap", F_MoveWrap, 3},
    {"place_snapped", F_PlaceSnapped, 2},
};

}  // namespace

void Motion_RegisterCommands() {
  Function_RegisterTable(kRows);
}
