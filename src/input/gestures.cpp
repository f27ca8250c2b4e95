// Touch gestures: touches sampled from the pointer devices each step, and the recognisers that
// turn them into taps, double taps, drags with flicks, pinches and rotates. A recogniser that
// has decided what it is hands over to one of a more specific class in the same step.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "data/ds.h"
#include "data/timing.h"
#include "gesture_internal.h"
#include "input/gestures.h"
#include "input/input.h"
#include "input_internal.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRadToDeg = 57.295776f;

// ---- Touches ------------------------------------------------------------------------------

struct GestureSample {
  int64_t time = 0;
  int32_t x = 0, y = 0;                 // window pixels
  float xInches = 0.0f, yInches = 0.0f;  // x / horizontal DPI, y / vertical DPI
  float vx = 0.0f, vy = 0.0f;            // inches per second against the sample before
};

// One pressed device. The history is a ring: head is the next slot written, tail the oldest
// kept sample, head == tail when empty, so at most GESTURE_HISTORY - 1 samples are kept.
struct GestureTouch {
  int32_t device = 0;
  int32_t id = 0;
  GestureSample start;
  GestureSample history[GESTURE_HISTORY];
  int32_t head = 0, tail = 0;
  bool released = false;  // set in the first step the button is no longer held
  int64_t releaseTime = 0;

  int32_t Count() const { return (head - tail + GESTURE_HISTORY) % GESTURE_HISTORY; }
  // The k-th sample from the newest (k < Count()).
  const GestureSample& Back(int32_t k) const {
    return history[(head - 1 - k + 2 * GESTURE_HISTORY) % GESTURE_HISTORY];
  }
};

// ---- Module state -------------------------------------------------------------------------

class CGesture;
std::vector<std::unique_ptr<GestureTouch>> g_touches;  // creation order
std::vector<std::unique_ptr<CGesture>> g_gestures;     // creation order
int32_t g_touchIds = 0;                                // last touch id given
int32_t g_gestureIds = 0;                              // last recogniser id given
uint64_t g_stepStamp = 0;                              // pass stamp of the running step
float g_dpiX = 96.0f, g_dpiY = 96.0f;                  // the display's, read once per step

bool Held(int32_t device) {
  return IO_MouseButtonHeld(1, static_cast<uint32_t>(device));
}
int32_t DeviceX(int32_t device) {
  return device >= 0 && device < IO_MOUSE_DEVICES ? IO_StepState().deviceX[device] : 0;
}
int32_t DeviceY(int32_t device) {
  return device >= 0 && device < IO_MOUSE_DEVICES ? IO_StepState().deviceY[device] : 0;
}

void ReadDpi() {
  int32_t dx = 0, dy = 0;
  if (g_inputHooks.displayDpi != nullptr) g_inputHooks.displayDpi(&dx, &dy);
  g_dpiX = dx > 0 ? static_cast<float>(dx) : 96.0f;
  g_dpiY = dy > 0 ? static_cast<float>(dy) : 96.0f;
}

void Dpi(float* x, float* y) {
  *x = g_dpiX;
  *y = g_dpiY;
}

GestureTouch* FindTouch(int32_t id) {
  for (auto& t : g_touches)
    if (t->id == id) return t.get();
  return nullptr;
}
bool DeviceHasTouch(int32_t device) {
  for (auto& t : g_touches)
    if (t->device == device) return true;
  return false;
}

void AddSample(GestureTouch* t, int64_t time, int32_t x, int32_t y) {
  float dpiX, dpiY;
  Dpi(&dpiX, &dpiY);
  GestureSample s;
  s.time = time;
  s.x = x;
  s.y = y;
  s.xInches = static_cast<float>(x) / dpiX;
  s.yInches = static_cast<float>(y) / dpiY;
  if (t->Count() > 0) {
    const GestureSample& p = t->Back(0);
    if (time != p.time) {
      const float seconds = static_cast<float>(time - p.time) / 1e6f;
      s.vx = (s.xInches - p.xInches) / seconds;
      s.vy = (s.yInches - p.yInches) / seconds;
    }
  }
  t->history[t->head] = s;
  t->head = (t->head + 1) % GESTURE_HISTORY;
  if (t->head == t->tail) t->tail = (t->tail + 1) % GESTURE_HISTORY;
}

// ---- Coordinates of the event maps ---------------------------------------------------------

struct Point {
  double x = 0, y = 0;
};

Point RoomOf(int32_t view, double x, double y) {
  const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  int32_t rx = ix, ry = iy;
  const InputHooks& h = g_inputHooks;
  if (view >= 0) {
    if (h.viewWindowToRoom != nullptr) h.viewWindowToRoom(view, ix, iy, &rx, &ry);
  } else {
    Gesture_WindowToRoom(ix, iy, &rx, &ry);
  }
  return {static_cast<double>(rx), static_cast<double>(ry)};
}

Point GuiOf(double x, double y) {
  float m[6] = {1, 0, 0, 1, 0, 0};
  if (g_inputHooks.guiTransform != nullptr) g_inputHooks.guiTransform(m);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return {m[0] * fx + m[2] * fy + m[4], m[1] * fx + m[3] * fy + m[5]};
}

int32_t ViewAt(int32_t x, int32_t y) {
  return g_inputHooks.viewAtWindowPos != nullptr ? g_inputHooks.viewAtWindowPos(x, y) : -1;
}

// ---- Recognisers ---------------------------------------------------------------------------

enum : int32_t { KIND_UNKNOWN, KIND_TAP, KIND_DOUBLE_TAP, KIND_DRAG, KIND_PINCH, KIND_ROTATE };

class CGesture {
 public:
  explicit CGesture(int32_t kind) : id(++g_gestureIds), kind(kind) {}
  virtual ~CGesture() = default;
  virtual void Update(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTouch(int32_t) const { return false; }
  virtual int32_t FingerCount() const = 0;

  int32_t id;
  int32_t kind;
  std::vector<int32_t> instances;  // ids that get this gesture's local events
  int32_t state = -2;              // -2 made, 0 listed, 1 and 2 in progress, -1 finished
  int64_t startTime = 0;
  int64_t lastUpdateTime = 0;
};

template <typename T>
T* Append(int64_t now) {
  auto g = std::make_unique<T>();
  g->state = 0;
  g->startTime = g->lastUpdateTime = now;
  T* raw = g.get();
  g_gestures.push_back(std::move(g));
  return raw;
}

class CSingleFingerGesture : public CGesture {
 public:
  using CGesture::CGesture;
  bool UsesDevice(int32_t d) const override { return d == device; }
  int32_t FingerCount() const override { return 1; }

  // The position while the button is held; while it is up the last held position stays.
  void Track(int64_t now) {
    if (!Held(device)) return;
    prevX = curX;
    prevY = curY;
    curX = DeviceX(device);
    curY = DeviceY(device);
    lastDX = curX - prevX;
    lastDY = curY - prevY;
    if (now > lastUpdateTime)
      speed = Gesture_DistanceInches(static_cast<float>(lastDX), static_cast<float>(lastDY)) /
              (static_cast<float>(now - lastUpdateTime) / 1e6f);
    if (view == -1) view = ViewAt(curX, curY);
  }

  // The 20-key single-finger map of a point and the point before it.
  int32_t PostEvent(int32_t x, int32_t y, int32_t px, int32_t py) const {
    const Point room = RoomOf(view, x, y), roomPrev = RoomOf(view, px, py);
    const Point gui = GuiOf(x, y), guiPrev = GuiOf(px, py);
    const Point guiStart = GuiOf(startX, startY), roomStart = RoomOf(view, startX, startY);
    const DsMapPair pairs[] = {
        {"gesture", static_cast<double>(id), nullptr},
        {"touch", static_cast<double>(device), nullptr},
        {"posX", room.x, nullptr},
        {"posY", room.y, nullptr},
        {"rawposX", static_cast<double>(x), nullptr},
        {"rawposY", static_cast<double>(y), nullptr},
        {"guiposX", gui.x, nullptr},
        {"guiposY", gui.y, nullptr},
        {"diffX", room.x - roomPrev.x, nullptr},
        {"diffY", room.y - roomPrev.y, nullptr},
        {"rawdiffX", static_cast<double>(x - px), nullptr},
        {"rawdiffY", static_cast<double>(y - py), nullptr},
        {"guidiffX", gui.x - guiPrev.x, nullptr},
        {"guidiffY", gui.y - guiPrev.y, nullptr},
        {"rawstartposX", static_cast<double>(startX), nullptr},
        {"rawstartposY", static_cast<double>(startY), nullptr},
        {"guistartposX", guiStart.x, nullptr},
        {"guistartposY", guiStart.y, nullptr},
        {"viewstartposX", roomStart.x, nullptr},
        {"viewstartposY", roomStart.y, nullptr},
    };
    return DsMap_CreateFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
  }

  // A tap event (kind 0) with "tapcount", its instances collected at (x, y).
  void PostTap(int32_t x, int32_t y, int32_t px, int32_t py, int32_t count) {
    const int32_t map = PostEvent(x, y, px, py);
    DsMap_TryAddReal(map, "tapcount", count);
    std::vector<int32_t> ids;
    Gesture_CollectInstancesAt(GESTURE_TAP, x, y, &ids, false);
    Gesture_PostRecord(GESTURE_TAP, map, std::move(ids));
  }

  // A successor of another class at a position (current and start), for the same device.
  template <typename T>
  T* Replace(int64_t now, int32_t x, int32_t y) {
    T* next = Append<T>(now);
    next->device = device;
    next->curX = next->prevX = next->startX = x;
    next->curY = next->prevY = next->startY = y;
    return next;
  }

  bool HeldTooLongOrMoved(int64_t now) const {
    const GestureSettings& s = Gesture_Settings();
    return now - startTime > s.dragTime ||
           Gesture_DistanceInches(static_cast<float>(lastDX), static_cast<float>(lastDY)) >
               s.dragDistance;
  }
  float InchesFromStart() const {
    return Gesture_DistanceInches(static_cast<float>(curX - startX),
                                  static_cast<float>(curY - startY));
  }

  int32_t device = 0;
  int32_t view = -1;  // the view under the first tracked position; converts every position
  int32_t curX = 0, curY = 0, prevX = 0, prevY = 0, startX = 0, startY = 0;
  int32_t lastDX = 0, lastDY = 0;
  float speed = 0.0f;  // inches per second of the last tracked step (not reported)
};

class CGestureDrag : public CSingleFingerGesture {
 public:
  CGestureDrag() : CSingleFingerGesture(KIND_DRAG) {}
  void Update(int64_t now) override {
    Track(now);
    if (state == 0) {
      // The list is taken once, where the drag started, and kept for its later events.
      Gesture_CollectInstancesAt(GESTURE_DRAG_START, startX, startY, &instances, false);
      for (int32_t k : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
        Gesture_CollectInstancesAt(k, startX, startY, &instances, true);
      Gesture_PostRecord(GESTURE_DRAG_START, PostEvent(startX, startY, startX, startY),
                         instances);
      state = 1;
      return;
    }
    if (Held(device)) {
      if (curX != prevX || curY != prevY)
        Gesture_PostRecord(GESTURE_DRAGGING, PostEvent(curX, curY, prevX, prevY), instances);
      return;
    }
    float dpiX, dpiY;
    Dpi(&dpiX, &dpiY);
    const double e = static_cast<double>(now - lastUpdateTime) / 1e6;
    const double vx = e != 0 ? (curX - prevX) / e : 0.0;
    const double vy = e != 0 ? (curY - prevY) / e : 0.0;
    const float ix = static_cast<float>(WholePixels(vx)) / dpiX;
    const float iy = static_cast<float>(WholePixels(vy)) / dpiY;
    const bool flick = std::sqrt(iy * iy + ix * ix) > Gesture_Settings().flickSpeed;
    const int32_t map = PostEvent(curX, curY, prevX, prevY);
    DsMap_TryAddReal(map, "isflick", flick ? 1 : 0);
    Gesture_PostRecord(GESTURE_DRAG_END, map, instances);
    if (flick) {
      Gesture_CollectInstancesAt(GESTURE_FLICK, curX, curY, &instances, true);
      Gesture_PostRecord(GESTURE_FLICK, PostEvent(curX, curY, prevX, prevY), instances);
    }
    state = -1;
  }

 private:
  // A velocity in pixels per second as a whole number (the range ends clamp).
  static int32_t WholePixels(double v) {
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
  }
};

class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap() : CSingleFingerGesture(KIND_TAP) {}
  explicit CGestureTap(int32_t k) : CSingleFingerGesture(k) {}
  void Update(int64_t now) override;

  int32_t tapCount = 0;
};

class CGestureDoubleTap : public CGestureTap {
 public:
  CGestureDoubleTap() : CGestureTap(KIND_DOUBLE_TAP) {}
  void Update(int64_t now) override {
    Track(now);
    if (Held(device)) {
      if (!HeldTooLongOrMoved(now)) return;
      // Held on: a drag from here; outside tap-count mode the first tap was not yet reported.
      if (!Gesture_Settings().tapCount) {
        Replace<CGestureDrag>(now, startX, startY);
        PostTap(startX, startY, prevX, prevY, 1);
      }
      state = -1;
      return;
    }
    const int32_t map = PostEvent(curX, curY, prevX, prevY);
    std::vector<int32_t> ids;
    Gesture_CollectInstancesAt(GESTURE_DOUBLE_TAP, curX, curY, &ids, false);
    Gesture_PostRecord(GESTURE_DOUBLE_TAP, map, std::move(ids));
    state = -1;
  }
};

void CGestureTap::Update(int64_t now) {
  Track(now);
  const GestureSettings& s = Gesture_Settings();
  const bool held = Held(device);
  if (!s.tapCount) {
    if (now - startTime <= s.doubleTapTime) {
      if (!held) return;
      if (InchesFromStart() < s.doubleTapDistance)
        Replace<CGestureDoubleTap>(now, curX, curY);
      else
        PostTap(curX, curY, prevX, prevY, 1);
    } else {
      PostTap(curX, curY, prevX, prevY, 1);
    }
    state = -1;
    return;
  }
  switch (state) {
    case 0:
      tapCount = 1;
      PostTap(curX, curY, prevX, prevY, 1);
      startTime = now;
      state = 1;
      break;
    case 1:  // waiting for another press
      if (now - startTime <= s.doubleTapTime) {
        if (!held) return;
        if (InchesFromStart() < s.doubleTapDistance) {
          startTime = now;
          state = 2;
          if (tapCount == 1) Replace<CGestureDoubleTap>(now, curX, curY);
          return;
        }
      }
      state = -1;
      break;
    case 2:  // pressed again
      if (held) {
        if (!HeldTooLongOrMoved(now)) return;
        Replace<CGestureDrag>(now, startX, startY);
        state = -1;
        return;
      }
      ++tapCount;
      PostTap(curX, curY, prevX, prevY, tapCount);
      startTime = now;
      state = 1;
      break;
    default:
      break;
  }
}

class CGestureUnknown : public CSingleFingerGesture {
 public:
  CGestureUnknown() : CSingleFingerGesture(KIND_UNKNOWN) {}
  void Update(int64_t now) override {
    Track(now);
    if (Held(device)) {
      if (!HeldTooLongOrMoved(now)) return;
      Replace<CGestureDrag>(now, startX, startY);
    } else {
      CGestureTap* tap = Replace<CGestureTap>(now, curX, curY);
      tap->startX = startX;
      tap->startY = startY;
    }
    state = -1;
  }
};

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
  while (d > kPi) d -= 2 * kPi;
  while (d < -kPi) d += 2 * kPi;
  return d;
}

class CTwoFingerGesture : public CGesture {
 public:
  using CGesture::CGesture;
  bool UsesDevice(int32_t device) const override {
    const GestureTouch* a = FindTouch(touch1);
    const GestureTouch* b = FindTouch(touch2);
    return (a != nullptr && a->device == device) || (b != nullptr && b->device == device);
  }
  bool UsesTouch(int32_t t) const override { return t == touch1 || t == touch2; }
  int32_t FingerCount() const override { return 2; }

  // Finds both touches and their latest samples; false when either is missing or released
  // (the last known samples stay in `last`).
  bool Fetch(bool* moved) {
    const GestureTouch* t[2] = {FindTouch(touch1), FindTouch(touch2)};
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
    const Point r1 = RoomOf(view, last[0].x, last[0].y), r2 = RoomOf(view, last[1].x, last[1].y);
    const Point g1 = GuiOf(last[0].x, last[0].y), g2 = GuiOf(last[1].x, last[1].y);
    const Point rc = RoomOf(view, centreX, centreY), gc = GuiOf(centreX, centreY);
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
    view = ViewAt(cx, cy);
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
    Gesture_PostRecord(kind, Map(kMidpointKeys, "relativescale", relative, "absolutescale",
                                 absolute),
                       instances);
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
    Gesture_PostRecord(kind, Map(kPivotKeys, "relativeangle", relative, "absoluteangle",
                                 absolute),
                       instances);
  }
  float startAngle = 0, previousAngle = 0, total = 0;  // radians
};

// ---- Detection of two-finger gestures -----------------------------------------------------

// True when the pair already has a recogniser of `kind`, or one of them belongs to another
// two-finger recogniser.
bool PairTaken(int32_t a, int32_t b, int32_t kind) {
  for (auto& g : g_gestures) {
    if (g->FingerCount() != 2) continue;
    const bool ua = g->UsesTouch(a), ub = g->UsesTouch(b);
    if (g->kind == kind && ua && ub) return true;
    if (ua != ub) return true;
  }
  return false;
}

template <typename T>
void StartPair(const GestureTouch& a, const GestureTouch& b, int64_t now) {
  T* g = Append<T>(now);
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
  const int64_t limit = now - s.rotateTime;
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

void DetectTwoFinger(int64_t now) {
  for (size_t i = 0; i < g_touches.size(); ++i) {
    for (size_t j = i + 1; j < g_touches.size(); ++j) {
      const GestureTouch& a = *g_touches[i];
      const GestureTouch& b = *g_touches[j];
      if (a.released || b.released || a.Count() == 0 || b.Count() == 0) continue;
      if (!PairTaken(a.id, b.id, KIND_PINCH) && IsPinch(a, b))
        StartPair<CGesturePinch>(a, b, now);
    }
  }
  for (size_t i = 0; i < g_touches.size(); ++i) {
    for (size_t j = i + 1; j < g_touches.size(); ++j) {
      const GestureTouch& a = *g_touches[i];
      const GestureTouch& b = *g_touches[j];
      if (a.released || b.released || a.Count() == 0 || b.Count() == 0) continue;
      if (!PairTaken(a.id, b.id, KIND_ROTATE) && IsRotate(a, b, now))
        StartPair<CGestureRotate>(a, b, now);
    }
  }
}

// ---- The step -----------------------------------------------------------------------------

void UpdateTouches(int64_t now) {
  std::erase_if(g_touches, [](const std::unique_ptr<GestureTouch>& t) { return t->released; });
  for (auto& t : g_touches) {
    if (Held(t->device)) {
      AddSample(t.get(), now, DeviceX(t->device), DeviceY(t->device));
    } else {
      t->releaseTime = now;
      t->released = true;
    }
  }
  for (int32_t d = 0; d < GESTURE_DEVICES; ++d) {
    if (!Held(d) || DeviceHasTouch(d)) continue;
    auto t = std::make_unique<GestureTouch>();
    t->device = d;
    t->id = ++g_touchIds;
    AddSample(t.get(), now, DeviceX(d), DeviceY(d));
    t->start = t->Back(0);
    g_touches.push_back(std::move(t));
  }
}

void StartSingleFinger(int64_t now) {
  for (int32_t d = 0; d < GESTURE_DEVICES; ++d) {
    if (!Held(d)) continue;
    bool used = false;
    for (auto& g : g_gestures)
      used = used || g->UsesDevice(d);
    if (used) continue;
    auto* g = Append<CGestureUnknown>(now);
    g->device = d;
    g->curX = g->prevX = g->startX = DeviceX(d);
    g->curY = g->prevY = g->startY = DeviceY(d);
  }
}

}  // namespace

uint64_t Gesture_StepStamp() {
  return g_stepStamp;
}

void Gesture_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  *roomX = x;
  *roomY = y;
  if (g_inputHooks.windowToRoom != nullptr) g_inputHooks.windowToRoom(x, y, roomX, roomY);
}

float Gesture_DistanceInches(float dx, float dy) {
  float dpiX, dpiY;
  Dpi(&dpiX, &dpiY);
  const float x = dx / dpiX, y = dy / dpiY;
  return std::sqrt(x * x + y * y);
}

void Gesture_ProcessStep() {
  if (!g_inputHooks.layerFlag) return;
  GestureEvents_Clear();
  ReadDpi();
  g_stepStamp = IO_NewPassStamp();
  const int64_t now = Timing_Time();
  UpdateTouches(now);
  // By index: recognisers made here are appended and updated in the same loop.
  for (size_t i = 0; i < g_gestures.size(); ++i) {
    CGesture* g = g_gestures[i].get();
    g->Update(now);
    g->lastUpdateTime = now;
  }
  GestureEvents_Dispatch();
  std::erase_if(g_gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == -1; });
  StartSingleFinger(now);
  DetectTwoFinger(now);
}

void Gesture_Shutdown() {
  GestureEvents_Clear();
  g_gestures.clear();
  g_touches.clear();
  g_touchIds = g_gestureIds = 0;
  g_stepStamp = 0;
  g_dpiX = g_dpiY = 96.0f;
  Gesture_ResetSettings();
}

int32_t Gesture_TouchCount() {
  return static_cast<int32_t>(g_touches.size());
}

int32_t Gesture_RecogniserCount() {
  return static_cast<int32_t>(g_gestures.size());
}
