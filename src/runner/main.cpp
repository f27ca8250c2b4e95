// Process entry of the runner: names the compiled game module; everything else lives in the
// host library.
#include "game_module.h"
#include "graphics/background.h"
#include "host/loader.h"
#include "host/runner.h"

int main(int argc, char** argv) {
  Loader_SetGameModule(tarnwick::Link_GetCompiledCodeInfo);
  Background_UseTileSets();
  return Host_Main(argc, argv);
}
