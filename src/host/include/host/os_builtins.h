// The operating-system, display and device built-ins ("Vanto.." list): their registration
// with the achievement cache and the platform stubs, the read-only OS variables, the OS
// constants, the per-step platform pass with the pause notification, and the release-mode
// switch. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/builtin_vars.h"

// Creates the two locks and empties the achievement cache, loads the cache file, marks
// achievements unavailable, registers the family's rows (the OS rows, then the stub rows),
// and finally runs internalRegistration (the object runtime's own built-ins; may be null).
void VantoFunctions_Init(void (*internalRegistration)());
// The os_*, device_*, browser_*, kbv_* ... constants; os_psp only below version 2, kbv_* from 2
// (the version of the last loaded game).
void OSConstants_Register();
// The read-only variables os_type, os_device, os_version, os_browser, browser_width and
// browser_height; false for other names.
bool OSVariables_Find(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);

// Another application took the focus: the next platform pass raises the pause flag.
void OS_RegisterPauseEvent();
// The per-step pass: the achievement cache, then the pause flag (set for one step after each
// notification, with its console lines), and launched URL programs reaped.
void Platform_FrameUpdate();
bool OS_IsPaused();
// Reaps the browser launchers url_open started that have ended; each that failed gets a line
// with its exit status (or the signal that ended it).
void OS_ReapLaunchedPrograms();

// Guarded (false) or release (true) forms of the grid accessors and of the routines other
// modules add selectors for (the vertex rows). Each selector installs its guarded forms or its
// release ones by name, which leaves names not registered yet alone.
void Runtime_SetReleaseMode(bool release);
bool Runtime_ReleaseMode();
// Adds a selector (once per process; adding one twice keeps one).
void Runtime_AddReleaseModeSelector(void (*select)(bool guarded));

int32_t OS_GetType();
int32_t OS_GetVersion();
// Window position of a mouse device, 0 outside devices 0..9.
int32_t Device_GetMouseX(int32_t device);
int32_t Device_GetMouseY(int32_t device);
int32_t Display_GetDPIX();
int32_t Display_GetDPIY();
// The window-to-GUI transform applied to a point, without rounding.
void GUI_TransformPoint(float x, float y, float* outX, float* outY);

// The graphics adapter facts of os_get_info, as the display layer keeps them.
struct OsAdapterInfo {
  const char* description = "";
  double vendorId = 0, deviceId = 0, subsysId = 0, revision = 0;
  double dedicatedVideoMemory = 0, dedicatedSystemMemory = 0, sharedSystemMemory = 0;
  void* device = nullptr;
  void* context = nullptr;
  void* swapChain = nullptr;
};
void OsBuiltins_SetAdapterSource(void (*source)(OsAdapterInfo* info));

// The frame stages: the platform pass, the callback drain and the push poll (each runner pass).
void OsBuiltins_Install();
// Process-start state (tests): no pause, guarded mode.
void OsBuiltins_Reset();
