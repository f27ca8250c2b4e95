// The main window: creation from the game header, the window procedure, the message pump and
// the quit request, over the SDL video layer.
#include "host/window.h"

#include <atomic>
#include <thread>

#include "core/console.h"
#include "host/command_line.h"
#include "host/display.h"
#include "gamepad/gamepad.h"
#include "host/os_builtins.h"
#include "host/loader.h"
#include "host/options.h"
#include "host/runner.h"
#include "input/input.h"
#include "platform/window.h"

namespace {

WindowState g_window;                   // the one main window's state
std::atomic<bool> g_quitPosted{false};  // a quit waits for the next pump; any thread may post
std::thread::id g_mainThread;           // the thread the pump and SDL calls belong to

// The cursor shapes by the cursor index that window_set_cursor computes.
constexpr int32_t kCursorTable[16] = {
    kSdlCursorArrow,       kSdlCursorNone,   kSdlCursorCross,    kSdlCursorIBeam,
    kSdlCursorSizeNESW,    kSdlCursorSizeNS, kSdlCursorSizeNWSE, kSdlCursorSizeWE,
    kSdlCursorUpArrow,     kSdlCursorWait,   kSdlCursorHand,     kSdlCursorNo,
    kSdlCursorAppStarting, kSdlCursorHelp,   kSdlCursorSizeAll,  kSdlCursorNone,
};

int32_t LowWord(int64_t v) {
  return static_cast<int16_t>(static_cast<uint64_t>(v) & 0xFFFF);
}
int32_t HighWord(int64_t v) {
  return static_cast<int16_t>((static_cast<uint64_t>(v) >> 16) & 0xFFFF);
}

// What the system does with a message the window leaves to it: Alt+F4 closes the window and
// Alt+Enter becomes the key-menu command with Enter.
int64_t DefaultProc(uint32_t message, uint64_t wparam, int64_t) {
  if (message == WM_SYSKEYDOWN && wparam == VK_F4) return Window_Proc(WM_CLOSE, 0, 0);
  if (message == WM_SYSCHAR && wparam == 13) return Window_Proc(WM_SYSCOMMAND, SC_KEYMENU, 13);
  return 0;
}

// Alt and Ctrl reach input as the generic key, then as its left or right key (the extended bit
// marks the right one); Shift only as the generic key, input reads the sides itself.
template <typename Pass>
void SplitKey(uint64_t key, int64_t lparam, Pass pass) {
  const bool right = (lparam & KEY_EXTENDED_BIT) != 0;
  pass(static_cast<int32_t>(key));
  if (key == VK_MENU) pass(right ? VK_RMENU : VK_LMENU);
  if (key == VK_CONTROL) pass(right ? VK_RCONTROL : VK_LCONTROL);
}

void OnMouseDown(int32_t button, int64_t lparam) {
  if (++g_window.captureCount == 1) Sdl_SetMouseCapture(true);
  IO_OnMouseDown(button, LowWord(lparam), HighWord(lparam));
}

void OnMouseUp(int32_t button, int64_t lparam) {
  if (--g_window.captureCount <= 0) {
    g_window.captureCount = 0;
    Sdl_SetMouseCapture(false);
  }
  IO_OnMouseUp(button, LowWord(lparam), HighWord(lparam));
}

void ArmReset(int32_t width, int32_t height) {
  g_window.pendingClientWidth = width;
  g_window.pendingClientHeight = height;
  g_window.resetCountdown = 10;
}

void ShowCursorShape(int32_t shape) {
  Sdl_SetCursor(static_cast<SdlCursor>(shape));
}

}  // namespace

const WindowState& Window_State() {
  return g_window;
}

int32_t& Window_ResetCountdown() {
  return g_window.resetCountdown;
}

bool Window_Exists() {
  return g_window.created;
}

WindowSize Window_FitToScreen(int32_t width, int32_t height, int32_t screenWidth,
                              int32_t screenHeight, uint32_t headerFlags, int32_t allowance) {
  const bool keepAspect = (headerFlags & HEADER_FLAG_KEEP_ASPECT) != 0;
  if (width > screenWidth) {
    if (keepAspect) {
      height = static_cast<int32_t>(static_cast<float>(height) * static_cast<float>(screenWidth) /
                                    static_cast<float>(width));
    }
    width = screenWidth;
  }
  if ((headerFlags & HEADER_FLAG_NO_BORDER) != 0) allowance = 0;
  const int32_t room = screenHeight - allowance;
  if (height > room) {
    if (keepAspect && height > 0) {
      width = static_cast<int32_t>(static_cast<float>(width) * static_cast<float>(room) /
                                   static_cast<float>(height));
    }
    height = room;
  }
  // The header's size is outside input: no window is smaller than one pixel.
  return {width > 0 ? width : 1, height > 0 ? height : 1};
}

void Window_Create(int32_t width, int32_t height) {
  DInput_CreatePool();
  const uint32_t flags = Loader_Header().flags;
  std::string error;
  if (!Sdl_VideoInit(nullptr, &error)) {
    OutputConsole->Print("Failed to create mainwindow\n");
    DebugConsole->Print("%s\n", error.c_str());
    return;
  }
  int32_t screenWidth = width, screenHeight = height;
  Sdl_GetDesktopSize(&screenWidth, &screenHeight);
  const WindowSize size =
      Window_FitToScreen(width, height, screenWidth, screenHeight, flags, Sdl_FrameAllowance());
  g_window.clientWidth = size.width;
  g_window.clientHeight = size.height;
  g_window.outerWidth = size.width;
  g_window.outerHeight = size.height;
  g_window.fullScreenStyle = WS_POPUP;
  if ((flags & HEADER_FLAG_NO_BORDER) != 0) {
    g_window.windowedStyle = WS_POPUP;
  } else if ((flags & HEADER_FLAG_SIZEABLE) != 0) {
    g_window.windowedStyle = WS_OVERLAPPEDWINDOW;
  } else {
    g_window.windowedStyle = WS_CAPTION_SYSMENU_MINIMIZE;
  }
  uint32_t style = g_window.windowedStyle;
  if ((flags & HEADER_FLAG_FULLSCREEN) != 0) {
    g_window.savedWindowedWidth = width;
    g_window.savedWindowedHeight = height;
    style = WS_POPUP;
  }
  g_window.defaultWidth = width;
  g_window.defaultHeight = height;

  LoadingConsole->Print("AdjustWindowRectEx\n");
  SdlWindowDef def;
  def.x = (screenWidth - size.width) / 2;
  def.y = (screenHeight - size.height) / 2;
  def.width = size.width;
  def.height = size.height;
  def.borderless = style == WS_POPUP;
  def.resizable = style == WS_OVERLAPPEDWINDOW;
  LoadingConsole->Print("RegisterClassEx\n");
  LoadingConsole->Print("CreateWindowEx\n");
  if (!Sdl_CreateMainWindow(def, &error)) {
    OutputConsole->Print("Failed to create mainwindow\n");
    DebugConsole->Print("%s\n", error.c_str());
    Sdl_VideoQuit();
    return;
  }
  g_window.created = true;
  int32_t left, top, right, bottom;
  Sdl_GetBorders(&left, &top, &right, &bottom);
  g_window.outerWidth = size.width + left + right;
  g_window.outerHeight = size.height + top + bottom;
  // The swap chain starts at the client size; the graphics device keeps it from then on.
  DisplayState& display = Display_State();
  display.backBufferWidth = size.width;
  display.backBufferHeight = size.height;

  const GameHeader& header = Loader_Header();
  Window_SetCaption(header.displayName);
  g_window.iconLoaded = Sdl_SetIconFromFile(Posix_GetExecutableDirectory() + "icon.bmp");
  if (!g_window.iconLoaded) OutputConsole->Print("Unable to load icon\n");
  if ((flags & HEADER_FLAG_SHOW_CURSOR) != 0 && g_GameOptions.showCursor) {
    g_window.currentCursor = kSdlCursorArrow;
    g_window.cursorConstant = 0;
  } else {
    g_window.currentCursor = kSdlCursorNone;
    g_window.cursorConstant = -1;
  }
  ShowCursorShape(g_window.currentCursor);
  for (int i = 0; i < 16; ++i)
    g_window.cursorTable[i] = kCursorTable[i];
  Window_SetSizeLimits(g_window.minWidth, g_window.maxWidth, g_window.minHeight,
                       g_window.maxHeight);
  Sdl_ShowMainWindow();
  DInput_Init();
}

int64_t Window_Proc(uint32_t message, uint64_t wparam, int64_t lparam) {
  DisplayState& display = Display_State();
  switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
      Posix_PostQuit();
      return 0;
    case WM_SIZE: {
      if (g_window.userSizing || display.fullScreenRequested || display.setupInProgress) break;
      if (wparam != SIZE_RESTORED && wparam != SIZE_MAXIMIZED) break;
      if (g_window.skipNextSize) {
        g_window.skipNextSize = false;
        break;
      }
      if (g_window.appliedWidth >= 0 && LowWord(lparam) == g_window.appliedWidth &&
          HighWord(lparam) == g_window.appliedHeight) {
        // The display's own resize coming back.
        g_window.appliedWidth = g_window.appliedHeight = -1;
        break;
      }
      g_window.resizedByUser = true;
      if (g_window.resetCountdown <= 0) {
        int32_t w, h;
        Sdl_GetClientSize(&w, &h);
        if (w == 0 || h == 0) w = h = -1;
        ArmReset(w, h);
      }
      break;
    }
    case WM_ACTIVATE: {
      const bool inactive = (wparam & 0xFFFF) == WA_INACTIVE;
      if (inactive && lparam == 0) OS_RegisterPauseEvent();
      if (display.fullScreenRequested) {
        if (inactive) {
          Sdl_MinimiseMainWindow();
        } else {
          Sdl_RestoreMainWindow();
        }
      }
      break;
    }
    case WM_SETFOCUS:
      g_window.focus = true;
      return 0;
    case WM_KILLFOCUS:
      g_window.focus = false;
      return 0;
    case WM_ACTIVATEAPP:
      IO_ClearKeys();
      IO_MouseClearDevice(0);
      g_window.focus = wparam != 0;
      break;
    case WM_SETCURSOR:
      if ((lparam & 0xFFFF) != HTCLIENT) break;
      ShowCursorShape(g_GameOptions.showCursor ? g_window.currentCursor : kSdlCursorNone);
      return 1;
    case WM_NCACTIVATE:
      if (wparam != 0) {
        if (!g_window.focus) {
          g_window.focus = true;
          Sdl_FocusMainWindow();
        }
        if (display.fullScreenRequested && !display.fullScreenActive) {
          DebugConsole->Print("Trying to reset display as we're not in fullscreen\n");
          g_window.resetCountdown = 10;
        }
      }
      break;
    case WM_LBUTTONDOWN:
      OnMouseDown(1, lparam);
      break;
    case WM_RBUTTONDOWN:
      OnMouseDown(2, lparam);
      break;
    case WM_MBUTTONDOWN:
      OnMouseDown(3, lparam);
      break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
      OnMouseUp(1, lparam);
      break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
      OnMouseUp(2, lparam);
      break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP:
      OnMouseUp(3, lparam);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (message == WM_SYSKEYDOWN && wparam == VK_F4) break;
      const bool repeat = (lparam & KEY_REPEAT_BIT) != 0;
      SplitKey(wparam, lparam, [repeat](int32_t key) { IO_OnKeyDown(key, repeat); });
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      SplitKey(wparam, lparam, [](int32_t key) { IO_OnKeyUp(key); });
      return 0;
    case WM_CHAR:
      IO_OnChar(static_cast<uint32_t>(wparam));
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_KEYMENU && lparam == 13 && g_GameOptions.allowAltEnter) {
        Window_SetFullscreen(!display.fullScreenRequested);
      }
      break;
    case WM_MOUSEMOVE:
      g_window.mouseX = LowWord(lparam);
      g_window.mouseY = HighWord(lparam);
      IO_OnMouseMove(g_window.mouseX, g_window.mouseY);
      break;
    case WM_MOUSEWHEEL: {
      const int32_t delta = HighWord(static_cast<int64_t>(wparam));
      if (delta > 0) IO_OnWheelUp();
      if (delta < 0) IO_OnWheelDown();
      return delta != 0 ? 0 : 1;
    }
    case WM_SIZING:
      g_window.userSizing = true;
      return 0;
    case WM_DEVICECHANGE:
      Gamepad_OnDeviceChange();
      break;
    case WM_EXITSIZEMOVE:
      if (g_window.userSizing) {
        g_window.userSizing = false;
        g_window.resizedByUser = true;
        int32_t w, h;
        Sdl_GetClientSize(&w, &h);
        ArmReset(w > 1 ? w : 1, h > 1 ? h : 1);
      }
      return 0;
    default:
      break;
  }
  return DefaultProc(message, wparam, lparam);
}

void Window_Destroy() {
  if (g_window.created) Sdl_DestroyMainWindow();
  Sdl_VideoQuit();
  g_window.created = false;
  g_window.captureCount = 0;
  // A quit posted to the window goes with it.
  g_quitPosted = false;
}

void Window_ApplyClientSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  g_window.clientWidth = width;
  g_window.clientHeight = height;
  if (!g_window.created) return;
  int32_t w = 0, h = 0;
  Sdl_GetClientSize(&w, &h);
  if (w == width && h == height) return;
  g_window.appliedWidth = width;
  g_window.appliedHeight = height;
  Sdl_SetClientSize(width, height);
}

void Window_CentreClient(int32_t width, int32_t height) {
  if (!g_window.created) return;
  const std::vector<SdlDisplayBounds> displays = Sdl_GetDisplayBounds();
  if (displays.empty()) return;
  const SdlDisplayBounds& d = displays[0];
  Sdl_SetClientPosition(d.left + (d.right - d.left - width) / 2,
                        d.top + (d.bottom - d.top - height) / 2);
}

void Window_EnterFullScreen() {
  g_window.framedBeforeFullScreen = g_window.created && Sdl_HasWindowFrame();
}

void Window_LeftFullScreen() {
  if (g_window.created && g_window.framedBeforeFullScreen) Sdl_AwaitWindowFrame(500);
  g_window.framedBeforeFullScreen = false;
}

void Window_ForgetPendingSize() {
  g_window.pendingClientWidth = g_window.pendingClientHeight = -1;
}

void Window_ForgetSavedWindowedSize() {
  g_window.savedWindowedWidth = g_window.savedWindowedHeight = -1;
}

bool Window_IsVisible() {
  return !g_window.created || Sdl_IsVisible();
}

void Window_BringToFront() {
  if (g_window.created) Sdl_RaiseMainWindow();
}

void Window_Focus() {
  if (g_window.created) Sdl_FocusMainWindow();
}

void Window_SetCaption(const char* text) {
  g_window.caption = text != nullptr ? text : "";
  Sdl_SetTitle(g_window.caption.c_str());
}

void Window_SetFullscreen(bool on) {
  DisplayState& display = Display_State();
  if (on == display.fullScreenRequested) return;
  // The size to go back to is the window's. A size still saved means the display has not been
  // back to a window since: switched off and on again before the way back ran, the back
  // buffer may still be the screen's, and the size saved on the way in is the one to keep.
  const bool saved = g_window.savedWindowedWidth > 0 && g_window.savedWindowedHeight > 0;
  if (on && !saved) {
    g_window.savedWindowedWidth = display.backBufferWidth;
    g_window.savedWindowedHeight = display.backBufferHeight;
  }
  display.fullScreenRequested = on;
  g_window.resetCountdown = 10;
}

void Window_SetSizeLimits(int32_t minWidth, int32_t maxWidth, int32_t minHeight,
                          int32_t maxHeight) {
  g_window.minWidth = minWidth;
  g_window.maxWidth = maxWidth;
  g_window.minHeight = minHeight;
  g_window.maxHeight = maxHeight;
  Sdl_SetSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
}

void Window_SetCursor(int32_t constant) {
  g_window.cursorConstant = constant;
  int32_t shape;
  switch (constant) {
    case 0:
    case -2:
      shape = kSdlCursorArrow;
      break;
    case -1:
    case -5:
      shape = kSdlCursorNone;
      break;
    case -3:
      shape = kSdlCursorCross;
      break;
    case -4:
      shape = kSdlCursorIBeam;
      break;
    case -6:
      shape = kSdlCursorSizeNESW;
      break;
    case -7:
      shape = kSdlCursorSizeNS;
      break;
    case -8:
      shape = kSdlCursorSizeNWSE;
      break;
    case -9:
      shape = kSdlCursorSizeWE;
      break;
    case -10:
      shape = kSdlCursorUpArrow;
      break;
    case -11:
      shape = kSdlCursorWait;
      break;
    case -12:
    case -21:
      shape = kSdlCursorHand;
      break;
    case -13:
    case -14:
    case -15:
    case -16:
    case -17:
    case -18:
      shape = kSdlCursorNo;
      break;
    case -19:
      shape = kSdlCursorAppStarting;
      break;
    case -20:
      shape = kSdlCursorHelp;
      break;
    case -22:
      shape = kSdlCursorSizeAll;
      break;
    default:
      return;
  }
  if (!g_GameOptions.showCursor) return;
  g_window.currentCursor = shape;
  ShowCursorShape(shape);
}

void Window_SetColour(uint32_t colour) {
  g_window.colour = colour | 0xFF000000u;
}

uint32_t Window_GetColour() {
  return g_window.colour & 0x00FFFFFFu;
}

void Window_SetPosition(int32_t x, int32_t y) {
  if (Display_State().fullScreenRequested) return;
  // SDL places the client area itself, so the border arithmetic comes out at (x, y).
  Sdl_SetClientPosition(x, y);
}

void Window_SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  g_window.pendingClientWidth = width;
  g_window.pendingClientHeight = height;
  // While the window is full screen no request can reach it, and the switch back, already
  // armed, applies the pending size. A game that asks every frame for a size the full-screen
  // window does not have would otherwise push that switch back for good.
  const DisplayState& display = Display_State();
  if ((width == g_window.clientWidth && height == g_window.clientHeight) ||
      display.fullScreenRequested || display.fullScreenActive) {
    return;
  }
  // A reset due this frame, or one already further off, keeps its countdown.
  if (g_window.resetCountdown == 1 || g_window.resetCountdown > 10) return;
  g_window.resetCountdown = 10;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height);
  g_window.resizedByUser = true;
}

void Window_Center() {
  if (Display_State().fullScreenRequested) return;
  const std::vector<SdlDisplayBounds> displays = Sdl_GetDisplayBounds();
  if (displays.empty()) return;
  int32_t left, top, right, bottom;
  Sdl_GetBorders(&left, &top, &right, &bottom);
  int32_t cw, ch;
  Sdl_GetClientSize(&cw, &ch);
  const int32_t outerWidth = cw + left + right;
  const int32_t outerHeight = ch + top + bottom;
  const SdlDisplayBounds& d = displays[0];
  const int32_t outerX = d.left + (d.right - d.left - outerWidth) / 2;
  const int32_t outerY = d.top + (d.bottom - d.top - outerHeight) / 2;
  Sdl_SetClientPosition(outerX + left, outerY + top);
}

void Window_GetPosition(int32_t* x, int32_t* y) {
  Sdl_GetClientPosition(x, y);
}

int32_t Window_GetClientWidth() {
  int32_t w = 0, h = 0;
  Sdl_GetClientSize(&w, &h);
  return w;
}

int32_t Window_GetClientHeight() {
  int32_t w = 0, h = 0;
  Sdl_GetClientSize(&w, &h);
  return h;
}

void Window_SetMousePos(int32_t x, int32_t y) {
  if (!g_window.focus) return;
  Sdl_WarpMouse(x, y);
}

bool Window_HasFocus() {
  return Sdl_HasKeyboardFocus();
}

void Window_LimitChanged() {}

void Window_SetLimit(int32_t which, int32_t value) {
  int32_t* fields[4] = {&g_window.minWidth, &g_window.maxWidth, &g_window.minHeight,
                        &g_window.maxHeight};
  if (which < 0 || which > 3) return;
  *fields[which] = value;
  Sdl_SetSizeLimits(g_window.minWidth, g_window.minHeight, g_window.maxWidth,
                    g_window.maxHeight);
  Window_LimitChanged();
}

int32_t Window_GetDefaultWidth() {
  return g_window.defaultWidth;
}

int32_t Window_GetDefaultHeight() {
  return g_window.defaultHeight;
}

DisplayRect AppSurface_GetDisplayRect() {
  const DisplayState& d = Display_State();
  DisplayRect r;
  r.right = d.backBufferWidth;
  r.bottom = d.backBufferHeight;
  if (!d.keepAspect || !d.appSurfaceActive || d.appSurfaceWidth <= 0 || d.appSurfaceHeight <= 0) {
    return r;
  }
  const float aw = static_cast<float>(d.appSurfaceWidth);
  const float ah = static_cast<float>(d.appSurfaceHeight);
  const float w = static_cast<float>(d.backBufferWidth);
  const float h = static_cast<float>(d.backBufferHeight);
  if (h > w / (aw / ah)) {
    const float shown = ah / aw * w;
    r.offsetY = static_cast<int32_t>((h - shown) * 0.5f);
    r.right = static_cast<int32_t>(w);
    r.bottom = static_cast<int32_t>(static_cast<float>(r.offsetY) + shown);
  } else {
    const float shown = h * aw / ah;
    r.offsetX = static_cast<int32_t>((w - shown) * 0.5f);
    r.right = static_cast<int32_t>(static_cast<float>(r.offsetX) + shown);
    r.bottom = static_cast<int32_t>(h);
  }
  return r;
}

bool Window_ShowMessageBox(const char* text) {
  if (!g_window.created || g_Switches.headless || !g_Switches.showErrorDialogs ||
      !Sdl_CanShowMessageBox()) {
    return false;
  }
  return Sdl_ShowMessageBox(g_window.caption.c_str(), text) != 0;
}

void Posix_SetMainThread() {
  g_mainThread = std::this_thread::get_id();
}

void Posix_PostQuit() {
  g_quitPosted = true;
}

void Posix_PumpMessages() {
  if (std::this_thread::get_id() != g_mainThread) return;
  for (;;) {
    if (g_quitPosted.exchange(false)) {
      g_Runner.running = false;
      g_Runner.quitReceived = true;
      return;
    }
    if (!Sdl_DispatchNextEvent(Window_Proc)) return;
  }
}

void Window_ResetProcessState() {
  Window_Destroy();
  g_window = WindowState{};
  Display_ResetState();
  Posix_SetMainThread();
}

void Display_GetDPI(int32_t* x, int32_t* y) {
  Sdl_GetDisplayDpi(x, y);
}
