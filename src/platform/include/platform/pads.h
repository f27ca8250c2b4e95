// The gamepad device layer: controllers in the XInput role (slots 0..3) and joystick-API devices
// (slots 4..11) as the gamepad module reads them. Pads_Sdl is the SDL2 back end; tests may install
// their own through the gamepad module.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One XInput-role reading, in the Windows API's units.
struct PadXState {
  uint16_t buttons = 0;  // bit 0 up, 1 down, 2 left, 3 right, 4 start, 5 back, 6/7 sticks,
                         // 8/9 shoulders, 12 A, 13 B, 14 X, 15 Y
  uint8_t leftTrigger = 0, rightTrigger = 0;  // 0..255
  int32_t lx = 0, ly = 0, rx = 0, ry = 0;     // -32768..32768, y positive upward
};

// One attached joystick-API device, as listed.
struct PadJoyInfo {
  int64_t instance = 0;        // unique while the device stays attached
  uint8_t productGuid[16] = {};  // {vid, pid little-endian, six zeros, "PIDVID"}
  std::string name;
};

// The input-lost result code the lost-device log line reports.
inline constexpr uint32_t kPadInputLost = 0x8007001Eu;

class PadBackend {
 public:
  virtual ~PadBackend() = default;
  // XInput role. Start loads it (false: unavailable); user is 0..3.
  virtual bool XStart() = 0;
  virtual void XStop() = 0;
  // False when no controller answers for the user; a new XInput-type device takes the first user
  // that asks while it is unassigned.
  virtual bool XGetState(int user, PadXState* out) = 0;
  virtual void XSetState(int user, uint16_t leftMotor, uint16_t rightMotor) = 0;
  // The capability subtype (1 gamepad), or -1 when the query fails.
  virtual int XSubtype(int user) = 0;

  // Joystick role. Start false: the library is missing.
  virtual bool JStart() = 0;
  virtual void JStop() = 0;
  // Latches the devices' current values.
  virtual void Update() = 0;
  // False when the device list cannot be read; otherwise the attached devices that are not
  // XInput-role ones, in the layer's order.
  virtual bool JEnumerate(std::vector<PadJoyInfo>* out) = 0;
  // Opens a listed device and reports its counts; false when it cannot be set up.
  virtual bool JOpen(int64_t instance, int32_t* buttons, int32_t* axes, int32_t* hats) = 0;
  // Reads at most the given counts; false when the device is gone (input lost).
  virtual bool JRead(int64_t instance, int16_t* axes, int32_t axisCount, uint8_t* buttons,
                     int32_t buttonCount, uint8_t* hats, int32_t hatCount) = 0;
  virtual void JClose(int64_t instance) = 0;

  // Legacy joysticks 0 and 1: position 0..65535 and buttons 1..8 as bits 0..7.
  virtual bool LegacyRead(int joystick, uint32_t* x, uint32_t* y, uint32_t* buttons) = 0;
};

PadBackend& Pads_Sdl();
// Whether the product (vendor, product) is one the XInput role takes.
bool Pads_IsXInputProduct(uint16_t vendor, uint16_t product);

// A device layer for tests: what it answers is set through its fields, and the vibration it
// was sent is recorded.
class FakePads final : public PadBackend {
 public:
  bool xAvailable = true;          // XStart succeeds
  bool jAvailable = true;          // JStart succeeds
  bool enumerateFails = false;     // JEnumerate fails
  bool xConnected[4] = {};         // users that answer
  PadXState xState[4];             // their readings
  int xSubtype = 1;                // -1: the capability query fails
  std::vector<std::pair<uint16_t, uint16_t>> rumble[4];  // motor speeds sent, per user
  std::vector<PadJoyInfo> joysticks;  // listed devices (all of them open and read 2 buttons)

  bool XStart() override { return xAvailable; }
  void XStop() override {}
  bool XGetState(int user, PadXState* out) override {
    if (user < 0 || user >= 4 || !xConnected[user]) return false;
    *out = xState[user];
    return true;
  }
  void XSetState(int user, uint16_t l, uint16_t r) override {
    if (user >= 0 && user < 4) rumble[user].push_back({l, r});
  }
  int XSubtype(int) override { return xSubtype; }
  bool JStart() override { return jAvailable; }
  void JStop() override {}
  void Update() override {}
  bool JEnumerate(std::vector<PadJoyInfo>* out) override {
    if (enumerateFails) return false;
    *out = joysticks;
    return true;
  }
  bool JOpen(int64_t, int32_t* b, int32_t* a, int32_t* h) override {
    *b = 2;
    *a = *h = 0;
    return true;
  }
  bool JRead(int64_t instance, int16_t*, int32_t, uint8_t* b, int32_t n, uint8_t*,
             int32_t) override {
    for (const PadJoyInfo& j : joysticks)
      if (j.instance == instance) {
        for (int32_t i = 0; i < n; ++i) b[i] = 0;
        return true;
      }
    return false;
  }
  void JClose(int64_t) override {}
  bool LegacyRead(int, uint32_t*, uint32_t*, uint32_t*) override { return false; }
};
