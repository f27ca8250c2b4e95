// Gamepad slots: the pads scripts read (0..3 in the XInput role, 4..11 joystick-API pads), their
// per-step update, connection events, the legacy joystick events and the gamepad built-ins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamepad/mapping.h"

class PadBackend;

// Codes inside a pad: a button code with kPadAxisFlag reads an axis as a button (kPadNegative: its
// negative half; kPadIgnored is dropped); an axis code with kPadAxisFlag reads a button, and
// kPadInvert negates an axis.
inline constexpr int32_t kPadAxisFlag = 0x1000;
inline constexpr int32_t kPadNegative = 0x2000;
inline constexpr int32_t kPadIgnored = 0x4000;
inline constexpr int32_t kPadInvert = 0x8000;
inline constexpr int32_t kGpFace1 = 32769;  // gp_face1; gp_padr is kGpFace1 + 15
inline constexpr int32_t kGpAxisLH = 32785;  // gp_axislh; gp_axisrv is kGpAxisLH + 3
inline constexpr int32_t kGamepadEventKind = 75;

class CGamepad {
 public:
  CGamepad(int32_t buttonCapacity, int32_t axisCapacity);
  ~CGamepad();
  CGamepad(const CGamepad&) = delete;
  CGamepad& operator=(const CGamepad&) = delete;

  // Posts "gamepad discovered"/"gamepad lost" on a change; a disconnected pad reads 0.
  void SetConnected(bool connected);
  void SetDescription(const char* text);
  // previous <- current, then current <- the given arrays (null keeps that array).
  void SetValues(const float* buttons, const float* axes, const int32_t* hats);
  void Resize(int32_t buttons, int32_t axes, int32_t hats);
  bool ButtonHeld(int32_t code) const;
  bool ButtonPressed(int32_t code) const;
  bool ButtonReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  float AxisValue(int32_t code) const;
  void SetVibration(float left, float right);
  void SetGUID(const uint8_t guid[16]);
  void SetMapping(const char* text);
  void ClearMapping();
  // The mapping as a string, or empty with *has false.
  std::string GetMappingString(bool* has) const;
  void SetColour(int32_t) {}

  bool connected = false;             // present and read in the last update
  int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
  std::vector<float> prevButtons, buttons;  // 0..1, buttonCount each
  std::vector<float> axes, prevAxes;        // -1..1, axisCount each
  std::vector<int32_t> hats, prevHats;      // hat bits, hatCount each
  const GamepadMapping* mapping = nullptr;  // a table record or ownMapping
  std::string guidText;                     // product GUID digits; empty: none
  float threshold = 0.5f;                   // a button is down at or above it
  float deadZone = 0.0f;                    // see AxisValue
  float vibrationLeft = 0.0f, vibrationRight = 0.0f;  // 0..1
  std::string description;                  // at most 511 bytes
  int32_t slot = -1;                        // the slot index it sits in, -1 none

 private:
  float AxisAsButton(int32_t code, const std::vector<float>& values) const;
  bool ButtonValues(int32_t code, float* current, float* previous) const;
  std::unique_ptr<GamepadMapping> ownMapping_;  // set by SetMapping
};

// Where the module meets the rest of the engine. Every hook may stay null.
struct GamepadHooks {
  // Posts asynchronous event kind 75 with {"event_type": type, "pad_index": pad}. Null: the
  // events are recorded (Gamepad_PostedEvents).
  void (*postEvent)(const char* type, int32_t padIndex) = nullptr;
  bool (*windowActive)() = nullptr;         // null: active
  uint64_t (*featureMask)() = nullptr;      // the header's function-class mask; null: all bits
  bool (*objectHasEvent)(int32_t type, int32_t subtype) = nullptr;  // null: none does
  void (*performEvent)(int32_t type, int32_t subtype) = nullptr;   // on every instance having it
};
GamepadHooks& Gamepad_Hooks();
struct GamepadPosted {
  std::string type;
  int32_t padIndex;
};
std::vector<GamepadPosted>& Gamepad_PostedEvents();

// The device layer (Pads_Sdl by default) and "-nodirectinput".
void Gamepad_SetBackend(PadBackend* backend);
PadBackend& Gamepad_Backend();
void Gamepad_SetDirectInputOff(bool off);
bool Gamepad_DirectInputOff();

void Gamepad_SetSlotCount(int32_t count);
int32_t Gamepad_SlotCount();
CGamepad* Gamepad_Get(int32_t slot);  // null for a bad slot
void Gamepad_InitSlots(int32_t directInputSlots);
void Gamepad_Step();
void Gamepad_XInputRescan();
void Gamepad_AnnounceConnected();
int32_t Gamepad_TranslateButton(int32_t slot, int32_t code);
int32_t Gamepad_TranslateAxis(int32_t slot, int32_t code);
bool Gamepad_XInputLoad();
bool Gamepad_XInputAvailable();
void Gamepad_WarnNoXInput();
void Gamepad_Shutdown();
// The device-change message: legacy joysticks, the XInput rescan and, unless "-nodirectinput",
// the joystick-API rescan.
void Gamepad_OnDeviceChange();
void Joystick_Step();
void Joystick_Detect();

// Joystick-API pads (slots 4..11).
void DInput_CreatePool();
int32_t DInput_Init();
void DInput_Poll();
void DInput_Rescan();
void DInput_Shutdown();
// Builds the standard 17-button, 4-axis layout from raw values through the pad's mapping.
void DInput_ApplyMapping(CGamepad& pad, const float* buttons, int32_t buttonCount,
                         const float* axes, int32_t axisCount, const int32_t* hats,
                         int32_t hatCount);

// The "Gamepad.." built-in list: the built-ins, then the mapping sources and the XInput role.
void Function_Gamepad_Register();
