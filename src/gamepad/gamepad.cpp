// Pads, the slot array, the XInput-role update and rescan, connection events and the legacy
// joystick events.
#include "gamepad/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "gamepad_internal.h"
#include "input/events.h"
#include "platform/pads.h"

namespace {

GamepadState g_state;
GamepadHooks g_hooks;
std::vector<GamepadPosted> g_posted;

void Post(const char* type, int32_t pad) {
  if (g_hooks.postEvent != nullptr) {
    g_hooks.postEvent(type, pad);
  } else {
    g_posted.push_back({type, pad});
  }
}

}  // namespace

GamepadState& Gamepad_State() {
  return g_state;
}
GamepadHooks& Gamepad_Hooks() {
  return g_hooks;
}
std::vector<GamepadPosted>& Gamepad_PostedEvents() {
  return g_posted;
}
bool Gamepad_FeatureOn() {
  return ((g_hooks.featureMask != nullptr ? g_hooks.featureMask() : ~uint64_t{0}) >> 2 & 1) != 0;
}

// ---- CGamepad

CGamepad::CGamepad(int32_t buttonCapacity, int32_t axisCapacity) {
  Resize(buttonCapacity, axisCapacity, 0);
}
CGamepad::~CGamepad() = default;

void CGamepad::SetConnected(bool c) {
  if (c != connected) {
    connected = c;
    Post(c ? "gamepad discovered" : "gamepad lost", slot);
  }
  if (!connected) {
    std::fill(buttons.begin(), buttons.end(), 0.0f);
    std::fill(prevButtons.begin(), prevButtons.end(), 0.0f);
    std::fill(axes.begin(), axes.end(), 0.0f);
    std::fill(prevAxes.begin(), prevAxes.end(), 0.0f);
    std::fill(hats.begin(), hats.end(), 0);
    std::fill(prevHats.begin(), prevHats.end(), 0);
  }
}

void CGamepad::SetDescription(const char* text) {
  if (text == nullptr) return;
  description.assign(text, strnlen(text, 511));
}

void CGamepad::SetValues(const float* b, const float* a, const int32_t* h) {
  prevButtons = buttons;
  prevAxes = axes;
  prevHats = hats;
  if (b != nullptr) std::copy(b, b + buttonCount, buttons.begin());
  if (a != nullptr) std::copy(a, a + axisCount, axes.begin());
  if (h != nullptr) std::copy(h, h + hatCount, hats.begin());
}

void CGamepad::Resize(int32_t b, int32_t a, int32_t h) {
  buttonCount = std::max(0, b);
  axisCount = std::max(0, a);
  hatCount = std::max(0, h);
  buttons.resize(buttonCount);
  prevButtons.resize(buttonCount);
  axes.resize(axisCount);
  prevAxes.resize(axisCount);
  hats.resize(hatCount);
  prevHats.resize(hatCount);
}

// An axis index outside the axis count reads 0: codes come from scripts.
float CGamepad::AxisAsButton(int32_t code, const std::vector<float>& values) const {
  int32_t index = code & ~(kPadAxisFlag | kPadIgnored);
  const bool negative = (index & kPadNegative) != 0;
  index &= ~kPadNegative;
  if (index < 0 || index >= axisCount) return 0.0f;
  const float v = values[index];
  if (negative) return v < -deadZone ? std::fabs(v) : 0.0f;
  return v > deadZone ? v : 0.0f;
}

bool CGamepad::ButtonValues(int32_t code, float* c, float* p) const {
  if (code < 0) return false;
  if (code & kPadAxisFlag) {
    *c = AxisAsButton(code, axes);
    *p = AxisAsButton(code, prevAxes);
    return true;
  }
  if (code >= buttonCount) return false;
  *c = buttons[code];
  *p = prevButtons[code];
  return true;
}

bool CGamepad::ButtonHeld(int32_t code) const {
  float c, p;
  return ButtonValues(code, &c, &p) && c >= threshold;
}
bool CGamepad::ButtonPressed(int32_t code) const {
  float c, p;
  return ButtonValues(code, &c, &p) && c >= threshold && p < threshold;
}
bool CGamepad::ButtonReleased(int32_t code) const {
  float c, p;
  return ButtonValues(code, &c, &p) && c < threshold && p >= threshold;
}
float CGamepad::ButtonValue(int32_t code) const {
  float c, p;
  return ButtonValues(code, &c, &p) ? c : 0.0f;
}

float CGamepad::AxisValue(int32_t code) const {
  if (code < 0) return 0.0f;
  if (code & kPadAxisFlag) {
    const int32_t b = code & ~kPadAxisFlag;
    return b < buttonCount ? buttons[b] : 0.0f;
  }
  float s = 1.0f;
  if (code & kPadInvert) {
    s = -1.0f;
    code &= ~kPadInvert;
  }
  if (code >= axisCount) return 0.0f;
  const float v = axes[code];
  const float d = deadZone;
  if (d <= 0.0f) return s * v;
  if (std::fabs(v) < d) return 0.0f;
  const float sign = v >= 0.0f ? 1.0f : -1.0f;
  if (d >= 1.0f) return s * sign;
  return s * sign * (std::fabs(v) - d) / (1.0f - d);
}

void CGamepad::SetVibration(float left, float right) {
  vibrationLeft = std::clamp(left, 0.0f, 1.0f);
  vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

void CGamepad::SetGUID(const uint8_t guid[16]) {
  ownMapping_.reset();
  guidText = Mapping_GuidText(guid);
  mapping = Mapping_Find(guid);
}

void CGamepad::SetMapping(const char* text) {
  ownMapping_.reset();
  if (text != nullptr) ownMapping_ = Mapping_Parse(text, std::strlen(text));
  mapping = ownMapping_.get();
}

void CGamepad::ClearMapping() {
  ownMapping_.reset();
  mapping = nullptr;
}

std::string CGamepad::GetMappingString(bool* has) const {
  *has = mapping != nullptr;
  return mapping != nullptr ? Mapping_ToString(*mapping) : std::string();
}

// ---- Slots

void Gamepad_SetBackend(PadBackend* backend) {
  g_state.backend = backend;
}
PadBackend& Gamepad_Backend() {
  return g_state.backend != nullptr ? *g_state.backend : Pads_Sdl();
}
void Gamepad_SetDirectInputOff(bool off) {
  g_state.directInputOff = off;
}
bool Gamepad_DirectInputOff() {
  return g_state.directInputOff;
}

void Gamepad_SetSlotCount(int32_t count) {
  DebugConsole->Print("Attempting to set gamepadcount to %d\n", count);
  g_state.slots.resize(std::max(0, count), nullptr);
}
int32_t Gamepad_SlotCount() {
  return static_cast<int32_t>(g_state.slots.size());
}
CGamepad* Gamepad_Get(int32_t slot) {
  return slot >= 0 && slot < Gamepad_SlotCount() ? g_state.slots[slot] : nullptr;
}

void DInput_BindSlots(int32_t n);  // dinput.cpp

void Gamepad_InitSlots(int32_t n) {
  Gamepad_SetSlotCount(n + 4);
  for (int32_t i = 0; i < 4; ++i) {
    g_state.xinputPads[i] = std::make_unique<CGamepad>(16, 4);
    g_state.xinputPads[i]->slot = i;
    g_state.slots[i] = g_state.xinputPads[i].get();
  }
  if (!g_state.directInputOff) DInput_BindSlots(n);
  if (g_state.xinputLoaded && Gamepad_FeatureOn()) Gamepad_XInputRescan();
}

namespace {

void XInputUpdatePad(int32_t slot, CGamepad& pad, const PadXState& s) {
  float b[16];
  for (int i = 0; i < 16; ++i) b[i] = (s.buttons >> i & 1) ? 1.0f : 0.0f;
  b[10] = s.leftTrigger / 256.0f;
  b[11] = s.rightTrigger / 256.0f;
  const float a[4] = {s.lx / 32768.0f, s.ly / 32768.0f, s.rx / 32768.0f, s.ry / 32768.0f};
  pad.SetValues(b, a, nullptr);
  Gamepad_Backend().XSetState(slot, static_cast<uint16_t>(pad.vibrationLeft * 65535.0f),
                              static_cast<uint16_t>(pad.vibrationRight * 65535.0f));
}

const char* XInputDescription(int subtype) {
  switch (subtype) {
    case 1: return "XInput STANDARD GAMEPAD";
    case 2: return "XInput WHEEL";
    case 3: return "XInput ARCADE STICK";
    case 4: return "XInput FLIGHT STICK";
    case 5: return "XInput DANCE PAD";
    case 6: case 7: case 11: return "XInput GUITAR";
    case 8: return "XInput DRUM KIT";
    case 19: return "XInput ARCADE PAD";
    default: return "XInput device";
  }
}

}  // namespace

void Gamepad_Step() {
  // One update latches every device's values for both roles.
  Gamepad_Backend().Update();
  if (!g_state.directInputOff) DInput_Poll();
  if (!g_state.xinputLoaded || !Gamepad_FeatureOn()) return;
  if (g_hooks.windowActive != nullptr && !g_hooks.windowActive()) return;
  for (int32_t i = 0; i < 4 && i < Gamepad_SlotCount(); ++i) {
    CGamepad* pad = g_state.slots[i];
    if (pad == nullptr || !pad->connected) continue;
    PadXState s;
    if (!Gamepad_Backend().XGetState(i, &s)) {
      pad->description.clear();
      pad->SetConnected(false);
    } else {
      XInputUpdatePad(i, *pad, s);
    }
  }
}

void Gamepad_XInputRescan() {
  if (!g_state.xinputLoaded || !Gamepad_FeatureOn()) return;
  for (int32_t i = 0; i < 4 && i < Gamepad_SlotCount(); ++i) {
    CGamepad* pad = g_state.slots[i];
    if (pad == nullptr) continue;
    PadXState s;
    if (!Gamepad_Backend().XGetState(i, &s)) {
      if (pad->connected) pad->description.clear();
      pad->SetConnected(false);
    } else if (!pad->connected) {
      pad->SetConnected(true);
      const int subtype = Gamepad_Backend().XSubtype(i);
      if (subtype >= 0) pad->SetDescription(XInputDescription(subtype));
    }
  }
}

void Gamepad_AnnounceConnected() {
  for (int32_t i = 0; i < Gamepad_SlotCount(); ++i)
    if (g_state.slots[i] != nullptr && g_state.slots[i]->connected) Post("gamepad discovered", i);
}

int32_t Gamepad_TranslateButton(int32_t slot, int32_t b) {
  if (b < 0x8000) return b;
  if (slot >= 4) return b >= kGpFace1 && b <= kGpFace1 + 15 ? b - kGpFace1 : b;
  static constexpr int32_t kXInput[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  return b >= kGpFace1 && b <= kGpFace1 + 15 ? kXInput[b - kGpFace1] : 0;
}

int32_t Gamepad_TranslateAxis(int32_t slot, int32_t a) {
  if (a < 0x8000) return a;
  if (slot >= 4) return a >= kGpAxisLH && a <= kGpAxisLH + 3 ? a - kGpAxisLH : a;
  // XInput's vertical axes grow upward: reading them inverted makes every pad's grow downward.
  static constexpr int32_t kXInput[4] = {0, 0x8001, 2, 0x8003};
  return a >= kGpAxisLH && a <= kGpAxisLH + 3 ? kXInput[a - kGpAxisLH] : 0;
}

bool Gamepad_XInputLoad() {
  g_state.xinputLoaded = Gamepad_Backend().XStart();
  return g_state.xinputLoaded;
}
bool Gamepad_XInputAvailable() {
  return g_state.xinputLoaded;
}
void Gamepad_WarnNoXInput() {
  if (g_state.warned) return;
  g_state.warned = true;
  DebugConsole->Print("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
}

void Gamepad_Shutdown() {
  if (!g_state.directInputOff) DInput_Shutdown();
  for (auto& pad : g_state.xinputPads) pad.reset();
  g_state.slots.clear();
  DebugConsole->Print("Attempting to set gamepadcount to %d\n", 0);
  if (g_state.xinputLoaded) Gamepad_Backend().XStop();
  g_state.xinputLoaded = false;
  g_state.warned = false;
  g_state.joystickUse = -1;
  g_state.joystickFlags = 0x10000;
}

void Gamepad_OnDeviceChange() {
  Joystick_Detect();
  Gamepad_XInputRescan();
  if (!g_state.directInputOff) DInput_Rescan();
}

// ---- Legacy joystick events

namespace {

bool UsesJoystickEvents() {
  if (g_hooks.objectHasEvent == nullptr) return false;
  for (int32_t s = 16; s <= 43; ++s) {
    if (s == 20 || s == 29 || s == 30 || s == 35) continue;
    if (g_hooks.objectHasEvent(EV_MOUSE, s)) return true;
  }
  return false;
}

void Perform(int32_t subtype) {
  if (g_hooks.performEvent != nullptr) g_hooks.performEvent(EV_MOUSE, subtype);
}

void JoystickEvents(int joystick, int32_t base) {
  uint32_t x, y, buttons;
  if (!Gamepad_Backend().LegacyRead(joystick, &x, &y, &buttons)) return;
  if (x < 20000) Perform(base);
  if (x > 44000) Perform(base + 1);
  if (y < 20000) Perform(base + 2);
  if (y > 44000) Perform(base + 3);
  for (int32_t b = 1; b <= 8; ++b)
    if (buttons >> (b - 1) & 1) Perform(base + 4 + b);
}

}  // namespace

void Joystick_Detect() {
  if (g_state.joystickUse != 1) return;
  uint32_t x, y, b;
  g_state.joystickFlags &= ~3u;
  if (Gamepad_Backend().LegacyRead(0, &x, &y, &b)) g_state.joystickFlags |= 1;
  if (Gamepad_Backend().LegacyRead(1, &x, &y, &b)) g_state.joystickFlags |= 2;
}

void Joystick_Step() {
  if (g_state.directInputOff) return;
  if (g_state.joystickUse < 0) {
    g_state.joystickUse = UsesJoystickEvents() ? 1 : 0;
    // The legacy joysticks are read through the joystick layer.
    if (g_state.joystickUse == 1) Gamepad_Backend().JStart();
  }
  if (g_state.joystickUse == 0) return;
  if (g_state.joystickFlags & 0x10000) {
    g_state.joystickFlags &= ~0x10000u;
    Joystick_Detect();
  }
  if ((g_state.joystickFlags & 3) == 0) return;
  Gamepad_Backend().Update();
  if (g_state.joystickFlags & 1) JoystickEvents(0, 16);
  if (g_state.joystickFlags & 2) JoystickEvents(1, 31);
}
