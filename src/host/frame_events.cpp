// The per-frame event passes.
#include "host/frame_events.h"

#include <algorithm>
#include <cmath>

#include "host/events.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/views.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/code.h"
#include "runtime/function.h"
#include "runtime/services.h"
#include "timeline/timeline.h"

namespace {

// Profiler samples of the passes (kind 6).
constexpr int32_t kSampleKind = 6;
constexpr int32_t kSampleStepEvents = 4;
constexpr int32_t kSampleAlarms = 8;
constexpr int32_t kSampleOtherEvents = 10;

// A view's shape in room space.
struct ViewShape {
  double cornerX[4] = {}, cornerY[4] = {};  // (left, top), (right, top), (right, bottom), (left,
                                            // bottom) before rotation
  double edgeX[4] = {}, edgeY[4] = {};      // edge k runs from corner k along (edgeX, edgeY)
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // axis-aligned bounds
  bool rotated = false;
};

bool Skipped(const CInstance* i, int64_t pass) {
  return (i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) != 0 ||
         i->creationPass > pass;
}

int64_t NextPass() {
  return Instance_PassCounter()++;
}

// The common walk: objects that have (type, subtype) in increasing index, each object's
// instances in list order; instances made during the pass and dead ones are skipped.
template <typename Visit>
void WalkObjects(int32_t type, int32_t subtype, Visit visit) {
  const int64_t pass = NextPass();
  const std::vector<int32_t>& objects = ObjectLists_Get(type, subtype);
  // The list may be rebuilt by an event (object_set_parent): walk by position.
  for (size_t k = 0; k < objects.size(); ++k) {
    const CObjectGM* object = Object_Get(objects[k]);
    if (object == nullptr) continue;
    for (CInstance* i = object->firstInstance; i != nullptr;) {
      CInstance* next = i->objectNext;
      if (!Skipped(i, pass)) visit(i);
      i = next;
    }
  }
}

// (p - corner) x direction: negative on the inner side of the edge.
double Side(const ViewShape& v, int32_t k, double px, double py) {
  return (px - v.cornerX[k]) * v.edgeY[k] - (py - v.cornerY[k]) * v.edgeX[k];
}

// The edges and bounds of four corners in the order (left, top), (right, top), (right, bottom),
// (left, bottom) of the unrotated view.
void Outline(ViewShape& s) {
  double minX = s.cornerX[0], maxX = s.cornerX[0], minY = s.cornerY[0], maxY = s.cornerY[0];
  for (int k = 0; k < 4; ++k) {
    minX = std::min(minX, s.cornerX[k]);
    maxX = std::max(maxX, s.cornerX[k]);
    minY = std::min(minY, s.cornerY[k]);
    maxY = std::max(maxY, s.cornerY[k]);
    s.edgeX[k] = s.cornerX[(k + 1) % 4] - s.cornerX[k];
    s.edgeY[k] = s.cornerY[(k + 1) % 4] - s.cornerY[k];
  }
  s.left = Instance_CoordToInt(minX);
  s.top = Instance_CoordToInt(minY);
  s.right = Instance_CoordToInt(maxX);
  s.bottom = Instance_CoordToInt(maxY);
}

// Version-2 data: the view shows its camera, whose inverse view-projection takes the corners of
// clip space back into the room. Without a camera the bounds are 0.
ViewShape CameraShapeOf(const CView& view) {
  ViewShape s;
  float m[16], inv[16];
  View_UpdateCameraIfDirty(view.cameraId);
  if (!View_CameraMatrices(view.cameraId, m, inv)) return s;
  const float clip[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; ++k) {
    const float x = clip[k][0], y = clip[k][1];
    s.cornerX[k] = x * inv[0] + y * inv[4] + inv[12];
    s.cornerY[k] = x * inv[1] + y * inv[5] + inv[13];
  }
  Outline(s);
  // An unrotated camera has its top edge level and its left edge upright.
  s.rotated = std::fabs(s.edgeY[0]) > 1e-3 * std::fabs(s.edgeX[0]) ||
              std::fabs(s.edgeX[3]) > 1e-3 * std::fabs(s.edgeY[3]);
  return s;
}

ViewShape ShapeOf(const CView& view) {
  ViewShape s;
  if (Loader_Header().majorVersion >= 2) return CameraShapeOf(view);
  if (view.angle <= 0.0001f) {
    s.left = Instance_CoordToInt(view.x);
    s.top = Instance_CoordToInt(view.y);
    s.right = Instance_CoordToInt(static_cast<double>(view.x) + view.width);
    s.bottom = Instance_CoordToInt(static_cast<double>(view.y) + view.height);
    s.rotated = false;
    return s;
  }
  const double cx = view.x + view.width / 2.0, cy = view.y + view.height / 2.0;
  const double a = -view.angle * 0.017453292;
  const double c = std::cos(a), sn = std::sin(a);
  const double px[4] = {double(view.x), double(view.x) + view.width, double(view.x) + view.width,
                        double(view.x)};
  const double py[4] = {double(view.y), double(view.y), double(view.y) + view.height,
                        double(view.y) + view.height};
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int k = 0; k < 4; ++k) {
    const double dx = px[k] - cx, dy = py[k] - cy;
    s.cornerX[k] = cx + dx * c - dy * sn;
    s.cornerY[k] = cy + dx * sn + dy * c;
    if (k == 0 || s.cornerX[k] < minX) minX = s.cornerX[k];
    if (k == 0 || s.cornerX[k] > maxX) maxX = s.cornerX[k];
    if (k == 0 || s.cornerY[k] < minY) minY = s.cornerY[k];
    if (k == 0 || s.cornerY[k] > maxY) maxY = s.cornerY[k];
  }
  for (int k = 0; k < 4; ++k) {
    s.edgeX[k] = s.cornerX[(k + 1) % 4] - s.cornerX[k];
    s.edgeY[k] = s.cornerY[(k + 1) % 4] - s.cornerY[k];
  }
  s.left = Instance_CoordToInt(minX);
  s.top = Instance_CoordToInt(minY);
  s.right = Instance_CoordToInt(maxX);
  s.bottom = Instance_CoordToInt(maxY);
  s.rotated = true;
  return s;
}

struct Box {
  double left, top, right, bottom;
};

Box BoxOf(CInstance* i) {
  if (i->HasSpriteOrMask()) {
    i->ComputeBoundingBox();
    return {double(i->bboxLeft), double(i->bboxTop), double(i->bboxRight), double(i->bboxBottom)};
  }
  return {i->x, i->y, i->x, i->y};
}

bool Overlaps(const Box& b, const ViewShape& v) {
  return b.right >= v.left && b.left <= v.right && b.bottom >= v.top && b.top <= v.bottom;
}

// Corners of the box strictly on the inner side of edge k.
int32_t CornersInside(const ViewShape& v, int32_t k, const Box& b) {
  const double xs[4] = {b.left, b.right, b.right, b.left};
  const double ys[4] = {b.top, b.top, b.bottom, b.bottom};
  int32_t n = 0;
  for (int c = 0; c < 4; ++c)
    n += Side(v, k, xs[c], ys[c]) < 0 ? 1 : 0;
  return n;
}

bool OutsideView(const Box& b, const ViewShape& v) {
  if (!Overlaps(b, v)) return true;
  if (!v.rotated) return false;
  for (int32_t k = 0; k < 4; ++k) {
    if (CornersInside(v, k, b) == 0) return true;
  }
  return false;
}

bool CrossesView(const Box& b, const ViewShape& v) {
  if (!Overlaps(b, v)) return false;
  if (!v.rotated)
    return b.right >= v.right || b.left <= v.left || b.bottom >= v.bottom || b.top <= v.top;
  const double xs[4] = {b.left, b.right, b.right, b.left};
  const double ys[4] = {b.top, b.top, b.bottom, b.bottom};
  bool someOutside = false;
  for (int32_t k = 0; k < 4; ++k) {
    if (CornersInside(v, k, b) == 0) return false;
    for (int c = 0; c < 4; ++c)
      someOutside = someOutside || Side(v, k, xs[c], ys[c]) > 0;
  }
  return someOutside;
}

CInstance* AsInstance(CInstance* self) {
  auto* object = reinterpret_cast<KZObjectBase*>(self);
  return object != nullptr && object->type == OBJECT_INSTANCE ? self : nullptr;
}

void AdvanceTimeLine(CInstance* i) {
  InstanceTimeLine* t = i->timeLine.get();
  if (t == nullptr || t->index < 0) return;
  const int32_t index = t->index;
  const CTimeLine* line = TimeLine_Get(index);
  if (line == nullptr || line->GetMomentCount() == 0) return;
  const float p = t->position, s = t->speed, q = t->prevPosition;
  const bool loops = (i->instanceFlags & INSTANCE_FLAG_TIMELINE_LOOPS) != 0;
  const int32_t lastTime = line->GetMomentTime(line->GetMomentCount() - 1);
  if (s == 0.0f) {
    const int32_t first = line->FirstMomentAtOrAfter(q), end = line->FirstMomentAtOrAfter(p);
    for (int32_t m = first; m < end; ++m)
      TimeLine_PerformMoment(i, i, index, m);
  } else if (s > 0.0f) {
    const int32_t first = line->FirstMomentAtOrAfter(p), end = line->FirstMomentAtOrAfter(p + s);
    for (int32_t m = first; m < end; ++m)
      TimeLine_PerformMoment(i, i, index, m);
  } else {
    const int32_t first = line->LastMomentAtOrBefore(p), end = line->FirstMomentAtOrAfter(p + s);
    for (int32_t m = first; m > end; --m)
      TimeLine_PerformMoment(i, i, index, m);
  }
  // A moment may have dropped or replaced the record.
  t = i->timeLine.get();
  if (s != 0.0f && t != nullptr && t->position == p) t->position = p + s;
  if (t != nullptr) t->prevPosition = p;
  if (!loops) return;
  if (s >= 0.0f) {
    if (t != nullptr && t->position > lastTime) t->position = 0.0f;
  } else if (t == nullptr || t->position < 0.0f) {
    i->SetTimelinePosition(static_cast<float>(lastTime));
  }
}

}  // namespace

void Run_StepEvents(int32_t subtype) {
  ProfilerSampleScope sample(kSampleKind, kSampleStepEvents);
  WalkObjects(EVENT_STEP, subtype,
              [subtype](CInstance* i) { Event_Perform(i, i, EVENT_STEP, subtype); });
}

void Run_AlarmEvents() {
  ProfilerSampleScope sample(kSampleKind, kSampleAlarms);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) {
    WalkObjects(EVENT_ALARM, a, [a](CInstance* i) {
      if (i->alarm[a] < 0) return;
      if (--i->alarm[a] == 0) Event_Perform(i, i, EVENT_ALARM, a);
    });
  }
}

void Run_TimeLines() {
  const CRoom* room = Room_Current();
  if (room == nullptr) return;
  const int64_t pass = NextPass();
  for (CInstance* i = room->activeFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    if (!Skipped(i, pass) && (i->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) != 0)
      AdvanceTimeLine(i);
    i = next;
  }
}

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment) {
  if (Run_PendingRoom() != ROOM_PENDING_NONE) return;
  const CTimeLine* line = TimeLine_Get(timeLine);
  const TimeLineMoment* m = line != nullptr ? line->GetMoment(moment) : nullptr;
  if (m == nullptr) return;
  const RunningEvent saved = Event_Current();
  struct Restore {
    const RunningEvent& saved;
    ~Restore() { Event_Current() = saved; }
  } restore{saved};
  RunningEvent& current = Event_Current();
  current.type = EVENT_TYPE_TIMELINE;
  current.object = timeLine;
  current.number = m->time;
  current.self = self;
  if ((m->action & 1) != 0) {
    RValue result;
    Script_Perform(m->action >> 1, self, other, 0, &result, nullptr);
  } else {
    // The record may move if a moment edits the time line: run a copy of the binding.
    CEvent event = m->event;
    event.Execute(self, other);
  }
}

void Run_OtherEvents() {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  ProfilerSampleScope sample(kSampleKind, kSampleOtherEvents);
  const double width = room->width, height = room->height;
  WalkObjects(EVENT_OTHER, EVENT_OTHER_OUTSIDE, [&](CInstance* i) {
    const Box b = BoxOf(i);
    const bool inside = i->HasSpriteOrMask()
                            ? b.right >= 0 && b.left <= width && b.bottom >= 0 && b.top <= height
                            : i->x >= 0 && i->x <= width && i->y >= 0 && i->y <= height;
    if (inside) {
      i->instanceFlags &= ~INSTANCE_FLAG_OUTSIDE_ROOM;
      return;
    }
    const bool wasOutside = (i->instanceFlags & INSTANCE_FLAG_OUTSIDE_ROOM) != 0;
    if (!wasOutside) Event_Perform(i, i, EVENT_OTHER, EVENT_OTHER_OUTSIDE);
    i->instanceFlags |= INSTANCE_FLAG_OUTSIDE_ROOM;
  });
  WalkObjects(EVENT_OTHER, EVENT_OTHER_BOUNDARY, [&](CInstance* i) {
    const Box b = BoxOf(i);
    if (b.left < 0 || b.right > width || b.top < 0 || b.bottom > height)
      Event_Perform(i, i, EVENT_OTHER, EVENT_OTHER_BOUNDARY);
  });
  if (!room->viewsEnabled) return;
  for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k) {
    if (!room->views[k].visible) continue;
    const ViewShape shape = ShapeOf(room->views[k]);
    WalkObjects(EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW0 + k, [&](CInstance* i) {
      if (OutsideView(BoxOf(i), shape))
        Event_Perform(i, i, EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW0 + k);
    });
    WalkObjects(EVENT_OTHER, EVENT_OTHER_BOUNDARY_VIEW0 + k, [&](CInstance* i) {
      if (i->HasSpriteOrMask() && CrossesView(BoxOf(i), shape))
        Event_Perform(i, i, EVENT_OTHER, EVENT_OTHER_BOUNDARY_VIEW0 + k);
    });
  }
}

void Perform_AsyncEvent(int32_t kind) {
  if (!((kind >= 60 && kind <= 64) || (kind >= 67 && kind <= 75))) return;
  FrameServices& services = Frame_Services();
  if (services.trace != nullptr) services.trace("sequenceAsyncEvent");
  if (services.sequenceAsyncEvent != nullptr) services.sequenceAsyncEvent(kind);
  WalkObjects(EVENT_OTHER, kind,
              [kind](CInstance* i) { PerformEvent(i, i, i->objectIndex, EVENT_OTHER, kind); });
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = -1;
  CInstance* instance = AsInstance(self);
  if (instance == nullptr || argc < 1) return;
  const int32_t index = Arg_GetInt32(args, 0);
  if (index >= 0 && index < INSTANCE_ALARM_COUNT) result.real = instance->alarm[index];
}

void F_AlarmSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  CInstance* instance = AsInstance(self);
  if (instance == nullptr || argc < 2) return;
  const int32_t index = Arg_GetInt32(args, 0);
  const int32_t value = Arg_GetInt32(args, 1);
  if (index >= 0 && index < INSTANCE_ALARM_COUNT) instance->alarm[index] = value;
}

void FrameEvents_RegisterBuiltins() {
  Function_Register("alarm_set", F_AlarmSet, 2);
  Function_Register("alarm_get", F_AlarmGet, 1);
}
