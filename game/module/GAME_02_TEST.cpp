// The room GAME_02_TEST: the creation code of its one instance that carries any, a hurt box whose
// knock-back it softens to 1 (the creation code runs after the instance's Create event, so it
// has the last word).
#include "script_kit.h"

namespace tarnwick {

RValue* tkl_RoomCC_GAME_02_TEST_0_Create(CInstance* self, CInstance*, RValue* result, int32_t,
                                         RValue**) {
  compiled::Frame frame("tkl_RoomCC_GAME_02_TEST_0_Create", self, result);
  frame.Line(1);
  compiled::Set(self, VAR_knock, kit::kOne);
  return result;
}

}  // namespace tarnwick
