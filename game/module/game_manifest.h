// The manifest lines of the game data builder that carry the game table: code entries, the
// scripts and global initialisation they make, variable names and function names. The
// generator tool writes them in front of the game's manifest; tests feed them to the builder.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "game_table.h"

namespace tarnwick {

// The lines of any code table given as its name lists (CODE_TABLE_NAMES).
inline std::string CodeTable_ManifestLines(std::span<const std::string_view> code,
                                           std::span<const std::string_view> variables,
                                           std::span<const std::string_view> functions) {
  std::string out = "# Generated from the game's code table: do not edit.\n";
  for (std::string_view name : code)
    out += "code name=" + std::string(name) + "\n";
  // One script slot per code entry, so script i runs entry i and its id is 100000 + i: named
  // for script bodies, absent for every other entry.
  for (std::string_view name : code) {
    if (name.starts_with("tkl_Script_"))
      out += "script name=" + std::string(name) + " code=" + std::string(name) + "\n";
    else
      out += "script empty=1\n";
  }
  for (std::string_view name : code) {
    if (name.starts_with("tkl_GlobalScript_"))
      out += "global_init code=" + std::string(name) + "\n";
  }
  const std::string count = std::to_string(variables.size());
  out += "variables globals=" + count + " instances=" + count + "\n";
  for (std::string_view name : variables)
    out += "variable name=" + std::string(name) + "\n";
  for (std::string_view name : functions)
    out += "function name=" + std::string(name) + "\n";
  return out;
}

inline std::string GameTable_ManifestLines() {
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(TARNWICK_CODE);
  constexpr std::string_view kVariables[] = CODE_TABLE_NAMES(TARNWICK_VARIABLES);
  constexpr std::string_view kFunctions[] = CODE_TABLE_NAMES(TARNWICK_FUNCTIONS);
  return CodeTable_ManifestLines(kCode, kVariables, kFunctions);
}

}  // namespace tarnwick
