// The view_* built-in variables over the current room's eight views. Every getter reads -1 with
// no room; every setter does nothing then, except that the ones that move what is visible still
// mark the view bounds stale. Main thread only.
#include <type_traits>

#include "host/global_variables.h"
#include "host/run_state.h"
#include "host/views.h"
#include "room/room.h"
#include "room/variables.h"

namespace {

// The view of an array index: outside 0..7 (or no index) means view 0.
int32_t ViewIndex(int32_t index) {
  return index >= 0 && index < ROOM_VIEW_COUNT ? index : 0;
}
int32_t Rounded(const RValue* in) {
  return Variable_NumberToInt32(Variable_Number(in), IntRule::RoundEven);
}
bool Real(RValue* out, double value) {
  RValue_SetReal(*out, value);
  return true;
}

bool GV_ViewEnabled(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_Current();
  return Real(out, room != nullptr ? (room->viewsEnabled ? 1 : 0) : -1);
}
bool SV_ViewEnabled(CInstance*, int32_t, RValue* in) {
  if (CRoom* room = Room_Current()) room->viewsEnabled = Rounded(in) > 0;
  return true;
}
// The view being drawn; 0 outside the views loop.
bool GV_ViewCurrent(CInstance*, int32_t, RValue* out) {
  return Real(out, Room_Current() != nullptr ? Run_State().viewCurrent : -1);
}

// One getter and setter per view field. Bounds: the field decides what is visible, so a write
// marks the cached view bounds stale, with or without a room.
template <typename T, T CView::*Field, bool Bounds>
bool GV_View(CInstance*, int32_t index, RValue* out) {
  const CRoom* room = Room_Current();
  if (room == nullptr) return Real(out, -1);
  const T value = room->views[ViewIndex(index)].*Field;
  if constexpr (std::is_same_v<T, bool>) return Real(out, value ? 1 : 0);
  return Real(out, static_cast<double>(value));
}
template <typename T, T CView::*Field, bool Bounds>
bool SV_View(CInstance*, int32_t index, RValue* in) {
  if (CRoom* room = Room_Current()) {
    T& field = room->views[ViewIndex(index)].*Field;
    if constexpr (std::is_same_v<T, bool>) {
      field = Rounded(in) > 0;
    } else if constexpr (std::is_same_v<T, float>) {
      field = static_cast<float>(Variable_Number(in));
    } else {
      field = Rounded(in);
    }
  }
  if constexpr (Bounds) Graphics_InvalidateViewBounds();
  return true;
}
#define VIEW_ROW(name, type, field, bounds) \
  { name, GV_View<type, &CView::field, bounds>, SV_View<type, &CView::field, bounds> }

constexpr BuiltinAccessor kAccessors[] = {
    {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
    {"view_current", GV_ViewCurrent, nullptr},
    VIEW_ROW("view_visible", bool, visible, false),
    VIEW_ROW("view_xview", float, x, true),
    VIEW_ROW("view_yview", float, y, true),
    VIEW_ROW("view_wview", float, width, true),
    VIEW_ROW("view_hview", float, height, true),
    VIEW_ROW("view_xport", int32_t, portX, true),
    VIEW_ROW("view_yport", int32_t, portY, true),
    VIEW_ROW("view_wport", int32_t, portWidth, true),
    VIEW_ROW("view_hport", int32_t, portHeight, true),
    VIEW_ROW("view_angle", float, angle, true),
    VIEW_ROW("view_hborder", int32_t, hborder, false),
    VIEW_ROW("view_vborder", int32_t, vborder, false),
    VIEW_ROW("view_hspeed", int32_t, hspeed, false),
    VIEW_ROW("view_vspeed", int32_t, vspeed, false),
    VIEW_ROW("view_object", int32_t, follow, false),
    VIEW_ROW("view_surface_id", int32_t, surfaceId, false),
    VIEW_ROW("view_camera", int32_t, cameraId, false),
};

}  // namespace

bool ViewVariables_Find(const char* name, BuiltinGetter* getter, BuiltinSetter* setter) {
  return Variable_FindAccessor(kAccessors, name, getter, setter);
}
