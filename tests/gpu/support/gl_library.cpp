// SDL's GL library stays loaded for the whole test program: tests make and drop many devices,
// and without it each last window's close would shut the GL display down for the next to start
// again.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/gl_device.h"

namespace {

class GlLibrary : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ASSERT_TRUE(gpu::Gl_KeepLibraryLoaded());
  }
};

const auto* g_environment = ::testing::AddGlobalTestEnvironment(new GlLibrary);

}  // namespace
