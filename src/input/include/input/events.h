// The keyboard and mouse passes of the game step: Keyboard, Key Press and Key Release events for
// the step's keys, and the Mouse events (buttons under the mouse, global buttons, enter and
// leave, the wheel). They reach instances through the hooks of input/hooks.h.
#pragma once

#include <cstdint>

constexpr int32_t EV_KEYBOARD = 5;
constexpr int32_t EV_MOUSE = 6;
constexpr int32_t EV_KEYPRESS = 9;
constexpr int32_t EV_KEYRELEASE = 10;

void KeyboardEvents_Process();
void MouseEvents_Process();
// Performs (type, subtype) on every instance that has it (also the joystick pass's routine).
void Events_PerformAll(int32_t type, int32_t subtype);
// A mouse event on the instances under the mouse.
void MouseEvents_PerformAtMouse(int32_t subtype);
void MouseEvents_EnterLeave();
// The room position of the mouse at the start of the latest and the previous mouse pass.
void MouseEvents_GetPosition(int32_t* x, int32_t* y, int32_t* previousX, int32_t* previousY);
void MouseEvents_Reset();
