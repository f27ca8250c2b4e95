// ds_map and ds_list against std::unordered_map and std::vector: set, find and delete on maps
// (number and text keys), add, find and sort on lists.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "data/ds.h"

namespace {

RValue Real(double d) {
  RValue v;
  v.kind = VALUE_REAL;
  v.real = d;
  return v;
}

RValue Str(const std::string& s) {
  RValue v;
  RValue_MakeString(v, s.c_str());
  return v;
}

void Setup() {
  MemoryManager_Init();
  RefCount_CreateLock();
}

std::vector<double> Numbers(int64_t n) {
  std::vector<double> keys(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    keys[i] = static_cast<double>((i * 7919) % 1000003) + 0.5;
  return keys;
}

std::vector<std::string> Names(int64_t n) {
  std::vector<std::string> names;
  for (int64_t i = 0; i < n; ++i)
    names.push_back("key_" + std::to_string(i * 7919));
  return names;
}

// ---------------------------------------------------------------------------
// Maps

void BM_DsMap_SetFindDeleteReal(benchmark::State& state) {
  Setup();
  std::vector<RValue> keys;
  for (double d : Numbers(state.range(0)))
    keys.push_back(Real(d));
  RValue one = Real(1);
  for (auto _ : state) {
    CDS_Map map;
    for (const RValue& k : keys)
      map.Set(k, one, nullptr);
    for (const RValue& k : keys)
      benchmark::DoNotOptimize(map.Find(k));
    for (const RValue& k : keys)
      map.Delete(k);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}

void BM_StdMap_SetFindDeleteReal(benchmark::State& state) {
  std::vector<double> keys = Numbers(state.range(0));
  for (auto _ : state) {
    std::unordered_map<double, double> map;
    for (double k : keys)
      map[k] = 1;
    for (double k : keys)
      benchmark::DoNotOptimize(map.find(k));
    for (double k : keys)
      map.erase(k);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}

void BM_DsMap_SetFindDeleteText(benchmark::State& state) {
  Setup();
  std::vector<RValue> keys;
  for (const std::string& s : Names(state.range(0)))
    keys.push_back(Str(s));
  RValue one = Real(1);
  for (auto _ : state) {
    CDS_Map map;
    for (const RValue& k : keys)
      map.Set(k, one, nullptr);
    for (const RValue& k : keys)
      benchmark::DoNotOptimize(map.Find(k));
    for (const RValue& k : keys)
      map.Delete(k);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}

void BM_StdMap_SetFindDeleteText(benchmark::State& state) {
  std::vector<std::string> keys = Names(state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::string, double> map;
    for (const std::string& k : keys)
      map[k] = 1;
    for (const std::string& k : keys)
      benchmark::DoNotOptimize(map.find(k));
    for (const std::string& k : keys)
      map.erase(k);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}

// ---------------------------------------------------------------------------
// Lists

void BM_DsList_Add(benchmark::State& state) {
  Setup();
  std::vector<double> values = Numbers(state.range(0));
  for (auto _ : state) {
    CDS_List list;
    for (double d : values)
      list.Add(Real(d));
    benchmark::DoNotOptimize(list.entries);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdVector_Add(benchmark::State& state) {
  std::vector<double> values = Numbers(state.range(0));
  for (auto _ : state) {
    std::vector<double> list;
    for (double d : values)
      list.push_back(d);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Finds of 64 values spread over the list (linear scans, as both containers do).
void BM_DsList_Find(benchmark::State& state) {
  Setup();
  std::vector<double> values = Numbers(state.range(0));
  CDS_List list;
  for (double d : values)
    list.Add(Real(d));
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i)
      benchmark::DoNotOptimize(list.FindIndex(Real(values[values.size() * i / 64])));
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

void BM_StdVector_Find(benchmark::State& state) {
  std::vector<double> values = Numbers(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      double want = values[values.size() * i / 64];
      benchmark::DoNotOptimize(std::find_if(values.begin(), values.end(), [want](double v) {
        return v - want <= 1e-8 && want - v <= 1e-8;
      }));
    }
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

void BM_DsList_Sort(benchmark::State& state) {
  Setup();
  std::vector<double> values = Numbers(state.range(0));
  CDS_List list;
  for (double d : values)
    list.Add(Real(d));
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < values.size(); ++i)
      list.entries[i].real = values[i];
    state.ResumeTiming();
    list.Sort(true);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdVector_Sort(benchmark::State& state) {
  std::vector<double> values = Numbers(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> list = values;
    state.ResumeTiming();
    std::sort(list.begin(), list.end());
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DsMap_SetFindDeleteReal)->Arg(1000)->Arg(10000);
BENCHMARK(BM_StdMap_SetFindDeleteReal)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DsMap_SetFindDeleteText)->Arg(1000)->Arg(10000);
BENCHMARK(BM_StdMap_SetFindDeleteText)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DsList_Add)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdVector_Add)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DsList_Find)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdVector_Find)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DsList_Sort)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdVector_Sort)->Arg(1000)->Arg(100000);
