// End-to-end runs of the tarnwick-build tool: a manifest in, a FORM file or a line-numbered error
// out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "form_reader.h"
#include "support/temp_dir.h"

namespace {

// Runs the tool with an argument vector (no shell); stderr goes to err_path. Returns the exit code.
int RunTool(const std::vector<std::string>& args, const std::string& err_path) {
  std::vector<char*> argv;
  std::string tool = TARNWICK_BUILD_PATH;
  argv.push_back(tool.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(Tool, BuildsAFormFileFromAManifest) {
  test::TempDir dir;
  test::WriteFile(dir.file("game.manifest"),
                  "header name=demo\nroom name=rm_a width=320 height=240 speed=30\n"
                  "font name=fnt face=Mono size=10\n");
  ASSERT_EQ(RunTool({dir.file("game.manifest"), dir.file("game.win")}, dir.file("err")), 0)
      << test::ReadFile(dir.file("err"));
  std::string bytes = test::ReadFile(dir.file("game.win"));
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  formtest::Form form = formtest::ReadForm(data);
  EXPECT_EQ(form.error, "");
  formtest::Bytes b(data);
  EXPECT_EQ(b.TextAt(b.U32(form.Body("ROOM") + 4)), "rm_a");
}

TEST(Tool, ReportsManifestErrorsWithTheLineAndFailsWithoutOutput) {
  test::TempDir dir;
  test::WriteFile(dir.file("bad.manifest"), "header name=demo\n\nroom name=a speed=fast\n");
  EXPECT_EQ(RunTool({dir.file("bad.manifest"), dir.file("game.win")}, dir.file("err")), 1);
  std::string err = test::ReadFile(dir.file("err"));
  EXPECT_NE(err.find("bad.manifest:3: speed=fast: not an integer"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("game.win")));
  EXPECT_EQ(RunTool({"only-one-argument"}, dir.file("err")), 2);
}

}  // namespace
