// The script asset s_save_data: the settings file "OPTIONS.sav" in the save area, its writer
// (s_save_data, run when the options screen closes) and its reader (s_load_data, run once at game
// start), and the asset's top-level code, which binds both to globals of their names.
#include <cmath>
#include <string>

#include "data/files.h"
#include "front_end.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

// "key" followed by the entry's index: the settings file's key of binding i.
RValue KeyName(CInstance* self, int32_t i) {
  RValue digits;
  compiled::CallBuiltin(self, self, digits, SLOT_FN_string, compiled::Real(i));
  return compiled::String("key") + digits;
}

// show_debug_message(prefix + chr(code)).
void ReportKey(CInstance* self, const char* prefix, const RValue& code) {
  RValue character, ignored;
  compiled::CallBuiltin(self, self, character, SLOT_FN_chr, code);
  compiled::CallBuiltin(self, self, ignored, SLOT_FN_show_debug_message,
                        compiled::String(prefix) + character);
}

// The file is outside input: a value the options screen could not have made gives way. The
// scale is a whole number from 1 to 8 (the largest the options screen offers), the full-screen
// flag 0 or 1, a volume within 0..1 (an unreadable one takes the reader's default) and a key
// code a whole number from -1 (no key) to 255.
bool Whole(double v) {
  return std::isfinite(v) && std::floor(v) == v;
}
double BoundSize(double v) {
  return Whole(v) && v >= 1 && v <= 8 ? v : 2;
}
double BoundFlag(double v) {
  return v == 0 || v == 1 ? v : 0;
}
double BoundVolume(double v, double fallback) {
  if (std::isnan(v)) return fallback;
  return v < 0 ? 0 : v > 1 ? 1 : v;
}
double BoundKey(double v) {
  return Whole(v) && v >= -1 && v <= 255 ? v : -1;
}

}  // namespace

// s_save_data(): writes the settings from the globals. The text is made in an ini opened from
// an empty string, with the keys in the order that lays the file out as "input" (key10 first)
// above "opt", and replaces the file in one step (a temporary file, then a rename): the old
// file stays whole until the new one is written, and a failed write keeps it.
RValue* tkl_Script_s_save_data(CInstance* self, CInstance* other, RValue* result, int32_t,
                               RValue**) {
  compiled::Frame frame("tkl_Script_s_save_data", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_save_data);
  RValue ignored;
  frame.Line(4);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_ini_open_from_string, compiled::String(""));
  const struct {
    int32_t line;
    const char* key;
    int32_t variable;
  } settings[] = {{6, "size", VAR_screen_size},
                  {7, "full", VAR_full_screen},
                  {8, "bgm", VAR_vol_bgm},
                  {9, "sfx", VAR_vol_sfx}};
  for (const auto& s : settings) {
    frame.Line(s.line);
    const RValue value = compiled::Real(RValue_ToReal(compiled::GetGlobal(s.variable)));
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_ini_write_real, compiled::String("opt"),
                          compiled::String(s.key), value);
  }
  for (int32_t i = 0; i <= 10; ++i) {
    frame.Line(13);
    const RValue code = compiled::Real(RValue_ToReal(kit::GlobalElement(VAR_key_input, i)));
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_ini_write_real, compiled::String("input"),
                          KeyName(self, i), code);
    frame.Line(14);
    ReportKey(self, "saves key", code);
  }
  frame.Line(17);
  RValue text;
  compiled::CallBuiltin(self, other, text, SLOT_FN_ini_close);
  const std::string bytes = RValue_StringOrEmpty(text);
  if (!LoadSave_WriteSaveFile(front_end::kSettingsFile, bytes.data(), bytes.size())) {
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_show_debug_message,
                          compiled::String("s_save_data: could not write OPTIONS.sav, the "
                                           "settings file keeps its old content"));
  }
  return result;
}

// s_load_data(): with a settings file, its four settings and bindings 0 to 10 replace the
// globals (keys the file lacks take the reader's defaults: size 2, windowed, volumes 0.7, no
// key); without one nothing changes. Binding 11 is never read.
RValue* tkl_Script_s_load_data(CInstance* self, CInstance* other, RValue* result, int32_t,
                               RValue**) {
  compiled::Frame frame("tkl_Script_s_load_data", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_load_data);
  RValue exists, ignored, read;
  frame.Line(22);
  compiled::CallBuiltin(self, other, exists, SLOT_FN_file_exists,
                        compiled::String(front_end::kSettingsFile));
  if (!RValue_ToBool(exists)) return result;
  frame.Line(24);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_ini_open,
                        compiled::String(front_end::kSettingsFile));
  const struct {
    int32_t line;
    const char* key;
    int32_t variable;
    double fallback;
    double (*bound)(double value, double fallback);
  } settings[] = {
      {25, "size", VAR_screen_size, 2, [](double v, double) { return BoundSize(v); }},
      {26, "full", VAR_full_screen, 0, [](double v, double) { return BoundFlag(v); }},
      {27, "bgm", VAR_vol_bgm, 0.7, BoundVolume},
      {28, "sfx", VAR_vol_sfx, 0.7, BoundVolume},
  };
  for (const auto& s : settings) {
    frame.Line(s.line);
    compiled::CallBuiltin(self, other, read, SLOT_FN_ini_read_real, compiled::String("opt"),
                          compiled::String(s.key), compiled::Real(s.fallback));
    compiled::SetGlobal(s.variable, compiled::Real(s.bound(RValue_ToReal(read), s.fallback)));
  }
  for (int32_t i = 0; i <= 10; ++i) {
    frame.Line(31);
    compiled::CallBuiltin(self, other, read, SLOT_FN_ini_read_real, compiled::String("input"),
                          KeyName(self, i), compiled::Real(-1));
    kit::SetGlobalElement(VAR_key_input, i, compiled::Real(BoundKey(RValue_ToReal(read))));
    frame.Line(32);
    ReportKey(self, "loaded key", kit::GlobalElement(VAR_key_input, i));
  }
  frame.Line(35);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_ini_close);
  return result;
}

// The asset's top-level code: both functions as method values in globals of their names.
RValue* tkl_GlobalScript_s_save_data(CInstance* self, CInstance*, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_GlobalScript_s_save_data", self, result);
  frame.Line(1);
  kit::BindGlobal(self, VAR_s_save_data, tkl_Script_s_save_data);
  frame.Line(20);
  kit::BindGlobal(self, VAR_s_load_data, tkl_Script_s_load_data);
  return result;
}

}  // namespace tarnwick
