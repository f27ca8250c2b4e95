// The runner without a game module: `tarnwick`'s entry with no compiled code table, so the game
// data's code entries run as bytecode. The game module always supplies its code table, so only
// this entry takes that road end to end.
#include "graphics/background.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "render/render.h"
#include "sequence/sequence.h"
#include "sound/sound.h"

int main(int argc, char** argv) {
  Background_UseTileSets();
  Run_SetFrameHook(MainLoop_RunFrame);
  Run_SetStartGameHook(MainLoop_StartGame);
  Run_SetEndGameHook(MainLoop_EndGame);
  Sound_Install();
  Sequence_Install();
  Render_Install();
  int code = Host_Main(argc, argv);
  Audio_Shutdown();
  return code;
}
