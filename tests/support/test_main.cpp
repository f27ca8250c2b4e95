// The one main() of every test binary.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Set before any test starts a GL device, in this process or in a runner it starts (children
  // inherit the environment). llvmpipe then rasterizes on the calling thread: its worker threads
  // can be caught mid-way by the leak check's stop-the-world at exit, which then crashes. For the
  // same reason no shader goes to the driver's disk cache: its writer thread is still busy with
  // the programs a test compiled when the leak check stops the world.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
