// Monotonic clock and sleep over clock_gettime and clock_nanosleep.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

int64_t Platform_MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Platform_SleepMicros(int64_t micros) {
  if (micros <= 0) return;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(micros / 1000000);
  ts.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
  // Resume after signals until the whole period has passed.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}
