// The delivery pass: 10,000 posted maps delivered in one pass (through the event performer, in
// the benchmark world whose objects have no asynchronous events), against creating and
// destroying the same maps without delivery.
#include <benchmark/benchmark.h>

#include "data/async_events.h"
#include "data/ds.h"
#include "event_module.h"
#include "host/frame_events.h"

namespace {

constexpr int kMaps = 10000;

int32_t EventMap(int32_t n) {
  const DsMapPair pairs[] = {{"id", double(n), nullptr}, {"type", 1.0, nullptr}};
  return DsMap_CreateFromPairs(2, pairs);
}

void PostAll() {
  for (int n = 0; n < kMaps; ++n)
    AsyncEvent_PostMap(EventMap(n), kAsyncKindNetworking);
}

void BM_PostAndDeliver(benchmark::State& state) {
  benchevents::SetUp();
  AsyncEvent_Hooks().performEvent = Perform_AsyncEvent;
  for (auto _ : state) {
    PostAll();
    Run_ProcessAsyncEvents();
  }
  state.SetItemsProcessed(state.iterations() * kMaps);
}
BENCHMARK(BM_PostAndDeliver);

void BM_DeliverOnly(benchmark::State& state) {
  benchevents::SetUp();
  AsyncEvent_Hooks().performEvent = Perform_AsyncEvent;
  for (auto _ : state) {
    state.PauseTiming();
    PostAll();
    state.ResumeTiming();
    Run_ProcessAsyncEvents();
  }
  state.SetItemsProcessed(state.iterations() * kMaps);
}
BENCHMARK(BM_DeliverOnly);

void BM_CreateAndDestroyMaps(benchmark::State& state) {
  benchevents::SetUp();
  std::vector<int32_t> maps(kMaps);
  for (auto _ : state) {
    for (int n = 0; n < kMaps; ++n)
      maps[size_t(n)] = EventMap(n);
    for (int32_t map : maps)
      DsMap_DestroyHandle(map);
  }
  state.SetItemsProcessed(state.iterations() * kMaps);
}
BENCHMARK(BM_CreateAndDestroyMaps);

}  // namespace
