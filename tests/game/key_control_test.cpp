// The input mapping key_control(0) in recorded runs: the keyboard through the runner's playback
// of a file of held keys per step, the first gamepad through a fake device layer whose readings
// change between steps. Each step the test calls the script on an instance and reads its flags.
#include <cmath>
#include <map>
#include <string>

#include "game_harness.h"
#include "player_steps.h"
#include "gamepad/gamepad.h"
#include "input/input.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace key_control_test {

namespace {

using gametest::CallOutcome;
using gametest::GameTest;
using gametest::R;
using gametest::Get;
using inputtest::PlaybackStep;
using namespace tarnwick;

// Steps holding these keys, in order.
std::vector<PlaybackStep> Held(std::initializer_list<std::vector<uint8_t>> steps) {
  std::vector<PlaybackStep> out;
  for (const auto& keys : steps) {
    PlaybackStep s;
    s.keys = keys;
    out.push_back(s);
  }
  return out;
}

class KeyControlTest : public GameTest {
 protected:
  // Runs `steps` frames; after each, key_control(0) on one instance (made in the first frame),
  // then `read` sees it.
  void RunCalls(int32_t steps, const std::function<void(int32_t, CInstance*)>& read,
                const std::function<void(int32_t)>& before = nullptr) {
    StartRoom("rm_empty");
    OnFrame([&](int32_t frame) {
      if (self_ == nullptr) self_ = CreateBody(50, 50);
      if (before) before(frame);
      const CallOutcome o = Call(tkl_Script_key_control, self_, {R(0)});
      ASSERT_EQ(o.error, "") << frame;
      EXPECT_EQ(o.result.Kind(), VALUE_UNDEFINED);
      read(frame, self_);
    });
    ASSERT_EQ(Run(steps), 0) << Log();
  }
  std::vector<gametest::TraceRow> RecordedRun(const std::vector<PlaybackStep>& steps);
  CInstance* self_ = nullptr;
};

constexpr uint8_t kZ = 90, kEscape = 27, kR = 82, kShift = 16, kUp = 38, kDown = 40, kLeft = 37,
                  kRight = 39, kX = 88;

TEST_F(KeyControlTest, KeysGiveHeldPressedAndReleasedFlags) {
  Playback(Held({{kZ}, {kZ}, {kZ}, {}, {kEscape}, {kEscape}, {kR}, {kR}, {kUp, kDown, kLeft, kRight},
                 {}}));
  std::map<int32_t, std::vector<double>> seen;
  const int32_t watched[] = {VAR_key_a,     VAR_key_ap,   VAR_key_ar,   VAR_key_start,
                             VAR_key_select, VAR_key_downr, VAR_key_any, VAR_key_up,
                             VAR_key_b,     VAR_key_pad};
  RunCalls(10, [&](int32_t, CInstance* p) {
    for (int32_t id : watched)
      seen[id].push_back(Get(p, id));
  });
  using V = std::vector<double>;
  EXPECT_EQ(seen[VAR_key_a], (V{1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(seen[VAR_key_ap], (V{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(seen[VAR_key_ar], (V{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(seen[VAR_key_start], (V{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(seen[VAR_key_select], (V{0, 0, 0, 0, 0, 0, 1, 1, 0, 0}));
  // Of the directions only down has a released form.
  EXPECT_EQ(seen[VAR_key_downr], (V{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(seen[VAR_key_up], (V{0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
  // A key went down: the first Z, Escape and R steps and the arrows' step.
  EXPECT_EQ(seen[VAR_key_any], (V{1, 0, 0, 0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(seen[VAR_key_b], V(10, 0));
  EXPECT_EQ(seen[VAR_key_pad], V(10, 0));
}

TEST_F(KeyControlTest, EachLogicalKeyFollowsItsOwnBinding) {
  // Z bound to a and b; up bound to 0 (no key), down to 1 (any key), left to 300, right to -1.
  Playback(Held({{}, {kZ}, {kX}}));
  std::map<int32_t, std::vector<double>> seen;
  RunCalls(
      3,
      [&](int32_t, CInstance* p) {
        for (int32_t id : {VAR_key_a, VAR_key_b, VAR_key_up, VAR_key_down, VAR_key_left,
                           VAR_key_right, VAR_key_leftp, VAR_key_rightp})
          seen[id].push_back(Get(p, id));
      },
      [&](int32_t frame) {
        if (frame != 0) return;
        RValue& keys = *Variable_GetGlobalObject()->FindOrCreateVariable(VAR_key_input);
        const double codes[][2] = {{0, 90}, {1, 90}, {6, 0}, {7, 1}, {8, 300}, {9, -1}};
        for (const auto& c : codes)
          compiled::SetElement(keys, static_cast<int32_t>(c[0]), R(c[1]));
      });
  using V = std::vector<double>;
  EXPECT_EQ(seen[VAR_key_a], (V{0, 1, 0}));
  EXPECT_EQ(seen[VAR_key_b], (V{0, 1, 0}));
  EXPECT_EQ(seen[VAR_key_up], (V{1, 0, 0}));
  EXPECT_EQ(seen[VAR_key_down], (V{0, 1, 1}));
  EXPECT_EQ(seen[VAR_key_left], (V{0, 0, 0}));
  EXPECT_EQ(seen[VAR_key_right], (V{0, 0, 0}));
  EXPECT_EQ(seen[VAR_key_leftp], (V{0, 0, 0}));
  EXPECT_EQ(seen[VAR_key_rightp], (V{0, 0, 0}));
}

TEST_F(KeyControlTest, TheFirstCallSetsUpTheStickCountersAndBadBindingsRaise) {
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    CInstance* p = CreateBody(50, 50);
    ASSERT_EQ(Call(tkl_Script_key_control, p, {R(0)}).error, "");
    for (int32_t id : {VAR_g_axix_upp, VAR_g_axix_downp, VAR_g_axix_leftp, VAR_g_axix_rightp,
                       VAR_g_axix_lt, VAR_g_axix_rt})
      EXPECT_EQ(Get(p, id), 0);
    EXPECT_EQ(Get(p, VAR_gptriggervar), 1);
    EXPECT_EQ(Get(p, VAR_dzone), 0.3);
    EXPECT_EQ(Get(p, VAR_dvc), 0);
    // Another code changing the marker makes the next call set the counters up again.
    compiled::Set(p, VAR_g_axix_upp, R(7));
    ASSERT_EQ(Call(tkl_Script_key_control, p, {R(0)}).error, "");
    EXPECT_EQ(Get(p, VAR_g_axix_upp), 7);
    compiled::Set(p, VAR_gptriggervar, R(0));
    ASSERT_EQ(Call(tkl_Script_key_control, p, {R(0)}).error, "");
    EXPECT_EQ(Get(p, VAR_g_axix_upp), 0);
    EXPECT_EQ(Get(p, VAR_gptriggervar), 1);

    // key_input of 11 entries fails on index 11; a number is no array.
    RValue& keys = *Variable_GetGlobalObject()->FindOrCreateVariable(VAR_key_input);
    const RValue saved = keys;
    RValue shorter;
    RValue_SetNewArray(shorter, 11);
    for (int32_t i = 0; i < 11; ++i)
      compiled::SetElement(shorter, i, R(65 + i));
    keys = shorter;
    EXPECT_EQ(Call(tkl_Script_key_control, p, {R(0)}).error,
              "index out of bounds request 11 maximum size is 11");
    keys = R(5);
    EXPECT_EQ(Call(tkl_Script_key_control, p, {R(0)}).error,
              "trying to index variable that is not an array");
    keys = saved;
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

}  // namespace

namespace {

// One gamepad case: slot 0's readings for consecutive steps, on a fresh instance.
struct PadCase {
  std::string name;
  std::vector<PadXState> states;
  int32_t unplugAfter = 0;  // the pad stops answering after this many steps (0: never)
};
PadXState Stick(int32_t lx, int32_t ly) {
  PadXState s;
  s.lx = lx;
  s.ly = ly;
  return s;
}
PadXState Buttons(uint16_t bits, uint8_t rightTrigger = 0) {
  PadXState s;
  s.buttons = bits;
  s.rightTrigger = rightTrigger;
  return s;
}
std::vector<PadXState> Repeat(const PadXState& s, int n) {
  return std::vector<PadXState>(n, s);
}

// What one step of a case saw: the flags the test reads and the axes as the game reads them.
struct PadSeen {
  std::map<int32_t, double> flags;
  double lh = 0, lv = 0;
};

class GamepadTest : public KeyControlTest {
 protected:
  // Runs the cases one after another, each after a step with nothing held, and returns what
  // each of their steps saw.
  std::map<std::string, std::vector<PadSeen>> RunPad(const std::vector<PadCase>& cases) {
    struct Step {
      int32_t c, i;  // case, step within it (-1: the step before it)
    };
    std::vector<Step> steps;
    for (int32_t c = 0; c < static_cast<int32_t>(cases.size()); ++c) {
      steps.push_back({c, -1});
      for (int32_t i = 0; i < static_cast<int32_t>(cases[c].states.size()); ++i)
        steps.push_back({c, i});
    }
    auto install = [&](size_t at) {
      if (at >= steps.size()) return;
      const Step& s = steps[at];
      const PadCase& pc = cases[s.c];
      pads_.xState[0] = s.i < 0 ? PadXState{} : pc.states[s.i];
      pads_.xConnected[0] = !(pc.unplugAfter > 0 && s.i >= pc.unplugAfter);
    };
    pads_.xConnected[0] = true;
    install(0);
    Pads(&pads_);
    std::map<std::string, std::vector<PadSeen>> seen;
    StartRoom("rm_empty");
    CInstance* self = nullptr;
    OnFrame([&](int32_t frame) {
      const Step& s = steps[frame];
      if (s.i < 0) self = CreateBody(50, 50);
      ASSERT_EQ(Call(tkl_Script_key_control, self, {R(0)}).error, "");
      if (s.i >= 0) {
        PadSeen p;
        for (int32_t id : {VAR_key_up, VAR_key_upp, VAR_key_left, VAR_key_right, VAR_key_rightp,
                           VAR_key_down, VAR_key_downp, VAR_key_x, VAR_key_b, VAR_key_r,
                           VAR_key_rp, VAR_key_a, VAR_key_pad, VAR_g_axix_upp})
          p.flags[id] = Get(self, id);
        RValue lh, lv;
        compiled::CallBuiltin(self, self, lh, SLOT_FN_gamepad_axis_value, R(0), R(32785));
        compiled::CallBuiltin(self, self, lv, SLOT_FN_gamepad_axis_value, R(0), R(32786));
        p.lh = lh.real;
        p.lv = lv.real;
        seen[cases[s.c].name].push_back(p);
      }
      install(frame + 1);
    });
    EXPECT_EQ(Run(static_cast<int32_t>(steps.size())), 0) << Log();
    return seen;
  }
  FakePads pads_;
};

// The calls (from 1) of a case on which a flag was set.
std::vector<int> On(const std::vector<PadSeen>& steps, int32_t id) {
  std::vector<int> calls;
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i].flags.at(id) == 1) calls.push_back(static_cast<int>(i) + 1);
  return calls;
}
std::vector<int> All(int n) {
  std::vector<int> calls;
  for (int i = 1; i <= n; ++i)
    calls.push_back(i);
  return calls;
}

TEST_F(GamepadTest, StickDPadButtonsAndTriggersMapToFlags) {
  const uint16_t kPadUpBit = 1 << 0, kShoulderRBit = 1 << 9, kFace3Bit = 1 << 14;
  std::vector<PadCase> cases = {
      {"stick up", Repeat(Stick(0, 32767), 70)},
      {"d-pad up", Repeat(Buttons(kPadUpBit), 70)},
      {"up -0.7", Repeat(Stick(0, 22938), 3)},
      {"up -0.9", Repeat(Stick(0, 29491), 3)},
      {"right 0.5", Repeat(Stick(16384, 0), 3)},
      {"left -9830", Repeat(Stick(-9830, 0), 2)},
      {"left -9831", Repeat(Stick(-9831, 0), 2)},
      {"down 0.8", Repeat(Stick(0, -26214), 3)},
      {"down 0.75", Repeat(Stick(0, -24576), 2)},
      {"face 3", Repeat(Buttons(kFace3Bit), 2)},
      {"shoulder then trigger", {Buttons(kShoulderRBit), Buttons(kShoulderRBit),
                                 Buttons(kShoulderRBit, 255), Buttons(kShoulderRBit, 255)}},
      {"unplugged", Repeat(Stick(0, 32767), 6), 3},
  };
  auto seen = RunPad(cases);
  ASSERT_EQ(seen.size(), cases.size());
  for (const PadCase& c : cases)
    ASSERT_TRUE(gametest::HasRows(seen[c.name], c.states.size())) << c.name;
  // The axes as the game reads them, before the flags are trusted.
  EXPECT_NEAR(seen["up -0.7"][0].lv, -0.70001, 1e-5);
  EXPECT_NEAR(seen["up -0.9"][0].lv, -0.9, 1e-5);
  EXPECT_NEAR(seen["left -9830"][0].lh, -0.29999, 1e-5);
  EXPECT_NEAR(seen["left -9831"][0].lh, -0.30002, 1e-5);
  EXPECT_NEAR(seen["down 0.8"][0].lv, 0.8, 1e-4);
  EXPECT_EQ(seen["down 0.75"][0].lv, 0.75);

  using C = std::vector<int>;
  EXPECT_EQ(On(seen["stick up"], VAR_key_up), All(70));
  EXPECT_EQ(On(seen["stick up"], VAR_key_upp), (C{1, 60, 63, 66, 69}));
  EXPECT_EQ(On(seen["d-pad up"], VAR_key_upp), (C{1}));
  EXPECT_EQ(On(seen["up -0.7"], VAR_key_up), All(3));
  EXPECT_EQ(On(seen["up -0.7"], VAR_g_axix_upp), C{});
  EXPECT_EQ(On(seen["up -0.9"], VAR_g_axix_upp), C{});
  EXPECT_EQ(On(seen["up -0.9"], VAR_key_upp), C{});
  EXPECT_EQ(On(seen["right 0.5"], VAR_key_right), All(3));
  EXPECT_EQ(On(seen["right 0.5"], VAR_key_rightp), C{});
  EXPECT_EQ(On(seen["left -9830"], VAR_key_left), C{});
  EXPECT_EQ(On(seen["left -9831"], VAR_key_left), All(2));
  EXPECT_EQ(On(seen["down 0.8"], VAR_key_down), All(3));
  EXPECT_EQ(On(seen["down 0.8"], VAR_key_downp), C{});
  EXPECT_EQ(On(seen["down 0.75"], VAR_key_down), C{});
  EXPECT_EQ(On(seen["face 3"], VAR_key_x), All(2));
  EXPECT_EQ(On(seen["face 3"], VAR_key_b), All(2));
  EXPECT_EQ(On(seen["shoulder then trigger"], VAR_key_r), All(4));
  EXPECT_EQ(On(seen["shoulder then trigger"], VAR_key_rp), (C{1, 3}));
  // Unplugged while held up: the hold counter keeps its 3, every pad flag is 0.
  const auto& unplugged = seen["unplugged"];
  EXPECT_EQ(unplugged[5].flags.at(VAR_g_axix_upp), 3);
  EXPECT_EQ(On(unplugged, VAR_key_up), (C{1, 2, 3}));
  EXPECT_EQ(On(unplugged, VAR_key_pad), (C{1, 2, 3}));
}

TEST_F(GamepadTest, ControlTypeFollowsTheDeviceUsedLast) {
  // The input layer reads no gamepad while it plays a file back, so the keyboard comes here
  // from the window's key messages, as a player's does.
  const uint16_t kFace1Bit = 1 << 12, kSelectBit = 1 << 5;
  // Per step: control_type set first (-1: not), keys held, pad buttons. Keyboard Z with pad A;
  // Z while A is released (a release is pad use too); Z alone; Z released; then from 1, Shift
  // alone and R alone (their releases neither); then from 0, pad select alone.
  const struct {
    double type;
    std::vector<uint8_t> keys;
    uint16_t buttons;
  } steps[] = {{1, {kZ}, kFace1Bit}, {-1, {kZ}, 0}, {-1, {kZ}, 0}, {-1, {}, 0},
               {1, {kShift}, 0},      {-1, {kR}, 0}, {0, {}, kSelectBit}};
  const int32_t count = static_cast<int32_t>(std::size(steps));
  std::vector<double> type, keyPad;  // control_type and key_pad after each call
  pads_.xConnected[0] = true;
  Pads(&pads_);
  StartRoom("rm_empty");
  CInstance* self = nullptr;
  std::vector<uint8_t> held;
  // Frame f runs step f - 1; the first frame only prepares step 0.
  auto prepare = [&](int32_t step) {
    if (step >= count) return;
    for (uint8_t k : held)
      IO_OnKeyUp(k);
    held = steps[step].keys;
    for (uint8_t k : held)
      IO_OnKeyDown(k, false);
    pads_.xState[0] = Buttons(steps[step].buttons);
  };
  OnFrame([&](int32_t frame) {
    if (self == nullptr) self = CreateBody(50, 50);
    if (frame > 0) {
      ASSERT_EQ(Call(tkl_Script_key_control, self, {R(0)}).error, "");
      type.push_back(RValue_ToReal(compiled::GetGlobal(VAR_control_type)));
      keyPad.push_back(Get(self, VAR_key_pad));
    }
    if (frame < count && steps[frame].type >= 0)
      compiled::SetGlobal(VAR_control_type, R(steps[frame].type));
    prepare(frame);
  });
  ASSERT_EQ(Run(count + 1), 0) << Log();
  EXPECT_EQ(type, (std::vector<double>{1, 1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(keyPad, (std::vector<double>{1, 1, 0, 0, 0, 0, 0}));
}

TEST_F(KeyControlTest, BothScriptsAreBoundToTheirGlobals) {
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    for (int32_t id : {VAR_key_control, VAR_s_player_physics}) {
      const RValue& method = compiled::GetGlobal(id);
      EXPECT_EQ(method.Kind(), VALUE_OBJECT);
    }
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// A recorded run of 600 steps: each step the input mapping, the speeds taken from its flags and
// the physics on the hill; two runs of the same file trace the same.
std::vector<gametest::TraceRow> KeyControlTest::RecordedRun(const std::vector<PlaybackStep>& steps) {
  CInstance* p = nullptr;
  OnFrame([&](int32_t) {
    if (p == nullptr) {
      p = GameTest::CreateBody(40, 150);
      const struct {
        int32_t id;
        double value;
      } setup[] = {{VAR_hsp, 0},         {VAR_vsp, 0},          {VAR_spd_limmit, 16},
                   {VAR_angle, 0},       {VAR_grv, 0.3},        {VAR_grangle, 0},
                   {VAR_ground, 0},      {VAR_fall_delay_max, 6}, {VAR_fall_delay, 6},
                   {VAR_acos, 1},        {VAR_asin, 0},         {VAR_gcos, 1},
                   {VAR_gsin, 0},        {VAR_one_way, -4},     {VAR_platform, -4}};
      for (const auto& s : setup)
        compiled::Set(p, s.id, R(s.value));
    }
    ASSERT_EQ(GameTest::Call(tkl_Script_key_control, p, {R(0)}).error, "");
    compiled::Set(p, VAR_hsp, R(4 * (Get(p, VAR_key_right) - Get(p, VAR_key_left))));
    if (Get(p, VAR_key_ap) == 1 && Get(p, VAR_ground) == 1) compiled::Set(p, VAR_vsp, R(-7.2));
    ASSERT_EQ(GameTest::Call(tkl_Script_s_player_physics, p, {R(24), R(12), R(0)}).error, "");
  });
  Playback(steps);
  EXPECT_EQ(Run(600), 0);
  return Trace();
}

TEST_F(KeyControlTest, TwoRecordedRunsTraceTheSame) {
  std::vector<PlaybackStep> steps;
  for (int i = 0; i < 600; ++i) {
    PlaybackStep s;
    const int phase = (i / 40) % 4;  // right, right and jump, left, left and jump
    s.keys.push_back(phase < 2 ? kRight : kLeft);
    if (phase % 2 == 1 && i % 20 < 3) s.keys.push_back(kZ);
    steps.push_back(s);
  }
  StartRoom("rm_hill");
  for (int32_t id : {VAR_hsp, VAR_vsp, VAR_ground, VAR_angle, VAR_key_a})
    Watch(OBJ_obj_null, id);
  const std::vector<gametest::TraceRow> first = RecordedRun(steps);
  const std::vector<gametest::TraceRow> second = RecordedRun(steps);
  ASSERT_EQ(first.size(), 600u);
  ASSERT_EQ(second.size(), 600u);
  int moved = 0;
  for (size_t f = 0; f < first.size(); ++f) {
    ASSERT_EQ(first[f].values, second[f].values) << "step " << f;
    if (f > 0 && !(first[f].values == first[f - 1].values)) ++moved;
  }
  EXPECT_GT(moved, 100) << "the run went somewhere";
}

TEST_F(KeyControlTest, APlaybackFileEndingInAPartialFrameIsReadAsFarAsItGoes) {
  // Two whole frames holding Z, then 100 bytes of a third: the whole frames play, the input
  // layer reports the short one, and the run goes on.
  std::vector<uint8_t> bytes = inputtest::PlaybackFrames(Held({{kZ}, {kZ}}));
  bytes.resize(bytes.size() + 100, 0);
  PlaybackBytes(bytes);
  std::vector<double> held;
  RunCalls(4, [&](int32_t, CInstance* p) { held.push_back(Get(p, VAR_key_a)); });
  ASSERT_EQ(held.size(), 4u);
  EXPECT_EQ(held[0], 1);
  EXPECT_EQ(held[1], 1);
  bool reported = false;
  for (const auto& row : Trace())
    for (const std::string& line : row.console)
      reported = reported || line.find("ends with a partial frame") != std::string::npos;
  EXPECT_TRUE(reported || Log().find("ends with a partial frame") != std::string::npos);
}

}  // namespace

}  // namespace key_control_test
