// The input mapping key_control(0) in recorded runs: the keyboard through the runner's playback
// of a file of held keys per step, the first gamepad through a fake device layer whose readings
// change between steps. Each step the test calls the script on an instance and reads its flags.
#include <cmath>
#include <map>
#include <string>

#include "game_harness.h"
#include "gamepad/gamepad.h"
#include "host/window.h"

namespace {

using gametest::CallOutcome;
using gametest::GameTest;
using inputtest::PlaybackStep;
using namespace tarnwick;

RValue R(double v) {
  return RValue_Real(v);
}
double Get(CInstance* p, int32_t id) {
  return gametest::Snapshot(*compiled::AsObject(p)->FindOrCreateVariable(id)).real;
}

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
      if (self_ == nullptr) self_ = Create(OBJ_obj_player, 50, 50);
      if (before) before(frame);
      const CallOutcome o = Call(tkl_Script_key_control, self_, {R(0)});
      ASSERT_EQ(o.error, "") << frame;
      EXPECT_EQ(o.result.Kind(), VALUE_UNDEFINED);
      read(frame, self_);
    });
    ASSERT_EQ(Run(steps), 0) << Log();
  }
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
    CInstance* p = Create(OBJ_obj_player, 50, 50);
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
