// The utility scripts of MUST_HAVE_SCRITPS inside the running game: their results and kinds,
// the clock-driven wave and hit-stop on the manual clock, the window sizing, and the ids and
// global method values the two script assets' top-level code leaves.
#include <cmath>

#include "data/timing.h"
#include "game_harness.h"
#include "runtime/error.h"
#include "runtime/variable_access.h"
#include "support/registry_call.h"

namespace {

using gametest::GameTest;
using gametest::R;
using gametest::Registry;
using namespace tarnwick;

// A result as a test reads it: kind real and its number.
void ExpectReal(const gametest::CallOutcome& o, double want, const std::string& what) {
  EXPECT_EQ(o.error, "") << what;
  EXPECT_EQ(o.result.Kind(), uint32_t{VALUE_REAL}) << what;
  if (o.result.Kind() == VALUE_REAL) {
    EXPECT_NEAR(o.result.real, want, 1e-9) << what;
  }
}

using UtilityScriptsTest = GameTest;

TEST_F(UtilityScriptsTest, ScriptsAnswerRealsAsTheirRulesGive) {
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    CInstance* self = CreateBody(40, 60);
    ASSERT_NE(self, nullptr);
    struct Case {
      CompiledFunction script;
      std::vector<double> args;
      double want;
      const char* what;
    } cases[] = {
        {tkl_Script_wrap, {10, 0, 9}, 0, "wrap past max"},
        {tkl_Script_wrap, {-1, 0, 9}, 9, "wrap below min"},
        {tkl_Script_wrap, {25, 0, 9}, 5, "wrap twice"},
        {tkl_Script_wrap, {5, 3, 3}, 3, "wrap to one value"},
        {tkl_Script_wrap, {9.5, 0, 9}, 0.5, "fractions wrap by max - min"},
        {tkl_Script_wrap, {360.5, 0, 359}, 1.5, "fraction past max"},
        {tkl_Script_wrap, {-0.5, 0, 359}, 358.5, "fraction below min"},
        {tkl_Script_wrap, {5, 9, 3}, 5, "min above max: unchanged"},
        {tkl_Script_wrap, {5.5, 9, 3}, 5.5, "min above max, a fraction: unchanged"},
        {tkl_Script_tween, {0, 10, 3, 0}, 3, "tween steps by the amount"},
        {tkl_Script_tween, {9, 10, 3, 0}, 12, "tween without a snap passes the target"},
        {tkl_Script_tween, {9, 10, 3, 2}, 10, "tween snaps within the snap distance"},
        {tkl_Script_tween, {9, 10, 3}, 12, "tween with the snap left out"},
        {tkl_Script_Approach, {9, 10, 3}, 10, "Approach stops at the target"},
        {tkl_Script_Approach, {20, 10, 3}, 17, "Approach from above"},
        {tkl_Script_Approach, {10, 10, 3}, 10, "Approach at the target"},
        {tkl_Script_chance, {0}, 0, "chance 0"},
    };
    for (const Case& c : cases) {
      std::vector<RValue> args;
      for (double a : c.args)
        args.push_back(R(a));
      ExpectReal(Call(c.script, self, args), c.want, c.what);
    }
    // jumpindirection(10, 90) moves the caller up by 10; the tiny cosine term snaps to 0.
    const gametest::CallOutcome jump = Call(tkl_Script_jumpindirection, self, {R(10), R(90)});
    EXPECT_EQ(jump.error, "");
    EXPECT_EQ(jump.result.Kind(), uint32_t{VALUE_UNDEFINED});
    EXPECT_EQ(self->x, 40);
    EXPECT_EQ(self->y, 50);
    // One argument: its direction reads as undefined.
    EXPECT_EQ(Call(tkl_Script_jumpindirection, self, {R(10)}).error,
              "REAL argument is undefined");
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

TEST_F(UtilityScriptsTest, WaveAndHitStopFollowTheClock) {
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    CInstance* self = CreateBody(0, 0);
    const int64_t saved = Timing_Time();
    const struct {
      int64_t ms;
      double want;
    } waves[] = {{0, 5}, {500, 10}, {1500, 0}, {2000, 5}};
    for (const auto& w : waves) {
      Timing_SetManualTime(w.ms * 1000);
      ExpectReal(Call(tkl_Script_wave, self, {R(0), R(10), R(2), R(0)}), w.want,
                 "wave at " + std::to_string(w.ms));
      EXPECT_EQ(RValue_ToReal(compiled::Get(self, VAR_a4)), 5);
    }
    // The hit-stop sleeps on the clock until its time has passed; none for 0 or less.
    for (const double ms : {200.0, 0.0, -5.0}) {
      Timing_SetManualTime(saved);
      const gametest::CallOutcome o = Call(tkl_Script_Hitlag, self, {R(ms)});
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(Timing_Time() - saved, ms > 0 ? static_cast<int64_t>(ms) * 1000 : 0) << ms;
    }
    Timing_SetManualTime(saved);
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// size_ajust with screen_size 3: the port and a 1920 x 1080 window are asked for and the window
// is to be centred; the window takes the new client size at the start of the next frame, so the
// next call centres it and clears the flag, and after that a call changes nothing.
TEST_F(UtilityScriptsTest, WindowSizingSetsOnlyWhatDiffers) {
  StartRoom("rm_empty");
  TraceBuiltins({"view_set_wport", "view_set_hport", "window_set_size", "window_center"});
  std::vector<std::vector<std::string>> calls;
  std::vector<double> centre;
  OnFrame([&](int32_t frame) {
    if (frame == 0) compiled::SetGlobal(VAR_screen_size, R(3));
    CInstance* self = CreateBody(0, 0);
    TakeCalls();
    EXPECT_EQ(Call(tkl_Script_size_ajust, self, {}).error, "");
    std::vector<std::string> step;
    for (const gametest::DrawCall& c : TakeCalls()) {
      std::string text = c.name + "(";
      for (size_t i = 0; i < c.args.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(static_cast<int>(c.args[i]));
      }
      step.push_back(text + ")");
    }
    calls.push_back(step);
    centre.push_back(RValue_ToReal(compiled::GetGlobal(VAR_wind_center)));
  });
  ASSERT_EQ(Run(3), 0) << Log();
  using Calls = std::vector<std::string>;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (Calls{"view_set_wport(0,1920)", "view_set_hport(0,1080)",
                             "window_set_size(1920,1080)"}));
  EXPECT_EQ(calls[1], Calls{"window_center()"});
  EXPECT_EQ(calls[2], Calls{});
  EXPECT_EQ(centre, (std::vector<double>{1, 0, 0}));
}

// The top-level code of both assets leaves 19 globals holding methods bound to the global object;
// script ids are code entry indices.
TEST_F(UtilityScriptsTest, GlobalsHoldTheScriptsAsMethodsAtTheirIds) {
  StartRoom("rm_probes");
  OnFrame([&](int32_t) {
    const struct {
      int32_t variable;
      int32_t script;
    } globals[] = {
        {VAR_wrap, CODE_tkl_Script_wrap},
        {VAR_tween, CODE_tkl_Script_tween},
        {VAR_Approach, CODE_tkl_Script_Approach},
        {VAR_wave, CODE_tkl_Script_wave},
        {VAR_jumpindirection, CODE_tkl_Script_jumpindirection},
        {VAR_chance, CODE_tkl_Script_chance},
        {VAR_Hitlag, CODE_tkl_Script_Hitlag},
        {VAR_size_ajust, CODE_tkl_Script_size_ajust},
        {VAR_s_collision_main, CODE_tkl_Script_s_collision_main},
        {VAR_s_collision_right, CODE_tkl_Script_s_collision_right},
        {VAR_s_collision_left, CODE_tkl_Script_s_collision_left},
        {VAR_s_collision_top, CODE_tkl_Script_s_collision_top},
        {VAR_s_collision_under, CODE_tkl_Script_s_collision_under},
        {VAR_s_collision_ground, CODE_tkl_Script_s_collision_ground},
        {VAR_s_collision_line_right, CODE_tkl_Script_s_collision_line_right},
        {VAR_s_collision_line_left, CODE_tkl_Script_s_collision_line_left},
        {VAR_s_find_angle, CODE_tkl_Script_s_find_angle},
        {VAR_s_collision_one_way, CODE_tkl_Script_s_collision_one_way},
        {VAR_s_collision_platform, CODE_tkl_Script_s_collision_platform},
    };
    KZObjectBase* global = Variable_GetGlobalObject();
    for (const auto& g : globals) {
      const RValue& method = compiled::GetGlobal(g.variable);
      ASSERT_EQ(method.Kind(), uint32_t{VALUE_OBJECT}) << g.script;
      EXPECT_EQ(RValue_ToReal(Registry("method_get_index", {method})), 100000 + g.script);
      const RValue bound = Registry("method_get_self", {method});
      ASSERT_EQ(bound.Kind(), uint32_t{VALUE_OBJECT}) << g.script;
      EXPECT_EQ(bound.obj, global) << g.script;
    }
    EXPECT_EQ(100000 + CODE_tkl_Script_wrap, 100001);
    EXPECT_EQ(RValue_ToReal(Registry("script_exists", {R(100032)})), 1);
    EXPECT_EQ(RValue_ToReal(Registry("script_exists", {R(100009)})), 0);  // reserved: absent
    // Called through its global the platform probe runs with the global object as self, and
    // answers as the direct call with that self does: the global object is no instance to move.
    CInstance* self = CreateBody(115, 20);
    gametest::CallOutcome viaGlobal;
    try {
      compiled::CallMethod(self, self, viaGlobal.result,
                           compiled::GetGlobal(VAR_s_collision_platform), R(12), R(24));
    } catch (const KZTKLException& e) {
      viaGlobal.error = e.Message();
    }
    const gametest::CallOutcome direct =
        Call(tkl_Script_s_collision_platform, reinterpret_cast<CInstance*>(global), {R(12), R(24)});
    EXPECT_NE(direct.error, "");
    EXPECT_EQ(viaGlobal.error, direct.error);
    EXPECT_EQ(gametest::Snapshot(viaGlobal.result), gametest::Snapshot(direct.result));
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

}  // namespace
