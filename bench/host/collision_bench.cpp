// Collisions with 1,000 and 10,000 moving instances of two objects joined by a Collision event:
// the engine's step (moves, then the collision pass over its spatial tree) and place_meeting from
// every instance, against Box2D's b2DynamicTree on the same boxes (moved proxies, one query per
// instance) and a plain all-pairs box test. A crowd of one object at the density of the runner's
// sprite frame (10,000 sprites in 640 x 360) times the tree's refresh and the place_meeting of
// that frame's Step on their own.
#include <benchmark/benchmark.h>
#include <box2d/b2_dynamic_tree.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "event_module.h"
#include "host/collision_events.h"
#include "host/events.h"
#include "room/collision_queries.h"
#include "room/collision_tree.h"
#include "room/object.h"
#include "sprite/sprite.h"

namespace {

using namespace benchevents;

// Instances of 16 x 16 boxes at a density of one per 40 x 40 pixels (a crowd: one object, one
// per 5 x 5 pixels), wrapping in the room.
struct Swarm {
  std::unique_ptr<CRoom> room;
  std::vector<CInstance*> instances;
  int32_t a = -1, b = -1;
  double side = 0;
};

// The swarms of one world, made at their first use (by count, crowd or not), and their sprite.
struct Swarms {
  int32_t sprite = -1;
  std::map<std::pair<int32_t, bool>, Swarm*> made;
};

Swarm& Make(int32_t count, bool crowd = false) {
  Swarms& swarms = OwnWorld<Swarms>([] {
    MakeWorld();
    auto* w = new Swarms;
    w->sprite = Sprite_CreateFromSurface();
    CSprite* sp = Sprite_Get(w->sprite);
    sp->width = sp->height = 16;
    sp->frameCount = 1;
    sp->bboxRight = sp->bboxBottom = 15;
    sp->precise = false;
    return w;
  });
  Swarm*& made = swarms.made[{count, crowd}];
  if (made != nullptr) return *made;
  made = new Swarm;
  Swarm& s = *made;
  const int32_t sprite = swarms.sprite;
  s.b = Object_Add("bench_b", -1);
  s.a = crowd ? s.b : Object_Add("bench_a", -1);
  if (!crowd) Object_Get(s.a)->AddEvent(EVENT_COLLISION, s.b, CODE_bench_step);
  Object_Get(s.a)->spriteIndex = Object_Get(s.b)->spriteIndex = sprite;
  ObjectLists_Rebuild();
  s.room = std::make_unique<CRoom>();
  s.side = std::sqrt(static_cast<double>(count)) * (crowd ? 4.8 : 40);
  CRoom* saved = Room_Current();
  Room_SetCurrent(s.room.get());
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> where(0, s.side), speed(-2, 2);
  for (int32_t k = 0; k < count; ++k) {
    CInstance* i = Instance_Create(where(rng), where(rng), k % 2 == 0 ? s.a : s.b);
    i->SetHSpeed(speed(rng));
    i->SetVSpeed(speed(rng));
    s.instances.push_back(i);
  }
  // The crowd's object is in the tree as a query's target, as after the frame's first Step.
  if (crowd) Collision_PrepareTarget(s.b);
  Room_SetCurrent(saved);
  return s;
}

void Move(Swarm& s) {
  for (CInstance* i : s.instances) {
    double x = i->x + i->hspeed, y = i->y + i->vspeed;
    if (x < 0) x += s.side;
    if (x >= s.side) x -= s.side;
    if (y < 0) y += s.side;
    if (y >= s.side) y -= s.side;
    i->xPrevious = i->x;
    i->yPrevious = i->y;
    i->SetPosition(x, y);
  }
}

b2AABB BoxOf(CInstance* i) {
  i->ComputeBoundingBox();
  b2AABB box;
  box.lowerBound.Set(static_cast<float>(i->bboxLeft), static_cast<float>(i->bboxTop));
  box.upperBound.Set(static_cast<float>(i->bboxRight), static_cast<float>(i->bboxBottom));
  return box;
}

// Box2D's tree over a swarm: one proxy per instance, every proxy moved after each step.
struct Box2DSwarm {
  b2DynamicTree tree;
  std::vector<int32> proxies;

  explicit Box2DSwarm(Swarm& s) {
    for (CInstance* i : s.instances)
      proxies.push_back(tree.CreateProxy(BoxOf(i), i));
  }
  void Step(Swarm& s) {
    Move(s);
    for (size_t k = 0; k < s.instances.size(); ++k) {
      CInstance* i = s.instances[k];
      tree.MoveProxy(proxies[k], BoxOf(i),
                     b2Vec2(static_cast<float>(i->hspeed), static_cast<float>(i->vspeed)));
    }
  }
};

bool Overlap(const CInstance* p, const CInstance* q) {
  return p->bboxLeft <= q->bboxRight && q->bboxLeft <= p->bboxRight &&
         p->bboxTop <= q->bboxBottom && q->bboxTop <= p->bboxBottom;
}

void BM_CollisionPass(benchmark::State& state) {
  Swarm& s = Make(static_cast<int32_t>(state.range(0)));
  CRoom* saved = Room_Current();
  Room_SetCurrent(s.room.get());
  CollisionTree_Rebuild(false);
  for (auto _ : state) {
    Move(s);
    Collision_ProcessEvents();
  }
  state.counters["pairs"] = Collision_LastPairCount();
  Room_SetCurrent(saved);
}
BENCHMARK(BM_CollisionPass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same step with Box2D's tree: every proxy moved, every instance of a queried.
void BM_CollisionPassBox2D(benchmark::State& state) {
  Swarm& s = Make(static_cast<int32_t>(state.range(0)));
  Box2DSwarm b2(s);
  const b2DynamicTree& tree = b2.tree;
  struct Collect {
    const b2DynamicTree* tree;
    CInstance* self;
    int32_t b;
    int64_t pairs = 0;
    bool QueryCallback(int32 proxy) {
      auto* other = static_cast<CInstance*>(tree->GetUserData(proxy));
      if (other != self && other->objectIndex == b) ++pairs;
      return true;
    }
  } collect{&tree, nullptr, s.b};
  for (auto _ : state) {
    b2.Step(s);
    collect.pairs = 0;
    for (CInstance* i : s.instances) {
      if (i->objectIndex != s.a) continue;
      collect.self = i;
      tree.Query(&collect, BoxOf(i));
    }
    benchmark::DoNotOptimize(collect.pairs);
  }
  state.counters["pairs"] = static_cast<double>(collect.pairs);
}
BENCHMARK(BM_CollisionPassBox2D)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CollisionPassAllPairs(benchmark::State& state) {
  Swarm& s = Make(static_cast<int32_t>(state.range(0)));
  int64_t pairs = 0;
  for (auto _ : state) {
    Move(s);
    for (CInstance* i : s.instances)
      i->ComputeBoundingBox();
    pairs = 0;
    for (size_t p = 0; p < s.instances.size(); ++p) {
      for (size_t q = p + 1; q < s.instances.size(); ++q) {
        const CInstance* i = s.instances[p];
        const CInstance* j = s.instances[q];
        if (i->objectIndex != j->objectIndex && Overlap(i, j)) ++pairs;
      }
    }
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_CollisionPassAllPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The tree's share of the place_meeting step: every instance moved, then the one refresh that
// the step's first query runs, bringing the 10,000 moved boxes into the tree; apart and in a
// crowd.
void BM_CollisionTreeRefresh(benchmark::State& state) {
  Swarm& s = Make(static_cast<int32_t>(state.range(0)), state.range(2) != 0);
  CRoom* saved = Room_Current();
  Room_SetCurrent(s.room.get());
  CollisionTree_Rebuild(false);
  CollisionTree_SetOneByOneMoves(state.range(1) != 0);
  for (auto _ : state) {
    Move(s);
    CollisionTree_Refresh();
  }
  CollisionTree_SetOneByOneMoves(false);
  state.counters["height"] = CollisionTree_Get()->Height();
  Room_SetCurrent(saved);
}
BENCHMARK(BM_CollisionTreeRefresh)
    ->ArgNames({"n", "oneByOne", "crowd"})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 0, 1})
    ->Unit(benchmark::kMicrosecond);

// place_meeting one pixel to the right, from every instance, against the other object.
void BM_PlaceMeeting(benchmark::State& state) {
  Swarm& s = Make(static_cast<int32_t>(state.range(0)));
  CRoom* saved = Room_Current();
  Room_SetCurrent(s.room.get());
  CollisionTree_Rebuild(false);
  int64_t met = 0;
  for (auto _ : state) {
    Move(s);
    met = 0;
    for (CInstance* i : s.instances) {
      const int32_t other = i->objectIndex == s.a ? s.b : s.a;
      met += Collision_PlaceMeeting(i, nullptr, other, static_cast<float>(i->x + 1),
                                    static_cast<float>(i->y))
                 ? 1
                 : 0;
    }
    benchmark::DoNotOptimize(met);
  }
  state.counters["met"] = static_cast<double>(met);
  Room_SetCurrent(saved);
}
BENCHMARK(BM_PlaceMeeting)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The queries of the sprite frame's Step: place_meeting at each instance's next place against
// its own object, in a crowd, over a tree already refreshed (the moves and the refresh are not
// timed).
void BM_PlaceMeetingCrowd(benchmark::State& state) {
  Swarm& s = Make(static_cast<int32_t>(state.range(0)), true);
  CRoom* saved = Room_Current();
  Room_SetCurrent(s.room.get());
  CollisionTree_Rebuild(false);
  int64_t met = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Move(s);
    CollisionTree_Refresh();
    state.ResumeTiming();
    met = 0;
    for (CInstance* i : s.instances) {
      met += Collision_PlaceMeeting(i, nullptr, s.a, static_cast<float>(i->x + i->hspeed),
                                    static_cast<float>(i->y + i->vspeed))
                 ? 1
                 : 0;
    }
    benchmark::DoNotOptimize(met);
  }
  state.counters["met"] = static_cast<double>(met);
  Room_SetCurrent(saved);
}
BENCHMARK(BM_PlaceMeetingCrowd)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlaceMeetingBox2D(benchmark::State& state) {
  Swarm& s = Make(static_cast<int32_t>(state.range(0)));
  Box2DSwarm b2(s);
  const b2DynamicTree& tree = b2.tree;
  struct First {
    const b2DynamicTree* tree;
    CInstance* self;
    int32_t other;
    bool met = false;
    bool QueryCallback(int32 proxy) {
      auto* i = static_cast<CInstance*>(tree->GetUserData(proxy));
      met = i != self && i->objectIndex == other;
      return !met;
    }
  } first{&tree, nullptr, 0};
  int64_t met = 0;
  for (auto _ : state) {
    b2.Step(s);
    met = 0;
    for (CInstance* i : s.instances) {
      b2AABB box = BoxOf(i);
      box.lowerBound.x += 1;
      box.upperBound.x += 1;
      first.self = i;
      first.other = i->objectIndex == s.a ? s.b : s.a;
      first.met = false;
      tree.Query(&first, box);
      met += first.met ? 1 : 0;
    }
    benchmark::DoNotOptimize(met);
  }
  state.counters["met"] = static_cast<double>(met);
}
BENCHMARK(BM_PlaceMeetingBox2D)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlaceMeetingAllPairs(benchmark::State& state) {
  Swarm& s = Make(static_cast<int32_t>(state.range(0)));
  int64_t met = 0;
  for (auto _ : state) {
    Move(s);
    for (CInstance* i : s.instances)
      i->ComputeBoundingBox();
    met = 0;
    for (CInstance* i : s.instances) {
      const int32_t other = i->objectIndex == s.a ? s.b : s.a;
      for (CInstance* j : s.instances) {
        if (j->objectIndex != other) continue;
        if (i->bboxLeft + 1 <= j->bboxRight && j->bboxLeft <= i->bboxRight + 1 &&
            i->bboxTop <= j->bboxBottom && j->bboxTop <= i->bboxBottom) {
          ++met;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(met);
  }
  state.counters["met"] = static_cast<double>(met);
}
BENCHMARK(BM_PlaceMeetingAllPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
