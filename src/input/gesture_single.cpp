// The single-finger recognisers: an undecided press becomes a tap or a drag; a tap counts
// further taps and may start a double tap or a drag; a drag reports its moves, its end and a
// flick.
#include <climits>
#include <cmath>

#include "data/ds.h"
#include "gesture_internal.h"
#include "input/gestures.h"

namespace {

class CSingleFingerGesture : public CGesture {
 public:
  using CGesture::CGesture;
  bool UsesDevice(int32_t d) const override { return d == device; }
  int32_t FingerCount() const override { return 1; }

  // The position while the button is held; while it is up the last held position stays.
  void Track(int64_t now) {
    if (!Gesture_Held(device)) return;
    prevX = curX;
    prevY = curY;
    curX = Gesture_DeviceX(device);
    curY = Gesture_DeviceY(device);
    lastDX = curX - prevX;
    lastDY = curY - prevY;
    if (now > lastUpdateTime)
      speed = Gesture_DistanceInches(static_cast<float>(lastDX), static_cast<float>(lastDY)) /
              (static_cast<float>(now - lastUpdateTime) / 1e6f);
    if (view == -1) view = Gesture_ViewAt(curX, curY);
  }

  // The 20-key single-finger map of a point and the point before it.
  int32_t PostEvent(int32_t x, int32_t y, int32_t px, int32_t py) const {
    const GesturePoint room = Gesture_RoomOf(view, x, y), roomPrev = Gesture_RoomOf(view, px, py);
    const GesturePoint gui = Gesture_GuiOf(x, y), guiPrev = Gesture_GuiOf(px, py);
    const GesturePoint guiStart = Gesture_GuiOf(startX, startY),
                       roomStart = Gesture_RoomOf(view, startX, startY);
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
    T* next = Gesture_Append<T>(now);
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
      Gesture_PostRecord(GESTURE_DRAG_START, PostEvent(startX, startY, startX, startY), instances);
      state = 1;
      return;
    }
    if (Gesture_Held(device)) {
      if (curX != prevX || curY != prevY)
        Gesture_PostRecord(GESTURE_DRAGGING, PostEvent(curX, curY, prevX, prevY), instances);
      return;
    }
    float dpiX, dpiY;
    Gesture_Dpi(&dpiX, &dpiY);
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
    if (Gesture_Held(device)) {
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
  const bool held = Gesture_Held(device);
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
    if (Gesture_Held(device)) {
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

}  // namespace

void Gesture_StartSingleFinger(int64_t now) {
  for (int32_t d = 0; d < GESTURE_DEVICES; ++d) {
    if (!Gesture_Held(d)) continue;
    bool used = false;
    for (auto& g : Gesture_Recognisers())
      used = used || g->UsesDevice(d);
    if (used) continue;
    auto* g = Gesture_Append<CGestureUnknown>(now);
    g->device = d;
    g->curX = g->prevX = g->startX = Gesture_DeviceX(d);
    g->curY = g->prevY = g->startY = Gesture_DeviceY(d);
  }
}
