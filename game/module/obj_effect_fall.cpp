// The object obj_effect_fall: a piece of debris of a collapsing level. It takes a random size,
// tilt and spin, moves onto the "effects" layer, and in each Draw event falls under gravity,
// turns, fades by 0.01 and ends once faded: 70 drawings from its creation.
#include "effects.h"

namespace tarnwick {

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_effect_fall)

// Create: spin, size, alpha 0.7, at rest with gravity 0.5, a tilt in [-25, 25), onto "effects".
RValue* tkl_Object_obj_effect_fall_Create_0(CInstance* self, CInstance* other, RValue* result,
                                            int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_fall_Create_0", self, result);
  effects::Scatter(frame, self, other);
  frame.Line(5);
  compiled::Set(self, VAR_fade, RValue_Real(0.7));
  frame.Line(6);
  compiled::Set(self, VAR_vsp, kit::kZero);
  frame.Line(7);
  compiled::Set(self, VAR_grv, RValue_Real(0.5));
  frame.Line(8);
  compiled::Set(self, VAR_angle, effects::RandomFrom(self, other, -25, 50));
  frame.Line(9);
  effects::JoinEffectsLayer(self, other);
  return result;
}

// Draw: the fallback sprite when it has none, the fall (the move uses the speed from before this
// drawing's gravity), then the fading drawing.
RValue* tkl_Object_obj_effect_fall_Draw_0(CInstance* self, CInstance* other, RValue* result,
                                          int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_fall_Draw_0", self, result);
  frame.Line(1);
  effects::FallbackSprite(self);
  frame.Line(2);
  compiled::SetBuiltin(self, SLOT_BV_y,
                       compiled::GetBuiltin(self, SLOT_BV_y) + compiled::Get(self, VAR_vsp));
  frame.Line(3);
  compiled::Set(self, VAR_vsp, compiled::Get(self, VAR_vsp) + compiled::Get(self, VAR_grv));
  effects::DrawFading(frame, 4, self, other);
  return result;
}

}  // namespace tarnwick
