// The window and event layer over SDL2 video: the video back end, the main window, the event
// pump that turns SDL events into window messages, cursors, mouse capture and message boxes.
// Every call here belongs to the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

// ---------------------------------------------------------------------------
// Window messages and virtual-key codes the engine's window procedure reads. The values are
// the engine's own constants (its input tables and scripts' vk_* numbers use them).

enum WindowMessage : uint32_t {
  WM_DESTROY = 0x0002,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ACTIVATEAPP = 0x001C,
  WM_SETCURSOR = 0x0020,
  WM_GETMINMAXINFO = 0x0024,
  WM_NCACTIVATE = 0x0086,
  WM_NCLBUTTONUP = 0x00A2,
  WM_NCRBUTTONUP = 0x00A5,
  WM_NCMBUTTONUP = 0x00A8,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_SIZING = 0x0214,
  WM_DEVICECHANGE = 0x0219,
  WM_EXITSIZEMOVE = 0x0232,
};

// WM_SIZE size types, WM_ACTIVATE states, WM_SYSCOMMAND commands and WM_SETCURSOR hit codes.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t HTCLIENT = 1;
constexpr int WHEEL_DELTA = 120;

// Key-message lparam bits.
constexpr int64_t KEY_EXTENDED_BIT = int64_t{1} << 24;  // right Alt/Ctrl, arrows, keypad Enter
constexpr int64_t KEY_REPEAT_BIT = int64_t{1} << 30;    // the key was already down

enum VirtualKeyCode : uint32_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_CLEAR = 0x0C,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_F4 = 0x73,
  VK_F10 = 0x79,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
  VK_OEM_1 = 0xBA,       // ;:
  VK_OEM_PLUS = 0xBB,    // =+
  VK_OEM_COMMA = 0xBC,   // ,<
  VK_OEM_MINUS = 0xBD,   // -_
  VK_OEM_PERIOD = 0xBE,  // .>
  VK_OEM_2 = 0xBF,       // /?
  VK_OEM_3 = 0xC0,       // `~
  VK_OEM_4 = 0xDB,       // [{
  VK_OEM_5 = 0xDC,       // \|
  VK_OEM_6 = 0xDD,       // ]}
  VK_OEM_7 = 0xDE,       // '"
};

// The virtual-key code of an SDL key (scancode, keycode), 0 for keys the engine has no code
// for. *extended is set for the keys whose messages carry the extended bit.
uint32_t Sdl_VirtualKey(int32_t scancode, int32_t keycode, bool* extended);

// ---------------------------------------------------------------------------
// Video back end

// Starts SDL video on the named back end: "display" (SDL's own driver for the desktop) or
// "offscreen" (no display needed). Null chooses: "display" then "offscreen" where DISPLAY or
// WAYLAND_DISPLAY is set, else "offscreen" alone. On failure *error says why each candidate
// failed. Reference-counted on SDL's video subsystem only; a second call while active is true.
bool Sdl_VideoInit(const char* backend, std::string* error);
// Undoes Sdl_VideoInit; safe to call again.
void Sdl_VideoQuit();
bool Sdl_VideoActive();
// True when the active back end shows windows on a real display (message boxes can appear).
bool Sdl_VideoOnDisplay();
// SDL's name of the active video driver ("" when video is off).
const char* Sdl_VideoDriverName();

// The desktop size of the first display, or the size tests set; false without video and
// without a test size.
bool Sdl_GetDesktopSize(int32_t* width, int32_t* height);
// The first display's pixels per inch; 96 for each axis SDL cannot tell (or reports as 0).
void Sdl_GetDisplayDpi(int32_t* x, int32_t* y);
// Replaces the desktop size the query reports (tests); 0 × 0 returns to the real one.
void Sdl_SetDesktopSizeForTests(int32_t width, int32_t height);

// ---------------------------------------------------------------------------
// Main window (one per process; created with SDL_WINDOW_OPENGL so the graphics device makes
// its context on it)

struct SdlWindowDef {
  const char* title = "";
  int32_t x = 0, y = 0;  // client area's top-left on the desktop
  int32_t width = 640, height = 480;
  bool borderless = false;
  bool resizable = false;
};
// Creates the main window, hidden until Sdl_ShowMainWindow. False (with *error) on failure;
// an existing main window is destroyed first.
bool Sdl_CreateMainWindow(const SdlWindowDef& def, std::string* error);
void Sdl_ShowMainWindow();
// Destroys the main window and drops its queued events; safe without one.
void Sdl_DestroyMainWindow();
// The native window for the graphics device; null when there is none.
SDL_Window* Sdl_GetMainWindow();
// Height of the window decoration (top + bottom border) of the main window, else of the last
// window whose decoration was known; 0 when SDL cannot tell (offscreen).
int32_t Sdl_FrameAllowance();
// Decoration sizes on each side; all 0 when unknown.
void Sdl_GetBorders(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// The main window has a decoration of a known size.
bool Sdl_HasWindowFrame();
// Waits at most `timeoutMs`, reading the window system's events, until the main window's
// decoration is known again (a window manager gives it back a moment after full screen);
// false when it is not.
bool Sdl_AwaitWindowFrame(int32_t timeoutMs);
void Sdl_SetTitle(const char* utf8);
// Client size; 0 × 0 without a window.
void Sdl_GetClientSize(int32_t* width, int32_t* height);
// The size in pixels of what a GL context on `window` really draws into. On X11 it is asked of
// GLX for the context current on this thread, since SDL's own figure there follows what was
// asked of the window (a full-screen switch that no window manager carried out leaves the window
// smaller); elsewhere, or when GLX cannot tell, SDL's figure. 0 × 0 without a window.
void Sdl_GetDrawableSize(SDL_Window* window, int32_t* width, int32_t* height);
// The size in pixels of the surface the GL context current on this thread draws into, as the
// GL library knows it: GLX's on X11, EGL's on the offscreen driver, whose surface keeps the size
// its window was made with whatever size the window is given later. False elsewhere or when it
// cannot tell.
bool Sdl_GetGlSurfaceSize(int32_t* width, int32_t* height);
// The framebuffer GL windows made from now on ask for. The offscreen driver's get 8 bits of
// alpha, so that the graphics device can keep a frame's pixels, alpha included, in the window
// itself; shown windows keep the default, since a desktop may take a window's alpha as its
// transparency.
void Sdl_SetGlWindowAttributes();
// Sizes the client area, keeping the window's top-left corner; nothing without a window or for
// a size below 1 x 1. SDL reports the change later as a size event.
void Sdl_SetClientSize(int32_t width, int32_t height);
// The main window is shown and neither hidden nor minimised (false without a window).
bool Sdl_IsVisible();
bool Sdl_IsMaximised();
// Client-size limits for user resizing (0 or less: none).
void Sdl_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
// Loads a BMP image as the window icon; false when it cannot be read.
bool Sdl_SetIconFromFile(const std::string& path);
void Sdl_RaiseMainWindow();
void Sdl_MinimiseMainWindow();
void Sdl_RestoreMainWindow();
void Sdl_FocusMainWindow();

// Client area's top-left on the desktop (0, 0 without a window) and its placement there.
void Sdl_GetClientPosition(int32_t* x, int32_t* y);
void Sdl_SetClientPosition(int32_t x, int32_t y);
// The desktop rectangle of every display in SDL's index order, or the one display of the size
// tests set; empty without video.
struct SdlDisplayBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<SdlDisplayBounds> Sdl_GetDisplayBounds();
// Moves the pointer to a client position of the main window.
void Sdl_WarpMouse(int32_t x, int32_t y);
// True when the main window has the keyboard focus.
bool Sdl_HasKeyboardFocus();
// The pointer is shown (false after Sdl_SetCursor(kSdlCursorNone)).
bool Sdl_CursorShown();

// ---------------------------------------------------------------------------
// Clipboard (UTF-8). Without video a process-local text stands in, so the built-ins still
// round-trip.
bool Sdl_ClipboardHasText();
// False when there is no text.
bool Sdl_ClipboardGetText(std::string* out);
// An empty text empties the clipboard.
void Sdl_ClipboardSetText(const char* utf8);

// ---------------------------------------------------------------------------
// Cursors and capture

// System cursor shapes; kSdlCursorNone hides the pointer.
enum SdlCursor : int32_t {
  kSdlCursorNone = -1,
  kSdlCursorArrow = 0,
  kSdlCursorCross,
  kSdlCursorIBeam,
  kSdlCursorSizeNESW,
  kSdlCursorSizeNS,
  kSdlCursorSizeNWSE,
  kSdlCursorSizeWE,
  kSdlCursorUpArrow,
  kSdlCursorWait,
  kSdlCursorHand,
  kSdlCursorNo,
  kSdlCursorAppStarting,
  kSdlCursorHelp,
  kSdlCursorSizeAll,
  kSdlCursorCount
};
// Shows the shape (shapes SDL lacks show the arrow) or hides the pointer.
void Sdl_SetCursor(SdlCursor cursor);
// Captures the mouse (or releases it). Remembered even where the driver cannot capture.
void Sdl_SetMouseCapture(bool on);
bool Sdl_MouseCaptured();

// ---------------------------------------------------------------------------
// Events

// The window procedure the pump hands messages to.
using SdlWindowProc = int64_t (*)(uint32_t message, uint64_t wparam, int64_t lparam);
// Takes one queued SDL event and hands its messages (none, one or several) to proc. False when
// the queue was empty.
bool Sdl_DispatchNextEvent(SdlWindowProc proc);
// Drops every queued event.
void Sdl_FlushEvents();

// ---------------------------------------------------------------------------
// Message boxes, back ends by name: "sdl" (SDL's box, only where video is on a display) and
// "recording" (keeps every box, answers OK, never blocks: tests).

bool Sdl_SetMessageBoxBackend(const char* name);
// True when the back end can show a box now.
bool Sdl_CanShowMessageBox();
// Shows a top-most box with one OK button; returns 1 (OK), or 0 when it could not be shown.
int Sdl_ShowMessageBox(const char* title, const char* text);
struct RecordedMessageBox {
  std::string title;
  std::string text;
};
const std::vector<RecordedMessageBox>& Sdl_RecordedMessageBoxes();
void Sdl_ClearRecordedMessageBoxes();
