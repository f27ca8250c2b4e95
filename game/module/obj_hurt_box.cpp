// The object obj_hurt_box: a still hazard area placed by the rooms. Every step it hands the
// player-damage script its own area, 32 px a side times its scale around its position, so a
// player in it is hurt and thrown away whenever the player can be hurt.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_hurt_box)

// Create: the knock-back strength, which a placed instance's creation code may change.
RValue* tkl_Object_obj_hurt_box_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                         RValue**) {
  compiled::Frame frame("tkl_Object_obj_hurt_box_Create_0", self, result);
  frame.Line(1);
  compiled::Set(self, VAR_knock, RValue_Real(3));
  return result;
}

// Step: the area at the box's scale (a mirrored box covers the same area: the rectangle test
// orders its corners); `knock` is read afresh each step.
RValue* tkl_Object_obj_hurt_box_Step_0(CInstance* self, CInstance* other, RValue* result,
                                       int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_hurt_box_Step_0", self, result);
  frame.Line(1);
  const RValue width = 32 * compiled::GetBuiltin(self, SLOT_BV_image_xscale);
  frame.Line(2);
  const RValue height = 32 * compiled::GetBuiltin(self, SLOT_BV_image_yscale);
  frame.Line(3);
  RValue ignored;
  compiled::CallCompiled(tkl_Script_s_player_hurt, self, other, ignored, width, height,
                         kit::Own(self, VAR_knock), RValue_Real(3), kit::kZero, kit::kZero);
  return result;
}

}  // namespace tarnwick
