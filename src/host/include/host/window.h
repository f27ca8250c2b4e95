// The main window: its state, creation from the game header, the window procedure, the message
// pump of the main loop, the quit request, and where the application surface is shown.
#pragma once

#include <cstdint>
#include <string>

// Window style words kept as the window's record of how it was made.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr uint32_t WS_CAPTION_SYSMENU_MINIMIZE = 0x00CA0000u;

// Game header flags the window acts on.
constexpr uint32_t HEADER_FLAG_FULLSCREEN = 0x1;
constexpr uint32_t HEADER_FLAG_KEEP_ASPECT = 0x10;
constexpr uint32_t HEADER_FLAG_SHOW_CURSOR = 0x20;
constexpr uint32_t HEADER_FLAG_SIZEABLE = 0x40;
constexpr uint32_t HEADER_FLAG_NO_BORDER = 0x4000;

// The one window of the process. Invariants: created is false until Window_Create succeeds;
// captureCount is never negative; the pending size is -1, -1 or a size of at least 1 × 1.
struct WindowState {
  bool created = false;                 // the main window exists
  uint32_t windowedStyle = 0;           // style when not in full screen
  uint32_t fullScreenStyle = WS_POPUP;  // style in full screen
  bool iconLoaded = false;              // the project's icon was set on the window
  int32_t clientWidth = 0;              // client size after fitting to the screen
  int32_t clientHeight = 0;
  int32_t outerWidth = 0;  // size including the frame
  int32_t outerHeight = 0;
  int32_t defaultWidth = 0;  // the header's size, for leaving full screen
  int32_t defaultHeight = 0;
  int32_t savedWindowedWidth = -1;  // size to restore after full screen
  int32_t savedWindowedHeight = -1;
  int32_t minWidth = -1;  // client-size limits; 0 or less: none
  int32_t maxWidth = -1;
  int32_t minHeight = -1;
  int32_t maxHeight = -1;
  int32_t cursorTable[16] = {};     // cursor shapes (SdlCursor) by cursor index
  int32_t currentCursor = -1;       // shape over the client area (SdlCursor, -1 none)
  int32_t cursorConstant = 0;       // script cursor constant last set (0 arrow, -1 none)
  bool focus = true;                // keyboard focus; the display reads the same flag
  bool userSizing = false;          // between the start and end of a user resize
  bool skipNextSize = true;         // the next qualifying size message is ignored
  bool resizedByUser = false;       // the display does not re-centre the window
  bool framedBeforeFullScreen = false;  // the window had a decoration when full screen began
  int32_t pendingClientWidth = -1;  // size the next display reset applies; -1: none
  int32_t pendingClientHeight = -1;
  // A size the display gave the window whose size message has not come back yet (-1: none):
  // SDL reports the display's own resizes after the fact, and they arm no further reset.
  int32_t appliedWidth = -1;
  int32_t appliedHeight = -1;
  int32_t resetCountdown = 0;  // frames until the display is reset
  int32_t mouseX = 0;          // last pointer position in client pixels
  int32_t mouseY = 0;
  int32_t captureCount = 0;       // buttons pressed in the window, not yet released
  std::string caption;            // title as last set
  uint32_t colour = 0xFF000000u;  // background colour
};
const WindowState& Window_State();
// The display-reset countdown, which the window procedure arms and the frame counts down.
int32_t& Window_ResetCountdown();

// The client size a new window gets: shrunk to the screen, keeping the aspect
// ratio with the keep-aspect flag; the allowance is the frame height (0 without a border).
// Never below 1 × 1.
struct WindowSize {
  int32_t width = 0;
  int32_t height = 0;
};
WindowSize Window_FitToScreen(int32_t width, int32_t height, int32_t screenWidth,
                              int32_t screenHeight, uint32_t headerFlags, int32_t allowance);

// Creates the main window at the header's size with the header's flags; on failure logs
// "Failed to create mainwindow\n" and leaves no window (start-up goes on).
void Window_Create(int32_t width, int32_t height);
// The window procedure the pump hands each message to.
int64_t Window_Proc(uint32_t message, uint64_t wparam, int64_t lparam);
// Destroys the window and stops video; safe without a window and twice.
void Window_Destroy();
void Window_BringToFront();
// Gives the window the keyboard focus (after start-up).
void Window_Focus();
bool Window_Exists();
// The display's side of a resize: sizes the client area keeping its top-left corner (nothing
// for a size below 1 x 1) and records it as the client size; its size message arms nothing.
void Window_ApplyClientSize(int32_t width, int32_t height);
// Places the client area of the given size in the middle of the first display.
void Window_CentreClient(int32_t width, int32_t height);
// The display is about to go full screen: whether the window has a decoration is remembered.
void Window_EnterFullScreen();
// The display has left full screen: a window that had a decoration waits (briefly) for the
// window manager to give it back, so the window is placed by its decoration's real size.
void Window_LeftFullScreen();
// The display applied (or dropped) the pending size and the size saved for leaving full screen.
void Window_ForgetPendingSize();
void Window_ForgetSavedWindowedSize();
// The window is shown and not minimised; a run without a window counts as visible.
bool Window_IsVisible();
// Sets and stores the title (null or empty: the empty text).
void Window_SetCaption(const char* text);
// The game header's window mode: flag bit 0x200 gives 1, 0x400 gives 2, 0x800 gives 4 (the
// lowest set bit wins); none of them gives 3. window_set_caption acts only in modes 2 and 3.
int32_t Window_HeaderMode(uint32_t headerFlags);
// Records a full-screen request and arms the display reset; nothing when already so.
void Window_SetFullscreen(bool on);
// Stores the client-size limits for user resizing and applies them (0 or less: none).
void Window_SetSizeLimits(int32_t minWidth, int32_t maxWidth, int32_t minHeight, int32_t maxHeight);

// The script-facing window operations. Size and full-screen requests only record what is
// wanted and arm the display reset countdown; the display applies them when it runs out.
// Stores the cursor constant; a known constant selects a shape, shown only with the
// show-cursor option (a null shape hides the pointer).
void Window_SetCursor(int32_t constant);
// Stores colour with full alpha; Window_GetColour answers the low 24 bits.
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
// Places the client area's top-left at (x, y); nothing while full screen is requested.
void Window_SetPosition(int32_t x, int32_t y);
// Nothing unless both are above 0; else the pending size, and the countdown armed when the
// size differs from the client size outside full screen (a countdown of 1 or above 10 stays).
void Window_SetSize(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// Centres the outer window on the first display; nothing while full screen is requested.
void Window_Center();
// Client position of the window's top-left on the desktop.
void Window_GetPosition(int32_t* x, int32_t* y);
int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
// Moves the pointer to a client position, only while the window has the focus.
void Window_SetMousePos(int32_t x, int32_t y);
bool Window_HasFocus();
// Stores one limit (0 min width, 1 max width, 2 min height, 3 max height) and applies them.
void Window_SetLimit(int32_t which, int32_t value);
// The empty hook a changed limit calls.
void Window_LimitChanged();
int32_t Window_GetDefaultWidth();
int32_t Window_GetDefaultHeight();

// Where the application surface is shown in the back buffer: letter- or pillar-boxed with the
// keep-aspect display flag, else the whole back buffer.
struct DisplayRect {
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
DisplayRect AppSurface_GetDisplayRect();

// Shows a top-most message box titled with the caption when a window exists and neither
// "-headless" nor "-noerrors" was given and the box can be shown; false otherwise (then the
// caller answers for the player).
bool Window_ShowMessageBox(const char* text);

// Main-thread message pump: hands every queued event to Window_Proc; a posted quit clears the
// running flag, sets quit-received and returns at once (later events stay queued). Does
// nothing on another thread.
void Posix_PumpMessages();
// Posts the quit: the next pump ends the main loop.
void Posix_PostQuit();
// The calling thread becomes the main thread (process entry; tests).
void Posix_SetMainThread();

// Process-start state: no window, video stopped, state and quit request cleared.
void Window_ResetProcessState();

// The screen's pixels per inch (Display_GetDPIX / Display_GetDPIY): 96 for an axis the video
// layer cannot tell.
void Display_GetDPI(int32_t* x, int32_t* y);
