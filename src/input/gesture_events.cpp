// Gesture settings and events: the thresholds with their gesture_* built-ins, the queue of
// posted events with their maps, the instances a local event goes to, and the delivery.
#include <cmath>
#include <limits>

#include "data/ds.h"
#include "gesture_internal.h"
#include "input/gestures.h"
#include "input_internal.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;

GestureSettings g_settings;               // the thresholds scripts set
std::vector<GestureEventRecord> g_queue;  // this step's events, in posting order

// Seconds to whole microseconds, truncated; NaN is 0 and the range ends clamp, so no script
// value reaches an undefined conversion.
int64_t SecondsToMicros(double seconds) {
  const double micros = seconds * 1e6;
  if (std::isnan(micros)) return 0;
  if (micros >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (micros <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(micros);
}

template <int64_t GestureSettings::*Field>
void F_SetTime(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_settings.*Field = SecondsToMicros(Arg_GetReal(a, 0));
}
template <int64_t GestureSettings::*Field>
void F_GetTime(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, static_cast<double>(g_settings.*Field) / 1e6);
}
template <float GestureSettings::*Field>
void F_SetFloat(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_settings.*Field = Arg_GetFloat(a, 0);
}
template <float GestureSettings::*Field>
void F_GetFloat(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, g_settings.*Field);
}
void F_SetTapCount(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_settings.tapCount = Arg_GetBool(a, 0);
}
void F_GetTapCount(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, g_settings.tapCount ? 1.0 : 0.0);
}

using S = GestureSettings;
constexpr BuiltinListEntry kGestureRows[] = {
    {"gesture_drag_time", F_SetTime<&S::dragTime>, 1},
    {"gesture_drag_distance", F_SetFloat<&S::dragDistance>, 1},
    {"gesture_flick_speed", F_SetFloat<&S::flickSpeed>, 1},
    {"gesture_double_tap_time", F_SetTime<&S::doubleTapTime>, 1},
    {"gesture_double_tap_distance", F_SetFloat<&S::doubleTapDistance>, 1},
    {"gesture_pinch_distance", F_SetFloat<&S::pinchDistance>, 1},
    {"gesture_pinch_angle_towards", F_SetFloat<&S::pinchAngleTowards>, 1},
    {"gesture_pinch_angle_away", F_SetFloat<&S::pinchAngleAway>, 1},
    {"gesture_rotate_time", F_SetTime<&S::rotateTime>, 1},
    {"gesture_rotate_angle", F_SetFloat<&S::rotateAngle>, 1},
    {"gesture_tap_count", F_SetTapCount, 1},
    {"gesture_get_drag_time", F_GetTime<&S::dragTime>, 0},
    {"gesture_get_drag_distance", F_GetFloat<&S::dragDistance>, 0},
    {"gesture_get_flick_speed", F_GetFloat<&S::flickSpeed>, 0},
    {"gesture_get_double_tap_time", F_GetTime<&S::doubleTapTime>, 0},
    {"gesture_get_double_tap_distance", F_GetFloat<&S::doubleTapDistance>, 0},
    {"gesture_get_pinch_distance", F_GetFloat<&S::pinchDistance>, 0},
    {"gesture_get_pinch_angle_towards", F_GetFloat<&S::pinchAngleTowards>, 0},
    {"gesture_get_pinch_angle_away", F_GetFloat<&S::pinchAngleAway>, 0},
    {"gesture_get_rotate_time", F_GetTime<&S::rotateTime>, 0},
    {"gesture_get_rotate_angle", F_GetFloat<&S::rotateAngle>, 0},
    {"gesture_get_tap_count", F_GetTapCount, 0},
};

// event_data for the length of one record's delivery, -1 again afterwards (also when a handler
// throws past the dispatcher).
struct EventDataScope {
  explicit EventDataScope(int32_t map) { DS_EventDataHandle() = map; }
  ~EventDataScope() { DS_EventDataHandle() = -1; }
};

void DeliverRecord(const GestureEventRecord& record) {
  const InputHooks& h = g_inputHooks;
  const uint64_t stamp = IO_NewPassStamp();
  EventDataScope scope(record.map);
  if (h.findInstance != nullptr && h.performEvent != nullptr) {
    for (int32_t id : record.instances) {
      CInstance* inst = h.findInstance(id);
      if (inst == nullptr || (h.eligible != nullptr && !h.eligible(inst, stamp))) continue;
      if (h.hasEvent != nullptr && !h.hasEvent(inst, EV_GESTURE, record.kind)) continue;
      h.performEvent(inst, inst, EV_GESTURE, record.kind);
    }
  }
  const int32_t global = Gesture_EventSubtype(record.kind, true);
  IO_ForEachEligibleDo(EV_GESTURE, global, stamp, [&](CInstance* inst) {
    if (h.performEvent != nullptr) h.performEvent(inst, inst, EV_GESTURE, global);
  });
}

}  // namespace

GestureSettings& Gesture_Settings() {
  return g_settings;
}

int32_t Gesture_EventSubtype(int32_t kind, bool global) {
  if (kind < 0 || kind >= GESTURE_KIND_COUNT) return -1;
  return global ? kind + GESTURE_GLOBAL_OFFSET : kind;
}

void Gesture_CollectInstancesAt(int32_t subtype, int32_t rawX, int32_t rawY,
                                std::vector<int32_t>* ids, bool unique) {
  if (!unique) ids->clear();
  const InputHooks& h = g_inputHooks;
  if (h.collisionPoint == nullptr || h.instanceId == nullptr) return;
  int32_t roomX = rawX, roomY = rawY;
  Gesture_WindowToRoom(rawX, rawY, &roomX, &roomY);
  IO_ForEachEligibleDo(EV_GESTURE, subtype, Gesture_StepStamp(), [&](CInstance* inst) {
    if (!h.collisionPoint(inst, roomX, roomY)) return;
    const int32_t id = h.instanceId(inst);
    if (unique) {
      for (int32_t have : *ids)
        if (have == id) return;
    }
    ids->push_back(id);
  });
}

void Gesture_PostRecord(int32_t kind, int32_t map, std::vector<int32_t> instances) {
  g_queue.push_back(GestureEventRecord{kind, map, std::move(instances)});
}

void GestureEvents_Dispatch() {
  // By index: the queue does not grow during delivery, but a record is read only through it.
  for (size_t i = 0; i < g_queue.size(); ++i)
    DeliverRecord(g_queue[i]);
}

void GestureEvents_Clear() {
  for (const GestureEventRecord& r : g_queue)
    if (r.map >= 0) DsMap_DestroyHandle(r.map);
  g_queue.clear();
}

const std::vector<GestureEventRecord>& GestureEvents_Queue() {
  return g_queue;
}

void Gesture_ResetSettings() {
  g_settings = GestureSettings{};
}

const BuiltinListEntry* Function_GestureList(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kGestureRows));
  return kGestureRows;
}
