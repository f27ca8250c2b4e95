// The script asset s_player_master_create: a fresh player's constants and zeroed state, run by
// the player's Create event, and the asset's top-level code, which binds it to its global.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

// s_player_master_create(): the input variables first (key_control), then every set-up value.
RValue* tkl_Script_s_player_master_create(CInstance* self, CInstance* other, RValue* result,
                                          int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_s_player_master_create", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_player_master_create);
  RValue temp;
  frame.Line(3);
  compiled::CallCompiled(tkl_Script_key_control, self, other, temp, kit::kZero);

  // Reals in the order the set-up gives them; derived values follow their sources.
  const struct {
    int32_t variable;
    double value;
  } reals[] = {
      {VAR_hsp, 0},          {VAR_vsp, 0},           {VAR_hspm, 4},
      {VAR_acc, 0.5},        {VAR_dcc, 1},           {VAR_frc, 0.13},
      {VAR_hsp_dash, 12},    {VAR_spd_limmit, 16},   {VAR_grv, 0.3},
      {VAR_xdir, 1},         {VAR_hcl, 0},           {VAR_ground, 0},
      {VAR_grangle, 0},      {VAR_angle, 0},         {VAR_acos, 1},
      {VAR_asin, 0},         {VAR_gcos, 1},          {VAR_gsin, 0},
      {VAR_fall_delay_max, 6}, {VAR_fall_delay, 6},  {VAR_one_way, -4},
      {VAR_platform, -4},    {VAR_jump, 7.2},        {VAR_sjump, 3},
      {VAR_sjumplimt, 4},    {VAR_d_jump, 0},        {VAR_glide, 0},
      {VAR_can_dash, 1},     {VAR_dash_time, 12},    {VAR_dash_max, 12},
      {VAR_dash_up, 0},      {VAR_dash_side, 0},     {VAR_wallj_can, 0},
      {VAR_flash, 0},        {VAR_attack_mask, OBJ_obj_attack}, {VAR_attack_type, 0},
      {VAR_attackid, 0},     {VAR_attacklastid, 1},  {VAR_attack_connect, 0},
      {VAR_attack_cancel, 0}, {VAR_attack_cancel_frame, 100}, {VAR_attack_reset_timer, 0},
      {VAR_attack_reset_max, 30}, {VAR_attack_buffer_b, 0}, {VAR_attack_buffer_max, 8},
      {VAR_attack_speed, 2}, {VAR_i_frame, 0},       {VAR_knock_back, 0},
      {VAR_hit_fade, 0},     {VAR_small_hit, 10},    {VAR_stand_up, 20},
      {VAR_hurt_fall_time, 90}, {VAR_hurt_fall_time_max, 90}, {VAR_is_dead, 0},
      {VAR_is_dead_time, 180}, {VAR_gold, 0},        {VAR_saved, 0},
      {VAR_killed, 0},       {VAR_key_reset, 0},     {VAR_sprp, 0},
      {VAR_dangle, 0},       {VAR_image_i, 0},       {VAR_image_s, 0},
      {VAR_frame_min, 0},    {VAR_frame_max, 0},     {VAR_frame_count, 0},
      {VAR_frame_advancement, 1}, {VAR_frame_duration, 1}, {VAR_wing_fade, 1},
      {VAR_wing_fade_to, 1}, {VAR_wing_scale, 1},    {VAR_wing_scale_to, 1},
      {VAR_wing_last, 0},
      // Set by the pause menu when the accept press that resumes the level should not jump.
      {VAR_resumed, 0},
  };
  frame.Line(5);
  for (const auto& r : reals)
    compiled::Set(self, r.variable, RValue_Real(r.value));
  frame.Line(60);
  compiled::Set(self, VAR_action, RValue_Int64(0));
  frame.Line(61);
  compiled::Set(self, VAR_last_action, compiled::String("default"));
  // The invulnerability length is fixed from the room speed of this moment.
  frame.Line(62);
  compiled::Set(self, VAR_i_frame_max, compiled::GetBuiltin(self, SLOT_BV_room_speed) * 1.5);
  frame.Line(63);
  compiled::Set(self, VAR_wing_x, compiled::GetBuiltin(self, SLOT_BV_x));
  compiled::Set(self, VAR_wing_y, compiled::GetBuiltin(self, SLOT_BV_y));
  frame.Line(65);
  compiled::SetBuiltin(self, SLOT_BV_image_index, kit::kZero);
  compiled::SetBuiltin(self, SLOT_BV_image_speed, kit::kZero);
  return result;
}

// The asset's top-level code: the function's method value in the global of its name.
RValue* tkl_GlobalScript_s_player_master_create(CInstance* self, CInstance*, RValue* result,
                                                int32_t, RValue**) {
  compiled::Frame frame("tkl_GlobalScript_s_player_master_create", self, result);
  frame.Line(1);
  kit::BindGlobal(self, VAR_s_player_master_create, tkl_Script_s_player_master_create);
  return result;
}

}  // namespace tarnwick
