// The baseline of the texture and sprite drawing benchmarks: the vertices of `count` quads of one
// 12 x 10 texture-page entry (source (32, 16) on a 64 x 64 page, offset (2, 3), origin (8, 8)),
// computed and written by a loop that knows the entry, as the engine's draws would write them.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "render/texture_draw.h"

namespace bench {

inline void WritePlainQuads(benchmark::State& state, int count) {
  std::vector<TexVertex> out(static_cast<size_t>(count) * 6);
  const float uL = 32.0f / 64, vT = 16.0f / 64, uR = 44.0f / 64, vB = 26.0f / 64;
  for (auto _ : state) {
    TexVertex* v = out.data();
    for (int i = 0; i < count; ++i, v += 6) {
      const float x = static_cast<float>(i % 640) + (2 - 8), y = static_cast<float>(i % 360) + (3 - 8);
      const TexVertex tl{uL, vT, 0xFFFFFFFFu, x, y, 0}, tr{uR, vT, 0xFFFFFFFFu, x + 12, y, 0};
      const TexVertex br{uR, vB, 0xFFFFFFFFu, x + 12, y + 10, 0}, bl{uL, vB, 0xFFFFFFFFu, x, y + 10, 0};
      v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace bench
