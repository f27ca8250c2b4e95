// Instance life cycle per frame: 10,000 instances made at a depth (an empty Create event each),
// destroyed, purged and collected, against a plain C++ loop that allocates records of the same
// size, links them into a depth-sorted intrusive list and frees them.
#include <benchmark/benchmark.h>

#include "event_module.h"
#include "host/events.h"
#include "host/instance_commands.h"
#include "room/object.h"
#include "runtime/gc.h"
#include "runtime/object.h"

namespace {

using namespace benchevents;

constexpr int kMade = 10000;

// The benchmark's own room and object, with the root container as the collector's root.
struct CreateWorld {
  CRoom room;
  int32_t object = -1;
};

CreateWorld& Create() {
  return OwnWorld<CreateWorld>([] {
    MakeWorld();
    auto* w = new CreateWorld;
    w->object = Object_Add("bench_create", -1);
    Object_Get(w->object)->AddEvent(EVENT_CREATE, 0, CODE_bench_step);
    ObjectLists_Rebuild();
    GC_CreateRootContainer();
    GC_SetBackgroundFreeRequest(false);
    GC_SetCallbackRootsSource([](KZObjectBase** out, int32_t) {
      out[0] = GC_GetRootContainer();
      return 1;
    });
    return w;
  });
}

void BM_InstanceCreateDestroyPurge(benchmark::State& state) {
  CreateWorld& w = Create();
  CRoom* saved = Room_Current();
  Room_SetCurrent(&w.room);
  for (auto _ : state) {
    for (int i = 0; i < kMade; ++i)
      Command_InstanceCreateDepth(w.object, i % 640, i % 480, 0);
    for (CInstance* i = w.room.activeFirst; i != nullptr; i = i->roomNext)
      Command_InstanceDestroy(i);
    w.room.RemoveDestroyedInstances();
    GC_Collect(0, 0, true);
  }
  Room_SetCurrent(saved);
  state.SetItemsProcessed(state.iterations() * kMade);
  // Objects still in the collector's table: the frames left nothing behind when this stays low.
  state.counters["live_objects"] = GC_GetObjectTable().liveCount;
}
BENCHMARK(BM_InstanceCreateDestroyPurge)->Unit(benchmark::kMillisecond);

// A record as large as an instance, on an intrusive list kept in depth order the same way.
struct PlainRecord {
  PlainRecord* prev = nullptr;
  PlainRecord* next = nullptr;
  float depth = 0;
  char rest[sizeof(CInstance) - 2 * sizeof(void*) - sizeof(float)];
};

void BM_PlainRecordsCreateFree(benchmark::State& state) {
  for (auto _ : state) {
    PlainRecord* first = nullptr;
    PlainRecord* last = nullptr;
    for (int i = 0; i < kMade; ++i) {
      auto* r = new PlainRecord;
      benchmark::DoNotOptimize(r);
      PlainRecord* after = last;
      while (after != nullptr && after->depth > r->depth)
        after = after->prev;
      r->prev = after;
      r->next = after != nullptr ? after->next : first;
      if (r->next != nullptr)
        r->next->prev = r;
      else
        last = r;
      if (after != nullptr)
        after->next = r;
      else
        first = r;
    }
    while (first != nullptr) {
      PlainRecord* next = first->next;
      delete first;
      first = next;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMade);
}
BENCHMARK(BM_PlainRecordsCreateFree)->Unit(benchmark::kMillisecond);

}  // namespace
