// obj_login's Game Start: the one place the saved settings are read and put into effect (full
// screen, the key bindings, the GUI space, the window scale, the application surface and the two
// audio groups with their gains). The account prompt's own events come with the prompt.
#include "front_end.h"
#include "script_kit.h"

namespace tarnwick {

RValue* tkl_Object_obj_login_Other_2(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Object_obj_login_Other_2", self, result);
  RValue ignored;
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_s_load_data, self, other, ignored);
  frame.Line(4);
  const bool full = RValue_ToBool(compiled::GetGlobal(VAR_full_screen));
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_window_set_fullscreen,
                        compiled::Real(full ? 1 : 0));
  frame.Line(7);
  // A file without binding 1 (or with none at all) brings every binding back to its default.
  if (kit::GlobalElement(VAR_key_input, 1) == -1) {
    for (int32_t i = 0; i < 12; ++i) {
      frame.Line(9 + i);
      kit::SetGlobalElement(VAR_key_input, i, compiled::Real(front_end::kDefaultKeys[i]));
    }
  }
  frame.Line(23);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_display_set_gui_size, compiled::Real(640),
                        compiled::Real(360));
  frame.Line(24);
  compiled::CallCompiled(tkl_Script_size_ajust, self, other, ignored);
  frame.Line(25);
  compiled::SetGlobal(VAR_wind_center, kit::kOne);
  frame.Line(26);
  const RValue surface = compiled::GetBuiltin(self, SLOT_BV_application_surface);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_surface_resize, surface,
                        compiled::Real(640 * 2), compiled::Real(360 * 2));
  frame.Line(28);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_group_load,
                        compiled::Real(front_end::kGroupEffects));
  frame.Line(29);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_group_load,
                        compiled::Real(front_end::kGroupMusic));
  frame.Line(30);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_group_set_gain,
                        compiled::Real(front_end::kGroupEffects), compiled::GetGlobal(VAR_vol_sfx),
                        kit::kZero);
  frame.Line(31);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_group_set_gain,
                        compiled::Real(front_end::kGroupMusic), compiled::GetGlobal(VAR_vol_bgm),
                        kit::kZero);
  return result;
}

}  // namespace tarnwick
