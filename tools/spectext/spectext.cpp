// The asset tools' spec syntax: line splitting, keys, numbers, per-frame values and output files.
#include "spectext/spectext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace spectext {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string ShowNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

Line::Line(std::string_view text) {
  size_t i = 0;
  bool first = true;
  while (true) {
    while (i < text.size() && IsBlank(text[i]))
      ++i;
    if (i >= text.size()) break;
    std::string key;
    while (i < text.size() && !IsBlank(text[i]) && text[i] != '=') {
      if (text[i] == '"') throw Error{"quote outside a value"};
      key += text[i++];
    }
    if (first) {
      if (i < text.size() && text[i] == '=')
        throw Error{"a line starts with a directive, not " + key + "="};
      directive_ = key;
      first = false;
      continue;
    }
    if (i >= text.size() || text[i] != '=') throw Error{directive_ + ": unexpected word " + key};
    if (key.empty()) throw Error{"value without a key"};
    ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size() && !closed) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
        } else if (c == '\\') {
          if (i >= text.size()) break;
          char e = text[i++];
          if (e != '\\' && e != '"') throw Error{std::string("unknown escape \\") + e};
          value += e;
        } else {
          value += c;
        }
      }
      if (!closed) throw Error{"unterminated quoted value"};
      if (i < text.size() && !IsBlank(text[i])) throw Error{"text after a quoted value"};
    } else {
      while (i < text.size() && !IsBlank(text[i]))
        value += text[i++];
    }
    if (!pairs_.emplace(key, value).second) throw Error{"repeated key " + key + "="};
  }
}

const std::string& Line::Str(const std::string& key) {
  read_.insert(key);
  return pairs_.at(key);
}

const std::string& Line::Required(const std::string& key) {
  if (!Has(key)) throw Error{directive_ + ": missing " + key + "="};
  return Str(key);
}

double Line::Number(const std::string& key, double lo, double hi, double fallback) {
  if (!Has(key)) return fallback;
  const std::string& text = Str(key);
  double v = ParseNumber(key, text);
  if (v < lo || v > hi) throw Error{key + "=" + text + ": not in " + ShowNumber(lo) + ".." + ShowNumber(hi)};
  return v;
}

int64_t Line::Integer(const std::string& key, int64_t lo, int64_t hi, int64_t fallback) {
  if (!Has(key)) return fallback;
  const std::string& text = Str(key);
  double v = ParseNumber(key, text);
  if (v != std::floor(v)) throw Error{key + "=" + text + ": not a whole number"};
  if (v < static_cast<double>(lo) || v > static_cast<double>(hi))
    throw Error{key + "=" + text + ": not in " + std::to_string(lo) + ".." + std::to_string(hi)};
  return static_cast<int64_t>(v);
}

void Line::Finish() const {
  for (const auto& [key, value] : pairs_) {
    if (!read_.count(key)) throw Error{directive_ + ": unknown key " + key + "="};
  }
}

double ParseNumber(const std::string& key, std::string_view text) {
  std::string_view s = text;
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  // Plain decimals only: from_chars alone would also take "inf", "nan" and exponents.
  bool digit = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.') {
      digit = false;
      break;
    }
  }
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (!digit || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
    throw Error{key + "=" + std::string(text) + ": not a number"};
  return negative ? -v : v;
}

std::vector<std::string> SplitList(std::string_view text, char separator) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    items.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

double Value::At(int frame) const {
  const Item& item = items[static_cast<size_t>(frame) % items.size()];
  return item.constant + item.per_frame * frame;
}

Value ParseValue(const std::string& key, std::string_view text) {
  const Error bad{key + "=" + std::string(text) + ": not a number or frame term (like -8+2f)"};
  Value value;
  value.items.clear();
  for (const std::string& item_text : SplitList(text, '|')) {
    Value::Item item;
    std::string_view s = item_text;
    if (s.empty()) throw bad;
    // Terms: [sign] number, [sign] number f, or [sign] f; a sign joins each later term.
    size_t i = 0;
    bool first = true;
    while (i < s.size()) {
      double sign = 1;
      if (s[i] == '+' || s[i] == '-') {
        sign = s[i] == '-' ? -1 : 1;
        ++i;
      } else if (!first) {
        throw bad;
      }
      size_t start = i;
      while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'))
        ++i;
      double magnitude = 1;
      if (i > start) magnitude = ParseNumber(key, s.substr(start, i - start));
      if (i < s.size() && s[i] == 'f') {
        item.per_frame += sign * magnitude;
        ++i;
      } else if (i > start) {
        item.constant += sign * magnitude;
      } else {
        throw bad;
      }
      first = false;
    }
    value.items.push_back(item);
  }
  if (value.items.empty()) throw bad;
  return value;
}

std::string ForEachLine(std::string_view text, const std::string& file,
                        const std::function<void(Line&, int)>& apply) {
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    try {
      Line parsed(line);
      apply(parsed, number);
      parsed.Finish();
    } catch (const Error& e) {
      return file + ":" + std::to_string(number) + ": " + e.message;
    }
  }
  return "";
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  *out = text.str();
  return true;
}

std::string WriteFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  std::vector<std::string> temporary;
  auto discard = [&] {
    std::error_code ignored;
    for (const auto& t : temporary)
      std::filesystem::remove(t, ignored);
  };
  for (const auto& [path, bytes] : files) {
    temporary.push_back(path + ".part");
    std::ofstream out(temporary.back(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      discard();
      return path + ": cannot write";
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    std::filesystem::rename(temporary[i], files[i].first, ec);
    if (ec) {
      discard();
      return files[i].first + ": cannot write (" + ec.message() + ")";
    }
  }
  return "";
}

std::string Stem(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

}  // namespace spectext
