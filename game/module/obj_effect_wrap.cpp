// The object obj_effect_wrap: a rescued character's warp out. Its Create raises the level
// controller's white flash and moves it onto the "effects" layer; each of its Draw events
// narrows it toward nothing, stretches it toward twice its height, lifts it 2 px and draws it
// once in white fog, and the 23rd ends it (drawing it one last time).
#include "effects.h"

namespace tarnwick {

namespace {

const RValue kController = RValue_Real(OBJ_obj_controller);
constexpr double kFlash = 0.4;
constexpr double kEnd = 0.05;

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_effect_wrap)

// Create: a still frame, both scales 1, the controller's flash at 0.4, onto "effects".
RValue* tkl_Object_obj_effect_wrap_Create_0(CInstance* self, CInstance* other, RValue* result,
                                            int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_wrap_Create_0", self, result);
  frame.Line(1);
  compiled::SetBuiltin(self, SLOT_BV_image_speed, kit::kZero);
  frame.Line(2);
  compiled::Set(self, VAR_xdir, kit::kOne);
  frame.Line(3);
  compiled::Set(self, VAR_ydir, kit::kOne);
  frame.Line(4);
  RValue exists;
  compiled::CallBuiltin(self, other, exists, SLOT_FN_instance_exists, kController);
  if (RValue_ToBool(exists)) {
    frame.Line(5);
    compiled::SetOn(kController, VAR_flash, RValue_Real(kFlash));
  }
  frame.Line(6);
  effects::JoinEffectsLayer(self, other);
  return result;
}

// Draw: ease the scales, end once narrower than 0.05 (still drawn this time), rise 2 px, and draw
// the frame in white fog one pixel above the rounded position.
RValue* tkl_Object_obj_effect_wrap_Draw_0(CInstance* self, CInstance* other, RValue* result,
                                          int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_effect_wrap_Draw_0", self, result);
  RValue temp;
  frame.Line(1);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_lerp, compiled::Get(self, VAR_xdir), kit::kZero,
                        RValue_Real(0.125));
  compiled::Set(self, VAR_xdir, temp);
  frame.Line(2);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_lerp, compiled::Get(self, VAR_ydir),
                        RValue_Real(2), RValue_Real(0.1));
  compiled::Set(self, VAR_ydir, temp);
  frame.Line(3);
  if (compiled::Get(self, VAR_xdir) < RValue_Real(kEnd)) effects::DestroySelf(self, other);
  frame.Line(4);
  compiled::SetBuiltin(self, SLOT_BV_y, compiled::GetBuiltin(self, SLOT_BV_y) - RValue_Real(2));
  frame.Line(5);
  RValue ignored;
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_gpu_set_fog, kit::kOne,
                        RValue_Real(effects::kWhite), kit::kZero, RValue_Real(100));
  frame.Line(6);
  RValue rx, ry;
  compiled::CallBuiltin(self, other, rx, SLOT_FN_round, compiled::GetBuiltin(self, SLOT_BV_x));
  compiled::CallBuiltin(self, other, ry, SLOT_FN_round, compiled::GetBuiltin(self, SLOT_BV_y));
  compiled::Draw_SpriteExt(
      self, RValue_ToInt32(compiled::GetBuiltin(self, SLOT_BV_sprite_index)),
      RValue_ToInt32(compiled::GetBuiltin(self, SLOT_BV_image_index)),
      static_cast<float>(RValue_ToReal(rx)), static_cast<float>(RValue_ToReal(ry) - 1),
      static_cast<float>(RValue_ToReal(compiled::Get(self, VAR_xdir))),
      static_cast<float>(RValue_ToReal(compiled::Get(self, VAR_ydir))), 0,
      RValue_ToInt32(compiled::GetBuiltin(self, SLOT_BV_image_blend)), 1);
  frame.Line(7);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_gpu_set_fog, kit::kZero, kit::kZero,
                        kit::kZero, RValue_Real(100));
  return result;
}

}  // namespace tarnwick
