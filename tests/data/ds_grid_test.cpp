// ds_grid: single cells and their bounds line, regions, disks, grid regions, statistics,
// searches, sort, shuffle and resize.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ds_support.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace ds_grid_test {

using namespace test;

namespace {

using DsGridTest = DsFixture;

// A width x height grid whose cell (x, y) holds x + 10 y.
double Numbered(int w, int h) {
  double g = DsReal("ds_grid_create", {Real(w), Real(h)});
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y)
      Ds("ds_grid_set", {Real(g), Real(x), Real(y), Real(x + 10 * y)});
  }
  return g;
}

double Cell(double g, int x, int y) {
  return DsReal("ds_grid_get", {Real(g), Real(x), Real(y)});
}

// Cells (as x + 10 y) where the grid holds `value`, in x-then-y order.
std::vector<int> CellsHolding(double g, double value) {
  std::vector<int> out;
  int w = static_cast<int>(DsReal("ds_grid_width", {Real(g)}));
  int h = static_cast<int>(DsReal("ds_grid_height", {Real(g)}));
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      if (Cell(g, x, y) == value) out.push_back(x + 10 * y);
    }
  }
  return out;
}

TEST_F(DsGridTest, SingleCellBounds) {
  double g = DsReal("ds_grid_create", {Real(3), Real(2)});
  ConsoleCapture console;
  EXPECT_EQ(Ds("ds_grid_get", {Real(g), Real(3), Real(0)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(console.Take(), "Grid 0, index out of bounds writing [3,0] - size is [3,2]\n");
  Ds("ds_grid_set", {Real(g), Real(-1), Real(0), Real(5)});
  EXPECT_NE(console.Take(), "");
  double empty = DsReal("ds_grid_create", {Real(0), Real(5)});
  Ds("ds_grid_add", {Real(empty), Real(0), Real(0), Real(1)});
  EXPECT_EQ(console.Take(), "Grid 1, index out of bounds writing [0,0] - size is [0,5]\n");
  EXPECT_EQ(DsReal("ds_grid_set_post", {Real(g), Real(1), Real(1), Real(4)}), 0);
  EXPECT_EQ(DsReal("ds_grid_set_pre", {Real(g), Real(1), Real(1), Real(6)}), 6);
}

TEST_F(DsGridTest, CellOperations) {
  double g = DsReal("ds_grid_create", {Real(1), Real(1)});
  struct Case {
    const char* op;
    RValue start, value;
    std::string expected;  // text form of the cell afterwards
  } cases[] = {
      {"ds_grid_add", Str("ab"), Str("cd"), "abcd"},  {"ds_grid_add", Str("ab"), Real(5), "5"},
      {"ds_grid_add", Real(2), Real(5), "7"},         {"ds_grid_add", Int32(2), Bool(true), "3"},
      {"ds_grid_multiply", Str("ab"), Real(3), "ab"}, {"ds_grid_multiply", Real(2), Real(3), "6"},
  };
  for (const Case& c : cases) {
    Ds("ds_grid_set", {Real(g), Real(0), Real(0), c.start});
    Ds(c.op, {Real(g), Real(0), Real(0), c.value});
    EXPECT_EQ(TextOf(Ds("ds_grid_get", {Real(g), Real(0), Real(0)})), c.expected) << c.op;
  }
}

TEST_F(DsGridTest, RegionsAndDisks) {
  struct Case {
    const char* name;
    std::function<void(double)> op;
    std::vector<int> cellsSet;  // cells holding 1 afterwards on a 4 x 4 grid of zeros
  } cases[] = {
      {"region in any corner order",
       [](double g) {
         Ds("ds_grid_set_region", {Real(g), Real(2), Real(3), Real(1), Real(2), Real(1)});
       },
       {21, 31, 22, 32}},
      {"region overlapping every edge",
       [](double g) {
         Ds("ds_grid_set_region", {Real(g), Real(5), Real(5), Real(-2), Real(-2), Real(1)});
       },
       {0, 10, 20, 30, 1, 11, 21, 31, 2, 12, 22, 32, 3, 13, 23, 33}},
      {"region wholly outside",
       [](double g) {
         Ds("ds_grid_set_region", {Real(g), Real(4), Real(0), Real(9), Real(9), Real(1)});
       },
       {}},
      {"disk radius 0 at a whole position",
       [](double g) {
         Ds("ds_grid_set_disk", {Real(g), Real(1.0), Real(1.0), Real(0), Real(1)});
       },
       {11}},
      {"disk radius 0 at a half position",
       [](double g) {
         Ds("ds_grid_set_disk", {Real(g), Real(1.5), Real(1.5), Real(0), Real(1)});
       },
       {}},
      {"disk radius 1 at a corner",
       [](double g) {
         Ds("ds_grid_set_disk", {Real(g), Real(0), Real(0), Real(1), Real(1)});
       },
       {0, 10, 1}},
      {"disk of radius NaN-free huge",
       [](double g) {
         Ds("ds_grid_add_disk", {Real(g), Real(1.5), Real(1.5), Real(1e300), Real(1)});
       },
       {0, 10, 20, 30, 1, 11, 21, 31, 2, 12, 22, 32, 3, 13, 23, 33}},
  };
  for (const Case& c : cases) {
    double g = DsReal("ds_grid_create", {Real(4), Real(4)});
    c.op(g);
    std::vector<int> expected = c.cellsSet;
    std::sort(expected.begin(), expected.end(),
              [](int a, int b) { return a % 10 != b % 10 ? a % 10 < b % 10 : a < b; });
    EXPECT_EQ(CellsHolding(g, 1), expected) << c.name;
    Ds("ds_grid_destroy", {Real(g)});
  }
}

TEST_F(DsGridTest, GridRegionsOverlapSafely) {
  double g = DsReal("ds_grid_create", {Real(4), Real(1)});
  for (int x = 0; x < 4; ++x)
    Ds("ds_grid_set", {Real(g), Real(x), Real(0), Real(x + 1)});
  Ds("ds_grid_set_grid_region",
     {Real(g), Real(g), Real(0), Real(0), Real(2), Real(0), Real(1), Real(0)});
  EXPECT_EQ((std::vector<double>{Cell(g, 0, 0), Cell(g, 1, 0), Cell(g, 2, 0), Cell(g, 3, 0)}),
            (std::vector<double>{1, 1, 2, 3}));
  // The other direction, and a negative target that clips the source.
  Ds("ds_grid_set_grid_region",
     {Real(g), Real(g), Real(1), Real(0), Real(3), Real(0), Real(0), Real(0)});
  EXPECT_EQ((std::vector<double>{Cell(g, 0, 0), Cell(g, 1, 0), Cell(g, 2, 0), Cell(g, 3, 0)}),
            (std::vector<double>{1, 2, 3, 3}));
  double src = Numbered(3, 3);
  double dst = DsReal("ds_grid_create", {Real(2), Real(2)});
  Ds("ds_grid_add_grid_region",
     {Real(dst), Real(src), Real(0), Real(0), Real(2), Real(2), Real(-1), Real(-1)});
  EXPECT_EQ(
      (std::vector<double>{Cell(dst, 0, 0), Cell(dst, 1, 0), Cell(dst, 0, 1), Cell(dst, 1, 1)}),
      (std::vector<double>{11, 12, 21, 22}));
}

TEST_F(DsGridTest, Statistics) {
  double g = DsReal("ds_grid_create", {Real(3), Real(1)});
  Ds("ds_grid_set", {Real(g), Real(0), Real(0), Real(1)});
  Ds("ds_grid_set", {Real(g), Real(1), Real(0), Real(2)});
  Ds("ds_grid_set", {Real(g), Real(2), Real(0), Str("s")});
  EXPECT_EQ(DsReal("ds_grid_get_mean", {Real(g), Real(0), Real(0), Real(2), Real(0)}), 1.5);
  EXPECT_EQ(DsReal("ds_grid_get_disk_sum", {Real(g), Real(1), Real(0), Real(1)}), 3);
  EXPECT_EQ(DsReal("ds_grid_get_mean", {Real(g), Real(2), Real(0), Real(2), Real(0)}), 0);
  EXPECT_EQ(DsReal("ds_grid_get_sum", {Real(g), Real(0), Real(0), Real(1), Real(0)}), 3);
  EXPECT_NE(ErrorOf([&] {
              Ds("ds_grid_get_sum", {Real(g), Real(0), Real(0), Real(2), Real(0)});
            }),
            "");

  Ds("ds_grid_set", {Real(g), Real(1), Real(0), Str("s")});
  Ds("ds_grid_set", {Real(g), Real(2), Real(0), Real(3)});
  ConsoleCapture console;
  EXPECT_EQ(DsReal("ds_grid_get_max", {Real(g), Real(0), Real(0), Real(2), Real(0)}), 3);
  EXPECT_EQ(console.Take(),
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
  Ds("ds_grid_get_disk_min", {Real(g), Real(1), Real(0), Real(1)});
  EXPECT_EQ(console.Take(),
            "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical "
            "values\n");
  DS_SelectGridAccessors(false);  // release mode: no warning
  Ds("ds_grid_get_max", {Real(g), Real(0), Real(0), Real(2), Real(0)});
  EXPECT_EQ(console.Take(), "");
  DS_SelectGridAccessors(true);
}

TEST_F(DsGridTest, Searches) {
  double g = Numbered(3, 3);
  EXPECT_EQ(DsReal("ds_grid_value_exists", {Real(g), Real(0), Real(0), Real(2), Real(2), Real(21)}),
            1);
  EXPECT_EQ(DsReal("ds_grid_value_x", {Real(g), Real(0), Real(0), Real(2), Real(2), Real(21)}), 1);
  EXPECT_EQ(DsReal("ds_grid_value_y", {Real(g), Real(0), Real(0), Real(2), Real(2), Real(21)}), 2);
  EXPECT_EQ(DsReal("ds_grid_value_x", {Real(g), Real(0), Real(0), Real(1), Real(1), Real(21)}), -1);
  EXPECT_EQ(DsReal("ds_grid_value_disk_exists", {Real(g), Real(1), Real(1), Real(1), Real(12)}), 1);
  EXPECT_EQ(DsReal("ds_grid_value_disk_exists", {Real(g), Real(1), Real(1), Real(1), Real(22)}), 0);
}

TEST_F(DsGridTest, ResizeKeepsTheOverlap) {
  double g = Numbered(3, 3);
  Ds("ds_grid_set", {Real(g), Real(2), Real(1), Str("released")});
  Ds("ds_grid_resize", {Real(g), Real(2), Real(4)});
  EXPECT_EQ(DsReal("ds_grid_width", {Real(g)}), 2);
  EXPECT_EQ(DsReal("ds_grid_height", {Real(g)}), 4);
  EXPECT_EQ((std::vector<double>{Cell(g, 0, 0), Cell(g, 1, 2), Cell(g, 0, 3), Cell(g, 1, 3)}),
            (std::vector<double>{0, 21, 0, 0}));
}

TEST_F(DsGridTest, SortMovesWholeRowsAndShuffleKeepsCells) {
  double g = DsReal("ds_grid_create", {Real(2), Real(3)});
  double keys[] = {3, 1, 2};
  for (int y = 0; y < 3; ++y) {
    Ds("ds_grid_set", {Real(g), Real(0), Real(y), Real(keys[y])});
    Ds("ds_grid_set", {Real(g), Real(1), Real(y), Real(keys[y] * 100)});
  }
  Ds("ds_grid_sort", {Real(g), Real(2), Bool(true)});  // column = width: nothing
  EXPECT_EQ(Cell(g, 0, 0), 3);
  Ds("ds_grid_sort", {Real(g), Real(0), Bool(true)});
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(Cell(g, 0, y), y + 1);
    EXPECT_EQ(Cell(g, 1, y), (y + 1) * 100);
  }
  Ds("ds_grid_shuffle", {Real(g)});
  std::vector<double> all;
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 3; ++y)
      all.push_back(Cell(g, x, y));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<double>{1, 2, 3, 100, 200, 300}));
}

TEST_F(DsGridTest, WriteReadRoundTrip) {
  double g = Numbered(3, 2);
  Ds("ds_grid_set", {Real(g), Real(2), Real(1), Str("text")});
  RValue text = Ds("ds_grid_write", {Real(g)});
  double back = DsReal("ds_grid_create", {Real(1), Real(1)});
  Ds("ds_grid_read", {Real(back), text});
  EXPECT_EQ(DsReal("ds_grid_width", {Real(back)}), 3);
  EXPECT_EQ(Cell(back, 1, 1), 11);
  EXPECT_EQ(Text(Ds("ds_grid_get", {Real(back), Real(2), Real(1)})), "text");
  EXPECT_EQ(Text(Ds("ds_grid_write", {Real(back)})), Text(text));
}

// A saved grid of no rows but 1,208,287,232 columns holds no cells, so its text is only the
// header: reading it keeps the width, and writing, clearing and walking a region of it or a
// grid region onto itself cost nothing (each walk once went through every column in turn, most
// of a minute under the sanitizers).
TEST_F(DsGridTest, AGridOfNoRowsKeepsItsWidthAndCostsNothingToWalk) {
  const char* const saved = "5B020000" "00000548" "00000000";  // 603, 0x48050000 wide, 0 high
  double g = DsReal("ds_grid_create", {Real(1), Real(1)});
  Ds("ds_grid_read", {Real(g), Str(saved)});
  EXPECT_EQ(DsReal("ds_grid_width", {Real(g)}), 1208287232.0);
  EXPECT_EQ(DsReal("ds_grid_height", {Real(g)}), 0);
  EXPECT_EQ(Text(Ds("ds_grid_write", {Real(g)})), saved);
  Ds("ds_grid_clear", {Real(g), Real(7)});
  const double last = 1208287231.0;
  EXPECT_EQ(DsReal("ds_grid_value_exists", {Real(g), Real(0), Real(0), Real(last), Real(0),
                                            Real(7)}),
            0);
  EXPECT_EQ(DsReal("ds_grid_get_mean", {Real(g), Real(0), Real(0), Real(last), Real(0)}), 0);
  Ds("ds_grid_add_grid_region", {Real(g), Real(g), Real(0), Real(0), Real(last), Real(0),
                                 Real(1), Real(0)});
  EXPECT_EQ(Text(Ds("ds_grid_write", {Real(g)})), saved);
}

// A grid as long as a side can be but with nothing across holds no cells, and resizing it keeps
// none: it takes the size asked for at once (the copy once went down every row, or across every
// column, with no cell in it: a minute and more under the sanitizers).
TEST_F(DsGridTest, ResizingAGridOfNoCellsTakesTheSizeAtOnce) {
  constexpr double kLong = 2147483647.0, kHalf = 1073741823.0;
  const struct {
    double width, height, newWidth, newHeight;
  } cases[] = {
      {0, kLong, 0, kLong},
      {0, kLong, 0, kHalf},
      {kLong, 0, kLong, 0},
      {kLong, 0, kHalf, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " to " +
                 std::to_string(c.newWidth) + " x " + std::to_string(c.newHeight));
    double g = DsReal("ds_grid_create", {Real(c.width), Real(c.height)});
    Ds("ds_grid_resize", {Real(g), Real(c.newWidth), Real(c.newHeight)});
    EXPECT_EQ(DsReal("ds_grid_width", {Real(g)}), c.newWidth);
    EXPECT_EQ(DsReal("ds_grid_height", {Real(g)}), c.newHeight);
    Ds("ds_grid_destroy", {Real(g)});
  }
}

}  // namespace

}  // namespace ds_grid_test
