// CHashMap against std::unordered_map: insertion and lookup, integer and text keys.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/hashmap.h"

namespace {

using IntMap = CHashMap<int32_t, IntKeyPolicy>;
using TextMap = CHashMap<int32_t, StringKeyPolicy>;

// Scattered integer keys (ids are not always dense).
std::vector<int32_t> IntKeys(int64_t n) {
  std::vector<int32_t> keys(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    keys[i] = static_cast<int32_t>(uint32_t(i) * 2654435761u);
  return keys;
}

// Name-like texts; `Texts` keeps them alive for the whole benchmark.
struct Texts {
  explicit Texts(int64_t n) {
    for (int64_t i = 0; i < n; ++i)
      stored.push_back("variable_name_" + std::to_string(i * 7919));
    probe = stored;  // lookups use other copies, so the characters are compared
  }
  std::vector<std::string> stored, probe;
};

void BM_CHashMap_InsertInt(benchmark::State& state) {
  const auto keys = IntKeys(state.range(0));
  for (auto _ : state) {
    IntMap map;
    CHashMap_Init(&map);
    for (int32_t k : keys)
      CHashMap_InsertIntKey(&map, k, k);
    benchmark::DoNotOptimize(map.entries);
    CHashMap_Free(&map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Unordered_InsertInt(benchmark::State& state) {
  const auto keys = IntKeys(state.range(0));
  for (auto _ : state) {
    std::unordered_map<int32_t, int32_t> map;
    for (int32_t k : keys)
      map[k] = k;
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CHashMap_FindInt(benchmark::State& state) {
  const auto keys = IntKeys(state.range(0));
  IntMap map;
  CHashMap_Init(&map);
  for (int32_t k : keys)
    CHashMap_InsertIntKey(&map, k, k);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t k : keys)
      sum += map.entries[CHashMap_FindIntKey(&map, k)].value;
    benchmark::DoNotOptimize(sum);
  }
  CHashMap_Free(&map);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Unordered_FindInt(benchmark::State& state) {
  const auto keys = IntKeys(state.range(0));
  std::unordered_map<int32_t, int32_t> map;
  for (int32_t k : keys)
    map[k] = k;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t k : keys)
      sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CHashMap_InsertText(benchmark::State& state) {
  const Texts texts(state.range(0));
  for (auto _ : state) {
    TextMap map;
    CHashMap_Init(&map);
    int32_t v = 0;
    for (const std::string& s : texts.stored)
      CHashMap_InsertStringKey(&map, s.c_str(), v++);
    benchmark::DoNotOptimize(map.entries);
    CHashMap_Free(&map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Unordered_InsertText(benchmark::State& state) {
  const Texts texts(state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::string_view, int32_t> map;
    int32_t v = 0;
    for (const std::string& s : texts.stored)
      map[s] = v++;
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CHashMap_FindText(benchmark::State& state) {
  const Texts texts(state.range(0));
  TextMap map;
  CHashMap_Init(&map);
  int32_t v = 0;
  for (const std::string& s : texts.stored)
    CHashMap_InsertStringKey(&map, s.c_str(), v++);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string& s : texts.probe) {
      sum += map.entries[CHashMap_FindStringKey(&map, s.c_str())].value;
    }
    benchmark::DoNotOptimize(sum);
  }
  CHashMap_Free(&map);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Unordered_FindText(benchmark::State& state) {
  const Texts texts(state.range(0));
  std::unordered_map<std::string_view, int32_t> map;
  int32_t v = 0;
  for (const std::string& s : texts.stored)
    map[s] = v++;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string& s : texts.probe)
      sum += map.find(s)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define HASHMAP_SIZES Arg(100)->Arg(1000000)->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_CHashMap_InsertInt)->HASHMAP_SIZES;
BENCHMARK(BM_Unordered_InsertInt)->HASHMAP_SIZES;
BENCHMARK(BM_CHashMap_FindInt)->HASHMAP_SIZES;
BENCHMARK(BM_Unordered_FindInt)->HASHMAP_SIZES;
BENCHMARK(BM_CHashMap_InsertText)->HASHMAP_SIZES;
BENCHMARK(BM_Unordered_InsertText)->HASHMAP_SIZES;
BENCHMARK(BM_CHashMap_FindText)->HASHMAP_SIZES;
BENCHMARK(BM_Unordered_FindText)->HASHMAP_SIZES;

}  // namespace
