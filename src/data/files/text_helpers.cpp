// Small shared text routines.
#include "data/text_helpers.h"

#include <cstdlib>

std::optional<std::string> Environment_GetVariable(const char* name) {
  if (!name) return std::nullopt;
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string Path_ExtractDirectory(const std::string& path, bool keepSeparator) {
  // Both separators are ASCII, so a byte search finds the last code point.
  size_t sep = path.find_last_of("\\/");
  if (sep == std::string::npos) return std::string();
  return path.substr(0, keepSeparator ? sep + 1 : sep);
}

uint32_t NextPowerOfTwo(uint32_t n) {
  n -= 1;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

namespace {

int CountCodePoints(const std::string& text) {
  int count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

int String_ConvertHashNewlines(std::string& text, bool newStyleText) {
  if (newStyleText) return CountCodePoints(text);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '#') {
      out.push_back(c);
    } else if (!out.empty() && out.back() == '\\') {
      out.back() = '#';
    } else {
      out.push_back('\n');
    }
  }
  text = std::move(out);
  return CountCodePoints(text);
}

bool Platform_NeedsByteSwap() {
  return false;
}
