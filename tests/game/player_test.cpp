// The player object in recorded runs of the step harness: its set-up, the walk into the level,
// running and friction, jumps, the landing, the room edges and the restart key, on test rooms
// that place the level controller before the player.
#include <cmath>
#include <string>

#include "player_steps.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace player_test {

namespace {

using gametest::Builtin;
using gametest::CountInstances;
using gametest::GameStateTest;
using gametest::GameTest;
using gametest::HasRows;
using gametest::R;
using gametest::Get;
using gametest::Hold;
using gametest::Printed;
using gametest::Then;
using inputtest::PlaybackStep;
using namespace tarnwick;

uint32_t KindOf(CInstance* p, int32_t id) {
  return compiled::AsObject(p)->FindOrCreateVariable(id)->Kind();
}

constexpr uint8_t kZ = 90, kLeft = 37, kRight = 39, kR = 82;

using PlayerTest = GameStateTest;

TEST_F(PlayerTest, ANewPlayerIsSetUpForItsWalkIn) {
  StartRoom("rm_entry");
  BeforeFirstStep([&] {
    CInstance* p = First(OBJ_obj_player);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(KindOf(p, VAR_action), VALUE_INT64);
    EXPECT_EQ(Get(p, VAR_action), 8);
    const struct {
      int32_t id;
      double value;
    } values[] = {{VAR_hsp, 0},        {VAR_vsp, 0},       {VAR_xdir, 1},
                  {VAR_attack_mask, 31}, {VAR_start_x, 500}, {VAR_start_y, 200},
                  {VAR_i_frame_max, 90}, {VAR_key_a, 0},    {VAR_fall_delay, 6}};
    for (const auto& v : values)
      EXPECT_EQ(Get(p, v.id), v.value) << v.id;
    EXPECT_EQ(gametest::Snapshot(*compiled::AsObject(p)->FindOrCreateVariable(VAR_last_action)).text,
              "default");
    EXPECT_EQ(p->x, 256);
    EXPECT_EQ(p->y, 184);
    EXPECT_EQ(Builtin(p, "image_index"), 0);
    EXPECT_EQ(Builtin(p, "image_speed"), 0.5);
    CInstance* c = First(OBJ_obj_controller);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->x, 256);
    EXPECT_EQ(c->y, 184);
    EXPECT_EQ(Get(c, VAR_last_x), 256);
    EXPECT_EQ(Get(c, VAR_fade), 0);
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

TEST_F(PlayerTest, TheEntryWalkTakesTwentyOneSteps) {
  StartRoom("rm_entry");
  std::vector<double> xs, ys, actions, slides;
  std::vector<int32_t> effects;
  std::vector<bool> drifts;
  // The player steps before the controller: each step's glint sees the camera's motion of the
  // step before, and drifts at 8 px a step only while the camera stood still.
  double cameraHsp = 0;
  OnFrame([&](int32_t) {
    // The controller's backdrop scrolls global.parallax in every Draw; held at 0 here, where
    // the glint's timing reads it, every walking step makes one.
    compiled::SetGlobal(VAR_parallax, R(0));
    CInstance* p = First(OBJ_obj_player);
    xs.push_back(p->x);
    ys.push_back(p->y);
    actions.push_back(Get(p, VAR_action));
    slides.push_back(Get(First(OBJ_obj_controller), VAR_slide_to));
    effects.push_back(CountInstances(OBJ_obj_effect));
    CInstance* newest = nullptr;
    for (CInstance* e = First(OBJ_obj_effect); e != nullptr; e = e->objectNext)
      if (newest == nullptr || e->id > newest->id) newest = e;
    drifts.push_back(newest != nullptr && Builtin(newest, "sprite_index") == 20 &&
                     Get(newest, VAR_hsp) == (cameraHsp == 0 ? -8 : -2));
    cameraHsp = Get(First(OBJ_obj_controller), VAR_hsp);
  });
  ASSERT_EQ(Run(23), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), 23));
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(xs[k - 1], 256 + 12 * k) << k;
    EXPECT_EQ(actions[k - 1], 8) << k;
    EXPECT_EQ(slides[k - 1], 0.5) << k;
    EXPECT_EQ(effects[k - 1], std::min(k, 12))
        << "one effect in each walking step, each ending with its 12-step animation";
    EXPECT_TRUE(drifts[k - 1]);
  }
  EXPECT_EQ(xs[20], 500);
  EXPECT_EQ(actions[20], 0);
  EXPECT_NEAR(200 - ys[20], 1.75, 0.01);
  EXPECT_EQ(slides[20], 0);
  EXPECT_EQ(effects[20], 11) << "the 21st step already sees action 0";
  int lands = 0;
  for (const auto& row : Trace())
    for (int32_t s : row.sounds)
      lands += s == 6;
  EXPECT_EQ(lands, 1);
  // No physics during the walk: the fall delay is never counted down.
}

TEST_F(PlayerTest, TheWalkMakesNoTrailWhileTheBackdropRestsOffTheGrid) {
  StartRoom("rm_entry");
  BeforeFirstStep([] { compiled::SetGlobal(VAR_parallax, R(12)); });
  int32_t most = 0;
  OnFrame([&](int32_t) {
    most = std::max(most, CountInstances(OBJ_obj_effect));
    // Held off the grid against the controller's scrolling of it in every Draw.
    compiled::SetGlobal(VAR_parallax, R(12));
  });
  ASSERT_EQ(Run(21), 0) << Log();
  EXPECT_EQ(most, 0);
}

// Steps the player on flat.map is given to walk in and come to rest.
int RestFrames() {
  return 40;
}

TEST_F(PlayerTest, RunningAcceleratesAndFrictionBrakes) {
  StartRoom("rm_flat");
  const int rest = RestFrames();
  Playback(Then(Hold({}, rest), Then(Hold({kRight}, 12), Hold({}, 12))));
  std::vector<double> hsp, x, ground, action;
  OnFrame([&](int32_t) {
    CInstance* p = First(OBJ_obj_player);
    hsp.push_back(Get(p, VAR_hsp));
    x.push_back(p->x);
    ground.push_back(Get(p, VAR_ground));
    action.push_back(Get(p, VAR_action));
  });
  ASSERT_EQ(Run(rest + 24), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), rest + 24));
  ASSERT_EQ(ground[rest - 1], 1);
  ASSERT_EQ(action[rest - 1], 0);
  ASSERT_EQ(hsp[rest - 1], 0);
  // Right held: 0.5 more per step up to 4; the speed moves the player in the next step.
  for (int k = 1; k <= 12; ++k) {
    EXPECT_EQ(hsp[rest - 1 + k], std::min(0.5 * k, 4.0)) << k;
    EXPECT_EQ(x[rest - 1 + k] - x[rest - 2 + k], std::min(0.5 * (k - 1), 4.0)) << k;
  }
  EXPECT_EQ(x[rest - 1 + 9] - x[rest - 1], 18);
  // Released: three times frc per step, 0 in the tenth step.
  double expected = 4;
  for (int k = 1; k <= 10; ++k) {
    expected -= 0.13 * 3;
    if (std::fabs(expected) <= 0.39) expected = 0;
    EXPECT_NEAR(hsp[rest + 11 + k], expected, 1e-9) << k;
  }
  EXPECT_EQ(hsp[rest + 11 + 10], 0);
}

TEST_F(PlayerTest, AJumpRisesToItsPeakAndLands) {
  StartRoom("rm_flat");
  const int rest = RestFrames();
  Playback(Then(Hold({}, rest), Hold({kZ}, 90)));
  std::vector<double> y, vsp, glide;
  std::vector<int32_t> dust;
  OnFrame([&](int32_t) {
    CInstance* p = First(OBJ_obj_player);
    y.push_back(p->y);
    vsp.push_back(Get(p, VAR_vsp));
    glide.push_back(Get(p, VAR_glide));
    dust.push_back(CountInstances(OBJ_obj_effect_dust));
  });
  ASSERT_EQ(Run(rest + 90), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), rest + 90));
  const double restY = y[rest - 1];
  EXPECT_EQ(vsp[rest], -7.2);
  const auto& press = Trace()[rest];
  EXPECT_NE(std::find(press.console.begin(), press.console.end(), "action = jump"),
            press.console.end());
  EXPECT_EQ(press.sounds, (std::vector<int32_t>{21}));
  const double rise[] = {-8, -15, -22, -29, -35, -41, -47, -53, -58, -63};
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(y[rest + 1 + k] - restY, rise[k]) << k;
  double peak = 0;
  int peakStep = 0;
  for (int k = 1; k < 60 && rest + k < static_cast<int>(y.size()); ++k)
    if (y[rest + k] - restY < peak) {
      peak = y[rest + k] - restY;
      peakStep = k;
    }
  EXPECT_EQ(peak, -101);
  EXPECT_EQ(peakStep, 24);
  // Z still held on the way down: past a fall of 2 per step the glide brakes by 0.6 a step.
  bool glided = false;
  for (size_t k = rest + peakStep; k < glide.size() && vsp[k] != 0; ++k) {
    EXPECT_LE(vsp[k], 2.3 + 1e-9) << k;
    glided = glided || glide[k] == 1;
  }
  EXPECT_TRUE(glided);
  // The landing: vsp 0, "action = default", sound 6 once and one dust puff.
  int landed = -1;
  for (size_t f = rest + 1; f < Trace().size() && landed < 0; ++f)
    for (const std::string& line : Trace()[f].console)
      if (line == "action = default") landed = static_cast<int>(f);
  ASSERT_GT(landed, 0);
  EXPECT_EQ(Trace()[landed].sounds, (std::vector<int32_t>{6}));
  EXPECT_EQ(vsp[landed], 0);
  EXPECT_EQ(dust[landed], 1);
}

TEST_F(PlayerTest, TheRoomEdgesHoldThePlayerIn) {
  StartRoom("rm_edge");
  const int rest = RestFrames();
  Playback(Then(Hold({}, rest), Hold({kRight}, 40)));
  double most = 0;
  OnFrame([&](int32_t) { most = std::max<double>(most, First(OBJ_obj_player)->x); });
  ASSERT_EQ(Run(rest + 40), 0) << Log();
  EXPECT_EQ(most, 1015);
}

TEST_F(PlayerTest, HoldingSelectForASecondRestartsTheGame) {
  StartRoom("rm_flat");
  // The walk-in's trail reads the level controller's speed, which the restarted room's controller
  // has no stand-in for: the backdrop is held off the trail's grid.
  BeforeFirstStep([] { compiled::SetGlobal(VAR_parallax, R(12)); });
  // Held 30 steps, released 10, held again: the counter reaches 60 on the 40th step of the second
  // hold.
  Playback(Then(Hold({kR}, 30, 10), Hold({kR}, 45)));
  std::vector<double> reset;
  OnFrame([&](int32_t) {
    CInstance* p = First(OBJ_obj_player);
    reset.push_back(p != nullptr ? Get(p, VAR_key_reset) : -1);
  });
  ASSERT_EQ(Run(85), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), 85));
  EXPECT_EQ(reset[29], 30);
  EXPECT_EQ(reset[39], 20);
  EXPECT_EQ(reset[78], 59);
  // The restart: the room starts again with a new player whose counter starts from 0.
  EXPECT_LT(reset[80], 5);
}

// What a step left of the player, for the tables below.
struct Seen {
  double x = 0, y = 0, hsp = 0, vsp = 0, action = 0, xdir = 0, hcl = 0, wall = 0, sprp = 0,
         image_i = 0, dangle = 0, glide = 0;
};
Seen Look(CInstance* p) {
  Seen s;
  s.x = p->x;
  s.y = p->y;
  const struct {
    double* out;
    int32_t id;
  } reads[] = {{&s.hsp, VAR_hsp},       {&s.vsp, VAR_vsp},     {&s.action, VAR_action},
               {&s.xdir, VAR_xdir},     {&s.hcl, VAR_hcl},     {&s.wall, VAR_wallj_can},
               {&s.sprp, VAR_sprp},     {&s.image_i, VAR_image_i}, {&s.dangle, VAR_dangle},
               {&s.glide, VAR_glide}};
  for (const auto& r : reads)
    *r.out = Get(p, r.id);
  return s;
}

TEST_F(PlayerTest, DoubleAndShortJumps) {
  StartRoom("rm_flat");
  const int rest = RestFrames();
  // Z pressed at rest, released, pressed again in the air (double), and a third time (nothing).
  Playback(Then(Hold({}, rest), Then(Hold({kZ}, 1, 4), Then(Hold({kZ}, 1, 4), Hold({kZ}, 1, 4)))));
  std::vector<Seen> seen;
  std::vector<int32_t> bursts;
  OnFrame([&](int32_t) {
    seen.push_back(Look(First(OBJ_obj_player)));
    int32_t n = 0;
    for (CInstance* e = First(OBJ_obj_effect); e != nullptr; e = e->objectNext)
      n += Builtin(e, "sprite_index") == 58 && Builtin(e, "image_yscale") == 0.5 &&
           Builtin(e, "image_speed") == 2;
    bursts.push_back(n);
  });
  ASSERT_EQ(Run(rest + 15), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), rest + 15));
  // Released in the step after the press: the rise is cut to -3.
  EXPECT_EQ(seen[rest].vsp, -7.2);
  EXPECT_EQ(seen[rest + 1].vsp, -3);
  const auto& second = Trace()[rest + 5];
  EXPECT_TRUE(Printed(second, "action = double"));
  EXPECT_EQ(second.sounds, (std::vector<int32_t>{2}));
  EXPECT_EQ(seen[rest + 5].vsp, -5.2);
  EXPECT_EQ(seen[rest + 5].action, 2);
  EXPECT_EQ(bursts[rest + 5], 1);
  const auto& third = Trace()[rest + 10];
  EXPECT_TRUE(third.console.empty());
  EXPECT_TRUE(third.sounds.empty());
  EXPECT_EQ(bursts[rest + 10], 1);
}

TEST_F(PlayerTest, ClingingToAWallSlidesAndJumpsAway) {
  StartRoom("rm_wall");
  // Left held once the walk-in is over, against the left wall while falling; Z while clinging.
  Playback(Then(Hold({}, 16), Then(Hold({kLeft}, 24), Hold({kLeft, kZ}, 1, 5))));
  std::vector<Seen> seen;
  OnFrame([&](int32_t) { seen.push_back(Look(First(OBJ_obj_player))); });
  ASSERT_EQ(Run(46), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), 46));
  int cling = -1;
  for (int k = 16; k < 40 && cling < 0; ++k)
    if (seen[k].wall == -8) cling = k;
  ASSERT_GT(cling, 0);
  for (int k = cling; k < 40; ++k) {
    EXPECT_EQ(seen[k].wall, -8) << k;
    EXPECT_EQ(seen[k].hsp, 0) << k;
    EXPECT_EQ(seen[k].xdir, 1) << k;
    EXPECT_EQ(seen[k].sprp, 15) << k;
  }
  bool slid = false;
  for (int k = cling; k < 40; ++k)
    slid = slid || std::find(Trace()[k].sounds.begin(), Trace()[k].sounds.end(), 11) !=
                       Trace()[k].sounds.end();
  EXPECT_TRUE(slid) << "the wall-slide sound";
  // The wall jump: away from the wall, up, the facing locked for 30 steps, and no other jump.
  const Seen& jump = seen[40];
  EXPECT_EQ(jump.hsp, 12 * 0.6);
  EXPECT_EQ(jump.vsp, -7.2);
  EXPECT_EQ(jump.xdir, 1);
  EXPECT_EQ(jump.hcl, 30);
  EXPECT_EQ(jump.wall, 0);
  EXPECT_NE(std::find(Trace()[40].sounds.begin(), Trace()[40].sounds.end(), 21),
            Trace()[40].sounds.end());
  EXPECT_FALSE(Printed(Trace()[40], "action = double"));
  EXPECT_FALSE(Printed(Trace()[40], "action = jump"));
  // The lock runs down by one a step while Left (against the jump) is held.
  EXPECT_EQ(seen[41].hcl, 29);
  EXPECT_EQ(seen[41].xdir, 1);
}

// Sliding down the left wall of the shaft onto the one-way plank: the contact holds while the
// plank is out of reach and ends, still in the air, once the ground probe 28.8 px below the player
// touches the plank that `one_way` holds.
TEST_F(PlayerTest, TheWallContactEndsAboveThePlankItFallsOnto) {
  StartRoom("rm_wall");
  Playback(Then(Hold({}, 16), Hold({kLeft}, 400)));
  std::vector<Seen> seen;
  std::vector<double> oneWay, ground;
  double plank = -1;
  OnFrame([&](int32_t) {
    CInstance* p = First(OBJ_obj_player);
    seen.push_back(Look(p));
    oneWay.push_back(Get(p, VAR_one_way));
    ground.push_back(Get(p, VAR_ground));
    plank = First(OBJ_obj_simi_solid)->id;
  });
  ASSERT_EQ(Run(400), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), 400));
  int last = -1;  // the last step of the cling
  for (int k = 16; k < 400; ++k)
    if (seen[k].wall == -8) last = k;
  ASSERT_GT(last, 16);
  const int after = last + 1;
  EXPECT_EQ(seen[after].wall, 0);
  EXPECT_EQ(ground[after], 0) << "still falling";
  EXPECT_EQ(oneWay[after], plank);
  EXPECT_GE(seen[after].y + 24 * 1.2, 320 - 4) << "the probe reaches the plank";
  int landed = -1;
  for (int k = after; k < 400 && landed < 0; ++k)
    if (ground[k] == 1) landed = k;
  ASSERT_GT(landed, after);
  EXPECT_LT(seen[landed].y, 320);
}

// Between two walls 30 px apart, airborne: each key clings to its own wall, and with both held
// the right contact wins.
TEST_F(PlayerTest, BetweenTwoWallsTheRightContactWins) {
  const struct {
    std::vector<uint8_t> keys;
    double wall, xdir;
  } cases[] = {{{kLeft}, -8, 1}, {{kRight}, 8, -1}, {{kLeft, kRight}, 8, -1}};
  for (const auto& c : cases) {
    StartRoom("rm_wall");
    Playback(Then(Hold({}, 16), Hold(c.keys, 3)));
    double wall = 0, xdir = 0;
    OnFrame([&](int32_t frame) {
      CInstance* p = First(OBJ_obj_player);
      if (frame == 15) {
        // A column of walls 30 px right of the shaft's left wall (x 64..95), beside the player
        // and reaching 65 px above it, where the line probes look.
        for (double y = 64; y < 160; y += 32)
          Create(OBJ_obj_wall, 126, y);
        p->x = 111;
        p->y = 136;
        compiled::Set(p, VAR_vsp, R(2));
      }
      if (frame == 17) {
        wall = Get(p, VAR_wallj_can);
        xdir = Get(p, VAR_xdir);
      }
    });
    ASSERT_EQ(Run(19), 0) << Log();
    EXPECT_EQ(wall, c.wall) << c.keys.size();
    EXPECT_EQ(xdir, c.xdir) << "it faces away from the wall";
  }
}

TEST_F(PlayerTest, TheBodyAnimationFollowsTheState) {
  StartRoom("rm_flat");
  const int rest = RestFrames();
  Playback(Then(Hold({}, rest), Hold({kRight}, 24)));
  std::vector<Seen> seen;
  OnFrame([&](int32_t) { seen.push_back(Look(First(OBJ_obj_player))); });
  ASSERT_EQ(Run(rest + 24), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), rest + 24));
  // The walk-in flies (sprite 38); standing shows sprite 19, a frame per 6 draws.
  EXPECT_EQ(seen[0].sprp, 38);
  EXPECT_EQ(seen[rest - 1].sprp, 19);
  int changes = 0;
  for (int k = rest - 13; k < rest - 1; ++k)
    changes += seen[k + 1].image_i != seen[k].image_i;
  EXPECT_EQ(changes, 2) << "12 draws of standing advance two frames";
  // Running at 4 shows sprite 53, a frame per 4 draws.
  EXPECT_EQ(seen[rest + 20].sprp, 53);
  changes = 0;
  for (int k = rest + 11; k < rest + 23; ++k)
    changes += seen[k + 1].image_i != seen[k].image_i;
  EXPECT_EQ(changes, 3) << "12 draws of running at 4 advance three frames";
  // Standing and running on flat ground leave the body upright.
  for (const Seen& s : seen)
    EXPECT_EQ(s.dangle, 0);
}

TEST_F(PlayerTest, TheFlashIsDrawnUnderFogForTenDraws) {
  StartRoom("rm_flat");
  TraceBuiltins({"gpu_set_fog"});
  OnFrame([&](int32_t frame) {
    if (frame == 30) compiled::Set(First(OBJ_obj_player), VAR_flash, R(1));
  });
  ASSERT_EQ(Run(43), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), 43));
  std::vector<double> alphas;
  for (int f = 31; f < 43; ++f) {
    const auto& draws = Trace()[f].draws;
    for (size_t k = 0; k < draws.size(); ++k) {
      if (draws[k].name != "draw_sprite_ext" || !draws[k].fog) continue;
      alphas.push_back(draws[k].args[8]);
      // Between fog on (1, white, 0, 100) and fog off.
      ASSERT_GT(k, 0u);
      EXPECT_EQ(draws[k - 1].name, "gpu_set_fog");
      EXPECT_EQ(draws[k - 1].args, (std::vector<double>{1, 16777215, 0, 100}));
      ASSERT_LT(k + 1, draws.size());
      EXPECT_EQ(draws[k + 1].args, (std::vector<double>{0, 0, 0, 100}));
    }
  }
  ASSERT_EQ(alphas.size(), 10u);
  for (size_t k = 0; k < 10; ++k)
    EXPECT_NEAR(alphas[k], 0.9 - 0.1 * k, 1e-6) << k;
}

// Seen as the game shows it: through the level camera's 640 x 360 view, here at half scale.
TEST_F(PlayerTest, ThePlayerAtRestIsAGoldenFrame) {
  StartRoom("rm_flat");
  LevelCameraFrames();
  ReadFrames();
  ASSERT_EQ(Run(RestFrames()), 0) << Log();
  ASSERT_TRUE(HasRows(Frames(), RestFrames()));
  ExpectGoldenFrame(Frames().back(), "player_rest");
}

// Walking right off the ledge (x 480) and pressing Z in the air: a ground jump in the first five
// steps in the air, a double jump from the sixth; without a press the fall starts in the seventh.
TEST_F(PlayerTest, APressAfterWalkingOffTheLedge) {
  const int rest = RestFrames();
  auto run = [&](int pressAt) {
    std::vector<PlaybackStep> steps = Then(Hold({}, rest), Hold({kRight}, 60));
    if (pressAt >= 0) steps[static_cast<size_t>(pressAt)].keys.push_back(kZ);
    Playback(steps);
    StartRoom("rm_ledge");
    std::vector<Seen> seen;
    std::vector<double> ground;
    OnFrame([&](int32_t) {
      CInstance* p = First(OBJ_obj_player);
      seen.push_back(Look(p));
      ground.push_back(Get(p, VAR_ground));
    });
    EXPECT_EQ(Run(rest + 60), 0) << Log();
    return std::make_pair(seen, ground);
  };
  const auto [seen, ground] = run(-1);
  ASSERT_TRUE(HasRows(seen, rest + 60));
  int air = -1;  // the first step in the air
  for (int k = rest; k < static_cast<int>(ground.size()) && air < 0; ++k)
    if (ground[k] == 0) air = k;
  ASSERT_GT(air, rest);
  for (int k = air; k < air + 6; ++k)
    EXPECT_EQ(seen[k].vsp, 0) << k - air + 1;
  EXPECT_EQ(seen[air + 6].vsp, 0.3);
  const struct {
    int step;
    const char* message;
  } presses[] = {{5, "action = jump"}, {6, "action = double"}};
  for (const auto& press : presses) {
    run(air + press.step - 1);
    ASSERT_TRUE(HasRows(Trace(), air + press.step)) << press.step;
    EXPECT_TRUE(Printed(Trace()[air + press.step - 1], press.message)) << press.step;
  }
}

// The body's tilt: half the ground's turn away from the gravity angle.
TEST_F(PlayerTest, TheBodyTiltsByHalfTheGroundsTurn) {
  StartRoom("rm_flat");
  const struct {
    double angle, grangle, dangle;
  } tilts[] = {{0, 0, 0}, {30, 30, 45}, {350, 350, 345}};
  std::vector<double> dangles;
  OnFrame([&](int32_t frame) {
    CInstance* p = First(OBJ_obj_player);
    const int k = frame - 30;
    if (k > 0 && k % 2 == 1) dangles.push_back(Get(p, VAR_dangle));
    if (k >= 0 && k % 2 == 0 && k / 2 < 3) {
      // The walk out of the level runs no physics, so the angles stay as set here.
      compiled::Set(p, VAR_action, RValue_Int64(5));
      compiled::Set(p, VAR_angle, R(tilts[k / 2].angle));
      compiled::Set(p, VAR_grangle, R(tilts[k / 2].grangle));
    }
  });
  ASSERT_EQ(Run(36), 0) << Log();
  ASSERT_EQ(dangles.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(dangles[i], tilts[i].dangle, 1e-4) << i;
}

}  // namespace

namespace {

using gametest::DrawCall;

// The player's draw_sprite_ext calls of a frame: wings first, then the body and its overlays.
std::vector<DrawCall> SpriteDraws(const gametest::TraceRow& row) {
  std::vector<DrawCall> out;
  for (const DrawCall& d : row.draws)
    if (d.name == "draw_sprite_ext") out.push_back(d);
  return out;
}

// Drawing rows: the blink at i_frame 25 hides the red tint, at 24 the tint is drawn (at its
// alpha, 0 here); a dead player shows sprite 18, frame 1 on the ground and 0 in the air, with
// the dead wings (11).
TEST_F(PlayerTest, TheBlinkTheTintAndTheDeadBody) {
  StartRoom("rm_flat");
  TraceBuiltins({"gpu_set_fog"});
  const int r = RestFrames();
  double airborne = -1;
  OnFrame([&](int32_t frame) {
    CInstance* p = First(OBJ_obj_player);
    if (frame == r) compiled::Set(p, VAR_i_frame, R(26));  // 25 at the next draw
    if (frame == r + 2) compiled::Set(p, VAR_is_dead, R(1));
    if (frame == r + 3) compiled::Set(p, VAR_vsp, R(-8));
    if (frame == r + 6) airborne = Get(p, VAR_ground) == 0;
  });
  ASSERT_EQ(Run(r + 7), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), r + 7));
  ASSERT_EQ(airborne, 1);
  const struct {
    int frame;
    double sprite, subimage, alpha, wings;
    bool tint;
  } rows[] = {{r + 1, 19, -1, 0.5, 7, false},
              {r + 2, 19, -1, 1, 7, true},
              {r + 3, 18, 1, 1, 11, true},
              {r + 6, 18, 0, 1, 11, true}};
  for (const auto& row : rows) {
    const std::vector<DrawCall> draws = SpriteDraws(Trace()[row.frame]);
    ASSERT_GE(draws.size(), 2u) << row.frame - r;
    EXPECT_EQ(draws[0].args[0], row.wings) << row.frame - r;
    EXPECT_EQ(draws[1].args[0], row.sprite) << row.frame - r;
    if (row.subimage >= 0) {
      EXPECT_EQ(draws[1].args[1], row.subimage) << row.frame - r;
    }
    EXPECT_EQ(draws[1].args[7], 16777215) << row.frame - r;
    EXPECT_EQ(draws[1].args[8], row.alpha) << row.frame - r;
    int tints = 0;
    for (const DrawCall& d : draws)
      tints += d.args[7] == 255;
    EXPECT_EQ(tints, row.tint ? 1 : 0) << row.frame - r;
  }
}

// Z held through a jump: once gliding, the wings grow from 1 to 1.5 in ten draws, and the glide
// leaves a glint only in steps whose rounded y is a multiple of 5.
TEST_F(PlayerTest, GlidingSpreadsTheWingsAndLeavesATrail) {
  StartRoom("rm_flat");
  const int r = RestFrames();
  Playback(Then(Hold({}, r), Hold({kZ}, 70)));
  std::vector<double> glide, scale, y;
  std::vector<int32_t> trails;
  OnFrame([&](int32_t) {
    CInstance* p = First(OBJ_obj_player);
    glide.push_back(Get(p, VAR_glide));
    scale.push_back(Get(p, VAR_wing_scale));
    y.push_back(p->y);
    int32_t n = 0;
    for (CInstance* e = First(OBJ_obj_effect); e != nullptr; e = e->objectNext)
      n += Builtin(e, "sprite_index") == 20;
    trails.push_back(n);
  });
  ASSERT_EQ(Run(r + 70), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), r + 70));
  int g = -1;
  for (int k = r; k < r + 70 && g < 0; ++k)
    if (glide[k] == 1) g = k;
  ASSERT_GT(g, r);
  EXPECT_EQ(scale[g - 1], 1);
  for (int i = 0; i < 10; ++i)
    EXPECT_NEAR(scale[g + i], 1.05 + 0.05 * i, 1e-9) << i;
  EXPECT_NEAR(scale[g + 12], 1.5, 1e-9);
  int made = 0, skipped = 0;
  for (int k = g; k < r + 70 && glide[k] == 1; ++k) {
    const bool grid = static_cast<int64_t>(std::round(y[k])) % 5 == 0;
    if (trails[k] > trails[k - 1]) {
      ++made;
      EXPECT_TRUE(grid) << "a glint at y " << y[k];
    } else if (!grid) {
      ++skipped;
    }
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(skipped, 0);
}

// i_frame_max is fixed from the room speed at creation: 45 at 30 steps per second, kept when
// the speed changes back.
TEST_F(PlayerTest, TheInvulnerabilityLengthFollowsTheRoomSpeedAtCreation) {
  StartRoom("rm_flat");
  CInstance* made = nullptr;
  BeforeFirstStep([&] {
    CInstance* p = First(OBJ_obj_player);
    compiled::SetBuiltin(p, SLOT_BV_room_speed, R(30));
    made = Create(OBJ_obj_player, 400, 200);
    compiled::SetBuiltin(p, SLOT_BV_room_speed, R(60));
  });
  std::vector<double> lengths;
  OnFrame([&](int32_t) { lengths.push_back(Get(made, VAR_i_frame_max)); });
  ASSERT_EQ(Run(3), 0) << Log();
  for (double l : lengths)
    EXPECT_EQ(l, 45);
}

// Select held 60 steps restarts the game in the 60th; released at 59 nothing happens and the
// counter drains in 59 steps.
TEST_F(PlayerTest, TheRestartNeedsSixtyStepsHeld) {
  const struct {
    int held;
    bool restarts;
  } cases[] = {{60, true}, {59, false}};
  for (const auto& c : cases) {
    StartRoom("rm_flat");
    BeforeFirstStep([] { compiled::SetGlobal(VAR_parallax, R(12)); });
    Playback(Hold({kR}, c.held, 62));
    std::vector<double> reset;
    std::vector<CInstance*> players;
    OnFrame([&](int32_t) {
      CInstance* p = First(OBJ_obj_player);
      players.push_back(p);
      reset.push_back(p != nullptr ? Get(p, VAR_key_reset) : -1);
    });
    ASSERT_EQ(Run(c.held + 61), 0) << Log();
    ASSERT_TRUE(HasRows(Trace(), c.held + 61));
    EXPECT_EQ(reset[58], 59) << c.held;
    if (c.restarts) {
      EXPECT_LT(reset[60], 2) << "a new player after the restart";
    } else {
      EXPECT_EQ(reset[58 + 58], 1);
      EXPECT_EQ(reset[58 + 59], 0);
      EXPECT_EQ(players.back(), players[0]) << "the same player, no restart";
    }
  }
}

// Golden frames at the jump's peak on flat.map and clinging to the wall in wall.map.
TEST_F(PlayerTest, TheJumpsPeakAndTheWallClingAsGoldenFrames) {
  const int r = RestFrames();
  const struct {
    const char* name;
    const char* room;
    std::vector<PlaybackStep> keys;
    int frame;
    int32_t id;  // a variable that shows the pose, and its value then
    double value;
  } cases[] = {
      {"player_peak", "rm_flat", Then(Hold({}, r), Hold({kZ}, 30)), r + 24, VAR_action, 1},
      {"player_wall", "rm_wall", Then(Hold({}, 16), Hold({kLeft}, 24)), 39, VAR_wallj_can, -8},
  };
  for (const auto& c : cases) {
    StartRoom(c.room);
    LevelCameraFrames();
    ReadFrames();
    Playback(c.keys);
    double pose = 0;
    OnFrame([&](int32_t frame) {
      if (frame == c.frame) pose = Get(First(OBJ_obj_player), c.id);
    });
    ASSERT_EQ(Run(c.frame + 1), 0) << Log();
    ASSERT_TRUE(HasRows(Frames(), c.frame + 1));
    EXPECT_EQ(pose, c.value) << c.name;
    ExpectGoldenFrame(Frames()[static_cast<size_t>(c.frame)], c.name);
  }
}

}  // namespace

namespace {

using gametest::GameStateTest;
using gametest::GameTest;
using namespace tarnwick;

using PlayerLookTest = GameTest;

// The player's look in three of its animations side by side at twice their size, on rm_empty at
// 320 x 240: running (sprite 53, frame 2), the double jump (sprite 4) and the ground cut (sprite
// 3, frame 3). One palette: the same blue tunic, grey legs, brown boots and white hair in each.
TEST_F(PlayerLookTest, OnePaletteInEveryAnimationAsAGoldenFrame) {
  StartRoom("rm_empty");
  WindowSize(320, 240);
  ReadFrames();
  OnFrame([&](int32_t frame) {
    if (frame != 0) return;
    const struct {
      double sprite, image, x;
    } poses[] = {{53, 2, 56}, {4, 0, 148}, {3, 3, 240}};
    for (const auto& p : poses) {
      const int32_t id = static_cast<int32_t>(RValue_ToReal(test::RegistryCall(
          "instance_create_layer", {RValue_Real(p.x), RValue_Real(140), RValue_Real(1),
                                    RValue_Real(OBJ_obj_effect)})));
      CInstance* e = Instance_Find(id);
      ASSERT_NE(e, nullptr);
      for (const auto& [name, value] :
           {std::pair{"sprite_index", p.sprite}, {"image_index", p.image}, {"image_speed", 0.0},
            {"image_xscale", 2.0}, {"image_yscale", 2.0}})
        Variable_SetValueById(compiled::AsObject(e), Variable_FindBuiltin(name),
                              ARRAY_INDEX_NONE, RValue_Real(value));
    }
  });
  ASSERT_EQ(Run(2), 0) << Log();
  ASSERT_EQ(Frames().size(), 2u);
  ExpectGoldenFrame(Frames()[1], "player_palette");
}

}  // namespace

}  // namespace player_test
