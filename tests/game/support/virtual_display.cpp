// The virtual X display of the tests and the programs they run on it.
#include "virtual_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/wait_until.h"

namespace xtest {

namespace {

// A window can go between listing it and asking about it; Xlib's own handler would end the test
// process over that.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

Display* Dpy(void* connection) {
  return static_cast<Display*>(connection);
}

// Ends a started program: asked first, then waited for.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The lowest bit of a colour mask and its width, to take one channel out of a pixel.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0)
    ++shift;
  const unsigned long top = mask >> shift;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / top);
}

// The first viewable window named `title` at or below `w`, depth first (a window manager puts
// each top-level window inside a frame of its own); 0 when there is none.
Window FindNamed(Display* d, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    const bool named = title == name;
    XFree(name);
    XWindowAttributes a;
    if (named && XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable) return w;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i)
    found = FindNamed(d, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

// The 32-bit items of a window's property of that type (empty when it has none).
std::vector<unsigned long> Property(Display* d, Window w, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit items over as longs.
    if (format == 32) {
      const auto* first = reinterpret_cast<const unsigned long*>(data);
      items.assign(first, first + count);
    }
    XFree(data);
  }
  return items;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int32_t width, int32_t height, const std::string& log) {
  // The server picks a free display number itself and writes it down the pipe once it accepts
  // connections, so tests that run at once never share one.
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    why_ = "no pipe for Xvfb's display number";
    return;
  }
  const std::string fd = std::to_string(ready[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = fork();
  if (server_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    fcntl(ready[1], F_SETFD, 0);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  if (server_ < 0) {
    close(ready[0]);
    why_ = "could not fork for Xvfb";
    return;
  }
  std::string number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{ready[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  int status = 0;
  if (number.empty()) {
    if (waitpid(server_, &status, WNOHANG) == server_) {
      why_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                 ? "Xvfb is not installed (Debian's xvfb package)"
                 : "Xvfb stopped before it took connections (its output: " + log + ")";
      server_ = -1;
    } else {
      why_ = "Xvfb named no display within a minute";
    }
    return;
  }
  name_ = ":" + number;
  XSetErrorHandler(IgnoreXError);
  connection_ = XOpenDisplay(name_.c_str());
  if (connection_ == nullptr) why_ = "Xvfb started, but " + name_ + " takes no connection";
}

VirtualDisplay::~VirtualDisplay() {
  Stop(manager_);
  if (connection_ != nullptr) XCloseDisplay(Dpy(connection_));
  Stop(server_);
}

bool VirtualDisplay::FindWindow(const std::string& title, WindowRect* rect,
                                ManagedState* managed) const {
  if (connection_ == nullptr) return false;
  Display* d = Dpy(connection_);
  const Window root = DefaultRootWindow(d);
  const Window w = FindNamed(d, root, title);
  XWindowAttributes a;
  Window child = 0;
  int x = 0, y = 0;
  if (w == 0 || XGetWindowAttributes(d, w, &a) == 0 ||
      !XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child))
    return false;
  *rect = {x, y, a.width, a.height};
  if (managed != nullptr) {
    *managed = {};
    const std::vector<unsigned long> frame = Property(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (frame.size() == 4) {
      managed->left = static_cast<int32_t>(frame[0]);
      managed->right = static_cast<int32_t>(frame[1]);
      managed->top = static_cast<int32_t>(frame[2]);
      managed->bottom = static_cast<int32_t>(frame[3]);
    }
    const unsigned long full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    for (const unsigned long state : Property(d, w, "_NET_WM_STATE", XA_ATOM))
      managed->fullScreen |= state == full;
  }
  return true;
}

bool VirtualDisplay::StartWindowManager(const std::string& log) {
  if (connection_ == nullptr) return false;
  const std::string program = "/usr/bin/openbox";
  if (access(program.c_str(), X_OK) != 0) {
    why_ = program + " is not installed (Debian's openbox package)";
    return false;
  }
  manager_ = test::StartProgram(program, {}, {{"DISPLAY", name_}}, log);
  // A manager announces itself on the root window once it manages the screen.
  Display* d = Dpy(connection_);
  const bool managing = test::WaitUntil(
      [&] {
        return !Property(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
      },
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); },
      std::chrono::seconds(60));
  if (!managing) why_ = "openbox did not manage the screen within a minute (its output: " + log + ")";
  return managing;
}

Screenshot VirtualDisplay::Capture() const {
  Screenshot shot;
  if (connection_ == nullptr) return shot;
  Display* d = Dpy(connection_);
  const int screen = DefaultScreen(d);
  const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
  XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return shot;
  shot.width = w;
  shot.height = h;
  shot.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  uint8_t* out = shot.rgb.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      *out++ = Channel(pixel, image->red_mask);
      *out++ = Channel(pixel, image->green_mask);
      *out++ = Channel(pixel, image->blue_mask);
    }
  XDestroyImage(image);
  return shot;
}

test::EnvChanges VirtualDisplay::RunnerEnvironment(const std::string& dataHome) const {
  return {{"DISPLAY", name_},
          {"WAYLAND_DISPLAY", ""},
          {"SDL_VIDEODRIVER", "x11"},
          {"SDL_AUDIODRIVER", "dummy"},
          {"XDG_DATA_HOME", dataHome}};
}

bool VirtualDisplay::FocusOwnWindow() {
  if (connection_ == nullptr) return false;
  Display* d = Dpy(connection_);
  if (ownWindow_ == 0) {
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0);
    XStoreName(d, w, "focus taker");
    XSelectInput(d, w, StructureNotifyMask);
    XMapRaised(d, w);
    // The focus can only go to a viewable window: wait until the server has mapped it.
    XEvent e;
    do {
      XWindowEvent(d, w, StructureNotifyMask, &e);
    } while (e.type != MapNotify);
    ownWindow_ = w;
  }
  XSetInputFocus(d, ownWindow_, RevertToParent, CurrentTime);
  XSync(d, False);
  return FocusedWindowName() == "focus taker";
}

std::string VirtualDisplay::FocusedWindowName() const {
  if (connection_ == nullptr) return "";
  Display* d = Dpy(connection_);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  char* name = nullptr;
  if (focus == None || focus == PointerRoot || XFetchName(d, focus, &name) == 0 || name == nullptr)
    return "";
  std::string text = name;
  XFree(name);
  return text;
}

bool VirtualDisplay::FakeKey(const std::string& keysym, bool down) {
  if (connection_ == nullptr) return false;
  Display* d = Dpy(connection_);
  int event = 0, error = 0, major = 0, minor = 0;
  const KeySym sym = XStringToKeysym(keysym.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (code == 0 || !XTestQueryExtension(d, &event, &error, &major, &minor)) return false;
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  XSync(d, False);
  return true;
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const test::EnvChanges& environment, const std::string& outPath)
    : pid_(test::StartProgram(program, args, environment, outPath)) {}

Child::~Child() {
  if (Running()) Stop(pid_);
}

bool Child::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

}  // namespace xtest
