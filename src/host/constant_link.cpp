// The constant table's hooks into the host.
#include "host/constant_link.h"

#include <vector>

#include "host/command_line.h"
#include "host/loader.h"
#include "host/os_builtins.h"
#include "host/options.h"
#include "runtime/builtin_vars.h"
#include "runtime/constant.h"

namespace {

// The flags of the last game loaded; the next pass registers its constants before its own
// header is read.
bool g_version2 = false;
bool g_steam = false;
std::vector<const char*> g_optionNames;   // points into g_GameOptions.constants
std::vector<const char*> g_optionValues;  // the value texts beside them (null: none)

const char* const* OptionConstants(int32_t* count, const char* const** values) {
  g_optionNames.clear();
  g_optionValues.clear();
  for (const OptionConstantEntry& entry : g_GameOptions.constants) {
    if (!entry.name) continue;
    g_optionNames.push_back(entry.name);
    g_optionValues.push_back(entry.value);
  }
  *count = static_cast<int32_t>(g_optionNames.size());
  *values = g_optionValues.data();
  return g_optionNames.data();
}

void Message(const char* text) {
  ShowMessage(text);
}

}  // namespace

void ConstantLink_Install() {
  ConstantHooks& hooks = Constant_Hooks();
  hooks.versionFlag = [] { return g_version2; };
  hooks.steamFlag = [] { return g_steam || g_Switches.steamWanted; };
  hooks.registerOsConstants = OSConstants_Register;
  hooks.optionConstants = OptionConstants;
  hooks.messageBox = Message;
  Variable_SetShowMessageHook(Message);
  Loader_SetPrepareStep(PrepareStep::kConstants, Code_Constant_Prepare);
}

void ConstantLink_RememberHeader() {
  const GameHeader& header = Loader_Header();
  if (!header.read) return;
  g_version2 = header.majorVersion >= 2;
  g_steam = header.steam;
}

void ConstantLink_Reset() {
  g_version2 = false;
  g_steam = false;
  g_optionNames.clear();
  g_optionValues.clear();
}
