// The view ports the display records while it draws a room, and the mappings between window,
// application-surface and room coordinates that the mouse variables, gestures and instance
// picking use. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/function.h"

constexpr int32_t VIEW_PORT_RECORDS = 32;

struct ViewPortRecord {
  bool active = false;  // the view was drawn this frame
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;  // room space
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;  // application-surface pixels
  float angle = 0;                                            // degrees
  int32_t surface = -1;                                       // target surface as drawn
  int32_t camera = -1;
};

// All records inactive; the application surface enabled and active; port scales 1.
void View_ResetPortRecords();
// Indices of 32 or more (and negative ones) are ignored.
void View_SetPortRecord(int32_t view, float portX, float portY, float portWidth,
                        float portHeight, float viewX, float viewY, float viewWidth,
                        float viewHeight, float angle, int32_t surface, int32_t camera);
void View_ClearPortRecord(int32_t view);
const ViewPortRecord* View_GetPortRecord(int32_t view);
// The surface width (height) over the union of the active ports' width (height), kept by the
// display each frame.
void View_SetPortScales(float horizontal, float vertical);

// What the camera system gives the mappings: a camera's view-projection matrix and its inverse
// (row vectors, m[row * 4 + column]), false when the camera does not exist. The camera module
// installs it; until then no camera exists.
using ViewCameraMatrices = bool (*)(int32_t camera, float viewProjection[16],
                                    float inverseViewProjection[16]);
void View_SetCameraSource(ViewCameraMatrices source);
// The installed source's answer (a view's stale matrices are rebuilt first); false without one.
bool View_CameraMatrices(int32_t camera, float viewProjection[16], float inverseViewProjection[16]);
// What the view events ask first of a camera whose view is dirty: its step's update (follow or
// update script, then the rebuild). The camera module installs it; null for none.
void View_SetCameraUpdateSource(void (*updateIfDirty)(int32_t camera));
void View_UpdateCameraIfDirty(int32_t camera);

// Window position to application-surface (port) space.
void View_WindowToPortSpace(int32_t x, int32_t y, int32_t* portX, int32_t* portY);
// One view's mapping each way; an unusable view leaves the outputs as described by the
// operation (unchanged, or the rounded input for the second).
void View_WindowToRoom(int32_t view, int32_t x, int32_t y, int32_t* outX, int32_t* outY);
void View_RoomToWindow(int32_t view, float x, float y, int32_t* outX, int32_t* outY);
// A room position to a render-target pixel through view 0-31 (draw_getpixel_ext passes the view
// being drawn): View_RoomToWindow's mapping, the rounded position for an unusable view.
void View_RoomToTargetPixel(int32_t view, float x, float y, int32_t* outX, int32_t* outY);
// Window to room through the highest visible view that holds the point; else the lowest
// qualifying view's conversion; without a room or view the plain scaled mapping.
void IO_WindowToRoom(int32_t x, int32_t y, int32_t* outX, int32_t* outY);
// The view under a window position, or -1.
int32_t View_GetViewAtWindowPos(int32_t x, int32_t y);
// Room position of mouse device 0..9 ((0, 0) for others).
void Mouse_GetRoomPos(int32_t device, int32_t* x, int32_t* y);
int32_t Mouse_GetRoomX(int32_t device);
int32_t Mouse_GetRoomY(int32_t device);
// View_WindowToRoom of device 0's window position; 0 for an unusable view.
int32_t View_GetMouseX(int32_t view);
int32_t View_GetMouseY(int32_t view);
// Marks the display's cached room-space bounds stale (read and cleared by the display).
void Graphics_InvalidateViewBounds();
bool& Graphics_ViewBoundsStale();

// The window_* built-ins in their order ("Graphic.." list), then the rows the "Misc.." list
// holds: window_handle and window_device, and the three clipboard rows.
void WindowBuiltins_Register();
// The window_* rows of the graphics list, in their order (the graphics list places them).
const BuiltinListEntry* WindowBuiltins_List(int32_t* count);
void WindowBuiltins_RegisterHandles();
void WindowBuiltins_RegisterClipboard();
// Where window_device's pointer comes from (the graphics device installs it).
void WindowBuiltins_SetDeviceSource(void* (*device)());
