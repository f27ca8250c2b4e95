// The CSV reader behind load_csv: fields of comma-separated lines as texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Rows of cells, width x height. A row holds only the fields its line supplied (at most width);
// a missing or empty cell (nullopt) is stored by the grid filler as the real 0.
struct CsvGrid {
  int width = 0;                                               // fields of the first line
  int height = 0;                                              // non-empty lines
  std::vector<std::vector<std::optional<std::string>>> cells;  // [row][column]
};

// Parses a whole text; nothing for an empty text or one without lines.
std::optional<CsvGrid> Csv_Parse(const std::string& text);
// Reads the file (save area first, then the game folder) and parses it;
// nothing when there is no file or no line.
std::optional<CsvGrid> Csv_LoadToGrid(const char* name);
