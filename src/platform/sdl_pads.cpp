// The SDL2 gamepad device layer: the game-controller API plays the XInput role, the joystick API
// the joystick-API pads and the legacy joysticks.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/pads.h"

namespace {

class SdlPads final : public PadBackend {
 public:
  bool XStart() override {
    if (xStarted_) return true;
    AllowBackground();
    xStarted_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return xStarted_;
  }
  void XStop() override {
    if (!xStarted_) return;
    for (SDL_GameController*& c : users_) {
      if (c != nullptr) SDL_GameControllerClose(c);
      c = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    xStarted_ = false;
  }

  bool XGetState(int user, PadXState* out) override {
    if (!xStarted_ || user < 0 || user >= 4) return false;
    SDL_GameController*& c = users_[user];
    if (c != nullptr && !SDL_GameControllerGetAttached(c)) {
      SDL_GameControllerClose(c);
      c = nullptr;
      return false;
    }
    if (c == nullptr && (c = OpenFreeController()) == nullptr) return false;
    static constexpr struct {
      SDL_GameControllerButton button;
      int bit;
    } kBits[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, 0},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
                 {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2},    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 3},
                 {SDL_CONTROLLER_BUTTON_START, 4},        {SDL_CONTROLLER_BUTTON_BACK, 5},
                 {SDL_CONTROLLER_BUTTON_LEFTSTICK, 6},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 7},
                 {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9},
                 {SDL_CONTROLLER_BUTTON_A, 12},           {SDL_CONTROLLER_BUTTON_B, 13},
                 {SDL_CONTROLLER_BUTTON_X, 14},           {SDL_CONTROLLER_BUTTON_Y, 15}};
    PadXState s;
    for (const auto& b : kBits)
      if (SDL_GameControllerGetButton(c, b.button)) s.buttons |= uint16_t(1u << b.bit);
    s.leftTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    s.rightTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    s.lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    // SDL's y grows downward; the XInput role's grows upward.
    s.ly = -int32_t{SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY)};
    s.rx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    s.ry = -int32_t{SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY)};
    *out = s;
    return true;
  }
  void XSetState(int user, uint16_t left, uint16_t right) override {
    if (user >= 0 && user < 4 && users_[user] != nullptr)
      SDL_GameControllerRumble(users_[user], left, right, 0);
  }
  int XSubtype(int user) override {
    return user >= 0 && user < 4 && users_[user] != nullptr ? 1 : -1;
  }

  bool JStart() override {
    if (jStarted_) return true;
    AllowBackground();
    jStarted_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return jStarted_;
  }
  void JStop() override {
    if (!jStarted_) return;
    for (auto& [id, j] : open_) SDL_JoystickClose(j);
    open_.clear();
    for (SDL_Joystick*& j : legacy_) {
      if (j != nullptr) SDL_JoystickClose(j);
      j = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    jStarted_ = false;
  }
  void Update() override {
    if (jStarted_ || xStarted_) SDL_JoystickUpdate();
  }
  bool JEnumerate(std::vector<PadJoyInfo>* out) override {
    out->clear();
    if (!jStarted_) return false;
    const int n = SDL_NumJoysticks();
    if (n < 0) return false;
    for (int i = 0; i < n; ++i) {
      const uint16_t vid = SDL_JoystickGetDeviceVendor(i), pid = SDL_JoystickGetDeviceProduct(i);
      if (IsXInputIndex(i, vid, pid)) continue;
      PadJoyInfo info;
      info.instance = SDL_JoystickGetDeviceInstanceID(i);
      if (info.instance < 0) continue;
      ProductGuid(vid, pid, info.productGuid);
      const char* name = SDL_JoystickNameForIndex(i);
      info.name = name != nullptr ? name : "";
      out->push_back(std::move(info));
    }
    return true;
  }
  bool JOpen(int64_t instance, int32_t* buttons, int32_t* axes, int32_t* hats) override {
    SDL_Joystick* j = Find(instance);
    if (j == nullptr) {
      const int index = IndexOf(instance);
      if (index < 0 || (j = SDL_JoystickOpen(index)) == nullptr) return false;
      open_[instance] = j;
    }
    *buttons = std::max(0, SDL_JoystickNumButtons(j));
    *axes = std::max(0, SDL_JoystickNumAxes(j));
    *hats = std::max(0, SDL_JoystickNumHats(j));
    return true;
  }
  bool JRead(int64_t instance, int16_t* axes, int32_t axisCount, uint8_t* buttons,
             int32_t buttonCount, uint8_t* hats, int32_t hatCount) override {
    SDL_Joystick* j = Find(instance);
    if (j == nullptr || !SDL_JoystickGetAttached(j)) return false;
    for (int32_t i = 0; i < axisCount; ++i) axes[i] = SDL_JoystickGetAxis(j, i);
    for (int32_t i = 0; i < buttonCount; ++i) buttons[i] = SDL_JoystickGetButton(j, i);
    // SDL's hat bits are the engine's: 1 up, 2 right, 4 down, 8 left.
    for (int32_t i = 0; i < hatCount; ++i) hats[i] = SDL_JoystickGetHat(j, i);
    return true;
  }
  void JClose(int64_t instance) override {
    auto it = open_.find(instance);
    if (it == open_.end()) return;
    SDL_JoystickClose(it->second);
    open_.erase(it);
  }

  bool LegacyRead(int joystick, uint32_t* x, uint32_t* y, uint32_t* buttons) override {
    if (!jStarted_ || joystick < 0 || joystick > 1) return false;
    SDL_Joystick*& j = legacy_[joystick];
    if (j != nullptr && !SDL_JoystickGetAttached(j)) {
      SDL_JoystickClose(j);
      j = nullptr;
    }
    if (j == nullptr) {
      if (joystick >= SDL_NumJoysticks() || (j = SDL_JoystickOpen(joystick)) == nullptr)
        return false;
    }
    *x = uint32_t(SDL_JoystickGetAxis(j, 0) + 32768);
    *y = uint32_t(SDL_JoystickGetAxis(j, 1) + 32768);
    *buttons = 0;
    for (int b = 0; b < 8; ++b)
      if (SDL_JoystickGetButton(j, b)) *buttons |= 1u << b;
    return true;
  }

 private:
  static void AllowBackground() {
    // Without it SDL drops joystick input while no window of ours has focus (always the case on
    // the offscreen driver); the gamepad module gates the XInput role on focus itself.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  }
  static uint8_t Trigger(int16_t v) {
    return static_cast<uint8_t>(std::clamp<int32_t>(v, 0, 32767) * 255 / 32767);
  }
  static void ProductGuid(uint16_t vid, uint16_t pid, uint8_t out[16]) {
    std::memset(out, 0, 16);
    out[0] = uint8_t(vid);
    out[1] = uint8_t(vid >> 8);
    out[2] = uint8_t(pid);
    out[3] = uint8_t(pid >> 8);
    std::memcpy(out + 10, "PIDVID", 6);
  }
  static bool IsXInputIndex(int index, uint16_t vid, uint16_t pid) {
    if (Pads_IsXInputProduct(vid, pid)) return true;
    if (!SDL_IsGameController(index)) return false;
    const SDL_GameControllerType t = SDL_GameControllerTypeForIndex(index);
    return t == SDL_CONTROLLER_TYPE_XBOX360 || t == SDL_CONTROLLER_TYPE_XBOXONE;
  }
  static int IndexOf(int64_t instance) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
    return -1;
  }
  SDL_Joystick* Find(int64_t instance) const {
    auto it = open_.find(instance);
    return it != open_.end() ? it->second : nullptr;
  }
  // The first attached XInput-type controller that no user holds.
  SDL_GameController* OpenFreeController() {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
      if (!IsXInputIndex(i, SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i)) ||
          !SDL_IsGameController(i))
        continue;
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      bool held = false;
      for (SDL_GameController* c : users_)
        if (c != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id)
          held = true;
      if (!held) return SDL_GameControllerOpen(i);
    }
    return nullptr;
  }

  bool xStarted_ = false;                     // game-controller subsystem up
  bool jStarted_ = false;                     // joystick subsystem up
  SDL_GameController* users_[4] = {};         // the XInput role's four users
  std::map<int64_t, SDL_Joystick*> open_;     // joystick-API devices by instance id
  SDL_Joystick* legacy_[2] = {};              // legacy joysticks 0 and 1
};

}  // namespace

bool Pads_IsXInputProduct(uint16_t vendor, uint16_t product) {
  return (vendor == 0x28DE && product == 0x11FF) || (vendor == 0x045E && product == 0x02A1) ||
         (vendor == 0x045E && product == 0x028E);
}

PadBackend& Pads_Sdl() {
  static SdlPads pads;
  return pads;
}
