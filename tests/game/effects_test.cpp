// The effects and the world markers in the step harness: the falling debris, the dust puff, the
// lost sword, the animated effect and the warp-out; the pre-create convention, an object that is
// its own parent, obj_null's sprite and the creation code of room GAME_02_TEST.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game_harness.h"
#include "player_steps.h"
#include "runtime/function.h"
#include "support/registry_call.h"

namespace {

using gametest::GameStateTest;
using gametest::GameTest;
using gametest::R;
using gametest::Set;
using gametest::SetBuiltin;
using namespace tarnwick;

double Num(const char* name, std::vector<RValue> args) {
  return RValue_ToReal(test::RegistryCall(name, std::move(args)));
}
// A new instance on layer `layer` (an id of the room), as the game's code makes effects.
CInstance* Place(int32_t object, double x, double y, double layer) {
  return Instance_Find(
      static_cast<int32_t>(Num("instance_create_layer", {R(x), R(y), R(layer), R(object)})));
}
std::vector<gametest::DrawCall> SpriteDraws(const gametest::TraceRow& row, double sprite) {
  std::vector<gametest::DrawCall> out;
  for (const gametest::DrawCall& d : row.draws)
    if (d.name == "draw_sprite_ext" && d.args[0] == sprite) out.push_back(d);
  return out;
}

using EffectObjectsTest = GameStateTest;

// Debris and dust made on the instances' layer, each at an x of its own: drawn 70 times (once
// when the creator spends `fade`), from the creation point, at alpha 0.7 then 0.01 fainter a
// drawing; debris falls by 0, 0.5, 1.5 ..., dust stands still; the fallback sprite 11 stands in
// for a missing or negative sprite; all of them sit on "effects" and are gone afterwards.
TEST_F(EffectObjectsTest, DebrisAndDustFadeOutOnTheirOwn) {
  StartRoom("rm_effects");
  const struct {
    const char* what;
    int32_t object;
    double sprite, fade;  // set by the creator when not NaN
    int draws;
    double drawnSprite, secondDrop;
  } cases[] = {
      {"debris", OBJ_obj_effect_fall, NAN, NAN, 70, 11, 0.5},
      {"debris faded at once", OBJ_obj_effect_fall, NAN, 0, 1, 11, 0},
      {"debris with a negative sprite", OBJ_obj_effect_fall, -1, NAN, 70, 11, 0.5},
      {"dust", OBJ_obj_effect_dust, NAN, NAN, 70, 11, 0},
      {"dust of the death", OBJ_obj_effect_dust, 7, NAN, 70, 7, 0},
      {"dust faded at once", OBJ_obj_effect_dust, NAN, 0, 1, 11, 0},
  };
  const double y0 = 40;
  std::map<double, std::vector<gametest::DrawCall>> drawn;  // by x
  std::map<double, double> spin, layer;
  int32_t left = -1;
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        const double x = 20 + 40 * k;
        CInstance* e = Place(c.object, x, y0, 1);
        ASSERT_NE(e, nullptr) << c.what;
        if (!std::isnan(c.sprite)) SetBuiltin(e, "sprite_index", c.sprite);
        if (!std::isnan(c.fade)) Set(e, VAR_fade, c.fade);
        spin[x] = gametest::Get(e, VAR_spd);
        layer[x] = gametest::Builtin(e, "layer");
      }
    }
    if (frame == 75)
      left = gametest::CountInstances(OBJ_obj_effect_fall) +
             gametest::CountInstances(OBJ_obj_effect_dust);
  });
  ASSERT_EQ(Run(76), 0) << Log();
  for (const gametest::TraceRow& row : Trace())
    for (const gametest::DrawCall& d : row.draws)
      if (d.name == "draw_sprite_ext") drawn[d.args[2]].push_back(d);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    const double x = 20 + 40 * k;
    const std::vector<gametest::DrawCall>& d = drawn[x];
    EXPECT_EQ(layer[x], 2) << c.what << ": moved onto \"effects\"";
    ASSERT_EQ(int(d.size()), c.draws) << c.what;
    EXPECT_EQ(d[0].args[0], c.drawnSprite) << c.what;
    EXPECT_EQ(d[0].args[1], 0) << c.what << ": frame 0";
    EXPECT_EQ(d[0].args[3], y0) << c.what;
    EXPECT_EQ(d[0].args[7], 16777215) << c.what;
    EXPECT_FLOAT_EQ(d[0].args[8], std::isnan(c.fade) ? 0.7f : 0.f) << c.what;
    EXPECT_GE(d[0].args[4], 0.8) << c.what;
    EXPECT_LT(d[0].args[4], 1.2) << c.what;
    EXPECT_GE(d[0].args[6], -25) << c.what;
    EXPECT_LT(d[0].args[6], 25) << c.what;
    if (d.size() < 2) continue;
    EXPECT_EQ(d[1].args[3], y0 + c.secondDrop) << c.what;
    EXPECT_FLOAT_EQ(d[1].args[8], 0.69f) << c.what;
    EXPECT_FLOAT_EQ(d[1].args[6] - d[0].args[6], spin[x]) << c.what;
    EXPECT_EQ(d[1].args[2], x) << c.what << ": never sideways";
    if (c.secondDrop > 0) {
      EXPECT_EQ(d[3].args[3], y0 + 3) << c.what;
    }
  }
  EXPECT_EQ(left, 0);
}

// obj_effect: its own sprite played once at speed 1 and ended by its Animation End; a creator's
// speed 2 ends it in half the steps, and its drift moves it by exactly that much a step.
TEST_F(EffectObjectsTest, AnimatedEffectPlaysOnceAndDrifts) {
  StartRoom("rm_effects");
  CInstance *plain = nullptr, *fast = nullptr;
  int32_t plainId = -1, fastId = -1;
  std::vector<bool> plainAlive, fastAlive;
  std::vector<std::array<double, 2>> at;
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      plain = Place(OBJ_obj_effect, 100, 100, 1);
      fast = Place(OBJ_obj_effect, 200, 100, 1);
      ASSERT_TRUE(plain != nullptr && fast != nullptr);
      plainId = plain->id;
      fastId = fast->id;
      EXPECT_EQ(gametest::Builtin(plain, "sprite_index"), 89);
      EXPECT_EQ(gametest::Builtin(plain, "image_speed"), 1);
      EXPECT_EQ(gametest::Builtin(plain, "layer"), 2);
      SetBuiltin(fast, "image_speed", 2);
      Set(fast, VAR_hsp, 3);
      Set(fast, VAR_vsp, -2);
      return;
    }
    plainAlive.push_back(Instance_Find(plainId) != nullptr);
    CInstance* f = Instance_Find(fastId);
    fastAlive.push_back(f != nullptr);
    if (f != nullptr) at.push_back({f->x, f->y});
  });
  ASSERT_EQ(Run(24), 0) << Log();
  EXPECT_EQ(gametest::CountInstances(OBJ_obj_effect), 0);
  // Ten frames of the pot breaking at the sprite's half a frame a step: alive through 19 steps
  // and ended in the 20th; through 9 and in the 10th at speed 2.
  EXPECT_EQ(std::count(plainAlive.begin(), plainAlive.end(), true), 19);
  EXPECT_EQ(std::count(fastAlive.begin(), fastAlive.end(), true), 9);
  ASSERT_TRUE(gametest::HasRows(plainAlive, 20));
  EXPECT_TRUE(plainAlive[18] && !plainAlive[19]);
  ASSERT_EQ(at.size(), 9u);
  for (size_t k = 0; k < at.size(); ++k) {
    EXPECT_EQ(at[k][0], 200 + 3 * (k + 1.0));
    EXPECT_EQ(at[k][1], 100 - 2 * (k + 1.0));
  }
}

// The lost sword, in a room with the player: thrown against the player's facing at 5 px, up at
// 6 px slowing by 0.5 (39 px up in 12 drawings), turning 15 degrees a drawing; one made inside
// the floor never moves or turns; the sword stays on its creator's layer.
TEST_F(EffectObjectsTest, LostSwordFliesAwayFromTheFacingAndStopsInWalls) {
  StartRoom("rm_combat");
  const struct {
    const char* what;
    double facing, x, y, hsp;
    bool stuck;
  } cases[] = {{"facing right", 1, 200, 100, -5, false},
               {"facing left", -1, 300, 100, 5, false},
               {"inside the floor", 1, 400, 240, -5, true}};
  std::vector<int32_t> ids;
  std::vector<double> angles0, spins;
  std::map<int32_t, std::vector<std::array<double, 3>>> course;  // x, y, angle after each frame
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      CInstance* player = First(OBJ_obj_player);
      ASSERT_NE(player, nullptr);
      for (const auto& c : cases) {
        Set(player, VAR_xdir, c.facing);
        CInstance* s = Place(OBJ_obj_effect_sword, c.x, c.y, 2);
        ASSERT_NE(s, nullptr);
        ids.push_back(s->id);
        EXPECT_EQ(gametest::Get(s, VAR_hsp), c.hsp) << c.what;
        EXPECT_EQ(gametest::Get(s, VAR_vsp), -6) << c.what;
        EXPECT_EQ(gametest::Builtin(s, "layer"), 2) << c.what;
        angles0.push_back(gametest::Get(s, VAR_angle));
        spins.push_back(gametest::Get(s, VAR_spd));
        EXPECT_EQ(std::abs(spins.back()), 15) << c.what;
      }
      return;
    }
    for (int32_t id : ids) {
      CInstance* s = Instance_Find(id);
      ASSERT_NE(s, nullptr) << "nothing ends a sword";
      course[id].push_back({s->x, s->y, gametest::Get(s, VAR_angle)});
    }
  });
  ASSERT_EQ(Run(14), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(Trace(), 2));
  // The first drawing shows each sword at its creation point with its first angle, in sprite 11.
  const std::vector<gametest::DrawCall> first = SpriteDraws(Trace()[1], 11);
  ASSERT_EQ(first.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    const auto d = std::find_if(first.begin(), first.end(), [&](const gametest::DrawCall& d) {
      return d.args[2] == c.x && d.args[3] == c.y;
    });
    ASSERT_NE(d, first.end()) << c.what << ": drawn where it was made";
    EXPECT_FLOAT_EQ(d->args[6], angles0[k]) << c.what;
    const auto& path = course[ids[k]];
    ASSERT_EQ(path.size(), 13u);
    for (size_t n = 0; n < path.size(); ++n) {
      const double steps = c.stuck ? 0 : n + 1.0;
      EXPECT_EQ(path[n][0], c.x + c.hsp * steps) << c.what << " after " << n + 1;
      EXPECT_EQ(path[n][2], angles0[k] + spins[k] * steps) << c.what << " after " << n + 1;
    }
    if (!c.stuck) EXPECT_EQ(path[11][1], c.y - 39) << c.what << ": the top of the throw";
    else EXPECT_EQ(path[12][1], c.y) << c.what;
  }
}

// The warp-out: the controller's flash drops to 0.4, the effect sits on "effects" with its frame
// frozen; 23 drawings in white fog, the first at scales 0.875 and 1.1 two pixels up (one more
// above the rounded position), the last at 0.0464 and 1.911 46 px up; then it is gone.
TEST_F(EffectObjectsTest, WarpOutFlashesRisesAndEndsOnItsTwentyThirdDrawing) {
  StartRoom("rm_combat");
  int32_t id = -1;
  bool gone = false;
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      CInstance* controller = First(OBJ_obj_controller);
      ASSERT_NE(controller, nullptr);
      Set(controller, VAR_flash, 1);
      CInstance* w = Place(OBJ_obj_effect_wrap, 330.5, 100, 2);
      ASSERT_NE(w, nullptr);
      id = w->id;
      EXPECT_EQ(gametest::Get(controller, VAR_flash), 0.4);
      EXPECT_EQ(gametest::Builtin(w, "layer"), 9);
      EXPECT_EQ(gametest::Builtin(w, "image_speed"), 0);
    }
    if (frame == 24) gone = Instance_Find(id) == nullptr;
  });
  ASSERT_EQ(Run(25), 0) << Log();
  std::vector<gametest::DrawCall> drawn;
  for (const gametest::TraceRow& row : Trace())
    for (const gametest::DrawCall& d : SpriteDraws(row, 90))
      drawn.push_back(d);
  ASSERT_EQ(drawn.size(), 23u);
  EXPECT_TRUE(gone);
  EXPECT_TRUE(drawn[0].fog);
  EXPECT_EQ(drawn[0].args[2], 330) << "half to the even neighbour";
  EXPECT_EQ(drawn[0].args[3], 97);
  EXPECT_FLOAT_EQ(drawn[0].args[4], 0.875f);
  EXPECT_FLOAT_EQ(drawn[0].args[5], 1.1f);
  EXPECT_EQ(drawn[0].args[7], 16777215);
  EXPECT_NEAR(drawn[22].args[4], std::pow(0.875, 23), 1e-6);
  EXPECT_NEAR(drawn[22].args[5], 2 - std::pow(0.9, 23), 1e-6);
  EXPECT_EQ(drawn[22].args[3], 100 - 46 - 1);
}

// In a room without an "effects" layer (rm_empty) every effect stays on its creator's layer, is
// drawn there and ends as it does elsewhere: the animation at its end, the debris, the dust and
// the warp-out after their drawings.
TEST_F(EffectObjectsTest, EveryEffectEndsInARoomWithoutAnEffectsLayer) {
  StartRoom("rm_empty");
  const struct {
    int32_t object;
    int32_t draws;  // drawings its own Draw makes (0: the default drawing)
  } cases[] = {{OBJ_obj_effect, 0},
               {OBJ_obj_effect_dust, 70},
               {OBJ_obj_effect_fall, 70},
               {OBJ_obj_effect_wrap, 23}};
  std::vector<int32_t> ids;
  std::vector<double> layers;
  std::vector<int32_t> gone(std::size(cases), -1);
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      for (const auto& c : cases) {
        CInstance* e = Place(c.object, 100, 100, 1);
        ASSERT_NE(e, nullptr);
        ids.push_back(e->id);
        layers.push_back(gametest::Builtin(e, "layer"));
      }
      return;
    }
    for (size_t k = 0; k < ids.size(); ++k)
      if (gone[k] < 0 && Instance_Find(ids[k]) == nullptr) gone[k] = frame;
  });
  ASSERT_EQ(Run(75), 0) << Log();
  std::map<double, int32_t> drawn;  // by sprite
  for (const gametest::TraceRow& row : Trace())
    for (const gametest::DrawCall& d : row.draws)
      if (d.name == "draw_sprite_ext") ++drawn[d.args[0]];
  EXPECT_EQ(drawn[11], 140) << "the dust and the debris, each 70 times";
  EXPECT_EQ(drawn[90], 23) << "the warp-out";
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(layers[k], 1) << "object " << cases[k].object;
    EXPECT_GT(gone[k], 0) << "object " << cases[k].object;
  }
}

// A lost sword thrown where no wall will ever stop it (left of rm_combat's floor) falls out of
// the room and ends once its picture can no longer reach into it: its width and height together,
// at its scale, below the bottom edge (320).
TEST_F(EffectObjectsTest, ALostSwordThatMissesEveryWallEndsBelowTheRoom) {
  StartRoom("rm_combat");
  int32_t id = -1, endedAt = -1;
  double lastY = 0, reach = 0;
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      CInstance* s = Place(OBJ_obj_effect_sword, -60, 100, 2);
      ASSERT_NE(s, nullptr);
      id = s->id;
      reach = (Num("sprite_get_width", {R(11)}) + Num("sprite_get_height", {R(11)})) *
              std::max(gametest::Builtin(s, "image_xscale"), gametest::Builtin(s, "image_yscale"));
      return;
    }
    CInstance* s = Num("instance_exists", {R(id)}) != 0 ? Instance_Find(id) : nullptr;
    if (s != nullptr) lastY = s->y;
    if (s == nullptr && endedAt < 0) endedAt = frame;
  });
  ASSERT_EQ(Run(80), 0) << Log();
  ASSERT_GT(endedAt, 0) << "the sword never ended";
  EXPECT_GT(lastY, 320) << "below the room before it ends";
  EXPECT_LE(lastY - 320, reach) << "and still within its reach of the room";
}

// A thousand swings on rm_combat, in the room as it is and with its "effects" layer renamed (the
// effects then stay on their creator's layer). Most are ground cuts, the next pressed as soon as
// the last has ended (a hit-box made anew every step); every tenth is a hop: jump, double jump at
// once (its burst, an animation that ends itself), swing in the air, land (a dust puff, which
// fades out in its Draw). Every effect ends, so the room's instances, counted as each swing
// starts, stay flat, and none is left once the player rests; before, each hop left a puff behind
// in the room without the layer. The run draws into a tiny window without the application
// surface and keeps no draw calls, so a thousand swings stay cheap.
TEST_F(EffectObjectsTest, SwingsLeaveNoInstancesBehindWithOrWithoutAnEffectsLayer) {
  constexpr uint8_t kZ = 90, kX = 88, kLeft = 37, kRight = 39;
  constexpr int32_t kRest = 40, kHop = 32, kCut = 15, kSwings = 1000, kHopEvery = 10;
  constexpr int32_t kHops = kSwings / kHopEvery, kAfter = 80;
  // Swings lunge forward, so they face left and right by turns.
  std::vector<inputtest::PlaybackStep> keys = gametest::Hold({}, kRest);
  std::vector<int32_t> starts;  // the step each swing's keys start
  for (int32_t s = 0; s < kSwings; ++s) {
    starts.push_back(static_cast<int32_t>(keys.size()));
    const uint8_t way = s % 2 == 0 ? kLeft : kRight;
    keys = gametest::Then(std::move(keys), gametest::Hold({way}, 1));
    if (s % kHopEvery == 0)
      keys = gametest::Then(
          std::move(keys),
          gametest::Then(gametest::Hold({kZ}, 1, 1),
                         gametest::Then(gametest::Hold({kZ}, 1, 1), gametest::Hold({kX}, 1, kHop - 7))));
    else
      keys = gametest::Then(std::move(keys), gametest::Hold({kX}, 1, kCut - 2));
  }
  const int32_t frames = static_cast<int32_t>(keys.size()) + kAfter;
  for (const bool effectsLayer : {true, false}) {
    SCOPED_TRACE(effectsLayer ? "with \"effects\"" : "without \"effects\"");
    Playback(keys);
    StartRoom("rm_combat");
    WindowSize(8, 8);
    BeforeFirstStep([] {
      compiled::SetGlobal(VAR_screen_size, R(0.0125));  // an 8 x 4 window
      test::RegistryCall("application_surface_enable", {R(0)});
    });
    std::vector<double> counts;  // the room's instances as each swing starts
    int32_t swings = 0, landings = 0, dust = 0, bursts = 0, boxes = 0, left = -1;
    double lastAction = 0;
    size_t next = 0;
    OnFrame([&](int32_t frame) {
      TakeCalls();
      // No collapse after the level's first 20 seconds: the player stays.
      if (frame == 0) Set(First(OBJ_obj_controller), VAR_collapse, 0);
      CInstance* player = First(OBJ_obj_player);
      ASSERT_NE(player, nullptr);
      const double action = gametest::Get(player, VAR_action);
      swings += action == 3 && lastAction != 3;
      landings += action == 0 && lastAction == 2;
      lastAction = action;
      dust = std::max(dust, gametest::CountInstances(OBJ_obj_effect_dust));
      bursts = std::max(bursts, gametest::CountInstances(OBJ_obj_effect));
      boxes = std::max(boxes, gametest::CountInstances(OBJ_obj_attack));
      if (next < starts.size() && frame == starts[next]) {
        counts.push_back(Num("instance_number", {R(-3)}));
        ++next;
      }
      // (obj_effect is not counted here: the level's own drift makes them all along.)
      if (frame == frames - 1)
        left = gametest::CountInstances(OBJ_obj_effect_dust) +
               gametest::CountInstances(OBJ_obj_attack);
    });
    ASSERT_EQ(Run(frames,
                  [&](builder::GameDataBuilder& b) {
                    if (effectsLayer) return;
                    for (builder::RoomDef& r : b.rooms)
                      if (r.name == "rm_combat")
                        for (builder::RoomLayerDef& l : r.layers)
                          if (l.name && *l.name == "effects") l.name = "fx";
                  }),
              0)
        << Log();
    EXPECT_EQ(swings, kSwings);
    EXPECT_EQ(landings, kHops);
    EXPECT_GT(dust, 0);
    EXPECT_GT(bursts, 0);
    EXPECT_GT(boxes, 0);
    EXPECT_EQ(left, 0) << "dust or hit-boxes outlived the swings";
    ASSERT_EQ(counts.size(), static_cast<size_t>(kSwings));
    // The level's own drift comes every 120 steps: compare the last hundred swings with a
    // hundred once settled.
    const double settled = *std::max_element(counts.begin() + 50, counts.begin() + 150);
    EXPECT_LE(*std::max_element(counts.end() - 100, counts.end()), settled);
  }
}

using MarkersTest = GameTest;

// The pre-create convention: each object's pre-create performs its parent's, up the whole chain
// (obj_simi under obj_block under obj_wall runs three), once each; obj_null shows sprite 0 even
// where its object has another sprite.
TEST_F(MarkersTest, PreCreateClimbsTheParentChainOnce) {
  StartRoom("rm_empty");
  TraceBuiltins({"event_inherited"});
  const struct {
    int32_t object;
    size_t inherited;
  } cases[] = {{OBJ_obj_wall, 1}, {OBJ_obj_block, 2}, {OBJ_obj_simi, 3}, {OBJ_obj_null, 1}};
  std::vector<size_t> counts;
  double nullSprite = -1;
  OnFrame([&](int32_t frame) {
    if (frame != 0) return;
    TakeCalls();
    for (const auto& c : cases) {
      CInstance* i = Create(c.object, 10, 10);
      ASSERT_NE(i, nullptr);
      counts.push_back(TakeCalls().size());
      if (c.object == OBJ_obj_null) nullSprite = gametest::Builtin(i, "sprite_index");
    }
  });
  ASSERT_EQ(Run(1,
                [](builder::GameDataBuilder& b) {
                  b.objects[OBJ_obj_simi].parent = OBJ_obj_block;
                  b.objects[OBJ_obj_null].sprite = 5;
                }),
            0)
      << Log();
  ASSERT_EQ(counts.size(), std::size(cases));
  for (size_t k = 0; k < counts.size(); ++k)
    EXPECT_EQ(counts[k], cases[k].inherited) << "object " << cases[k].object;
  EXPECT_EQ(nullSprite, 0);
}

// Parent chains that never end: an object made its own parent (the builder library writes what
// the manifest refuses) is refused when the game loads, so its pre-create never runs; a chain
// deeper than the event depth limit (every object under the next, each with the shared
// pre-create) ends the game at that limit. Both end with exit code 1.
TEST_F(MarkersTest, EndlessParentChainsEndTheGame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartRoom("rm_empty");
        OnFrame([&](int32_t frame) {
          if (frame == 0) Create(OBJ_obj_simi, 10, 10);
        });
        const int code = Run(2, [](builder::GameDataBuilder& b) {
          b.objects[OBJ_obj_simi].parent = OBJ_obj_simi;
        });
        std::fputs(Log().c_str(), stderr);  // the loader's console line
        std::exit(code);
      },
      testing::ExitedWithCode(1), "object 35: its parent chain loops");
  EXPECT_EXIT(
      {
        StartRoom("rm_empty");
        OnFrame([&](int32_t frame) {
          if (frame == 0) Create(OBJ_obj_effect_wrap, 10, 10);
        });
        std::exit(Run(2, [](builder::GameDataBuilder& b) {
          for (size_t i = 0; i < b.objects.size(); ++i) {
            builder::ObjectDef& o = b.objects[i];
            o.parent = i + 1 < b.objects.size() ? static_cast<int32_t>(i + 1) : -1;
            o.events.erase(std::remove_if(o.events.begin(), o.events.end(),
                                          [](const builder::ObjectEventDef& e) {
                                            return e.type == 14;
                                          }),
                           o.events.end());
            o.events.push_back({14, 0, CODE_tkl_Object_obj_wall_PreCreate_0});
          }
        }));
      },
      testing::ExitedWithCode(1),
      "PerformEvent recursion depth failure - check for infinite loops, check objects for "
      "parenting");
}

// Room GAME_02_TEST: its hurt box's creation code runs after the object's Create, so the knock
// 3 that Create gives ends as 1; a hurt box made later keeps 3.
TEST_F(MarkersTest, RoomCreationCodeHasTheLastWordOnKnock) {
  StartRoom("rm_empty");
  double placed = 0, made = 0;
  int32_t boxes = 0, room = -1;
  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      test::RegistryCall("room_goto", {R(room)});
      return;
    }
    if (frame != 1) return;
    boxes = gametest::CountInstances(OBJ_obj_hurt_box);
    if (CInstance* box = First(OBJ_obj_hurt_box)) placed = gametest::Get(box, VAR_knock);
    made = gametest::Get(Create(OBJ_obj_hurt_box, 0, 0), VAR_knock);
  });
  ASSERT_EQ(Run(2,
                [&](builder::GameDataBuilder& b) {
                  for (size_t r = 0; r < b.rooms.size(); ++r)
                    if (b.rooms[r].name == "GAME_02_TEST") room = static_cast<int32_t>(r);
                }),
            0)
      << Log();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(made, 3);
}

}  // namespace
