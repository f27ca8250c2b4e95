// Keeps the core suite non-empty until the first real suites land.
#include <gtest/gtest.h>

#include "platform/clock.h"

TEST(PlatformClock, NeverGoesBackwards) {
  int64_t a = Platform_MonotonicMicros();
  Platform_SleepMicros(1000);
  int64_t b = Platform_MonotonicMicros();
  EXPECT_GE(b - a, 1000);
}
