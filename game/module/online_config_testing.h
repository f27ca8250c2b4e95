// Test builds only: replaces the game's online configuration, so that the online clients talk
// to a local service. The game itself never compiles this.
#pragma once

#include "online_config.h"

namespace tarnwick {

// Puts `config` in force until the next call; Online_ResetConfigForTests goes back to the built
// configuration.
void Online_SetConfigForTests(const OnlineConfig& config);
void Online_ResetConfigForTests();

}  // namespace tarnwick
