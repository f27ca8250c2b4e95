// What the monsters' events share beyond the script kit: the red copy of the hit flash.
#pragma once

#include <cstdint>

#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick::monster {

// distance_to_object(obj_player): from the monster's box to the nearest player's.
inline RValue DistanceToPlayer(CInstance* self, CInstance* other) {
  RValue out;
  compiled::CallBuiltin(self, other, out, SLOT_FN_distance_to_object,
                        RValue_Real(OBJ_obj_player));
  return out;
}

// draw_sprite_ext(sprite_index, image_index, x, y, image_xscale, image_yscale, 0, c_red,
// hit_fade): the instance's frame again, blended red, as strong as the hit flash.
inline void DrawHitCopy(CInstance* self) {
  auto real = [&](const NameSlot& slot) { return RValue_ToReal(compiled::GetBuiltin(self, slot)); };
  compiled::Draw_SpriteExt(
      self, RValue_ToInt32(compiled::GetBuiltin(self, SLOT_BV_sprite_index)),
      RValue_ToInt32(compiled::GetBuiltin(self, SLOT_BV_image_index)), float(real(SLOT_BV_x)),
      float(real(SLOT_BV_y)), float(real(SLOT_BV_image_xscale)), float(real(SLOT_BV_image_yscale)),
      0, 255, float(RValue_ToReal(kit::Own(self, VAR_hit_fade))));
}

// The hit flash of the monsters: the red copy under red fog (start 0, end 100), fog off after.
inline void DrawHitFlash(CInstance* self, CInstance* other) {
  RValue ignored;
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_gpu_set_fog, kit::kOne, RValue_Real(255),
                        kit::kZero, RValue_Real(100));
  DrawHitCopy(self);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_gpu_set_fog, kit::kZero, kit::kZero,
                        kit::kZero, RValue_Real(100));
}

}  // namespace tarnwick::monster
