// The graphics entry points the host drives the renderer through (start-up, frame begin and
// end, display reset, shut-down) and the helpers every drawing module sets its drawing area
// with: viewport, view area, the view bounds it culls against, depth mode, draw depth, fog and
// the engine's own 2D state. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// The display and view record. Sizes and rectangles are -1 until first set.
struct GraphicsDisplay {
  int32_t width = 0, height = 0;  // display size: the drawing area of the back buffer
  int32_t viewportX = -1, viewportY = -1, viewportWidth = -1, viewportHeight = -1;
  float viewX = -1.0f, viewY = -1.0f, viewWidth = -1.0f, viewHeight = -1.0f, viewAngle = -1.0f;
  bool ortho = false;                   // the last projection built here
  float zNear = 0.0f, zFar = 0.0f;
  int32_t boundsLeft = 0, boundsTop = 0, boundsRight = 0, boundsBottom = 0;  // room units
  // The view bounds in the current world space (stale while the host's flag is set).
  int32_t cullMinX = 0, cullMinY = 0, cullMaxX = 0, cullMaxY = 0;
  bool depthMode = false;    // drawing in depth (3D) order
  float drawDepth = 0.0f;    // the z every vertex is written with
  int32_t defaultTexture = -1;  // the 1 x 1 white texture-table entry of untextured drawing
  bool cullingOff = false;      // the surface copy switches sprite culling off
  int64_t lastPresentTime = 0;  // microseconds the last present took, less its blank wait
};
const GraphicsDisplay& Graphics_Display();

// Start-up after the window exists: false when the desktop's colour depth is neither 16 nor 32
// bits (the player is told), else the device set-up's result. A second call keeps the default
// texture, entered again in the emptied texture table.
bool Graphics_InitDisplay(int32_t width, int32_t height, uint32_t flags);
// False without a device.
bool Graphics_BeginFrame();
// Ends the frame; with `present` shows it (paced), else runs only the pacing. False without a
// device.
bool Graphics_EndFrame(bool present);
// After a display-mode or window-size change: buffers resized to the window, cleared, state
// re-applied. True.
bool Graphics_ResetDisplay();
// Frees the default texture and shuts the device down.
void Graphics_ShutdownDisplay();

// State re-application.
void Graphics_ResetState();
void Graphics_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end);
void Graphics_SetLighting(bool on);
void Graphics_SetBlendModeKind(int32_t kind);
void Graphics_SetTexFilterAll(bool on);
void Graphics_SetTexRepeatAll(bool on);
bool Graphics_IsTexFilterOn();

// Depth.
bool Graphics_SetDepthMode(bool on);
void Graphics_SetDepthRequest(bool on);
void Graphics_SetDepthTestRequest(bool on);
void Graphics_SetDrawDepth(float depth);
float Graphics_GetDrawDepth();

// Drawing area.
void Graphics_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// The device viewport (depth 0 to 1) and the scissor rectangle of the same area.
void Graphics_SetD3DViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// Clamped to the back buffer; nothing at all when that is the display size already.
void Graphics_SetScreenSize(int32_t width, int32_t height);
void Graphics_GetDisplaySize(int32_t* width, int32_t* height);
void Graphics_SetViewArea(float x, float y, float width, float height, float angle);
void Graphics_SetCopyView(float x, float y, float width, float height, float angle);
// The culling-off flag the surface copy sets and the surface stack saves and restores.
void Graphics_SetCullingOff(bool off);
// The colour of one back-buffer pixel (R, G, B, A bytes from the low one up), 0 when it cannot
// be read.
uint32_t Graphics_ReadPixel(int32_t x, int32_t y);
void View_SetBounds(float x, float y, float width, float height, float angle);
// The view bounds set as a rectangle {left, top, right, bottom} (the frame drawing's views).
void View_SetBoundsRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Recomputes the culling bounds when the host has marked them stale.
void View_UpdateCullBounds();
// Inverts in place; false, and the matrix unchanged, when its determinant is 0.
bool Matrix_Inverse(float m[16]);

// Vsync pacing: paces the end of one frame. True when no blank was waited for (pacing off, or
// the frame is late); false when it waited, fell back to sleep-based timing, or a display reset
// is due.
bool Display_WaitVsync();
// After a present: the refresh rate from the display mode, and a fresh chance for pacing when
// the window moved to another display.
void Display_UpdateRefreshRate();
// The microseconds the last pacing wait took inside a present (0 when none).
int64_t Display_LastVsyncWait();
// The error term: how many microseconds the recent frames ran short (within one refresh).
int64_t Display_VsyncError();

// The start-up splash: the PNG letter-boxed in the window for `frames` frames (texture filtering
// on meanwhile); nothing without a device or for bytes that are not a PNG.
void Graphics_DrawSplash(const uint8_t* png, size_t size, int32_t frames);

// Back to the process-start state (tests).
void Graphics_ResetForTests();
