// The level flow in the step harness: the level choice, the controller's set-up, its camera, the
// level clock with the collapse, debris, meteors and ground spawns, the level song, the fall
// line's row and the exit; and the content check's rules for the level rooms. Expected random
// values come from replaying the generator from the seed the test sets.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "camera/camera.h"
#include "game_harness.h"
#include "player_steps.h"
#include "gamecheck/gamecheck.h"
#include "runtime/services.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace level_flow_test {

namespace {

using gametest::GameTest;
using gametest::R;
using gametest::Get;
using gametest::Set;
using gametest::SetBuiltin;
using gametest::Global;
using gametest::SetGlobal;
using namespace tarnwick;

double Builtin(CInstance* i, const char* name, int32_t index = ARRAY_INDEX_NONE) {
  RValue out;
  Variable_GetValueById(compiled::AsObject(i), Variable_FindBuiltin(name), index, &out, false,
                        false);
  return RValue_ToReal(out);
}
CInstance* Fall(CInstance* controller) {
  return Instance_Find(static_cast<int32_t>(Get(controller, VAR_dev_fall)));
}
// The next n uniform draws from seed s, as random(1) gives them (random(x) is x times the draw).
std::vector<double> Replay(int64_t s, int n) {
  test::RegistryCall("random_set_seed", {R(static_cast<double>(s))});
  std::vector<double> u;
  for (int i = 0; i < n; ++i)
    u.push_back(test::RegistryNumber("random", {R(1)}));
  return u;
}
// A new instance on the test room's layer (id 1), as rooms and the game's code make them.
CInstance* Place(int32_t object, double x, double y) {
  return Instance_Find(static_cast<int32_t>(
      test::RegistryNumber("instance_create_layer", {R(x), R(y), R(1), R(object)})));
}
void Destroy(CInstance* i) {
  if (i != nullptr) test::RegistryCall("instance_destroy", {R(i->id)});
}

using LevelFlowTest = GameTest;

// s_level_next: the draw, the step past the last level, the wrap, the console line and the room;
// then the odds with level 4 just played.
TEST_F(LevelFlowTest, TheNextLevelIsDrawnNeverTheSameNumberTwice) {
  StartRoom("rm_empty");
  const struct {
    double last, draw, wantLast;
    int32_t wantRoom;
  } cases[] = {{0, 0, 1, 6}, {10, 10, 0, 6}, {3, 0, 0, 6}, {1, 0, 0, 6}, {2, 5, 5, 0}};
  std::vector<double> lasts;
  std::vector<int32_t> rooms;
  std::map<int, int> odds;
  OnFrame([&](int32_t) {
    CInstance* body = CreateBody(0, 0);
    for (const auto& c : cases) {
      int64_t seed = 1;
      while (test::RegistryNumber("round", {R(Replay(seed, 1)[0] * 10)}) != c.draw)
        ++seed;
      SetGlobal(VAR_level_last, c.last);
      test::RegistryCall("random_set_seed", {R(static_cast<double>(seed))});
      const gametest::CallOutcome o = Call(tkl_Script_s_level_next, body, {R(7)});
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.result.Kind(), VALUE_UNDEFINED);
      lasts.push_back(Global(VAR_level_last));
      rooms.push_back(Run_PendingRoom());
    }
    test::RegistryCall("random_set_seed", {R(87)});
    for (int i = 0; i < 20000; ++i) {
      SetGlobal(VAR_level_last, 4);
      Call(tkl_Script_s_level_next, body, {});
      ++odds[static_cast<int>(Global(VAR_level_last))];
    }
    Run_SetPendingRoom(-1);
  });
  ASSERT_EQ(Run(1), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(Trace(), 1));
  const auto& console = Trace()[0].console;
  ASSERT_GE(console.size(), 20005u);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(lasts[k], cases[k].wantLast);
    EXPECT_EQ(rooms[k], cases[k].wantRoom);
    EXPECT_EQ(console[console.size() - 20005 + k], std::to_string(int(cases[k].wantLast)));
  }
  EXPECT_EQ(odds[4], 0);
  EXPECT_NEAR(odds[5], 4000, 300);
  EXPECT_NEAR(odds[0], 1000, 150);
  EXPECT_NEAR(odds[10], 1000, 150);
  for (int level : {1, 2, 3, 6, 7, 8, 9})
    EXPECT_NEAR(odds[level], 2000, 220) << level;
}

// The set-up by level count: the meteor draw (replayed), the song dropped from level 50 on, the
// intro's flash used once; without a player the controller follows itself.
TEST_F(LevelFlowTest, TheSetUpDrawsTheLevelsMeteorsAndConsumesTheIntroFlash) {
  StartRoom("rm_empty");
  struct Case {
    double count, flashIn;
    int draws;           // generator draws the set-up takes
    double choices;      // choose's argument count for the replayed draw (0: none)
    double meteor = -1;  // when fixed
  };
  const Case cases[] = {{20, 1, 0, 0, 0}, {21, 0, 1, 3}, {30, 0, 1, 2},
                        {41, 0.5, 1, 2, 1}, {50, 0, 1, 2, 1}};
  OnFrame([&](int32_t) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.count);
      SetGlobal(VAR_level_count, c.count);
      SetGlobal(VAR_flash_in, c.flashIn);
      SetGlobal(VAR_bgm, 12);
      test::RegistryCall("audio_play_sound", {R(12), R(1), R(1)});
      const std::vector<double> u = Replay(5, 2);
      test::RegistryCall("random_set_seed", {R(5)});
      CInstance* c1 = Place(OBJ_obj_controller, 100, 90);
      ASSERT_NE(c1, nullptr);
      const double next = test::RegistryNumber("random", {R(1)});
      EXPECT_EQ(next, u[static_cast<size_t>(c.draws)]) << "draws taken";
      if (c.meteor >= 0) {
        EXPECT_EQ(Get(c1, VAR_meteor), c.meteor);
      } else {
        test::RegistryCall("random_set_seed", {R(5)});
        const double want = c.choices == 3 ? test::RegistryNumber("choose", {R(0), R(0), R(1)})
                                           : test::RegistryNumber("choose", {R(0), R(1)});
        EXPECT_EQ(Get(c1, VAR_meteor), want);
      }
      EXPECT_EQ(Get(c1, VAR_flash), c.flashIn == 1 ? 1.5 : 0);
      EXPECT_EQ(Global(VAR_flash_in), c.flashIn == 1 ? 0 : c.flashIn);
      const bool dropped = c.count >= 50;
      EXPECT_EQ(Global(VAR_bgm), dropped ? 0 : 12);
      EXPECT_EQ(test::RegistryNumber("audio_is_playing", {R(12)}) != 0, !dropped);
      EXPECT_EQ(Get(c1, VAR_follow), c1->id);
      ASSERT_NE(Fall(c1), nullptr);
      EXPECT_EQ(Builtin(c1, "view_camera", 0), Get(c1, VAR_camera));
      const struct {
        int32_t id;
        double value;
      } values[] = {{VAR_cam_mode, 1},  {VAR_collapse, 1},   {VAR_dead_zone_top, 16},
                    {VAR_d_pause, 11},  {VAR_score_x, 520},  {VAR_score_y, 12},
                    {VAR_slide, 0.5},   {VAR_last_x, 100},   {VAR_level_time, 0}};
      for (const auto& v : values)
        EXPECT_EQ(Get(c1, v.id), v.value) << v.id;
      Destroy(Fall(c1));
      Destroy(c1);
    }
    // The next level after the intro's starts without the flash.
    CInstance* c2 = Place(OBJ_obj_controller, 100, 90);
    EXPECT_EQ(Get(c2, VAR_flash), 0);
    Destroy(Fall(c2));
    Destroy(c2);
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// In a level room the controller follows the player (object 5) and stands the fall line along the
// room's bottom edge, stretched across it on the "effects" layer; the line draws its row of
// sprite 51 from 300 px left of the room to past 1.2 times its width.
TEST_F(LevelFlowTest, ALevelRoomHasItsFallLineAndFollowsThePlayer) {
  StartRoom("rm_meadow");
  double lineY = 0;
  BeforeFirstStep([&] {
    CInstance* c = First(OBJ_obj_controller);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Get(c, VAR_follow), OBJ_obj_player);
    CInstance* line = Fall(c);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->objectIndex, OBJ_obj_dev_cam_lock);
    EXPECT_EQ(line->x, 768);
    EXPECT_EQ(line->y, 480);
    EXPECT_EQ(Builtin(line, "image_xscale"), 100);
    EXPECT_EQ(Builtin(line, "layer"),
              test::RegistryNumber("layer_get_id", {RValue_String("effects")}));
    EXPECT_EQ(Builtin(c, "view_camera", 0), Get(c, VAR_camera));
  });
  OnFrame([&](int32_t) { lineY = Fall(First(OBJ_obj_controller))->y; });
  ASSERT_EQ(Run(1), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(Trace(), 1));
  std::vector<double> xs;
  for (const gametest::DrawCall& d : Trace()[0].draws)
    if (d.name == "draw_sprite" && d.args[0] == 51) {
      EXPECT_EQ(d.args[1], 0);
      EXPECT_EQ(d.args[3], lineY);
      xs.push_back(d.args[2]);
    }
  ASSERT_EQ(xs.size(), 67u) << "x from -300 while below 1.2 x 1536";
  for (size_t k = 0; k < xs.size(); ++k)
    EXPECT_EQ(xs[k], -300 + 32.0 * k);
}

// The level's camera lives as long as its room: after a restart into the level only the new
// level's camera stands beside the rooms' own, and none is left once the game has gone on to a
// room without a controller.
TEST_F(LevelFlowTest, TheLevelsCameraGoesWithItsRoom) {
  StartRoom("rm_meadow");
  auto cameras = [] {
    int32_t n = 0;
    for (int32_t id = 0; id < Camera_Manager().TableLength(); ++id)
      n += Camera_Manager().GetCamera(id) != nullptr;
    return n;
  };
  const int32_t empty = gametest::RoomIndex(gametest::TestData(), "rm_empty");
  int32_t camera = -1, inLevel = -1;
  std::vector<int32_t> counts;
  OnFrame([&](int32_t frame) {
    counts.push_back(cameras());
    if (frame == 0) {
      camera = static_cast<int32_t>(Get(First(OBJ_obj_controller), VAR_camera));
      inLevel = counts.back();
      ASSERT_NE(Camera_Manager().GetCamera(camera), nullptr);
      test::RegistryCall("game_restart", {});
    }
    if (frame == 2) test::RegistryCall("room_goto", {R(empty)});
    if (frame == 4) {
      EXPECT_EQ(Camera_Manager().GetCamera(camera), nullptr);
    }
  });
  ASSERT_EQ(Run(5), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(counts, 3));
  EXPECT_EQ(counts[2], inLevel) << "the restarted level's camera in place of the first one";
}

// The camera, one step per case, following itself (no player; the song plays, so nothing reads
// the player): the dead-zone pushes, the arrival circle, the hold count, the fall line's floor,
// the shaken view and the pause.
TEST_F(LevelFlowTest, TheCameraChasesHoldsShakesAndStopsWhilePaused) {
  StartRoom("rm_empty");
  struct Case {
    const char* what;
    std::function<void(CInstance*)> before;
    std::function<void(CInstance*)> after;
  };
  auto push = [](double distance, double moved) {
    return Case{"push",
                [=](CInstance* c) {
                  SetBuiltin(c, "x", 110);
                  Set(c, VAR_last_x, 110);
                  Set(c, VAR_hsp, (16 + distance) / 2);
                },
                [=](CInstance* c) {
                  EXPECT_EQ(c->x, 110 + moved) << distance;
                  EXPECT_EQ(Get(c, VAR_hsp), moved) << distance;
                }};
  };
  double shake = 0;
  std::vector<double> draws;
  std::vector<Case> cases = {
      push(2.5, 2), push(15.5, 16), push(0.4, 0), push(40, 16), push(0, 0),
      {"within 2 px: no push, hsp still updated",
       [](CInstance* c) {
         SetBuiltin(c, "x", 110);
         Set(c, VAR_last_x, 105);
         Set(c, VAR_hsp, 0.75);
       },
       [](CInstance* c) {
         EXPECT_EQ(c->x, 110);
         EXPECT_EQ(Get(c, VAR_hsp), 5);
         EXPECT_EQ(Get(c, VAR_last_x), 110);
       }},
      {"hold -2",
       [](CInstance* c) {
         Set(c, VAR_cam_lock, -2);
         Set(c, VAR_follow, -1);
       },
       [](CInstance* c) {
         EXPECT_EQ(Get(c, VAR_cam_lock), 0);
         EXPECT_EQ(Get(c, VAR_follow), c->id);
       }},
      {"hold 0.5",
       [](CInstance* c) {
         Set(c, VAR_cam_lock, 0.5);
         Set(c, VAR_follow, -1);
       },
       [](CInstance* c) {
         EXPECT_EQ(Get(c, VAR_cam_lock), 0);
         EXPECT_EQ(Get(c, VAR_follow), c->id);
       }},
      {"hold 3, first run",
       [](CInstance* c) {
         Set(c, VAR_cam_lock, 3);
         Set(c, VAR_follow, -1);
       },
       [](CInstance* c) {
         EXPECT_EQ(Get(c, VAR_cam_lock), 2);
         EXPECT_EQ(Get(c, VAR_follow), -1);
       }},
      {"hold 3, second run", [](CInstance*) {},
       [](CInstance* c) {
         EXPECT_EQ(Get(c, VAR_cam_lock), 1);
         EXPECT_EQ(Get(c, VAR_follow), -1);
       }},
      {"hold 3, third run follows", [](CInstance*) {},
       [](CInstance* c) {
         EXPECT_EQ(Get(c, VAR_cam_lock), 0);
         EXPECT_EQ(Get(c, VAR_follow), c->id);
       }},
      {"a fall line 1,000 px above lifts the centre until it lies 180 below",
       [](CInstance* c) { SetBuiltin(Fall(c), "y", c->y - 1000); },
       [](CInstance* c) {
         const double line = Fall(c)->y - 1;  // the line eased back 1 px after the lift
         EXPECT_LE(c->y + 180, line);
         EXPECT_GT(c->y + 180, line - 0.1);
       }},
      {"a shaken step: one draw, the view at the offset on both axes",
       [&](CInstance* c) {
         Set(c, VAR_cam_shake_time, 1);
         Set(c, VAR_cam_shake, 8);
         draws = Replay(31, 2);
         shake = draws[0] * 8 - 4;
         test::RegistryCall("random_set_seed", {R(31)});
       },
       [&](CInstance* c) {
         EXPECT_EQ(test::RegistryNumber("random", {R(1)}), draws[1]) << "one draw";
         EXPECT_EQ(Get(c, VAR_cam_shake_time), 0);
         const double x = c->x + shake, y = c->y + shake;
         const RValue want = test::RegistryCall("matrix_build_lookat",
                                {R(x), R(y), R(-100), R(x), R(y), R(0), R(0), R(1), R(0)});
         const RValue got = test::RegistryCall("camera_get_view_mat", {R(Get(c, VAR_camera))});
         for (int32_t k = 0; k < 16; ++k)
           EXPECT_NEAR(RValue_ToReal(*RValue_Index(const_cast<RValue&>(got), k)),
                       RValue_ToReal(*RValue_Index(const_cast<RValue&>(want), k)), 1e-4)
               << k;
       }},
      {"after the shake its strength is cleared", [](CInstance*) {},
       [](CInstance* c) { EXPECT_EQ(Get(c, VAR_cam_shake), 0); }},
      {"paused: only the window sizing runs",
       [](CInstance* c) {
         Set(c, VAR_pause, 1);
         Set(c, VAR_cam_lock, 3);
         Set(c, VAR_cam_shake_time, 2);
         Set(c, VAR_level_time, 50);
       },
       [](CInstance* c) {
         EXPECT_EQ(Get(c, VAR_cam_lock), 3);
         EXPECT_EQ(Get(c, VAR_cam_shake_time), 2);
         EXPECT_EQ(Get(c, VAR_level_time), 50);
       }},
  };
  BeforeFirstStep([] {
    test::RegistryCall("audio_play_sound", {R(12), R(1), R(1)});
    Place(OBJ_obj_controller, 110, 120);
  });
  OnFrame([&](int32_t frame) {
    CInstance* c = First(OBJ_obj_controller);
    ASSERT_NE(c, nullptr);
    if (frame > 0) {
      SCOPED_TRACE(cases[static_cast<size_t>(frame - 1)].what);
      cases[static_cast<size_t>(frame - 1)].after(c);
    }
    if (static_cast<size_t>(frame) < cases.size()) cases[static_cast<size_t>(frame)].before(c);
  });
  // 1,000 px high: the fall line stays clear of the centre, which keeps whole pixels.
  ASSERT_EQ(Run(static_cast<int32_t>(cases.size()) + 1,
                [](builder::GameDataBuilder& b) {
                  for (auto& r : b.rooms)
                    if (r.name == "rm_empty") r.height = 1000;
                }),
            0)
      << Log();
}

// In a room 150 px wide the margins lift x from 60 to 100 and bring it back to 50.
TEST_F(LevelFlowTest, TheMarginsOfARoomNarrowerThanThemEndInIt) {
  StartRoom("rm_empty");
  BeforeFirstStep([] {
    test::RegistryCall("audio_play_sound", {R(12), R(1), R(1)});
    CInstance* c = Place(OBJ_obj_controller, 60, 120);
    Set(c, VAR_cam_mode, 2);
  });
  double x = 0;
  OnFrame([&](int32_t) { x = First(OBJ_obj_controller)->x; });
  ASSERT_EQ(Run(1,
                [](builder::GameDataBuilder& b) {
                  for (auto& r : b.rooms)
                    if (r.name == "rm_empty") r.width = 150;
                }),
            0)
      << Log();
  EXPECT_EQ(x, 50);
}

// The level clock and the collapse in a room 1,000 px high: no collapse at 1,200 steps (speed
// 60), the first at 1,201 with the line a quarter pixel up and the shake from its height; the
// rumble once; twenty draws on a ground-spawn step with no wall to hit; meteors and debris on the
// 120th steps at the replayed places; after the exit the line eases back and snaps.
TEST_F(LevelFlowTest, TheCollapseRaisesTheLineDropsMeteorsAndEasesBackAfterTheExit) {
  StartRoom("rm_empty");
  std::map<int32_t, std::function<void(CInstance*)>> before, after;
  // Steps are counted from 1; level_time is 1198 + step.
  before[1] = [](CInstance* c) { Set(c, VAR_level_time, 1199); };
  after[1] = [](CInstance* c) {
    EXPECT_EQ(Get(c, VAR_level_time), 1200);
    EXPECT_EQ(Fall(c)->y, 1000);
  };
  after[2] = [](CInstance* c) {
    EXPECT_EQ(Get(c, VAR_level_time), 1201);
    EXPECT_EQ(Fall(c)->y, 999.75);
    EXPECT_EQ(Get(c, VAR_cam_shake_time), 3);
    EXPECT_EQ(Get(c, VAR_cam_shake), 2 * (679.75 / 680));
  };
  after[3] = [](CInstance* c) { EXPECT_EQ(Fall(c)->y, 999.5); };
  std::vector<double> u;
  before[4] = [&](CInstance* c) {
    Set(c, VAR_level_time, 1214);
    u = Replay(9, 23);
    test::RegistryCall("random_set_seed", {R(9)});
  };
  after[4] = [&](CInstance*) {
    EXPECT_EQ(test::RegistryNumber("random", {R(1)}), u[21]) << "the shake's draw and twenty tries";
    EXPECT_EQ(First(OBJ_obj_effect_fall), nullptr);
  };
  double cx = 0, cy = 0;
  before[5] = [&](CInstance* c) {
    Set(c, VAR_level_time, 1319);
    Set(c, VAR_meteor, 1);
    u = Replay(10, 27);
    test::RegistryCall("random_set_seed", {R(10)});
  };
  after[5] = [&](CInstance* c) {
    cx = c->x;
    cy = c->y;
    CInstance* e = nullptr;  // the newest piece (the 1,200th step placed one too)
    for (CInstance* i = First(OBJ_obj_effect); i != nullptr; i = i->objectNext)
      if (e == nullptr || i->id > e->id) e = i;
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->x, float(cx - 300 + 600 * u[1]));
    EXPECT_FLOAT_EQ(e->y, float(cy - 150 + 300 * u[2]));
    EXPECT_EQ(Get(e, VAR_hsp), -1 - u[3]);
    EXPECT_EQ(Get(e, VAR_vsp), u[4] + 0.1);
    EXPECT_FLOAT_EQ(Builtin(e, "image_speed"), 0.01f);
    EXPECT_EQ(Builtin(e, "sprite_index"), 0);
    EXPECT_EQ(test::RegistryNumber("layer_get_id", {RValue_String("effects")}), -1);
    EXPECT_EQ(Builtin(e, "layer"), Builtin(c, "layer"))
        << "this room has no layer \"effects\": the drift stays on the controller's";
    CInstance* m = First(OBJ_obj_meteor);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->x, float(cx - 300 + 600 * u[5]));
    EXPECT_EQ(m->y, -120);
    EXPECT_EQ(Builtin(m, "layer"), Builtin(First(OBJ_obj_player), "layer"));
    EXPECT_EQ(test::RegistryNumber("random", {R(1)}), u[26])
        << "shake, debris 4, meteor, twenty tries";
  };
  after[6] = [](CInstance*) {
    EXPECT_EQ(First(OBJ_obj_meteor)->objectNext, nullptr) << "one meteor";
  };
  double line = 0;
  before[7] = [&](CInstance* c) {
    Set(c, VAR_level_play_next, 1);
    SetBuiltin(Fall(c), "y", 985.5);
  };
  after[7] = [](CInstance* c) { EXPECT_EQ(Fall(c)->y, 986.5); };
  before[21] = [&](CInstance* c) { line = Fall(c)->y; };
  after[21] = [&](CInstance* c) {
    EXPECT_EQ(line, 999.5);
    EXPECT_EQ(Fall(c)->y, 1000);
  };
  after[22] = [](CInstance* c) { EXPECT_EQ(Fall(c)->y, 1000); };
  BeforeFirstStep([&] {
    test::RegistryCall("audio_play_sound", {R(12), R(1), R(1)});
    CInstance* c = Place(OBJ_obj_controller, 320, 500);
    // A player far off, falling through the empty room, for the meteors' layer: out of its walk
    // in, it draws nothing from the generator. The camera keeps to itself.
    Set(Place(OBJ_obj_player, 600, 40), VAR_action, 0);
    Set(c, VAR_cam_mode, 2);
    before[1](c);
  });
  // Step s ends in frame s - 1; what comes before step s runs at the end of the step before.
  OnFrame([&](int32_t frame) {
    CInstance* c = First(OBJ_obj_controller);
    if (after.count(frame + 1)) after[frame + 1](c);
    if (before.count(frame + 2)) before[frame + 2](c);
  });
  ASSERT_EQ(Run(23,
                [](builder::GameDataBuilder& b) {
                  for (auto& r : b.rooms)
                    if (r.name == "rm_empty") r.width = 640, r.height = 1000;
                }),
            0)
      << Log();
  int rumbles = 0;
  for (const auto& row : Trace())
    for (int32_t s : row.sounds)
      rumbles += s == 16;
  EXPECT_EQ(rumbles, 1) << "the collapse sound is never doubled";
}

// The level song: stopped elsewhere it starts again on the next step with its console line;
// once the player is dead it stays stopped.
TEST_F(LevelFlowTest, TheSongRestartsUnlessThePlayerIsDead) {
  StartRoom("rm_entry");
  double playing = -1;
  OnFrame([&](int32_t frame) {
    if (frame == 2 || frame == 5) test::RegistryCall("audio_stop_sound", {R(12)});
    if (frame == 5) Set(First(OBJ_obj_player), VAR_is_dead, 1);
    if (frame == 7) playing = test::RegistryNumber("audio_is_playing", {R(12)});
  });
  ASSERT_EQ(Run(8), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(Trace(), 8));
  const auto& t = Trace();
  auto started = [&](size_t f) {
    return std::count(t[f].sounds.begin(), t[f].sounds.end(), 12);
  };
  auto lines = [&](size_t f) {
    return std::count(t[f].console.begin(), t[f].console.end(), "loop poin is 0");
  };
  EXPECT_EQ(started(0), 1);
  EXPECT_EQ(lines(0), 1);
  for (size_t f : {1u, 2u, 4u, 5u, 6u, 7u}) {
    EXPECT_EQ(started(f), 0) << f;
    EXPECT_EQ(lines(f), 0) << f;
  }
  EXPECT_EQ(started(3), 1);
  EXPECT_EQ(lines(3), 1);
  EXPECT_EQ(playing, 0);
}

// The exit: 8 px above its placed spot, it hovers by 3 dsin(angle) and climbs in whole pixels
// until the point 32 px below it is clear of the fall line; it draws the portal and the glow at
// frame image_i and alpha fade.
TEST_F(LevelFlowTest, TheExitHoversClimbsAboveTheLineAndDrawsItsGlow) {
  StartRoom("rm_meadow");
  double x = 0, y1 = 0, start1 = 0, line = 0, y2 = 0, start2 = 0;
  OnFrame([&](int32_t frame) {
    CInstance* e = First(OBJ_obj_end_point);
    ASSERT_NE(e, nullptr);
    CInstance* fall = Fall(First(OBJ_obj_controller));
    if (frame == 0) {
      x = e->x;
      y1 = e->y;
      start1 = Get(e, VAR_start_y);
      // The line 31 px below the exit: the controller eases it down 1 px, then the exit climbs.
      SetBuiltin(fall, "y", e->y + 31);
    }
    if (frame == 1) {
      y2 = e->y;
      start2 = Get(e, VAR_start_y);
      line = fall->y;
    }
  });
  ASSERT_EQ(Run(2), 0) << Log();
  EXPECT_EQ(start1, 368 - 8);
  EXPECT_FLOAT_EQ(y1, float(360 + 3 * std::sin(2.5 * M_PI / 180)));
  // The probe's point (y + 32) lies above the line's 4-px mask (line - 2 .. line + 2), within one
  // pixel of it.
  EXPECT_LT(y2 + 32, line - 2);
  EXPECT_GE(y2 + 33, line - 2);
  EXPECT_EQ(start1 - start2, std::round(start1 - start2));
  EXPECT_GT(start1 - start2, 0);
  ASSERT_TRUE(gametest::HasRows(Trace(), 1));
  const auto& draws = Trace()[0].draws;
  std::vector<gametest::DrawCall> exit;
  for (const auto& d : draws)
    if ((d.name == "draw_sprite" && d.args[0] == 31) ||
        (d.name == "draw_sprite_ext" && d.args[0] == 67))
      exit.push_back(d);
  ASSERT_EQ(exit.size(), 2u);
  EXPECT_EQ(exit[0].args[1], 0) << "image_i 0.25 draws frame 0";
  EXPECT_EQ(exit[0].args[2], x);
  EXPECT_FLOAT_EQ(exit[0].args[3], float(y1));
  EXPECT_EQ(exit[1].args[8], 0) << "the glow's alpha is fade";
}

// Level 1's room end to end: holding right from the start and pressing the action key every
// fourth step, the player reaches the exit, which ends the level (the controller's
// level_play_next), while the fall line stays at the room's bottom. The exit's prompt shows
// while the player stands at it and goes when the walk-out starts, though the walk-out ends
// over the exit and the tally counts there.
TEST_F(LevelFlowTest, HoldingRightThroughTheFirstLevelReachesTheExit) {
  StartRoom("rm_meadow");
  std::vector<inputtest::PlaybackStep> steps;
  for (int i = 0; i < 400; ++i)
    steps.push_back({i % 4 == 3 ? std::vector<uint8_t>{39, 90} : std::vector<uint8_t>{39}});
  Playback(steps);
  int32_t ended = -1, prompted = 0, overExit = 0;
  std::vector<std::string> promptsAfter;
  double line = 0, exitX = 0, playerX = 0;
  OnFrame([&](int32_t frame) {
    CInstance* c = First(OBJ_obj_controller);
    CInstance* p = First(OBJ_obj_player);
    if (ended < 0 &&
        RValue_ToBool(*compiled::AsObject(c)->FindOrCreateVariable(VAR_level_play_next))) {
      ended = frame;
      exitX = First(OBJ_obj_end_point)->x;
      playerX = p->x;
    }
    const std::string prompt =
        gametest::Snapshot(*compiled::AsObject(p)->FindOrCreateVariable(VAR_d_text)).text;
    if (ended < 0) {
      prompted += prompt == "Press Z";
    } else {
      if (!prompt.empty()) promptsAfter.push_back(std::to_string(frame) + ": " + prompt);
      overExit += test::RegistryNumber("place_meeting",
                                       {R(p->x), R(p->y + 8), R(OBJ_obj_end_point)}, p) != 0;
    }
    line = Fall(c)->y;
  });
  ASSERT_EQ(Run(400), 0) << Log();
  ASSERT_GE(ended, 0) << "the exit was never taken";
  EXPECT_NEAR(playerX, exitX, 32);
  EXPECT_EQ(line, 480);
  EXPECT_GT(prompted, 0) << "the prompt showed at the exit";
  EXPECT_GT(overExit, 0) << "the walk-out passed over the exit";
  EXPECT_EQ(promptsAfter, std::vector<std::string>{});
}

// The game's own data (the test data adds a room that fails another rule on purpose), with each
// asset's manifest line.
builder::GameDataBuilder GameData(builder::ManifestSources& sources) {
  builder::GameDataBuilder data;
  const builder::ManifestResult loaded =
      builder::Manifest_Load(gametest::GameDataFolder() + "/manifest.txt", data, &sources);
  EXPECT_TRUE(loaded.ok) << loaded.error;
  return data;
}
constexpr int32_t kMeadow = 6;
// Whether the content check finds `fault` in the first level room, on its manifest line; on
// failure, the first fault it did find.
testing::AssertionResult MeadowFault(const builder::GameDataBuilder& data,
                                     const builder::ManifestSources& sources,
                                     const std::string& fault) {
  const std::vector<std::string> faults = gamecheck::GameCheck_Run(data, sources);
  const std::string prefix = sources.rooms[kMeadow] + ": level room rm_meadow (level 1) ";
  if (std::any_of(faults.begin(), faults.end(), [&](const std::string& f) {
        return f.rfind(prefix, 0) == 0 && f.find(fault) != std::string::npos;
      }))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << (faults.empty() ? "no fault" : faults[0]);
}

// The content check on the ten level rooms: they pass as built (each the size of its map), and
// each rule names the room's line when broken.
TEST(LevelRooms, TheContentCheckHoldsTheLevelRoomsToWhatTheLevelFlowNeeds) {
  builder::ManifestSources sources;
  const builder::GameDataBuilder data = GameData(sources);
  ASSERT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{});
  auto layer = [](builder::RoomDef& r, const char* name) -> builder::RoomLayerDef& {
    for (auto& l : r.layers)
      if (l.name && *l.name == name) return l;
    ADD_FAILURE() << name;
    return r.layers[0];
  };
  auto drop = [](int32_t object) {
    return [object](builder::RoomDef& r) {
      std::erase_if(r.instances,
                    [&](const builder::RoomInstanceDef& i) { return i.object == object; });
    };
  };
  const struct {
    std::function<void(builder::RoomDef&)> edit;
    std::string fault;
  } cases[] = {
      {[](builder::RoomDef& r) { r.height = 320; }, "is 320 px high"},
      {[](builder::RoomDef& r) { r.width = 600; }, "is 600 px wide"},
      {[](builder::RoomDef& r) { r.width = 3232; }, "wider than the fall line's mask"},
      // Larger than its map: the view would show sky past the map and under its floor.
      {[](builder::RoomDef& r) { r.width += 64; }, "is 1600 x 480 px, not its map's 1536 x 480"},
      {[](builder::RoomDef& r) { r.height += 128; }, "is 1536 x 608 px, not its map's 1536 x 480"},
      {[](builder::RoomDef& r) { r.height -= 32; }, "is 1536 x 448 px, not its map's 1536 x 480"},
      {[](builder::RoomDef& r) { r.speed = 30; }, "speed 30"},
      {[](builder::RoomDef& r) { r.flags = 0; }, "needs views on"},
      {drop(OBJ_obj_end_point), "needs an exit"},
      {drop(OBJ_obj_death_box), "needs death boxes"},
      {drop(OBJ_obj_save_them), "needs characters to rescue"},
      {[&](builder::RoomDef& r) { layer(r, "effects").name = "fx"; }, "layer named \"effects\""},
      {[&](builder::RoomDef& r) { layer(r, "effects").depth = -10; }, "below 0"},
      {[&](builder::RoomDef& r) { layer(r, "Sword").id = 99; }, "under the player's layer 30"},
      {[&](builder::RoomDef& r) { layer(r, "Shots").id = 98; }, "under the spawner's layer 20"},
      {[&](builder::RoomDef& r) { layer(r, "Coins").id = 97; }, "id 9 under the pot's layer 10"},
      {[&](builder::RoomDef& r) { layer(r, "Controller").depth = 100; }, "off the deepest layer"},
      {[](builder::RoomDef& r) { std::swap(r.instances[0], r.instances[1]); },
       "creates obj_player before obj_controller"},
      {[](builder::RoomDef& r) {
         // A 10-px wall standing alone in the sky.
         builder::RoomInstanceDef w = r.instances.back();
         w.object = OBJ_obj_wall;
         w.x = 640;
         w.y = 64;
         w.scale_y = 10.0f / 32;
         w.id = 999999;
         r.instances.push_back(w);
       },
       "thinner than 12 px under open sky"},
  };
  for (const auto& c : cases) {
    builder::GameDataBuilder broken = data;
    c.edit(broken.rooms[kMeadow]);
    EXPECT_TRUE(MeadowFault(broken, sources, c.fault)) << c.fault;
  }
}

// Hazards a player cannot see are refused: a death box or hurt box whose object is hidden or has
// no sprite, on a hidden layer, transparent, or inside a wall; each fault names the room.
TEST(LevelRooms, TheContentCheckRefusesHazardsThatCannotBeSeen) {
  builder::ManifestSources sources;
  const builder::GameDataBuilder data = GameData(sources);
  auto first = [](builder::RoomDef& r, int32_t object) -> builder::RoomInstanceDef& {
    for (auto& i : r.instances)
      if (i.object == object) return i;
    ADD_FAILURE() << object;
    return r.instances[0];
  };
  const struct {
    std::function<void(builder::GameDataBuilder&)> edit;
    std::string fault;
  } cases[] = {
      {[](builder::GameDataBuilder& d) { d.objects[OBJ_obj_death_box].visible = false; },
       "has obj_death_box, which is not visible"},
      {[](builder::GameDataBuilder& d) { d.objects[OBJ_obj_hurt_box].sprite = -1; },
       "has obj_hurt_box without a sprite"},
      {[](builder::GameDataBuilder& d) {
         for (auto& l : d.rooms[kMeadow].layers)
           if (l.name && *l.name == "Walls") l.visible = false;
       },
       "on the hidden layer 2"},
      {[&](builder::GameDataBuilder& d) {
         first(d.rooms[kMeadow], OBJ_obj_death_box).colour = 0x00FFFFFFu;
       },
       "drawn transparent or scaled to nothing"},
      {[&](builder::GameDataBuilder& d) {
         // A thorn moved down into the floor.
         first(d.rooms[kMeadow], OBJ_obj_hurt_box).y += 32;
       },
       "inside a wall, which hides it"},
  };
  for (const auto& c : cases) {
    builder::GameDataBuilder broken = data;
    c.edit(broken);
    EXPECT_TRUE(MeadowFault(broken, sources, c.fault)) << c.fault;
  }
}

}  // namespace

namespace {

// Every level room played for six seconds of game time with the player running right, jumping,
// dashing and swinging, at a level count where spawners make every kind of monster: the monsters,
// pickups, hazards, screens and effects meet each other and the level flow without a runtime
// error, and the run ends cleanly.
class EveryLevelTest : public GameTest, public testing::WithParamInterface<const char*> {};

TEST_P(EveryLevelTest, PlaysWithItsMonstersAndPickups) {
  constexpr uint8_t kZ = 90, kX = 88, kC = 67, kRight = 39;
  std::vector<inputtest::PlaybackStep> steps(360);
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].keys = {kRight};
    if (i % 37 == 0) steps[i].keys.push_back(kZ);
    if (i % 23 == 0) steps[i].keys.push_back(kC);
    if (i % 97 == 0) steps[i].keys.push_back(kX);
  }
  StartRoom(GetParam());
  Playback(steps);
  double monsters = 0;
  OnFrame([&](int32_t frame) {
    if (frame == 0) SetGlobal(VAR_level_count, 8);
    monsters = std::max(monsters, test::RegistryNumber("instance_number", {R(OBJ_obj_enemy)}));
  });
  ASSERT_EQ(Run(360), 0) << Log();
  EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
  EXPECT_GT(monsters, 0) << "the spawners made monsters";
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevelTest,
                         testing::Values("rm_meadow", "rm_hills", "rm_terrace", "rm_canyon",
                                         "rm_cave", "rm_tower", "rm_pit", "rm_march", "rm_steps",
                                         "rm_bridges"));

}  // namespace

}  // namespace level_flow_test
