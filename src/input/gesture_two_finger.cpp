// The two-finger recognisers, pinch and rotate, and their detection over pairs of touches.
#include <algorithm>
#include <climits>
#include <cmath>

#include "data/ds.h"
#include "gesture_internal.h"
#include "input/gestures.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRadToDeg = 57.295776f;

// ---- Two-finger recognisers ---------------------------------------------------------------

// The angle of the vector from a to b (inches): 0 pointing down, growing towards the right.
bool AngleOf(float ax, float ay, float bx, float by, float* phi) {
  const float dx = bx - ax, dy = by - ay;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0f) return false;
  float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dy / length)));
  if (dx < 0) a = 2 * kPi - a;
  *phi = a;
  return true;
}

float WrapPi(float d) {
  while (d > kPi)
    d -= 2 * kPi;
  while (d < -kPi)
    d += 2 * kPi;
  return d;
}

class CTwoFingerGesture : public CGesture {
 public:
  using CGesture::CGesture;
  bool UsesDevice(int32_t device) const override {
    const GestureTouch* a = Gesture_FindTouch(touch1);
    const GestureTouch* b = Gesture_FindTouch(touch2);
    return (a != nullptr && a->device == device) || (b != nullptr && b->device == device);
  }
  bool UsesTouch(int32_t t) const override { return t == touch1 || t == touch2; }
  int32_t FingerCount() const override { return 2; }

  // Finds both touches and their latest samples; false when either is missing or released
  // (the last known samples stay in `last`).
  bool Fetch(bool* moved) {
    const GestureTouch* t[2] = {Gesture_FindTouch(touch1), Gesture_FindTouch(touch2)};
    bool live = true;
    *moved = false;
    for (int i = 0; i < 2; ++i) {
      if (t[i] == nullptr || t[i]->Count() == 0) {
        live = false;
        continue;
      }
      devices[i] = t[i]->device;
      last[i] = t[i]->Back(0);
      if (t[i]->released) live = false;
      if (t[i]->Count() > 1) {
        const GestureSample& p = t[i]->Back(1);
        if (p.x != last[i].x || p.y != last[i].y) *moved = true;
      }
    }
    return live;
  }

  // The 23-key map: the two touches, then the fixed centre under `centre` names, then the two
  // values under their names.
  int32_t Map(const char* const centre[6], const char* valueA, double a, const char* valueB,
              double b) const {
    const GesturePoint r1 = Gesture_RoomOf(view, last[0].x, last[0].y),
                       r2 = Gesture_RoomOf(view, last[1].x, last[1].y);
    const GesturePoint g1 = Gesture_GuiOf(last[0].x, last[0].y),
                       g2 = Gesture_GuiOf(last[1].x, last[1].y);
    const GesturePoint rc = Gesture_RoomOf(view, centreX, centreY),
                       gc = Gesture_GuiOf(centreX, centreY);
    const DsMapPair pairs[] = {
        {"gesture", static_cast<double>(id), nullptr},
        {"touch1", static_cast<double>(devices[0]), nullptr},
        {"touch2", static_cast<double>(devices[1]), nullptr},
        {"posX1", r1.x, nullptr},
        {"posY1", r1.y, nullptr},
        {"rawposX1", static_cast<double>(last[0].x), nullptr},
        {"rawposY1", static_cast<double>(last[0].y), nullptr},
        {"guiposX1", g1.x, nullptr},
        {"guiposY1", g1.y, nullptr},
        {"posX2", r2.x, nullptr},
        {"posY2", r2.y, nullptr},
        {"rawposX2", static_cast<double>(last[1].x), nullptr},
        {"rawposY2", static_cast<double>(last[1].y), nullptr},
        {"guiposX2", g2.x, nullptr},
        {"guiposY2", g2.y, nullptr},
        {centre[0], rc.x, nullptr},
        {centre[1], rc.y, nullptr},
        {centre[2], centreX, nullptr},
        {centre[3], centreY, nullptr},
        {centre[4], gc.x, nullptr},
        {centre[5], gc.y, nullptr},
        {valueA, a, nullptr},
        {valueB, b, nullptr},
    };
    return DsMap_CreateFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
  }

  // Starts: the centre fixed between the two touches, the instances there collected (first
  // kind, then the others without duplicates), the view under the centre.
  void Begin(std::initializer_list<int32_t> kinds) {
    centreX = (static_cast<float>(last[0].x) + static_cast<float>(last[1].x)) / 2;
    centreY = (static_cast<float>(last[0].y) + static_cast<float>(last[1].y)) / 2;
    const int32_t cx = static_cast<int32_t>(centreX), cy = static_cast<int32_t>(centreY);
    bool first = true;
    for (int32_t k : kinds) {
      Gesture_CollectInstancesAt(k, cx, cy, &instances, !first);
      first = false;
    }
    view = Gesture_ViewAt(cx, cy);
  }

  int32_t touch1 = 0, touch2 = 0;
  float centreX = 0, centreY = 0;  // window pixels, fixed at the start
  int32_t view = -1;
  int32_t devices[2] = {};
  GestureSample last[2];
};

const char* const kMidpointKeys[6] = {"midpointX",    "midpointY",    "rawmidpointX",
                                      "rawmidpointY", "guimidpointX", "guimidpointY"};
const char* const kPivotKeys[6] = {"pivotX",    "pivotY",    "rawpivotX",
                                   "rawpivotY", "guipivotX", "guipivotY"};

float SampleDistance(const GestureSample& a, const GestureSample& b) {
  return Gesture_DistanceInches(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y));
}

class CGesturePinch : public CTwoFingerGesture {
 public:
  CGesturePinch() : CTwoFingerGesture(KIND_PINCH) {}
  void Update(int64_t) override {
    bool moved = false;
    const bool live = Fetch(&moved);
    if (state == 0) {
      if (!live) {  // a touch went before the pinch could start
        state = -1;
        return;
      }
      Begin({GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
      startDistance = previousDistance = SampleDistance(last[0], last[1]);
      Post(GESTURE_PINCH_START, 1, 1);
      state = 1;
      return;
    }
    if (!live) {
      Post(GESTURE_PINCH_END, 1, 1);
      state = -1;
      return;
    }
    if (!moved) return;
    const float d = SampleDistance(last[0], last[1]);
    const float absolute = startDistance > 0 ? d / startDistance : 1.0f;
    if (!(previousDistance > 0)) return;
    const float relative = d / previousDistance;
    previousDistance = d;
    if (relative > 1) Post(GESTURE_PINCH_OUT, relative, absolute);
    if (relative < 1) Post(GESTURE_PINCH_IN, relative, absolute);
  }

 private:
  void Post(int32_t kind, double relative, double absolute) {
    Gesture_PostRecord(
        kind, Map(kMidpointKeys, "relativescale", relative, "absolutescale", absolute), instances);
  }
  float startDistance = 0, previousDistance = 0;  // inches
};

class CGestureRotate : public CTwoFingerGesture {
 public:
  CGestureRotate() : CTwoFingerGesture(KIND_ROTATE) {}
  void Update(int64_t) override {
    bool moved = false;
    const bool live = Fetch(&moved);
    if (state == 0) {
      if (!live) {
        state = -1;
        return;
      }
      Begin({GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END});
      float phi;
      if (Angle(&phi)) startAngle = previousAngle = phi;
      Post(GESTURE_ROTATE_START, 0, 0);
      state = 1;
      return;
    }
    if (!live) {
      Post(GESTURE_ROTATE_END, 0, total * kRadToDeg);
      state = -1;
      return;
    }
    float phi;
    if (!Angle(&phi) || phi == previousAngle) return;
    const float delta = WrapPi(phi - previousAngle);
    total += delta;
    previousAngle = phi;
    Post(GESTURE_ROTATING, delta * kRadToDeg, total * kRadToDeg);
  }

 private:
  bool Angle(float* phi) const {
    return AngleOf(last[0].xInches, last[0].yInches, last[1].xInches, last[1].yInches, phi);
  }
  void Post(int32_t kind, double relative, double absolute) {
    Gesture_PostRecord(kind, Map(kPivotKeys, "relativeangle", relative, "absoluteangle", absolute),
                       instances);
  }
  float startAngle = 0, previousAngle = 0, total = 0;  // radians
};

// ---- Detection of two-finger gestures -----------------------------------------------------

// True when the pair already has a recogniser of `kind`, or one of them belongs to another
// two-finger recogniser.
bool PairTaken(int32_t a, int32_t b, int32_t kind) {
  for (auto& g : Gesture_Recognisers()) {
    if (g->FingerCount() != 2) continue;
    const bool ua = g->UsesTouch(a), ub = g->UsesTouch(b);
    if (g->kind == kind && ua && ub) return true;
    if (ua != ub) return true;
  }
  return false;
}

template <typename T>
void StartPair(const GestureTouch& a, const GestureTouch& b, int64_t now) {
  T* g = Gesture_Append<T>(now);
  g->touch1 = a.id;
  g->touch2 = b.id;
}

bool IsPinch(const GestureTouch& a, const GestureTouch& b) {
  const GestureSettings& s = Gesture_Settings();
  const GestureSample& la = a.Back(0);
  const GestureSample& lb = b.Back(0);
  const float mAx = la.xInches - a.start.xInches, mAy = la.yInches - a.start.yInches;
  const float mBx = lb.xInches - b.start.xInches, mBy = lb.yInches - b.start.yInches;
  const float lenA = std::sqrt(mAx * mAx + mAy * mAy), lenB = std::sqrt(mBx * mBx + mBy * mBy);
  if (!(lenA > s.pinchDistance || lenB > s.pinchDistance)) return false;
  float nx = lb.xInches - la.xInches, ny = lb.yInches - la.yInches;
  const float nLen = std::sqrt(nx * nx + ny * ny);
  if (nLen > 0) {
    nx /= nLen;
    ny /= nLen;
  } else {
    nx = ny = 0;
  }
  const float uAx = lenA > 0 ? mAx / lenA : 0, uAy = lenA > 0 ? mAy / lenA : 0;
  const float uBx = lenB > 0 ? mBx / lenB : 0, uBy = lenB > 0 ? mBy / lenB : 0;
  const float tA = uAx * nx + uAy * ny;     // A moving towards B is positive
  const float tB = -(uBx * nx + uBy * ny);  // B moving towards A is positive
  const float toRad = kPi / 180;
  const float cT = std::cos(s.pinchAngleTowards * toRad);
  const float cW = std::cos(s.pinchAngleAway * toRad);
  const float cO = std::cos(s.pinchOppositeAngle * toRad);
  auto pinching = [&](float t) { return t > cT || t < -cW; };
  if (lenA < 0.001f) return pinching(tB);
  if (lenB < 0.001f) return pinching(tA);
  if (!(uAx * uBx + uAy * uBy < -cO)) return false;
  return pinching(tA) || pinching(tB);
}

bool IsRotate(const GestureTouch& a, const GestureTouch& b, int64_t now) {
  const GestureSettings& s = Gesture_Settings();
  // Scripts may set any rotate time, so the window's start saturates instead of overflowing.
  int64_t limit = 0;
  if (__builtin_sub_overflow(now, s.rotateTime, &limit))
    limit = s.rotateTime < 0 ? INT64_MAX : INT64_MIN;
  int32_t ka = 0, kb = 0;
  bool havePhi = false;
  float previous = 0, sum = 0;
  int64_t lastOlder = INT64_MAX;
  while (ka < a.Count() && kb < b.Count()) {
    const GestureSample& sa = a.Back(ka);
    const GestureSample& sb = b.Back(kb);
    lastOlder = std::min(sa.time, sb.time);
    if (sa.time < limit && sb.time < limit) break;
    float phi;
    if (AngleOf(sa.xInches, sa.yInches, sb.xInches, sb.yInches, &phi)) {
      if (havePhi) {
        const float next = sum + WrapPi(phi - previous);
        if ((next > 0 && sum < 0) || (next < 0 && sum > 0)) break;  // turned back
        sum = next;
      }
      havePhi = true;
      previous = phi;
    }
    if (sa.time >= sb.time) ++ka;
    if (sb.time >= sa.time) ++kb;
  }
  return lastOlder <= limit && std::fabs(sum) > s.rotateAngle * kPi / 180;
}

// Each ordered pair of live touches (earlier, later) that has no recogniser of this class and
// shares none with another two-finger recogniser, tested and started.
template <typename T, typename Test>
void DetectPairs(int32_t kind, int64_t now, Test test) {
  auto& touches = Gesture_Touches();
  for (size_t i = 0; i < touches.size(); ++i) {
    for (size_t j = i + 1; j < touches.size(); ++j) {
      const GestureTouch& a = *touches[i];
      const GestureTouch& b = *touches[j];
      if (a.released || b.released || a.Count() == 0 || b.Count() == 0) continue;
      if (!PairTaken(a.id, b.id, kind) && test(a, b)) StartPair<T>(a, b, now);
    }
  }
}

}  // namespace

void Gesture_DetectTwoFinger(int64_t now) {
  DetectPairs<CGesturePinch>(KIND_PINCH, now, IsPinch);
  DetectPairs<CGestureRotate>(
      KIND_ROTATE, now,
      [now](const GestureTouch& a, const GestureTouch& b) { return IsRotate(a, b, now); });
}
