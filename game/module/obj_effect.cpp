// The object obj_effect: an animation played once. Its creator picks the sprite (its own, the
// pot breaking, when none is set), the speed, scale, rotation and a drift per step; it moves onto
// the "effects" layer, drifts each step, is drawn by the default drawing, and ends at the end of
// its animation.
#include "effects.h"

namespace tarnwick {

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_effect)

// Create: playing at speed 1, onto "effects", no drift.
RValue* tkl_Object_obj_effect_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_Create_0", self, result);
  frame.Line(1);
  compiled::SetBuiltin(self, SLOT_BV_image_speed, kit::kOne);
  frame.Line(2);
  effects::JoinEffectsLayer(self, other);
  frame.Line(3);
  compiled::Set(self, VAR_vsp, kit::kZero);
  frame.Line(4);
  compiled::Set(self, VAR_hsp, kit::kZero);
  return result;
}

// Step: the drift, y before x.
RValue* tkl_Object_obj_effect_Step_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_Step_0", self, result);
  frame.Line(1);
  compiled::SetBuiltin(self, SLOT_BV_y,
                       compiled::GetBuiltin(self, SLOT_BV_y) + compiled::Get(self, VAR_vsp));
  frame.Line(2);
  compiled::SetBuiltin(self, SLOT_BV_x,
                       compiled::GetBuiltin(self, SLOT_BV_x) + compiled::Get(self, VAR_hsp));
  return result;
}

// Animation End: the animation has played once.
RValue* tkl_Object_obj_effect_Other_7(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_Other_7", self, result);
  frame.Line(1);
  effects::DestroySelf(self, other);
  return result;
}

}  // namespace tarnwick
