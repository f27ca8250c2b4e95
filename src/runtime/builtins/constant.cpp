// The named-constant table and the built-in constants registered at start.
#include "runtime/constant.h"

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/hash.h"
#include "core/name_index.h"
#include "core/memory.h"
#include "runtime/text.h"

namespace {

constexpr const char* kTag = "Files/Code/Code_Constant";

struct ConstantTable {
  char** names = nullptr;    // owned copies, one per entry
  RValue* values = nullptr;  // one per entry
  int32_t count = 0;         // entries in use
  int32_t capacity = 0;      // entries allocated
};
ConstantTable g_table;  // the process-wide table
NameIndex g_exactNames;  // g_table's names as written (the exact lookup of asset_get_index)
ConstantHooks g_hooks;  // the host's seams

// pi as the single-precision value widened to a double, as scripts have always seen it.
constexpr double kPiSingle = static_cast<double>(3.14159265358979f);

enum ConstantCondition {
  CONSTANT_ALWAYS,
  CONSTANT_IF_VERSION,      // only while the game header's version flag is set
  CONSTANT_IF_NOT_VERSION,  // only while it is clear
  CONSTANT_IF_NOT_STEAM,    // only while the Steam flag is clear
};

struct BuiltinConstant {
  const char* name;
  double value;
  ConstantCondition condition;
};

// Registration order; the last 17 rows register names a second time.
const BuiltinConstant kBuiltinConstants[] = {
    {"self", -1, CONSTANT_ALWAYS},
    {"other", -2, CONSTANT_ALWAYS},
    {"all", -3, CONSTANT_ALWAYS},
    {"noone", -4, CONSTANT_ALWAYS},
    {"global", -5, CONSTANT_ALWAYS},
    {"local", -7, CONSTANT_ALWAYS},
    {"true", 1, CONSTANT_ALWAYS},
    {"false", 0, CONSTANT_ALWAYS},
    {"pi", kPiSingle, CONSTANT_ALWAYS},
    {"pr_pointlist", 1, CONSTANT_ALWAYS},
    {"pr_linelist", 2, CONSTANT_ALWAYS},
    {"pr_linestrip", 3, CONSTANT_ALWAYS},
    {"pr_trianglelist", 4, CONSTANT_ALWAYS},
    {"pr_trianglestrip", 5, CONSTANT_ALWAYS},
    {"pr_trianglefan", 6, CONSTANT_ALWAYS},
    {"c_aqua", 16776960, CONSTANT_ALWAYS},
    {"c_black", 0, CONSTANT_ALWAYS},
    {"c_blue", 16711680, CONSTANT_ALWAYS},
    {"c_dkgray", 4210752, CONSTANT_ALWAYS},
    {"c_fuchsia", 16711935, CONSTANT_ALWAYS},
    {"c_gray", 8421504, CONSTANT_ALWAYS},
    {"c_green", 32768, CONSTANT_ALWAYS},
    {"c_lime", 65280, CONSTANT_ALWAYS},
    {"c_ltgray", 12632256, CONSTANT_ALWAYS},
    {"c_maroon", 128, CONSTANT_ALWAYS},
    {"c_navy", 8388608, CONSTANT_ALWAYS},
    {"c_olive", 32896, CONSTANT_ALWAYS},
    {"c_purple", 8388736, CONSTANT_ALWAYS},
    {"c_red", 255, CONSTANT_ALWAYS},
    {"c_silver", 12632256, CONSTANT_ALWAYS},
    {"c_teal", 8421376, CONSTANT_ALWAYS},
    {"c_white", 16777215, CONSTANT_ALWAYS},
    {"c_yellow", 65535, CONSTANT_ALWAYS},
    {"c_orange", 4235519, CONSTANT_ALWAYS},
    {"bm_normal", 0, CONSTANT_ALWAYS},
    {"bm_add", 1, CONSTANT_ALWAYS},
    {"bm_max", 2, CONSTANT_ALWAYS},
    {"bm_subtract", 3, CONSTANT_ALWAYS},
    {"bm_zero", 1, CONSTANT_ALWAYS},
    {"bm_one", 2, CONSTANT_ALWAYS},
    {"bm_src_color", 3, CONSTANT_ALWAYS},
    {"bm_src_colour", 3, CONSTANT_ALWAYS},
    {"bm_inv_src_color", 4, CONSTANT_ALWAYS},
    {"bm_inv_src_colour", 4, CONSTANT_ALWAYS},
    {"bm_src_alpha", 5, CONSTANT_ALWAYS},
    {"bm_inv_src_alpha", 6, CONSTANT_ALWAYS},
    {"bm_dest_alpha", 7, CONSTANT_ALWAYS},
    {"bm_inv_dest_alpha", 8, CONSTANT_ALWAYS},
    {"bm_dest_color", 9, CONSTANT_ALWAYS},
    {"bm_dest_colour", 9, CONSTANT_ALWAYS},
    {"bm_inv_dest_colour", 10, CONSTANT_ALWAYS},
    {"bm_src_alpha_sat", 11, CONSTANT_ALWAYS},
    {"tf_point", 0, CONSTANT_IF_VERSION},
    {"tf_linear", 1, CONSTANT_IF_VERSION},
    {"tf_anisotropic", 2, CONSTANT_IF_VERSION},
    {"mip_off", 0, CONSTANT_IF_VERSION},
    {"mip_on", 1, CONSTANT_IF_VERSION},
    {"mip_markedonly", 2, CONSTANT_IF_VERSION},
    {"audio_falloff_none", 0, CONSTANT_ALWAYS},
    {"audio_falloff_inverse_distance", 1, CONSTANT_ALWAYS},
    {"audio_falloff_inverse_distance_clamped", 2, CONSTANT_ALWAYS},
    {"audio_falloff_linear_distance", 3, CONSTANT_ALWAYS},
    {"audio_falloff_linear_distance_clamped", 4, CONSTANT_ALWAYS},
    {"audio_falloff_exponent_distance", 5, CONSTANT_ALWAYS},
    {"audio_falloff_exponent_distance_clamped", 6, CONSTANT_ALWAYS},
    {"audio_old_system", 0, CONSTANT_ALWAYS},
    {"audio_new_system", 1, CONSTANT_ALWAYS},
    {"audio_mono", 0, CONSTANT_ALWAYS},
    {"audio_stereo", 1, CONSTANT_ALWAYS},
    {"audio_3d", 2, CONSTANT_ALWAYS},
    {"fa_left", 0, CONSTANT_ALWAYS},
    {"fa_center", 1, CONSTANT_ALWAYS},
    {"fa_right", 2, CONSTANT_ALWAYS},
    {"fa_top", 0, CONSTANT_ALWAYS},
    {"fa_middle", 1, CONSTANT_ALWAYS},
    {"fa_bottom", 2, CONSTANT_ALWAYS},
    {"mb_any", -1, CONSTANT_ALWAYS},
    {"mb_none", 0, CONSTANT_ALWAYS},
    {"mb_left", 1, CONSTANT_ALWAYS},
    {"mb_right", 2, CONSTANT_ALWAYS},
    {"mb_middle", 3, CONSTANT_ALWAYS},
    {"vk_nokey", 0, CONSTANT_ALWAYS},
    {"vk_anykey", 1, CONSTANT_ALWAYS},
    {"vk_enter", 13, CONSTANT_ALWAYS},
    {"vk_return", 13, CONSTANT_ALWAYS},
    {"vk_shift", 16, CONSTANT_ALWAYS},
    {"vk_control", 17, CONSTANT_ALWAYS},
    {"vk_alt", 18, CONSTANT_ALWAYS},
    {"vk_escape", 27, CONSTANT_ALWAYS},
    {"vk_space", 32, CONSTANT_ALWAYS},
    {"vk_backspace", 8, CONSTANT_ALWAYS},
    {"vk_tab", 9, CONSTANT_ALWAYS},
    {"vk_pause", 19, CONSTANT_ALWAYS},
    {"vk_printscreen", 44, CONSTANT_ALWAYS},
    {"vk_left", 37, CONSTANT_ALWAYS},
    {"vk_right", 39, CONSTANT_ALWAYS},
    {"vk_up", 38, CONSTANT_ALWAYS},
    {"vk_down", 40, CONSTANT_ALWAYS},
    {"vk_home", 36, CONSTANT_ALWAYS},
    {"vk_end", 35, CONSTANT_ALWAYS},
    {"vk_delete", 46, CONSTANT_ALWAYS},
    {"vk_insert", 45, CONSTANT_ALWAYS},
    {"vk_pageup", 33, CONSTANT_ALWAYS},
    {"vk_pagedown", 34, CONSTANT_ALWAYS},
    {"vk_f1", 112, CONSTANT_ALWAYS},
    {"vk_f2", 113, CONSTANT_ALWAYS},
    {"vk_f3", 114, CONSTANT_ALWAYS},
    {"vk_f4", 115, CONSTANT_ALWAYS},
    {"vk_f5", 116, CONSTANT_ALWAYS},
    {"vk_f6", 117, CONSTANT_ALWAYS},
    {"vk_f7", 118, CONSTANT_ALWAYS},
    {"vk_f8", 119, CONSTANT_ALWAYS},
    {"vk_f9", 120, CONSTANT_ALWAYS},
    {"vk_f10", 121, CONSTANT_ALWAYS},
    {"vk_f11", 122, CONSTANT_ALWAYS},
    {"vk_f12", 123, CONSTANT_ALWAYS},
    {"vk_numpad0", 96, CONSTANT_ALWAYS},
    {"vk_numpad1", 97, CONSTANT_ALWAYS},
    {"vk_numpad2", 98, CONSTANT_ALWAYS},
    {"vk_numpad3", 99, CONSTANT_ALWAYS},
    {"vk_numpad4", 100, CONSTANT_ALWAYS},
    {"vk_numpad5", 101, CONSTANT_ALWAYS},
    {"vk_numpad6", 102, CONSTANT_ALWAYS},
    {"vk_numpad7", 103, CONSTANT_ALWAYS},
    {"vk_numpad8", 104, CONSTANT_ALWAYS},
    {"vk_numpad9", 105, CONSTANT_ALWAYS},
    {"vk_divide", 111, CONSTANT_ALWAYS},
    {"vk_multiply", 106, CONSTANT_ALWAYS},
    {"vk_subtract", 109, CONSTANT_ALWAYS},
    {"vk_add", 107, CONSTANT_ALWAYS},
    {"vk_decimal", 110, CONSTANT_ALWAYS},
    {"vk_lshift", 160, CONSTANT_ALWAYS},
    {"vk_lcontrol", 162, CONSTANT_ALWAYS},
    {"vk_lalt", 164, CONSTANT_ALWAYS},
    {"vk_rshift", 161, CONSTANT_ALWAYS},
    {"vk_rcontrol", 163, CONSTANT_ALWAYS},
    {"vk_ralt", 165, CONSTANT_ALWAYS},
    {"gp_face1", 32769, CONSTANT_ALWAYS},
    {"gp_face2", 32770, CONSTANT_ALWAYS},
    {"gp_face3", 32771, CONSTANT_ALWAYS},
    {"gp_face4", 32772, CONSTANT_ALWAYS},
    {"gp_shoulderl", 32773, CONSTANT_ALWAYS},
    {"gp_shoulderr", 32774, CONSTANT_ALWAYS},
    {"gp_shoulderlb", 32775, CONSTANT_ALWAYS},
    {"gp_shoulderrb", 32776, CONSTANT_ALWAYS},
    {"gp_select", 32777, CONSTANT_ALWAYS},
    {"gp_start", 32778, CONSTANT_ALWAYS},
    {"gp_stickl", 32779, CONSTANT_ALWAYS},
    {"gp_stickr", 32780, CONSTANT_ALWAYS},
    {"gp_padu", 32781, CONSTANT_ALWAYS},
    {"gp_padd", 32782, CONSTANT_ALWAYS},
    {"gp_padl", 32783, CONSTANT_ALWAYS},
    {"gp_padr", 32784, CONSTANT_ALWAYS},
    {"gp_axislh", 32785, CONSTANT_ALWAYS},
    {"gp_axislv", 32786, CONSTANT_ALWAYS},
    {"gp_axisrh", 32787, CONSTANT_ALWAYS},
    {"gp_axisrv", 32788, CONSTANT_ALWAYS},
    {"ev_create", 0, CONSTANT_ALWAYS},
    {"ev_destroy", 1, CONSTANT_ALWAYS},
    {"ev_clean_up", 12, CONSTANT_ALWAYS},
    {"ev_step", 3, CONSTANT_ALWAYS},
    {"ev_alarm", 2, CONSTANT_ALWAYS},
    {"ev_keyboard", 5, CONSTANT_ALWAYS},
    {"ev_mouse", 6, CONSTANT_ALWAYS},
    {"ev_collision", 4, CONSTANT_ALWAYS},
    {"ev_other", 7, CONSTANT_ALWAYS},
    {"ev_draw", 8, CONSTANT_ALWAYS},
    {"ev_keypress", 9, CONSTANT_ALWAYS},
    {"ev_keyrelease", 10, CONSTANT_ALWAYS},
    {"ev_trigger", 11, CONSTANT_ALWAYS},
    {"ev_cleanup", 12, CONSTANT_IF_VERSION},
    {"ev_gesture", 13, CONSTANT_IF_VERSION},
    {"ev_pre_create", 14, CONSTANT_IF_VERSION},
    {"ev_left_button", 0, CONSTANT_ALWAYS},
    {"ev_right_button", 1, CONSTANT_ALWAYS},
    {"ev_middle_button", 2, CONSTANT_ALWAYS},
    {"ev_no_button", 3, CONSTANT_ALWAYS},
    {"ev_left_press", 4, CONSTANT_ALWAYS},
    {"ev_right_press", 5, CONSTANT_ALWAYS},
    {"ev_middle_press", 6, CONSTANT_ALWAYS},
    {"ev_left_release", 7, CONSTANT_ALWAYS},
    {"ev_right_release", 8, CONSTANT_ALWAYS},
    {"ev_middle_release", 9, CONSTANT_ALWAYS},
    {"ev_mouse_enter", 10, CONSTANT_ALWAYS},
    {"ev_mouse_leave", 11, CONSTANT_ALWAYS},
    {"ev_global_press", 12, CONSTANT_ALWAYS},
    {"ev_global_release", 13, CONSTANT_ALWAYS},
    {"ev_joystick1_left", 16, CONSTANT_ALWAYS},
    {"ev_joystick1_right", 17, CONSTANT_ALWAYS},
    {"ev_joystick1_up", 18, CONSTANT_ALWAYS},
    {"ev_joystick1_down", 19, CONSTANT_ALWAYS},
    {"ev_joystick1_button1", 21, CONSTANT_ALWAYS},
    {"ev_joystick1_button2", 22, CONSTANT_ALWAYS},
    {"ev_joystick1_button3", 23, CONSTANT_ALWAYS},
    {"ev_joystick1_button4", 24, CONSTANT_ALWAYS},
    {"ev_joystick1_button5", 25, CONSTANT_ALWAYS},
    {"ev_joystick1_button6", 26, CONSTANT_ALWAYS},
    {"ev_joystick1_button7", 27, CONSTANT_ALWAYS},
    {"ev_joystick1_button8", 28, CONSTANT_ALWAYS},
    {"ev_joystick2_left", 31, CONSTANT_ALWAYS},
    {"ev_joystick2_right", 32, CONSTANT_ALWAYS},
    {"ev_joystick2_up", 33, CONSTANT_ALWAYS},
    {"ev_joystick2_down", 34, CONSTANT_ALWAYS},
    {"ev_joystick2_button1", 36, CONSTANT_ALWAYS},
    {"ev_joystick2_button2", 37, CONSTANT_ALWAYS},
    {"ev_joystick2_button3", 38, CONSTANT_ALWAYS},
    {"ev_joystick2_button4", 39, CONSTANT_ALWAYS},
    {"ev_joystick2_button5", 40, CONSTANT_ALWAYS},
    {"ev_joystick2_button6", 41, CONSTANT_ALWAYS},
    {"ev_joystick2_button7", 42, CONSTANT_ALWAYS},
    {"ev_joystick2_button8", 43, CONSTANT_ALWAYS},
    {"ev_global_left_button", 50, CONSTANT_ALWAYS},
    {"ev_global_right_button", 51, CONSTANT_ALWAYS},
    {"ev_global_middle_button", 52, CONSTANT_ALWAYS},
    {"ev_global_left_press", 53, CONSTANT_ALWAYS},
    {"ev_global_right_press", 54, CONSTANT_ALWAYS},
    {"ev_global_middle_press", 55, CONSTANT_ALWAYS},
    {"ev_global_left_release", 56, CONSTANT_ALWAYS},
    {"ev_global_right_release", 57, CONSTANT_ALWAYS},
    {"ev_global_middle_release", 58, CONSTANT_ALWAYS},
    {"ev_mouse_wheel_up", 60, CONSTANT_ALWAYS},
    {"ev_mouse_wheel_down", 61, CONSTANT_ALWAYS},
    {"ev_outside", 0, CONSTANT_ALWAYS},
    {"ev_boundary", 1, CONSTANT_ALWAYS},
    {"ev_game_start", 2, CONSTANT_ALWAYS},
    {"ev_game_end", 3, CONSTANT_ALWAYS},
    {"ev_room_start", 4, CONSTANT_ALWAYS},
    {"ev_room_end", 5, CONSTANT_ALWAYS},
    {"ev_no_more_lives", 6, CONSTANT_ALWAYS},
    {"ev_animation_end", 7, CONSTANT_ALWAYS},
    {"ev_end_of_path", 8, CONSTANT_ALWAYS},
    {"ev_no_more_health", 9, CONSTANT_ALWAYS},
    {"ev_user0", 10, CONSTANT_ALWAYS},
    {"ev_user1", 11, CONSTANT_ALWAYS},
    {"ev_user2", 12, CONSTANT_ALWAYS},
    {"ev_user3", 13, CONSTANT_ALWAYS},
    {"ev_user4", 14, CONSTANT_ALWAYS},
    {"ev_user5", 15, CONSTANT_ALWAYS},
    {"ev_user6", 16, CONSTANT_ALWAYS},
    {"ev_user7", 17, CONSTANT_ALWAYS},
    {"ev_user8", 18, CONSTANT_ALWAYS},
    {"ev_user9", 19, CONSTANT_ALWAYS},
    {"ev_user10", 20, CONSTANT_ALWAYS},
    {"ev_user11", 21, CONSTANT_ALWAYS},
    {"ev_user12", 22, CONSTANT_ALWAYS},
    {"ev_user13", 23, CONSTANT_ALWAYS},
    {"ev_user14", 24, CONSTANT_ALWAYS},
    {"ev_user15", 25, CONSTANT_ALWAYS},
    {"ev_close_button", 30, CONSTANT_ALWAYS},
    {"ev_outside_view0", 40, CONSTANT_ALWAYS},
    {"ev_outside_view1", 41, CONSTANT_ALWAYS},
    {"ev_outside_view2", 42, CONSTANT_ALWAYS},
    {"ev_outside_view3", 43, CONSTANT_ALWAYS},
    {"ev_outside_view4", 44, CONSTANT_ALWAYS},
    {"ev_outside_view5", 45, CONSTANT_ALWAYS},
    {"ev_outside_view6", 46, CONSTANT_ALWAYS},
    {"ev_outside_view7", 47, CONSTANT_ALWAYS},
    {"ev_boundary_view0", 50, CONSTANT_ALWAYS},
    {"ev_boundary_view1", 51, CONSTANT_ALWAYS},
    {"ev_boundary_view2", 52, CONSTANT_ALWAYS},
    {"ev_boundary_view3", 53, CONSTANT_ALWAYS},
    {"ev_boundary_view4", 54, CONSTANT_ALWAYS},
    {"ev_boundary_view5", 55, CONSTANT_ALWAYS},
    {"ev_boundary_view6", 56, CONSTANT_ALWAYS},
    {"ev_boundary_view7", 57, CONSTANT_ALWAYS},
    {"ev_animation_update", 58, CONSTANT_ALWAYS},
    {"ev_animation_event", 59, CONSTANT_ALWAYS},
    {"ev_web_image_load", 60, CONSTANT_ALWAYS},
    {"ev_web_sound_load", 61, CONSTANT_ALWAYS},
    {"ev_web_async", 62, CONSTANT_ALWAYS},
    {"ev_dialog_async", 63, CONSTANT_ALWAYS},
    {"ev_web_cloud", 67, CONSTANT_ALWAYS},
    {"ev_web_networking", 68, CONSTANT_ALWAYS},
    {"ev_web_steam", 69, CONSTANT_ALWAYS},
    {"ev_social", 70, CONSTANT_ALWAYS},
    {"ev_push_notification", 71, CONSTANT_ALWAYS},
    {"ev_async_save_load", 72, CONSTANT_ALWAYS},
    {"ev_audio_recording", 73, CONSTANT_ALWAYS},
    {"ev_audio_playback", 74, CONSTANT_ALWAYS},
    {"ev_system_event", 75, CONSTANT_ALWAYS},
    {"ev_broadcast_message", 76, CONSTANT_ALWAYS},
    {"ev_step_normal", 0, CONSTANT_ALWAYS},
    {"ev_step_begin", 1, CONSTANT_ALWAYS},
    {"ev_step_end", 2, CONSTANT_ALWAYS},
    {"ev_gesture_tap", 0, CONSTANT_IF_VERSION},
    {"ev_gesture_double_tap", 1, CONSTANT_IF_VERSION},
    {"ev_gesture_drag_start", 2, CONSTANT_IF_VERSION},
    {"ev_gesture_dragging", 3, CONSTANT_IF_VERSION},
    {"ev_gesture_drag_end", 4, CONSTANT_IF_VERSION},
    {"ev_gesture_flick", 5, CONSTANT_IF_VERSION},
    {"ev_gesture_pinch_start", 6, CONSTANT_IF_VERSION},
    {"ev_gesture_pinch_in", 7, CONSTANT_IF_VERSION},
    {"ev_gesture_pinch_out", 8, CONSTANT_IF_VERSION},
    {"ev_gesture_pinch_end", 9, CONSTANT_IF_VERSION},
    {"ev_gesture_rotate_start", 10, CONSTANT_IF_VERSION},
    {"ev_gesture_rotating", 11, CONSTANT_IF_VERSION},
    {"ev_gesture_rotate_end", 12, CONSTANT_IF_VERSION},
    {"ev_global_gesture_tap", 64, CONSTANT_IF_VERSION},
    {"ev_global_gesture_double_tap", 65, CONSTANT_IF_VERSION},
    {"ev_global_gesture_drag_start", 66, CONSTANT_IF_VERSION},
    {"ev_global_gesture_dragging", 67, CONSTANT_IF_VERSION},
    {"ev_global_gesture_drag_end", 68, CONSTANT_IF_VERSION},
    {"ev_global_gesture_flick", 69, CONSTANT_IF_VERSION},
    {"ev_global_gesture_pinch_start", 70, CONSTANT_IF_VERSION},
    {"ev_global_gesture_pinch_in", 71, CONSTANT_IF_VERSION},
    {"ev_global_gesture_pinch_out", 72, CONSTANT_IF_VERSION},
    {"ev_global_gesture_pinch_end", 73, CONSTANT_IF_VERSION},
    {"ev_global_gesture_rotate_start", 74, CONSTANT_IF_VERSION},
    {"ev_global_gesture_rotating", 75, CONSTANT_IF_VERSION},
    {"ev_global_gesture_rotate_end", 76, CONSTANT_IF_VERSION},
    {"ev_async", 62, CONSTANT_ALWAYS},
    {"ev_dialog", 63, CONSTANT_ALWAYS},
    {"ev_gui", 64, CONSTANT_ALWAYS},
    {"ev_cloud", 67, CONSTANT_ALWAYS},
    {"ev_networking", 68, CONSTANT_ALWAYS},
    {"ev_steam", 69, CONSTANT_ALWAYS},
    {"ev_save_load", 72, CONSTANT_ALWAYS},
    {"ty_real", 0, CONSTANT_ALWAYS},
    {"ty_string", 1, CONSTANT_ALWAYS},
    {"dll_cdecl", 0, CONSTANT_IF_NOT_STEAM},
    {"dll_stdcall", 1, CONSTANT_IF_NOT_STEAM},
    {"fa_readonly", 1, CONSTANT_ALWAYS},
    {"fa_hidden", 2, CONSTANT_ALWAYS},
    {"fa_sysfile", 4, CONSTANT_ALWAYS},
    {"fa_volumeid", 8, CONSTANT_ALWAYS},
    {"fa_directory", 16, CONSTANT_ALWAYS},
    {"fa_archive", 32, CONSTANT_ALWAYS},
    {"cr_default", 0, CONSTANT_ALWAYS},
    {"cr_none", -1, CONSTANT_ALWAYS},
    {"cr_arrow", -2, CONSTANT_ALWAYS},
    {"cr_cross", -3, CONSTANT_ALWAYS},
    {"cr_beam", -4, CONSTANT_ALWAYS},
    {"cr_size_nesw", -6, CONSTANT_ALWAYS},
    {"cr_size_ns", -7, CONSTANT_ALWAYS},
    {"cr_size_nwse", -8, CONSTANT_ALWAYS},
    {"cr_size_we", -9, CONSTANT_ALWAYS},
    {"cr_uparrow", -10, CONSTANT_ALWAYS},
    {"cr_hourglass", -11, CONSTANT_ALWAYS},
    {"cr_drag", -12, CONSTANT_ALWAYS},
    {"cr_nodrop", -13, CONSTANT_ALWAYS},
    {"cr_hsplit", -14, CONSTANT_ALWAYS},
    {"cr_vsplit", -15, CONSTANT_ALWAYS},
    {"cr_multidrag", -16, CONSTANT_ALWAYS},
    {"cr_sqlwait", -17, CONSTANT_ALWAYS},
    {"cr_no", -18, CONSTANT_ALWAYS},
    {"cr_appstart", -19, CONSTANT_ALWAYS},
    {"cr_help", -20, CONSTANT_ALWAYS},
    {"cr_handpoint", -21, CONSTANT_ALWAYS},
    {"cr_size_all", -22, CONSTANT_ALWAYS},
    {"pt_shape_pixel", 0, CONSTANT_ALWAYS},
    {"pt_shape_disk", 1, CONSTANT_ALWAYS},
    {"pt_shape_square", 2, CONSTANT_ALWAYS},
    {"pt_shape_line", 3, CONSTANT_ALWAYS},
    {"pt_shape_star", 4, CONSTANT_ALWAYS},
    {"pt_shape_circle", 5, CONSTANT_ALWAYS},
    {"pt_shape_ring", 6, CONSTANT_ALWAYS},
    {"pt_shape_sphere", 7, CONSTANT_ALWAYS},
    {"pt_shape_flare", 8, CONSTANT_ALWAYS},
    {"pt_shape_spark", 9, CONSTANT_ALWAYS},
    {"pt_shape_explosion", 10, CONSTANT_ALWAYS},
    {"pt_shape_cloud", 11, CONSTANT_ALWAYS},
    {"pt_shape_smoke", 12, CONSTANT_ALWAYS},
    {"pt_shape_snow", 13, CONSTANT_ALWAYS},
    {"ps_distr_linear", 0, CONSTANT_ALWAYS},
    {"ps_distr_gaussian", 1, CONSTANT_ALWAYS},
    {"ps_distr_invgaussian", 2, CONSTANT_ALWAYS},
    {"ps_shape_rectangle", 0, CONSTANT_ALWAYS},
    {"ps_shape_ellipse", 1, CONSTANT_ALWAYS},
    {"ps_shape_diamond", 2, CONSTANT_ALWAYS},
    {"ps_shape_line", 3, CONSTANT_ALWAYS},
    {"ps_force_constant", 0, CONSTANT_ALWAYS},
    {"ps_force_linear", 1, CONSTANT_ALWAYS},
    {"ps_force_quadratic", 2, CONSTANT_ALWAYS},
    {"ps_deflect_vertical", 0, CONSTANT_ALWAYS},
    {"ps_deflect_horizontal", 1, CONSTANT_ALWAYS},
    {"ps_change_all", 0, CONSTANT_ALWAYS},
    {"ps_change_shape", 1, CONSTANT_ALWAYS},
    {"ps_change_motion", 2, CONSTANT_ALWAYS},
    {"ef_explosion", 0, CONSTANT_ALWAYS},
    {"ef_ring", 1, CONSTANT_ALWAYS},
    {"ef_ellipse", 2, CONSTANT_ALWAYS},
    {"ef_firework", 3, CONSTANT_ALWAYS},
    {"ef_smoke", 4, CONSTANT_ALWAYS},
    {"ef_smokeup", 5, CONSTANT_ALWAYS},
    {"ef_star", 6, CONSTANT_ALWAYS},
    {"ef_spark", 7, CONSTANT_ALWAYS},
    {"ef_flare", 8, CONSTANT_ALWAYS},
    {"ef_cloud", 9, CONSTANT_ALWAYS},
    {"ef_rain", 10, CONSTANT_ALWAYS},
    {"ef_snow", 11, CONSTANT_ALWAYS},
    {"display_landscape", 0, CONSTANT_ALWAYS},
    {"display_portrait", 1, CONSTANT_ALWAYS},
    {"display_landscape_flipped", 2, CONSTANT_ALWAYS},
    {"display_portrait_flipped", 3, CONSTANT_ALWAYS},
    {"os_unknown", -1, CONSTANT_ALWAYS},
    {"os_win32", 0, CONSTANT_ALWAYS},
    {"os_windows", 0, CONSTANT_ALWAYS},
    {"os_macosx", 1, CONSTANT_ALWAYS},
    {"os_psp", 2, CONSTANT_IF_NOT_VERSION},
    {"os_ios", 3, CONSTANT_ALWAYS},
    {"os_android", 4, CONSTANT_ALWAYS},
    {"os_symbian", 5, CONSTANT_ALWAYS},
    {"os_linux", 6, CONSTANT_ALWAYS},
    {"os_winphone", 7, CONSTANT_ALWAYS},
    {"os_tizen", 8, CONSTANT_ALWAYS},
    {"os_win8native", 9, CONSTANT_ALWAYS},
    {"os_wiiu", 10, CONSTANT_ALWAYS},
    {"os_3ds", 11, CONSTANT_ALWAYS},
    {"os_psvita", 12, CONSTANT_ALWAYS},
    {"os_bb10", 13, CONSTANT_ALWAYS},
    {"os_ps4", 14, CONSTANT_ALWAYS},
    {"os_xboxone", 15, CONSTANT_ALWAYS},
    {"os_ps3", 16, CONSTANT_ALWAYS},
    {"os_xbox360", 17, CONSTANT_ALWAYS},
    {"os_uwp", 18, CONSTANT_ALWAYS},
    {"os_tvos", 20, CONSTANT_ALWAYS},
    {"phy_joint_anchor_1_x", 0, CONSTANT_ALWAYS},
    {"phy_joint_anchor_1_y", 1, CONSTANT_ALWAYS},
    {"phy_joint_anchor_2_x", 2, CONSTANT_ALWAYS},
    {"phy_joint_anchor_2_y", 3, CONSTANT_ALWAYS},
    {"phy_joint_reaction_force_x", 4, CONSTANT_ALWAYS},
    {"phy_joint_reaction_force_y", 5, CONSTANT_ALWAYS},
    {"phy_joint_reaction_torque", 6, CONSTANT_ALWAYS},
    {"phy_joint_angle", 8, CONSTANT_ALWAYS},
    {"phy_joint_motor_speed", 7, CONSTANT_ALWAYS},
    {"phy_joint_motor_torque", 9, CONSTANT_ALWAYS},
    {"phy_joint_max_motor_torque", 10, CONSTANT_ALWAYS},
    {"phy_joint_translation", 11, CONSTANT_ALWAYS},
    {"phy_joint_speed", 12, CONSTANT_ALWAYS},
    {"phy_joint_motor_force", 13, CONSTANT_ALWAYS},
    {"phy_joint_max_motor_force", 14, CONSTANT_ALWAYS},
    {"phy_joint_length_1", 15, CONSTANT_ALWAYS},
    {"phy_joint_length_2", 16, CONSTANT_ALWAYS},
    {"phy_joint_damping_ratio", 17, CONSTANT_ALWAYS},
    {"phy_joint_frequency", 18, CONSTANT_ALWAYS},
    {"phy_debug_render_shapes", 1, CONSTANT_ALWAYS},
    {"phy_debug_render_joints", 2, CONSTANT_ALWAYS},
    {"phy_debug_render_coms", 4, CONSTANT_ALWAYS},
    {"phy_debug_render_aabb", 8, CONSTANT_ALWAYS},
    {"phy_debug_render_obb", 16, CONSTANT_ALWAYS},
    {"phy_debug_render_core_shapes", 32, CONSTANT_ALWAYS},
    {"phy_debug_render_collision_pairs", 64, CONSTANT_ALWAYS},
    {"matrix_view", 0, CONSTANT_ALWAYS},
    {"matrix_projection", 1, CONSTANT_ALWAYS},
    {"matrix_world", 2, CONSTANT_ALWAYS},
    {"ov_friends", 0, CONSTANT_ALWAYS},
    {"ov_community", 1, CONSTANT_ALWAYS},
    {"ov_players", 2, CONSTANT_ALWAYS},
    {"ov_settings", 3, CONSTANT_ALWAYS},
    {"ov_gamegroup", 4, CONSTANT_ALWAYS},
    {"ov_achievements", 5, CONSTANT_ALWAYS},
    {"lb_sort_none", 0, CONSTANT_ALWAYS},
    {"lb_sort_ascending", 1, CONSTANT_ALWAYS},
    {"lb_sort_descending", 2, CONSTANT_ALWAYS},
    {"lb_disp_none", 0, CONSTANT_ALWAYS},
    {"lb_disp_numeric", 1, CONSTANT_ALWAYS},
    {"lb_disp_time_sec", 2, CONSTANT_ALWAYS},
    {"lb_disp_time_ms", 3, CONSTANT_ALWAYS},
    {"ugc_result_success", 1, CONSTANT_ALWAYS},
    {"ugc_filetype_community", 0, CONSTANT_ALWAYS},
    {"ugc_filetype_microtrans", 1, CONSTANT_ALWAYS},
    {"ugc_visibility_public", 0, CONSTANT_ALWAYS},
    {"ugc_visibility_friends_only", 1, CONSTANT_ALWAYS},
    {"ugc_visibility_private", 2, CONSTANT_ALWAYS},
    {"ugc_query_RankedByVote", 0, CONSTANT_ALWAYS},
    {"ugc_query_RankedByPublicationDate", 1, CONSTANT_ALWAYS},
    {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2, CONSTANT_ALWAYS},
    {"ugc_query_RankedByTrend", 3, CONSTANT_ALWAYS},
    {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4, CONSTANT_ALWAYS},
    {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5, CONSTANT_ALWAYS},
    {"ugc_query_RankedByNumTimesReported", 6, CONSTANT_ALWAYS},
    {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7, CONSTANT_ALWAYS},
    {"ugc_query_NotYetRated", 8, CONSTANT_ALWAYS},
    {"ugc_query_RankedByTotalVotesAsc", 9, CONSTANT_ALWAYS},
    {"ugc_query_RankedByVotesUp", 10, CONSTANT_ALWAYS},
    {"ugc_query_RankedByTextSearch", 11, CONSTANT_ALWAYS},
    {"ugc_sortorder_CreationOrderDesc", 0, CONSTANT_ALWAYS},
    {"ugc_sortorder_CreationOrderAsc", 1, CONSTANT_ALWAYS},
    {"ugc_sortorder_TitleAsc", 2, CONSTANT_ALWAYS},
    {"ugc_sortorder_LastUpdatedDesc", 3, CONSTANT_ALWAYS},
    {"ugc_sortorder_SubscriptionDateDesc", 4, CONSTANT_ALWAYS},
    {"ugc_sortorder_VoteScoreDesc", 5, CONSTANT_ALWAYS},
    {"ugc_sortorder_ForModeration", 6, CONSTANT_ALWAYS},
    {"ugc_list_Published", 0, CONSTANT_ALWAYS},
    {"ugc_list_VotedOn", 1, CONSTANT_ALWAYS},
    {"ugc_list_VotedUp", 2, CONSTANT_ALWAYS},
    {"ugc_list_VotedDown", 3, CONSTANT_ALWAYS},
    {"ugc_list_WillVoteLater", 4, CONSTANT_ALWAYS},
    {"ugc_list_Favorited", 5, CONSTANT_ALWAYS},
    {"ugc_list_Subscribed", 6, CONSTANT_ALWAYS},
    {"ugc_list_UsedOrPlayed", 7, CONSTANT_ALWAYS},
    {"ugc_list_Followed", 8, CONSTANT_ALWAYS},
    {"ugc_match_Items", 0, CONSTANT_ALWAYS},
    {"ugc_match_Items_Mtx", 1, CONSTANT_ALWAYS},
    {"ugc_match_Items_ReadyToUse", 2, CONSTANT_ALWAYS},
    {"ugc_match_Collections", 3, CONSTANT_ALWAYS},
    {"ugc_match_Artwork", 4, CONSTANT_ALWAYS},
    {"ugc_match_Videos", 5, CONSTANT_ALWAYS},
    {"ugc_match_Screenshots", 6, CONSTANT_ALWAYS},
    {"ugc_match_AllGuides", 7, CONSTANT_ALWAYS},
    {"ugc_match_WebGuides", 8, CONSTANT_ALWAYS},
    {"ugc_match_IntegratedGuides", 9, CONSTANT_ALWAYS},
    {"ugc_match_UsableInGame", 10, CONSTANT_ALWAYS},
    {"ugc_match_ControllerBindings", 11, CONSTANT_ALWAYS},
    {"timezone_local", 0, CONSTANT_ALWAYS},
    {"timezone_utc", 1, CONSTANT_ALWAYS},
    {"buffer_fixed", 0, CONSTANT_ALWAYS},
    {"buffer_grow", 1, CONSTANT_ALWAYS},
    {"buffer_wrap", 2, CONSTANT_ALWAYS},
    {"buffer_fast", 3, CONSTANT_ALWAYS},
    {"buffer_vbuffer", 4, CONSTANT_ALWAYS},
    {"buffer_u8", 1, CONSTANT_ALWAYS},
    {"buffer_s8", 2, CONSTANT_ALWAYS},
    {"buffer_u16", 3, CONSTANT_ALWAYS},
    {"buffer_s16", 4, CONSTANT_ALWAYS},
    {"buffer_u32", 5, CONSTANT_ALWAYS},
    {"buffer_s32", 6, CONSTANT_ALWAYS},
    {"buffer_f16", 7, CONSTANT_ALWAYS},
    {"buffer_f32", 8, CONSTANT_ALWAYS},
    {"buffer_f64", 9, CONSTANT_ALWAYS},
    {"buffer_bool", 10, CONSTANT_ALWAYS},
    {"buffer_string", 11, CONSTANT_ALWAYS},
    {"buffer_u64", 12, CONSTANT_ALWAYS},
    {"buffer_text", 13, CONSTANT_ALWAYS},
    {"buffer_seek_start", 0, CONSTANT_ALWAYS},
    {"buffer_seek_relative", 1, CONSTANT_ALWAYS},
    {"buffer_seek_end", 2, CONSTANT_ALWAYS},
    {"ev_social", 70, CONSTANT_ALWAYS},
    {"ev_push_notification", 71, CONSTANT_ALWAYS},
    {"ev_audio_recording", 73, CONSTANT_ALWAYS},
    {"ev_audio_playback", 74, CONSTANT_ALWAYS},
    {"ev_system_event", 75, CONSTANT_ALWAYS},
    {"audio_falloff_none", 0, CONSTANT_ALWAYS},
    {"audio_falloff_inverse_distance", 1, CONSTANT_ALWAYS},
    {"audio_falloff_inverse_distance_clamped", 2, CONSTANT_ALWAYS},
    {"audio_falloff_linear_distance", 3, CONSTANT_ALWAYS},
    {"audio_falloff_linear_distance_clamped", 4, CONSTANT_ALWAYS},
    {"audio_falloff_exponent_distance", 5, CONSTANT_ALWAYS},
    {"audio_falloff_exponent_distance_clamped", 6, CONSTANT_ALWAYS},
    {"audio_old_system", 0, CONSTANT_ALWAYS},
    {"audio_new_system", 1, CONSTANT_ALWAYS},
    {"audio_mono", 0, CONSTANT_ALWAYS},
    {"audio_stereo", 1, CONSTANT_ALWAYS},
    {"audio_3d", 2, CONSTANT_ALWAYS},
};

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return false;
  }
  return *a == *b;
}

bool Grow() {
  if (g_table.count < g_table.capacity) return true;
  int32_t capacity = g_table.capacity == 0 ? 64 : g_table.capacity * 2;
  void* names = g_table.names;
  void* values = g_table.values;
  if (MemoryManager_ReallocPtr(&names, sizeof(char*) * static_cast<uint64_t>(capacity), kTag,
                               __LINE__) == nullptr) {
    return false;
  }
  g_table.names = static_cast<char**>(names);
  if (MemoryManager_ReallocPtr(&values, sizeof(RValue) * static_cast<uint64_t>(capacity), kTag,
                               __LINE__) == nullptr) {
    return false;
  }
  g_table.values = static_cast<RValue*>(values);
  g_table.capacity = capacity;
  return true;
}

void ShowMessage(const char* text) {
  if (g_hooks.messageBox != nullptr) {
    g_hooks.messageBox(text);
  } else if (OutputConsole != nullptr) {
    OutputConsole->Print("%s\n", text);
  }
}

}  // namespace

ConstantHooks& Constant_Hooks() {
  return g_hooks;
}

void Constant_Add(const char* name, const RValue& value) {
  if (name == nullptr || !Grow()) return;
  char* copy = Text_Duplicate(name);
  if (copy == nullptr) return;
  g_table.names[g_table.count] = copy;
  g_exactNames.Add(copy, g_table.count);
  RValue* slot = &g_table.values[g_table.count];
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_UNDEFINED;
  slot->CopyFrom(value);
  ++g_table.count;
}

void Constant_AddReal(const char* name, double number) {
  RValue value;
  value.kind = VALUE_REAL;
  value.real = number;
  Constant_Add(name, value);
}

namespace {

// A constant's value from the game data's text: a number (decimal, or "0x" hexadecimal, with
// spaces around) reads as that real, any other text as that string, no text as 0.
RValue ValueOfText(const char* text) {
  RValue value;
  value.kind = VALUE_REAL;
  value.real = 0.0;
  if (text == nullptr) return value;
  const char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  const bool numeric = (*start >= '0' && *start <= '9') ||
                       ((*start == '-' || *start == '+' || *start == '.') && start[1] != '\0');
  if (numeric) {
    char* end = nullptr;
    const double number = std::strtod(start, &end);
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    if (end != start && end != nullptr && *end == '\0') {
      value.real = number;
      return value;
    }
  }
  RValue_SetString(value, text);
  return value;
}

}  // namespace

bool Constant_IsValidName(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(text[0])) return false;
  for (const char* p = text + 1; *p != '\0'; ++p)
    if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
  return true;
}

bool Constant_Define(const char* text) {
  return Constant_DefineValue(text, nullptr);
}

bool Constant_DefineValue(const char* text, const char* value) {
  TextTrimHolder holder;
  const char* name = Text_Trim(&holder, text != nullptr ? text : "");
  bool valid = Constant_IsValidName(name);
  if (valid) {
    RValue constant = ValueOfText(value);
    Constant_Add(name, constant);
    constant.Free();
  } else {
    char message[512];
    Text_Format(message, sizeof message, "Constant name %s  is not valid.", name ? name : "");
    ShowMessage(message);
  }
  Text_TrimRelease(&holder);
  return valid;
}

bool Code_Constant_Prepare() {
  if (g_hooks.optionConstants == nullptr) return true;
  int32_t count = 0;
  const char* const* values = nullptr;
  const char* const* names = g_hooks.optionConstants(&count, &values);
  for (int32_t i = 0; i < count; ++i)
    if (!Constant_DefineValue(names[i], values != nullptr ? values[i] : nullptr)) return false;
  return true;
}

const RValue* Constant_Find(const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = g_table.count - 1; i >= 0; --i)
    if (EqualsNoCase(g_table.names[i], name)) return &g_table.values[i];
  return nullptr;
}

bool Constant_LookupAssetOrConstant(const char* name, RValue* out) {
  out->Free();
  out->kind = VALUE_REAL;
  out->real = -1.0;
  if (name == nullptr) return false;
  if (g_hooks.assetFind != nullptr) {
    int32_t index = g_hooks.assetFind(name);
    if (index >= 0) {
      out->real = index;
      return true;
    }
  }
  // The last entry of that name, as a scan from the end finds it.
  const int32_t i = g_exactNames.Last(name);
  if (i < 0) return false;
  *out = g_table.values[i];
  return true;
}

void Constant_RegisterBuiltins() {
  bool version = g_hooks.versionFlag != nullptr && g_hooks.versionFlag();
  bool steam = g_hooks.steamFlag != nullptr && g_hooks.steamFlag();
  for (const BuiltinConstant& c : kBuiltinConstants) {
    switch (c.condition) {
      case CONSTANT_IF_VERSION:
        if (!version) continue;
        break;
      case CONSTANT_IF_NOT_VERSION:
        if (version) continue;
        break;
      case CONSTANT_IF_NOT_STEAM:
        if (steam) continue;
        break;
      default:
        break;
    }
    Constant_AddReal(c.name, c.value);
  }
  if (g_hooks.registerOsConstants != nullptr) g_hooks.registerOsConstants();
}

int32_t Constant_Count() {
  return g_table.count;
}

const char* Constant_GetName(int32_t index) {
  if (index < 0 || index >= g_table.count) return nullptr;
  return g_table.names[index];
}

void Constant_FreeAll() {
  for (int32_t i = 0; i < g_table.count; ++i) {
    MemoryManager_Free(g_table.names[i]);
    g_table.values[i].Free();
  }
  MemoryManager_Free(g_table.names);
  MemoryManager_Free(g_table.values);
  g_table = ConstantTable{};
  g_exactNames.Clear();
}
