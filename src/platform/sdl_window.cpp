// The SDL2 video layer: back-end choice, the main window, cursors, capture and message boxes.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/dynamic_library.h"
#include "platform/window.h"
#include "x11_keyboard.h"

namespace {

// The video layer's state; main thread only.
struct SdlVideo {
  bool active = false;           // SDL_InitSubSystem(VIDEO) succeeded and is not undone
  bool onDisplay = false;        // the back end is SDL's own driver for a real display
  SDL_Window* window = nullptr;  // the main window, null when none
  int32_t testDesktopWidth = 0;  // desktop size set by tests (0: the real one)
  int32_t testDesktopHeight = 0;
  SDL_Cursor* cursors[kSdlCursorCount] = {};  // system cursors, created on first use
  int32_t lastAllowance = 0;  // decoration height of the last window whose frame was known
  bool captured = false;      // the last capture request
  bool recordBoxes = false;   // message boxes are recorded, not shown
  std::vector<RecordedMessageBox> boxes;  // what the recording back end kept
};
SdlVideo g_video;

bool HasDisplayEnvironment() {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x != nullptr && x[0] != '\0') || (w != nullptr && w[0] != '\0');
}

// Starts SDL video on one candidate; SDL's own choice for "display", the offscreen driver
// forced past the environment for "offscreen".
bool TryBackend(const char* name, std::string* why) {
  const bool offscreen = strcmp(name, "offscreen") == 0;
  if (!offscreen && strcmp(name, "display") != 0) {
    *why = "unknown video back end";
    return false;
  }
  if (offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  // Interrupts keep the system's meaning; SDL would turn them into a quit event that only a
  // running main loop ever sees.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!ok) *why = SDL_GetError();
  if (offscreen) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (!ok) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  g_video.onDisplay = driver != nullptr && strcmp(driver, "offscreen") != 0 &&
                      strcmp(driver, "dummy") != 0 && strcmp(driver, "evdev") != 0;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Video back end

bool Sdl_VideoInit(const char* backend, std::string* error) {
  if (g_video.active) return true;
  std::vector<const char*> candidates;
  if (backend != nullptr) {
    candidates.push_back(backend);
  } else {
    if (HasDisplayEnvironment()) candidates.push_back("display");
    candidates.push_back("offscreen");
  }
  std::string report;
  for (const char* name : candidates) {
    std::string why;
    if (TryBackend(name, &why)) {
      g_video.active = true;
      return true;
    }
    if (!report.empty()) report += "; ";
    report += std::string(name) + ": " + why;
  }
  if (error != nullptr) *error = "no video back end could start (" + report + ")";
  return false;
}

void Sdl_VideoQuit() {
  if (!g_video.active) return;
  Sdl_DestroyMainWindow();
  for (SDL_Cursor*& c : g_video.cursors) {
    if (c != nullptr) SDL_FreeCursor(c);
    c = nullptr;
  }
  g_video.captured = false;
  X11_ForgetKeyboard();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_video.active = false;
  g_video.onDisplay = false;
}

bool Sdl_VideoActive() {
  return g_video.active;
}

bool Sdl_VideoOnDisplay() {
  return g_video.active && g_video.onDisplay;
}

const char* Sdl_VideoDriverName() {
  const char* name = g_video.active ? SDL_GetCurrentVideoDriver() : nullptr;
  return name != nullptr ? name : "";
}

bool Sdl_GetDesktopSize(int32_t* width, int32_t* height) {
  if (g_video.testDesktopWidth > 0 && g_video.testDesktopHeight > 0) {
    *width = g_video.testDesktopWidth;
    *height = g_video.testDesktopHeight;
    return true;
  }
  SDL_DisplayMode mode;
  if (!g_video.active || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

void Sdl_GetDisplayDpi(int32_t* x, int32_t* y) {
  float h = 0.0f, v = 0.0f;
  if (!g_video.active || SDL_GetDisplayDPI(0, nullptr, &h, &v) != 0) h = v = 0.0f;
  *x = h >= 1.0f && h < 100000.0f ? static_cast<int32_t>(std::lround(h)) : 96;
  *y = v >= 1.0f && v < 100000.0f ? static_cast<int32_t>(std::lround(v)) : 96;
}

void Sdl_SetDesktopSizeForTests(int32_t width, int32_t height) {
  g_video.testDesktopWidth = width > 0 && height > 0 ? width : 0;
  g_video.testDesktopHeight = width > 0 && height > 0 ? height : 0;
}

// ---------------------------------------------------------------------------
// Main window

bool Sdl_CreateMainWindow(const SdlWindowDef& def, std::string* error) {
  Sdl_DestroyMainWindow();
  if (!g_video.active) {
    if (error != nullptr) *error = "video is not started";
    return false;
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  Sdl_SetGlWindowAttributes();
  if (def.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (def.resizable) flags |= SDL_WINDOW_RESIZABLE;
  const int w = def.width > 0 ? def.width : 1;
  const int h = def.height > 0 ? def.height : 1;
  // SDL loads the GL libraries with a GL window and unloads them with the last one. Mesa's EGL
  // and its drivers keep state in their globals that an unload loses rather than frees, and
  // loading the driver again for every window costs time: what the window brings in stays.
  PlatformLibrary_KeepWhatLoads([&] {
    g_video.window =
        SDL_CreateWindow(def.title != nullptr ? def.title : "", def.x, def.y, w, h, flags);
  });
  if (g_video.window == nullptr) {
    if (error != nullptr) *error = SDL_GetError();
    return false;
  }
  return true;
}

void Sdl_ShowMainWindow() {
  if (g_video.window != nullptr) SDL_ShowWindow(g_video.window);
}

void Sdl_DestroyMainWindow() {
  if (g_video.window == nullptr) return;
  // The frame is only known once a window is shown; the next window is fitted with it.
  const int32_t allowance = Sdl_FrameAllowance();
  if (allowance > 0) g_video.lastAllowance = allowance;
  if (g_video.captured) SDL_CaptureMouse(SDL_FALSE);
  g_video.captured = false;
  SDL_DestroyWindow(g_video.window);
  g_video.window = nullptr;
  // Messages for a destroyed window never reach the next one.
  Sdl_FlushEvents();
}

SDL_Window* Sdl_GetMainWindow() {
  return g_video.window;
}

void Sdl_GetBorders(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  int t = 0, l = 0, b = 0, r = 0;
  if (g_video.window == nullptr || SDL_GetWindowBordersSize(g_video.window, &t, &l, &b, &r) != 0) {
    t = l = b = r = 0;
  }
  *left = l;
  *top = t;
  *right = r;
  *bottom = b;
}

bool Sdl_HasWindowFrame() {
  int32_t l, t, r, b;
  Sdl_GetBorders(&l, &t, &r, &b);
  return l + t + r + b > 0;
}

bool Sdl_AwaitWindowFrame(int32_t timeoutMs) {
  // SDL learns the decoration from the window manager's events, which only a pump reads; the
  // events stay queued for the game's own pump.
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(timeoutMs > 0 ? timeoutMs : 0);
  while (g_video.window != nullptr && !Sdl_HasWindowFrame()) {
    if (SDL_GetTicks64() >= end) return false;
    SDL_PumpEvents();
    SDL_Delay(2);
  }
  return g_video.window != nullptr;
}

int32_t Sdl_FrameAllowance() {
  int32_t l, t, r, b;
  Sdl_GetBorders(&l, &t, &r, &b);
  return t + b > 0 ? t + b : g_video.lastAllowance;
}

void Sdl_SetTitle(const char* utf8) {
  if (g_video.window != nullptr) SDL_SetWindowTitle(g_video.window, utf8 != nullptr ? utf8 : "");
}

void Sdl_GetClientSize(int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (g_video.window != nullptr) SDL_GetWindowSize(g_video.window, &w, &h);
  *width = w;
  *height = h;
}

namespace {

// GLX's and EGL's entry points come through SDL's GL loader, which knows the library in use.
template <typename Fn>
Fn GlxProc(const char* name) {
  return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}

// The size of the X drawable the current GLX context draws into; false when no GLX context is
// current (SDL may use EGL on X11) or GLX cannot tell.
bool GlxSurfaceSize(int* width, int* height) {
  constexpr int kWidth = 0x801D, kHeight = 0x801E;  // GLX_WIDTH, GLX_HEIGHT
  const auto display = GlxProc<void* (*)()>("glXGetCurrentDisplay");
  const auto drawable = GlxProc<unsigned long (*)()>("glXGetCurrentDrawable");
  const auto query = GlxProc<void (*)(void*, unsigned long, int, unsigned int*)>("glXQueryDrawable");
  if (display == nullptr || drawable == nullptr || query == nullptr) return false;
  void* dpy = display();
  const unsigned long surface = drawable();
  if (dpy == nullptr || surface == 0) return false;
  unsigned int w = 0, h = 0;
  query(dpy, surface, kWidth, &w);
  query(dpy, surface, kHeight, &h);
  if (w == 0 || h == 0 || w > 65535 || h > 65535) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// The size of the EGL surface the current context draws into; false when no EGL context is
// current or EGL cannot tell. EGL 1.5's loader hands out its core entry points too.
bool EglSurfaceSize(int* width, int* height) {
  constexpr int32_t kDraw = 0x3059, kWidth = 0x3057, kHeight = 0x3056;  // EGL_DRAW, _WIDTH, _HEIGHT
  const auto context = GlxProc<void* (*)()>("eglGetCurrentContext");
  const auto display = GlxProc<void* (*)()>("eglGetCurrentDisplay");
  const auto surface = GlxProc<void* (*)(int32_t)>("eglGetCurrentSurface");
  const auto query = GlxProc<uint32_t (*)(void*, void*, int32_t, int32_t*)>("eglQuerySurface");
  if (context == nullptr || display == nullptr || surface == nullptr || query == nullptr ||
      context() == nullptr)
    return false;
  void* dpy = display();
  void* drawn = surface(kDraw);
  int32_t w = 0, h = 0;
  if (dpy == nullptr || drawn == nullptr || query(dpy, drawn, kWidth, &w) == 0 ||
      query(dpy, drawn, kHeight, &h) == 0)
    return false;
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
  *width = w;
  *height = h;
  return true;
}

bool DriverIs(const char* name) {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && strcmp(driver, name) == 0;
}

}  // namespace

bool Sdl_GetGlSurfaceSize(int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  const bool known = SDL_GL_GetCurrentContext() != nullptr &&
                     ((DriverIs("x11") && GlxSurfaceSize(&w, &h)) ||
                      (DriverIs("offscreen") && EglSurfaceSize(&w, &h)));
  *width = known ? w : 0;
  *height = known ? h : 0;
  return known;
}

void Sdl_SetGlWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, DriverIs("offscreen") ? 8 : 0);
}

void Sdl_GetDrawableSize(SDL_Window* window, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (window != nullptr) {
    // On X11 SDL takes a full-screen switch as done at the desktop's size, while without a
    // window manager the X window keeps its old one: GLX knows what is really drawn into.
    // Elsewhere SDL's figure stands (the offscreen driver's window keeps its size through a
    // full-screen switch, and what was presented is read back at that size).
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool x11 = driver != nullptr && strcmp(driver, "x11") == 0;
    const bool real = x11 && SDL_GL_GetCurrentWindow() == window &&
                      SDL_GL_GetCurrentContext() != nullptr && GlxSurfaceSize(&w, &h);
    if (!real) SDL_GL_GetDrawableSize(window, &w, &h);
  }
  *width = w;
  *height = h;
}

void Sdl_SetClientSize(int32_t width, int32_t height) {
  if (g_video.window != nullptr && width > 0 && height > 0)
    SDL_SetWindowSize(g_video.window, width, height);
}

bool Sdl_IsVisible() {
  if (g_video.window == nullptr) return false;
  const Uint32 flags = SDL_GetWindowFlags(g_video.window);
  return (flags & SDL_WINDOW_SHOWN) != 0 && (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

bool Sdl_IsMaximised() {
  return g_video.window != nullptr &&
         (SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_MAXIMIZED) != 0;
}

void Sdl_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
  if (g_video.window == nullptr) return;
  SDL_SetWindowMinimumSize(g_video.window, minWidth > 0 ? minWidth : 0,
                           minHeight > 0 ? minHeight : 0);
  // SDL has no "no limit" for the maximum: the largest size it accepts stands for it.
  SDL_SetWindowMaximumSize(g_video.window, maxWidth > 0 ? maxWidth : 16384,
                           maxHeight > 0 ? maxHeight : 16384);
}

bool Sdl_SetIconFromFile(const std::string& path) {
  if (g_video.window == nullptr) return false;
  SDL_Surface* icon = SDL_LoadBMP(path.c_str());
  if (icon == nullptr) return false;
  SDL_SetWindowIcon(g_video.window, icon);
  SDL_FreeSurface(icon);
  return true;
}

void Sdl_RaiseMainWindow() {
  if (g_video.window == nullptr) return;
  SDL_ShowWindow(g_video.window);
  SDL_RaiseWindow(g_video.window);
}

void Sdl_MinimiseMainWindow() {
  if (g_video.window != nullptr) SDL_MinimizeWindow(g_video.window);
}

void Sdl_RestoreMainWindow() {
  if (g_video.window != nullptr) SDL_RestoreWindow(g_video.window);
}

void Sdl_FocusMainWindow() {
  if (g_video.window != nullptr) SDL_SetWindowInputFocus(g_video.window);
}

// ---------------------------------------------------------------------------
// Cursors and capture

void Sdl_SetCursor(SdlCursor cursor) {
  if (!g_video.active) return;
  if (cursor < 0 || cursor >= kSdlCursorCount) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  // The shapes by index of SdlCursor; SDL has no up arrow or help cursor: the arrow serves.
  static constexpr SDL_SystemCursor kShapes[kSdlCursorCount] = {
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZENWSE,
      SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAIT,
      SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_WAITARROW,
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZEALL,
  };
  SDL_Cursor*& c = g_video.cursors[cursor];
  if (c == nullptr) c = SDL_CreateSystemCursor(kShapes[cursor]);
  if (c != nullptr) SDL_SetCursor(c);
  SDL_ShowCursor(SDL_ENABLE);
}

void Sdl_SetMouseCapture(bool on) {
  g_video.captured = on;
  // Drivers without capture (offscreen) refuse; the request is still remembered.
  if (g_video.active) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

bool Sdl_MouseCaptured() {
  return g_video.captured;
}

void Sdl_FlushEvents() {
  if (SDL_WasInit(SDL_INIT_EVENTS) != 0) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// ---------------------------------------------------------------------------
// Message boxes

bool Sdl_SetMessageBoxBackend(const char* name) {
  if (name == nullptr) return false;
  if (strcmp(name, "sdl") == 0) {
    g_video.recordBoxes = false;
  } else if (strcmp(name, "recording") == 0) {
    g_video.recordBoxes = true;
  } else {
    return false;
  }
  return true;
}

bool Sdl_CanShowMessageBox() {
  return g_video.recordBoxes || Sdl_VideoOnDisplay();
}

int Sdl_ShowMessageBox(const char* title, const char* text) {
  if (title == nullptr) title = "";
  if (text == nullptr) text = "";
  if (g_video.recordBoxes) {
    g_video.boxes.push_back({title, text});
    return 1;
  }
  if (!Sdl_VideoOnDisplay()) return 0;
  // No owner, so the box stays up even while the game window is full screen.
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr) == 0 ? 1 : 0;
}

const std::vector<RecordedMessageBox>& Sdl_RecordedMessageBoxes() {
  return g_video.boxes;
}

void Sdl_ClearRecordedMessageBoxes() {
  g_video.boxes.clear();
}

// ---------------------------------------------------------------------------
// Placement, displays, pointer and clipboard

namespace {
std::string g_localClipboard;  // the clipboard while video is off
}  // namespace

void Sdl_GetClientPosition(int32_t* x, int32_t* y) {
  int px = 0, py = 0;
  if (g_video.window != nullptr) SDL_GetWindowPosition(g_video.window, &px, &py);
  *x = px;
  *y = py;
}

void Sdl_SetClientPosition(int32_t x, int32_t y) {
  if (g_video.window != nullptr) SDL_SetWindowPosition(g_video.window, x, y);
}

std::vector<SdlDisplayBounds> Sdl_GetDisplayBounds() {
  std::vector<SdlDisplayBounds> out;
  if (g_video.testDesktopWidth > 0 && g_video.testDesktopHeight > 0) {
    out.push_back({0, 0, g_video.testDesktopWidth, g_video.testDesktopHeight});
    return out;
  }
  if (!g_video.active) return out;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    out.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
  }
  return out;
}

void Sdl_WarpMouse(int32_t x, int32_t y) {
  if (g_video.window != nullptr) SDL_WarpMouseInWindow(g_video.window, x, y);
}

bool Sdl_HasKeyboardFocus() {
  return g_video.window != nullptr && SDL_GetKeyboardFocus() == g_video.window;
}

bool Sdl_CursorShown() {
  if (!g_video.active) return false;
  return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

bool Sdl_ClipboardHasText() {
  if (!g_video.active) return !g_localClipboard.empty();
  return SDL_HasClipboardText() == SDL_TRUE;
}

bool Sdl_ClipboardGetText(std::string* out) {
  if (!g_video.active) {
    if (g_localClipboard.empty()) return false;
    *out = g_localClipboard;
    return true;
  }
  if (SDL_HasClipboardText() != SDL_TRUE) return false;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return false;
  *out = text;
  SDL_free(text);
  return !out->empty();
}

void Sdl_ClipboardSetText(const char* utf8) {
  const char* text = utf8 != nullptr ? utf8 : "";
  if (!g_video.active) {
    g_localClipboard = text;
    return;
  }
  SDL_SetClipboardText(text);
}
