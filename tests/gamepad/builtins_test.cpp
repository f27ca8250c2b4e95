// The gamepad built-ins' neutral results, range errors, option and colour rows.
#include "pad_fixture.h"
#include "runtime/error.h"

namespace {

using padtest::PadTest;

TEST_F(PadTest, BuiltinsOnBadSlotsAndXInputPads) {
  Start();
  struct Case {
    const char* name;
    std::vector<double> args;
    double want;
  };
  const Case reals[] = {
      {"gamepad_is_connected", {-1}, 0},          {"gamepad_get_button_threshold", {12}, 0},
      {"gamepad_get_axis_deadzone", {99}, 0},     {"gamepad_button_count", {-1}, 0},
      {"gamepad_axis_count", {12}, 0},            {"gamepad_hat_count", {12}, 0},
      {"gamepad_button_check", {12, 32769}, 0},   {"gamepad_button_value", {-5, 0}, 0},
      {"gamepad_axis_value", {40, 32785}, 0},     {"gamepad_hat_value", {-1, 0}, 0},
      {"gamepad_hat_value", {4, 7}, 0},           {"gamepad_get_button_threshold", {0}, 0.5},
      {"gamepad_set_axis_deadzone", {99, 1.5}, 0}, {"gamepad_set_button_threshold", {99, -1}, 0},
      {"gamepad_set_vibration", {0, 2, -1}, 0},    {"gamepad_set_color", {0, 255}, 0},
  };
  for (const Case& c : reals) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(R(d));
    EXPECT_EQ(Real(c.name, args), c.want) << c.name;
  }
  EXPECT_EQ(Gamepad_Get(0)->vibrationLeft, 1);
  EXPECT_EQ(Gamepad_Get(0)->vibrationRight, 0);
  const struct {
    const char* name;
    double slot;
    const char* want;
  } texts[] = {{"gamepad_get_guid", -1, "device index out of range"},
               {"gamepad_get_mapping", 12, "device index out of range"},
               {"gamepad_get_guid", 0, "none"},
               {"gamepad_get_mapping", 0, "no mapping"},
               {"gamepad_get_description", 99, ""}};
  for (const auto& t : texts) EXPECT_EQ(Text(t.name, {R(t.slot)}), t.want) << t.name << t.slot;

  // The setters' range errors.
  const std::pair<const char*, const char*> errors[] = {
      {"gamepad_set_axis_deadzone", "Axis dead zone is outside the accepted range"},
      {"gamepad_set_button_threshold", "Button threshold is outside the accepted range"}};
  for (const auto& [name, text] : errors) {
    try {
      Call(name, {R(0), R(1.5)});
      ADD_FAILURE() << name << " returned";
    } catch (const KZTKLException& e) {
      EXPECT_NE(std::string(e.Message()).find(text), std::string::npos) << e.Message();
    }
  }
  Call("gamepad_set_axis_deadzone", {R(0), R(0.25)});
  EXPECT_EQ(Real("gamepad_get_axis_deadzone", {R(0)}), 0.25);

  // No pad has options: the rows answer false and undefined with their lines.
  console_.text.clear();
  RValue set = Call("gamepad_set_option", {R(0), S("light"), R(1)});
  EXPECT_EQ(set.kind, VALUE_BOOL);
  EXPECT_EQ(RValue_ToReal(set), 0);
  EXPECT_EQ(Call("gamepad_get_option", {R(1), S("light")}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(console_.text,
            "Failed to set option 'light' for gamepad 0.\nCould not get option 'light' for "
            "gamepad 1.\n");

  // The colour rows share one routine.
  int32_t a = -1, b = -1;
  ASSERT_TRUE(Function_FindByName("gamepad_set_color", &a));
  ASSERT_TRUE(Function_FindByName("gamepad_set_colour", &b));
  BuiltinRoutine ra = nullptr, rb = nullptr;
  Function_GetInfo(a, nullptr, &ra, nullptr);
  Function_GetInfo(b, nullptr, &rb, nullptr);
  EXPECT_EQ(ra, rb);
  EXPECT_EQ(b, a + 1);
}

TEST_F(PadTest, MappingBuiltins) {
  Start();
  const std::string text = "0300000000000000000000000000abcd,Mine,a:b3,";
  Call("gamepad_add_hardware_mapping_from_string", {S(text.c_str())});
  Call("gamepad_add_hardware_mapping_from_string", {S("Pad,a:b0")});
  EXPECT_NE(console_.Text().find("Unable to parse mapping string - Pad,a:b0\n"), std::string::npos);
  const std::string all = Text("gamepad_get_hardware_mappings");
  EXPECT_EQ(all.substr(0, all.find('\n')),
            "0300000000000000000000000000abcd,Mine,platform:Windows,a:b3,");
  EXPECT_EQ(Real("gamepad_add_hardware_mapping_from_file", {S("no such file.txt")}), 0);
}

}  // namespace
