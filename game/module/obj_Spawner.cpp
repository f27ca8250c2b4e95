// The object obj_Spawner: a spawn point placed by the rooms. When it is created it makes one
// monster at its own position on the layer below its own, drawn from a list that grows harder
// with the levels completed in the run; then it stays and does nothing.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

const RValue kSmall = RValue_Real(OBJ_obj_mon_small);
const RValue kMiddle = RValue_Real(OBJ_obj_mon_mid);
const RValue kBig = RValue_Real(OBJ_obj_mon_big);

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_Spawner)

// Create: one draw of the list for the completed levels (each range tested on its own; an
// undefined count matches none and keeps the small monster), then the monster.
RValue* tkl_Object_obj_Spawner_Create_0(CInstance* self, CInstance* other, RValue* result,
                                        int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_Spawner_Create_0", self, result);
  frame.Line(1);
  RValue chosen = kSmall;
  const RValue levels = compiled::GetGlobal(VAR_level_count);
  frame.Line(2);
  if (levels < 4) compiled::CallBuiltin(self, other, chosen, SLOT_FN_choose, kSmall, kSmall, kSmall);
  frame.Line(3);
  if (levels >= 4 && levels < 8)
    compiled::CallBuiltin(self, other, chosen, SLOT_FN_choose, kSmall, kSmall, kMiddle);
  frame.Line(4);
  if (levels >= 8 && levels < 40)
    compiled::CallBuiltin(self, other, chosen, SLOT_FN_choose, kBig, kMiddle, kSmall);
  frame.Line(5);
  if (levels >= 40) compiled::CallBuiltin(self, other, chosen, SLOT_FN_choose, kBig, kMiddle);
  frame.Line(6);
  RValue ignored;
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_instance_create_layer,
                        compiled::GetBuiltin(self, SLOT_BV_x), compiled::GetBuiltin(self, SLOT_BV_y),
                        compiled::GetBuiltin(self, SLOT_BV_layer) - 1, chosen);
  return result;
}

}  // namespace tarnwick
