// Monotonic time for the whole engine (CLOCK_MONOTONIC in place of a performance counter).
#pragma once

#include <cstdint>

// Microseconds since an arbitrary fixed point; never goes backwards.
int64_t Platform_MonotonicMicros();
// Sleeps the calling thread for the given microseconds (nothing for 0 or less).
void Platform_SleepMicros(int64_t micros);
