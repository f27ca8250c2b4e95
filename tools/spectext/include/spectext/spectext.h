// The text form of the asset tools' specs: the builder manifest's syntax (one directive per line,
// then key=value pairs, bare or double-quoted values, # comment lines), numbers that may change
// with the frame, and all-or-nothing output.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace spectext {

// A fault in a spec's text; the reader puts "FILE:LINE: " in front.
struct Error {
  std::string message;
};

// One line: its directive and key=value pairs. Every key must be read before Finish.
class Line {
 public:
  explicit Line(std::string_view text);  // throws Error

  const std::string& directive() const { return directive_; }
  bool Has(const std::string& key) const { return pairs_.count(key) != 0; }
  // The value of a key (marks it read); Required throws when it is absent.
  const std::string& Str(const std::string& key);
  const std::string& Required(const std::string& key);
  // A decimal number in [lo, hi]; `fallback` when the key is absent.
  double Number(const std::string& key, double lo, double hi, double fallback);
  // A whole decimal number in [lo, hi]; `fallback` when the key is absent.
  int64_t Integer(const std::string& key, int64_t lo, int64_t hi, int64_t fallback);
  // Throws for the first key nobody read.
  void Finish() const;

 private:
  std::string directive_;
  std::map<std::string, std::string> pairs_;
  std::set<std::string> read_;
};

// A decimal number ("-12", "0.25"; no exponent, no hex); throws Error naming key=text.
double ParseNumber(const std::string& key, std::string_view text);
// A number as messages show it ("4100", "0.01").
std::string ShowNumber(double v);
// Splits at a separator; "" gives no items.
std::vector<std::string> SplitList(std::string_view text, char separator);

// A number that may change with the frame: a '|' list of items, each c + k·f (written "3",
// "-8+2f", "0.5f", "f"), where f is the frame index from 0 and frame n takes item n mod count.
struct Value {
  struct Item {
    double constant = 0;
    double per_frame = 0;
  };
  std::vector<Item> items{Item{}};

  double At(int frame) const;
  static Value Constant(double v) { return Value{{Item{v, 0}}}; }
};
// Parses a Value; throws Error naming key=text.
Value ParseValue(const std::string& key, std::string_view text);

// Calls `apply` with every line that holds a directive and its number from 1 (blank lines and
// lines whose first non-blank character is # are skipped; CRLF is accepted), then Finish on it.
// Returns "" or "FILE:LINE: message" for the first Error thrown.
std::string ForEachLine(std::string_view text, const std::string& file,
                        const std::function<void(Line&, int)>& apply);

// The splitmix64 finaliser: the fixed-seed hash and generator step of the tools' noise.
constexpr uint64_t Mix64(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string* out);
// Writes every file or none: each goes to a temporary name first, then all are renamed.
// Returns "" or the message of the first failure.
std::string WriteFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
// The file name without folder and last extension ("a/b/jump.sfx" -> "jump").
std::string Stem(const std::string& path);

}  // namespace spectext
