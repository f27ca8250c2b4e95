// Starting the programs the tests run.
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace test {

namespace {

// Pointers into `strings`, ended by a null pointer, as exec takes them.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const EnvChanges& env, const std::string& outPath,
                   const StartOptions& options) {
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (std::none_of(env.begin(), env.end(), [&](const auto& c) { return c.first == name; }))
      envStrings.push_back(entry);
  }
  for (const auto& [name, value] : env)
    if (!value.empty()) envStrings.push_back(name + "=" + value);
  const std::vector<char*> argv = Pointers(argStrings);
  const std::vector<char*> envp = Pointers(envStrings);

  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    if (fd > 2) close(fd);
  }
  if (options.traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  if (options.processorSeconds > 0) {
    const rlimit cpu{options.processorSeconds, options.processorSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
  }
  if (options.realSeconds > 0) alarm(options.realSeconds);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

}  // namespace test
