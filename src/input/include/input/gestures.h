// Touch gestures: the pointer devices' primary buttons sampled into touches each step, the
// recognisers (tap, double tap, drag with flick, pinch, rotate) that turn them into queued
// Gesture events (type 13), the thresholds scripts set with the gesture_* built-ins, and the
// delivery of the queued events to instances with event_data set to each event's map.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/function.h"

constexpr int32_t EV_GESTURE = 13;
constexpr int32_t GESTURE_KIND_COUNT = 13;  // kinds 0..12; the global subtype is kind + 64
constexpr int32_t GESTURE_GLOBAL_OFFSET = 64;
constexpr int32_t GESTURE_DEVICES = 10;
constexpr int32_t GESTURE_HISTORY = 64;  // ring slots of a touch; at most 63 samples kept

enum GestureKind : int32_t {
  GESTURE_TAP = 0,
  GESTURE_DOUBLE_TAP,
  GESTURE_DRAG_START,
  GESTURE_DRAGGING,
  GESTURE_DRAG_END,
  GESTURE_FLICK,
  GESTURE_PINCH_START,
  GESTURE_PINCH_IN,
  GESTURE_PINCH_OUT,
  GESTURE_PINCH_END,
  GESTURE_ROTATE_START,
  GESTURE_ROTATING,
  GESTURE_ROTATE_END,
};

// The thresholds; times in whole microseconds, distances in inches, angles in degrees.
struct GestureSettings {
  int64_t dragTime = 160000;         // a press held longer becomes a drag
  float dragDistance = 0.1f;         // a press moving farther in one step becomes a drag
  float flickSpeed = 2.0f;           // inches per second at release that make a flick
  int64_t doubleTapTime = 100000;    // the longest wait for the second press
  float doubleTapDistance = 0.1f;    // the farthest the second press may land
  float pinchDistance = 0.1f;        // a finger's travel that may start a pinch
  float pinchAngleTowards = 45.0f;   // motion within this of the other finger: towards
  float pinchAngleAway = 45.0f;      // motion within this of away from it: away
  float pinchOppositeAngle = 45.0f;  // both moving: how opposite their motions must be (fixed)
  int64_t rotateTime = 160000;       // how long both fingers must have been held to rotate
  float rotateAngle = 5.0f;          // the turn within the rotate time that starts a rotate
  bool tapCount = true;              // taps counted (tap, tap 2, ...) rather than delayed
};
GestureSettings& Gesture_Settings();

// One gesture step (only when the game data's layer flag is set): last step's events freed,
// touches sampled, recognisers updated, this step's events delivered, finished recognisers
// removed, new ones started. The mouse pass calls it first.
void Gesture_ProcessStep();
// Shut-down: every touch, recogniser and queued event (with its map) freed; settings back to
// their defaults. Safe twice.
void Gesture_Shutdown();
// A pixel distance in inches at the display's DPI.
float Gesture_DistanceInches(float dx, float dy);
// The subtype of kind 0..12, local or global (kind + 64); -1 for any other kind.
int32_t Gesture_EventSubtype(int32_t kind, bool global);
// Instances of objects with the Gesture event of `subtype` whose mask holds the window point
// (converted to the room through the views): the list is emptied first unless `unique`, which
// appends only ids not yet in it.
void Gesture_CollectInstancesAt(int32_t subtype, int32_t rawX, int32_t rawY,
                                std::vector<int32_t>* ids, bool unique);

// One queued event: its kind, its map (owned) and the ids of the instances that get its local
// event (owned: a drag's list may grow for its flick while the drag-end record holds the old one).
struct GestureEventRecord {
  int32_t kind = 0;
  int32_t map = -1;
  std::vector<int32_t> instances;
};
// Delivers the queue in posting order (local events to the record's instances, then the global
// event to every instance that has it).
void GestureEvents_Dispatch();
// Destroys every queued record and its map.
void GestureEvents_Clear();
// The queued records (tests, benchmarks).
const std::vector<GestureEventRecord>& GestureEvents_Queue();
// Live touches and recognisers (tests).
int32_t Gesture_TouchCount();
int32_t Gesture_RecogniserCount();

// The 22 gesture_* rows in registration order: the eleven setters, then the eleven getters.
const BuiltinListEntry* Function_GestureList(int32_t* count);
