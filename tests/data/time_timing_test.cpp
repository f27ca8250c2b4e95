// The microsecond clock and the sleep's contract (no timing-sensitive bounds
// beyond "waited at least as long as asked").
#include <gtest/gtest.h>

#include "data/timing.h"

namespace {

int g_pumps = 0;
void CountPump() {
  ++g_pumps;
}

TEST(Timing, ClockAndSleep) {
  Timing_Init();
  int64_t origin = Timing_StartCount();
  Timing_Init();  // the origin is kept
  EXPECT_EQ(Timing_StartCount(), origin);
  int64_t a = Timing_Time();
  EXPECT_GE(a, 0);
  g_pumps = 0;
  Timing_SetMessagePump(&CountPump);
  EXPECT_EQ(Timing_Sleep(0), 0);
  Timing_Sleep(-5);
  EXPECT_EQ(g_pumps, 0);  // nothing pumped for an immediate return
  Timing_SetSleepMargin(0);
  int64_t start = Timing_Time();
  int64_t last = Timing_Wait(2500);
  EXPECT_GE(last - start, 2500);
  EXPECT_GE(Timing_Time(), last);
  EXPECT_GT(g_pumps, 0);
  // A negative margin never blocks past the deadline: no wait passes the 3-second cap
  // (before the cap, this margin blocked for 5 s on a 2 ms wait).
  Timing_SetSleepMargin(-5000);
  start = Timing_Time();
  last = Timing_Sleep(2000);
  EXPECT_GE(last - start, 2000);
  EXPECT_LT(last - start, 3000000);
  Timing_SetSleepMargin(10);
  EXPECT_EQ(Timing_GetSleepMargin(), 10);
  Timing_SetMessagePump(nullptr);
}

}  // namespace
