// The runner with an input frame: each frame copies the pointer block, takes the input step and
// runs the keyboard and mouse passes as the game step will, then prints what the interaction
// built-ins (called by name from the registry the runner filled) answer. Ends after the number of
// frames given in INPUT_PROBE_FRAMES (default 3). With INPUT_PROBE_GAME_STEP set the frames are
// the runner's own (the game step with its input stages) and each prints the gesture events its
// step queued.
#include <cstdio>
#include <cstdlib>

#include "data/ds.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "input/events.h"
#include "input/gestures.h"
#include "input/input.h"
#include "input/virtual_keys.h"
#include "probe/probe_module.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

int g_frame = 0;
int g_frames = 3;

double Call(const char* name, double arg) {
  int32_t id = -1;
  if (!Function_FindByName(name, &id)) return -1;
  RValue a = RValue_Real(arg), result;
  RValue* args[] = {&a};
  Function_CallByIndex(nullptr, nullptr, result, 1, id, args);
  return RValue_ToReal(result);
}

int32_t ActiveVirtualKeys() {
  int32_t n = 0;
  for (int32_t i = 0; i < IO_VirtualKeyCount(); ++i)
    n += IO_VirtualKeys()[i].flags != 0;
  return n;
}

// With INPUT_PROBE_DIALOGS set, the first frame asks a question and a string: the dialog
// host the runner chose must answer at once.
void DialogFrame() {
  int32_t id = -1;
  RValue prompt, result;
  RValue_SetString(prompt, "Quit?");
  RValue* args[] = {&prompt, &prompt};
  if (Function_FindByName("show_question", &id))
    Function_CallByIndex(nullptr, nullptr, result, 1, id, args);
  printf("question answered %g\n", RValue_ToReal(result));
  if (Function_FindByName("get_string", &id))
    Function_CallByIndex(nullptr, nullptr, result, 2, id, args);
  printf("string answered \"%s\"\n", RValue_StringOrEmpty(result));
}

void InputFrame() {
  if (g_frame == 0 && getenv("INPUT_PROBE_DIALOGS") != nullptr) DialogFrame();
  IO_CopyPointerBlock();
  IO_Update();
  KeyboardEvents_Process();
  MouseEvents_Process();
  IO_DrawVirtualKeys();
  printf("input frame %d: W held %g pressed %g, left %g, string \"%s\", virtual keys %d\n", g_frame,
         Call("keyboard_check", 'W'), Call("keyboard_check_pressed", 'W'),
         Call("mouse_check_button", 1), IO_GetKeyboardString(), ActiveVirtualKeys());
  if (++g_frame == g_frames) g_Runner.running = false;
}

double MapReal(int32_t map, const char* key) {
  DsMutex_Lock lock;
  const CDS_Map* m = DsMap_Get(map);
  const MapEntry* e = m != nullptr ? m->Find(RValue_String(key)) : nullptr;
  return e != nullptr ? RValue_ToReal(e->value) : -1;
}

// The runner's frame; the gesture records stay queued until the next step, so they are read here.
void GameStepFrame() {
  MainLoop_RunFrame();
  for (const GestureEventRecord& r : GestureEvents_Queue()) {
    printf("frame %d: gesture event %d, touch %g at %g,%g", g_frame, r.kind,
           MapReal(r.map, "touch"), MapReal(r.map, "rawposX"), MapReal(r.map, "rawposY"));
    if (r.kind == GESTURE_DRAG_END) printf(", isflick %g", MapReal(r.map, "isflick"));
    printf("\n");
  }
  if (++g_frame == g_frames) g_Runner.running = false;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (const char* n = getenv("INPUT_PROBE_FRAMES")) g_frames = atoi(n) > 0 ? atoi(n) : 3;
  Loader_SetGameModule(probe::Provide);
  if (getenv("INPUT_PROBE_GAME_STEP") != nullptr) {
    Run_SetFrameHook(GameStepFrame);
    Run_SetStartGameHook(MainLoop_StartGame);
    Run_SetEndGameHook(MainLoop_EndGame);
  } else {
    Run_SetFrameHook(InputFrame);
  }
  return Host_Main(argc, argv);
}
