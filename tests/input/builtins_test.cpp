// The interaction built-ins through the registry.
#include <cmath>
#include <cstring>
#include <string>

#include "input/gestures.h"
#include "input_fixture.h"
#include "runtime/error.h"
#include "support/capture_console.h"

namespace {

using inputtest::InputTest;

TEST_F(InputTest, KeyAndButtonRules) {
  struct Case {
    const char* name;
    double arg;
    double want;
  };
  // Nothing held: vk_nokey true, vk_anykey false, out-of-range false; mb_none true.
  const Case idle[] = {
      {"keyboard_check", 0, 1},         {"keyboard_check", 1, 0},
      {"keyboard_check", 256, 0},       {"keyboard_check", -1, 0},
      {"keyboard_check_pressed", 0, 1}, {"mouse_check_button", 0, 1},
      {"mouse_check_button", -1, 0},    {"mouse_check_button_pressed", 0, 1},
      {"mouse_check_button", 4, 0},
  };
  for (const Case& c : idle)
    EXPECT_EQ(Real(c.name, {R(c.arg)}), c.want) << c.name << c.arg;
  IO_OnKeyDown('K', false);
  IO_OnMouseDown(2, 0, 0);
  IO_Update();
  const Case busy[] = {
      {"keyboard_check", 0, 0},          {"keyboard_check", 1, 1},
      {"keyboard_check", 'K', 1},        {"keyboard_check_pressed", 1, 1},
      {"keyboard_check_released", 1, 0}, {"keyboard_check_released", 0, 1},
      {"mouse_check_button", 0, 0},      {"mouse_check_button", -1, 1},
      {"mouse_check_button", 2, 1},      {"mouse_check_button_pressed", -1, 1},
      {"mouse_check_button", 1, 0},
  };
  for (const Case& c : busy)
    EXPECT_EQ(Real(c.name, {R(c.arg)}), c.want) << c.name << c.arg;
}

TEST_F(InputTest, Clears) {
  for (int b = 1; b <= 3; ++b)
    IO_OnMouseDown(b, 0, 0);
  IO_OnKeyDown('A', false);
  IO_Update();
  Call("mouse_clear", {R(0)});
  Call("mouse_clear", {R(4)});
  EXPECT_EQ(IO_MouseCheckButton(-1, 0), 1.0);
  Call("mouse_clear", {R(-1)});
  EXPECT_EQ(IO_MouseCheckButton(0, 0), 1.0);
  // vk_anykey clears only its own entry.
  Call("keyboard_clear", {R(1)});
  EXPECT_TRUE(IO_KeyHeld('A'));
  Call("keyboard_clear", {R('A')});
  EXPECT_FALSE(IO_KeyHeld('A'));
  IO_Update();
  EXPECT_FALSE(IO_KeyHeld('A'));  // both copies were cleared
}

TEST_F(InputTest, NumLockAndInjectedKeys) {
  PlatformInput_FakeSetNumLock(true);
  EXPECT_EQ(Real("keyboard_get_numlock"), 1);
  Call("keyboard_set_numlock", {RValue_Bool(true)});
  EXPECT_TRUE(PlatformInput_FakeInjected().empty());
  Call("keyboard_set_numlock", {RValue_Bool(false)});
  EXPECT_EQ(Real("keyboard_get_numlock"), 0);
  const std::vector<std::pair<uint32_t, bool>> want = {{144, true}, {144, false}};
  EXPECT_EQ(PlatformInput_FakeInjected(), want);
  PlatformInput_FakeSetKey(16, true);
  EXPECT_EQ(Real("keyboard_check_direct", {R(16)}), 1);  // no step needed
  EXPECT_EQ(Real("keyboard_check", {R(16)}), 0);
}

TEST_F(InputTest, ResultsLeftAlone) {
  // The routines themselves, with a result the caller prepared.
  RValue args[4] = {R(0), R(0), R(0), R(0)};
  for (const char* name : {"keyboard_virtual_show", "keyboard_virtual_hide",
                           "keyboard_virtual_status", "keyboard_virtual_height"}) {
    int32_t id = -1;
    ASSERT_TRUE(Function_FindByName(name, &id)) << name;
    BuiltinRoutine routine = nullptr;
    Function_GetInfo(id, nullptr, &routine, nullptr);
    RValue result = R(42);
    routine(result, nullptr, nullptr, 4, args);
    EXPECT_EQ(RValue_ToReal(result), 42) << name;
  }
}

TEST_F(InputTest, RegistrationOrderAndCounts) {
  auto names = [] {
    std::vector<std::pair<std::string, int32_t>> out;
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
      const char* name;
      BuiltinRoutine routine;
      int32_t count;
      Function_GetInfo(i, &name, &routine, &count);
      out.emplace_back(name, count);
    }
    return out;
  };
  auto v2 = names();
  Function_FreeAll();
  Function_Interaction_Register({false, false});
  auto v1 = names();
  EXPECT_EQ(v2.size(), v1.size() + 4 + 22);
  const std::vector<std::pair<std::string, int32_t>> head = {{"splash_set_caption", 1},
                                                             {"splash_set_fullscreen", 1},
                                                             {"splash_set_border", 1},
                                                             {"splash_set_size", 2}};
  EXPECT_EQ(std::vector(v1.begin(), v1.begin() + 4), head);
  auto at = [](const auto& v, const char* n) {
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].first == n) return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(at(v1, "show_error"), 23);
  EXPECT_EQ(v1[23].second, 2);
  EXPECT_EQ(at(v1, "mouse_wheel_down") + 1, at(v1, "keyboard_clear"));
  EXPECT_EQ(at(v2, "mouse_wheel_down") + 1, at(v2, "keyboard_virtual_show"));
  EXPECT_EQ(at(v2, "keyboard_virtual_height") + 1, at(v2, "keyboard_clear"));
  EXPECT_EQ(v1.back(), (std::pair<std::string, int32_t>{"browser_input_capture", 1}));
  EXPECT_EQ(v2.back(), (std::pair<std::string, int32_t>{"gesture_get_tap_count", 0}));
  EXPECT_EQ(at(v1, "keyboard_virtual_show"), -1);
  // The gesture rows: the eleven setters (one argument each), then the eleven getters.
  const int g = at(v2, "gesture_drag_time");
  ASSERT_EQ(g + 22, static_cast<int>(v2.size()));
  EXPECT_EQ(v2[g + 10], (std::pair<std::string, int32_t>{"gesture_tap_count", 1}));
  EXPECT_EQ(v2[g + 11], (std::pair<std::string, int32_t>{"gesture_get_drag_time", 0}));
  EXPECT_EQ(at(v1, "gesture_drag_time"), -1);
}

// Settings read back as stored: times in whole microseconds (truncated; NaN 0, the range ends
// clamped), any other value unchanged, negatives included.
TEST_F(InputTest, GestureSettingsRoundTrip) {
  struct Case {
    const char* setter;
    const char* getter;
    double value;
    double expected;
  } cases[] = {
      {"gesture_double_tap_time", "gesture_get_double_tap_time", 0.5, 0.5},
      {"gesture_drag_time", "gesture_get_drag_time", 0.0000004, 0},
      {"gesture_rotate_time", "gesture_get_rotate_time", 0.0000016, 0.000001},
      {"gesture_rotate_time", "gesture_get_rotate_time", std::nan(""), 0},
      {"gesture_drag_time", "gesture_get_drag_time", 1e300, 9223372036854.775807},
      {"gesture_rotate_time", "gesture_get_rotate_time", -1e300, -9223372036854.775808},
      {"gesture_drag_distance", "gesture_get_drag_distance", -1, -1},
      {"gesture_flick_speed", "gesture_get_flick_speed", 3.5, 3.5},
      {"gesture_pinch_angle_towards", "gesture_get_pinch_angle_towards", 30, 30},
      {"gesture_tap_count", "gesture_get_tap_count", 0, 0},
  };
  EXPECT_EQ(Real("gesture_get_drag_time"), 0.16);
  EXPECT_EQ(Real("gesture_get_tap_count"), 1);
  for (const Case& c : cases) {
    Call(c.setter, {R(c.value)});
    EXPECT_DOUBLE_EQ(Real(c.getter), c.expected) << c.setter << " " << c.value;
  }
  Gesture_Shutdown();  // back to the defaults
  EXPECT_EQ(Real("gesture_get_tap_count"), 1);
}

TEST_F(InputTest, ShowErrorInfoSplash) {
  RValue text;
  RValue_SetString(text, "%d %s");
  {
    ErrorSuppressScope quiet;
    Error_ClearOccurred();
    Call("show_error", {text, RValue_Bool(true)});
    EXPECT_TRUE(Error_Occurred());
  }
  // The text is the message, never a format.
  try {
    Call("show_error", {text, RValue_Bool(false)});
    ADD_FAILURE() << "show_error returned";
  } catch (const KZTKLException& e) {
    EXPECT_NE(std::string(e.Message()).find("%d %s"), std::string::npos) << e.Message();
  }
  IO_OnKeyDown('A', false);
  IO_Update();
  test::CaptureConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  Call("show_info");
  const double loaded = Real("load_info", {R(0)});
  DebugConsole = saved;
  EXPECT_FALSE(IO_KeyHeld('A'));
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(console.Text(), "show_info(str) not supported\nload_info(str) not supported\n");
  RValue file;
  RValue_SetString(file, "none.png");
  Call("splash_set_size", {R(800), R(600)});
  Call("splash_show_image", {file, R(0)});
  Call("show_image", {file, RValue_Bool(true), R(0)});
}

TEST_F(InputTest, DrawHighscoreRows) {
  struct Draw {
    float x, y;
    std::string text;
  };
  static std::vector<Draw> draws;
  draws.clear();
  Input_Hooks().drawText = [](float x, float y, const char* t) { draws.push_back({x, y, t}); };
  Input_Hooks().textWidth = [](const char* t) { return 6.0f * static_cast<float>(strlen(t)); };
  RValue name;
  RValue_SetString(name, "ann");
  Call("highscore_add", {name, R(1234)});
  EXPECT_EQ(Real("highscore_value", {R(1)}), 1234);
  Call("draw_highscore", {R(0), R(0), R(200), R(95)});
  ASSERT_EQ(draws.size(), 20u);
  for (int row = 0; row < 10; ++row) {
    EXPECT_EQ(draws[2 * row].x, 0);
    EXPECT_EQ(draws[2 * row].y, 9.0f * row);
    EXPECT_EQ(draws[2 * row + 1].x + 6.0f * draws[2 * row + 1].text.size(), 200.0f);
  }
  EXPECT_EQ(draws[0].text, "ann");
  EXPECT_EQ(draws[1].text, "1234");
}

}  // namespace
