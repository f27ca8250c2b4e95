// The X server's whole-keyboard state for a window of SDL's x11 video driver, in SDL scancodes:
// what the physical key query reads while the game window has no keyboard focus, when SDL's own
// key state has every key up. Private to the platform layer, so the X headers stay in its .cpp.
// Main thread only.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

// Sets down[scancode] to 1 for every key the X server has down now, on the display of `window`
// (SDL's own connection). False, with `down` untouched, where there is no X keyboard to read:
// another video driver (offscreen, Wayland), a server without key names, or no libX11 in the
// process.
bool X11_ReadKeyboard(SDL_Window* window, uint8_t (&down)[SDL_NUM_SCANCODES]);
// Drops the key table and the library reference, as the video layer quits; safe to call twice.
void X11_ForgetKeyboard();
