// Process entry of the runner: names the compiled game module and installs the subsystems;
// everything else lives in the libraries. Built with TARNWICK_WITHOUT_GAME_MODULE it names
// none, so the game data's code runs as bytecode (tests).
#ifndef TARNWICK_WITHOUT_GAME_MODULE
#include "game_module.h"
#endif
#include "host/loader.h"
#include "host/runner.h"
#include "runner/install.h"
#include "sound/sound.h"

int main(int argc, char** argv) {
#ifndef TARNWICK_WITHOUT_GAME_MODULE
  Loader_SetGameModule(tarnwick::Link_GetCompiledCodeInfo);
#endif
  Runner_InstallSubsystems();
  Runner_RequireHooks();
  int code = Host_Main(argc, argv);
  Audio_Shutdown();
  return code;
}
