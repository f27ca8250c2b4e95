// The motion built-ins over a small room of 16-pixel boxes: contact and outside moves, plain
// and advanced bounces, random places on a grid, wrapping, snapping, and the non-instance caller.
#include "room/motion_commands.h"

#include <cmath>

#include "core/hash.h"
#include "event_fixture.h"
#include "host/instance_commands.h"
#include "room/collision_queries.h"
#include "sprite/sprite.h"
#include "support/registry_call.h"
#include "support/test_sprite.h"

namespace {

using hosttest::EventTest;

class MotionTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Motion_RegisterCommands();
    Collision_RegisterQueries();
    Instance_LastId() = 100000;
    box_ = Sprite(16, 16);
    mover_ = Object("mover", {});
    Object_Get(mover_)->spriteIndex = box_;
    wall_ = Object("wall", {});
    Object_Get(wall_)->spriteIndex = box_;
    tall_ = Object("tall", {});
    Object_Get(tall_)->spriteIndex = Sprite(16, 480);
  }
  void TearDown() override {
    Sprite_FreeAll();
    EventTest::TearDown();
  }
  int32_t Sprite(int32_t w, int32_t h) {
    return test::MakeSprite(w, h);
  }
  CInstance* Solid(int32_t object, double x, double y) {
    CInstance* i = Make(object, x, y);
    i->SetSolid(true);
    return i;
  }
  double Call(const char* name, std::vector<double> args, CInstance* self) {
    std::vector<RValue> values;
    for (double v : args) {
      RValue r;
      RValue_SetReal(r, v);
      values.push_back(r);
    }
    return test::RegistryCall(name, std::move(values), self).real;
  }
  void Clear() {
    for (CInstance* i = room_->activeFirst; i != nullptr; i = i->roomNext)
      Command_InstanceDestroy(i);
    room_->RemoveDestroyedInstances();
  }
  int32_t box_ = -1, mover_ = -1, wall_ = -1, tall_ = -1;
};

TEST_F(MotionTest, MovesAndBouncesAsATable) {
  struct Wall {
    bool tall;
    double x, y;
  };
  struct Case {
    const char* name;
    double x, y, hspeed, vspeed;
    std::vector<Wall> walls;
    const char* builtin;
    std::vector<double> args;
    double ex, ey, ehspeed, evspeed;
  } cases[] = {
      {"contact, no limit: 1000 pixels", 0, 0, 0, 0, {}, "move_contact_solid", {0, -1}, 1000, 0, 0,
       0},
      {"contact stops before the wall", 0, 0, 0, 0, {{false, 50, 0}}, "move_contact_solid",
       {0, -1}, 34, 0, 0, 0},
      {"contact, at most maxdist", 0, 0, 0, 0, {{false, 50, 0}}, "move_contact_solid", {0, 10.5},
       10, 0, 0, 0},
      {"contact from inside a solid stays", 50, 0, 0, 0, {{false, 50, 0}}, "move_contact_solid",
       {0, -1}, 50, 0, 0, 0},
      {"contact_all meets a non-solid too", -40, 20, 0, 0, {}, "move_contact_all", {0, -1}, -16,
       20, 0, 0},
      {"outside from a free place stays", 0, 0, 0, 0, {{false, 50, 0}}, "move_outside_solid",
       {0, -1}, 0, 0, 0, 0},
      {"outside stops at the first free pixel", 50, 0, 0, 0, {{false, 50, 0}},
       "move_outside_solid", {0, 100}, 66, 0, 0, 0},
      {"outside gives up after maxdist", 50, 0, 0, 0, {{false, 50, 0}}, "move_outside_solid",
       {0, 3}, 53, 0, 0, 0},
      {"plain bounce at a convex corner reverses both", 0, 0, 4, 4, {{false, 18, 18}},
       "move_bounce_solid", {0}, 0, 0, -4, -4},
      {"plain bounce off a wall ahead reverses h", 0, 100, 4, 4, {{true, 18, 0}},
       "move_bounce_solid", {0}, 0, 100, -4, 4},
      {"plain bounce with nothing near", 0, 0, 4, 4, {}, "move_bounce_solid", {0}, 0, 0, 4, 4},
      {"advanced bounce along a wall changes nothing", 0, 0, 4, 0, {{false, 0, 40}},
       "move_bounce_solid", {1}, 0, 0, 4, 0},
      {"advanced bounce head-on turns back", 22, 200, 4, 0, {{true, 40, 0}}, "move_bounce_solid",
       {1}, 22, 200, -4, 0},
  };
  for (const Case& k : cases) {
    CInstance* m = Make(mover_, k.x, k.y);
    m->SetHSpeed(k.hspeed);
    m->SetVSpeed(k.vspeed);
    CInstance* nonSolid = Make(wall_, 0, 20);  // only the all forms see it
    (void)nonSolid;
    for (const Wall& w : k.walls)
      Solid(w.tall ? tall_ : wall_, w.x, w.y);
    Call(k.builtin, k.args, m);
    EXPECT_EQ(m->x, k.ex) << k.name;
    EXPECT_EQ(m->y, k.ey) << k.name;
    EXPECT_NEAR(m->hspeed, k.ehspeed, 1e-4) << k.name;
    EXPECT_NEAR(m->vspeed, k.evspeed, 1e-4) << k.name;
    Clear();
  }
}

TEST_F(MotionTest, AStuckBounceStartsFromThePreviousPlace) {
  CInstance* m = Make(mover_, 0, 0);
  m->SetPosition(50, 0);  // moved into the wall this step
  m->SetHSpeed(4);
  Solid(wall_, 50, 0);
  Call("move_bounce_solid", {0}, m);
  EXPECT_EQ(m->x, 0);
  EXPECT_EQ(m->y, 0);
  EXPECT_EQ(m->hspeed, 4);  // from there nothing is in the way
}

TEST_F(MotionTest, RandomPlacesWrapSnapAndAim) {
  Random_Seed(12345);
  CInstance* m = Make(mover_, 100, 100);
  for (int n = 0; n < 20; ++n) {
    Call("move_random", {32, 0}, m);
    EXPECT_EQ(std::fmod(m->x, 32.0), 0) << m->x;
    EXPECT_GE(m->x, 0);
    EXPECT_LE(m->x + 15, 639);
    EXPECT_LE(m->y + 15, 479);
  }
  // A box as wide as the room, and one wider: the range is one pixel, then empty.
  for (int32_t width : {640, 641}) {
    Object_Get(mover_)->spriteIndex = Sprite(width, 16);
    CInstance* wide = Make(mover_, 5, 5);
    Call("move_random", {0, 0}, wide);
    EXPECT_LE(wide->x, 0) << width;
  }
  struct Case {
    double x, y;
    const char* builtin;
    std::vector<double> args;
    double ex, ey;
  } cases[] = {
      {-0.5, 10, "move_wrap", {1, 0, 0}, 639.5, 10},
      {641, 10, "move_wrap", {1, 1, 0}, 1, 10},
      {10, -30, "move_wrap", {0, 1, 10}, 10, 470},
      {-0.5, 10, "move_wrap", {0, 1, 0}, -0.5, 10},
      {23, 41, "move_snap", {16, 0}, 16, 41},
      {24, 41, "move_snap", {16, 20}, 32, 40},  // ties to even: 1.5 -> 2
      {40, 10, "move_snap", {16, 0}, 32, 10},   // 2.5 -> 2
  };
  for (const Case& k : cases) {
    m->SetPosition(k.x, k.y);
    Call(k.builtin, k.args, m);
    EXPECT_EQ(m->x, k.ex) << k.builtin << " " << k.x;
    EXPECT_EQ(m->y, k.ey) << k.builtin << " " << k.x;
  }
  for (auto [x, snapped] : {std::pair{32.0005, 1.0}, {32.002, 0.0}, {48.0, 1.0}}) {
    m->SetPosition(x, 7);
    EXPECT_EQ(Call("place_snapped", {16, 0}, m), snapped) << x;
  }
  m->SetPosition(0, 0);
  Call("move_towards_point", {3, 4, 10}, m);
  EXPECT_NEAR(m->hspeed, 6, 1e-4);
  EXPECT_NEAR(m->vspeed, 8, 1e-4);
  Call("motion_set", {90, 2}, m);
  EXPECT_EQ(m->hspeed, 0);
  EXPECT_EQ(m->vspeed, -2);
  Call("motion_add", {0, 2}, m);
  EXPECT_EQ(m->speed, std::sqrt(8.0f));
}

TEST_F(MotionTest, NonInstanceCallersAreRefused) {
  KZObjectBase* s = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  auto* self = reinterpret_cast<CInstance*>(s);
  for (const char* builtin : {"move_snap", "move_bounce_all", "move_contact_solid",
                              "move_outside_all"}) {
    std::string error;
    try {
      Call(builtin, {16, 16}, self);
    } catch (const KZTKLException& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, "current self is not an instance") << builtin;
  }
  Call("move_wrap", {1, 1, 0}, self);  // the others leave a non-instance alone
  Call("motion_set", {1, 1}, self);
}

}  // namespace
