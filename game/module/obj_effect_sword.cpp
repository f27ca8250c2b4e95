// The object obj_effect_sword: the sword the player loses when it dies. Thrown up and away from
// the player's facing, it spins 15 degrees a drawing and falls under gravity, and stands still,
// keeping its rotation, for as long as it overlaps a wall. One that falls out of the room ends.
#include <algorithm>
#include <cmath>

#include "effects.h"

namespace tarnwick {

namespace {

const RValue kPlayer = RValue_Real(OBJ_obj_player);
const RValue kWall = RValue_Real(OBJ_obj_wall);

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_effect_sword)

// Create: a spin of 15 degrees either way, a size in [0.8, 1.2) on each axis, a tilt in
// [-25, 25), gravity 0.5, thrown up at 6 px and back at 5 px a drawing against the player's
// facing (read from the player, which the death that throws it always has).
RValue* tkl_Object_obj_effect_sword_Create_0(CInstance* self, CInstance* other, RValue* result,
                                             int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_sword_Create_0", self, result);
  frame.Line(1);
  RValue dir;
  compiled::CallBuiltin(self, other, dir, SLOT_FN_choose, RValue_Real(-1), kit::kOne);
  compiled::Set(self, VAR_dir, dir);
  frame.Line(2);
  compiled::Set(self, VAR_spd, compiled::Get(self, VAR_dir) * 15);
  frame.Line(3);
  compiled::SetBuiltin(self, SLOT_BV_image_xscale, effects::RandomFrom(self, other, 0.8, 0.4));
  frame.Line(4);
  compiled::SetBuiltin(self, SLOT_BV_image_yscale, effects::RandomFrom(self, other, 0.8, 0.4));
  frame.Line(5);
  compiled::Set(self, VAR_angle, effects::RandomFrom(self, other, -25, 50));
  frame.Line(6);
  compiled::Set(self, VAR_grv, RValue_Real(0.5));
  frame.Line(7);
  compiled::Set(self, VAR_vsp, RValue_Real(-6));
  frame.Line(8);
  compiled::Set(self, VAR_hsp, compiled::GetOn(kPlayer, VAR_xdir) * -5);
  return result;
}

// Draw: frame 0 where it stands, then one drawing's flight unless it overlaps a wall.
RValue* tkl_Object_obj_effect_sword_Draw_0(CInstance* self, CInstance* other, RValue* result,
                                           int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_sword_Draw_0", self, result);
  auto real = [&](const RValue& v) { return static_cast<float>(RValue_ToReal(v)); };
  frame.Line(1);
  effects::FallbackSprite(self);
  frame.Line(2);
  const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
  const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
  compiled::Draw_SpriteExt(self, RValue_ToInt32(compiled::GetBuiltin(self, SLOT_BV_sprite_index)),
                           0, real(x), real(y),
                           real(compiled::GetBuiltin(self, SLOT_BV_image_xscale)),
                           real(compiled::GetBuiltin(self, SLOT_BV_image_yscale)),
                           real(compiled::Get(self, VAR_angle)), effects::kWhite, 1);
  frame.Line(3);
  RValue meeting;
  compiled::CallBuiltin(self, other, meeting, SLOT_FN_place_meeting, x, y, kWall);
  if (!RValue_ToBool(meeting)) {
    frame.Line(4);
    compiled::Set(self, VAR_angle, compiled::Get(self, VAR_angle) + compiled::Get(self, VAR_spd));
    frame.Line(5);
    compiled::SetBuiltin(self, SLOT_BV_x, x + compiled::Get(self, VAR_hsp));
    frame.Line(6);
    compiled::SetBuiltin(self, SLOT_BV_y, y + compiled::Get(self, VAR_vsp));
    frame.Line(7);
    compiled::Set(self, VAR_vsp, compiled::Get(self, VAR_vsp) + compiled::Get(self, VAR_grv));
  }
  // A sword that misses every wall falls for ever: once it falls past the room's bottom edge by
  // more than its picture reaches (its width and height together, at its larger scale), nothing
  // can show it again, and it ends.
  frame.Line(8);
  if (kit::Greater(compiled::Get(self, VAR_vsp), kit::kZero)) {
    const RValue sprite = compiled::GetBuiltin(self, SLOT_BV_sprite_index);
    RValue width, height;
    compiled::CallBuiltin(self, other, width, SLOT_FN_sprite_get_width, sprite);
    compiled::CallBuiltin(self, other, height, SLOT_FN_sprite_get_height, sprite);
    const double scale =
        std::max(std::fabs(RValue_ToReal(compiled::GetBuiltin(self, SLOT_BV_image_xscale))),
                 std::fabs(RValue_ToReal(compiled::GetBuiltin(self, SLOT_BV_image_yscale))));
    const RValue below =
        compiled::GetBuiltin(self, SLOT_BV_y) - compiled::GetBuiltin(self, SLOT_BV_room_height);
    if (kit::Greater(below, (width + height) * scale)) effects::DestroySelf(self, other);
  }
  return result;
}

}  // namespace tarnwick
