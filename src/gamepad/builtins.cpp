// The gamepad_* built-ins and their registration list.
#include <cstring>

#include "core/console.h"
#include "gamepad/gamepad.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;

void Warn() {
  if (!Gamepad_XInputAvailable()) Gamepad_WarnNoXInput();
}
CGamepad* Pad(Args a) {
  return Gamepad_Get(Arg_GetInt32(a, 0));
}
void Real(RValue& r, double d) {
  RValue_SetReal(r, d);
}

void F_IsSupported(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  Real(r, Gamepad_XInputAvailable() ? 1 : 0);
}
void F_DeviceCount(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  Real(r, Gamepad_SlotCount());
}
void F_IsConnected(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  CGamepad* p = Pad(a);
  Real(r, p != nullptr && p->connected ? 1 : 0);
}
void F_GetDescription(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  CGamepad* p = Pad(a);
  RValue_SetString(r, p != nullptr ? p->description.c_str() : "");
}
// The threshold and dead-zone rows: a getter (0 for a bad slot) and a setter that takes 0..1.
template <float CGamepad::*Field>
void F_GetSetting(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  CGamepad* p = Pad(a);
  Real(r, p != nullptr ? p->*Field : 0.0f);
}
constexpr char kThresholdRange[] = "Button threshold is outside the accepted range";
constexpr char kDeadZoneRange[] = "Axis dead zone is outside the accepted range";
template <float CGamepad::*Field, const char* RangeError>
void F_SetSetting(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, 0);
  CGamepad* p = Pad(a);
  if (p == nullptr) return;
  const float v = Arg_GetFloat(a, 1);
  if (!(v >= 0.0f && v <= 1.0f)) Error_Runtime("%s", RangeError);
  p->*Field = v;
}
void F_ButtonCount(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  CGamepad* p = Pad(a);
  Real(r, p != nullptr && p->connected ? p->buttonCount : 0);
}
void F_AxisCount(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  CGamepad* p = Pad(a);
  Real(r, p != nullptr && p->connected ? p->axisCount : 0);
}
void F_HatCount(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  CGamepad* p = Pad(a);
  Real(r, p != nullptr && p->connected ? p->hatCount : 0);
}

// A button query on the translated code; 0 for a bad slot.
template <bool (CGamepad::*Test)(int32_t) const>
void F_Button(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Warn();
  const int32_t slot = Arg_GetInt32(a, 0);
  CGamepad* p = Gamepad_Get(slot);
  Real(r, p != nullptr && (p->*Test)(Gamepad_TranslateButton(slot, Arg_GetInt32(a, 1))) ? 1 : 0);
}
void F_ButtonValue(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Warn();
  const int32_t slot = Arg_GetInt32(a, 0);
  CGamepad* p = Gamepad_Get(slot);
  Real(r, p != nullptr ? p->ButtonValue(Gamepad_TranslateButton(slot, Arg_GetInt32(a, 1))) : 0);
}
void F_AxisValue(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Warn();
  const int32_t slot = Arg_GetInt32(a, 0);
  CGamepad* p = Gamepad_Get(slot);
  Real(r, p != nullptr ? p->AxisValue(Gamepad_TranslateAxis(slot, Arg_GetInt32(a, 1))) : 0);
}
void F_HatValue(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Warn();
  CGamepad* p = Pad(a);
  const int32_t hat = Arg_GetInt32(a, 1);
  Real(r, p != nullptr && hat >= 0 && hat < p->hatCount ? p->hats[hat] : 0);
}
void F_RemoveMapping(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  if (CGamepad* p = Pad(a)) p->ClearMapping();
}
void F_TestMapping(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  if (CGamepad* p = Pad(a)) p->SetMapping(Arg_GetString(a, 1));
}
void F_GetMapping(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  CGamepad* p = Pad(a);
  if (p == nullptr) return RValue_SetString(r, "device index out of range");
  bool has;
  const std::string text = p->GetMappingString(&has);
  RValue_SetString(r, has ? text.c_str() : "no mapping");
}
void F_GetGuid(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  CGamepad* p = Pad(a);
  if (p == nullptr) return RValue_SetString(r, "device index out of range");
  RValue_SetString(r, p->guidText.empty() ? "none" : p->guidText.c_str());
}
void F_SetVibration(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Warn();
  if (CGamepad* p = Pad(a)) p->SetVibration(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2));
  Real(r, 0);
}
void F_AddMappingString(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const char* text = Arg_GetString(a, 0);
  if (text == nullptr) text = "";
  if (auto record = Mapping_Parse(text, std::strlen(text))) {
    Mapping_AddToTable(std::move(record));
  } else {
    DebugConsole->Print("Unable to parse mapping string - %s\n", text);
  }
}
void F_AddMappingFile(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, Mapping_ParseFile(Arg_GetString(a, 0)));
}
void F_GetMappings(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetString(r, Mapping_TableText().c_str());
}
void F_SetColour(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Warn();
  if (CGamepad* p = Pad(a)) p->SetColour(Arg_GetInt32(a, 1));
  Real(r, 0);
}
// No pad defines options on this platform: a set fails and a get gives undefined, each logged.
void F_SetOption(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetBool(r, false);
  Warn();
  const int32_t slot = Arg_GetInt32(a, 0);
  const char* name = a[1].kind == VALUE_STRING ? Arg_GetString(a, 1) : nullptr;
  DebugConsole->Print("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "",
                      slot);
}
void F_GetOption(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  r.Free();
  r.kind = VALUE_UNDEFINED;
  Warn();
  const int32_t slot = Arg_GetInt32(a, 0);
  const char* name = a[1].kind == VALUE_STRING ? Arg_GetString(a, 1) : nullptr;
  DebugConsole->Print("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "",
                      slot);
}

constexpr BuiltinListEntry kRows[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_DeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_GetDescription, 1},
    {"gamepad_get_button_threshold", F_GetSetting<&CGamepad::threshold>, 1},
    {"gamepad_set_button_threshold", F_SetSetting<&CGamepad::threshold, kThresholdRange>, 2},
    {"gamepad_get_axis_deadzone", F_GetSetting<&CGamepad::deadZone>, 1},
    {"gamepad_set_axis_deadzone", F_SetSetting<&CGamepad::deadZone, kDeadZoneRange>, 2},
    {"gamepad_button_count", F_ButtonCount, 1},
    {"gamepad_button_check", F_Button<&CGamepad::ButtonHeld>, 2},
    {"gamepad_button_check_pressed", F_Button<&CGamepad::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_Button<&CGamepad::ButtonReleased>, 2},
    {"gamepad_button_value", F_ButtonValue, 2},
    {"gamepad_axis_count", F_AxisCount, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_hat_value", F_HatValue, 2},
    {"gamepad_hat_count", F_HatCount, 1},
    {"gamepad_remove_mapping", F_RemoveMapping, 1},
    {"gamepad_test_mapping", F_TestMapping, 2},
    {"gamepad_get_mapping", F_GetMapping, 1},
    {"gamepad_get_guid", F_GetGuid, 1},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFile, 1},
    {"gamepad_get_hardware_mappings", F_GetMappings, 0},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
    {"gamepad_set_option", F_SetOption, 3},
    {"gamepad_get_option", F_GetOption, 2},
};

}  // namespace

void Function_Gamepad_Register() {
  Function_RegisterTable(kRows);
  Mapping_LoadSources();
  Gamepad_XInputLoad();
}
