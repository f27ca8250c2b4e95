// Refused input: the report a failed library assertion would give, and the checks that keep
// values Box2D asserts on (a failed assert ends the process) from ever reaching it.
#include "checks.h"

#include <cmath>
#include <cstdio>

#include "core/console.h"
#include "runtime/error.h"

namespace {

// The assertion hook: installed at start-up for "-debug" or the "Debug" key.
bool g_hookInstalled = false;

}  // namespace

void Physics_InitAssertHook() {
  g_hookInstalled = true;
}

void Physics_ClearAssertHook() {
  g_hookInstalled = false;
}

void Physics_Report(const char* condition) {
  char text[1024];
  snprintf(text, sizeof text, "%s ", condition);
  if (g_hookInstalled) {
    Error_RuntimeText(text);
  } else {
    DebugConsole->Print("%s\n", text);
  }
}

namespace physics {

bool Finite(float v) {
  return std::isfinite(v);
}

bool CheckFinite(std::initializer_list<float> values, const char* condition) {
  for (float v : values) {
    if (!std::isfinite(v)) {
      Physics_Report(condition);
      return false;
    }
  }
  return true;
}

bool CheckUnlocked(const b2World* world) {
  if (world->IsLocked()) {
    Physics_Report("IsLocked() == false");
    return false;
  }
  return true;
}

bool CheckPolygon(const std::vector<b2Vec2>& input) {
  const int32_t count = static_cast<int32_t>(input.size());
  if (count < 3 || count > b2_maxPolygonVertices) {
    Physics_Report("3 <= count && count <= b2_maxPolygonVertices");
    return false;
  }
  for (const b2Vec2& p : input) {
    if (!p.IsValid()) {
      Physics_Report("v.IsValid()");
      return false;
    }
  }
  // Box2D welds points closer than half the linear slop, then wraps a hull; fewer than three
  // points left, or a hull of no area, trip its asserts.
  std::vector<b2Vec2> ps;
  for (const b2Vec2& v : input) {
    bool unique = true;
    for (const b2Vec2& q : ps) {
      if (b2DistanceSquared(v, q) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop)) {
        unique = false;
        break;
      }
    }
    if (unique) ps.push_back(v);
  }
  const int32_t n = static_cast<int32_t>(ps.size());
  if (n < 3) {
    Physics_Report("n >= 3");
    return false;
  }
  // Gift wrapping as Box2D does it.
  int32_t i0 = 0;
  float x0 = ps[0].x;
  for (int32_t i = 1; i < n; ++i) {
    const float x = ps[i].x;
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int32_t hull[b2_maxPolygonVertices];
  int32_t m = 0;
  int32_t ih = i0;
  for (;;) {
    if (m >= b2_maxPolygonVertices) break;
    hull[m] = ih;
    int32_t ie = 0;
    for (int32_t j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) {
    Physics_Report("m >= 3");
    return false;
  }
  // The centroid's area, from the first vertex as Box2D computes it.
  float area = 0.0f;
  const b2Vec2 s = ps[hull[0]];
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 e1 = ps[hull[0]] - s;
    const b2Vec2 e2 = ps[hull[i]] - s;
    const b2Vec2 e3 = (i + 1 < m ? ps[hull[i + 1]] : ps[hull[0]]) - s;
    (void)e1;
    area += 0.5f * b2Cross(e2, e3);
  }
  if (!(area > b2_epsilon)) {
    Physics_Report("area > b2_epsilon");
    return false;
  }
  return true;
}

bool CheckChain(const std::vector<b2Vec2>& v, bool loop) {
  const size_t least = loop ? 3 : 2;
  if (v.size() < least) {
    Physics_Report(loop ? "count >= 3" : "count >= 2");
    return false;
  }
  for (const b2Vec2& p : v) {
    if (!p.IsValid()) {
      Physics_Report("v.IsValid()");
      return false;
    }
  }
  for (size_t i = 1; i < v.size(); ++i) {
    if (!(b2DistanceSquared(v[i - 1], v[i]) > b2_linearSlop * b2_linearSlop)) {
      Physics_Report("b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
      return false;
    }
  }
  // A loop also joins the last point to the first.
  if (loop && !(b2DistanceSquared(v.back(), v.front()) > b2_linearSlop * b2_linearSlop)) {
    Physics_Report("b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
    return false;
  }
  return true;
}

}  // namespace physics
