// CRC-32, MurmurHash3, text equality, trimming and wide-to-narrow copies.
#include "core/hash.h"

#include <array>
#include <cstring>

#include "core/memory.h"

namespace {

// Source tag of the blocks this file hands out.
constexpr const char* kCommonTag = "Files/Base/Common";

// ---------------------------------------------------------------------------
// CRC-32
// ---------------------------------------------------------------------------

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

// The reflected CRC-32 table; constant, so no caller can see it before it is filled.
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Table k gives the register change of a byte followed by k zero bytes, so four or eight bytes
// are folded in with one lookup each instead of a dependent chain of eight (map keys and file
// chunks hash through here).
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSliceTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  t[0] = MakeCrcTable();
  for (size_t k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i)
      t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kCrcSlices = MakeSliceTables();

// Four bytes as a little-endian number, whatever the host's order.
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Rotl32(uint32_t x, int r) {
  return (x << r) | (x >> (32 - r));
}

// A byte read as a signed 8-bit number above 32: anything else is a blank for Text_Trim.
bool IsTrimKept(char c) {
  return static_cast<int8_t>(c) > 32;
}

char* CopyRange(const char* begin, size_t length) {
  // One byte more than the text so that an empty result is still a real block.
  char* out = static_cast<char*>(MemoryManager_Alloc(length + 1, kCommonTag, __LINE__, true));
  if (out != nullptr && length > 0) memcpy(out, begin, length);
  return out;
}

}  // namespace

void Crc32_InitTable() {}

uint32_t Crc32_Update(const void* bytes, int64_t length) {
  return Crc32_Continue(0xFFFFFFFFu, bytes, length);
}

uint32_t Crc32_Continue(uint32_t crc, const void* bytes, int64_t length) {
  if (bytes == nullptr || length <= 0) return crc;
  const auto* p = static_cast<const uint8_t*>(bytes);
  const auto& t = kCrcSlices;
  for (; length >= 8; length -= 8, p += 8) {
    const uint32_t one = Load32(p) ^ crc;
    const uint32_t two = Load32(p + 4);
    crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
          t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
  }
  if (length >= 4) {
    const uint32_t one = Load32(p) ^ crc;
    crc = t[3][one & 0xFF] ^ t[2][(one >> 8) & 0xFF] ^ t[1][(one >> 16) & 0xFF] ^ t[0][one >> 24];
    length -= 4;
    p += 4;
  }
  for (int64_t i = 0; i < length; ++i)
    crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32_String(const char* text) {
  if (text == nullptr) return 0xFFFFFFFFu;
  return Crc32_Update(text, static_cast<int64_t>(strlen(text)));
}

uint32_t Hash_Murmur3(const void* bytes, size_t length, uint32_t seed) {
  constexpr uint32_t c1 = 0xCC9E2D51u;
  constexpr uint32_t c2 = 0x1B873593u;
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t h = seed;
  const size_t blocks = length / 4;
  for (size_t b = 0; b < blocks; ++b) {
    const uint8_t* q = p + b * 4;
    uint32_t k = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    k *= c1;
    k = Rotl32(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl32(h, 13);
    h = h * 5 + 0xE6546B64u;
  }
  const uint8_t* tail = p + blocks * 4;
  uint32_t k = 0;
  switch (length & 3) {
    case 3:
      k ^= uint32_t(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      k ^= uint32_t(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = Rotl32(k, 15);
      k *= c2;
      h ^= k;
  }
  h ^= static_cast<uint32_t>(length);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

uint32_t Hash_Murmur3String(const char* text) {
  if (text == nullptr) return Hash_Murmur3("", 0, 0);
  return Hash_Murmur3(text, strlen(text), 0);
}

bool Text_Equal(const char* a, const char* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return strcmp(a, b) == 0;
}

const char* Text_Trim(TextTrimHolder* holder, const char* text) {
  Text_TrimRelease(holder);
  size_t first = 0;
  size_t end = 0;  // one past the last kept byte
  if (text != nullptr) {
    const size_t length = strlen(text);
    while (first < length && !IsTrimKept(text[first]))
      ++first;
    end = length;
    while (end > first && !IsTrimKept(text[end - 1]))
      --end;
  }
  // The kept range is copied directly, so the input may be read-only.
  holder->text = CopyRange(text == nullptr ? "" : text + first, end - first);
  return holder->text;
}

void Text_TrimRelease(TextTrimHolder* holder) {
  MemoryManager_Free(holder->text);
  holder->text = nullptr;
}

char* Text_NarrowFromWide(const char16_t* wide) {
  if (wide == nullptr) return nullptr;
  size_t length = 0;
  while (wide[length] != 0)
    ++length;
  char* out = static_cast<char*>(MemoryManager_Alloc(length + 1, kCommonTag, __LINE__, true));
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < length; ++i)
    out[i] = static_cast<char>(wide[i] & 0xFF);
  out[length] = 0;
  return out;
}
