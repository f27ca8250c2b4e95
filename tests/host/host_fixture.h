// Shared fixture of the host tests: clean host state, a temporary folder, the debug log, and
// game data files built in-process with the builder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "core/console.h"
#include "core/settings.h"
#include "game_manifest.h"
#include "host/command_line.h"
#include "host/loader.h"
#include "host/runner.h"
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

// Runs the runner binary with an argument vector (no shell); its standard output goes to
// out_path. Returns the exit code.
inline int RunTarnwick(const std::vector<std::string>& args, const std::string& out_path) {
  std::string program = TARNWICK_PATH;
  std::vector<std::string> copy = args;
  std::vector<char*> argv{program.data()};
  for (auto& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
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
