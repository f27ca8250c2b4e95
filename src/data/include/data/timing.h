// The runtime's microsecond clock and its frame-pacing sleep.
#pragma once

#include <cstdint>

// Records the clock origin (once per process; later calls keep it).
void Timing_Init();
// The monotonic count recorded by Timing_Init, in microseconds.
int64_t Timing_StartCount();
// Microseconds since Timing_Init; safe from any thread, never overflows. Under the manual
// clock, the time last set.
int64_t Timing_Time();
// Manual clock for tests: from now on Timing_Time answers `micros` on every thread, and a
// Timing_Sleep advances it by the time asked instead of blocking.
void Timing_SetManualTime(int64_t micros);
// Back to the monotonic clock.
void Timing_UseRealClock();
// Waits d microseconds (capped at 3 s): the bulk blocked in clock_nanosleep,
// the last sleep-margin milliseconds spun while pumping messages. Returns the
// last clock reading (0 for d = 0, at once for d < 0).
int64_t Timing_Sleep(int64_t micros);
// The same as Timing_Sleep (frame loop, vsync wait, collector thread).
int64_t Timing_Wait(int64_t micros);
// Sleep margin in milliseconds (initially 10).
void Timing_SetSleepMargin(int32_t millis);
int32_t Timing_GetSleepMargin();
// Message pump called during the spin; it must itself do nothing off the main
// thread. Null for none.
void Timing_SetMessagePump(void (*pump)());
