// The frame of the real runner on a builder-made game: N instances in a 640 x 360 room that move
// by their speeds with wrap-around and draw a 16 x 16 sprite each by the default draw, frames
// unpaced; in the "meeting" form every Step also asks place_meeting at the instance's next
// position. The same scene as bench/love_sprites, which compare.sh beside this file runs in the
// same pass. Prints one line in the form the LÖVE script prints:
//
//   engine sprites=N frames=F seconds=S fps=R frame_ms=T begin_ms=B step_ms=U step_events_ms=E
//          draw_ms=D present_ms=P rest_ms=O met=M
//
// begin: Graphics_BeginFrame (the back buffer made ready); step: the game step's update stage
// (Begin Step to End Step, motion and collisions included); step_events: the Step events alone;
// draw: the room drawn through its layers (FrameRender); present: Graphics_EndFrame (the
// application surface to the window and the swap); rest: the frame less begin, step, draw and
// present (input, collector, the window's messages). Frame: the time from one frame's start to
// the next one's. The software renderer works behind the calls, so where its time shows depends
// on where the engine waits for it; the frame is the figure to compare.
//
//   sprites_frame [SPRITES] [meeting]      SPRITES default 10000; env FRAMES (300), WARM (30)
//
// It is the runner's own entry (src/runner/main.cpp, built without the game module) with this
// file's module and a frame hook that times the frame loop's stages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "data/timing.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "runtime/code_table.h"
#include "runtime/compiled.h"
#include "runtime/ops.h"
#include "support/timing_sections.h"

int Tarnwick_Main(int argc, char** argv);  // src/runner/main.cpp, renamed for this program

namespace {

#define SPRITES_CODE(X)                                               \
  X(tkl_Object_obj_mover_Create_0, "tkl_Object_obj_mover_Create_0")   \
  X(tkl_Object_obj_mover_Step_0, "tkl_Object_obj_mover_Step_0")       \
  X(tkl_Object_obj_mover_Step_2, "tkl_Object_obj_mover_Step_2")
#define SPRITES_VARIABLES(X)
#define SPRITES_BUILTIN_VARIABLES(X) \
  X(x, "x")                          \
  X(y, "y")                          \
  X(hspeed, "hspeed")                \
  X(vspeed, "vspeed")                \
  X(id, "id")
#define SPRITES_FUNCTIONS(X) X(place_meeting, "place_meeting")

CODE_TABLE_DECLARE(SPRITES_CODE, SPRITES_VARIABLES, SPRITES_BUILTIN_VARIABLES, SPRITES_FUNCTIONS)
CODE_TABLE_DEFINE_LINK(Provide, SPRITES_CODE, SPRITES_VARIABLES, SPRITES_BUILTIN_VARIABLES,
                       SPRITES_FUNCTIONS)

constexpr int32_t kWidth = 640, kHeight = 360;
constexpr int32_t kObjMover = 0;
int64_t g_met = 0;  // place_meeting answers that met someone

using compiled::Real;

// A fixed-seed generator (the speeds and places are the same on every run).
uint32_t Mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}
double Unit(uint32_t seed) {
  return (Mix(seed) & 0xFFFFFF) / 16777216.0;
}

// Create: hspeed and vspeed in -2..2 from the instance id.
RValue* tkl_Object_obj_mover_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_mover_Create_0", self, result);
  frame.Line(1);
  const uint32_t id = static_cast<uint32_t>(RValue_ToInt32(compiled::GetBuiltin(self, SLOT_BV_id)));
  compiled::SetBuiltin(self, SLOT_BV_hspeed, Real(Unit(id * 2) * 4 - 2));
  compiled::SetBuiltin(self, SLOT_BV_vspeed, Real(Unit(id * 2 + 1) * 4 - 2));
  return result;
}

// Step (the meeting form): if place_meeting(x + hspeed, y + vspeed, obj_mover) met += 1.
RValue* tkl_Object_obj_mover_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_mover_Step_0", self, result);
  RValue met;
  frame.Line(1);
  compiled::CallBuiltin(
      self, other, met, SLOT_FN_place_meeting,
      compiled::GetBuiltin(self, SLOT_BV_x) + compiled::GetBuiltin(self, SLOT_BV_hspeed),
      compiled::GetBuiltin(self, SLOT_BV_y) + compiled::GetBuiltin(self, SLOT_BV_vspeed),
      Real(kObjMover));
  if (RValue_ToBool(met)) ++g_met;
  return result;
}

// End Step: wrap-around after the move.
RValue* tkl_Object_obj_mover_Step_2(CInstance* self, CInstance* other, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_mover_Step_2", self, result);
  RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
  RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
  frame.Line(1);
  if (x < 0) {
    compiled::SetBuiltin(self, SLOT_BV_x, x + kWidth);
  } else if (x >= kWidth) {
    compiled::SetBuiltin(self, SLOT_BV_x, x - kWidth);
  }
  frame.Line(2);
  if (y < 0) {
    compiled::SetBuiltin(self, SLOT_BV_y, y + kHeight);
  } else if (y >= kHeight) {
    compiled::SetBuiltin(self, SLOT_BV_y, y - kHeight);
  }
  return result;
}

// The scene: one 16 x 16 sprite, the mover object, one room of N placed instances on one
// instance layer.
builder::GameDataBuilder Scene(int32_t count, bool meeting) {
  builder::GameDataBuilder b;
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(SPRITES_CODE);
  constexpr std::string_view kFunctions[] = CODE_TABLE_NAMES(SPRITES_FUNCTIONS);
  b.AddCodeEntries(kCode);
  b.AddFunctionNames(kFunctions);
  b.header.window_width = kWidth;
  b.header.window_height = kHeight;
  b.header.name = "sprites_frame";
  // The LÖVE script's image: red (x + y) % 2, green 0.5, blue 1 - x % 2.
  builder::PackImage image{16, 16, std::vector<uint32_t>(256)};
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      image.pixels[y * 16 + x] = 0xFF000000u | (x % 2 == 0 ? 0xFF0000u : 0) | 0x8000u |
                                 ((x + y) % 2 != 0 ? 0xFFu : 0);
  builder::SpriteDef sprite{.name = "spr_mover"};
  builder::PackSprite(b, sprite, {image}, false);
  sprite.bbox_left = sprite.bbox_top = 0;
  sprite.bbox_right = sprite.bbox_bottom = 15;
  b.sprites.push_back(sprite);
  builder::ObjectDef mover{.name = "obj_mover", .sprite = 0};
  mover.events.push_back({.type = 0, .number = 0, .code = CODE_tkl_Object_obj_mover_Create_0});
  if (meeting)
    mover.events.push_back({.type = 3, .number = 0, .code = CODE_tkl_Object_obj_mover_Step_0});
  mover.events.push_back({.type = 3, .number = 2, .code = CODE_tkl_Object_obj_mover_Step_2});
  b.objects.push_back(mover);
  builder::RoomDef room{.name = "rm_sprites", .width = kWidth, .height = kHeight,
                        .record_version = 2};
  builder::RoomLayerDef layer{.name = "Instances", .id = 1, .kind = 2, .depth = 0};
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = 100001 + i;
    room.instances.push_back({.x = static_cast<int32_t>(Unit(3 * i + 100) * kWidth),
                              .y = static_cast<int32_t>(Unit(3 * i + 101) * kHeight),
                              .object = kObjMover,
                              .id = id});
    layer.instance_ids.push_back(id);
  }
  b.header.last_instance_id = 100001 + count;
  room.layers.push_back(layer);
  b.rooms.push_back(room);
  return b;
}

// ---------------------------------------------------------------------------
// Timing of the frame loop's stages

int32_t g_sprites = 10000;
int32_t g_frames = 300, g_warm = 30;
int32_t g_frame = 0;
int64_t g_start = 0;
bool g_measuring = false;
int64_t g_begin = 0, g_step = 0, g_stepEvents = 0, g_draw = 0, g_present = 0;

// The debug-timing sections the game step opens: "Update" is the step, "Draw" the room drawing.
using benchsupport::g_runnerServices;
int64_t g_stepEventsStart = 0;

void OnSection(const char* name, int64_t micros) {
  if (!g_measuring) return;
  if (strcmp(name, "Update") == 0) g_step += micros;
  if (strcmp(name, "Draw") == 0) g_draw += micros;
}

// The frame loop traces each service call under the slot's member name; naming the member here
// keeps this program from compiling once the slot is renamed, instead of timing nothing.
#define SERVICE_TRACE_NAME(member) (static_cast<void>(&FrameServices::member), #member)

// The Step events run between these two calls of the update stage.
void Trace(const char* name) {
  if (g_runnerServices.trace != nullptr) g_runnerServices.trace(name);
  if (strcmp(name, SERVICE_TRACE_NAME(sequenceStep)) == 0) {
    g_stepEventsStart = Timing_Time();
  } else if (strcmp(name, SERVICE_TRACE_NAME(sequenceMessages)) == 0 && g_measuring) {
    g_stepEvents += Timing_Time() - g_stepEventsStart;
  }
}

void BeginFrame() {
  const int64_t start = Timing_Time();
  if (g_runnerServices.graphicsBeginFrame != nullptr) g_runnerServices.graphicsBeginFrame();
  if (g_measuring) g_begin += Timing_Time() - start;
}

void EndFrame(bool present, int32_t swapInterval) {
  const int64_t start = Timing_Time();
  if (g_runnerServices.graphicsEndFrame != nullptr) g_runnerServices.graphicsEndFrame(present, swapInterval);
  if (g_measuring) g_present += Timing_Time() - start;
}

void Report(int64_t end) {
  const double seconds = (end - g_start) / 1e6;
  const double per = 1e-3 / g_frames;  // microseconds summed -> milliseconds per frame
  const double frame = seconds * 1e3 / g_frames;
  printf("engine sprites=%d frames=%d seconds=%.3f fps=%.2f frame_ms=%.4f begin_ms=%.4f "
         "step_ms=%.4f step_events_ms=%.4f draw_ms=%.4f present_ms=%.4f rest_ms=%.4f met=%lld\n",
         g_sprites, g_frames, seconds, g_frames / seconds, frame, g_begin * per, g_step * per,
         g_stepEvents * per, g_draw * per, g_present * per,
         frame - (g_begin + g_step + g_draw + g_present) * per, static_cast<long long>(g_met));
}

void BenchFrame() {
  const int64_t now = Timing_Time();
  if (g_frame == g_warm) {
    g_start = now;
    g_measuring = true;
    g_met = 0;
  }
  if (g_frame == g_warm + g_frames) {
    Report(now);
    g_Runner.running = false;
    return;
  }
  // The game's start resets the loop's state (pacing on) after the start-up steps: switch the
  // pacing off again before every frame.
  MainLoop_State().timingWait = false;
  MainLoop_RunFrame();
  ++g_frame;
}

// A start-up step: by then the runner's entry has installed its services; the bench wraps the
// ones it times, takes the frame hook and switches the pacing off.
void TakeOver() {
  FrameServices& services = benchsupport::TimeSections(OnSection);
  services.trace = Trace;
  services.graphicsBeginFrame = BeginFrame;
  services.graphicsEndFrame = EndFrame;
  MainLoop_State().timingWait = false;
  Run_SetFrameHook(BenchFrame);
}

int EnvInt(const char* name, int fallback) {
  const char* v = getenv(name);
  return v != nullptr && *v != '\0' ? atoi(v) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  g_sprites = argc > 1 ? atoi(argv[1]) : 10000;
  const bool meeting = argc > 2 && strcmp(argv[2], "meeting") == 0;
  g_frames = EnvInt("FRAMES", 300);
  g_warm = EnvInt("WARM", 30);
  if (g_sprites < 0 || g_frames < 1 || g_warm < 2) {
    fprintf(stderr, "usage: sprites_frame [SPRITES] [meeting]  (FRAMES >= 1, WARM >= 2)\n");
    return 2;
  }
  char folder[] = "/tmp/sprites_frame.XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  const std::string game = std::string(folder) + "/sprites.win";
  const std::string error = Scene(g_sprites, meeting).Write(game);
  if (!error.empty()) {
    fprintf(stderr, "building the game: %s\n", error.c_str());
    return 1;
  }
  Loader_SetGameModule(Provide);
  Runner_AddStartupStep(TakeOver);
  std::string program = argv[0];
  std::string gameSwitch = "-game";
  std::vector<char*> args = {program.data(), gameSwitch.data(), const_cast<char*>(game.c_str())};
  const int code = Tarnwick_Main(static_cast<int>(args.size()), args.data());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (g_frame < g_warm + g_frames) {
    fprintf(stderr, "the game ended after %d frames\n", g_frame);
    return 1;
  }
  return code;
}
