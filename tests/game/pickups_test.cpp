// Coins, chests, pots, rescuable characters, meteors, hurt boxes and spawners in the step harness:
// rm_combat's player (at rest at x 256, y 200 after its walk-in) for the touches, rm_plank for a
// coin's bounces, rm_chest (a chest and a pot over a floor), rm_meteor, rm_hurtbox and
// rm_spawner. What an object creates is read from the traced instance_create_layer calls (its
// arguments as the creator passed them); expected draws come from replaying the generator.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamecheck/gamecheck.h"
#include "player_steps.h"
#include "runtime/services.h"
#include "support/registry_call.h"

namespace {

using gametest::Builtin;
using gametest::CountInstances;
using gametest::DrawCall;
using gametest::GameStateTest;
using gametest::GameTest;
using gametest::HasRows;
using gametest::R;
using gametest::Set;
using gametest::SetBuiltin;
using gametest::Count;
using gametest::Player;
using gametest::Get;
using namespace tarnwick;

// Steps the player on rm_combat, rm_meteor and rm_hurtbox is given to walk in and come to rest.
constexpr int kRest = 40;

// instance_create_layer(x, y, layer, object) as the game's code calls it.
CInstance* OnLayer(int32_t object, double x, double y, double layer) {
  return Instance_Find(static_cast<int32_t>(
      test::RegistryNumber("instance_create_layer", {R(x), R(y), R(layer), R(object)})));
}
void Destroy(CInstance* i) {
  if (i != nullptr) test::RegistryCall("instance_destroy", {R(i->id)});
}
// The instance of that id, null once it is gone (a test keeps ids, never a removed instance).
CInstance* Alive(int32_t id) {
  return id != 0 ? Instance_Find(id) : nullptr;
}
// The traced instance_create_layer calls of a row that made `object`: {x, y, layer, object}.
std::vector<std::vector<double>> Made(const std::vector<DrawCall>& calls, int32_t object) {
  std::vector<std::vector<double>> out;
  for (const DrawCall& c : calls)
    if (c.name == "instance_create_layer" && c.args.size() == 4 && c.args[3] == object)
      out.push_back(c.args);
  return out;
}
std::vector<std::vector<double>> Made(const gametest::TraceRow& row, int32_t object) {
  return Made(row.draws, object);
}
bool DrawnAt(const gametest::TraceRow& row, const char* name, double x, double y) {
  return std::any_of(row.draws.begin(), row.draws.end(), [&](const DrawCall& d) {
    return d.name == name && d.args.size() >= 2 && d.args[d.args.size() - 2] == x &&
           d.args.back() == y;
  });
}
// The first instance of `object` whose sprite is `sprite` (null when none).
CInstance* WithSprite(int32_t object, double sprite) {
  for (CInstance* i = GameTest::First(object); i != nullptr; i = i->objectNext)
    if (Builtin(i, "sprite_index") == sprite) return i;
  return nullptr;
}

using CoinTest = GameTest;

// A coin held still on the resting player: not collected through step 29, collected in step 30
// with the gold, the sparkle and the sound; a coin below the room is collected in its first step;
// an untouched coin blinks by its lifespan and ends in step 300 with nothing.
TEST_F(CoinTest, IsCollectedFromItsThirtiethStepAndExpiresInItsThreeHundredth) {
  StartRoom("rm_combat");
  TraceBuiltins({"instance_create_layer"});
  int32_t held = 0, idle = 0;
  double vsp = 0, hsp = 0, heldX = 0;
  std::map<int, double> gold, heldAlive, idleAlive, sparkles;
  OnFrame([&](int32_t frame) {
    if (frame == kRest) {
      CInstance* coin = OnLayer(OBJ_obj_gold, Player()->x, Player()->y, 2);
      vsp = Get(coin, VAR_vsp);
      hsp = Get(coin, VAR_hsp);
      Set(coin, VAR_physics, 0);
      held = coin->id;
      heldX = coin->x;
      coin = OnLayer(OBJ_obj_gold, 600, 100, 2);
      Set(coin, VAR_physics, 0);
      idle = coin->id;
      Set(OnLayer(OBJ_obj_gold, 600, 321, 2), VAR_physics, 0);
    }
    if (frame < kRest) return;
    gold[frame] = Get(Player(), VAR_gold);
    heldAlive[frame] = Alive(held) != nullptr;
    idleAlive[frame] = Alive(idle) != nullptr;
    CInstance* s = WithSprite(OBJ_obj_effect, 55);
    sparkles[frame] = s != nullptr ? s->x : -1;
  });
  ASSERT_EQ(Run(kRest + 302), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), kRest + 301));
  EXPECT_EQ(vsp, -2);
  EXPECT_GE(hsp, -2);
  EXPECT_LT(hsp, 2);
  // The one below the room: collected in step 1.
  EXPECT_EQ(gold[kRest], 0);
  EXPECT_EQ(gold[kRest + 1], 1);
  EXPECT_EQ(Count(Trace()[kRest + 1].sounds, 19), 1);
  EXPECT_EQ(sparkles[kRest + 1], 600);
  // The held one.
  EXPECT_EQ(heldAlive[kRest + 29], 1);
  EXPECT_EQ(gold[kRest + 29], 1) << "a touch in step 29 does not collect";
  EXPECT_EQ(Count(Trace()[kRest + 29].sounds, 19), 0);
  EXPECT_EQ(heldAlive[kRest + 30], 0);
  EXPECT_EQ(gold[kRest + 30], 2);
  EXPECT_EQ(Count(Trace()[kRest + 30].sounds, 19), 1);
  const auto sparkle = Made(Trace()[kRest + 30], OBJ_obj_effect);
  ASSERT_EQ(sparkle.size(), 1u);
  EXPECT_EQ(sparkle[0][0], heldX);
  EXPECT_EQ(sparkle[0][2], 2) << "on the coin's layer";
  // The idle one, by its lifespan after step k (300 - k): drawn at 150, 149, 75, 72, hidden at
  // 148, 74 and 1; gone in step 300 without gold or sound.
  for (const auto& [lifespan, drawn] : std::vector<std::pair<int, bool>>{
           {150, true}, {149, true}, {148, false}, {75, true}, {74, false}, {72, true}, {1, false}})
    EXPECT_EQ(DrawnAt(Trace()[kRest + 300 - lifespan], "draw_self", 600, 100), drawn) << lifespan;
  EXPECT_EQ(idleAlive[kRest + 299], 1);
  EXPECT_EQ(idleAlive[kRest + 300], 0);
  EXPECT_EQ(gold[kRest + 300], 2);
  EXPECT_EQ(Count(Trace()[kRest + 300].sounds, 19), 0);
  EXPECT_TRUE(Made(Trace()[kRest + 300], OBJ_obj_effect).empty());
}

// One moving step each on rm_plank (floors y 192..223 either side of a gap at x 128..191, a plank
// at x 144..175, y 120..127): the floor and ceiling bounces, and a sideways speed worn to nothing.
TEST_F(CoinTest, BouncesOnFloorsAndCeilingsAndDriftsAgainWhenAtRest) {
  StartRoom("rm_plank");
  const struct {
    const char* what;
    double x, y, vsp, hsp;  // before the step (vsp 0.09375 short of its value at the tests)
    double wantVsp, wantHsp;
  } cases[] = {
      {"floor at vsp 2", 48, 183, 2 - 0.09375, 1, -1.5, 0.5},
      {"ceiling at vsp -1", 48, 232, -1 - 0.09375, 0.25, 0.5, 0.25},
      {"no contact", 48, 60, 0.5 - 0.09375, 1.5, 0.5, 1.5},
  };
  std::vector<CInstance*> coins;
  CInstance* worn = nullptr;
  std::vector<double> vsp, hsp;
  double wornHsp = 0;
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      for (const auto& c : cases) {
        CInstance* coin = OnLayer(OBJ_obj_gold, c.x, c.y, 1);
        Set(coin, VAR_vsp, c.vsp);
        Set(coin, VAR_hsp, c.hsp);
        coins.push_back(coin);
      }
      worn = OnLayer(OBJ_obj_gold, 250, 60, 1);
      Set(worn, VAR_vsp, 0);
      Set(worn, VAR_hsp, 5e-6);
    }
    if (frame == 1) {
      for (CInstance* coin : coins) {
        vsp.push_back(Get(coin, VAR_vsp));
        hsp.push_back(Get(coin, VAR_hsp));
        Destroy(coin);
      }
      wornHsp = Get(worn, VAR_hsp);
      Destroy(worn);
    }
  });
  ASSERT_EQ(Run(2), 0) << Log();
  ASSERT_EQ(vsp.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_NEAR(vsp[k], cases[k].wantVsp, 1e-12) << cases[k].what;
    EXPECT_NEAR(hsp[k], cases[k].wantHsp, 1e-12) << cases[k].what;
  }
  EXPECT_EQ(std::fabs(wornHsp), 0.5) << "within 1e-05 of 0 counts as at rest";
}

// A coin popped from under the plank rises through it and, falling, bounces on it.
TEST_F(CoinTest, RisesThroughAPlankAndBouncesOnItFalling) {
  StartRoom("rm_plank");
  CInstance* coin = nullptr;
  std::vector<double> ys, vs;
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      coin = OnLayer(OBJ_obj_gold, 160, 140, 1);
      Set(coin, VAR_vsp, -3);
      Set(coin, VAR_hsp, 0.001);
      return;
    }
    ys.push_back(coin->y);
    vs.push_back(Get(coin, VAR_vsp));
  });
  ASSERT_EQ(Run(90), 0) << Log();
  ASSERT_TRUE(HasRows(ys, 89));
  const size_t apex = std::min_element(ys.begin(), ys.end()) - ys.begin();
  EXPECT_LT(ys[apex], 120 - 6) << "above the plank's top";
  size_t bounce = 0;
  for (size_t k = apex + 1; k < vs.size() && bounce == 0; ++k)
    if (vs[k - 1] > 0 && vs[k] < 0) bounce = k;
  ASSERT_GT(bounce, 0u) << "a bounce after the apex";
  for (size_t k = apex; k < ys.size(); ++k)
    EXPECT_LT(ys[k], 120) << "never back through the plank, step " << k;
}

using ChestTest = GameTest;

// rm_chest: the chest at (144, 176) on layer 2, struck in step s by an attack that stays on it:
// sound 20 once, frame 1 from s, ten coins at (144, 170) on layer 1 in s + 3, s + 7, ..., s + 39
// and nothing after; the frame with the first coin is the golden one.
TEST_F(ChestTest, OpensOnceAndPaysTenCoinsFourStepsApart) {
  const int s = 5;
  StartRoom("rm_chest");
  WindowSize(320, 240);
  ReadFrames();
  TraceBuiltins({"instance_create_layer"});
  std::vector<double> index, open;
  int32_t chests = 0;
  OnFrame([&](int32_t frame) {
    CInstance* chest = First(OBJ_obj_chest);
    chests = CountInstances(OBJ_obj_chest);
    index.push_back(Builtin(chest, "image_index"));
    open.push_back(Get(chest, VAR_open));
    if (frame == s - 1) {
      // A hit-box of no player: its Draw would ask for one.
      CInstance* attack = OnLayer(OBJ_obj_attack, chest->x, chest->y, 1);
      SetBuiltin(attack, "visible", 0);
    }
  });
  ASSERT_EQ(Run(s + 60), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), s + 60));
  ASSERT_TRUE(HasRows(Frames(), s + 60));
  ASSERT_TRUE(HasRows(index, s + 60));
  for (int f = 0; f < s + 60; ++f) {
    EXPECT_EQ(index[f], f >= s ? 1 : 0) << f;
    EXPECT_EQ(Count(Trace()[f].sounds, 20), f == s ? 1 : 0) << f;
    const auto coins = Made(Trace()[f], OBJ_obj_gold);
    const bool payout = f >= s + 3 && f <= s + 39 && (f - s - 3) % 4 == 0;
    ASSERT_EQ(coins.size(), payout ? 1u : 0u) << f;
    if (payout) {
      EXPECT_EQ(coins[0], (std::vector<double>{144, 170, 1, OBJ_obj_gold})) << f;
    }
  }
  EXPECT_EQ(open.back(), 1);
  EXPECT_EQ(chests, 1) << "an emptied chest stays";
  ExpectGoldenFrame(Frames()[s + 3], "chest_open");
}

// A struck pot breaks within its step: one sound 26, one or two coins at (x, y - 6) on the layer
// below, one obj_effect at (x, y) on its own; gone the next step. Then 1,000 pots struck at once
// give one or two coins each, about half of them two.
TEST_F(ChestTest, APotBreaksIntoOneOrTwoCoins) {
  const int s = 3, n = 1000;
  StartRoom("rm_chest");
  TraceBuiltins({"instance_create_layer"});
  std::vector<int32_t> pots;
  std::vector<DrawCall> mass;
  OnFrame([&](int32_t frame) {
    pots.push_back(CountInstances(OBJ_obj_pot));
    if (frame == s - 1) {
      CInstance* pot = First(OBJ_obj_pot);
      SetBuiltin(OnLayer(OBJ_obj_attack, pot->x, pot->y, 1), "visible", 0);
    }
    if (frame == s + 2) {
      for (int k = 0; k < n; ++k)
        OnLayer(OBJ_obj_pot, 48, 96, 2);
      SetBuiltin(OnLayer(OBJ_obj_attack, 48, 96, 1), "visible", 0);
      GameTest::TakeCalls();
    }
  });
  ASSERT_EQ(Run(s + 4), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), s + 4));
  ASSERT_TRUE(HasRows(pots, s + 1));
  EXPECT_EQ(pots[s - 1], 1);
  EXPECT_EQ(pots[s], 0) << "gone at the step's end";
  EXPECT_EQ(Count(Trace()[s].sounds, 26), 1);
  const auto coins = Made(Trace()[s], OBJ_obj_gold);
  ASSERT_GE(coins.size(), 1u);
  ASSERT_LE(coins.size(), 2u);
  for (const auto& c : coins)
    EXPECT_EQ(c, (std::vector<double>{208, 170, 1, OBJ_obj_gold}));
  EXPECT_EQ(Made(Trace()[s], OBJ_obj_effect),
            (std::vector<std::vector<double>>{{208, 176, 2, OBJ_obj_effect}}));
  // The mass break: coins between one effect and the next.
  const auto& calls = Trace()[s + 3].draws;
  int breaks = 0, twos = 0, run = 0;
  bool ok = true;
  for (const DrawCall& c : calls) {
    if (c.name != "instance_create_layer" || c.args.size() != 4) continue;
    if (c.args[3] == double{OBJ_obj_gold}) ++run;
    if (c.args[3] == double{OBJ_obj_effect}) {
      ok = ok && (run == 1 || run == 2);
      twos += run == 2;
      ++breaks;
      run = 0;
    }
  }
  EXPECT_TRUE(ok) << "one or two coins a pot";
  EXPECT_EQ(breaks, n);
  EXPECT_NEAR(twos, n / 2, 80) << "about half drop two";
}

using RescueTest = GameTest;

// A character waiting at x 100 is moved onto the resting player: in that step it is saved with one
// rescue sound, the player's count rises once, sprite 32 shows; frame 45 keeps it, 46 ends it with
// sound 24 and one obj_effect_wrap on its layer. The wings' frame 0 is drawn under it throughout.
TEST_F(RescueTest, ATouchSavesItOnceAndItLeavesFortyFiveStepsLater) {
  const int t = kRest + 1;  // the touch step
  StartRoom("rm_combat");
  TraceBuiltins({"instance_create_layer"});
  int32_t them = 0;
  double x = 0, y = 0;
  std::map<int, double> saved, count, sprite, frameOf, alive;
  OnFrame([&](int32_t frame) {
    if (frame == kRest - 5) them = OnLayer(OBJ_obj_save_them, 100, 200, 2)->id;
    CInstance* i = Alive(them);
    if (frame == kRest) {
      x = Player()->x;
      y = Player()->y;
      SetBuiltin(i, "x", x);
      SetBuiltin(i, "y", y);
    }
    count[frame] = Get(Player(), VAR_saved);
    alive[frame] = i != nullptr;
    if (i == nullptr) return;
    saved[frame] = Get(i, VAR_saved);
    frameOf[frame] = Get(i, VAR_frame);
    sprite[frame] = Builtin(i, "sprite_index");
  });
  ASSERT_EQ(Run(t + 47), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), t + 46));
  EXPECT_EQ(saved[t - 1], 0);
  EXPECT_EQ(count[t - 1], 0);
  EXPECT_EQ(sprite[t - 1], 86);
  EXPECT_EQ(saved[t], 1);
  EXPECT_EQ(frameOf[t], 1);
  EXPECT_EQ(sprite[t], 32);
  EXPECT_EQ(Count(Trace()[t].sounds, 13) + Count(Trace()[t].sounds, 3) +
                Count(Trace()[t].sounds, 17),
            1);
  for (int f = t; f <= t + 46; ++f)
    EXPECT_EQ(count[f], 1) << "counted once, step " << f;
  EXPECT_EQ(frameOf[t + 44], 45);
  EXPECT_EQ(alive[t + 44], 1);
  EXPECT_EQ(alive[t + 45], 0);
  EXPECT_EQ(Count(Trace()[t + 45].sounds, 24), 1);
  EXPECT_EQ(Made(Trace()[t + 45], OBJ_obj_effect_wrap),
            (std::vector<std::vector<double>>{{x, y, 2, OBJ_obj_effect_wrap}}));
  for (int f : {kRest - 4, t - 1, t, t + 44}) {
    const auto& draws = Trace()[f].draws;
    const double px = f <= kRest ? 100 : x, py = f <= kRest ? 200 : y;
    const auto under = std::find_if(draws.begin(), draws.end(), [&](const DrawCall& d) {
      return d.name == "draw_sprite" && d.args == std::vector<double>{7, 0, px, py};
    });
    const auto self = std::find_if(draws.begin(), draws.end(), [&](const DrawCall& d) {
      return d.name == "draw_self" && d.args == std::vector<double>{px, py};
    });
    ASSERT_NE(under, draws.end()) << f;
    ASSERT_NE(self, draws.end()) << f;
    EXPECT_LT(under - draws.begin(), self - draws.begin()) << f;
  }
}

using HazardTest = GameStateTest;

// Meteors on rm_meteor: one over open floor falls 12 px a step at a fixed x and bursts once on the
// floor (sound 4, an impact effect with sprite 25 at its place); one over the 1 px ledge bursts on
// the ledge.
TEST_F(HazardTest, AMeteorFallsTwelvePixelsAStepAndBurstsOnWalls) {
  StartRoom("rm_meteor");
  TraceBuiltins({"instance_create_layer"});
  int32_t open = 0, ledge = 0;
  std::vector<double> xs, ys;
  std::map<int, double> openAlive, ledgeAlive, impacts;
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      CInstance* m = OnLayer(OBJ_obj_meteor, 160, -120, 2);
      EXPECT_EQ(Get(m, VAR_vsp), 12);
      EXPECT_EQ(Get(m, VAR_hsp), 0);
      open = m->id;
      ledge = OnLayer(OBJ_obj_meteor, 80, -120, 2)->id;
      return;
    }
    openAlive[frame] = Alive(open) != nullptr;
    ledgeAlive[frame] = Alive(ledge) != nullptr;
    if (CInstance* m = Alive(open)) {
      xs.push_back(m->x);
      ys.push_back(m->y);
    }
    int n = 0;
    for (CInstance* e = First(OBJ_obj_effect); e != nullptr; e = e->objectNext)
      n += Builtin(e, "sprite_index") == 25;
    impacts[frame] = n;
  });
  ASSERT_EQ(Run(32), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), 29));
  // Step n is frame n; the open one meets the floor (top 224) at y 216, n = 28.
  ASSERT_EQ(ys.size(), 27u);
  for (int n = 1; n <= 27; ++n) {
    EXPECT_EQ(xs[n - 1], 160) << n;
    EXPECT_EQ(ys[n - 1], -120 + 12 * n) << n;
  }
  EXPECT_EQ(openAlive[27], 1);
  EXPECT_EQ(openAlive[28], 0);
  EXPECT_EQ(Made(Trace()[28], OBJ_obj_effect),
            (std::vector<std::vector<double>>{{160, 216, 2, OBJ_obj_effect}}));
  EXPECT_EQ(Count(Trace()[28].sounds, 4), 1);
  // The ledge (y 100..101) ends the other at y 96, n = 18.
  EXPECT_EQ(ledgeAlive[17], 1);
  EXPECT_EQ(ledgeAlive[18], 0);
  EXPECT_EQ(Made(Trace()[18], OBJ_obj_effect),
            (std::vector<std::vector<double>>{{80, 96, 2, OBJ_obj_effect}}));
  EXPECT_EQ(Count(Trace()[18].sounds, 4), 1);
  EXPECT_EQ(impacts[18], 1);
  for (int f = 19; f < 28; ++f)
    EXPECT_EQ(Count(Trace()[f].sounds, 4), 0) << "one burst, step " << f;
}

// A meteor that lands on the resting player bursts once and throws it at 4 away from its x (4 at
// the same x).
TEST_F(HazardTest, AMeteorOnThePlayerThrowsItAway) {
  for (const auto& [dx, want] :
       std::vector<std::pair<double, double>>{{0, 4}, {-20, 4}, {20, -4}}) {
    StartRoom("rm_meteor");
    double vsp = 0, hsp = 0, knock = 0;
    int bursts = 0;
    OnFrame([&, dx = dx](int32_t frame) {
      if (frame == kRest) OnLayer(OBJ_obj_meteor, Player()->x + dx, Player()->y - 40, 2);
      if (frame == kRest + 1) {
        vsp = Get(Player(), VAR_vsp);
        hsp = Get(Player(), VAR_hsp);
        knock = Get(Player(), VAR_knock_back);
        bursts = CountInstances(OBJ_obj_meteor) == 0 && WithSprite(OBJ_obj_effect, 25) != nullptr;
      }
    });
    ASSERT_EQ(Run(kRest + 2), 0) << Log();
    ASSERT_TRUE(HasRows(Trace(), kRest + 2)) << dx;
    EXPECT_EQ(bursts, 1) << dx;
    EXPECT_EQ(vsp, -4) << dx;
    EXPECT_EQ(hsp, want) << dx;
    EXPECT_EQ(knock, 4) << dx;
    EXPECT_EQ(Count(Trace()[kRest + 1].sounds, 4), 1) << dx;
  }
}

// The hurt area each box hands the damage script, as traced: 32 px a side times its scale, centred
// on it, mirrored boxes with their corners swapped.
TEST_F(HazardTest, AHurtBoxHandsOnItsScaledArea) {
  StartRoom("rm_hurtbox");
  TraceBuiltins({"collision_rectangle"});
  OnFrame([&](int32_t frame) {
    if (frame != 0) return;
    OnLayer(OBJ_obj_hurt_box, 64, 40, 2);
    CInstance* mirrored = OnLayer(OBJ_obj_hurt_box, 200, 40, 2);
    SetBuiltin(mirrored, "image_xscale", -4);
    SetBuiltin(mirrored, "image_yscale", -0.5);
  });
  ASSERT_EQ(Run(2), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), 2));
  std::set<std::vector<double>> areas;
  for (const DrawCall& c : Trace()[1].draws)
    if (c.name == "collision_rectangle")
      areas.insert(std::vector<double>(c.args.begin(), c.args.begin() + 4));
  EXPECT_EQ(areas, (std::set<std::vector<double>>{{32, 112, 160, 128},
                                                  {48, 24, 80, 56},
                                                  {264, 48, 136, 32}}));
}

// A box put on the resting player hurts it in the next step, thrown away from the box's x by its
// knock (at least 2); a knock set after Create reaches the player's knock_back unchanged and the
// box keeps it. A mirrored box hurts as the plain one.
TEST_F(HazardTest, AHurtBoxThrowsThePlayerByItsKnock) {
  const struct {
    double dx, xscale, knock;  // knock < 0: the Create's
    double wantVsp, wantHsp, wantKnock;
  } cases[] = {
      {-10, 1, -1, -3, 3, 3}, {10, 1, -1, -3, -3, 3}, {0, 1, -1, -3, 3, 3},
      {10, -4, -1, -3, -3, 3}, {-10, 1, 1, -2, 2, 1},
  };
  for (const auto& c : cases) {
    StartRoom("rm_hurtbox");
    double vsp = 0, hsp = 0, knock = 0, boxKnock = 0, hp0 = 0, hp1 = 0;
    CInstance* box = nullptr;
    OnFrame([&](int32_t frame) {
      if (frame == kRest) {
        box = OnLayer(OBJ_obj_hurt_box, Player()->x + c.dx, Player()->y, 2);
        SetBuiltin(box, "image_xscale", c.xscale);
        if (c.knock >= 0) Set(box, VAR_knock, c.knock);
        hp0 = RValue_ToReal(compiled::GetGlobal(VAR_hp));
      }
      if (frame == kRest + 1) {
        vsp = Get(Player(), VAR_vsp);
        hsp = Get(Player(), VAR_hsp);
        knock = Get(Player(), VAR_knock_back);
        boxKnock = Get(box, VAR_knock);
        hp1 = RValue_ToReal(compiled::GetGlobal(VAR_hp));
      }
    });
    ASSERT_EQ(Run(kRest + 2), 0) << Log();
    EXPECT_EQ(vsp, c.wantVsp) << c.dx << " " << c.xscale;
    EXPECT_EQ(hsp, c.wantHsp) << c.dx << " " << c.xscale;
    EXPECT_EQ(knock, c.wantKnock) << c.dx << " " << c.xscale;
    EXPECT_EQ(boxKnock, c.knock >= 0 ? c.knock : 3);
    EXPECT_EQ(hp1, hp0 - 1);
  }
}

using SpawnerTest = GameTest;

// Spawners made on rm_spawner's layer 3 for each count of completed levels, over seeded runs:
// the monster is the first draw of the count's list (replayed from the seed), made at the
// spawner's x, y on layer 2, with one draw taken (and the big monster's own); every monster of
// the list comes up. The room's own three spawners made small monsters at their places.
TEST_F(SpawnerTest, MakesOneMonsterOfTheCountsListBelowItsLayer) {
  const double small = OBJ_obj_mon_small, middle = OBJ_obj_mon_mid, big = OBJ_obj_mon_big;
  const struct {
    bool undefined;
    double count;
    std::vector<double> list;  // as the spawner passes it to choose
  } cases[] = {
      {false, 0, {small, small, small}},    {false, 3, {small, small, small}},
      {false, 3.999995, {small, small, middle}}, {false, 4, {small, small, middle}},
      {false, 7, {small, small, middle}},   {false, 8, {big, middle, small}},
      {false, 39, {big, middle, small}},    {false, 40, {big, middle}},
      {false, 100, {big, middle}},          {true, 0, {small}},
  };
  StartRoom("rm_spawner");
  TraceBuiltins({"instance_create_layer"});
  std::vector<std::vector<double>> roomMade;
  OnFrame([&](int32_t frame) {
    if (frame != 0) return;
    roomMade = Made(GameTest::TakeCalls(), OBJ_obj_mon_small);
    for (const auto& c : cases) {
      std::set<double> seen;
      for (int seed = 1; seed <= 40; ++seed) {
        std::vector<RValue> list;
        for (double o : c.list)
          list.push_back(R(o));
        test::RegistryCall("random_set_seed", {R(seed)});
        const double want = c.undefined ? small : test::RegistryNumber("choose", list);
        if (want == big)
          test::RegistryNumber("choose", {R(-1), R(1)});  // the big monster's Create picks a side
        const double next = test::RegistryNumber("random", {R(1)});  // the draw after the spawner's
        test::RegistryCall("random_set_seed", {R(seed)});
        compiled::SetGlobal(VAR_level_count, c.undefined ? RValue() : R(c.count));
        GameTest::TakeCalls();
        OnLayer(OBJ_obj_Spawner, 32 + seed, 100 - seed, 3);
        const auto made = GameTest::TakeCalls();
        std::vector<std::vector<double>> monsters;
        for (const DrawCall& d : made)
          if (d.name == "instance_create_layer" && d.args.size() == 4 &&
              d.args[3] != double{OBJ_obj_Spawner})
            monsters.push_back(d.args);
        ASSERT_EQ(monsters.size(), 1u) << c.count << " seed " << seed;
        EXPECT_EQ(monsters[0], (std::vector<double>{32.0 + seed, 100.0 - seed, 2, want}))
            << c.count << " seed " << seed;
        EXPECT_EQ(test::RegistryNumber("random", {R(1)}), next)
            << (c.undefined ? "no draw: " : "one draw: ") << c.count << " seed " << seed;
        seen.insert(monsters[0][3]);
      }
      EXPECT_EQ(seen, std::set<double>(c.list.begin(), c.list.end())) << c.count;
    }
    compiled::SetGlobal(VAR_level_count, R(0));
  });
  ASSERT_EQ(Run(1), 0) << Log();
  EXPECT_EQ(roomMade, (std::vector<std::vector<double>>{{64, 128, 2, small},
                                                        {160, 144, 2, small},
                                                        {256, 112, 2, small}}));
}

// The content check's rules for rooms with spawners, chests, pots and monsters, and for the
// meteor's mask: each broken rule is one fault on the line to mend.
TEST(GameData, TheContentCheckGuardsSpawnersChestsPotsAndMeteors) {
  builder::ManifestSources sources;
  const builder::GameDataBuilder good = gametest::CheckedTestData(&sources);
  ASSERT_EQ(gamecheck::GameCheck_Run(good, sources), std::vector<std::string>{});
  auto room = [&](const std::string& name) { return gametest::RoomIndex(good, name); };
  auto dropLayer = [](builder::RoomDef& r, const std::string& name) {
    r.layers.erase(std::remove_if(r.layers.begin(), r.layers.end(),
                                  [&](const builder::RoomLayerDef& l) {
                                    return l.name && *l.name == name;
                                  }),
                   r.layers.end());
  };
  const size_t spawner = room("rm_spawner"), chest = room("rm_chest");
  const struct {
    std::string fault;  // the text after "FILE:LINE: "
    size_t line;        // its source line: a room's, or (when ~0) the meteor object's
    std::function<void(builder::GameDataBuilder&)> edit;
  } rows[] = {
      {"room rm_spawner holds obj_Spawner on layer id 3 but no layer of id 2 under it", spawner,
       [&](auto& d) {
         // Without its player, whose attacks would want that layer too.
         dropLayer(d.rooms[spawner], "Monsters");
         auto& is = d.rooms[spawner].instances;
         is.erase(std::remove_if(is.begin(), is.end(),
                                 [](const auto& i) { return i.object == OBJ_obj_player; }),
                  is.end());
       }},
      {"room rm_spawner holds obj_Spawner on layer id 3 but no layer of id 1 under it", spawner,
       [&](auto& d) { dropLayer(d.rooms[spawner], "Bullets"); }},
      {"room rm_chest holds obj_chest on layer id 2 but no layer of id 1 under it", chest,
       [&](auto& d) {
         dropLayer(d.rooms[chest], "Coins");
         auto& is = d.rooms[chest].instances;
         is.erase(std::remove_if(is.begin(), is.end(),
                                 [](const auto& i) { return i.object == OBJ_obj_pot; }),
                  is.end());
       }},
      {"room rm_chest holds obj_pot on layer id 2 but no layer of id 1 under it", chest,
       [&](auto& d) {
         dropLayer(d.rooms[chest], "Coins");
         auto& is = d.rooms[chest].instances;
         is.erase(std::remove_if(is.begin(), is.end(),
                                 [](const auto& i) { return i.object == OBJ_obj_chest; }),
                  is.end());
       }},
      {"obj_meteor's mask is 0 px tall, less than its 12 px step", ~size_t{0},
       [](auto& d) { d.objects[OBJ_obj_meteor].sprite = -1; }},
  };
  for (const auto& row : rows) {
    builder::GameDataBuilder data = good;
    row.edit(data);
    const std::string where = row.line == ~size_t{0} ? sources.objects[OBJ_obj_meteor]
                                                     : sources.rooms[row.line];
    EXPECT_EQ(gamecheck::GameCheck_Run(data, sources),
              std::vector<std::string>{where + ": " + row.fault});
  }
}

}  // namespace
