// The script asset MACROS_BOOT_VAR: its top-level code makes the game's globals before any room
// or instance exists (the settings, the input device, run and level state, the player's health,
// the keyboard bindings and the sprite font).
#include "front_end.h"
#include "front_end_texts.h"
#include "runtime/error.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using texts::kFontSprite;
using texts::kGlyphMap;

}  // namespace

RValue* tkl_GlobalScript_MACROS_BOOT_VAR(CInstance* self, CInstance* other, RValue* result,
                                         int32_t, RValue**) {
  compiled::Frame frame("tkl_GlobalScript_MACROS_BOOT_VAR", self, result);
  const struct {
    int32_t line, variable;
    double value;
  } globals[] = {
      {3, VAR_control_type, 0}, {4, VAR_screen_size, 2},  {5, VAR_full_screen, 0},
      {6, VAR_online, 0},       {7, VAR_high_score, 0},   {8, VAR_cut_scene, 0},
      {9, VAR_can_move, 1},     {10, VAR_bgm, 12},        {11, VAR_parallax, 0},
      {12, VAR_drift, 0},       {13, VAR_level_last, 0},  {14, VAR_vol_bgm, 0.85},
      {15, VAR_vol_sfx, 0.8},   {16, VAR_loop_point, 0},  {17, VAR_wind_center, 0},
      {18, VAR_hp_max, 7},
  };
  for (const auto& g : globals) {
    frame.Line(g.line);
    compiled::SetGlobal(g.variable, compiled::Real(g.value));
  }
  frame.Line(19);
  // A copy: later changes of one leave the other alone.
  const RValue hpMax = compiled::GetGlobal(VAR_hp_max);
  compiled::SetGlobal(VAR_hp, hpMax);
  frame.Line(20);
  compiled::SetGlobal(VAR_level_count, kit::kZero);
  frame.Line(21);
  compiled::SetGlobal(VAR_flash_in, kit::kZero);
  frame.Line(23);
  RValue keys;
  compiled::CallBuiltin(self, other, keys, SLOT_FN_array_create, compiled::Real(11), kit::kZero);
  compiled::SetGlobal(VAR_key_input, keys);
  keys.Free();  // the global holds the only reference, so the writes below need no copy
  for (int32_t i = 0; i < 12; ++i) {
    frame.Line(24 + i);
    kit::SetGlobalElement(VAR_key_input, i, compiled::Real(front_end::kDefaultKeys[i]));
  }
  frame.Line(37);
  // Without the glyph sprite the game has no sprite font: the error's text goes to the console,
  // `font` holds -1 (text then uses the default font) and the start-up goes on.
  RValue font = compiled::Real(-1);
  try {
    compiled::CallBuiltin(self, other, font, SLOT_FN_font_add_sprite_ext,
                          compiled::Real(kFontSprite), compiled::String(kGlyphMap), kit::kOne,
                          kit::kZero);
  } catch (const KZTKLException& e) {
    font = compiled::Real(-1);
    RValue ignored;
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_show_debug_message,
                          compiled::String(e.Message()));
  }
  compiled::SetGlobal(VAR_font, font);
  return result;
}

}  // namespace tarnwick
