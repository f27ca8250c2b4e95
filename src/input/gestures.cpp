// Touch gestures: touches sampled from the pointer devices each step, the recognisers advanced
// in creation order (a recogniser that has decided what it is hands over to one of a more
// specific class in the same step), their events delivered, and new recognisers started.
#include "input/gestures.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/timing.h"
#include "gesture_internal.h"
#include "input/input.h"
#include "input_internal.h"

namespace {

std::vector<std::unique_ptr<GestureTouch>> g_touches;  // creation order
std::vector<std::unique_ptr<CGesture>> g_gestures;     // creation order
int32_t g_touchIds = 0;                                // last touch id given
int32_t g_gestureIds = 0;                              // last recogniser id given
uint64_t g_stepStamp = 0;                              // pass stamp of the running step
float g_dpiX = 96.0f, g_dpiY = 96.0f;                  // the display's, read once per step

void ReadDpi() {
  int32_t dx = 0, dy = 0;
  if (g_inputHooks.displayDpi != nullptr) g_inputHooks.displayDpi(&dx, &dy);
  g_dpiX = dx > 0 ? static_cast<float>(dx) : 96.0f;
  g_dpiY = dy > 0 ? static_cast<float>(dy) : 96.0f;
}

bool DeviceHasTouch(int32_t device) {
  for (auto& t : g_touches)
    if (t->device == device) return true;
  return false;
}

void AddSample(GestureTouch* t, int64_t time, int32_t x, int32_t y) {
  GestureSample s;
  s.time = time;
  s.x = x;
  s.y = y;
  s.xInches = static_cast<float>(x) / g_dpiX;
  s.yInches = static_cast<float>(y) / g_dpiY;
  if (t->Count() > 0) {
    const GestureSample& p = t->Back(0);
    if (time != p.time) {
      const float seconds = static_cast<float>(time - p.time) / 1e6f;
      s.vx = (s.xInches - p.xInches) / seconds;
      s.vy = (s.yInches - p.yInches) / seconds;
    }
  }
  t->history[t->head] = s;
  t->head = (t->head + 1) % GESTURE_HISTORY;
  if (t->head == t->tail) t->tail = (t->tail + 1) % GESTURE_HISTORY;
}

// A touch released in the previous step goes; a held one gets a sample, one let go is marked
// released (it stays for this step); a held device without a touch gets a new one.
void UpdateTouches(int64_t now) {
  std::erase_if(g_touches, [](const std::unique_ptr<GestureTouch>& t) { return t->released; });
  for (auto& t : g_touches) {
    if (Gesture_Held(t->device)) {
      AddSample(t.get(), now, Gesture_DeviceX(t->device), Gesture_DeviceY(t->device));
    } else {
      t->releaseTime = now;
      t->released = true;
    }
  }
  for (int32_t d = 0; d < GESTURE_DEVICES; ++d) {
    if (!Gesture_Held(d) || DeviceHasTouch(d)) continue;
    auto t = std::make_unique<GestureTouch>();
    t->device = d;
    t->id = ++g_touchIds;
    AddSample(t.get(), now, Gesture_DeviceX(d), Gesture_DeviceY(d));
    t->start = t->Back(0);
    g_touches.push_back(std::move(t));
  }
}

}  // namespace

// ---- Shared with the recognisers ------------------------------------------------------------

int32_t Gesture_NextId() {
  return ++g_gestureIds;
}

std::vector<std::unique_ptr<GestureTouch>>& Gesture_Touches() {
  return g_touches;
}

std::vector<std::unique_ptr<CGesture>>& Gesture_Recognisers() {
  return g_gestures;
}

GestureTouch* Gesture_FindTouch(int32_t id) {
  for (auto& t : g_touches)
    if (t->id == id) return t.get();
  return nullptr;
}

bool Gesture_Held(int32_t device) {
  return IO_MouseButtonHeld(1, static_cast<uint32_t>(device));
}

// Positions come from the window or from a played-back recording (any 32-bit value); clamped
// far outside any window, so the differences the recognisers take cannot overflow.
constexpr int32_t kMaxCoord = 1 << 24;

int32_t Gesture_DeviceX(int32_t device) {
  if (device < 0 || device >= IO_MOUSE_DEVICES) return 0;
  return std::clamp(IO_StepState().deviceX[device], -kMaxCoord, kMaxCoord);
}

int32_t Gesture_DeviceY(int32_t device) {
  if (device < 0 || device >= IO_MOUSE_DEVICES) return 0;
  return std::clamp(IO_StepState().deviceY[device], -kMaxCoord, kMaxCoord);
}

void Gesture_Dpi(float* x, float* y) {
  *x = g_dpiX;
  *y = g_dpiY;
}

GesturePoint Gesture_RoomOf(int32_t view, double x, double y) {
  const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  int32_t rx = ix, ry = iy;
  const InputHooks& h = g_inputHooks;
  if (view >= 0) {
    if (h.viewWindowToRoom != nullptr) h.viewWindowToRoom(view, ix, iy, &rx, &ry);
  } else {
    Gesture_WindowToRoom(ix, iy, &rx, &ry);
  }
  return {static_cast<double>(rx), static_cast<double>(ry)};
}

GesturePoint Gesture_GuiOf(double x, double y) {
  float m[6] = {1, 0, 0, 1, 0, 0};
  if (g_inputHooks.guiTransform != nullptr) g_inputHooks.guiTransform(m);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return {m[0] * fx + m[2] * fy + m[4], m[1] * fx + m[3] * fy + m[5]};
}

int32_t Gesture_ViewAt(int32_t x, int32_t y) {
  return g_inputHooks.viewAtWindowPos != nullptr ? g_inputHooks.viewAtWindowPos(x, y) : -1;
}

uint64_t Gesture_StepStamp() {
  return g_stepStamp;
}

void Gesture_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  *roomX = x;
  *roomY = y;
  if (g_inputHooks.windowToRoom != nullptr) g_inputHooks.windowToRoom(x, y, roomX, roomY);
}

// ---- The step -------------------------------------------------------------------------------

float Gesture_DistanceInches(float dx, float dy) {
  const float x = dx / g_dpiX, y = dy / g_dpiY;
  return std::sqrt(x * x + y * y);
}

void Gesture_ProcessStep() {
  if (!g_inputHooks.layerFlag) return;
  GestureEvents_Clear();
  ReadDpi();
  g_stepStamp = IO_NewPassStamp();
  const int64_t now = Timing_Time();
  UpdateTouches(now);
  // By index: recognisers made here are appended and updated in the same loop.
  for (size_t i = 0; i < g_gestures.size(); ++i) {
    CGesture* g = g_gestures[i].get();
    g->Update(now);
    g->lastUpdateTime = now;
  }
  GestureEvents_Dispatch();
  std::erase_if(g_gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == -1; });
  Gesture_StartSingleFinger(now);
  Gesture_DetectTwoFinger(now);
}

void Gesture_Shutdown() {
  GestureEvents_Clear();
  g_gestures.clear();
  g_touches.clear();
  g_touchIds = g_gestureIds = 0;
  g_stepStamp = 0;
  g_dpiX = g_dpiY = 96.0f;
  Gesture_ResetSettings();
}

int32_t Gesture_TouchCount() {
  return static_cast<int32_t>(g_touches.size());
}

int32_t Gesture_RecogniserCount() {
  return static_cast<int32_t>(g_gestures.size());
}
