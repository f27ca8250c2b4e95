// The system input queries over SDL (and the X server's key state for an unfocused window), and
// their test fake.
#include <SDL2/SDL.h>

#include <array>

#include "platform/input.h"
#include "platform/window.h"
#include "x11_keyboard.h"

namespace {

struct Fake {
  bool on = false;
  std::array<bool, 256> keys{};
  int32_t cursorX = 0, cursorY = 0;
  bool numLock = false;
  std::vector<std::pair<uint32_t, bool>> injected;
};
Fake g_fake;
uint32_t g_injectType = 0;  // registered SDL user event for injected keys

// Whether a key of the virtual key is down in an SDL-style key state (`count` entries by
// scancode). 160..165 are the left and right Shift, Ctrl and Alt, which the key table gives
// their shared codes.
bool KeyDownIn(uint32_t vk, const Uint8* state, int count) {
  auto down = [&](SDL_Scancode sc) { return static_cast<int>(sc) < count && state[sc] != 0; };
  switch (vk) {
    case VK_LSHIFT:
      return down(SDL_SCANCODE_LSHIFT);
    case VK_RSHIFT:
      return down(SDL_SCANCODE_RSHIFT);
    case VK_LCONTROL:
      return down(SDL_SCANCODE_LCTRL);
    case VK_RCONTROL:
      return down(SDL_SCANCODE_RCTRL);
    case VK_LMENU:
      return down(SDL_SCANCODE_LALT);
    case VK_RMENU:
      return down(SDL_SCANCODE_RALT);
    default:
      break;
  }
  for (int sc = 0; sc < count; ++sc) {
    if (state[sc] == 0) continue;
    bool extended = false;
    const SDL_Scancode code = static_cast<SDL_Scancode>(sc);
    if (Sdl_VirtualKey(sc, SDL_GetKeyFromScancode(code), &extended) == vk) return true;
  }
  return false;
}

}  // namespace

bool PlatformInput_KeyDown(uint32_t vk) {
  if (vk > 255) return false;
  if (g_fake.on) return g_fake.keys[vk];
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  return state != nullptr && KeyDownIn(vk, state, count);
}

bool PlatformInput_PhysicalKeyDown(uint32_t vk) {
  // With the focus SDL's state is the physical one, and costs nothing more to read.
  if (vk > 255 || g_fake.on || SDL_WasInit(SDL_INIT_VIDEO) == 0 || Sdl_HasKeyboardFocus())
    return PlatformInput_KeyDown(vk);
  Uint8 down[SDL_NUM_SCANCODES] = {};
  if (!X11_ReadKeyboard(Sdl_GetMainWindow(), down)) return PlatformInput_KeyDown(vk);
  return KeyDownIn(vk, down, SDL_NUM_SCANCODES);
}

void PlatformInput_GetCursor(int32_t* x, int32_t* y) {
  if (g_fake.on) {
    *x = g_fake.cursorX;
    *y = g_fake.cursorY;
    return;
  }
  int gx = 0, gy = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_GetGlobalMouseState(&gx, &gy);
  *x = gx;
  *y = gy;
}

bool PlatformInput_NumLock() {
  if (g_fake.on) return g_fake.numLock;
  return (SDL_GetModState() & KMOD_NUM) != 0;
}

void PlatformInput_ToggleNumLock() {
  if (g_fake.on) {
    g_fake.numLock = !g_fake.numLock;
  } else {
    SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
  }
  PlatformInput_InjectKey(VK_NUMLOCK, true);
  PlatformInput_InjectKey(VK_NUMLOCK, false);
}

void PlatformInput_InjectKey(uint32_t code, bool down) {
  if (g_fake.on) g_fake.injected.emplace_back(code & 0xFF, down);
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  if (g_injectType == 0) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type == static_cast<Uint32>(-1)) return;
    g_injectType = type;
  }
  SDL_Event e{};
  e.type = g_injectType;
  e.user.code = static_cast<Sint32>(code & 0xFF);
  e.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(down ? 1 : 0));
  SDL_PushEvent(&e);
}

uint32_t PlatformInput_InjectedEventType() {
  return g_injectType;
}

void PlatformInput_SetFake(bool on) {
  g_fake = Fake{};
  g_fake.on = on;
}
void PlatformInput_FakeSetKey(uint32_t vk, bool down) {
  if (vk < 256) g_fake.keys[vk] = down;
}
void PlatformInput_FakeSetCursor(int32_t x, int32_t y) {
  g_fake.cursorX = x;
  g_fake.cursorY = y;
}
void PlatformInput_FakeSetNumLock(bool on) {
  g_fake.numLock = on;
}
const std::vector<std::pair<uint32_t, bool>>& PlatformInput_FakeInjected() {
  return g_fake.injected;
}
