// The gamepad module's hooks over the host.
#include "host/gamepad_link.h"

#include "data/async_events.h"
#include "data/ds.h"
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
  // Connection changes reach scripts as asynchronous system events.
  g.postEvent = [](const char* type, int32_t padIndex) {
    const int32_t map = DsMap_Create();
    DsMap_AddString(map, "event_type", type);
    DsMap_AddReal(map, "pad_index", padIndex);
    AsyncEvent_PostMap(map, kGamepadEventKind);
  };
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
