// Motion-planning grids: the cells, their rectangles, the grid table and the breadth-first route
// search over a reusable ring queue.
#include "path/mp_grid.h"

#include <algorithm>
#include <memory>

#include "path/path.h"

namespace {

std::vector<std::unique_ptr<CGrid>> g_grids;

// The search queue shared by every grid: a ring of cell indices whose capacity is a power of
// two, 4096 at first use and doubled (oldest first at 0) when a push would fill it. Never shrunk,
// so a search allocates nothing once the ring has grown to its grid.
struct Ring {
  std::vector<int32_t> items;
  size_t head = 0, count = 0;

  void Reset() {
    if (items.empty()) items.resize(4096);
    head = count = 0;
  }
  void Push(int32_t cell) {
    if (count + 1 >= items.size()) {
      std::vector<int32_t> bigger(items.size() * 2);
      for (size_t k = 0; k < count; ++k)
        bigger[k] = items[(head + k) & (items.size() - 1)];
      items.swap(bigger);
      head = 0;
    }
    items[(head + count) & (items.size() - 1)] = cell;
    ++count;
  }
  int32_t Pop() {
    const int32_t cell = items[head];
    head = (head + 1) & (items.size() - 1);
    --count;
    return cell;
  }
};
Ring g_queue;

constexpr int32_t kFree = 0;
constexpr int32_t kForbidden = -1;
constexpr int32_t kNone = -2;  // a neighbour that is not on the grid

int32_t ClampToInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
             int32_t cellHeight)
    : left_(left),
      top_(top),
      cellWidth_(cellWidth),
      cellHeight_(cellHeight),
      hcells_(hcells),
      vcells_(vcells),
      cells_(static_cast<size_t>(int64_t{hcells} * vcells), kFree) {}

void CGrid::ClearAll() {
  std::fill(cells_.begin(), cells_.end(), kFree);
}

void CGrid::SetCell(int32_t h, int32_t v, int32_t value) {
  if (h < 0 || h >= hcells_ || v < 0 || v >= vcells_) return;
  cells_[static_cast<size_t>(int64_t{h} * vcells_ + v)] = value;
}

int32_t CGrid::GetCell(int32_t h, int32_t v) const {
  if (h < 0 || h >= hcells_ || v < 0 || v >= vcells_) return -1;
  return cells_[static_cast<size_t>(int64_t{h} * vcells_ + v)];
}

bool CGrid::CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* h0, int32_t* v0,
                      int32_t* h1, int32_t* v1) const {
  // In 64 bits, so rectangles far outside cannot overflow; C++ division truncates toward zero.
  const int64_t first = (int64_t{std::min(x1, x2)} - left_) / cellWidth_;
  const int64_t last = (int64_t{std::max(x1, x2)} - left_) / cellWidth_;
  const int64_t top = (int64_t{std::min(y1, y2)} - top_) / cellHeight_;
  const int64_t bottom = (int64_t{std::max(y1, y2)} - top_) / cellHeight_;
  *h0 = ClampToInt(std::max<int64_t>(first, 0));
  *h1 = ClampToInt(std::min<int64_t>(last, hcells_ - 1));
  *v0 = ClampToInt(std::max<int64_t>(top, 0));
  *v1 = ClampToInt(std::min<int64_t>(bottom, vcells_ - 1));
  return *h0 <= *h1 && *v0 <= *v1;
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  int32_t h0, v0, h1, v1;
  if (!CellRange(x1, y1, x2, y2, &h0, &v0, &h1, &v1)) return;
  for (int32_t h = h0; h <= h1; ++h) {
    for (int32_t v = v0; v <= v1; ++v)
      cells_[static_cast<size_t>(int64_t{h} * vcells_ + v)] = value;
  }
}

int64_t CGrid::CellAt(int32_t x, int32_t y) const {
  const int64_t dx = int64_t{x} - left_, dy = int64_t{y} - top_;
  if (dx < 0 || dy < 0 || dx >= int64_t{hcells_} * cellWidth_ ||
      dy >= int64_t{vcells_} * cellHeight_)
    return -1;
  return (dx / cellWidth_) * vcells_ + dy / cellHeight_;
}

bool CGrid::FindPath(CPath& path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                     bool allowDiagonal) {
  g_queue.Reset();
  const int64_t start = CellAt(xStart, yStart);
  const int64_t goal = CellAt(xGoal, yGoal);
  if (start < 0 || goal < 0 || cells_[static_cast<size_t>(start)] == kForbidden ||
      cells_[static_cast<size_t>(goal)] == kForbidden)
    return false;
  int32_t* c = cells_.data();
  const int32_t vc = vcells_;
  const int32_t lastColumn = hcells_ - 1, lastRow = vcells_ - 1;
  c[start] = 1;
  g_queue.Push(static_cast<int32_t>(start));
  bool found = false;
  while (g_queue.count != 0) {
    const int32_t cell = g_queue.Pop();
    if (cell == goal) {
      found = true;
      break;
    }
    const int32_t column = cell / vc, row = cell % vc;
    const int32_t w = c[cell] + 1;
    const int32_t l = column > 0 ? cell - vc : -1, r = column < lastColumn ? cell + vc : -1;
    const int32_t u = row > 0 ? cell - 1 : -1, d = row < lastRow ? cell + 1 : -1;
    // The neighbours as they were before this cell's expansion.
    const int32_t lv = l >= 0 ? c[l] : kNone, rv = r >= 0 ? c[r] : kNone;
    const int32_t uv = u >= 0 ? c[u] : kNone, dv = d >= 0 ? c[d] : kNone;
    auto reach = [w, c](int32_t n) {
      c[n] = w;
      g_queue.Push(n);
    };
    if (lv == kFree) reach(l);
    if (rv == kFree) reach(r);
    if (uv == kFree) reach(u);
    if (dv == kFree) reach(d);
    if (!allowDiagonal) continue;
    if (dv == kFree && lv == kFree && c[l + 1] == kFree) reach(l + 1);  // down-left
    if (uv == kFree && lv == kFree && c[l - 1] == kFree) reach(l - 1);  // up-left
    if (dv == kFree && rv == kFree && c[r + 1] == kFree) reach(r + 1);  // down-right
    if (uv == kFree && rv == kFree && c[r - 1] == kFree) reach(r - 1);  // up-right
  }

  if (found) {
    // Back from the goal along falling distances, orthogonal steps first.
    std::vector<PathPoint> points;
    points.push_back({static_cast<float>(xGoal), static_cast<float>(yGoal), 100.0f});
    int32_t cell = static_cast<int32_t>(goal);
    while (cell != start) {
      const int32_t column = cell / vc, row = cell % vc;
      const int32_t want = c[cell] - 1;
      const int32_t l = column > 0 ? cell - vc : -1, r = column < lastColumn ? cell + vc : -1;
      const bool up = row > 0, down = row < lastRow;
      const int32_t candidates[] = {
          l, r, up ? cell - 1 : -1, down ? cell + 1 : -1,
          allowDiagonal && l >= 0 && down ? l + 1 : -1, allowDiagonal && r >= 0 && down ? r + 1 : -1,
          allowDiagonal && l >= 0 && up ? l - 1 : -1, allowDiagonal && r >= 0 && up ? r - 1 : -1};
      int32_t next = -1;
      for (int32_t n : candidates) {
        if (n >= 0 && c[n] == want) {
          next = n;
          break;
        }
      }
      if (next < 0) break;  // cannot happen on a finished wave; never loop on it
      cell = next;
      if (cell == start) break;
      const int64_t cx = int64_t{left_} + int64_t{cell / vc} * cellWidth_ + cellWidth_ / 2;
      const int64_t cy = int64_t{top_} + int64_t{cell % vc} * cellHeight_ + cellHeight_ / 2;
      points.push_back({static_cast<float>(cx), static_cast<float>(cy), 100.0f});
    }
    points.push_back({static_cast<float>(xStart), static_cast<float>(yStart), 100.0f});
    std::reverse(points.begin(), points.end());
    path.Clear();
    path.SetKind(0);
    path.SetClosed(false);
    path.SetPoints(std::move(points));
  }
  for (int32_t& v : cells_) {
    if (v > 0) v = kFree;
  }
  return found;
}

void CGrid::Draw() const {
  auto rectangle = Path_DrawHooks().rectangle;
  if (rectangle == nullptr) return;
  for (int32_t h = 0; h < hcells_; ++h) {
    for (int32_t v = 0; v < vcells_; ++v) {
      const float x1 = static_cast<float>(int64_t{left_} + int64_t{h} * cellWidth_);
      const float y1 = static_cast<float>(int64_t{top_} + int64_t{v} * cellHeight_);
      const float x2 = static_cast<float>(int64_t{left_} + int64_t{h + 1} * cellWidth_);
      const float y2 = static_cast<float>(int64_t{top_} + int64_t{v + 1} * cellHeight_);
      rectangle(x1, y1, x2, y2, GetCell(h, v) == kForbidden ? 255u : 32768u);
    }
  }
}

// ---------------------------------------------------------------------------
// The grid table

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells,
                      int32_t cellWidth, int32_t cellHeight) {
  if (hcells <= 0 || vcells <= 0 || cellWidth <= 0 || cellHeight <= 0) return -1;
  if (int64_t{hcells} * vcells > kMPGridMaxCells) return -1;
  auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellWidth, cellHeight);
  for (size_t i = 0; i < g_grids.size(); ++i) {
    if (g_grids[i] == nullptr) {
      g_grids[i] = std::move(grid);
      return static_cast<int32_t>(i);
    }
  }
  g_grids.push_back(std::move(grid));
  return static_cast<int32_t>(g_grids.size()) - 1;
}

CGrid* MPGrid_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_grids.size()) return nullptr;
  return g_grids[static_cast<size_t>(index)].get();
}

void MPGrid_Destroy(int32_t index) {
  if (MPGrid_Get(index) != nullptr) g_grids[static_cast<size_t>(index)].reset();
}

int32_t MPGrid_CountAllocated() {
  return static_cast<int32_t>(
      std::count_if(g_grids.begin(), g_grids.end(), [](const auto& g) { return g != nullptr; }));
}

void MPGrid_FreeAll() {
  g_grids.clear();
  g_grids.shrink_to_fit();
}
