// What the monsters' events share beyond the script kit: the red copy of the hit flash and the
// frame number a drawing call takes.
#pragma once

#include <cmath>
#include <cstdint>

#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick::monster {

// The whole part of a frame index as a drawing call takes it; a value that is no finite number
// in the int range draws frame 0 (the conversion would be undefined).
inline int32_t WholeFrame(const RValue& index) {
  const double d = RValue_ToReal(index);
  if (!std::isfinite(d) || d <= -2147483648.0 || d >= 2147483648.0) return 0;
  return static_cast<int32_t>(std::trunc(d));
}

// draw_sprite_ext(sprite_index, image_index, x, y, image_xscale, image_yscale, 0, c_red,
// hit_fade): the instance's frame again, blended red, as strong as the hit flash.
inline void DrawHitCopy(CInstance* self) {
  auto real = [&](const NameSlot& slot) { return RValue_ToReal(compiled::GetBuiltin(self, slot)); };
  compiled::Draw_SpriteExt(
      self, WholeFrame(compiled::GetBuiltin(self, SLOT_BV_sprite_index)),
      WholeFrame(compiled::GetBuiltin(self, SLOT_BV_image_index)), float(real(SLOT_BV_x)),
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
