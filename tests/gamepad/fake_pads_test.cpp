// Failure paths of the device layer and what the engine sends it, over the fake layer.
#include "pad_fixture.h"
#include "platform/pads.h"

namespace {

class FakePadTest : public padtest::PadTest {
 protected:
  void SetUp() override {
    PadTest::SetUp();
    Gamepad_SetBackend(&fake_);
  }
  void TearDown() override {
    PadTest::TearDown();
    Gamepad_SetBackend(nullptr);
  }
  FakePads fake_;
};

TEST_F(FakePadTest, StartUpFailures) {
  struct Case {
    bool xAvailable, jAvailable, enumerateFails;
    double deviceCount, supported;
    const char* log;  // after one button query
  };
  const Case cases[] = {
      {true, true, false, 12, 1, ""},
      // Without the XInput role the queries warn once; a missing joystick library still gives
      // eight empty slots; a failing device list gives no slots at all.
      {false, true, false, 12, 0, "!!!!! xinput1_3.dll not found. Gamepad support disabled"},
      {true, false, false, 12, 1, ""},
      {true, true, true, 0, 1, ""},
  };
  for (const Case& c : cases) {
    fake_.xAvailable = c.xAvailable;
    fake_.jAvailable = c.jAvailable;
    fake_.enumerateFails = c.enumerateFails;
    Function_FreeAll();
    Start();
    console_.text.clear();
    EXPECT_EQ(Real("gamepad_get_device_count"), c.deviceCount);
    EXPECT_EQ(Real("gamepad_is_supported"), c.supported);
    Real("gamepad_button_check", {R(0), R(0)});
    Real("gamepad_axis_value", {R(0), R(0)});
    EXPECT_EQ(console_.text, c.log);
    Gamepad_Shutdown();
  }
}

TEST_F(FakePadTest, VibrationIsSentEveryUpdate) {
  fake_.xConnected[1] = true;
  fake_.xSubtype = 8;
  Start();
  EXPECT_EQ(Text("gamepad_get_description", {R(1)}), "XInput DRUM KIT");
  Call("gamepad_set_vibration", {R(1), R(0.5), R(2)});
  Gamepad_Step();
  Gamepad_Step();
  const std::vector<std::pair<uint16_t, uint16_t>> want = {{32767, 65535}, {32767, 65535}};
  EXPECT_EQ(fake_.rumble[1], want);
  // Strengths persist across disconnection.
  fake_.xConnected[1] = false;
  Gamepad_Step();
  EXPECT_EQ(Real("gamepad_is_connected", {R(1)}), 0);
  EXPECT_EQ(Gamepad_Get(1)->vibrationLeft, 0.5f);
}

}  // namespace
