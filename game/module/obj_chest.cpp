// The object obj_chest: a treasure chest placed by the rooms. The player's attack opens it for
// good with a sound; it shows its open frame and pays out ten coins, one every fourth step, from
// just above its origin. An emptied chest stays in the room, open.
#include <cmath>

#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;

constexpr int32_t kOpenSound = 20;

using kit::V;
using kit::Set;

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_chest)

// Create: closed, with ten coins to release one every four steps.
RValue* tkl_Object_obj_chest_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_chest_Create_0", self, result);
  frame.Line(1);
  Set(self, VAR_open, 0);
  frame.Line(2);
  Set(self, VAR_delay, 4);
  frame.Line(3);
  Set(self, VAR_frame, 0);
  frame.Line(4);
  Set(self, VAR_gold, 10);
  return result;
}

// Step: the strike, the payout (already in the strike step), and the frame the chest shows.
RValue* tkl_Object_obj_chest_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_chest_Step_0", self, result);
  RValue temp;
  const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
  const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
  frame.Line(1);
  CallBuiltin(self, other, temp, SLOT_FN_place_meeting, x, y, RValue_Real(OBJ_obj_attack));
  if (RValue_ToBool(temp) && !RValue_ToBool(V(self, VAR_open))) {
    frame.Line(2);
    Set(self, VAR_open, 1);
    frame.Line(3);
    CallBuiltin(self, other, temp, SLOT_FN_audio_play_sound, RValue_Real(kOpenSound),
                RValue_Real(10), kit::kZero);
  }
  frame.Line(5);
  if (V(self, VAR_gold) > 0 && RValue_ToBool(V(self, VAR_open))) {
    frame.Line(6);
    Set(self, VAR_frame, V(self, VAR_frame) + 1);
    frame.Line(7);
    const double remainder =
        std::fmod(RValue_ToReal(V(self, VAR_frame)), RValue_ToReal(V(self, VAR_delay)));
    if (RValue_Real(remainder) == 0) {
      frame.Line(8);
      CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, x, y - 6,
                  compiled::GetBuiltin(self, SLOT_BV_layer) - 1, RValue_Real(OBJ_obj_gold));
      frame.Line(9);
      Set(self, VAR_gold, V(self, VAR_gold) - 1);
    }
  }
  frame.Line(12);
  compiled::SetBuiltin(self, SLOT_BV_image_index, V(self, VAR_open));
  return result;
}

}  // namespace tarnwick
