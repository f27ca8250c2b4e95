// The SDL2 event pump: SDL events become the window messages the engine's window procedure
// reads, and SDL keys become virtual-key codes.
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/input.h"
#include "platform/window.h"

namespace {

// Virtual-key codes by SDL scancode for the keys whose code does not follow the layout.
struct ScanKey {
  SDL_Scancode scancode;
  uint32_t vk;
  bool extended;  // the key message carries the extended bit
};
constexpr ScanKey kScanKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false},
    {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, true},
    {SDL_SCANCODE_HOME, VK_HOME, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_END, VK_END, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, true},
    {SDL_SCANCODE_UP, VK_UP, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false},
    {SDL_SCANCODE_KP_CLEAR, VK_CLEAR, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, true},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, false},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, true},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_LALT, VK_MENU, false},
    {SDL_SCANCODE_RALT, VK_MENU, true},
    {SDL_SCANCODE_LGUI, VK_LWIN, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, true},
};

// The client position packed as a mouse message's lparam: signed 16-bit x low, y high.
int64_t PackPoint(int32_t x, int32_t y) {
  return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFF) |
                              ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

// Next code point of a UTF-8 text ending before `end`, advancing *p; malformed or cut bytes are
// skipped one at a time and give 0.
uint32_t NextCodePoint(const unsigned char** p, const unsigned char* end) {
  const unsigned char* s = *p;
  uint32_t c = s[0];
  int extra = c < 0x80             ? 0
              : (c & 0xE0) == 0xC0 ? 1
              : (c & 0xF0) == 0xE0 ? 2
              : (c & 0xF8) == 0xF0 ? 3
                                   : -1;
  if (extra < 0 || end - s <= extra) {
    *p = s + 1;
    return 0;
  }
  uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      *p = s + 1;
      return 0;
    }
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  *p = s + 1 + extra;
  return cp;
}

bool ForMainWindow(Uint32 windowId) {
  SDL_Window* main = Sdl_GetMainWindow();
  return main == nullptr || windowId == 0 || windowId == SDL_GetWindowID(main);
}

void DispatchKey(const SDL_KeyboardEvent& key, SdlWindowProc proc) {
  bool extended = false;
  const uint32_t vk = Sdl_VirtualKey(key.keysym.scancode, key.keysym.sym, &extended);
  if (vk == 0) return;
  const bool down = key.type == SDL_KEYDOWN;
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
  // Alt without Ctrl (not AltGr) and F10 make system keys, as the menu bar would take them.
  const bool sys = (alt && !ctrl) || vk == VK_F10;
  int64_t lparam = 1 | (int64_t{key.keysym.scancode & 0xFF} << 16);
  if (extended) lparam |= KEY_EXTENDED_BIT;
  if (down) {
    if (key.repeat != 0) lparam |= KEY_REPEAT_BIT;
    proc(sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lparam);
    // The control characters a key press types; text input never carries them.
    uint32_t ch = 0;
    if (vk == VK_BACK) ch = 8;
    if (vk == VK_TAB) ch = 9;
    if (vk == VK_RETURN) ch = 13;
    if (vk == VK_ESCAPE) ch = 27;
    if (ch != 0 && !ctrl) proc(sys ? WM_SYSCHAR : WM_CHAR, ch, lparam);
  } else {
    lparam |= KEY_REPEAT_BIT | (int64_t{1} << 31);
    proc(sys ? WM_SYSKEYUP : WM_KEYUP, vk, lparam);
  }
}

void DispatchWindowEvent(const SDL_WindowEvent& w, SdlWindowProc proc) {
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
      proc(WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      proc(WM_SIZE, Sdl_IsMaximised() ? SIZE_MAXIMIZED : SIZE_RESTORED,
           PackPoint(w.data1, w.data2));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      proc(WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED: {
      int32_t cw, ch;
      Sdl_GetClientSize(&cw, &ch);
      proc(WM_SIZE, SIZE_RESTORED, PackPoint(cw, ch));
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      proc(WM_ACTIVATEAPP, 1, 0);
      proc(WM_NCACTIVATE, 1, 0);
      proc(WM_ACTIVATE, WA_ACTIVE, 0);
      proc(WM_SETFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // SDL does not say which window took the focus: taken as another application's.
      proc(WM_NCACTIVATE, 0, 0);
      proc(WM_ACTIVATE, WA_INACTIVE, 0);
      proc(WM_ACTIVATEAPP, 0, 0);
      proc(WM_KILLFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_ENTER:
      proc(WM_SETCURSOR, 0, HTCLIENT);
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t Sdl_VirtualKey(int32_t scancode, int32_t keycode, bool* extended) {
  *extended = false;
  // Letters follow the layout, as their virtual keys do; the digit row keeps its place.
  if (keycode >= 'a' && keycode <= 'z') return static_cast<uint32_t>(keycode - 'a' + 'A');
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return static_cast<uint32_t>(scancode - SDL_SCANCODE_A + 'A');
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return static_cast<uint32_t>(scancode - SDL_SCANCODE_1 + '1');
  if (scancode == SDL_SCANCODE_0) return '0';
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return static_cast<uint32_t>(VK_F1 + (scancode - SDL_SCANCODE_F1));
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
    return static_cast<uint32_t>(VK_F1 + 12 + (scancode - SDL_SCANCODE_F13));
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
    return static_cast<uint32_t>(VK_NUMPAD0 + 1 + (scancode - SDL_SCANCODE_KP_1));
  for (const ScanKey& k : kScanKeys) {
    if (k.scancode == scancode) {
      *extended = k.extended;
      return k.vk;
    }
  }
  return 0;
}

bool Sdl_DispatchNextEvent(SdlWindowProc proc) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  SDL_Event e;
  if (SDL_PollEvent(&e) == 0) return false;
  switch (e.type) {
    case SDL_QUIT:
      proc(WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      if (ForMainWindow(e.window.windowID)) DispatchWindowEvent(e.window, proc);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (ForMainWindow(e.key.windowID)) DispatchKey(e.key, proc);
      break;
    case SDL_TEXTINPUT: {
      if (!ForMainWindow(e.text.windowID)) break;
      const auto* p = reinterpret_cast<const unsigned char*>(e.text.text);
      const unsigned char* end = p + strnlen(e.text.text, sizeof e.text.text);
      while (p < end) {
        uint32_t cp = NextCodePoint(&p, end);
        if (cp != 0) proc(WM_CHAR, cp, 0);
      }
      break;
    }
    case SDL_MOUSEMOTION:
      if (ForMainWindow(e.motion.windowID))
        proc(WM_MOUSEMOVE, 0, PackPoint(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!ForMainWindow(e.button.windowID)) break;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t message = 0;
      if (e.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      if (e.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (e.button.button == SDL_BUTTON_MIDDLE) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      if (message != 0) proc(message, 0, PackPoint(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (!ForMainWindow(e.wheel.windowID)) break;
      int32_t y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (y > 100) y = 100;
      if (y < -100) y = -100;
      const uint32_t delta = static_cast<uint32_t>(y * WHEEL_DELTA) & 0xFFFF;
      proc(WM_MOUSEWHEEL, uint64_t{delta} << 16, 0);
      break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      proc(WM_DEVICECHANGE, 7, 0);  // DBT_DEVNODES_CHANGED
      break;
    default:
      // A key injected by the game: an ordinary key message of its code (no SDL key needed).
      if (e.type != 0 && e.type == PlatformInput_InjectedEventType()) {
        const uint32_t vk = static_cast<uint32_t>(e.user.code) & 0xFF;
        const bool down = e.user.data1 != nullptr;
        proc(down ? WM_KEYDOWN : WM_KEYUP, vk,
             down ? 1 : (KEY_REPEAT_BIT | (int64_t{1} << 31) | 1));
      }
      break;
  }
  return true;
}
