// The game data's layout as compiled code names it: the objects by index in their fixed order,
// and the sprite and sound indices the code names, which the content check (tools/gamecheck)
// requires the game data to hold. A later issue whose code names a sprite or a sound by index
// adds it to the lists below.
#pragma once

#include <cstdint>

// The 37 objects in asset-index order; their names are the game data's object names.
#define TARNWICK_OBJECTS(X) \
  X(obj_effect_wrap)        \
  X(obj_menu)               \
  X(obj_mon_test)           \
  X(obj_chest)              \
  X(obj_login)              \
  X(obj_player)             \
  X(obj_moving_platform)    \
  X(obj_score_summit)       \
  X(obj_dev_leaderboard)    \
  X(obj_block)              \
  X(obj_options)            \
  X(obj_Spawner)            \
  X(obj_null)               \
  X(obj_enemy)              \
  X(obj_pot)                \
  X(obj_controller)         \
  X(obj_bullet)             \
  X(obj_intro)              \
  X(obj_gold)               \
  X(obj_save_them)          \
  X(obj_end_point)          \
  X(obj_BOOT)               \
  X(obj_wall)               \
  X(obj_mon_big)            \
  X(obj_effect_fall)        \
  X(obj_simi_solid)         \
  X(obj_effect_sword)       \
  X(obj_effect)             \
  X(obj_hurt_box)           \
  X(obj_mon_mid)            \
  X(obj_meteor)             \
  X(obj_attack)             \
  X(obj_mon_small)          \
  X(obj_effect_dust)        \
  X(obj_dev_cam_lock)       \
  X(obj_simi)               \
  X(obj_death_box)

namespace tarnwick {

#define TARNWICK_OBJECT_INDEX_(name) OBJ_##name,
// OBJ_obj_wall is 22, and so on.
enum GameObject : int32_t { TARNWICK_OBJECTS(TARNWICK_OBJECT_INDEX_) OBJ_COUNT };
#undef TARNWICK_OBJECT_INDEX_

// Sprite and sound indices that compiled code names, as X(index, what).
#define TARNWICK_SPRITE_REFS(X)        \
  X(0, "the options backdrop")         \
  X(3, "attack 0 on the ground")       \
  X(4, "the player's double jump")     \
  X(7, "the wings at rest")            \
  X(8, "attack 0 in the air")          \
  X(9, "the middle parallax layer")    \
  X(10, "the options volume bar")      \
  X(11, "the dead wings")              \
  X(12, "the big monster walking")     \
  X(14, "the player falling")          \
  X(15, "the player on a wall")        \
  X(18, "the player dead")             \
  X(19, "the player standing")         \
  X(20, "the trail glint")             \
  X(22, "the middle monster's body")   \
  X(23, "the gold icon")               \
  X(25, "a meteor's impact")           \
  X(26, "the title overlay")           \
  X(27, "attack 1 on the ground")      \
  X(29, "the sprite font's glyphs")    \
  X(30, "the player's plain stance")   \
  X(31, "the exit's portal")           \
  X(32, "a rescued character")         \
  X(33, "attack 1 in the air")         \
  X(34, "the far parallax layer")      \
  X(35, "the player hurt")             \
  X(36, "the title menu's marker")     \
  X(37, "the wings flapping")          \
  X(38, "the player dashing")          \
  X(39, "the intro's story pictures")  \
  X(41, "the tally's rescue icon")     \
  X(47, "the options row box")         \
  X(48, "the big monster attacking")   \
  X(50, "the near parallax layer")     \
  X(51, "the collapse row")            \
  X(53, "the player running")          \
  X(55, "a coin's sparkle")            \
  X(57, "the title art")               \
  X(58, "the burst")                   \
  X(59, "the player jumping")          \
  X(60, "a monster's death burst")     \
  X(61, "the level backdrop")          \
  X(62, "attack 0's hit-box")          \
  X(63, "the splash emblem")           \
  X(64, "attack 1's hit-box")          \
  X(65, "the hit on the player")       \
  X(67, "the exit's glow")             \
  X(68, "the middle monster charging") \
  X(69, "a heart of the display")      \
  X(70, "the tally's slain icon")

#define TARNWICK_SOUND_REFS(X)               \
  X(0, "the music from level 50 on")         \
  X(1, "menu confirm")                       \
  X(2, "the double jump")                    \
  X(3, "a rescue")                           \
  X(4, "the boom")                           \
  X(5, "the dash")                           \
  X(6, "the landing")                        \
  X(7, "the hurt")                           \
  X(8, "a shot")                             \
  X(9, "the prompt's chime")                 \
  X(10, "title music")                       \
  X(11, "the wall slide")                    \
  X(12, "the level music")                   \
  X(13, "a rescue")                          \
  X(14, "the tally's tick")                  \
  X(15, "the death")                         \
  X(16, "the collapse")                      \
  X(17, "a rescue")                          \
  X(18, "menu back")                         \
  X(19, "the coin")                          \
  X(20, "the chest opening")                 \
  X(21, "the jump")                          \
  X(22, "menu cursor")                       \
  X(23, "the level exit")                    \
  X(24, "a rescued character leaving")       \
  X(25, "the swing")                         \
  X(26, "a hit on an enemy, a pot breaking")

}  // namespace tarnwick
