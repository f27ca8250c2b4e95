// Process entry of the runner: names the compiled game module; everything else lives in the
// host library.
#include "game_module.h"
#include "graphics/background.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/runner.h"

int main(int argc, char** argv) {
  Loader_SetGameModule(tarnwick::Link_GetCompiledCodeInfo);
  Background_UseTileSets();
  Run_SetFrameHook(MainLoop_RunFrame);
  Run_SetStartGameHook(MainLoop_StartGame);
  Run_SetEndGameHook(MainLoop_EndGame);
  return Host_Main(argc, argv);
}
