// The player's platform physics, s_player_physics(24, 12, 0), called directly on a body with the
// player's mask whose movement variables start at the player's set-up values, in the test rooms:
// a floor with a ledge and a narrow hole, a 45-degree hill ending in a drop, two walls 30 px
// apart, a one-way plank over a gap, a moving platform and a 2,048 px solid column.
#include <cmath>
#include <string>

#include "game_harness.h"
#include "player_steps.h"
#include "host/instance_commands.h"
#include "runtime/builtin_vars.h"
#include "room/instance.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace player_physics_test {

namespace {

using gametest::CallOutcome;
using gametest::GameTest;
using gametest::R;
using gametest::Get;
using gametest::Set;
using gametest::SetBuiltin;
using namespace tarnwick;

// A variable's number (NaN when it holds none).

// The script's own sine and cosine of an angle in degrees: magnitudes below 1e-05 are 0.
double Snap(double v) {
  return std::fabs(v) < 1e-05 ? 0.0 : v;
}
double Sin(double degrees) {
  return Snap(std::sin(degrees * 3.141592653589793 / 180.0));
}
double Cos(double degrees) {
  return Snap(std::cos(degrees * 3.141592653589793 / 180.0));
}
float F(double v) {
  return static_cast<float>(v);
}

// A body with the player's mask at (x, y) with the movement state the player's set-up gives it.
CInstance* Player(double x, double y) {
  CInstance* p = GameTest::CreateBody(x, y);
  EXPECT_NE(p, nullptr);
  const struct {
    int32_t id;
    double value;
  } setup[] = {{VAR_hsp, 0},      {VAR_vsp, 0},   {VAR_spd_limmit, 16},    {VAR_angle, 0},
               {VAR_grv, 0.3},    {VAR_grangle, 0}, {VAR_ground, 0},       {VAR_fall_delay_max, 6},
               {VAR_fall_delay, 6}, {VAR_acos, 1}, {VAR_asin, 0},          {VAR_gcos, 1},
               {VAR_gsin, 0},     {VAR_one_way, -4}, {VAR_platform, -4}};
  for (const auto& s : setup)
    Set(p, s.id, s.value);
  return p;
}

// One call as the player's step makes it; the error, if any.
std::string Physics(CInstance* p, std::vector<RValue> args = {R(24), R(12), R(0)}) {
  CallOutcome o = GameTest::Call(tkl_Script_s_player_physics, p, std::move(args));
  if (!o.error.empty()) return o.error;
  return o.result.Kind() == VALUE_UNDEFINED ? "" : "result " + std::string(RValue_KindName(o.result));
}

// Calls until the player stands still on the ground (at most 200); false when it never does.
bool Land(CInstance* p) {
  float lastY = p->y;
  for (int i = 0; i < 200; ++i) {
    if (!Physics(p).empty()) return false;
    if (Get(p, VAR_ground) == 1 && p->y == lastY) return true;
    lastY = p->y;
  }
  return false;
}

using PlayerPhysicsTest = GameTest;

TEST_F(PlayerPhysicsTest, EntryLimitsSpeedsAndFindsPlatforms) {
  StartRoom("rm_platform");
  OnFrame([&](int32_t) {
    // Speed limit, without tolerance, in the air over nothing (no probe hits, no gravity yet).
    const struct {
      double in, out;
    } limits[] = {{20, 16}, {-20, -16}, {16.000001, 16}, {16, 16}, {-3.5, -3.5}};
    for (const auto& c : limits) {
      for (int32_t id : {VAR_hsp, VAR_vsp}) {
        CInstance* p = Player(40, 20);
        Set(p, id, c.in);
        EXPECT_EQ(Physics(p), "");
        EXPECT_EQ(Get(p, id), c.out) << c.in << (id == VAR_hsp ? " hsp" : " vsp");
        Command_InstanceDestroy(p);
      }
    }
    // The moving platform (x 128..191, y 160..167) under the feet: its id; with a wall over the
    // head in the same call, noone.
    const double platformId = GameTest::First(OBJ_obj_moving_platform)->id;
    CInstance* p = Player(160, 138);
    EXPECT_EQ(Physics(p), "");
    EXPECT_EQ(Get(p, VAR_platform), platformId);
    Command_InstanceDestroy(p);
    CInstance* ceiling = GameTest::Create(OBJ_obj_wall, 144, 90);
    p = Player(160, 138);
    EXPECT_EQ(Physics(p), "");
    EXPECT_EQ(Get(p, VAR_platform), -4);
    Command_InstanceDestroy(p);
    // The body already inside the platform: undefined, which the ceiling leaves alone.
    p = Player(160, 150);
    EXPECT_EQ(Physics(p), "");
    EXPECT_EQ(compiled::Get(p, VAR_platform).Kind(), VALUE_UNDEFINED);
    Command_InstanceDestroy(p);
    Command_InstanceDestroy(ceiling);
    // The one-way plank under the feet is kept through a ceiling hit.
    CInstance* plank = GameTest::Create(OBJ_obj_simi_solid, 20, 130);
    ceiling = GameTest::Create(OBJ_obj_wall, 20, 60);
    p = Player(36, 105);
    EXPECT_EQ(Physics(p), "");
    EXPECT_EQ(Get(p, VAR_one_way), plank->id);
    Command_InstanceDestroy(p);
    Command_InstanceDestroy(plank);
    Command_InstanceDestroy(ceiling);
    // argument2 plays no part: 2, 0 and none leave the same state.
    std::vector<std::vector<RValue>> calls = {{R(24), R(12), R(2)}, {R(24), R(12), R(0)},
                                              {R(24), R(12)}};
    std::vector<std::pair<float, float>> ends;
    for (auto& args : calls) {
      p = Player(40, 20);
      Set(p, VAR_hsp, 3);
      Set(p, VAR_vsp, 2);
      EXPECT_EQ(Physics(p, args), "");
      ends.push_back({p->x, p->y});
      Command_InstanceDestroy(p);
    }
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_EQ(ends[0], ends[2]);
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

TEST_F(PlayerPhysicsTest, StepsByHalfPixelsAlongTheGroundAndWholePixelsDown) {
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    const struct {
      int32_t id;
      double speed, dx, dy;
    } cases[] = {{VAR_hsp, 1.2, 1.5, 0},      {VAR_hsp, 0.3, 0.5, 0},  {VAR_hsp, 1.000005, 1, 0},
                 {VAR_hsp, 0.000011, 0.5, 0}, {VAR_hsp, 0.00001, 0, 0}, {VAR_hsp, 16, 16, 0},
                 {VAR_hsp, -1.2, -1.5, 0},    {VAR_vsp, 2.5, 0, 3},    {VAR_vsp, -1.2, 0, -2}};
    for (const auto& c : cases) {
      CInstance* p = Player(100, 100);
      Set(p, c.id, c.speed);
      EXPECT_EQ(Physics(p), "");
      EXPECT_EQ(p->x, 100 + c.dx) << c.speed;
      EXPECT_EQ(p->y, 100 + c.dy) << c.speed;
      EXPECT_EQ(Get(p, c.id), c.speed) << "the speed is kept";
      EXPECT_EQ(Get(p, VAR_fall_delay), 5);
      Command_InstanceDestroy(p);
    }
    // At angle 45: two half steps along (cos, -sin), each coordinate rounded to single precision
    // as it is written.
    CInstance* p = Player(100.25, 100.25);
    Set(p, VAR_angle, 45);
    Set(p, VAR_asin, Sin(45));
    Set(p, VAR_acos, Cos(45));
    Set(p, VAR_hsp, 1);
    EXPECT_EQ(Physics(p), "");
    float x = F(100.25), y = F(100.25);
    for (int i = 0; i < 2; ++i) {
      x = F(double(x) + 0.5 * Cos(45));
      y = F(double(y) - 0.5 * Sin(45));
    }
    EXPECT_EQ(p->x, x);
    EXPECT_EQ(p->y, y);
    EXPECT_NEAR(p->x - 100.25, 0.70711, 1e-4);
    Command_InstanceDestroy(p);
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

TEST_F(PlayerPhysicsTest, AWallStopsTheStepThatWouldReachItAndPushesOut) {
  StartRoom("rm_walls");
  OnFrame([&](int32_t) {
    // The right probe (radius 3, 12 ahead) is clear at 85.5 and meets the wall (x from 100, y to
    // 81) from 86; the fall that follows takes the player below the wall before any push-out.
    CInstance* p = Player(85.5, 83);
    Set(p, VAR_hsp, 3);
    Set(p, VAR_vsp, 4);
    EXPECT_EQ(Physics(p), "");
    EXPECT_EQ(p->x, 86);
    EXPECT_EQ(p->y, 87);
    EXPECT_EQ(Get(p, VAR_hsp), 3);
    Command_InstanceDestroy(p);
    // At 87 the right probe is in the wall: three one-pixel steps back, a speed into the wall
    // halved at each (8 -> 4 -> 2 -> 1); a speed of 0.00001 counts as 0; one away from the wall
    // carries the player off before any push-out.
    const struct {
      double hsp, x, after;
    } pushes[] = {{8, 84, 1}, {0.00001, 84, 0.00001}, {-8, 79, -8}};
    for (const auto& c : pushes) {
      p = Player(87, 70);
      Set(p, VAR_hsp, c.hsp);
      EXPECT_EQ(Physics(p), "");
      EXPECT_EQ(p->x, c.x) << c.hsp;
      EXPECT_EQ(Get(p, VAR_hsp), c.after) << c.hsp;
      Command_InstanceDestroy(p);
    }
    // Between the walls (a 30 px gap, 132..161) no place is clear of both side probes: pushed back
    // from the right wall to 146, then on from the left one to 147, where the call ends though
    // the right probe touches again.
    p = Player(150, 70);
    EXPECT_EQ(Physics(p), "");
    EXPECT_EQ(p->x, 147);
    RValue touch, x = R(147), y = R(70), d = R(12), s = R(0), c = R(1);
    compiled::CallCompiled(tkl_Script_s_collision_right, p, p, touch, x, y, d, s, c);
    EXPECT_EQ(touch.real, 1);
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// The probe under the feet at 1.1 x 24 and the two line probes at the player's position.
bool Under(CInstance* p) {
  RValue r, x = R(p->x), y = R(p->y), d = R(26.4);
  compiled::CallCompiled(tkl_Script_s_collision_under, p, p, r, x, y, d, compiled::Get(p, VAR_asin),
                         compiled::Get(p, VAR_acos));
  return r.real == 1;
}
bool BothLines(CInstance* p) {
  RValue l, r, x = R(p->x), y = R(p->y), d = R(12);
  compiled::CallCompiled(tkl_Script_s_collision_line_left, p, p, l, x, y, d,
                         compiled::Get(p, VAR_asin), compiled::Get(p, VAR_acos));
  compiled::CallCompiled(tkl_Script_s_collision_line_right, p, p, r, x, y, d,
                         compiled::Get(p, VAR_asin), compiled::Get(p, VAR_acos));
  return l.real == 1 && r.real == 1;
}

TEST_F(PlayerPhysicsTest, StandsLandsAndWalksOffTheFloor) {
  StartRoom("rm_floor");
  OnFrame([&](int32_t) {
    // At rest on the floor (top 224) the feet touch it: lifted a pixel and pressed back each call.
    CInstance* p = Player(100, 180);
    ASSERT_TRUE(Land(p));
    EXPECT_EQ(p->y, 200);
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(Physics(p), "");
    EXPECT_EQ(p->x, 100);
    EXPECT_EQ(p->y, 200);
    const struct {
      int32_t id;
      double value;
    } still[] = {{VAR_ground, 1}, {VAR_angle, 0}, {VAR_fall_delay, 6}, {VAR_asin, 0}, {VAR_acos, 1}};
    for (const auto& v : still)
      EXPECT_EQ(Get(p, v.id), v.value);

    // Walking right off the ledge at 320: the ground goes in the call whose end finds the under
    // probe missing and the line probes not both hitting; six calls without gravity follow.
    Command_InstanceDestroy(p);
    p = Player(240, 180);
    ASSERT_TRUE(Land(p));
    int left = -1;
    for (int i = 0; i < 200 && left < 0; ++i) {
      Set(p, VAR_hsp, 2);
      ASSERT_EQ(Physics(p), "");
      if (Get(p, VAR_ground) == 0) left = i;
    }
    ASSERT_GE(left, 0);
    EXPECT_FALSE(Under(p));
    EXPECT_FALSE(BothLines(p));
    EXPECT_EQ(Get(p, VAR_vsp), 0);
    EXPECT_EQ(Get(p, VAR_fall_delay), 5);
    for (double delay : {4, 3, 2, 1, 0}) {
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(Get(p, VAR_vsp), 0);
      EXPECT_EQ(Get(p, VAR_fall_delay), delay);
    }
    ASSERT_EQ(Physics(p), "");
    EXPECT_EQ(Get(p, VAR_vsp), 0.3);
    EXPECT_EQ(Get(p, VAR_fall_delay), 0);
    Command_InstanceDestroy(p);

    // Over the hole (160..175), narrower than the body, both line probes hold the player up.
    p = Player(168, 200);
    Set(p, VAR_ground, 1);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(Get(p, VAR_ground), 1) << i;
    }
    Command_InstanceDestroy(p);

    // Landing needs vsp >= 0 within 1e-05; a landing sets vsp 0 and keeps hsp.
    const struct {
      double vsp;
      bool lands;
    } landings[] = {{-0.000005, true}, {-0.00001, true}, {-0.00002, false}, {0.5, true}};
    for (const auto& c : landings) {
      p = Player(60, 199);
      Set(p, VAR_vsp, c.vsp);
      Set(p, VAR_hsp, 0.25);
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(Get(p, VAR_ground), c.lands ? 1 : 0) << c.vsp;
      if (c.lands) {
        EXPECT_EQ(Get(p, VAR_vsp), 0) << c.vsp;
      }
      EXPECT_EQ(Get(p, VAR_hsp), 0.25);
      Command_InstanceDestroy(p);
    }
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// The frame follows the ground's angle: asin and acos are its snapped sine and cosine.
void ExpectFrameOfAngle(CInstance* p) {
  const double angle = Get(p, VAR_angle);
  EXPECT_EQ(Get(p, VAR_asin), Sin(angle)) << angle;
  EXPECT_EQ(Get(p, VAR_acos), Cos(angle)) << angle;
}

TEST_F(PlayerPhysicsTest, FollowsTheHillUpAndDownAndLeavesItOverTheDrop) {
  StartRoom("rm_hill");
  OnFrame([&](int32_t) {
    // Dropped onto the up slope (x 96..127, rising to the right): the frame takes the slope's
    // angle, within 2 of 45 (the feelers' pixel rounding decides the value).
    CInstance* p = Player(112, 150);
    double landing = -1;
    for (int i = 0; i < 100 && landing < 0; ++i) {
      ASSERT_EQ(Physics(p), "");
      ExpectFrameOfAngle(p);
      if (Get(p, VAR_ground) == 1) landing = Get(p, VAR_angle);
    }
    EXPECT_NEAR(landing, 45, 2);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(Physics(p), "");
      ExpectFrameOfAngle(p);
    }
    EXPECT_NEAR(Get(p, VAR_angle), 45, 2);
    Command_InstanceDestroy(p);

    // Running from the floor up the hill and down the far side at 4 keeps the ground on every
    // call, until the slope ends over the drop at 256: that call turns the frame back upright and
    // leaves vsp as it was.
    p = Player(40, 180);
    ASSERT_TRUE(Land(p));
    bool dropped = false;
    for (int i = 0; i < 100 && !dropped; ++i) {
      Set(p, VAR_hsp, 4);
      const double vsp = Get(p, VAR_vsp);
      ASSERT_EQ(Physics(p), "");
      ExpectFrameOfAngle(p);
      if (Get(p, VAR_ground) == 0) {
        dropped = true;
        EXPECT_GT(p->x, 240) << "the ground is kept all the way down";
        EXPECT_EQ(Get(p, VAR_angle), 0);
        EXPECT_EQ(Get(p, VAR_vsp), vsp);
      }
    }
    EXPECT_TRUE(dropped);
    // And back: from the plateau down the near slope to the floor at -4.
    Command_InstanceDestroy(p);
    p = Player(176, 120);
    ASSERT_TRUE(Land(p));
    for (int i = 0; i < 30; ++i) {
      Set(p, VAR_hsp, -4);
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(Get(p, VAR_ground), 1) << "call " << i << " at " << p->x;
    }
    EXPECT_LT(p->x, 90);
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

TEST_F(PlayerPhysicsTest, OneWayPlanksAndMovingPlatformsCarryOnlyFromAbove) {
  StartRoom("rm_plank");
  OnFrame([&](int32_t) {
    CInstance* plank = GameTest::First(OBJ_obj_simi_solid);  // x 144..175, y 120..127
    // Rising through it from below is never blocked.
    CInstance* p = Player(160, 170);
    for (int i = 0; i < 12; ++i) {
      Set(p, VAR_vsp, -5);
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(p->y, 170 - 5 * (i + 1));
    }
    Command_InstanceDestroy(p);
    // Falling onto it: it lands, snaps onto the plank and then stands without being pressed.
    p = Player(160, 60);
    ASSERT_TRUE(Land(p));
    EXPECT_EQ(Get(p, VAR_one_way), plank->id);
    const float y = p->y;
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(p->y, y);
      EXPECT_EQ(Get(p, VAR_ground), 1);
    }
    Command_InstanceDestroy(p);
    // A moving platform is found again on every call while the player stands on it.
    CInstance* platform = GameTest::Create(OBJ_obj_moving_platform, 20, 100);
    p = Player(52, 40);
    ASSERT_TRUE(Land(p));
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(Get(p, VAR_platform), platform->id);
      EXPECT_EQ(Get(p, VAR_ground), 1);
    }
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

TEST_F(PlayerPhysicsTest, GravityFallDelayAndTheGroundAngle) {
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    // On the ground deep in a solid that fills the room, in the frame of `angle`: more than 50
    // degrees from grangle 0 takes the player off the ground, lowers hsp by asin + acos and vsp by
    // 1, and turns the frame back upright.
    CInstance* solid = GameTest::Create(OBJ_obj_wall, 0, 0);
    SetBuiltin(solid, "image_xscale", 10);
    SetBuiltin(solid, "image_yscale", 10);
    const struct {
      double angle;
      bool detaches;
    } turns[] = {{50, false}, {51, true}, {309, true}, {60, true}, {300, true}};
    for (const auto& c : turns) {
      CInstance* p = Player(160, 160);
      Set(p, VAR_ground, 1);
      Set(p, VAR_angle, c.angle);
      Set(p, VAR_asin, Sin(c.angle));
      Set(p, VAR_acos, Cos(c.angle));
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(Get(p, VAR_ground), c.detaches ? 0 : 1) << c.angle;
      EXPECT_EQ(Get(p, VAR_vsp), c.detaches ? -1 : 0) << c.angle;
      EXPECT_EQ(Get(p, VAR_hsp), c.detaches ? -(Sin(c.angle) + Cos(c.angle)) : 0) << c.angle;
      if (c.detaches) {
        EXPECT_EQ(Get(p, VAR_angle), 0) << c.angle;
      }
      Command_InstanceDestroy(p);
    }
    EXPECT_NEAR(-(Sin(60) + Cos(60)), -1.366, 1e-3);
    EXPECT_NEAR(-(Sin(300) + Cos(300)), 0.366, 1e-3);
    Command_InstanceDestroy(solid);

    // In the air: grangle brought into range by one step of 360, the frame taking it.
    const struct {
      double grangle, wrapped;
    } gravity[] = {{-90, 270}, {450, 90}, {900, 540}, {359.999995, 359.999995 - 360}};
    for (const auto& c : gravity) {
      CInstance* p = Player(160, 60);
      Set(p, VAR_grangle, c.grangle);
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(Get(p, VAR_grangle), c.wrapped) << c.grangle;
      EXPECT_EQ(Get(p, VAR_angle), c.wrapped) << c.grangle;
      EXPECT_EQ(Get(p, VAR_gsin), Sin(c.wrapped)) << c.grangle;
      EXPECT_EQ(Get(p, VAR_gcos), Cos(c.wrapped)) << c.grangle;
      Command_InstanceDestroy(p);
    }
    EXPECT_EQ(Sin(359.999995 - 360), 0);

    // The fall delay: at most 0 within 1e-05 lets gravity act; below 0 it is raised to 0.
    const struct {
      double delay, vsp, after;
    } delays[] = {{0.000005, 0.3, 0.000005}, {-3, 0.3, 0}, {0.5, 0, 0}, {2, 0, 1}};
    for (const auto& c : delays) {
      CInstance* p = Player(160, 60);
      Set(p, VAR_fall_delay, c.delay);
      ASSERT_EQ(Physics(p), "");
      EXPECT_EQ(Get(p, VAR_vsp), c.vsp) << c.delay;
      EXPECT_EQ(Get(p, VAR_fall_delay), c.after) << c.delay;
      Command_InstanceDestroy(p);
    }
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

TEST_F(PlayerPhysicsTest, TheSlopeLoopsStopAtTheirCap) {
  StartRoom("rm_shaft");
  int32_t top = 0;
  OnFrame([&](int32_t) {
    // 2,000 px deep in the column (top 192): out in one call, its feet on the top.
    CInstance* p = Player(144, 192 + 2000);
    Set(p, VAR_ground, 1);
    ASSERT_EQ(Physics(p), "");
    top = static_cast<int32_t>(p->y);
    Command_InstanceDestroy(p);
    // At y 3e7 a one-pixel lift rounds back to the same coordinate: the loop gives up after
    // room width + room height steps and says so once.
    CInstance* wall = GameTest::Create(OBJ_obj_wall, 128, 3e7);
    p = Player(144, 3e7);
    Set(p, VAR_ground, 1);
    ASSERT_EQ(Physics(p), "");
    EXPECT_EQ(p->y, 3e7f);
    Command_InstanceDestroy(wall);
  });
  ASSERT_EQ(Run(1), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(Trace(), 1));
  EXPECT_EQ(top, 168);
  int capped = 0;
  for (const std::string& line : Trace()[0].console)
    if (line.find("s_player_physics: the lift loop stopped after 2560 steps") != std::string::npos)
      ++capped;
  EXPECT_EQ(capped, 1);
}

// The player's box (its mask sprite, drawn by the default drawing) after 60 calls dropped onto
// the hill, at 320 x 240.
TEST_F(PlayerPhysicsTest, ThePlayerRestsOnTheHillInItsGoldenFrame) {
  StartRoom("rm_hill");
  WindowSize(320, 240);
  ReadFrames();
  OnFrame([&](int32_t frame) {
    if (frame != 0) return;
    CInstance* p = Player(120, 130);
    SetBuiltin(p, "sprite_index", 16);
    SetBuiltin(p, "visible", 1);
    for (int i = 0; i < 60; ++i)
      ASSERT_EQ(Physics(p), "");
    EXPECT_EQ(Get(p, VAR_ground), 1);
  });
  ASSERT_EQ(Run(2), 0) << Log();
  ASSERT_EQ(Frames().size(), 2u);
  ExpectGoldenFrame(Frames()[1], "player_on_hill");
}

}  // namespace

}  // namespace player_physics_test
