// The registration list of the runtime's built-in variable names, in their fixed order; the
// getters and setters come from the owning subsystems through the accessor provider.
#include "runtime/builtin_vars.h"

#include <cstring>

namespace {

// One name: read-only when the variable has no setter.
struct BuiltinName {
  const char* name;
  bool readOnly;
};

// clang-format off
constexpr BuiltinName kInstanceNames[] = {
  {"x", false}, {"y", false}, {"xprevious", false}, {"yprevious", false}, {"xstart", false},
  {"ystart", false}, {"hspeed", false}, {"vspeed", false}, {"direction", false},
  {"speed", false}, {"friction", false}, {"gravity", false}, {"gravity_direction", false},
  {"in_collision_tree", true}, {"object_index", true}, {"id", true}, {"alarm", false},
  {"solid", false}, {"visible", false}, {"persistent", false}, {"depth", false},
  {"bbox_left", true}, {"bbox_right", true}, {"bbox_top", true}, {"bbox_bottom", true},
  {"sprite_index", false}, {"image_index", false}, {"image_single", false},
  {"image_number", true}, {"sprite_width", true}, {"sprite_height", true},
  {"sprite_xoffset", true}, {"sprite_yoffset", true}, {"image_xscale", false},
  {"image_yscale", false}, {"image_angle", false}, {"image_alpha", false},
  {"image_blend", false}, {"image_speed", false}, {"mask_index", false},
  {"path_index", true}, {"path_position", false}, {"path_positionprevious", false},
  {"path_speed", false}, {"path_scale", false}, {"path_orientation", false},
  {"path_endaction", false}, {"timeline_index", false}, {"timeline_position", false},
  {"timeline_speed", false}, {"timeline_running", false}, {"timeline_loop", false},
  {"async_load", true}, {"event_data", true}, {"iap_data", true}, {"phy_rotation", false},
  {"phy_position_x", false}, {"phy_position_y", false}, {"phy_angular_velocity", false},
  {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
  {"phy_speed_y", false}, {"phy_angular_damping", false}, {"phy_linear_damping", false},
  {"phy_bullet", false}, {"phy_fixed_rotation", false}, {"phy_active", false},
  {"phy_mass", true}, {"phy_inertia", true}, {"phy_com_x", true}, {"phy_com_y", true},
  {"phy_speed", true}, {"phy_dynamic", true}, {"phy_kinematic", true},
  {"phy_sleeping", true}, {"phy_position_xprevious", true}, {"phy_position_yprevious", true},
  {"phy_collision_points", true}, {"phy_collision_x", true}, {"phy_collision_y", true},
  {"phy_col_normal_x", true}, {"phy_col_normal_y", true}, {"display_aa", true},
  {"delta_time", true}, {"webgl_enabled", true}, {"layer", false}, {"in_sequence", true},
  {"sequence_instance", true},
};

constexpr BuiltinName kGlobalNames[] = {
  {"argument_relative", true}, {"argument", false}, {"argument0", false},
  {"argument1", false}, {"argument2", false}, {"argument3", false}, {"argument4", false},
  {"argument5", false}, {"argument6", false}, {"argument7", false}, {"argument8", false},
  {"argument9", false}, {"argument10", false}, {"argument11", false}, {"argument12", false},
  {"argument13", false}, {"argument14", false}, {"argument15", false},
  {"argument_count", true}, {"debug_mode", true}, {"pointer_invalid", true},
  {"pointer_null", true}, {"undefined", true}, {"NaN", true}, {"infinity", true},
  {"room", false}, {"room_first", true}, {"room_last", true}, {"transition_kind", false},
  {"transition_steps", false}, {"score", false}, {"lives", false}, {"health", false},
  {"game_id", true}, {"game_display_name", true}, {"game_project_name", true},
  {"game_save_id", true}, {"working_directory", true}, {"temp_directory", true},
  {"program_directory", true}, {"instance_count", true}, {"instance_id", true},
  {"room_width", false}, {"room_height", false}, {"room_caption", false},
  {"room_speed", false}, {"room_persistent", false}, {"background_color", false},
  {"background_showcolor", false}, {"background_colour", false},
  {"background_showcolour", false}, {"background_visible", false},
  {"background_foreground", false}, {"background_index", false}, {"background_x", false},
  {"background_y", false}, {"background_width", true}, {"background_height", true},
  {"background_htiled", false}, {"background_vtiled", false}, {"background_xscale", false},
  {"background_yscale", false}, {"background_hspeed", false}, {"background_vspeed", false},
  {"background_blend", false}, {"background_alpha", false}, {"view_enabled", false},
  {"view_current", true}, {"view_visible", false}, {"view_xview", false},
  {"view_yview", false}, {"view_wview", false}, {"view_hview", false}, {"view_xport", false},
  {"view_yport", false}, {"view_wport", false}, {"view_hport", false}, {"view_angle", false},
  {"view_hborder", false}, {"view_vborder", false}, {"view_hspeed", false},
  {"view_vspeed", false}, {"view_object", false}, {"view_surface_id", false},
  {"view_camera", false}, {"mouse_x", true}, {"mouse_y", true}, {"mouse_button", false},
  {"mouse_lastbutton", false}, {"keyboard_key", false}, {"keyboard_lastkey", false},
  {"keyboard_lastchar", false}, {"keyboard_string", false}, {"cursor_sprite", false},
  {"show_score", false}, {"show_lives", false}, {"show_health", false},
  {"caption_score", false}, {"caption_lives", false}, {"caption_health", false},
  {"fps", true}, {"fps_real", true}, {"current_time", true}, {"current_year", true},
  {"current_month", true}, {"current_day", true}, {"current_weekday", true},
  {"current_hour", true}, {"current_minute", true}, {"current_second", true},
  {"event_type", true}, {"event_number", true}, {"event_object", true},
  {"event_action", true}, {"error_occurred", false}, {"error_last", false},
  {"application_surface", true}, {"font_texture_page_size", false},
};

constexpr BuiltinName kOsNames[] = {
  {"os_type", true}, {"os_device", true}, {"os_version", true}, {"os_browser", true},
  {"browser_width", true}, {"browser_height", true},
};
// clang-format on

static_assert(sizeof(kInstanceNames) / sizeof(kInstanceNames[0]) == 89);
static_assert(89 + sizeof(kGlobalNames) / sizeof(kGlobalNames[0]) == 207);
static_assert(207 + sizeof(kOsNames) / sizeof(kOsNames[0]) == 213);

// Names the object model shows as properties of the global object rather than of instances;
// three of them (tarnwick_version, secure_mode, transition_color) are never registered.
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
  "game_id", "game_project_name", "game_save_id", "tarnwick_version", "health", "iap_data",
  "instance_count", "instance_id", "keyboard_key", "keyboard_lastchar", "keyboard_lastkey",
  "keyboard_string", "lives", "mouse_button", "mouse_lastbutton", "mouse_x", "mouse_y",
  "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
  "program_directory", "room", "room_caption", "room_first", "room_height", "room_last",
  "room_persistent", "room_speed", "room_width", "score", "secure_mode", "show_health",
  "show_lives", "show_score", "temp_directory", "transition_color", "transition_kind",
  "transition_steps", "undefined", "view_angle", "view_current", "view_enabled",
  "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object", "view_surface_id",
  "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview",
  "view_xport", "view_xview", "view_yport", "view_yview", "webgl_enabled", "working_directory",
};
static_assert(sizeof(kGlobalBuiltinNames) / sizeof(kGlobalBuiltinNames[0]) == 129);

BuiltinAccessorProvider g_provider = nullptr;  // the owning subsystems' getters and setters

// Placeholders until the owning subsystem supplies the accessors.
bool GetUnavailable(CInstance*, int32_t, RValue* out) {
  out->Free();
  return true;
}
bool SetIgnored(CInstance*, int32_t, RValue*) {
  return true;
}

void Register(const BuiltinName& entry) {
  BuiltinGetter getter = nullptr;
  BuiltinSetter setter = nullptr;
  if (g_provider != nullptr) g_provider(entry.name, &getter, &setter);
  if (getter == nullptr) getter = GetUnavailable;
  if (entry.readOnly) {
    setter = nullptr;
  } else if (setter == nullptr) {
    setter = SetIgnored;
  }
  Variable_AddBuiltin(entry.name, getter, setter);
}

}  // namespace

std::span<const char* const> Variable_GlobalBuiltinNames() {
  return kGlobalBuiltinNames;
}

bool Variable_IsGlobalBuiltinName(const char* name) {
  if (name == nullptr) return false;
  for (const char* listed : kGlobalBuiltinNames)
    if (strcmp(listed, name) == 0) return true;
  return false;
}

bool Variable_FindAccessor(std::span<const BuiltinAccessor> table, const char* name,
                           BuiltinGetter* getter, BuiltinSetter* setter) {
  if (name == nullptr) return false;
  for (const BuiltinAccessor& row : table) {
    if (strcmp(row.name, name) != 0) continue;
    *getter = row.getter;
    *setter = row.setter;
    return true;
  }
  return false;
}

void Variable_SetBuiltinAccessorProvider(BuiltinAccessorProvider provider) {
  g_provider = provider;
}

void Variable_InitBuiltIns() {
  Variable_InitBuiltinTable();
  for (const BuiltinName& entry : kInstanceNames)
    Register(entry);
  Variable_MarkFirstGlobalBuiltin();
  for (const BuiltinName& entry : kGlobalNames)
    Register(entry);
  for (const BuiltinName& entry : kOsNames)
    Register(entry);
}
