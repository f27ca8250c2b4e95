// The microsecond clock and the frame-pacing sleep.
#include "data/timing.h"

#include <atomic>

#include "platform/clock.h"

namespace {

std::atomic<int64_t> g_startCount{0};      // monotonic microseconds at Timing_Init
std::atomic<bool> g_started{false};        // Timing_Init has run
std::atomic<int32_t> g_sleepMarginMs{10};  // milliseconds left to the spin
std::atomic<void (*)()> g_pump{nullptr};   // message pump for the spin
std::atomic<bool> g_manual{false};         // tests drive the clock by hand
std::atomic<int64_t> g_manualTime{0};      // Timing_Time under the manual clock

constexpr int64_t kMaxSleepMicros = 3000000;

}  // namespace

void Timing_Init() {
  bool expected = false;
  if (g_started.compare_exchange_strong(expected, true))
    g_startCount.store(Platform_MonotonicMicros());
}

int64_t Timing_StartCount() {
  return g_startCount.load();
}

int64_t Timing_Time() {
  if (g_manual.load(std::memory_order_acquire)) return g_manualTime.load(std::memory_order_acquire);
  // The platform clock counts whole microseconds in 64 bits: no scaling
  // product that could overflow on long runs.
  return Platform_MonotonicMicros() - g_startCount.load();
}

int64_t Timing_Sleep(int64_t micros) {
  if (micros < 0) return Timing_Time();
  if (micros == 0) return 0;
  if (micros > kMaxSleepMicros) micros = kMaxSleepMicros;
  if (g_manual.load(std::memory_order_acquire))
    return g_manualTime.fetch_add(micros, std::memory_order_acq_rel) + micros;
  int64_t start = Timing_Time();
  int64_t blockMs = (micros - static_cast<int64_t>(g_sleepMarginMs.load()) * 1000) / 1000;
  // A negative margin (the switch and the game option take any value) would block past the
  // deadline; the blocked part never exceeds the wait itself.
  if (blockMs > micros / 1000) blockMs = micros / 1000;
  if (blockMs > 0) Platform_SleepMicros(blockMs * 1000);
  int64_t now;
  for (;;) {
    if (void (*pump)() = g_pump.load()) pump();
    now = Timing_Time();
    if (now >= start + micros || now < start) break;
  }
  return now;
}

int64_t Timing_Wait(int64_t micros) {
  return Timing_Sleep(micros);
}

void Timing_SetManualTime(int64_t micros) {
  g_manualTime.store(micros, std::memory_order_release);
  g_manual.store(true, std::memory_order_release);
}
void Timing_UseRealClock() {
  g_manual.store(false, std::memory_order_release);
}

void Timing_SetSleepMargin(int32_t millis) {
  g_sleepMarginMs.store(millis);
}
int32_t Timing_GetSleepMargin() {
  return g_sleepMarginMs.load();
}
void Timing_SetMessagePump(void (*pump)()) {
  g_pump.store(pump);
}
