// The path object: control points, the computed point list of the straight and smooth kinds,
// cumulative lengths, position lookup, the editing operations and drawing.
#include "path/path.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

PathDrawHooks g_drawHooks;

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

float SquaredLeg(const PathPoint& a, const PathPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Nearest integer with ties to even, as a whole count (saturating; NaN is 0).
int32_t RoundEvenCount(float value) {
  if (!(value == value)) return 0;
  const float r = std::nearbyint(value);
  if (r >= 2147483647.0f) return 2147483647;
  if (r <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(r);
}

}  // namespace

PathDrawHooks& Path_DrawHooks() {
  return g_drawHooks;
}

// ---------------------------------------------------------------------------
// Computed list

void CPath::AddComputed(const PathPoint& p) {
  computed_.push_back({p.x, p.y, p.speed, 0.0f});
}

void CPath::Rebuild() {
  computed_.clear();
  if (kind_ == kSmooth) {
    BuildSmooth();
  } else {
    for (const PathPoint& p : points_)
      AddComputed(p);
    if (closed_ && !points_.empty()) AddComputed(points_.front());
  }
  float total = 0.0f;
  for (size_t i = 1; i < computed_.size(); ++i) {
    const float dx = computed_[i].x - computed_[i - 1].x;
    const float dy = computed_[i].y - computed_[i - 1].y;
    total += std::sqrt(dx * dx + dy * dy);
    computed_[i].length = total;
  }
  length_ = computed_.size() < 2 ? 0.0f : total;
}

void CPath::BuildSmooth() {
  const auto n = static_cast<int64_t>(points_.size());
  if (n == 0) return;
  const int32_t depth = std::clamp(precision_, 0, kMaxPrecision);
  if (!closed_) AddComputed(points_.front());
  const int64_t last = closed_ ? n : n - 2;
  for (int64_t i = 1; i <= last; ++i) {
    const PathPoint& prev = points_[static_cast<size_t>((i - 1) % n)];
    const PathPoint& k = points_[static_cast<size_t>(i % n)];
    const PathPoint& next = points_[static_cast<size_t>((i + 1) % n)];
    Subdivide(Mid(prev, k), k, Mid(k, next), depth);
  }
  if (closed_) {
    // A closed curve at precision 0 has no point to return to.
    if (!computed_.empty()) {
      const PathComputedPoint first = computed_.front();
      computed_.push_back(first);
    }
  } else {
    AddComputed(points_.back());
  }
}

// Adds the curve's points between s and e (e itself excluded), in path order: the midpoint of
// each half whose control leg is longer than 4 pixels is refined first, up to `depth` levels.
void CPath::Subdivide(PathPoint s, PathPoint k, PathPoint e, int32_t depth) {
  for (int32_t level = 0; level < depth; ++level) {
    const PathPoint m = {(s.x + 2 * k.x + e.x) / 4, (s.y + 2 * k.y + e.y) / 4,
                         (s.speed + 2 * k.speed + e.speed) / 4};
    if (SquaredLeg(s, k) > 16.0f) Subdivide(s, Mid(s, k), m, depth - level - 1);
    AddComputed(m);
    if (SquaredLeg(k, e) <= 16.0f) return;
    s = m;
    k = Mid(k, e);
  }
}

PathPoint CPath::GetPosition(float t) const {
  PathPoint out{0.0f, 0.0f, 100.0f};
  const auto count = static_cast<int64_t>(computed_.size());
  if (count == 0) return out;
  t = std::clamp(t, 0.0f, 1.0f);
  auto pointOf = [](const PathComputedPoint& c) { return PathPoint{c.x, c.y, c.speed}; };
  if (count == 1 || length_ == 0.0f || t <= 0.0f) return pointOf(computed_.front());
  if (t == 1.0f) return pointOf(computed_.back());
  const float l = length_ * t;
  int64_t i = 0;
  while (i < count - 2 && l >= computed_[static_cast<size_t>(i + 1)].length)
    ++i;
  const PathComputedPoint& a = computed_[static_cast<size_t>(i)];
  const PathComputedPoint& b = computed_[static_cast<size_t>(i + 1)];
  const float span = b.length - a.length;
  if (span == 0.0f) return pointOf(a);
  const float f = (l - a.length) / span;
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f};
}

// ---------------------------------------------------------------------------
// Editing

int32_t CPath::AddPoint(float x, float y, float speed) {
  points_.push_back({x, y, speed});
  Rebuild();
  return static_cast<int32_t>(points_.size()) - 1;
}

void CPath::InsertPoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n > GetPointCount()) return;
  points_.insert(points_.begin() + n, PathPoint{x, y, speed});
  Rebuild();
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n >= GetPointCount()) return;
  points_[static_cast<size_t>(n)] = {x, y, speed};
  Rebuild();
}

void CPath::DeletePoint(int32_t n) {
  if (n < 0 || n >= GetPointCount()) return;
  points_.erase(points_.begin() + n);
  Rebuild();
}

void CPath::Clear() {
  points_.clear();
  points_.shrink_to_fit();
  computed_.clear();
  computed_.shrink_to_fit();
  length_ = 0.0f;
}

void CPath::Append(const CPath& other) {
  if (other.points_.empty()) return;
  const std::vector<PathPoint> theirs = other.points_;  // the other path may be this one
  points_.insert(points_.end(), theirs.begin(), theirs.end());
  Rebuild();
}

void CPath::Assign(const CPath& other) {
  if (&other == this) return;
  kind_ = other.kind_;
  closed_ = other.closed_;
  precision_ = other.precision_;
  points_ = other.points_;
  Rebuild();
}

void CPath::Reverse() {
  if (points_.size() < 2) return;
  std::reverse(points_.begin(), points_.end());
  Rebuild();
}

void CPath::Shift(float dx, float dy) {
  for (PathPoint& p : points_) {
    p.x += dx;
    p.y += dy;
  }
  Rebuild();
}

void CPath::Centre(float* cx, float* cy) const {
  float minX = 1e8f, maxX = -1e8f, minY = 1e8f, maxY = -1e8f;
  for (const PathPoint& p : points_) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  *cx = (maxX + minX) / 2;
  *cy = (maxY + minY) / 2;
}

template <typename F>
void CPath::AboutCentre(F transform) {
  float cx = 0, cy = 0;
  Centre(&cx, &cy);
  Shift(-cx, -cy);
  for (PathPoint& p : points_)
    transform(p);
  Shift(cx, cy);
}

void CPath::Flip() {
  AboutCentre([](PathPoint& p) { p.y = -p.y; });
}

void CPath::Mirror() {
  AboutCentre([](PathPoint& p) { p.x = -p.x; });
}

void CPath::Rotate(float angle) {
  const float c = std::cos(angle * kPi / 180.0f);
  const float s = std::sin(angle * kPi / 180.0f);
  AboutCentre([c, s](PathPoint& p) {
    const float x = p.x, y = p.y;
    p.x = c * x + s * y;
    p.y = c * y - s * x;
  });
}

void CPath::Rescale(float sx, float sy) {
  AboutCentre([sx, sy](PathPoint& p) {
    p.x *= sx;
    p.y *= sy;
  });
}

void CPath::SetKind(int32_t kind) {
  kind_ = static_cast<uint32_t>(kind) == kSmooth ? kSmooth : kStraight;
  Rebuild();
}

void CPath::SetClosed(bool closed) {
  closed_ = closed;
  Rebuild();
}

void CPath::SetPrecision(int32_t precision) {
  precision_ = std::clamp(precision, 0, kMaxPrecision);
  Rebuild();
}

void CPath::SetPoints(std::vector<PathPoint> points) {
  points_ = std::move(points);
  Rebuild();
}

void CPath::SetStored(uint32_t kind, bool closed, int32_t precision,
                      std::vector<PathPoint> points) {
  kind_ = kind;
  closed_ = closed;
  precision_ = precision;
  points_ = std::move(points);
  Rebuild();
}

PathPoint CPath::GetPoint(int32_t n) const {
  if (n < 0 || n >= GetPointCount()) return {0.0f, 0.0f, 1.0f};
  return points_[static_cast<size_t>(n)];
}

// ---------------------------------------------------------------------------
// Drawing

void CPath::Draw(float x, float y, bool absolute) const {
  float ox = x, oy = y;
  if (!absolute) {
    const PathPoint start = GetPosition(0.0f);
    ox = x - start.x;
    oy = y - start.y;
  }
  // One vertex per four pixels of length (0.5 rounds to the even 0: nothing drawn).
  const int32_t m = RoundEvenCount(length_ * 0.25f);
  if (m <= 0 || g_drawHooks.allocVerts == nullptr) return;
  const int32_t n = closed_ && m < 2147483647 ? m + 1 : m;
  PathVertex* v = g_drawHooks.allocVerts(3, n);  // pr_linestrip
  if (v == nullptr) return;
  const uint32_t colour = g_drawHooks.colour != nullptr ? g_drawHooks.colour() : 0xFFFFFFFFu;
  const float z = g_drawHooks.depth != nullptr ? g_drawHooks.depth() : 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const PathPoint p = GetPosition(static_cast<float>(i) / static_cast<float>(n));
    v[i] = {p.x + ox, p.y + oy, z, colour};
  }
}
