// What the input state polls from the system besides window messages: the window's key state
// and the physical one, the cursor on the desktop, num lock, and key events injected into the
// own window's queue.
// A fake replaces the system's answers for tests (pushed SDL events do not change SDL's key
// state). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// True while the virtual key is down in the game window's key state (SDL's keyboard state
// through the window layer's key table; 160..165 are the left and right Shift, Ctrl and Alt).
// SDL reports every key up while the window has no focus.
bool PlatformInput_KeyDown(uint32_t virtualKey);
// True while the virtual key is physically down now, whichever window has the focus: the key
// state above while the game window has it, else the X server's on SDL's x11 driver. Where
// there is no X server to ask (offscreen driver, Wayland) it is the key state above.
bool PlatformInput_PhysicalKeyDown(uint32_t virtualKey);
// The cursor in desktop coordinates.
void PlatformInput_GetCursor(int32_t* x, int32_t* y);
// The num-lock toggle.
bool PlatformInput_NumLock();
// Sets SDL's num-lock modifier and injects a key-down and key-up of 144.
void PlatformInput_ToggleNumLock();
// Queues a key-down or key-up of the code's low byte for the pump, which hands it to the
// window procedure as an ordinary key message.
void PlatformInput_InjectKey(uint32_t code, bool down);
// The registered SDL event type of injected keys (0 before the first injection).
uint32_t PlatformInput_InjectedEventType();

// Test fake: while on, the key state, cursor and num lock are the fake's.
void PlatformInput_SetFake(bool on);
void PlatformInput_FakeSetKey(uint32_t virtualKey, bool down);
void PlatformInput_FakeSetCursor(int32_t x, int32_t y);
void PlatformInput_FakeSetNumLock(bool on);
// Every injection since the fake was turned on: code, then 1 down or 0 up.
const std::vector<std::pair<uint32_t, bool>>& PlatformInput_FakeInjected();
