// The gesture step over 1,000 instances that all have the local Gesture events: each iteration is
// one two-finger gesture of 11 steps (both fingers down, moving apart for 8 steps, let go, gone):
// drags and a pinch start, collect the instances under their points, post and deliver their
// events. Against a plain loop that makes the same point-in-box tests the step made.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/memory.h"
#include "data/timing.h"
#include "input/gestures.h"
#include "input/hooks.h"
#include "input/input.h"

namespace {

struct Thing {
  int32_t x, y;
  int64_t hits = 0;
};
struct BoxTest {
  int32_t thing, x, y;
};

std::vector<Thing> g_things(1000);
std::vector<CInstance*> g_all;
std::vector<BoxTest> g_tests;  // the point-in-box tests of one iteration, when recording
bool g_recording = false;
int64_t g_now = 0;

Thing* ThingOf(CInstance* i) {
  return reinterpret_cast<Thing*>(i);
}

bool InBox(const Thing& t, int32_t x, int32_t y) {
  return x >= t.x && x < t.x + 16 && y >= t.y && y < t.y + 16;
}

void Install() {
  if (g_all.empty()) {
    MemoryManager_Init();
    for (size_t i = 0; i < g_things.size(); ++i) {
      g_things[i].x = static_cast<int32_t>(i % 40) * 16;
      g_things[i].y = static_cast<int32_t>(i / 40) * 16;
      g_all.push_back(reinterpret_cast<CInstance*>(&g_things[i]));
    }
  }
  InputHooks& h = Input_Hooks();
  h = InputHooks{};
  h.layerFlag = true;
  static uint64_t stamp = 0;
  h.newPassStamp = [] { return ++stamp; };
  // Every instance has every local Gesture event; none has a global one.
  h.collectInstances = [](int32_t type, int32_t subtype, std::vector<CInstance*>* out) {
    if (type == EV_GESTURE && subtype < GESTURE_GLOBAL_OFFSET) *out = g_all;
  };
  h.eligible = [](CInstance*, uint64_t) { return true; };
  h.performEvent = [](CInstance* self, CInstance*, int32_t, int32_t) { ++ThingOf(self)->hits; };
  h.collisionPoint = [](CInstance* i, int32_t x, int32_t y) {
    if (g_recording) g_tests.push_back({static_cast<int32_t>(ThingOf(i) - g_things.data()), x, y});
    return InBox(*ThingOf(i), x, y);
  };
  h.findInstance = [](int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(g_all.size()) ? g_all[id] : nullptr;
  };
  h.instanceId = [](CInstance* i) { return static_cast<int32_t>(ThingOf(i) - g_things.data()); };
  h.hasEvent = [](CInstance*, int32_t, int32_t) { return true; };
  IO_Init({});
  IO_Update();
}

void Step() {
  g_now += 33333;
  Timing_SetManualTime(g_now);
  IO_Update();
}

// One two-finger gesture: device 0 through the window entry points, device 1 through the setter.
void Gesture() {
  IO_OnMouseMove(200, 200);
  IO_OnMouseDown(1, 200, 200);
  IO_SetPointerDevice(1, true, 300, 200);
  Step();
  Gesture_ProcessStep();
  for (int i = 1; i <= 8; ++i) {
    IO_OnMouseMove(200 - 8 * i, 200);
    Step();
    IO_SetPointerDevice(1, true, 300 + 8 * i, 200);
    Gesture_ProcessStep();
  }
  IO_OnMouseUp(1, 136, 200);
  Step();
  IO_SetPointerDevice(1, false, 364, 200);
  Gesture_ProcessStep();
  Step();
  Gesture_ProcessStep();
}

void BM_GestureSteps(benchmark::State& state) {
  Install();
  for (auto _ : state)
    Gesture();
  benchmark::DoNotOptimize(g_things[0].hits);
  Gesture_Shutdown();
  IO_Shutdown();
  Input_Hooks() = InputHooks{};
  Timing_UseRealClock();
}

void BM_PlainBoxTests(benchmark::State& state) {
  Install();
  g_tests.clear();
  g_recording = true;
  Gesture();
  g_recording = false;
  Gesture_Shutdown();
  IO_Shutdown();
  Input_Hooks() = InputHooks{};
  Timing_UseRealClock();
  for (auto _ : state) {
    for (const BoxTest& t : g_tests)
      if (InBox(g_things[static_cast<size_t>(t.thing)], t.x, t.y)) ++g_things[t.thing].hits;
  }
  benchmark::DoNotOptimize(g_things[0].hits);
  state.counters["box tests"] = static_cast<double>(g_tests.size());
}

BENCHMARK(BM_GestureSteps);
BENCHMARK(BM_PlainBoxTests);

}  // namespace
