// The enemy parent, the four monsters and the bullet in recorded runs of the step harness on
// rm_arena (a floor with its top at y 224, the player resting at x 256, y 200 after its walk-in,
// the attacks' layer 1 under the instances' layer 2, an "effects" layer 3): the shared Create
// values, sword and hurt-box hits, contact damage, death drops, each monster's behaviour, the
// bullet's flight, the content check's monster rules and golden frames of a hit flash and an
// attack.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamecheck/gamecheck.h"
#include "host/instance_commands.h"
#include "player_steps.h"
#include "room/room.h"
#include "script_kit.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace monsters_test {

namespace {

using gametest::Builtin;
using gametest::HasRows;
using gametest::CountInstances;
using gametest::GameStateTest;
using gametest::GameTest;
using gametest::R;
using gametest::Set;
using gametest::SetBuiltin;
using gametest::Count;
using gametest::Player;
using gametest::Get;
using namespace tarnwick;

// Steps the player on rm_arena is given to walk in and come to rest at x 256, y 200.
constexpr int kRest = 40;
constexpr double kPlayerX = 256, kPlayerY = 200;
// The layers of rm_arena.
constexpr int32_t kAttackLayer = 1, kInstanceLayer = 2, kEffectsLayer = 3;
// The frame period at 60 steps per second, in milliseconds.
constexpr double kPeriod = 1000.0 / 60;

RValue CallByName(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
  return test::RegistryCall(name, std::move(args), self);
}
CInstance* Spawn(int32_t object, double x, double y, int32_t layer = kInstanceLayer) {
  return Command_InstanceCreateLayer(object, x, y, layer);
}
// The player's hit-box of a swing, as a test makes it: at (x, y), with its swing id and power.
CInstance* Swing(double x, double y, double realid, double apower) {
  CInstance* a = Spawn(OBJ_obj_attack, x, y, kAttackLayer);
  Set(a, VAR_realid, realid);
  Set(a, VAR_apower, apower);
  return a;
}
// A hurt box as a test makes it, with the player's mask (24 x 48) for its box.
CInstance* HurtBox(double x, double y) {
  CInstance* box = Spawn(OBJ_obj_hurt_box, x, y);
  SetBuiltin(box, "mask_index", 16);
  return box;
}
// Keeps the player from being hurt (bullets and contact still test it) without its blink.
void Invulnerable() {
  Set(Player(), VAR_i_frame, 40);
}

class MonsterTest : public GameStateTest {
 protected:
  // rm_arena, `each` after every frame from the player's rest on (frame kRest - 1 is the last
  // of the walk-in: what it creates takes its first step in frame kRest).
  void Arena(std::function<void(int32_t)> each) {
    StartRoom("rm_arena");
    OnFrame([each](int32_t frame) {
      if (frame >= kRest - 1) each(frame);
    });
  }
};

// Each object's values right after its Create: the parent's, and what each monster changes.
TEST_F(MonsterTest, CreateGivesTheSharedEnemyValues) {
  const struct {
    int32_t object;
    double width, height, hp, push_back, drop_min, drop_max, ground, dy;
  } cases[] = {
      {OBJ_obj_enemy, 48, 48, 9, 2, 0, 2, 1, 0},   {OBJ_obj_mon_mid, 20, 48, 9, 1, 1, 4, 1, -48},
      {OBJ_obj_mon_big, 20, 48, 30, 1, 0, 2, 0, 48}, {OBJ_obj_mon_test, 20, 48, 12, 1, 0, 2, 1, 0},
      {OBJ_obj_mon_small, 12, 12, 6, 1, 0, 2, 1, 0},
  };
  Arena([&](int32_t frame) {
    if (frame != kRest - 1) return;
    for (const auto& c : cases) {
      CInstance* e = Spawn(c.object, 100, 100);
      ASSERT_NE(e, nullptr);
      const std::map<int32_t, double> values = {
          {VAR_width, c.width},   {VAR_height, c.height},       {VAR_hp_max, c.hp},
          {VAR_hp, c.hp},         {VAR_push_back, c.push_back}, {VAR_damage, 2},
          {VAR_drop_min, c.drop_min}, {VAR_drop_max, c.drop_max}, {VAR_ground, c.ground},
          {VAR_hurt, 0},          {VAR_i_frame, 0},              {VAR_knock, 0},
          {VAR_hit_id, 0},        {VAR_hsp, 0},                  {VAR_vsp, 0},
          {VAR_hit_fade, 0}};
      for (const auto& [id, v] : values)
        EXPECT_EQ(Get(e, id), v) << c.object << " variable " << id;
      EXPECT_EQ(e->x, 100) << c.object;
      EXPECT_EQ(e->y, 100 + c.dy) << c.object;
      EXPECT_EQ(Builtin(e, "layer"), c.object == OBJ_obj_mon_small ? kEffectsLayer : kInstanceLayer)
          << c.object;
      Command_InstanceDestroy(e);
    }
  });
  ASSERT_EQ(Run(kRest), 0) << Log();
}

// A sword hit in step s on a Ready enemy (obj_enemy, 100 px above the player so that it never
// touches it), by a hit-box of the test's making at the enemy's position.
TEST_F(MonsterTest, ASwordHitTakesEffectOncePerSwing) {
  const int s = kRest;
  const struct {
    const char* what;
    double dx, realid, apower, hp, hitId;
    bool dead;
    // Expected at the end of step s.
    double hpAfter, hsp, vsp, ground, hurt, iFrame, fade, hitIdAfter, connect;
    int sounds;
  } cases[] = {
      {"right of the player", 10, 77, 1, 9, 0, false, 8, 2, -1, 0, 1, 7, 0.95, 77, 1, 1},
      {"level with the player", 0, 77, 1, 9, 0, false, 8, -2, -1, 0, 1, 7, 0.95, 77, 1, 1},
      {"left of the player", -10, 77, 1, 9, 0, false, 8, -2, -1, 0, 1, 7, 0.95, 77, 1, 1},
      {"the swing that hit last", 10, 77, 1, 9, 77, false, 9, 0, 0, 1, 1, 7, 0, 77, 0, 1},
      {"a dead player", 10, 77, 1, 9, 0, true, 9, 0, 0, 1, 0, 0, 0, 0, 0, 0},
      {"a stronger swing", 10, 77, 3, 1, 0, false, 0, 2, -1, 0, 1, 7, 0.95, 77, 1, 1},
  };
  for (const auto& c : cases) {
    CInstance* enemy = nullptr;
    std::map<int32_t, double> got;
    Arena([&](int32_t frame) {
      if (frame == s - 1) {
        enemy = Spawn(OBJ_obj_enemy, kPlayerX + c.dx, kPlayerY - 100);
        Set(enemy, VAR_hp, c.hp);
        Set(enemy, VAR_hit_id, c.hitId);
        Set(Player(), VAR_attack_connect, 0);
        Set(Player(), VAR_is_dead, c.dead);
        Swing(enemy->x, enemy->y, c.realid, c.apower);
      }
      if (frame == s) {
        for (int32_t id : {VAR_hp, VAR_hsp, VAR_vsp, VAR_ground, VAR_hurt, VAR_i_frame,
                           VAR_hit_fade, VAR_hit_id})
          got[id] = Get(enemy, id);
        got[VAR_attack_connect] = Get(Player(), VAR_attack_connect);
      }
    });
    ASSERT_EQ(Run(s + 1), 0) << Log();
    EXPECT_EQ(got[VAR_hp], c.hpAfter) << c.what;
    EXPECT_EQ(got[VAR_hsp], c.hsp) << c.what;
    EXPECT_EQ(got[VAR_vsp], c.vsp) << c.what;
    EXPECT_EQ(got[VAR_ground], c.ground) << c.what;
    EXPECT_EQ(got[VAR_hurt], c.hurt) << c.what;
    EXPECT_EQ(got[VAR_i_frame], c.iFrame) << c.what;
    EXPECT_NEAR(got[VAR_hit_fade], c.fade, 1e-12) << c.what;
    EXPECT_EQ(got[VAR_hit_id], c.hitIdAfter) << c.what;
    EXPECT_EQ(got[VAR_attack_connect], c.connect) << c.what;
    ASSERT_TRUE(HasRows(Trace(), s + 1)) << c.what;
    EXPECT_EQ(Count(Trace()[s].sounds, 26), c.sounds) << c.what;
  }
}

// One swing's hit-box kept over the enemy from step s on (the player makes one anew each step):
// damage only in s, the enemy hurt again with the sound every 9 steps; a new swing whose box
// comes from s + 1 on lands in s + 9, not before.
TEST_F(MonsterTest, ALingeringSwingHurtsOnceAndANewOneWaitsNineSteps) {
  const int s = kRest, last = s + 20;
  const struct {
    const char* what;
    double laterId;  // the swing id of the boxes after step s
  } cases[] = {{"the same swing", 77}, {"a new swing", 78}};
  for (const auto& c : cases) {
    CInstance* enemy = nullptr;
    std::vector<double> hp;
    Arena([&](int32_t frame) {
      if (frame == s - 1) enemy = Spawn(OBJ_obj_enemy, kPlayerX + 10, kPlayerY - 100);
      if (frame >= s) hp.push_back(Get(enemy, VAR_hp));
      if (frame < last) Swing(enemy->x, enemy->y, frame == s - 1 ? 77 : c.laterId, 1);
    });
    ASSERT_EQ(Run(last + 1), 0) << Log();
    ASSERT_TRUE(HasRows(Trace(), last + 1)) << c.what;
    ASSERT_TRUE(HasRows(hp, last - s + 1)) << c.what;
    std::vector<int> hurtSteps;
    for (int k = s; k <= last; ++k)
      if (Count(Trace()[k].sounds, 26) > 0) hurtSteps.push_back(k - s);
    EXPECT_EQ(hurtSteps, (std::vector<int>{0, 9, 18})) << c.what;
    for (int k = 0; k <= last - s; ++k)
      EXPECT_EQ(hp[k], c.laterId == 77 || k < 9 ? 8 : 7) << c.what << " " << k;
  }
}

// An enemy in a hurt box: 3 hit points a step while it overlaps, knocked away from the nearest
// box, no sound; at 0 the box hits no more.
TEST_F(MonsterTest, AHurtBoxHitsInEveryStepOfOverlap) {
  const int s = kRest;
  for (double side : {-1.0, 1.0}) {
    CInstance* enemy = nullptr;
    std::vector<double> hp, hsp, vsp;
    Arena([&](int32_t frame) {
      if (frame == s - 1) {
        enemy = Spawn(OBJ_obj_enemy, 100, 100);
        HurtBox(100 - 4 * side, 100);
      }
      if (frame >= s) {
        hp.push_back(Get(enemy, VAR_hp));
        hsp.push_back(Get(enemy, VAR_hsp));
        vsp.push_back(Get(enemy, VAR_vsp));
      }
    });
    ASSERT_EQ(Run(s + 4), 0) << Log();
    ASSERT_TRUE(HasRows(Trace(), s + 4)) << side;
    ASSERT_TRUE(HasRows(hsp, 3)) << side;
    ASSERT_TRUE(HasRows(vsp, 3)) << side;
    EXPECT_EQ(hp, (std::vector<double>{6, 3, 0, 0})) << side;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(hsp[k], 3 * side) << side << " " << k;
      EXPECT_EQ(vsp[k], -3) << side << " " << k;
    }
    for (int k = s; k < s + 4; ++k)
      EXPECT_EQ(Count(Trace()[k].sounds, 26), 0) << k;
  }
}

// A Ready monster on the player hurts it with its push-back (1: thrown at 2); a Hurt one does
// not. The big monster steps after the player, so the throw is what the step leaves.
TEST_F(MonsterTest, AReadyMonsterHurtsThePlayerOnContact) {
  const int s = kRest;
  for (bool hurt : {false, true}) {
    double action = -1, knock = -1, hsp = 0, vsp = 0;
    Arena([&](int32_t frame) {
      if (frame == s - 1) {
        CInstance* m = Spawn(OBJ_obj_mon_big, kPlayerX, kPlayerY - 48);
        Set(m, VAR_hurt, hurt);
        Set(m, VAR_i_frame, hurt ? 8 : 0);
      }
      if (frame == s) {
        action = Get(Player(), VAR_action);
        knock = Get(Player(), VAR_knock_back);
        hsp = Get(Player(), VAR_hsp);
        vsp = Get(Player(), VAR_vsp);
      }
    });
    ASSERT_EQ(Run(s + 1), 0) << Log();
    ASSERT_TRUE(HasRows(Trace(), s + 1)) << hurt;
    if (hurt) {
      EXPECT_EQ(action, 0);
      EXPECT_EQ(Count(Trace()[s].sounds, 7), 0);
    } else {
      EXPECT_EQ(action, 6);
      EXPECT_EQ(knock, 1);
      EXPECT_EQ(hsp, 2) << "level with the player: thrown right";
      EXPECT_EQ(vsp, -2);
      EXPECT_EQ(Count(Trace()[s].sounds, 7), 1);
    }
  }
}

// Deaths with their hit points used up: the coins replay the seed's draw, and many deaths give
// the counts in the proportions the rounding makes.
TEST_F(MonsterTest, DeathsDropCoinsByTheSeed) {
  const struct {
    int32_t object;
    int low;
    std::vector<double> shares;  // of each count from `low` up
  } cases[] = {{OBJ_obj_mon_test, 0, {0.25, 0.5, 0.25}},
               {OBJ_obj_mon_mid, 1, {1.0 / 6, 1.0 / 3, 1.0 / 3, 1.0 / 6}}};
  constexpr int kDeaths = 4000, kPerFrame = 200;
  for (const auto& c : cases) {
    std::vector<int> counts(c.shares.size() + 1, 0);
    int replayed = 0, mismatches = 0, bad = 0;
    double killedBefore = 0, killedAfter = 0;
    Arena([&](int32_t frame) {
      if (frame == kRest - 1) killedBefore = Get(Player(), VAR_killed);
      const int done = (frame - kRest + 1) * kPerFrame;
      if (done >= kDeaths) return;
      for (int i = 0; i < kPerFrame; ++i) {
        CInstance* m = Spawn(c.object, 100, 100);
        Set(m, VAR_hp, 0);
        // The draw the Destroy will make, from the same seed.
        const double seed = 1000 + done + i;
        CallByName("random_set_seed", {R(seed)});
        const double lo = Get(m, VAR_drop_min), hi = Get(m, VAR_drop_max);
        const double expected =
            RValue_ToReal(CallByName("round", {R(lo + RValue_ToReal(CallByName("random", {R(hi - lo)})))}));
        CallByName("random_set_seed", {R(seed)});
        const int before = CountInstances(OBJ_obj_gold);
        Command_InstanceDestroy(m);
        const int n = CountInstances(OBJ_obj_gold) - before;
        ++replayed;
        mismatches += n != expected;
        if (n - c.low >= 0 && n - c.low < static_cast<int>(counts.size()))
          ++counts[n - c.low];
        else
          ++bad;
      }
      // Coins and bursts of this frame go; the next frame starts with short lists.
      for (int32_t object : {OBJ_obj_gold, OBJ_obj_effect})
        for (CInstance* i = First(object); i != nullptr; i = i->objectNext)
          Command_InstanceDestroy(i);
      killedAfter = Get(Player(), VAR_killed);
    });
    ASSERT_EQ(Run(kRest + kDeaths / kPerFrame), 0) << Log();
    EXPECT_EQ(replayed, kDeaths);
    EXPECT_EQ(mismatches, 0) << c.object;
    EXPECT_EQ(bad, 0) << c.object;
    EXPECT_EQ(killedAfter - killedBefore, kDeaths) << c.object;
    for (size_t k = 0; k < c.shares.size(); ++k)
      EXPECT_NEAR(counts[k], c.shares[k] * kDeaths, 120) << c.object << " " << k + c.low;
  }
}

// A big monster that falls below the room dies with its hit points left: no coin, yet the kill
// counts and the burst (sprite 60) faces as the monster did.
TEST_F(MonsterTest, ABigMonsterLostBelowTheRoomDropsNothing) {
  const int s = kRest;
  int coins = -1, bursts = 0, monsters = -1;
  double killed = 0, before = 0;
  Arena([&](int32_t frame) {
    if (frame == s - 1) {
      CInstance* m = Spawn(OBJ_obj_mon_big, 100, 400);
      SetBuiltin(m, "image_xscale", -1);
      before = Get(Player(), VAR_killed);
    }
    if (frame == s) {
      coins = CountInstances(OBJ_obj_gold);
      monsters = CountInstances(OBJ_obj_mon_big);
      killed = Get(Player(), VAR_killed);
      for (CInstance* e = First(OBJ_obj_effect); e != nullptr; e = e->objectNext)
        bursts += Builtin(e, "sprite_index") == 60 && Builtin(e, "image_xscale") == -1 &&
                  e->x == 100 && e->y == 448;
    }
  });
  ASSERT_EQ(Run(s + 1), 0) << Log();
  EXPECT_EQ(monsters, 0);
  EXPECT_EQ(coins, 0);
  EXPECT_EQ(killed, before + 1);
  EXPECT_EQ(bursts, 1);
}

// The small monster sees the player only nearer than 150 on the side it faces, and loses it only
// beyond 320 (gaps between the bounding boxes, set exactly by moving the monster).
TEST_F(MonsterTest, TheSmallMonsterSeesAndLosesThePlayer) {
  const int s = kRest;
  const struct {
    const char* what;
    double gap, facing, follow, expected;
  } cases[] = {
      {"faced, 149 away", 149, 1, 0, 1}, {"faced, 150 away", 150, 1, 0, 0},
      {"behind, 100 away", 100, -1, 0, 0}, {"following, 320 away", 320, 1, 1, 1},
      {"following, 321 away", 321, 1, 1, 0},
  };
  for (const auto& c : cases) {
    double follow = -1;
    Arena([&](int32_t frame) {
      if (frame == s - 1) {
        // Left of the player at its height, facing right (towards it) or left.
        CInstance* m = Spawn(OBJ_obj_mon_small, kPlayerX - 400, kPlayerY);
        const double d = RValue_ToReal(CallByName("distance_to_object", {R(OBJ_obj_player)}, m));
        SetBuiltin(m, "x", m->x + d - c.gap);
        ASSERT_EQ(RValue_ToReal(CallByName("distance_to_object", {R(OBJ_obj_player)}, m)), c.gap);
        SetBuiltin(m, "image_xscale", c.facing);
        Set(m, VAR_follow, c.follow);
      }
      if (frame == s) follow = Get(First(OBJ_obj_mon_small), VAR_follow);
    });
    ASSERT_EQ(Run(s + 1), 0) << Log();
    EXPECT_EQ(follow, c.expected) << c.what;
  }
}

// Chasing eases each speed by 0.1 a step and snaps within 1 of its goal: 0 to 3 in 21 steps,
// -3 to 3 in 51; walls do not stop it.
TEST_F(MonsterTest, TheSmallMonsterEasesItsChaseThroughWalls) {
  const int s = kRest;
  for (double start : {0.0, -3.0}) {
    std::vector<double> hsp, x;
    CInstance* m = nullptr;
    Arena([&](int32_t frame) {
      if (frame == s - 1) {
        m = Spawn(OBJ_obj_mon_small, kPlayerX - 150, kPlayerY);
        Set(m, VAR_follow, 1);
        Set(m, VAR_hsp, start);
        // A wall across its way to the player, just ahead of it.
        for (double y = 160; y <= 224; y += 32)
          Spawn(OBJ_obj_wall, kPlayerX - 140, y);
      }
      if (frame >= s) {
        hsp.push_back(Get(m, VAR_hsp));
        x.push_back(m->x);
      }
    });
    const int steps = start == 0 ? 21 : 51;
    ASSERT_EQ(Run(s + steps), 0) << Log();
    ASSERT_TRUE(HasRows(hsp, steps)) << start;
    ASSERT_TRUE(HasRows(x, steps)) << start;
    for (int k = 0; k < steps - 1; ++k)
      EXPECT_NE(hsp[k], 3) << start << " " << k;
    EXPECT_EQ(hsp[steps - 1], 3) << start;
    for (int k = 1; k < steps; ++k)
      EXPECT_NEAR(x[k] - x[k - 1], hsp[k], 1e-4) << start << " " << k;
    if (start == 0) {
      EXPECT_NEAR(hsp[19], 2, 1e-9);
      EXPECT_GT(x.back(), kPlayerX - 140) << "inside the wall";
    }
  }
}

// The step in which the small monster's hit points reach 0 destroys it: the Destroy event runs
// once (one kill, one burst).
TEST_F(MonsterTest, TheSmallMonsterDiesInTheStepItsHitPointsRunOut) {
  const int s = kRest;
  double before = 0, killed = 0;
  int left = -1, bursts = -1;
  Arena([&](int32_t frame) {
    if (frame == s - 1) {
      CInstance* m = Spawn(OBJ_obj_mon_small, 100, 100);
      Set(m, VAR_hp, 1);
      HurtBox(m->x - 4, m->y);
      before = Get(Player(), VAR_killed);
    }
    if (frame == s) {
      left = CountInstances(OBJ_obj_mon_small);
      killed = Get(Player(), VAR_killed);
      bursts = 0;
      for (CInstance* e = First(OBJ_obj_effect); e != nullptr; e = e->objectNext)
        bursts += Builtin(e, "sprite_index") == 60;
    }
  });
  ASSERT_EQ(Run(s + 1), 0) << Log();
  EXPECT_EQ(left, 0);
  EXPECT_EQ(killed, before + 1);
  EXPECT_EQ(bursts, 1);
}

// A middle monster that holds its place (the player's box within 32 px): a bob of 144 steps,
// the first shot in holding step 37, then one every 157 steps; each a 30 ms halt, sound 8 and
// one bullet at the monster aimed at the player.
TEST_F(MonsterTest, TheMiddleMonsterChargesAndShootsWhileHolding) {
  const int s = kRest, steps = 37 + 157 + 2;
  CInstance* m = nullptr;
  std::vector<double> hover;
  std::set<int32_t> seen;
  struct Shot {
    int step;
    double x, y, angle, aim;
  };
  std::vector<Shot> shots;
  Arena([&](int32_t frame) {
    Invulnerable();
    if (frame == s - 1) {
      // 4 px from the player's box; its body never meets the player.
      m = Spawn(OBJ_obj_mon_mid, kPlayerX + 40, kPlayerY + 48);
      return;
    }
    hover.push_back(Get(m, VAR_hover));
    for (CInstance* b = First(OBJ_obj_bullet); b != nullptr; b = b->objectNext) {
      if (!seen.insert(b->id).second) continue;
      const double aim = RValue_ToReal(
          CallByName("point_direction", {R(b->x), R(b->y), R(Player()->x), R(Player()->y)}));
      EXPECT_NEAR(b->x, m->x, 1e-4);
      EXPECT_NEAR(b->y, m->y, 0.5) << "one bob after the shot";
      shots.push_back({frame - s + 1, b->x, b->y, Get(b, VAR_angle), aim});
    }
  });
  ASSERT_EQ(Run(s + steps), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), s + steps));
  ASSERT_TRUE(HasRows(hover, 144));
  EXPECT_EQ(hover[142], 357.5) << "after 143 steps";
  EXPECT_EQ(hover[143], 0) << "360 wraps to 0 after 144 steps";
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].step, 37);
  EXPECT_EQ(shots[1].step, 37 + 157);
  for (const Shot& shot : shots) {
    EXPECT_NEAR(shot.angle, shot.aim, 1e-3) << shot.step;
    const int k = s + shot.step - 1;
    EXPECT_EQ(Count(Trace()[k].sounds, 8), 1) << shot.step;
    EXPECT_NEAR(Trace()[k].timeMs - Trace()[k - 1].timeMs - kPeriod, 30, 1) << shot.step;
  }
  int sounds = 0;
  for (int k = s; k < s + steps; ++k)
    sounds += Count(Trace()[k].sounds, 8);
  EXPECT_EQ(sounds, 2);
}

// A wall between the middle monster and its hover point keeps it from its place: it never
// charges, so it never fires.
TEST_F(MonsterTest, TheMiddleMonsterBehindAWallNeverFires) {
  const int s = kRest, steps = 300;
  CInstance* m = nullptr;
  double charge = 0, x = 0;
  Arena([&](int32_t frame) {
    Invulnerable();
    if (frame == s - 1) {
      m = Spawn(OBJ_obj_mon_mid, kPlayerX - 250, kPlayerY + 48);
      for (double y = 96; y <= 224; y += 32)
        Spawn(OBJ_obj_wall, kPlayerX - 200, y);
    }
    if (frame == s + steps - 1) {
      charge = Get(m, VAR_charge);
      x = m->x;
    }
  });
  ASSERT_EQ(Run(s + steps), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), s + steps));
  int shots = 0;
  for (int k = s; k < s + steps; ++k)
    shots += Count(Trace()[k].sounds, 8);
  EXPECT_EQ(shots, 0);
  EXPECT_EQ(charge, 60);
  EXPECT_LT(x, kPlayerX - 200) << "still behind the wall";
}

// A big monster placed at (x0, y0) stands at (x0, y0 + 48), falls without moving sideways, then
// paces x0 +- 128.
TEST_F(MonsterTest, TheBigMonsterLandsAndPatrols) {
  const int s = kRest, steps = 480;
  constexpr double x0 = 480, y0 = 100;
  CInstance* m = nullptr;
  std::vector<double> x, ground, dir;
  double createdY = 0, startX = 0;
  Arena([&](int32_t frame) {
    if (frame == s - 1) {
      m = Spawn(OBJ_obj_mon_big, x0, y0);
      createdY = m->y;
      startX = Get(m, VAR_start_x);
      return;
    }
    x.push_back(m->x);
    ground.push_back(Get(m, VAR_ground));
    dir.push_back(Get(m, VAR_dir));
  });
  ASSERT_EQ(Run(s + steps), 0) << Log();
  EXPECT_EQ(createdY, y0 + 48);
  EXPECT_EQ(startX, x0);
  ASSERT_TRUE(HasRows(ground, steps));
  ASSERT_EQ(ground[0], 0);
  size_t landed = 0;
  while (landed < ground.size() && ground[landed] == 0) {
    EXPECT_EQ(x[landed], x0) << "airborne, step " << landed;
    ++landed;
  }
  ASSERT_LT(landed, ground.size());
  // Where it turns: at the range's end, passed by less than a step of 2.
  std::vector<double> turnsRight, turnsLeft;
  for (size_t k = landed + 1; k < x.size(); ++k) {
    if (dir[k - 1] == 1 && dir[k] == -1) turnsLeft.push_back(x[k - 1]);
    if (dir[k - 1] == -1 && dir[k] == 1) turnsRight.push_back(x[k - 1]);
  }
  ASSERT_FALSE(turnsLeft.empty());
  ASSERT_FALSE(turnsRight.empty());
  for (double t : turnsLeft) {
    EXPECT_GE(t, x0 + 128);
    EXPECT_LT(t, x0 + 128 + 2);
  }
  for (double t : turnsRight) {
    EXPECT_LE(t, x0 - 128);
    EXPECT_GT(t, x0 - 128 - 2);
  }
}

// The big monster's attack against a player in front of it, from its start step k = 0: the
// brake, the camera shake at k = 59, five bullets on the layer below from k = 64, sound 4 at
// k = 120, the frames its Draw picks, and no new attack before k = 240.
class BigAttackTest : public MonsterTest {
 protected:
  // The monster at x0 facing right, the player 76 px ahead of it; it stands still (speed limit
  // 0) until step `start`, where it starts its attack with hsp 1.3.
  void Attack(double x0, int start, std::function<void(int32_t, CInstance*)> each) {
    Arena([=, this](int32_t frame) {
      Invulnerable();
      if (frame == kRest - 1) {
        monster_ = Spawn(OBJ_obj_mon_big, x0, 142);
        Set(monster_, VAR_dir, 1);
        Set(monster_, VAR_spd, 0);
      }
      if (frame < start - 1) Set(monster_, VAR_cool_down, 5);
      if (frame == start - 1) {
        Set(monster_, VAR_cool_down, 1);
        Set(monster_, VAR_hsp, 1.3);
      }
      if (each) each(frame, monster_);
    });
  }

 private:
  CInstance* monster_ = nullptr;
};

TEST_F(BigAttackTest, TheAttackRunsItsTimeline) {
  const int t = kRest + 30;
  struct Bullet {
    int k;
    double layer, angle;
  };
  std::vector<Bullet> bullets;
  std::set<int32_t> seen;
  std::map<int, double> attack, hsp, atime, frameShown, shake, shakeTime;
  double facing = 0, ground = 0;
  Attack(180, t, [&](int32_t frame, CInstance* m) {
    if (frame < t) return;
    const int k = frame - t;
    attack[k] = Get(m, VAR_attack);
    hsp[k] = Get(m, VAR_hsp);
    atime[k] = Get(m, VAR_atime);
    frameShown[k] = Builtin(m, "image_index");
    CInstance* c = First(OBJ_obj_controller);
    shake[k] = Get(c, VAR_cam_shake);
    shakeTime[k] = Get(c, VAR_cam_shake_time);
    if (k == 0) {
      facing = Builtin(m, "image_xscale");
      ground = Get(m, VAR_ground);
    }
    for (CInstance* b = First(OBJ_obj_bullet); b != nullptr; b = b->objectNext)
      if (seen.insert(b->id).second) bullets.push_back({k, Builtin(b, "layer"), Get(b, VAR_angle)});
  });
  ASSERT_EQ(Run(t + 241), 0) << Log();
  ASSERT_TRUE(HasRows(Trace(), t + 241));
  ASSERT_EQ(ground, 1);
  EXPECT_EQ(attack[0], 1);
  EXPECT_EQ(facing, 1);
  EXPECT_NEAR(hsp[0], 0.8, 1e-9);
  EXPECT_NEAR(hsp[1], 0.3, 1e-9);
  EXPECT_NEAR(hsp[2], -0.2, 1e-9);
  EXPECT_NEAR(hsp[3], 0.3, 1e-9);
  EXPECT_NEAR(hsp[4], -0.2, 1e-9);
  EXPECT_EQ(shake[58], 0);
  EXPECT_EQ(shake[59], 4);
  EXPECT_EQ(shakeTime[59], 8);
  ASSERT_EQ(bullets.size(), 5u);
  for (size_t i = 0; i < bullets.size(); ++i) {
    EXPECT_EQ(bullets[i].k, 64 + 5 * static_cast<int>(i));
    EXPECT_EQ(bullets[i].layer, kAttackLayer);
    EXPECT_GE(bullets[i].angle, -22);
    EXPECT_LT(bullets[i].angle, 23);
  }
  for (int k = 0; k <= 240; ++k)
    EXPECT_EQ(Count(Trace()[t + k].sounds, 4), k == 120 ? 1 : 0) << k;
  for (int k = 121; k < 240; ++k)
    EXPECT_EQ(attack[k], 0) << k;
  EXPECT_EQ(attack[240], 1);
  // The frame the next drawing shows, by the clock the Draw found.
  const struct {
    double atime, frame;
  } frames[] = {{119, 0}, {97, 0}, {96, 1}, {93, 2}, {92, 3}, {91, 6}, {60, 6},
                {59, 7},  {30, 7}, {4, 7},  {3, 8},  {1, 10}, {0, 10}};
  for (const auto& f : frames) {
    const int k = static_cast<int>(119 - f.atime);
    ASSERT_EQ(atime[k], f.atime);
    EXPECT_TRUE(std::isfinite(frameShown[k])) << f.atime;
    EXPECT_EQ(std::floor(frameShown[k]), f.frame) << "atime " << f.atime;
  }
}

// Facing left, the bullets spread over [158, 203) degrees.
TEST_F(BigAttackTest, FacingLeftTheSpreadTurnsRound) {
  const int t = kRest + 30;
  std::vector<double> angles;
  std::set<int32_t> seen;
  StartRoom("rm_arena");
  CInstance* m = nullptr;
  OnFrame([&](int32_t frame) {
    if (frame < kRest - 1) return;
    Invulnerable();
    if (frame == kRest - 1) {
      m = Spawn(OBJ_obj_mon_big, 340, 142);
      Set(m, VAR_dir, -1);
      Set(m, VAR_spd, 0);
    }
    if (frame < t - 1) Set(m, VAR_cool_down, 5);
    if (frame == t - 1) Set(m, VAR_cool_down, 1);
    for (CInstance* b = First(OBJ_obj_bullet); b != nullptr; b = b->objectNext)
      if (seen.insert(b->id).second) angles.push_back(Get(b, VAR_angle));
  });
  ASSERT_EQ(Run(t + 90), 0) << Log();
  ASSERT_EQ(angles.size(), 5u);
  for (double a : angles) {
    EXPECT_GE(a, 158);
    EXPECT_LT(a, 203);
  }
}

// A big monster on the lowest layer has no layer below it for its bullets: each shot only says
// so in the runner's log, and the angle written to no bullet raises nothing.
TEST_F(BigAttackTest, BulletsForAMissingLayerAreNotMade) {
  const int t = kRest + 30;
  StartRoom("rm_arena");
  CInstance* m = nullptr;
  int bullets = -1;
  OnFrame([&](int32_t frame) {
    if (frame < kRest - 1) return;
    Invulnerable();
    bullets = CountInstances(OBJ_obj_bullet);
    if (frame == kRest - 1) {
      m = Spawn(OBJ_obj_mon_big, 180, 142, kAttackLayer);
      Set(m, VAR_dir, 1);
      Set(m, VAR_spd, 0);
    }
    if (frame < t - 1) Set(m, VAR_cool_down, 5);
    if (frame == t - 1) Set(m, VAR_cool_down, 1);
  });
  ASSERT_EQ(Run(t + 90), 0) << Log();
  const std::string log = Log();
  int notices = 0;
  for (size_t at = log.find("Specified layer does not exist"); at != std::string::npos;
       at = log.find("Specified layer does not exist", at + 1))
    ++notices;
  EXPECT_EQ(notices, 5);
  EXPECT_EQ(bullets, 0);
}

// A bullet's flight: n (n + 3) / 4 px along its angle after n <= 15 steps, 8 a step after that.
TEST_F(MonsterTest, ABulletSpeedsUpAlongItsAngle) {
  const int s = kRest, steps = 20;
  const struct {
    const char* what;
    bool setAngle;
    double angle, dx, dy;
  } cases[] = {{"no angle set", false, 0, 1, 0}, {"right", true, 0, 1, 0}, {"up", true, 90, 0, -1}};
  for (const auto& c : cases) {
    CInstance* b = nullptr;
    std::vector<double> x, y;
    Arena([&](int32_t frame) {
      if (frame == s - 1) {
        b = Spawn(OBJ_obj_bullet, 300, 150);
        if (c.setAngle) Set(b, VAR_angle, c.angle);
      }
      if (frame >= s) {
        x.push_back(b->x);
        y.push_back(b->y);
      }
    });
    ASSERT_EQ(Run(s + steps), 0) << Log();
    ASSERT_TRUE(HasRows(Trace(), s + steps)) << c.what;
    ASSERT_TRUE(HasRows(x, steps)) << c.what;
    ASSERT_TRUE(HasRows(y, steps)) << c.what;
    EXPECT_EQ(Count(Trace()[s - 1].sounds, 8), 1) << c.what;
    for (int n = 1; n <= steps; ++n) {
      const double travel = n <= 15 ? n * (n + 3) / 4.0 : 67.5 + 8 * (n - 15);
      EXPECT_NEAR(x[n - 1], 300 + c.dx * travel, 1e-4) << c.what << " " << n;
      EXPECT_NEAR(y[n - 1], 150 + c.dy * travel, 1e-4) << c.what << " " << n;
    }
  }
}

// A bullet ends on a wall one pixel ahead in its first step, and on the player whether or not
// the player can be hurt; the hurt rectangle is 32 x 32 per unit of its scale, centred on it.
TEST_F(MonsterTest, ABulletEndsOnWallsAndThePlayer) {
  const int s = kRest;
  const struct {
    const char* what;
    bool wall, invulnerable;
    double xscale, yscale;
    int hurts;
  } cases[] = {{"a wall ahead", true, false, 1, 1, 0},
               {"an invulnerable player", false, true, 1, 1, 0},
               {"the player", false, false, 2, 0.5, 1}};
  for (const auto& c : cases) {
    int left = -1;
    double bx = 0, by = 0;
    TraceBuiltins({"collision_rectangle"});
    Arena([&](int32_t frame) {
      if (frame == s - 1) {
        CInstance* b = c.wall ? Spawn(OBJ_obj_bullet, 100, 100) : Spawn(OBJ_obj_bullet, kPlayerX - 1, kPlayerY);
        SetBuiltin(b, "image_xscale", c.xscale);
        SetBuiltin(b, "image_yscale", c.yscale);
        bx = b->x + 1;
        by = b->y;
        if (c.wall) Spawn(OBJ_obj_wall, Builtin(b, "bbox_right") + 1, 80);
        if (c.invulnerable) Invulnerable();
      }
      if (frame == s) left = CountInstances(OBJ_obj_bullet);
    });
    ASSERT_EQ(Run(s + 1), 0) << Log();
    ASSERT_TRUE(HasRows(Trace(), s + 1)) << c.what;
    EXPECT_EQ(left, 0) << c.what;
    EXPECT_EQ(Count(Trace()[s].sounds, 7), c.hurts) << c.what;
    if (c.wall) continue;
    // The player-hurt script's test: the rectangle around the bullet's new position.
    int rectangles = 0;
    for (const gametest::DrawCall& d : Trace()[s].draws)
      if (d.name == "collision_rectangle" && d.args.size() == 7 && d.args[4] == double{OBJ_obj_player}) {
        ++rectangles;
        EXPECT_NEAR(d.args[0], bx - 16 * c.xscale, 1e-4) << c.what;
        EXPECT_NEAR(d.args[1], by - 16 * c.yscale, 1e-4) << c.what;
        EXPECT_NEAR(d.args[2], bx + 16 * c.xscale, 1e-4) << c.what;
        EXPECT_NEAR(d.args[3], by + 16 * c.yscale, 1e-4) << c.what;
      }
    EXPECT_EQ(rectangles, 1) << c.what;
  }
}

// The content check: a room that places monsters needs a player.
TEST(GameData, TheContentCheckWantsAPlayerWhereMonstersAre) {
  builder::ManifestSources sources;
  builder::GameDataBuilder data = gametest::CheckedTestData(&sources);
  ASSERT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{});
  size_t arena = 0;
  while (arena < data.rooms.size() && data.rooms[arena].name != "rm_arena")
    ++arena;
  ASSERT_LT(arena, data.rooms.size());
  builder::RoomDef& room = data.rooms[arena];
  builder::RoomInstanceDef small = room.instances.back();
  small.object = OBJ_obj_mon_small;
  small.id = room.instances.back().id + 1000;
  room.instances.push_back(small);
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{});
  room.instances.erase(std::remove_if(room.instances.begin(), room.instances.end(),
                                      [](const builder::RoomInstanceDef& i) {
                                        return i.object == OBJ_obj_player ||
                                               i.object == OBJ_obj_controller;
                                      }),
                       room.instances.end());
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources),
            std::vector<std::string>{sources.rooms[arena] +
                                     ": room rm_arena places monsters but no obj_player"});
}

// Golden frames through the level camera (the controller's view at half scale, 320 x 180, as
// the player's fights are taken): a small monster's red flash right after a hurt box's hit (drawn under
// red fog), and a big monster mid-attack as its first bullet leaves.
TEST_F(MonsterTest, HitFlashAndAttackAsGoldenFrames) {
  const int s = kRest;
  {
    LevelCameraFrames();
    ReadFrames();
    TraceBuiltins({"gpu_set_fog"});
    Arena([&](int32_t frame) {
      if (frame != s - 1) return;
      CInstance* m = Spawn(OBJ_obj_mon_small, 150, 140);
      HurtBox(m->x - 4, m->y);
    });
    ASSERT_EQ(Run(s + 1), 0) << Log();
    ASSERT_TRUE(HasRows(Trace(), s + 1));
    ASSERT_TRUE(HasRows(Frames(), s + 1));
    bool flash = false;
    for (const gametest::DrawCall& d : Trace()[s].draws)
      flash |= d.name == "draw_sprite_ext" && d.fog && d.args.size() == 9 && d.args[7] == 255 &&
               std::fabs(d.args[8] - 0.95) < 1e-6;
    EXPECT_TRUE(flash);
    ExpectGoldenFrame(Frames()[s], "monster_small_flash");
  }
}

TEST_F(BigAttackTest, MidAttackAsItsGoldenFrame) {
  const int t = kRest + 30;
  LevelCameraFrames();
  ReadFrames();
  Attack(180, t, nullptr);
  ASSERT_EQ(Run(t + 65), 0) << Log();
  ASSERT_TRUE(HasRows(Frames(), t + 65));
  ExpectGoldenFrame(Frames()[t + 64], "monster_big_attack");
}

}  // namespace

}  // namespace monsters_test
