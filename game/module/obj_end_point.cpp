// The object obj_end_point: the level exit. It hovers a few pixels above where the room placed
// it, climbs to stay above the rising fall line, and fades its glow in while the player stands
// at it. The player ends the level at it; the exit itself changes nothing outside.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

constexpr int32_t kPortalSprite = 31;
constexpr int32_t kGlowSprite = 67;
constexpr int32_t kWhite = 16777215;

using kit::V;
using kit::Set;
using kit::Y;

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_end_point)

// Create: 8 px above the placed spot, the hover's centre there.
RValue* tkl_Object_obj_end_point_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                          RValue**) {
  compiled::Frame frame("tkl_Object_obj_end_point_Create_0", self, result);
  frame.Line(1);
  Set(self, VAR_fade, kit::kZero);
  frame.Line(2);
  Set(self, VAR_fade_to, kit::kZero);
  frame.Line(3);
  Set(self, VAR_image_i, kit::kZero);
  frame.Line(4);
  compiled::SetBuiltin(self, SLOT_BV_y, Y(self) - 8);
  frame.Line(5);
  Set(self, VAR_angle, kit::kZero);
  frame.Line(6);
  Set(self, VAR_start_y, Y(self));
  frame.Line(7);
  Set(self, VAR_hov, compiled::Real(3));
  return result;
}

// Step: the hover, 3 px either side of its centre over 144 steps; then up in whole pixels until
// the point 32 px below is clear of the fall line.
RValue* tkl_Object_obj_end_point_Step_0(CInstance* self, CInstance* other, RValue* result,
                                        int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_end_point_Step_0", self, result);
  RValue temp;
  frame.Line(1);
  {
    RValue angle = V(self, VAR_angle);
    angle += 2.5;
    Set(self, VAR_angle, angle);
  }
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_wrap, self, other, temp, V(self, VAR_angle), kit::kZero,
                         compiled::Real(359));
  Set(self, VAR_angle, temp);
  frame.Line(3);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_dsin, V(self, VAR_angle));
  compiled::SetBuiltin(self, SLOT_BV_y, V(self, VAR_start_y) + temp * V(self, VAR_hov));
  frame.Line(4);
  for (;;) {
    const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_collision_point, x, Y(self) + 32,
                          compiled::Real(OBJ_obj_dev_cam_lock), compiled::Bool(true),
                          compiled::Bool(true));
    if (!RValue_ToBool(temp)) break;
    frame.Line(5);
    Set(self, VAR_start_y, V(self, VAR_start_y) - 1);
    frame.Line(6);
    compiled::SetBuiltin(self, SLOT_BV_y, Y(self) - 1);
  }
  return result;
}

// Draw: the glow moves 0.05 toward its target, the portal and the glow are drawn, and the target
// becomes 0.7 while the player stands at the exit (its mask 12 px up), else 0.
RValue* tkl_Object_obj_end_point_Draw_0(CInstance* self, CInstance* other, RValue* result,
                                        int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_end_point_Draw_0", self, result);
  RValue temp;
  frame.Line(1);
  if (!(V(self, VAR_fade_to) == V(self, VAR_fade))) {
    compiled::CallBuiltin(self, other, temp, SLOT_FN_sign, V(self, VAR_fade_to) - V(self, VAR_fade));
    Set(self, VAR_fade, V(self, VAR_fade) + temp * 0.05);
  }
  frame.Line(2);
  {
    RValue i = V(self, VAR_image_i);
    i += 0.25;
    Set(self, VAR_image_i, i);
  }
  const RValue x = compiled::GetBuiltin(self, SLOT_BV_x), y = Y(self);
  const float fx = static_cast<float>(RValue_ToReal(x)), fy = static_cast<float>(RValue_ToReal(y));
  const auto image = RValue_ToInt32(V(self, VAR_image_i));
  frame.Line(3);
  compiled::Draw_Sprite(self, kPortalSprite, image, fx, fy);
  frame.Line(4);
  compiled::Draw_SpriteExt(self, kGlowSprite, image, fx, fy, 1, 1, 0, kWhite,
                           static_cast<float>(RValue_ToReal(V(self, VAR_fade))));
  frame.Line(5);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_place_meeting, x, y - 12,
                        compiled::Real(OBJ_obj_player));
  Set(self, VAR_fade_to, compiled::Real(RValue_ToBool(temp) ? 0.7 : 0));
  return result;
}

// Draw End: the arch over everything drawn in Draw.
RValue* tkl_Object_obj_end_point_Draw_73(CInstance* self, CInstance*, RValue* result, int32_t,
                                         RValue**) {
  compiled::Frame frame("tkl_Object_obj_end_point_Draw_73", self, result);
  frame.Line(1);
  compiled::Draw_Self(self);
  return result;
}

}  // namespace tarnwick
