// The manifest lines of the game data builder that carry the game table: code entries, the
// scripts and global initialisation they make, variable names and function names. The
// generator tool writes them in front of the sample manifest; tests feed them to the builder.
#pragma once

#include <string>
#include <string_view>

#include "game_table.h"

namespace tarnwick {

inline std::string GameTable_ManifestLines() {
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(TARNWICK_CODE);
  constexpr std::string_view kVariables[] = CODE_TABLE_NAMES(TARNWICK_VARIABLES);
  constexpr std::string_view kFunctions[] = CODE_TABLE_NAMES(TARNWICK_FUNCTIONS);
  std::string out = "# Generated from game/module/game_table.h: do not edit.\n";
  for (std::string_view name : kCode)
    out += "code name=" + std::string(name) + "\n";
  for (std::string_view name : kCode) {
    if (name.starts_with("tkl_Script_"))
      out += "script name=" + std::string(name) + " code=" + std::string(name) + "\n";
  }
  for (std::string_view name : kCode) {
    if (name.starts_with("tkl_GlobalScript_"))
      out += "global_init code=" + std::string(name) + "\n";
  }
  const std::string count = std::to_string(std::size(kVariables));
  out += "variables globals=" + count + " instances=" + count + "\n";
  for (std::string_view name : kVariables)
    out += "variable name=" + std::string(name) + "\n";
  for (std::string_view name : kFunctions)
    out += "function name=" + std::string(name) + "\n";
  return out;
}

}  // namespace tarnwick
