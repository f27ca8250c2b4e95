// Motion-planning grids: cells of a room rectangle marked free (0) or forbidden (-1), the table
// of grids scripts index, and the breadth-first route search that writes a path.
#pragma once

#include <cstdint>
#include <vector>

class CPath;

// Invariant: cells holds hcells x vcells values stored column by column (column h, row v at
// h x vcells + v); outside a search every value is 0 or -1 (a search leaves its distances
// behind only while it runs).
class CGrid {
 public:
  // The grid the definition asks for; the caller has checked it (MPGrid_Create does).
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
        int32_t cellHeight);
  virtual ~CGrid() = default;

  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t CellWidth() const { return cellWidth_; }
  int32_t CellHeight() const { return cellHeight_; }
  int32_t HCells() const { return hcells_; }
  int32_t VCells() const { return vcells_; }

  void ClearAll();
  // Cells outside the grid are ignored; reading one gives -1.
  void SetCell(int32_t h, int32_t v, int32_t value);
  int32_t GetCell(int32_t h, int32_t v) const;
  // The column and row range a room rectangle covers (corners in any order), cut to the grid;
  // false when nothing of it lies on the grid. Divisions truncate toward zero, so a rectangle
  // ending less than one cell left of or above the grid still reaches column or row 0.
  bool CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* h0, int32_t* v0,
                 int32_t* h1, int32_t* v1) const;
  // Every cell of the rectangle's range becomes `value`.
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // The route from start to goal through free cells into `path` (straight, open, speed 100:
  // the start point, the centres of the cells between, the goal point). False, with the path
  // unchanged, when either end lies outside the grid or on a forbidden cell, or no route exists.
  // With allowDiagonal a diagonal step needs both cells beside it free and not yet reached.
  bool FindPath(CPath& path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                bool allowDiagonal);
  // Draws every cell through the drawing seam: red forbidden, green free.
  void Draw() const;

 private:
  // The cell holding a room point, or -1 outside the grid.
  int64_t CellAt(int32_t x, int32_t y) const;
  int32_t left_, top_, cellWidth_, cellHeight_, hcells_, vcells_;
  std::vector<int32_t> cells_;
};

// The most cells one grid may have (64 MiB of cells).
inline constexpr int64_t kMPGridMaxCells = int64_t{1} << 24;

// A new grid in the first free slot (else a new one); -1 when the cell counts or sizes are not
// positive or the grid would exceed kMPGridMaxCells.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells,
                      int32_t cellWidth, int32_t cellHeight);
// Null for an index out of range or destroyed.
CGrid* MPGrid_Get(int32_t index);
void MPGrid_Destroy(int32_t index);
int32_t MPGrid_CountAllocated();
// Deletes every grid and the table (game end); safe to call twice.
void MPGrid_FreeAll();
