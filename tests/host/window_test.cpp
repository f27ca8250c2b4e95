// The main window over SDL's offscreen driver: creation size and failure, SDL events pushed into
// the real pump, the quit ending the main loop, message boxes and the application surface's
// place in the back buffer.
#include "host/window.h"

#include <SDL2/SDL.h>

#include <thread>

#include "host/display.h"
#include "host/os_builtins.h"
#include "host/options.h"
#include "host_fixture.h"
#include "platform/dialog.h"
#include "input/input.h"
#include "platform/window.h"
#include "runtime/error.h"
#include "runtime/services.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace window_test {

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;
using hosttest::RunMain;

TEST(WindowFitTest, ShrinksToTheScreen) {
  struct Case {
    int32_t w, h, sw, sh;
    uint32_t flags;
    int32_t allowance;
    WindowSize want;
  };
  const Case cases[] = {
      // Keep aspect: 2000 x 1500 -> 1920 x 1440, then height 1080 - allowance and the width
      // scaled by (1080 - allowance) / 1440, truncated.
      {2000, 1500, 1920, 1080, HEADER_FLAG_KEEP_ASPECT, 0, {1440, 1080}},
      {2000, 1500, 1920, 1080, HEADER_FLAG_KEEP_ASPECT, 31, {1398, 1049}},
      {2000, 1500, 1920, 1080, 0, 0, {1920, 1080}},
      {2000, 1500, 1920, 1080, 0, 31, {1920, 1049}},
      // Without a border there is no frame to allow for.
      {2000, 1500, 1920, 1080, HEADER_FLAG_NO_BORDER, 31, {1920, 1080}},
      // Only too tall: the width follows the height with the flag.
      {800, 1200, 1920, 1080, HEADER_FLAG_KEEP_ASPECT, 0, {720, 1080}},
      {640, 480, 1920, 1080, HEADER_FLAG_KEEP_ASPECT, 31, {640, 480}},
      // A broken header size or a frame taller than the screen still gives a window.
      {0, -5, 1920, 1080, HEADER_FLAG_KEEP_ASPECT, 0, {1, 1}},
      {640, 480, 1920, 20, 0, 31, {640, 1}},
  };
  for (const Case& c : cases) {
    WindowSize got = Window_FitToScreen(c.w, c.h, c.sw, c.sh, c.flags, c.allowance);
    EXPECT_EQ(got.width, c.want.width)
        << c.w << "x" << c.h << " flags " << c.flags << " a " << c.allowance;
    EXPECT_EQ(got.height, c.want.height) << c.w << "x" << c.h << " flags " << c.flags;
  }
}

TEST(WindowRectTest, ApplicationSurfaceDisplayRect) {
  struct Case {
    bool keepAspect, active;
    int32_t aw, ah, w, h;
    DisplayRect want;
  };
  const Case cases[] = {
      {false, true, 640, 480, 1920, 1080, {0, 0, 1920, 1080}},   // aspect not kept
      {true, true, 640, 480, 1920, 1080, {240, 0, 1680, 1080}},  // pillar-boxed
      {true, true, 640, 360, 1000, 1000, {0, 218, 1000, 780}},   // letter-boxed
      {true, false, 640, 480, 1920, 1080, {0, 0, 1920, 1080}},   // surface not in use
      {true, true, 0, 480, 1920, 1080, {0, 0, 1920, 1080}},      // no surface size yet
  };
  for (const Case& c : cases) {
    Display_ResetState();
    DisplayState& d = Display_State();
    d.keepAspect = c.keepAspect;
    d.appSurfaceActive = c.active;
    d.appSurfaceWidth = c.aw;
    d.appSurfaceHeight = c.ah;
    d.backBufferWidth = c.w;
    d.backBufferHeight = c.h;
    DisplayRect r = AppSurface_GetDisplayRect();
    EXPECT_EQ(r.offsetX, c.want.offsetX) << c.aw << "x" << c.ah << " in " << c.w << "x" << c.h;
    EXPECT_EQ(r.offsetY, c.want.offsetY) << c.aw << "x" << c.ah << " in " << c.w << "x" << c.h;
    EXPECT_EQ(r.right, c.want.right) << c.aw << "x" << c.ah << " in " << c.w << "x" << c.h;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.aw << "x" << c.ah << " in " << c.w << "x" << c.h;
  }
  Display_ResetState();
}

// A window made on the offscreen driver, the input seam recording, SDL events pushed into the
// real queue and pumped.
class WindowTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Window_Create(640, 480);
    ASSERT_TRUE(Window_Exists());
    Sdl_FlushEvents();
    IO_Init({});
    IO_Update();  // the first step drops what came before it
  }
  void TearDown() override {
    g_GameOptions = GameOptions{};
    HostTest::TearDown();
  }

  static Uint32 Id() { return SDL_GetWindowID(Sdl_GetMainWindow()); }

  static void PushWindowEvent(Uint8 event, int32_t a = 0, int32_t b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = event;
    e.window.data1 = a;
    e.window.data2 = b;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = Id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void PushButton(bool down, Uint8 button, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = Id();
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Pump() { Posix_PumpMessages(); }
  // Pumps, then takes the input step; the keys in ascending order whose flag is set.
  static std::vector<int64_t> StepKeys(uint8_t (InputStepState::*flags)[IO_KEY_COUNT]) {
    Pump();
    IO_Update();
    std::vector<int64_t> keys;
    for (int k = 0; k < IO_KEY_COUNT; ++k) {
      if ((IO_StepState().*flags)[k] != 0) keys.push_back(k);
    }
    return keys;
  }
};

TEST_F(WindowTest, SizeChangesArmTheResetOnceTheFirstIsSkipped) {
  PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
  Pump();
  EXPECT_EQ(Window_State().resetCountdown, 0);
  EXPECT_FALSE(Window_State().resizedByUser);
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  Pump();
  EXPECT_EQ(Window_State().resetCountdown, 0);
  PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
  Pump();
  EXPECT_EQ(Window_State().resetCountdown, 10);
  EXPECT_TRUE(Window_State().resizedByUser);
  // The pending size is the window's client size as it stands.
  EXPECT_EQ(Window_State().pendingClientWidth, 640);
  EXPECT_EQ(Window_State().pendingClientHeight, 480);
}

TEST_F(WindowTest, KeysSplitAltAndCtrlIntoGenericThenSide) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    std::vector<int64_t> keys;
  };
  const Case cases[] = {
      {SDL_SCANCODE_RALT, SDLK_RALT, {VK_MENU, VK_RMENU}},
      {SDL_SCANCODE_LALT, SDLK_LALT, {VK_MENU, VK_LMENU}},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, {VK_CONTROL, VK_RCONTROL}},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, {VK_CONTROL, VK_LCONTROL}},
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, {VK_SHIFT}},
      {SDL_SCANCODE_Q, SDLK_a, {'A'}},  // letters follow the layout
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, {VK_RETURN}},
      {SDL_SCANCODE_F5, SDLK_F5, {VK_F1 + 4}},
  };
  for (const Case& c : cases) {
    for (bool down : {true, false}) {
      PushKey(down, c.scancode, c.sym);
      std::vector<int64_t> got =
          StepKeys(down ? &InputStepState::keyPressed : &InputStepState::keyReleased);
      EXPECT_EQ(got, c.keys) << SDL_GetScancodeName(c.scancode) << (down ? " down" : " up");
    }
  }
}

TEST_F(WindowTest, TypedTextAndControlCharactersReachInputOneCodePointAtATime) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = Id();
  strcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC\xC3");  // a, é, €, then a cut sequence
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  Pump();
  IO_Update();
  // a, é and € typed, the backspace took the €.
  EXPECT_STREQ(IO_GetKeyboardString(), "a\xC3\xA9");
  EXPECT_EQ(IO_GetLastChar(), 8);
}

TEST_F(WindowTest, MouseCaptureCountsButtonsHeld) {
  PushButton(true, SDL_BUTTON_LEFT, 10, 20);
  PushButton(true, SDL_BUTTON_RIGHT, -5, 20);  // dragged left of the client area
  PushButton(false, SDL_BUTTON_LEFT, -5, 20);
  Pump();
  IO_Update();
  EXPECT_EQ(Window_State().captureCount, 1);
  EXPECT_TRUE(Sdl_MouseCaptured());
  EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
  EXPECT_FALSE(IO_MouseButtonHeld(1, 0));
  EXPECT_TRUE(IO_MouseButtonHeld(2, 0));
  PushButton(false, SDL_BUTTON_RIGHT, 0, 0);
  Pump();
  EXPECT_EQ(Window_State().captureCount, 0);
  EXPECT_FALSE(Sdl_MouseCaptured());
  PushButton(false, SDL_BUTTON_MIDDLE, 0, 0);  // an up without a down
  Pump();
  IO_Update();
  EXPECT_EQ(Window_State().captureCount, 0);
  EXPECT_FALSE(Sdl_MouseCaptured());
  EXPECT_TRUE(IO_MouseButtonReleased(3, 0));
}

TEST_F(WindowTest, AltEnterTogglesFullScreenOnlyWithTheOption) {
  g_GameOptions.allowAltEnter = false;
  PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  Pump();
  EXPECT_FALSE(Display_State().fullScreenRequested);
  EXPECT_EQ(Window_State().resetCountdown, 0);

  g_GameOptions.allowAltEnter = true;
  Display_State().backBufferWidth = 320;
  Display_State().backBufferHeight = 200;
  PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  Pump();
  EXPECT_TRUE(Display_State().fullScreenRequested);
  EXPECT_EQ(Window_State().resetCountdown, 10);
  EXPECT_EQ(Window_State().savedWindowedWidth, 320);
  EXPECT_EQ(Window_State().savedWindowedHeight, 200);
  PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT);
  Pump();
  EXPECT_FALSE(Display_State().fullScreenRequested);
  // Enter alone is a key and a character, never the full-screen command.
  PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_EQ(StepKeys(&InputStepState::keyPressed), (std::vector<int64_t>{VK_RETURN}));
  EXPECT_EQ(IO_GetLastChar(), 13);
  EXPECT_FALSE(Display_State().fullScreenRequested);
}

TEST_F(WindowTest, FocusLossClearsInputAndRegistersAPause) {
  PushKey(true, SDL_SCANCODE_A, SDLK_a);
  PushButton(true, SDL_BUTTON_LEFT, 1, 1);
  Pump();
  IO_Update();
  ASSERT_TRUE(IO_KeyHeld('A'));
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Pump();
  IO_Update();
  EXPECT_FALSE(Window_State().focus);
  // The pause shows in the next platform pass.
  EXPECT_FALSE(OS_IsPaused());
  Platform_FrameUpdate();
  EXPECT_TRUE(OS_IsPaused());
  // Keys and buttons read up, without a released edge.
  EXPECT_FALSE(IO_KeyHeld('A'));
  EXPECT_FALSE(IO_KeyReleased('A'));
  EXPECT_FALSE(IO_MouseButtonHeld(1, 0));
  EXPECT_FALSE(IO_MouseButtonReleased(1, 0));
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Pump();
  EXPECT_TRUE(Window_State().focus);
}

TEST_F(WindowTest, QuitRequestsEndTheLoopAndLaterEventsWait) {
  // Each source of a quit: the close box, SDL's quit and Alt+F4.
  for (int source = 0; source < 3; ++source) {
    g_Runner.running = true;
    g_Runner.quitReceived = false;
    if (source == 0) PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    if (source == 1) {
      SDL_Event q{};
      q.type = SDL_QUIT;
      ASSERT_EQ(SDL_PushEvent(&q), 1);
    }
    if (source == 2) PushKey(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    PushButton(true, SDL_BUTTON_LEFT, 1, 1);
    Pump();
    IO_Update();
    EXPECT_FALSE(IO_MouseButtonPressed(1, 0)) << source;
    EXPECT_FALSE(g_Runner.running) << source;
    EXPECT_TRUE(g_Runner.quitReceived) << source;
    // The event behind the quit stays queued for the next pump.
    Pump();
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0)) << source;
    PushButton(false, SDL_BUTTON_LEFT, 1, 1);
    Pump();
  }
}

TEST_F(WindowTest, PumpDoesNothingOffTheMainThread) {
  g_Runner.running = true;
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  std::thread other([] { Posix_PumpMessages(); });
  other.join();
  EXPECT_TRUE(g_Runner.running);
  Pump();
  EXPECT_FALSE(g_Runner.running);
}

// The creation size comes from the header and the desktop the display-mode query reports.
TEST_F(HostTest, CreationFitsTheHeaderSizeToTheDesktop) {
  GameDataBuilder b;
  b.header.window_width = 2000;
  b.header.window_height = 1500;
  b.header.flags = HEADER_FLAG_KEEP_ASPECT | HEADER_FLAG_SIZEABLE;
  b.header.display_name = "Tarnwick \xE2\x80\x94 test";
  ASSERT_TRUE(Load(b));
  Sdl_SetDesktopSizeForTests(1920, 1080);
  Window_Create(Loader_Header().windowWidth, Loader_Header().windowHeight);
  Sdl_SetDesktopSizeForTests(0, 0);
  ASSERT_TRUE(Window_Exists());
  const int32_t allowance = Sdl_FrameAllowance();
  const WindowState& w = Window_State();
  EXPECT_EQ(w.clientHeight, 1080 - allowance);
  EXPECT_EQ(w.clientWidth, static_cast<int32_t>(1920.0f * (1080 - allowance) / 1440.0f));
  EXPECT_EQ(w.defaultWidth, 2000);
  EXPECT_EQ(w.windowedStyle, WS_OVERLAPPEDWINDOW);
  int width = 0, height = 0;
  SDL_GetWindowSize(Sdl_GetMainWindow(), &width, &height);
  EXPECT_EQ(width, w.clientWidth);
  EXPECT_EQ(height, w.clientHeight);
  EXPECT_STREQ(SDL_GetWindowTitle(Sdl_GetMainWindow()), "Tarnwick \xE2\x80\x94 test");
  EXPECT_TRUE(SDL_GetWindowFlags(Sdl_GetMainWindow()) & SDL_WINDOW_OPENGL);
  // The header's show-cursor flag is not set: no cursor.
  EXPECT_EQ(w.cursorConstant, -1);
  // Client-size limits are the window's own; 0 or less is none.
  Window_SetSizeLimits(300, 0, 200, -1);
  int minW = 0, minH = 0;
  SDL_GetWindowMinimumSize(Sdl_GetMainWindow(), &minW, &minH);
  EXPECT_EQ(minW, 300);
  EXPECT_EQ(minH, 200);
  Window_SetSizeLimits(-1, -1, -1, -1);
  Window_Destroy();
  EXPECT_EQ(Sdl_GetMainWindow(), nullptr);
  EXPECT_FALSE(Sdl_VideoActive());
  Window_Destroy();  // twice is safe
}

TEST_F(HostTest, FailedCreationIsLoggedAndStartUpGoesOn) {
  std::string game = dir_.file("huge.win");
  GameDataBuilder b;
  b.header.window_width = 20000;  // beyond any window SDL makes
  b.header.window_height = 20000;
  b.rooms.push_back({.name = "rm_start"});
  ASSERT_EQ(b.Write(game), "");
  Sdl_SetDesktopSizeForTests(40000, 40000);
  testing::internal::CaptureStdout();
  const int code = RunMain({"tarnwick", "-game", game, "-headless", "-debugoutput", log_});
  std::string out = testing::internal::GetCapturedStdout();
  Sdl_SetDesktopSizeForTests(0, 0);
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("Failed to create mainwindow\n"), std::string::npos);
  EXPECT_EQ(out.find("Unable to load icon"), std::string::npos);  // creation returned at once
  hosttest::ExpectInOrder(Log(), {"CreateWindowEx\n", "Init Graphics\n", "Run_Start\n"});
  EXPECT_NE(out.find("Entering main loop.\n"), std::string::npos);
}

// Closing the window ends the main loop; the game then ends as usual.
int g_frames = 0;
int g_gameEnds = 0;

TEST_F(HostTest, ClosingTheWindowEndsTheMainLoop) {
  std::string game = dir_.file("t.win");
  GameDataBuilder b;
  b.rooms.push_back({.name = "rm_start"});
  ASSERT_EQ(b.Write(game), "");
  g_frames = g_gameEnds = 0;
  Run_SetFrameHook([] {
    if (++g_frames == 1) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      e.window.windowID = SDL_GetWindowID(Sdl_GetMainWindow());
      SDL_PushEvent(&e);
    }
    if (g_frames > 100) g_Runner.running = false;  // a broken pump must not hang the test
  });
  Run_SetEndGameHook([] { ++g_gameEnds; });
  const int code = RunMain({"tarnwick", "-game", game, "-noerrors"});
  Run_SetFrameHook(nullptr);
  Run_SetEndGameHook(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_frames, 1);
  EXPECT_EQ(g_gameEnds, 1);
  EXPECT_TRUE(g_Runner.quitReceived);
  EXPECT_FALSE(Window_Exists());  // destroyed at shut-down
}

// Message boxes through the recording back end.
class DialogTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(Sdl_SetMessageBoxBackend("recording"));
    Sdl_ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    Sdl_SetMessageBoxBackend("sdl");
    Sdl_ClearRecordedMessageBoxes();
    Error_Shutdown();
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    HostTest::TearDown();
  }
};

TEST_F(DialogTest, BoxOnlyWithAWindowAndWithoutHeadlessOrNoErrors) {
  struct Case {
    bool window, headless, noErrors, box;
  };
  const Case cases[] = {
      {true, false, false, true},
      {false, false, false, false},
      {true, true, false, false},
      {true, false, true, false},
  };
  for (const Case& c : cases) {
    Host_ResetProcessState();
    Sdl_ClearRecordedMessageBoxes();
    std::vector<std::string> args = {"tarnwick"};
    if (c.headless) args.push_back("-headless");
    if (c.noErrors) args.push_back("-noerrors");
    Runner_ParseArguments(args);
    ASSERT_TRUE(Runner_Init());
    if (c.window) {
      Window_Create(320, 240);
      Window_SetCaption("Caption");
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(ShowMessage("Hello there"), 1);
    // A fatal runtime error's window is the dialog layer's "Code Error" window, shown unless
    // headless or switched off.
    DialogResponder_Reset();
    Error_Show("It broke");
    std::string out = testing::internal::GetCapturedStdout();
    Error_Shutdown();
    const auto& boxes = Sdl_RecordedMessageBoxes();
    const std::string where = std::string(c.window ? "window" : "none") +
                              (c.headless ? " -headless" : "") + (c.noErrors ? " -noerrors" : "");
    const std::vector<DialogRequest>& dialogs = DialogResponder_Seen();
    if (c.headless || c.noErrors) {
      EXPECT_TRUE(dialogs.empty()) << where;
    } else {
      ASSERT_EQ(dialogs.size(), 1u) << where;
      EXPECT_EQ(dialogs[0].kind, DialogKind::Error);
      EXPECT_EQ(dialogs[0].title, "Code Error");
      EXPECT_NE(dialogs[0].prompt.find("It broke"), std::string::npos);
    }
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u) << where;
      EXPECT_EQ(boxes[0].title, "Caption");
      EXPECT_EQ(boxes[0].text, "Hello there");
      EXPECT_EQ(out.find("Hello there"), std::string::npos) << where;
    } else {
      EXPECT_TRUE(boxes.empty()) << where;
      // The responder: the text on the console, the OK answer at once.
      EXPECT_NE(out.find("Hello there\n"), std::string::npos) << where;
    }
    // The fatal error posted the quit.
    g_Runner.running = true;
    Posix_PumpMessages();
    EXPECT_FALSE(g_Runner.running) << where;
  }
}

// The real runner opens its window on the offscreen driver, with its icon, and closes it.
TEST_F(HostTest, RunnerBinaryCreatesItsWindow) {
  std::string game = dir_.file("t.win");
  // The first frame goes to the first room of the order, which the game lacks: the game ends.
  GameDataBuilder b = hosttest::GameTableData(dir_.str());
  b.header.room_order = std::vector<int32_t>{3};
  ASSERT_EQ(b.Write(game), "");
  std::string log = dir_.file("run.log");
  std::string out = dir_.file("out");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-noerrors", "-debugoutput", log}, out), 0)
      << test::ReadFile(out);
  hosttest::ExpectInOrder(
      test::ReadFile(log),
      {"Create Window\n", "AdjustWindowRectEx\n", "RegisterClassEx\n", "CreateWindowEx\n",
       "Init Graphics\n", "Process Messages\n", "Run_Start\n"});
  const std::string text = test::ReadFile(out);
  EXPECT_NE(text.find("Entering main loop.\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Failed to create mainwindow"), std::string::npos) << text;
  EXPECT_EQ(text.find("Unable to load icon"), std::string::npos) << text;
}

}  // namespace

}  // namespace window_test
