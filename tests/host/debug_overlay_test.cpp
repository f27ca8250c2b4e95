// The debug overlay's timings, rate, bars and menu taps (the drawing kit is the renderer's; the
// bars are checked as the quads handed to it).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "host/debug_overlay.h"
#include "host/misc_builtins.h"
#include "host_fixture.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

class DebugOverlayTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    DebugOverlay_DrawKit().displayWidth = [] { return kWidth; };
    DebugOverlay_DrawKit().displayHeight = [] { return kHeight; };
    DebugOverlay_Init();
    DebugOverlay_Flags() = 0;
  }
  void TearDown() override {
    DebugOverlay_DrawKit() = DebugOverlayDrawKit{};
    HostTest::TearDown();
  }
  // A tap at the centre of a cell of the 10 x 10 grid.
  static void TapCell(int32_t column, int32_t row) {
    DebugOverlay_HandleTap(column * kWidth / 10 + 32, row * kHeight / 10 + 24, kWidth, kHeight);
  }
};

TEST_F(DebugOverlayTest, TotalBarSpansTheFramesShareOfAFifteenthOfASecond) {
  DebugOverlay_Flags() = 2;
  DebugTiming_BeginFrame();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  DebugOverlay_EndFrame();
  ASSERT_EQ(DebugOverlay_LastBars().size(), 1u + 5u) << "Total, then five ticks";
  const DebugOverlayQuad first = DebugOverlay_LastBars()[0];
  EXPECT_NEAR(first.x0, 0.0f, 1.0f) << "Total opens just after the frame starts";
  EXPECT_EQ(first.y0, 10.0f);
  EXPECT_EQ(first.y1, 20.0f);
  EXPECT_EQ(first.colour, 0xff000080u);
  for (int k = 0; k <= 4; ++k) {
    EXPECT_EQ(DebugOverlay_LastBars()[1 + k].x0, static_cast<float>(k * (kWidth / 4)));
    EXPECT_EQ(DebugOverlay_LastBars()[1 + k].colour, 0xffffffffu);
  }

  // A frame longer than 1/15 s runs past the right edge; the rate shown is the frame before's.
  DebugTiming_BeginFrame();
  std::this_thread::sleep_for(std::chrono::milliseconds(70));
  DebugOverlay_EndFrame();
  EXPECT_GT(DebugOverlay_LastBars()[0].x1, static_cast<float>(kWidth));
  const float slowRate = 1000000.0f * static_cast<float>(kWidth) /
                         (DebugOverlay_LastBars()[0].x1 * kDebugTimingPeriod);
  EXPECT_GT(DebugOverlay_DisplayedRate(), 15.0f) << "still the quick frame's rate";
  DebugTiming_BeginFrame();
  DebugOverlay_EndFrame();
  EXPECT_NEAR(DebugOverlay_DisplayedRate(), slowRate, 0.01f);
  EXPECT_LT(DebugOverlay_DisplayedRate(), 15.0f);
  EXPECT_NE(strstr(DebugOverlay_LastRateText(), "fps\t\t(0)(0)"), nullptr);
}

TEST_F(DebugOverlayTest, RecordsStopAt1024AndEndsWithoutAnOpenTimingDoNothing) {
  DebugTiming_BeginFrame();
  for (int i = 1; i < kDebugTimingRecords; ++i) DebugTiming_Begin(0xff00ff00u, "section");
  EXPECT_EQ(DebugTiming_RecordCount(), kDebugTimingRecords);
  DebugTiming_Begin(0xff00ff00u, "one too many");
  EXPECT_EQ(DebugTiming_RecordCount(), kDebugTimingRecords);
  EXPECT_EQ(DebugTiming_OpenCount(), kDebugTimingRecords);
  DebugTiming_End();  // closes the enclosing timing
  EXPECT_EQ(DebugTiming_OpenCount(), kDebugTimingRecords - 1);
  DebugOverlay_EndFrame();
  EXPECT_EQ(DebugTiming_OpenCount(), 0);
  DebugTiming_End();
  EXPECT_EQ(DebugTiming_OpenCount(), 0);
  EXPECT_TRUE(DebugOverlay_LastBars().empty()) << "bit 1 clear: no bars";
}

TEST_F(DebugOverlayTest, SevenTapsOpenTheMenuAndCloseHidesItWithItsSwitches) {
  const int32_t menu[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 0}, {0, 0}};
  for (int i = 0; i < 6; ++i) TapCell(menu[i][0], menu[i][1]);
  EXPECT_EQ(DebugOverlay_Flags() & 1u, 0u);
  TapCell(menu[6][0], menu[6][1]);
  EXPECT_EQ(DebugOverlay_Flags() & 1u, 1u);
  EXPECT_EQ(DebugOverlay_TapProgress(), 0);
  // A wrong tap resets the progress; a tap outside the display is ignored.
  TapCell(0, 0);
  EXPECT_EQ(DebugOverlay_TapProgress(), 1);
  DebugOverlay_HandleTap(-100, 10, kWidth, kHeight);
  EXPECT_EQ(DebugOverlay_TapProgress(), 1);
  TapCell(5, 5);
  EXPECT_EQ(DebugOverlay_TapProgress(), 0);
  TapCell(0, 0);  // the first tap of the switch sequence
  EXPECT_EQ(DebugOverlay_TapProgress(), 1);
  DebugOverlay_HandleTap(kWidth - 50, 88, kWidth, kHeight);  // CLOSE
  EXPECT_EQ(DebugOverlay_Flags(), 0u);
  EXPECT_EQ(DebugOverlay_TapProgress(), 0) << "the next sequence starts from nothing";
  for (const auto& t : menu) TapCell(t[0], t[1]);
  const int32_t switches[8][2] = {{0, 0}, {9, 9}, {9, 0}, {0, 9}, {0, 0}, {9, 9}, {0, 9}, {9, 9}};
  for (const auto& t : switches) TapCell(t[0], t[1]);
  EXPECT_EQ(DebugOverlay_Flags(), 1u | 8u);
  DebugOverlay_HandleTap(20, 15, kWidth, kHeight);  // FPS
  DebugOverlay_HandleTap(20, 35, kWidth, kHeight);  // AUDIO
  EXPECT_EQ(DebugOverlay_Flags(), 1u | 2u | 8u | 16u);
  DebugOverlay_HandleTap(kWidth - 50, 88, kWidth, kHeight);  // CLOSE
  EXPECT_EQ(DebugOverlay_Flags(), 2u | 16u);
  EXPECT_EQ(DebugOverlay_TapProgress(), 0);
}

}  // namespace
