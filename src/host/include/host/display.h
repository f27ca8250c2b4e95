// The display side of start-up that needs no device: the display mode the options ask for and
// the splash image's place in the window.
#pragma once

#include <cstddef>
#include <cstdint>

struct GameOptions;

// A display mode request; -1 leaves that part as it is.
struct DisplayModeRequest {
  int32_t width = -1;
  int32_t height = -1;
  int32_t frequency = -1;    // Hz
  int32_t colourDepth = -1;  // bits
};
// The mode the options' resolution, frequency and colour-depth presets ask for.
DisplayModeRequest Graphics_DisplayModeFromOptions(const GameOptions& options);

// The splash image's rectangle in window fractions (0..1): letter-boxed to keep its aspect.
struct SplashRect {
  double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
};
SplashRect Splash_LetterBox(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth,
                            int32_t imageHeight);
// True when "splash.png" is in the game folder.
bool Runner_HasSplash();
// Shows the splash for five frames unless "-headless" or no splash; the drawing is the
// renderer's (nothing is drawn without a device or a drawer).
void Runner_ShowSplash();
// The renderer's drawing of the splash from the bytes of "splash.png"; null for none.
using SplashDrawer = void (*)(const uint8_t* png, size_t size);
void Runner_SetSplashDrawer(SplashDrawer drawer);

// What the window reads of the display and writes for it. The graphics device owns these once
// it exists; until then they stay at their defaults unless a caller sets them.
struct DisplayState {
  bool fullScreenRequested = false;  // window_get_fullscreen; set by Window_SetFullscreen
  bool fullScreenActive = false;     // the swap chain is in full-screen mode
  bool setupInProgress = false;      // the swap chain is being created or resized
  int32_t backBufferWidth = 0;       // back-buffer size in pixels
  int32_t backBufferHeight = 0;
  bool keepAspect = false;        // keep the application surface's aspect ratio
  bool appSurfaceActive = false;  // the application surface is drawn to the back buffer
  int32_t appSurfaceWidth = 0;    // application-surface size in pixels
  int32_t appSurfaceHeight = 0;
  bool appSurfaceEnabled = true;      // application_surface_enable
  bool appSurfaceAutoDraw = true;     // application_surface_draw_enable
  // Until a script sizes the application surface it takes the window's size, and follows the
  // window when that is resized.
  bool appSurfaceFollowsWindow = true;
  int32_t appSurfaceSavedWidth = 0;   // size when the surface was last disabled
  int32_t appSurfaceSavedHeight = 0;
  // The GUI layer: its size (-1 not set), the maximise flag, scales and offsets (an offset of
  // 2^31 is not given). The renderer reads them at its GUI pass.
  int32_t guiWidth = -1;
  int32_t guiHeight = -1;
  bool guiMaximise = false;
  float guiScaleX = 1.0f;
  float guiScaleY = 1.0f;
  float guiOffsetX = 2147483648.0f;
  float guiOffsetY = 2147483648.0f;
  // Pacing facts the frame loop reads; the device and its vsync pacing fill them (until then
  // the refresh rate is taken to be the common 60 Hz).
  float refreshRate = 60.0f;   // Hz, measured by the display
  bool vsyncOn = false;        // from the display options
  bool vsyncFailed = false;    // waiting for vertical blank failed; cleared on display reset
  bool sleepOnly = false;      // the timing method asks for sleeping only
  int32_t swapInterval = 0;    // the interval the frame's end asks the presentation for
  bool resizePending = false;  // the window's client area changed size
};
DisplayState& Display_State();
void Display_ResetState();
