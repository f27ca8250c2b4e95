// Dispatch cost: the Step event performed on 10,000 instances of 20 objects with empty compiled
// events, through Event_PerformAll and through the per-object pass, against a plain loop calling
// the same compiled functions (through a pointer, never inlined) over a vector of the same
// instances.
#include <benchmark/benchmark.h>

#include "event_module.h"
#include "host/events.h"
#include "host/frame_events.h"
#include "host/main_loop.h"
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

// The baseline calls the event through a pointer the compiler cannot see through, as the
// dispatch does: an empty event inlined here would leave nothing to compare the dispatch with.
void BM_PlainLoopStep(benchmark::State& state) {
  World& world = SetUp();
  CompiledFunction step = bench_step;
  benchmark::DoNotOptimize(step);
  for (auto _ : state) {
    for (CInstance* i : world.instances) {
      RValue result;
      step(i, i, &result, 0, nullptr);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PlainLoopStep);

}  // namespace

namespace {

using namespace benchevents;

void ArmAlarms(World& world) {
  for (CInstance* i : world.instances)
    i->alarm[0] = 1;
}

// One game step (no graphics, input or audio behind the seams): Begin Step, Alarm 0, Step and
// End Step on every instance, with the image advance, motion and the other passes around them.
void BM_GameStep(benchmark::State& state) {
  World& world = SetUp();
  for (auto _ : state) {
    ArmAlarms(world);
    MainLoop_GameStep();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_GameStep);

void BM_PlainLoopGameStep(benchmark::State& state) {
  World& world = SetUp();
  CompiledFunction order[] = {bench_begin_step, bench_alarm_0, bench_step, bench_end_step};
  benchmark::DoNotOptimize(order);  // called through pointers, never inlined
  for (auto _ : state) {
    ArmAlarms(world);
    for (CompiledFunction f : order) {
      for (CInstance* i : world.instances) {
        RValue result;
        f(i, i, &result, 0, nullptr);
        benchmark::DoNotOptimize(result);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PlainLoopGameStep);

}  // namespace
