// The debug overlay's timings, rate, bars and menu taps (the drawing kit is the renderer's; the
// bars are checked as the quads handed to it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include "host/debug_overlay.h"
#include "host/misc_builtins.h"
#include "host_fixture.h"
#include "room/object.h"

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

// A fake font of 8 pixels per byte that records where each run between tabs is drawn.
struct DrawnRun {
  float x, y;
  uint32_t colour;
  std::string text;
};
std::vector<DrawnRun> g_runs;

TEST_F(DebugOverlayTest, ATabMovesTheRestToTheNext64PixelColumnAndTheRateTextIsOutlined) {
  g_runs.clear();
  DebugOverlayDrawKit& kit = DebugOverlay_DrawKit();
  kit.text = [](float x, float y, uint32_t colour, const char* text) {
    g_runs.push_back({x, y, colour, text});
    return 8.0f * static_cast<float>(std::strlen(text));
  };
  kit.textWidth = [](const char* text) { return 8.0f * static_cast<float>(std::strlen(text)); };
  // "60fps" ends at 40: the first tab goes to 64; a pen already on a column stays there.
  struct Case {
    float x;
    const char* text;
    std::vector<std::pair<float, std::string>> runs;
    float width;     // drawn, tab columns included
    float glyphSum;  // measured: the glyphs only
  };
  const Case cases[] = {
      {0, "60fps\t\t(3)(4)", {{0, "60fps"}, {64, "(3)(4)"}}, 64 + 48, 88},
      {10.7f, "ab\tc", {{10, "ab"}, {64, "c"}}, 62, 24},
      {0, "\tx", {{0, "x"}}, 8, 8},
      {0, "12345678\tz", {{0, "12345678"}, {64, "z"}}, 72, 72},
  };
  for (const Case& c : cases) {
    g_runs.clear();
    const float width = DebugDraw_Text(c.x, 5, 0xffffffffu, c.text);
    ASSERT_EQ(g_runs.size(), c.runs.size()) << c.text;
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(g_runs[i].x, c.runs[i].first) << c.text;
      EXPECT_EQ(g_runs[i].text, c.runs[i].second) << c.text;
    }
    EXPECT_EQ(width, c.width) << c.text;
    EXPECT_EQ(DebugDraw_TextWidth(c.text), c.glyphSum) << c.text;
  }
  EXPECT_EQ(DebugDraw_TextWidth("abcdef", 2), 16.0f);

  // The rate text: four black copies at the diagonal offsets, then white at (0, 0).
  DebugOverlay_Flags() = 2;
  DebugOverlay_EndFrame();
  g_runs.clear();
  DebugOverlay_EndFrame();
  std::vector<DrawnRun> first;
  for (const DrawnRun& r : g_runs)
    if (r.text.find("fps") != std::string::npos) first.push_back(r);
  ASSERT_EQ(first.size(), 5u);
  const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first[i].colour, 0xff000000u);
    EXPECT_EQ(first[i].x, offsets[i][0]);
    EXPECT_EQ(first[i].y, offsets[i][1]);
  }
  EXPECT_EQ(first[4].colour, 0xffffffffu);
  EXPECT_EQ(first[4].x, 0.0f);
  // The white copy's counters start on the first 64-pixel column past its rate.
  int32_t counters = 0;
  for (const DrawnRun& r : g_runs)
    if (r.text[0] == '(') {
      ++counters;
      if (r.colour != 0xffffffffu) continue;
      EXPECT_EQ(std::fmod(r.x, 64.0f), 0.0f);
      EXPECT_GE(r.x, 8.0f * static_cast<float>(first[4].text.size()));
      EXPECT_LT(r.x, 8.0f * static_cast<float>(first[4].text.size()) + 64.0f);
    }
  EXPECT_EQ(counters, 5);
}

TEST_F(DebugOverlayTest, TheAudioPagesDrawWithTheirFlagBitsAndTheMenuWritesItsVersionLine) {
  static int32_t audio = 0, sync = 0;
  audio = sync = 0;
  g_runs.clear();
  DebugOverlayDrawKit& kit = DebugOverlay_DrawKit();
  kit.audioPage = [] { ++audio; };
  kit.audioSyncPage = [] { ++sync; };
  kit.text = [](float x, float y, uint32_t colour, const char* text) {
    g_runs.push_back({x, y, colour, text});
    return 8.0f * static_cast<float>(std::strlen(text));
  };
  kit.textWidth = [](const char* text) { return 8.0f * static_cast<float>(std::strlen(text)); };
  const struct {
    uint32_t flags;
    int32_t audio, sync;
  } cases[] = {{0, 0, 0}, {16, 1, 0}, {32, 0, 1}, {2, 0, 0}};
  for (const auto& c : cases) {
    audio = sync = 0;
    DebugOverlay_Flags() = c.flags;
    DebugOverlay_EndFrame();
    EXPECT_EQ(audio, c.audio) << c.flags;
    EXPECT_EQ(sync, c.sync) << c.flags;
  }
  // The version line ends in '*' once loaded data had an object whose sprite field carried the
  // marker bit (bit 31 with bits 28 to 30 clear), else in a blank.
  for (const auto& [sprite, mark] : {std::pair{int32_t{-1}, ' '}, {int32_t(0x80000000u), '*'}}) {
    builder::GameDataBuilder b;
    b.objects = {{.name = "obj_plain"}, {.name = "obj_marked", .sprite = sprite}};
    Object_MarkerWord() = 0;
    ASSERT_TRUE(Load(b)) << Log();
    g_runs.clear();
    DebugOverlay_Flags() = 1;
    DebugOverlay_EndFrame();
    const std::string version = std::string("Vanto Games Runner v1.0(999)[r32908]") + mark;
    bool found = false;
    for (const DrawnRun& r : g_runs)
      if (r.text == version) {
        found = true;
        EXPECT_EQ(r.y, 40.0f);
        EXPECT_EQ(r.x, std::trunc((kWidth + 1 - 8.0f * version.size()) / 2));
      }
    EXPECT_TRUE(found) << version;
    Object_FreeAll();
  }
  Object_MarkerWord() = 0;
}

}  // namespace
