// Instance bounding boxes and the collision tests: box rejection on the cached integer box,
// then separating axes on the rotated box for sprites that ask for it, then the sprite's
// precise mask tests when the caller asks for precision and the sprite is precise.
#include <algorithm>
#include <array>
#include <cmath>

#include "room/collision_tree.h"
#include "room/instance.h"
#include "room/skeleton.h"
#include "runtime/profile_hook.h"
#include "sprite/sprite.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The profiler's engine sections these tests and box updates are measured in.
constexpr int32_t kSampleKind = 6;
constexpr int32_t kSampleCollisionInstance = 1;
constexpr int32_t kSampleBoundingBox = 2;

// The integer nearest to v, halves to even, clamped to the 32-bit range (scripts may place
// instances anywhere). Below 2^52 in size, adding 2^52 (with v's sign) leaves no fraction
// bits, so the sum rounds to a whole number in the current rounding mode, as nearbyint does,
// and taking 2^52 away again is exact; inline, without the library call.
int32_t Nearest(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kWhole = 4503599627370496.0;  // 2^52
  if (std::fabs(v) < kWhole) {
    const double shift = std::copysign(kWhole, v);
    v = (v + shift) - shift;
  }
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The sprite's collision box as the record (or the mask builder) left it.
struct SpriteBox {
  int32_t left, top, right, bottom;
};
SpriteBox BoxOf(const CSprite& s) {
  return {s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom};
}

struct Point {
  double x, y;
};
using Box = std::array<Point, 4>;
struct Interval {
  double min, max;
};

// The rotated box's corners in room coordinates.
Box RotatedBox(const CInstance& i, const CSprite& s) {
  const SpriteBox b = BoxOf(s);
  const double a = -i.angle * kPi / 180.0;
  const double c = std::cos(a), sn = std::sin(a);
  const double u = i.x - 0.5, v = i.y - 0.5;
  const double x0 = i.xScale * (std::min(b.left, b.right) - s.xOrigin);
  const double x1 = i.xScale * (std::max(b.left, b.right) - s.xOrigin + 1);
  const double y0 = i.yScale * (std::min(b.top, b.bottom) - s.yOrigin);
  const double y1 = i.yScale * (std::max(b.top, b.bottom) - s.yOrigin + 1);
  auto corner = [&](double X, double Y) { return Point{c * X + u - sn * Y, c * Y + v + sn * X}; };
  return {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1)};
}

// Unit normals of the edges corner 0 to 1 and corner 1 to 2, in single precision.
std::array<Point, 2> EdgeNormals(const Box& b) {
  std::array<Point, 2> n{};
  for (int k = 0; k < 2; ++k) {
    const float dx = static_cast<float>(b[k + 1].x - b[k].x);
    const float dy = static_cast<float>(b[k + 1].y - b[k].y);
    const float len = std::sqrt(dx * dx + dy * dy);
    n[k] = len > 0.0f ? Point{-dy / len, dx / len} : Point{0, 0};
  }
  return n;
}

template <size_t N>
Interval Project(const std::array<Point, N>& points, const Point& axis) {
  Interval r{INFINITY, -INFINITY};
  for (const Point& p : points) {
    const double d = p.x * axis.x + p.y * axis.y;
    r.min = std::min(r.min, d);
    r.max = std::max(r.max, d);
  }
  return r;
}

// Touching intervals count as separated.
bool Separated(const Interval& a, const Interval& b) {
  return a.max <= b.min || b.max <= a.min;
}

bool OBB_Overlap(const Box& a, const Box& b) {
  for (const Box* box : {&a, &b}) {
    for (const Point& axis : EdgeNormals(*box)) {
      if (Separated(Project(a, axis), Project(b, axis))) return false;
    }
  }
  return true;
}

bool OBB_OverlapRect(const Box& box, double x1, double y1, double x2, double y2) {
  return OBB_Overlap(box, Box{Point{x1, y1}, Point{x2, y1}, Point{x1, y2}, Point{x2, y2}});
}

bool OBB_OverlapEllipse(Box box, Point centre, double rx, double ry) {
  // Scaled along x, the ellipse becomes a circle of radius |ry|.
  const double k = rx != 0.0 ? std::fabs(ry / rx) : 1.0;
  for (Point& p : box)
    p.x *= k;
  centre.x *= k;
  const double r = std::fabs(ry);
  for (const Point& axis : EdgeNormals(box)) {
    const Interval i = Project(box, axis);
    const double p = centre.x * axis.x + centre.y * axis.y;
    if (p - r >= i.max || p + r <= i.min) return false;
  }
  return true;
}

bool OBB_OverlapSegment(const Box& box, double x1, double y1, double x2, double y2) {
  const std::array<Point, 2> segment = {Point{x1, y1}, Point{x2, y2}};
  const float dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
  const float len = std::sqrt(dx * dx + dy * dy);
  std::array<Point, 3> axes = {EdgeNormals(box)[0], EdgeNormals(box)[1], Point{0, 0}};
  if (len > 0.0f) axes[2] = Point{-dy / len, dx / len};
  for (const Point& axis : axes) {
    if (axis.x == 0.0 && axis.y == 0.0) continue;
    if (Separated(Project(box, axis), Project(segment, axis))) return false;
  }
  return true;
}

bool OBB_ContainsPoint(const Box& box, double px, double py) {
  for (const Point& axis : EdgeNormals(box)) {
    const Interval i = Project(box, axis);
    const double p = px * axis.x + py * axis.y;
    if (!(i.min < p && p < i.max)) return false;
  }
  return true;
}

// The ellipse inscribed in an integer rectangle holds the point.
bool Rect_EllipseContains(int32_t left, int32_t top, int32_t right, int32_t bottom, double x,
                          double y) {
  const int64_t cx = (int64_t{left} + right) / 2, hw = (int64_t{right} - left) / 2;
  const int64_t cy = (int64_t{top} + bottom) / 2, hh = (int64_t{bottom} - top) / 2;
  const double ex = (x - static_cast<double>(cx)) / static_cast<double>(hw);
  const double ey = (y - static_cast<double>(cy)) / static_cast<double>(hh);
  return ex * ex + ey * ey <= 1.0;
}

// The mask sprite when it exists and has frames.
CSprite* UsableMask(const CInstance& i) {
  CSprite* s = Sprite_Get(i.CollisionSprite());
  return s != nullptr && s->frameCount > 0 ? s : nullptr;
}

// The instance as the sprite's precise tests take it: the image index truncated, the box, the
// position rounded to the nearest integer, scales and angle.
SpritePose PoseOf(CInstance& i) {
  SpritePose p;
  const float index = i.GetImageIndex();
  p.frame = index > -2147483648.0f && index < 2147483648.0f ? static_cast<int32_t>(index) : 0;
  p.box = {i.bboxLeft, i.bboxTop, i.bboxRight, i.bboxBottom};
  p.x = Nearest(i.x);
  p.y = Nearest(i.y);
  p.xscale = i.xScale;
  p.yscale = i.yScale;
  p.angle = i.angle;
  return p;
}

}  // namespace

int32_t CInstance::CollisionSprite() const {
  const int32_t mask = maskIndex >= 0 ? maskIndex : spriteIndex;
  return Sprite_Exists(mask) ? mask : -1;
}

void CInstance::ComputeBoundingBox(bool updateTree) {
  ProfileSampleGuard sample(kSampleKind, kSampleBoundingBox);
  RefreshBox();
  if (updateTree) CollisionTree_UpdateInstance(this);
}

void CInstance::RefreshBox() {
  // A skeleton's box follows its animation, so it is asked afresh every time.
  if ((skeleton != nullptr || (instanceFlags & INSTANCE_FLAG_SKELETON_BOX) != 0) &&
      ComputeSkeletonBox())
    return;
  if ((instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0) ComputeBox();
}

bool CInstance::ComputeSkeletonBox() {
  const RoomSkeletonHooks& hooks = Room_SkeletonHooks();
  const CSprite* sprite = Sprite_Get(spriteIndex);
  int32_t box[4] = {0, 0, 0, 0};
  if (skeleton == nullptr || hooks.boundingBox == nullptr || sprite == nullptr ||
      sprite->kind != SPRITE_KIND_SKELETON || CollisionSprite() != spriteIndex ||
      !hooks.boundingBox(this, box)) {
    // The sprite's box stands; one the skeleton gave last time is stale.
    if ((instanceFlags & INSTANCE_FLAG_SKELETON_BOX) != 0)
      instanceFlags = (instanceFlags & ~INSTANCE_FLAG_SKELETON_BOX) | INSTANCE_FLAG_BBOX_DIRTY;
    return false;
  }
  bboxLeft = box[0];
  bboxTop = box[1];
  bboxRight = box[2];
  bboxBottom = box[3];
  instanceFlags = (instanceFlags & ~INSTANCE_FLAG_BBOX_DIRTY) | INSTANCE_FLAG_SKELETON_BOX;
  SetFlag(INSTANCE_FLAG_MASK_PER_FRAME, sprite->precise);
  return true;
}

void CInstance::ComputeBox() {
  instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  const CSprite* sprite = Sprite_Get(CollisionSprite());
  if (sprite == nullptr) {
    bboxLeft = bboxRight = Instance_CoordToInt(x);
    bboxTop = bboxBottom = Instance_CoordToInt(y);
    instanceFlags &= ~INSTANCE_FLAG_MASK_PER_FRAME;
    return;
  }
  const SpriteBox b = BoxOf(*sprite);
  if (angle == 0.0f) {
    const double w = static_cast<double>(b.right) - b.left + 1,
                 h = static_cast<double>(b.bottom) - b.top + 1;
    int32_t left = Nearest((static_cast<double>(b.left) - sprite->xOrigin) * xScale + x);
    int32_t right = Nearest(w * xScale + left);
    if (left > right) std::swap(left, right);
    int32_t top = Nearest((static_cast<double>(b.top) - sprite->yOrigin) * yScale + y);
    int32_t bottom = Nearest(h * yScale + top);
    if (top > bottom) std::swap(top, bottom);
    bboxLeft = left;
    bboxTop = top;
    bboxRight = right == INT32_MIN ? right : right - 1;
    bboxBottom = bottom == INT32_MIN ? bottom : bottom - 1;
  } else {
    const double x0 = (std::min(b.left, b.right) - sprite->xOrigin) * static_cast<double>(xScale);
    const double x1 =
        (std::max(b.left, b.right) - sprite->xOrigin + 1) * static_cast<double>(xScale);
    const double y0 = (std::min(b.top, b.bottom) - sprite->yOrigin) * static_cast<double>(yScale);
    const double y1 =
        (std::max(b.top, b.bottom) - sprite->yOrigin + 1) * static_cast<double>(yScale);
    const double a = angle * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    bboxLeft = Nearest(x + std::min(c * x0, c * x1) + std::min(s * y0, s * y1));
    bboxRight = Nearest(x + std::max(c * x0, c * x1) + std::max(s * y0, s * y1)) - 1;
    bboxTop = Nearest(y + std::min(c * y0, c * y1) - std::max(s * x0, s * x1));
    bboxBottom = Nearest(y + std::max(c * y0, c * y1) - std::min(s * x0, s * x1)) - 1;
  }
  SetFlag(INSTANCE_FLAG_MASK_PER_FRAME, sprite->precise);
}

bool CInstance::CollisionPoint(float px, float py, bool precise) {
  if ((instanceFlags & INSTANCE_FLAG_DELETED) != 0) return false;
  RefreshBox();
  if (!(bboxLeft <= px && px < static_cast<double>(bboxRight) + 1 && bboxTop <= py &&
        py < static_cast<double>(bboxBottom) + 1))
    return false;
  CSprite* s = UsableMask(*this);
  if (s == nullptr) return false;
  if (SkeletonBox()) {
    return !precise || !s->precise || Room_SkeletonHooks().collidePoint == nullptr ||
           Room_SkeletonHooks().collidePoint(this, px, py);
  }
  if (s->rotatedRect && !OBB_ContainsPoint(RotatedBox(*this, *s), px, py)) return false;
  if (!precise || !s->precise) return true;
  return s->CollisionPoint(PoseOf(*this), Nearest(px), Nearest(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  if ((instanceFlags & INSTANCE_FLAG_DELETED) != 0) return false;
  RefreshBox();
  if (!(std::min(x1, x2) < static_cast<double>(bboxRight) + 1 && std::max(x1, x2) >= bboxLeft &&
        std::min(y1, y2) < static_cast<double>(bboxBottom) + 1 && std::max(y1, y2) >= bboxTop))
    return false;
  CSprite* s = UsableMask(*this);
  if (s == nullptr) return false;
  if (SkeletonBox()) {
    return !precise || !s->precise || Room_SkeletonHooks().collideRectangle == nullptr ||
           Room_SkeletonHooks().collideRectangle(this, x1, y1, x2, y2);
  }
  if (s->rotatedRect && !OBB_OverlapRect(RotatedBox(*this, *s), x1, y1, x2, y2)) return false;
  if (!precise || (instanceFlags & INSTANCE_FLAG_MASK_PER_FRAME) == 0) return true;
  return s->CollisionRectangle(PoseOf(*this), {Nearest(std::min(x1, x2)), Nearest(std::min(y1, y2)),
                                               Nearest(std::max(x1, x2)), Nearest(std::max(y1, y2))});
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  if ((instanceFlags & INSTANCE_FLAG_DELETED) != 0) return false;
  RefreshBox();
  if (!(std::min(x1, x2) < static_cast<double>(bboxRight) + 1 && std::max(x1, x2) >= bboxLeft &&
        std::min(y1, y2) < static_cast<double>(bboxBottom) + 1 && std::max(y1, y2) >= bboxTop))
    return false;
  const int32_t left = Nearest(std::min(x1, x2)), right = Nearest(std::max(x1, x2));
  const int32_t top = Nearest(std::min(y1, y2)), bottom = Nearest(std::max(y1, y2));
  if (SkeletonBox()) {
    // The skeleton samples the ellipse itself (a degenerate one holds no sample).
    const CSprite* s = UsableMask(*this);
    if (s == nullptr) return false;
    return !precise || !s->precise || Room_SkeletonHooks().collideEllipse == nullptr ||
           Room_SkeletonHooks().collideEllipse(this, left, top, right, bottom);
  }
  if (Nearest(x1) == Nearest(x2) || Nearest(y1) == Nearest(y2))
    return CollisionRectangle(x1, y1, x2, y2, precise);
  const Point centre{(static_cast<double>(x1) + x2) / 2, (static_cast<double>(y1) + y2) / 2};
  const bool outsideX = centre.x < bboxLeft || centre.x > bboxRight;
  const bool outsideY = centre.y < bboxTop || centre.y > bboxBottom;
  if (outsideX && outsideY) {
    // Only a box corner can reach into the ellipse.
    bool corner = false;
    for (int32_t cx : {bboxLeft, bboxRight}) {
      for (int32_t cy : {bboxTop, bboxBottom})
        corner = corner || Rect_EllipseContains(left, top, right, bottom, cx, cy);
    }
    if (!corner) return false;
  }
  CSprite* s = UsableMask(*this);
  if (s == nullptr) return false;
  if (s->rotatedRect &&
      !OBB_OverlapEllipse(RotatedBox(*this, *s), centre,
                          std::fabs(static_cast<double>(x1) - x2) / 2,
                          std::fabs(static_cast<double>(y2) - y1) / 2))
    return false;
  if (!precise || (instanceFlags & INSTANCE_FLAG_MASK_PER_FRAME) == 0) return true;
  return s->CollisionEllipse(PoseOf(*this), {left, top, right, bottom});
}

bool CInstance::CollisionLine(float fx1, float fy1, float fx2, float fy2, bool precise) {
  if ((instanceFlags & INSTANCE_FLAG_DELETED) != 0) return false;
  RefreshBox();
  double x1 = fx1, y1 = fy1, x2 = fx2, y2 = fy2;
  if (!(std::min(x1, x2) < static_cast<double>(bboxRight) + 1 && std::max(x1, x2) >= bboxLeft &&
        std::min(y1, y2) < static_cast<double>(bboxBottom) + 1 && std::max(y1, y2) >= bboxTop))
    return false;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Clipped to the box's columns.
  if (x1 < bboxLeft) {
    y1 += (y2 - y1 + 1) / (x2 - x1 + 1) * (bboxLeft - x1);
    x1 = bboxLeft;
  }
  if (x2 > static_cast<double>(bboxRight) + 1) {
    y2 += (y2 - y1 + 1) / (x2 - x1 + 1) * (static_cast<double>(bboxRight) + 1 - x2);
    x2 = static_cast<double>(bboxRight) + 1;
  }
  if ((y1 < bboxTop && y2 < bboxTop) ||
      (y1 >= static_cast<double>(bboxBottom) + 1 && y2 >= static_cast<double>(bboxBottom) + 1))
    return false;
  CSprite* s = UsableMask(*this);
  if (s == nullptr) return false;
  if (SkeletonBox()) {
    // The whole segment: the skeleton's polygons need not fill its box.
    return !precise || !s->precise || Room_SkeletonHooks().collideLine == nullptr ||
           Room_SkeletonHooks().collideLine(this, fx1, fy1, fx2, fy2);
  }
  if (s->rotatedRect && !OBB_OverlapSegment(RotatedBox(*this, *s), x1, y1, x2, y2)) return false;
  if (!precise || (instanceFlags & INSTANCE_FLAG_MASK_PER_FRAME) == 0) return true;
  return s->CollisionLine(PoseOf(*this), Nearest(x1), Nearest(y1), Nearest(x2), Nearest(y2));
}

bool CInstance::CollisionInstance(CInstance* other, bool precise, bool refreshBoxes) {
  ProfileSampleGuard sample(kSampleKind, kSampleCollisionInstance);
  if (other == nullptr || other == this ||
      ((instanceFlags | other->instanceFlags) & INSTANCE_FLAG_DELETED) != 0)
    return false;
  if (refreshBoxes) {
    RefreshBox();
    other->RefreshBox();
  }
  if (!(other->bboxLeft < int64_t{bboxRight} + 1 && other->bboxRight >= bboxLeft &&
        other->bboxTop < int64_t{bboxBottom} + 1 && other->bboxBottom >= bboxTop))
    return false;
  CSprite* a = UsableMask(*this);
  CSprite* b = UsableMask(*other);
  if (a == nullptr || b == nullptr) return false;
  const bool rotated = a->rotatedRect || b->rotatedRect;
  const bool preciseKind = precise && (a->precise || b->precise);
  const RoomSkeletonHooks& hooks = Room_SkeletonHooks();
  if (SkeletonBox() || other->SkeletonBox()) {
    if (!preciseKind) return true;
    if (SkeletonBox() && other->SkeletonBox())
      return hooks.collideSkeleton == nullptr || hooks.collideSkeleton(this, other);
    if (hooks.collideSpriteMask == nullptr) return true;
    return SkeletonBox() ? hooks.collideSpriteMask(this, other, b)
                         : hooks.collideSpriteMask(other, this, a);
  }
  if ((rotated || preciseKind) && !OBB_Overlap(RotatedBox(*this, *a), RotatedBox(*other, *b)))
    return false;
  if (!preciseKind) return true;
  return a->CollisionSprite(PoseOf(*this), b, PoseOf(*other));
}
