// CDS_Grid: the ds_grid container (cells, regions, disks, grid regions, statistics, searches,
// sort, shuffle, resize, text form) and the ds_grid_* built-ins.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/hash.h"
#include "data/ds.h"
#include "ds/ds_internal.h"
#include "runtime/compare.h"
#include "runtime/error.h"

namespace {

enum GridOp : int32_t { kOpSet = 1, kOpAdd = 2, kOpMultiply = 3 };

bool IsPlainString(const RValue& v) {
  return v.kind == VALUE_STRING;
}

// An inclusive range of cells, empty when lo > hi.
struct Span {
  int64_t lo;
  int64_t hi;
};

Span RectSpan(int32_t a, int32_t b, int32_t size) {
  int64_t lo = a < b ? a : b;
  int64_t hi = a < b ? b : a;
  if (lo < 0) lo = 0;
  if (hi > static_cast<int64_t>(size) - 1) hi = static_cast<int64_t>(size) - 1;
  return {lo, hi};
}

Span DiskSpan(double centre, double r, int32_t size) {
  double lo = std::floor(centre - r);
  double hi = std::ceil(centre + r);
  if (!(lo <= hi)) return {0, -1};  // NaN or inverted
  if (lo < 0) lo = 0;
  if (hi > size - 1.0) hi = size - 1.0;
  if (lo > hi) return {0, -1};
  return {static_cast<int64_t>(lo), static_cast<int64_t>(hi)};
}

// Visits every pair of an outer and an inner span, the inner one fastest, while fn(outer,
// inner) returns true. The grid's walks pass the columns outer (the text form's order); Resize
// passes the rows outer. An empty span either way visits nothing at once: a grid of no rows, or
// of no columns, costs nothing to walk however long its other side.
template <typename Fn>
void ForSpans(Span outer, Span inner, Fn&& fn) {
  if (outer.lo > outer.hi || inner.lo > inner.hi) return;
  for (int64_t a = outer.lo; a <= outer.hi; ++a) {
    for (int64_t b = inner.lo; b <= inner.hi; ++b) {
      if (!fn(static_cast<int32_t>(a), static_cast<int32_t>(b))) return;
    }
  }
}

// Every cell of a grid of the given size.
template <typename Fn>
void ForAllCells(int32_t width, int32_t height, Fn&& fn) {
  ForSpans({0, int64_t(width) - 1}, {0, int64_t(height) - 1}, [&](int32_t x, int32_t y) {
    fn(x, y);
    return true;
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// CDS_Grid

CDS_Grid::CDS_Grid(int32_t w, int32_t h) {
  SetSize(w, h);
}

CDS_Grid::~CDS_Grid() {
  Destroy();
}

bool CDS_Grid::SetSize(int32_t w, int32_t h) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  int64_t n = static_cast<int64_t>(w) * h;
  if (n > INT32_MAX) return false;
  int64_t old = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < old; ++i)
    cells[i].Free();
  if (n == 0) {
    ds::FreeValues(cells);
    cells = nullptr;
  } else {
    RValue* block = ds::ReallocValues(cells, n);
    if (block == nullptr) {
      ds::FreeValues(cells);
      cells = nullptr;
      width = height = 0;
      return false;
    }
    cells = block;
    memset(static_cast<void*>(cells), 0, sizeof(RValue) * static_cast<size_t>(n));
  }
  width = w;
  height = h;
  return true;
}

void CDS_Grid::Destroy() {
  SetSize(0, 0);
  ds::DetachProxy(proxy);
}

void DsGrid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const RValue& value) {
  ds::StoreScope scope(grid->proxy, DS_TYPE_GRID, grid, &value);
  ds::StoreCopy(*grid->Cell(x, y), value);
}

bool CDS_Grid::Resize(int32_t w, int32_t h) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (static_cast<int64_t>(w) * h > INT32_MAX) return false;
  RValue* oldCells = cells;
  int32_t oldWidth = width, oldHeight = height;
  cells = nullptr;
  width = height = 0;
  SetSize(w, h);
  // The cells both sizes hold, row by row: both blocks are read and written in the order they
  // are stored in.
  const Span keptRows{0, static_cast<int64_t>(std::min(height, oldHeight)) - 1};
  const Span keptColumns{0, static_cast<int64_t>(std::min(width, oldWidth)) - 1};
  ForSpans(keptRows, keptColumns, [&](int32_t y, int32_t x) {
    DsGrid_SetCell(this, x, y, oldCells[x + static_cast<int64_t>(y) * oldWidth]);
    return true;
  });
  for (int64_t i = 0; i < static_cast<int64_t>(oldWidth) * oldHeight; ++i)
    oldCells[i].Free();
  ds::FreeValues(oldCells);
  return true;
}

void CDS_Grid::Copy(const CDS_Grid& source) {
  if (&source == this) return;
  if (!SetSize(source.width, source.height)) return;
  if (proxy == nullptr && source.proxy != nullptr) ds::EnsureProxy(proxy, DS_TYPE_GRID, this);
  ds::DsRootScope root(proxy);
  int64_t n = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < n; ++i)
    ds::StoreCopy(cells[i], source.cells[i]);
}

void CDS_Grid::Clear(const RValue& valueArg) {
  RValue value(valueArg);
  ds::StoreScope scope(proxy, DS_TYPE_GRID, this, &value);
  ForAllCells(width, height, [&](int32_t x, int32_t y) { ds::StoreCopy(*Cell(x, y), value); });
}

void CDS_Grid::MarkValues() const {
  int64_t n = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < n; ++i)
    ds::MarkValue(cells[i]);
}

char* CDS_Grid::WriteText() const {
  return ds::WriteRecord(603, [this](CStream& s) {
    s.WriteInt32(width);
    s.WriteInt32(height);
    ForAllCells(width, height, [&](int32_t x, int32_t y) { WriteValue(s, *Cell(x, y)); });
  });
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
  if (text == nullptr) return false;
  CStream s(0);
  s.FromHex(text);
  int32_t header = 0, w = 0, h = 0;
  if (!s.TryReadInt32(&header)) return false;
  int32_t mode = DsRead_ModeForHeader(header, 6, legacy);
  if (mode < 0 || !s.TryReadInt32(&w) || !s.TryReadInt32(&h) || w < 0 || h < 0) return false;
  int64_t n = static_cast<int64_t>(w) * h;
  if (n > s.Remaining() / 4) return false;
  std::vector<RValue> read(static_cast<size_t>(n));
  for (RValue& v : read) {
    if (!ReadValue(v, s, mode)) return false;
  }
  if (!SetSize(w, h)) return false;
  size_t i = 0;
  ForAllCells(w, h, [&](int32_t x, int32_t y) { DsGrid_SetCell(this, x, y, read[i++]); });
  return true;
}

// ---------------------------------------------------------------------------
// Cell operations and walks

namespace {

void SetCellReal(RValue& cell, double d) {
  ds::OverwriteRelease(cell);
  cell.kind = VALUE_REAL;
  cell.flags = 0;
  cell.real = d;
}

void GridCellOp(int32_t op, RValue& cell, const RValue& value) {
  switch (op) {
    case kOpSet:
      ds::StoreCopy(cell, value);
      return;
    case kOpAdd:
      if (IsPlainString(cell) && IsPlainString(value)) {
        char joined[1024];
        snprintf(joined, sizeof joined, "%s%s", RValue_StringOrEmpty(cell),
                 RValue_StringOrEmpty(value));
        RValue_SetString(cell, joined);
      } else if (!IsPlainString(cell) && !IsPlainString(value) && cell.Kind() != VALUE_OBJECT &&
                 value.Kind() != VALUE_OBJECT) {
        double a = cell.Kind() == VALUE_REAL ? cell.real : RValue_ToReal(cell);
        double b = value.Kind() == VALUE_REAL ? value.real : RValue_ToReal(value);
        SetCellReal(cell, a + b);
      } else {
        ds::StoreCopy(cell, value);
      }
      return;
    case kOpMultiply: {
      if (IsPlainString(cell) || IsPlainString(value)) return;
      double a = cell.Kind() == VALUE_REAL ? cell.real : RValue_ToReal(cell);
      double b = value.Kind() == VALUE_REAL ? value.real : RValue_ToReal(value);
      SetCellReal(cell, a * b);
      return;
    }
    default:
      return;
  }
}

template <typename Fn>
void ForRect(const CDS_Grid& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn&& fn) {
  ForSpans(RectSpan(x1, x2, g.width), RectSpan(y1, y2, g.height), fn);
}

template <typename Fn>
void ForDisk(const CDS_Grid& g, double cx, double cy, double r, Fn&& fn) {
  ForSpans(DiskSpan(cx, r, g.width), DiskSpan(cy, r, g.height), [&](int32_t x, int32_t y) {
    double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
    return dx * dx + dy * dy > r * r || fn(x, y);
  });
}

void GridRegionOp(int32_t op, CDS_Grid& d, const CDS_Grid& s, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2, int32_t xposArg, int32_t yposArg) {
  int64_t xstart = x1 < x2 ? x1 : x2, xend = x1 < x2 ? x2 : x1;
  int64_t ystart = y1 < y2 ? y1 : y2, yend = y1 < y2 ? y2 : y1;
  int64_t xpos = xposArg, ypos = yposArg;
  if (xstart < 0) xstart = 0;
  if (ystart < 0) ystart = 0;
  if (xend > s.width - 1) xend = s.width - 1;
  if (yend > s.height - 1) yend = s.height - 1;
  if (xpos < 0) {
    xstart -= xpos;
    xpos = 0;
  }
  if (ypos < 0) {
    ystart -= ypos;
    ypos = 0;
  }
  if (xend - xstart + xpos > d.width - 1) xend = xstart + d.width - 1 - xpos;
  if (yend - ystart + ypos > d.height - 1) yend = ystart + d.height - 1 - ypos;
  // An empty region either way copies nothing, whatever the other side's length.
  if (xend < xstart || yend < ystart) return;
  int64_t dx = xpos - xstart, dy = ypos - ystart;
  if (d.proxy == nullptr && s.proxy != nullptr) ds::EnsureProxy(d.proxy, DS_TYPE_GRID, &d);
  ds::DsRootScope root(d.proxy);
  // Walking away from the destination keeps an overlapping copy within one grid reading each
  // source cell before it is overwritten.
  bool xdown = xstart < xpos, ydown = ystart < ypos;
  for (int64_t i = 0; i <= xend - xstart; ++i) {
    int64_t x = xdown ? xend - i : xstart + i;
    for (int64_t j = 0; j <= yend - ystart; ++j) {
      int64_t y = ydown ? yend - j : ystart + j;
      int64_t tx = x + dx, ty = y + dy;
      if (tx < 0 || tx >= d.width || ty < 0 || ty >= d.height || x < 0 || x >= s.width || y < 0 ||
          y >= s.height) {
        continue;
      }
      const RValue& src = *s.Cell(static_cast<int32_t>(x), static_cast<int32_t>(y));
      RValue& dst = *d.Cell(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
      if (&src == &dst && op == kOpSet) continue;
      RValue value(src);  // the source may be the destination cell
      GridCellOp(op, dst, value);
    }
  }
}

// Max (sign > 0) or min (sign < 0) over the visited cells; warns about mixed strings and numbers
// outside release mode.
template <typename Walk>
void BestOf(RValue& result, const CDS_Grid& g, int32_t sign, const char* warning, Walk&& walk) {
  const RValue* best = nullptr;
  bool mixed = false;
  bool check = !DS_ReleaseMode();
  walk([&](int32_t x, int32_t y) {
    const RValue* q = g.Cell(x, y);
    if (best == nullptr) {
      best = q;
      return true;
    }
    if (check && IsPlainString(*best) != IsPlainString(*q)) mixed = true;
    int32_t c = ds::Compare(*best, *q);
    if ((sign > 0 && c < 0) || (sign < 0 && c > 0)) best = q;
    return true;
  });
  if (mixed && OutputConsole != nullptr) OutputConsole->Print("%s", warning);
  if (best != nullptr) result = *best;
}

template <typename Walk>
void MeanOf(RValue& result, const CDS_Grid& g, Walk&& walk) {
  double sum = 0;
  int64_t n = 0;
  walk([&](int32_t x, int32_t y) {
    const RValue* c = g.Cell(x, y);
    if (c->kind == VALUE_REAL) {
      sum += c->real;
      ++n;
    }
    return true;
  });
  RValue_SetReal(result, n > 0 ? sum / static_cast<double>(n) : 0.0);
}

// Finds the first visited cell equal to value; false when none.
template <typename Walk>
bool Search(const CDS_Grid& g, const RValue& value, int32_t* fx, int32_t* fy, Walk&& walk) {
  bool found = false;
  walk([&](int32_t x, int32_t y) {
    if (ds::Compare(*g.Cell(x, y), value) != 0) return true;
    *fx = x;
    *fy = y;
    found = true;
    return false;
  });
  return found;
}

struct RowSort {
  const CDS_Grid* grid;  // the grid being sorted
  int32_t column;        // the column compared
  int32_t direction;     // +1 or -1
};

int32_t GridSortCompare(int32_t a, int32_t b, void* ctx) {
  auto* c = static_cast<RowSort*>(ctx);
  return ds::Compare(*c->grid->Cell(c->column, a), *c->grid->Cell(c->column, b)) * c->direction;
}

void SortRows(CDS_Grid& g, int32_t column, bool ascending) {
  if (column < 0 || column >= g.width || g.height < 2) return;
  std::vector<int32_t> rows(static_cast<size_t>(g.height));
  for (int32_t i = 0; i < g.height; ++i)
    rows[i] = i;
  RowSort ctx{&g, column, ascending ? 1 : -1};
  Sort_StablePositions(rows.data(), g.height, GridSortCompare, &ctx);
  size_t rowBytes = sizeof(RValue) * static_cast<size_t>(g.width);
  std::vector<uint8_t> copy(rowBytes * static_cast<size_t>(g.height));
  memcpy(copy.data(), g.cells, copy.size());
  for (int32_t i = 0; i < g.height; ++i) {
    if (rows[i] != i) {
      memcpy(static_cast<void*>(g.Cell(0, i)), copy.data() + rowBytes * rows[i], rowBytes);
    }
  }
}

void Shuffle(CDS_Grid& g) {
  if (g.width <= 0 || g.height <= 0) return;
  int64_t steps = 8 * static_cast<int64_t>(g.width) * g.height;
  for (int64_t i = 1; i <= steps; ++i) {
    int32_t x1 = static_cast<int32_t>(Random_IRandom(g.width));
    int32_t x2 = static_cast<int32_t>(Random_IRandom(g.width));
    int32_t y1 = static_cast<int32_t>(Random_IRandom(g.height));
    int32_t y2 = static_cast<int32_t>(Random_IRandom(g.height));
    if (x1 == x2 && y1 == y2) continue;
    RValue t(*g.Cell(x1, y1));
    DsGrid_SetCell(&g, x1, y1, *g.Cell(x2, y2));
    DsGrid_SetCell(&g, x2, y2, t);
  }
}

// ---------------------------------------------------------------------------
// Built-ins

using GridCommon = ds::CommonBuiltins<CDS_Grid, DS_TYPE_GRID>;
constexpr auto GridArg = GridCommon::Arg;

// The single-cell bounds check with its console line; false outside the grid.
bool CellInBounds(const RValue* args, const CDS_Grid& g, int32_t x, int32_t y) {
  if (g.InBounds(x, y)) return true;
  if (OutputConsole != nullptr) {
    OutputConsole->Print("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n",
                         Arg_GetInt32(args, 0), x, y, g.width, g.height);
  }
  return false;
}

void F_Create(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t handle = DsGrid_Create(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
  if (handle >= 0) RValue_SetReal(result, handle);
}

void F_Copy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* d = GridArg(args, 0);
  if (d == nullptr) return;
  if (CDS_Grid* s = GridArg(args, 1)) d->Copy(*s);
}

void F_Resize(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0)) g->Resize(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

void F_Width(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  if (CDS_Grid* g = GridArg(args, 0)) RValue_SetReal(result, g->width);
}

void F_Height(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  if (CDS_Grid* g = GridArg(args, 0)) RValue_SetReal(result, g->height);
}

void F_Clear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0)) g->Clear(args[1]);
}

// kSet: 0 plain set, 1 set_pre, 2 set_post.
template <int kForm>
void F_Set(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  if (!CellInBounds(args, *g, x, y)) return;
  if (kForm == 2) result = *g->Cell(x, y);
  DsGrid_SetCell(g, x, y, args[3]);
  if (kForm == 1) result = *g->Cell(x, y);
}

template <int32_t kOp>
void F_CellOp(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  if (!CellInBounds(args, *g, x, y)) return;
  ds::StoreScope scope(g->proxy, DS_TYPE_GRID, g, &args[3]);
  GridCellOp(kOp, *g->Cell(x, y), args[3]);
}

template <int32_t kOp>
void F_RegionOp(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  int32_t x1 = Arg_GetInt32(args, 1), y1 = Arg_GetInt32(args, 2);
  int32_t x2 = Arg_GetInt32(args, 3), y2 = Arg_GetInt32(args, 4);
  RValue value(args[5]);
  ds::StoreScope scope(g->proxy, DS_TYPE_GRID, g, &value);
  ForRect(*g, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    GridCellOp(kOp, *g->Cell(x, y), value);
    return true;
  });
}

template <int32_t kOp>
void F_DiskOp(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  double cx = Arg_GetReal(args, 1), cy = Arg_GetReal(args, 2), r = Arg_GetReal(args, 3);
  RValue value(args[4]);
  ds::StoreScope scope(g->proxy, DS_TYPE_GRID, g, &value);
  ForDisk(*g, cx, cy, r, [&](int32_t x, int32_t y) {
    GridCellOp(kOp, *g->Cell(x, y), value);
    return true;
  });
}

template <int32_t kOp>
void F_GridRegionOp(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* d = GridArg(args, 0);
  if (d == nullptr) return;
  CDS_Grid* s = GridArg(args, 1);
  if (s == nullptr) return;
  GridRegionOp(kOp, *d, *s, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
               Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

void F_Get(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  if (CellInBounds(args, *g, x, y)) result = *g->Cell(x, y);
}

// Release mode: no handle message and no console line. A bad handle or cell is still refused,
// silently, so no storage outside a grid is ever touched.
void F_GetUnguarded(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = DsGrid_Find(Arg_GetInt32(args, 0));
  int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  result.Free();
  if (g != nullptr && g->InBounds(x, y)) result = *g->Cell(x, y);
}

void F_SetUnguarded(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = DsGrid_Find(Arg_GetInt32(args, 0));
  int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  if (g != nullptr && g->InBounds(x, y)) DsGrid_SetCell(g, x, y, args[3]);
}

void F_GetSum(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  double sum = 0;
  ForRect(*g, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
          Arg_GetInt32(args, 4), [&](int32_t x, int32_t y) {
            sum += Arg_GetReal(g->Cell(x, y), 0);
            return true;
          });
  RValue_SetReal(result, sum);
}

template <int32_t kSign>
void F_RectBest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  int32_t x1 = Arg_GetInt32(args, 1), y1 = Arg_GetInt32(args, 2);
  int32_t x2 = Arg_GetInt32(args, 3), y2 = Arg_GetInt32(args, 4);
  const char* warning =
      kSign > 0
          ? "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"
          : "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
  BestOf(result, *g, kSign, warning, [&](auto fn) { ForRect(*g, x1, y1, x2, y2, fn); });
}

void F_GetMean(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  int32_t x1 = Arg_GetInt32(args, 1), y1 = Arg_GetInt32(args, 2);
  int32_t x2 = Arg_GetInt32(args, 3), y2 = Arg_GetInt32(args, 4);
  MeanOf(result, *g, [&](auto fn) { ForRect(*g, x1, y1, x2, y2, fn); });
}

void F_GetDiskSum(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  double sum = 0;
  ForDisk(*g, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3),
          [&](int32_t x, int32_t y) {
            const RValue* c = g->Cell(x, y);
            if (c->kind == VALUE_REAL) sum += c->real;
            return true;
          });
  RValue_SetReal(result, sum);
}

template <int32_t kSign>
void F_DiskBest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  double cx = Arg_GetReal(args, 1), cy = Arg_GetReal(args, 2), r = Arg_GetReal(args, 3);
  const char* warning =
      kSign > 0
          ? "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"
          : "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical "
            "values\n";
  BestOf(result, *g, kSign, warning, [&](auto fn) { ForDisk(*g, cx, cy, r, fn); });
}

void F_GetDiskMean(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  double cx = Arg_GetReal(args, 1), cy = Arg_GetReal(args, 2), r = Arg_GetReal(args, 3);
  MeanOf(result, *g, [&](auto fn) { ForDisk(*g, cx, cy, r, fn); });
}

// kWhat: 0 exists, 1 x, 2 y.
template <int kWhat>
void F_ValueRect(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, kWhat == 0 ? 0 : -1);
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  int32_t x1 = Arg_GetInt32(args, 1), y1 = Arg_GetInt32(args, 2);
  int32_t x2 = Arg_GetInt32(args, 3), y2 = Arg_GetInt32(args, 4);
  int32_t fx = -1, fy = -1;
  bool found = Search(*g, args[5], &fx, &fy, [&](auto fn) { ForRect(*g, x1, y1, x2, y2, fn); });
  RValue_SetReal(result, kWhat == 0 ? (found ? 1 : 0) : kWhat == 1 ? fx : fy);
}

template <int kWhat>
void F_ValueDisk(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, kWhat == 0 ? 0 : -1);
  CDS_Grid* g = GridArg(args, 0);
  if (g == nullptr) return;
  double cx = Arg_GetReal(args, 1), cy = Arg_GetReal(args, 2), r = Arg_GetReal(args, 3);
  int32_t fx = -1, fy = -1;
  bool found = Search(*g, args[4], &fx, &fy, [&](auto fn) { ForDisk(*g, cx, cy, r, fn); });
  RValue_SetReal(result, kWhat == 0 ? (found ? 1 : 0) : kWhat == 1 ? fx : fy);
}

void F_Shuffle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0)) Shuffle(*g);
}

void F_Sort(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0)) SortRows(*g, Arg_GetInt32(args, 1), Arg_GetBool(args, 2));
}

const BuiltinListEntry kGridBuiltins[] = {
    {"ds_grid_create", F_Create, 2},
    {"ds_grid_destroy", GridCommon::Destroy, 1},
    {"ds_grid_copy", F_Copy, 2},
    {"ds_grid_resize", F_Resize, 3},
    {"ds_grid_width", F_Width, 1},
    {"ds_grid_height", F_Height, 1},
    {"ds_grid_clear", F_Clear, 2},
    {"ds_grid_set", F_Set<0>, 4},
    {"ds_grid_set_pre", F_Set<1>, 4},
    {"ds_grid_set_post", F_Set<2>, 4},
    {"ds_grid_add", F_CellOp<kOpAdd>, 4},
    {"ds_grid_multiply", F_CellOp<kOpMultiply>, 4},
    {"ds_grid_set_region", F_RegionOp<kOpSet>, 6},
    {"ds_grid_add_region", F_RegionOp<kOpAdd>, 6},
    {"ds_grid_multiply_region", F_RegionOp<kOpMultiply>, 6},
    {"ds_grid_set_disk", F_DiskOp<kOpSet>, 5},
    {"ds_grid_add_disk", F_DiskOp<kOpAdd>, 5},
    {"ds_grid_multiply_disk", F_DiskOp<kOpMultiply>, 5},
    {"ds_grid_set_grid_region", F_GridRegionOp<kOpSet>, 8},
    {"ds_grid_add_grid_region", F_GridRegionOp<kOpAdd>, 8},
    {"ds_grid_multiply_grid_region", F_GridRegionOp<kOpMultiply>, 8},
    {"ds_grid_get", F_Get, 3},
    {"ds_grid_get_sum", F_GetSum, 5},
    {"ds_grid_get_max", F_RectBest<1>, 5},
    {"ds_grid_get_min", F_RectBest<-1>, 5},
    {"ds_grid_get_mean", F_GetMean, 5},
    {"ds_grid_get_disk_sum", F_GetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DiskBest<1>, 4},
    {"ds_grid_get_disk_min", F_DiskBest<-1>, 4},
    {"ds_grid_get_disk_mean", F_GetDiskMean, 4},
    {"ds_grid_value_exists", F_ValueRect<0>, 6},
    {"ds_grid_value_x", F_ValueRect<1>, 6},
    {"ds_grid_value_y", F_ValueRect<2>, 6},
    {"ds_grid_value_disk_exists", F_ValueDisk<0>, 5},
    {"ds_grid_value_disk_x", F_ValueDisk<1>, 5},
    {"ds_grid_value_disk_y", F_ValueDisk<2>, 5},
    {"ds_grid_shuffle", F_Shuffle, 1},
    {"ds_grid_write", GridCommon::Write, 1},
    {"ds_grid_read", GridCommon::Read, 2},
    {"ds_grid_sort", F_Sort, 3},
};

}  // namespace

const BuiltinListEntry* ds::GridBuiltins(int32_t* count) {
  *count = static_cast<int32_t>(sizeof(kGridBuiltins) / sizeof(kGridBuiltins[0]));
  return kGridBuiltins;
}

BuiltinRoutine ds::GridGetRoutine(bool guarded) {
  return guarded ? F_Get : F_GetUnguarded;
}

BuiltinRoutine ds::GridSetRoutine(bool guarded) {
  return guarded ? F_Set<0> : F_SetUnguarded;
}
