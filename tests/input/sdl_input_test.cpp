// Input end to end under SDL's offscreen driver: SDL events pushed, pumped through the window
// layer's procedure, then the input step.
#include <SDL2/SDL.h>

#include "host/host_fixture.h"
#include "host/window.h"
#include "input/builtins.h"
#include "input/hooks.h"
#include "input/input.h"
#include "input_fixture.h"
#include "platform/input.h"
#include "platform/window.h"
#include "runtime/function.h"

namespace {

using hosttest::HostTest;

class SdlInputTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Window_Create(640, 480);
    ASSERT_TRUE(Window_Exists());
    Sdl_FlushEvents();
    Input_Hooks().pumpMessages = Posix_PumpMessages;
    IO_Init({});
    Step();
  }
  static Uint32 Id() { return SDL_GetWindowID(Sdl_GetMainWindow()); }
  static void Key(bool down, SDL_Scancode sc, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = Id();
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Button(bool down, Uint8 button) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = Id();
    e.button.button = button;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Wheel(int32_t y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = Id();
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = event;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Step() {
    Posix_PumpMessages();
    IO_Update();
  }
};

TEST_F(SdlInputTest, KeysButtonsAndWheel) {
  Key(true, SDL_SCANCODE_A, SDLK_a);
  Key(false, SDL_SCANCODE_A, SDLK_a);
  Step();
  EXPECT_FALSE(IO_KeyHeld('A'));
  EXPECT_TRUE(IO_KeyPressed('A'));
  EXPECT_TRUE(IO_KeyReleased('A'));
  EXPECT_TRUE(IO_KeyboardCheckPressed('A'));
  Step();
  EXPECT_FALSE(IO_KeyboardCheckPressed('A'));

  Button(true, SDL_BUTTON_LEFT);
  Button(false, SDL_BUTTON_LEFT);
  Button(true, SDL_BUTTON_RIGHT);
  Button(true, SDL_BUTTON_MIDDLE);
  Wheel(1, false);
  Step();
  EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
  EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
  EXPECT_TRUE(IO_MouseButtonHeld(2, 0));  // mb_right
  EXPECT_TRUE(IO_MouseButtonHeld(3, 0));  // mb_middle
  EXPECT_TRUE(IO_MouseWheelUp(0));
  Wheel(1, true);
  Step();
  EXPECT_FALSE(IO_MouseWheelUp(0));
  EXPECT_TRUE(IO_MouseWheelDown(0));
  Step();
  EXPECT_FALSE(IO_MouseWheelDown(0));

  // Right Alt holds 18 and 165; a repeat key-down sets no pressed flag.
  Key(true, SDL_SCANCODE_RALT, SDLK_RALT);
  Step();
  EXPECT_TRUE(IO_KeyHeld(18));
  EXPECT_TRUE(IO_KeyHeld(165));
  Key(true, SDL_SCANCODE_B, SDLK_b, true);
  Step();
  EXPECT_TRUE(IO_KeyHeld('B'));
  EXPECT_FALSE(IO_KeyPressed('B'));

  // Focus loss clears keys and device 0 without a released edge.
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  Step();
  EXPECT_FALSE(IO_KeyboardCheck(1));
  EXPECT_FALSE(IO_KeyReleased(165));
  EXPECT_EQ(IO_MouseCheckButton(0, 0), 1.0);
  EXPECT_EQ(IO_MouseCheckButtonReleased(-1, 0), 0.0);
}

TEST_F(SdlInputTest, ClearsPumpFirstAndInjectedKeysArrive) {
  Function_FreeAll();
  Function_Interaction_Register({false, false});
  auto call = [](const char* name, double arg) {
    inputtest::CallBuiltin(name, {RValue_Real(arg)});
  };
  // A key queued before io_clear is pumped, cleared, and never seen.
  Key(true, SDL_SCANCODE_C, SDLK_c);
  call("io_clear", 0);
  IO_Update();
  EXPECT_FALSE(IO_KeyHeld('C'));
  EXPECT_FALSE(IO_KeyPressed('C'));
  // keyboard_key_press reaches the next step through the pump, also for a code without an SDL
  // key.
  call("keyboard_key_press", 65);
  call("keyboard_key_press", 0x107);  // low byte 7
  Step();
  EXPECT_TRUE(IO_KeyPressed(65));
  EXPECT_TRUE(IO_KeyPressed(7));
  call("keyboard_key_release", 65);
  Step();
  EXPECT_TRUE(IO_KeyReleased(65));
}

// Without the keyboard focus, on a driver with no key state beside SDL's (offscreen), the
// direct check keeps the window's key state, in which every key is up.
TEST_F(SdlInputTest, DirectChecksWithoutAnXKeyboardKeepTheWindowsKeyState) {
  ASSERT_FALSE(Sdl_HasKeyboardFocus());
  Function_FreeAll();
  Function_Interaction_Register({false, false});
  for (const double key : {65.0, 160.0, 255.0})
    EXPECT_EQ(RValue_ToReal(inputtest::CallBuiltin("keyboard_check_direct", {RValue_Real(key)})),
              0.0)
        << key;
}

}  // namespace
