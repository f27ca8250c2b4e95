// Particles through the built-ins: group slots and values, refused shapes and lattices, particle
// data in byte buffers, the dynamics (free fall, floors, walls, bodies, repeatable runs), drawing
// into the batch through a recorder, and debug drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstring>
#include <memory>
#include <random>

#include "builtin_call.h"
#include "core/hash.h"
#include "data/buffer_table.h"
#include "draw/draw_state.h"
#include "render/vertex_builder.h"
#include "render/texture_draw.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

using physicstest::BuiltinTest;

class ParticleTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    Buffer_Init();
  }
  void TearDown() override {
    Physics_SetDrawOps(nullptr);
    Buffer_Shutdown();
    BuiltinTest::TearDown();
  }
  // A group of the box shape with half extents (hw, hh) pixels at (x, y).
  int32_t BoxGroup(double x, double y, double hw, double hh, double flags = 0,
                   double groupFlags = 0) {
    Real("physics_particle_group_begin",
         {flags, groupFlags, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    Real("physics_particle_group_box", {hw, hh, 0});
    return static_cast<int32_t>(Real("physics_particle_group_end", {}));
  }
  double Group(const char* name, int32_t slot) { return Real(name, {double(slot)}); }
};

TEST_F(ParticleTest, GroupSlotsValuesAndRefusals) {
  World(0.05f);
  Physics_InitAssertHook();
  CPhysicsParticleSystem& ps = Particles();
  // Slots: lowest empty first, else the array grows to (n x 3 + 3) / 2.
  Real("physics_particle_set_radius", {10});
  EXPECT_EQ(BoxGroup(100, 100, 16, 16), 0);
  EXPECT_EQ(ps.slots.size(), 1u);
  EXPECT_EQ(BoxGroup(200, 100, 16, 16), 1);
  EXPECT_EQ(ps.slots.size(), 3u);
  Real("physics_particle_group_delete", {0});
  EXPECT_EQ(BoxGroup(300, 100, 16, 16), 0);
  EXPECT_EQ(BoxGroup(400, 100, 16, 16), 2);
  EXPECT_EQ(BoxGroup(500, 100, 16, 16), 3);
  EXPECT_EQ(ps.slots.size(), 6u);

  // At scale 0.05 a radius of 10 px is 0.5 m: the lattice step is 0.75 m, and half extents of
  // 32 px (1.6 m) take the points -2..2 on both axes.
  const int32_t g = BoxGroup(320, 240, 32, 32);
  EXPECT_EQ(Group("physics_particle_group_count", g), 25);
  EXPECT_NEAR(Group("physics_particle_group_get_mass", g), 14.0625, 1e-4);
  EXPECT_NEAR(Group("physics_particle_group_get_centre_x", g), 320, 1e-3);
  EXPECT_NEAR(Group("physics_particle_group_get_centre_y", g), 240, 1e-3);
  // A later group with no shape call of its own is made with the same shape.
  Real("physics_particle_group_begin", {0, 0, 600, 240, 30, 0, 0, 90, 0, 1, 1, 0});
  const int32_t again = static_cast<int32_t>(Real("physics_particle_group_end", {}));
  EXPECT_EQ(Group("physics_particle_group_count", again), 25);
  // Begun at 30 degrees it reads -30; its spin keeps its sign.
  EXPECT_NEAR(Group("physics_particle_group_get_angle", again), -30, 1e-3);
  EXPECT_NEAR(Group("physics_particle_group_get_ang_vel", again), 90, 1e-2);
  EXPECT_NEAR(Group("physics_particle_group_get_x", again), 600, 1e-3);

  // Join: a takes b's particles, b's slot empties.
  const int32_t before = static_cast<int32_t>(Real("physics_particle_count", {}));
  Real("physics_particle_group_join", {double(g), double(again)});
  EXPECT_EQ(Group("physics_particle_group_count", g), 50);
  EXPECT_EQ(Group("physics_particle_group_count", again), 0);
  EXPECT_EQ(ps.slots[static_cast<size_t>(again)], nullptr);
  EXPECT_EQ(Real("physics_particle_count", {}), before);
  // Every group's range still holds exactly its particles.
  const ParticleGroup* joined = ps.slots[static_cast<size_t>(g)];
  for (int32_t i = joined->first; i < joined->last; ++i) {
    const float x = ps.position[static_cast<size_t>(i)].x * 20.0f;
    EXPECT_TRUE((x > 285 && x < 355) || (x > 550 && x < 650)) << i << " " << x;
  }

  // Shape building: a 9th point is ignored, a half width of 0 is 1 px.
  Real("physics_particle_group_polygon", {0});
  for (int32_t k = 0; k < 9; ++k) Real("physics_particle_group_add_point", {double(k), 0, 0});
  EXPECT_EQ(ps.def.polygon.m_count, 8);
  Real("physics_particle_group_box", {0, 10, 0});
  EXPECT_FLOAT_EQ(ps.def.polygon.m_vertices[2].x, 0.05f);
  EXPECT_FLOAT_EQ(ps.def.polygon.m_vertices[2].y, 0.5f);
  // Three points clockwise on screen fill their triangle: lattice steps of 15 px with
  // i + j <= 6, the edges included.
  Real("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0});
  Real("physics_particle_group_polygon", {0});
  for (auto [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {0.0, 100.0}})
    Real("physics_particle_group_add_point", {x, y, 0});
  const int32_t triangle = static_cast<int32_t>(Real("physics_particle_group_end", {}));
  EXPECT_EQ(Group("physics_particle_group_count", triangle), 28);

  struct Refused {
    const char* what;
    std::function<void()> shape;
    const char* error;
  } refused[] = {
      {"polygon of 2 points",
       [&] {
         Real("physics_particle_group_polygon", {0});
         Real("physics_particle_group_add_point", {0, 0, 0});
         Real("physics_particle_group_add_point", {10, 0, 0});
       },
       "3 <= count && count <= b2_maxPolygonVertices "},
      {"1 px radius in a 10,000 px box",
       [&] {
         EXPECT_EQ(Call("physics_particle_set_radius", {0}).error, "radius > 0.0f ");
         Real("physics_particle_set_radius", {1});
         Real("physics_particle_group_box", {10000, 10000, 0});
       },
       "lattice points <= 1048576 "},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    const int32_t count = ps.Count();
    Real("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0});
    r.shape();
    const physicstest::Outcome o = Call("physics_particle_group_end", {});
    EXPECT_EQ(o.error, r.error);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(ps.Count(), count);
  }
  EXPECT_FLOAT_EQ(Real("physics_particle_get_radius", {}), 1.0f);
}

// Joins move b's range to follow a's wherever the two stand; every other group keeps exactly
// its own particles (told apart by category), and zombie removal remaps the ranges in order.
TEST(ParticleSystem, JoinsAndZombieRemovalKeepEveryGroupsRange) {
  b2World world(b2Vec2(0, 0));
  struct Case {
    const char* what;
    int a, b;  // which of the three groups (made 0, 1, 2) joins which
  } cases[] = {{"b after a with one between", 0, 2}, {"b before a", 2, 0}, {"neighbours", 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPhysicsParticleSystem ps(&world);
    ps.CreateParticle(0, b2Vec2(-50, 0), b2Vec2(0, 0), {}, 9);  // a lone particle first
    ParticleGroup* g[3];
    for (int k = 0; k < 3; ++k) {
      ps.def.shape = ParticleGroupDef::Shape::kPolygon;
      ps.def.polygon.SetAsBox(2.0f + k, 2.0f);  // 3, 5 and 5 columns of 3 rows
      ps.def.position.Set(20.0f * k, 0);
      ps.def.userData = k + 1;
      g[k] = ps.CreateGroup(ps.def);
      ASSERT_NE(g[k], nullptr);
    }
    const int countA = g[c.a]->Count(), countB = g[c.b]->Count();
    ps.JoinGroups(g[c.a], g[c.b]);
    auto expectRange = [&](const ParticleGroup* group, std::vector<int> categories) {
      ASSERT_EQ(group->Count(), [&] {
        int n = 0;
        for (int32_t cat : ps.category) n += std::count(categories.begin(), categories.end(), cat);
        return n;
      }());
      for (int32_t i = group->first; i < group->last; ++i)
        EXPECT_NE(std::find(categories.begin(), categories.end(),
                            ps.category[static_cast<size_t>(i)]),
                  categories.end())
            << i;
    };
    EXPECT_EQ(g[c.a]->Count(), countA + countB);
    expectRange(g[c.a], {c.a + 1, c.b + 1});
    const int rest = 3 - c.a - c.b;
    expectRange(g[rest], {rest + 1});
    // Every particle of the kept group, and the lone one, gone at the next step: the rest
    // shifts down in order.
    ps.DestroyParticle(0);
    ps.DestroyParticlesInGroup(g[c.a]);
    ps.Step(1.0f / 60);
    EXPECT_TRUE(g[c.a]->dead);
    EXPECT_EQ(g[rest]->first, 0);
    expectRange(g[rest], {rest + 1});
    EXPECT_EQ(ps.Count(), g[rest]->Count());
  }
}

TEST_F(ParticleTest, AnEmptiedGroupStaysADeadRecordUntilItsSlotGoes) {
  World(0.1f, 60, 0, 0);
  const int32_t a = BoxGroup(100, 100, 20, 20);
  const int32_t b = BoxGroup(300, 100, 20, 20);
  const int32_t c = BoxGroup(500, 100, 20, 20);
  for (double x : {100.0, 300.0, 500.0}) Real("physics_particle_delete_region_circle", {x, 100, 40});
  Steps(1);
  EXPECT_EQ(Particles().Count(), 0);
  for (int32_t slot : {a, b, c}) {
    EXPECT_EQ(Group("physics_particle_group_count", slot), 0);
    EXPECT_EQ(Group("physics_particle_group_get_x", slot), 0);
    EXPECT_EQ(Group("physics_particle_group_get_mass", slot), 0);
    EXPECT_EQ(Group("physics_particle_get_group_flags", slot), 0);
  }
  // Deleted, joined away or joined onto: none touches freed memory (ASan).
  Real("physics_particle_group_delete", {double(a)});
  const int32_t d = BoxGroup(100, 100, 20, 20);
  EXPECT_EQ(d, a);
  Real("physics_particle_group_join", {double(d), double(c)});
  EXPECT_EQ(Particles().slots[static_cast<size_t>(c)], nullptr);
  EXPECT_EQ(Group("physics_particle_group_count", d), 9);
  // A live group joined onto the dead record stays where it is.
  Real("physics_particle_group_join", {double(b), double(d)});
  EXPECT_EQ(Group("physics_particle_group_count", d), 9);
  EXPECT_EQ(Group("physics_particle_group_count", b), 0);
  Real("physics_particle_group_delete", {double(b)});
  EXPECT_EQ(BoxGroup(100, 100, 20, 20), 1);
}

TEST_F(ParticleTest, DataRecordsInBuffers) {
  World(0.1f, 60, 0, 0);
  const double p0 = Real("physics_particle_create", {9, 10, 20, 30, 40, 0x0000FF, 1, 7});
  Real("physics_particle_create", {1, 50, 60, 0, 0, 0x00FF00, 0.5, 8});
  Real("physics_particle_create", {1, 70, 80, 0, 0, 0xFF0000, 0, 7});
  EXPECT_EQ(p0, 0);
  const int32_t buffer = Buffer_Create(64, BUFFER_GROW, 1);
  IBuffer* b = Buffer_Get(buffer);
  b->position = 4;
  EXPECT_EQ(Real("physics_particle_get_data", {double(buffer), 2 | 8}), -1);
  EXPECT_EQ(b->position, 4);
  struct Record {
    float x, y;
    uint32_t colour;
  } r[3];
  static_assert(sizeof r == 36);
  memcpy(r, b->data + 4, sizeof r);
  EXPECT_FLOAT_EQ(r[0].x, 10);
  EXPECT_FLOAT_EQ(r[0].y, 20);
  EXPECT_EQ(r[0].colour, 0xFFFF0000u);   // alpha 255, red 255 in (a, r, g, b)
  EXPECT_EQ(r[1].colour, 0x7F00FF00u);   // alpha 0.5 truncates to 127
  EXPECT_FLOAT_EQ(r[2].x, 70);
  // One particle, all fields: flags, position, velocity, colour, category.
  b->position = 0;
  Real("physics_particle_get_data_particle", {0, double(buffer), 31});
  uint32_t flags, colour;
  float xyv[4];
  int32_t category;
  memcpy(&flags, b->data, 4);
  memcpy(xyv, b->data + 4, 16);
  memcpy(&colour, b->data + 20, 4);
  memcpy(&category, b->data + 24, 4);
  EXPECT_EQ(flags, 9u);
  EXPECT_FLOAT_EQ(xyv[2], 30);
  EXPECT_FLOAT_EQ(xyv[3], 40);
  EXPECT_EQ(category, 7);
  // Category 0 sets every particle; another only its own.
  Real("physics_particle_set_category_flags", {8, 16});
  EXPECT_EQ(Particles().flags, (std::vector<uint32_t>{9, 16, 1}));
  Real("physics_particle_set_category_flags", {0, 64});
  EXPECT_EQ(Particles().flags, (std::vector<uint32_t>{64, 64, 64}));
}

TEST_F(ParticleTest, ADeletedRegionIsCountedUntilTheNextStep) {
  World(0.1f, 60, 0, 0);
  Real("physics_particle_set_radius", {2});
  for (int32_t k = 0; k < 10; ++k)
    Real("physics_particle_create", {0, 100.0 + 10 * k, 100, 0, 0, 0, 1, double(k)});
  // The box covers x 115..165: particles 2 to 6.
  Real("physics_particle_delete_region_box", {140, 100, 25, 5});
  EXPECT_EQ(Real("physics_particle_count", {}), 10);
  Steps(1);
  EXPECT_EQ(Real("physics_particle_count", {}), 5);
  EXPECT_EQ(Particles().category, (std::vector<int32_t>{0, 1, 7, 8, 9}));
}

TEST_F(ParticleTest, Dynamics) {
  // A lone particle without damping falls as a body does.
  World(0.1f, 60, 0, 10);
  Real("physics_particle_set_damping", {0});
  const int32_t box = PhysicsObject("box", 0.5f);
  CInstance* body = Make(box, 500, 100);
  Real("physics_particle_create", {0, 100, 100, 0, 0, 0, 1, 0});
  Steps(60);
  EXPECT_NEAR(Particles().position[0].y * 10.0f, body->y, 0.01);

  // A pool dropped from 10 m onto a static box 1 px thick stays above it; a wall particle stays.
  room_->FreeActiveInstances();
  World(0.1f, 60, 0, 10);
  // A radius of 1 px: landing at 14 m/s a particle moves further in a step than a radius and
  // the floor together.
  Real("physics_particle_set_radius", {1});
  const int32_t floor = PhysicsObject("floor", 0.0f, 4000, 1);
  Make(floor, 320, 300);
  BoxGroup(320, 200, 15, 15);
  const double wall = Real("physics_particle_create", {4, 50, 50, 0, 0, 0, 1, 0});
  const int32_t n = Particles().Count();
  ASSERT_GT(n, 300);
  Steps(300);
  ASSERT_EQ(Particles().Count(), n);
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 p = Particles().position[static_cast<size_t>(i)];
    if (i == wall) {
      EXPECT_EQ(p, b2Vec2(5.0f, 5.0f));
    } else {
      EXPECT_LT(p.y * 10.0f, 299.5f) << i;
    }
  }

  // Particles thrown at a dynamic box push it.
  room_->FreeActiveInstances();
  World(0.1f, 60, 0, 0);
  Real("physics_particle_set_radius", {2});
  CInstance* target = Make(PhysicsObject("target", 0.5f, 32, 32), 300, 100);
  Real("physics_particle_group_begin", {0, 0, 200, 100, 0, 200, 0, 0, 0, 1, 1, 0});
  Real("physics_particle_group_box", {10, 10, 0});
  Real("physics_particle_group_end", {});
  Steps(60);
  EXPECT_GT(target->x, 301);
  EXPECT_GT(Body(target)->body->GetLinearVelocity().x, 0.0f);
}

TEST_F(ParticleTest, RunsRepeatExactly) {
  const int32_t floor = PhysicsObject("floor", 0.0f, 400, 16);
  const int32_t wall = PhysicsObject("wall", 0.0f, 16, 300);
  const int32_t box = PhysicsObject("box", 0.5f, 20, 20);
  auto run = [&] {
    room_->FreeActiveInstances();
    World(0.1f, 60, 0, 10);
    Real("physics_particle_set_radius", {3});
    Make(floor, 320, 400);
    Make(wall, 120, 250);
    Make(wall, 520, 250);
    Make(box, 330, 150);
    BoxGroup(300, 200, 60, 40);
    Real("physics_particle_group_begin", {0, 2, 400, 100, 10, 0, 0, 0, 0, 1, 1, 0});
    Real("physics_particle_group_circle", {20, 0});
    Real("physics_particle_group_end", {});
    std::vector<uint32_t> hashes;
    for (int32_t s = 0; s < 300; ++s) {
      Steps(1);
      const CPhysicsParticleSystem& ps = Particles();
      hashes.push_back(
          Hash_Murmur3(ps.position.data(), ps.position.size() * sizeof(b2Vec2), Hash()));
    }
    return hashes;
  };
  const std::vector<uint32_t> first = run();
  // The heap broken up between the runs: nothing may depend on where things land.
  std::mt19937 random(7);
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int32_t k = 0; k < 4000; ++k) blocks.emplace_back(new char[8 + random() % 512]);
  for (size_t k = 0; k < blocks.size(); k += 2) blocks[k].reset();
  EXPECT_EQ(run(), first);
}

// ---------------------------------------------------------------------------
// Drawing

// Keeps every reservation's count and the vertices written into it.
struct Reservations {
  std::vector<int32_t> counts;
  std::vector<std::unique_ptr<TexVertex[]>> blocks;
  std::vector<TexVertex> Vertices() const {
    std::vector<TexVertex> all;
    for (size_t k = 0; k < counts.size(); ++k)
      all.insert(all.end(), blocks[k].get(), blocks[k].get() + counts[k]);
    return all;
  }
};
Reservations* g_reservations = nullptr;

class ParticleDrawTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    g_reservations = &reservations_;
    static const PhysicsDrawOps ops = {
        [](int32_t type, CNativeTexture*, int32_t format, int32_t count) -> void* {
          EXPECT_EQ(type, 4);
          EXPECT_EQ(format, 24);
          g_reservations->counts.push_back(count);
          g_reservations->blocks.emplace_back(new TexVertex[static_cast<size_t>(count)]);
          return g_reservations->blocks.back().get();
        },
        [] { return 0.5f; }, nullptr, nullptr, nullptr, nullptr};
    Physics_SetDrawOps(&ops);
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
    page_ = Texture_CreateFromPixels(64, 64, pixels.data(), pixels.size() * 4);
    ASSERT_GE(page_, 0);
    // Frame: 10 x 6 on the page at (16, 8), trimmed to sit at (2, 1) in its frame.
    SetEntry(16, 8, 10, 6, 2, 1, 10, 6);
    sprite_ = Sprite_CreateFromSurface();
    CSprite* s = Sprite_Get(sprite_);
    s->frameCount = 1;
    s->frameEntries = {&entry_};
    s->xOrigin = 2;
    s->yOrigin = 1;
  }
  void TearDown() override {
    Texture_FreeAll();
    ParticleTest::TearDown();
  }
  void SetEntry(int16_t sx, int16_t sy, int16_t sw, int16_t sh, int16_t tx, int16_t ty,
                int16_t tw, int16_t th) {
    const int16_t v[] = {sx, sy, sw, sh, tx, ty, tw, th, 16, 16, static_cast<int16_t>(page_)};
    for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
      entry_.Set(static_cast<CTexturePageEntry::Field>(f), v[f]);
  }
  Reservations reservations_;
  CTexturePageEntry entry_{};
  int32_t page_ = -1;
  int32_t sprite_ = -1;
};

TEST_F(ParticleDrawTest, QuadsGoIntoTheBatchInReservationsThatFitIt) {
  World(0.1f, 60, 0, 0);
  for (int32_t k = 0; k < 3000; ++k)
    Real("physics_particle_create", {0, 10.0 + k % 100, 20.0 + k / 100, 0, 0, 0x0000FF, 1, 0});
  Real("physics_particle_draw", {0, 0, double(sprite_), 0});
  EXPECT_EQ(reservations_.counts, (std::vector<int32_t>{16380, 1620}));
  const std::vector<TexVertex> v = reservations_.Vertices();
  ASSERT_EQ(v.size(), 18000u);
  // Particle 0 at (10, 20): the trimmed image at its offset less the origin, red in the low
  // byte, the frame's UVs on a 64 px page.
  EXPECT_FLOAT_EQ(v[0].x, 10);
  EXPECT_FLOAT_EQ(v[0].y, 20);
  EXPECT_FLOAT_EQ(v[2].x, 20);
  EXPECT_FLOAT_EQ(v[2].y, 26);
  EXPECT_EQ(v[0].colour, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(v[0].z, 0.5f);
  EXPECT_FLOAT_EQ(v[0].u, 16.0f / 64);
  EXPECT_FLOAT_EQ(v[0].v, 8.0f / 64);
  EXPECT_FLOAT_EQ(v[2].u, 26.0f / 64);
  EXPECT_FLOAT_EQ(v[2].v, 14.0f / 64);
  EXPECT_FLOAT_EQ(v[17999].x, 10.0f + 2999 % 100);
}

TEST_F(ParticleDrawTest, TypeMaskCategoryAngleAndCrop) {
  World(0.1f, 60, 0, 0);
  SetEntry(0, 0, 10, 6, 0, 0, 10, 6);
  Sprite_Get(sprite_)->xOrigin = Sprite_Get(sprite_)->yOrigin = 0;
  Real("physics_particle_create", {0, 100, 100, 0, 0, 0, 1, 1});   // flags 0: always drawn
  Real("physics_particle_create", {1, 200, 100, 0, 0, 0, 1, 1});   // not of mask 4
  Real("physics_particle_create", {4, 300, 100, 0, 0, 0, 1, 2});   // of mask 4, category 2
  struct Case {
    uint32_t mask;
    int32_t category;
    std::vector<float> xs;  // left edges drawn
  } cases[] = {{4, 0, {100, 300}}, {4, 1, {100}}, {1, 0, {100, 200}}, {0, 2, {}}};
  for (const Case& c : cases) {
    reservations_ = {};
    Real("physics_particle_draw_ext",
         {double(c.mask), double(c.category), double(sprite_), 0, 1, 1, 0, 0xFFFFFF, 1});
    const std::vector<TexVertex> v = reservations_.Vertices();
    ASSERT_EQ(v.size(), c.xs.size() * 6) << c.mask << " " << c.category;
    for (size_t q = 0; q < c.xs.size(); ++q) EXPECT_FLOAT_EQ(v[6 * q].x, c.xs[q]);
  }
  // At 90 degrees the corner (10, 0) goes to (px, py - 10); below 0.001 rad nothing turns.
  struct Turn {
    double degrees;
    float x, y;
  } turns[] = {{90, 100, 90}, {0.05, 110, 100}};
  for (const Turn& t : turns) {
    reservations_ = {};
    Real("physics_particle_draw_ext", {0, 1, double(sprite_), 0, 1, 1, t.degrees, 0xFF, 0.5});
    const std::vector<TexVertex> v = reservations_.Vertices();
    ASSERT_EQ(reservations_.counts, (std::vector<int32_t>{6})) << t.degrees;
    EXPECT_NEAR(v[1].x, t.x, 1e-3) << t.degrees;
    EXPECT_NEAR(v[1].y, t.y, 1e-3) << t.degrees;
    EXPECT_EQ(v[1].colour, 0x7F0000FFu);
  }
  // A crop of no width is drawn 1 px wide.
  SetEntry(0, 0, 10, 6, 0, 0, 0, 6);
  reservations_ = {};
  Real("physics_particle_draw", {4, 2, double(sprite_), 0});
  const std::vector<TexVertex> v = reservations_.Vertices();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[1].x - v[0].x, 1);
  // A sprite that does not exist draws nothing.
  reservations_ = {};
  Real("physics_particle_draw", {0, 0, 999, 0});
  EXPECT_TRUE(reservations_.counts.empty());
}

// ---------------------------------------------------------------------------
// Debug drawing

struct DebugCall {
  char kind;  // 'L' line, 'E' outline ellipse, 'F' filled ellipse, 'T' triangle, 'C' colour
  float v[6];
};
std::vector<DebugCall>* g_debug = nullptr;

class DebugDrawTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    g_debug = &calls_;
    static const PhysicsDrawOps ops = {
        nullptr,
        nullptr,
        [](float x1, float y1, float x2, float y2) {
          g_debug->push_back({'L', {x1, y1, x2, y2}});
        },
        [](float x1, float y1, float x2, float y2, bool outline) {
          g_debug->push_back({outline ? 'E' : 'F', {x1, y1, x2, y2}});
        },
        [](float x1, float y1, float x2, float y2, float x3, float y3, bool) {
          g_debug->push_back({'T', {x1, y1, x2, y2, x3, y3}});
        },
        [](int32_t colour) { g_debug->push_back({'C', {static_cast<float>(colour)}}); }};
    Physics_SetDrawOps(&ops);
  }
  void TearDown() override {
    Physics_SetDrawOps(nullptr);
    BuiltinTest::TearDown();
  }
  std::string Kinds() const {
    std::string s;
    for (const DebugCall& c : calls_)
      if (c.kind != 'C') s += c.kind;
    return s;
  }
  std::vector<DebugCall> calls_;
};

TEST_F(DebugDrawTest, TheWorldThroughBox2DsWalk) {
  World(0.1f);
  const int32_t box = PhysicsObject("box", 0.5f);
  CInstance* a = Make(box, 100, 100);
  CInstance* b = Make(box, 200, 100);
  Real("physics_joint_distance_create", {-1, double(b->id), 100, 100, 200, 100, 0}, a);
  Real("physics_world_draw_debug", {16});
  EXPECT_EQ(Kinds(), "");
  Real("physics_world_draw_debug", {1 | 2});
  // Two solid boxes (two triangles each) and the joint's segments.
  const std::string kinds = Kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'T'), 4) << kinds;
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), 'L'), 1) << kinds;
  // Box a's triangles start at one of its corners, in pixels.
  auto corner = [](float v) { return std::fabs(v - 92) < 1e-3 || std::fabs(v - 108) < 1e-3; };
  EXPECT_TRUE(std::any_of(calls_.begin(), calls_.end(), [&](const DebugCall& c) {
    return c.kind == 'T' && corner(c.v[0]) && corner(c.v[1]);
  }));
  calls_.clear();
  static_cast<void>(Call("physics_world_draw_debug", {1}));
  EXPECT_EQ(std::count_if(calls_.begin(), calls_.end(), [](auto& c) { return c.kind == 'T'; }), 4);
}

// Through the runner's own primitives: the draw colour stays the last one Box2D's walk used,
// each float component taken as the low byte of its integer part times 256.
TEST_F(DebugDrawTest, TheDrawColourStaysTheLastOneUsed) {
  Physics_SetDrawOps(nullptr);
  World(0.1f, 60, 0, 0);
  Make(PhysicsObject("box", 0.5f), 100, 100);
  Draw_SetColour(0x123456);
  Real("physics_world_draw_debug", {1});
  // An awake dynamic body: (0.9, 0.7, 0.7).
  EXPECT_EQ(Draw_GetColour() & 0xFFFFFFu, static_cast<uint32_t>(Colour_MakeRGB(230, 179, 179)));
  // Centres of mass end with the blue y axis (0xFF0000, red in the low byte).
  Real("physics_world_draw_debug", {4});
  EXPECT_EQ(Draw_GetColour() & 0xFFFFFFu, 0xFF0000u);
  VertexBuilder_Flush();
}

TEST_F(DebugDrawTest, AnInstanceDrawsItsOwnFixturesAndJoints) {
  World(0.1f, 60, 0, 0);
  const int32_t plain = Object("plain", {});
  CInstance* i = Make(plain, 100, 100);
  // A triangle with a vertex 1 m right of the body origin, and a circle bound 20 px off it.
  const double poly = Real("physics_fixture_create", {});
  Real("physics_fixture_set_polygon_shape", {poly});
  for (auto [x, y] : {std::pair{0.0, -5.0}, {10.0, 0.0}, {0.0, 5.0}})
    Real("physics_fixture_add_point", {poly, x, y});
  Real("physics_fixture_bind", {poly, -1}, i);
  Real("physics_draw_debug", {}, i);
  ASSERT_EQ(Kinds(), "LLL");
  bool found = false;
  for (const DebugCall& c : calls_)
    found = found || (std::fabs(c.v[0] - 110) < 1e-3 && std::fabs(c.v[1] - 100) < 1e-3);
  EXPECT_TRUE(found);

  CInstance* j = Make(plain, 300, 100);
  const double circle = Real("physics_fixture_create", {});
  Real("physics_fixture_set_circle_shape", {circle, 5});
  Real("physics_fixture_bind_ext", {circle, -1, 20, 0}, j);
  calls_.clear();
  Real("physics_draw_debug", {}, j);
  ASSERT_EQ(Kinds(), "E");
  const b2Vec2 origin = 10.0f * Body(j)->body->GetPosition();
  EXPECT_NEAR(calls_[0].v[0], origin.x - 5, 1e-3);
  EXPECT_NEAR(calls_[0].v[2], origin.x + 5, 1e-3);
  // No body: nothing, silently.
  calls_.clear();
  EXPECT_EQ(Call("physics_draw_debug", {}, Make(plain, 0, 0)).error, "");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(DebugDrawTest, JointsDrawByKind) {
  const int32_t box = PhysicsObject("box", 0.5f);
  const int32_t ground = PhysicsObject("ground", 0.0f);
  struct Case {
    const char* name;
    std::vector<double> args;  // after the two instances
    std::vector<std::array<float, 4>> lines;  // beyond the box's own four
  } cases[] = {
      {"physics_joint_revolute_create", {150, 100, 0, 0, 0, 0, 0, 0, 0},
       {{148, 98, 152, 102}, {148, 102, 152, 98}}},
      {"physics_joint_prismatic_create", {150, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       {{150, 100, 100, 100}}},
      {"physics_joint_distance_create", {110, 100, 190, 100, 0}, {{110, 100, 190, 100}}},
      {"physics_joint_pulley_create", {100, 0, 200, 0, 0, 0, 0, 0, 1, 0},
       {{100, 100, 100, 0}, {100, 0, 200, 0}}},
      {"physics_joint_rope_create", {100, 100, 200, 100, 150, 0}, {}},
      {"physics_joint_weld_create", {150, 100, 0, 0, 0, 0}, {}},
      {"physics_joint_friction_create", {150, 100, 1, 1, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room_->FreeActiveInstances();
    World(0.1f, 60, 0, 0);
    CInstance* a = Make(box, 100, 100);
    CInstance* b = Make(std::string(c.name) == "physics_joint_pulley_create" ? box : ground, 200,
                        100);
    std::vector<double> args = {-1, double(b->id)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_GE(Real(c.name, args, a), 1);
    calls_.clear();
    Real("physics_draw_debug", {}, a);
    ASSERT_EQ(Kinds(), std::string(4 + c.lines.size(), 'L'));
    for (size_t k = 0; k < c.lines.size(); ++k) {
      for (int e = 0; e < 4; ++e) EXPECT_NEAR(calls_[4 + k].v[e], c.lines[k][e], 1e-3) << k;
    }
  }
}

}  // namespace
