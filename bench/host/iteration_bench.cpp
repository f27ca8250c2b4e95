// Instance iteration: 10,000 instances of 20 objects (a root, 9 children, 10 grandchildren, made
// in turn) walked through the object iterator, as a with statement over the root collects and
// runs them and as instance_number counts them, against a plain C++ loop over a std::vector of
// the same instance pointers with the same live test.
#include <benchmark/benchmark.h>

#include <vector>

#include "event_module.h"
#include "host/instance_commands.h"
#include "room/instance_lists.h"
#include "room/object.h"

namespace {

constexpr int kObjects = 20;
constexpr int kInstances = 10000;

struct IterationWorld {
  CRoom room;
  int32_t root = -1;
  std::vector<CInstance*> instances;
};

IterationWorld& World() {
  return benchevents::OwnWorld<IterationWorld>([] {
    benchevents::MakeWorld();  // the runtime and the collector, as the other host benchmarks
    auto* w = new IterationWorld;
    std::vector<int32_t> objects;
    w->root = Object_Add("iter_root", -1);
    objects.push_back(w->root);
    for (int k = 1; k < kObjects; ++k) {
      const int32_t parent = k < 10 ? w->root : objects[static_cast<size_t>(k - 9)];
      objects.push_back(Object_Add("iter_object", parent));
    }
    CRoom* saved = Room_Current();
    Room_SetCurrent(&w->room);
    for (int i = 0; i < kInstances; ++i)
      w->instances.push_back(Instance_Create(i % 640, i % 480, objects[i % kObjects]));
    Room_SetCurrent(saved);
    return w;
  });
}

// Switches to the world's room for one benchmark.
struct InRoom {
  explicit InRoom(CRoom& room) : saved(Room_Current()) { Room_SetCurrent(&room); }
  ~InRoom() { Room_SetCurrent(saved); }
  CRoom* saved;
};

// What the with statement does with an object target: collect the live instances once each,
// then run the body (here a read of x) for each.
void BM_WithOverObjectWithDescendants(benchmark::State& state) {
  IterationWorld& w = World();
  InRoom in(w.room);
  for (auto _ : state) {
    std::vector<CInstance*> collected;
    collected.reserve(static_cast<size_t>(Object_Get(w.root)->familyCount));
    Instance_ForEachLive(w.root, nullptr, nullptr, [&collected](CInstance* i) {
      collected.push_back(i);
      return true;
    });
    double sum = 0;
    for (CInstance* i : collected)
      sum += i->x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_WithOverObjectWithDescendants);

void BM_InstanceNumberOfObjectWithDescendants(benchmark::State& state) {
  IterationWorld& w = World();
  InRoom in(w.room);
  for (auto _ : state) {
    int32_t n = Command_InstanceNumber(nullptr, nullptr, w.root);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_InstanceNumberOfObjectWithDescendants);

// The reference: the same pointers in a vector, the same live test, the same read.
void BM_PlainVectorLoop(benchmark::State& state) {
  IterationWorld& w = World();
  const std::vector<CInstance*> pointers = w.instances;
  for (auto _ : state) {
    double sum = 0;
    int32_t n = 0;
    for (CInstance* i : pointers) {
      if ((i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) != 0) continue;
      sum += i->x;
      ++n;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PlainVectorLoop);

}  // namespace
