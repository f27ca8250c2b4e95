// The window built-ins on SDL's offscreen driver and the window, port and room mappings with
// exact numbers.
#include <SDL2/SDL.h>

#include "host/display.h"
#include "host/options.h"
#include "host/os_builtins.h"
#include "host/views.h"
#include "host/window.h"
#include "host_fixture.h"
#include "input/input.h"
#include "platform/window.h"
#include "room/room.h"
#include "runtime/array.h"
#include "runtime/function.h"
#include "runtime/value_support.h"
#include "support/registry_call.h"

namespace {

using test::Real;
using test::Str;

using hosttest::HostTest;
using test::RegistryCall;

// A 640 × 480 window on a 1920 × 1080 desktop, the application surface of the same size, the
// window rows registered.
class WindowBuiltinsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Sdl_SetDesktopSizeForTests(1920, 1080);
  }
  void Start(int32_t majorVersion, uint32_t headerFlags = 0) {
    builder::GameDataBuilder b;
    b.header.major_version = majorVersion;
    b.header.flags = headerFlags;
    ASSERT_TRUE(Load(b));
    Window_Create(640, 480);
    ASSERT_TRUE(Window_Exists());
    ASSERT_EQ(Window_State().clientWidth, 640);
    DisplayState& d = Display_State();
    d.appSurfaceWidth = 640;
    d.appSurfaceHeight = 480;
    View_ResetPortRecords();
    WindowBuiltins_Register();
    WindowBuiltins_RegisterHandles();
    WindowBuiltins_RegisterClipboard();
    IO_Init({});
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    View_SetCameraSource(nullptr);
    IO_Shutdown();
    Sdl_SetDesktopSizeForTests(0, 0);
    g_GameOptions = GameOptions{};
    HostTest::TearDown();
  }
  static std::pair<int32_t, int32_t> ToRoom(int32_t view, int32_t x, int32_t y) {
    int32_t ox = -999, oy = -999;
    View_WindowToRoom(view, x, y, &ox, &oy);
    return {ox, oy};
  }
  static std::pair<int32_t, int32_t> ToWindow(int32_t view, float x, float y) {
    int32_t ox = -999, oy = -999;
    View_RoomToWindow(view, x, y, &ox, &oy);
    return {ox, oy};
  }
  static std::pair<int32_t, int32_t> Through(int32_t x, int32_t y) {
    int32_t ox = -999, oy = -999;
    IO_WindowToRoom(x, y, &ox, &oy);
    return {ox, oy};
  }
  using P = std::pair<int32_t, int32_t>;
};

// window_set_caption follows the header's window mode (flag bits 0x200, 0x400, 0x800; none is
// mode 3): only modes 2 and 3 change the title, while the host's own call always does.
TEST_F(WindowBuiltinsTest, ScriptCaptionFollowsTheHeaderWindowMode) {
  const struct {
    uint32_t flags;
    int32_t mode;
    bool changes;
  } cases[] = {{0, 3, true}, {0x200, 1, false}, {0x400, 2, true}, {0x800, 4, false},
               {0x600, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(Window_HeaderMode(c.flags), c.mode);
    Start(2, c.flags);
    Window_SetCaption("host");
    test::RegistryCall("window_set_caption", {RValue_String("script")});
    const char* want = c.changes ? "script" : "host";
    EXPECT_STREQ(SDL_GetWindowTitle(Sdl_GetMainWindow()), want);
    EXPECT_EQ(Window_State().caption, want);
    Window_Destroy();
    Function_FreeAll();
  }
}

TEST_F(WindowBuiltinsTest, RequestsCursorColourAndClipboard) {
  Start(2);
  int32_t& countdown = Window_ResetCountdown();
  // Size requests: both above 0, the pending size always, the countdown only for a new size
  // (a reset due this frame or one further off keeps its count).
  struct SizeCase {
    int32_t w, h, countdownBefore;
    int32_t pendingW, countdownAfter;
  };
  const SizeCase sizes[] = {
      {0, 100, 0, -1, 0},
      {640, 480, 0, 640, 0},
      {800, 600, 0, 800, 10},
      {800, 600, 1, 800, 1},
      {800, 600, 11, 800, 11},
      {800, 600, 5, 800, 10},
  };
  for (const SizeCase& c : sizes) {
    countdown = c.countdownBefore;
    RegistryCall("window_set_size", {Real(-1), Real(-1)});  // ignored, pending stays
    RegistryCall("window_set_size", {Real(c.w), Real(c.h)});
    EXPECT_EQ(Window_State().pendingClientWidth, c.pendingW) << c.w;
    EXPECT_EQ(countdown, c.countdownAfter) << c.w << "x" << c.h << " from " << c.countdownBefore;
  }
  // Full screen twice arms once; the windowed size saved is the back buffer's at the first.
  countdown = 0;
  Display_State().backBufferWidth = 700;
  Display_State().backBufferHeight = 500;
  RegistryCall("window_set_fullscreen", {Real(1)});
  EXPECT_EQ(countdown, 10);
  countdown = 3;
  Display_State().backBufferWidth = 1920;
  RegistryCall("window_set_fullscreen", {Real(1)});
  EXPECT_EQ(countdown, 3);
  EXPECT_EQ(Window_State().savedWindowedWidth, 700);
  EXPECT_EQ(Window_State().savedWindowedHeight, 500);
  EXPECT_EQ(RegistryCall("window_get_fullscreen", {}).real, 1);
  // Size requests in full screen record without arming.
  countdown = 0;
  RegistryCall("window_set_size", {Real(300), Real(200)});
  EXPECT_EQ(countdown, 0);
  RegistryCall("window_set_fullscreen", {Real(0)});

  RegistryCall("window_set_colour", {Real(255)});  // c_red
  EXPECT_EQ(RegistryCall("window_get_colour", {}).real, 255);
  EXPECT_EQ(Window_GetColour(), 255u);
  EXPECT_EQ(Window_State().colour, 0xFF0000FFu);

  // cr_none with the show-cursor option hides the pointer; an unknown constant only reads.
  g_GameOptions.showCursor = true;
  RegistryCall("window_set_cursor", {Real(-3)});
  EXPECT_EQ(Window_State().currentCursor, kSdlCursorCross);
  EXPECT_TRUE(Sdl_CursorShown());
  RegistryCall("window_set_cursor", {Real(-1)});
  EXPECT_EQ(RegistryCall("window_get_cursor", {}).real, -1);
  EXPECT_EQ(Window_State().currentCursor, kSdlCursorNone);
  EXPECT_FALSE(Sdl_CursorShown());
  RegistryCall("window_set_cursor", {Real(5)});
  EXPECT_EQ(RegistryCall("window_get_cursor", {}).real, 5);
  EXPECT_EQ(Window_State().currentCursor, kSdlCursorNone);
  g_GameOptions.showCursor = false;
  RegistryCall("window_set_cursor", {Real(-4)});
  EXPECT_EQ(RegistryCall("window_get_cursor", {}).real, -4);
  EXPECT_EQ(Window_State().currentCursor, kSdlCursorNone);

  RegistryCall("clipboard_set_text", {Str("h\xC3\xA9llo")});
  EXPECT_EQ(RegistryCall("clipboard_has_text", {}).real, 1);
  RValue text = RegistryCall("clipboard_get_text", {});
  ASSERT_EQ(text.Kind(), VALUE_STRING);
  EXPECT_STREQ(text.str->text, "h\xC3\xA9llo");
  RegistryCall("clipboard_set_text", {Str("")});
  EXPECT_EQ(RegistryCall("clipboard_has_text", {}).real, 0);

  RValue rects = RegistryCall("window_get_visible_rects", {Real(0), Real(0), Real(100), Real(100)});
  ASSERT_EQ(rects.Kind(), VALUE_ARRAY);
  std::vector<double> values;
  for (int32_t i = 0; i < Array_GetLength(rects.arr); ++i)
    values.push_back(Array_GetElement(rects.arr, i)->real);
  EXPECT_EQ(values, (std::vector<double>{0, 0, 100, 100, 0, 0, 1920, 1080}));
  rects = RegistryCall("window_get_visible_rects", {Real(2000), Real(0), Real(2100), Real(100)});
  EXPECT_EQ(Array_GetElement(rects.arr, 2)->real, 0);  // no overlap: zeros

  RValue handle = RegistryCall("window_handle", {});
  EXPECT_EQ(handle.Kind(), VALUE_PTR);
  EXPECT_EQ(handle.ptr, Sdl_GetMainWindow());
  EXPECT_EQ(RegistryCall("window_device", {}).Kind(), VALUE_PTR);
  EXPECT_EQ(RegistryCall("window_get_width", {}).real, 640);
  EXPECT_EQ(RegistryCall("window_get_visible", {}).real, 1);
}

TEST_F(WindowBuiltinsTest, ViewMappingsWithoutCameras) {
  Start(1);
  CRoom room;
  room.width = 1024;
  room.height = 768;
  Room_SetCurrent(&room);
  // No view recorded: the room over the client size.
  EXPECT_EQ(Through(320, 240), (P{512, 384}));

  // Angle 0: half-way values round to even.
  View_SetPortRecord(2, 0, 0, 640, 480, 100, 50, 320, 240, 0, -1, -1);
  EXPECT_EQ(ToRoom(2, 101, 3), (P{150, 52}));
  // Angle 90: the view turned about its centre.
  View_SetPortRecord(3, 0, 0, 640, 480, 100, 50, 320, 240, 90, -1, -1);
  EXPECT_EQ(ToRoom(3, 110, 20), (P{370, 65}));
  // Back to the window: below 0.01 degrees the plain path.
  View_SetPortRecord(4, 0, 0, 640, 480, 100, 50, 320, 240, 0.005f, -1, -1);
  EXPECT_EQ(ToWindow(4, 150.25f, 250), (P{100, 400}));
  View_SetPortRecord(5, 0, 0, 640, 480, 100, 50, 320, 240, 0.02f, -1, -1);
  EXPECT_EQ(ToWindow(5, 150.25f, 250).first, 101);
  // Unusable views: inputs untouched one way, rounded the other.
  EXPECT_EQ(ToRoom(9, 5, 5), (P{-999, -999}));
  EXPECT_EQ(ToWindow(40, 2.5f, 3.5f), (P{2, 4}));
  View_SetPortRecord(32, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1, -1);  // ignored
  EXPECT_EQ(View_GetPortRecord(32), nullptr);
  for (int v = 2; v <= 5; ++v)
    View_ClearPortRecord(v);

  // Two visible views: the highest holding the point wins; left of both ports, the lowest
  // qualifying view's conversion stands.
  room.views[0].visible = room.views[1].visible = true;
  View_SetPortRecord(0, 100, 0, 540, 480, 0, 0, 540, 480, 0, -1, -1);
  View_SetPortRecord(1, 320, 0, 320, 240, 1000, 1000, 160, 120, 0, -1, -1);
  EXPECT_EQ(Through(400, 100), (P{1040, 1050}));
  EXPECT_EQ(View_GetViewAtWindowPos(400, 100), 1);
  EXPECT_EQ(Through(50, 10), (P{-50, 10}));
  EXPECT_EQ(View_GetViewAtWindowPos(50, 10), -1);
  // A view drawn to a surface, or hidden, does not take part.
  View_SetPortRecord(1, 320, 0, 320, 240, 1000, 1000, 160, 120, 0, 7, -1);
  EXPECT_EQ(View_GetViewAtWindowPos(400, 100), 0);

  // The mouse devices: 0..9 through the views, others (0, 0).
  IO_StepState().deviceX[4] = 400;
  IO_StepState().deviceY[4] = 100;
  EXPECT_EQ(Mouse_GetRoomX(4), 400 - 100);
  int32_t x = 5, y = 5;
  Mouse_GetRoomPos(10, &x, &y);
  EXPECT_EQ((P{x, y}), (P{0, 0}));
  EXPECT_EQ(RegistryCall("window_views_mouse_get_x", {}).real, Mouse_GetRoomX(0));
}

// A camera whose inverse view-projection maps (-1..1) to a 320 × 256 area at (100, 42), with
// small cross terms.
bool TestCamera(int32_t camera, float m[16], float inv[16]) {
  if (camera != 3) return false;
  for (int i = 0; i < 16; ++i)
    m[i] = inv[i] = 0;
  inv[0] = 160, inv[4] = 10, inv[12] = 260;
  inv[1] = 4, inv[5] = 120, inv[13] = 170;
  inv[15] = 1;
  m[0] = 0.0078125f, m[12] = -2.03125f;
  m[5] = 0.0078125f, m[13] = -1.328125f;
  m[15] = 1;
  return true;
}

TEST_F(WindowBuiltinsTest, ViewMappingsThroughCameras) {
  Start(2);
  View_SetCameraSource(TestCamera);
  View_SetPortRecord(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, 3);
  // nx = ny = -0.5: x = trunc(-80 - 5 + 260 + 0.5), y = trunc(-2 - 60 + 170 + 0.5).
  EXPECT_EQ(ToRoom(0, 160, 120), (P{175, 108}));
  EXPECT_EQ(ToWindow(0, 196, 106), (P{160, 120}));
  // A missing camera leaves the port-relative position, and the rounded room position.
  View_SetPortRecord(1, 10, 20, 640, 480, 0, 0, 640, 480, 0, -1, 8);
  EXPECT_EQ(ToRoom(1, 160, 120), (P{150, 100}));
  EXPECT_EQ(ToWindow(1, 196.5f, 106), (P{196, 106}));
}

}  // namespace
