// The run state of a pass: its reset at the start of every pass and its release at the end.
#include "host/run_state.h"

#include "host/command_line.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "room/variables.h"
#include "runtime/gc.h"
#include "runtime/variable_slot.h"

namespace {

// Never destroyed: captions still held at process exit must not be released after the memory
// manager is gone (every pass releases them itself through Run_FreeStartupState).
RunState& g_run = *new RunState;

void ResetSurfaceFields(RunState& s) {
  s.applicationSurface = RUN_APPLICATION_SURFACE_NONE;
  s.applicationSurfaceWidth = -1;
  s.applicationSurfaceHeight = -1;
  s.applicationSurfaceDrawEnable = true;
  s.pendingSurfaceWidth = -1;
  s.pendingSurfaceHeight = -1;
  s.pendingSurfaceResize = false;
  s.surfaceTarget = -1;
  s.surfaceStack = 0;
}

}  // namespace

RunState& Run_State() {
  return g_run;
}

const char* Run_CaptionText(const RValue& caption) {
  return caption.kind == VALUE_STRING ? RValue_StringOrEmpty(caption) : "";
}

void Run_SetCaption(RValue& caption, const char* text) {
  if (text == nullptr) {
    caption.Free();
    caption.kind = VALUE_UNDEFINED;
    return;
  }
  RValue_SetString(caption, text);
}

void Run_InitCaptionTexts() {
  g_Runner.running = false;
  g_Runner.quitReceived = false;
  g_Runner.paused = false;
  RunState& s = g_run;
  s.room = 0;
  s.score = 0;
  s.showScore = true;
  s.showScoreSet = false;
  s.lives = -1;
  s.showLives = false;
  s.health = 100.0;
  s.showHealth = false;
  Run_SetCaption(s.captionHealth, "Health: ");
  Run_SetCaption(s.captionScore, nullptr);
  Run_SetCaption(s.captionLives, nullptr);
  s.viewCurrent = 0;
  s.cursorSprite = -1;
  s.gameId = 0;
  s.fontTexturePageSize = 1024;
  ResetSurfaceFields(s);
  MainLoop_State().stepCounter = 0;
  MainLoop_State().drawEnabled = true;
}

void Run_FreeStartupState() {
  RunState& s = g_run;
  Run_SetCaption(s.captionScore, nullptr);
  Run_SetCaption(s.captionLives, nullptr);
  Run_SetCaption(s.captionHealth, nullptr);
  g_Switches.gameFile.clear();
  g_Switches.gameFileSet = false;
  Variable_ResetWorkingDirectory();
  s.gameId = 0;
  for (uint8_t& b : s.gameGuid)
    b = 0;
  ResetSurfaceFields(s);
  Variable_SetGlobalObject(nullptr);
  GC_CollectAll();
  GC_FlushDeferred();
}
