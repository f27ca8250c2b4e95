// Programs the tests start: an argument vector (no shell), changes to the environment, and
// standard output and error together in a file.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace test {

// Environment variables to set in a started program; an empty value unsets one.
using EnvChanges = std::vector<std::pair<std::string, std::string>>;

// What the started program is given before its exec.
struct StartOptions {
  unsigned realSeconds = 0;       // an alarm that ends it after this much real time (0: none)
  unsigned processorSeconds = 0;  // a limit of processor time (0: none)
  bool traced = false;            // stops at its exec for the caller to trace it
};

// Starts `program` and returns its process id (-1 when it could not be forked). The program
// ends with the test process. The argument and environment vectors are made before the fork: a
// child of a threaded process may call nothing that allocates before its exec.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const EnvChanges& env, const std::string& outPath,
                   const StartOptions& options = {});

}  // namespace test
