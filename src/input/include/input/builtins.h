// The "Interaction.." registration list and the virtual-key built-ins.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/function.h"

struct InteractionOptions {
  bool version2 = false;  // version-2 game data: the virtual-keyboard and gesture rows
  bool quiet = false;     // no debugger messages
  std::string caption;    // the game's display name: the title of the dialogs
};
// Registers the interaction built-ins in their fixed order.
void Function_Interaction_Register(const InteractionOptions& options);
// The rows virtual_key_add, virtual_key_delete, virtual_key_show, virtual_key_hide, for the
// host's list that registers them.
const BuiltinListEntry* Function_VirtualKeyList(int32_t* count);
// The ten-entry high-score table kept in memory while no owner installs one (tests).
void Highscore_ResetMemoryTable();
