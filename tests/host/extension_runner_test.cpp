// The real runner with a bundle holding the test library: extension functions bind at
// preparation and their initialisation pass runs at the game's start; "-profiledump" writes its
// report into the save area at the game's end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host_fixture.h"

namespace {

using hosttest::HostTest;

TEST_F(HostTest, RunnerBindsExtensionsRunsTheirInitPassAndDumpsTheProfile) {
  const std::string bundle = dir_.file("bundle");
  std::filesystem::create_directories(bundle);
  std::filesystem::copy_file(NATIVE_TEST_LIBRARY, bundle + "/native.so");
  const std::string game = bundle + "/t.win";
  builder::GameDataBuilder b = hosttest::GameTableData(dir_.str());
  b.header.name = "extrunner";
  b.header.room_order = std::vector<int32_t>{3};  // no such room: the game ends at once
  b.extensions = {{.name = "Pkg",
                   .files = {{.file_name = "native.so",
                              .init_name = "ext_ready",
                              .functions = {{.name = "ext_ready", .external_name = "shape_1",
                                             .id = 1}}}}}};
  ASSERT_EQ(b.Write(game), "");
  setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
  hosttest::RunResult r = hosttest::RunProgram(
      TARNWICK_PATH, {"-game", game, "-noerrors", "-profiledump", "prof.txt", "10"},
      dir_.file("out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string report = test::ReadFile(dir_.file("extrunner/prof.txt"));
  EXPECT_EQ(report.rfind(game + " (Win32)\n\n", 0), 0u) << report;

  // An initialisation name that nothing bears stops the game's start with its error.
  b.extensions[0].files[0].init_name = "nowhere";
  ASSERT_EQ(b.Write(game), "");
  r = hosttest::RunProgram(TARNWICK_PATH, {"-game", game, "-noerrors"}, dir_.file("out"));
  EXPECT_NE(r.output.find("Could not locate initialization function nowhere"), std::string::npos)
      << r.output;
  unsetenv("XDG_DATA_HOME");
}

// A file whose load fails after its extensions were read ends as any other bad file: the game
// never started, so no final function runs, and a missing one cannot end the process in a crash.
TEST_F(HostTest, AFailedLoadWithAMissingFinalFunctionEndsCleanly) {
  const std::string game = dir_.file("bad_ext.win");
  builder::GameDataBuilder b = hosttest::GameTableData(dir_.str());
  b.extensions = {{.name = "Pkg", .files = {{.file_name = "none.so", .final_name = "missing"}}}};
  b.AppendRawChunk("ZZZZ", {0, 0, 0, 0});
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(TARNWICK_PATH, {"-game", game, "-headless"}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("Failed to load the game"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("finalization function"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("terminate"), std::string::npos) << r.output;

  // A game that started and ends reports the missing final function as a script error.
  b = hosttest::GameTableData(dir_.str());
  b.header.room_order = std::vector<int32_t>{3};  // no such room: the game ends at once
  b.extensions = {{.name = "Pkg", .files = {{.file_name = "none.so", .final_name = "missing"}}}};
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult ended =
      hosttest::RunProgram(TARNWICK_PATH, {"-game", game}, dir_.file("out"));
  EXPECT_EQ(ended.exitCode, 1) << ended.output;
  EXPECT_NE(ended.output.find("Could not locate finalization function missing"),
            std::string::npos)
      << ended.output;
  EXPECT_EQ(ended.output.find("terminate"), std::string::npos) << ended.output;
}

}  // namespace
