// Assembles the built-in image table from the generated alpha planes.
#include "render/builtin_images.h"

#include <cstring>
#include <vector>

namespace {

uint8_t HexDigit(char c) {
  return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  memcpy(out.data() + at, &v, 4);
}

std::vector<uint8_t> Assemble() {
  constexpr size_t kPixels = size_t{kBuiltinImageSide} * kBuiltinImageSide;
  constexpr size_t kBlock = 16 + 4 * kPixels;
  constexpr size_t kHeader = 4 + 8 * size_t{kBuiltinImageCount};
  std::vector<uint8_t> out(kHeader + kBlock * kBuiltinImageCount);
  Put32(out, 0, kBuiltinImageCount);
  for (size_t i = 0; i < kBuiltinImageCount; ++i) {
    const size_t at = kHeader + i * kBlock;
    Put32(out, 4 + 8 * i, static_cast<uint32_t>(kBlock));
    Put32(out, 8 + 8 * i, static_cast<uint32_t>(at));
    memcpy(out.data() + at, "RAW ", 4);
    Put32(out, at + 4, kBuiltinImageSide);
    Put32(out, at + 8, kBuiltinImageSide);
    Put32(out, at + 12, 0);  // 32 bits a pixel
    const char* hex = kBuiltinImageAlpha[i];
    uint8_t* p = out.data() + at + 16;
    for (size_t k = 0; k < kPixels; ++k, p += 4) {
      p[0] = p[1] = p[2] = 0xFF;
      p[3] = static_cast<uint8_t>(HexDigit(hex[2 * k]) << 4 | HexDigit(hex[2 * k + 1]));
    }
  }
  return out;
}

}  // namespace

const uint8_t* BuiltinImages_Table(size_t* bytes) {
  static const std::vector<uint8_t> table = Assemble();
  *bytes = table.size();
  return table.data();
}
