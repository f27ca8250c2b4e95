// The step harness of the game's tests (see game_harness.h).
#include "game_harness.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "audio/kzopenal.h"
#include "camera/camera.h"
#include "data/timing.h"
#include "draw/draw_state.h"
#include "font/font.h"
#include "font/text.h"
#include "gamepad/gamepad.h"
#include "frame/frame_render.h"
#include "graphics/background.h"
#include "graphics/builtins.h"
#include "graphics/sprite_textures.h"
#include "host/command_line.h"
#include "host/fonts.h"
#include "host/frame_services.h"
#include "host/instance_commands.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "particles/particles.h"
#include "physics/physics.h"
#include "fake_graphics.h"
#include "render/gpu_state.h"
#include "render/render.h"
#include "render/surface.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "sequence/sequence.h"
#include "sound/sound.h"
#include "texture/texture.h"

namespace gametest {

namespace {

constexpr int64_t kStartMicros = 1000000;   // the manual clock at start-up
constexpr int32_t kAudioFrameSamples = 735;  // one 60 Hz frame at 44.1 kHz
constexpr int32_t kAudioRate = 44100;
constexpr size_t kTraceSlots = 16;           // registry built-ins one run can trace
constexpr int64_t kCollectorReadMicros = 1;   // the collector's clock: time a read of it takes
constexpr int kFreeThreadWaitSeconds = 120;  // the longest a frame waits for the freeing thread
constexpr int kAudioGroupWaitSeconds = 120;  // the longest the first step waits for the groups

// The run in progress: the test that asked for it and where it stands.
GameTest* g_test = nullptr;
int32_t g_frames = 0;
int32_t g_frame = 0;
std::string g_outputLog;
size_t g_outputRead = 0;
std::vector<int32_t> g_knownVoices;
std::vector<DrawCall> g_draws;
int32_t g_windowWidth = 0, g_windowHeight = 0;  // the data's window, read back whole

bool FogOn() {
  return GPUState().GetRenderState(kRsFogEnable) != 0;
}

void Record(const char* name, std::vector<double> args, std::vector<std::string> texts = {}) {
  g_draws.push_back({name, std::move(args), FogOn(), std::move(texts),
                     static_cast<int32_t>(Draw_GetColour() & 0xFFFFFFu), Draw_GetAlpha()});
}

// The direct calls as their owners installed them; the trace's wrappers go on to these.
DirectCalls g_direct;
bool g_wrapped = false;  // the wrappers are in place (a test's later runs keep them)

void WrapDirectCalls() {
  if (g_wrapped) return;
  g_wrapped = true;
  DirectCalls& d = Compiled_DirectCalls();
  g_direct = d;
  if (d.drawSelf != nullptr)
    d.drawSelf = [](CInstance* self) {
      Record("draw_self", {self->x, self->y});
      g_direct.drawSelf(self);
    };
  if (d.drawSprite != nullptr)
    d.drawSprite = [](CInstance* self, int32_t sprite, int32_t subimage, float x, float y) {
      Record("draw_sprite", {double(sprite), double(subimage), x, y});
      g_direct.drawSprite(self, sprite, subimage, x, y);
    };
  if (d.drawSpriteExt != nullptr)
    d.drawSpriteExt = [](CInstance* self, int32_t sprite, int32_t subimage, float x, float y,
                         float xscale, float yscale, float angle, int32_t colour, float alpha) {
      Record("draw_sprite_ext", {double(sprite), double(subimage), x, y, xscale, yscale, angle,
                                 double(colour), alpha});
      g_direct.drawSpriteExt(self, sprite, subimage, x, y, xscale, yscale, angle, colour, alpha);
    };
  if (d.drawSpritePart != nullptr)
    d.drawSpritePart = [](CInstance* self, int32_t sprite, int32_t subimage, float left,
                          float top, float width, float height, float x, float y) {
      Record("draw_sprite_part",
             {double(sprite), double(subimage), left, top, width, height, x, y});
      g_direct.drawSpritePart(self, sprite, subimage, left, top, width, height, x, y);
    };
  if (d.setFont != nullptr)
    d.setFont = [](int32_t font) {
      Record("draw_set_font", {double(font)});
      g_direct.setFont(font);
    };
  if (d.setHAlign != nullptr)
    d.setHAlign = [](int32_t align) {
      Record("draw_set_halign", {double(align)});
      g_direct.setHAlign(align);
    };
  if (d.setColour != nullptr)
    d.setColour = [](int32_t colour) {
      Record("draw_set_colour", {double(colour)});
      g_direct.setColour(colour);
    };
  if (d.setAlpha != nullptr)
    d.setAlpha = [](float alpha) {
      Record("draw_set_alpha", {alpha});
      g_direct.setAlpha(alpha);
    };
  if (d.drawRectangle != nullptr)
    d.drawRectangle = [](float x1, float y1, float x2, float y2, bool outline) {
      Record("draw_rectangle", {x1, y1, x2, y2, double(outline)});
      g_direct.drawRectangle(x1, y1, x2, y2, outline);
    };
}

// Traced registry built-ins: slot k's trampoline records the call under its name and calls the
// routine it replaced.
struct TracedBuiltin {
  std::string name;
  BuiltinRoutine original = nullptr;
};
std::array<TracedBuiltin, kTraceSlots> g_traced;

template <size_t K>
void TracedCall(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  std::vector<double> numbers;
  std::vector<std::string> texts;
  for (int32_t i = 0; i < argc; ++i) {
    const uint32_t k = args[i].Kind();
    const bool number = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
    numbers.push_back(number ? RValue_ToReal(args[i]) : std::numeric_limits<double>::quiet_NaN());
    if (k == VALUE_STRING) texts.push_back(Snapshot(args[i]).text);
  }
  Record(g_traced[K].name.c_str(), std::move(numbers), std::move(texts));
  g_traced[K].original(result, self, other, argc, args);
}

template <size_t... K>
constexpr std::array<BuiltinRoutine, kTraceSlots> Trampolines(std::index_sequence<K...>) {
  return {&TracedCall<K>...};
}
constexpr std::array<BuiltinRoutine, kTraceSlots> kTrampolines =
    Trampolines(std::make_index_sequence<kTraceSlots>());

void TraceRegistry(const std::vector<std::string>& names) {
  EXPECT_LE(names.size(), kTraceSlots);
  for (size_t k = 0; k < names.size() && k < kTraceSlots; ++k) {
    int32_t id = -1;
    ASSERT_TRUE(Function_FindByName(names[k].c_str(), &id)) << names[k];
    g_traced[k].name = names[k];
    Function_GetInfo(id, nullptr, &g_traced[k].original, nullptr);
    Function_Replace(names[k].c_str(), kTrampolines[k]);
  }
}

RValue CallByName(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
  int32_t id = -1;
  EXPECT_TRUE(Function_FindByName(name, &id)) << name;
  std::vector<RValue*> pointers;
  for (RValue& a : args)
    pointers.push_back(&a);
  RValue result;
  Function_CallByIndex(self, self, result, static_cast<int32_t>(args.size()), id,
                       pointers.data());
  return result;
}

std::vector<std::string> NewConsoleLines() {
  const std::string text = test::ReadFile(g_outputLog);
  std::vector<std::string> lines;
  size_t at = std::min(g_outputRead, text.size());
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written waits for the next frame
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  g_outputRead = at;
  return lines;
}

std::vector<int32_t> NewVoices() {
  std::vector<int32_t> sounds;
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
    const CAudioVoice* v = Audio_VoiceAt(i);
    if (v == nullptr || !v->active) continue;
    if (std::find(g_knownVoices.begin(), g_knownVoices.end(), v->voiceId) != g_knownVoices.end())
      continue;
    g_knownVoices.push_back(v->voiceId);
    sounds.push_back(v->soundId);
  }
  return sounds;
}

// The audio of one frame mixed on the buffer device, so voices play on as they would; `keep`
// false lets the mixed samples go at once.
void MixFrame(bool keep) {
  ALCcontext* context = alcGetCurrentContext();
  if (context == nullptr || context->device == nullptr) return;
  auto* device = static_cast<ALCdevice_buffer*>(context->device);
  device->Render(kAudioFrameSamples);
  if (!keep) device->output.clear();
}

// The collector's clock in a run: the manual clock, plus kCollectorReadMicros for every read the
// calling thread has made. A slice's time budget then runs out after the same work on any
// machine; on the real clock a loaded machine did less in a slice, which moved the frames in
// which collections ended and objects were freed.
int64_t CollectorClock() {
  thread_local int64_t reads = 0;
  return Timing_Time() + ++reads * kCollectorReadMicros;
}

// Waits until the freeing thread has freed what the collector handed it. A collection whose
// marking has ended waits for that before it sweeps, postponing the sweep to a later frame:
// without this wait before each frame, how fast the thread ran decided which frame.
void AwaitFreeThread() {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kFreeThreadWaitSeconds);
  while (GC_PendingHandOvers() > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the collector's freeing thread did not finish in "
                    << kFreeThreadWaitSeconds << " s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

double CurrentTimeMs() {
  RValue out;
  Variable_GetBuiltIn(nullptr, Variable_FindBuiltin("current_time"), ARRAY_INDEX_NONE, &out);
  return out.Kind() == VALUE_REAL ? out.real : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// The frame's end: the drawing, the read-back, the trace row, the test's callback, and the stop
// once the frames asked for have run.
struct HarnessRun {
  // The game starts: the generator's seed and sleep-paced frames first, the traces installed,
  // then the first room as the runner starts it.
  static void StartGame() {
    CallByName("random_set_seed", {RValue_Real(static_cast<double>(g_test->seed_))});
    // Frames are paced by sleeping, never by the display, so each frame's wait moves the manual
    // clock on by the frame period.
    CallByName("display_set_timing_method", {RValue_Real(0)});
    WrapDirectCalls();
    TraceRegistry(g_test->traced_);
    // The music's and the effects' audio groups, as the game loads them at Game Start; their
    // loader runs on a thread of its own, and the audio update marks a group loaded once that
    // thread is done with it. The first step waits for every group whose load started, however
    // long the thread takes: a group still loading would leave its sounds silent for as many
    // steps as the machine is slow.
    std::vector<double> loading;
    for (const double group : {1.0, 2.0})
      if (RValue_ToBool(CallByName("audio_group_load", {RValue_Real(group)})))
        loading.push_back(group);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kAudioGroupWaitSeconds);
    for (;;) {
      AudioGroups_Tick();
      if (std::all_of(loading.begin(), loading.end(), [](double group) {
            return RValue_ToBool(CallByName("audio_group_is_loaded", {RValue_Real(group)}));
          }))
        break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the audio groups did not load in " << kAudioGroupWaitSeconds << " s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MainLoop_StartGame();
    // The first room's controllers get their starting variables before the first step.
    if (const CObjectGM* o = Object_Get(tarnwick::OBJ_obj_controller))
      for (CInstance* i = o->firstInstance; i != nullptr; i = i->objectNext)
        GameTest::SetControllerDefaults(i);
    if (g_test->levelCamera_)
      compiled::SetGlobal(tarnwick::VAR_screen_size, RValue_Real(0.5));
    if (g_test->beforeFirstStep_) g_test->beforeFirstStep_();
  }

  // A frame as the runner runs it, once the freeing thread is idle.
  static void RunFrame() {
    AwaitFreeThread();
    MainLoop_RunFrame();
  }

  static void DrawFrame() {
    GameTest& t = *g_test;
    FrameRender_DrawFrame();
    if (t.readFrames_) {
      Frame f;
      f.width = g_windowWidth;
      f.height = g_windowHeight;
      f.bytes = Screen_ReadPixels(0, 0, f.width, f.height);
      t.frames_.push_back(std::move(f));
    }
    MixFrame(!t.untraced_);
    if (t.onFrame_) t.onFrame_(g_frame);
    if (t.Faked())
      if (gpu::FakeDevice* fake = GameTest::FakeGraphicsDevice()) fake->ClearLog();
    if (t.untraced_) {
      g_draws.clear();
      if (++g_frame >= g_frames) g_Runner.running = false;
      return;
    }
    TraceRow row;
    row.frame = g_frame;
    row.timeMs = CurrentTimeMs();
    for (const GameTest::WatchDef& w : t.watches_) {
      auto keep = [&](CInstance* instance) {
        RValue out;
        Variable_GetValueById(compiled::AsObject(instance), w.id, ARRAY_INDEX_NONE, &out, false,
                              false);
        row.values.push_back(Snapshot(out));
      };
      if (w.target >= 100000) {
        if (CInstance* i = Instance_Find(w.target)) keep(i);
      } else if (const CObjectGM* o = Object_Get(w.target)) {
        for (CInstance* i = o->firstInstance; i != nullptr; i = i->objectNext)
          keep(i);
      }
    }
    row.console = NewConsoleLines();
    row.sounds = NewVoices();
    row.draws = GameTest::TakeCalls();
    t.trace_.push_back(std::move(row));
    if (++g_frame >= g_frames) g_Runner.running = false;
  }
};

std::array<uint8_t, 4> Frame::At(int32_t x, int32_t y) const {
  std::array<uint8_t, 4> p{};
  if (x < 0 || y < 0 || x >= width || y >= height || bytes.empty()) return p;
  std::memcpy(p.data(), bytes.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
  return p;
}

int32_t RoomIndex(const builder::GameDataBuilder& data, const std::string& name) {
  for (size_t r = 0; r < data.rooms.size(); ++r)
    if (data.rooms[r].name == name) return static_cast<int32_t>(r);
  ADD_FAILURE() << "no room " << name;
  return -1;
}

std::string GameDataFolder() {
  return GAME_DATA_DIR;
}

builder::GameDataBuilder TestData(builder::ManifestSources* sources) {
  // Read once a process: the manifest's files do not change while the tests run, and a load
  // (decoding and packing every sprite) costs seconds under the sanitizers. Each caller gets
  // its own copy to edit; a failed load fails every test that asks for the data.
  struct Loaded {
    builder::GameDataBuilder data;
    builder::ManifestSources sources;
    builder::ManifestResult result;
  };
  static const Loaded loaded = [] {
    Loaded l;
    l.result = builder::Manifest_Load(GAME_TEST_MANIFEST, l.data, &l.sources);
    return l;
  }();
  EXPECT_TRUE(loaded.result.ok) << loaded.result.error;
  if (sources != nullptr) *sources = loaded.sources;
  return loaded.data;
}

builder::GameDataBuilder CheckedTestData(builder::ManifestSources* sources) {
  builder::ManifestSources own;
  builder::ManifestSources& s = sources != nullptr ? *sources : own;
  builder::GameDataBuilder b = TestData(&s);
  for (size_t r = b.rooms.size(); r-- > 0;) {
    if (b.rooms[r].name != "rm_nolayer") continue;
    b.rooms.erase(b.rooms.begin() + static_cast<std::ptrdiff_t>(r));
    if (r < s.rooms.size()) s.rooms.erase(s.rooms.begin() + static_cast<std::ptrdiff_t>(r));
  }
  return b;
}

Value Snapshot(const RValue& value) {
  Value v;
  v.kind = value.Kind();
  const bool number = v.kind == VALUE_REAL || v.kind == VALUE_INT32 || v.kind == VALUE_INT64 ||
                      v.kind == VALUE_BOOL;
  v.real = number ? RValue_ToReal(value) : std::numeric_limits<double>::quiet_NaN();
  v.text = v.kind == VALUE_STRING ? RValue_StringOrEmpty(value) : RValue_KindName(value);
  return v;
}

void GameTest::SetUp() {
  HostTest::SetUp();
  // What the runner's entry installs.
  Background_UseTileSets();
  Texture_Install();
  Background_UseTextureTable();
  GraphicsBuiltins_Install();
  Sprite_UseTextureTable();
  Font_Install();
  Run_SetFrameHook(HarnessRun::RunFrame);
  Run_SetStartGameHook(HarnessRun::StartGame);
  Run_SetEndGameHook(MainLoop_EndGame);
  Sound_Install([] { return g_Switches.audioOff; });
  Sequence_Install();
  Physics_Install();
  Render_Install();
  Camera_Install();
  FrameRender_Install();
  Particles_Install();
  Frame_Services().drawFrame = HarnessRun::DrawFrame;
  Loader_SetGameModule(tarnwick::Link_GetCompiledCodeInfo);
  KZOpenAL_SetDeviceFactory([] { return new ALCdevice_buffer(AL_FORMAT_STEREO16, kAudioRate); });
  g_test = this;
}

void GameTest::TearDown() {
  Audio_Shutdown();
  KZOpenAL_SetDeviceFactory(nullptr);
  Timing_UseRealClock();
  GC_SetClock(nullptr);
  Compiled_DirectCalls() = DirectCalls{};
  g_wrapped = false;
  Gamepad_SetBackend(nullptr);
  for (TracedBuiltin& t : g_traced)
    t = TracedBuiltin{};
  Run_SetFrameHook(nullptr);
  Run_SetStartGameHook(nullptr);
  Run_SetEndGameHook(nullptr);
  Loader_SetGameModule(nullptr);
  FrameRender_Reset();
  Text_Shutdown();
  Font_SetMakers(nullptr);
  g_test = nullptr;
  HostTest::TearDown();
}

gpu::FakeDevice* GameTest::FakeGraphicsDevice() {
  if (g_test == nullptr || !g_test->Faked()) return nullptr;
  return CurrentFakeGraphics();
}

hosttest::RunResult RunBuiltGame(const std::string& folder, const std::string& playback,
                                 const std::string& log, unsigned realSeconds) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  return hosttest::RunProgram(
      TARNWICK_PATH, {"-game", GameDataFolder() + "/game.win", "-playback", playback, "-output", log},
      folder + "/out", false, hosttest::RunLimit{realSeconds});
}

int GameTest::Run(int32_t frames, const std::function<void(builder::GameDataBuilder&)>& edit) {
  builder::GameDataBuilder b = TestData();
  if (width_ > 0) {
    b.header.window_width = width_;
    b.header.window_height = height_;
  }
  if (!startRoom_.empty()) {
    auto room = std::find_if(b.rooms.begin(), b.rooms.end(),
                             [&](const builder::RoomDef& r) { return r.name == startRoom_; });
    EXPECT_NE(room, b.rooms.end()) << "no room " << startRoom_;
    if (room != b.rooms.end())
      b.header.room_order = std::vector<int32_t>{static_cast<int32_t>(room - b.rooms.begin())};
  }
  if (levelCamera_ && !startRoom_.empty())
    for (builder::RoomDef& r : b.rooms)
      if (r.name == startRoom_) {
        r.flags |= 1;
        r.views = {{.visible = true, .width = 640, .height = 360}};
      }
  if (edit) edit(b);
  g_windowWidth = b.header.window_width;
  g_windowHeight = b.header.window_height;
  const std::string game = dir_.file("game.win");
  EXPECT_EQ(b.WriteWithAudioGroups(game), "");
  // The save area of this run only, so no test reads or writes the user's settings.
  setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
  g_outputLog = dir_.file("output.log");
  test::WriteFile(g_outputLog, "");
  g_outputRead = 0;
  g_knownVoices.clear();
  g_draws.clear();
  trace_.clear();
  frames_.clear();
  g_frames = frames;
  g_frame = 0;
  Timing_SetManualTime(kStartMicros);
  GC_SetClock(CollectorClock);
  std::vector<std::string> argv = {"tarnwick", "-game", game, "-noerrors", "-output", g_outputLog};
  if (playing_) {
    const std::string input = dir_.file("input.play");
    test::WriteFile(input, std::string(playback_.begin(), playback_.end()));
    argv.push_back("-playback");
    argv.push_back(input);
  }
  if (pads_ != nullptr) Gamepad_SetBackend(pads_);
  UseFakeGraphics(Faked());
  const int code = hosttest::RunMain(argv);
  UseFakeGraphics(false);
  return code;
}

std::string GameTest::SaveFile(const std::string& name) const {
  return dir_.file("data") + "/tarnwick/" + name;
}

void GameTest::ExpectGoldenFrame(const Frame& f, const std::string& name) {
  const std::string golden = std::string(GAME_TESTS_SOURCE_DIR) + "/golden/" + name + ".png";
  builder::PackImage frame{f.width, f.height, std::vector<uint32_t>(f.bytes.size() / 4)};
  std::memcpy(frame.pixels.data(), f.bytes.data(), f.bytes.size());
  if (getenv("GAME_GOLDEN_UPDATE") != nullptr) {
    const std::vector<uint8_t> png = builder::EncodePng(frame);
    test::WriteFile(golden, std::string(png.begin(), png.end()));
    GTEST_SKIP() << "wrote " << golden;
  }
  const std::string bytes = test::ReadFile(golden);
  builder::PackImage want;
  ASSERT_TRUE(builder::DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &want))
      << golden;
  ASSERT_EQ(want.width, f.width);
  ASSERT_EQ(want.height, f.height);
  int32_t differing = 0;
  for (size_t p = 0; p < want.pixels.size(); ++p) {
    for (int channel = 0; channel < 3; ++channel) {
      const int got = (frame.pixels[p] >> (8 * channel)) & 0xFF;
      const int expected = (want.pixels[p] >> (8 * channel)) & 0xFF;
      if (std::abs(got - expected) > 2 && ++differing <= 5)
        ADD_FAILURE() << name << " pixel " << p % f.width << "," << p / f.width << " channel "
                      << channel << ": " << got << " against " << expected;
    }
  }
  EXPECT_EQ(differing, 0) << name;
}

std::vector<DrawCall> GameTest::TakeCalls() {
  std::vector<DrawCall> calls = std::move(g_draws);
  g_draws.clear();
  return calls;
}

CInstance* GameTest::First(int32_t object) {
  const CObjectGM* o = Object_Get(object);
  return o != nullptr ? o->firstInstance : nullptr;
}

void GameTest::StepUntilDone(bool& done, const std::function<bool(int32_t)>& step,
                             int32_t frame) {
  if (done) return;
  if (step(frame)) {
    done = true;
    g_Runner.running = false;
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

CInstance* GameTest::Create(int32_t object, double x, double y) {
  return Command_InstanceCreateDepth(object, x, y, 0);
}

CInstance* GameTest::CreateBody(double x, double y) {
  CInstance* body = Create(tarnwick::OBJ_obj_null, x, y);
  if (body != nullptr)
    Variable_SetValueById(compiled::AsObject(body), Variable_FindBuiltin("mask_index"),
                          ARRAY_INDEX_NONE, RValue_Real(16));
  return body;
}

CallOutcome GameTest::Call(CompiledFunction script, CInstance* self, std::vector<RValue> args) {
  CallOutcome o;
  std::vector<RValue*> pointers;
  for (RValue& a : args)
    pointers.push_back(&a);
  try {
    script(self, self, &o.result, static_cast<int32_t>(args.size()), pointers.data());
  } catch (const KZTKLException& e) {
    o.error = e.Message();
    o.longMessage = e.MemberText("longMessage");
    const RValue stack = CallByName("variable_struct_get", {e.value, RValue_String("stacktrace")});
    o.stack = RValue_StringOrEmpty(CallByName("string", {stack}));
  }
  return o;
}

namespace {

// Sets name = value on the global object or an instance unless it is already set.
void Default(const char* name, const RValue& value, CInstance* instance) {
  if (instance == nullptr) {
    if (RValue_ToBool(CallByName("variable_global_exists", {RValue_String(name)}))) return;
    CallByName("variable_global_set", {RValue_String(name), value});
    return;
  }
  const RValue id = RValue_Real(instance->id);
  if (RValue_ToBool(CallByName("variable_instance_exists", {id, RValue_String(name)}))) return;
  CallByName("variable_instance_set", {id, RValue_String(name), value});
}

}  // namespace

void GameTest::SetControllerDefaults(CInstance* controller) {
  const struct {
    const char* name;
    double value;
  } variables[] = {
      {"cam_lock", 0},     {"cam_mode", 1},        {"cam_shake", 0},       {"cam_shake_time", 0},
      {"collapse", 1},     {"follow", 5},          {"dead_zone_x", 16},    {"dead_zone_top", 16},
      {"dead_zone_bottom", 16}, {"level_time", 0}, {"image_i", 0},         {"image_s", 0},
      {"hsp", 0},          {"vsp", 0},             {"pause", 0},           {"d_pause", 11},
      {"select", 0},       {"frame", 0},           {"s_slide", 0},         {"level_play_next", 0},
      {"gold_score", 0},   {"saved_score", 0},     {"killed_score", 0},    {"score_x", 520},
      {"score_y", 12},     {"boss_room", 0},       {"m_loop", 0},          {"m_song", 0},
      {"meteor", 0},       {"flash", 0},           {"flash_to", 0},        {"fade", 0},
      {"fade_to", 0},      {"slide", 0.5},         {"slide_to", 0.5}};
  for (const auto& v : variables)
    Default(v.name, RValue_Real(v.value), controller);
  Default("last_x", RValue_Real(controller->x), controller);
}

}  // namespace gametest
