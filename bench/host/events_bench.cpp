// Dispatch cost: the Step event performed on 10,000 instances of 20 objects with empty compiled
// events, through Event_PerformAll and through the per-object pass, against a plain loop calling
// the same compiled functions over a vector of the same instances.
#include <benchmark/benchmark.h>

#include "event_module.h"
#include "host/events.h"
#include "host/frame_events.h"
#include "room/object.h"

namespace {

using namespace benchevents;

void BM_PerformAllStep(benchmark::State& state) {
  SetUp();
  for (auto _ : state)
    Event_PerformAll(EVENT_STEP, EVENT_STEP_NORMAL);
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PerformAllStep);

void BM_StepPass(benchmark::State& state) {
  SetUp();
  for (auto _ : state)
    Run_StepEvents(EVENT_STEP_NORMAL);
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_StepPass);

void BM_PlainLoopStep(benchmark::State& state) {
  World& world = SetUp();
  for (auto _ : state) {
    for (CInstance* i : world.instances) {
      RValue result;
      bench_step(i, i, &result, 0, nullptr);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PlainLoopStep);

}  // namespace
