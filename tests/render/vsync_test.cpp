// Vsync pacing on a manual clock and the fake device's output, whose vertical-blank waits take
// scripted times.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "fake_fixture.h"
#include "host/display.h"
#include "host/main_loop.h"
#include "render/graphics.h"

namespace {

using gpu::Op;

// Time moves only when the pacing sleeps, a blank is waited for, or a test says so.
class ManualClock : public FrameClock {
 public:
  int64_t Now() override { return now; }
  void Wait(int64_t micros) override {
    sleeps.push_back(micros);
    now += micros;
  }
  int64_t now = 1000000;
  std::vector<int64_t> sleeps;
};

class VsyncTest : public rendertest::FakeTest {
 protected:
  void SetUp() override { Begin({}); }
  void Begin(const gpu::FakeDeviceDesc& desc) {
    Start(desc);
    MainLoop_SetClock(&clock_);
    Display_State() = DisplayState{};
    Display_State().swapInterval = 1;  // N: the vsync option at 60 Hz and 60 frames a second
    MainLoop_State().targetRate = 60;
    fake()->SetVBlankWait([this] {
      const int64_t d = waits_.empty() ? 1000 : waits_.front();
      if (!waits_.empty()) waits_.pop_front();
      clock_.now += d;
    });
  }
  void TearDown() override {
    MainLoop_SetClock(nullptr);
    Display_State() = DisplayState{};
    MainLoop_State().targetRate = 60;
    FakeTest::TearDown();
  }
  // The interval of the last present.
  uint32_t LastInterval() {
    uint32_t interval = 99;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == Op::kPresent) interval = r.a;
    return interval;
  }

  ManualClock clock_;
  std::deque<int64_t> waits_;
};

TEST_F(VsyncTest, EachFrameSleepsToNineTenthsOfARefreshBeforeItsDeadlineThenWaitsForTheBlank) {
  // The first frame has no previous end: it sleeps Pf - 0.9 Pr = 16666 - 15000 after 500 us of work.
  waits_ = {14000, 14000, 14000};
  EXPECT_FALSE(Display_WaitVsync());
  const int64_t firstEnd = clock_.now;
  clock_.now += 500;
  EXPECT_FALSE(Display_WaitVsync());
  // The frame took 500 + 1166 + 14000 us, 1000 less than its period: the next one sleeps more.
  EXPECT_EQ(clock_.now - firstEnd, 15666);
  EXPECT_EQ(Display_VsyncError(), 1000);
  clock_.now += 500;
  EXPECT_FALSE(Display_WaitVsync());
  EXPECT_EQ(clock_.sleeps, (std::vector<int64_t>{1666, 1166, 2166}));
  EXPECT_EQ(fake()->Count(Op::kWaitVBlank), 3u);
  // Presenting paces the frame and uses interval 1.
  ASSERT_TRUE(Graphics_BeginFrame());
  ASSERT_TRUE(Graphics_EndFrame(true));
  EXPECT_EQ(fake()->Count(Op::kWaitVBlank), 4u);
  EXPECT_EQ(LastInterval(), 1u);
}

TEST_F(VsyncTest, ALateFrameNeitherSleepsNorWaitsAndPresentsWithIntervalOneWhilePaced) {
  struct Case {
    int32_t n;
    uint32_t interval;
  };
  for (const Case c : {Case{1, 1}, Case{0, 0}}) {
    Display_State().swapInterval = c.n;
    Display_WaitVsync();
    clock_.sleeps.clear();
    fake()->ClearLog();
    clock_.now += 20000;  // longer than the 16666 us period
    ASSERT_TRUE(Graphics_BeginFrame());
    ASSERT_TRUE(Graphics_EndFrame(true));
    EXPECT_TRUE(clock_.sleeps.empty()) << c.n;
    EXPECT_EQ(fake()->Count(Op::kWaitVBlank), 0u) << c.n;
    EXPECT_EQ(LastInterval(), c.interval) << c.n;
  }
}

TEST_F(VsyncTest, TenLongWaitsAmongTheHeldOnesFallBackOnceSpreadOnesNever) {
  // 30 frames a second at 60 Hz: every frame waits for a blank. A long wait is over 1.1 refresh
  // periods (18333 us).
  MainLoop_State().targetRate = 30;
  const std::string message = "Vsync wait times out of bounds - reverting to sleep based timing\n";
  struct Case {
    const char* what;
    int spacing;  // every spacing-th wait is long
    int waits;
    bool fallBack;
  };
  const Case cases[] = {{"ten in a row", 1, 10, true},
                        {"one in six", 6, 60, true},
                        {"one in seven", 7, 300, false}};
  for (const Case& c : cases) {
    Display_State().vsyncFailed = false;
    Display_UpdateRefreshRate();  // a fresh history
    fake()->SetDisplay(fake()->DisplayIndex() + 1, 60);
    Display_UpdateRefreshRate();
    debug_.Reset();
    int fellBackAt = -1;
    for (int i = 0; i < c.waits && fellBackAt < 0; ++i) {
      waits_ = {i % c.spacing == 0 ? 20000 : 1000};
      Display_WaitVsync();
      if (Display_State().vsyncFailed) fellBackAt = i;
    }
    EXPECT_EQ(fellBackAt >= 0, c.fallBack) << c.what;
    EXPECT_EQ(std::string(debug_.Text()), c.fallBack ? message : "") << c.what;
  }
  // After the fallback the present does not pace: interval 0 with the vsync option off.
  fake()->ClearLog();
  Display_State().vsyncFailed = true;
  ASSERT_TRUE(Graphics_BeginFrame());
  ASSERT_TRUE(Graphics_EndFrame(true));
  EXPECT_EQ(fake()->Count(Op::kWaitVBlank), 0u);
  EXPECT_EQ(LastInterval(), 0u);
}

class NoOutputTest : public VsyncTest {
 protected:
  void SetUp() override {
    gpu::FakeDeviceDesc desc;
    desc.output = false;
    Begin(desc);
  }
};

TEST_F(NoOutputTest, TheFirstPacedFrameFallsBackToSleeping) {
  EXPECT_FALSE(Display_WaitVsync());
  EXPECT_TRUE(Display_State().vsyncFailed);
  EXPECT_EQ(std::string(debug_.Text()),
            "Vsync timing not supported in this output configuration - reverting to sleep-based "
            "timing\n");
  EXPECT_EQ(fake()->Count(Op::kWaitVBlank), 0u);
}

TEST_F(VsyncTest, TheErrorTermStaysWithinOneRefreshAfterAStall) {
  Display_WaitVsync();
  clock_.now += 1000000;
  EXPECT_TRUE(Display_WaitVsync());
  EXPECT_EQ(Display_VsyncError(), -16666);
  // One frame catches up at once; the next is paced again.
  EXPECT_TRUE(Display_WaitVsync());
  EXPECT_FALSE(Display_WaitVsync());
  EXPECT_GE(Display_VsyncError(), -16666);
  EXPECT_LE(Display_VsyncError(), 16666);
}

TEST_F(VsyncTest, AMonitorChangeReenablesPacingAndTheModeRateReplacesTheRefreshRate) {
  Display_UpdateRefreshRate();  // display 0 seen
  Display_State().vsyncFailed = true;
  Display_UpdateRefreshRate();
  EXPECT_TRUE(Display_State().vsyncFailed);
  fake()->SetDisplay(1, 144);
  Display_UpdateRefreshRate();
  EXPECT_FALSE(Display_State().vsyncFailed);
  EXPECT_EQ(Display_State().refreshRate, 144.0f);
  // Within 1% the rate stays; an unknown rate (0) changes nothing.
  fake()->SetDisplay(1, 143);
  Display_UpdateRefreshRate();
  EXPECT_EQ(Display_State().refreshRate, 144.0f);
  fake()->SetDisplay(1, 0);
  Display_UpdateRefreshRate();
  EXPECT_EQ(Display_State().refreshRate, 144.0f);
}

}  // namespace
