// The profiler on a manual clock: the dump file and its format, merged report lines, the
// overhead of opening samples, suspending mid-frame and the debugger's summary.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "data/paths.h"
#include "host/profiler.h"
#include "host_fixture.h"
#include "runtime/function.h"
#include "runtime/ibuffer.h"

namespace {

int64_t g_now = 0;
int64_t g_tick = 0;  // added at every read

int64_t ManualClock() {
  g_now += g_tick;
  return g_now;
}

void Nothing(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

class ProfilerTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    g_now = 1000;
    g_tick = 0;
    Profiler_SetClock(ManualClock);
    Paths_SetSaveAreaRoot(dir_.file("save"));
  }
  void TearDown() override {
    CProfiler::Free();
    Profiler_SetClock(nullptr);
    HostTest::TearDown();
  }
  // One frame: 100 µs, then a step of 300 µs holding a 200 µs HandleStep section, then 100 µs.
  static void Frame() {
    CProfiler::FrameBegin();
    g_now += 100;
    CProfiler::StepBegin();
    g_now += 50;
    CProfiler::Enter(6, 4);
    g_now += 200;
    CProfiler::Leave();
    g_now += 50;
    CProfiler::StepEnd();
    g_now += 100;
    CProfiler::FrameEnd();
  }
  // The summary as 32-bit words.
  static std::vector<uint32_t> Summary() {
    const int32_t id = Buffer_Create(64, 1, 1);
    IBuffer* b = Buffer_Get(id);
    CProfiler::WriteToBuffer(b);
    std::vector<uint32_t> words(static_cast<size_t>(b->position) / 4);
    memcpy(words.data(), b->data, words.size() * 4);
    Buffer_Delete(id);
    return words;
  }
};

TEST_F(ProfilerTest, DumpGoesToTheSaveAreaAfterItsIntervalAndAtGameEnd) {
  g_Switches.gameFile = "/games/x.win";
  CProfiler::Init("prof.txt", 10);
  const std::string file = dir_.file("save/prof.txt");
  for (int f = 0; f <= 10; ++f) {
    g_now = 1000 + int64_t{f} * 1000000;
    Frame();
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "10 s have not passed yet";
  g_now = 1000 + int64_t{11} * 1000000;
  Frame();
  const std::string expected =
      "/games/x.win (Win32)\n\n"
      "Frame Count:                   12\n"
      "Frame total ms:                6\n"
      "Average frame time(ms):        0.50\n"
      "Average step time(ms):         0.30\n"
      "\n"
      "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"
      "[DoAStep]                                          0.300        0.300        1.000\n"
      "[HandleStep]                                       0.200        0.200        1.000\n";
  EXPECT_EQ(test::ReadFile(file), expected);
  EXPECT_NE(Log().find("Dumping profile data to " + file), std::string::npos);
  Frame();
  CProfiler::DumpAtExit();
  EXPECT_NE(test::ReadFile(file).find("Frame Count:                   13\n"), std::string::npos);
  g_Switches.gameFile.clear();
}

// A game that ends before its first frame reports zeros, not nan.
TEST_F(ProfilerTest, ADumpWithoutFramesShowsZeroAverages) {
  CProfiler::Init("prof.txt", 0);
  CProfiler::DumpAtExit();
  const std::string report = test::ReadFile(dir_.file("save/prof.txt"));
  EXPECT_NE(report.find("Frame Count:                   0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Average frame time(ms):        0.00\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Average step time(ms):         0.00\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("nan"), std::string::npos) << report;
}

TEST_F(ProfilerTest, ABuiltinUnderTwoEventsIsTwoNodesAndOneReportLine) {
  Function_Register("probe_builtin", Nothing, 0);
  const int32_t builtin = Function_GetCount() - 1;
  CProfiler::Init("prof.txt", 0);
  CProfiler::FrameBegin();
  for (int32_t event : {7, 8}) {
    CProfiler::Enter(1, event);
    CProfiler::Enter(0, builtin);
    g_now += 10;
    CProfiler::Leave();
    CProfiler::Leave();
  }
  CProfiler::FrameEnd();
  EXPECT_EQ(CProfiler::NodeCount(), 5);
  CProfiler::DumpAtExit();
  const std::string report = test::ReadFile(dir_.file("save/prof.txt"));
  size_t lines = 0, at = 0;
  while ((at = report.find("probe_builtin", at)) != std::string::npos) ++lines, ++at;
  EXPECT_EQ(lines, 1u) << report;
  EXPECT_NE(report.find("probe_builtin                                      0.020        0.010"
                        "        2.000\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("<?>"), std::string::npos) << "code blocks without names";
}

TEST_F(ProfilerTest, TimeInsideEnterIsSubtractedFromEveryLaterMeasurement) {
  CProfiler::Init(nullptr, 0);
  CProfiler::SetEnabled(true);
  g_tick = 10;  // every read of the clock takes 10 µs
  CProfiler::FrameBegin();    // 10
  CProfiler::Enter(6, 12);    // 20, 30: overhead 10
  CProfiler::Enter(6, 13);    // 40, 50: overhead 20
  CProfiler::Leave();         // 60: 10
  CProfiler::Leave();         // 70: 70 - 20 - 20 = 30, not 40
  CProfiler::FrameEnd();      // 80: 80 - 20 - 10 = 50
  const std::vector<uint32_t> w = Summary();
  ASSERT_GE(w.size(), 5u + 3 * 5);
  EXPECT_EQ(w[0], 1u);
  float frameMs;
  memcpy(&frameMs, &w[1], 4);
  EXPECT_FLOAT_EQ(frameMs, 0.05f);
  EXPECT_EQ(w[4], 3u);
  // Nodes after the root: {id + kind x 100000, calls, total, first child, next sibling}.
  EXPECT_EQ(std::vector<uint32_t>(w.begin() + 10, w.begin() + 20),
            (std::vector<uint32_t>{600012, 1, 30, 2, uint32_t(-1), 600013, 1, 10, uint32_t(-1),
                                   uint32_t(-1)}));
  EXPECT_EQ(CProfiler::PreviousOverhead(), 0);
  CProfiler::FrameBegin();
  EXPECT_EQ(CProfiler::PreviousOverhead(), 20);
}

TEST_F(ProfilerTest, SuspendingMidFrameDropsTheFrameAndAnEmptySummaryIsOneZero) {
  CProfiler::Init(nullptr, 0);
  EXPECT_EQ(Summary(), std::vector<uint32_t>{0});
  CProfiler::SetEnabled(true);
  CProfiler::FrameBegin();
  EXPECT_TRUE(CProfiler::Active());
  CProfiler::Enter(6, 4);
  CProfiler::SetSuspended(true);
  EXPECT_FALSE(CProfiler::Active());
  CProfiler::FrameEnd();
  EXPECT_EQ(Summary(), std::vector<uint32_t>{0});
  CProfiler::FrameBegin();  // still suspended: not profiled
  EXPECT_FALSE(CProfiler::Active());
  CProfiler::SetSuspended(false);
  Frame();
  EXPECT_EQ(Summary()[0], 1u);
  EXPECT_EQ(Summary(), std::vector<uint32_t>{0}) << "collecting resets the totals";
}

}  // namespace
