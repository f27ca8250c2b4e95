// The runner with a probe module: globals and what they hold survive collections through
// frames, and errors that end start-up go through the runtime's unhandled-exception report.
#include <gtest/gtest.h>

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

}  // namespace
