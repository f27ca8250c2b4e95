// The game's own frame, unpaced, per room: the runner with the compiled game module plays the
// shipped demo (game.win and demo.rec of a build's game/data) on the offscreen driver at the
// game's default settings, and prints for each room it played the frames spent there and their
// mean time, with where it went:
//
//   room=R frames=F frame_ms=T fps=S step_ms=U draw_ms=D present_ms=P
//
// step: the game step's update stage; draw: the room drawn (views, layers, the application
// surface and the GUI: FrameRender_DrawFrame); present: Graphics_EndFrame (the back buffer to the
// window and the swap). The demo chooses a level at random; the level rooms are the rm_ rooms
// other than rm_login, rm_splash, rm_title, rm_intro and rm_score.
//
//   game_frame [GAME.win [DEMO.rec]]   default: ../game/data/ beside this program's folder
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/timing.h"
#include "game_module.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/rooms.h"
#include "host/run_state.h"
#include "host/runner.h"
#include "runner/install.h"
#include "sound/sound.h"
#include "support/timing_sections.h"

namespace {

struct RoomTimes {
  int64_t frames = 0, frame = 0, step = 0, draw = 0, present = 0;
};
std::map<std::string, RoomTimes> g_rooms;
RoomTimes* g_now = nullptr;  // the room of the running frame
using benchsupport::g_runnerServices;

// The step: the update stage's section.
void OnSection(const char* name, int64_t micros) {
  if (g_now != nullptr && strcmp(name, "Update") == 0) g_now->step += micros;
}

void DrawFrame() {
  const int64_t start = Timing_Time();
  if (g_runnerServices.drawFrame != nullptr) g_runnerServices.drawFrame();
  if (g_now != nullptr) g_now->draw += Timing_Time() - start;
}

void EndFrame(bool present, int32_t swapInterval) {
  const int64_t start = Timing_Time();
  if (g_runnerServices.graphicsEndFrame != nullptr) g_runnerServices.graphicsEndFrame(present, swapInterval);
  if (g_now != nullptr) g_now->present += Timing_Time() - start;
}

void BenchFrame() {
  // The game's start sets the pacing again: it is switched off before every frame.
  MainLoop_State().timingWait = false;
  const char* room = Room_GetName(Run_State().room);
  g_now = &g_rooms[room != nullptr ? room : "?"];
  const int64_t start = Timing_Time();
  MainLoop_RunFrame();
  g_now->frame += Timing_Time() - start;
  ++g_now->frames;
  g_now = nullptr;
}

void TakeOver() {
  FrameServices& services = benchsupport::TimeSections(OnSection);
  services.drawFrame = DrawFrame;
  services.graphicsEndFrame = EndFrame;
  MainLoop_State().timingWait = false;
  Run_SetFrameHook(BenchFrame);
}

std::string Beside(const char* program, const char* file) {
  std::string dir = program;
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "/../game/data/" + file;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string game = argc > 1 ? argv[1] : Beside(argv[0], "game.win");
  std::string demo = argc > 2 ? argv[2] : Beside(argv[0], "demo.rec");
  std::string program = argv[0], gameSwitch = "-game", playback = "-playback";
  std::vector<char*> args = {program.data(), gameSwitch.data(), game.data(), playback.data(),
                             demo.data()};
  Loader_SetGameModule(tarnwick::Link_GetCompiledCodeInfo);
  Runner_InstallSubsystems();
  Runner_RequireHooks();
  Runner_AddStartupStep(TakeOver);
  const int code = Host_Main(static_cast<int>(args.size()), args.data());
  Audio_Shutdown();
  for (const auto& [name, t] : g_rooms) {
    if (t.frames == 0) continue;
    const double per = 1e-3 / static_cast<double>(t.frames);  // microseconds -> ms per frame
    printf("room=%s frames=%lld frame_ms=%.4f fps=%.1f step_ms=%.4f draw_ms=%.4f present_ms=%.4f\n",
           name.c_str(), static_cast<long long>(t.frames), t.frame * per, 1e3 / (t.frame * per),
           t.step * per, t.draw * per, t.present * per);
  }
  return code;
}
