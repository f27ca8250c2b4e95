// Joystick-API pads: the pool of eight pads in slots 4..11, the device list, binding devices to
// free pads, the per-step poll, the rescan on device changes and the standard layout of mapped
// pads.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/console.h"
#include "gamepad/gamepad.h"
#include "gamepad_internal.h"
#include "platform/pads.h"

namespace {

constexpr int32_t kPoolSize = 8;
constexpr int32_t kMaxButtons = 128;  // the button bytes of the device state
constexpr int32_t kMaxAxes = 8;       // six axes and two sliders
constexpr int32_t kMaxHats = 4;       // four point-of-view values

struct Device {
  PadJoyInfo info;                 // instance id, product GUID and name
  CGamepad* pad = nullptr;         // the bound pool pad, or null
  int32_t buttons = 0, axes = 0, hats = 0;  // counts, capped to the state's room
};

struct Pool {
  std::unique_ptr<CGamepad> pads[kPoolSize];  // pool pad k sits in slot 4 + k
  std::vector<CGamepad*> free;                // top is back(); starts 7..0 so pad 0 goes first
  std::vector<std::unique_ptr<Device>> devices;  // the device list, reverse layer order
  bool started = false;                       // the joystick layer is up
};
Pool g_pool;

// Opens a listed device and records its counts; false drops it.
bool Setup(Device& d) {
  int32_t b, a, h;
  if (!Gamepad_Backend().JOpen(d.info.instance, &b, &a, &h)) return false;
  d.buttons = std::min(b, kMaxButtons);
  d.axes = std::min(a, kMaxAxes);
  d.hats = std::min(h, kMaxHats);
  return true;
}

void Bind(Device& d) {
  if (g_pool.free.empty()) return;
  d.pad = g_pool.free.back();
  g_pool.free.pop_back();
  d.pad->SetGUID(d.info.productGuid);
  d.pad->SetDescription(d.pad->mapping != nullptr ? d.pad->mapping->name.c_str()
                                                  : d.info.name.c_str());
}

// The attached devices, newest listed first as a fresh list; false when the layer fails.
bool Enumerate(std::vector<std::unique_ptr<Device>>* out) {
  std::vector<PadJoyInfo> infos;
  if (!Gamepad_Backend().JEnumerate(&infos)) return false;
  out->clear();
  for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
    auto d = std::make_unique<Device>();
    d->info = std::move(*it);
    out->push_back(std::move(d));
  }
  return true;
}

void Release(Device& d) {
  Gamepad_Backend().JClose(d.info.instance);
}

float AxisFromRaw(int16_t v) {
  const long r = std::lround(v * 1000.0 / 32767.0);
  return static_cast<float>(std::clamp<long>(r, -1000, 1000)) / 1000.0f;
}

}  // namespace

void DInput_CreatePool() {
  g_pool.free.clear();
  for (int32_t k = 0; k < kPoolSize; ++k) {
    g_pool.pads[k] = std::make_unique<CGamepad>(kMaxButtons, 40);
    g_pool.pads[k]->slot = 4 + k;
  }
  for (int32_t k = kPoolSize - 1; k >= 0; --k) g_pool.free.push_back(g_pool.pads[k].get());
}

// Binds the listed devices and stores the pool pads in slots 4..4 + n - 1.
void DInput_BindSlots(int32_t n) {
  if (g_pool.pads[0] == nullptr) DInput_CreatePool();
  for (auto& d : g_pool.devices)
    if (d->pad == nullptr) Bind(*d);
  GamepadState& s = Gamepad_State();
  for (int32_t k = 0; k < n && k < kPoolSize && 4 + k < Gamepad_SlotCount(); ++k)
    s.slots[4 + k] = g_pool.pads[k].get();
}

int32_t DInput_Init() {
  if (Gamepad_DirectInputOff()) {
    Gamepad_InitSlots(0);
    return -1;
  }
  g_pool.devices.clear();
  g_pool.started = Gamepad_Backend().JStart();
  if (g_pool.started) {
    std::vector<std::unique_ptr<Device>> list;
    if (!Enumerate(&list)) {
      Gamepad_Backend().JStop();
      g_pool.started = false;
      return -1;
    }
    for (auto& d : list)
      if (Setup(*d)) g_pool.devices.push_back(std::move(d));
  }
  Gamepad_InitSlots(kPoolSize);
  return static_cast<int32_t>(g_pool.devices.size());
}

void DInput_Poll() {
  if (!g_pool.started) return;
  int16_t rawAxes[kMaxAxes];
  uint8_t rawButtons[kMaxButtons];
  uint8_t rawHats[kMaxHats];
  float buttons[kMaxButtons], axes[kMaxAxes];
  int32_t hats[kMaxHats];
  for (auto& d : g_pool.devices) {
    if (!Gamepad_Backend().JRead(d->info.instance, rawAxes, d->axes, rawButtons, d->buttons,
                                 rawHats, d->hats)) {
      if (d->pad != nullptr) d->pad->SetConnected(false);
      DebugConsole->Print("Lost device -> %s - %08x\n", d->info.name.c_str(), kPadInputLost);
      continue;
    }
    CGamepad* pad = d->pad;
    if (pad == nullptr) continue;
    for (int32_t i = 0; i < d->buttons; ++i) buttons[i] = rawButtons[i] != 0 ? 1.0f : 0.0f;
    for (int32_t i = 0; i < d->axes; ++i) axes[i] = AxisFromRaw(rawAxes[i]);
    for (int32_t i = 0; i < d->hats; ++i) hats[i] = rawHats[i] & 15;
    if (pad->mapping != nullptr) {
      DInput_ApplyMapping(*pad, buttons, d->buttons, axes, d->axes, hats, d->hats);
    } else {
      pad->Resize(d->buttons, d->axes, d->hats);
      pad->SetValues(buttons, axes, hats);
    }
    pad->SetConnected(true);
  }
}

void DInput_ApplyMapping(CGamepad& pad, const float* rawButtons, int32_t buttonCount,
                         const float* rawAxes, int32_t axisCount, const int32_t* rawHats,
                         int32_t hatCount) {
  std::vector<float> outButtons(17, 0.0f), outAxes(4, 0.0f);
  std::vector<bool> usedButton(buttonCount, false), usedAxis(axisCount, false);
  // A binding past the device's counts is unbound: it reads 0 and consumes nothing.
  auto read = [&](const MappingEntry& e, bool asButton) -> float {
    const int32_t i = e.index;
    switch (e.kind) {
      case MAPPING_AXIS:
        if (i < 0 || i >= axisCount) return 0.0f;
        if (asButton) return (rawAxes[i] + 1.0f) * 0.5f;
        usedAxis[i] = true;
        return rawAxes[i];
      case MAPPING_BUTTON:
        if (i < 0 || i >= buttonCount) return 0.0f;
        if (asButton) usedButton[i] = true;
        return rawButtons[i];
      case MAPPING_HAT:
        if (i < 0 || i >= hatCount) return 0.0f;
        return (rawHats[i] & e.mask) != 0 ? 1.0f : 0.0f;
      default:
        return 0.0f;
    }
  };
  const GamepadMapping& m = *pad.mapping;
  for (int32_t i = 0; i < 16; ++i) outButtons[i] = read(m.entries[i], true);
  outButtons[16] = read(m.entries[20], true);
  for (int32_t j = 0; j < 4; ++j) outAxes[j] = read(m.entries[16 + j], false);
  for (int32_t i = 0; i < buttonCount; ++i)
    if (!usedButton[i]) outButtons.push_back(rawButtons[i]);
  for (int32_t i = 0; i < axisCount; ++i)
    if (!usedAxis[i]) outAxes.push_back(rawAxes[i]);
  pad.Resize(static_cast<int32_t>(outButtons.size()), static_cast<int32_t>(outAxes.size()),
             pad.hatCount);
  pad.SetValues(outButtons.data(), outAxes.data(), nullptr);
}

void DInput_Rescan() {
  if (!g_pool.started) return;
  std::vector<std::unique_ptr<Device>> fresh;
  if (!Enumerate(&fresh)) return;
  std::vector<std::unique_ptr<Device>> next;
  for (auto& d : fresh) {
    auto old = std::find_if(g_pool.devices.begin(), g_pool.devices.end(), [&](const auto& o) {
      return o != nullptr && o->info.instance == d->info.instance;
    });
    if (old != g_pool.devices.end()) {
      next.push_back(std::move(*old));
    } else if (Setup(*d)) {
      Bind(*d);
      next.push_back(std::move(d));
    }
  }
  for (auto& gone : g_pool.devices) {
    if (gone == nullptr) continue;
    if (gone->pad != nullptr) {
      gone->pad->SetConnected(false);
      gone->pad->description.clear();
      g_pool.free.push_back(gone->pad);
    }
    Release(*gone);
  }
  g_pool.devices = std::move(next);
}

void DInput_Shutdown() {
  for (auto& d : g_pool.devices) Release(*d);
  g_pool.devices.clear();
  if (g_pool.started) Gamepad_Backend().JStop();
  g_pool.started = false;
  g_pool.free.clear();
  for (auto& p : g_pool.pads) p.reset();
}
