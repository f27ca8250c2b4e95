// The device layer: creates the graphics device and its swap chain for the game window, runs
// the frame's present, recovers from a lost device by recreating everything, answers the
// display-mode queries and reports failed device calls. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gpu/device.h"

// Display flags word given at start-up.
enum DisplayFlag : uint32_t {
  kDisplayFullScreen = 0x1,
  kDisplayVsync = 0x2,
  kDisplayInterpolate = 0x8,
  kDisplayKeepAspect = 0x10,
  kDisplayShowOnce = 0x4000,
};

// Makes a device (the GL back end by default; tests install the fake). Null with *error set
// when none can be made.
using DeviceFactory = std::unique_ptr<gpu::Device> (*)(std::string* error);
void Display_SetDeviceFactory(DeviceFactory factory);

// Objects other subsystems keep on the device: released when it is lost or shut down, made
// again after a reset. Registered once per process; called in registration order.
struct DeviceObjectHooks {
  void (*release)() = nullptr;
  void (*recreate)() = nullptr;
};
void Display_AddDeviceObjects(const DeviceObjectHooks& hooks);

// The debug overlay's places in the frame (its owner installs them; a null member does
// nothing): its start-up as the last step of graphics start-up, the start of the frame's
// timings at the end of the frame's begin, closing them and drawing the overlay first in the
// frame's end, and its shut-down.
struct DebugOverlayHooks {
  void (*init)() = nullptr;
  void (*beginFrame)() = nullptr;
  void (*endFrame)() = nullptr;
  void (*shutdown)() = nullptr;
};
void Display_SetDebugOverlayHooks(const DebugOverlayHooks& hooks);
const DebugOverlayHooks& Display_DebugOverlay();

// The device, or null before start-up, after shut-down or when none could be made.
gpu::Device* Display_Device();

// Start-up: device, swap chain of width x height, texture limit, multisample mask; true.
bool Display_InitD3D(int32_t width, int32_t height, uint32_t flags);
// Creates the device (clears the report suppression); false when none could be made.
bool Display_CreateDevice();
// Creates the swap chain or resizes it; stores the size and flags.
void Display_SetupSwapChain(int32_t width, int32_t height, uint32_t flags);
// The frame: binds the back buffer; ends; presents.
void Display_BeginFrame();
void Display_EndFrame();
void Display_PresentFrame();
// The first half of the present: the back-buffer texture drawn upright onto the swap chain's
// buffer with one full-screen quad.
void Display_CopyToSwapChain();
void Display_Present();
// Vsync pacing's part of the present: the sync interval of the next present, after pacing the
// frame when pacing is on; the wait measured inside it is cleared first.
uint32_t Display_PacedInterval();
void Display_ClearVsyncWait();
void Vsync_ResetForTests();
// Device loss: releases everything and recreates it in place.
void Display_ResetDevice();
void Display_ReleaseDeviceObjects();
// A display reset's part on the device: applies the pending client size and the full-screen
// request to the window, the swap chain and the back-buffer texture ("Resizing window..." when
// the window changes), gives pacing a fresh chance, hands the size to the graphics entry
// points and the window code, and forgets the request. An application surface still at the
// window's size follows it.
void Display_ResizeWindow();
// While the display reset counts down: a windowed game's window takes the requested client
// size at once, keeping its top-left corner; nothing in full screen or without a request.
void Display_ApplyRequestedWindowSize();
// Shut-down: releases everything once; safe to call again.
void Display_Shutdown();

// The failure report of a device call ("Win32 function failed: ..."). Success codes and
// reports after a device-removed report until the next device creation do nothing.
void Display_CheckHResult(gpu::HResult result, const char* call, const char* file, int line);

bool Display_ShadersSupported();
void Display_SetAntialias(int32_t samples);
int32_t Display_GetAntialias();
uint32_t Display_MultisampleMask();
void Display_SetVsync(bool on);
bool Display_Vsync();
bool Display_Interpolate();  // the texture-interpolation option (flags bit 3)
int32_t Display_GetWindowWidth();
int32_t Display_GetWindowHeight();
int32_t Display_BackBufferWidth();
int32_t Display_BackBufferHeight();
uint32_t Display_MaxTextureSide();
bool Display_FrameBegun();
// The viewport on the device, kept so the clear can tell whether it covers the whole target.
void Display_SetViewport(const gpu::Viewport& viewport);
gpu::Viewport Display_CurrentViewport();
// The swap chain's back buffer and its render-target view (null without a swap chain).
gpu::Texture Display_BackBuffer();
gpu::RenderTargetView Display_BackBufferView();

// Display modes, as SDL reports them (-1 when it cannot tell).
int32_t Display_GetColourDepth();
int32_t Display_GetFrequency();
int32_t Display_GetWidth();
int32_t Display_GetHeight();
int32_t Display_GetMouseX();
int32_t Display_GetMouseY();
// Moves the mouse only while the window has the focus.
void Display_SetMouse(int32_t x, int32_t y);
// Display-mode changes of the game window (values of 0 or less keep theirs); true on success.
bool Display_ChangeSettings(int32_t width, int32_t height, int32_t frequency, int32_t bits);
bool Display_SetColourDepth(int32_t bits);
bool Display_SetFrequency(int32_t frequency);
bool Display_SetSize(int32_t width, int32_t height);
// Whether Display_ChangeSettings would succeed; nothing changes.
bool Display_TestSettings(int32_t width, int32_t height, int32_t frequency, int32_t bits);
// The window-has-focus flag the window procedure keeps; it gates moving the mouse and the
// present-failure recovery.
bool Display_HasFocus();
// The swap interval of the GL context (the frame loop's vsync); false when refused.
bool Display_SetSwapInterval(int32_t interval);

// Back to the process-start state (tests): shuts the device down and forgets every setting.
void Display_ResetForTests();
