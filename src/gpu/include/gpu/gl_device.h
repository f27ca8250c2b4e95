// The OpenGL 3.3 core back end of the graphics device, over an SDL2 window and GL context.
// Conventions that keep the engine's maths as Direct3D writes it: row 0 of every texture and
// target is the top, viewport and scissor y count from the top, clip z runs 0 to 1, and only
// the window's own framebuffer counts its rows from the bottom: a texture whose pixels it holds
// is drawn and read turned over. Clears ignore scissor and write masks.
// Vertex-stage constant slot n is uniform-buffer binding n, pixel-stage slot n is binding
// 14 + n, texture stage n is texture unit n.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"

struct SDL_Window;

namespace gpu {

// Where the GL back end takes its window from: the host's main window once it exists (created
// with SDL_WINDOW_OPENGL). Null (the default): the device makes its own hidden window, which is
// what tests and headless runs use.
using WindowSource = SDL_Window* (*)();
void Gl_SetWindowSource(WindowSource source);

// Creates the GL context and the device on it; null with *error set when no GL 3.3 core
// context can be had (SDL's video is started here when it is not yet).
std::unique_ptr<Device> Gl_CreateDevice(std::string* error);

// Keeps SDL's GL library loaded for the rest of the process (starting SDL's video when needed),
// so that a process that makes and drops many devices does not start the GL display again each
// time. False when SDL cannot load it.
bool Gl_KeepLibraryLoaded();

// The display the game window is on, as SDL reports it.
struct DisplayModeInfo {
  int32_t width = 0, height = 0;
  int32_t refreshRate = 0;  // Hz, 0 when unknown
  int32_t bitsPerPixel = 0;  // 32 for any 4-byte pixel format
};
// The colour depth of an SDL pixel format: any 4-byte format counts as 32 bits (SDL reports 24
// for XRGB8888, an ordinary desktop's).
int32_t Gl_BitsPerPixel(uint32_t sdlFormat);
// The current mode of display 0 (or of the window's display once there is one); false when
// SDL cannot tell.
bool Gl_CurrentDisplayMode(DisplayModeInfo* out);
// Changes the game window's full-screen mode (never the desktop's) to the closest mode with the
// given values; a value of 0 or less keeps the current one. With `test` nothing changes and the
// result says whether such a mode exists.
bool Gl_ChangeDisplayMode(const DisplayModeInfo& want, bool test);
// The mouse in screen pixels, and moving it there.
void Gl_GetGlobalMouse(int32_t* x, int32_t* y);
void Gl_SetGlobalMouse(int32_t x, int32_t y);
// The swap interval of the current GL context (0 off, 1 vsync); false when refused.
bool Gl_SetSwapInterval(int interval);
// Test seam: what the last present left in the window's framebuffer, R8G8B8A8 rows from the
// top, and its size; empty when `device` is no GL device.
std::vector<uint8_t> Gl_ReadWindowPixels(Device* device, int32_t* width, int32_t* height);
// Test seam: the texture whose pixels the window's own framebuffer holds (what is drawn into
// it goes straight to the window), null when none; null when `device` is no GL device.
Texture Gl_WindowTexture(Device* device);
// Test seam: how many attachments of the device's own framebuffers hold a texture the device
// has released (GL keeps its pixels while they do); 0 when `device` is no GL device.
int32_t Gl_HeldDeletedTextures(Device* device);

}  // namespace gpu
