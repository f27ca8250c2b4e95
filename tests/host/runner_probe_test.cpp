// The runner with a probe module: globals and what they hold survive collections through
// frames, errors that end start-up go through the runtime's unhandled-exception report, and a
// sanitizer's report ends the process through the crash report.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "host/code_link.h"
#include "host_fixture.h"
#include "probe/probe_module.h"
#include "runtime/gc.h"

namespace {

using hosttest::HostTest;

class RunnerProbeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    CodeLink_RuntimeInit();
    CodeLink_Install();
  }
};

TEST_F(RunnerProbeTest, LoadMakesTheGlobalObjectOldAndItsValuesSurviveEveryCollection) {
  ASSERT_TRUE(Link_InstallFrom(probe::Provide));
  ASSERT_TRUE(LoadBytes(hosttest::Build(probe::GameData(probe::CODE_tkl_GlobalScript_keep))));
  KZObjectBase* global = Variable_GetGlobalObject();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->generation, 4);
  EXPECT_EQ(GC_GetRootContainer()->generation, 4);
  EXPECT_TRUE(GCObjectSet_Contains(GC_GetGeneration(4), global));
  EXPECT_EQ(GC_GetNewObjectGeneration(), 0) << "objects made after the load are young";
  ASSERT_TRUE(PrepareGame_Steps());  // runs the global initialisation
  const int32_t slot = global->tableSlot;
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    GC_Collect(g, g, true);
    EXPECT_EQ(probe::CheckKept(), "") << "after a collection of generations 0 to " << g;
    EXPECT_EQ(GC_GetObjectTable().slots[slot], global);
  }
  const char* fault = nullptr;
  EXPECT_TRUE(GC_Validate(&fault)) << fault;
}

TEST_F(RunnerProbeTest, RealRunnerKeepsGlobalsThroughFramesOfCollections) {
  std::string game = dir_.file("probe.win");
  ASSERT_EQ(probe::GameData(probe::CODE_tkl_GlobalScript_keep).Write(game), "");
  hosttest::RunResult r = hosttest::RunProgram(PROBE_PATH, {"-game", game}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("probe: 6 frames, kept"), std::string::npos) << r.output;
}

TEST_F(RunnerProbeTest, StartupErrorsGoThroughTheUnhandledExceptionReport) {
  const std::string banner(92, '#');
  struct Case {
    int32_t code;
    std::vector<std::string> texts;  // in order
  } cases[] = {
      {probe::CODE_tkl_GlobalScript_raise,
       {banner, "probe failed on purpose", banner, "tkl_GlobalScript_raise (line 7)",
        "ERROR!!! :: "}},
      // A thrown number has no report of its own: its text is the whole report.
      {probe::CODE_tkl_GlobalScript_throw, {"17", "ERROR!!! :: 17\n"}},
  };
  for (const Case& c : cases) {
    std::string game = dir_.file("fail.win");
    ASSERT_EQ(probe::GameData(c.code).Write(game), "");
    hosttest::RunResult r =
        hosttest::RunProgram(PROBE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    size_t at = 0;
    for (const std::string& t : c.texts) {
      size_t found = r.output.find(t, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << t << "\n" << r.output;
      at = found + t.size();
    }
    EXPECT_EQ(r.output.find("probe:"), std::string::npos) << "the game must not run";
  }
}

// A sanitizer's report ends in abort(), which the crash handler the runner installs catches: the
// handler writes its report and the process ends within seconds, the sanitizer's report printed,
// also when another thread holds the dynamic loader's lock for good (the stack walk needs it).
TEST_F(RunnerProbeTest, AnOutOfBoundsReadEndsTheRunWithinSecondsWithBothReports) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "only the address sanitizer build stops at an out-of-bounds read";
#endif
  const std::string game = dir_.file("overrun.win");
  ASSERT_EQ(probe::GameData(probe::CODE_tkl_GlobalScript_overrun).Write(game), "");
  const struct {
    const char* what;
    bool stallLoader;
  } cases[] = {{"alone", false}, {"with the loader's lock held", true}};
  for (const auto& c : cases) {
    const std::string dumps = dir_.file(std::string("dumps ") + c.what);
    const std::string out = dir_.file("out");
    test::EnvChanges env;
    if (c.stallLoader) env.emplace_back("PROBE_LOADER_STALL", LOADER_STALL_PATH);
    const hosttest::RunResult r =
        hosttest::RunProgram(PROBE_PATH, {"-game", game, "-headless", "-minidumpdir", dumps}, out,
                             false, {.realSeconds = 10}, env);
    const std::string& output = r.output;
    ASSERT_TRUE(r.signal != SIGALRM && r.signal != SIGKILL)
        << c.what << ": still running after 10 s\n" << output;
    EXPECT_TRUE(r.signal == SIGABRT || r.exitCode > 0)
        << c.what << ": exit code " << r.exitCode << ", signal " << r.signal << "\n" << output;
    EXPECT_NE(output.find("ERROR: AddressSanitizer: heap-buffer-overflow"), std::string::npos)
        << c.what << "\n" << output;
    EXPECT_NE(output.find("minidump - "), std::string::npos) << c.what << "\n" << output;
    int reports = 0;
    for (const auto& e : std::filesystem::directory_iterator(dumps)) {
      EXPECT_NE(test::ReadFile(e.path().string()).find("\nsignal 6\n"), std::string::npos)
          << c.what << ": " << e.path();
      ++reports;
    }
    EXPECT_EQ(reports, 1) << c.what;
  }
}

}  // namespace
