// The game's online configuration as the build fixed it, and the slot a test build fills.
#include "online_config.h"

#include "online_config_internal.h"
#include "online_config_values.h"

namespace tarnwick {

const OnlineConfig* g_onlineConfigOverride = nullptr;

const OnlineConfig& Online_Config() {
  static const OnlineConfig kBuilt{TARNWICK_ONLINE_SERVICE_ADDRESS, TARNWICK_ONLINE_GAME_API_TOKEN,
                                   TARNWICK_ONLINE_OAUTH2_CLIENT_ID,
                                   TARNWICK_ONLINE_OAUTH2_CLIENT_SECRET,
                                   TARNWICK_ONLINE_REDIRECT_PORT, TARNWICK_ONLINE_CONFIGURED};
  return g_onlineConfigOverride != nullptr ? *g_onlineConfigOverride : kBuilt;
}

}  // namespace tarnwick
