// The X keyboard read through SDL's own X connection: the server's 256 key bits, each X keycode
// turned into the SDL scancode of the same physical key through the key's XKB name.
#include "x11_keyboard.h"

#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>

#include <array>
#include <cstring>
#include <string_view>

#include "platform/dynamic_library.h"

namespace {

// libX11 is not linked: a runner without it must still start (offscreen, Wayland). Where SDL's
// x11 driver runs, SDL has already brought this library into the process, so binding to it by
// soname loads nothing and consults no search path; elsewhere there is no X keyboard to read.
constexpr char kX11Soname[] = "libX11.so.6";

// The physical keys by XKB name that no rule below covers. XKB names positions, the same in
// every keycode set (evdev, xfree86), where keycodes differ; the scancodes are those SDL gives
// the same keys, so the virtual keys come out as for SDL's own key state.
struct NamedKey {
  std::string_view name;
  SDL_Scancode scancode;
};
constexpr NamedKey kNamedKeys[] = {
    {"ESC", SDL_SCANCODE_ESCAPE},
    {"TLDE", SDL_SCANCODE_GRAVE},
    {"AE11", SDL_SCANCODE_MINUS},
    {"AE12", SDL_SCANCODE_EQUALS},
    {"AE13", SDL_SCANCODE_INTERNATIONAL3},
    {"BKSP", SDL_SCANCODE_BACKSPACE},
    {"TAB", SDL_SCANCODE_TAB},
    {"AD11", SDL_SCANCODE_LEFTBRACKET},
    {"AD12", SDL_SCANCODE_RIGHTBRACKET},
    {"BKSL", SDL_SCANCODE_BACKSLASH},
    {"RTRN", SDL_SCANCODE_RETURN},
    {"CAPS", SDL_SCANCODE_CAPSLOCK},
    {"AC10", SDL_SCANCODE_SEMICOLON},
    {"AC11", SDL_SCANCODE_APOSTROPHE},
    {"LFSH", SDL_SCANCODE_LSHIFT},
    {"LSGT", SDL_SCANCODE_NONUSBACKSLASH},
    {"AB08", SDL_SCANCODE_COMMA},
    {"AB09", SDL_SCANCODE_PERIOD},
    {"AB10", SDL_SCANCODE_SLASH},
    {"AB11", SDL_SCANCODE_INTERNATIONAL1},
    {"RTSH", SDL_SCANCODE_RSHIFT},
    {"LCTL", SDL_SCANCODE_LCTRL},
    {"LWIN", SDL_SCANCODE_LGUI},
    {"LALT", SDL_SCANCODE_LALT},
    {"SPCE", SDL_SCANCODE_SPACE},
    {"RALT", SDL_SCANCODE_RALT},
    {"RWIN", SDL_SCANCODE_RGUI},
    {"COMP", SDL_SCANCODE_APPLICATION},
    {"RCTL", SDL_SCANCODE_RCTRL},
    {"PRSC", SDL_SCANCODE_PRINTSCREEN},
    {"SCLK", SDL_SCANCODE_SCROLLLOCK},
    {"PAUS", SDL_SCANCODE_PAUSE},
    {"INS", SDL_SCANCODE_INSERT},
    {"HOME", SDL_SCANCODE_HOME},
    {"PGUP", SDL_SCANCODE_PAGEUP},
    {"DELE", SDL_SCANCODE_DELETE},
    {"END", SDL_SCANCODE_END},
    {"PGDN", SDL_SCANCODE_PAGEDOWN},
    {"UP", SDL_SCANCODE_UP},
    {"LEFT", SDL_SCANCODE_LEFT},
    {"DOWN", SDL_SCANCODE_DOWN},
    {"RGHT", SDL_SCANCODE_RIGHT},
    {"NMLK", SDL_SCANCODE_NUMLOCKCLEAR},
    {"KPDV", SDL_SCANCODE_KP_DIVIDE},
    {"KPMU", SDL_SCANCODE_KP_MULTIPLY},
    {"KPSU", SDL_SCANCODE_KP_MINUS},
    {"KPAD", SDL_SCANCODE_KP_PLUS},
    {"KPEN", SDL_SCANCODE_KP_ENTER},
    {"KPDL", SDL_SCANCODE_KP_PERIOD},
    {"KP0", SDL_SCANCODE_KP_0},
};

// The keys of the main block's four rows that run in order (AE01 is 1, AD01 Q, AC01 A, AB01 Z),
// by row letter; the rows' other keys are in the table above.
constexpr struct {
  char row;
  std::string_view keys;
} kRows[] = {{'E', "1234567890"}, {'D', "QWERTYUIOP"}, {'C', "ASDFGHJKL"}, {'B', "ZXCVBNM"}};

SDL_Scancode ScancodeOfCharacter(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'A'));
  if (c == '0') return SDL_SCANCODE_0;
  return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
}

// The number of a name's two-digit tail ("AE01", "FK12"), 0 when it has none.
int TwoDigits(std::string_view name) {
  if (name.size() != 4 || name[2] < '0' || name[2] > '9' || name[3] < '0' || name[3] > '9')
    return 0;
  return (name[2] - '0') * 10 + (name[3] - '0');
}

// The SDL scancode of the key an XKB name gives (at most 4 characters, not terminated);
// unknown for keys the engine has no code for.
SDL_Scancode ScancodeOfName(const char* xkbName) {
  const std::string_view name(xkbName, strnlen(xkbName, XkbKeyNameLength));
  const int n = TwoDigits(name);
  if (name.starts_with("FK") && n >= 1 && n <= 24)
    return static_cast<SDL_Scancode>(n <= 12 ? SDL_SCANCODE_F1 + (n - 1)
                                             : SDL_SCANCODE_F13 + (n - 13));
  if (name.size() == 3 && name.starts_with("KP") && name[2] >= '1' && name[2] <= '9')
    return static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + (name[2] - '1'));
  if (name[0] == 'A' && n >= 1)
    for (const auto& r : kRows)
      if (name[1] == r.row && n <= static_cast<int>(r.keys.size()))
        return ScancodeOfCharacter(r.keys[static_cast<size_t>(n - 1)]);
  for (const NamedKey& k : kNamedKeys)
    if (k.name == name) return k.scancode;
  return SDL_SCANCODE_UNKNOWN;
}

// Invariant: `ready` only with every entry point set and `library` held; `scancodes` is the
// table of `display`, the connection it was read from (also after a failed read, so a server
// without key names is not asked again on every query).
struct X11Keyboard {
  Display* display = nullptr;         // the connection last bound to (null: none)
  bool ready = false;                 // the table and entry points can be used
  PlatformLibrary library = nullptr;  // our reference to the process's libX11 while bound
  decltype(&XQueryKeymap) queryKeymap = nullptr;
  std::array<SDL_Scancode, 256> scancodes{};  // by X keycode; unknown for keys without a code
};
X11Keyboard g_x11;

template <typename Fn>
Fn Symbol(const char* name) {
  return reinterpret_cast<Fn>(PlatformLibrary_Symbol(g_x11.library, name));
}

// Reads the display's keycode table from its key names and aliases; false when the server has
// no names to give (no keyboard extension).
bool ReadKeyNames(Display* display) {
  const auto getMap = Symbol<decltype(&XkbGetMap)>("XkbGetMap");
  const auto getNames = Symbol<decltype(&XkbGetNames)>("XkbGetNames");
  const auto freeKeyboard = Symbol<decltype(&XkbFreeKeyboard)>("XkbFreeKeyboard");
  if (getMap == nullptr || getNames == nullptr || freeKeyboard == nullptr) return false;
  XkbDescPtr desc = getMap(display, 0, XkbUseCoreKbd);
  if (desc == nullptr) return false;
  const bool named = getNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, desc) == Success &&
                     desc->names != nullptr && desc->names->keys != nullptr;
  if (named) {
    const XkbNamesRec& names = *desc->names;
    const int aliases = names.key_aliases != nullptr ? names.num_key_aliases : 0;
    for (int kc = desc->min_key_code; kc <= desc->max_key_code; ++kc) {
      const char* real = names.keys[kc].name;
      SDL_Scancode sc = ScancodeOfName(real);
      // Another keycode set may name the key by an alias only (xfree86's MENU is evdev's COMP).
      for (int a = 0; a < aliases && sc == SDL_SCANCODE_UNKNOWN; ++a)
        if (strncmp(names.key_aliases[a].real, real, XkbKeyNameLength) == 0)
          sc = ScancodeOfName(names.key_aliases[a].alias);
      g_x11.scancodes[static_cast<size_t>(kc)] = sc;
    }
  }
  freeKeyboard(desc, XkbAllComponentsMask, True);
  return named;
}

// Binds to the display once: the library, its entry points and the keycode table.
bool Bind(Display* display) {
  if (display == g_x11.display) return g_x11.ready;
  X11_ForgetKeyboard();
  g_x11.display = display;
  g_x11.library = PlatformLibrary_OpenLoaded(kX11Soname);
  if (g_x11.library == nullptr) return false;
  g_x11.queryKeymap = Symbol<decltype(&XQueryKeymap)>("XQueryKeymap");
  g_x11.ready = g_x11.queryKeymap != nullptr && ReadKeyNames(display);
  return g_x11.ready;
}

}  // namespace

bool X11_ReadKeyboard(SDL_Window* window, uint8_t (&down)[SDL_NUM_SCANCODES]) {
  // Other drivers are not asked for window information they may not have: SDL would record
  // an error for it on every query.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (window == nullptr || driver == nullptr || strcmp(driver, "x11") != 0) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr || !Bind(info.info.x11.display))
    return false;
  char keys[32] = {};
  g_x11.queryKeymap(g_x11.display, keys);
  for (size_t kc = 0; kc < g_x11.scancodes.size(); ++kc) {
    const SDL_Scancode sc = g_x11.scancodes[kc];
    if (sc != SDL_SCANCODE_UNKNOWN && ((static_cast<unsigned char>(keys[kc / 8]) >> (kc % 8)) & 1))
      down[sc] = 1;
  }
  return true;
}

void X11_ForgetKeyboard() {
  PlatformLibrary_Close(g_x11.library);
  g_x11 = X11Keyboard{};
}
