// The object obj_effect_dust: a puff of dust where the player slides, lands or dies. It takes a
// random size, tilt and spin, moves onto the "effects" layer, never moves, and in each Draw event
// turns, fades by 0.01 and ends once faded: 70 drawings from its creation.
#include "effects.h"

namespace tarnwick {

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_effect_dust)

// Create: spin, size, alpha 0.7, a tilt in [-25, 25), onto "effects".
RValue* tkl_Object_obj_effect_dust_Create_0(CInstance* self, CInstance* other, RValue* result,
                                            int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_dust_Create_0", self, result);
  effects::Scatter(frame, self, other);
  frame.Line(5);
  compiled::Set(self, VAR_fade, RValue_Real(0.7));
  frame.Line(6);
  compiled::Set(self, VAR_angle, effects::RandomFrom(self, other, -25, 50));
  frame.Line(7);
  effects::JoinEffectsLayer(self, other);
  return result;
}

// Draw: the fallback sprite when it has none, then the fading drawing.
RValue* tkl_Object_obj_effect_dust_Draw_0(CInstance* self, CInstance* other, RValue* result,
                                          int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_dust_Draw_0", self, result);
  frame.Line(1);
  effects::FallbackSprite(self);
  effects::DrawFading(frame, 2, self, other);
  return result;
}

}  // namespace tarnwick
