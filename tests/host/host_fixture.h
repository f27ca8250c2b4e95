// Shared fixture of the host tests: clean host state, a temporary folder, the debug log, and
// game data files built in-process with the builder.
#pragma once

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "builder/builder.h"
#include "core/console.h"
#include "core/settings.h"
#include "game_manifest.h"
#include "host/command_line.h"
#include "host/loader.h"
#include "host/runner.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace hosttest {

inline std::vector<uint8_t> Build(const builder::GameDataBuilder& b) {
  builder::BuildOutput out = b.WriteToMemory();
  EXPECT_TRUE(out.ok()) << out.error;
  return out.bytes;
}

inline void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= uint32_t{bytes[at + i]} << (8 * i);
  return v;
}

// File offset of the body of the first chunk with this tag (0 when absent).
inline size_t BodyOf(const std::vector<uint8_t>& bytes, const char* tag) {
  size_t pos = 8;
  while (pos + 8 <= bytes.size()) {
    uint32_t len = Get32(bytes, pos + 4);
    if (memcmp(bytes.data() + pos, tag, 4) == 0) return pos + 8;
    pos += 8 + len;
  }
  return 0;
}

// Positions of the texts in the log, in order; fails the test when one is missing or out of
// order.
inline void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const auto& t : texts) {
    size_t found = log.find(t, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << t << "\n" << log;
    at = found + t.size();
  }
}

// A game data builder holding the game table's lines and a room.
inline builder::GameDataBuilder GameTableData(const std::string& folder) {
  builder::GameDataBuilder b;
  builder::ManifestResult r =
      builder::Manifest_Parse(tarnwick::GameTable_ManifestLines() + "room name=rm_a\n", folder, b);
  EXPECT_TRUE(r.ok) << r.error;
  return b;
}

// Runs the process entry in-process with an argument vector; returns the exit code.
inline int RunMain(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return Host_Main(static_cast<int>(args.size()), argv.data());
}

// What a run of a program left: its exit code (-1 when it did not exit normally) or the signal
// that ended it, its standard output and error together, and, when asked for, its peak
// resident size.
struct RunResult {
  int exitCode = -1;
  std::string output;
  long peakKb = 0;
  int signal = 0;
};

// The peak resident size of a stopped traced process ("VmHWM" of its status), 0 when unknown.
inline long PeakKbOf(pid_t pid) {
  std::string status = test::ReadFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : strtol(status.c_str() + at + 6, nullptr, 10);
}

// What ends a run that does not end by itself: an alarm (SIGALRM then), and SIGKILL
// kRunKillSeconds later should the program not take the alarm. By default two minutes of real
// time. A run with much work to do gets a budget of processor time instead, which a loaded
// machine does not use up any faster; its real-time limit then only catches a run that stops
// making progress altogether.
struct RunLimit {
  unsigned realSeconds = 120;
  unsigned processorSeconds = 0;  // 0: none
};
constexpr unsigned kRunKillSeconds = 5;

// Runs a program with an argument vector (no shell) and `env` changed in its environment; its
// standard output and error go to outPath. With `measure`, the program runs traced so that its
// peak size is read as it exits (the size of the forked test process never counts), and a
// sanitizer build keeps no freed memory aside.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& outPath, bool measure = false,
                            RunLimit limit = {}, test::EnvChanges env = {}) {
  if (measure) {
    const char* options = getenv("ASAN_OPTIONS");
    env.emplace_back("ASAN_OPTIONS",
                     std::string(options != nullptr ? options : "") +
                         ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_leaks=0");
  }
  const pid_t pid = test::StartProgram(program, args, env, outPath,
                                       {limit.realSeconds, limit.processorSeconds, measure});
  RunResult r;
  int status = 0, waitFlags = WNOHANG;
  const auto killAt = std::chrono::steady_clock::now() +
                      std::chrono::seconds(limit.realSeconds + kRunKillSeconds);
  while (pid > 0) {
    const pid_t got = waitpid(pid, &status, waitFlags);
    if (got == 0) {
      if (std::chrono::steady_clock::now() > killAt) {
        kill(pid, SIGKILL);
        waitFlags = 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (got != pid) break;
    if (WIFEXITED(status)) {
      r.exitCode = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) {
      r.signal = WTERMSIG(status);
      break;
    }
    if (!WIFSTOPPED(status)) continue;
    int signal = WSTOPSIG(status);
    if (signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
      r.peakKb = PeakKbOf(pid);
      signal = 0;
    } else if (signal == SIGTRAP && r.peakKb == 0 && (status >> 16) == 0) {
      // The stop at exec: from here on, report the exit.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
      signal = 0;
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
  }
  r.output = test::ReadFile(outPath);
  return r;
}

// Runs a program as RunProgram does with "-debugoutput log" added; its output is what it
// printed followed by its debug log.
inline RunResult RunWithDebugLog(const std::string& program, std::vector<std::string> args,
                                 const std::string& log, const std::string& outPath) {
  args.insert(args.end(), {"-debugoutput", log});
  RunResult r = RunProgram(program, args, outPath);
  r.output += test::ReadFile(log);
  return r;
}

// Runs the runner binary with an argument vector (no shell); its standard output goes to
// out_path. Returns the exit code.
inline int RunTarnwick(const std::vector<std::string>& args, const std::string& out_path) {
  return RunProgram(TARNWICK_PATH, args, out_path).exitCode;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host_ResetProcessState();
    log_ = dir_.file("debug.log");
    test::WriteFile(log_, "");
    g_Switches.debugOutputFile = log_;
    g_RunnerSettings.debugOutputFile = log_;
    Console_ApplySettings();
  }
  void TearDown() override { Host_ResetProcessState(); }

  // The debug console's log so far.
  std::string Log() const { return test::ReadFile(log_); }
  void ClearLog() const { test::WriteFile(log_, ""); }

  // Both passes over in-memory bytes, as start-up runs them; the result of pass 2.
  bool LoadBytes(std::vector<uint8_t> bytes) {
    Loader_SetGameData(std::move(bytes));
    Code_Load();
    return LoadGameData();
  }
  bool Load(const builder::GameDataBuilder& b) { return LoadBytes(Build(b)); }

  test::TempDir dir_;
  std::string log_;
};

}  // namespace hosttest
