// The GL driver stays loaded for the whole test program: tests make and drop many devices,
// and the driver's own allocations stay attributable while the leak check runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/gl_device.h"

namespace {

class GlLibrary : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // llvmpipe rasterizes on the calling thread: its worker threads can be caught mid-way by the
    // leak check's stop-the-world at exit, which then crashes.
    setenv("LP_NUM_THREADS", "0", 0);
    // For the same reason no shader goes to the driver's disk cache: its writer thread is still
    // busy with the programs a test compiled when the leak check stops the world.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    ASSERT_TRUE(gpu::Gl_KeepLibraryLoaded());
  }
};

const auto* g_environment = ::testing::AddGlobalTestEnvironment(new GlLibrary);

}  // namespace
