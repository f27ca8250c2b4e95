// The opening of the game in the step harness: the boot splash's fade and skip by the step, the
// intro story's schedule, skip, drawing and room end, and the front end's pre-create events
// (the parent chain they walk, and the gate of a pending room change).
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "front_end_texts.h"
#include "game_harness.h"
#include "runtime/builtin_vars.h"
#include "runtime/function.h"
#include "runtime/link.h"
#include "script_kit.h"
#include "sound/sound.h"
#include "support/registry_call.h"

namespace {

using gametest::GameTest;
using gametest::HasRows;
using gametest::Registry;
using inputtest::PlaybackStep;
using namespace tarnwick;

constexpr uint8_t kSpace = 32, kEscape = 27;

double Room() {
  RValue out;
  Variable_GetBuiltIn(nullptr, Variable_FindBuiltin("room"), ARRAY_INDEX_NONE, &out);
  return RValue_ToReal(out);
}
using gametest::RoomIndex;
int32_t Count(const std::vector<gametest::DrawCall>& calls, const std::string& name) {
  return static_cast<int32_t>(
      std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.name == name; }));
}
// A key that goes down in step `step` (counted from 1) and is let go in the next.
std::vector<PlaybackStep> KeyAt(int32_t step, uint8_t key) {
  std::vector<PlaybackStep> steps(static_cast<size_t>(step + 1));
  steps[static_cast<size_t>(step - 1)] = {{key}};
  return steps;
}

// The splash room, followed by an empty room in the room order. Each step's `fade` (NaN once
// the splash is gone), the room after it, and the splash text's draws are kept.
class SplashTest : public GameTest {
 protected:
  void RunSplash(int32_t frames, int32_t keyStep = 0) {
    if (keyStep > 0) Playback(KeyAt(keyStep, kSpace));
    StartRoom("rm_splash");
    Watch(OBJ_obj_BOOT, VAR_fade);
    TraceBuiltins({"draw_text_color"});
    OnFrame([&](int32_t) { rooms_.push_back(Room()); });
    ASSERT_EQ(Run(frames,
                  [&](builder::GameDataBuilder& b) {
                    splash_ = RoomIndex(b, "rm_splash");
                    b.header.room_order = std::vector<int32_t>{splash_, RoomIndex(b, "rm_empty")};
                  }),
              0)
        << Log();
  }
  double Fade(int32_t step) const {
    const auto& values = Trace().at(static_cast<size_t>(step - 1)).values;
    return values.empty() ? NAN : values[0].real;
  }
  // The step at whose end the game has left the splash room.
  int32_t ChangeStep() const {
    for (size_t i = 0; i < rooms_.size(); ++i)
      if (rooms_[i] != splash_) return static_cast<int32_t>(i) + 1;
    return -1;
  }
  std::vector<double> rooms_;
  double controllerFlash_ = -1;
  double flashIn_ = -1;  // the global after the last step
  int32_t splash_ = -1;
};

TEST_F(SplashTest, WithoutInputFadesInHoldsFadesOutAndMovesOnAtStep300) {
  RunSplash(302);
  ASSERT_TRUE(HasRows(Trace(), 300));
  EXPECT_EQ(Fade(1), 0.0333333333333333);
  EXPECT_EQ(Fade(29), 0.9666666666666662);
  EXPECT_EQ(Fade(270), 0.9666666666666662);
  EXPECT_EQ(Fade(299), 0.0);
  EXPECT_EQ(ChangeStep(), 300);
  for (int32_t step : {1, 150, 299})
    EXPECT_EQ(Count(Trace()[static_cast<size_t>(step - 1)].draws, "draw_text_color"), 1) << step;
  EXPECT_EQ(Count(Trace()[299].draws, "draw_text_color"), 0) << "no Draw in the changing step";
  // The text: centred on the room, at the fade as its alpha, in white.
  const auto& draw = Trace()[0].draws;
  const auto text = std::find_if(draw.begin(), draw.end(),
                                 [](const auto& c) { return c.name == "draw_text_color"; });
  ASSERT_NE(text, draw.end());
  EXPECT_EQ(text->args.at(0), 320);
  EXPECT_LT(text->args.at(1), 180);
  EXPECT_EQ(text->args.at(7), 0.0333333333333333);
}

// A key skips to the fade-out only between the tenth drawn step and the 270th.
TEST_F(SplashTest, AKeySkipsToTheFadeOutOnlyFromStep11To269) {
  const struct { int32_t keyStep, change; } cases[] = {{5, 300}, {11, 41}, {269, 299}, {270, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyStep);
    rooms_.clear();
    RunSplash(c.change + 2, c.keyStep);
    EXPECT_EQ(ChangeStep(), c.change);
    if (c.keyStep == 11) {
      EXPECT_EQ(Fade(11), 0.36666666666666636);
      EXPECT_EQ(Fade(22), 0.0);
      EXPECT_EQ(Fade(40), -0.5999999999999996);
    }
  }
}

// The intro at a room speed of 30 (the game's runs at 60). The level's choice is stood in for by
// a script of that name (the level flow's own comes with its issue) that runs the settings
// writer, whose ini_open_from_string the trace shows.
class IntroTest : public GameTest {
 protected:
  int RunIntro(int32_t frames, std::function<void(int32_t)> each = nullptr) {
    StartRoom("rm_intro");
    OnFrame([this, each](int32_t frame) {
      if (each) each(frame);
      rooms_.push_back(Room());
      flashIn_ = RValue_ToReal(compiled::GetGlobal(VAR_flash_in));
      if (CInstance* c = First(OBJ_obj_controller); c != nullptr && controllerFlash_ < 0)
        controllerFlash_ = RValue_ToReal(compiled::Get(c, VAR_flash));
    });
    Watch(OBJ_obj_intro, VAR_text);
    Watch(OBJ_obj_intro, VAR_image);
    TraceBuiltins({"ini_open_from_string", "audio_sound_gain"});
    return Run(frames, [&](builder::GameDataBuilder& b) {
      b.header.game_speed = 30;
      empty_ = RoomIndex(b, "rm_empty");
      if (std::none_of(b.scripts.begin(), b.scripts.end(),
                       [](const auto& s) { return s.name == "tkl_Script_s_level_next"; })) {
        b.scripts.push_back({"tkl_Script_s_level_next", CODE_tkl_Script_s_save_data});
      }
    });
  }
  // The first step (from 1) in which the story called the level's choice: the stand-in's trace,
  // or the step at whose end the level flow's own has left the story's room; 0 for none.
  int32_t LevelNextStep() const {
    for (const auto& row : Trace())
      for (const auto& c : row.draws)
        if (c.name == "ini_open_from_string") return row.frame + 1;
    for (size_t i = 0; i < rooms_.size(); ++i)
      if (rooms_[i] != rooms_.front()) return static_cast<int32_t>(i) + 1;
    return 0;
  }
  std::vector<double> rooms_;
  double controllerFlash_ = -1;
  double flashIn_ = -1;  // the global after the last step
  std::string Text(int32_t step) const { return Trace().at(step - 1).values.at(0).text; }
  double Image(int32_t step) const { return Trace().at(step - 1).values.at(1).real; }
  int32_t empty_ = -1;
};

TEST_F(IntroTest, WithoutInputTheStoryRunsItsScheduleAndEndsInALevel) {
  ASSERT_EQ(RunIntro(1524), 0) << Log();
  EXPECT_EQ(Text(93), "");
  EXPECT_EQ(Text(94), texts::kStory0) << "49 + 1.5 R";
  EXPECT_EQ(Image(380), 0);
  EXPECT_EQ(Image(381), 1) << "96 + 9.5 R";
  EXPECT_EQ(Text(381), "");
  EXPECT_EQ(Text(93 + 11 * 30), "");
  EXPECT_EQ(Text(94 + 11 * 30), texts::kStory1);
  EXPECT_EQ(Image(141 + 19 * 30), 2);
  EXPECT_EQ(Image(186 + 28 * 30), 3);
  EXPECT_EQ(Text(184 + 30 * 30), texts::kStory3);
  EXPECT_EQ(LevelNextStep(), 1523) << "383 + 38 R";
  if (controllerFlash_ >= 0) {
    // The level flow's own choice: its controller opened with the flash and took the request;
    // the first Draw GUI has eased it once (by 0.025) when the frame ends.
    EXPECT_EQ(controllerFlash_, 1.5 - 0.025);
    EXPECT_EQ(flashIn_, 0);
  } else {
    EXPECT_EQ(flashIn_, 1);
  }
  // The ending fades the music with a new 500 ms move in each of its steps.
  ASSERT_TRUE(HasRows(Trace(), 183 + 38 * 30));
  EXPECT_EQ(Count(Trace()[183 + 38 * 30 - 1].draws, "audio_sound_gain"), 1);
  EXPECT_EQ(Count(Trace()[183 + 38 * 30 - 2].draws, "audio_sound_gain"), 0);
}

TEST_F(IntroTest, TheStartKeyInTheFirstStepEndsTheStoryAfter100Steps) {
  Playback(KeyAt(1, kEscape));
  ASSERT_EQ(RunIntro(103), 0) << Log();
  EXPECT_EQ(Image(1), 3);
  EXPECT_EQ(LevelNextStep(), 101);
}

// Room End stops the music and puts its gain back to the music volume at once.
TEST_F(IntroTest, RoomEndStopsTheMusicAndRestoresItsGain) {
  bool playingBefore = false, playingAfter = true;
  double gainAfter = -1;
  auto each = [&](int32_t frame) {
    if (frame == 0) {
      Registry("audio_group_load", {RValue_Real(1)});
      for (int32_t i = 0; i < 2000; ++i) {
        AudioGroups_Tick();
        if (RValue_ToBool(Registry("audio_group_is_loaded", {RValue_Real(1)}))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      Registry("audio_play_sound", {RValue_Real(10), RValue_Real(0), RValue_Real(1)});
      compiled::SetGlobal(VAR_vol_bgm, RValue_Real(0.4));
      Registry("audio_sound_gain", {RValue_Real(10), RValue_Real(0.1), RValue_Real(0)});
    }
    if (frame == 2) {
      playingBefore = RValue_ToBool(Registry("audio_is_playing", {RValue_Real(10)}));
      Registry("room_goto", {RValue_Real(empty_)});
    }
    if (frame == 4) {
      playingAfter = RValue_ToBool(Registry("audio_is_playing", {RValue_Real(10)}));
      gainAfter = RValue_ToReal(Registry("audio_sound_get_gain", {RValue_Real(10)}));
    }
  };
  ASSERT_EQ(RunIntro(5, each), 0) << Log();
  EXPECT_TRUE(playingBefore);
  EXPECT_FALSE(playingAfter);
  EXPECT_NEAR(gainAfter, 0.4, 1e-6);
}

// Pre-create: each body hands on to its parent's, so a child's walks up its chain. The stand-in
// of event_inherited keeps the compiled frames (innermost first) at each call, then goes on to
// the runtime's own.
std::vector<std::vector<std::string>> g_inherited;
BuiltinRoutine g_eventInherited = nullptr;
void RecordInherited(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                     RValue* args) {
  std::vector<std::string> frames;
  for (StackTraceFrame* f = StackTrace_Head(); f != nullptr; f = f->previous)
    frames.push_back(f->name);
  g_inherited.push_back(frames);
  g_eventInherited(result, self, other, argc, args);
}

using PreCreateTest = GameTest;

TEST_F(PreCreateTest, ABodyRunsItsAncestorsInOrderAndAPendingRoomChangeGatesIt) {
  StartRoom("rm_empty");
  g_inherited.clear();
  BeforeFirstStep([] {
    int32_t id = -1;
    ASSERT_TRUE(Function_FindByName("event_inherited", &id));
    Function_GetInfo(id, nullptr, &g_eventInherited, nullptr);
    Function_Replace("event_inherited", RecordInherited);
  });
  std::vector<std::string> outside;
  std::vector<std::vector<std::string>> chain;
  size_t chainCalls = 0, gatedCalls = 0, persistentCalls = 0;
  bool chainCreated = false, gatedCreated = true, persistentCreated = false;
  OnFrame([&](int32_t frame) {
    if (frame != 0) return;
    for (StackTraceFrame* f = StackTrace_Head(); f != nullptr; f = f->previous)
      outside.push_back(f->name);
    // obj_BOOT under obj_intro under obj_login (see the data edit below).
    CInstance* boot = Create(OBJ_obj_BOOT, 0, 0);
    ASSERT_NE(boot, nullptr);
    chainCalls = g_inherited.size();
    chain = g_inherited;
    chainCreated = compiled::Get(boot, VAR_frame) == 0;
    std::vector<std::string> after;
    for (StackTraceFrame* f = StackTrace_Head(); f != nullptr; f = f->previous)
      after.push_back(f->name);
    EXPECT_EQ(after, outside) << "every body unlinked its frame";
    // A room change pending: a plain instance gets neither event, a persistent one both.
    Registry("room_goto", {RValue_Real(Room())});
    g_inherited.clear();
    CInstance* gated = Create(OBJ_obj_BOOT, 0, 0);
    ASSERT_NE(gated, nullptr);
    gatedCalls = g_inherited.size();
    gatedCreated =
        compiled::AsObject(gated)->FindOrCreateVariable(VAR_frame)->Kind() != VALUE_UNSET;
    CInstance* driver = Create(OBJ_obj_dev_leaderboard, 0, 0);
    persistentCalls = g_inherited.size() - gatedCalls;
    persistentCreated = RValue_ToReal(compiled::GetGlobal(VAR_jx31_oauth2_state)) == 0;
    (void)driver;
  });
  ASSERT_EQ(Run(1,
                [](builder::GameDataBuilder& b) {
                  b.objects[OBJ_obj_BOOT].parent = OBJ_obj_intro;
                  b.objects[OBJ_obj_intro].parent = OBJ_obj_login;
                }),
            0)
      << Log();
  ASSERT_EQ(chainCalls, 3u);
  const std::string bodies[] = {"tkl_Object_obj_BOOT_PreCreate_0",
                                "tkl_Object_obj_intro_PreCreate_0",
                                "tkl_Object_obj_login_PreCreate_0"};
  for (size_t k = 0; k < 3; ++k) {
    // Call k is made by body k, the bodies before it still linked around it, innermost first.
    std::vector<std::string> want;
    for (size_t j = k + 1; j-- > 0;)
      want.push_back(bodies[j]);
    want.insert(want.end(), outside.begin(), outside.end());
    EXPECT_EQ(chain.at(k), want) << k;
  }
  EXPECT_TRUE(chainCreated) << "Create follows the chain";
  EXPECT_EQ(gatedCalls, 0u);
  EXPECT_FALSE(gatedCreated);
  EXPECT_EQ(persistentCalls, 1u);
  EXPECT_TRUE(persistentCreated);
}

}  // namespace
