// Grid route search: mp_grid_path's breadth-first flood (distances kept in the grid's own cells,
// a reusable ring queue, the route written into a path) on a 256 x 256 grid with walls, against
// a plain breadth-first search over a std::vector<int> of the same cells with a std::queue and
// the route read back into a std::vector of points.
#include <benchmark/benchmark.h>

#include <queue>
#include <vector>

#include "path/mp_grid.h"
#include "path/path.h"

namespace {

constexpr int32_t kCells = 256, kSize = 8;

// Walls every 32 columns, open alternately at the top and the bottom: a long winding route.
bool Wall(int32_t h, int32_t v) {
  if (h % 32 != 16) return false;
  return (h / 32) % 2 == 0 ? v < kCells - 4 : v >= 4;
}

CGrid MakeGrid() {
  CGrid g(0, 0, kCells, kCells, kSize, kSize);
  for (int32_t h = 0; h < kCells; ++h) {
    for (int32_t v = 0; v < kCells; ++v) {
      if (Wall(h, v)) g.SetCell(h, v, -1);
    }
  }
  return g;
}

void BM_MpGridPath(benchmark::State& state) {
  const bool diagonal = state.range(0) != 0;
  CGrid g = MakeGrid();
  CPath path;
  for (auto _ : state) {
    const bool found =
        g.FindPath(path, 4, 4, kCells * kSize - 4, kCells * kSize - 4, diagonal);
    benchmark::DoNotOptimize(found);
  }
  state.counters["points"] = path.GetPointCount();
}
BENCHMARK(BM_MpGridPath)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The reference: distances in a vector, a std::queue, neighbours in the same order, and the
// route walked back from the goal along falling distances.
void BM_PlainBfs(benchmark::State& state) {
  const bool diagonal = state.range(0) != 0;
  std::vector<int> blocked(kCells * kCells, 0);
  for (int h = 0; h < kCells; ++h) {
    for (int v = 0; v < kCells; ++v)
      blocked[h * kCells + v] = Wall(h, v) ? 1 : 0;
  }
  std::vector<std::pair<float, float>> route;
  for (auto _ : state) {
    std::vector<int> dist(kCells * kCells, 0);
    std::queue<int> queue;
    const int start = 0, goal = (kCells - 1) * kCells + kCells - 1;
    dist[start] = 1;
    queue.push(start);
    auto open = [&](int h, int v) {
      return h >= 0 && v >= 0 && h < kCells && v < kCells && !blocked[h * kCells + v] &&
             dist[h * kCells + v] == 0;
    };
    while (!queue.empty()) {
      const int c = queue.front();
      queue.pop();
      if (c == goal) break;
      const int h = c / kCells, v = c % kCells, w = dist[c] + 1;
      const bool l = open(h - 1, v), r = open(h + 1, v), u = open(h, v - 1), d = open(h, v + 1);
      auto reach = [&](int hh, int vv) {
        dist[hh * kCells + vv] = w;
        queue.push(hh * kCells + vv);
      };
      if (l) reach(h - 1, v);
      if (r) reach(h + 1, v);
      if (u) reach(h, v - 1);
      if (d) reach(h, v + 1);
      if (!diagonal) continue;
      if (d && l && open(h - 1, v + 1)) reach(h - 1, v + 1);
      if (u && l && open(h - 1, v - 1)) reach(h - 1, v - 1);
      if (d && r && open(h + 1, v + 1)) reach(h + 1, v + 1);
      if (u && r && open(h + 1, v - 1)) reach(h + 1, v - 1);
    }
    route.clear();
    for (int c = goal; c != start && dist[c] > 0;) {
      const int h = c / kCells, v = c % kCells;
      int next = -1;
      for (auto [dh, dv] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1},
                            {1, -1}}) {
        const int hh = h + dh, vv = v + dv;
        if (hh >= 0 && vv >= 0 && hh < kCells && vv < kCells &&
            dist[hh * kCells + vv] == dist[c] - 1) {
          next = hh * kCells + vv;
          break;
        }
      }
      if (next < 0) break;
      c = next;
      route.emplace_back(float(c / kCells * kSize + kSize / 2), float(c % kCells * kSize + kSize / 2));
    }
    benchmark::DoNotOptimize(route.data());
  }
  state.counters["points"] = static_cast<double>(route.size() + 1);
}
BENCHMARK(BM_PlainBfs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
