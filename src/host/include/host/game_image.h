// Bounds-checked reads of the loaded game data image: words, texts at file offsets, chunk bodies.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The loaded game data file. Every offset read from it is checked against `size` before it is
// followed; texts must end with a NUL inside the image.
struct GameImage {
  const uint8_t* data = nullptr;  // first byte of the file
  size_t size = 0;                // bytes of the file
};

// True when [offset, offset + length) lies inside the image.
[[gnu::always_inline]] inline bool Image_Contains(const GameImage& image, uint64_t offset,
                                                  uint64_t length) {
  return offset <= image.size && length <= image.size - offset;
}
// Little-endian u32 at `p`, unchecked: for fields inside a record already found to fit.
[[gnu::always_inline]] inline uint32_t Image_LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
// Little-endian u32 at a file offset; false when the four bytes are not all inside the image.
// Inline: the loaders read every record field through it.
[[gnu::always_inline]] inline bool Image_U32(const GameImage& image, uint64_t offset,
                                             uint32_t* out) {
  if (!Image_Contains(image, offset, 4)) return false;
  *out = Image_LoadU32(image.data + offset);
  return true;
}
namespace game_image_detail {
// Units the loaders of the running pass may still spend; all ones while no pass runs, so the
// inline readers can test it without asking whether a pass is running.
extern uint64_t g_budget;
bool TextSlow(const GameImage& image, uint32_t offset, const char** out, size_t* length);
bool SpendSlow(uint64_t units);
}  // namespace game_image_detail

// The NUL-terminated text at a file offset and its length: offset 0 gives null and length 0
// (true); an offset outside the image or a text without its NUL before the end gives false.
// Scanning a text is charged to the pass's budget (its length + 1). Inline: every record's
// names go through it, and most names end within their first eight bytes.
[[gnu::always_inline]] inline bool Image_TextN(const GameImage& image, uint32_t offset,
                                               const char** out, size_t* length) {
  using game_image_detail::g_budget;
  if (offset == 0) {  // no text: nothing to scan or charge
    *out = nullptr;
    *length = 0;
    return true;
  }
  if (std::endian::native == std::endian::little && offset < image.size &&
      image.size - offset >= 16) {
    const uint8_t* p = image.data + offset;
    for (size_t at = 0; at < 16; at += 8) {
      uint64_t w;
      memcpy(&w, p + at, 8);
      // The lowest set bit marks the first zero byte (borrows only reach bytes above it).
      const uint64_t zero = (w - 0x0101010101010101u) & ~w & 0x8080808080808080u;
      if (zero == 0) continue;
      const size_t n = at + (static_cast<size_t>(std::countr_zero(zero)) >> 3);
      if (n + 1 > g_budget) break;
      g_budget -= n + 1;
      *out = reinterpret_cast<const char*>(p);
      *length = n;
      return true;
    }
  }
  return game_image_detail::TextSlow(image, offset, out, length);
}
[[gnu::always_inline]] inline bool Image_Text(const GameImage& image, uint32_t offset,
                                              const char** out) {
  size_t length;
  return Image_TextN(image, offset, out, &length);
}

// One chunk as the chunk walk hands it to a loader: the body lies inside the image.
struct ChunkView {
  const GameImage* image = nullptr;
  char tag[5] = {};     // four characters and a NUL, for messages
  uint32_t offset = 0;  // file offset of the body
  uint32_t length = 0;  // bytes of the body

  // Word `index` of the body; false past the body.
  [[gnu::always_inline]] bool Word(uint64_t index, uint32_t* out) const {
    if (index >= length / 4) return false;
    return Image_U32(*image, offset + index * 4, out);
  }
  // Word `index` of the body without a check: only after HasWords covered it.
  uint32_t WordIn(uint64_t index) const { return Image_LoadU32(image->data + offset + index * 4); }
  bool Int(uint64_t index, int32_t* out) const {
    uint32_t v;
    if (!Word(index, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  // u32 at a byte offset inside the body; false past the body.
  bool U32At(uint64_t byteOffset, uint32_t* out) const {
    if (byteOffset > length || length - byteOffset < 4) return false;
    return Image_U32(*image, offset + byteOffset, out);
  }
  // True when `count` words from word `first` on lie inside the body (no overflow).
  bool HasWords(uint64_t first, uint64_t count) const {
    // Both operands are below 2^34 when they come from 32-bit counts, so nothing overflows.
    if (first > (uint64_t{1} << 40) || count > (uint64_t{1} << 40)) return false;
    return (first + count) * 4 <= length;
  }
  // Pointer to a byte of the body (no check: use after HasWords or a length test).
  const uint8_t* At(uint32_t byteOffset) const { return image->data + offset + byteOffset; }
};

// Charges the work a loader is about to do for a record (bytes it copies, 4 per reference it
// follows) against the load's budget: a few times the file size. Records that many slots share
// could otherwise make a small file demand unbounded memory. False (reported with ChunkError)
// when the budget is spent.
bool ChunkCharge_Report(const ChunkView& chunk, uint64_t units);
inline bool ChunkCharge(const ChunkView& chunk, uint64_t units) {
  if (units <= game_image_detail::g_budget) {
    game_image_detail::g_budget -= units;
    return true;
  }
  return ChunkCharge_Report(chunk, units);
}
// Charges what scanning a text again would have cost, for a loader that remembers a text it
// has read: false (nothing reported) when the budget is spent, as Image_Text fails then.
inline bool Image_ChargeText(size_t length) {
  const uint64_t units = uint64_t{length} + 1;
  if (units <= game_image_detail::g_budget) {
    game_image_detail::g_budget -= units;
    return true;
  }
  return game_image_detail::SpendSlow(units);
}
// Starts a new budget for the image at the start of a pass over its chunks (text scans of
// Image_Text count too); ChunkCharge_End stops charging when the pass is over.
void ChunkCharge_Reset(const GameImage& image);
void ChunkCharge_End();

// Reports a malformed chunk on the debug console as "Bad chunk TAG: <text>\n" and marks the
// current load as failed. The format is ours; outside texts go in as "%s" arguments. Always
// returns false so loaders can `return ChunkError(...)`.
bool ChunkError(const ChunkView& chunk, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
