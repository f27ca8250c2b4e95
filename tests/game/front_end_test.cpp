// The title menu and the options screen driven by recorded keyboard input: the real runner
// in-process on the game's data, the title room as the game starts it (obj_login's Game Start,
// then obj_menu), or an options screen made in an empty room; each step's keys come from a
// playback file.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <filesystem>

#include "game_harness.h"
#include "platform/pads.h"
#include "runtime/builtin_vars.h"
#include "runtime/function.h"
#include "script_kit.h"
#include "sound/sound.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace front_end_test {

namespace {

using gametest::GameTest;
using gametest::HasRows;
using gametest::Global;
using gametest::SetGlobal;
using gametest::Count;
using gametest::TraceRow;
using inputtest::PlaybackStep;
using namespace tarnwick;

constexpr uint8_t kZ = 90, kX = 88, kC = 67, kW = 87, kK = 75, kUp = 38, kDown = 40, kLeft = 37,
                  kRight = 39;
constexpr int32_t kCursor = 22, kConfirm = 1, kBack = 18;

double Key(int32_t entry) {
  return RValue_ToReal(kit::GlobalElement(VAR_key_input, entry));
}
double Builtin(CInstance* self, const char* name) {
  RValue out;
  Variable_GetBuiltIn(self, Variable_FindBuiltin(name), ARRAY_INDEX_NONE, &out);
  return RValue_ToReal(out);
}
double Own(CInstance* self, int32_t id) {
  return RValue_ToReal(compiled::Get(self, id));
}
std::string OwnText(CInstance* self, int32_t id) {
  return RValue_StringOrEmpty(compiled::Get(self, id));
}

RValue CallBuiltin(const char* name, std::vector<RValue> args) {
  return test::RegistryCall(name, std::move(args));
}

// The menus' sounds play once their audio groups are in: Game Start starts loading them on the
// loader thread (the options screen's own tests start them here); this waits until both are.
void AwaitAudioGroups(bool start) {
  for (int32_t group : {2, 1}) {
    if (start) CallBuiltin("audio_group_load", {RValue_Real(group)});
    // The frame's audio update marks a group loaded once its thread is done; between frames
    // the test runs that update itself.
    for (int32_t i = 0; i < 2000; ++i) {
      AudioGroups_Tick();
      if (RValue_ToBool(CallBuiltin("audio_group_is_loaded", {RValue_Real(group)}))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(RValue_ToBool(CallBuiltin("audio_group_is_loaded", {RValue_Real(group)})))
        << group;
  }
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
  int32_t Hold(std::vector<uint8_t> keys, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      steps.push_back({keys});
    steps.push_back({});
    return static_cast<int32_t>(steps.size()) - count - 1;
  }
  void Idle(int32_t count) { steps.resize(steps.size() + count); }
  int32_t Next() const { return static_cast<int32_t>(steps.size()); }
};

// The title as the game reaches it: the settings applied by obj_login's Game Start, which the
// game performs in its first room (the account prompt's), here on an instance of its own placed
// first in the title, which the tests start in.
void WithGameStart(builder::GameDataBuilder& b) {
  builder::ObjectDef o;
  o.name = "obj_test_game_start";
  o.visible = false;
  o.events.push_back({7, 2, CODE_tkl_Object_obj_login_Other_2});
  const auto object = static_cast<int32_t>(b.objects.size());
  b.objects.push_back(o);
  auto title = std::find_if(b.rooms.begin(), b.rooms.end(),
                            [](const builder::RoomDef& r) { return r.name == "rm_title"; });
  ASSERT_NE(title, b.rooms.end());
  ASSERT_FALSE(title->layers.empty());
  builder::RoomInstanceDef i;
  i.object = object;
  i.id = ++b.header.last_instance_id;
  title->instances.insert(title->instances.begin(), i);
  title->layers.front().instance_ids.insert(title->layers.front().instance_ids.begin(), i.id);
}

using TitleTest = GameTest;

// The fade in, the marker's moves and New Game: the Step after the 21st Draw GUI that follows
// the confirming step asks for room 14; the run's values are reset in the confirming step.
TEST_F(TitleTest, TheMenuFadesInMovesItsMarkerAndStartsANewGame) {
  Input in;
  in.Idle(20);
  const int32_t up = in.Press({kUp});
  const int32_t upDown = in.Press({kUp, kDown});
  const int32_t b = in.Press({kX});
  const int32_t down = in.Press({kDown});
  const int32_t confirm = in.Press({kZ});
  Playback(in.steps);
  StartRoom("rm_title");
  Watch(OBJ_obj_menu, VAR_fade);
  Watch(OBJ_obj_menu, VAR_select);
  std::vector<double> room;
  struct RunValues {
    double score = -1, hp = -1, levelCount = -1, bgm = -1;
  } atConfirm;
  OnFrame([&](int32_t frame) {
    room.push_back(Builtin(nullptr, "room"));
    if (frame == 0) {
      AwaitAudioGroups(false);
      SetGlobal(VAR_hp, 3);
      SetGlobal(VAR_level_count, 4);
      SetGlobal(VAR_bgm, 0);
      compiled::SetBuiltin(First(OBJ_obj_menu), SLOT_BV_score, RValue_Real(250));
    }
    if (frame == confirm)
      atConfirm = {Builtin(First(OBJ_obj_menu), "score"), Global(VAR_hp), Global(VAR_level_count),
                   Global(VAR_bgm)};
  });
  const int32_t roomFrame = confirm + 21;
  ASSERT_EQ(Run(roomFrame + 3, WithGameStart), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), roomFrame));
  const auto& t = Trace();
  auto fade = [&](int32_t f) { return t[f].values.at(0).real; };
  auto select = [&](int32_t f) { return t[f].values.at(1).real; };
  for (int32_t f = 0; f < 20; ++f)
    EXPECT_NEAR(fade(f), 1 - 0.05 * (f + 1), 1e-9) << f;
  EXPECT_NEAR(fade(up - 1), 0, 1e-9);
  EXPECT_EQ(select(up), 2) << "up on New Game wraps to Quit Game";
  EXPECT_EQ(Count(t[up].sounds, kCursor), 1);
  EXPECT_EQ(select(upDown), 2);
  EXPECT_EQ(Count(t[upDown].sounds, kCursor), 2);
  EXPECT_EQ(select(b), 2);
  EXPECT_EQ(t[b].sounds, std::vector<int32_t>{});
  EXPECT_EQ(select(down), 0);
  EXPECT_EQ(t[confirm].sounds, std::vector<int32_t>{kConfirm});
  EXPECT_EQ(atConfirm.score, 0);
  EXPECT_EQ(atConfirm.hp, 7);
  EXPECT_EQ(atConfirm.levelCount, 0);
  EXPECT_EQ(atConfirm.bgm, 12);
  const auto first14 = std::find(room.begin(), room.end(), 14.0);
  ASSERT_NE(first14, room.end());
  const int32_t last11 = static_cast<int32_t>(first14 - room.begin()) - 1;
  EXPECT_EQ(last11, roomFrame - 1) << "the Step after the 21st Draw GUI asks for room 14";
  EXPECT_NEAR(fade(roomFrame - 1), 1.05, 1e-9);
  EXPECT_NEAR(fade(roomFrame - 2), 1.0, 1e-9);
  EXPECT_EQ(room[last11], 11);
}

// Options opens the options screen at the menu's place on its layer; the menu takes no input
// while it exists and its marker stays on Options; backing out writes the settings file.
// Quit Game ends the game without a sound.
TEST_F(TitleTest, OptionsOpensOverTheMenuAndQuitEndsTheGame) {
  Input in;
  in.Idle(20);
  in.Press({kDown});
  const int32_t open = in.Press({kZ});
  const int32_t ignored = in.Press({kDown});
  const int32_t close = in.Press({kX});
  in.Idle(1);
  const int32_t quitSelect = in.Press({kDown});
  const int32_t quit = in.Press({kZ});
  Playback(in.steps);
  StartRoom("rm_title");
  Watch(OBJ_obj_menu, VAR_select);
  bool placed = false;
  OnFrame([&](int32_t frame) {
    if (frame == 0) AwaitAudioGroups(false);
    if (frame != open) return;
    CInstance* menu = First(OBJ_obj_menu);
    CInstance* options = First(OBJ_obj_options);
    ASSERT_NE(options, nullptr);
    placed = options->x == menu->x && options->y == menu->y &&
             Builtin(options, "layer") == Builtin(menu, "layer");
  });
  ASSERT_EQ(Run(quit + 10, WithGameStart), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), quitSelect + 1));
  const auto& t = Trace();
  EXPECT_TRUE(placed);
  EXPECT_EQ(t[open].sounds, std::vector<int32_t>{kConfirm});
  for (int32_t f = open; f <= close; ++f)
    EXPECT_EQ(t[f].values.at(0).real, 1) << f;
  EXPECT_EQ(Count(t[ignored].sounds, kCursor), 1) << "the options screen's own highlight moves";
  EXPECT_EQ(t[close].sounds, std::vector<int32_t>{kBack});
  EXPECT_TRUE(std::filesystem::exists(SaveFile("OPTIONS.sav")));
  EXPECT_EQ(t[quitSelect].values.at(0).real, 2);
  ASSERT_LE(t.size(), static_cast<size_t>(quit + 1)) << "the game ends in the quitting step";
  for (size_t f = quitSelect + 1; f < t.size(); ++f)
    EXPECT_EQ(t[f].sounds, std::vector<int32_t>{}) << f;
}

// The display height the options screen reads, set by the test.
double g_displayHeight = 1080;
void FakeDisplayHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, g_displayHeight);
}

class OptionsTest : public GameTest {
 protected:
  // Runs `in` on an options screen made in an empty room before the first step; `each` runs
  // after every frame with the screen (null once it is gone).
  int RunOptions(const Input& in, const std::function<void(int32_t, CInstance*)>& each) {
    Playback(in.steps);
    StartRoom("rm_empty");
    OnFrame([&](int32_t frame) {
      if (frame == 0) {
        AwaitAudioGroups(true);
        Function_Replace("display_get_height", FakeDisplayHeight);
        Create(OBJ_obj_options, 320, 180);
      }
      each(frame, First(OBJ_obj_options));
    });
    return Run(in.Next() + 1);
  }
};

// The largest window scale follows the display's height: the largest m whose 360 m rows fit on
// the display (at least 1, at most 8); right presses on Screen Size from 1 stop there.
TEST_F(OptionsTest, TheLargestScaleFollowsTheDisplayHeight) {
  const struct {
    double height, largest;
  } cases[] = {{300, 1},  {360, 1},  {720, 2},  {800, 2},  {1080, 3},
               {1200, 3}, {1440, 4}, {2160, 6}, {2880, 8}, {3000, 8}};
  Input in;
  in.Idle(1);
  std::vector<int32_t> starts;
  for (size_t i = 0; i < std::size(cases); ++i) {
    starts.push_back(in.Next());
    for (int32_t p = 0; p < 9; ++p)
      in.Press({kRight});
  }
  const int32_t end = in.Next();
  std::vector<double> reached;
  ASSERT_EQ(RunOptions(in,
                       [&](int32_t frame, CInstance*) {
                         for (size_t i = 0; i < starts.size(); ++i) {
                           if (frame + 1 == starts[i]) {
                             g_displayHeight = cases[i].height;
                             SetGlobal(VAR_screen_size, 1);
                           }
                           if (frame + 1 == (i + 1 < starts.size() ? starts[i + 1] : end))
                             reached.push_back(Global(VAR_screen_size));
                         }
                       }),
            0)
      << Log();
  ASSERT_EQ(reached.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(reached[i], cases[i].largest) << cases[i].height;
}

// The volumes: held right on BGM Volume from 0.85 reaches 1 after 15 steps and stops, silently;
// each of the 20 steps of SFX Volume from 0.8 sounds. B on the list closes the screen and the
// file is written before the rest of that step: a change in the same step misses it.
TEST_F(OptionsTest, VolumesStepWhileHeldAndLeavingSavesFirst) {
  g_displayHeight = 1080;
  Input in;
  in.Idle(1);
  in.Press({kDown});
  in.Press({kDown});
  const int32_t bgm = in.Hold({kRight}, 20);
  in.Press({kDown});
  const int32_t sfx = in.Hold({kRight}, 25);
  in.Press({kUp});
  in.Press({kUp});
  in.Press({kUp});
  const int32_t leave = in.Press({kX, kRight});
  std::vector<double> music, effects, size;
  ASSERT_EQ(RunOptions(in,
                       [&](int32_t, CInstance*) {
                         music.push_back(Global(VAR_vol_bgm));
                         effects.push_back(Global(VAR_vol_sfx));
                         size.push_back(Global(VAR_screen_size));
                       }),
            0)
      << Log();
  ASSERT_TRUE(HasRows(Trace(), leave + 1));
  const auto& t = Trace();
  for (int32_t s = 0; s < 20; ++s) {
    EXPECT_NEAR(music[bgm + s], std::min(1.0, 0.85 + 0.01 * (s + 1)), 1e-9) << s;
    EXPECT_EQ(t[bgm + s].sounds, std::vector<int32_t>{}) << s;
  }
  int32_t changes = 0, cursorSounds = 0;
  for (int32_t s = 0; s < 25; ++s) {
    changes += effects[sfx + s] != effects[sfx + s - 1];
    cursorSounds += Count(t[sfx + s].sounds, kCursor);
  }
  EXPECT_EQ(changes, 20);
  EXPECT_EQ(cursorSounds, 20);
  EXPECT_NEAR(effects[sfx + 24], 1, 1e-9);
  EXPECT_EQ(size[leave], 3) << "right reached the globals in the leaving step";
  const std::string file = test::ReadFile(SaveFile("OPTIONS.sav"));
  EXPECT_NE(file.find("size=\"2.000000\""), std::string::npos) << file;
  EXPECT_NE(file.find("bgm=\"1.000000\""), std::string::npos) << file;
  EXPECT_EQ(t[leave].sounds, (std::vector<int32_t>{kBack, kCursor}));
}

// Held to an end, a volume stops on 0 or 1 exactly: steps of 0.01 from 0.05 down (and from 0.7,
// all the way) or from 0.95 up land on the end itself, not a hair past it, so every gain handed
// to the audio group lies within 0..1 and the settings file holds "0.000000" or "1.000000",
// never "-0.000000".
TEST_F(OptionsTest, VolumeStepsEndOnZeroAndOneExactly) {
  const struct {
    int32_t row, variable;
    const char* key;
    double start;
    uint8_t direction;
    int32_t steps;
    double end;
  } cases[] = {
      {3, VAR_vol_sfx, "sfx", 0.05, kLeft, 10, 0},  {2, VAR_vol_bgm, "bgm", 0.05, kLeft, 10, 0},
      {3, VAR_vol_sfx, "sfx", 0.7, kLeft, 80, 0},   {3, VAR_vol_sfx, "sfx", 0.95, kRight, 10, 1},
      {2, VAR_vol_bgm, "bgm", 0.95, kRight, 10, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.start));
    TraceBuiltins({"audio_group_set_gain"});
    Input in;
    in.Idle(1);
    for (int32_t r = 0; r < c.row; ++r)
      in.Press({kDown});
    in.Hold({c.direction}, c.steps);
    in.Press({kX});
    double held = -1;
    ASSERT_EQ(RunOptions(in,
                         [&](int32_t frame, CInstance* o) {
                           if (frame == 0) SetGlobal(c.variable, c.start);
                           if (o != nullptr) held = Global(c.variable);
                         }),
              0)
        << Log();
    EXPECT_EQ(held, c.end);
    std::vector<double> gains;
    for (const TraceRow& row : Trace())
      for (const gametest::DrawCall& d : row.draws)
        if (d.name == "audio_group_set_gain") gains.push_back(d.args.at(1));
    ASSERT_FALSE(gains.empty());
    EXPECT_EQ(gains.back(), c.end);
    for (double g : gains) {
      EXPECT_GE(g, 0);
      EXPECT_LE(g, 1);
    }
    const std::string file = test::ReadFile(SaveFile("OPTIONS.sav"));
    EXPECT_NE(file.find(std::string(c.key) + "=\"" + (c.end == 0 ? "0" : "1") + ".000000\""),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find("=\"-"), std::string::npos) << file;
  }
}

// The controls pages: the A press that opens them does not start the rebinding; B on the
// keyboard entry page returns to the list without closing the screen.
TEST_F(OptionsTest, TheEntryPageWaitsForItsOwnPress) {
  Input in;
  in.Idle(1);
  in.Press({kUp});
  const int32_t open = in.Press({kZ});
  const int32_t back = in.Press({kX});
  const int32_t reopen = in.Press({kZ});
  const int32_t start = in.Press({kZ});
  std::vector<double> show, page;
  std::vector<std::string> text;
  ASSERT_EQ(RunOptions(in,
                       [&](int32_t, CInstance* o) {
                         show.push_back(o ? Own(o, VAR_o_show) : -1);
                         page.push_back(o ? Own(o, VAR_frame) : -1);
                         text.push_back(o ? OwnText(o, VAR_text) : "");
                       }),
            0)
      << Log();
  ASSERT_TRUE(HasRows(Trace(), start + 1));
  EXPECT_EQ(show[open], 1);
  EXPECT_EQ(page[open], 0);
  EXPECT_EQ(page[open + 1], 0);
  EXPECT_EQ(text[open + 1],
            "Press Z to start rebind.\nPress X to return to the previous screen.");
  EXPECT_EQ(show[back], 0) << "back on the list, the screen still open";
  EXPECT_EQ(Trace()[back].sounds, std::vector<int32_t>{kBack});
  EXPECT_EQ(show[reopen], 1);
  EXPECT_EQ(page[start], 1);
  EXPECT_EQ(Trace()[start].sounds, std::vector<int32_t>{kConfirm});
}

class RebindTest : public OptionsTest {
 protected:
  // Into the rebinding sequence: Edit Controls, the entry page, its own A press.
  static void Enter(Input& in) {
    in.Idle(1);
    in.Press({kUp});
    in.Press({kZ});
    in.Press({kZ});
  }
};

// A sequence with refusals: Up for jump, then the jump key refused for attack and Up refused for
// UP; the summary names the keys; A and B in one step confirm, then restore the defaults.
TEST_F(RebindTest, TakenKeysAreRefusedAndTheSummaryRestoresTheDefaults) {
  Input in;
  Enter(in);
  const int32_t jump = in.Press({kUp});
  const int32_t refusedJump = in.Press({kUp});
  in.Press({kX});
  in.Press({kC});
  const int32_t refusedUp = in.Press({kUp});
  in.Press({kW});
  in.Press({kLeft});
  in.Press({kRight});
  const int32_t down = in.Press({kDown});
  const int32_t both = in.Press({kUp, kX});
  std::vector<double> page;
  std::vector<std::string> text;
  std::vector<std::array<double, 12>> keys;
  ASSERT_EQ(RunOptions(in,
                       [&](int32_t frame, CInstance* o) {
                         if (frame == 0) {
                           kit::SetGlobalElement(VAR_key_input, 2, RValue_Real(50));
                           kit::SetGlobalElement(VAR_key_input, 4, RValue_Real(51));
                         }
                         page.push_back(Own(o, VAR_frame));
                         text.push_back(OwnText(o, VAR_text));
                         std::array<double, 12> k{};
                         for (int32_t i = 0; i < 12; ++i)
                           k[i] = Key(i);
                         keys.push_back(k);
                       }),
            0)
      << Log();
  ASSERT_TRUE(HasRows(Trace(), both + 1));
  const auto& t = Trace();
  EXPECT_EQ(page[jump], 2);
  EXPECT_EQ(keys[jump][0], kUp);
  // Up also moves the hidden highlight, which sounds too.
  EXPECT_EQ(Count(t[jump].sounds, kCursor), 2);
  EXPECT_EQ(page[refusedJump], 2) << "the jump key is refused for attack";
  EXPECT_EQ(keys[refusedJump][1], 88);
  EXPECT_EQ(Count(t[refusedJump].sounds, kCursor), 1);
  EXPECT_EQ(page[refusedUp], 4) << "Up, taken for jump, is refused for UP";
  EXPECT_EQ(page[down], 8);
  EXPECT_EQ(text[down],
            "All inputs rebinded.\nJump - &\nAttack - X\nDash - C\nup - W\nLeft - %\nRight - '\n"
            "Down - (\nPress & to confirm changes. Press X to restore default.");
  EXPECT_EQ(t[both].sounds, (std::vector<int32_t>{kConfirm, kBack}));
  const std::array<double, 12> restored = {90, 88, 50, 86, 51, 67, 38, 40, 37, 39, 27, 82};
  EXPECT_EQ(keys[both], restored) << "defaults written, entries 2, 3 and 4 kept";
  EXPECT_EQ(page[both], 0);
}

// One key for every action is taken once and then refused, so the sequence stands after jump;
// a key that went down and up between two steps names no held key and is not taken.
TEST_F(RebindTest, ARepeatedKeyStallsAndAKeyReleasedBetweenStepsIsIgnored) {
  Input in;
  Enter(in);
  const int32_t first = in.Press({kK});
  for (int32_t i = 0; i < 6; ++i)
    in.Press({kK});
  const int32_t released = in.Next();
  in.Idle(2);
  std::vector<uint8_t> frames = inputtest::PlaybackFrames(in.steps);
  InputStepState state;
  IO_DecodeFrame(frames.data() + size_t(released) * IO_FRAME_SIZE, IO_FRAME_SIZE, &state);
  state.keyPressed[kC] = 1;  // down and up again since the last step: pressed, not held
  state.currentKey = 0;
  IO_EncodeFrame(state, frames.data() + size_t(released) * IO_FRAME_SIZE);
  std::vector<double> page, jumpKey, attackKey;
  PlaybackBytes(frames);
  StartRoom("rm_empty");
  OnFrame([&](int32_t frame) {
    if (frame == 0) Create(OBJ_obj_options, 320, 180);
    page.push_back(Own(First(OBJ_obj_options), VAR_frame));
    jumpKey.push_back(Key(0));
    attackKey.push_back(Key(1));
  });
  ASSERT_EQ(Run(in.Next() + 1), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), released + 1));
  EXPECT_EQ(page[first], 2);
  EXPECT_EQ(jumpKey[first], kK);
  EXPECT_EQ(page[released - 1], 2) << "K is refused for every later action";
  EXPECT_EQ(page[released], 2) << "no held key to take";
  EXPECT_EQ(attackKey[released], 88);
}

// On the gamepad notice only A acts: B neither leaves the page nor closes the screen. The pad
// alone drives the run (the input layer reads no pad while it plays a file back).
TEST_F(OptionsTest, OnTheGamepadNoticeOnlyAActs) {
  constexpr uint16_t kPadUp = 1 << 0, kPadA = 1 << 12, kPadB = 1 << 13;
  FakePads pads;
  pads.xConnected[0] = true;
  Pads(&pads);
  // Pad presses, each held for one step: up to Edit Controls, A, B, A.
  const int32_t up = 2, open = 4, b = 6, leave = 8;
  std::vector<double> show;
  std::vector<std::string> text;
  StartRoom("rm_empty");
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      AwaitAudioGroups(true);
      Create(OBJ_obj_options, 320, 180);
    }
    const int32_t step = frame + 1;
    pads.xState[0].buttons = step == up     ? kPadUp
                             : step == b    ? kPadB
                             : step == open || step == leave ? kPadA
                                                             : 0;
    CInstance* o = First(OBJ_obj_options);
    show.push_back(o ? Own(o, VAR_o_show) : -1);
    text.push_back(o ? OwnText(o, VAR_text) : "");
  });
  ASSERT_EQ(Run(leave + 2), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), leave + 1));
  EXPECT_EQ(show[open], 1);
  EXPECT_EQ(text[b - 1], "GamePad can not be rebound.\nPress A to Leave.");
  EXPECT_EQ(show[b], 1) << "B does nothing here";
  EXPECT_EQ(Trace()[b].sounds, std::vector<int32_t>{});
  EXPECT_EQ(show[leave], 0);
  EXPECT_EQ(Trace()[leave].sounds, std::vector<int32_t>{kBack});
}

// Game Start with the real group files: the GUI space and the application surface, both groups
// loaded (effects first) with their gains in force at once; without a group's file the console
// says so and the game goes on.
TEST_F(TitleTest, GameStartAppliesTheSettingsAndLoadsTheAudioGroups) {
  StartRoom("rm_title");
  TraceBuiltins({"audio_group_load", "audio_group_set_gain"});
  double gui[2] = {}, surface[2] = {}, gains[2] = {};
  bool loaded[2] = {};
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      gui[0] = RValue_ToReal(CallBuiltin("display_get_gui_width", {}));
      gui[1] = RValue_ToReal(CallBuiltin("display_get_gui_height", {}));
      gains[0] = RValue_ToReal(CallBuiltin("audio_sound_get_gain", {RValue_Real(kCursor)}));
      gains[1] = RValue_ToReal(CallBuiltin("audio_sound_get_gain", {RValue_Real(10)}));
      AwaitAudioGroups(false);
      loaded[0] = RValue_ToBool(CallBuiltin("audio_group_is_loaded", {RValue_Real(2)}));
      loaded[1] = RValue_ToBool(CallBuiltin("audio_group_is_loaded", {RValue_Real(1)}));
    }
    if (frame == 1) {
      const RValue app = RValue_Real(Builtin(nullptr, "application_surface"));
      surface[0] = RValue_ToReal(CallBuiltin("surface_get_width", {app}));
      surface[1] = RValue_ToReal(CallBuiltin("surface_get_height", {app}));
    }
  });
  ASSERT_EQ(Run(2, WithGameStart), 0) << Log();
  EXPECT_EQ(gui[0], 640);
  EXPECT_EQ(gui[1], 360);
  EXPECT_EQ(surface[0], 1280);
  EXPECT_EQ(surface[1], 720);
  EXPECT_NEAR(gains[0], 0.8, 1e-6);
  EXPECT_NEAR(gains[1], 0.85, 1e-6);
  EXPECT_TRUE(loaded[0] && loaded[1]);
  ASSERT_TRUE(HasRows(Trace(), 1));
  std::vector<std::vector<double>> calls;
  for (const gametest::DrawCall& c : Trace()[0].draws)
    if (c.name.rfind("audio_group", 0) == 0) calls.push_back(c.args);
  const std::vector<std::vector<double>> want = {{2}, {1}, {2, 0.8, 0}, {1, 0.85, 0}};
  // The harness loads the effects' group itself before the first room (for rooms without
  // Game Start): Game Start's calls are the last four.
  ASSERT_GE(calls.size(), want.size());
  calls.erase(calls.begin(), calls.end() - static_cast<ptrdiff_t>(want.size()));
  for (size_t i = 0; i < want.size(); ++i)
    for (size_t a = 0; a < want[i].size(); ++a)
      EXPECT_NEAR(calls[i].at(a), want[i][a], 1e-6) << i;

  OnFrame(nullptr);
  ASSERT_EQ(Run(3,
                [&](builder::GameDataBuilder& b) {
                  WithGameStart(b);
                  b.group_audio.erase(1);
                  std::filesystem::remove(dir_.file("audiogroup1.dat"));
                }),
            0)
      << Log();
  EXPECT_NE(Log().find("Failed to load audiogroup1.dat"), std::string::npos) << Log();
  EXPECT_EQ(Trace().size(), 3u);
}

// Golden frames on llvmpipe: the title at its 30th frame (a settings file of scale 1 keeps the
// window at 640 x 360), and the options list with the third row marked, the music at 100 and the
// other defaults, with the keyboard's help and then the gamepad's.
// The title draws the same whichever size the application surface has: 1280 x 720 from Game
// Start on the first start (and after a restart), 640 x 360 after a level, whose controller sets
// it so and which the game comes back from after a death. All of the title is drawn in the GUI
// layer; the surface holds only the room's colour.
TEST_F(TitleTest, TheTitleDrawsAsItsGoldenFrame) {
  std::filesystem::create_directories(std::filesystem::path(SaveFile("x")).parent_path());
  // Without bindings in the file, Game Start puts the defaults back.
  test::WriteFile(SaveFile("OPTIONS.sav"), "[opt]\r\nsize=\"1.000000\"\r\n");
  StartRoom("rm_title");
  ReadFrames();
  constexpr int32_t kLevel = 30, kBack = 40, kShown = 29;
  int32_t meadow = -1, title = -1;
  std::vector<double> surfaceWidths;
  OnFrame([&](int32_t frame) {
    const RValue app = RValue_Real(Builtin(nullptr, "application_surface"));
    surfaceWidths.push_back(RValue_ToReal(CallBuiltin("surface_get_width", {app})));
    if (frame == kLevel) CallBuiltin("room_goto", {RValue_Real(meadow)});
    if (frame == kBack) CallBuiltin("room_goto", {RValue_Real(title)});
  });
  ASSERT_EQ(Run(kBack + 1 + kShown + 1,
                [&](builder::GameDataBuilder& b) {
                  WithGameStart(b);
                  meadow = gametest::RoomIndex(b, "rm_meadow");
                  title = gametest::RoomIndex(b, "rm_title");
                }),
            0)
      << Log();
  ASSERT_EQ(Frames().size(), size_t{kBack + kShown + 2});
  EXPECT_EQ(surfaceWidths[kShown], 1280);
  EXPECT_EQ(surfaceWidths.back(), 640);
  ExpectGoldenFrame(Frames()[kShown], "title");
  ExpectGoldenFrame(Frames()[kBack + 1 + kShown], "title");
}

TEST_F(OptionsTest, TheOptionsListDrawsAsItsGoldenFrames) {
  ReadFrames();
  TraceBuiltins({"draw_text"});
  Input in;
  in.Idle(3);
  std::vector<gametest::DrawCall> fills, calls;
  ASSERT_EQ(RunOptions(in,
                       [&](int32_t frame, CInstance* o) {
                         // White text, as the title's Draw GUI leaves it in the game; the music
                         // at its loudest.
                         if (frame == 0) {
                           compiled::Set(o, VAR_select, RValue_Real(2));
                           CallBuiltin("draw_set_colour", {RValue_Real(16777215)});
                           SetGlobal(VAR_vol_bgm, 1);
                         }
                         if (frame == 1) {
                           calls = TakeCalls();
                           for (const auto& c : calls)
                             if (c.name == "draw_sprite_part") fills.push_back(c);
                           SetGlobal(VAR_control_type, 1);
                         }
                       }),
            0)
      << Log();
  ASSERT_GE(Frames().size(), 3u);
  ASSERT_EQ(fills.size(), 2u);
  // The music bar: frame 1 of sprite 10 cut to its whole width, the effects' to 0.8 of it; 15 px
  // high.
  EXPECT_NEAR(fills[0].args.at(4), 128, 1e-3);
  EXPECT_NEAR(fills[1].args.at(4), 0.8 * 128, 1e-3);
  EXPECT_EQ(fills[0].args.at(5), 15);
  // "100" starts 4.9 px past the end of its bar (443.08 + 64), drawn from the left.
  double align = -1;
  bool found = false;
  for (const auto& c : calls) {
    if (c.name == "draw_set_halign") align = c.args.at(0);
    if (c.name != "draw_text" || c.texts.empty() || c.texts[0] != "100") continue;
    found = true;
    EXPECT_EQ(c.args.at(0), 448 + 64);
    EXPECT_EQ(align, 0);
  }
  EXPECT_TRUE(found);
  ExpectGoldenFrame(Frames()[1], "options");
  ExpectGoldenFrame(Frames()[2], "options_gamepad");
}

}  // namespace

}  // namespace front_end_test
