// Test builds only: the setter of the online configuration (see online_config_testing.h).
#include "online_config_testing.h"

#include "online_config_internal.h"

namespace tarnwick {

namespace {
OnlineConfig g_testConfig;
}

void Online_SetConfigForTests(const OnlineConfig& config) {
  g_testConfig = config;
  g_onlineConfigOverride = &g_testConfig;
}

void Online_ResetConfigForTests() {
  g_onlineConfigOverride = nullptr;
}

}  // namespace tarnwick
