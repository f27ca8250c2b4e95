// The state rules of the live copy and the step snapshot.
#include <string>

#include "input/variables.h"
#include "input_fixture.h"

namespace {

using inputtest::InputTest;

std::string Repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

TEST_F(InputTest, KeyRulesAcrossSteps) {
  // A, B, release B: the current key falls back to A; releasing A then gives 0.
  IO_OnKeyDown('A', false);
  IO_OnKeyDown('B', false);
  IO_OnKeyUp('B');
  IO_Update();
  EXPECT_EQ(IO_GetKey(), 'A');
  EXPECT_EQ(IO_GetLastKey(), 'B');
  IO_OnKeyUp('A');
  IO_Update();
  EXPECT_EQ(IO_GetKey(), 0);

  // Down and up between two steps: held 0, pressed 1, released 1, pressed for one step only.
  IO_OnKeyDown('C', false);
  IO_OnKeyUp('C');
  IO_Update();
  EXPECT_FALSE(IO_KeyHeld('C'));
  EXPECT_TRUE(IO_KeyPressed('C'));
  EXPECT_TRUE(IO_KeyReleased('C'));
  IO_Update();
  EXPECT_FALSE(IO_KeyPressed('C'));
  EXPECT_FALSE(IO_KeyReleased('C'));

  // A repeated key-down sets no pressed flag.
  IO_OnKeyDown('D', true);
  IO_Update();
  EXPECT_TRUE(IO_KeyHeld('D'));
  EXPECT_FALSE(IO_KeyPressed('D'));

  // Setting keyboard_lastkey zeroes keyboard_key from the next step; keyboard_key set lasts a
  // step.
  IO_SetLastKey(5);
  EXPECT_EQ(IO_GetKey(), 'D');
  IO_Update();
  EXPECT_EQ(IO_GetKey(), 0);
  EXPECT_EQ(IO_GetLastKey(), 5);
  IO_SetKey(70);
  EXPECT_EQ(IO_GetKey(), 70);
  IO_SetKey(300);
  EXPECT_EQ(IO_GetKey(), 70);
  IO_Update();
  EXPECT_EQ(IO_GetKey(), 0);
}

TEST_F(InputTest, RemappedKeys) {
  IO_KeyboardSetMap(65, 66);
  IO_OnKeyDown(65, false);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(66));
  EXPECT_TRUE(IO_KeyHeld(66));
  EXPECT_FALSE(IO_KeyHeld(65));
  EXPECT_EQ(IO_GetKey(), 66);
  IO_OnKeyUp(65);
  IO_KeyboardSetMap(65, 300);
  IO_OnKeyDown(65, false);
  IO_Update();
  EXPECT_FALSE(IO_KeyboardCheck(1));  // remapped outside the key range: ignored
  EXPECT_EQ(IO_KeyboardGetMap(65), 300);
  EXPECT_EQ(IO_KeyboardGetMap(400), 400);
  IO_KeyboardUnsetMap();
  EXPECT_EQ(IO_KeyboardGetMap(65), 65);
}

TEST_F(InputTest, TypedText) {
  struct Case {
    std::string preset;           // keyboard_string set first
    std::vector<uint32_t> typed;  // characters typed
    std::string want;
    int32_t lastChar;
  };
  const std::string a1023 = Repeat("a", 1022) + "b";
  const std::string a2000 = Repeat("x", 1023) + "y" + Repeat("z", 976);
  const Case cases[] = {
      {"", {8}, "", 8},                  // backspace on empty
      {"ab", {13, 9, 'c'}, "abc", 'c'},  // Enter and Tab are not appended
      {"abc", {8}, "ab", 8},
      {a1023, {'n'}, "bn", 'n'},                // 1023 plus one restarts
      {a2000, {}, Repeat("x", 1023) + "y", 0},  // 2000 keeps 1024
      {a2000, {'n'}, "yn", 'n'},                // and the next character restarts
      {"", {0x1F600}, "\xF0\x9F\x98\x80", 0x1F600},
  };
  for (const Case& c : cases) {
    IO_Clear();
    IO_SetKeyboardString(c.preset.c_str());
    for (uint32_t ch : c.typed)
      IO_OnChar(ch);
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), c.want) << c.preset.size();
    EXPECT_EQ(IO_GetLastChar(), c.lastChar) << c.preset.size();
  }
  EXPECT_EQ(IO_StepState().string[1], 0u);  // the emoji is one entry
}

TEST_F(InputTest, ButtonsAndWheel) {
  IO_OnMouseDown(1, 4, 5);
  IO_OnMouseUp(1, 4, 5);
  IO_OnWheelUp();
  IO_Update();
  EXPECT_FALSE(IO_MouseButtonPressed(1, 0));  // a click between steps leaves only released
  EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
  EXPECT_TRUE(IO_MouseWheelUp(0));
  EXPECT_EQ(IO_GetMouseLastButton(0), 1);
  IO_Update();
  EXPECT_FALSE(IO_MouseWheelUp(0));
  IO_SetMouseButton(0, 0);
  IO_SetMouseButton(2, 0);
  EXPECT_EQ(IO_GetMouseButton(0), 2);
  IO_OnMouseMove(30, 40);
  IO_Update();
  EXPECT_EQ(IO_StepState().deviceX[0], 30);
  EXPECT_EQ(IO_StepState().windowMouseY, 40);
}

TEST_F(InputTest, ShiftSidesComeFromTheSystemKeyState) {
  PlatformInput_FakeSetKey(160, true);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(160));
  EXPECT_TRUE(IO_KeyHeld(160));
  IO_Update();
  EXPECT_FALSE(IO_KeyPressed(160));
  EXPECT_TRUE(IO_KeyHeld(160));
  PlatformInput_FakeSetKey(160, false);
  IO_Update();
  EXPECT_TRUE(IO_KeyReleased(160));
  EXPECT_FALSE(IO_KeyHeld(160));
}

TEST(InputFirstStepTest, InputBeforeTheFirstStepIsNotSeen) {
  IO_ResetProcessState();
  PlatformInput_SetFake(true);
  IO_Init({});
  IO_OnKeyDown('Q', false);
  IO_OnChar('q');
  IO_OnMouseDown(1, 0, 0);
  IO_Update();
  EXPECT_FALSE(IO_KeyboardCheck(1));
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  EXPECT_EQ(IO_MouseCheckButton(-1, 0), 0.0);
  IO_OnKeyDown('Q', false);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed('Q'));
  IO_ResetProcessState();
  PlatformInput_SetFake(false);
}

}  // namespace

namespace {

using inputtest::InputTest;

TEST_F(InputTest, BuiltinVariables) {
  auto get = [](const char* name) {
    BuiltinGetter g = nullptr;
    BuiltinSetter s = nullptr;
    IO_BuiltinAccessor(name, &g, &s);
    EXPECT_NE(g, nullptr) << name;
    RValue out;
    g(nullptr, ARRAY_INDEX_NONE, &out);
    return out;
  };
  auto set = [](const char* name, RValue v) {
    BuiltinGetter g = nullptr;
    BuiltinSetter s = nullptr;
    IO_BuiltinAccessor(name, &g, &s);
    s(nullptr, ARRAY_INDEX_NONE, &v);
  };
  IO_OnChar(0xE9);
  IO_OnMouseDown(3, 0, 0);
  IO_Update();
  EXPECT_STREQ(RValue_StringOrEmpty(get("keyboard_lastchar")), "\xC3\xA9");
  EXPECT_STREQ(RValue_StringOrEmpty(get("keyboard_string")), "\xC3\xA9");
  EXPECT_EQ(RValue_ToReal(get("mouse_button")), 3);
  RValue text;
  RValue_SetString(text, "zq");
  set("keyboard_string", text);
  set("keyboard_lastchar", text);
  set("mouse_button", RValue_Real(0));  // no effect
  EXPECT_STREQ(RValue_StringOrEmpty(get("keyboard_string")), "zq");
  EXPECT_EQ(IO_GetLastChar(), 'z');
  set("keyboard_lastchar", RValue_Real(65));  // not a string: no effect
  EXPECT_EQ(IO_GetLastChar(), 'z');
  EXPECT_EQ(RValue_ToReal(get("mouse_button")), 3);
  BuiltinGetter g = nullptr;
  BuiltinSetter s = nullptr;
  IO_BuiltinAccessor("mouse_x", &g, &s);
  EXPECT_EQ(g, nullptr);
}

}  // namespace
