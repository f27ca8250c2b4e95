// The gamepad module's hooks over the host.
#include "host/gamepad_link.h"

#include "gamepad/gamepad.h"
#include "host/command_line.h"
#include "host/events.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/window.h"
#include "input/events.h"
#include "input/hooks.h"

void GamepadLink_Install() {
  Gamepad_SetDirectInputOff(g_Switches.directInputOff);
  GamepadHooks& g = Gamepad_Hooks();
  g.windowActive = [] { return Window_State().focus; };
  g.featureMask = [] { return Loader_Header().functionClassMask; };
  g.objectHasEvent = [](int32_t type, int32_t subtype) {
    return !ObjectLists_Get(type, subtype).empty();
  };
  g.performEvent = Events_PerformAll;
  InputHooks& h = Input_Hooks();
  h.gamepadStep = Gamepad_Step;
  h.gamepadRelease = Gamepad_Shutdown;
  FrameServices& f = Frame_Services();
  f.joystickEvents = Joystick_Step;
  // A restart tells the new game's instances about the pads already present.
  f.gamepadPoll = Gamepad_AnnounceConnected;
}
