// The value operators and RValue_Compare on mixed kinds, each beside the plain
// C++ operation on the same numbers or texts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "runtime/compare.h"
#include "runtime/math.h"
#include "runtime/ops.h"

namespace {

void Init() {
  static bool done = [] {
    MemoryManager_Init();
    RefCount_CreateLock();
    return true;
  }();
  (void)done;
}

RValue MakeReal(double d) {
  RValue v;
  v.kind = VALUE_REAL;
  v.real = d;
  return v;
}
RValue MakeInt32(int32_t i) {
  RValue v;
  v.kind = VALUE_INT32;
  v.v32 = i;
  return v;
}

constexpr int kValues = 1024;

void BM_AddRealReal(benchmark::State& state) {
  Init();
  std::vector<RValue> xs;
  for (int i = 0; i < kValues; ++i)
    xs.push_back(MakeReal(i * 0.5));
  RValue sum = MakeReal(0);
  for (auto _ : state) {
    for (const RValue& x : xs)
      sum += x;
    benchmark::DoNotOptimize(sum.real);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_AddRealReal);

void BM_AddInt32Mixed(benchmark::State& state) {
  Init();
  std::vector<RValue> xs;
  for (int i = 0; i < kValues; ++i)
    xs.push_back(i % 2 ? MakeInt32(i) : MakeReal(i));
  for (auto _ : state) {
    RValue acc = MakeInt32(0);
    for (const RValue& x : xs) {
      acc = acc + x;  // binary form: copy, +=, copy out
      acc *= MakeReal(0.5);
    }
    benchmark::DoNotOptimize(acc.real);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_AddInt32Mixed);

void BM_Baseline_DoubleAdd(benchmark::State& state) {
  std::vector<double> xs;
  for (int i = 0; i < kValues; ++i)
    xs.push_back(i * 0.5);
  double sum = 0;
  for (auto _ : state) {
    for (double x : xs) {
      sum += x;
      benchmark::DoNotOptimize(sum);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Baseline_DoubleAdd);

void BM_CompareRealReal(benchmark::State& state) {
  Init();
  std::vector<RValue> xs;
  for (int i = 0; i < kValues; ++i)
    xs.push_back(MakeReal(i % 7));
  RValue pivot = MakeReal(3);
  for (auto _ : state) {
    int32_t total = 0;
    for (const RValue& x : xs)
      total += RValue_Compare(&x, &pivot, Math_GetEpsilon(), false);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_CompareRealReal);

void BM_CompareInt32Real(benchmark::State& state) {
  Init();
  std::vector<RValue> xs;
  for (int i = 0; i < kValues; ++i)
    xs.push_back(MakeInt32(i % 7));
  RValue pivot = MakeReal(3);
  for (auto _ : state) {
    int32_t total = 0;
    for (const RValue& x : xs)
      total += RValue_Compare(&x, &pivot, Math_GetEpsilon(), true);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_CompareInt32Real);

void BM_CompareLessThanInt(benchmark::State& state) {
  Init();
  std::vector<RValue> xs;
  for (int i = 0; i < kValues; ++i)
    xs.push_back(i % 2 ? MakeInt32(i % 7) : MakeReal(i % 7));
  for (auto _ : state) {
    int32_t total = 0;
    for (const RValue& x : xs)
      total += x < 3;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_CompareLessThanInt);

void BM_Baseline_DoubleCompare(benchmark::State& state) {
  std::vector<double> xs;
  for (int i = 0; i < kValues; ++i)
    xs.push_back(i % 7);
  volatile double eps = MATH_DEFAULT_EPSILON;
  for (auto _ : state) {
    int32_t total = 0;
    for (double x : xs) {
      double d = x - 3;
      total += (d < 0 ? -d : d) <= eps ? 0 : (d > 0 ? 1 : -1);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Baseline_DoubleCompare);

void BM_CompareStrings(benchmark::State& state) {
  Init();
  std::vector<RValue> xs;
  for (int i = 0; i < kValues; ++i) {
    RValue v;
    std::string text = "player_name_" + std::to_string(i % 13);
    RValue_MakeString(v, text.c_str());
    xs.push_back(v);
  }
  RValue pivot;
  RValue_MakeString(pivot, "player_name_6");
  for (auto _ : state) {
    int32_t total = 0;
    for (const RValue& x : xs)
      total += RValue_Compare(&x, &pivot, Math_GetEpsilon(), false);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_CompareStrings);

void BM_Baseline_Strcmp(benchmark::State& state) {
  std::vector<std::string> xs;
  for (int i = 0; i < kValues; ++i)
    xs.push_back("player_name_" + std::to_string(i % 13));
  std::string pivot = "player_name_6";
  for (auto _ : state) {
    int32_t total = 0;
    for (const std::string& x : xs)
      total += strcmp(x.c_str(), pivot.c_str()) < 0 ? -1 : 1;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Baseline_Strcmp);

void BM_ConcatStrings(benchmark::State& state) {
  Init();
  RValue a;
  RValue_MakeString(a, "score: ");
  RValue b;
  RValue_MakeString(b, "12345");
  for (auto _ : state) {
    RValue c = a + b;
    benchmark::DoNotOptimize(c.str);
  }
}
BENCHMARK(BM_ConcatStrings);

void BM_Baseline_StdStringConcat(benchmark::State& state) {
  std::string a = "score: ", b = "12345";
  for (auto _ : state) {
    std::string c = a + b;
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(BM_Baseline_StdStringConcat);

}  // namespace
