// State shared by the gamepad module's files.
#pragma once

#include <memory>
#include <vector>

#include "gamepad/gamepad.h"

struct GamepadState {
  std::vector<CGamepad*> slots;   // the slot array; pool pads are owned by the pool
  std::unique_ptr<CGamepad> xinputPads[4];  // the pads of slots 0..3
  PadBackend* backend = nullptr;  // null: Pads_Sdl
  bool directInputOff = false;    // "-nodirectinput"
  bool xinputLoaded = false;      // the XInput role started
  bool warned = false;            // the one-time missing-XInput warning was given
  int32_t joystickUse = -1;       // -1 undecided, 0 no joystick events, 1 used
  uint32_t joystickFlags = 0x10000;  // 0x10000 detect first; bit 0/1 joystick 1/2 present
};
GamepadState& Gamepad_State();
bool Gamepad_FeatureOn();
