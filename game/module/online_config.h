// The game's online configuration: the leaderboard service's address and the game's credentials,
// fixed at build time from game/online (never from the repository's own values; see the example
// there). Tests replace it through online_config_testing.h, which only test builds compile.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

struct OnlineConfig {
  std::string serviceAddress;  // scheme and host, no trailing slash
  std::string gameApiToken;    // the Game-Token of every leaderboard request
  std::string clientId;        // the OAuth2 client id
  std::string clientSecret;    // the OAuth2 client secret; may be empty
  int32_t redirectPort = 8888;  // the loopback port of the OAuth2 redirect
  // False for the example's placeholders (no online configuration): the game stays offline.
  bool configured = true;
};

// The configuration in force: the built-in one unless a test build replaced it.
const OnlineConfig& Online_Config();

}  // namespace tarnwick
