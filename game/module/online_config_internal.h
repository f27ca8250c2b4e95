// The configuration a test build put in place of the built one (null in the game itself: only
// online_config_testing.cpp, compiled into test builds, sets it).
#pragma once

#include "online_config.h"

namespace tarnwick {

extern const OnlineConfig* g_onlineConfigOverride;

}  // namespace tarnwick
