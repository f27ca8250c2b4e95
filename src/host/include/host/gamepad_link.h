// Connects the gamepads to the host: the window's focus, the header's function-class mask,
// "-nodirectinput", the legacy joystick events, the step update, the restart announcement and
// input shut-down.
#pragma once

// Installs the hooks and the frame stages; run by the "Gamepad.." built-in list before its
// registrations, so the window's start-up finds them.
void GamepadLink_Install();
