// Pads over real SDL2 virtual devices: joystick-API pads with and without mappings, the
// XInput role, connection events and the legacy joystick events.
#include <cmath>

#include "pad_fixture.h"
#include "platform/pads.h"

namespace {

using padtest::PadTest;
using padtest::Virtual;

constexpr int32_t kGpFace3 = 32771, kGpPadU = 32781, kGpShoulderLB = 32775, kGpAxisLV = 32786;

TEST_F(PadTest, MappedJoystickPad) {
  Virtual& acme = Attach("Acme", 0x0e8f, 0x0012, 12, 4, 1);
  Start();
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_is_connected", {R(4)}), 1);
  EXPECT_EQ(Text("gamepad_get_guid", {R(4)}), "8f0e1200000000000000504944564944");
  EXPECT_EQ(Text("gamepad_get_description", {R(4)}), "Acme");
  EXPECT_EQ(Real("gamepad_button_count", {R(4)}), 17);
  EXPECT_EQ(Real("gamepad_axis_count", {R(4)}), 4);
  SDL_JoystickSetVirtualButton(acme.joystick, 2, 1);
  SDL_JoystickSetVirtualHat(acme.joystick, 0, SDL_HAT_UP);
  SDL_JoystickSetVirtualAxis(acme.joystick, 2, 32767);  // righty:a2
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_button_check", {R(4), R(kGpFace3)}), 1);
  EXPECT_EQ(Real("gamepad_button_check_pressed", {R(4), R(kGpFace3)}), 1);
  EXPECT_EQ(Real("gamepad_button_check", {R(4), R(32769)}), 0);  // gp_face1 is "a": b0
  EXPECT_EQ(Real("gamepad_button_check", {R(4), R(kGpPadU)}), 1);
  EXPECT_EQ(Real("gamepad_axis_value", {R(4), R(32788)}), 1);  // gp_axisrv
  EXPECT_EQ(Real("gamepad_hat_value", {R(4), R(0)}), 0);       // a mapped pad's hats stay
  // A binding past the device's counts reads 0 and consumes nothing.
  Call("gamepad_test_mapping", {R(4), S("8f0e1200000000000000504944564944,T,a:b200,x:a77,")});
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_button_check", {R(4), R(32769)}), 0);
  EXPECT_EQ(Real("gamepad_button_count", {R(4)}), 17 + 12);
  EXPECT_EQ(Real("gamepad_axis_count", {R(4)}), 4 + 4);
  EXPECT_EQ(Text("gamepad_get_mapping", {R(4)}),
            "8f0e1200000000000000504944564944,T,platform:Windows,a:b200,x:a77,");
  Call("gamepad_remove_mapping", {R(4)});
  EXPECT_EQ(Text("gamepad_get_mapping", {R(4)}), "no mapping");
}

TEST_F(PadTest, UnmappedPadsSlotsAndLoss) {
  Virtual& first = Attach("First", 0x1234, 0x0001, 12, 4, 1);
  Attach("Second", 0x1234, 0x0002, 12, 4, 1);
  Start();
  Gamepad_Step();
  // The device list runs in reverse order: the later device binds first.
  EXPECT_EQ(Text("gamepad_get_description", {R(4)}), "Second");
  EXPECT_EQ(Text("gamepad_get_description", {R(5)}), "First");
  EXPECT_EQ(Real("gamepad_button_count", {R(5)}), 12);
  EXPECT_EQ(Real("gamepad_axis_count", {R(5)}), 4);
  EXPECT_EQ(Real("gamepad_hat_count", {R(5)}), 1);
  SDL_JoystickSetVirtualHat(first.joystick, 0, SDL_HAT_RIGHTUP);
  SDL_JoystickSetVirtualButton(first.joystick, 0, 1);
  SDL_JoystickSetVirtualAxis(first.joystick, 1, -32768);
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_hat_value", {R(5), R(0)}), 3);
  EXPECT_EQ(Real("gamepad_button_check", {R(5), R(32769)}), 1);  // raw button 0
  EXPECT_EQ(Real("gamepad_axis_value", {R(5), R(kGpAxisLV)}), -1);
  EXPECT_EQ(Real("gamepad_button_check", {R(4), R(0x1000 + 50)}), 0);  // axis 50 of 4

  // Unplugged and not yet rescanned: the lost device, logged every step, reading 0.
  Gamepad_PostedEvents().clear();
  Detach(first);
  Gamepad_Step();
  Gamepad_Step();
  const std::string line = "Lost device -> First - 8007001e\n";
  const std::string log = console_.Text();
  EXPECT_NE(log.find(line + line), std::string::npos) << log;
  EXPECT_EQ(Real("gamepad_is_connected", {R(5)}), 0);
  EXPECT_EQ(Real("gamepad_hat_value", {R(5), R(0)}), 0);
  ASSERT_EQ(Gamepad_PostedEvents().size(), 1u);
  EXPECT_EQ(Gamepad_PostedEvents()[0].type, "gamepad lost");
  EXPECT_EQ(Gamepad_PostedEvents()[0].padIndex, 5);
  // The rescan frees the pad; a third device takes it; a second rescan changes nothing.
  Gamepad_OnDeviceChange();
  EXPECT_EQ(Text("gamepad_get_description", {R(5)}), "");
  Attach("Third", 0x1234, 0x0003, 2, 2, 0);
  Gamepad_OnDeviceChange();
  Gamepad_OnDeviceChange();
  Gamepad_Step();
  EXPECT_EQ(Text("gamepad_get_description", {R(5)}), "Third");
  EXPECT_EQ(Text("gamepad_get_description", {R(4)}), "Second");
  EXPECT_EQ(Real("gamepad_is_connected", {R(6)}), 0);
}

// The XInput role: a controller SDL opens as an Xbox 360 pad.
class XInputTest : public PadTest {
 protected:
  Virtual& AttachXbox() {
    return Attach("Pad", 0x045E, 0x028E, SDL_CONTROLLER_BUTTON_MAX, SDL_CONTROLLER_AXIS_MAX, 0,
                  SDL_JOYSTICK_TYPE_GAMECONTROLLER);
  }
  CGamepad& Pad0() { return *Gamepad_Get(0); }
};

TEST_F(XInputTest, ControllerReadsInTheXInputRole) {
  bool active = true;
  static bool* s_active;
  s_active = &active;
  Gamepad_Hooks().windowActive = [] { return *s_active; };
  Virtual& x = AttachXbox();  // before start-up: the start-up rescan finds it
  Start();
  ASSERT_EQ(Real("gamepad_is_supported"), 1);
  EXPECT_EQ(Real("gamepad_get_device_count"), 12);
  ASSERT_EQ(Gamepad_PostedEvents().size(), 1u);
  EXPECT_EQ(Gamepad_PostedEvents()[0].type, "gamepad discovered");
  EXPECT_EQ(Gamepad_PostedEvents()[0].padIndex, 0);
  EXPECT_EQ(Text("gamepad_get_description", {R(0)}), "XInput STANDARD GAMEPAD");
  Gamepad_Step();
  for (int slot = 4; slot < 12; ++slot)
    EXPECT_EQ(Real("gamepad_is_connected", {R(slot)}), 0) << slot;

  SDL_JoystickSetVirtualAxis(x.joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  SDL_JoystickSetVirtualAxis(x.joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // stick up
  SDL_JoystickSetVirtualButton(x.joystick, SDL_CONTROLLER_BUTTON_X, 1);
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_button_value", {R(0), R(kGpShoulderLB)}), 0.99609375);
  EXPECT_GT(Pad0().axes[1], 0.0f);
  EXPECT_LT(Real("gamepad_axis_value", {R(0), R(kGpAxisLV)}), 0);
  EXPECT_EQ(Real("gamepad_button_check", {R(0), R(kGpFace3)}), 1);
  EXPECT_EQ(Real("gamepad_button_check", {R(0), R(14)}), 1);
  EXPECT_EQ(Text("gamepad_get_guid", {R(0)}), "none");
  EXPECT_EQ(Text("gamepad_get_mapping", {R(0)}), "no mapping");

  // Focus lost: the values freeze and the press keeps reading.
  active = false;
  SDL_JoystickSetVirtualButton(x.joystick, SDL_CONTROLLER_BUTTON_X, 0);
  Gamepad_Step();
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_button_check_pressed", {R(0), R(kGpFace3)}), 1);
  active = true;
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_button_check_released", {R(0), R(kGpFace3)}), 1);

  // A restart re-announces it; unplugging it posts the loss and it reads 0.
  Gamepad_PostedEvents().clear();
  Gamepad_AnnounceConnected();
  ASSERT_EQ(Gamepad_PostedEvents().size(), 1u);
  EXPECT_EQ(Gamepad_PostedEvents()[0].padIndex, 0);
  Detach(x);
  Gamepad_Step();
  EXPECT_EQ(Gamepad_PostedEvents().back().type, "gamepad lost");
  EXPECT_EQ(Real("gamepad_is_connected", {R(0)}), 0);
  EXPECT_EQ(Real("gamepad_button_value", {R(0), R(kGpShoulderLB)}), 0);
  EXPECT_EQ(Text("gamepad_get_description", {R(0)}), "");
}

TEST_F(XInputTest, DeadZoneAndThreshold) {
  Start();
  CGamepad& p = Pad0();
  p.connected = true;
  p.deadZone = 0.25f;
  struct Case {
    float axis;
    float value, positive, negative;
  };
  const Case cases[] = {{0.25f, 0, 0, 0},      {-0.25f, 0, 0, 0},   {0.625f, 0.5f, 0.625f, 0},
                        {-0.625f, -0.5f, 0, 0.625f}, {1, 1, 1, 0},        {0.1f, 0, 0, 0}};
  for (const Case& c : cases) {
    const float axes[4] = {c.axis, 0, 0, 0};
    p.SetValues(nullptr, axes, nullptr);
    EXPECT_FLOAT_EQ(p.AxisValue(0), c.value) << c.axis;
    EXPECT_FLOAT_EQ(p.ButtonValue(kPadAxisFlag | 0), c.positive) << c.axis;
    EXPECT_FLOAT_EQ(p.ButtonValue(kPadAxisFlag | kPadNegative | 0), c.negative) << c.axis;
  }
  p.deadZone = 1;
  const float half[4] = {0.99f, -1, 0, 0};
  p.SetValues(nullptr, half, nullptr);
  EXPECT_EQ(p.AxisValue(0), 0);
  EXPECT_EQ(p.AxisValue(1), -1);
  EXPECT_EQ(p.AxisValue(1 | kPadInvert), 1);
  EXPECT_EQ(p.AxisValue(99), 0);
  EXPECT_EQ(p.AxisValue(kPadAxisFlag | 99), 0);

  Call("gamepad_set_button_threshold", {R(0), R(0)});
  for (int32_t b = 0; b < 16; ++b) EXPECT_TRUE(p.ButtonHeld(b)) << b;
  EXPECT_FALSE(p.ButtonHeld(16));
  EXPECT_FALSE(p.ButtonHeld(-1));
}

TEST_F(XInputTest, FeatureBitClearNeverReads) {
  Gamepad_Hooks().featureMask = [] { return ~uint64_t{4}; };
  AttachXbox();
  Start();
  Gamepad_OnDeviceChange();
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_is_connected", {R(0)}), 0);
  EXPECT_TRUE(Gamepad_PostedEvents().empty());
}

TEST_F(PadTest, NoDirectInput) {
  Gamepad_SetDirectInputOff(true);
  Attach("Other", 0x1234, 0x0009, 4, 2, 0);
  Start();
  EXPECT_EQ(Real("gamepad_get_device_count"), 4);
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_is_connected", {R(4)}), 0);
}

// Legacy joystick events: mouse events 16..43 over SDL joysticks 0 and 1.
TEST_F(PadTest, LegacyJoystickEvents) {
  static std::vector<int32_t> performed;
  static int asked;
  performed.clear();
  asked = 0;
  Gamepad_Hooks().performEvent = [](int32_t type, int32_t subtype) {
    EXPECT_EQ(type, 6);
    performed.push_back(subtype);
  };
  Gamepad_Hooks().objectHasEvent = [](int32_t, int32_t subtype) {
    ++asked;
    return subtype == 23;
  };
  Virtual& j = Attach("Stick", 0x1234, 0x0010, 8, 2, 0);
  Start();
  SDL_JoystickSetVirtualButton(j.joystick, 2, 1);  // button 3
  Joystick_Step();
  EXPECT_EQ(performed, std::vector<int32_t>{23});
  const int askedOnce = asked;
  SDL_JoystickSetVirtualAxis(j.joystick, 0, -32768);
  performed.clear();
  Joystick_Step();
  EXPECT_EQ(performed, (std::vector<int32_t>{16, 23}));
  EXPECT_EQ(asked, askedOnce);  // decided once

  // No joystick events defined: nothing is polled.
  Gamepad_Shutdown();
  Gamepad_Hooks().objectHasEvent = [](int32_t, int32_t) { return false; };
  performed.clear();
  Joystick_Step();
  Joystick_Step();
  EXPECT_TRUE(performed.empty());
}

}  // namespace
