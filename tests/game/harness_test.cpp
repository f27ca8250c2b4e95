// The step harness itself: the seed and the boot globals at the start, the clock moving one frame
// period a frame (the collector's too), and a trace row per frame with watched variables, console
// lines, voices started and traced calls with the fog state.
#include <chrono>
#include <thread>
#include <vector>

#include "audio/audio_fixture.h"
#include "game_harness.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace harness_test {

namespace {

using gametest::GameTest;
using gametest::R;
using gametest::Registry;
using namespace tarnwick;

using HarnessTest = GameTest;

TEST_F(HarnessTest, EachFrameLeavesATraceRow) {
  StartRoom("rm_empty");
  Seed(1234);
  TraceBuiltins({"draw_set_colour"});
  // A tenth of a second of tone as sound 0 of the test data.
  int32_t sound = -1;
  auto edit = [&](builder::GameDataBuilder& b) {
    test::WavSpec source;
    source.rate = 44100;
    source.data = test::Bytes16(std::vector<int16_t>(4410, 4096));
    b.audio.push_back(test::BuildWav(source));
    sound = static_cast<int32_t>(b.sounds.size());
    b.sounds.push_back({.name = "snd_probe", .data_index = static_cast<int32_t>(b.audio.size()) - 1});
  };
  int32_t id = 0;
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      EXPECT_EQ(RValue_ToReal(Registry("random_get_seed", {})), 1234);
      EXPECT_EQ(RValue_ToReal(compiled::GetGlobal(VAR_screen_size)), 2);
      EXPECT_EQ(RValue_ToReal(compiled::GetGlobal(VAR_wind_center)), 0);
      id = CreateBody(10, 20)->id;
      Registry("audio_play_sound", {R(sound), R(0), R(0)});
    }
    Registry("show_debug_message", {RValue_String(("frame " + std::to_string(frame)).c_str())});
    compiled::Set(Instance_Find(id), VAR_vsp, R(10 + frame));
    // A direct draw call of compiled code and a traced built-in, the second under fog.
    compiled::Draw_SetColour(0xFF);
    Registry("gpu_set_fog", {R(frame == 1), R(0xFFFFFF), R(0), R(100)});
    Registry("draw_set_colour", {R(0xFF00)});
    Registry("gpu_set_fog", {R(0), R(0), R(0), R(100)});
  });
  Watch(OBJ_obj_null, VAR_vsp);
  ASSERT_EQ(Run(3, edit), 0) << Log();
  const auto& rows = Trace();
  ASSERT_EQ(rows.size(), 3u);
  for (int32_t f = 0; f < 3; ++f) {
    const gametest::TraceRow& row = rows[static_cast<size_t>(f)];
    SCOPED_TRACE(f);
    EXPECT_EQ(row.frame, f);
    ASSERT_EQ(row.values.size(), 1u);
    EXPECT_EQ(row.values[0].real, 10 + f);
    // Frame 0's lines start with the runner's own start-up output.
    ASSERT_FALSE(row.console.empty());
    EXPECT_EQ(row.console.back(), "frame " + std::to_string(f));
    if (f > 0) {
      EXPECT_EQ(row.console.size(), 1u);
    }
    EXPECT_EQ(row.sounds, f == 0 ? std::vector<int32_t>{sound} : std::vector<int32_t>{});
    ASSERT_EQ(row.draws.size(), 2u);
    EXPECT_EQ(row.draws[0].name, "draw_set_colour");
    EXPECT_EQ(row.draws[0].args, std::vector<double>{0xFF});
    EXPECT_FALSE(row.draws[0].fog);
    EXPECT_EQ(row.draws[1].args, std::vector<double>{0xFF00});
    EXPECT_EQ(row.draws[1].fog, f == 1);
  }
  // The manual clock moves one frame period (60 a second) each frame.
  EXPECT_NEAR(rows[1].timeMs - rows[0].timeMs, 16.67, 1.0);
  EXPECT_NEAR(rows[2].timeMs - rows[1].timeMs, 16.67, 1.0);
}

// The collector keeps the manual clock: its time stands still while real time passes (a slice
// does the same work on a loaded machine as on a quiet one), and each frame finds the freeing
// thread done with what the last sweep handed it.
TEST_F(HarnessTest, TheCollectorKeepsTheManualClock) {
  StartRoom("rm_empty");
  std::vector<int64_t> spans;
  int32_t busyFrames = 0, handOvers = 0;
  OnFrame([&](int32_t) {
    busyFrames += GC_PendingHandOvers() > 0;
    handOvers = GC_ThreadHandOversDone();
    // Garbage for the collector: structs nothing keeps.
    for (int i = 0; i < 2000; ++i) {
      RValue garbage;
      RValue_NewStruct(garbage);
      garbage.Free();
    }
    const int64_t before = GC_Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    spans.push_back(GC_Now() - before);
  });
  ASSERT_EQ(Run(30), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(spans, 30));
  for (size_t f = 0; f < spans.size(); ++f)
    EXPECT_LT(spans[f], 1000) << "20 ms of real time passed in frame " << f;
  EXPECT_EQ(busyFrames, 0);
  EXPECT_GT(handOvers, 0) << "the freeing thread had work";
}

}  // namespace

}  // namespace harness_test
