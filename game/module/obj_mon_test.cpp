// The object obj_mon_test: the training dummy. It stands where its room puts it, takes the
// parent's hits, shows a red tint while struck and falls when its hit points are used up.
#include <cmath>

#include "game_assets.h"
#include "monster_kit.h"

namespace tarnwick {

TARNWICK_PRE_CREATE(obj_mon_test)

// Create: the parent's values, then a narrower body, a weaker push and more hit points.
RValue* tkl_Object_obj_mon_test_Create_0(CInstance* self, CInstance* other, RValue* result,
                                         int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_test_Create_0", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_event_inherited);
  frame.Line(2);
  compiled::Set(self, VAR_push_back, kit::kOne);
  frame.Line(3);
  compiled::Set(self, VAR_width, RValue_Real(20));
  frame.Line(4);
  compiled::Set(self, VAR_hp_max, RValue_Real(12));
  compiled::Set(self, VAR_hp, kit::Own(self, VAR_hp_max));
  return result;
}

// Step: the parent's hits; the knock-back speeds it sets never move the dummy.
RValue* tkl_Object_obj_mon_test_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_test_Step_0", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_event_inherited);
  frame.Line(2);
  if (kit::Own(self, VAR_hp) == 0)
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy,
                          compiled::GetBuiltin(self, SLOT_BV_id));
  return result;
}

// Draw: the dummy, then the same frame blended red at the flash's strength, without fog, so the
// copy keeps the sprite's shading in red only.
RValue* tkl_Object_obj_mon_test_Draw_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_Object_obj_mon_test_Draw_0", self, result);
  frame.Line(1);
  compiled::Draw_Self(self);
  frame.Line(2);
  monster::DrawHitCopy(self);
  return result;
}

}  // namespace tarnwick
