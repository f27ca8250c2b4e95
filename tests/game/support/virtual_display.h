// A virtual X display for tests that run the runner in a real window: an Xvfb server of the
// test's own, with no window manager, and what a test reads of it (a top-level window by its
// name, the screen's pixels). The X headers stay in the .cpp: their macros (True, None, Status)
// would clash with the files a test batch compiles together.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace xtest {

struct WindowRect {
  int32_t x = 0, y = 0, width = 0, height = 0;  // in screen pixels
  bool operator==(const WindowRect&) const = default;
  friend void PrintTo(const WindowRect& r, std::ostream* os) {
    *os << r.width << " x " << r.height << " at " << r.x << ", " << r.y;
  }
};

// What a window manager says of a top-level window: the decoration it drew around it (pixels on
// each side, all 0 without a manager) and whether it keeps the window full screen.
struct ManagedState {
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  bool fullScreen = false;  // _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN
};

// The screen's pixels, 3 bytes a pixel (red, green, blue), rows from the top.
struct Screenshot {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int32_t x, int32_t y) const {
    return rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
  }
};

// Xvfb on the first free display number, one screen of width x height at 24 bits; stopped and
// waited for when destroyed. The server's output goes to `log`.
class VirtualDisplay {
 public:
  VirtualDisplay(int32_t width, int32_t height, const std::string& log);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // False when the server could not be started; why() says what failed.
  bool started() const { return connection_ != nullptr; }
  const std::string& why() const { return why_; }
  // The value for DISPLAY, such as ":3".
  const std::string& name() const { return name_; }

  // The mapped window named `title`, its client area on the screen (also inside the frame a
  // window manager gave it) and, when asked, what the manager says of it; false when there is
  // none.
  bool FindWindow(const std::string& title, WindowRect* rect,
                  ManagedState* managed = nullptr) const;
  // Runs openbox on the display, as a desktop's window manager would manage the windows, and
  // waits until it manages the screen; false (with why()) when it does not. It is stopped
  // before the server.
  bool StartWindowManager(const std::string& log);
  // The whole screen as shown now (empty on failure).
  Screenshot Capture() const;

  // The environment changes that run a program on this display through SDL's x11 driver (with
  // Wayland's variable unset), on SDL's dummy audio driver, its saves below `dataHome`.
  test::EnvChanges RunnerEnvironment(const std::string& dataHome) const;
  // Maps a small window of the test's own, named "focus taker" (once), and gives it the
  // keyboard focus, as another program's window would take it; false when it cannot be shown.
  bool FocusOwnWindow();
  // The name of the window that holds the keyboard focus (empty: none, or the root's).
  std::string FocusedWindowName() const;
  // Presses (down) or releases the key of the X keysym named `keysym` ("a", "Shift_L") through
  // the X test extension, as the physical key would; false when the display has no such key or
  // no test extension.
  bool FakeKey(const std::string& keysym, bool down);

 private:
  pid_t server_ = -1;
  void* connection_ = nullptr;  // the test's own connection (Display*)
  std::string name_;
  std::string why_;
  unsigned long ownWindow_ = 0;  // the focus-taking window (an X Window), 0 until made
  pid_t manager_ = -1;           // the window manager, when one was started
};

// A program started with an argument vector (no shell) and extra environment variables (an
// empty value unsets one), its standard output and error in `outPath`; it runs on while the
// test looks at it and is ended (SIGTERM, then waited for) when this is destroyed.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args,
        const test::EnvChanges& environment, const std::string& outPath);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // True while the program has not exited.
  bool Running();

 private:
  pid_t pid_ = -1;
};

}  // namespace xtest
