// Shared between the gesture files: touches, the recogniser base class, the module's lists and
// the coordinate helpers of the event maps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "input/gestures.h"

struct GestureSample {
  int64_t time = 0;
  int32_t x = 0, y = 0;                  // window pixels
  float xInches = 0.0f, yInches = 0.0f;  // x / horizontal DPI, y / vertical DPI
  float vx = 0.0f, vy = 0.0f;            // inches per second against the sample before
};

// One pressed device. The history is a ring: head is the next slot written, tail the oldest
// kept sample, head == tail when empty, so at most GESTURE_HISTORY - 1 samples are kept.
struct GestureTouch {
  int32_t device = 0;
  int32_t id = 0;
  GestureSample start;
  GestureSample history[GESTURE_HISTORY];
  int32_t head = 0, tail = 0;
  bool released = false;  // set in the first step the button is no longer held
  int64_t releaseTime = 0;

  int32_t Count() const { return (head - tail + GESTURE_HISTORY) % GESTURE_HISTORY; }
  // The k-th sample from the newest (k < Count()).
  const GestureSample& Back(int32_t k) const {
    return history[(head - 1 - k + 2 * GESTURE_HISTORY) % GESTURE_HISTORY];
  }
};

// The next recogniser id (a counter over the run).
int32_t Gesture_NextId();

// Recogniser classes; a recogniser's kind field.
enum : int32_t { KIND_UNKNOWN, KIND_TAP, KIND_DOUBLE_TAP, KIND_DRAG, KIND_PINCH, KIND_ROTATE };

// The recogniser base: each step Update(now) advances it; it may post events and append
// successors to the recogniser list, and marks itself finished with state -1.
class CGesture {
 public:
  explicit CGesture(int32_t kind) : id(Gesture_NextId()), kind(kind) {}
  virtual ~CGesture() = default;
  virtual void Update(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTouch(int32_t) const { return false; }
  virtual int32_t FingerCount() const = 0;

  int32_t id;
  int32_t kind;
  std::vector<int32_t> instances;  // ids that get this gesture's local events
  int32_t state = -2;              // -2 made, 0 listed, 1 and 2 in progress, -1 finished
  int64_t startTime = 0;
  int64_t lastUpdateTime = 0;
};

// The live touches and recognisers, each in creation order.
std::vector<std::unique_ptr<GestureTouch>>& Gesture_Touches();
std::vector<std::unique_ptr<CGesture>>& Gesture_Recognisers();
GestureTouch* Gesture_FindTouch(int32_t id);

// Appends a new recogniser, listed (state 0) and started at `now`.
template <typename T>
T* Gesture_Append(int64_t now) {
  auto g = std::make_unique<T>();
  g->state = 0;
  g->startTime = g->lastUpdateTime = now;
  T* raw = g.get();
  Gesture_Recognisers().push_back(std::move(g));
  return raw;
}

// Button 1 and the window position of a pointer device in the step state.
bool Gesture_Held(int32_t device);
int32_t Gesture_DeviceX(int32_t device);
int32_t Gesture_DeviceY(int32_t device);
// The display's pixels per inch as read at the start of the step.
void Gesture_Dpi(float* x, float* y);

// Positions in the maps: room through a view (-1: the first view holding the point), the GUI
// layer's, and the view under a window point.
struct GesturePoint {
  double x = 0, y = 0;
};
GesturePoint Gesture_RoomOf(int32_t view, double x, double y);
GesturePoint Gesture_GuiOf(double x, double y);
int32_t Gesture_ViewAt(int32_t x, int32_t y);

// New single-finger recognisers for held devices that none uses; two-finger detection.
void Gesture_StartSingleFinger(int64_t now);
void Gesture_DetectTwoFinger(int64_t now);

// Appends a record to this step's queue (it owns the map and the ids).
void Gesture_PostRecord(int32_t kind, int32_t map, std::vector<int32_t> instances);
// The event-pass stamp of the running gesture step: instances made after it are not collected.
uint64_t Gesture_StepStamp();
// Window to room through the views (the window position without the hook).
void Gesture_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
void Gesture_ResetSettings();
