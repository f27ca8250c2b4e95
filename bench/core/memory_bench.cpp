// The memory manager against malloc/free for small pool sizes and large header-block sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/memory.h"

namespace {

// Batches of live blocks so the allocators see realistic reuse rather than one block bouncing.
constexpr int kBatch = 256;

void BM_MemoryManager(benchmark::State& state) {
  const uint64_t size = static_cast<uint64_t>(state.range(0));
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (void*& p : blocks)
      p = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(blocks.data());
    for (void* p : blocks)
      MemoryManager_Free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (void*& p : blocks)
      p = malloc(size);
    benchmark::DoNotOptimize(blocks.data());
    for (void* p : blocks)
      free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : {8, 16, 64, 200, 512, 16384, 100000})
    b->Arg(size);
}

}  // namespace

BENCHMARK(BM_MemoryManager)->Apply(Sizes);
BENCHMARK(BM_Malloc)->Apply(Sizes);
