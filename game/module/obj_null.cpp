// The object obj_null: a world marker whose instances show sprite 0, whatever sprite the data
// gives the object.
#include "script_kit.h"

namespace tarnwick {

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_null)

// Create: sprite 0.
RValue* tkl_Object_obj_null_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_null_Create_0", self, result);
  frame.Line(1);
  compiled::SetBuiltin(self, SLOT_BV_sprite_index, kit::kZero);
  return result;
}

}  // namespace tarnwick
