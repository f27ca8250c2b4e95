// Vsync pacing: each paced frame sleeps until shortly before its deadline, waits for the
// display's vertical blank and presents on the next one; a running error term keeps the average
// frame time at the target period. Pacing falls back to the frame loop's sleep-based timing
// when no output can report blanks or the waits run long too often.
//
// The refresh rate R, the vsync interval N, the timing-method flag and the fallback flag S are
// the display facts the frame loop shares (Display_State); the target rate F is the frame's.
#include <algorithm>
#include <cstdint>

#include "core/console.h"
#include "host/display.h"
#include "host/main_loop.h"
#include "host/window.h"
#include "render/display.h"
#include "render/graphics.h"

namespace {

constexpr int64_t kNone = -1;          // no previous end time yet
constexpr int32_t kHistory = 60;       // the ring holds 59 waits
constexpr int32_t kFallbackWaits = 10; // long waits among the held ones that end pacing

struct Pacing {
  int64_t previousEnd = kNone;  // clock at the end of the previous wait
  int64_t error = 0;            // E: microseconds the recent frames ran short, within ±1 refresh
  int64_t history[kHistory] = {};  // the last blank waits, microseconds
  int32_t write = 0, read = 0;     // ring indices (full at 59 entries)
  int32_t longWaits = 0;           // held waits longer than 1.1 refresh periods
  int32_t monitor = -1;            // the display the window was last seen on
  int64_t lastWait = 0;            // microseconds the last wait took inside a present
};
Pacing g_pacing;

void EmptyHistory() {
  g_pacing.longWaits = g_pacing.write = g_pacing.read = 0;
}

void FallBack(const char* why) {
  DebugConsole->Print("%s", why);
  Display_State().vsyncFailed = true;
  EmptyHistory();
}

// Records one blank wait of `d` microseconds; true when too many were long.
bool RecordWait(int64_t d, float longWait) {
  Pacing& p = g_pacing;
  const int32_t next = (p.write + 1) % kHistory;
  if (next == p.read) {
    if (static_cast<float>(p.history[p.read]) > longWait) --p.longWaits;
    p.read = (p.read + 1) % kHistory;
  }
  p.history[p.write] = d;
  if (static_cast<float>(d) > longWait) ++p.longWaits;
  p.write = next;
  return p.longWaits >= kFallbackWaits;
}

}  // namespace

bool Display_WaitVsync() {
  Pacing& p = g_pacing;
  DisplayState& display = Display_State();
  FrameClock& clock = MainLoop_Clock();
  const int64_t previous = p.previousEnd;
  const int64_t now = clock.Now();
  const int64_t start = previous == kNone ? now : previous;
  const float rate = display.refreshRate > 0.0f ? display.refreshRate : 60.0f;
  const float refresh = 1000000.0f / rate;  // Pr
  const int32_t target = std::max(1, MainLoop_State().targetRate);
  const int64_t period = static_cast<int64_t>(1000000.0f / static_cast<float>(target));  // Pf
  bool result = false;
  if (Window_ResetCountdown() == 1) {
    result = false;
  } else if (display.swapInterval <= 0) {
    result = true;
  } else if (now - start - p.error >= period) {
    result = true;  // already late: no sleep, no wait
  } else {
    float sleep = static_cast<float>(period) - 0.9f * refresh - static_cast<float>(now - start) +
                  static_cast<float>(p.error);
    sleep = std::clamp(sleep, 0.0f, 1000000.0f);
    clock.Wait(static_cast<int64_t>(sleep));
    gpu::Device* device = Display_Device();
    if (device == nullptr || device->GetContainingOutput() != gpu::kOk) {
      FallBack("Vsync timing not supported in this output configuration - reverting to "
               "sleep-based timing\n");
    } else {
      const int64_t before = clock.Now();
      device->WaitForVBlank();
      if (RecordWait(clock.Now() - before, 1.1f * refresh))
        FallBack("Vsync wait times out of bounds - reverting to sleep based timing\n");
    }
  }
  const int64_t end = clock.Now();
  p.previousEnd = end;
  if (previous != kNone) {
    const int64_t bound = static_cast<int64_t>(refresh);
    p.error = std::clamp(p.error + period - (end - previous), -bound, bound);
  }
  return result;
}

void Display_UpdateRefreshRate() {
  gpu::Device* device = Display_Device();
  if (device == nullptr) return;
  DisplayState& display = Display_State();
  // A new display gives pacing a fresh chance.
  const int32_t monitor = device->DisplayIndex();
  if (monitor != g_pacing.monitor) {
    g_pacing.monitor = monitor;
    display.vsyncFailed = false;
    EmptyHistory();
  }
  // The mode's rate replaces R when they differ by more than 1%; 0 means the rate is unknown.
  const int32_t hz = device->RefreshRate();
  if (hz > 0) {
    const float f = static_cast<float>(hz), r = display.refreshRate;
    if (!(r > 0.0f) || std::max(f / r, r / f) > 1.01f) display.refreshRate = f;
  }
}

// The sync interval of the next present, pacing the frame first when pacing is on.
uint32_t Display_PacedInterval() {
  DisplayState& display = Display_State();
  if (display.sleepOnly || display.vsyncFailed) return Display_Vsync() ? 1 : 0;
  FrameClock& clock = MainLoop_Clock();
  const int64_t before = clock.Now();
  const bool late = Display_WaitVsync();
  g_pacing.lastWait = clock.Now() - before;
  if (!late) return 1;
  return display.swapInterval != 0 ? 1 : 0;
}

void Display_ClearVsyncWait() {
  g_pacing.lastWait = 0;
}

int64_t Display_VsyncError() {
  return g_pacing.error;
}

int64_t Display_LastVsyncWait() {
  return g_pacing.lastWait;
}

void Vsync_ResetForTests() {
  g_pacing = Pacing{};
}
