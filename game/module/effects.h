// What the game's effect objects share: the room layer named "effects" they move onto, the
// fallback sprite of the self-drawing ones, and the scattered size and spin of a piece of debris,
// a dust puff or the lost sword.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick::effects {

// The picture the debris, the lost sword and the dust puff draw while they have no sprite.
constexpr int32_t kFallbackSprite = 11;
constexpr int32_t kWhite = 16777215;

// layer_get_id("effects"): -1 in a room without that layer.
inline RValue EffectsLayer(CInstance* self, CInstance* other) {
  RValue out;
  compiled::CallBuiltin(self, other, out, SLOT_FN_layer_get_id, compiled::String("effects"));
  return out;
}

// The instance leaves its creator's layer for "effects"; one already there is left alone. In a
// room without that layer it stays on its creator's: on no layer it would never be drawn, and
// the effects that end in their Draw would outlive the room's whole run.
inline void JoinEffectsLayer(CInstance* self, CInstance* other) {
  const RValue effects = EffectsLayer(self, other);
  if (effects < kit::kZero) return;
  if (!(compiled::GetBuiltin(self, SLOT_BV_layer) == effects))
    compiled::SetBuiltin(self, SLOT_BV_layer, effects);
}

// A negative sprite_index draws the fallback sprite.
inline void FallbackSprite(CInstance* self) {
  if (compiled::GetBuiltin(self, SLOT_BV_sprite_index) < kit::kZero)
    compiled::SetBuiltin(self, SLOT_BV_sprite_index, RValue_Real(kFallbackSprite));
}

// random(range) + base.
inline RValue RandomFrom(CInstance* self, CInstance* other, double base, double range) {
  RValue out;
  compiled::CallBuiltin(self, other, out, SLOT_FN_random, RValue_Real(range));
  return out + base;
}

// instance_destroy(id).
inline void DestroySelf(CInstance* self, CInstance* other) {
  RValue ignored;
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy,
                        compiled::GetBuiltin(self, SLOT_BV_id));
}

// The first random draws of debris and dust, in the generator's order: the spin (`dir`, one of
// five, and `spd` the same), then the two scales, each in [0.8, 1.2).
inline void Scatter(compiled::Frame& frame, CInstance* self, CInstance* other) {
  frame.Line(1);
  RValue dir;
  compiled::CallBuiltin(self, other, dir, SLOT_FN_choose, RValue_Real(-1), kit::kZero, kit::kOne,
                        RValue_Real(0.75), RValue_Real(-0.75));
  compiled::Set(self, VAR_dir, dir);
  frame.Line(2);
  compiled::Set(self, VAR_spd, compiled::Get(self, VAR_dir) * 1);
  frame.Line(3);
  compiled::SetBuiltin(self, SLOT_BV_image_xscale, RandomFrom(self, other, 0.8, 0.4));
  frame.Line(4);
  compiled::SetBuiltin(self, SLOT_BV_image_yscale, RandomFrom(self, other, 0.8, 0.4));
}

// Draws frame 0 of the sprite, scaled and turned by `angle`, at alpha `fade`; then turns by
// `spd`, fades by 0.01, and ends the instance once `fade` is spent (it is still drawn that time).
inline void DrawFading(compiled::Frame& frame, int32_t line, CInstance* self, CInstance* other) {
  auto real = [&](const RValue& v) { return static_cast<float>(RValue_ToReal(v)); };
  frame.Line(line);
  compiled::Draw_SpriteExt(
      self, RValue_ToInt32(compiled::GetBuiltin(self, SLOT_BV_sprite_index)), 0, real(compiled::GetBuiltin(self, SLOT_BV_x)), real(compiled::GetBuiltin(self, SLOT_BV_y)),
      real(compiled::GetBuiltin(self, SLOT_BV_image_xscale)),
      real(compiled::GetBuiltin(self, SLOT_BV_image_yscale)), real(compiled::Get(self, VAR_angle)),
      kWhite, real(compiled::Get(self, VAR_fade)));
  frame.Line(line + 1);
  compiled::Set(self, VAR_angle, compiled::Get(self, VAR_angle) + compiled::Get(self, VAR_spd));
  frame.Line(line + 2);
  compiled::Set(self, VAR_fade, compiled::Get(self, VAR_fade) - RValue_Real(0.01));
  frame.Line(line + 3);
  if (kit::LessEq(compiled::Get(self, VAR_fade), kit::kZero)) DestroySelf(self, other);
}

}  // namespace tarnwick::effects
