// The physics stage against raw Box2D 2.4: 1,000 boxes and balls (half with Collision events)
// falling into a static box for 600 frames, stepped through the world's step against Box2D
// stepping the same scene plus a loop copying positions out; and a room start of 1,000 physics
// instances against creating the same bodies directly.
#include <benchmark/benchmark.h>

#include "event_module.h"
#include "host/events.h"
#include "physics/physics.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"
#include "sprite/sprite.h"

namespace {

constexpr int kBodies = 1000;
constexpr int kFrames = 600;
constexpr float kScale = 0.1f;

struct Scene {
  int32_t box = -1, ball = -1, wall = -1;
};

Scene& Objects() {
  static Scene* scene = [] {
    benchevents::SetUp();
    Physics_Install();
    Physics_Startup();
    auto* s = new Scene;
    const int32_t sprite = Sprite_CreateFromSurface();
    auto make = [sprite](const char* name, float density, int shape, float size) {
      const int32_t index = Object_Add(name, -1);
      CObjectGM* o = Object_Get(index);
      o->physics = true;
      o->spriteIndex = sprite;
      o->density = density;
      o->friction = 0.2f;
      o->awake = true;
      o->shape = shape;
      if (shape == 0) {
        o->shapePoints = {{0, 0}, {size, 0}};
      } else {
        o->shapePoints = {{-size, -size}, {size, -size}, {size, size}, {-size, size}};
      }
      return index;
    };
    s->box = make("bench_box", 0.5f, 1, 6);
    s->ball = make("bench_ball", 0.5f, 0, 6);
    s->wall = make("bench_wall", 0.0f, 1, 10);
    // Half the bodies (the boxes) have a Collision event with the walls.
    Object_Get(s->box)->AddEvent(EVENT_COLLISION, s->wall, benchevents::CODE_bench_step);
    Object_Get(s->wall)->AddEvent(EVENT_COLLISION, s->box, benchevents::CODE_bench_step);
    ObjectLists_Rebuild();
    return s;
  }();
  return *scene;
}

// The walls of the container: a row of static squares along the bottom and both sides.
template <typename Place>
void Container(Place place) {
  for (int k = 0; k < 70; ++k)
    place(10.0 + 20 * k, 1210.0);
  for (int k = 0; k < 60; ++k) {
    place(10.0, 10.0 + 20 * k);
    place(1390.0, 10.0 + 20 * k);
  }
}

double BodyX(int k) { return 40 + (k % 40) * 33; }
double BodyY(int k) { return 40 + (k / 40) * 30; }

void FillRoom(CRoom& room) {
  Scene& s = Objects();
  room.physicsWorld.reset(new CPhysicsWorld(kScale, 60));
  room.physicsWorld->SetGravity(0, 10);
  Room_SetCurrent(&room);
  Container([&](double x, double y) { Instance_Create(x, y, s.wall); });
  for (int k = 0; k < kBodies; ++k)
    Instance_Create(BodyX(k), BodyY(k), k % 2 == 0 ? s.box : s.ball);
}

void BM_PhysicsStage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto room = std::make_unique<CRoom>();
    CRoom* saved = Room_Current();
    FillRoom(*room);
    state.ResumeTiming();
    for (int f = 0; f < kFrames; ++f)
      room->physicsWorld->Step(60, false);
    state.PauseTiming();
    room.reset();
    Room_SetCurrent(saved);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PhysicsStage)->Unit(benchmark::kMillisecond);

// The same bodies straight in Box2D.
void FillRaw(b2World& world, std::vector<b2Body*>& bodies) {
  auto add = [&](double x, double y, b2BodyType type, bool circle) {
    b2BodyDef bd;
    bd.type = type;
    bd.position.Set(static_cast<float>(x) * kScale, static_cast<float>(y) * kScale);
    b2Body* body = world.CreateBody(&bd);
    b2PolygonShape box;
    b2CircleShape ball;
    const float half = (type == b2_staticBody ? 10.0f : 6.0f) * kScale;
    b2Vec2 p[4] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    box.Set(p, 4);
    ball.m_radius = 6.0f * kScale;
    b2FixtureDef fd;
    fd.shape = circle ? static_cast<b2Shape*>(&ball) : &box;
    fd.density = type == b2_staticBody ? 0.0f : 0.5f;
    fd.friction = 0.2f;
    // The runner's categories: boxes and walls collide (their Collision events), balls have no
    // events and collide with nothing.
    fd.filter.categoryBits = type == b2_staticBody ? 1 : circle ? 4 : 2;
    fd.filter.maskBits = type == b2_staticBody ? 2 : circle ? 0 : 1;
    body->CreateFixture(&fd);
    bodies.push_back(body);
  };
  Container([&](double x, double y) { add(x, y, b2_staticBody, false); });
  for (int k = 0; k < kBodies; ++k)
    add(BodyX(k), BodyY(k), b2_dynamicBody, k % 2 != 0);
}

void BM_RawBox2D(benchmark::State& state) {
  std::vector<float> out(2 * (kBodies + 200));
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    std::vector<b2Body*> bodies;
    FillRaw(*world, bodies);
    state.ResumeTiming();
    for (int f = 0; f < kFrames; ++f) {
      world->Step(1.0f / 60.0f, 10, 10);
      size_t k = 0;
      for (const b2Body* b : bodies) {
        out[k++] = b->GetPosition().x / kScale;
        out[k++] = b->GetPosition().y / kScale;
      }
      benchmark::DoNotOptimize(out.data());
    }
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_RawBox2D)->Unit(benchmark::kMillisecond);

void BM_PhysicsRoomStart(benchmark::State& state) {
  for (auto _ : state) {
    auto room = std::make_unique<CRoom>();
    CRoom* saved = Room_Current();
    FillRoom(*room);
    state.PauseTiming();
    room.reset();
    Room_SetCurrent(saved);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PhysicsRoomStart)->Unit(benchmark::kMillisecond);

// The same instances without a world: what instance creation itself costs.
void BM_RoomStartWithoutWorld(benchmark::State& state) {
  Scene& s = Objects();
  for (auto _ : state) {
    auto room = std::make_unique<CRoom>();
    CRoom* saved = Room_Current();
    Room_SetCurrent(room.get());
    Container([&](double x, double y) { Instance_Create(x, y, s.wall); });
    for (int k = 0; k < kBodies; ++k)
      Instance_Create(BodyX(k), BodyY(k), k % 2 == 0 ? s.box : s.ball);
    state.PauseTiming();
    room.reset();
    Room_SetCurrent(saved);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RoomStartWithoutWorld)->Unit(benchmark::kMillisecond);

void BM_RawBox2DCreate(benchmark::State& state) {
  for (auto _ : state) {
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    std::vector<b2Body*> bodies;
    FillRaw(*world, bodies);
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RawBox2DCreate)->Unit(benchmark::kMillisecond);

}  // namespace
