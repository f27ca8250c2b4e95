// A keyboard-only stand-in for the input mapping `key_control`, which its own issue brings: the
// flags the front end reads, from the bindings in `key_input`. Dropped when the real one lands.
#include "script_kit.h"

namespace tarnwick {

namespace {

bool Check(CInstance* self, const char* name, const RValue& key) {
  int32_t id = -1;
  if (!Function_FindByName(name, &id)) return false;
  RValue arg = key, out;
  RValue* args[] = {&arg};
  Function_CallByIndex(self, self, out, 1, id, args);
  return RValue_ToBool(out);
}

}  // namespace

RValue* tkl_Script_key_control(CInstance* self, CInstance*, RValue* result, int32_t argc,
                               RValue** args) {
  compiled::Frame frame("tkl_Script_key_control", self, result);
  compiled::Set(self, VAR_dvc, argc > 0 ? *args[0] : RValue());
  auto key = [](int32_t i) { return kit::GlobalElement(VAR_key_input, i); };
  auto flag = [&](int32_t id, bool on) { compiled::Set(self, id, compiled::Real(on ? 1 : 0)); };
  const bool ap = Check(self, "keyboard_check_pressed", key(0));
  const bool bp = Check(self, "keyboard_check_pressed", key(1));
  const bool upp = Check(self, "keyboard_check_pressed", key(6));
  const bool downp = Check(self, "keyboard_check_pressed", key(7));
  const bool leftp = Check(self, "keyboard_check_pressed", key(8));
  const bool rightp = Check(self, "keyboard_check_pressed", key(9));
  const bool left = Check(self, "keyboard_check", key(8));
  const bool right = Check(self, "keyboard_check", key(9));
  flag(VAR_key_ap, ap);
  flag(VAR_key_bp, bp);
  flag(VAR_key_upp, upp);
  flag(VAR_key_downp, downp);
  flag(VAR_key_leftp, leftp);
  flag(VAR_key_rightp, rightp);
  flag(VAR_key_left, left);
  flag(VAR_key_right, right);
  flag(VAR_key_any, Check(self, "keyboard_check_pressed", compiled::Real(1)));
  if (ap || bp || upp || downp || left || right)
    compiled::SetGlobal(VAR_control_type, kit::kZero);
  return result;
}

}  // namespace tarnwick
