// The one main() of every test binary. It carries what the tests need of their environment, so
// a plain ctest, the test command and a binary started by hand give the same result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The address sanitizer records every dynamic TLS block it sees handed out, and at exit the leak
// check scans those ranges. For a block that glibc placed on the heap at 16 bytes past a page
// boundary, the recorder takes the 16 bytes before it for an old glibc's block header and stores
// a bogus range, and the leak check's tracer then faults on it after every test has passed. The
// GL driver's blocks land there now and then; the heap and the thread blocks are scanned anyway,
// so recording those blocks adds nothing (intercept_tls_get_addr=0). The other options make a
// finding fail its test at once with a stack trace, and check the whole of every string a
// string function is given.
constexpr char kAsanOptions[] =
    "detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0";
constexpr char kUbsanOptions[] = "print_stacktrace=1:halt_on_error=1";
constexpr char kTsanOptions[] = "halt_on_error=1:second_deadlock_stack=1";

extern "C" const char* __asan_default_options() {
  return kAsanOptions;
}
extern "C" const char* __ubsan_default_options() {
  return kUbsanOptions;
}
extern "C" const char* __tsan_default_options() {
  return kTsanOptions;
}

namespace {

// The runners and tools the tests start are sanitized programs of their own: they get the same
// options through the environment, with the caller's after ours, so that the caller's win.
void PassSanitizerOptions(const char* name, const char* ours) {
  const char* theirs = std::getenv(name);
  std::string options = ours;
  if (theirs != nullptr && *theirs != '\0') options += std::string(":") + theirs;
  setenv(name, options.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any test starts a GL device, in this process or in a runner it starts (children
  // inherit the environment). llvmpipe then rasterizes on the calling thread: its worker threads
  // can be caught mid-way by the leak check's stop-the-world at exit, which then crashes. For the
  // same reason no shader goes to the driver's disk cache: its writer thread is still busy with
  // the programs a test compiled when the leak check stops the world.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  // The tests are written against these drivers, whoever starts them: windows and GL on the
  // offscreen driver over Mesa, sound on the dummy output (the machine may have no sound
  // device, and then opening one logs a fall-back that the audio tests look for). A test that
  // wants another driver sets it itself.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PassSanitizerOptions("ASAN_OPTIONS", kAsanOptions);
  PassSanitizerOptions("UBSAN_OPTIONS", kUbsanOptions);
  PassSanitizerOptions("TSAN_OPTIONS", kTsanOptions);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
