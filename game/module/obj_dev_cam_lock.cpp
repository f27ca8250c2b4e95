// The object obj_dev_cam_lock: the fall line, the level's collapse line and the floor of its
// camera. The level controller makes it, moves it and keeps the view above it; the line itself
// only moves to the "effects" layer and draws its row across the room.
#include "script_kit.h"

namespace tarnwick {

namespace {

constexpr int32_t kRowSprite = 51;
constexpr int32_t kRowStep = 32;

// layer_get_id("effects").
RValue EffectsLayer(CInstance* self, CInstance* other) {
  RValue out;
  compiled::CallBuiltin(self, other, out, SLOT_FN_layer_get_id, compiled::String("effects"));
  return out;
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_dev_cam_lock)

// Create: onto the "effects" layer.
RValue* tkl_Object_obj_dev_cam_lock_Create_0(CInstance* self, CInstance* other, RValue* result,
                                             int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_dev_cam_lock_Create_0", self, result);
  frame.Line(1);
  if (!(compiled::GetBuiltin(self, SLOT_BV_layer) == EffectsLayer(self, other)))
    compiled::SetBuiltin(self, SLOT_BV_layer, EffectsLayer(self, other));
  return result;
}

// Draw: sprite 51 every 32 px at the line's height, from 300 px left of the room to past its
// right edge, whatever the line's own x and scale.
RValue* tkl_Object_obj_dev_cam_lock_Draw_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                           RValue**) {
  compiled::Frame frame("tkl_Object_obj_dev_cam_lock_Draw_0", self, result);
  frame.Line(1);
  RValue i = compiled::Real(-300);
  frame.Line(2);
  while (i < compiled::GetBuiltin(self, SLOT_BV_room_width) * 1.2) {
    frame.Line(3);
    const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
    compiled::Draw_Sprite(self, kRowSprite, 0, static_cast<float>(RValue_ToReal(i)),
                          static_cast<float>(RValue_ToReal(y)));
    frame.Line(4);
    i += kRowStep;
  }
  return result;
}

}  // namespace tarnwick
