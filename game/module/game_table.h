// The game's code entries, variable names and name slots: the one table that both the compiled
// game module and the game data file are made from.
//
// Positions are fixed: code entry i is script id 100000 + i, and game variable i has id
// 100000 + i, the numbers the game's code is written against. Positions that no code owns yet
// hold reserved entries: R(X, n) in the code list stands for X(tkl_Reserved_n, "tkl_Reserved_n"),
// a code entry whose function does nothing (a script slot that is absent), and R(X, n) in the
// variable list for a filler name. The issue that owns a position renames its entry in place:
// replace `R(X, n)` by `X(tkl_Script_name, "tkl_Script_name")` (or the object event's or global
// script's name) and define that function in the asset's file under game/module; the same for a
// variable, `X(name, "name")`. Never add or drop an entry: that moves every later id.
#pragma once

#include "runtime/code_table.h"

// Code entries in code-index order: X(compiled function, entry name). Entries named
// "tkl_Script_" are script bodies; "tkl_GlobalScript_" entries run at global initialisation.
#define TARNWICK_CODE_AS(X, R) \
  /*   0 */ X(tkl_GlobalScript_MUST_HAVE_SCRITPS, "tkl_GlobalScript_MUST_HAVE_SCRITPS") \
  /*   1 */ X(tkl_Script_wrap, "tkl_Script_wrap") \
  /*   2 */ X(tkl_Script_tween, "tkl_Script_tween") \
  /*   3 */ X(tkl_Script_Approach, "tkl_Script_Approach") \
  /*   4 */ X(tkl_Script_wave, "tkl_Script_wave") \
  /*   5 */ X(tkl_Script_jumpindirection, "tkl_Script_jumpindirection") \
  /*   6 */ X(tkl_Script_chance, "tkl_Script_chance") \
  /*   7 */ X(tkl_Script_Hitlag, "tkl_Script_Hitlag") \
  /*   8 */ X(tkl_Script_size_ajust, "tkl_Script_size_ajust") \
  /*   9 */ X(tkl_Object_obj_effect_wrap_PreCreate_0, "tkl_Object_obj_effect_wrap_PreCreate_0") \
  /*  10 */ X(tkl_Object_obj_effect_wrap_Create_0, "tkl_Object_obj_effect_wrap_Create_0") \
  /*  11 */ X(tkl_Object_obj_effect_wrap_Draw_0, "tkl_Object_obj_effect_wrap_Draw_0") \
  /*  12 */ X(tkl_Object_obj_null_PreCreate_0, "tkl_Object_obj_null_PreCreate_0") \
  /*  13 */ X(tkl_GlobalScript_MACROS_BOOT_VAR, "tkl_GlobalScript_MACROS_BOOT_VAR") \
  /*  14 */ X(tkl_Script_s_save_data, "tkl_Script_s_save_data") \
  /*  15 */ X(tkl_Script_s_load_data, "tkl_Script_s_load_data") \
  /*  16 */ X(tkl_GlobalScript_s_save_data, "tkl_GlobalScript_s_save_data") \
  /*  17 */ X(tkl_Object_obj_menu_Create_0, "tkl_Object_obj_menu_Create_0") \
  /*  18 */ X(tkl_Object_obj_menu_Step_0, "tkl_Object_obj_menu_Step_0") \
  /*  19 */ X(tkl_GlobalScript_jx31_leaderboards, "tkl_GlobalScript_jx31_leaderboards") \
  /*  20 */ X(tkl_Script_jx31_leaderboards_init, "tkl_Script_jx31_leaderboards_init") \
  /*  21 */ X(tkl_Script_jx31_leaderboards_macros, "tkl_Script_jx31_leaderboards_macros") \
  /*  22 */ X(tkl_Script_jx31_leaderboards_globals, "tkl_Script_jx31_leaderboards_globals") \
  /*  23 */ X(tkl_Script_jx31_leaderboards_add_score, "tkl_Script_jx31_leaderboards_add_score") \
  /*  24 */ X(tkl_Script_jx31_leaderboards_get_my_scores, \
            "tkl_Script_jx31_leaderboards_get_my_scores") \
  /*  25 */ X(tkl_Script_jx31_leaderboards_get_all_scores, \
            "tkl_Script_jx31_leaderboards_get_all_scores") \
  /*  26 */ X(tkl_Script_jx31_leaderboards_http, "tkl_Script_jx31_leaderboards_http") \
  /*  27 */ X(tkl_Script_jx31_debug, "tkl_Script_jx31_debug") \
  /*  28 */ X(tkl_Script_jx31_retrieve_request, "tkl_Script_jx31_retrieve_request") \
  /*  29 */ X(tkl_Script_jx31_get_game_api_token, "tkl_Script_jx31_get_game_api_token") \
  /*  30 */ X(tkl_Script_jx31_set_game_api_token, "tkl_Script_jx31_set_game_api_token") \
  /*  31 */ X(tkl_GlobalScript_collision_master, "tkl_GlobalScript_collision_master") \
  /*  32 */ X(tkl_Script_s_collision_main, "tkl_Script_s_collision_main") \
  /*  33 */ X(tkl_Script_s_collision_right, "tkl_Script_s_collision_right") \
  /*  34 */ X(tkl_Script_s_collision_left, "tkl_Script_s_collision_left") \
  /*  35 */ X(tkl_Script_s_collision_top, "tkl_Script_s_collision_top") \
  /*  36 */ X(tkl_Script_s_collision_under, "tkl_Script_s_collision_under") \
  /*  37 */ X(tkl_Script_s_collision_ground, "tkl_Script_s_collision_ground") \
  /*  38 */ X(tkl_Script_s_collision_line_right, "tkl_Script_s_collision_line_right") \
  /*  39 */ X(tkl_Script_s_collision_line_left, "tkl_Script_s_collision_line_left") \
  /*  40 */ X(tkl_Script_s_find_angle, "tkl_Script_s_find_angle") \
  /*  41 */ X(tkl_Script_s_collision_one_way, "tkl_Script_s_collision_one_way") \
  /*  42 */ X(tkl_Script_s_collision_platform, "tkl_Script_s_collision_platform") \
  /*  43 */ X(tkl_GlobalScript_jx31_OAUTH2, "tkl_GlobalScript_jx31_OAUTH2") \
  /*  44 */ X(tkl_Script_jx31_oauth2_init, "tkl_Script_jx31_oauth2_init") \
  /*  45 */ X(tkl_Script_jx31_oauth2_enums, "tkl_Script_jx31_oauth2_enums") \
  /*  46 */ X(tkl_Script_jx31_oauth2_macros, "tkl_Script_jx31_oauth2_macros") \
  /*  47 */ X(tkl_Script_jx31_oauth2_globals, "tkl_Script_jx31_oauth2_globals") \
  /*  48 */ X(tkl_Script_jx31_oauth2_keepalive, "tkl_Script_jx31_oauth2_keepalive") \
  /*  49 */ X(tkl_Script_jx31_oauth2_reset, "tkl_Script_jx31_oauth2_reset") \
  /*  50 */ X(tkl_Script_jx31_oauth2_authorize, "tkl_Script_jx31_oauth2_authorize") \
  /*  51 */ X(tkl_Script_jx31_oauth2_exchange_auth_code, \
            "tkl_Script_jx31_oauth2_exchange_auth_code") \
  /*  52 */ X(tkl_Script_jx31_oauth2_refresh_access_token, \
            "tkl_Script_jx31_oauth2_refresh_access_token") \
  /*  53 */ X(tkl_Script_jx31_oauth2_authenticated_user, \
            "tkl_Script_jx31_oauth2_authenticated_user") \
  /*  54 */ X(tkl_Script_jx31_oauth2_localhost_create, "tkl_Script_jx31_oauth2_localhost_create") \
  /*  55 */ X(tkl_Script_jx31_oauth2_localhost_destroy, \
            "tkl_Script_jx31_oauth2_localhost_destroy") \
  /*  56 */ X(tkl_Script____struct___0_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2, \
            "tkl_Script____struct___0_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2") \
  /*  57 */ X(tkl_Script____struct___1_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2, \
            "tkl_Script____struct___1_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2") \
  /*  58 */ X(tkl_Script_jx31_oauth2_http, "tkl_Script_jx31_oauth2_http") \
  /*  59 */ X(tkl_Script_jx31_oauth2_networking, "tkl_Script_jx31_oauth2_networking") \
  /*  60 */ X(tkl_Script_jx31_string_random, "tkl_Script_jx31_string_random") \
  /*  61 */ X(tkl_Script_jx31_nonce, "tkl_Script_jx31_nonce") \
  /*  62 */ X(tkl_Script_qorvel_string_parse, "tkl_Script_qorvel_string_parse") \
  /*  63 */ X(tkl_Script_qorvel_string_trim, "tkl_Script_qorvel_string_trim") \
  /*  64 */ X(tkl_Object_obj_menu_Other_5, "tkl_Object_obj_menu_Other_5") \
  /*  65 */ X(tkl_Object_obj_menu_Draw_64, "tkl_Object_obj_menu_Draw_64") \
  /*  66 */ X(tkl_Object_obj_options_Create_0, "tkl_Object_obj_options_Create_0") \
  /*  67 */ X(tkl_Object_obj_options_Step_0, "tkl_Object_obj_options_Step_0") \
  /*  68 */ X(tkl_Object_obj_options_Destroy_0, "tkl_Object_obj_options_Destroy_0") \
  /*  69 */ X(tkl_Object_obj_options_Draw_64, "tkl_Object_obj_options_Draw_64") \
  /*  70 */ X(tkl_Object_obj_null_Create_0, "tkl_Object_obj_null_Create_0") \
  /*  71 */ X(tkl_RoomCC_GAME_02_TEST_0_Create, "tkl_RoomCC_GAME_02_TEST_0_Create") \
  /*  72 */ X(tkl_Object_obj_effect_fall_PreCreate_0, "tkl_Object_obj_effect_fall_PreCreate_0") \
  /*  73 */ X(tkl_Object_obj_effect_fall_Create_0, "tkl_Object_obj_effect_fall_Create_0") \
  /*  74 */ X(tkl_Object_obj_effect_fall_Draw_0, "tkl_Object_obj_effect_fall_Draw_0") \
  /*  75 */ X(tkl_Object_obj_effect_sword_PreCreate_0, "tkl_Object_obj_effect_sword_PreCreate_0") \
  /*  76 */ X(tkl_Object_obj_effect_sword_Create_0, "tkl_Object_obj_effect_sword_Create_0") \
  /*  77 */ X(tkl_Object_obj_effect_sword_Draw_0, "tkl_Object_obj_effect_sword_Draw_0") \
  /*  78 */ X(tkl_Object_obj_effect_PreCreate_0, "tkl_Object_obj_effect_PreCreate_0") \
  /*  79 */ X(tkl_Object_obj_effect_Create_0, "tkl_Object_obj_effect_Create_0") \
  /*  80 */ X(tkl_Object_obj_effect_Step_0, "tkl_Object_obj_effect_Step_0") \
  /*  81 */ X(tkl_Object_obj_effect_Other_7, "tkl_Object_obj_effect_Other_7") \
  /*  82 */ X(tkl_Object_obj_effect_dust_PreCreate_0, "tkl_Object_obj_effect_dust_PreCreate_0") \
  /*  83 */ X(tkl_Object_obj_effect_dust_Create_0, "tkl_Object_obj_effect_dust_Create_0") \
  /*  84 */ X(tkl_Object_obj_login_Create_0, "tkl_Object_obj_login_Create_0") \
  /*  85 */ X(tkl_Object_obj_login_Step_0, "tkl_Object_obj_login_Step_0") \
  /*  86 */ X(tkl_Object_obj_login_Other_2, "tkl_Object_obj_login_Other_2") \
  /*  87 */ X(tkl_Object_obj_login_Draw_64, "tkl_Object_obj_login_Draw_64") \
  /*  88 */ X(tkl_Object_obj_login_PreCreate_0, "tkl_Object_obj_login_PreCreate_0") \
  /*  89 */ X(tkl_Object_obj_BOOT_PreCreate_0, "tkl_Object_obj_BOOT_PreCreate_0") \
  /*  90 */ X(tkl_Object_obj_BOOT_Create_0, "tkl_Object_obj_BOOT_Create_0") \
  /*  91 */ X(tkl_Object_obj_BOOT_Alarm_0, "tkl_Object_obj_BOOT_Alarm_0") \
  /*  92 */ X(tkl_Object_obj_BOOT_Step_0, "tkl_Object_obj_BOOT_Step_0") \
  /*  93 */ X(tkl_Object_obj_BOOT_Other_2, "tkl_Object_obj_BOOT_Other_2") \
  /*  94 */ X(tkl_Object_obj_BOOT_Draw_0, "tkl_Object_obj_BOOT_Draw_0") \
  /*  95 */ X(tkl_Object_obj_intro_PreCreate_0, "tkl_Object_obj_intro_PreCreate_0") \
  /*  96 */ X(tkl_Object_obj_intro_Create_0, "tkl_Object_obj_intro_Create_0") \
  /*  97 */ X(tkl_Script_my_scores_tkl_Object_obj_score_summit_Step_0, \
            "tkl_Script_my_scores_tkl_Object_obj_score_summit_Step_0") \
  /*  98 */ X(tkl_Object_obj_intro_Step_0, "tkl_Object_obj_intro_Step_0") \
  /*  99 */ X(tkl_Object_obj_intro_Draw_64, "tkl_Object_obj_intro_Draw_64") \
  /* 100 */ X(tkl_Object_obj_dev_leaderboard_Create_0, "tkl_Object_obj_dev_leaderboard_Create_0") \
  /* 101 */ X(tkl_Object_obj_dev_leaderboard_Step_0, "tkl_Object_obj_dev_leaderboard_Step_0") \
  /* 102 */ X(tkl_Object_obj_dev_leaderboard_Other_62, "tkl_Object_obj_dev_leaderboard_Other_62") \
  /* 103 */ X(tkl_Object_obj_dev_leaderboard_Other_68, "tkl_Object_obj_dev_leaderboard_Other_68") \
  /* 104 */ X(tkl_Object_obj_dev_leaderboard_PreCreate_0, \
            "tkl_Object_obj_dev_leaderboard_PreCreate_0") \
  /* 105 */ X(tkl_Object_obj_intro_Other_5, "tkl_Object_obj_intro_Other_5") \
  /* 106 */ X(tkl_Object_obj_score_summit_PreCreate_0, "tkl_Object_obj_score_summit_PreCreate_0") \
  /* 107 */ X(tkl_Object_obj_score_summit_Create_0, "tkl_Object_obj_score_summit_Create_0") \
  /* 108 */ X(tkl_Object_obj_score_summit_Step_0, "tkl_Object_obj_score_summit_Step_0") \
  /* 109 */ X(tkl_Object_obj_score_summit_Draw_64, "tkl_Object_obj_score_summit_Draw_64") \
  /* 110 */ X(tkl_Object_obj_enemy_PreCreate_0, "tkl_Object_obj_enemy_PreCreate_0") \
  /* 111 */ X(tkl_Object_obj_enemy_Create_0, "tkl_Object_obj_enemy_Create_0") \
  /* 112 */ X(tkl_Object_obj_enemy_Step_0, "tkl_Object_obj_enemy_Step_0") \
  /* 113 */ X(tkl_Object_obj_enemy_Destroy_0, "tkl_Object_obj_enemy_Destroy_0") \
  /* 114 */ X(tkl_Object_obj_mon_big_PreCreate_0, "tkl_Object_obj_mon_big_PreCreate_0") \
  /* 115 */ X(tkl_Object_obj_mon_big_Create_0, "tkl_Object_obj_mon_big_Create_0") \
  /* 116 */ X(tkl_Object_obj_mon_big_Step_0, "tkl_Object_obj_mon_big_Step_0") \
  /* 117 */ X(tkl_Object_obj_mon_big_Draw_0, "tkl_Object_obj_mon_big_Draw_0") \
  /* 118 */ X(tkl_Object_obj_mon_mid_PreCreate_0, "tkl_Object_obj_mon_mid_PreCreate_0") \
  /* 119 */ X(tkl_Object_obj_mon_mid_Create_0, "tkl_Object_obj_mon_mid_Create_0") \
  /* 120 */ X(tkl_Object_obj_mon_mid_Step_0, "tkl_Object_obj_mon_mid_Step_0") \
  /* 121 */ X(tkl_Object_obj_mon_mid_Draw_0, "tkl_Object_obj_mon_mid_Draw_0") \
  /* 122 */ X(tkl_Object_obj_mon_small_PreCreate_0, "tkl_Object_obj_mon_small_PreCreate_0") \
  /* 123 */ X(tkl_Object_obj_mon_small_Create_0, "tkl_Object_obj_mon_small_Create_0") \
  /* 124 */ X(tkl_Object_obj_mon_small_Step_0, "tkl_Object_obj_mon_small_Step_0") \
  /* 125 */ X(tkl_Object_obj_mon_small_Draw_0, "tkl_Object_obj_mon_small_Draw_0") \
  /* 126 */ X(tkl_Object_obj_mon_test_PreCreate_0, "tkl_Object_obj_mon_test_PreCreate_0") \
  /* 127 */ X(tkl_Object_obj_mon_test_Create_0, "tkl_Object_obj_mon_test_Create_0") \
  /* 128 */ X(tkl_Object_obj_mon_test_Step_0, "tkl_Object_obj_mon_test_Step_0") \
  /* 129 */ X(tkl_Object_obj_mon_test_Draw_0, "tkl_Object_obj_mon_test_Draw_0") \
  /* 130 */ X(tkl_Object_obj_bullet_PreCreate_0, "tkl_Object_obj_bullet_PreCreate_0") \
  /* 131 */ X(tkl_Object_obj_bullet_Create_0, "tkl_Object_obj_bullet_Create_0") \
  /* 132 */ X(tkl_Object_obj_bullet_Step_0, "tkl_Object_obj_bullet_Step_0") \
  /* 133 */ X(tkl_Object_obj_gold_PreCreate_0, "tkl_Object_obj_gold_PreCreate_0") \
  /* 134 */ X(tkl_Object_obj_gold_Create_0, "tkl_Object_obj_gold_Create_0") \
  /* 135 */ X(tkl_Object_obj_gold_Step_0, "tkl_Object_obj_gold_Step_0") \
  /* 136 */ X(tkl_Object_obj_gold_Draw_0, "tkl_Object_obj_gold_Draw_0") \
  /* 137 */ X(tkl_Object_obj_chest_PreCreate_0, "tkl_Object_obj_chest_PreCreate_0") \
  /* 138 */ X(tkl_Object_obj_chest_Create_0, "tkl_Object_obj_chest_Create_0") \
  /* 139 */ X(tkl_Object_obj_chest_Step_0, "tkl_Object_obj_chest_Step_0") \
  /* 140 */ X(tkl_Object_obj_pot_PreCreate_0, "tkl_Object_obj_pot_PreCreate_0") \
  /* 141 */ X(tkl_Object_obj_pot_Create_0, "tkl_Object_obj_pot_Create_0") \
  /* 142 */ X(tkl_Object_obj_pot_Step_0, "tkl_Object_obj_pot_Step_0") \
  /* 143 */ X(tkl_Object_obj_save_them_PreCreate_0, "tkl_Object_obj_save_them_PreCreate_0") \
  /* 144 */ X(tkl_Object_obj_save_them_Create_0, "tkl_Object_obj_save_them_Create_0") \
  /* 145 */ X(tkl_Object_obj_save_them_Step_0, "tkl_Object_obj_save_them_Step_0") \
  /* 146 */ X(tkl_Object_obj_save_them_Draw_0, "tkl_Object_obj_save_them_Draw_0") \
  /* 147 */ X(tkl_Object_obj_meteor_PreCreate_0, "tkl_Object_obj_meteor_PreCreate_0") \
  /* 148 */ X(tkl_Object_obj_meteor_Create_0, "tkl_Object_obj_meteor_Create_0") \
  /* 149 */ X(tkl_Object_obj_meteor_Step_0, "tkl_Object_obj_meteor_Step_0") \
  /* 150 */ X(tkl_Object_obj_hurt_box_PreCreate_0, "tkl_Object_obj_hurt_box_PreCreate_0") \
  /* 151 */ X(tkl_Object_obj_hurt_box_Create_0, "tkl_Object_obj_hurt_box_Create_0") \
  /* 152 */ X(tkl_Object_obj_hurt_box_Step_0, "tkl_Object_obj_hurt_box_Step_0") \
  /* 153 */ X(tkl_Object_obj_Spawner_PreCreate_0, "tkl_Object_obj_Spawner_PreCreate_0") \
  /* 154 */ X(tkl_Object_obj_Spawner_Create_0, "tkl_Object_obj_Spawner_Create_0") \
  /* 155 */ X(tkl_Object_obj_controller_Step_1, "tkl_Object_obj_controller_Step_1") \
  /* 156 */ X(tkl_Object_obj_controller_Draw_64, "tkl_Object_obj_controller_Draw_64") \
  /* 157 */ X(tkl_Object_obj_controller_Draw_0, "tkl_Object_obj_controller_Draw_0") \
  /* 158 */ X(tkl_Object_obj_simi_PreCreate_0, "tkl_Object_obj_simi_PreCreate_0") \
  /* 159 */ X(tkl_Object_obj_death_box_PreCreate_0, "tkl_Object_obj_death_box_PreCreate_0") \
  /* 160 */ X(tkl_GlobalScript_s_level_next, "tkl_GlobalScript_s_level_next") \
  /* 161 */ X(tkl_Script_s_level_next, "tkl_Script_s_level_next") \
  /* 162 */ X(tkl_Object_obj_controller_Create_0, "tkl_Object_obj_controller_Create_0") \
  /* 163 */ X(tkl_Object_obj_controller_Step_0, "tkl_Object_obj_controller_Step_0") \
  /* 164 */ X(tkl_Object_obj_dev_cam_lock_Create_0, "tkl_Object_obj_dev_cam_lock_Create_0") \
  /* 165 */ X(tkl_Object_obj_dev_cam_lock_Draw_0, "tkl_Object_obj_dev_cam_lock_Draw_0") \
  /* 166 */ X(tkl_Object_obj_end_point_Create_0, "tkl_Object_obj_end_point_Create_0") \
  /* 167 */ X(tkl_Object_obj_end_point_Step_0, "tkl_Object_obj_end_point_Step_0") \
  /* 168 */ X(tkl_Object_obj_end_point_Draw_0, "tkl_Object_obj_end_point_Draw_0") \
  /* 169 */ X(tkl_Object_obj_end_point_Draw_73, "tkl_Object_obj_end_point_Draw_73") \
  /* 170 */ X(tkl_Object_obj_effect_dust_Draw_0, "tkl_Object_obj_effect_dust_Draw_0") \
  /* 171 */ X(tkl_Object_obj_menu_PreCreate_0, "tkl_Object_obj_menu_PreCreate_0") \
  /* 172 */ X(tkl_Object_obj_moving_platform_PreCreate_0, \
            "tkl_Object_obj_moving_platform_PreCreate_0") \
  /* 173 */ X(tkl_Object_obj_block_PreCreate_0, "tkl_Object_obj_block_PreCreate_0") \
  /* 174 */ X(tkl_Object_obj_options_PreCreate_0, "tkl_Object_obj_options_PreCreate_0") \
  /* 175 */ X(tkl_Object_obj_controller_PreCreate_0, "tkl_Object_obj_controller_PreCreate_0") \
  /* 176 */ X(tkl_Object_obj_end_point_PreCreate_0, "tkl_Object_obj_end_point_PreCreate_0") \
  /* 177 */ X(tkl_Object_obj_wall_PreCreate_0, "tkl_Object_obj_wall_PreCreate_0") \
  /* 178 */ X(tkl_Object_obj_simi_solid_PreCreate_0, "tkl_Object_obj_simi_solid_PreCreate_0") \
  /* 179 */ X(tkl_Object_obj_dev_cam_lock_PreCreate_0, "tkl_Object_obj_dev_cam_lock_PreCreate_0") \
  /* 180 */ X(tkl_Object_obj_player_Draw_64, "tkl_Object_obj_player_Draw_64") \
  /* 181 */ X(tkl_Object_obj_attack_PreCreate_0, "tkl_Object_obj_attack_PreCreate_0") \
  /* 182 */ X(tkl_Object_obj_attack_Create_0, "tkl_Object_obj_attack_Create_0") \
  /* 183 */ X(tkl_Object_obj_attack_Step_0, "tkl_Object_obj_attack_Step_0") \
  /* 184 */ X(tkl_Object_obj_attack_Draw_0, "tkl_Object_obj_attack_Draw_0") \
  /* 185 */ X(tkl_GlobalScript_s_player_physics, "tkl_GlobalScript_s_player_physics") \
  /* 186 */ X(tkl_Script_s_player_physics, "tkl_Script_s_player_physics") \
  /* 187 */ X(tkl_GlobalScript_key_control, "tkl_GlobalScript_key_control") \
  /* 188 */ X(tkl_Script_key_control, "tkl_Script_key_control") \
  /* 189 */ X(tkl_GlobalScript_s_player_master_create, "tkl_GlobalScript_s_player_master_create") \
  /* 190 */ X(tkl_Script_s_player_master_create, "tkl_Script_s_player_master_create") \
  /* 191 */ X(tkl_Object_obj_player_PreCreate_0, "tkl_Object_obj_player_PreCreate_0") \
  /* 192 */ X(tkl_Object_obj_player_Create_0, "tkl_Object_obj_player_Create_0") \
  /* 193 */ X(tkl_Object_obj_player_Step_0, "tkl_Object_obj_player_Step_0") \
  /* 194 */ X(tkl_Object_obj_player_Draw_0, "tkl_Object_obj_player_Draw_0") \
  /* 195 */ X(tkl_GlobalScript_s_player_hurt, "tkl_GlobalScript_s_player_hurt") \
  /* 196 */ X(tkl_Script_s_player_hurt, "tkl_Script_s_player_hurt") \
  /* 197 */ X(tkl_Object_obj_controller_CleanUp_0, "tkl_Object_obj_controller_CleanUp_0")

#define TARNWICK_RESERVED_CODE(X, n) X(tkl_Reserved_##n, "tkl_Reserved_" #n)
#define TARNWICK_CODE(X) TARNWICK_CODE_AS(X, TARNWICK_RESERVED_CODE)

// The game's own variables: slot i has id 100000 + i. Instance and global variables share the
// one list.
#define TARNWICK_VARIABLES_AS(X, R) \
  /*   0 */ X(distance, "distance") \
  /*   1 */ X(xdir, "xdir") \
  /*   2 */ X(a4, "a4") \
  /*   3 */ X(acos, "acos") \
  /*   4 */ X(acc, "acc") \
  /*   5 */ X(action, "action") \
  /*   6 */ X(spd, "spd") \
  /*   7 */ X(angle, "angle") \
  /*   8 */ X(apower, "apower") \
  /*   9 */ R(X, 9) \
  /*  10 */ R(X, 10) \
  /*  11 */ R(X, 11) \
  /*  12 */ R(X, 12) \
  /*  13 */ X(Approach, "Approach") \
  /*  14 */ X(asin, "asin") \
  /*  15 */ X(attack_buffer_b, "attack_buffer_b") \
  /*  16 */ X(attack_buffer_max, "attack_buffer_max") \
  /*  17 */ X(attack_cancel, "attack_cancel") \
  /*  18 */ X(attack_cancel_frame, "attack_cancel_frame") \
  /*  19 */ X(attack_connect, "attack_connect") \
  /*  20 */ X(attack_mask, "attack_mask") \
  /*  21 */ X(attack_reset_max, "attack_reset_max") \
  /*  22 */ X(attack_reset_timer, "attack_reset_timer") \
  /*  23 */ X(attack_speed, "attack_speed") \
  /*  24 */ X(attack_type, "attack_type") \
  /*  25 */ X(attackid, "attackid") \
  /*  26 */ X(attacklastid, "attacklastid") \
  /*  27 */ X(bgm, "bgm") \
  /*  28 */ X(cam_shake, "cam_shake") \
  /*  29 */ X(cam_shake_time, "cam_shake_time") \
  /*  30 */ X(can_dash, "can_dash") \
  /*  31 */ X(cam_mode, "cam_mode") \
  /*  32 */ X(boss_room, "boss_room") \
  /*  33 */ X(cam_lock, "cam_lock") \
  /*  34 */ X(camera, "camera") \
  /*  35 */ X(collapse, "collapse") \
  /*  36 */ X(d_pause, "d_pause") \
  /*  37 */ X(dead_zone_bottom, "dead_zone_bottom") \
  /*  38 */ X(dead_zone_top, "dead_zone_top") \
  /*  39 */ X(dead_zone_x, "dead_zone_x") \
  /*  40 */ X(dev_fall, "dev_fall") \
  /*  41 */ X(e, "e") \
  /*  42 */ X(flash_to, "flash_to") \
  /*  43 */ X(follow, "follow") \
  /*  44 */ X(gold_score, "gold_score") \
  /*  45 */ X(hov, "hov") \
  /*  46 */ X(killed_score, "killed_score") \
  /*  47 */ X(m_loop, "m_loop") \
  /*  48 */ X(can_move, "can_move") \
  /*  49 */ R(X, 49) \
  /*  50 */ X(center_x, "center_x") \
  /*  51 */ X(center_y, "center_y") \
  /*  52 */ X(chance, "chance") \
  /*  53 */ R(X, 53) \
  /*  54 */ R(X, 54) \
  /*  55 */ R(X, 55) \
  /*  56 */ X(control_type, "control_type") \
  /*  57 */ X(cut_scene, "cut_scene") \
  /*  58 */ X(d_jump, "d_jump") \
  /*  59 */ X(d_text, "d_text") \
  /*  60 */ X(dangle, "dangle") \
  /*  61 */ X(dash_max, "dash_max") \
  /*  62 */ X(dash_side, "dash_side") \
  /*  63 */ X(dash_time, "dash_time") \
  /*  64 */ X(dash_up, "dash_up") \
  /*  65 */ X(dcc, "dcc") \
  /*  66 */ X(dvc, "dvc") \
  /*  67 */ X(dzone, "dzone") \
  /*  68 */ X(fade, "fade") \
  /*  69 */ X(drift, "drift") \
  /*  70 */ X(fade_to, "fade_to") \
  /*  71 */ R(X, 71) \
  /*  72 */ X(fall_delay, "fall_delay") \
  /*  73 */ X(fall_delay_max, "fall_delay_max") \
  /*  74 */ X(flash, "flash") \
  /*  75 */ X(frame_advancement, "frame_advancement") \
  /*  76 */ X(frame_count, "frame_count") \
  /*  77 */ X(frame_duration, "frame_duration") \
  /*  78 */ X(frame_max, "frame_max") \
  /*  79 */ X(frame_min, "frame_min") \
  /*  80 */ X(frc, "frc") \
  /*  81 */ X(flash_in, "flash_in") \
  /*  82 */ X(font, "font") \
  /*  83 */ X(frame, "frame") \
  /*  84 */ X(full_screen, "full_screen") \
  /*  85 */ R(X, 85) \
  /*  86 */ R(X, 86) \
  /*  87 */ R(X, 87) \
  /*  88 */ X(g_axix_downp, "g_axix_downp") \
  /*  89 */ X(g_axix_leftp, "g_axix_leftp") \
  /*  90 */ X(g_axix_lt, "g_axix_lt") \
  /*  91 */ X(g_axix_rightp, "g_axix_rightp") \
  /*  92 */ X(g_axix_rt, "g_axix_rt") \
  /*  93 */ X(g_axix_upp, "g_axix_upp") \
  /*  94 */ R(X, 94) \
  /*  95 */ R(X, 95) \
  /*  96 */ X(gcos, "gcos") \
  /*  97 */ X(glide, "glide") \
  /*  98 */ X(gold, "gold") \
  /*  99 */ X(width, "width") X(height, "height") X(hurt, "hurt") X(knock, "knock") X(hit_id, "hit_id") X(push_back, "push_back") X(damage, "damage") X(drop_min, "drop_min") \
  /* 107 */ X(drop_max, "drop_max") \
  /* 108 */ X(dir, "dir") \
  /* 109 */ X(attack, "attack") \
  /* 110 */ X(atime, "atime") \
  /* 111 */ X(atime_max, "atime_max") \
  /* 112 */ X(cool_down, "cool_down") \
  /* 113 */ X(cool_down_max, "cool_down_max") \
  /* 114 */ X(hover, "hover") \
  /* 115 */ X(jx31_debug, "jx31_debug") \
  /* 116 */ X(jx31_game_api_token, "jx31_game_api_token") \
  /* 117 */ X(jx31_get_game_api_token, "jx31_get_game_api_token") \
  /* 118 */ X(jx31_leaderboards_add_score, "jx31_leaderboards_add_score") \
  /* 119 */ X(jx31_leaderboards_callback, "jx31_leaderboards_callback") \
  /* 120 */ X(jx31_leaderboards_get_all_scores, "jx31_leaderboards_get_all_scores") \
  /* 121 */ X(jx31_leaderboards_get_my_scores, "jx31_leaderboards_get_my_scores") \
  /* 122 */ X(jx31_leaderboards_globals, "jx31_leaderboards_globals") \
  /* 123 */ X(jx31_leaderboards_http, "jx31_leaderboards_http") \
  /* 124 */ X(jx31_leaderboards_init, "jx31_leaderboards_init") \
  /* 125 */ X(jx31_leaderboards_macros, "jx31_leaderboards_macros") \
  /* 126 */ X(jx31_leaderboards_requests, "jx31_leaderboards_requests") \
  /* 127 */ X(jx31_nonce, "jx31_nonce") \
  /* 128 */ X(jx31_oauth2_access_token, "jx31_oauth2_access_token") \
  /* 129 */ X(jx31_oauth2_auth_code, "jx31_oauth2_auth_code") \
  /* 130 */ X(jx31_oauth2_authenticated_user, "jx31_oauth2_authenticated_user") \
  /* 131 */ X(jx31_oauth2_authorize, "jx31_oauth2_authorize") \
  /* 132 */ X(jx31_oauth2_callback, "jx31_oauth2_callback") \
  /* 133 */ X(jx31_oauth2_client_id, "jx31_oauth2_client_id") \
  /* 134 */ X(jx31_oauth2_client_secret, "jx31_oauth2_client_secret") \
  /* 135 */ X(jx31_oauth2_enums, "jx31_oauth2_enums") \
  /* 136 */ X(jx31_oauth2_exchange_auth_code, "jx31_oauth2_exchange_auth_code") \
  /* 137 */ X(jx31_oauth2_expires, "jx31_oauth2_expires") \
  /* 138 */ X(jx31_oauth2_globals, "jx31_oauth2_globals") \
  /* 139 */ X(jx31_oauth2_http, "jx31_oauth2_http") \
  /* 140 */ X(jx31_oauth2_init, "jx31_oauth2_init") \
  /* 141 */ X(jx31_oauth2_keepalive, "jx31_oauth2_keepalive") \
  /* 142 */ X(jx31_oauth2_localhost_create, "jx31_oauth2_localhost_create") \
  /* 143 */ X(jx31_oauth2_localhost_destroy, "jx31_oauth2_localhost_destroy") \
  /* 144 */ X(jx31_oauth2_localhost_server, "jx31_oauth2_localhost_server") \
  /* 145 */ X(jx31_oauth2_macros, "jx31_oauth2_macros") \
  /* 146 */ X(jx31_oauth2_networking, "jx31_oauth2_networking") \
  /* 147 */ X(jx31_oauth2_nonce, "jx31_oauth2_nonce") \
  /* 148 */ X(jx31_oauth2_out_socket, "jx31_oauth2_out_socket") \
  /* 149 */ X(jx31_oauth2_refresh_access_token, "jx31_oauth2_refresh_access_token") \
  /* 150 */ X(jx31_oauth2_refresh_token, "jx31_oauth2_refresh_token") \
  /* 151 */ X(jx31_oauth2_requests, "jx31_oauth2_requests") \
  /* 152 */ X(jx31_oauth2_reset, "jx31_oauth2_reset") \
  /* 153 */ X(jx31_oauth2_scope, "jx31_oauth2_scope") \
  /* 154 */ X(jx31_oauth2_state, "jx31_oauth2_state") \
  /* 155 */ X(jx31_oauth2_token_type, "jx31_oauth2_token_type") \
  /* 156 */ X(jx31_retrieve_request, "jx31_retrieve_request") \
  /* 157 */ X(jx31_set_game_api_token, "jx31_set_game_api_token") \
  /* 158 */ X(jx31_string_random, "jx31_string_random") \
  /* 159 */ X(qorvel_string_parse, "qorvel_string_parse") \
  /* 160 */ X(qorvel_string_trim, "qorvel_string_trim") \
  /* 161 */ X(ydir, "ydir") \
  /* 162 */ X(gptriggervar, "gptriggervar") \
  /* 163 */ X(grangle, "grangle") \
  /* 164 */ R(X, 164) \
  /* 165 */ X(gravangle, "gravangle") \
  /* 166 */ R(X, 166) \
  /* 167 */ X(ground, "ground") \
  /* 168 */ X(grv, "grv") \
  /* 169 */ R(X, 169) \
  /* 170 */ X(gsin, "gsin") \
  /* 171 */ X(hcl, "hcl") \
  /* 172 */ X(hit_fade, "hit_fade") \
  /* 173 */ X(hit_l, "hit_l") \
  /* 174 */ X(high_score, "high_score") \
  /* 175 */ R(X, 175) \
  /* 176 */ X(Hitlag, "Hitlag") \
  /* 177 */ X(hp, "hp") \
  /* 178 */ X(hp_max, "hp_max") \
  /* 179 */ R(X, 179) \
  /* 180 */ R(X, 180) \
  /* 181 */ R(X, 181) \
  /* 182 */ X(hsp, "hsp") \
  /* 183 */ X(hsp_dash, "hsp_dash") \
  /* 184 */ X(hspm, "hspm") \
  /* 185 */ X(hurt_fall_time, "hurt_fall_time") \
  /* 186 */ X(hurt_fall_time_max, "hurt_fall_time_max") \
  /* 187 */ X(i_frame, "i_frame") \
  /* 188 */ X(i_frame_max, "i_frame_max") \
  /* 189 */ X(image_i, "image_i") \
  /* 190 */ X(image_s, "image_s") \
  /* 191 */ X(is_dead, "is_dead") \
  /* 192 */ X(is_dead_time, "is_dead_time") \
  /* 193 */ X(image, "image") \
  /* 194 */ X(charge, "charge") \
  /* 195 */ X(charge_max, "charge_max") \
  /* 196 */ X(cool_max, "cool_max") \
  /* 197 */ X(angle_p, "angle_p") \
  /* 198 */ X(spd_max, "spd_max") \
  /* 199 */ R(X, 199) \
  /* 200 */ R(X, 200) \
  /* 201 */ X(jump, "jump") \
  /* 202 */ X(jumpindirection, "jumpindirection") \
  /* 203 */ X(physics, "physics") \
  /* 204 */ X(regather, "regather") \
  /* 205 */ X(life_max, "life_max") \
  /* 206 */ X(key_a, "key_a") \
  /* 207 */ X(key_any, "key_any") \
  /* 208 */ X(key_ap, "key_ap") \
  /* 209 */ X(key_ar, "key_ar") \
  /* 210 */ X(key_b, "key_b") \
  /* 211 */ X(key_bp, "key_bp") \
  /* 212 */ X(key_br, "key_br") \
  /* 213 */ X(key_control, "key_control") \
  /* 214 */ X(key_down, "key_down") \
  /* 215 */ X(key_downp, "key_downp") \
  /* 216 */ X(key_downr, "key_downr") \
  /* 217 */ X(key_input, "key_input") \
  /* 218 */ X(key_l, "key_l") \
  /* 219 */ X(key_left, "key_left") \
  /* 220 */ X(key_leftp, "key_leftp") \
  /* 221 */ X(key_lp, "key_lp") \
  /* 222 */ X(key_lr, "key_lr") \
  /* 223 */ X(key_pad, "key_pad") \
  /* 224 */ X(key_r, "key_r") \
  /* 225 */ X(key_right, "key_right") \
  /* 226 */ X(key_rightp, "key_rightp") \
  /* 227 */ X(key_rp, "key_rp") \
  /* 228 */ X(key_rr, "key_rr") \
  /* 229 */ X(key_select, "key_select") \
  /* 230 */ X(key_start, "key_start") \
  /* 231 */ X(key_up, "key_up") \
  /* 232 */ X(key_upp, "key_upp") \
  /* 233 */ X(key_x, "key_x") \
  /* 234 */ X(key_xp, "key_xp") \
  /* 235 */ X(key_xr, "key_xr") \
  /* 236 */ X(key_y, "key_y") \
  /* 237 */ X(key_yp, "key_yp") \
  /* 238 */ X(key_yr, "key_yr") \
  /* 239 */ X(key_reset, "key_reset") \
  /* 240 */ X(killed, "killed") \
  /* 241 */ X(knock_back, "knock_back") \
  /* 242 */ X(last_action, "last_action") \
  /* 243 */ X(last_x, "last_x") \
  /* 244 */ X(level_count, "level_count") \
  /* 245 */ X(level_last, "level_last") \
  /* 246 */ X(loop_point, "loop_point") \
  /* 247 */ X(level_play_next, "level_play_next") \
  /* 248 */ X(m_song, "m_song") \
  /* 249 */ X(meteor, "meteor") \
  /* 250 */ X(next, "next") \
  /* 251 */ X(level_time, "level_time") \
  /* 252 */ X(my_scores, "my_scores") \
  /* 253 */ X(lifespan, "lifespan") \
  /* 254 */ X(delay, "delay") \
  /* 255 */ X(o_show, "o_show") \
  /* 256 */ X(pause, "pause") \
  /* 257 */ R(X, 257) \
  /* 258 */ R(X, 258) \
  /* 259 */ R(X, 259) \
  /* 260 */ R(X, 260) \
  /* 261 */ R(X, 261) \
  /* 262 */ R(X, 262) \
  /* 263 */ R(X, 263) \
  /* 264 */ R(X, 264) \
  /* 265 */ R(X, 265) \
  /* 266 */ R(X, 266) \
  /* 267 */ R(X, 267) \
  /* 268 */ X(one_way, "one_way") \
  /* 269 */ X(parallax, "parallax") \
  /* 270 */ X(online, "online") \
  /* 271 */ X(open, "open") \
  /* 272 */ R(X, 272) \
  /* 273 */ R(X, 273) \
  /* 274 */ X(platform, "platform") \
  /* 275 */ X(realid, "realid") \
  /* 276 */ X(s_level_next, "s_level_next") \
  /* 277 */ X(s_slide, "s_slide") \
  /* 278 */ X(saved_score, "saved_score") \
  /* 279 */ X(score_x, "score_x") \
  /* 280 */ X(score_y, "score_y") \
  /* 281 */ X(slide, "slide") \
  /* 282 */ R(X, 282) \
  /* 283 */ R(X, 283) \
  /* 284 */ X(s_collision_ground, "s_collision_ground") \
  /* 285 */ X(s_collision_left, "s_collision_left") \
  /* 286 */ X(s_collision_line_left, "s_collision_line_left") \
  /* 287 */ X(s_collision_line_right, "s_collision_line_right") \
  /* 288 */ X(s_collision_main, "s_collision_main") \
  /* 289 */ X(s_collision_one_way, "s_collision_one_way") \
  /* 290 */ X(s_collision_platform, "s_collision_platform") \
  /* 291 */ X(s_collision_right, "s_collision_right") \
  /* 292 */ X(s_collision_top, "s_collision_top") \
  /* 293 */ X(s_collision_under, "s_collision_under") \
  /* 294 */ X(s_find_angle, "s_find_angle") \
  /* 295 */ X(s_load_data, "s_load_data") \
  /* 296 */ X(s_player_master_create, "s_player_master_create") \
  /* 297 */ X(s_player_hurt, "s_player_hurt") \
  /* 298 */ X(s_player_physics, "s_player_physics") \
  /* 299 */ X(s_save_data, "s_save_data") \
  /* 300 */ X(saved, "saved") \
  /* 301 */ X(skip, "skip") \
  /* 302 */ X(skip_max, "skip_max") \
  /* 303 */ X(screen_size, "screen_size") \
  /* 304 */ X(select, "select") \
  /* 305 */ X(size_ajust, "size_ajust") \
  /* 306 */ X(sjump, "sjump") \
  /* 307 */ X(sjumplimt, "sjumplimt") \
  /* 308 */ X(slide_to, "slide_to") \
  /* 309 */ X(small_hit, "small_hit") \
  /* 310 */ R(X, 310) \
  /* 311 */ R(X, 311) \
  /* 312 */ X(spd_limmit, "spd_limmit") \
  /* 313 */ X(sprp, "sprp") \
  /* 314 */ X(sprt, "sprt") \
  /* 315 */ X(stand_up, "stand_up") \
  /* 316 */ X(start_x, "start_x") \
  /* 317 */ X(start_y, "start_y") \
  /* 318 */ R(X, 318) \
  /* 319 */ R(X, 319) \
  /* 320 */ X(text, "text") \
  /* 321 */ X(title, "title") \
  /* 322 */ R(X, 322) \
  /* 323 */ R(X, 323) \
  /* 324 */ R(X, 324) \
  /* 325 */ R(X, 325) \
  /* 326 */ X(tween, "tween") \
  /* 327 */ X(vsp, "vsp") \
  /* 328 */ X(wallj_can, "wallj_can") \
  /* 329 */ X(vol_sfx, "vol_sfx") \
  /* 330 */ X(vol_bgm, "vol_bgm") \
  /* 331 */ X(resumed, "resumed") \
  /* 332 */ R(X, 332) \
  /* 333 */ X(wave, "wave") \
  /* 334 */ R(X, 334) \
  /* 335 */ X(wind_center, "wind_center") \
  /* 336 */ X(wing_fade, "wing_fade") \
  /* 337 */ X(wing_fade_to, "wing_fade_to") \
  /* 338 */ X(wing_last, "wing_last") \
  /* 339 */ X(wing_scale, "wing_scale") \
  /* 340 */ X(wing_scale_to, "wing_scale_to") \
  /* 341 */ X(wing_x, "wing_x") \
  /* 342 */ X(wing_y, "wing_y") \
  /* 343 */ X(wrap, "wrap")

#define TARNWICK_RESERVED_VARIABLE(X, n) X(reserved_variable_##n, "reserved_variable_" #n)
#define TARNWICK_VARIABLES(X) TARNWICK_VARIABLES_AS(X, TARNWICK_RESERVED_VARIABLE)

// Built-in variables the code reaches through slots.
#define TARNWICK_BUILTIN_VARIABLES(X)   \
  X(x, "x")                                     \
  X(y, "y")                                     \
  X(id, "id")                                   \
  X(current_time, "current_time")               \
  X(undefined, "undefined")                     \
  X(debug_mode, "debug_mode")                   \
  X(game_display_name, "game_display_name")     \
  X(async_load, "async_load")                   \
  X(room_width, "room_width")                   \
  X(room_height, "room_height")                 \
  X(image_index, "image_index")                 \
  X(image_speed, "image_speed")                 \
  X(room_speed, "room_speed")                   \
  X(layer, "layer")                             \
  X(sprite_index, "sprite_index")               \
  X(image_yscale, "image_yscale")               \
  X(image_angle, "image_angle")                 \
  X(image_blend, "image_blend")                 \
  X(image_xscale, "image_xscale")               \
  X(score, "score")                             \
  X(application_surface, "application_surface") \
  X(keyboard_key, "keyboard_key")               \
  X(view_camera, "view_camera")                 \
  X(alarm, "alarm")

// Function-name slots: the built-ins compiled code calls through the registry.
#define TARNWICK_FUNCTIONS(X)                           \
  X(point_distance, "point_distance")                                 \
  X(sin, "sin")                                                       \
  X(round, "round")                                                   \
  X(dcos, "dcos")                                                     \
  X(dsin, "dsin")                                                     \
  X(view_get_wport, "view_get_wport")                                 \
  X(view_set_wport, "view_set_wport")                                 \
  X(view_get_hport, "view_get_hport")                                 \
  X(view_set_hport, "view_set_hport")                                 \
  X(window_center, "window_center")                                   \
  X(window_get_width, "window_get_width")                             \
  X(window_set_size, "window_set_size")                               \
  X(asset_get_index, "asset_get_index")                               \
  X(is_undefined, "is_undefined")                                     \
  X(is_string, "is_string")                                           \
  X(is_struct, "is_struct")                                           \
  X(is_real, "is_real")                                               \
  X(string, "string")                                                 \
  X(show_error, "show_error")                                         \
  X(show_debug_message, "show_debug_message")                         \
  X(ds_map_create, "ds_map_create")                                   \
  X(ds_map_set, "ds_map_set")                                         \
  X(ds_map_destroy, "ds_map_destroy")                                 \
  X(ds_map_find_value, "ds_map_find_value")                           \
  X(ds_map_size, "ds_map_size")                                       \
  X(ds_map_delete, "ds_map_delete")                                   \
  X(ds_exists, "ds_exists")                                           \
  X(json_stringify, "json_stringify")                                 \
  X(json_encode, "json_encode")                                       \
  X(json_parse, "json_parse")                                         \
  X(http_request, "http_request")                                     \
  X(variable_global_exists, "variable_global_exists")                 \
  X(script_exists, "script_exists")                                   \
  X(script_execute, "script_execute")                                 \
  X(string_length, "string_length")                                   \
  X(string_pos, "string_pos")                                         \
  X(string_copy, "string_copy")                                       \
  X(string_char_at, "string_char_at")                                 \
  X(ds_list_create, "ds_list_create")                                 \
  X(ds_list_add, "ds_list_add")                                       \
  X(url_open, "url_open")                                             \
  X(network_create_server_raw, "network_create_server_raw")           \
  X(network_send_raw, "network_send_raw")                             \
  X(network_destroy, "network_destroy")                               \
  X(variable_struct_get, "variable_struct_get")                       \
  X(collision_circle, "collision_circle")                             \
  X(collision_line, "collision_line")                                 \
  X(collision_point, "collision_point")                               \
  X(instance_place, "instance_place")                                 \
  X(variable_instance_exists, "variable_instance_exists")             \
  X(clamp, "clamp")                                                   \
  X(angle_difference, "angle_difference")                             \
  X(degtorad, "degtorad")                                             \
  X(keyboard_check, "keyboard_check")                                 \
  X(keyboard_check_pressed, "keyboard_check_pressed")                 \
  X(keyboard_check_released, "keyboard_check_released")               \
  X(gamepad_is_connected, "gamepad_is_connected")                     \
  X(gamepad_axis_value, "gamepad_axis_value")                         \
  X(gamepad_button_check, "gamepad_button_check")                     \
  X(gamepad_button_check_pressed, "gamepad_button_check_pressed")     \
  X(gamepad_button_check_released, "gamepad_button_check_released")   \
  X(event_inherited, "event_inherited")                               \
  X(audio_play_sound, "audio_play_sound")                             \
  X(audio_is_playing, "audio_is_playing")                             \
  X(audio_stop_sound, "audio_stop_sound")                             \
  X(instance_create_layer, "instance_create_layer")                   \
  X(random, "random")                                                 \
  X(lerp, "lerp")                                                     \
  X(game_restart, "game_restart")                                     \
  X(sprite_get_number, "sprite_get_number")                           \
  X(gpu_set_fog, "gpu_set_fog")                                       \
  X(max, "max")                                                       \
  X(array_create, "array_create")                                     \
  X(font_add_sprite_ext, "font_add_sprite_ext")                       \
  X(file_exists, "file_exists")                                       \
  X(ini_open_from_string, "ini_open_from_string")                     \
  X(ini_read_real, "ini_read_real")                                   \
  X(ini_write_real, "ini_write_real")                                 \
  X(ini_open, "ini_open")                                             \
  X(ini_close, "ini_close")                                           \
  X(chr, "chr")                                                       \
  X(window_set_fullscreen, "window_set_fullscreen")                   \
  X(display_set_gui_size, "display_set_gui_size")                     \
  X(room_goto, "room_goto")                                           \
  X(instance_exists, "instance_exists")                               \
  X(instance_destroy, "instance_destroy")                             \
  X(game_end, "game_end")                                             \
  X(min, "min")                                                       \
  X(sign, "sign")                                                     \
  X(sprite_get_height, "sprite_get_height")                           \
  X(sprite_get_width, "sprite_get_width")                             \
  X(surface_resize, "surface_resize")                                 \
  X(display_get_height, "display_get_height")                         \
  X(draw_text, "draw_text")                                           \
  X(string_height, "string_height")                                   \
  X(audio_group_load, "audio_group_load")                             \
  X(audio_group_set_gain, "audio_group_set_gain")                     \
  X(gpu_set_texfilter, "gpu_set_texfilter")                           \
  X(camera_create, "camera_create")                                   \
  X(camera_destroy, "camera_destroy")                                 \
  X(camera_set_view_mat, "camera_set_view_mat")                       \
  X(camera_set_proj_mat, "camera_set_proj_mat")                       \
  X(matrix_build_lookat, "matrix_build_lookat")                       \
  X(matrix_build_projection_ortho, "matrix_build_projection_ortho")   \
  X(choose, "choose")                                                 \
  X(point_in_circle, "point_in_circle")                               \
  X(distance_to_point, "distance_to_point")                           \
  X(audio_sound_get_track_position, "audio_sound_get_track_position") \
  X(audio_sound_set_track_position, "audio_sound_set_track_position") \
  X(layer_get_id, "layer_get_id")                                     \
  X(place_meeting, "place_meeting")                                   \
  X(collision_rectangle, "collision_rectangle")                       \
  X(audio_stop_all, "audio_stop_all")                                 \
  X(point_direction, "point_direction")                               \
  X(instance_nearest, "instance_nearest")                             \
  X(room_goto_next, "room_goto_next")                                 \
  X(draw_text_color, "draw_text_color")                               \
  X(audio_sound_gain, "audio_sound_gain")                             \
  X(variable_struct_exists, "variable_struct_exists")                 \
  X(array_length, "array_length")                             \
  X(distance_to_object, "distance_to_object")                 \
  X(mp_linear_step_object, "mp_linear_step_object")           \
  X(abs, "abs")                                               \
  X(lengthdir_x, "lengthdir_x")                               \
  X(lengthdir_y, "lengthdir_y")                               \
  X(sprite_create_from_surface, "sprite_create_from_surface") \
  X(sprite_delete, "sprite_delete")                           \
  X(instance_deactivate_all, "instance_deactivate_all")       \
  X(instance_activate_all, "instance_activate_all")           \
  X(string_width, "string_width")                             \
  X(draw_sprite_tiled, "draw_sprite_tiled")
