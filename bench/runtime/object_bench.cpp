// Object model costs: struct member reads and writes by id, array element reads and writes
// through the copy-on-write checks, and the pause of one incremental collector slice over
// large live heaps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

#include "bench_support.h"

namespace {

double ThreadCpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

using benchsupport::CleanEnd;
using benchsupport::CleanStart;

// A struct with eight members; reads the fifth by id through the lookup compiled code uses.
void BM_StructMemberReadById(benchmark::State& state) {
  CleanStart();
  KZObjectBase* object = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  int32_t ids[8];
  for (int i = 0; i < 8; ++i) {
    char name[8];
    snprintf(name, sizeof name, "m%d", i);
    ids[i] = Variable_FindOrAddSlotId(name);
    object->AddMemberReal(name, i, 0);
  }
  double sum = 0;
  for (auto _ : state) {
    sum += object->FindOrCreateVariable(ids[4])->real;
    benchmark::DoNotOptimize(sum);
  }
  CleanEnd();
}
BENCHMARK(BM_StructMemberReadById);

void BM_StructMemberWriteById(benchmark::State& state) {
  CleanStart();
  KZObjectBase* object = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  int32_t id = Variable_FindOrAddSlotId("hp");
  RValue value;
  value.kind = VALUE_REAL;
  double n = 0;
  for (auto _ : state) {
    value.real = ++n;
    Variable_WriteSlot(object->FindOrCreateVariableCopyProto(id), &value, object, ARRAY_INDEX_NONE);
  }
  CleanEnd();
}
BENCHMARK(BM_StructMemberWriteById);

void BM_ArrayElementRead(benchmark::State& state) {
  CleanStart();
  RValue slot;
  RValue_SetNewArray(slot, 64);
  RValue out;
  int32_t i = 0;
  for (auto _ : state) {
    Variable_ReadSlot(&out, &slot, nullptr, i, false, false);
    i = (i + 1) & 63;
    benchmark::DoNotOptimize(out.real);
  }
  slot.Free();
  CleanEnd();
}
BENCHMARK(BM_ArrayElementRead);

// Element writes by the array's owner (the in-place path, stamps compared each time).
void BM_ArrayElementWriteOwned(benchmark::State& state) {
  CleanStart();
  Array_SetOwnerStamp(0x1234);
  RValue slot;
  RValue_SetNewArray(slot, 64);
  RValue shared = slot;  // held twice: only the stamp keeps the write in place
  RValue value;
  value.kind = VALUE_REAL;
  int32_t i = 0;
  for (auto _ : state) {
    value.real = i;
    Variable_WriteSlot(&slot, &value, nullptr, i);
    i = (i + 1) & 63;
  }
  shared.Free();
  slot.Free();
  CleanEnd();
}
BENCHMARK(BM_ArrayElementWriteOwned);

// Compiled code's a[i] = v: element address for write, then the store.
void BM_ArrayElementForWrite(benchmark::State& state) {
  CleanStart();
  RValue slot;
  RValue_SetNewArray(slot, 64);
  int32_t i = 0;
  for (auto _ : state) {
    RValue* element = Array_GetElementForWrite(&slot, i);
    element->real = i;
    i = (i + 1) & 63;
  }
  slot.Free();
  CleanEnd();
}
BENCHMARK(BM_ArrayElementForWrite);

// One incremental slice over a live heap of N objects: an array of 1000 arrays, each holding
// structs. Before each slice the mutator replaces C structs picked at random by new ones, as a
// game's objects die and are made anywhere in the heap (the dead ones leave holes that the
// compaction closes). Every measured collection takes generations 0 to 3, or with G = 2 every
// second one takes 0 to 2: its roots are then generation 2's remembered set, which the churn
// fills with tens of thousands of the new structs as the sets move up with their generations.
// Reports the mark slices' mean and worst pause, the final slice (the one that ends a
// collection), and every slice's percentiles and worst (thread CPU time, which preemption on a
// busy machine does not stretch, and wall time).
void BM_IncrementalSlicePause(benchmark::State& state) {
  CleanStart();
  const int64_t total = state.range(0);
  const int64_t churn = state.range(1);
  const int32_t second = static_cast<int32_t>(state.range(2));
  GC_SetBackgroundFreeRequest(false);
  GC_SetNewObjectGeneration(4);
  KZObjectBase* global = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  GCObjectContainer* container = GC_CreateRootContainer();
  global->AddMemberObject("ObjectContainer", container, 0);
  GCObjectSet_Add(GC_GetGeneration(4), global);
  GC_SetNewObjectGeneration(0);
  KZObjectBase* root = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  GC_AddRoot(root);
  const int32_t groups = 1000;
  const int32_t perGroup = static_cast<int32_t>(total / groups);
  RValue outer;
  RValue_SetNewArray(outer, groups);
  for (int32_t g = 0; g < groups; ++g) {
    RValue inner;
    RValue_SetNewArray(inner, perGroup);
    for (int32_t i = 0; i < perGroup; ++i) {
      KZObjectBase* leaf = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
      inner.arr->items[i].kind = VALUE_OBJECT;
      inner.arr->items[i].obj = leaf;
    }
    GC_StoreValue(outer.arr, &outer.arr->items[g], inner);
  }
  root->AddMemberValue("heap", outer, 0);
  RefDynamicArrayOfRValue* heap = outer.arr;  // kept alive by the root
  outer.Free();
  uint32_t pick = 12345;  // a fixed sequence of replaced structs
  auto replace = [&]() {
    for (int64_t c = 0; c < churn; ++c) {
      pick = pick * 1664525u + 1013904223u;
      RefDynamicArrayOfRValue* group = heap->items[(pick >> 8) % groups].arr;
      pick = pick * 1664525u + 1013904223u;
      RValue leaf;
      leaf.kind = VALUE_OBJECT;
      leaf.obj = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
      GC_StoreValue(group, &group->items[(pick >> 8) % static_cast<uint32_t>(perGroup)], leaf);
    }
  };

  // Warm-up: the first collections promote the heap and the mark rate, which follows the
  // growth of the live count, settles back after the one-frame build of the heap.
  for (int i = 0; i < 700; ++i) {
    replace();
    GC_FrameStep(-1);
  }
  while (GC_IsCollecting())
    GC_FrameStep(-1);

  // Each measured collection marks the whole heap (generations 0 to 3, or 0 to 2 where all of
  // it lies) incrementally.
  std::vector<double> markPauses;   // wall time of slices that ended mid-mark
  std::vector<double> markCpu;      // thread CPU time of the same slices (no preemption)
  std::vector<double> finalPauses;  // slices that finished a collection (sweep included)
  std::vector<double> finalCpu;     // thread CPU time of the same slices
  std::vector<double> allCpu, allWall;  // every slice
  int32_t collections = 0;
  for (auto _ : state) {
    state.PauseTiming();
    replace();
    state.ResumeTiming();
    bool resuming = GC_IsCollecting();
    double cpuStart = ThreadCpuMicros();
    auto start = std::chrono::steady_clock::now();
    if (resuming) {
      GC_FrameStep(-1);
    } else {
      GC_Collect(++collections % 2 == 0 ? second : 3, 0, false);
    }
    double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    double cpu = ThreadCpuMicros() - cpuStart;
    allCpu.push_back(cpu);
    allWall.push_back(us);
    if (GC_IsCollecting()) {
      markPauses.push_back(us);
      markCpu.push_back(cpu);
    } else {
      finalPauses.push_back(us);
      finalCpu.push_back(cpu);
    }
  }
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
      s += x;
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
  };
  auto percentile = [](std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
  };
  state.counters["live_objects"] = static_cast<double>(GC_GetObjectTable().liveCount);
  state.counters["mark_wall_us_p50"] = percentile(markPauses, 0.5);
  state.counters["mark_wall_us_p99"] = percentile(markPauses, 0.99);
  state.counters["mark_cpu_us_mean"] = mean(markCpu);
  state.counters["mark_cpu_us_p99"] = percentile(markCpu, 0.99);
  state.counters["mark_cpu_us_max"] = percentile(markCpu, 1.0);
  state.counters["final_slice_us_mean"] = mean(finalPauses);
  state.counters["final_slice_cpu_us_p50"] = percentile(finalCpu, 0.5);
  state.counters["final_slice_cpu_us_max"] = percentile(finalCpu, 1.0);
  state.counters["final_slice_wall_us_max"] = percentile(finalPauses, 1.0);
  // Every slice, the collection's last included: the pause budget is 100 microseconds.
  state.counters["slice_cpu_us_p50"] = percentile(allCpu, 0.5);
  state.counters["slice_cpu_us_p99"] = percentile(allCpu, 0.99);
  state.counters["slice_cpu_us_max"] = percentile(allCpu, 1.0);
  state.counters["slice_wall_us_p50"] = percentile(allWall, 0.5);
  state.counters["slice_wall_us_p99"] = percentile(allWall, 0.99);
  state.counters["slice_wall_us_max"] = percentile(allWall, 1.0);
  state.counters["slices_per_collection"] =
      finalPauses.empty() ? 0.0
                          : static_cast<double>(markPauses.size() + finalPauses.size()) /
                                static_cast<double>(finalPauses.size());
  CleanEnd();
}
BENCHMARK(BM_IncrementalSlicePause)
    ->Args({100000, 0, 3})
    ->Args({1000000, 0, 3})
    ->Args({1000000, 10, 3})
    ->Args({1000000, 10, 2})
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
