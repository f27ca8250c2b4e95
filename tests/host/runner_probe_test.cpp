// The runner with a probe module: globals and what they hold survive collections through
// frames, errors that end start-up go through the runtime's unhandled-exception report, and a
// sanitizer's report ends the process through the crash report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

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

// A run of the probe runner that is waited for at most `seconds`: its wait status, or -1 when
// it was still running then (it is killed). The child's output goes to `outPath` and `env` is
// added to its environment; the address sanitizer's options gain abort_on_error, so its report
// ends in abort() as in the test command. The environment is made before the fork: the child of
// a threaded process calls nothing that may allocate before its exec.
int RunProbeWithin(const std::vector<std::string>& args,
                   std::vector<std::pair<std::string, std::string>> env,
                   const std::string& outPath, int seconds) {
  std::vector<std::string> copy = args;
  std::string path = PROBE_PATH;
  std::vector<char*> argv{path.data()};
  for (auto& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const char* inherited = getenv("ASAN_OPTIONS");
  env.emplace_back("ASAN_OPTIONS",
                   std::string(inherited != nullptr ? inherited : "") + ":abort_on_error=1");
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (std::none_of(env.begin(), env.end(), [&](const auto& v) { return v.first == name; }))
      entries.push_back(entry);
  }
  for (const auto& [name, value] : env)
    entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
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
    std::vector<std::pair<std::string, std::string>> env;
    if (c.stallLoader) env.emplace_back("PROBE_LOADER_STALL", LOADER_STALL_PATH);
    const int status =
        RunProbeWithin({"-game", game, "-headless", "-minidumpdir", dumps}, env, out, 10);
    const std::string output = test::ReadFile(out);
    ASSERT_NE(status, -1) << c.what << ": still running after 10 s\n" << output;
    const bool aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    const bool failed = WIFEXITED(status) && WEXITSTATUS(status) != 0;
    EXPECT_TRUE(aborted || failed) << c.what << ": wait status " << status << "\n" << output;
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
