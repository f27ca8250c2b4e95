// Cutting one large stream read into packets when the read before it ended inside a unit (five
// bytes of a header, or half a payload) that waits in the carry store, against the same read
// with nothing carried. The time per byte (time_per_byte) should not grow with the packet count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "net/network.h"

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

enum Carried { kNothing = 0, kHeaderStart = 1, kPayloadStart = 2 };

// The reads: what the first read leaves carried, then one read with the rest of that unit and
// `count` empty framed packets.
std::vector<std::vector<uint8_t>> Reads(int64_t carried, int64_t count) {
  std::vector<uint8_t> first;
  Put32(first, 0xDEADC0DE);
  Put32(first, 12);
  Put32(first, carried == kPayloadStart ? 64 : 0);
  if (carried == kPayloadStart) first.resize(first.size() + 64, 'p');
  const size_t cut = carried == kHeaderStart ? 5 : carried == kPayloadStart ? 40 : 0;
  std::vector<uint8_t> second(first.begin() + static_cast<long>(cut), first.end());
  first.resize(cut);
  for (int64_t i = 0; i < count; ++i) {
    Put32(second, 0xDEADC0DE);
    Put32(second, 12);
    Put32(second, 0);
  }
  return {first, second};
}

void BM_CutReadAfterCarry(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> reads = Reads(state.range(0), state.range(1));
  const int64_t bytes = static_cast<int64_t>(reads[0].size() + reads[1].size());
  int64_t packets = 0;
  for (auto _ : state)
    Network_CutReads(0, reads, [&](const uint8_t*, int64_t) { ++packets; });
  if (packets != state.iterations() * (state.range(1) + 1)) state.SkipWithError("packets lost");
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["time_per_byte"] = benchmark::Counter(
      static_cast<double>(bytes),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// carried (0 nothing, 1 five header bytes, 2 half a payload) x empty packets in the big read.
BENCHMARK(BM_CutReadAfterCarry)
    ->ArgNames({"carried", "packets"})
    ->ArgsProduct({{0, 1, 2}, {20000, 40000, 80000, 160000}})
    ->Unit(benchmark::kMillisecond);
