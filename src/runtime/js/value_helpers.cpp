// Small helpers of the object runtime: value sorting, the global built-in
// variable names, double bit tests, SameValue, the error throws and the
// runtime's global objects.
#include <cstring>
#include <vector>

#include "js/js_internal.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"

using namespace js;

namespace {

JSRuntimeState g_state;

constexpr const char* kGlobalBuiltinNames[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11",
    "argument12", "argument13", "argument14", "argument15", "argument2", "argument3",
    "argument4", "argument5", "argument6", "argument7", "argument8", "argument9",
    "argument_count", "argument_relative", "async_load", "background_alpha", "background_blend",
    "background_color", "background_colour", "background_foreground", "background_height",
    "background_hspeed", "background_htiled", "background_index", "background_showcolor",
    "background_showcolour", "background_visible", "background_vspeed", "background_vtiled",
    "background_width", "background_x", "background_xscale", "background_y",
    "background_yscale", "browser_height", "browser_width", "caption_health", "caption_lives",
    "caption_score", "current_day", "current_hour", "current_minute", "current_month",
    "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite",
    "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred", "event_action",
    "event_number", "event_object", "event_type", "fps", "fps_real", "game_display_name",
    "game_id", "game_project_name", "game_save_id", "tarnwick_version", "health",
    "instance_count", "instance_id", "keyboard_key", "keyboard_lastchar", "keyboard_lastkey",
    "keyboard_string", "lives", "mouse_button", "mouse_lastbutton", "mouse_x", "mouse_y",
    "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
    "program_directory", "room", "room_caption", "room_first", "room_height", "room_last",
    "room_persistent", "room_speed", "room_width", "score", "secure_mode", "show_health",
    "show_lives", "show_score", "temp_directory", "transition_color", "transition_kind",
    "transition_steps", "undefined", "view_angle", "view_current", "view_enabled",
    "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object", "view_surface_id",
    "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview",
    "view_xport", "view_xview", "view_yport", "view_yview"};

uint64_t Bits(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

void Swap(RValue* values, int32_t a, int32_t b) {
  // Whole 16-byte moves: no reference count changes.
  alignas(RValue) unsigned char scratch[sizeof(RValue)];
  memcpy(scratch, &values[a], sizeof(RValue));
  memcpy(static_cast<void*>(&values[a]), &values[b], sizeof(RValue));
  memcpy(static_cast<void*>(&values[b]), scratch, sizeof(RValue));
}

}  // namespace

JSRuntimeState& JS_State() { return g_state; }

int JS_QuickSortValues(RValue* values, int32_t first, int32_t last, void* context,
                       JSSortCompare compare) {
  return JS_QuickSort(
      first, last, [&](int32_t a, int32_t b) { return compare(context, &values[a], &values[b]); },
      [&](int32_t a, int32_t b) { Swap(values, a, b); });
}

bool JS_IsGlobalBuiltinName(const char* text) {
  if (text == nullptr) return false;
  for (const char* name : kGlobalBuiltinNames)
    if (strcmp(name, text) == 0) return true;
  return false;
}

bool Double_IsNonFinite(double value) {
  return (Bits(value) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

bool Double_SignIsPositive(double value) { return (Bits(value) >> 63) == 0; }

bool JS_SameValue(const RValue& x, const RValue& y) {
  const uint32_t kind = x.Kind();
  if (kind != y.Kind() || kind > VALUE_NULL) return false;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      // The 8-byte payloads read as doubles, whatever the kind.
      double a;
      double b;
      memcpy(&a, &x.v64, sizeof a);
      memcpy(&b, &y.v64, sizeof b);
      return a == b;
    }
    case VALUE_STRING:
      return strcmp(RValue_StringOrEmpty(x), RValue_StringOrEmpty(y)) == 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      return x.obj == y.obj;
    default:
      return false;
  }
}


void JS_Boolean_construct(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  bool value = argc > 0 && JS_ToBoolean(args[0]);
  JS_InitOrdinaryObject(result);
  KZObjectBase* wrapper = result.obj;
  GCRootScope root(wrapper);
  if (g_state.booleanPrototype != nullptr) {
    wrapper->prototype = g_state.booleanPrototype;
    GC_WriteBarrier(wrapper, g_state.booleanPrototype);
  }
  wrapper->className = "Boolean";
  JS_SetMember(wrapper, "[[PrimitiveValue]]", RValue_Bool(value), 0);
  RValue link;
  JS_InitOrdinaryObject(link);
  JS_SetMember(link.obj, "constructor", result, PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE);
  RValue* slot = InternalSlot(wrapper, 0);
  GC_StoreValue(wrapper, slot, link);
  slot->flags = PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE;
}
