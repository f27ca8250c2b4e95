// The game's content check: what the compiled game code relies on in the game data, checked on
// the manifest so that each fault names the line to mend.
#pragma once

#include <string>
#include <vector>

#include "builder/builder.h"

namespace gamecheck {

// The faults of a manifest read into `data`, each "FILE:LINE: text" ("" when it holds none):
// the objects by index and name, the parents the code's tests by object rely on, every sprite
// and sound index the code names, the level controller placed before a player, attack sprites
// that can end their attack and hit-boxes of their frame counts, the layer below a player's
// for its hit-boxes, and the front end's texts held to the sprite font's glyphs and to the screen.
std::vector<std::string> GameCheck_Run(const builder::GameDataBuilder& data,
                                       const builder::ManifestSources& sources);

}  // namespace gamecheck
