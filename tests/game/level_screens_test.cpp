// The level controller's screens in the step harness, mostly on rm_screens (a floor and a ledge,
// the controller and the player): the pause menu driven by recorded keys, the heads-up display,
// the level-end tally, the screen overlays, the parallax backdrop, and golden frames of the level
// and of its paused screen.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "player_steps.h"
#include "runtime/services.h"
#include "script_kit.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace level_screens_test {

namespace {

using gametest::DrawCall;
using gametest::GameStateTest;
using gametest::GameTest;
using gametest::HasRows;
using gametest::R;
using gametest::Global;
using gametest::SetGlobal;
using gametest::Count;
using gametest::Get;
using gametest::TraceRow;
using inputtest::PlaybackStep;
using namespace tarnwick;

constexpr uint8_t kEscape = 27, kZ = 90, kX = 88, kUp = 38, kDown = 40;
constexpr int32_t kOpen = 1, kBack = 18, kCursor = 22, kTick = 14, kPoured = 24, kJump = 21;
// Steps the player is given to land on the fixture's floor before a test acts.
constexpr int32_t kRest = 30;
const char* const kMenu = "Resume\nOptions\nQuit game";

CInstance* Controller() {
  return GameTest::First(OBJ_obj_controller);
}
double C(int32_t id) {
  return Get(Controller(), id);
}
void SetC(int32_t id, double v) {
  compiled::Set(Controller(), id, R(v));
}
// A variable of the first player, active or not (NaN without one).
double PlayerVar(int32_t id) {
  CInstance* p = GameTest::First(OBJ_obj_player);
  return p != nullptr ? Get(p, id) : std::numeric_limits<double>::quiet_NaN();
}
void SetPlayer(int32_t id, double v) {
  compiled::SetOn(R(OBJ_obj_player), id, R(v));
}
double Score() {
  return gametest::Builtin(Controller(), "score");
}
void SetScore(double v) {
  compiled::SetBuiltin(Controller(), SLOT_BV_score, R(v));
}
// The calls of a frame with this name (and this first argument, when given).
std::vector<DrawCall> Calls(const TraceRow& row, const std::string& name,
                            double first = std::numeric_limits<double>::quiet_NaN()) {
  std::vector<DrawCall> out;
  for (const DrawCall& d : row.draws)
    if (d.name == name && (std::isnan(first) || (!d.args.empty() && d.args[0] == first)))
      out.push_back(d);
  return out;
}
// The draw_text call of a frame that drew this text (null when none did).
const DrawCall* Text(const TraceRow& row, const std::string& text) {
  for (const DrawCall& d : row.draws)
    if (d.name == "draw_text" && d.texts.size() == 1 && d.texts[0] == text) return &d;
  return nullptr;
}
// The texts drawn at (x, y) in a frame.
std::vector<std::string> TextsAt(const TraceRow& row, double x, double y) {
  std::vector<std::string> out;
  for (const DrawCall& d : row.draws)
    if (d.name == "draw_text" && d.args.size() == 3 && d.args[0] == x && d.args[1] == y)
      out.push_back(d.texts.at(0));
  return out;
}

// Recorded input built step by step: a press is one step with the keys down and one without.
struct Input {
  std::vector<PlaybackStep> steps;
  // Returns the step in which the keys go down.
  int32_t Press(std::vector<uint8_t> keys) {
    steps.push_back({std::move(keys)});
    steps.push_back({});
    return static_cast<int32_t>(steps.size()) - 2;
  }
  void Idle(int32_t count) { steps.resize(steps.size() + count); }
  int32_t Next() const { return static_cast<int32_t>(steps.size()); }
};

// What a frame of a pause run leaves: the controller's pause state, the screenshot sprite and
// whether it exists, the player's presence, state and vertical speed, the level clock and the
// drift.
struct PauseRow {
  double pause = 0, dPause = 0, select = 0, imageS = 0, levelTime = 0, drift = 0;
  double action = 0, vsp = 0;
  bool spriteExists = false, player = false, options = false;
  double optionsLayer = -1, layer = -1, line = 0;
  std::vector<bool> sprites;  // which of the sprite indices 0 to 255 exist
};

class PauseTest : public GameTest {
 protected:
  void RunPause(const Input& in, int32_t frames) {
    Playback(in.steps);
    StartRoom("rm_screens");
    TraceBuiltins({"draw_text", "sprite_create_from_surface", "sprite_delete"});
    OnFrame([this](int32_t) {
      CInstance* c = Controller();
      PauseRow r;
      r.pause = Get(c, VAR_pause);
      r.dPause = Get(c, VAR_d_pause);
      r.select = Get(c, VAR_select);
      r.imageS = Get(c, VAR_image_s);
      r.levelTime = Get(c, VAR_level_time);
      r.drift = Global(VAR_drift);
      r.action = PlayerVar(VAR_action);
      r.vsp = PlayerVar(VAR_vsp);
      r.spriteExists = test::RegistryNumber("sprite_exists", {R(r.dPause)}) != 0;
      r.player = test::RegistryNumber("instance_exists", {R(OBJ_obj_player)}) != 0;
      r.options = test::RegistryNumber("instance_exists", {R(OBJ_obj_options)}) != 0;
      if (CInstance* o = First(OBJ_obj_options)) r.optionsLayer = gametest::Builtin(o, "layer");
      r.layer = gametest::Builtin(c, "layer");
      r.line = test::RegistryNumber("string_height", {RValue_String("I")});
      for (int32_t i = 0; i < 256; ++i)
        r.sprites.push_back(test::RegistryNumber("sprite_exists", {R(i)}) != 0);
      rows_.push_back(r);
      pending_.push_back(Run_PendingRoom());
    });
    ASSERT_EQ(Run(frames), 0) << Log();
  }
  std::vector<PauseRow> rows_;
  std::vector<int32_t> pending_;
};

// The start key freezes the level: the screenshot sprite, the player deactivated, sound 1, the
// level clock and the drift standing, the paused screen in place of the heads-up display; the
// start key in the menu brings it all back with sound 18 and frees the sprite.
TEST_F(PauseTest, TheStartKeyFreezesTheLevelBehindItsLastFrame) {
  Input in;
  in.Idle(kRest);
  const int32_t open = in.Press({kEscape});
  in.Idle(4);
  const int32_t close = in.Press({kEscape});
  in.Idle(1);
  RunPause(in, in.Next());
  ASSERT_TRUE(HasRows(Trace(), close + 1));
  ASSERT_TRUE(HasRows(rows_, close + 1));
  const auto& t = Trace();
  const PauseRow& before = rows_[open - 1];
  EXPECT_EQ(before.pause, 0);
  EXPECT_EQ(before.dPause, 11);
  EXPECT_EQ(Calls(t[open - 1], "draw_sprite", 69).size(), 7u) << "the hearts while playing";
  EXPECT_NE(Text(t[open - 1], "Score :0"), nullptr);
  EXPECT_EQ(Text(t[open - 1], kMenu), nullptr);

  EXPECT_EQ(t[open].sounds, std::vector<int32_t>{kOpen});
  EXPECT_EQ(Calls(t[open], "sprite_create_from_surface").size(), 1u);
  for (int32_t f = open; f < close; ++f) {
    SCOPED_TRACE(f);
    const PauseRow& r = rows_[f];
    EXPECT_EQ(r.pause, 1);
    EXPECT_EQ(r.dPause, rows_[open].dPause);
    EXPECT_TRUE(r.spriteExists);
    EXPECT_FALSE(r.player);
    EXPECT_EQ(r.levelTime, before.levelTime) << "the Step stops after its size adjustment";
    EXPECT_EQ(r.drift, before.drift);
    EXPECT_TRUE(Calls(t[f], "draw_sprite", 69).empty()) << "no hearts";
    EXPECT_EQ(Text(t[f], "Score :0"), nullptr);
    const DrawCall* menu = Text(t[f], kMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->args[0], 450);
    EXPECT_EQ(menu->args[1], 180);
    // The backdrop stretched over the GUI, then the screenshot tinted yellow at 0.7.
    const auto ext = Calls(t[f], "draw_sprite_ext");
    ASSERT_GE(ext.size(), 2u);
    EXPECT_EQ(ext[0].args, (std::vector<double>{0, 0, 0, 0, 650, 370, 0, 16777215, 1}));
    EXPECT_EQ(ext[1].args[0], r.dPause);
    EXPECT_EQ(ext[1].args[7], 65535);
    EXPECT_FLOAT_EQ(ext[1].args[8], 0.7f);
  }
  EXPECT_GT(rows_[open].dPause, 11) << "a sprite made at run time";

  const PauseRow& after = rows_[close];
  EXPECT_EQ(t[close].sounds, std::vector<int32_t>{kBack});
  EXPECT_EQ(after.pause, 0);
  EXPECT_EQ(after.dPause, 0);
  EXPECT_TRUE(after.player);
  EXPECT_EQ(after.levelTime, before.levelTime + 1);
  EXPECT_EQ(after.drift, before.drift + 0.25);
  const auto deleted = Calls(t[close], "sprite_delete");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].args[0], rows_[open].dPause);
  EXPECT_EQ(after.sprites, rows_[open - 1].sprites) << "the screenshot is gone";
  EXPECT_EQ(Calls(t[close], "draw_sprite", 69).size(), 7u);
}

// The menu: up on Resume wraps to Quit game, up and down together keep the cursor with two
// move sounds, Options opens the options screen on the controller's layer and nothing of the
// pause is drawn while it is open; the cursor stays on Options after it closes and when the
// next pause opens; Quit game ends the game (pending room -100).
TEST_F(PauseTest, TheMenuMovesOpensOptionsKeepsItsPlaceAndQuits) {
  Input in;
  in.Idle(kRest);
  const int32_t open = in.Press({kEscape});
  const int32_t up = in.Press({kUp});
  const int32_t upDown = in.Press({kUp, kDown});
  const int32_t down = in.Press({kDown});
  in.Press({kDown});
  const int32_t options = in.Press({kZ});
  in.Idle(3);
  const int32_t leave = in.Press({kX});
  const int32_t close = in.Press({kEscape});
  const int32_t reopen = in.Press({kEscape});
  in.Press({kDown});
  const int32_t quit = in.Press({kZ});
  RunPause(in, in.Next());
  ASSERT_TRUE(HasRows(Trace(), quit));
  ASSERT_TRUE(HasRows(rows_, quit));
  const auto& t = Trace();
  EXPECT_EQ(rows_[open].select, 0);
  EXPECT_EQ(rows_[up].select, 2) << "up on Resume";
  EXPECT_EQ(Count(t[up].sounds, kCursor), 1);
  EXPECT_EQ(rows_[upDown].select, 2);
  EXPECT_EQ(Count(t[upDown].sounds, kCursor), 2);
  EXPECT_EQ(rows_[down].select, 0) << "down on Quit game";

  EXPECT_EQ(rows_[options].select, 1);
  EXPECT_TRUE(rows_[options].options);
  EXPECT_EQ(rows_[options].optionsLayer, rows_[options].layer);
  EXPECT_EQ(Count(t[options].sounds, kBack), 1);
  for (int32_t f = options; f < leave; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(rows_[f].pause, 1);
    EXPECT_EQ(Text(t[f], kMenu), nullptr);
    EXPECT_TRUE(Calls(t[f], "draw_sprite", 36).empty()) << "no cursor";
    EXPECT_TRUE(Calls(t[f], "draw_sprite", 69).empty()) << "no hearts";
    if (f > options) {
      EXPECT_EQ(rows_[f].imageS, rows_[options].imageS);
    }
  }
  EXPECT_FALSE(rows_[leave].options);
  EXPECT_EQ(rows_[leave].pause, 1);
  EXPECT_EQ(rows_[leave + 1].select, 1) << "the cursor stays on Options";
  ASSERT_NE(Text(t[leave + 1], kMenu), nullptr);

  EXPECT_EQ(rows_[close].pause, 0);
  EXPECT_EQ(rows_[reopen].pause, 1);
  EXPECT_EQ(rows_[reopen].select, 1) << "the next pause opens on Options";
  // The cursor stands on the Options line: one line of the font below the first.
  const double line = rows_[reopen].line;
  ASSERT_GT(line, 0);
  const auto cursor = Calls(t[reopen], "draw_sprite", 36);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_EQ(cursor[0].args[2], 380);
  EXPECT_EQ(cursor[0].args[3], 180 + line);

  ASSERT_EQ(rows_.size(), static_cast<size_t>(quit)) << "the game ends in the quitting step";
  EXPECT_EQ(rows_[quit - 1].select, 2);
  EXPECT_EQ(Run_PendingRoom(), -100) << "Quit game ends the game";
}

// Start and confirm in one step: while playing on Resume the level pauses and resumes in that
// step (sound 1 twice, the sprite made and freed); in the menu the start key closes the pause
// with sound 18 and the menu does not act.
TEST_F(PauseTest, StartAndConfirmInOneStep) {
  Input in;
  in.Idle(kRest);
  const int32_t both = in.Press({kEscape, kZ});
  const int32_t open = in.Press({kEscape});
  const int32_t inMenu = in.Press({kEscape, kZ});
  in.Idle(1);
  RunPause(in, in.Next());
  ASSERT_TRUE(HasRows(Trace(), inMenu + 1));
  ASSERT_TRUE(HasRows(rows_, inMenu + 1));
  const auto& t = Trace();
  EXPECT_EQ(Count(t[both].sounds, kOpen), 2);
  EXPECT_EQ(rows_[both].pause, 0);
  EXPECT_EQ(rows_[both].dPause, 0);
  EXPECT_TRUE(rows_[both].player);
  ASSERT_EQ(Calls(t[both], "sprite_create_from_surface").size(), 1u);
  const auto deleted = Calls(t[both], "sprite_delete");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_GT(deleted[0].args[0], 11);
  EXPECT_EQ(rows_[both].sprites, rows_[both - 1].sprites) << "the screenshot is gone";

  EXPECT_EQ(rows_[open].pause, 1);
  EXPECT_EQ(Count(t[inMenu].sounds, kBack), 1);
  EXPECT_EQ(Count(t[inMenu].sounds, kOpen), 0) << "the menu does not act";
  EXPECT_EQ(rows_[inMenu].pause, 0);
  EXPECT_TRUE(rows_[inMenu].player);
}

// Accept is also the jump key: the press that chooses "Resume" wakes the player without making
// it jump in that step (no jump, no jump sound); the next press jumps.
TEST_F(PauseTest, ResumingWithAcceptDoesNotJump) {
  Input in;
  in.Idle(kRest);
  in.Press({kEscape});
  const int32_t resume = in.Press({kZ});
  const int32_t jump = in.Press({kZ});
  RunPause(in, in.Next());
  ASSERT_TRUE(HasRows(Trace(), jump + 1));
  ASSERT_TRUE(HasRows(rows_, jump + 1));
  const auto& t = Trace();
  EXPECT_EQ(rows_[resume - 1].pause, 1);
  EXPECT_EQ(rows_[resume].pause, 0);
  EXPECT_TRUE(rows_[resume].player);
  EXPECT_EQ(Count(t[resume].sounds, kOpen), 1) << "resumed";
  EXPECT_EQ(Count(t[resume].sounds, kJump), 0);
  EXPECT_EQ(rows_[resume].action, 0);
  EXPECT_EQ(rows_[resume].vsp, 0);
  EXPECT_EQ(Count(t[jump].sounds, kJump), 1);
  EXPECT_EQ(rows_[jump].action, 1);
}

using HudTest = GameTest;

// Hearts per whole hit point 16 px apart from x 10, the coin count right of the doubled gold
// icon, the score line centred at (score_x, score_y).
TEST_F(HudTest, HeartsCoinsAndScore) {
  StartRoom("rm_screens");
  TraceBuiltins({"draw_text"});
  const struct {
    double hp, gold, score;
    std::vector<double> heartXs;
    std::string scoreText;
  } cases[] = {
      {7, 12, 1500, {10, 26, 42, 58, 74, 90, 106}, "Score :1500"},
      {3.5, 0, 250, {10, 26, 42}, "Score :250"},
      {0, 560, 0, {}, "Score :0"},
      {-1, 3, 300, {}, "Score :300"},
  };
  OnFrame([&](int32_t frame) {
    const int32_t k = frame - kRest;
    if (k < 0 || k >= static_cast<int32_t>(std::size(cases))) return;
    SetGlobal(VAR_hp, cases[k].hp);
    SetPlayer(VAR_gold, cases[k].gold);
    SetScore(cases[k].score);
  });
  ASSERT_EQ(Run(kRest + static_cast<int32_t>(std::size(cases)) + 1), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), kRest + std::size(cases) + 1));
  // 560 and two widths of the gold icon (9 px).
  const double coinX = 578;
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    const TraceRow& row = Trace()[kRest + k + 1];
    std::vector<double> xs;
    for (const DrawCall& d : Calls(row, "draw_sprite", 69)) {
      xs.push_back(d.args[2]);
      EXPECT_EQ(d.args[3], 10);
    }
    EXPECT_EQ(xs, cases[k].heartXs);
    const auto icon = Calls(row, "draw_sprite_ext", 23);
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].args, (std::vector<double>{23, 0, 560, 338, 2, 2, 0, 16777215, 1}));
    char gold[16];
    std::snprintf(gold, sizeof gold, "%g", cases[k].gold);
    EXPECT_EQ(TextsAt(row, coinX, 330), std::vector<std::string>{gold});
    EXPECT_EQ(TextsAt(row, 520, 12), std::vector<std::string>{cases[k].scoreText});
  }
}

// Values of one tally step (index 0 is the step before the tally starts).
struct TallyRow {
  double frame = 0, score = 0, savedScore = 0, killedScore = 0, goldScore = 0, levelCount = 0;
  double saved = 0, killed = 0, gold = 0, fade = 0;
  int32_t pending = -1;
};

class TallyTest : public GameStateTest {
 protected:
  // Lets the player land, then starts the tally with these counters at this level count and
  // runs `steps` of it.
  void RunTally(double saved, double killed, double gold, double levelCount, int32_t steps,
                std::function<void(int32_t)> each = nullptr) {
    StartRoom("rm_screens");
    TraceBuiltins({"draw_text"});
    OnFrame([=, this](int32_t frame) {
      if (frame < kRest) return;
      if (frame == kRest) {
        SetPlayer(VAR_saved, saved);
        SetPlayer(VAR_killed, killed);
        SetPlayer(VAR_gold, gold);
        SetGlobal(VAR_level_count, levelCount);
        SetScore(0);
        SetC(VAR_level_play_next, 1);
      }
      TallyRow r;
      r.frame = C(VAR_frame);
      r.score = Score();
      r.savedScore = C(VAR_saved_score);
      r.killedScore = C(VAR_killed_score);
      r.goldScore = C(VAR_gold_score);
      r.levelCount = Global(VAR_level_count);
      r.saved = PlayerVar(VAR_saved);
      r.killed = PlayerVar(VAR_killed);
      r.gold = PlayerVar(VAR_gold);
      r.fade = C(VAR_fade);
      r.pending = Run_PendingRoom();
      rows_.push_back(r);
      if (each) each(frame - kRest);
    });
    ASSERT_EQ(Run(kRest + steps + 1), 0) << Log();
  }
  // The trace row of tally step s.
  const TraceRow& Step(int32_t s) const { return Trace()[kRest + s]; }
  std::vector<TallyRow> rows_;
};

// The whole rhythm: with nothing to count the next level is requested on the tally's 316th
// step, when level_count rises (once); two rescues and a kill at level 0 make 6000 and 1000,
// poured in 60 steps (200 a step for 10, then 100), which puts the end 59 steps later.
TEST_F(TallyTest, TheTallyCountsPoursAndRequestsTheNextLevel) {
  const struct {
    double saved, killed;
    double savedPeak, killedPeak;
    std::vector<double> pour;  // the score's rises, step by step
    int32_t end;
  } cases[] = {
      {0, 0, 0, 0, {}, 316},
      {2, 1, 6000, 1000, {}, 316 + 59},
  };
  std::vector<double> pour2(10, 200);
  pour2.resize(60, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    rows_.clear();
    RunTally(c.saved, c.killed, 0, 0, c.end);
    ASSERT_EQ(rows_.size(), static_cast<size_t>(c.end + 1));
    ASSERT_TRUE(HasRows(Trace(), kRest + c.end + 1));
    double savedPeak = 0, killedPeak = 0;
    std::vector<double> rises;
    for (int32_t s = 1; s <= c.end; ++s) {
      savedPeak = std::max(savedPeak, rows_[s].savedScore);
      killedPeak = std::max(killedPeak, rows_[s].killedScore);
      if (rows_[s].score != rows_[s - 1].score)
        rises.push_back(rows_[s].score - rows_[s - 1].score);
    }
    EXPECT_EQ(savedPeak, c.savedPeak);
    EXPECT_EQ(killedPeak, c.killedPeak);
    EXPECT_EQ(rises, c.saved > 0 ? pour2 : std::vector<double>{});
    EXPECT_EQ(rows_[c.end - 1].pending, -1);
    EXPECT_EQ(rows_[c.end - 1].levelCount, 0);
    EXPECT_NE(rows_[c.end].pending, -1) << "the next level is requested";
    EXPECT_EQ(rows_[c.end].levelCount, 1);
    EXPECT_EQ(rows_[c.end].savedScore + rows_[c.end].killedScore, 0);
    // Nothing to count: the first pour step (frame 180, tally step 179) ticks on a score of 0
    // and plays the end of the pour.
    if (c.saved == 0) {
      EXPECT_EQ(Step(179).sounds, (std::vector<int32_t>{kTick, kPoured}));
    }
  }
}

// The unit values by level count: a rescue and a kill counted in one step (one tick, not two,
// and the tick shorter than the 10 steps between counts); the coin count of the display lags the
// tally's by the one coin counted in that step.
TEST_F(TallyTest, UnitValuesFollowTheLevelCount) {
  const struct {
    double count, killed, saved;
  } cases[] = {{0, 1000, 3000},  {10, 1000, 3000}, {11, 1500, 3200}, {20, 1500, 3200},
               {21, 2000, 3500}, {30, 2000, 3500}, {50, 3000, 3800}, {51, 5000, 4000}};
  const int32_t first = 100;  // tally steps apart from its own rhythm: each case sets frame 60
  double tick = -1;
  RunTally(0, 0, 0, 0, first + static_cast<int32_t>(std::size(cases)), [&](int32_t s) {
    if (s == 0) tick = test::RegistryNumber("audio_sound_length", {R(kTick)});
    const int32_t k = s - first;
    if (k < 0 || k >= static_cast<int32_t>(std::size(cases))) return;
    SetGlobal(VAR_level_count, cases[k].count);
    SetC(VAR_frame, 60);
    SetC(VAR_saved_score, 0);
    SetC(VAR_killed_score, 0);
    SetPlayer(VAR_saved, 1);
    SetPlayer(VAR_killed, 1);
    SetPlayer(VAR_gold, 5);
  });
  ASSERT_TRUE(HasRows(rows_, first + std::size(cases) + 1));
  ASSERT_TRUE(HasRows(Trace(), kRest + first + std::size(cases) + 1));
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].count);
    const TallyRow& r = rows_[first + k + 1];
    EXPECT_EQ(r.savedScore, cases[k].saved);
    EXPECT_EQ(r.killedScore, cases[k].killed);
    EXPECT_EQ(r.gold, 4);
  }
  const TraceRow& row = Step(first + 1);
  EXPECT_EQ(Count(row.sounds, kTick), 1);
  // The tick ends well before the next one, 10 steps later.
  EXPECT_GT(tick, 0);
  EXPECT_LT(tick, 10.0 / 60);
  EXPECT_EQ(TextsAt(row, 578, 330), std::vector<std::string>{"5"}) << "the display's coins";
  bool tallyCoins = false;
  for (const DrawCall& d : Calls(row, "draw_text"))
    tallyCoins = tallyCoins || (d.args[1] == 140 && d.args[0] > 154 && d.texts[0] == "4");
  EXPECT_TRUE(tallyCoins) << "the tally's coins";
}

// At most 12 rescues are counted; the 3 left stay on screen as icons and are never scored. Of
// 70 coins 60 are counted.
TEST_F(TallyTest, CountsStopAtTheEndOfTheCount) {
  RunTally(15, 0, 70, 0, 185);
  ASSERT_TRUE(HasRows(rows_, 186));
  ASSERT_TRUE(HasRows(Trace(), kRest + 186));
  const TallyRow& r = rows_[185];
  EXPECT_EQ(r.saved, 3);
  EXPECT_EQ(r.gold, 10);
  EXPECT_EQ(rows_[178].savedScore, 12 * 3000);
  EXPECT_EQ(rows_[178].goldScore, 60 * 100);
  EXPECT_EQ(Calls(Step(185), "draw_sprite", 41).size(), 3u);
}

// A pause during the count freezes the tally (frame, counters, rows) and hides it, while the
// fade keeps easing.
TEST_F(TallyTest, APauseFreezesTheCountWhileTheOverlaysEase) {
  Input in;
  in.Idle(kRest + 80);
  const int32_t open = in.Press({kEscape});
  in.Idle(8);
  const int32_t close = in.Press({kEscape});
  in.Idle(2);
  Playback(in.steps);
  RunTally(12, 0, 0, 0, close - kRest + 2, [&](int32_t s) {
    if (s == open - kRest - 1) SetC(VAR_fade_to, 1);
  });
  const int32_t p = open - kRest, q = close - kRest;
  ASSERT_TRUE(HasRows(rows_, q + 1));
  ASSERT_TRUE(HasRows(Trace(), kRest + q + 1));
  const TallyRow& before = rows_[p - 1];
  for (int32_t s = p; s < q; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(rows_[s].frame, before.frame);
    EXPECT_EQ(rows_[s].savedScore, before.savedScore);
    EXPECT_EQ(Text(Step(s), "Gold \nSaved\nSlayed"), nullptr);
    EXPECT_NEAR(rows_[s].fade, 0.05 * (s - p + 1), 1e-9);
  }
  EXPECT_NE(Text(Step(p - 1), "Gold \nSaved\nSlayed"), nullptr);
  EXPECT_EQ(rows_[q].frame, before.frame + 1);
}

using OverlayTest = GameTest;

// The three overlays from the level's start: the fade to 2.5 is opaque black from its 20th step,
// the letterbox bars (which the player sends to 0) retract from 0.5 in 10 steps to just off
// screen, the opening flash of 1.5 stays white for 20 steps and is clear after 60.
TEST_F(OverlayTest, FadeLetterboxAndFlashEase) {
  StartRoom("rm_screens");
  // Once the player has walked in it holds slide_to at 0; the test starts the three again.
  const int32_t start = 2 * kRest;
  double slideTo = -1;
  OnFrame([&](int32_t frame) {
    if (frame != start) return;
    slideTo = C(VAR_slide_to);
    SetC(VAR_slide, 0.5);
    SetC(VAR_fade_to, 2.5);
    SetC(VAR_flash, 1.5);
  });
  ASSERT_EQ(Run(start + 61), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), start + 61));
  ASSERT_EQ(slideTo, 0);
  // The overlays' rectangles of step s (from 1): fade, top bar, bottom bar, flash.
  auto rects = [&](int32_t s) {
    auto r = Calls(Trace()[start + s], "draw_rectangle");
    EXPECT_GE(r.size(), 4u);
    return std::vector<DrawCall>(r.end() - 4, r.end());
  };
  for (int32_t s : {1, 19, 20, 50}) {
    SCOPED_TRACE(s);
    const DrawCall fade = rects(s)[0];
    EXPECT_EQ(fade.args, (std::vector<double>{0, 0, 640, 360, 0}));
    EXPECT_EQ(fade.colour, 0);
    EXPECT_NEAR(fade.alpha, std::min(1.0, 0.05 * s), 1.0 / 255);
  }
  EXPECT_LT(rects(19)[0].alpha, 1);
  EXPECT_EQ(rects(20)[0].alpha, 1);
  const struct {
    int32_t step;
    double bar;
  } bars[] = {{1, 45}, {9, 5}, {10, 0}, {30, 0}};
  for (const auto& b : bars) {
    SCOPED_TRACE(b.step);
    const auto r = rects(b.step);
    EXPECT_NEAR(r[1].args[1], b.bar, 1e-4);
    EXPECT_EQ(r[1].args[3], -10);
    EXPECT_EQ(r[2].args[1], 370);
    EXPECT_NEAR(r[2].args[3], 360 - b.bar, 1e-4);
    EXPECT_EQ(r[1].colour, 0);
    EXPECT_EQ(r[1].alpha, 1);
  }
  for (int32_t s : {1, 20})
    EXPECT_EQ(rects(s)[3].alpha, 1) << s;
  EXPECT_LT(rects(21)[3].alpha, 1);
  EXPECT_EQ(rects(60)[3].alpha, 0);
  EXPECT_EQ(rects(60)[3].colour, 16777215);
  // The overlays end on white at alpha 1.
  const auto& draws = Trace()[start + 60].draws;
  size_t flash = draws.size();
  for (size_t i = 0; i < draws.size(); ++i)
    if (draws[i].name == "draw_rectangle") flash = i;
  ASSERT_LT(flash + 2, draws.size());
  EXPECT_EQ(draws[flash + 1].name, "draw_set_colour");
  EXPECT_EQ(draws[flash + 1].args[0], 16777215);
  EXPECT_EQ(draws[flash + 2].name, "draw_set_alpha");
  EXPECT_EQ(draws[flash + 2].args[0], 1);
}

using ParallaxTest = GameTest;

// The scroll by step, the camera held still (cam_lock) so that hsp stays as set: minus hsp, a
// further 12 in the exit run with a still camera (within the epsilon), no drift while paused;
// the layers drawn at their shares; both globals carried into the next level room.
TEST_F(ParallaxTest, TheLayersScrollDriftAndCarryIntoTheNextRoom) {
  StartRoom("rm_screens");
  TraceBuiltins({"draw_sprite_tiled"});
  const struct {
    double hsp, exitRun, pause, parallax, drift;
  } cases[] = {
      {3, 0, 0, -3, 0.25},  {-2, 0, 0, 2, 0.25},
      {0, 1, 0, -12, 0.25}, {0.000005, 1, 0, -12.000005, 0.25},
      {3, 1, 0, -3, 0.25},  {3, 0, 1, -3, 0},
  };
  const int32_t n = static_cast<int32_t>(std::size(cases));
  std::vector<double> parallax, drift, cx, cy, room;
  int32_t nextRoom = -1;
  OnFrame([&](int32_t frame) {
    parallax.push_back(Global(VAR_parallax));
    drift.push_back(Global(VAR_drift));
    cx.push_back(Controller()->x);
    cy.push_back(Controller()->y);
    room.push_back(gametest::Builtin(Controller(), "room"));
    const int32_t k = frame - kRest;
    if (k < 0) return;
    if (k < n) {
      SetC(VAR_cam_lock, 1000);
      SetC(VAR_hsp, cases[k].hsp);
      SetC(VAR_level_play_next, cases[k].exitRun);
      SetC(VAR_pause, cases[k].pause);
    } else if (k == n) {
      nextRoom =
          static_cast<int32_t>(test::RegistryNumber("asset_get_index", {RValue_String("rm_flat")}));
      test::RegistryCall("room_goto", {R(nextRoom)});
    }
  });
  ASSERT_EQ(Run(kRest + n + 2), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), kRest + n + 2));
  for (int32_t k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    const int32_t f = kRest + k + 1;
    EXPECT_NEAR(parallax[f] - parallax[f - 1], cases[k].parallax, 1e-9);
    EXPECT_EQ(drift[f] - drift[f - 1], cases[k].drift);
  }
  // The layers of a frame: the backdrop on the view's centre, then far, middle and near.
  const int32_t f = kRest + 1;
  const auto sky = Calls(Trace()[f], "draw_sprite", 61);
  ASSERT_EQ(sky.size(), 1u);
  EXPECT_EQ(sky[0].args[2], float(cx[f]));
  EXPECT_EQ(sky[0].args[3], float(cy[f]));
  const auto tiles = Calls(Trace()[f], "draw_sprite_tiled");
  ASSERT_EQ(tiles.size(), 3u);
  const double p = parallax[f], d = drift[f];
  const double want[3][3] = {{34, cx[f] + p * 0.1 + d, cy[f] + d},
                             {9, cx[f] + p * 0.2, cy[f] + d * 0.75},
                             {50, cx[f] + p * 0.3, cy[f] + d * 0.5}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tiles[i].args[0], want[i][0]);
    EXPECT_NEAR(tiles[i].args[2], want[i][1], 1e-9);
    EXPECT_NEAR(tiles[i].args[3], want[i][2], 1e-9);
  }
  // The next room's controller goes on from where this one left the globals.
  const int32_t g = kRest + n + 1;
  ASSERT_EQ(room[g], nextRoom);
  EXPECT_EQ(parallax[g], parallax[g - 1]);
  EXPECT_EQ(drift[g], drift[g - 1] + 0.25);
  const auto far = Calls(Trace()[g], "draw_sprite_tiled", 34);
  ASSERT_EQ(far.size(), 1u);
  EXPECT_NEAR(far[0].args[2], cx[g] + parallax[g] * 0.1 + drift[g], 1e-9);
}

using LevelScreensTest = GameTest;

// Golden frames through the level camera: the fixture level at rest (backdrop, parallax layers,
// heads-up display, letterbox bars part-way out), and its paused screen three steps after the
// start key.
TEST_F(LevelScreensTest, TheLevelAndItsPausedScreenAsGoldenFrames) {
  Input in;
  in.Idle(40);
  const int32_t open = in.Press({kEscape});
  in.Idle(2);
  Playback(in.steps);
  StartRoom("rm_screens");
  LevelCameraFrames();
  ReadFrames();
  OnFrame([open](int32_t frame) {
    if (frame == 0) {
      SetGlobal(VAR_hp, 5);
      SetPlayer(VAR_gold, 12);
      SetScore(1500);
    }
    // Thin bars (10 px, clear of the hearts) in the golden frame.
    if (frame == open - 3) SetC(VAR_slide, 0.2);
  });
  ASSERT_EQ(Run(open + 3), 0) << Log();
  ASSERT_TRUE(HasRows(Frames(), open + 3));
  ExpectGoldenFrame(Frames()[open - 1], "screens_level");
  ExpectGoldenFrame(Frames()[open + 2], "screens_paused");
}

// Golden frames of a level room's hazards through the level camera: at the start of the first
// level, the pit behind the player, open down to the abyss drawn at its bottom; then, with the
// player moved on along the floor, the thorns on the way to the exit. The spawner's monster is put
// to sleep so that only the room shows.
TEST_F(LevelScreensTest, APitAndThornsOfALevelRoomAsGoldenFrames) {
  constexpr int32_t kPit = 45, kMove = 50, kThorns = 110;
  StartRoom("rm_meadow");
  LevelCameraFrames();
  ReadFrames();
  OnFrame([](int32_t frame) {
    if (frame == 0) test::RegistryCall("instance_deactivate_object", {R(OBJ_obj_enemy)});
    if (frame == kMove) First(OBJ_obj_player)->x = 25 * 32 + 16;
  });
  ASSERT_EQ(Run(kThorns + 1), 0) << Log();
  ASSERT_TRUE(HasRows(Frames(), kThorns + 1));
  ExpectGoldenFrame(Frames()[kPit], "level_pit");
  ExpectGoldenFrame(Frames()[kThorns], "level_thorns");
}

// The start of the deep pit's level as a golden frame through the level camera: the view sinks
// no lower than the room's bottom edge, where the fall line lies, so a room of its map's size
// shows the floor and the abyss at the bottom of the picture, with no sky under them.
TEST_F(LevelScreensTest, TheDeepPitStartsWithItsFloorAtTheBottomOfTheView) {
  constexpr int32_t kStart = 60;
  StartRoom("rm_pit");
  LevelCameraFrames();
  ReadFrames();
  OnFrame([](int32_t frame) {
    if (frame == 0) test::RegistryCall("instance_deactivate_object", {R(OBJ_obj_enemy)});
  });
  ASSERT_EQ(Run(kStart + 1), 0) << Log();
  ASSERT_TRUE(HasRows(Frames(), kStart + 1));
  ExpectGoldenFrame(Frames()[kStart], "pit_start");
}

}  // namespace

}  // namespace level_screens_test
