// The CSV reader: lines, fields, quoted fields with doubled quotes.
#include "data/csv.h"

#include <algorithm>
#include <string_view>

#include "data/files.h"

namespace {

// Non-empty lines; a carriage return, a line feed or the pair ends a line.
std::vector<std::string_view> Csv_SplitLines(const std::string& text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    if (i > start) lines.emplace_back(text.data() + start, i - start);
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

int Csv_CountFields(std::string_view line) {
  int fields = 1;
  bool quoted = false;
  bool fieldStart = true;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (fieldStart && !quoted && c == '"') {
      quoted = true;
      fieldStart = false;
      continue;
    }
    fieldStart = false;
    if (quoted) {
      if (c == '"' && (i + 1 == line.size() || line[i + 1] == ',')) quoted = false;
    } else if (c == ',') {
      ++fields;
      fieldStart = true;
    }
  }
  return fields;
}

void Csv_FillRow(std::string_view line, std::vector<std::optional<std::string>>& row) {
  std::string field;
  field.reserve(line.size());
  size_t column = 0;
  bool quoted = false;
  bool fieldStart = true;
  // A quote is held back until a second one copies it; the state runs on
  // across the fields of the line.
  bool heldQuote = false;
  auto store = [&] {
    if (column < row.size()) row[column] = field;
    ++column;
    field.clear();
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (fieldStart && !quoted && c == '"') {
      quoted = true;
      fieldStart = false;
      continue;
    }
    fieldStart = false;
    if (!quoted && c == ',') {
      store();
      fieldStart = true;
      continue;
    }
    if (c == '"') {
      if (quoted && (i + 1 == line.size() || line[i + 1] == ',')) {
        quoted = false;
      } else if (heldQuote) {
        field.push_back('"');
        heldQuote = false;
      } else {
        heldQuote = true;
      }
      continue;
    }
    field.push_back(c);
  }
  store();
}

}  // namespace

std::optional<CsvGrid> Csv_Parse(const std::string& text) {
  std::vector<std::string_view> lines = Csv_SplitLines(text);
  if (lines.empty()) return std::nullopt;
  CsvGrid grid;
  grid.width = Csv_CountFields(lines[0]);
  grid.height = static_cast<int>(lines.size());
  // A row holds only the fields its own line supplies (at most the width): cells a short line
  // leaves out are implied, so memory follows the text's size, not width x height.
  grid.cells.resize(lines.size());
  for (size_t r = 0; r < lines.size(); ++r) {
    grid.cells[r].resize(static_cast<size_t>(std::min(grid.width, Csv_CountFields(lines[r]))));
    Csv_FillRow(lines[r], grid.cells[r]);
  }
  return grid;
}

std::optional<CsvGrid> Csv_LoadToGrid(const char* name) {
  std::string text;
  bool found = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, text)
                                             : LoadSave_ReadBundleFile(name, text);
  if (!found) return std::nullopt;
  return Csv_Parse(text);
}
