// The one main() of every test binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// The address sanitizer records every dynamic TLS block it sees handed out, and at exit the leak
// check scans those ranges. For a block that glibc placed on the heap at 16 bytes past a page
// boundary, the recorder takes the 16 bytes before it for an old glibc's block header and stores
// a bogus range, and the leak check's tracer then faults on it after every test has passed. The
// GL driver's blocks land there now and then; the heap and the thread blocks are scanned anyway,
// so recording those blocks adds nothing.
constexpr char kNoTlsRecording[] = "intercept_tls_get_addr=0";

extern "C" const char* __asan_default_options() {
  return kNoTlsRecording;
}

int main(int argc, char** argv) {
  // Set before any test starts a GL device, in this process or in a runner it starts (children
  // inherit the environment). llvmpipe then rasterizes on the calling thread: its worker threads
  // can be caught mid-way by the leak check's stop-the-world at exit, which then crashes. For the
  // same reason no shader goes to the driver's disk cache: its writer thread is still busy with
  // the programs a test compiled when the leak check stops the world.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  // The runners and tools the tests start are sanitized programs of their own.
  const char* asan = std::getenv("ASAN_OPTIONS");
  if (asan == nullptr || std::strstr(asan, "intercept_tls_get_addr") == nullptr) {
    std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    setenv("ASAN_OPTIONS", (options + kNoTlsRecording).c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
