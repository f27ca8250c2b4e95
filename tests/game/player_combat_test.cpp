// The player's fights in recorded runs of the step harness on rm_combat (a floor with the level
// exit at x 400, a chest at x 528, a stone block from x 768, a death pit and a hill): the dash,
// attacks and their hit-boxes, hit reports, damage, hurt recovery, death and its countdown, the
// level exit, the key prompt, and golden frames of a swing, a hit and a dash.
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "player_steps.h"
#include "host/instance_commands.h"
#include "script_kit.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace player_combat_test {

namespace {

using gametest::Builtin;
using gametest::CountInstances;
using gametest::GameStateTest;
using gametest::GameTest;
using gametest::R;
using gametest::Count;
using gametest::Player;
using gametest::Get;
using gametest::Hold;
using gametest::Printed;
using gametest::Then;
using inputtest::PlaybackStep;
using namespace tarnwick;

constexpr uint8_t kZ = 90, kX = 88, kC = 67, kLeft = 37, kUp = 38, kRight = 39;
// Steps the player on rm_combat is given to walk in and come to rest at x 256, y 200.
constexpr int kRest = 40;
// The frame period at 60 steps per second, in milliseconds.
constexpr double kPeriod = 1000.0 / 60;

RValue CallByName(const char* name, std::vector<RValue> args) {
  return test::RegistryCall(name, std::move(args));
}
void Put(CInstance* i, double x, double y) {
  compiled::SetBuiltin(i, SLOT_BV_x, R(x));
  compiled::SetBuiltin(i, SLOT_BV_y, R(y));
}
double Controller(int32_t id) {
  return Get(GameTest::First(OBJ_obj_controller), id);
}
// s_player_hurt(48, 48, knock, 3, 0, 0) from a caller standing at (x, y).
void HurtFrom(double x, double y, double knock) {
  CInstance* caller = GameTest::CreateBody(x, y);
  const gametest::CallOutcome o =
      GameTest::Call(tkl_Script_s_player_hurt, caller, {R(48), R(48), R(knock), R(3), R(0), R(0)});
  EXPECT_EQ(o.error, "");
  Command_InstanceDestroy(caller);
}

// The player's variables after each frame.
struct Series {
  std::vector<int32_t> ids;
  std::map<int32_t, std::vector<double>> values;
  std::vector<double> x, y;
  void Take(CInstance* p) {
    x.push_back(p != nullptr ? p->x : NAN);
    y.push_back(p != nullptr ? p->y : NAN);
    for (int32_t id : ids)
      values[id].push_back(p != nullptr ? Get(p, id) : NAN);
  }
  const std::vector<double>& operator[](int32_t id) const { return values.at(id); }
};

class CombatTest : public GameStateTest {
 protected:
  // rm_combat with its chests closed (the chest's own set-up is another object's work), and
  // the player's variables taken after every frame, before `each` runs.
  void Combat(std::vector<int32_t> ids, std::function<void(int32_t)> each = nullptr,
              const std::string& room = "rm_combat") {
    StartRoom(room);
    BeforeFirstStep([] {
      for (CInstance* c = First(OBJ_obj_chest); c != nullptr; c = c->objectNext)
        compiled::Set(c, VAR_open, R(0));
    });
    series_ = Series{};
    series_.ids = std::move(ids);
    OnFrame([this, each](int32_t frame) {
      series_.Take(Player());
      if (each) each(frame);
    });
  }
  const Series& S() const { return series_; }
  // Whether the run left `count` frames in the trace and in the series (and so in what `each`
  // kept every frame): see gametest::HasRows.
  testing::AssertionResult HasFrames(size_t count) const {
    const testing::AssertionResult rows = gametest::HasRows(Trace(), count);
    return rows ? gametest::HasRows(series_.x, count) : rows;
  }
  // Frames' clock advance beyond the period (a freeze's length).
  double Freeze(int32_t frame, double period = kPeriod) const {
    return Trace()[frame].timeMs - Trace()[frame - 1].timeMs - period;
  }

 private:
  Series series_;
};

TEST_F(CombatTest, AnAirDashUpAndRight) {
  const int jump = kRest, s = kRest + 5;
  Playback(Then(Hold({}, jump), Then(Hold({kZ}, 1, 4), Hold({kUp, kRight, kC}, 1, 20))));
  int32_t bursts = 0;
  double shake = 0, shakeTime = 0;
  Combat({VAR_action, VAR_hsp, VAR_vsp, VAR_dash_up, VAR_dash_side, VAR_i_frame, VAR_flash},
         [&](int32_t frame) {
           if (frame != s) return;
           for (CInstance* e = First(OBJ_obj_effect); e != nullptr; e = e->objectNext)
             bursts += Builtin(e, "sprite_index") == 58 && Builtin(e, "image_xscale") == 0.5 &&
                       Builtin(e, "image_speed") == 2 && std::fabs(Builtin(e, "image_angle") - 45) < 1e-4;
           shake = Controller(VAR_cam_shake);
           shakeTime = Controller(VAR_cam_shake_time);
         });
  ASSERT_EQ(Run(s + 14), 0) << Log();
  ASSERT_TRUE(HasFrames(s + 14));
  ASSERT_EQ(S()[VAR_action][s - 1], 1) << "in the air after the jump";
  EXPECT_NEAR(S()[VAR_dash_up][s], -0.7, 1e-9);
  EXPECT_NEAR(S()[VAR_dash_side][s], 0.7, 1e-9);
  for (int k = s; k < s + 11; ++k) {
    EXPECT_EQ(S()[VAR_action][k], 4) << k - s;
    EXPECT_NEAR(S()[VAR_hsp][k], 8.4, 1e-9) << k - s;
    EXPECT_NEAR(S()[VAR_vsp][k], -8.4, 1e-9) << k - s;
  }
  EXPECT_TRUE(Printed(Trace()[s], "action = dash"));
  EXPECT_EQ(Count(Trace()[s].sounds, 5), 1);
  EXPECT_EQ(S()[VAR_i_frame][s], 17) << "18, less the same step's count-down";
  EXPECT_EQ(shake, 2);
  EXPECT_EQ(shakeTime, 5) << "6, less the controller's own shaken step after the player's";
  EXPECT_NEAR(S()[VAR_flash][s], 0.9, 1e-9) << "1, less the first draw's fade";
  EXPECT_EQ(bursts, 1);
  // The twelfth step ends it: half the speed across, a quarter of it up.
  EXPECT_EQ(S()[VAR_action][s + 11], 1);
  EXPECT_TRUE(Printed(Trace()[s + 11], "action = last jump"));
  EXPECT_NEAR(S()[VAR_hsp][s + 11], 4.2, 1e-9);
  EXPECT_NEAR(S()[VAR_vsp][s + 11], -2.1, 1e-9);
}

// C held from rest: a ground dash at 8 px a step; released, the dash ends in a jump state; held
// again, the next dash waits for the timer's twelfth step and runs until the stone block comes
// within 18 px, where no further dash starts.
TEST_F(CombatTest, AGroundDashRunsWhileHeld) {
  const int s = kRest, release = kRest + 20;
  Playback(Then(Hold({}, s), Then(Hold({kC}, 20, 1), Hold({kC}, 90))));
  Combat({VAR_action, VAR_hsp, VAR_vsp, VAR_i_frame, VAR_dash_time, VAR_ground});
  ASSERT_EQ(Run(release + 91), 0) << Log();
  ASSERT_TRUE(HasFrames(release + 91));
  EXPECT_EQ(S()[VAR_action][s], 4);
  EXPECT_EQ(S()[VAR_i_frame][s], 11) << "12, less the same step's count-down";
  for (int k = s + 1; k < release; ++k) {
    EXPECT_EQ(S().x[k] - S().x[k - 1], 8) << k - s;
    EXPECT_EQ(S()[VAR_action][k], 4) << k - s;
  }
  EXPECT_EQ(S()[VAR_dash_time][release - 1], 0);
  EXPECT_EQ(S()[VAR_action][release], 1);
  EXPECT_TRUE(Printed(Trace()[release], "action = last jump"));
  EXPECT_EQ(S()[VAR_hsp][release], 4);
  EXPECT_EQ(S()[VAR_dash_time][release], 1) << "the recovery counts in the ending step";
  EXPECT_EQ(S()[VAR_dash_time][release + 11], 12);
  for (int k = release + 1; k < release + 12; ++k)
    EXPECT_FALSE(Printed(Trace()[k], "action = dash")) << k - release;
  EXPECT_TRUE(Printed(Trace()[release + 12], "action = dash"));
  // The stone block: state 0, the speeds quartered, and no dash facing it.
  int stop = -1;
  for (int k = release + 13; k < static_cast<int>(Trace().size()) && stop < 0; ++k)
    if (Printed(Trace()[k], "action = default")) stop = k;
  ASSERT_GT(stop, 0);
  EXPECT_EQ(S()[VAR_action][stop], 0);
  EXPECT_EQ(S()[VAR_hsp][stop], 2);
  EXPECT_LT(768 - (S().x[stop] + 12), 18 + 8);
  ASSERT_LT(stop + 14, static_cast<int>(Trace().size()));
  EXPECT_EQ(S()[VAR_dash_time][stop + 13], 12);
  for (size_t k = stop + 1; k < Trace().size(); ++k)
    EXPECT_NE(S()[VAR_action][k], 4) << k;
}

// A dash is refused for a second air dash before ground, and while attacking or hurt.
TEST_F(CombatTest, ADashIsRefused) {
  const int s = kRest;
  const struct {
    const char* what;
    std::vector<PlaybackStep> keys;
    std::function<void(int32_t)> each;
    int from, to;  // steps in which no dash may start
    double state;  // the state they keep
  } cases[] = {
      // A high jump, a dash in place (no direction), then C again once the timer is full.
      {"second air dash", Then(Hold({}, s), Then(Hold({kZ}, 11), Then(Hold({kC}, 1, 22),
                                                                     Hold({kC}, 1, 3)))),
       nullptr, s + 34, s + 36, -1},
      {"attacking", Then(Hold({}, s), Then(Hold({kX}, 1), Hold({kC}, 10))), nullptr, s, s + 10, 3},
      {"hurt", Then(Hold({}, s), Hold({kC}, 9)),
       [](int32_t frame) {
         if (frame == s - 1) {
           HurtFrom(Player()->x, Player()->y, 1);
           compiled::Set(Player(), VAR_vsp, R(0));
           compiled::Set(Player(), VAR_hsp, R(0));
         }
       },
       s, s + 9, 6},
  };
  for (const auto& c : cases) {
    Playback(c.keys);
    Combat({VAR_action, VAR_ground, VAR_dash_time}, c.each);
    ASSERT_EQ(Run(c.to + 2), 0) << Log();
    ASSERT_TRUE(HasFrames(c.to + 2));
    int dashes = 0;
    for (int k = c.from; k <= c.to; ++k) {
      dashes += Printed(Trace()[k], "action = dash");
      if (c.state >= 0) {
        EXPECT_EQ(S()[VAR_action][k], c.state) << c.what << " " << k - s;
      }
    }
    EXPECT_EQ(dashes, 0) << c.what;
    if (c.state < 0) {
      EXPECT_TRUE(Printed(Trace()[s + 11], "action = dash"));
      EXPECT_EQ(S()[VAR_ground][s + 34], 0) << "still in the air";
      EXPECT_EQ(S()[VAR_dash_time][s + 34], 12) << "the timer alone would allow it";
    }
  }
}

// X pressed at rest in step s: the swing's start, one hit-box on the layer below in each of its
// steps, and its end in the step after the draw that finds the last frame passed (s + 12 when
// the carried frame count is at least 0.5, s + 13 below it); the swing's id replays the seed.
TEST_F(CombatTest, ASwingAtRest) {
  const int s = kRest;
  const struct {
    double carried;
    int end;
    bool repeat;  // the draw repeats the last swing's id
  } cases[] = {{0.5, s + 12, false}, {0.4, s + 13, true}};
  for (const auto& c : cases) {
    Playback(Then(Hold({}, s), Hold({kX}, 1, 16)));
    double expectedId = -1;
    struct Box {
      int count = 0;
      double layer = 0, sprite = 0, index = 0, xscale = 0, realid = 0, apower = 0, angle = 0;
    };
    std::vector<Box> boxes;
    Combat({VAR_action, VAR_hsp, VAR_vsp, VAR_image_i, VAR_attackid, VAR_attack_type,
            VAR_dash_time},
           [&](int32_t frame) {
             if (frame == s - 1) {
               compiled::Set(Player(), VAR_frame_count, R(c.carried));
               CallByName("random_set_seed", {R(1234)});
               expectedId = std::floor(RValue_ToReal(CallByName("random", {R(255)})));
               CallByName("random_set_seed", {R(1234)});
               compiled::Set(Player(), VAR_attacklastid, R(c.repeat ? expectedId : 300));
             }
             Box b;
             for (CInstance* a = First(OBJ_obj_attack); a != nullptr; a = a->objectNext) {
               ++b.count;
               b.layer = Builtin(a, "layer");
               b.sprite = Builtin(a, "sprite_index");
               b.index = Builtin(a, "image_index");
               b.xscale = Builtin(a, "image_xscale");
               b.angle = Builtin(a, "image_angle");
               b.realid = Get(a, VAR_realid);
               b.apower = Get(a, VAR_apower);
             }
             boxes.push_back(b);
           });
    ASSERT_EQ(Run(s + 16), 0) << Log();
    ASSERT_TRUE(HasFrames(s + 16));
    EXPECT_EQ(S()[VAR_hsp][s], 3);
    EXPECT_EQ(S()[VAR_vsp][s], 0);
    EXPECT_EQ(S()[VAR_action][s], 3);
    EXPECT_EQ(Count(Trace()[s].sounds, 25), 1);
    EXPECT_EQ(S()[VAR_attackid][s], expectedId + (c.repeat ? 1 : 0));
    for (int k = s; k < c.end; ++k) {
      EXPECT_EQ(S()[VAR_action][k], 3) << k - s;
      EXPECT_EQ(boxes[k].count, 1) << k - s;
      EXPECT_EQ(boxes[k].layer, 1) << k - s;
      EXPECT_EQ(boxes[k].sprite, 62) << k - s;
      EXPECT_EQ(boxes[k].index, k == s ? 0 : S()[VAR_image_i][k - 1]) << k - s;
      EXPECT_EQ(boxes[k].xscale, 1) << k - s;
      EXPECT_EQ(boxes[k].realid, S()[VAR_attackid][s]) << k - s;
      EXPECT_EQ(boxes[k].apower, 3) << k - s;
      EXPECT_EQ(boxes[k].angle, 0) << k - s;
    }
    EXPECT_EQ(S()[VAR_action][c.end], 0) << c.carried;
    EXPECT_EQ(boxes[c.end].count, 0);
    EXPECT_EQ(S()[VAR_dash_time][c.end], 0);
    EXPECT_EQ(S()[VAR_attack_type][c.end], 1);
  }
}

// Combos and the press buffer, the swing's end after a double jump, a jump turned into a swing,
// and a wall contact that refuses one.
// On the 45-degree hill the hit-box turns by half the slope's angle.
TEST_F(CombatTest, ASwingOnTheHillTurnsItsHitBox) {
  const int s = kRest + 20;
  Playback(Then(Hold({}, s), Hold({kX}, 1, 3)));
  std::vector<double> boxAngles;
  Combat({VAR_angle, VAR_grangle, VAR_action, VAR_ground}, [&](int32_t frame) {
    if (frame == kRest) Put(Player(), 1110, 150);
    CInstance* box = First(OBJ_obj_attack);
    boxAngles.push_back(box != nullptr ? Builtin(box, "image_angle") : NAN);
  });
  ASSERT_EQ(Run(s + 3), 0) << Log();
  ASSERT_TRUE(HasFrames(s + 3));
  for (int k = s; k < s + 3; ++k) {
    ASSERT_EQ(S()[VAR_ground][k], 1) << k - s;
    ASSERT_EQ(S()[VAR_action][k], 3) << k - s;
    const double angle = S()[VAR_angle][k];
    ASSERT_NEAR(std::fabs(std::remainder(angle, 360.0)), 45, 1) << "on the slope";
    EXPECT_EQ(S()[VAR_grangle][k], 0);
    EXPECT_NEAR(boxAngles[k], std::remainder(angle, 360.0) / 2, 1e-3) << k - s;
  }
}

TEST_F(CombatTest, CombosAndBufferedPresses) {
  const int s = kRest, e = s + 12;  // the carried frame count is set to 0.5 before each swing
  const struct {
    const char* what;
    std::vector<int> presses;  // steps with X pressed (s first)
    int check;                 // the step to look at
    double action, type, hitBox;
  } cases[] = {
      {"within the combo time", {s, e + 31}, e + 31, 3, 1, 64},
      {"after the combo time", {s, e + 32}, e + 32, 3, 0, 62},
      {"buffered 6 steps before the end", {s, e - 6}, e + 1, 3, 1, 64},
      {"buffered 7 steps before the end", {s, e - 7}, e + 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    std::vector<PlaybackStep> keys = Hold({}, c.check + 2);
    for (int p : c.presses)
      keys[static_cast<size_t>(p)].keys = {kX};
    Playback(keys);
    int boxSprite = 0;
    Combat({VAR_action, VAR_attack_type, VAR_sprp}, [&](int32_t frame) {
      // Before each press from rest (not the buffered ones, which come mid-swing).
      for (int p : c.presses)
        if (frame == p - 1 && (p == s || p > e)) compiled::Set(Player(), VAR_frame_count, R(0.5));
      if (frame == c.check)
        boxSprite = First(OBJ_obj_attack) != nullptr
                        ? static_cast<int>(Builtin(First(OBJ_obj_attack), "sprite_index"))
                        : 0;
    });
    ASSERT_EQ(Run(c.check + 1), 0) << Log();
    ASSERT_TRUE(HasFrames(c.check + 1));
    ASSERT_EQ(S()[VAR_action][e], 0) << c.what;
    EXPECT_EQ(S()[VAR_action][c.check], c.action) << c.what;
    EXPECT_EQ(S()[VAR_attack_type][c.check], c.type) << c.what;
    EXPECT_EQ(boxSprite, c.hitBox) << c.what;
    if (c.hitBox == 64) {
      EXPECT_EQ(S()[VAR_sprp][c.check], 27) << c.what;
    }
  }
  // Z and X in one step: the jump, then the swing, which keeps a quarter of the take-off speed.
  Playback(Then(Hold({}, s), Hold({kZ, kX}, 1, 2)));
  Combat({VAR_action, VAR_vsp});
  ASSERT_EQ(Run(s + 2), 0) << Log();
  ASSERT_TRUE(HasFrames(s + 2));
  EXPECT_EQ(S()[VAR_action][s], 3);
  EXPECT_NEAR(S()[VAR_vsp][s], -1.8, 1e-9);
}

TEST_F(CombatTest, ASwingInTheAirAfterADoubleJumpEndsInTheDoubleJump) {
  const int s = kRest;
  // Z held for a high jump, pressed again for the double jump, then X.
  Playback(Then(Hold({}, s), Then(Hold({kZ}, 11, 1), Then(Hold({kZ}, 1), Hold({kX}, 1, 14)))));
  Combat({VAR_action, VAR_d_jump, VAR_sprp, VAR_ground},
         [&](int32_t frame) {
           if (frame == s + 12) compiled::Set(Player(), VAR_frame_count, R(0.5));
         });
  ASSERT_EQ(Run(s + 27), 0) << Log();
  ASSERT_TRUE(HasFrames(s + 27));
  ASSERT_EQ(S()[VAR_d_jump][s + 12], 1);
  EXPECT_EQ(S()[VAR_action][s + 13], 3);
  EXPECT_EQ(S()[VAR_sprp][s + 13], 8) << "attack 0 in the air";
  EXPECT_EQ(S()[VAR_action][s + 24], 3);
  EXPECT_EQ(S()[VAR_action][s + 25], 2);
  EXPECT_EQ(S()[VAR_ground][s + 25], 0);
}

TEST_F(CombatTest, AWallContactRefusesASwing) {
  // As in the wall test: Left held against the left wall while falling, X while clinging.
  Playback(Then(Hold({}, 16), Then(Hold({kLeft}, 24), Hold({kLeft, kX}, 1, 3))));
  Combat({VAR_action, VAR_wallj_can}, nullptr, "rm_wall");
  ASSERT_EQ(Run(44), 0) << Log();
  ASSERT_TRUE(HasFrames(44));
  ASSERT_EQ(S()[VAR_wallj_can][40], -8);
  for (int k = 40; k < 44; ++k)
    EXPECT_NE(S()[VAR_action][k], 3) << k;
}

// A hit mid-swing: the hit-box removes itself in the next step. Without the layer below the
// player's no hit-box is made, the console says why, and the swing still ends.
TEST_F(CombatTest, ASwingWithoutItsHitBox) {
  const int s = kRest;
  Playback(Then(Hold({}, s), Hold({kX}, 1, 14)));
  Combat({VAR_action}, [&](int32_t frame) {
    if (frame == s + 3) HurtFrom(Player()->x, Player()->y, 1);
    if (frame == s + 4) {
      EXPECT_EQ(CountInstances(OBJ_obj_attack), 0);
    }
  });
  ASSERT_EQ(Run(s + 6), 0) << Log();
  ASSERT_TRUE(HasFrames(s + 6));
  EXPECT_EQ(S()[VAR_action][s + 3], 3);
  EXPECT_EQ(S()[VAR_action][s + 4], 6);

  Playback(Then(Hold({}, s), Hold({kX}, 1, 14)));
  int boxes = 0;
  Combat({VAR_action},
         [&](int32_t frame) {
           if (frame == s - 1) compiled::Set(Player(), VAR_frame_count, R(0.5));
           boxes += CountInstances(OBJ_obj_attack);
         },
         "rm_nolayer");
  testing::internal::CaptureStdout();
  const int code = Run(s + 14);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0) << Log();
  ASSERT_TRUE(HasFrames(s + 14));
  EXPECT_NE(out.find("Specified layer does not exist"), std::string::npos);
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(S()[VAR_action][s + 11], 3);
  EXPECT_EQ(S()[VAR_action][s + 12], 0);
}

// Hit reports during a swing: the first of the swing freezes the game 60 ms and stops the run;
// a second of the same swing only stops it; a swing of id 0 before any hit never freezes.
TEST_F(CombatTest, HitReportsFreezeOncePerSwing) {
  const int s = kRest;
  Playback(Then(Hold({}, s), Hold({kX}, 1, 6)));
  Combat({VAR_hsp, VAR_hit_l, VAR_attackid}, [&](int32_t frame) {
    CInstance* p = Player();
    if (frame >= s && frame <= s + 2) {
      compiled::Set(p, VAR_attack_connect, R(1));
      compiled::Set(p, VAR_hsp, R(1));
    }
    if (frame == s + 2) {
      compiled::Set(p, VAR_attackid, R(0));
      compiled::Set(p, VAR_hit_l, R(0));
    }
  });
  ASSERT_EQ(Run(s + 5), 0) << Log();
  ASSERT_TRUE(HasFrames(s + 5));
  EXPECT_NEAR(Freeze(s + 1), 60, 1);
  EXPECT_EQ(S()[VAR_hit_l][s + 1], S()[VAR_attackid][s]);
  // The next two frames hold no such wait (paced to their deadlines, they sleep less while the
  // game is behind).
  EXPECT_LT(Freeze(s + 2, 0), 60);
  EXPECT_LT(Freeze(s + 3, 0), 60);
  EXPECT_EQ(S()[VAR_hit_l][s + 3], 0);
  for (int k = s + 1; k <= s + 3; ++k)
    EXPECT_EQ(S()[VAR_hsp][k], 0) << k - s;
}

// s_player_hurt from a fixture instance: the rectangle's edges, the gate and what a hit does.
TEST_F(CombatTest, DamageFromACaller) {
  struct Case {
    const char* what;
    double px, py;                        // the player's position
    double ox, oy;                        // the rectangle's offsets from the caller at (100, 200)
    double knock;
    std::function<void(CInstance*)> set;  // the player's state before the call
    bool hit;
    double hsp, vsp;
  };
  auto state = [](int32_t id, RValue v) {
    return [id, v](CInstance* p) { compiled::Set(p, id, v); };
  };
  auto global = [](int32_t id, double v) {
    return [id, v](CInstance*) { compiled::SetGlobal(id, R(v)); };
  };
  const Case cases[] = {
      // The player's mask is 24 x 48 around (x, y): x - 12 to x + 11, y - 24 to y + 23.
      {"right edge of the player inside x 76", 65, 200, 0, 0, 0, nullptr, true, -2, -2},
      {"right edge outside", 64, 200, 0, 0, 0, nullptr, false},
      {"left edge inside x 124", 136, 200, 0, 0, 0, nullptr, true, 2, -2},
      {"left edge outside", 137, 200, 0, 0, 0, nullptr, false},
      {"bottom inside y 176", 100, 153, 0, 0, 0, nullptr, true, 2, -2},
      {"bottom outside", 100, 152, 0, 0, 0, nullptr, false},
      {"top inside y 224", 100, 248, 0, 0, 0, nullptr, true, 2, -2},
      {"top outside", 100, 249, 0, 0, 0, nullptr, false},
      {"offset: right edge inside x 86", 75, 200, 10, -5, 0, nullptr, true, -2, -2},
      {"offset: right edge outside", 74, 200, 10, -5, 0, nullptr, false},
      {"offset: left edge inside x 134", 146, 200, 10, -5, 0, nullptr, true, 2, -2},
      {"offset: left edge outside", 147, 200, 10, -5, 0, nullptr, false},
      {"offset: bottom inside y 171", 100, 148, 10, -5, 0, nullptr, true, 2, -2},
      {"offset: bottom outside", 100, 147, 10, -5, 0, nullptr, false},
      {"offset: top inside y 219", 100, 243, 10, -5, 0, nullptr, true, 2, -2},
      {"offset: top outside", 100, 244, 10, -5, 0, nullptr, false},
      {"hurt already", 100, 200, 0, 0, 0, state(VAR_action, RValue_Int64(6)), false},
      {"leaving the level", 100, 200, 0, 0, 0, state(VAR_action, RValue_Int64(5)), false},
      {"invulnerable", 100, 200, 0, 0, 0, state(VAR_i_frame, R(1)), false},
      {"invulnerable within the epsilon", 100, 200, 0, 0, 0, state(VAR_i_frame, R(0.000001)),
       true, 2, -2},
      {"dead", 100, 200, 0, 0, 0, state(VAR_is_dead, R(1)), false},
      {"cut scene", 100, 200, 0, 0, 0, global(VAR_cut_scene, 1), false},
      {"no moving", 100, 200, 0, 0, 0, global(VAR_can_move, 0), false},
      {"knock 4, to the left", 90, 200, 0, 0, 4, nullptr, true, -4, -4},
      {"knock 1.999995 is kept", 110, 200, 0, 0, 1.999995, nullptr, true, 1.999995, -1.999995},
      {"knock 1.9999 is raised", 110, 200, 0, 0, 1.9999, nullptr, true, 2, -2},
  };
  const std::function<void(int32_t)> each = [&](int32_t frame) {
    if (frame != kRest) return;
    CInstance* p = Player();
    CInstance* caller = CreateBody(100, 200);
    compiled::SetBuiltin(caller, SLOT_BV_layer, R(1));
    for (const Case& c : cases) {
      // A fresh player state for each case.
      compiled::Set(p, VAR_action, RValue_Int64(0));
      for (int32_t id : {VAR_i_frame, VAR_is_dead, VAR_hit_fade, VAR_hsp, VAR_vsp})
        compiled::Set(p, id, R(0));
      compiled::Set(p, VAR_ground, R(1));
      compiled::Set(p, VAR_xdir, R(-1));
      compiled::SetGlobal(VAR_cut_scene, R(0));
      compiled::SetGlobal(VAR_can_move, R(1));
      compiled::SetGlobal(VAR_hp, R(7));
      Put(p, c.px, c.py);
      if (c.set) c.set(p);
      const int32_t effects = CountInstances(OBJ_obj_effect);
      RValue args[6] = {R(48), R(48), R(c.knock), R(3), R(c.ox), R(c.oy)};
      RValue* pointers[6] = {&args[0], &args[1], &args[2], &args[3], &args[4], &args[5]};
      RValue result = R(5);
      tkl_Script_s_player_hurt(caller, caller, &result, 6, pointers);
      EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << c.what;
      EXPECT_EQ(args[2].real, c.knock) << c.what << ": the caller's argument";
      const bool hit = Get(p, VAR_hit_fade) == 1;
      EXPECT_EQ(hit, c.hit) << c.what;
      EXPECT_EQ(RValue_ToReal(compiled::GetGlobal(VAR_hp)), c.hit ? 6 : 7) << c.what;
      EXPECT_EQ(CountInstances(OBJ_obj_effect) - effects, c.hit ? 1 : 0) << c.what;
      if (!c.hit) continue;
      EXPECT_EQ(compiled::AsObject(p)->FindOrCreateVariable(VAR_action)->Kind(), VALUE_INT64);
      EXPECT_EQ(Get(p, VAR_action), 6) << c.what;
      EXPECT_EQ(Get(p, VAR_ground), 0) << c.what;
      EXPECT_EQ(Get(p, VAR_knock_back), c.knock) << c.what;
      EXPECT_DOUBLE_EQ(Get(p, VAR_hsp), c.hsp) << c.what;
      EXPECT_DOUBLE_EQ(Get(p, VAR_vsp), c.vsp) << c.what;
      CInstance* e = First(OBJ_obj_effect);
      while (e != nullptr && e->objectNext != nullptr)
        e = e->objectNext;
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->x, c.px) << c.what;
      EXPECT_EQ(e->y, c.py) << c.what;
      EXPECT_EQ(Builtin(e, "layer"), 9) << c.what << ": moved to the layer \"effects\"";
      EXPECT_EQ(Builtin(e, "sprite_index"), 65) << c.what;
      EXPECT_EQ(Builtin(e, "image_xscale"), -1) << c.what;
    }
    // Two players are both written; the first, left of the caller, decides the throw (the other,
    // to the right and invulnerable, would be spared or thrown right).
    Put(p, 90, 200);
    compiled::Set(p, VAR_action, RValue_Int64(0));
    compiled::Set(p, VAR_hit_fade, R(0));
    CInstance* second = Create(OBJ_obj_player, 300, 200);
    for (CInstance* q : {p, second}) {
      compiled::Set(q, VAR_action, RValue_Int64(0));
      compiled::Set(q, VAR_i_frame, R(0));
      compiled::Set(q, VAR_is_dead, R(0));
    }
    compiled::Set(second, VAR_i_frame, R(50));
    const gametest::CallOutcome o =
        Call(tkl_Script_s_player_hurt, caller, {R(48), R(48), R(0), R(3), R(0), R(0)});
    EXPECT_EQ(o.error, "");
    for (CInstance* q : {p, second}) {
      EXPECT_EQ(Get(q, VAR_action), 6);
      EXPECT_EQ(Get(q, VAR_hsp), -2);
      EXPECT_EQ(Get(q, VAR_vsp), -2);
      EXPECT_EQ(Get(q, VAR_hit_fade), 1);
    }
    Command_InstanceDestroy(second);
  };
  Combat({}, each);
  ASSERT_EQ(Run(kRest + 1), 0) << Log();
  ASSERT_TRUE(HasFrames(kRest + 1));
  EXPECT_EQ(Count(Trace()[kRest].sounds, 7), 13) << "the hurt sound with each hit";

  // No player: nothing happens.
  StartRoom("rm_probes");
  OnFrame([](int32_t) {
    compiled::SetGlobal(VAR_hp, R(7));
    CInstance* caller = CreateBody(100, 200);
    const gametest::CallOutcome o =
        Call(tkl_Script_s_player_hurt, caller, {R(48), R(48), R(0), R(3), R(0), R(0)});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(RValue_ToReal(compiled::GetGlobal(VAR_hp)), 7);
    EXPECT_EQ(CountInstances(OBJ_obj_effect), 0);
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// A small hit is seen by 11 steps and opens 90 steps of invulnerability; on the ground the hurt
// player brakes by frc. A knock-back hit ends on landing, or after 90 steps in the air.
TEST_F(CombatTest, RecoveringFromAHit) {
  const int h = kRest;
  int landed = -1;
  // Right held after the hit, so that the ground friction of the running rules stays out.
  Playback(Then(Hold({}, h + 1), Hold({kRight}, 3)));
  Combat({VAR_action, VAR_hsp, VAR_i_frame}, [&](int32_t frame) {
    CInstance* p = Player();
    if (frame == h) {
      HurtFrom(p->x, p->y, 1);
      compiled::Set(p, VAR_vsp, R(0));
      compiled::Set(p, VAR_hsp, R(0.3));
    }
    if (frame > h + 11 && landed < 0) {
      HurtFrom(p->x, p->y, 1);
      if (Get(p, VAR_action) == 6) landed = frame;
    }
  });
  ASSERT_EQ(Run(h + 103), 0) << Log();
  ASSERT_TRUE(HasFrames(h + 103));
  EXPECT_NEAR(S()[VAR_hsp][h + 1], 0.17, 1e-9);
  EXPECT_EQ(S()[VAR_hsp][h + 2], 0);
  for (int k = h + 1; k <= h + 10; ++k)
    EXPECT_EQ(S()[VAR_action][k], 6) << k - h;
  EXPECT_EQ(S()[VAR_action][h + 11], 0);
  EXPECT_EQ(S()[VAR_i_frame][h + 11], 90);
  EXPECT_EQ(landed, h + 101) << "the next hit lands once i_frame is 0";

  const struct {
    const char* what;
    bool hover;
  } knocks[] = {{"lands", false}, {"never lands", true}};
  for (const auto& c : knocks) {
    Playback({});
    Combat({VAR_action, VAR_ground, VAR_i_frame, VAR_small_hit, VAR_hurt_fall_time},
           [&](int32_t frame) {
             if (frame != h) return;
             CInstance* p = Player();
             HurtFrom(p->x - 10, p->y, 3);
             if (c.hover) {
               Put(p, p->x, 120);
               compiled::Set(p, VAR_vsp, R(0));
               compiled::Set(p, VAR_grv, R(0));
             }
           });
    ASSERT_EQ(Run(h + 95), 0) << Log();
    ASSERT_TRUE(HasFrames(h + 95));
    int end = -1;
    for (int k = h + 1; k < h + 95 && end < 0; ++k)
      if (S()[VAR_action][k] != 6) end = k;
    ASSERT_GT(end, h) << c.what;
    EXPECT_EQ(S()[VAR_action][end], 0) << c.what;
    EXPECT_EQ(S()[VAR_i_frame][end], 90) << c.what;
    if (c.hover) {
      EXPECT_EQ(end, h + 90) << c.what;
      EXPECT_EQ(S()[VAR_ground][end], 0) << c.what;
      EXPECT_EQ(S()[VAR_hurt_fall_time][end], 90) << c.what;
      EXPECT_EQ(S()[VAR_small_hit][end], 10) << c.what;
    } else {
      EXPECT_EQ(S()[VAR_ground][end], 1) << c.what;
      EXPECT_EQ(S()[VAR_ground][end - 1], 0) << c.what;
    }
  }
}

// The two deaths, each set up after the frame before the step that finds it.
TEST_F(CombatTest, Deaths) {
  const int d = kRest + 1;
  const struct {
    const char* what;
    std::function<void(CInstance*)> set;
    bool dies;
    double wait, speed, vsp, hsp;
  } cases[] = {
      {"no health", [](CInstance*) { compiled::SetGlobal(VAR_hp, R(0)); }, true, 400, 20, -6, -3},
      {"health below 0", [](CInstance*) { compiled::SetGlobal(VAR_hp, R(-2)); }, true, 400, 20,
       -6, -3},
      {"a death box", [](CInstance* p) { Put(p, 992, 228); }, true, 200, 40, -7, 0},
      {"180 below the controller",
       [](CInstance* p) { Put(First(OBJ_obj_controller), 256, p->y - 180); }, false},
      {"180.0001 below the controller",
       [](CInstance* p) { Put(First(OBJ_obj_controller), 256, p->y - 180.0001); }, true, 200, 40,
       -7, 0},
  };
  for (const auto& c : cases) {
    bool playing = true;
    int32_t swords = 0, dusts = 0;
    double speed = 0, hp = -1;
    Combat({VAR_action, VAR_is_dead, VAR_vsp, VAR_hsp, VAR_i_frame, VAR_fall_delay},
           [&](int32_t frame) {
             if (frame == d - 1) {
               compiled::SetGlobal(VAR_hp, R(5));
               CallByName("audio_play_sound", {R(11), R(10), R(1)});
               c.set(Player());
             }
             if (frame == d) {
               playing = RValue_ToBool(CallByName("audio_is_playing", {R(11)}));
               speed = Builtin(Player(), "room_speed");
               hp = RValue_ToReal(compiled::GetGlobal(VAR_hp));
               swords = CountInstances(OBJ_obj_effect_sword);
               for (CInstance* e = First(OBJ_obj_effect_dust); e != nullptr; e = e->objectNext)
                 dusts += Builtin(e, "sprite_index") == 7;
             }
           });
    ASSERT_EQ(Run(d + 3), 0) << Log();
    ASSERT_TRUE(HasFrames(d + 3));
    EXPECT_EQ(S()[VAR_is_dead][d], c.dies ? 1 : 0) << c.what;
    if (!c.dies) {
      EXPECT_EQ(S()[VAR_is_dead][d + 2], 0) << c.what;
      continue;
    }
    EXPECT_NEAR(Freeze(d), c.wait, 1) << c.what;
    EXPECT_EQ(speed, c.speed) << c.what;
    EXPECT_EQ(S()[VAR_action][d], 7) << c.what;
    EXPECT_EQ(S()[VAR_vsp][d], c.vsp) << c.what;
    EXPECT_EQ(S()[VAR_hsp][d], c.hsp) << c.what;
    EXPECT_EQ(S()[VAR_i_frame][d], 0) << c.what;
    EXPECT_EQ(S()[VAR_fall_delay][d], 0) << c.what;
    EXPECT_EQ(hp, 0) << c.what;
    EXPECT_FALSE(playing) << c.what << ": every voice stopped";
    EXPECT_EQ(Count(Trace()[d].sounds, 15), 1) << c.what;
    EXPECT_EQ(swords, 1) << c.what;
    EXPECT_EQ(dusts, 1) << c.what;
  }
}

// After a death: the room speed eases back to 60, the screen fades from the 151st step and the
// room changes to room 5 in the 180th.
TEST_F(CombatTest, TheDeathCountdown) {
  const int d = kRest + 1;
  std::vector<double> speeds, fades;
  bool inRoom = true;
  Combat({VAR_is_dead}, [&](int32_t frame) {
    if (frame == d - 1) compiled::SetGlobal(VAR_hp, R(0));
    CInstance* p = Player();
    speeds.push_back(p != nullptr ? Builtin(p, "room_speed") : NAN);
    CInstance* c = First(OBJ_obj_controller);
    fades.push_back(c != nullptr ? Get(c, VAR_fade_to) : NAN);
    if (frame == d + 180) inRoom = p != nullptr;
  });
  ASSERT_EQ(Run(d + 181), 0) << Log();
  ASSERT_TRUE(HasFrames(d + 181));
  EXPECT_EQ(speeds[d], 20);
  EXPECT_EQ(speeds[d + 39], 59);
  EXPECT_EQ(speeds[d + 40], 60);
  EXPECT_EQ(fades[d + 150], 0);
  EXPECT_EQ(fades[d + 151], 2.5);
  EXPECT_EQ(S()[VAR_is_dead][d + 179], 1) << "still in the room after the 179th step";
  EXPECT_FALSE(inRoom) << "the 180th changed to room 5, which holds no player";
}

// The level exit: Z on the end point, in any state.
TEST_F(CombatTest, TheLevelExit) {
  const int t = kRest + 2;
  const struct {
    const char* what;
    std::function<void(CInstance*)> set;  // after the frame before the press
    bool press;
    double action;
  } cases[] = {
      {"on the ground", [](CInstance*) {}, true, 5},
      {"without Z", [](CInstance*) {}, false, 0},
      {"in the air", [](CInstance* p) { Put(p, 400, 170); }, true, 5},
      {"dashing",
       [](CInstance* p) {
         compiled::Set(p, VAR_action, RValue_Int64(4));
         compiled::Set(p, VAR_dash_time, R(5));
       },
       true, 5},
      {"dead", [](CInstance*) {}, true, 5},
  };
  for (const auto& c : cases) {
    const bool dead = std::string(c.what) == "dead";
    std::vector<PlaybackStep> keys = Hold({}, t + 4);
    if (c.press) keys[t].keys = {kZ};
    Playback(keys);
    double controllerY = 0, next = -1;
    std::vector<double> controllerYs;
    Combat({VAR_action, VAR_xdir, VAR_start_y, VAR_flash}, [&](int32_t frame) {
      CInstance* p = Player();
      if (frame == t - 3) {
        Put(p, 400, 200);
        compiled::Set(p, VAR_xdir, R(-1));
      }
      if (dead && frame == t - 2) compiled::SetGlobal(VAR_hp, R(0));
      if (frame == t - 1) {
        c.set(p);
        controllerY = First(OBJ_obj_controller)->y;
      }
      controllerYs.push_back(First(OBJ_obj_controller)->y);
      if (frame == t) next = Controller(VAR_level_play_next);
    });
    ASSERT_EQ(Run(t + 3), 0) << Log();
    ASSERT_TRUE(HasFrames(t + 3));
    EXPECT_EQ(S()[VAR_action][t], c.action) << c.what;
    EXPECT_EQ(next, c.action == 5 ? 1 : 0) << c.what;
    if (c.action != 5) continue;
    EXPECT_EQ(S()[VAR_start_y][t], controllerY) << c.what;
    EXPECT_EQ(S()[VAR_xdir][t], 1) << c.what;
    // After the death's 400 ms the game is behind its deadlines and the frame does not sleep.
    EXPECT_NEAR(Freeze(t, dead ? 0 : kPeriod), 200, 1) << c.what;
    EXPECT_EQ(Trace()[t].sounds, (std::vector<int32_t>{23, 5})) << c.what;
    EXPECT_NEAR(S()[VAR_flash][t], 0.9, 1e-9) << c.what;
    // The walk out: 12 px a step toward room_width - 256, y a tenth closer to start_y - 16. The
    // player writes its y into the controller, whose own step then keeps the view's centre inside
    // the room's margins and above the fall line: in this low room it ends where they put it.
    for (int k = t; k < t + 3; ++k) {
      EXPECT_LE(controllerYs[k], S().y[k]) << c.what << " " << k - t;
      if (k == t) continue;  // the movement of the pressing step came first
      EXPECT_EQ(S().x[k], S().x[k - 1] + 12) << c.what << " " << k - t;
      EXPECT_NEAR(S().y[k], S().y[k - 1] + (controllerY - 16 - S().y[k - 1]) * 0.1, 1e-3)
          << c.what << " " << k - t;
    }
  }
}

// The prompt drawn by the Draw GUI event: its text, place and alignment.
TEST_F(CombatTest, ThePromptNamesTheKey) {
  const int r = kRest;
  const struct {
    const char* what;
    std::function<void()> set;
    const char* text;
  } cases[] = {
      {"on the exit", [] { Put(Player(), 400, 200); }, "Press Z"},
      {"with a gamepad", [] { compiled::SetGlobal(VAR_control_type, R(1)); }, "Press A button"},
      {"the jump on Space",
       [] {
         compiled::SetGlobal(VAR_control_type, R(0));
         kit::SetGlobalElement(VAR_key_input, 0, R(32));
       },
       "Press Space"},
      {"the jump on Up", [] { kit::SetGlobalElement(VAR_key_input, 0, R(38)); }, "Press &"},
      {"a closed chest",
       [] {
         kit::SetGlobalElement(VAR_key_input, 0, R(90));
         Put(Player(), 528, 200);
       },
       "Press X"},
      {"an open chest", [] { compiled::Set(First(OBJ_obj_chest), VAR_open, R(1)); }, ""},
      {"the exit and a closed chest",
       [] {
         CInstance* chest = Create(OBJ_obj_chest, 400, 208);
         compiled::Set(chest, VAR_open, R(0));
         Put(Player(), 400, 200);
       },
       "Press X"},
  };
  TraceBuiltins({"draw_text"});
  std::vector<std::string> texts;
  Combat({}, [&](int32_t frame) {
    const int k = frame - r;
    if (k > 0 && k % 2 == 0 && k / 2 <= static_cast<int>(std::size(cases)))
      texts.push_back(gametest::Snapshot(*compiled::AsObject(Player())->FindOrCreateVariable(
                                             VAR_d_text))
                          .text);
    if (k >= 0 && k % 2 == 0 && k / 2 < static_cast<int>(std::size(cases))) cases[k / 2].set();
  });
  ASSERT_EQ(Run(r + 2 * static_cast<int>(std::size(cases)) + 1), 0) << Log();
  ASSERT_TRUE(HasFrames(r + 2 * static_cast<int>(std::size(cases)) + 1));
  ASSERT_EQ(texts.size(), std::size(cases));
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(texts[i], cases[i].text) << cases[i].what;
  // Centred at (320, 315), the alignment back to the left afterwards.
  const auto& draws = Trace()[r + 2].draws;
  // The prompt's text (the controller's display draws texts of its own in the same frame).
  size_t text = 0;
  while (text < draws.size() &&
         (draws[text].name != "draw_text" || draws[text].texts.empty() ||
          draws[text].texts[0].rfind("Press ", 0) != 0))
    ++text;
  ASSERT_LT(text, draws.size());
  ASSERT_GT(text, 0u);
  EXPECT_EQ(draws[text].args[0], 320);
  EXPECT_EQ(draws[text].args[1], 315);
  EXPECT_EQ(draws[text - 1].name, "draw_set_halign");
  EXPECT_EQ(draws[text - 1].args, std::vector<double>{1});
  ASSERT_LT(text + 1, draws.size());
  EXPECT_EQ(draws[text + 1].name, "draw_set_halign");
  EXPECT_EQ(draws[text + 1].args, std::vector<double>{0});
}

// Golden frames at 320 x 240: mid-swing with the hit-box drawn, the red tint right after a hit,
// the white flash in the step after a dash start.
TEST_F(CombatTest, FightsAsGoldenFrames) {
  const int r = kRest;
  const struct {
    const char* name;
    std::vector<PlaybackStep> keys;
    std::function<void(int32_t)> each;
    int frame;
  } cases[] = {
      {"combat_swing", Then(Hold({}, r), Hold({kX}, 1, 6)), nullptr, r + 5},
      {"combat_hit", Hold({}, r + 2),
       [](int32_t frame) {
         if (frame != r) return;
         HurtFrom(Player()->x - 10, Player()->y, 1);
         compiled::Set(Player(), VAR_vsp, R(0));
         compiled::Set(Player(), VAR_hsp, R(0));
       },
       r + 1},
      {"combat_dash", Then(Hold({}, r), Hold({kC}, 2)), nullptr, r + 1},
  };
  for (const auto& c : cases) {
    LevelCameraFrames();
    ReadFrames();
    Playback(c.keys);
    Combat({}, c.each);
    ASSERT_EQ(Run(c.frame + 1), 0) << Log();
    ASSERT_TRUE(HasFrames(c.frame + 1));
    ASSERT_TRUE(gametest::HasRows(Frames(), c.frame + 1));
    ExpectGoldenFrame(Frames()[static_cast<size_t>(c.frame)], c.name);
  }
}

}  // namespace

}  // namespace player_combat_test
