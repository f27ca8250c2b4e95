// The step harness of the game's tests: the real runner in-process with the compiled game module
// on the game's own data (plus the test rooms), under SDL's offscreen driver, on a manual clock
// that each frame's wait moves on, with the generator seeded before the first frame. The
// collector keeps that clock too (a read of it takes a fixed time), and its freeing thread is
// idle whenever a frame starts: a run collects in the same frames on any machine. After each
// frame it keeps a trace row (watched variables of chosen instances, console lines, voices
// started), and it can read the frame back and trace draw calls. Tests run code inside the game
// through the per-frame callback; the run stops after the frames asked for.
//
// Typical use (game/README.md has more):
//   using MyTest = gametest::GameTest;
//   TEST_F(MyTest, Something) {
//     StartRoom("rm_probes");
//     Watch(tarnwick::OBJ_obj_player, tarnwick::VAR_one_way);
//     OnFrame([&](int32_t frame) { ... Create, Call scripts, check state ... });
//     ASSERT_EQ(Run(3), 0) << Log();
//     Trace()[2].values ...
//   }

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "game_assets.h"
#include "game_module.h"
#include "gpu/fake_device.h"
#include "host/host_fixture.h"
#include "input/support/playback_writer.h"
#include "platform/pads.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/builtin_vars.h"
#include "runtime/compiled.h"
#include "runtime/variable_access.h"
#include "support/registry_call.h"

namespace gametest {

// The game's test data as the builder reads it: the game's manifest with the test rooms (the
// build tree's tests/game/data/manifest.txt), read once a process; each call returns a copy.
// `sources` (optional) gets each asset's line.
builder::GameDataBuilder TestData(builder::ManifestSources* sources = nullptr);
// The test data without the rooms that break the content check on purpose (rm_nolayer, whose
// player has no layer for its attacks' hit-boxes): what the check must pass.
builder::GameDataBuilder CheckedTestData(builder::ManifestSources* sources = nullptr);
// The build tree's game data folder (the game's manifest, its art and rooms).
std::string GameDataFolder();
// Runs the real runner on the built game with a playback file, as scripts/run.sh does without a
// display (SDL's offscreen video and dummy audio), with its save area under `folder` and its
// console written to `log`; `realSeconds` bounds the run.
hosttest::RunResult RunBuiltGame(const std::string& folder, const std::string& playback,
                                 const std::string& log, unsigned realSeconds);
// The index of the room named `name` in `data` (a test failure, and -1, when there is none).
int32_t RoomIndex(const builder::GameDataBuilder& data, const std::string& name);

// A script value as a trace keeps it: its kind, its number (NaN when it has none) and its text.
struct Value {
  uint32_t kind = 0;
  double real = 0;
  std::string text;
  // Equal kinds, texts and numbers (two values without a number are equal in it).
  bool operator==(const Value& o) const {
    return kind == o.kind && text == o.text &&
           (real == o.real || (std::isnan(real) && std::isnan(o.real)));
  }
};
Value Snapshot(const RValue& value);

// One call the trace saw (a direct draw call of compiled code or a traced registry built-in):
// its name, its numeric arguments (others as NaN), its string arguments in order, whether fog
// was on and the draw colour (24 bits) and alpha in force when it was made (before the call: a
// draw_set_colour or draw_set_alpha shows the state it changes).
struct DrawCall {
  std::string name;
  std::vector<double> args;
  bool fog = false;
  std::vector<std::string> texts;
  int32_t colour = 0;
  double alpha = 1;
};

// What a frame left behind.
struct TraceRow {
  int32_t frame = 0;
  double timeMs = 0;                 // current_time at the end of the frame
  std::vector<Value> values;         // the watches, in the order they were made; one per instance
  std::vector<std::string> console;  // lines the console wrote during the frame
  std::vector<int32_t> sounds;       // sound indices of the voices started during the frame
  std::vector<DrawCall> draws;       // traced calls of the frame
};

// One frame's read-back: rows top to bottom, R, G, B, A bytes.
struct Frame {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 4> At(int32_t x, int32_t y) const;
};

// The outcome of calling a compiled script in the game: its result, or the script error's message,
// long message and stack trace when it raised one.
struct CallOutcome {
  RValue result;
  std::string error, longMessage;
  std::string stack;  // the error's stack trace as text, innermost frame first
};

class GameTest : public hosttest::HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The room the game starts in (the test data's room of that name).
  void StartRoom(const std::string& room) { startRoom_ = room; }
  // The window size the data asks for (the header's).
  void WindowSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  // The generator's seed, set with random_set_seed before the first frame (default 1).
  void Seed(int64_t seed) { seed_ = seed; }
  // Keeps variable `id` of every instance of `target` (an object index or an instance id) in each
  // trace row.
  void Watch(int32_t target, int32_t id) { watches_.push_back({target, id}); }
  // Traces these registry built-ins (their calls go on to the real ones) besides the direct
  // draw calls of compiled code.
  void TraceBuiltins(std::vector<std::string> names) { traced_ = std::move(names); }
  // Reads every frame back (the whole window).
  void ReadFrames() { readFrames_ = true; }
  // Keeps no trace rows (for long runs, whose rows would pile up): Trace() stays empty, the
  // console and the voices are not looked at and the mixed audio is not kept; the per-frame
  // callback still runs.
  void Untraced() { untraced_ = true; }
  // The recording fake graphics device in place of OpenGL for the run: the game's code and the
  // frame drawing run as they do, nothing is rasterised (for runs that look at the game's state,
  // not its pixels; software rasterising is most of such a run's time). A run that reads its
  // frames draws on OpenGL all the same. Its call log is emptied after each frame;
  // FakeGraphicsDevice() gives it during the run.
  void FakeGraphics() { fakeGraphics_ = true; }
  // Frames as the level camera shows the start room (its 640 x 360 view, which the level
  // controller gives a camera), at half scale: a 320 x 180 window, views on in the start room and
  // the window scale 0.5 before the first step.
  void LevelCameraFrames() {
    WindowSize(320, 180);
    levelCamera_ = true;
  }
  // Input as a recorded run: the held keys of each step, written as a playback file that the
  // runner reads with "-playback" (step k plays entry k; later steps hold nothing).
  void Playback(const std::vector<inputtest::PlaybackStep>& steps) {
    PlaybackBytes(inputtest::PlaybackFrames(steps));
  }
  // A playback file of these bytes, whole frames or not.
  void PlaybackBytes(std::vector<uint8_t> bytes) {
    playback_ = std::move(bytes);
    playing_ = true;
  }
  // This device layer in place of SDL's for the run (pads connected at start-up are found then);
  // tests change its readings between frames.
  void Pads(PadBackend* pads) { pads_ = pads; }
  // Called once the first room has started, before its first step (globals and instances of the
  // room can be set up here).
  void BeforeFirstStep(std::function<void()> callback) { beforeFirstStep_ = std::move(callback); }
  // Called after each frame is drawn (from 0), inside the running game, before the frame's trace
  // row is taken (what the callback does shows in that row).
  void OnFrame(std::function<void(int32_t)> callback) { onFrame_ = std::move(callback); }
  // The run's save area (each run has its own, never the user's): a file's path in it.
  std::string SaveFile(const std::string& name) const;

  // Builds the test data (after `edit` changed it, when given) and runs the game for `frames`
  // frames. Returns the runner's exit code.
  int Run(int32_t frames, const std::function<void(builder::GameDataBuilder&)>& edit = nullptr);

  const std::vector<TraceRow>& Trace() const { return trace_; }
  const std::vector<Frame>& Frames() const { return frames_; }

 public:
  // Inside the game: the first instance of an object (null when none), a new instance at a place,
  // and a compiled script called with self as self and other.
  static CInstance* First(int32_t object);
  static CInstance* Create(int32_t object, double x, double y);
  // A caller for the scripts that probe around the player: an instance with the player's mask
  // (sprite 16) and no events of its own (obj_null), so nothing but the test moves it.
  static CInstance* CreateBody(double x, double y);
  static CallOutcome Call(CompiledFunction script, CInstance* self, std::vector<RValue> args);
  // For a run that waits on real time (an online service, HTTP workers), called in its OnFrame:
  // once `step(frame)` returns true `done` is set and the runner stops after this frame; until
  // then each frame waits a millisecond of real time.
  static void StepUntilDone(bool& done, const std::function<bool(int32_t)>& step, int32_t frame);
  // The traced calls made since the last trace row or the last take.
  static std::vector<DrawCall> TakeCalls();
  // The fake graphics device of a run with FakeGraphics() (null otherwise, or before the display
  // is made).
  static gpu::FakeDevice* FakeGraphicsDevice();
  // Compares a frame with tests/game/golden/<name>.png, within 2 per channel; with
  // GAME_GOLDEN_UPDATE=1 in the environment it writes the frame there instead (only on purpose)
  // and skips the test.
  static void ExpectGoldenFrame(const Frame& frame, const std::string& name);
  // Sets, on a controller, its starting variables (as its Create event does): a stand-in until
  // that code lands; a value already set is kept.
  static void SetControllerDefaults(CInstance* controller);

 private:
  bool Faked() const { return fakeGraphics_ && !readFrames_; }

  std::string startRoom_;
  int32_t width_ = 0, height_ = 0;
  int64_t seed_ = 1;
  struct WatchDef {
    int32_t target, id;
  };
  std::vector<WatchDef> watches_;
  std::vector<std::string> traced_;
  bool readFrames_ = false;
  bool untraced_ = false;
  bool fakeGraphics_ = false;  // asked for; Faked() says whether the run has it
  bool levelCamera_ = false;
  std::function<void(int32_t)> onFrame_;
  std::function<void()> beforeFirstStep_;
  std::vector<uint8_t> playback_;
  bool playing_ = false;
  PadBackend* pads_ = nullptr;
  std::vector<TraceRow> trace_;
  std::vector<Frame> frames_;

  friend struct HarnessRun;
};

// A fixture for tests of the game's state rather than its pixels: its runs draw on the fake
// device, but for those that read their frames.
class GameStateTest : public GameTest {
 protected:
  GameStateTest() { FakeGraphics(); }
};

// Whether `rows` (a run's trace or frames, or what a test kept each frame) holds `count` rows: a
// test asserts it before it reads row count - 1, so a run that ended early fails with the
// number of rows it left instead of reading past their end.
template <typename Row>
testing::AssertionResult HasRows(const std::vector<Row>& rows, size_t count) {
  if (rows.size() >= count) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the run left " << rows.size()
                                     << " rows where the test reads " << count;
}

// Script values and reads and writes of the game's variables, as the tests pass and check them.
inline RValue R(double v) {
  return RValue_Real(v);
}
inline RValue S(const char* text) {
  return RValue_String(text);
}
inline RValue S(const std::string& text) {
  return RValue_String(text.c_str());
}
// A built-in called by name through the function registry, with no self.
inline RValue Registry(const char* name, std::vector<RValue> args) {
  return test::RegistryCall(name, std::move(args));
}
inline void Set(CInstance* i, int32_t id, double v) {
  compiled::Set(i, id, R(v));
}
inline void SetBuiltin(CInstance* i, const char* name, double v) {
  Variable_SetValueById(compiled::AsObject(i), Variable_FindBuiltin(name), ARRAY_INDEX_NONE, R(v));
}
inline double Global(int32_t id) {
  return RValue_ToReal(compiled::GetGlobal(id));
}
inline void SetGlobal(int32_t id, double v) {
  compiled::SetGlobal(id, R(v));
}
// How often `sound` is among the sounds a trace row started.
inline int Count(const std::vector<int32_t>& sounds, int32_t sound) {
  return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound));
}
// The first player instance (null when there is none).
inline CInstance* Player() {
  return GameTest::First(tarnwick::OBJ_obj_player);
}

}  // namespace gametest
